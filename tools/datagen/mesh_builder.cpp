// Geometry of the generated models: blocks, prisms and flat faces.
#include "mesh_builder.h"

#include <text_convert.h>

#include <algorithm>
#include <cmath>

namespace datagen {

Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Vectors shorter than 1e-6 return (0, 1, 0) instead of dividing by near zero, so degenerate faces
// get an upward normal.
Vec3 Normalized(Vec3 v) {
  const float len = std::sqrt(Dot(v, v));
  if (len < 1e-6f) return {0.0f, 1.0f, 0.0f};
  return v * (1.0f / len);
}

// Scales each channel by k and clamps to 0-255, so 200 at k 1.5 gives 255.
Rgb Shade(Rgb c, float k) {
  auto f = [k](float v) { return std::clamp(v * k, 0.0f, 255.0f); };
  return {f(c.r), f(c.g), f(c.b)};
}
// Linear blend without clamping t: 0 gives a, 1 gives b.
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// The new material becomes current, and each later Face call tags its face with it.
int MeshBuilder::AddMaterial(const MaterialSpec& material) {
  materials_.push_back(material);
  material_ = static_cast<int>(materials_.size()) - 1;
  return material_;
}

// Alpha is fixed at 255. There is no deduplication, so every call adds an entry.
int MeshBuilder::AddColour(Rgb c) {
  colours_.push_back(FLOAT4{c.r, c.g, c.b, 255.0f});
  return static_cast<int>(colours_.size()) - 1;
}

// Only triangles and quads with one skin per corner are kept; anything else is dropped without
// notice. The normal comes from the first three corners. A "body" material is created on the first
// face if none was added.
void MeshBuilder::Face(const std::vector<Vec3>& p, Rgb colour, const std::vector<Skin>& skins,
                       const std::vector<Uv>& uvs) {
  if (p.size() < 3 || p.size() > 4 || skins.size() != p.size()) return;
  if (materials_.empty()) AddMaterial({"body"});
  const Vec3 n = Normalized(Cross(p[1] - p[0], p[2] - p[1]));
  normals_.push_back(n);
  const int normal = static_cast<int>(normals_.size()) - 1;
  Rgb lit = colour;
  if (!unlit_) {
    // Light is baked into the colour as k = ambient + diffuse * max(0, n · light) + 0.08 * n.y.
    // For example, ambient 0.5 and diffuse 0.5 with the light straight on an upward face give
    // 1.08.
    const float k = light_.ambient + light_.diffuse * std::max(0.0f, Dot(n, Normalized(light_.toward))) + 0.08f * n.y;
    lit = Shade(colour, k);
  }
  // With height shading, each corner gets its own colour entry scaled from 0.75 at y 0 to 1 at y =
  // heightShade_, so heightShade_ 2 and y 1 give 0.875. Otherwise all corners share one entry.
  const bool graded = !unlit_ && heightShade_ > 0.0f;
  const int col = graded ? -1 : AddColour(lit);
  FaceRec f{};
  f.corners = static_cast<int>(p.size());
  f.material = material_;
  for (size_t i = 0; i < p.size(); ++i) {
    positions_.push_back(p[i]);
    skins_.push_back(skins[i]);
    int uv = 0;
    if (uvs.size() == p.size()) {
      uvs_.push_back(uvs[i]);
      // The index is offset by one because Fill puts the shared (0, 0) in slot 0. Faces without a
      // full UV set keep slot 0.
      uv = static_cast<int>(uvs_.size());  // entry 0 is the shared (0, 0)
    }
    const float k = graded ? 0.75f + 0.25f * std::clamp(p[i].y / heightShade_, 0.0f, 1.0f) : 1.0f;
    // Corners never share positions: each one pushes its own position and skin, so the position
    // count always equals the skin count.
    f.c[i] = {static_cast<int>(positions_.size()) - 1, normal, graded ? AddColour(Shade(lit, k)) : col, uv};
  }
  faces_.push_back(f);
}

// Reversing the corners flips the normal and gives a back face. The skins are reversed in step so
// each corner keeps its weights. No UVs are passed to either side.
void MeshBuilder::TwoSidedFace(const std::vector<Vec3>& p, Rgb colour, const std::vector<Skin>& skins) {
  Face(p, colour, skins);
  std::vector<Vec3> r(p.rbegin(), p.rend());
  std::vector<Skin> s(skins.rbegin(), skins.rend());
  Face(r, colour, s);
}

namespace {

// The corners in an order whose normal points away from the solid's centre.
void Outward(std::vector<Vec3>* p, std::vector<Skin>* s, Vec3 centre) {
  // The average of the corners, checked against the solid's centre; reversing the order flips the
  // normal to point outward.
  Vec3 mid;
  for (const Vec3& v : *p) mid = mid + v;
  mid = mid * (1.0f / static_cast<float>(p->size()));
  const Vec3 n = Cross((*p)[1] - (*p)[0], (*p)[2] - (*p)[1]);
  if (Dot(n, mid - centre) < 0.0f) {
    std::reverse(p->begin(), p->end());
    std::reverse(s->begin(), s->end());
  }
}

// Two unit vectors across the axis: along side (made perpendicular) and the one across both.
void Frame(Vec3 axis, Vec3 side, Vec3* s, Vec3* t) {
  // Removes the axis component from side. If side is parallel to the axis, x (or z when the axis
  // is near x) is used instead, and the next line makes that choice perpendicular too.
  const Vec3 a = Normalized(axis);
  Vec3 across = side - a * Dot(side, a);
  if (Dot(across, across) < 1e-8f) across = std::fabs(a.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
  *s = Normalized(across - a * Dot(across, a));
  *t = Normalized(Cross(a, *s));
}

}  // namespace

// A tapered block: a bottom rectangle of half-sizes bx, bz and a top of tx, tz, set in the frame
// of the bottom-to-top axis and side. Bottom corners carry sb and top corners st, so the four side
// quads blend between the two skins.
void MeshBuilder::Block(Vec3 bottom, Vec3 top, float bx, float bz, float tx, float tz, Rgb colour, Skin sb, Skin st,
                        Vec3 side) {
  Vec3 s, t;
  Frame(top - bottom, side, &s, &t);
  const float sx[4] = {-1, 1, 1, -1}, sz[4] = {-1, -1, 1, 1};
  Vec3 lo[4], hi[4];
  for (int i = 0; i < 4; ++i) {
    lo[i] = bottom + s * (sx[i] * bx) + t * (sz[i] * bz);
    hi[i] = top + s * (sx[i] * tx) + t * (sz[i] * tz);
  }
  // Faces are turned outward against the midpoint of bottom and top, which holds for convex
  // blocks.
  const Vec3 centre = (bottom + top) * 0.5f;
  auto emit = [&](std::vector<Vec3> p, std::vector<Skin> k) {
    Outward(&p, &k, centre);
    Face(p, colour, k);
  };
  emit({lo[0], lo[1], lo[2], lo[3]}, {sb, sb, sb, sb});
  emit({hi[0], hi[1], hi[2], hi[3]}, {st, st, st, st});
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    emit({lo[i], hi[i], hi[j], lo[j]}, {sb, st, st, sb});
  }
}

// An axis-aligned box of half-extents h around c, built as a vertical Block with the same skin at
// both ends.
void MeshBuilder::Box(Vec3 c, Vec3 h, Rgb colour, Skin skin) {
  Block({c.x, c.y - h.y, c.z}, {c.x, c.y + h.y, c.z}, h.x, h.z, h.x, h.z, colour, skin, skin);
}

// Fewer than 3 sides draws nothing. The caps are emitted only for a radius above 1e-4, so a zero
// radius gives a pointed end without degenerate triangles.
void MeshBuilder::Prism(Vec3 bottom, Vec3 top, float rb, float rt, int n, Rgb colour, Skin sb, Skin st,
                        float phaseDegrees) {
  if (n < 3) return;
  Vec3 s, t;
  Frame(top - bottom, {1, 0, 0}, &s, &t);
  const Vec3 centre = (bottom + top) * 0.5f;
  std::vector<Vec3> lo(n), hi(n);
  for (int i = 0; i < n; ++i) {
    // n 4 with phase 45 puts the corners at 45, 135, 225 and 315 degrees, giving a square with its
    // sides along s and t.
    const float a = (phaseDegrees + 360.0f * static_cast<float>(i) / static_cast<float>(n)) * 3.14159265f / 180.0f;
    const Vec3 dir = s * std::cos(a) + t * std::sin(a);
    lo[i] = bottom + dir * rb;
    hi[i] = top + dir * rt;
  }
  auto emit = [&](std::vector<Vec3> p, std::vector<Skin> k) {
    Outward(&p, &k, centre);
    Face(p, colour, k);
  };
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    emit({lo[i], hi[i], hi[j], lo[j]}, {sb, st, st, sb});
    if (rb > 1e-4f) emit({bottom, lo[i], lo[j]}, {sb, sb, sb});
    if (rt > 1e-4f) emit({top, hi[j], hi[i]}, {st, st, st});
  }
}

