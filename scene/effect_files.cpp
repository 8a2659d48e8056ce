// The effect data of a file named many times by one load, and the release of a record with what
// its load took.
#include "scene/effect_files.h"

#include "core/files.h"
#include "core/kz.h"
#include "models/model3.h"
#include "render/image_table.h"
#include "scene/effect.h"
#include "scene/kze.h"

int Effect_DataOfFile(const char* folder, const char* file, EFFECT_FILE_IDS* loaded) {
  const std::string key = Path_FileKey(folder, file);
  if (const auto found = loaded->find(key); found != loaded->end()) return found->second;
  const int id = KZE_Load(folder, file);
  loaded->emplace(key, id);
  return id;
}

void Effect_DataFree(int id) {
  EFFECT_DATA* data = Effect.DataGet(id);
  if (!data || !data->InUse) return;
  // From the last: a deletion moves the later instances down.
  for (int i = Effect.InstanceCount() - 1; i >= 0; --i)
    if (Effect.InstanceGet(i)->DataId == id) Effect.InstanceDelete(i);
  for (EFFECT_FILE& t : data->Textures) Image_Release(&t.Handle);
  for (EFFECT_FILE& m : data->Models)
    if (m.Handle >= 0) {
      Model3_Release(m.Handle);
      m.Handle = -1;
    }
  data->Release();
  Effect.DataRelease(id);
}
