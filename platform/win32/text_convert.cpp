// Shift-JIS and UTF-8 conversion through iconv, with replacement of what does not convert.
#include <iconv.h>
#include <text_convert.h>

#include <cerrno>
#include <cstring>

#include "win32/text_codec.h"

namespace kzwin32 {
namespace {

// One iconv descriptor per thread and direction: descriptors keep state and are not shared.
class Converter {
 public:
  // iconv_open reports failure as (iconv_t)-1, which ok() tests; callers then take their
  // ASCII-only paths.
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    // Only a descriptor that opened is closed.
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

Converter& SjisDecoder() {
  // Opened on this thread's first use and closed when the thread exits.
  thread_local Converter converter("UTF-8", "CP932");
  return converter;
}

Converter& SjisEncoder() {
  thread_local Converter converter("CP932", "UTF-8");
  return converter;
}

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Lead bytes of a two-byte Shift-JIS character; Sjis_FitLength uses them to keep pairs together.
bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Runs iconv over input; onError(in, left) is called at every byte that does not convert and
// returns how many input bytes to skip after appending its replacement.
template <class OnError>
void Convert(Converter& converter, std::string_view input, std::string* out, OnError onError) {
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t result = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
    out->append(buffer, static_cast<size_t>(outPtr - buffer));
    // A full buffer (E2BIG) only needs another round after the flush; EILSEQ, or EINVAL for a
    // sequence cut off at the end, goes to onError.
    if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
    size_t skip = onError(std::string_view(in, inLeft));
    // A skip of 0 would loop forever and one past the rest would overrun, so both become 1.
    if (skip == 0 || skip > inLeft) skip = 1;
    in += skip;
    inLeft -= skip;
    // Resets the descriptor's shift state so conversion resumes fresh after the skipped bytes.
    iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace

size_t Utf8Decode(std::string_view s, char32_t* codePoint) {
  if (s.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t length;
  char32_t cp;
  // ASCII is its own code point, one byte.
  if (p[0] < 0x80) {
    *codePoint = p[0];
    return 1;
  } else if ((p[0] & 0xE0) == 0xC0) {
    length = 2;
    cp = p[0] & 0x1F;
  } else if ((p[0] & 0xF0) == 0xE0) {
    length = 3;
    cp = p[0] & 0x0F;
  } else if ((p[0] & 0xF8) == 0xF0) {
    length = 4;
    cp = p[0] & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of s is invalid.
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  static const char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values above
  // U+10FFFF and surrogates.
  if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *codePoint = cp;
  return length;
}

void Utf8Append(std::string* out, char32_t cp) {
  // Out-of-range values and surrogates are written as U+FFFD so the output stays valid UTF-8.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string SjisToUtf8(std::string_view sjis, bool* invalid) {
  std::string out;
  out.reserve(sjis.size() * 3 / 2);
  bool bad = false;
  Converter& decoder = SjisDecoder();
  if (decoder.ok()) {
    // Each byte that does not convert gives one U+FFFD and is skipped alone; conversion resumes at
    // the next byte.
    Convert(decoder, sjis, &out, [&](std::string_view) {
      out += kReplacement;
      bad = true;
      return size_t{1};
    });
  } else {
    // Without the code-page module only ASCII survives.
    for (char c : sjis) {
      if (static_cast<unsigned char>(c) < 0x80) {
        out.push_back(c);
      } else {
        out += kReplacement;
        bad = true;
      }
    }
  }
  if (invalid) *invalid = bad;
  return out;
}

std::string Utf8ToSjis(std::string_view utf8, char defaultChar, bool* usedDefault) {
  std::string out;
  out.reserve(utf8.size());
  bool used = false;
  Converter& encoder = SjisEncoder();
  if (encoder.ok()) {
    // A whole character that does not map gives one defaultChar: a 3-byte character is skipped by
    // its decoded length, an invalid byte by 1.
    Convert(encoder, utf8, &out, [&](std::string_view rest) {
      out.push_back(defaultChar);
      used = true;
      char32_t cp;
      size_t length = Utf8Decode(rest, &cp);
      return length ? length : size_t{1};
    });
  } else {
    for (size_t i = 0; i < utf8.size();) {
      char32_t cp;
      size_t length = Utf8Decode(utf8.substr(i), &cp);
      // Only one-byte (ASCII) characters pass through; each longer or invalid sequence gives one
      // defaultChar.
      if (length == 1) {
        out.push_back(utf8[i]);
      } else {
        out.push_back(defaultChar);
        used = true;
      }
      i += length ? length : 1;
    }
  }
  if (usedDefault) *usedDefault = used;
  return out;
}

}  // namespace kzwin32

std::string Sjis_ToUtf8(std::string_view sjis) { return kzwin32::SjisToUtf8(sjis, nullptr); }

std::string Utf8_ToSjis(std::string_view utf8) { return kzwin32::Utf8ToSjis(utf8, '?', nullptr); }

// Measured by converting, with '?' counting one byte for each character that does not map.
size_t Utf8_SjisLength(std::string_view utf8) { return Utf8_ToSjis(utf8).size(); }

size_t Utf8_FitLength(std::string_view text, size_t maxBytes) {
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    size_t length = kzwin32::Utf8Decode(text.substr(i), &cp);
    if (length == 0) length = 1;
    // Stops before a character that would cross maxBytes: with maxBytes 4 and "aé€", 'a' (1) and
    // 'é' (2) fit but '€' (3) does not, giving 3; an invalid byte counts as one.
    if (i + length > maxBytes) break;
    i += length;
  }
  return i;
}

char32_t Utf8_Next(std::string_view text, size_t* pos) {
  char32_t c = 0;
  const size_t length = *pos < text.size() ? kzwin32::Utf8Decode(text.substr(*pos), &c) : 0;
  // At or past the end, or on an invalid byte, advances one byte and returns U+FFFD, so a caller's
  // loop always moves forward.
  if (length == 0) {
    *pos += 1;
    return 0xFFFD;
  }
  *pos += length;
  return c;
}

size_t Sjis_FitLength(std::string_view text, size_t maxBytes) {
  size_t i = 0;
  while (i < text.size()) {
    // A lead byte that is the last byte of text counts as a single byte.
    size_t length = (kzwin32::IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    if (i + length > maxBytes) break;
    i += length;
  }
  return i;
}

namespace {

template <size_t (*Fit)(std::string_view, size_t)>
size_t CopyBounded(char* dest, size_t destSize, const char* src) {
  // Nothing is written when there is no room even for a terminator.
  if (!dest || destSize == 0) return 0;
  if (!src) src = "";
  // Looking a few bytes past the field is enough to see whether its last character is whole.
  std::string_view text(src, strnlen(src, destSize + 4));
  // destSize - 1 leaves room for the terminator; destSize 1 writes only "\0".
  size_t n = Fit(text, destSize - 1);
  // memmove allows dest and src to overlap.
  std::memmove(dest, src, n);
  dest[n] = '\0';
  return n;
}

}  // namespace

size_t Utf8_CopyBounded(char* dest, size_t destSize, const char* src) {
  return CopyBounded<Utf8_FitLength>(dest, destSize, src);
}

size_t Sjis_CopyBounded(char* dest, size_t destSize, const char* src) {
  return CopyBounded<Sjis_FitLength>(dest, destSize, src);
}
