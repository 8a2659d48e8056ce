// Builds KZC files byte by byte for the tests, from a small scene description, in the stored
// layout of each version. Independent of the engine's writer, so the readers are checked against
// the format rather than against the code that writes it.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/le_bytes.h"

namespace kzc_test {

struct Box {
  int kind = 1;
  float x = 0, y = 0, z = 0, angle = 0, half = 5;
};

struct Cylinder {
  int kind = 1;
  float x = 0, y = 0, z = 0, radius = 5;
};

// Texts are Shift-JIS bytes as stored.
struct Model {
  std::string folder, file;
  int kind = 0;
  float param[3] = {0, 0, 0};
  float size[3] = {5, 5, 5};
  std::vector<std::string> tags;
};

struct Placement {
  int index = 0;
  int shown = 1;
  float pos[3] = {0, 0, 0}, rot[3] = {0, 0, 0}, scale[3] = {1, 1, 1};
  std::vector<std::string> tags;
};

struct Effect {
  int enabled = 1;
  float pos[3] = {0, 0, 0}, rot[3] = {0, 0, 0}, scale[3] = {1, 1, 1};
  std::string folder, file;
};

struct Point {
  int enabled = 1;
  float centre[3] = {0, 0, 0}, half[3] = {10, 10, 10};
  std::string name;
  std::vector<std::string> tags;
};

struct Scene {
  std::string tag = "KZC";
  float boundsMin[3] = {-100, 0, -100}, boundsMax[3] = {100, 100, 100};
  std::vector<Box> boxes;
  std::vector<Cylinder> cylinders;
  std::string ground;
  std::vector<std::pair<int, std::string>> slots;  // used flag, file (stored when used is 1)
  std::vector<Model> models;
  std::vector<Placement> placements;
  std::vector<Effect> effects;
  std::vector<Point> points;
};

// Shift-JIS spellings used by the samples.
inline const std::string kEnemy = "ENEMY";
inline const std::string kTeki = "\x93\x47";             // 敵
inline const std::string kDeguchi = "\x8f\x6f\x8c\xfb";  // 出口

// A scene with something in every list: two boxes, a cylinder, ten slots (two used), two models
// with tags, three placements, two effects and three points.
inline Scene Sample() {
  Scene s;
  s.boundsMin[0] = -250;
  s.boundsMin[1] = -3;
  s.boundsMax[2] = 320;
  s.boxes = {{1, 10, 0, 20, 30, 4}, {0, -5, 1, -6, 0, 7}};
  s.cylinders = {{1, 40, 0, 50, 6}};
  s.ground = "ground.kzp";
  s.slots.assign(10, {0, ""});
  s.slots[0] = {1, "sky.kzp"};
  s.slots[3] = {1, kTeki + ".kzp"};
  s.slots[5] = {2, ""};  // a flag other than 1 stores no file
  Model a;
  a.folder = "Velmora\\Map";
  a.file = "rock.kzp";
  a.kind = 2;
  a.param[0] = 15;
  a.size[0] = 3;
  a.tags = {kEnemy, kTeki};
  Model b;
  b.folder = "Velmora";
  b.file = "crate.kzp";
  b.kind = 1;
  b.param[1] = 2.5f;
  b.size[2] = 8;
  b.tags = {};
  s.models = {a, b};
  for (int i = 0; i < 3; ++i) {
    Placement p;
    p.index = i % 2;
    p.shown = i == 1 ? 0 : 1;
    p.pos[0] = 10.0f * i;
    p.pos[2] = -4.0f * i;
    p.rot[0] = 30.0f * i;
    p.scale[1] = 1.0f + i;
    p.tags = i == 0 ? std::vector<std::string>{"MSG", "hello"} : std::vector<std::string>{""};
    s.placements.push_back(p);
  }
  Effect e1;
  e1.pos[1] = 7;
  e1.rot[2] = 45;
  e1.scale[0] = 2;
  e1.folder = "Velmora\\Effect";
  e1.file = "fire.kze";
  Effect e2 = e1;
  e2.enabled = 0;
  e2.file = "smoke.kze";
  s.effects = {e1, e2};
  for (int i = 0; i < 3; ++i) {
    Point p;
    p.enabled = i != 2;
    p.centre[0] = 100.0f + i;
    p.half[2] = 3.0f + i;
    p.name = "point" + std::to_string(i);
    p.tags = i == 0 ? std::vector<std::string>{"MOVE", kDeguchi, "point2"} : std::vector<std::string>{};
    s.points.push_back(p);
  }
  return s;
}

// Little-endian bytes with named marks at the offsets of chosen fields.
class Bytes : public test_bytes::MarkedBytes {
 public:
  void F3(const float* v) {
    for (int i = 0; i < 3; ++i) F32(v[i]);
  }
  void Str(const std::string& s, const std::string& mark = "") {
    if (!mark.empty()) Mark(mark);
    MarkedBytes::Str(s);
  }
  void Tags(const std::vector<std::string>& tags, const std::string& mark) {
    if (!mark.empty()) Mark(mark);
    I32(static_cast<int64_t>(tags.size()));
    for (const std::string& t : tags) Str(t);
  }
};

// The KZC bytes of a scene in the layout of the given version. Marks: "version", "boxes",
// "cylinders", "ground", "slots", "models", "placements", "effects", "points", and per first
// entry "model tags", "placement index", "placement tags", "point tags", "point name".
inline Bytes Build(const Scene& s, int version) {
  const bool bounds = version >= 2002010, lists = version >= 2020000, shape = version >= 2020100,
             tags = version >= 2021000, pointsFirst = version == 2020000;
  Bytes out;
  out.data.assign(s.tag.begin(), s.tag.end());
  out.Mark("version");
  out.I32(version);
  if (bounds) {
    out.F3(s.boundsMin);
    out.F3(s.boundsMax);
  }
  out.Mark("boxes");
  out.I32(static_cast<int64_t>(s.boxes.size()));
  for (const Box& b : s.boxes) {
    out.I32(b.kind);
    for (float v : {b.x, b.y, b.z, b.angle, b.half}) out.F32(v);
  }
  if (bounds) {
    out.Mark("cylinders");
    out.I32(static_cast<int64_t>(s.cylinders.size()));
    for (const Cylinder& c : s.cylinders) {
      out.I32(c.kind);
      for (float v : {c.x, c.y, c.z, c.radius}) out.F32(v);
    }
  }
  out.Str(s.ground, "ground");
  out.Mark("slots");
  out.I32(static_cast<int64_t>(s.slots.size()));
  for (const auto& slot : s.slots) {
    out.I32(slot.first);
    if (slot.first == 1) out.Str(slot.second);
  }
  if (!lists) return out;

  out.Mark("models");
  out.I32(static_cast<int64_t>(s.models.size()));
  for (size_t i = 0; i < s.models.size(); ++i) {
    const Model& m = s.models[i];
    out.Str(m.folder);
    out.Str(m.file);
    if (shape) {
      out.I32(m.kind);
      out.F3(m.param);
      out.F3(m.size);
    }
    if (tags) out.Tags(m.tags, i == 0 ? "model tags" : "");
  }
  out.Mark("placements");
  out.I32(static_cast<int64_t>(s.placements.size()));
  for (size_t i = 0; i < s.placements.size(); ++i) {
    const Placement& p = s.placements[i];
    if (i == 0) out.Mark("placement index");
    out.I32(p.index);
    out.U8(p.shown);
    out.F3(p.pos);
    out.F3(p.rot);
    out.F3(p.scale);
    if (tags) out.Tags(p.tags, i == 0 ? "placement tags" : "");
  }
  auto effects = [&] {
    out.Mark("effects");
    out.I32(static_cast<int64_t>(s.effects.size()));
    for (const Effect& e : s.effects) {
      out.U8(e.enabled);
      out.F3(e.pos);
      out.F3(e.rot);
      out.F3(e.scale);
      out.Str(e.folder);
      out.Str(e.file);
    }
  };
  auto points = [&] {
    out.Mark("points");
    out.I32(static_cast<int64_t>(s.points.size()));
    for (size_t i = 0; i < s.points.size(); ++i) {
      const Point& p = s.points[i];
      out.U8(p.enabled);
      out.F3(p.centre);
      out.F3(p.half);
      if (!pointsFirst) out.Str(p.name, i == 0 ? "point name" : "");
      out.Tags(p.tags, i == 0 ? "point tags" : "");
    }
    if (pointsFirst)
      for (size_t i = 0; i < s.points.size(); ++i) out.Str(s.points[i].name, i == 0 ? "point name" : "");
  };
  if (pointsFirst) {
    points();
    effects();
  } else {
    effects();
    points();
  }
  return out;
}

}  // namespace kzc_test
