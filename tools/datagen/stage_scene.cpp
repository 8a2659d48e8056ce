// The stage's scene file, written from the layout with the engine's scene writer.
#include <text_convert.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "assets.h"
#include "scene/kzc.h"
#include "stage.h"

namespace datagen {

namespace {

void Copy(char (&field)[KZ_Lib::KZC_NAME_MAX], const std::string& text) {
  Utf8_CopyBounded(field, sizeof field, text.c_str());
}

void Copy(float (&out)[3], const StageVec& v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }

// A record keeps at least one (empty) tag, as a new entry has.
std::vector<KZC_TAG> Tags(const std::vector<std::string>& tags) {
  std::vector<KZC_TAG> out(tags.empty() ? 1 : tags.size());
  for (size_t i = 0; i < tags.size(); ++i) Copy(out[i].Text, tags[i]);
  return out;
}

}  // namespace

bool WriteStageScene(const std::string& game) {
  const StageLayout& s = Stage();
  KZC_SceneNew();
  KZC_SCENE& k = *Scene;
  Copy(k.BoundsMin, s.boundsMin);
  Copy(k.BoundsMax, s.boundsMax);
  Copy(k.GroundFile, s.ground);
  // The ground model only collides; sub-model 0 is what shows the floor (the same tiles) and
  // the sky around the stage.
  k.SubModelUsed[0] = 1;
  Copy(k.SubModelFiles[0], s.scene);
  for (const StageModelEntry& m : s.models) {
    KZC_MODEL e;
    Copy(e.Folder, m.folder);
    Copy(e.File, m.file);
    e.CollisionKind = m.collision;
    Copy(e.CollisionParam, m.params);
    Copy(e.Size, m.size);
    e.Tags = Tags(m.tags);
    k.Models.push_back(e);
  }
  for (const StagePlacement& p : s.placements) {
    KZC_OBJECT o;
    o.ModelIndex = p.model;
    o.Shown = p.shown ? 1 : 0;
    Copy(o.Position, p.position);
    Copy(o.Rotation, p.rotation);
    Copy(o.Scale, p.scale);
    o.Tags = Tags(p.tags);
    k.Placements.push_back(o);
  }
  for (const StagePoint& p : s.points) {
    KZC_POINT q;
    q.Enabled = p.enabled ? 1 : 0;
    Copy(q.Centre, p.centre);
    Copy(q.HalfSize, p.half);
    Copy(q.Name, p.name);
    q.Tags = Tags(p.tags);
    k.Points.push_back(q);
  }
  k.ModelCount = static_cast<int32_t>(k.Models.size());
  k.PlacementCount = static_cast<int32_t>(k.Placements.size());
  k.PointCount = static_cast<int32_t>(k.Points.size());

  const std::filesystem::path path = std::filesystem::path(game) / kStageFolder / kStageFile;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const bool ok = KZC_Save(path.string().c_str());
  if (!ok) std::fprintf(stderr, "datagen: cannot write %s\n", path.string().c_str());
  KZC_SceneFree();
  return ok;
}

}  // namespace datagen
