// Bounded little-endian reading and writing for the engine's binary formats.
//
// A BYTE_READER reads from a block of bytes (numbers little-endian, or big-endian after
// BigEndian() for the formats of other tools); every read is checked against what is left, a read
// past the end fails (and so does every later one), and counts can be checked against the bytes
// that remain before anything is allocated for them. A BYTE_WRITER collects bytes in memory.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace KZ_Lib {

// Names and other texts of the engine's formats are stored as an int32 length and at most 255
// bytes of Shift-JIS. In memory they are UTF-8, where one stored byte (a half-width kana) or two
// (a kanji) become up to three; a field of SJIS_TEXT_FIELD_MAX bytes holds the longest stored
// text converted, terminator included, so a load and a save lose nothing.
constexpr int SJIS_TEXT_STORED_MAX = 255;
constexpr int SJIS_TEXT_FIELD_MAX = SJIS_TEXT_STORED_MAX * 3 + 1;

class BYTE_READER {
 public:
  BYTE_READER(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

  bool Ok() const { return ok_; }
  // Numbers read after this are big-endian (or little-endian again, with false).
  void BigEndian(bool on = true) { big_ = on; }
  size_t Offset() const { return pos_; }
  size_t Remaining() const { return size_ - pos_; }
  // Marks the reader failed (a format rule was broken); every later read fails.
  void Fail() { ok_ = false; }
  // Refuses the data: keeps the first reason given (later ones follow from it), fails the
  // reader and answers false.
  bool Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool RefuseV(const char* format, va_list args);
  // The first reason given to Refuse, "" when none was.
  const char* Reason() const { return reason_; }

  // True when count elements of elementSize bytes each are still there to read.
  bool Fits(uint64_t count, uint64_t elementSize) const {
    if (!ok_) return false;
    if (elementSize == 0) return true;
    return count <= Remaining() / elementSize;
  }

  // Each read fails, leaving its output unchanged, when too few bytes remain.
  bool Bytes(void* out, size_t n);
  bool Skip(size_t n);
  bool U8(uint8_t* v) {
    if (!ok_ || pos_ >= size_) return Fail(), false;
    *v = data_[pos_++];
    return true;
  }
  bool U16(uint16_t* v);
  bool I16(int16_t* v);
  bool U32(uint32_t* v);
  bool I32(int32_t* v);
  bool F32(float* v);
  bool F64(double* v);
  // count float32 (int32) values in one block.
  bool F32Array(float* out, size_t count);
  bool I32Array(int32_t* out, size_t count);

  // The reason every reader gives for data that ends too soon.
  static constexpr const char* kTruncated = "ファイルが途中で終わっています";
  // A text stored as an int32 length and that many Shift-JIS bytes, into out as UTF-8 (cut to fit
  // outSize; storedLength, when given, gets the length read). A length above maxBytes refuses the
  // data ("<what>の長さ n が範囲外です (上限 maxBytes)"), and so does a negative one unless
  // emptyBelowOne, with which a length of 0 or less stores "". A short read refuses it as
  // truncated.
  bool SjisText(char* out, size_t outSize, int32_t maxBytes, const char* what, bool emptyBelowOne = false,
                int32_t* storedLength = nullptr);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
  bool big_ = false;
  char reason_[160] = {};
};

class BYTE_WRITER {
 public:
  void Bytes(const void* data, size_t n);
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v);
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v);
  void F64(double v);
  void F32Array(const float* values, size_t count);
  void I32Array(const int32_t* values, size_t count);
  void Reserve(size_t n) { bytes_.reserve(n); }
  // A text as the readers' SjisText reads it: the UTF-8 text converted to Shift-JIS, cut at a
  // character boundary to at most maxStoredBytes, then its int32 length and its bytes. A null
  // text is written as the empty one. Returns the length written.
  size_t SjisText(std::string_view utf8, size_t maxStoredBytes = SJIS_TEXT_STORED_MAX);
  size_t SjisText(const char* utf8, size_t maxStoredBytes = SJIS_TEXT_STORED_MAX) {
    return SjisText(utf8 ? std::string_view(utf8) : std::string_view(), maxStoredBytes);
  }

  const std::vector<uint8_t>& Data() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads a whole file through the file layer. False when it does not open (a folder, FIFO or
// device in its place is refused without waiting), cannot be read, is larger than
// WIN32_READ_WHOLE_MAX (2 GiB: no format of the engine counts more bytes) or its bytes cannot be
// allocated.
// A file larger than largest (at most WIN32_READ_WHOLE_MAX) is refused without reading it.
bool ByteStream_LoadFile(const char* path, std::vector<uint8_t>* out, uint64_t largest = UINT64_MAX);
// Creates (or replaces) a file with the given bytes through Win32_ReplaceFile (through a symbolic
// link, the file it names). False when it cannot be created or written, with a log line: a file
// the user may not write is kept as it is ("*** Error *** <path> は読み取り専用のため保存できません");
// any other failure (a full disk, a folder, FIFO or device at the name) logs
// "*** Error *** <path> を保存できませんでした : <errno's text>".
bool ByteStream_SaveFile(const char* path, const void* data, size_t size);

}  // namespace KZ_Lib

using KZ_Lib::BYTE_READER;
using KZ_Lib::BYTE_WRITER;
using KZ_Lib::ByteStream_LoadFile;
using KZ_Lib::ByteStream_SaveFile;
using KZ_Lib::SJIS_TEXT_FIELD_MAX;
using KZ_Lib::SJIS_TEXT_STORED_MAX;
