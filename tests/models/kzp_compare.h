// A model with a value in every field the KZP format stores, and the comparison of two records
// over those fields.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "models/model3.h"

namespace kzp_test {

// Fills a model with values in every field the format stores.
inline void Rich(MODEL3_DATA* m) {
  // The counts are set beside the lists they describe. ExpectSameStoredFields bounds its loops by
  // these counts and indexes the lists with them, so no count may exceed its list's length.
  m->PositionCount = 4;
  m->Positions = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 1}};
  m->NormalCount = 2;
  m->Normals = {{0, 0, 1}, {1, 0, 0}};
  m->ColorCount = 1;
  m->Colors = {{9, 8, 7, 6}};
  m->UvCount = 4;
  m->Uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Positions flagged for automatic binding are rebound to the nearest bone centre by every load;
  // the flagged ones here already hold the binding the load gives them (bone 1 of the bones below).
  m->SkinWeights = {{1, 2, 0.5f, 0}, {1, 0, 1.0f, 1}, {0, 0, 0.0f, 0}, {1, 0, 1.0f, 1}};
  // Face 0 is a quad whose corner c takes position c in slot 0 and uv c in slot 3. The corner
  // slots run position, normal, colour, uv, so with four positions and four uvs every index stays
  // below its count.
  m->FaceCount = 2;
  m->Faces.resize(2);
  m->Faces[0].CornerCount = 4;
  for (int c = 0; c < 4; ++c) {
    m->Faces[0].Corner[c][0] = c;
    m->Faces[0].Corner[c][3] = c;
  }
  // Face 1 is the triangle 3, 1, 2, with normal 1 at its second corner and material 1. The normal
  // stays below NormalCount 2, and the material stays below MaterialCount 2.
  m->Faces[1].CornerCount = 3;
  m->Faces[1].Corner[0][0] = 3;
  m->Faces[1].Corner[1][0] = 1;
  m->Faces[1].Corner[2][0] = 2;
  m->Faces[1].Corner[1][1] = 1;
  m->Faces[1].Material = 1;
  // There are three entries, and entry 0 stays unused. One used name is not ASCII, so the round
  // trip also goes through the name conversion. The texture numbers that the materials and keys
  // use below (1 and 2) must stay below this count.
  m->TextureCount = 3;
  m->Textures.resize(3);
  m->Textures[1].Used = 1;
  std::strcpy(m->Textures[1].File, "顔.png");
  m->Textures[2].Used = 1;
  std::strcpy(m->Textures[2].File, "body.bmp");
  // The value is negative, so the sign of this field must come through the save and the load.
  m->TextureExtra = -2;
  m->TextureScale = 0.25f;
  m->MaterialCount = 2;
  m->Materials.resize(2);
  // Material 0 gets set values across its fields, so a field that the writer or the reader drops
  // or moves shows up as a mismatch in ExpectSameStoredFields.
  MODEL3_MATERIAL& a = m->Materials[0];
  std::strcpy(a.Name, "肌");
  a.TextureNo = 1;
  a.Color[1] = 12.5f;
  a.Shading = 5;
  a.UvMapKind = 2;
  a.UvMapParam[0] = 0.5f;
  a.DoubleSided = 1;
  a.KzpValue1 = 9;
  a.Mirror = 1;
  a.Specular = 1;
  a.SpecularColor[2] = 200;
  a.TextureOn = 1;
  a.BlendMode = 3;
  a.ShadowCaster = 0;
  a.ShadowCasterExtra = 4;
  a.Glow = 1;
  a.KzpValue2 = 2.5f;
  a.KzpFlag1 = 1;
  a.KzpValue3 = 3.5f;
  // The bump and displacement flags are off while their texture numbers are set. The numbers must
  // therefore be stored on their own, and not only when the flag is on.
  a.BumpFlag = 0;
  a.BumpTexture = 2;
  a.DisplaceFlag = 0;
  a.DisplaceTexture = 1;
  a.DisplaceScale = 7.0f;
  a.ReflectFlag = 1;
  a.ReflectValue = -3;
  a.KzpFlag2 = 1;
  a.Reflectivity = 0.125f;
  a.AlphaTest = 1;
  a.AlphaRef = 200;
  a.ZWrite = 0;
  a.UvScroll = 1;
  a.ScrollSpeed[0] = 1.5f;
  a.ScrollSpeed[1] = -2.5f;
  // Material 1 gets only a name; every other field stays as Materials.resize left it.
  std::strcpy(m->Materials[1].Name, "second");
  m->LightFlag = 0;
  m->ColorSource = 1;
  m->KzpInt = 77;
  m->KzpFloat = 0.5f;
  m->SubdivLevel = 6;
  // The motions are resized before the bones below, whose key lists are sized to the same two
  // motions. ExpectSameStoredFields reads one key list per motion for every bone, and one track
  // per material in every motion.
  Model3_MotionResize(m, 2);
  std::strcpy(m->Motions[0].Name, "待機");
  m->Motions[1].FrameCount = 90;
  m->Motions[1].Loop = 0;
  m->Motions[1].Next = 0;
  // Motion 1's track for material 0 holds two keys, and only key 1 is filled here.
  m->Motions[1].Tracks[0].KeyCount = 2;
  m->Motions[1].Tracks[0].Keys[1].Frame = 45;
  m->Motions[1].Tracks[0].Keys[1].TextureNo = 2;
  m->Motions[1].Tracks[0].Keys[1].Value = 11;
  m->Motions[1].Tracks[0].Keys[1].Values[2] = 0.75f;
  m->BoneCount = 3;
  for (int b = 0; b < 3; ++b) {
    MODEL3_BONE& bone = m->Bones[b];
    // Bone 2 hangs from bone 1 and the others from bone 0, which keeps every parent inside the
    // three bones.
    bone.Parent = b == 2 ? 1 : 0;
    bone.Pivot[2] = 1.0f * b;
    bone.Rotation[0] = 0.5f;
    bone.Scale[1] = 2.0f;
    // Each bone gets two key lists, one per motion; only the list of motion 1 gets keys, three of
    // them.
    Model3_BoneTrackResize(&bone, 2);
    Model3_KeyListResize(&bone.KeyLists[1], 3);
    // The frame 60 + b differs for each bone, so bones read back in a different order fail the
    // comparison.
    bone.KeyLists[1].Keys[2].Frame = 60 + b;
    bone.KeyLists[1].Keys[2].Position[1] = 4.0f;
    bone.KeyLists[1].Keys[2].Rotation[2] = 0.25f;
    bone.KeyLists[1].Keys[2].Scale[0] = 3.0f;
  }
}

