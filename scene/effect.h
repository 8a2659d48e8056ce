// The effect system: effect data (keyed parts read from KZE files), the instances that play them
// and the particle list their emitter parts fill.
//
// The three tables live in SysState (EffectData, EffectInstances, Particles); the object Effect
// holds no state of its own and carries the operations. Everything here runs on the main thread.
//
// Indices are checked where they are used: a key, texture, model or part index read from data
// that lies outside its list names nothing (nothing drawn, handle -1). A part state without an
// object holds object id -1, so a state that was never bound never moves an object.
#pragma once

#include <cstdint>
#include <vector>

#include "core/byte_stream.h"

namespace KZ_Lib {

constexpr int EFFECT_KEY_MAX = 16;
// Names a file stores: the longest stored name (255 bytes of Shift-JIS) as UTF-8.
constexpr int EFFECT_NAME_MAX = SJIS_TEXT_FIELD_MAX;
// An effect's folder: the data folder joined with a folder name a file stores.
constexpr int EFFECT_FOLDER_MAX = 1024;
// Longest effect in frames: the frame tables hold one entry per frame.
constexpr int EFFECT_LENGTH_MAX = 18000;
// Most parts of one effect, read or written: every playing instance visits each part several
// times a frame, and a part takes about 10 KB of the record (its frame table another 4 bytes a
// frame when it has keys), so 1024 keeps one record near 11 MB before its tables, far above what
// an effect is composed of. A part without keys gets no frame table: it is never shown.
constexpr int EFFECT_PART_MAX = 1024;
constexpr int PARTICLE_LIFE = 90;
// Ceilings of the particle list, whatever an effect file asks for: one emission makes at most
// PARTICLE_EMIT_MAX particles, and the list holds at most PARTICLE_MAX (what one frame can still
// draw, one image each); an emission into a full list makes none.
constexpr int PARTICLE_EMIT_MAX = 1024;
constexpr int PARTICLE_MAX = 8192;

enum EFFECT_PART_TYPE : int32_t {
  EFFECT_PART_SPRITE = 0,
  EFFECT_PART_EMITTER = 1,
  EFFECT_PART_OBJ2 = 2,
  EFFECT_PART_MODEL = 3,
  EFFECT_PART_MODEL_OBJECT = 4,
};

// The four particle channels of an emitter key and the six vectors of each.
enum PARTICLE_CHANNEL_INDEX { PARTICLE_POSITION = 0, PARTICLE_ROTATION, PARTICLE_SCALE, PARTICLE_COLOR };
enum PARTICLE_VECTOR_INDEX {
  PARTICLE_VELOCITY = 0,      // base velocity
  PARTICLE_VELOCITY_SPREAD,   // spread of the velocity
  PARTICLE_ACCELERATION,      // added to the velocity every frame
  PARTICLE_VELOCITY_SPREAD2,  // second spread of the velocity
  PARTICLE_OFFSET,            // start offset
  PARTICLE_OFFSET_SPREAD,     // spread of the start value
};

// An image or model an effect lists; Handle is the image handle or model id, -1 until loaded.
struct EFFECT_FILE {
  char Folder[EFFECT_NAME_MAX] = {};
  char File[EFFECT_NAME_MAX] = {};
  char Reserved[512] = {};
  int32_t Handle = -1;
};

struct EFFECT_KEY {
  int32_t Frame = 0;  // relative to the effect start
  int32_t Spare = 0;
  uint8_t Active = 0;  // 0 hides the part (and stops its emitter) from this key on
  int32_t Blend = 0;   // blend mode while the part's sprite, Obj2 or particles draw
  float Position[3] = {};
  float Rotation[3] = {};  // degrees; sprites and particles use z
  float Scale[3] = {};
  float Color[4] = {};  // red, green, blue, alpha 0..255
  int32_t Texture = 0;  // index into the effect's textures
  int32_t Model = 0;    // index into the effect's models
  uint8_t Billboard = 0;
  float SpareVector[3] = {};
  int16_t EmitInterval = 0;      // frames between emissions
  int16_t EmitCount = 0;         // particles per emission
  float Channels[4][6][4] = {};  // [PARTICLE_CHANNEL_INDEX][PARTICLE_VECTOR_INDEX][component]
};

struct EFFECT_PART {
  EFFECT_PART() { Reset(); }
  // Name empty, type 0, one key, current values 0 but colour 255, handle -1, no frame table.
  void Reset();
  // Key k, or null outside 0..key count-1 (the key count taken at most 16).
  EFFECT_KEY* KeyGet(int k);
  const EFFECT_KEY* KeyGet(int k) const;
  // The key count limited to the key array.
  int KeyCountClamped() const;

