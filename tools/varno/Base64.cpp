/*
 * Converts bytes to and from standard Base64 text. The encoder packs each group of three bytes
 * into four alphabet characters and pads a short last group with '='. The decoder feeds six bits
 * per character into an accumulator and takes out a byte whenever eight bits are ready.
 */
#include "Base64.h"

namespace varnotool {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its six-bit value in kAlphabet's order, or -1 for any other character, '='
// included.
int Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string EncodeBase64(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= bytes[i + 2];
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        // A last group of one byte, e.g. "M", carries only 8 of 24 bits, so two characters and
        // then "==" are written.
        out += i + 1 < bytes.size() ? kAlphabet[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> DecodeBase64(const std::string& text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0, padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        int v = Value(c);
        if (v < 0 || padding) return std::nullopt;  // no data after padding
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // For "TWE=": T and W give 12 bits and emit one byte, E brings it to 10 bits and emits
            // a second, and the 2 leftover bits are dropped.
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    if (bits >= 6 || padding > 2) return std::nullopt;  // a lone sixth of a byte
    return out;
}

}  // namespace varnotool
