// Exports that store and load whole training sets: files, sizes and memory blocks.
#include <cstdio>
#include <string>

#include "VarnoZLC.h"
#include "base/Stream.h"
#include "frame/Text.h"
#include "platform/shared/ReplacingFile.h"
#include "teach/SetCopy.h"
#include "teach/TeachExport.h"
#include "teach/TeachingReader.h"

using namespace Varno::Teach;
using Varno::Frame::Export;
using Varno::Frame::Fail;
using Varno::Frame::FailCode;
using Varno::Frame::Handle;
using Varno::Frame::Quiet;

namespace {

// The one name both load exports give Export, so LoadVTSFile and LoadVTSFileW run under the same
// function name.
constexpr const char* kLoadFunction = "LoadVTSFile_native";
constexpr const char* kWriteFunction = "WriteVTSFile_native";
constexpr const char* kLoadFailed =
    "Unable to load the training set because file was not found or file format is invalid";
constexpr const char* kMemoryFailed = Varno::Frame::Messages::kStreamingFailed;
constexpr const char* kBufferTooSmall = Varno::Frame::Messages::kInsufficientMemory;

// Both load exports: the file is read whole into a new set that replaces *out only on success.
template <class C>
int32_t LoadFile(const C* path, VTS* out) {
    // The body answers 1 on success; the 0 and the {VARNO_E_FILE, kLoadFailed} pair are what this
    // export hands Export for the failure path.
    return Export(kLoadFunction, 0, {VARNO_E_FILE, kLoadFailed}, [&] {
        // A null or empty path is rejected before any file is opened, with its own message rather
        // than kLoadFailed.
        if (!path || !path[0]) Fail(VARNO_E_INVALIDARG, Varno::Frame::Messages::kBadFilename);
        if (!out) FailCode(VARNO_E_INVALIDARG);
        // The file is opened in binary mode, so the bytes reach the reader unchanged.
        std::FILE* f = kuIO::OpenFileOrFail(base2::PathArgument(path), "rb", kLoadFailed);
        kuIO::CkuFileStream stream(f);  // owns and closes the file
        // The file's size bounds every count and length read from it.
        if (std::fseek(f, 0, SEEK_END) != 0) Fail(VARNO_E_FILE, kLoadFailed);
        // A negative ftell is a failure. The seek back to the start is needed because the reader
        // begins at the stream's current position. For example, a 1200-byte file passes 1200 as
        // the bound.
        const long size = std::ftell(f);
        if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) Fail(VARNO_E_FILE, kLoadFailed);
        // *out is assigned only after this returns, so a read that throws leaves the caller's
        // handle as it was; release hands ownership to the caller.
        SetPtr set = ReadTrainingSet(&stream, static_cast<uint64_t>(size));
        *out = set.release();
        return 1;
    });
}

// All four write exports.
template <class C>
int32_t WriteFile(VTS set, const C* path, int32_t unicodeStrings) {
    return Export(kWriteFunction, 0, {VARNO_E_FILE, nullptr}, [&] {
        // Only a null path is checked here; an empty one goes on to the open.
        if (!path) Fail(VARNO_E_INVALIDARG, Varno::Frame::Messages::kBadFilename);
        auto& ts = Handle<CTeachingContext>(set);
        const std::string target = base2::PathArgument(path);
        // The previous file stays whole until the new one is complete on the disk.
        varnofiles::ReplacingFile replacing(target);
        // Both the target and replacing.Path() go to the open, so the stream writes where
        // ReplacingFile directs until Commit.
        std::FILE* f = kuIO::OpenFileOrFail(target, "wb", nullptr, replacing.Path());
        kuIO::CkuFileStream stream(f);
        // A set that fails to be stored keeps its modified flag.
        const uint32_t modified = ts.modified;
        // The nonzero-to-bool step means any nonzero unicodeStrings selects Unicode texts.
        ts.Write(&stream, unicodeStrings != 0);
        // The || stops at a failed Close, so Commit is not called and the old file is kept.
        if (!stream.Close() || !replacing.Commit()) {
            // Write may have changed the flag; a failed store puts back the value from before.
            ts.modified = modified;
            FailCode(VARNO_E_FILE);
        }
        return 1;
    });
}

}  // namespace

extern "C" {

int32_t LoadVTSFile(const char* path, VTS* out) { return LoadFile(path, out); }
int32_t LoadVTSFileW(const char16_t* path, VTS* out) { return LoadFile(path, out); }
// Both plain write exports always pass 1; only the Ex forms let the caller choose.
int32_t WriteVTSFile(VTS set, const char* path) { return WriteFile(set, path, 1); }
int32_t WriteVTSFileW(VTS set, const char16_t* path) { return WriteFile(set, path, 1); }
int32_t WriteVTSFileEx(VTS set, const char* path, int32_t unicodeStrings) {
    return WriteFile(set, path, unicodeStrings);
}
int32_t WriteVTSFileExW(VTS set, const char16_t* path, int32_t unicodeStrings) {
    return WriteFile(set, path, unicodeStrings);
}

int64_t GetVTSSize(VTS set) {
    // The size comes from counting a write, which leaves the modified flag unchanged; -1 is the
    // answer on failure.
    return Export<int64_t>("GetVTSSize", -1, {VARNO_E_FAIL, kMemoryFailed},
                           [&] { return static_cast<int64_t>(MemoryFormSize(Handle<CTeachingContext>(set))); });
}

int32_t VTSToMemory(VTS set, void* buffer, int64_t size) {
    return Export("VTSToMemory", 0, {VARNO_E_FAIL, kMemoryFailed}, [&] {
        auto& ts = Handle<CTeachingContext>(set);
        if (!buffer) FailCode(VARNO_E_INVALIDARG);
        const uint64_t needed = MemoryFormSize(ts);
        // A negative size or one under the needed count fails before anything is written. For
        // example, needed 4096 with size 4000 gives VARNO_E_BUFFER.
        if (size < 0 || static_cast<uint64_t>(size) < needed) Fail(VARNO_E_BUFFER, kBufferTooSmall);
        // Exactly the needed bytes are written, and true clears the modified flag as a store does.
        WriteMemoryForm(ts, buffer, needed, true);
        return 1;
    });
}

int32_t MemoryToVTS(const void* buffer, int64_t size, VTS* out) {
    return Export("MemoryToVTS", 0, {VARNO_E_FAIL, kMemoryFailed}, [&] {
        // A size of 0 or less is rejected along with null pointers, so ReadMemoryForm always gets
        // a positive length.
        if (!buffer || size <= 0 || !out) FailCode(VARNO_E_INVALIDARG);
        SetPtr set = ReadMemoryForm(buffer, static_cast<uint64_t>(size));
        *out = set.release();
        return 1;
    });
}

}  // extern "C"
