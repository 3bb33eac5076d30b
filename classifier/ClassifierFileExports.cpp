// Classifier files: LoadCLFFile / WriteCLFFile and their W and Ex twins. Every twin hands its path to
// one routine that reports under its own name ("LoadCLFFile_native", "WriteCLFFile_native").
// Narrow paths are read as narrow text and converted to UTF-16 first, like every other narrow text.
#include <string>

#include "frame/Text.h"
#include "classifier/ClassifierExportSupport.h"
#include "platform/shared/ReplacingFile.h"

using namespace Varno::Classifier;
using Varno::Frame::Fail;
using Varno::Frame::FailCode;

namespace {

// A path given either as narrow text or as UTF-16 (exactly one of them is used).
struct PathArgument {
    const char* narrow = nullptr;
    const char16_t* wide = nullptr;
    bool isWide = false;

    bool IsNull() const { return isWide ? wide == nullptr : narrow == nullptr; }
    std::u16string Text() const { return isWide ? base2::WideToUtf16(wide) : base2::NarrowToUtf16(narrow); }
};

PathArgument Narrow(const char* p) { return {p, nullptr, false}; }
PathArgument Wide(const char16_t* p) { return {nullptr, p, true}; }

// The file system takes UTF-8 names; a UTF-16 name that cannot be converted fails here.
std::string FileSystemPath(const std::u16string& path) { return base2::Utf16ToNarrow(path); }

int32_t LoadNative(const PathArgument& path, CLF* classifierOut) noexcept {
    return Varno::Frame::Export(
        "LoadCLFFile_native", int32_t{0}, {VARNO_E_FILE, Texts::kLoadFailed}, [&] {
            if (path.IsNull()) Varno::Frame::Quiet();
            const std::u16string text = path.Text();
            if (text.empty()) Fail(VARNO_E_INVALIDARG, Texts::kBadFilename);
            CLF& out = Out(classifierOut);
            kuIO::CkuFileStream file(FileSystemPath(text).c_str(), "rb");
            const uint32_t version = kuIO::ReadU32(&file);
            if (version > kCurrentContainer) Fail(VARNO_E_FILE, Texts::kUnknownVersion);
            ClassifierPtr classifier = ClassifierFromStream(file, version == kLegacyContainer);
            out = classifier.release();
            return int32_t{1};
        });
}

int32_t WriteNative(CLF handle, const PathArgument& path, uint32_t encoding) noexcept {
    // Any failure once the file is being opened is reported by code alone.
    return Varno::Frame::Export("WriteCLFFile_native", int32_t{0}, {VARNO_E_FILE, nullptr}, [&] {
        if (path.IsNull()) Varno::Frame::Quiet();
        const CVarnoClassifier& classifier = Varno::Frame::Handle<CVarnoClassifier>(handle);
        const std::u16string text = path.Text();
        if (text.empty()) Fail(VARNO_E_INVALIDARG, Texts::kBadFilename);
        // The previous file stays whole until the new one is complete on the disk.
        varnofiles::ReplacingFile replacing(FileSystemPath(text));
        kuIO::CkuFileStream file(replacing.Path(), "wb");
        WriteContainer(file, classifier, encoding);
        // A write that only fails when the buffer is flushed is still a failed write.
        if (!file.Close() || !replacing.Commit()) FailCode(VARNO_E_FILE);
        return int32_t{1};
    });
}

}  // namespace

extern "C" {

int32_t LoadCLFFile(const char* path, CLF* classifierOut) { return LoadNative(Narrow(path), classifierOut); }
int32_t LoadCLFFileW(const char16_t* path, CLF* classifierOut) { return LoadNative(Wide(path), classifierOut); }

int32_t WriteCLFFile(CLF classifier, const char* path) {
    return WriteNative(classifier, Narrow(path), kUtf8Strings);
}
int32_t WriteCLFFileW(CLF classifier, const char16_t* path) {
    return WriteNative(classifier, Wide(path), kUtf8Strings);
}
int32_t WriteCLFFileEx(CLF classifier, const char* path, uint32_t encoding) {
    return WriteNative(classifier, Narrow(path), encoding);
}
int32_t WriteCLFFileExW(CLF classifier, const char16_t* path, uint32_t encoding) {
    return WriteNative(classifier, Wide(path), encoding);
}

}  // extern "C"