  char Name[EFFECT_NAME_MAX];
  int32_t Type;
  char Folder[EFFECT_NAME_MAX];  // kept and written back
  char File[EFFECT_NAME_MAX];
  char ReservedText[512];
  int32_t KeyCount;
  EFFECT_KEY Keys[EFFECT_KEY_MAX];
  int32_t Reserved3[3];
  // One entry per frame of the effect: frame - first key's frame, or -1 outside the part's span.
  // Empty for a part without keys.
  std::vector<int32_t> FrameTable;
  // Current values, written by Effect.PartInterpolate.
  float Position[3];
  float SpareVector[3];
  float Rotation[3];
  float Scale[3];
  float Color[4];
  float Offset[3];  // added to every key position
  float Spare[6];
  int32_t Handle;  // model id (types 3 and 4) or Obj2 id (type 2); -1 for none
};

struct EFFECT_DATA {
  // Empties the lists; version 2009110, names empty, length 60, loop 0, not in use.
  void Reset();
  // Frees the lists' storage.
  void Release();
  // Appends a reset part; its index.
  int PartCreate();
  // Erases a part in range and empties the particle list.
  void PartDelete(int index);
  EFFECT_PART* PartGet(int index);
  int PartCount() const { return static_cast<int>(Parts.size()); }
  // Every part's frame table from the length and the part's first key; a part without keys gets
  // an empty table.
  void FrameTableBuild();

  std::vector<EFFECT_FILE> Textures;
  std::vector<EFFECT_FILE> Models;
  std::vector<EFFECT_PART> Parts;  // in drawing order
  int32_t Version = 2009110;
  char Folder[EFFECT_FOLDER_MAX] = {};
  char File[EFFECT_NAME_MAX] = {};
  char Path[EFFECT_FOLDER_MAX + EFFECT_NAME_MAX] = {};
  int32_t Length = 60;
  uint8_t Loop = 0;
  uint8_t InUse = 0;
};

struct EFFECT_PART_STATE {
  int32_t Key = 0;
  int32_t NextKey = 0;
  float Factor = 0.0f;
  int32_t EmitCounter = 0;  // frames since the last emission
  int32_t ObjectId = -1;    // the object of a model-object part; -1 for none
};

struct EFFECT_INSTANCE {
  // Finds every part's key span for the instance frame (parts without a state are left alone).
  void KeyUpdate();
  // Active 0; hides and frees the objects the binding made; frees the part states.
  void Release();
  // Grows or shrinks the part states; new states start with object id -1.
  void PartStatesResize(int count);
  // The state of a part, or null when the instance has none for it.
  EFFECT_PART_STATE* PartStateGet(int part);

  uint8_t Active = 1;
  int32_t Reserved = 0;
  int32_t DataId = -1;
  int32_t Frame = 0;
  float Fraction = 0.0f;  // 0 <= fraction < 1
  int32_t Mode = 0;       // 0 screen position (1280 x 720 frame), 1 world position
  float Position[3] = {};
  float Rotation[3] = {};
  std::vector<EFFECT_PART_STATE> PartStates;  // one per part of the effect once bound
  // Identifies this instance for as long as it exists, while its index moves down when a lower
  // instance is removed; never 0. Holders find their instance again with Effect.InstanceFind.
  uint32_t Handle = 0;
  // Set by a holder that drives the instance: it is not removed when it reaches its end but
  // waits at its last frame (frame = length) until the holder moves it or deletes it.
  uint8_t Held = 0;
};

struct PARTICLE_CHANNEL {
  float Value[4];
  float Velocity[4];
};

struct PARTICLE {
  uint8_t Alive = 0;
  int32_t Life = 0;  // frames left
  int32_t InstanceId = -1;
  int32_t DataId = -1;
  int32_t PartIndex = -1;
  // Position (x, y in screen pixels), rotation (z, degrees), scale, colour.
  PARTICLE_CHANNEL Channels[4] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{1, 1, 1, 1}, {0, 0, 0, 0}},
      {{255, 255, 255, 255}, {0, 0, 0, 0}},
  };
};

