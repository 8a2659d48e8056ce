// Bounded little-endian reading and writing for the engine's binary formats.
#include "core/byte_stream.h"

#include <text_convert.h>
#include <win32_file.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "core/kz.h"

namespace KZ_Lib {

namespace {

// kLittle settles at compile time whether the host's byte order already matches the stored order.
// On a little-endian host the memcpy paths below are the whole conversion, and if constexpr
// discards the byte-reversing branches.
constexpr bool kLittle = std::endian::native == std::endian::little;

// FromLittle builds a T from sizeof(T) bytes stored low byte first. It goes through memcpy rather
// than a pointer cast because p carries no alignment promise. On a big-endian host the stored
// bytes 01 00 are reversed to 00 01 and give the uint16 1.
template <class T>
T FromLittle(const uint8_t* p) {
  T v;
  if constexpr (kLittle) {
    std::memcpy(&v, p, sizeof v);
  } else {
    uint8_t b[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = p[sizeof(T) - 1 - i];
    std::memcpy(&v, b, sizeof v);
  }
  return v;
}

// Reversing the stored bytes once turns big-endian order into little-endian order, so the
// host-order logic stays in FromLittle alone. For example, the stored bytes 00 01 become 01 00 and
// are read as 1.
template <class T>
T FromBig(const uint8_t* p) {
  uint8_t b[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) b[i] = p[sizeof(T) - 1 - i];
  return FromLittle<T>(b);
}

// Every number the writer emits passes through here, and it always comes out low byte first,
// because the writer has no big-endian mode. On a big-endian host a uint32 swaps byte 0 with byte
// 3 and byte 1 with byte 2.
template <class T>
void ToLittle(std::vector<uint8_t>& out, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof v);
  if constexpr (!kLittle)
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
  out.insert(out.end(), b, b + sizeof(T));
}

}  // namespace

// Refuse always answers false, whatever RefuseV returns, so a caller can end with return
// Refuse(...).
bool BYTE_READER::Refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  RefuseV(format, args);
  va_end(args);
  return false;
}

bool BYTE_READER::RefuseV(const char* format, va_list args) {
  // reason_ starts zeroed, so its first byte shows whether a reason has been kept. Only that first
  // reason is formatted, cut to fit the buffer.
  if (!reason_[0]) std::vsnprintf(reason_, sizeof reason_, format, args);
  ok_ = false;
  return false;
}

bool BYTE_READER::Bytes(void* out, size_t n) {
  // The check compares n with what is left instead of computing pos_ + n, so a huge n cannot wrap
  // around. A failed read leaves pos_ where it was, and ok_ makes the failure stick.
  if (!ok_ || n > Remaining()) {
    ok_ = false;
    return false;
  }
  // A zero-length read copies nothing and succeeds, even when out is null.
  if (n) std::memcpy(out, data_ + pos_, n);
  pos_ += n;
  return true;
}

bool BYTE_READER::Skip(size_t n) {
  if (!ok_ || n > Remaining()) {
    ok_ = false;
    return false;
  }
  pos_ += n;
  return true;
}

// Each of the six reads stamped out here picks the byte order from big_ at the time of the call.
// BigEndian() can therefore switch order between fields, and the position advances only on
// success.
#define KZ_READ_SCALAR(Name, Type)                                            \
  bool BYTE_READER::Name(Type* v) {                                           \
    if (!ok_ || sizeof(Type) > Remaining()) {                                 \
      ok_ = false;                                                            \
      return false;                                                           \
    }                                                                         \
    *v = big_ ? FromBig<Type>(data_ + pos_) : FromLittle<Type>(data_ + pos_); \
    pos_ += sizeof(Type);                                                     \
    return true;                                                              \
  }
KZ_READ_SCALAR(U16, uint16_t)
KZ_READ_SCALAR(I16, int16_t)
KZ_READ_SCALAR(U32, uint32_t)
KZ_READ_SCALAR(I32, int32_t)
KZ_READ_SCALAR(F32, float)
KZ_READ_SCALAR(F64, double)
#undef KZ_READ_SCALAR

namespace {

// ArrayRead never fails: its callers have already checked with Fits that count elements remain.
// Big-endian data is converted one element at a time, while little-endian data on a little-endian
// host is a single memcpy.
template <class T>
bool ArrayRead(const uint8_t* data, size_t& pos, T* out, size_t count, bool big) {
  if (big) {
    for (size_t i = 0; i < count; ++i) out[i] = FromBig<T>(data + pos + i * sizeof(T));
  } else if constexpr (kLittle) {
    if (count) std::memcpy(out, data + pos, count * sizeof(T));
  } else {
    for (size_t i = 0; i < count; ++i) out[i] = FromLittle<T>(data + pos + i * sizeof(T));
  }
  pos += count * sizeof(T);
  return true;
}

}  // namespace

