// Builds KZP files byte by byte for the tests, from a small model description, following the
// stored layout of each version. Independent of the engine's writer, so the readers are checked
// against the format rather than against the code that writes it.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/le_bytes.h"

namespace kzp_test {

// Written as two I16 values and an I32 flag before 2008, and as two U8 values and a U8 flag from
// 2008. Per-material skins always use the byte form.
struct Skin {
  int a = 0, b = 0;
  float w = 1.0f;
  int autoAssign = 0;
};

// Only the first `corners` rows of idx are written. Indices are U16 before 2006 and I32 from 2006,
// and per-material faces always use I32.
struct Face {
  int corners = 3;
  int idx[4][4] = {};  // position, normal, colour, uv per corner
  int material = 0;
};

// Stored only from 2006, per motion and per material: frame as I32, value and textureNo as I16,
// then the four floats.
struct TrackKey {
  int frame = 0;
  int value = 0;
  int textureNo = 0;
  float v[4] = {0.5f, 1.5f, 2.5f, 3.5f};
};

struct Material {
  std::string name = "mat";  // Shift-JIS bytes as stored
  int textureNo = 0;
  float color[4] = {10, 20, 30, 255};
  int shading = 4;
  int uvKind = 3;
  float uvParam[4] = {0.25f, 0.5f, 2.0f, 3.0f};
  int doubleSided = 1, kzpValue1 = 7, mirror = 0, specular = 1;
  int specColor[3] = {11, 12, 13};
  int textureOn = 0, blend = 2, shadowCaster = 0, shadowExtra = 5, glow = 1;
  float kzpValue2 = 2.0f;
  int kzpFlag1 = 1;
  float kzpValue3 = 3.0f;
  int bumpFlag = 0, bumpTexture = 0, dispFlag = 0, dispTexture = 0;
  float dispScale = 4.0f;
  int reflFlag = 1, reflValue = 9, kzpFlag2 = 1;
  float reflectivity = 0.75f;
  int alphaTest = 1, alphaRef = 77, zWrite = 0;
  // Per-material arrays (2009000, 2020000).
  std::vector<float> mPositions, mNormals, mColors, mUvs;  // 3, 3, 4, 2 floats per vertex
  // One per per-material vertex, with no count stored.
  std::vector<Skin> mSkins;
  std::vector<Face> mFaces;
  // The two scroll speeds are stored only when this is exactly 1.
  int uvScroll = 1;
  float scrollSpeed[2] = {5.0f, -6.0f};
};

struct Motion {
  std::string name = "walk";
  int frames = 40;
  // loop and next are stored with the motion from 2020, and in a trailing table after the bones
  // for 2008 to 2019.
  int loop = 0;
  int next = -1;
  std::vector<std::vector<TrackKey>> tracks;  // one per material (missing ones: no keys)
};

struct Key {
  int frame = 0;
  float pos[3] = {0, 0, 0};
  float rot[4] = {0, 0, 0, 1};
  float scale[3] = {1, 1, 1};
};

struct Bone {
  std::string name = "bone";
  int parent = 0;
  float pivot[3] = {0, 0, 0};
  float rot[4] = {0, 0, 0, 1};
  float scale[3] = {1, 1, 1};
  // Before 2005 only the size of the first list is stored, with no name, transform or keys.
  std::vector<std::vector<Key>> keys;  // one list per motion
};

struct Model {
  std::vector<float> positions, normals, colors, uvs;  // 3, 3, 4, 2 floats each
  std::vector<Skin> skins;                             // one per position
  std::vector<Face> faces;
  std::vector<std::pair<int, std::string>> textures;  // used flag, name
  int textureExtra = 0;
  float textureScale = 1.5f;
  std::vector<Material> materials;
  int lightFlag = 0, colorSource = 1, kzpInt = 42;
  float kzpFloat = 0.5f;
  int subdiv = 3;
  std::vector<Motion> motions;
  std::vector<Bone> bones;
};

// A small model: a quad and a triangle, two materials, two textures, two motions, three bones.
inline Model Sample() {
  Model m;
  // Five positions (15 floats), two normals, two colours and four uvs. The fifth position (1, 1,
  // 5) is used only by the triangle.
  m.positions = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 1, 1, 5};
  m.normals = {0, 0, 1, 0, 1, 0};
  m.colors = {255, 0, 0, 255, 0, 255, 0, 128};
  m.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
  // There are five skins, one per position, and both autoAssign values appear.
  m.skins = {{1, 2, 0.25f, 0}, {1, 0, 1.0f, 1}, {2, 1, 0.5f, 0}, {0, 0, 1.0f, 0}, {2, 0, 0.75f, 1}};
  Face quad;
  quad.corners = 4;
  for (int c = 0; c < 4; ++c) {
    // For corner c the quad uses position c, normal 0, colour c % 2 (0, 1, 0, 1) and uv c.
    quad.idx[c][0] = c;
    quad.idx[c][1] = 0;
    quad.idx[c][2] = c % 2;
    quad.idx[c][3] = c;
  }
  quad.material = 0;
  Face tri;
  tri.corners = 3;
  const int corners[3] = {0, 1, 4};
  for (int c = 0; c < 3; ++c) {
    // The triangle spans positions 0, 1 and 4, with normal 1 and colour 1 at every corner.
    tri.idx[c][0] = corners[c];
    tri.idx[c][1] = 1;
    tri.idx[c][2] = 1;
    tri.idx[c][3] = c;
  }
  tri.material = 1;
  m.faces = {quad, tri};
  // Entry 0 has flag 0, so Build stores no name for it.
  m.textures = {{0, ""}, {1, "skin.png"}};
  Material a;
  a.name = "\x83\x4f\x83\x8b\x81\x5b\x83\x76";  // グループ in Shift-JIS
  a.textureNo = 1;
  // Material a's own arrays hold three vertices: 9 position floats, 9 normal floats, 12 colour
  // floats (three colours), 6 uv floats and three skins.
  a.mPositions = {0, 0, 0, 2, 0, 0, 2, 2, 0};
  a.mNormals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  a.mColors = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  a.mUvs = {0, 0, 1, 0, 1, 1};
  a.mSkins = {{1, 0, 1.0f, 0}, {2, 1, 0.5f, 1}, {0, 0, 0.0f, 0}};
  Face mf;
  mf.corners = 3;
  for (int c = 0; c < 3; ++c) mf.idx[c][0] = c;
  a.mFaces = {mf};
  Material b;
  b.name = "second";
  // With uvScroll 0, material b stores no scroll speeds, either inline from 2020 or in the
  // trailing table for 2009 to 2019.
  b.uvScroll = 0;
  m.materials = {a, b};
  Motion walk;
  walk.name = "walk";
  walk.frames = 40;
  walk.loop = 1;
  walk.next = -1;
  TrackKey tk1;
  tk1.frame = 0;
  tk1.textureNo = 1;
  TrackKey tk2;
  tk2.frame = 20;
  tk2.textureNo = 0;
  // walk has two keys on material 0 and none on material 1. jump has the opposite, with one key on
  // material 1.
  walk.tracks = {{tk1, tk2}, {}};
  Motion jump;
  jump.name = "\x83\x57\x83\x83\x83\x93\x83\x76";  // ジャンプ
  jump.frames = 25;
  jump.loop = 0;
  jump.next = 0;
  jump.tracks = {{}, {tk1}};
  m.motions = {walk, jump};
  for (int i = 0; i < 3; ++i) {
    Bone bone;
    bone.name = "bone" + std::to_string(i);
    // Bone 2 has parent 1, and bones 0 and 1 have parent 0.
    bone.parent = i == 2 ? 1 : 0;
    bone.pivot[0] = static_cast<float>(i);
    bone.pivot[1] = 0.5f * i;
    bone.rot[2] = 0.1f * i;
    bone.scale[1] = 1.0f + i;
    Key k0;
    k0.frame = 0;
    Key k1;
    k1.frame = 20;
    k1.pos[0] = 1.0f + i;
    k1.rot[1] = 0.5f;
    // Each bone has two keys in walk, at frames 0 and 20, and one in jump.
    bone.keys = {{k0, k1}, {k0}};
    m.bones.push_back(bone);
  }
  return m;
}

