// Set-up of the rig transfer tests: the scratch folder as the current folder (the transfer loads
// its donor from there) and a donor model saved as KZP.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/d3dapp.h"
#include "models/kzp.h"
#include "models/model3.h"

// A donor: its positions with their skin records, three bones (bone 2 "hand", a child of bone 1)
// and two motions (motion 1 "wave"), each bone with three keys in motion 1, the last at frame 40 +
// the bone's number.
inline bool SaveRigDonor(const std::string& path, const std::vector<FLOAT3>& positions,
                         const std::vector<SKIN_WEIGHT>& weights) {
  MODEL3_DATA* d = Model3_Create();
  Model3_New(d);
  d->Positions = positions;
  d->SkinWeights = weights;
  d->SkinWeights.resize(positions.size());
  d->PositionCount = static_cast<int32_t>(positions.size());
  d->BoneCount = 3;
  std::strcpy(d->Bones[2].Name, "hand");
  d->Bones[2].Parent = 1;
  Model3_MotionResize(d, 2);
  std::strcpy(d->Motions[1].Name, "wave");
  for (int b = 0; b < 3; ++b) {
    Model3_BoneTrackResize(&d->Bones[b], 2);
    Model3_KeyListResize(&d->Bones[b].KeyLists[1], 3);
    d->Bones[b].KeyLists[1].Keys[2].Frame = 40 + b;
  }
  const bool saved = KZP_Save(d, path.c_str());
  Model3_Free(d);
  return saved;
}

// BASE (a test with a scratch folder_) run in its scratch folder, with the application active.
template <class BASE>
class RigTest : public BASE {
 protected:
  void SetUp() override {
    BASE::SetUp();
    D3DApp.Active = 1;
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(this->folder_.path().c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(cwd_), 0);
    BASE::TearDown();
  }

 private:
  char cwd_[1024] = {};
};