// Compares a against b field by field, where b is the record read back, so its version must be
// 2020000. The ASSERT_ checks on counts return from this function only. They skip the element
// loops that would index past a shorter list, and the calling test goes on.
inline void ExpectSameStoredFields(const MODEL3_DATA& a, const MODEL3_DATA& b) {
  EXPECT_EQ(b.Version, 2020000);
  ASSERT_EQ(a.PositionCount, b.PositionCount);
  ASSERT_EQ(a.NormalCount, b.NormalCount);
  ASSERT_EQ(a.ColorCount, b.ColorCount);
  ASSERT_EQ(a.UvCount, b.UvCount);
  for (int i = 0; i < a.PositionCount; ++i) {
    EXPECT_EQ(a.Positions[i], b.Positions[i]);
    EXPECT_EQ(a.SkinWeights[i].BoneA, b.SkinWeights[i].BoneA);
    EXPECT_EQ(a.SkinWeights[i].BoneB, b.SkinWeights[i].BoneB);
    EXPECT_EQ(a.SkinWeights[i].Weight, b.SkinWeights[i].Weight);
    EXPECT_EQ(a.SkinWeights[i].AutoAssign, b.SkinWeights[i].AutoAssign);
  }
  for (int i = 0; i < a.NormalCount; ++i) EXPECT_EQ(a.Normals[i], b.Normals[i]);
  for (int i = 0; i < a.ColorCount; ++i) EXPECT_EQ(a.Colors[i], b.Colors[i]);
  for (int i = 0; i < a.UvCount; ++i) EXPECT_EQ(a.Uvs[i], b.Uvs[i]);
  ASSERT_EQ(a.FaceCount, b.FaceCount);
  for (int f = 0; f < a.FaceCount; ++f) {
    EXPECT_EQ(a.Faces[f].CornerCount, b.Faces[f].CornerCount);
    EXPECT_EQ(a.Faces[f].Material, b.Faces[f].Material);
    // memcmp covers the whole Corner array, so every slot must match bit for bit, including the
    // unused fourth corner of a triangle.
    EXPECT_EQ(std::memcmp(a.Faces[f].Corner, b.Faces[f].Corner, sizeof a.Faces[f].Corner), 0);
  }
  ASSERT_EQ(a.TextureCount, b.TextureCount);
  for (int i = 0; i < a.TextureCount; ++i) {
    EXPECT_EQ(a.Textures[i].Used, b.Textures[i].Used);
    EXPECT_STREQ(a.Textures[i].File, b.Textures[i].File);
  }
  EXPECT_EQ(a.TextureExtra, b.TextureExtra);
  // Floats are compared exactly, so any change in their bits fails.
  EXPECT_EQ(a.TextureScale, b.TextureScale);
  ASSERT_EQ(a.MaterialCount, b.MaterialCount);
  for (int i = 0; i < a.MaterialCount; ++i) {
    const MODEL3_MATERIAL& x = a.Materials[i];
    const MODEL3_MATERIAL& y = b.Materials[i];
    EXPECT_STREQ(x.Name, y.Name);
    EXPECT_EQ(x.TextureNo, y.TextureNo);
    // Array fields are compared by their bits with memcmp, so here 0 and -0 differ, unlike under
    // ==.
    EXPECT_EQ(std::memcmp(x.Color, y.Color, sizeof x.Color), 0);
    EXPECT_EQ(x.Shading, y.Shading);
    EXPECT_EQ(x.UvMapKind, y.UvMapKind);
    EXPECT_EQ(std::memcmp(x.UvMapParam, y.UvMapParam, sizeof x.UvMapParam), 0);
    EXPECT_EQ(x.DoubleSided, y.DoubleSided);
    EXPECT_EQ(x.KzpValue1, y.KzpValue1);
    EXPECT_EQ(x.Mirror, y.Mirror);
    EXPECT_EQ(x.Specular, y.Specular);
    EXPECT_EQ(std::memcmp(x.SpecularColor, y.SpecularColor, sizeof x.SpecularColor), 0);
    EXPECT_EQ(x.TextureOn, y.TextureOn);
    EXPECT_EQ(x.BlendMode, y.BlendMode);
    EXPECT_EQ(x.ShadowCaster, y.ShadowCaster);
    EXPECT_EQ(x.ShadowCasterExtra, y.ShadowCasterExtra);
    EXPECT_EQ(x.Glow, y.Glow);
    EXPECT_EQ(x.KzpValue2, y.KzpValue2);
    EXPECT_EQ(x.KzpFlag1, y.KzpFlag1);
    EXPECT_EQ(x.KzpValue3, y.KzpValue3);
    EXPECT_EQ(x.BumpFlag, y.BumpFlag);
    EXPECT_EQ(x.BumpTexture, y.BumpTexture);
    EXPECT_EQ(x.DisplaceFlag, y.DisplaceFlag);
    EXPECT_EQ(x.DisplaceTexture, y.DisplaceTexture);
    EXPECT_EQ(x.DisplaceScale, y.DisplaceScale);
    EXPECT_EQ(x.ReflectFlag, y.ReflectFlag);
    EXPECT_EQ(x.ReflectValue, y.ReflectValue);
    EXPECT_EQ(x.KzpFlag2, y.KzpFlag2);
    EXPECT_EQ(x.Reflectivity, y.Reflectivity);
    EXPECT_EQ(x.AlphaTest, y.AlphaTest);
    EXPECT_EQ(x.AlphaRef, y.AlphaRef);
    EXPECT_EQ(x.ZWrite, y.ZWrite);
    // Rich does not set the per-material vertex and face lists; the save builds them, giving 8
    // vertices in the round-trip test. This checks that the reader gives back what the writer
    // built. Of the skin weights, only BoneA is compared here.
    ASSERT_EQ(x.VertexCount, y.VertexCount);
    for (int v = 0; v < x.VertexCount; ++v) {
      EXPECT_EQ(x.Positions[v], y.Positions[v]);
      EXPECT_EQ(x.Normals[v], y.Normals[v]);
      EXPECT_EQ(x.Colors[v], y.Colors[v]);
      EXPECT_EQ(x.Uvs[v], y.Uvs[v]);
      EXPECT_EQ(x.SkinWeights[v].BoneA, y.SkinWeights[v].BoneA);
    }
    ASSERT_EQ(x.FaceCount, y.FaceCount);
    for (int g = 0; g < x.FaceCount; ++g)
      EXPECT_EQ(std::memcmp(x.Faces[g].Corner, y.Faces[g].Corner, sizeof x.Faces[g].Corner), 0);
    EXPECT_EQ(x.UvScroll, y.UvScroll);
    EXPECT_EQ(std::memcmp(x.ScrollSpeed, y.ScrollSpeed, sizeof x.ScrollSpeed), 0);
  }
  EXPECT_EQ(a.LightFlag, b.LightFlag);
  EXPECT_EQ(a.ColorSource, b.ColorSource);
  EXPECT_EQ(a.KzpInt, b.KzpInt);
  EXPECT_EQ(a.KzpFloat, b.KzpFloat);
  EXPECT_EQ(a.SubdivLevel, b.SubdivLevel);
  ASSERT_EQ(a.MotionCount, b.MotionCount);
  for (int i = 0; i < a.MotionCount; ++i) {
    const MODEL3_MOTION& x = a.Motions[i];
    const MODEL3_MOTION& y = b.Motions[i];
    EXPECT_STREQ(x.Name, y.Name);
    EXPECT_EQ(x.FrameCount, y.FrameCount);
    EXPECT_EQ(x.Loop, y.Loop);
    EXPECT_EQ(x.Next, y.Next);
    // Tracks are indexed by material, so the bound is MaterialCount.
    for (int t = 0; t < a.MaterialCount; ++t) {
      ASSERT_EQ(x.Tracks[t].KeyCount, y.Tracks[t].KeyCount);
      // Every byte of each key is compared.
      for (int k = 0; k < x.Tracks[t].KeyCount; ++k)
        EXPECT_EQ(std::memcmp(&x.Tracks[t].Keys[k], &y.Tracks[t].Keys[k], sizeof(MATERIAL_KEY)), 0);
    }
  }
  ASSERT_EQ(a.BoneCount, b.BoneCount);
  for (int i = 0; i < a.BoneCount; ++i) {
    const MODEL3_BONE& x = a.Bones[i];
    const MODEL3_BONE& y = b.Bones[i];
    EXPECT_STREQ(x.Name, y.Name);
    EXPECT_EQ(x.Parent, y.Parent);
    EXPECT_EQ(std::memcmp(x.Pivot, y.Pivot, sizeof x.Pivot), 0);
    EXPECT_EQ(std::memcmp(x.Rotation, y.Rotation, sizeof x.Rotation), 0);
    EXPECT_EQ(std::memcmp(x.Scale, y.Scale, sizeof x.Scale), 0);
    // Key lists are indexed by motion, so each bone's list is compared for every motion.
    for (int mi = 0; mi < a.MotionCount; ++mi) {
      ASSERT_EQ(x.KeyLists[mi].KeyCount, y.KeyLists[mi].KeyCount);
      for (int k = 0; k < x.KeyLists[mi].KeyCount; ++k)
        EXPECT_EQ(std::memcmp(&x.KeyLists[mi].Keys[k], &y.KeyLists[mi].Keys[k], sizeof(MOTION_KEY)), 0);
    }
  }
}

}  // namespace kzp_test
