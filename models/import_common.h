// What the importers of other tools' formats share: the bounded text line reader of the text
// formats, name conversion, the refusal log line, and the steps that write a read file into the
// model record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "models/model3.h"

namespace KZ_Lib {

// Lines of a text held in memory. A line ends at CR, LF, CR LF or LF CR (one line end each),
// while two equal line-end characters are two line ends; the line end is not part of the line.
// A line longer than the limit given to Next comes back in pieces. Next answers false once the
// text is used up, so a reader looking for a marker stops at the end of the file.
class TEXT_LINES {
 public:
  TEXT_LINES(const void* data, size_t size) : data_(static_cast<const char*>(data)), size_(data ? size : 0) {}

  // The next line (at most maxChars characters); false at the end of the text.
  bool Next(std::string_view* line, size_t maxChars);
  // The same into a NUL-terminated buffer of size bytes (size - 1 characters at most).
  bool Next(char* out, size_t size);
  bool AtEnd() const { return pos_ >= size_; }

 private:
  const char* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A name stored by another tool (Shift-JIS) as UTF-8, with '\' turned into '/'. The conversion
// comes first: a Shift-JIS second byte can be 0x5C.
std::string Import_Name(std::string_view sjis);
// The part of a converted name after its last '/'.
std::string_view Import_BaseName(std::string_view name);

// Logs "*** Error *** <format> 読み込み失敗 <path> : <reason>"; false.
bool Import_Refuse(const char* format, const char* path, const char* reason);

// Grows every vertex list (positions, normals, colours, uvs, skin weights, skinned positions,
// averaged normals) to at least n entries; new entries are zero.
void Import_VertexLists(MODEL3_DATA* model, size_t n);
// An importer of a file's bytes, already read (path names the file in the log and the model): 1
// after reading, anything else on failure.
using IMPORT_LOAD = int (*)(int id, const char* path, const uint8_t* data, size_t size);
// Reads the whole file at path, then load of its bytes; 0 without a line when the id gives no
// model, the path is null or the file cannot be read.
int Import_FileLoad(int id, const char* path, IMPORT_LOAD load);
// Stores the path as the model's file name (cut to the field).
void Import_FileName(MODEL3_DATA* model, const char* path);
// Sizes the model state's texture lists to the texture count and loads every used entry from
// "folder\file" beside the model ("%s\\%s" of the model folder and the entry path); a name that
// climbs out of the data folder is refused with a log line.
void Import_TexturesLoad(int id, MODEL3_DATA* model);

// Up to max numbers of a text of numbers apart (as strtod reads them), into out; a number that is
// not finite reads as 0. Their count: reading stops at the first text that is not a number.
int Import_Numbers(const char* text, double* out, int max);
// Decimal numbers of a text field as C reads them ("%d", "%f"): leading blanks skipped, a text
// that is not a number gives 0.
int32_t Import_Int(std::string_view text);
double Import_Double(std::string_view text);

}  // namespace KZ_Lib
