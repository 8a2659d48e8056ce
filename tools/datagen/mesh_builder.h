// Geometry of the generated models: blocks, prisms and flat faces with their shading baked into
// the vertex colours, each corner bound to one or two bones, handed to a model record for the
// engine's KZP writer.
//
// Faces are given clockwise as seen from their front (the device's front-face rule), so the
// normal (P1 - P0) x (P2 - P1) points outwards. Every face gets positions of its own: the skinned
// normals, which the engine averages per position, then stay the face's own and the figures keep
// their facets. The game draws with its lighting flag off, so the colours carry the light: a
// fixed light from the upper left front (the stage's light comes from there too) and an ambient
// term. Every model's light flag is 1, so its casting materials go into the shadow map.
#pragma once

#include <string>
#include <vector>

#include "models/model3.h"

namespace datagen {

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 Cross(Vec3 a, Vec3 b);
float Dot(Vec3 a, Vec3 b);
Vec3 Normalized(Vec3 v);  // (0, 1, 0) for a zero vector

struct Rgb {
  float r = 255.0f, g = 255.0f, b = 255.0f;
};
// The colour scaled by k (channels clamped to 0..255).
Rgb Shade(Rgb c, float k);
Rgb Mix(Rgb a, Rgb b, float t);

// The bone binding of a corner: weight w on bone a, 1 - w on bone b.
struct Skin {
  int a = 0;
  int b = 0;
  float w = 1.0f;
};
inline Skin Bone(int bone) { return {bone, bone, 1.0f}; }
// Bound mostly to bone, partly to its parent: the joint end of a limb bends softly.
inline Skin Joint(int bone, int parent, float w = 0.7f) { return {bone, parent, w}; }

struct Uv {
  float u = 0.0f, v = 0.0f;
};

struct MaterialSpec {
  std::string name;
  std::string texture;   // file name of the texture beside the model; empty for none
  float alpha = 255.0f;  // below 255 puts the material on the transparent list
  int blend = 0;         // 0 alpha, 1 additive
  int doubleSided = 0;
  int zWrite = 1;
  int glow = 0;               // drawn into the bloom source
  int shadowCaster = 1;       // drawn into the shadow map
  float reflectivity = 0.0f;  // above 0: a mirror-like surface (the reflection flag)
};

struct BoneSpec {
  std::string name;
  int parent = 0;
  Vec3 pivot;  // offset from the parent's joint
};

// One motion key of every bone: a frame and per bone a model-space rotation quaternion
// (x, y, z, w) and a translation added to the bone's chained position.
struct PoseKey {
  int frame = 0;
  std::vector<FLOAT4> rotations;
  std::vector<Vec3> offsets;
};

struct MotionSpec {
  std::string name;
  int frames = 60;
  bool loop = true;
  std::vector<PoseKey> keys;
};

// The light the colours are baked with (a unit vector towards the light) and its two terms.
struct BakeLight {
  Vec3 toward{-0.42f, 0.80f, -0.43f};
  float ambient = 0.50f;
  float diffuse = 0.55f;
};

class MeshBuilder {
 public:
  // Adds a material and makes it current; returns its index.
  int AddMaterial(const MaterialSpec& material);
  void UseMaterial(int index) { material_ = index; }
  void SetLight(const BakeLight& light) { light_ = light; }
  // Faces keep the colour given, without the baked light (flames, glowing parts, the ground).
  void SetUnlit(bool unlit) { unlit_ = unlit; }
  // Lit faces darken towards the ground, to a quarter less at y = 0 than at y = top (0: off).
  void SetHeightShade(float top) { heightShade_ = top; }

  // One face of 3 or 4 corners, clockwise from its front. uvs may be empty.
  void Face(const std::vector<Vec3>& corners, Rgb colour, const std::vector<Skin>& skins,
            const std::vector<Uv>& uvs = {});
  // The same face in the opposite winding as well (thin parts seen from both sides).
  void TwoSidedFace(const std::vector<Vec3>& corners, Rgb colour, const std::vector<Skin>& skins);

  // A block from the centre of its bottom to the centre of its top: half-widths (x, z) at each
  // end, measured along side and along side × axis. The bottom corners take skinBottom, the top
  // corners skinTop. side must not be parallel to the axis.
  void Block(Vec3 bottom, Vec3 top, float bx, float bz, float tx, float tz, Rgb colour, Skin skinBottom, Skin skinTop,
             Vec3 side = {1.0f, 0.0f, 0.0f});
  // An axis-aligned box of half extents h around the centre.
  void Box(Vec3 centre, Vec3 h, Rgb colour, Skin skin);
  // A prism of n sides from bottom to top, radii at both ends, with its caps.
  void Prism(Vec3 bottom, Vec3 top, float rb, float rt, int n, Rgb colour, Skin skinBottom, Skin skinTop,
             float phaseDegrees = 0.0f);

  // Fills a new model record (Model3_Create) with the geometry, the materials, the bones and the
  // motions, ready for KZP_WriteMemory. Without bones the model gets the root bone alone and
  // one still motion.
  void Fill(MODEL3_DATA* model, const std::vector<BoneSpec>& bones, const std::vector<MotionSpec>& motions) const;

 private:
  struct Corner {
    int position, normal, colour, uv;
  };
  struct FaceRec {
    int corners;
    Corner c[4];
    int material;
  };
  int AddColour(Rgb c);

  std::vector<MaterialSpec> materials_;
  int material_ = 0;
  BakeLight light_;
  bool unlit_ = false;
  float heightShade_ = 0.0f;
  std::vector<Vec3> positions_;
  std::vector<Skin> skins_;
  std::vector<Vec3> normals_;
  std::vector<FLOAT4> colours_;
  std::vector<Uv> uvs_;
  std::vector<FaceRec> faces_;
};

}  // namespace datagen
