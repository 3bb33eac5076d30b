// Classifier files: LoadCLFFile / WriteCLFFile and their W and Ex twins. Every twin hands its path to
// one routine that reports under its own name ("LoadCLFFile_native", "WriteCLFFile_native").
// Paths go through the one text-argument conversion of every narrow/UTF-16 twin.
#include <string>

#include "frame/Text.h"
#include "classifier/ClassifierExportSupport.h"
#include "platform/shared/ReplacingFile.h"

using namespace Varno::Classifier;
using Varno::Frame::Fail;
using Varno::Frame::FailCode;

namespace {

// A path names no file when it is null or empty.
template <class Char>
void RequirePath(const Char* path) {
    if (!path || !path[0]) Fail(VARNO_E_INVALIDARG, Texts::kBadFilename);
}

template <class Char>
int32_t LoadNative(const Char* path, CLF* classifierOut) noexcept {
    return Varno::Frame::Export(
        "LoadCLFFile_native", int32_t{0}, {VARNO_E_FILE, Texts::kLoadFailed}, [&] {
            RequirePath(path);
            CLF& out = Out(classifierOut);
            kuIO::CkuFileStream file(kuIO::OpenFileOrFail(base2::PathArgument(path), "rb", Texts::kLoadFailed));
            const uint32_t version = kuIO::ReadU32(&file);
            if (version > kCurrentContainer) Fail(VARNO_E_FILE, Texts::kUnknownVersion);
            ClassifierPtr classifier = ClassifierFromStream(file, version == kLegacyContainer);
            out = classifier.release();
            return int32_t{1};
        });
}

template <class Char>
int32_t WriteNative(CLF handle, const Char* path, uint32_t encoding) noexcept {
    // A file that cannot be opened names its path; any later failure is reported by code alone.
    return Varno::Frame::Export("WriteCLFFile_native", int32_t{0}, {VARNO_E_FILE, nullptr}, [&] {
        // A null path is looked at before the handle, an empty one after it.
        if (!path) Fail(VARNO_E_INVALIDARG, Texts::kBadFilename);
        const CVarnoClassifier& classifier = Varno::Frame::Handle<CVarnoClassifier>(handle);
        RequirePath(path);
        const std::string target = base2::PathArgument(path);
        // The previous file stays whole until the new one is complete on the disk.
        varnofiles::ReplacingFile replacing(target);
        kuIO::CkuFileStream file(kuIO::OpenFileOrFail(target, "wb", nullptr, replacing.Path()));
        WriteContainer(file, classifier, encoding);
        // A write that only fails when the buffer is flushed is still a failed write.
        if (!file.Close() || !replacing.Commit()) FailCode(VARNO_E_FILE);
        return int32_t{1};
    });
}

}  // namespace

extern "C" {

int32_t LoadCLFFile(const char* path, CLF* classifierOut) { return LoadNative(path, classifierOut); }
int32_t LoadCLFFileW(const char16_t* path, CLF* classifierOut) { return LoadNative(path, classifierOut); }

int32_t WriteCLFFile(CLF classifier, const char* path) {
    return WriteNative(classifier, path, kUtf8Strings);
}
int32_t WriteCLFFileW(CLF classifier, const char16_t* path) {
    return WriteNative(classifier, path, kUtf8Strings);
}
int32_t WriteCLFFileEx(CLF classifier, const char* path, uint32_t encoding) {
    return WriteNative(classifier, path, encoding);
}
int32_t WriteCLFFileExW(CLF classifier, const char16_t* path, uint32_t encoding) {
    return WriteNative(classifier, path, encoding);
}

}  // extern "C"
