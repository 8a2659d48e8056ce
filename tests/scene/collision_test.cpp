#include "scene/collision.h"

#include <cmath>
#include <string>
#include <vector>

#include "scene_fixture.h"

namespace {

using KZ_Lib::CHARA_OBJECT;

D3DXVECTOR3 V(float x, float y, float z) { return {x, y, z}; }

// ---- Geometric tests ----

TEST(CollisionGeometry, SegmentCircleReportsTheCrossingNearerTheStart) {
  struct Case {
    const char* name;
    float ax, ay, bx, by;
    bool hit;
    float x, y;  // the reported point on a hit
  };
  // The circle: centre (10, 0), radius 2.
  const Case cases[] = {
      {"through: entry point", 0, 0, 20, 0, true, 8, 0},
      {"through, backwards: the entry from that side", 20, 0, 0, 0, true, 12, 0},
      {"start inside: the exit", 10, 0, 20, 0, true, 12, 0},
      {"ends inside", 0, 0, 10, 0, true, 8, 0},
      {"tangent", 0, 2, 20, 2, true, 10, 2},
      {"passes by", 0, 3, 20, 3, false, 0, 0},
      {"stops short", 0, 0, 7, 0, false, 0, 0},
      {"starts beyond", 13, 0, 20, 0, false, 0, 0},
      {"a point inside", 11, 0, 11, 0, true, 11, 0},
      {"a point outside", 0, 0, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXVECTOR3 at(-1, -1, -1);
    EXPECT_EQ(Collision_SegmentCircle(c.ax, c.ay, c.bx, c.by, 10, 0, 2, &at), c.hit);
    if (!c.hit) continue;
    EXPECT_NEAR(at.x, c.x, 1e-4);
    EXPECT_NEAR(at.y, c.y, 1e-4);
  }
  EXPECT_TRUE(Collision_SegmentCircle(0, 0, 20, 0, 10, 0, 2, nullptr));
}

TEST(CollisionGeometry, SegmentTriangle) {
  // A floor triangle at y = 2 over x, z in 0..10.
  const D3DXVECTOR3 k0 = V(0, 2, 0), k1 = V(10, 2, 0), k2 = V(0, 2, 10);
  struct Case {
    const char* name;
    D3DXVECTOR3 p0, p1;
    bool hit;
    D3DXVECTOR3 at;
  };
  const Case cases[] = {
      {"down through", V(2, 12, 2), V(2, -1, 2), true, V(2, 2, 2)},
      {"up through", V(3, -5, 1), V(3, 5, 1), true, V(3, 2, 1)},
      {"slanted", V(0, 6, 0), V(4, -2, 4), true, V(2, 2, 2)},
      {"ends on the plane", V(1, 3, 1), V(1, 2, 1), true, V(1, 2, 1)},
      {"stops above", V(2, 12, 2), V(2, 3, 2), false, {}},
      {"outside the edge", V(8, 12, 8), V(8, -1, 8), false, {}},
      {"on an edge", V(5, 12, 0), V(5, -1, 0), true, V(5, 2, 0)},
      // Corners in this order give the normal (k1 - k0) x (k2 - k1) = -y. A segment parallel to
      // the plane hits within one unit on the side away from the normal, half way along it.
      {"parallel, half a unit away from the normal's side", V(2, 2.5f, 2), V(6, 2.5f, 2), true, V(4, 2.5f, 2)},
      {"parallel, on the normal's side", V(2, 1.5f, 2), V(6, 1.5f, 2), false, {}},
      {"parallel, two units away", V(2, 4, 2), V(6, 4, 2), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXVECTOR3 at(-9, -9, -9);
    EXPECT_EQ(Collision_SegmentTriangle(c.p0, c.p1, k0, k1, k2, &at), c.hit);
    if (!c.hit) continue;
    EXPECT_NEAR(at.x, c.at.x, 1e-4);
    EXPECT_NEAR(at.y, c.at.y, 1e-4);
    EXPECT_NEAR(at.z, c.at.z, 1e-4);
  }
  // The winding does not matter; a triangle without area is never hit.
  D3DXVECTOR3 at;
  EXPECT_TRUE(Collision_SegmentTriangle(V(2, 12, 2), V(2, -1, 2), k0, k2, k1, &at));
  EXPECT_FALSE(Collision_SegmentTriangle(V(2, 12, 2), V(2, -1, 2), k0, k0, k1, &at));
  EXPECT_FALSE(Collision_SegmentTriangle(V(2, 12, 2), V(2, -1, 2), V(0, 2, 0), V(5, 2, 0), V(10, 2, 0), &at));
}

TEST(CollisionGeometry, SphereTriangleKinds) {
  const D3DXVECTOR3 k0 = V(0, 0, 0), k1 = V(10, 0, 0), k2 = V(0, 0, 10);
  struct Case {
    const char* name;
    D3DXVECTOR3 centre;
    float radius;
    int kind;
    D3DXVECTOR3 contact;
  };
  const Case cases[] = {
      {"over the face", V(2, 1, 2), 1.5f, 1, V(2, 0, 2)},
      {"under the face", V(2, -1, 3), 1.5f, 1, V(2, 0, 3)},
      {"too high", V(2, 3, 2), 1.5f, 0, {}},
      {"beside an edge", V(5, 0, -1), 1.5f, 2, V(5, 0, 0)},
      {"beyond a corner", V(-1, 0, -1), 1.5f, 3, V(0, 0, 0)},
      {"beside, too far", V(5, 0, -2), 1.5f, 0, {}},
  };
  for (const Case& c : cases) {
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (reversed ? ", other winding" : ""));
      D3DXVECTOR3 at(-9, -9, -9);
      const int kind = reversed ? Collision_SphereTriangleKind(c.centre, c.radius, k0, k2, k1, &at)
                                : Collision_SphereTriangleKind(c.centre, c.radius, k0, k1, k2, &at);
      EXPECT_EQ(kind, c.kind);
      EXPECT_EQ(Collision_SphereTriangle(c.centre, c.radius, k0, k1, k2, nullptr), c.kind != 0);
      if (!c.kind) continue;
      EXPECT_NEAR(at.x, c.contact.x, 1e-4);
      EXPECT_NEAR(at.y, c.contact.y, 1e-4);
      EXPECT_NEAR(at.z, c.contact.z, 1e-4);
    }
  }
  // A triangle without area has no face, only its edge and corners.
  D3DXVECTOR3 at;
  EXPECT_EQ(Collision_SphereTriangleKind(V(5, 0, 5), 1, k0, k1, k1, &at), 0);
  EXPECT_EQ(Collision_SphereTriangleKind(V(5, 0.5f, 0), 1, k0, k1, k1, &at), 2);
}

TEST(CollisionGeometry, TriangleTriangleAndPointTests) {
  const D3DXVECTOR3 a[3] = {V(0, 0, 0), V(10, 0, 0), V(0, 0, 10)};
  const D3DXVECTOR3 piercing[3] = {V(2, -1, 2), V(2, 1, 2), V(3, 1, 2)};
  const D3DXVECTOR3 above[3] = {V(2, 1, 2), V(2, 3, 2), V(3, 1, 2)};
  const D3DXVECTOR3 beside[3] = {V(8, -1, 8), V(8, 1, 8), V(9, 1, 8)};
  const D3DXVECTOR3 flatOnIt[3] = {V(1, 0, 1), V(2, 0, 1), V(1, 0, 2)};  // parallel edges only
  EXPECT_EQ(Collision_TriangleTriangle(a, piercing), 1);
  EXPECT_EQ(Collision_TriangleTriangle(a, above), 0);
  EXPECT_EQ(Collision_TriangleTriangle(a, beside), 0);
  EXPECT_EQ(Collision_TriangleTriangle(a, flatOnIt), 0);

  EXPECT_TRUE(Collision_PointInTriangle(V(2, 0, 2), a[0], a[1], a[2]));
  EXPECT_TRUE(Collision_PointInTriangle(V(2, 0, 2), a[0], a[2], a[1]));
  EXPECT_FALSE(Collision_PointInTriangle(V(8, 0, 8), a[0], a[1], a[2]));

  EXPECT_TRUE(Collision_PointInCircle(3, 4, 0, 0, 5)) << "on the circle counts";
  EXPECT_FALSE(Collision_PointInCircle(3, 4.01f, 0, 0, 5));

  EXPECT_FLOAT_EQ(Collision_Length(3, 4, 12), 13.0f);
  EXPECT_FLOAT_EQ(Collision_LengthSq(3, 4, 12), 169.0f);
  const D3DXVECTOR3 n = Collision_Normalize(0, 3, 4);
  EXPECT_FLOAT_EQ(n.y, 0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  const D3DXVECTOR3 zero = Collision_Normalize(1e-8f, 0, 0);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_FLOAT_EQ(Collision_NormalizeRaw(1e-8f, 0, 0).x, 1.0f);
}

// ---- The collision step on plain records ----

class CollisionStep : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    KZC_SceneNew();
    Scene->Loaded = 1;
  }
  // A colliding object of a loaded model, at rest.
  static CHARA_OBJECT* Character(float x, float y, float z, float radius = 3.5f) {
    const int id = CharaObject_Create();
    CHARA_OBJECT* o = CharaObject_Get(id);
    o->ModelId = LoadedModel(radius);
    o->Collision = 1;
    CharaObject_PositionSetXYZ(o, x, y, z);
    return o;
  }
  // A ground model of the given faces (corner positions), loaded; its normals point up unless
  // given per face.
  static int Ground(const std::vector<std::vector<D3DXVECTOR3>>& faces, const std::vector<D3DXVECTOR3>& normals = {}) {
    const int id = LoadedModel();
    MODEL3_DATA* m = Model3_Get(id);
    for (size_t f = 0; f < faces.size(); ++f) {
      MODEL3_FACE face;
      face.CornerCount = static_cast<uint8_t>(faces[f].size());
      const D3DXVECTOR3 n = f < normals.size() ? normals[f] : V(0, 1, 0);
      m->Normals.push_back({n.x, n.y, n.z});
      for (size_t c = 0; c < faces[f].size(); ++c) {
        face.Corner[c][KZ_Lib::CORNER_POSITION] = static_cast<int32_t>(m->Positions.size());
        face.Corner[c][KZ_Lib::CORNER_NORMAL] = static_cast<int32_t>(f);
        m->Positions.push_back({faces[f][c].x, faces[f][c].y, faces[f][c].z});
      }
      m->Faces.push_back(face);
    }
    m->PositionCount = static_cast<int32_t>(m->Positions.size());
    m->NormalCount = static_cast<int32_t>(m->Normals.size());
    m->FaceCount = static_cast<int32_t>(m->Faces.size());
    Scene->GroundModelId = id;
    return id;
  }
  static std::vector<D3DXVECTOR3> Quad(float x0, float z0, float x1, float z1, float y) {
    return {V(x0, y, z0), V(x1, y, z0), V(x1, y, z1), V(x0, y, z1)};
  }
  static void Steps(int n) {
    for (int i = 0; i < n; ++i) Collision_Update();
  }
};

