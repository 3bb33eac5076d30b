/*
 * Writes and reads string records: a 32-bit little-endian length, then that many bytes. The length
 * covers a terminating zero and, for UTF-8, a leading 3-byte byte-order mark. The reader tells the
 * two encodings apart by that mark alone and converts back to UTF-16 through the base2 text
 * helpers.
 */
#include "base/StringRecord.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "base/IOException.h"
#include "frame/Text.h"

namespace kuIO {

namespace {
constexpr uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};
constexpr uint32_t kChunk = 64 * 1024;

void CheckStream(const CkuStream* s) {
    if (!s) throw std::invalid_argument("Pointer not set to an object");
}
}  // namespace

void WriteStringRecord(CkuStream* stream, const std::u16string& text, bool utf8) {
    CheckStream(stream);
    // An empty text is a bare length of 0 with no payload, which ReadStringRecord turns back into
    // an empty string.
    if (text.empty()) {
        WriteU32(stream, 0);
        return;
    }
    std::string bytes = utf8 ? base2::Utf16ToUtf8(text) : base2::Utf16ToNarrow(text);
    // Example: "ab" as UTF-8 writes length 6, then EF BB BF 61 62 00. As narrow text it writes
    // length 3, then 61 62 00.
    uint64_t extra = utf8 ? 4 : 1;
    // Keeps bytes.size() + extra within the 32-bit length field.
    if (bytes.size() > std::numeric_limits<uint32_t>::max() - extra)
        throw std::length_error("string record too long");
    WriteU32(stream, static_cast<uint32_t>(bytes.size() + extra));
    if (utf8) WriteExact(stream, kBom, sizeof kBom);
    bytes.push_back('\0');
    WriteExact(stream, bytes.data(), bytes.size());
}

void WriteStringRecord(CkuStream* stream, const Varno::DualString& text, bool utf8) {
    WriteStringRecord(stream, text.WideText(), utf8);
}

std::u16string ReadStringRecord(CkuStream* stream) {
    CheckStream(stream);
    uint32_t length = ReadU32(stream);
    if (length == 0) return {};
    // Read in chunks: a damaged length fails at the end of the stream instead of allocating first.
    std::string bytes;
    for (uint32_t done = 0; done < length;) {
        // In 64 KiB steps. For example, length 150000 reads 65536, 65536 and 18928 bytes.
        uint32_t n = std::min(kChunk, length - done);
        bytes.resize(done + n);
        ReadExact(stream, bytes.data() + done, n);
        done += n;
    }
    // At least four bytes are needed: the mark plus a terminator. Anything else is read as narrow
    // text, and bytes after the first zero are dropped.
    bool isUtf8 = bytes.size() >= 4 && std::memcmp(bytes.data(), kBom, sizeof kBom) == 0;
    std::string_view text(bytes);
    if (isUtf8) text.remove_prefix(sizeof kBom);
    text = text.substr(0, text.find('\0'));  // the text ends at its terminating zero
    return isUtf8 ? base2::Utf8ToUtf16(text) : base2::NarrowToUtf16(text);
}

}  // namespace kuIO
