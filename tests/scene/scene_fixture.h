// Common set-up of the scene tests: the model tests' set-up (the lock, a log capture, captured
// message boxes, an empty model table, object list and loader after every test), with the
// application active and no scene left after every test.
#pragma once

#include "core/d3dapp.h"
#include "scene/kzc.h"
#include "support/model_fixture.h"

class SceneTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    D3DApp.Active = 1;  // model waits take messages without blocking
  }

  void TearDown() override {
    KZC_SceneFree();
    ModelTest::TearDown();
  }

  // A model record marked loaded, as the loader leaves it, with the given collision radius.
  static int LoadedModel(float radius = 3.5f) {
    const int id = Model3_Alloc();
    MODEL3_DATA* m = Model3_Get(id);
    m->CollisionRadius = radius;
    m->Loaded.store(1);
    return id;
  }
};
