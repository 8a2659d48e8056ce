// UTF-8 decoding for the font code: malformed sequences read as U+FFFD.
#include "d3dx9_text.h"

#include "text_codec.h"

namespace kzd3dx9 {

char32_t NextUtf8(std::string_view text, size_t* pos) {
  char32_t c = 0;
  size_t length = *pos < text.size() ? kzwin32::Utf8Decode(text.substr(*pos), &c) : 0;
  if (length == 0) {
    *pos += 1;
    return 0xFFFD;
  }
  *pos += length;
  return c;
}

}  // namespace kzd3dx9
