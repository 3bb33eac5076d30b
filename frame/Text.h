// Text conversions. Narrow text is UTF-8 on Linux (the "ANSI code page" of exports and of the
// narrow string form in files); narrow input that is not valid UTF-8 is decoded as Windows-1252,
// so decoding narrow text never fails. UTF-16 with a lone surrogate cannot be converted and throws
// base2::character_conversion_error. A null pointer converts to an empty text.
#pragma once

#include <string>
#include <string_view>

namespace base2 {

std::u16string NarrowToUtf16(std::string_view text);
std::u16string NarrowToUtf16(const char* text);
std::string Utf16ToNarrow(std::u16string_view text);
std::u16string WideToUtf16(const char16_t* text);  // null -> empty

// The text argument of an export's narrow or UTF-16 twin: both twins convert it through here.
inline std::u16string TextArgument(const char* text) { return NarrowToUtf16(text); }
inline std::u16string TextArgument(const char16_t* text) { return WideToUtf16(text); }
// A path argument as the file system takes it (UTF-8). A UTF-16 path with a lone surrogate throws.
template <class Char>
std::string PathArgument(const Char* path) {
    return Utf16ToNarrow(TextArgument(path));
}
// UTF-8 as stored in files is the same conversion as narrow text here.
inline std::u16string Utf8ToUtf16(std::string_view text) { return NarrowToUtf16(text); }
inline std::string Utf16ToUtf8(std::u16string_view text) { return Utf16ToNarrow(text); }

}  // namespace base2
