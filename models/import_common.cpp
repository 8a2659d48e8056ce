// What the importers of other tools' formats share: the text line reader, textures, the model record.
#include "models/import_common.h"

#include <text_convert.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/byte_stream.h"
#include "core/files.h"
#include "core/kz.h"
#include "models/model3_access.h"
#include "models/model3_state.h"
#include "models/model_mesh.h"

namespace KZ_Lib {

// Scans at most maxChars characters and stops at CR or LF. When the limit cuts a line, the
// position stays on the next character, so the rest of that line comes back on the following call.
// For example, "AB\r\nC" gives "AB" and then "C".
bool TEXT_LINES::Next(std::string_view* line, size_t maxChars) {
  if (pos_ >= size_) {
    *line = std::string_view();
    return false;
  }
  const size_t start = pos_;
  while (pos_ < size_ && pos_ - start < maxChars && data_[pos_] != '\r' && data_[pos_] != '\n') ++pos_;
  *line = std::string_view(data_ + start, pos_ - start);
  // Consumes the line-end character plus its opposite partner only, so "\r\r" or "\n\n" count as
  // two line ends. A line cut by the limit stops on an ordinary character, so nothing is consumed
  // here.
  if (pos_ < size_ && (data_[pos_] == '\r' || data_[pos_] == '\n')) {
    const char end = data_[pos_++];
    const char pair = end == '\r' ? '\n' : '\r';
    if (pos_ < size_ && data_[pos_] == pair) ++pos_;
  }
  return true;
}

bool TEXT_LINES::Next(char* out, size_t size) {
  std::string_view line;
  if (size == 0) return false;
  // One byte is held back for the NUL. At the end of the text, out still gets an empty string and
  // false comes back; size 0 returns false without writing.
  const bool got = Next(&line, size - 1);
  std::memcpy(out, line.data(), line.size());
  out[line.size()] = '\0';
  return got;
}

std::string Import_Name(std::string_view sjis) {
  std::string name = Sjis_ToUtf8(sjis);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

std::string_view Import_BaseName(std::string_view name) {
  const size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool Import_Refuse(const char* format, const char* path, const char* reason) {
  KZ.Log_Print("*** Error *** %s 読み込み失敗 %s : %s", format, path ? path : "", reason ? reason : "");
  return false;
}

void Import_VertexLists(MODEL3_DATA* m, size_t n) {
  EnsureSize(m->Positions, n);
  EnsureSize(m->Normals, n);
  EnsureSize(m->Colors, n);
  EnsureSize(m->Uvs, n);
  EnsureSize(m->SkinWeights, n);
  EnsureSize(m->SkinnedPositions, n);
  EnsureSize(m->AveragedNormals, n);
}

int Import_FileLoad(int id, const char* path, IMPORT_LOAD load) {
  if (!Model3_Get(id) || !path) return 0;
  std::vector<uint8_t> bytes;
  if (!ByteStream_LoadFile(path, &bytes)) return 0;
  return load(id, path, bytes.data(), bytes.size());
}

void Import_FileName(MODEL3_DATA* m, const char* path) { Utf8_CopyBounded(m->File, sizeof m->File, path ? path : ""); }

void Import_TexturesLoad(int id, MODEL3_DATA* m) {
  // The count is clamped to the list size, so a TextureCount above Textures.size() cannot index
  // past it.
  const int count = Clamped(m->TextureCount, m->Textures.size());
  if (MODEL3_STATE* s = Model3_StateGet(id)) {
    const size_t n = static_cast<size_t>(count);
    // Textures beyond the new count are released before the resize drops their pointers; otherwise
    // shrinking would leave those references held.
    for (size_t i = n; i < s->Textures.size(); ++i)
      if (s->Textures[i]) {
        s->Textures[i]->Release();
        s->Textures[i] = nullptr;
      }
    s->Textures.resize(n, nullptr);
    s->ImageInfos.resize(n, D3DXIMAGE_INFO{});
  }
  for (int i = 0; i < count; ++i) {
    MODEL3_TEXTURE& t = m->Textures[i];
    // Entries whose Used is not 1 keep their place in the lists but load nothing.
    if (t.Used != 1) continue;
    // t.Path is rebuilt on every load and cut to its field by snprintf.
    std::snprintf(t.Path, sizeof t.Path, "%s\\%s", t.Folder, t.File);
    char load[2048];
    if (Path_DataJoinLogged(load, sizeof load, m->Folder, t.Path, "Model3_Load")) Model3_TexLoad(id, i, load);
  }
}

// Each strtod call skips leading blanks itself. For example, "1 2 x 3" with max 4 gives 1 and 2,
// then returns 2 at "x".
int Import_Numbers(const char* text, double* out, int max) {
  int n = 0;
  while (n < max) {
    char* end;
    const double v = std::strtod(text, &end);
    if (end == text) break;
    out[n++] = std::isfinite(v) ? v : 0.0;
    text = end;
  }
  return n;
}

namespace {

// A bounded copy of the field, NUL-terminated, for the C number readers.
struct FIELD {
  // Text longer than 63 characters is cut, so the number readers see its first 63 characters only.
  explicit FIELD(std::string_view text) {
    const size_t n = std::min(text.size(), sizeof buf - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
  }
  char buf[64];
};

}  // namespace

int32_t Import_Int(std::string_view text) {
  const FIELD f(text);
  const long long v = std::strtoll(f.buf, nullptr, 10);
  // Out-of-range values saturate; for example, "99999999999" gives INT32_MAX.
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

double Import_Double(std::string_view text) {
  const FIELD f(text);
  // Unlike Import_Numbers, this passes infinities and NaN through, so callers such as the DXF
  // reader check std::isfinite.
  return std::strtod(f.buf, nullptr);
}

}  // namespace KZ_Lib