bool BYTE_READER::F32Array(float* out, size_t count) {
  // Fits divides what remains by the element size rather than multiplying count by it, so nothing
  // can overflow. For example, a count of 2^62 with 16 bytes left compares 2^62 with 4 and fails.
  if (!Fits(count, sizeof(float))) {
    ok_ = false;
    return false;
  }
  return ArrayRead(data_, pos_, out, count, big_);
}

bool BYTE_READER::I32Array(int32_t* out, size_t count) {
  if (!Fits(count, sizeof(int32_t))) {
    ok_ = false;
    return false;
  }
  return ArrayRead(data_, pos_, out, count, big_);
}

bool BYTE_READER::SjisText(char* out, size_t outSize, int32_t maxBytes, const char* what, bool emptyBelowOne,
                           int32_t* storedLength) {
  int32_t length;
  // A block too short to hold the int32 length is refused as truncated.
  if (!I32(&length)) return Refuse("%s", kTruncated);
  // The raw length is handed back even when the checks below then refuse it.
  if (storedLength) *storedLength = length;
  // out is emptied first, so every refusal below leaves "" in it rather than earlier text.
  if (outSize) out[0] = '\0';
  // With emptyBelowOne, a length of 0 or below consumes only the four length bytes.
  if (emptyBelowOne && length <= 0) return true;
  // Without emptyBelowOne, a length of 0 passes this check and reads no text. With maxBytes 255, a
  // stored 300 is refused with the message naming what.
  if (length < 0 || length > maxBytes) return Refuse("%sの長さ %d が範囲外です (上限 %d)", what, length, maxBytes);
  // The length is checked against the bytes left before converting, so the conversion reads only
  // bytes inside the block.
  if (static_cast<size_t>(length) > Remaining()) return Refuse("%s", kTruncated);
  const std::string utf8 = Sjis_ToUtf8(std::string_view(reinterpret_cast<const char*>(data_ + pos_), length));
  // The position moves past all the stored bytes, however much of the converted text then fits in
  // out.
  pos_ += static_cast<size_t>(length);
  Utf8_CopyBounded(out, outSize, utf8.c_str());
  return true;
}

size_t BYTE_WRITER::SjisText(std::string_view utf8, size_t maxStoredBytes) {
  const std::string sjis = Utf8_ToSjis(utf8);
  // The cap is clamped to INT32_MAX so that the cast to int32 on the next line cannot wrap.
  const size_t n = Sjis_FitLength(sjis, std::min<size_t>(maxStoredBytes, INT32_MAX));
  I32(static_cast<int32_t>(n));
  Bytes(sjis.data(), n);
  return n;
}

void BYTE_WRITER::Bytes(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // An empty write is skipped, so data may be null when n is 0.
  if (n) bytes_.insert(bytes_.end(), p, p + n);
}
void BYTE_WRITER::U16(uint16_t v) { ToLittle(bytes_, v); }
void BYTE_WRITER::U32(uint32_t v) { ToLittle(bytes_, v); }
void BYTE_WRITER::F32(float v) { ToLittle(bytes_, v); }
void BYTE_WRITER::F64(double v) { ToLittle(bytes_, v); }

void BYTE_WRITER::F32Array(const float* values, size_t count) {
  // On a little-endian host the array's memory already has the stored layout and goes out as one
  // block.
  if constexpr (kLittle) {
    Bytes(values, count * sizeof(float));
  } else {
    for (size_t i = 0; i < count; ++i) F32(values[i]);
  }
}

void BYTE_WRITER::I32Array(const int32_t* values, size_t count) {
  if constexpr (kLittle) {
    Bytes(values, count * sizeof(int32_t));
  } else {
    for (size_t i = 0; i < count; ++i) I32(values[i]);
  }
}

bool ByteStream_LoadFile(const char* path, std::vector<uint8_t>* out, uint64_t largest) {
  // A null path or a null out fails before the file layer is called.
  return path && out && Win32_ReadWholeFile(path, out, largest);
}

bool ByteStream_SaveFile(const char* path, const void* data, size_t size) {
  if (!path) return false;
  if (Win32_ReplaceFile(path, data, size)) return true;
  // The log says why nothing was saved: the file layer keeps a file the user may not write
  // (EACCES); any other cause (a full disk, a folder or device at the name) is errno's text.
  const int cause = errno;
  char text[128];
  if (cause == EACCES)
    KZ.Log_Print("*** Error *** %s は読み取り専用のため保存できません", path);
  else
    KZ.Log_Print("*** Error *** %s を保存できませんでした : %s", path, strerror_r(cause, text, sizeof text));
  return false;
}

}  // namespace KZ_Lib
