// The model lists of data files: an effect's (KZE) and a scene's (KZC). Each entry that loads is a
// model of its own, which the game poses, animates and hides apart from the others, so a list
// that names one file many times holds as many models of it. A file's first entry in a list loads
// as any other; every later entry naming that file (by the path it resolves to, however spelt)
// costs what the file's first model holds and its load took, and those repeats together may cost
// at most MODEL_LIST_REPEAT_BYTES and MODEL_LIST_REPEAT_SECONDS: half of a load's budget, the
// other half left to the rest of the file. An entry past that is refused: it takes no model slot
// and holds id -1, and one line names the list's file and how many of its entries were refused.
// So loading a file of at most 64 KB costs at most 128 MB and 2 s above the files it names, each
// of them counted once.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

constexpr int64_t MODEL_LIST_REPEAT_BYTES = int64_t{64} << 20;
constexpr double MODEL_LIST_REPEAT_SECONDS = 1.0;

class MODEL_LIST_BUDGET {
 public:
  // reader names the loader in the line ("KZE_Load"), list the file that holds the list.
  MODEL_LIST_BUDGET(const char* reader, const char* list);
  // Logs the refused entries, when there were any.
  ~MODEL_LIST_BUDGET();
  MODEL_LIST_BUDGET(const MODEL_LIST_BUDGET&) = delete;
  MODEL_LIST_BUDGET& operator=(const MODEL_LIST_BUDGET&) = delete;

  // The model of the entry naming "folder\file": loaded and waited for (wait) or queued to the
  // loader thread, as Model3_LoadWait and Model3_LoadAsync give it; -1 when it does not load or
  // is past the budget (*refused is then set, when given). A repeat of a file whose first model
  // is still loading waits for that model to learn its cost; one whose cost the wait did not
  // learn is refused.
  int Load(const char* folder, const char* file, bool wait, bool* refused = nullptr);

 private:
  struct NAMED {
    int First = -1;  // the model of the file's first entry
    bool CostKnown = false;
    int64_t Bytes = 0;     // what that model holds
    double Seconds = 0.0;  // and its load took
  };

  std::string reader_, list_;
  std::unordered_map<std::string, NAMED> named_;
  int64_t bytes_ = 0;
  double seconds_ = 0.0;
  int refused_ = 0;
};