TEST_F(CollisionStep, NothingMovesWithoutALoadedSceneOrForObjectsThatDoNotCollide) {
  CHARA_OBJECT* o = Character(0, 50, 0);
  CHARA_OBJECT* quiet = Character(1, 50, 0);
  quiet->Collision = 0;
  CHARA_OBJECT* loading = Character(-1, 50, 0);
  Model3_Get(loading->ModelId)->Loaded.store(0);  // still being read by the loader thread
  CHARA_OBJECT* released = Character(0, 50, 1);
  CharaObject_Release(released->OwnIndex);

  Scene->Loaded = 0;
  Collision_Update();
  EXPECT_EQ(o->Position[1], 50.0f);
  EXPECT_EQ(o->Velocity[1], 0.0f);
  KZC_SceneFree();
  Collision_Update();
  EXPECT_EQ(o->Position[1], 50.0f);

  KZC_SceneNew();
  Scene->Loaded = 1;
  Collision_Update();
  EXPECT_NEAR(o->Velocity[1], -0.1f, 1e-6) << "the colliding object falls";
  EXPECT_EQ(o->Velocity[0], 0.0f) << "and is pushed by none of the others";
  for (CHARA_OBJECT* still : {quiet, loading, released}) {
    EXPECT_EQ(still->Position[1], 50.0f);
    EXPECT_EQ(still->Velocity[0], 0.0f);
    EXPECT_EQ(still->Velocity[1], 0.0f);
    EXPECT_EQ(still->Touched, 0);
  }
}