// Little-endian bytes with named marks at the offsets of chosen fields.
using Bytes = test_bytes::MarkedBytes;

// Each float is written as F32 with no count in front.
inline void Floats(Bytes& out, const std::vector<float>& v) {
  for (float f : v) out.F32(f);
}

// The KZP bytes of a model in the layout of the given version.
inline Bytes Build(const Model& m, int version) {
  // Each flag switches on a version's additions. For example, 2008500 sets v2005, v2006 and v2008
  // but not v2009 or v2020, so its faces have a U16 count, I32 indices and no per-material arrays.
  const bool v2005 = version >= 2005000, v2006 = version >= 2006000, v2008 = version >= 2008000,
             v2009 = version >= 2009000, v2020 = version >= 2020000;
  Bytes out;
  out.data = {'K', 'Z', 'P'};
  out.Mark("version");
  out.I32(version);
  // Counts for Sample come to {15/3, 6/3, 8/4, 8/2} = {5, 2, 2, 4}.
  const int counts[4] = {static_cast<int>(m.positions.size() / 3), static_cast<int>(m.normals.size() / 3),
                         static_cast<int>(m.colors.size() / 4), static_cast<int>(m.uvs.size() / 2)};
  const char* names[4] = {"positions", "normals", "colors", "uvs"};
  for (int i = 0; i < 4; ++i) {
    out.Mark(names[i]);
    // From 2006 the four counts are I32, and before that U16.
    if (v2006)
      out.I32(counts[i]);
    else
      out.U16(counts[i]);
  }
  Floats(out, m.positions);
  Floats(out, m.normals);
  Floats(out, m.colors);
  Floats(out, m.uvs);
  // No skin count is written, so the reader has to rely on the position count.
  for (const Skin& s : m.skins) {
    if (v2008) {
      out.U8(s.a);
      out.U8(s.b);
      out.F32(s.w);
      out.U8(s.autoAssign);
    } else {
      out.I16(s.a);
      out.I16(s.b);
      out.F32(s.w);
      out.I32(s.autoAssign);
    }
  }
  out.Mark("faces");
  if (v2009)
    out.I32(static_cast<int64_t>(m.faces.size()));
  else
    out.U16(static_cast<int>(m.faces.size()));
  for (size_t f = 0; f < m.faces.size(); ++f) {
    const Face& face = m.faces[f];
    // Before 2006 each face begins with this I32.
    if (!v2006) out.I32(-7);  // unused
    out.Mark("corners" + std::to_string(f));
    out.U8(face.corners);
    for (int c = 0; c < face.corners; ++c)
      for (int k = 0; k < 4; ++k) {
        if (v2006)
          out.I32(face.idx[c][k]);
        else
          out.U16(face.idx[c][k]);
      }
    out.I32(face.material);
  }
  out.Mark("textures");
  // The texture count is I16 in every version. A name follows only when its flag is non-zero.
  out.I16(static_cast<int>(m.textures.size()));
  for (const auto& t : m.textures) {
    out.I32(t.first);
    if (t.first != 0) out.Str(t.second);
  }
  if (v2006) {
    out.I16(m.textureExtra);
    out.F32(m.textureScale);
  }
  out.Mark("materials");
  out.I32(static_cast<int64_t>(m.materials.size()));
  for (size_t i = 0; i < m.materials.size(); ++i) {
    const Material& mat = m.materials[i];
    out.Mark("material name" + std::to_string(i));
    out.Str(mat.name);
    out.I32(mat.textureNo);
    for (float c : mat.color) out.F32(c);
    out.I32(mat.shading);
    out.U8(mat.uvKind);
    for (float p : mat.uvParam) out.F32(p);
    out.I32(mat.doubleSided);
    out.I32(mat.kzpValue1);
    out.I32(mat.mirror);
    out.I32(mat.specular);
    for (int c : mat.specColor) out.I32(c);
    // Before 2008 a material ends after its specular colour.
    if (!v2008) continue;
    out.U8(mat.textureOn);
    out.I16(mat.blend);
    out.U8(mat.shadowCaster);
    out.I16(mat.shadowExtra);
    out.U8(mat.glow);
    out.F32(mat.kzpValue2);
    out.U8(mat.kzpFlag1);
    out.F32(mat.kzpValue3);
    out.U8(mat.bumpFlag);
    out.I16(mat.bumpTexture);
    out.U8(mat.dispFlag);
    out.I16(mat.dispTexture);
    out.F32(mat.dispScale);
    out.U8(mat.reflFlag);
    out.I16(mat.reflValue);
    out.U8(mat.kzpFlag2);
    out.F32(mat.reflectivity);
    // From 2020 the alpha and z-write fields sit here in the material. For 2008 to 2019 they move
    // to the trailing tables instead.
    if (v2020) {
      out.U8(mat.alphaTest);
      out.I16(mat.alphaRef);
      out.U8(mat.zWrite);
    }
    if (!v2009) continue;
    out.Mark("material vertices" + std::to_string(i));
    // Only the position count is stored, so normals, colours, uvs and skins must each describe the
    // same number of vertices.
    out.I32(static_cast<int64_t>(mat.mPositions.size() / 3));
    Floats(out, mat.mPositions);
    Floats(out, mat.mNormals);
    Floats(out, mat.mColors);
    Floats(out, mat.mUvs);
    for (const Skin& s : mat.mSkins) {
      out.U8(s.a);
      out.U8(s.b);
      out.F32(s.w);
      out.U8(s.autoAssign);
    }
    out.Mark("material faces" + std::to_string(i));
    out.I32(static_cast<int64_t>(mat.mFaces.size()));
    for (const Face& face : mat.mFaces) {
      out.U8(face.corners);
      for (int c = 0; c < face.corners; ++c)
        for (int k = 0; k < 4; ++k) out.I32(face.idx[c][k]);
      out.I32(face.material);
    }
    if (v2020) {
      out.U8(mat.uvScroll);
      if (mat.uvScroll == 1) {
        out.F32(mat.scrollSpeed[0]);
        out.F32(mat.scrollSpeed[1]);
      }
    }
  }
  out.I32(m.lightFlag);
  out.I32(m.colorSource);
  out.I32(m.kzpInt);
  out.F32(m.kzpFloat);
  // subdiv is stored only from 2006, as I16.
  if (v2006) out.I16(m.subdiv);
  // Before 2005 there is no motion section at all.
  if (v2005) {
    out.Mark("motions");
    out.I32(static_cast<int64_t>(m.motions.size()));
    for (size_t i = 0; i < m.motions.size(); ++i) {
      const Motion& mo = m.motions[i];
      // A constant I32 of 1 comes before each motion.
      out.I32(1);
      if (v2006)
        for (size_t t = 0; t < m.materials.size(); ++t) {
          static const std::vector<TrackKey> kNone;
          // A missing track binds to the empty kNone and is stored as a zero count, so from 2006
          // each motion has one count per material.
          const std::vector<TrackKey>& keys = t < mo.tracks.size() ? mo.tracks[t] : kNone;
          out.Mark("track keys" + std::to_string(i) + "." + std::to_string(t));
          out.I32(static_cast<int64_t>(keys.size()));
          for (const TrackKey& k : keys) {
            out.I32(k.frame);
            out.I16(k.value);
            out.I16(k.textureNo);
            for (float v : k.v) out.F32(v);
          }
        }
      out.Str(mo.name);
      out.I32(mo.frames);
      if (v2020) {
        out.U8(mo.loop);
        out.I16(mo.next);
      }
    }
  }
  out.Mark("bones");
  out.I32(static_cast<int64_t>(m.bones.size()));
  for (size_t i = 0; i < m.bones.size(); ++i) {
    const Bone& b = m.bones[i];
    // Before 2005 a bone is just the size of its first key list.
    if (!v2005) {
      out.Mark("bone keys" + std::to_string(i));
      out.I32(static_cast<int64_t>(b.keys.empty() ? 0 : b.keys[0].size()));
      continue;
    }
    out.Str(b.name);
    out.Mark("bone parent" + std::to_string(i));
    out.I32(b.parent);
    for (float v : b.pivot) out.F32(v);
    for (float v : b.rot) out.F32(v);
    for (float v : b.scale) out.F32(v);
    for (size_t mi = 0; mi < m.motions.size(); ++mi) {
      static const std::vector<Key> kNone;
      const std::vector<Key>& keys = mi < b.keys.size() ? b.keys[mi] : kNone;
      out.Mark("bone keys" + std::to_string(i) + "." + std::to_string(mi));
      out.I32(static_cast<int64_t>(keys.size()));
      for (const Key& k : keys) {
        out.I32(k.frame);
        for (float v : k.pos) out.F32(v);
        for (float v : k.rot) out.F32(v);
        for (float v : k.scale) out.F32(v);
      }
    }
  }
  // For 2008 to 2019 the fields that 2020 stores inline follow the bones. The order is alpha test
  // per material, then loop and next per motion, and from 2009 the scroll data per material and
  // zWrite per material.
  if (v2008 && !v2020) {
    for (const Material& mat : m.materials) {
      out.U8(mat.alphaTest);
      out.I16(mat.alphaRef);
    }
    for (const Motion& mo : m.motions) {
      out.U8(mo.loop);
      out.I16(mo.next);
    }
    if (v2009) {
      for (const Material& mat : m.materials) {
        out.U8(mat.uvScroll);
        if (mat.uvScroll == 1) {
          out.F32(mat.scrollSpeed[0]);
          out.F32(mat.scrollSpeed[1]);
        }
      }
      for (const Material& mat : m.materials) out.U8(mat.zWrite);
    }
  }
  return out;
}

}  // namespace kzp_test