// The particles in one contiguous array: appended at the end, removed in place, order kept.
struct PARTICLE_LIST {
  // One frame: advance the live particles, emit for every active emitter, remove the dead.
  void Update();
  // One particle from part j of instance i playing data d, at the part's current key; nothing
  // when the list holds PARTICLE_MAX.
  void Emit(int instance, int data, int part);
  // The first live-count particles in order.
  void Draw();
  void Clear();
  // Removes one particle, keeping the order; nothing for an index outside the list.
  void Erase(int index);

  std::vector<PARTICLE> Items;
  // Particles advanced, drawn and tested for removal; set to the list size at the start of each
  // update, so particles emitted during an update are drawn from the next one on.
  int32_t LiveCount = 0;
};

class EFFECT_SYSTEM {
 public:
  // ---- Effect data (scene/effect_data.cpp) ----
  // The first free record, reset and marked in use, or a new one.
  int DataCreate();
  void DataRelease(int id);
  // Frees every record's lists and empties the table.
  void DataReleaseAll();
  EFFECT_DATA* DataGet(int id);
  int DataCount();
  // Sizes the instance's part states to its effect's parts and gives every model-object part an
  // object of its own; then frame 0, fraction 0. Nothing when the instance or its data is missing.
  void InstanceBind(int id);

  // ---- Instances and playback (scene/effect_instance.cpp) ----
  // Appends an instance (effect data id 0, frame 0, the given mode); its index.
  int InstanceCreate(int mode);
  // Renumbers the particles of later instances, then releases and erases the instance.
  void InstanceDelete(int id);
  // Releases and removes every instance and clears the particles.
  void InstanceDeleteAll();
  EFFECT_INSTANCE* InstanceGet(int id);
  int InstanceCount();
  // The current index of the instance with this handle, or -1 when it no longer exists.
  int InstanceFind(uint32_t handle);
  // Advances every instance by step frames; an instance that ends is removed unless it loops,
  // is held, or particles it emitted still live.
  void InstanceAdvance(float step);
  // The current values of a part at key k and factor t (Catmull-Rom, neighbours clamped).
  void PartInterpolate(int dataId, int part, int key, float factor);
  // Every frame before culling: every instance moves the objects of its model and model-object
  // parts to the parts' interpolated place (position, rotation, scale, and the model a key names
  // when its index lies in the effect's models). A state without an object moves nothing
  // (scene/effect_place.cpp).
  void InstancesPlace();
  // The sprite and Obj2 parts of every instance on the screen.
  void Draw2D();
  // The model parts are drawn as objects; nothing is drawn here.
  void Draw3D();

  // ---- Particles (scene/particle.cpp) ----
  void ParticleUpdate(float step);  // step not used: one frame
  void ParticleDraw();
  void ParticleClear();
  void ParticleErase(int index);
};

}  // namespace KZ_Lib

using KZ_Lib::EFFECT_DATA;
using KZ_Lib::EFFECT_FILE;
using KZ_Lib::EFFECT_INSTANCE;
using KZ_Lib::EFFECT_KEY;
using KZ_Lib::EFFECT_PART;
using KZ_Lib::EFFECT_PART_STATE;
using KZ_Lib::PARTICLE;
using KZ_Lib::PARTICLE_LIST;

// Clears the list and frees its storage (engine shutdown).
void ParticleList_Free();

extern KZ_Lib::EFFECT_SYSTEM Effect;
