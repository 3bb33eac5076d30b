/*
 * Converts text between narrow strings and UTF-16. NarrowToUtf16 first tries strict UTF-8; when
 * any sequence is malformed, it restarts and reads every byte as Windows-1252, so it never fails.
 * Utf16ToNarrow always writes UTF-8 and throws character_conversion_error on an unpaired
 * surrogate. Null C strings convert to empty strings.
 */
#include "frame/Text.h"

#include <cstdint>
#include <cstring>

#include "frame/Exceptions.h"

namespace base2 {
namespace {

// Windows-1252 bytes 0x80..0x9F; the rest of the upper half maps to U+00A0..U+00FF. Undefined
// bytes keep their value as a C1 control, so decoding never fails.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code points above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving high
// 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 = 0xDE00.
void AppendCodePoint(std::u16string& out, uint32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Strict UTF-8 decoding; false on any malformed sequence.
bool DecodeUtf8(std::string_view s, std::u16string& out) {
    out.clear();
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        uint8_t c = static_cast<uint8_t>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra;
        uint32_t cp, min;
        // The lead byte fixes the number of continuation bytes, its payload bits and the smallest
        // code point that length may encode; a stray continuation byte or a byte of 0xF8 and above
        // is rejected.
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; min = 0x10000; }
        else return false;
        // Rejects a sequence cut off by the end: at i with extra 2, at least three bytes must
        // remain.
        if (s.size() - i <= static_cast<size_t>(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            uint8_t cc = static_cast<uint8_t>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms (for example C0 80, which decodes to 0 under min 0x80), values
        // past U+10FFFF and encoded surrogates.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        AppendCodePoint(out, cp);
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::u16string NarrowToUtf16(std::string_view text) {
    std::u16string out;
    if (DecodeUtf8(text, out)) return out;
    // The partly decoded output is discarded, so a single bad byte switches the whole string to
    // byte-by-byte mapping; byte 0xE9 becomes U+00E9.
    out.clear();
    for (char ch : text) {
        uint8_t c = static_cast<uint8_t>(ch);
        out.push_back(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : static_cast<char16_t>(c));
    }
    return out;
}

std::u16string NarrowToUtf16(const char* text) {
    return text ? NarrowToUtf16(std::string_view(text)) : std::u16string();
}

std::string Utf16ToNarrow(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                throw character_conversion_error();
            // The pair D83D DE00 rebuilds U+1F600: 0x10000 + (0x3D << 10) + 0x200.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            throw character_conversion_error();
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string WideToUtf16(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace base2
