// Walking UTF-8 text one character at a time, for the font code.
#pragma once

#include <string_view>

namespace kzd3dx9 {

// Decodes one UTF-8 character at text[*pos], advancing *pos. Invalid sequences yield U+FFFD and
// advance by one byte, so every byte string can be walked to its end.
char32_t NextUtf8(std::string_view text, size_t* pos);

}  // namespace kzd3dx9
