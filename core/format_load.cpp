// The start every format reader's load shares.
#include "core/format_load.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/byte_stream.h"
#include "core/kz.h"

bool FormatLoad_NameGiven(const char* path) {
  if (path && path[0]) return true;
  KZ.MsgBox("ファイル名が指定されていません。");
  return false;
}

bool FormatLoad_Bytes(const char* path, std::vector<uint8_t>* out) {
  if (!path) return false;
  if (ByteStream_LoadFile(path, out)) return true;
  KZ.Log_Print("%s を開くことができませんでした。", path);
  return false;
}

bool FormatLoad_Tagged(const std::vector<uint8_t>& bytes, const char* tag) {
  const size_t n = std::strlen(tag);
  // Only the tag's own bytes are compared, so "KZP" also matches a file starting "KZPX". A file
  // shorter than the tag is false before memcmp reads anything.
  return bytes.size() >= n && std::memcmp(bytes.data(), tag, n) == 0;
}

bool FormatLoad_Version(const std::vector<uint8_t>& bytes, size_t tagBytes, int32_t* version) {
  BYTE_READER in(bytes.data(), bytes.size());
  // A 6-byte file with a 3-byte tag leaves three bytes for the four-byte version, so the read
  // fails and version keeps its value.
  return in.Skip(tagBytes) && in.I32(version);
}

void FormatLoad_Message(const char* format, ...) {
  char text[3072];  // the message with a path of up to 2047 bytes
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a longer message to 3071 bytes plus its terminator, so the box always gets a
  // terminated text.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  KZ.MsgBox(text);
}

void FormatLoad_NotFormat(const char* format, const char* path) {
  FormatLoad_Message("%s は、%s形式ではありません。", path, format);
}

void FormatLoad_TooOld(const char* format, const char* path) {
  FormatLoad_Message("%s形式のバージョンが古いので\n読み込むことができません。\n\n%s", format, path);
}

void FormatLoad_TooNew(const char* format, const char* path) {
  FormatLoad_Message(
      "%s形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s", format,
      path);
}
