// The legacy effect-edit record: the new record, the key-span table for the movie frame, the
// interpolation of its twelve values, and slots that do not exist or were never made.
#include "scene/kze_edit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/kz.h"
#include "scene/kzv_movie.h"

namespace {

TEST(KzeEdit, ANewRecordIsOnePartOf180Frames) {
  ASSERT_TRUE(KZE_EditNew(3));
  const LEGACY_EFFECT* e = KZE_EditGet(3);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Version, 2003000);
  EXPECT_STREQ(e->Name, "新規.KZE");
  EXPECT_EQ(e->PartCount, 1);
  EXPECT_EQ(e->Length, 180);
  EXPECT_EQ(e->Parts[0].Pair[1], 4);
  EXPECT_EQ(e->Parts[0].Triple[2], 1);
  EXPECT_EQ(e->Parts[0].KeyCount, 1);
  EXPECT_EQ(e->Parts[1].KeyCount, 0) << "parts past the count stay zero";
  EXPECT_EQ(e->Parts[0].FrameTable[18000], 0);

  // Making it again keeps the record and sets it up anew.
  KZE_EditGet(3)->Parts[0].KeyCount = 7;
  ASSERT_TRUE(KZE_EditNew(3));
  EXPECT_EQ(KZE_EditGet(3), e);
  EXPECT_EQ(e->Parts[0].KeyCount, 1);

  for (int slot : {-1, LEGACY_EFFECT_SLOTS}) {
    EXPECT_FALSE(KZE_EditNew(slot));
    EXPECT_EQ(KZE_EditGet(slot), nullptr);
  }
  EXPECT_EQ(KZE_EditGet(5), nullptr) << "never made";
}

TEST(KzeEdit, TheKeySpanHoldsTheMovieFrame) {
  // Nothing happens while slot 0 has no record.
  Movie.Frame = 5;
  KZE_EditKeyUpdate();
  ASSERT_EQ(KZE_EditGet(0), nullptr);

  ASSERT_TRUE(KZE_EditNew(0));
  LEGACY_EFFECT_PART& part = KZE_EditGet(0)->Parts[0];
  const int frames[] = {0, 10, 30, 30, 60};
  part.KeyCount = 5;
  for (int k = 0; k < 5; ++k) part.Keys[k].Frame = frames[k];
  struct Case {
    int frame, key, next;
    float factor;
  };
  const Case cases[] = {
      {0, 0, 1, 0.0f},  {5, 0, 1, 0.5f},  {10, 1, 2, 0.0f},  {25, 1, 2, 0.75f}, {30, 3, 4, 0.0f},
      {45, 3, 4, 0.5f}, {60, 4, 4, 0.0f}, {500, 4, 4, 0.0f}, {-3, 4, 4, 0.0f},
  };
  for (const Case& c : cases) {
    Movie.Frame = c.frame;
    KZE_EditKeyUpdate();
    EXPECT_EQ(part.Key, c.key) << c.frame;
    EXPECT_EQ(part.NextKey, c.next) << c.frame;
    EXPECT_FLOAT_EQ(part.Factor, c.factor) << c.frame;
  }

  // No keys: no key is read and the span stays as it was.
  part.KeyCount = 0;
  part.Key = part.NextKey = 2;
  Movie.Frame = 12;
  KZE_EditKeyUpdate();
  EXPECT_EQ(part.Key, 2);
  part.KeyCount = 40;  // past the key array: taken as 16 keys
  for (int k = 5; k < LEGACY_EFFECT_KEYS; ++k) part.Keys[k].Frame = 60 + k;
  Movie.Frame = 1000;
  KZE_EditKeyUpdate();
  EXPECT_EQ(part.Key, 15);
  Movie.Frame = 0;
}

TEST(KzeEdit, TwelveValuesFollowTheirKeys) {
  ASSERT_TRUE(KZE_EditNew(1));
  LEGACY_EFFECT_PART& part = KZE_EditGet(1)->Parts[0];
  part.KeyCount = 3;
  for (int k = 0; k < 3; ++k)
    for (int f = 0; f < 17; ++f) part.Keys[k].F[f] = 100.0f * k + f + 1;  // fN of key k = 100k + N
  const int order[12] = {2, 3, 4, 15, 16, 17, 5, 6, 7, 8, 9, 10};
  auto value = [](int k, int n) { return 100.0f * k + n; };
  for (int k = 0; k < 3; ++k) {
    KZE_EditInterpolate(1, 0, k, 0.25f);
    for (int v = 0; v < 12; ++v) {
      const int n = order[v];
      const float want = KZ.Spline_CatmullRom(value(std::max(k - 1, 0), n), value(k, n), value(std::min(k + 1, 2), n),
                                              value(std::min(k + 2, 2), n), 0.25f);
      EXPECT_FLOAT_EQ(part.Values[v], want) << "key " << k << " value " << v;
    }
  }
  KZE_EditInterpolate(1, 0, 1, 0.0f);
  EXPECT_FLOAT_EQ(part.Values[3], 115.0f) << "f15 of key 1";

  // Slots, parts and key counts outside their tables leave the values alone.
  part.Values[0] = -1;
  KZE_EditInterpolate(9, 0, 0, 0.5f);
  KZE_EditInterpolate(1, 3, 0, 0.5f);
  KZE_EditInterpolate(1, -1, 0, 0.5f);
  part.KeyCount = 0;
  KZE_EditInterpolate(1, 0, 0, 0.5f);
  EXPECT_EQ(part.Values[0], -1.0f);
}

}  // namespace