TEST_F(CollisionStep, PairsPushEachOtherApartFromBothSides) {
  CHARA_OBJECT* a = Character(0, 0, 0);
  CHARA_OBJECT* b = Character(5, 0, 0);
  Collision_Update();
  // Overlap 7 - 5 = 2: 0.2 from each side of the pair, taken from the positions of the moment.
  EXPECT_LT(a->Velocity[0], -0.3f);
  EXPECT_GT(b->Velocity[0], 0.3f);
  EXPECT_EQ(a->Velocity[2], 0.0f);
  EXPECT_EQ(a->Touched, 1);
  EXPECT_EQ(b->Touched, 1);
  Steps(20);
  EXPECT_GE(b->Position[0] - a->Position[0], 7.0f) << "apart";

  // At the same x and z there is no direction: no push, but the other is still touched.
  CHARA_OBJECT* c = Character(50, 0, 50);
  CHARA_OBJECT* d = Character(50, 10, 50);
  Collision_Update();
  EXPECT_EQ(c->Velocity[0], 0.0f);
  EXPECT_EQ(d->Velocity[2], 0.0f);
  EXPECT_EQ(c->Touched, 1);
}

TEST_F(CollisionStep, BoxesBlockByKindWhateverTheCount) {
  Scene->BoxCount = 0;
  Scene->Boxes[7] = {1, 20, 0, 0, 0, 5};   // beyond the count, active
  Scene->Boxes[8] = {0, -20, 0, 0, 0, 5};  // inside the count would not matter: kind 0
  CHARA_OBJECT* a = Character(16, 0, 0);   // inside 5 + 3.5 of the first box
  CHARA_OBJECT* b = Character(-16, 0, 0);
  Collision_Update();
  // Out of the near face, about the test point a third of a unit off the centre (atan2 gives the
  // direction +x here, so the point lies at x - 1/3).
  EXPECT_NEAR(a->Position[0], 20.0f - 8.5f + 1.0f / 3.0f, 1e-4);
  EXPECT_EQ(b->Position[0], -16.0f);

  // A turned box: the object is pushed out along the box's own axes.
  Scene->Boxes[7] = {1, 0, 0, 60, 45, 5};
  CharaObject_PositionSetXYZ(a, 3, 0, 63);
  Collision_Update();
  const float dx = a->Position[0], dz = a->Position[2] - 60;
  const float r = 45.0f / 57.29578f;
  const float lx = dx * std::cos(r) - dz * std::sin(r), lz = dz * std::cos(r) + dx * std::sin(r);
  EXPECT_GT(std::max(std::fabs(lx), std::fabs(lz)), 8.0f) << lx << ", " << lz;
}

