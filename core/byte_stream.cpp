#include "core/byte_stream.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "win32_file.h"

namespace KZ_Lib {

namespace {

constexpr bool kLittle = std::endian::native == std::endian::little;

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

template <class T>
void ToLittle(std::vector<uint8_t>& out, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof v);
  if constexpr (!kLittle)
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
  out.insert(out.end(), b, b + sizeof(T));
}

}  // namespace

bool BYTE_READER::Bytes(void* out, size_t n) {
  if (!ok_ || n > Remaining()) {
    ok_ = false;
    return false;
  }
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

#define KZ_READ_SCALAR(Name, Type)                  \
  bool BYTE_READER::Name(Type* v) {                 \
    if (!ok_ || sizeof(Type) > Remaining()) {       \
      ok_ = false;                                  \
      return false;                                 \
    }                                               \
    *v = FromLittle<Type>(data_ + pos_);            \
    pos_ += sizeof(Type);                           \
    return true;                                    \
  }
KZ_READ_SCALAR(U16, uint16_t)
KZ_READ_SCALAR(I16, int16_t)
KZ_READ_SCALAR(U32, uint32_t)
KZ_READ_SCALAR(I32, int32_t)
KZ_READ_SCALAR(F32, float)
KZ_READ_SCALAR(F64, double)
#undef KZ_READ_SCALAR

bool BYTE_READER::F32Array(float* out, size_t count) {
  if (!Fits(count, sizeof(float))) {
    ok_ = false;
    return false;
  }
  if constexpr (kLittle) {
    if (count) std::memcpy(out, data_ + pos_, count * sizeof(float));
  } else {
    for (size_t i = 0; i < count; ++i) out[i] = FromLittle<float>(data_ + pos_ + i * sizeof(float));
  }
  pos_ += count * sizeof(float);
  return true;
}

void BYTE_WRITER::Bytes(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (n) bytes_.insert(bytes_.end(), p, p + n);
}
void BYTE_WRITER::U16(uint16_t v) { ToLittle(bytes_, v); }
void BYTE_WRITER::U32(uint32_t v) { ToLittle(bytes_, v); }
void BYTE_WRITER::F32(float v) { ToLittle(bytes_, v); }
void BYTE_WRITER::F64(double v) { ToLittle(bytes_, v); }

void BYTE_WRITER::F32Array(const float* values, size_t count) {
  if constexpr (kLittle) {
    Bytes(values, count * sizeof(float));
  } else {
    for (size_t i = 0; i < count; ++i) F32(values[i]);
  }
}

bool ByteStream_LoadFile(const char* path, std::vector<uint8_t>* out) {
  if (!path || !out) return false;
  FILE* f = Win32_OpenFile(path, "rb");
  if (!f) return false;
  out->clear();
  bool ok = true;
  uint8_t chunk[65536];
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0) out->reserve(static_cast<size_t>(size));
    std::fseek(f, 0, SEEK_SET);
  }
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, f);
    out->insert(out->end(), chunk, chunk + n);
    if (n < sizeof chunk) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  return ok;
}

bool ByteStream_SaveFile(const char* path, const void* data, size_t size) {
  if (!path) return false;
  FILE* f = Win32_OpenFile(path, "wb");
  if (!f) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  const bool closed = std::fclose(f) == 0;
  return written && closed;
}

}  // namespace KZ_Lib