// Copies the built geometry into the engine model, with positions and skins matched one-to-one by
// index. It then builds the material and texture tables, the bones and the motions. With no bones
// it adds a single root bone; with no motions it adds a looping 60-frame still pose.
void MeshBuilder::Fill(MODEL3_DATA* m, const std::vector<BoneSpec>& bonesIn,
                       const std::vector<MotionSpec>& motionsIn) const {
  const int np = static_cast<int>(positions_.size());
  m->PositionCount = np;
  m->NormalCount = static_cast<int>(normals_.size());
  m->ColorCount = static_cast<int>(colours_.size());
  m->UvCount = static_cast<int>(uvs_.size()) + 1;
  m->Positions.clear();
  m->SkinWeights.clear();
  for (int i = 0; i < np; ++i) {
    m->Positions.push_back(FLOAT3{positions_[i].x, positions_[i].y, positions_[i].z});
    SKIN_WEIGHT w;
    // Bone indices are stored in 8 bits.
    w.BoneA = static_cast<uint8_t>(skins_[i].a);
    w.BoneB = static_cast<uint8_t>(skins_[i].b);
    w.Weight = skins_[i].w;
    w.AutoAssign = 0;
    m->SkinWeights.push_back(w);
  }
  m->Normals.clear();
  for (const Vec3& n : normals_) m->Normals.push_back(FLOAT3{n.x, n.y, n.z});
  m->Colors = colours_;
  m->Uvs.assign(1, FLOAT2{0.0f, 0.0f});
  for (const Uv& uv : uvs_) m->Uvs.push_back(FLOAT2{uv.u, uv.v});

  m->Faces.assign(faces_.size(), MODEL3_FACE{});
  m->FaceCount = static_cast<int>(faces_.size());
  for (size_t f = 0; f < faces_.size(); ++f) {
    MODEL3_FACE& out = m->Faces[f];
    out.CornerCount = static_cast<uint8_t>(faces_[f].corners);
    out.Material = faces_[f].material;
    for (int c = 0; c < faces_[f].corners; ++c) {
      out.Corner[c][KZ_Lib::CORNER_POSITION] = faces_[f].c[c].position;
      out.Corner[c][KZ_Lib::CORNER_NORMAL] = faces_[f].c[c].normal;
      out.Corner[c][KZ_Lib::CORNER_COLOR] = faces_[f].c[c].colour;
      out.Corner[c][KZ_Lib::CORNER_UV] = faces_[f].c[c].uv;
    }
  }

  // Textures: entry 0 stays cleared; each distinct file name once, in order of first use.
  std::vector<std::string> textures;
  // There is at least one material even when no face was added.
  m->Materials.assign(std::max<size_t>(materials_.size(), 1), MODEL3_MATERIAL{});
  m->MaterialCount = static_cast<int>(m->Materials.size());
  for (size_t i = 0; i < materials_.size(); ++i) {
    const MaterialSpec& wanted = materials_[i];
    MODEL3_MATERIAL& mat = m->Materials[i];
    Utf8_CopyBounded(mat.Name, sizeof mat.Name, wanted.name.c_str());
    mat.Color[3] = wanted.alpha;
    mat.BlendMode = static_cast<int16_t>(wanted.blend);
    mat.DoubleSided = wanted.doubleSided;
    mat.ZWrite = static_cast<uint8_t>(wanted.zWrite);
    mat.Glow = static_cast<uint8_t>(wanted.glow);
    mat.ShadowCaster = static_cast<uint8_t>(wanted.shadowCaster);
    if (wanted.reflectivity > 0.0f) {
      mat.ReflectFlag = 1;
      mat.Reflectivity = wanted.reflectivity;
    }
    mat.UvMapKind = 10;
    if (!wanted.texture.empty()) {
      auto it = std::find(textures.begin(), textures.end(), wanted.texture);
      if (it == textures.end()) it = textures.insert(textures.end(), wanted.texture);
      // TextureNo is 1-based, and 0 means no texture. Two materials naming the same file both get
      // 1, and a third distinct file gets 2.
      mat.TextureNo = static_cast<int32_t>(it - textures.begin()) + 1;
      mat.TextureOn = 1;
    }
  }
  m->Textures.assign(textures.size() + 1, MODEL3_TEXTURE{});
  m->TextureCount = static_cast<int16_t>(m->Textures.size());
  for (size_t i = 0; i < textures.size(); ++i) {
    m->Textures[i + 1].Used = 1;
    Utf8_CopyBounded(m->Textures[i + 1].File, sizeof m->Textures[i + 1].File, textures[i].c_str());
  }
  m->LightFlag = 1;
  m->ColorSource = 1;

  std::vector<BoneSpec> bones = bonesIn;
  // Placeholder root bone with parent 0 and pivot at the origin.
  if (bones.empty()) bones.push_back({"親ボーン", 0, {}});
  std::vector<MotionSpec> motions = motionsIn;
  if (motions.empty()) {
    MotionSpec still{"待機", 60, true, {}};
    // One key at frame 0 for each bone: identity rotation (0, 0, 0, 1) and a zero offset.
    still.keys.push_back({0, std::vector<FLOAT4>(bones.size(), FLOAT4{0, 0, 0, 1}), std::vector<Vec3>(bones.size())});
    motions.push_back(still);
  }
  m->BoneCount = static_cast<int>(bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    MODEL3_BONE& b = m->Bones[i];
    Utf8_CopyBounded(b.Name, sizeof b.Name, bones[i].name.c_str());
    b.Parent = bones[i].parent;
    b.Pivot[0] = bones[i].pivot.x, b.Pivot[1] = bones[i].pivot.y, b.Pivot[2] = bones[i].pivot.z;
  }
  // Motions are sized first, because each bone's tracks are sized per motion below.
  Model3_MotionResize(m, static_cast<int>(motions.size()));
  for (size_t k = 0; k < motions.size(); ++k) {
    MODEL3_MOTION& mo = m->Motions[k];
    Utf8_CopyBounded(mo.Name, sizeof mo.Name, motions[k].name.c_str());
    mo.FrameCount = motions[k].frames;
    mo.Loop = motions[k].loop ? 1 : 0;
    mo.Next = -1;
  }
  for (size_t i = 0; i < bones.size(); ++i) {
    MODEL3_BONE& b = m->Bones[i];
    b.KeyLists.clear();
    Model3_BoneTrackResize(&b, static_cast<int>(motions.size()));
    for (size_t k = 0; k < motions.size(); ++k) {
      const std::vector<PoseKey>& keys = motions[k].keys;
      Model3_KeyListResize(&b.KeyLists[k], static_cast<int>(keys.size()));
      for (size_t j = 0; j < keys.size(); ++j) {
        MOTION_KEY& key = b.KeyLists[k].Keys[j];
        key = MOTION_KEY{};
        key.Frame = keys[j].frame;
        // rotations and offsets are indexed by bone, so every PoseKey must hold one entry per bone
        // in bones.
        for (int c = 0; c < 4; ++c) key.Rotation[c] = keys[j].rotations[i][c];
        key.Position[0] = keys[j].offsets[i].x;
        key.Position[1] = keys[j].offsets[i].y;
        key.Position[2] = keys[j].offsets[i].z;
      }
    }
  }
}

}  // namespace datagen
