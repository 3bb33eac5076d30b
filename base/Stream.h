// Byte streams: a file stream, a memory stream over a growable or a caller's buffer, and a null
// stream that only counts (used to compute serialised sizes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <cstddef>

namespace kuIO {

class CkuStream {
public:
    virtual ~CkuStream() = default;
    // Returns the number of bytes read.
    virtual uint64_t Read(void* buffer, uint64_t count) = 0;
    // Returns the number of bytes written.
    virtual uint64_t Write(const void* buffer, uint64_t count) = 0;
    // origin 0 = from the beginning, 1 = from the end, 2 = from the current position.
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    uint64_t Position() const { return position_; }

protected:
    uint64_t position_ = 0;
};

// Over a runtime file handle it owns (closed by the destructor). Reading past the end throws
// CkuIOException(1). Seek moves the file and returns 0; the counter counts bytes transferred.
// Opens a file for an export, or fails the export with VARNO_E_FILE and a message that starts with
// the fixed text (null: the code's own text) and names the path and the system's reason. openPath,
// when given, is the file actually opened (a temporary one standing in for the path named).
std::FILE* OpenFileOrFail(const std::string& utf8Path, const char* mode, const char* fixedText,
                          const char* openPath = nullptr);

class CkuFileStream : public CkuStream {
public:
    explicit CkuFileStream(std::FILE* file) : file_(file) {}
    // Opens a path ("rb" / "wb"); throws CkuIOException(2) when it cannot.
    CkuFileStream(const char* utf8Path, const char* mode);
    ~CkuFileStream() override;
    CkuFileStream(const CkuFileStream&) = delete;
    CkuFileStream& operator=(const CkuFileStream&) = delete;
    uint64_t Read(void* buffer, uint64_t count) override;
    uint64_t Write(const void* buffer, uint64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    // Flushes and closes; false when a buffered write failed.
    bool Close();
    // Bytes from the position to the end of a regular file; UINT64_MAX when that is not known.
    uint64_t Remaining() const;

private:
    std::FILE* file_;
};

// Over an owned, growable buffer (default) or a caller's buffer of fixed capacity. A read or write
// whose position lies beyond the size / capacity transfers 0 bytes; size arithmetic never wraps.
// An owned buffer grows to position + count + 1024 bytes, or by half its capacity when that is more;
// a gap left by a seek beyond the end reads back as zeros. Read(count 2^64-1) returns 0.
// Caller's data opened read-only is never written (writes transfer 0 bytes).
class CkuMemStream : public CkuStream {
public:
    CkuMemStream();                                     // owned, growable, empty
    CkuMemStream(void* buffer, uint64_t capacity);      // caller's buffer to write into (size 0)
    CkuMemStream(const void* buffer, uint64_t size, bool readOnly);  // caller's data to read
    ~CkuMemStream() override;
    CkuMemStream(const CkuMemStream&) = delete;
    CkuMemStream& operator=(const CkuMemStream&) = delete;
    uint64_t Read(void* buffer, uint64_t count) override;
    uint64_t Write(const void* buffer, uint64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    virtual int Reset();
    const uint8_t* Data() const { return buffer_; }
    uint64_t Size() const { return size_; }
    uint64_t Capacity() const { return capacity_; }

private:
    uint8_t* buffer_ = nullptr;
    uint64_t size_ = 0;
    uint64_t capacity_ = 0;
    bool owns_ = true;
    bool readOnly_ = false;
};

// Counts written bytes and stores nothing; reads deliver zeros.
class CkuNullStream : public CkuStream {
public:
    uint64_t Read(void* buffer, uint64_t count) override;
    uint64_t Write(const void* buffer, uint64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
};

// Exact transfers for the file formats: a short read or write throws CkuIOException(1).
void ReadExact(CkuStream* stream, void* buffer, uint64_t count);
void WriteExact(CkuStream* stream, const void* buffer, uint64_t count);

// Little-endian fields.
uint32_t ReadU32(CkuStream* s);
int32_t ReadI32(CkuStream* s);
uint64_t ReadU64(CkuStream* s);
double ReadF64(CkuStream* s);
uint8_t ReadU8(CkuStream* s);
void WriteU32(CkuStream* s, uint32_t v);
void WriteI32(CkuStream* s, int32_t v);
void WriteU64(CkuStream* s, uint64_t v);
void WriteF64(CkuStream* s, double v);
void WriteU8(CkuStream* s, uint8_t v);

}  // namespace kuIO