// A box pushes out through its nearer side. On a square box that is the side across the larger
// of the two box-frame offsets; a long thin wall pushes a point near its end across the wall,
// not along it past the end (where, at a corner, the point would land beyond the other wall).
TEST_F(CollisionStep, BoxesPushOutThroughTheNearerSide) {
  struct Case {
    const char* name;
    bool placed;          // a placed model of the scene (else a scene box with the object's radius)
    float bx, bz, angle;  // centre and turn
    float sizeX, sizeZ;   // the entry's size (placed) or the box's half-size (sizeX)
    float px, pz;         // the object's position
    float x, z;           // where it ends
  };
  const Case cases[] = {
      {"square, out across x", false, 0, 0, 0, 5, 0, 6, 2, 8.81623f, 2},
      {"square, out across z", false, 0, 0, 0, 5, 0, 2, -6, 2, -8.81623f},
      {"square, turned", false, 0, 60, 45, 5, 0, 3, 63, 6.18336f, 66.18336f},
      {"square placed model", true, 30, -40, 0, 1, 1, 30, -36, 30, -34.29943f},
      {"wall, near its end", true, 0, 0, 0, 19, 0, 20, 3, 20, 5.04945f},
      {"wall, near its other end", true, 0, 0, 0, 19, 0, -21, -2, -21, -5.0316f},
      // The stage's west wall beside the north wall's corner: out of the wall into the hall.
      {"turned wall, near its end", true, -70, 25, 90, 23.75f, 0, -66, 44, -65.23149f, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KZC_SceneFree();
    KZC_SceneNew();
    Scene->Loaded = 1;
    if (c.placed) {
      KZC_MODEL box;
      box.CollisionKind = KZ_Lib::KZC_COLLISION_BOX;
      box.Size[0] = c.sizeX;
      box.Size[2] = c.sizeZ;
      Scene->Models = {box};
      Scene->ModelCount = 1;
      KZC_OBJECT p;
      p.Position[0] = c.bx;
      p.Position[2] = c.bz;
      p.Rotation[0] = c.angle;
      Scene->Placements = {p};
      Scene->PlacementCount = 1;
    } else {
      Scene->Boxes[0] = {1, c.bx, 0, c.bz, c.angle, c.sizeX};
    }
    CHARA_OBJECT* o = Character(c.px, 0, c.pz);
    Collision_Update();
    EXPECT_NEAR(o->Position[0], c.x, 1e-3);
    EXPECT_NEAR(o->Position[2], c.z, 1e-3);
    CharaObject_Release(o->OwnIndex);
  }
}

TEST_F(CollisionStep, CylindersPushOutExceptAtTheirCentre) {
  Scene->Cylinders[40] = {1, 0, 0, 0, 5};
  CHARA_OBJECT* a = Character(4, 0, 0);
  Collision_Update();
  // Reach 8.5 at distance 4: half the overlap.
  EXPECT_NEAR(a->Position[0], 4 + 4.5f * 0.5f, 1e-4);
  Steps(30);
  EXPECT_NEAR(a->Position[0], 8.5f, 1e-3);

  CharaObject_PositionSetXYZ(a, 0, 0, 0);
  Collision_Update();
  EXPECT_EQ(a->Position[0], 0.0f);
  EXPECT_EQ(a->Position[2], 0.0f);
}

TEST_F(CollisionStep, PlacedModelsCollideByTheirEntrysShape) {
  KZC_MODEL pillar;
  pillar.CollisionKind = KZ_Lib::KZC_COLLISION_CYLINDER;
  pillar.Size[0] = 2;
  KZC_MODEL crate;
  crate.CollisionKind = KZ_Lib::KZC_COLLISION_BOX;
  crate.Size[0] = 1;
  crate.Size[2] = 3;
  KZC_MODEL decor;  // no shape
  Scene->Models = {pillar, crate, decor};
  Scene->ModelCount = 3;
  auto place = [](int index, float x, float z, float scale) {
    KZC_OBJECT p;
    p.ModelIndex = index;
    p.Position[0] = x;
    p.Position[2] = z;
    p.Scale[0] = p.Scale[2] = scale;
    return p;
  };
  Scene->Placements = {place(0, 0, 0, 2), place(1, 60, 0, 1), place(2, -60, 0, 1), place(9, -30, 0, 1)};
  Scene->PlacementCount = 4;

  // The cylinder reaches 2 x 2 + 5 = 9, whatever the object's own radius.
  CHARA_OBJECT* a = Character(5, 0, 0, 1.0f);
  Collision_Update();
  EXPECT_NEAR(a->Position[0], 5 + 4 * 0.5f, 1e-4);
  // The box reaches 1 + 5 = 6 across and 3 + 5 = 8 along.
  CHARA_OBJECT* b = Character(60, 0, 7, 1.0f);
  Collision_Update();
  EXPECT_GT(b->Position[2], 7.5f);
  // Neither the entry without a shape nor a placement outside the list moves anything.
  CHARA_OBJECT* c = Character(-60, 0, 0, 1.0f);
  CHARA_OBJECT* d = Character(-30, 0, 0, 1.0f);
  Collision_Update();
  EXPECT_EQ(c->Position[0], -60.0f);
  EXPECT_EQ(d->Position[0], -30.0f);
}

TEST_F(CollisionStep, FallingOverNoGroundStopsAtTheBoundsAndStaysInside) {
  CHARA_OBJECT* o = Character(0, 1, 0);
  Collision_Update();
  EXPECT_NEAR(o->Velocity[1], -0.1f, 1e-6);
  EXPECT_NEAR(o->Position[1], 0.9f, 1e-6);
  Collision_Update();
  EXPECT_NEAR(o->Velocity[1], -0.2f, 1e-6) << "gravity adds 0.1 per step";
  EXPECT_NEAR(o->Position[1], 0.7f, 1e-6);
  Steps(10);
  EXPECT_EQ(o->Position[1], 0.0f);
  EXPECT_EQ(o->Velocity[1], 0.0f);
  EXPECT_EQ(Scene->GroundTop, 5.0f) << "no ground met: bounds minimum y + 5";

  CHARA_OBJECT* out = Character(150, 0, -400, 2.0f);
  Collision_Update();
  EXPECT_EQ(out->Position[0], 98.0f);
  EXPECT_EQ(out->Position[2], -98.0f);

  // An unloaded ground counts as no faces.
  Ground({Quad(-50, -50, 50, 50, 20)});
  Model3_Get(Scene->GroundModelId)->Loaded.store(0);
  CharaObject_PositionSetXYZ(o, 0, 25, 0);
  Steps(40);
  EXPECT_EQ(o->Position[1], 0.0f);
}

TEST_F(CollisionStep, FloorsLandAndKeepSidewaysSpeedWallsStopIt) {
  // Face 0 is a floor at y = 0, face 1 a wall facing -x at x = 30.
  Ground({Quad(-20, -20, 20, 20, 0), {V(30, -10, -20), V(30, 30, -20), V(30, 30, 20), V(30, -10, 20)}},
         {V(0, 1, 0), V(-1, 0, 0)});
  Scene->BoundsMin[1] = -50;
  CHARA_OBJECT* o = Character(0, 0.5f, 0);
  o->Velocity[0] = 0.25f;  // pushed sideways
  o->Velocity[1] = -1.0f;
  Collision_Update();
  EXPECT_EQ(o->FloorPolygon, 0);
  EXPECT_EQ(o->WallPolygon, -1);
  EXPECT_EQ(Scene->GroundFace[o->OwnIndex], 0);
  EXPECT_NEAR(o->Position[1], 0.1f, 1e-5) << "the contact point lifted 0.1 along the normal";
  EXPECT_EQ(o->Velocity[1], 0.0f);
  EXPECT_EQ(o->Velocity[0], 0.25f) << "a floor hit on polygon 0 keeps the sideways speed";
  EXPECT_EQ(Scene->GroundTop, 0.0f) << "the highest corner of the faces tested: the hit ends the search";

  // Just before the wall, moving into it: moved off it and stopped sideways.
  CHARA_OBJECT* w = Character(29.0f, 5, 0, 0.5f);
  w->Velocity[0] = 2.0f;
  Collision_Update();
  EXPECT_EQ(w->WallPolygon, 1);
  EXPECT_EQ(w->Velocity[0], 0.0f);
  EXPECT_EQ(w->Velocity[2], 0.0f);
  EXPECT_LT(w->Position[0], 30.0f);
  EXPECT_EQ(Scene->GroundFace[w->OwnIndex], 1);
  EXPECT_EQ(Scene->GroundTop, 30.0f) << "met for the last object: the floor, then the wall";
}

TEST_F(CollisionStep, FloorSlideAndOnlyTheFirstHitFaceCounts) {
  // Two floors over the same spot: the first one in face order wins.
  Ground({Quad(-20, -20, 20, 20, 2), Quad(-20, -20, 20, 20, 4)});
  CHARA_OBJECT* o = Character(1, 3, 1);
  o->FloorSlide = 1;
  o->Velocity[0] = 0.5f;
  o->Velocity[1] = -1.0f;
  Collision_Update();
  EXPECT_EQ(o->FloorPolygon, 0);
  // The probe met the floor at x + 0.5 x its share of the way; sliding moves the object there.
  EXPECT_GT(o->Position[0], 1.5f);
  EXPECT_NEAR(o->Position[1], 2.1f, 1e-5);
}

TEST_F(CollisionStep, FacesFarAwayOrBrokenAreNotTested) {
  const int id = Ground({Quad(100, 100, 140, 140, 5), Quad(-10, -10, 10, 10, 0), {V(0, 0, 0), V(1, 0, 0)}});
  MODEL3_DATA* m = Model3_Get(id);
  m->Faces[1].Corner[2][KZ_Lib::CORNER_POSITION] = 999;  // names no position
  m->Faces[1].Corner[0][KZ_Lib::CORNER_NORMAL] = 999;    // the fallback face normal is never read then
  CHARA_OBJECT* o = Character(0, 1, 0);
  Steps(30);
  EXPECT_EQ(o->FloorPolygon, -1);
  EXPECT_EQ(o->Position[1], 0.0f) << "fell to the bounds";
  EXPECT_EQ(Scene->GroundTop, 5.0f) << "no face was in reach";
}

}  // namespace
