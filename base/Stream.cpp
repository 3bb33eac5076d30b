/*
 * Implements the three byte streams and the exact and little-endian transfers built on them. The
 * file stream wraps a stdio handle, and its counter moves only with bytes actually transferred.
 * The memory stream either owns a buffer grown with realloc or writes into a caller's buffer of
 * fixed capacity, clipping there. The null stream only counts. ReadExact and WriteExact turn any
 * short transfer into CkuIOException(1), and the ReadU32/WriteU32 family moves fields through them
 * byte by byte, so the byte order on disk does not depend on the host.
 */
#include "base/Stream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "base/IOException.h"
#include "frame/ExportFrame.h"

namespace kuIO {

namespace {
// Maps this library's origin numbering (0 beginning, 1 end, 2 current) to stdio's constants. Any
// other origin gives -1, which Seek reports as failure.
int Whence(int origin) {
    switch (origin) {
        case 0: return SEEK_SET;
        case 1: return SEEK_END;
        case 2: return SEEK_CUR;
        default: return -1;
    }
}
// Rejects a null stream before any virtual call is made on it.
void CheckStream(const CkuStream* s) {
    if (!s) throw std::invalid_argument("Pointer not set to an object");
}
}  // namespace

// ---- file stream ----------------------------------------------------------------------------

std::FILE* OpenFileOrFail(const std::string& utf8Path, const char* mode, const char* fixedText,
                          const char* openPath) {
    // When openPath is given it is the file opened, while utf8Path is still the path named in the
    // message.
    std::FILE* file = std::fopen(openPath ? openPath : utf8Path.c_str(), mode);
    if (file) return file;
    // errno is saved at once, before building the string can change it.
    const int reason = errno;
    // Example: fixed text "Cannot write" and path "/out/a.png" give "Cannot write: '/out/a.png': "
    // followed by the system's reason, for instance "No such file or directory".
    const std::string message = std::string(fixedText ? fixedText : ErrorCodeText(VARNO_E_FILE)) + ": '" +
                                utf8Path + "': " + std::strerror(reason);
    Varno::Frame::Fail(VARNO_E_FILE, message.c_str());
}

CkuFileStream::CkuFileStream(const char* utf8Path, const char* mode)
    : file_(utf8Path && mode ? std::fopen(utf8Path, mode) : nullptr) {
    // A null path or mode never reaches fopen and fails the same way as a failed open.
    if (!file_) throw CkuIOException(CkuIOException::kOpenFailed);
}

CkuFileStream::~CkuFileStream() {
    if (file_) std::fclose(file_);
}

bool CkuFileStream::Close() {
    if (!file_) return true;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    // fclose is on the left of &&, so it runs even when the flush already failed. file_ is then
    // cleared, so a second Close returns true and the destructor does nothing.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

uint64_t CkuFileStream::Read(void* buffer, uint64_t count) {
    if (!file_ || count == 0) return 0;
    size_t n = 0;
    if (buffer) {
        n = std::fread(buffer, 1, static_cast<size_t>(count), file_);
    } else {
        // A null destination only skips, as with memory streams.
        uint8_t scratch[4096];
        // Skipping reads through a 4096-byte scratch buffer. For example, count 10000 reads 4096,
        // 4096 and 1808 bytes, stopping early on a short chunk.
        while (n < count) {
            size_t want = count - n < sizeof scratch ? static_cast<size_t>(count - n) : sizeof scratch;
            size_t got = std::fread(scratch, 1, want, file_);
            n += got;
            if (got < want) break;
        }
    }
    // Only a short read at end of file throws, and position_ is then left unchanged. A short read
    // caused by an error without the EOF flag returns the smaller count.
    if (n < count && std::feof(file_)) throw CkuIOException(CkuIOException::kReadBeyondEnd);
    position_ += n;
    return n;
}

uint64_t CkuFileStream::Write(const void* buffer, uint64_t count) {
    if (!file_ || count == 0) return 0;
    size_t n = std::fwrite(buffer, 1, static_cast<size_t>(count), file_);
    position_ += n;
    return n;
}

uint64_t CkuFileStream::Remaining() const {
    struct stat info {};
    // Pipes, terminals and any failed query give UINT64_MAX, meaning unknown.
    if (!file_ || fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode)) return UINT64_MAX;
    const off_t pos = ftello(file_);
    if (pos < 0) return UINT64_MAX;
    // A position past the end, reached by a seek, gives 0 rather than a negative difference.
    return pos < info.st_size ? static_cast<uint64_t>(info.st_size - pos) : 0;
}

int64_t CkuFileStream::Seek(int64_t offset, int origin) {
    int whence = Whence(origin);
    if (!file_ || whence < 0) return -1;
    // Success returns 0, not the new position, and position_ does not change, because it counts
    // transferred bytes only.
    if (fseeko(file_, static_cast<off_t>(offset), whence) != 0) return -1;
    return 0;
}

// ---- memory stream --------------------------------------------------------------------------

CkuMemStream::CkuMemStream() = default;

// A null buffer gives capacity 0, so every write transfers 0 bytes. owns_ is false, so the
// destructor never frees a caller's buffer.
CkuMemStream::CkuMemStream(void* buffer, uint64_t capacity)
    : buffer_(static_cast<uint8_t*>(buffer)), size_(0), capacity_(buffer ? capacity : 0), owns_(false) {}

// Size and capacity both equal the data's length. The cast drops const only so that both caller
// modes share buffer_; Write checks readOnly_ first.
CkuMemStream::CkuMemStream(const void* buffer, uint64_t size, bool readOnly)
    : buffer_(static_cast<uint8_t*>(const_cast<void*>(buffer))),
      size_(buffer ? size : 0),
      capacity_(buffer ? size : 0),
      owns_(false),
      readOnly_(readOnly) {}

CkuMemStream::~CkuMemStream() {
    if (owns_) std::free(buffer_);
}

uint64_t CkuMemStream::Read(void* buffer, uint64_t count) {
    if (count == std::numeric_limits<uint64_t>::max()) return 0;
    if (position_ >= size_) return 0;  // positioned beyond the data by a seek
    // Because position_ < size_ here, size_ - position_ cannot wrap. A null destination skips the
    // bytes but still advances the position.
    uint64_t n = count < size_ - position_ ? count : size_ - position_;
    if (buffer && n) std::memcpy(buffer, buffer_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

uint64_t CkuMemStream::Write(const void* buffer, uint64_t count) {
    if (count == 0 || !buffer || readOnly_) return 0;
    if (!owns_) {
        if (position_ >= capacity_) return 0;  // positioned beyond the caller's buffer
        // Clipped at the caller's capacity. For example, capacity 100, position 90 and count 20
        // copy 10 bytes and return 10.
        uint64_t n = count < capacity_ - position_ ? count : capacity_ - position_;
        std::memcpy(buffer_ + position_, buffer, static_cast<size_t>(n));
        position_ += n;
        if (position_ > size_) size_ = position_;
        return n;
    }
    constexpr uint64_t kSlack = 1024;
    // An owned buffer never grows past this: a larger end is a position thrown far off by a seek.
    constexpr uint64_t kMax = uint64_t{1} << 39;
    // kMax is 2^39 bytes (512 GiB). Both checks together keep position_ + count from overflowing.
    if (position_ > kMax || count > kMax - position_) return 0;
    uint64_t end = position_ + count;
    if (end > capacity_) {
        // Growth example: capacity 0 and a 10-byte write give 1034 bytes. Capacity 4000 and end
        // 4100 give 6000, because 4000 + 2000 exceeds 4100 + 1024.
        uint64_t grown = end + kSlack;
        if (capacity_ + capacity_ / 2 > grown) grown = capacity_ + capacity_ / 2;  // few reallocations
        // realloc of a null buffer_ allocates a fresh one. On failure the old buffer and capacity
        // stay intact and the write reports 0.
        auto* p = static_cast<uint8_t*>(std::realloc(buffer_, static_cast<size_t>(grown)));
        if (!p) return 0;
        buffer_ = p;
        capacity_ = grown;
    }
    // A seek beyond the end leaves a gap: it holds zeros, not stale memory.
    if (position_ > size_) std::memset(buffer_ + size_, 0, static_cast<size_t>(position_ - size_));
    std::memcpy(buffer_ + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    if (position_ > size_) size_ = position_;
    return count;
}

int64_t CkuMemStream::Seek(int64_t offset, int origin) {
    switch (origin) {
        // A negative offset wraps to a huge position, from which reads and writes then transfer 0
        // bytes.
        case 0: position_ = static_cast<uint64_t>(offset); break;
        case 1:
            // size - |offset|, whichever sign the offset has
            position_ = offset <= 0 ? size_ + static_cast<uint64_t>(offset) : size_ - static_cast<uint64_t>(offset);
            break;
        case 2: position_ += static_cast<uint64_t>(offset); break;
        default: return -1;
    }
    // Unlike the file stream, the new position is returned.
    return static_cast<int64_t>(position_);
}

int CkuMemStream::Reset() {
    // Buffer and capacity are kept, so an owned buffer is reused without reallocating.
    position_ = 0;
    size_ = 0;
    return 0;
}

// ---- null stream ----------------------------------------------------------------------------

uint64_t CkuNullStream::Read(void* buffer, uint64_t count) {
    // Always reports the full count, so ReadExact on a null stream never throws.
    if (buffer && count) std::memset(buffer, 0, static_cast<size_t>(count));
    return count;
}

uint64_t CkuNullStream::Write(const void*, uint64_t count) {
    // Only the counter moves; writing through this stream measures how many bytes a serialisation
    // takes.
    position_ += count;
    return count;
}

// Returns the resulting position; an unknown origin gives -1 and leaves the position unchanged.
int64_t CkuNullStream::Seek(int64_t offset, int origin) {
    switch (origin) {
        case 0:
        case 2: position_ = static_cast<uint64_t>(offset); break;
        case 1: position_ += static_cast<uint64_t>(offset); break;
        default: return -1;
    }
    return static_cast<int64_t>(position_);
}

// ---- exact transfers and little-endian fields ----------------------------------------------

void ReadExact(CkuStream* stream, void* buffer, uint64_t count) {
    CheckStream(stream);
    // Any short count throws. A file stream may already have thrown the same exception itself at
    // end of file.
    if (stream->Read(buffer, count) != count) throw CkuIOException(CkuIOException::kReadBeyondEnd);
}

void WriteExact(CkuStream* stream, const void* buffer, uint64_t count) {
    CheckStream(stream);
    // A zero count calls nothing and cannot fail, even with a null buffer.
    if (count && stream->Write(buffer, count) != count) throw CkuIOException(CkuIOException::kReadBeyondEnd);
}

namespace {
template <class T>
T ReadLE(CkuStream* s) {
    uint8_t b[sizeof(T)];
    ReadExact(s, b, sizeof b);
    uint64_t v = 0;
    // The first byte is the least significant. For example, bytes 01 02 03 04 read as 0x04030201.
    for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t{b[i]} << (8 * i);
    return static_cast<T>(v);
}
template <class T>
void WriteLE(CkuStream* s, T value) {
    uint8_t b[sizeof(T)];
    uint64_t v = static_cast<uint64_t>(value);
    // The inverse of ReadLE: the lowest byte is stored first.
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    WriteExact(s, b, sizeof b);
}
}  // namespace

uint32_t ReadU32(CkuStream* s) { return ReadLE<uint32_t>(s); }
// The signed value travels as its 32-bit two's-complement pattern.
int32_t ReadI32(CkuStream* s) { return static_cast<int32_t>(ReadLE<uint32_t>(s)); }
uint64_t ReadU64(CkuStream* s) { return ReadLE<uint64_t>(s); }
uint8_t ReadU8(CkuStream* s) { return ReadLE<uint8_t>(s); }
double ReadF64(CkuStream* s) {
    uint64_t bits = ReadLE<uint64_t>(s);
    double d;
    // memcpy reinterprets the eight bytes as the double's bit pattern without breaking aliasing
    // rules.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
void WriteU32(CkuStream* s, uint32_t v) { WriteLE(s, v); }
void WriteI32(CkuStream* s, int32_t v) { WriteLE(s, static_cast<uint32_t>(v)); }
void WriteU64(CkuStream* s, uint64_t v) { WriteLE(s, v); }
void WriteU8(CkuStream* s, uint8_t v) { WriteLE(s, v); }
void WriteF64(CkuStream* s, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteLE(s, bits);
}

}  // namespace kuIO
