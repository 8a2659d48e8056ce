// The key segment a frame lies in, for the key lists of effects, the effect-edit record and
// movie items: every key has an int32 Frame, in order.
#pragma once

#include <cstdint>

namespace KZ_Lib {

struct KEY_SEGMENT {
  int Key;       // the first k with keys[k].Frame <= frame < keys[k + 1].Frame; the last key when none
  int Next;      // the key after it; Key itself for the last key
  float Factor;  // how far frame is from Key to Next, 0 when the two keys share a frame
};

// The segment of frame among count keys; {-1, -1, 0} when there are none.
template <class KEY>
KEY_SEGMENT KeySegment_Find(const KEY* keys, int count, int32_t frame) {
  if (count <= 0) return {-1, -1, 0.0f};
  int key = count - 1;
  for (int k = 0; k < count - 1; ++k)
    if (keys[k].Frame <= frame && frame < keys[k + 1].Frame) {
      key = k;
      break;
    }
  const int next = key < count - 1 ? key + 1 : key;
  const int64_t span = static_cast<int64_t>(keys[next].Frame) - keys[key].Frame;
  const int64_t into = static_cast<int64_t>(frame) - keys[key].Frame;
  const float factor = span == 0 ? 0.0f : static_cast<float>(static_cast<double>(into) / static_cast<double>(span));
  return {key, next, factor};
}

}  // namespace KZ_Lib
