// MultiByteToWideChar and WideCharToMultiByte for code page 932 and UTF-8.
#include <text_convert.h>
#include <win32_sys.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "win32/text_codec.h"

namespace {

enum class Page { Sjis, Utf8, Unknown };

// Both conversions return 0 for any page that maps to Unknown.
Page PageOf(UINT codePage) {
  switch (codePage) {
    case CP_SJIS: return Page::Sjis;
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case CP_UTF8: return Page::Utf8;
    default: return Page::Unknown;
  }
}

// Appends one code point as WCHARs: UTF-32 where wchar_t has 32 bits, UTF-16 otherwise.
void WideAppend(std::wstring* out, char32_t cp) {
  // The branch is chosen at compile time from the width of WCHAR.
  if constexpr (sizeof(WCHAR) >= 4) {
    out->push_back(static_cast<WCHAR>(cp));
  } else {
    // Example: U+1F600 less 0x10000 is 0xF600, giving the high unit 0xD800 + 0x3D = 0xD83D and the
    // low unit 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back(static_cast<WCHAR>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<WCHAR>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<WCHAR>(cp));
    }
  }
}

// Reads one code point from wide text at i; invalid units give U+FFFD.
char32_t WideNext(const WCHAR* s, size_t n, size_t* i) {
  char32_t unit = static_cast<char32_t>(s[(*i)++]);
  if constexpr (sizeof(WCHAR) < 4) {
    // Only the low 16 bits count, whatever else the wider or signed value holds.
    unit &= 0xFFFF;
    // Only a high surrogate followed by a low one is combined; a lone surrogate of either kind
    // falls through to U+FFFD below.
    if (unit >= 0xD800 && unit <= 0xDBFF && *i < n) {
      char32_t low = static_cast<char32_t>(s[*i]) & 0xFFFF;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        ++*i;
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
    }
  }
  if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF)) return 0xFFFD;
  return unit;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR dest, int destLength) {
  const Page page = PageOf(codePage);
  if (page == Page::Unknown || !source || sourceLength == 0 || sourceLength < -1 || destLength < 0 ||
      (destLength > 0 && !dest))
    return 0;
  // With -1 the terminator is counted, so the result includes the terminating zero.
  const size_t bytes = sourceLength == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceLength);
  const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  std::string utf8;
  std::string_view text(source, bytes);
  if (page == Page::Sjis) {
    bool invalid = false;
    utf8 = kzwin32::SjisToUtf8(text, &invalid);
    // Under MB_ERR_INVALID_CHARS any invalid Shift-JIS fails the whole call.
    if (invalid && strict) return 0;
    text = utf8;
  }
  std::wstring wide;
  wide.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0xFFFD;
    size_t length = kzwin32::Utf8Decode(text.substr(i), &cp);
    // A length of 0 marks an undecodable byte: it becomes one U+FFFD and one byte is skipped,
    // unless strict.
    if (length == 0) {
      if (strict) return 0;
      cp = 0xFFFD;
      length = 1;
    }
    WideAppend(&wide, cp);
    i += length;
  }
  // A destLength of 0 asks for the size needed; nothing is written.
  if (destLength == 0) return static_cast<int>(wide.size());
  if (wide.size() > static_cast<size_t>(destLength)) {
    size_t fit = static_cast<size_t>(destLength);
    // Example: destLength 3 with a high surrogate at index 2 copies only 2 units; the call still
    // returns 0.
    if (sizeof(WCHAR) < 4 && fit > 0) {
      const char32_t last = static_cast<char32_t>(wide[fit - 1]) & 0xFFFF;
      if (last >= 0xD800 && last <= 0xDBFF) --fit;  // keep a surrogate pair whole
    }
    std::wmemcpy(dest, wide.data(), fit);
    return 0;
  }
  std::wmemcpy(dest, wide.data(), wide.size());
  return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR dest, int destLength,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  // Cleared first, so it reads FALSE after every early failure.
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  const Page page = PageOf(codePage);
  if (page == Page::Unknown || !source || sourceLength == 0 || sourceLength < -1 || destLength < 0 ||
      (destLength > 0 && !dest))
    return 0;
  const size_t units = sourceLength == -1 ? std::wcslen(source) + 1 : static_cast<size_t>(sourceLength);
  std::string utf8;
  utf8.reserve(units);
  // WideNext moves i by one unit, or by two for a surrogate pair.
  for (size_t i = 0; i < units;) kzwin32::Utf8Append(&utf8, WideNext(source, units, &i));
  std::string out;
  if (page == Page::Sjis) {
    bool used = false;
    // Only the first byte of defaultChar is used; a null or empty defaultChar gives '?'.
    out = kzwin32::Utf8ToSjis(utf8, defaultChar && *defaultChar ? *defaultChar : '?', &used);
    if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
  } else {
    // UTF-8 output never uses a default character, so usedDefaultChar stays FALSE.
    out = std::move(utf8);
  }
  // A destLength of 0 returns the needed byte count without writing.
  if (destLength == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(destLength)) {
    // What fits, in whole characters.
    const size_t fit = page == Page::Sjis ? Sjis_FitLength(out, static_cast<size_t>(destLength))
                                          : Utf8_FitLength(out, static_cast<size_t>(destLength));
    std::memcpy(dest, out.data(), fit);
    return 0;
  }
  std::memcpy(dest, out.data(), out.size());
  return static_cast<int>(out.size());
}
