// Builds KZB files byte by byte for the tests, following the stored layout (2004000 and 2004020
// alike), independent of the engine's writer.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "support/kzp_builder.h"

namespace kzb_test {

// One entry per vertex, written as two U16 indices, the F32 weight and the I32 flag. No count of
// its own is stored, so the list has to match the vertex count.
struct Skin {
  int a = 0, b = 0;
  float w = 1.0f;
  int flag = 1;
};

// Each corner is written as three U16 indices followed by ten 0xEE bytes, so one corner takes 16
// bytes. The corner count goes before the corners in a single byte.
struct Polygon {
  int enabled = 1;
  std::vector<std::array<int, 3>> corners = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  int group = 0;
};

// Fields are written in declaration order, and mode is the only one stored as a single byte.
struct Group {
  std::string name = "g";
  int texture = 0;
  float color[4] = {200, 100, 50, 255};
  int visible = 1;
  int mode = 0;
  float uv[4] = {0, 0, 1, 1};
  int spare = 0;
};

struct Key {
  int frame = 0;
  float x = 0, y = 0, rot = 0, sx = 1, sy = 1;
};

struct Bone {
  std::string name = "bone";
  int parent = 0;
  float rest[5] = {0, 0, 0, 1, 1};     // x, y, rotation, scale x, scale y
  std::vector<std::vector<Key>> keys;  // per motion
};

struct Motion {
  int inUse = 1;
  std::string name = "m";
  int frames = 60;
};

// values and value4 go between the groups and the motions, as three I32 and one F32.
struct Object {
  std::string tag = "KZB";
  int version = 2004000;
  std::vector<float> vertices;   // x, y pairs
  std::vector<float> colors;     // RGBA quadruples
  std::vector<float> texCoords;  // u, v pairs
  std::vector<Skin> skins;       // one per vertex
  std::vector<Polygon> polygons;
  std::vector<std::string> textures;  // empty: an unused entry
  std::vector<Group> groups;
  int values[3] = {1, 0, 0};
  float value4 = 1.0f;
  std::vector<Motion> motions = {Motion{}};
  std::vector<Bone> bones;
};

// Sections are written in a fixed order: tag, version, the three counts, float arrays, skins,
// polygons, textures, groups, the four loose values, motions and bones. Marks sit just before the
// counts a test may want to find.
inline kzp_test::Bytes Build(const Object& o) {
  kzp_test::Bytes out;
  out.data.insert(out.data.end(), o.tag.begin(), o.tag.end());
  out.I32(o.version);
  // Counts are derived from the float vectors. For Quad, 8 vertex floats give 4, 4 colour floats
  // give 1 and 8 texture floats give 4; a trailing odd float would be written but not counted.
  out.U16(static_cast<int>(o.vertices.size() / 2));
  out.U16(static_cast<int>(o.colors.size() / 4));
  out.U16(static_cast<int>(o.texCoords.size() / 2));
  kzp_test::Floats(out, o.vertices);
  kzp_test::Floats(out, o.colors);
  kzp_test::Floats(out, o.texCoords);
  for (const Skin& s : o.skins) {
    out.U16(s.a);
    out.U16(s.b);
    out.F32(s.w);
    out.I32(s.flag);
  }
  out.U16(static_cast<int>(o.polygons.size()));
  for (const Polygon& p : o.polygons) {
    out.I32(p.enabled);
    out.Mark("corners");
    out.U8(static_cast<int>(p.corners.size()));
    for (const auto& c : p.corners) {
      for (int i : c) out.U16(i);
      for (int k = 0; k < 10; ++k) out.U8(0xEE);  // bytes without meaning
    }
    out.I32(p.group);
  }
  out.Mark("textures");
  out.U16(static_cast<int>(o.textures.size()));
  for (const std::string& t : o.textures) {
    // An empty name is stored as flag 0 and nothing else; any other name is stored as flag 1
    // followed by its string.
    out.I32(t.empty() ? 0 : 1);
    if (!t.empty()) out.Str(t);
  }
  out.Mark("groups");
  out.I32(static_cast<int64_t>(o.groups.size()));
  for (const Group& g : o.groups) {
    out.Str(g.name);
    out.I32(g.texture);
    kzp_test::Floats(out, {g.color[0], g.color[1], g.color[2], g.color[3]});
    out.I32(g.visible);
    out.U8(g.mode);
    kzp_test::Floats(out, {g.uv[0], g.uv[1], g.uv[2], g.uv[3]});
    out.I32(g.spare);
  }
  for (int v : o.values) out.I32(v);
  out.F32(o.value4);
  out.Mark("motions");
  out.I32(static_cast<int64_t>(o.motions.size()));
  for (const Motion& m : o.motions) {
    out.I32(m.inUse);
    // Only a motion whose flag is exactly 1 stores its name and frame count, and every other flag
    // is stored alone.
    if (m.inUse != 1) continue;
    out.Str(m.name);
    out.I32(m.frames);
  }
  out.Mark("bones");
  out.I32(static_cast<int64_t>(o.bones.size()));
  for (size_t b = 0; b < o.bones.size(); ++b) {
    const Bone& bone = o.bones[b];
    out.Str(bone.name);
    out.I32(bone.parent);
    kzp_test::Floats(out, {bone.rest[0], bone.rest[1], bone.rest[2], bone.rest[3], bone.rest[4]});
    for (size_t m = 0; m < o.motions.size(); ++m) {
      // A bone with fewer key lists than motions gets a count of 0 for the rest, so each bone has
      // one count per motion in the stream.
      const std::vector<Key> keys = m < bone.keys.size() ? bone.keys[m] : std::vector<Key>{};
      out.Mark("keys" + std::to_string(b) + "_" + std::to_string(m));
      out.I32(static_cast<int64_t>(keys.size()));
      for (const Key& k : keys) {
        out.I32(k.frame);
        kzp_test::Floats(out, {k.x, k.y, k.rot, k.sx, k.sy});
      }
    }
  }
  return out;
}

// A quad of 100 x 50 at (10, 20) on bone 1 (rest at (10, 20), under the root bone 0), in one
// visible group of texture 0; bone 1 moves right by 30 between frames 0 and 30.
inline Object Quad() {
  Object o;
  o.vertices = {10, 20, 110, 20, 110, 70, 10, 70};
  o.colors = {255, 255, 255, 255};
  o.texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
  // Each vertex gets a = 1, b = 0 and weight 1.0, with the flag left at its default of 1.
  o.skins = {{1, 0, 1.0f}, {1, 0, 1.0f}, {1, 0, 1.0f}, {1, 0, 1.0f}};
  Polygon quad;
  // Every corner uses 0 in its middle slot, the only colour entry, and i in the other two, so
  // vertices and texture coordinates pair up in order.
  quad.corners = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}};
  o.polygons = {quad};
  o.textures = {"tex.png"};
  Group g;
  g.color[0] = g.color[1] = g.color[2] = g.color[3] = 255;
  o.groups = {g};
  Bone root;
  root.name = "root";
  // The root has parent -1, while the arm names bone 0 as its parent.
  root.parent = -1;
  root.keys = {{Key{}}};
  Bone arm;
  arm.parent = 0;
  arm.rest[0] = 10;
  arm.rest[1] = 20;
  Key k1;
  k1.frame = 30;
  k1.x = 30;
  // For the single motion the arm has a default key at frame 0 and a key at frame 30 with x = 30.
  arm.keys = {{Key{}, k1}};
  o.bones = {root, arm};
  return o;
}

}  // namespace kzb_test
