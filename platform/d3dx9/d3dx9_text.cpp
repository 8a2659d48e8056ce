// UTF-8 decoding for the font code: malformed sequences read as U+FFFD.
#include "d3dx9/d3dx9_text.h"

#include <text_convert.h>

namespace kzd3dx9 {

char32_t NextUtf8(std::string_view text, size_t* pos) { return Utf8_Next(text, pos); }

}  // namespace kzd3dx9
