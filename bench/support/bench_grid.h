// The flat grid the model benchmarks load and skin: (w + 1) x (h + 1) positions, each quad cut
// into two triangles.
#pragma once

#include <initializer_list>

#include "models/model3.h"

// Fills the faces of a w x h quad grid whose position i is at row i / (w + 1); each corner's
// index is written into the given corner slots (0 position, 1 normal, 3 uv).
inline void BenchGridFaces(MODEL3_DATA* m, int w, int h, std::initializer_list<int> slots) {
  m->FaceCount = 2 * w * h;
  m->Faces.resize(m->FaceCount);
  int f = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int a = y * (w + 1) + x, b = a + 1, c = a + w + 2, d = a + w + 1;
      const int tris[2][3] = {{a, b, c}, {a, c, d}};
      for (const auto& t : tris) {
        MODEL3_FACE& face = m->Faces[f++];
        face.CornerCount = 3;
        for (int k = 0; k < 3; ++k)
          for (int slot : slots) face.Corner[k][slot] = t[k];
      }
    }
}
