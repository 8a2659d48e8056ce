// The budget of the repeats in a data file's model list.
#include "scene/model_list.h"

#include "core/files.h"
#include "core/kz.h"
#include "models/model3.h"

MODEL_LIST_BUDGET::MODEL_LIST_BUDGET(const char* reader, const char* list)
    : reader_(reader ? reader : ""), list_(list ? list : "") {}

MODEL_LIST_BUDGET::~MODEL_LIST_BUDGET() {
  if (refused_ == 0) return;
  KZ.Log_Print(
      "*** Error *** %s %s : モデル一覧の %d 件は、同じファイルのモデルが上限 (%d MB, %.0f 秒) "
      "を超えるため読み込みません",
      reader_.c_str(), list_.c_str(), refused_, static_cast<int>(MODEL_LIST_REPEAT_BYTES >> 20),
      MODEL_LIST_REPEAT_SECONDS);
}

namespace {

int LoadOne(const char* folder, const char* file, bool wait) {
  return wait ? Model3_LoadWait(folder, file) : Model3_LoadAsync(folder, file);
}

}  // namespace

int MODEL_LIST_BUDGET::Load(const char* folder, const char* file, bool wait, bool* refused) {
  const std::string key = Path_FileKey(folder, file);
  auto [entry, first] = named_.try_emplace(key);
  NAMED& named = entry->second;
  if (first) {
    named.First = LoadOne(folder, file, wait);
    return named.First;
  }
  if (!named.CostKnown && named.First >= 0) {
    // The loader thread writes the model until its load ends: only then is it looked at.
    if (!Model3_LoadEnded(named.First)) Model3_WaitLoaded(named.First);
    if (Model3_LoadEnded(named.First)) {
      named.Bytes = Model3_Bytes(named.First);
      named.Seconds = Model3_LoadSeconds(named.First);
      named.CostKnown = true;
    }
  } else if (named.First < 0) {
    // A file the first entry could not even queue takes no slot at all: nothing to count.
    named.CostKnown = true;
  }
  if (!named.CostKnown || bytes_ + named.Bytes > MODEL_LIST_REPEAT_BYTES ||
      seconds_ + named.Seconds > MODEL_LIST_REPEAT_SECONDS) {
    ++refused_;
    if (refused) *refused = true;
    return -1;
  }
  bytes_ += named.Bytes;
  seconds_ += named.Seconds;
  return LoadOne(folder, file, wait);
}
