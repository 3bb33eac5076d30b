// Classifiers in caller-supplied memory blocks: GetCLFSize, CLFToMemory, MemoryToCLF, and IsOldCLF.
// A block holds the same bytes as a classifier file; texts are always written as UTF-8.
#include <algorithm>

#include "classifier/ClassifierExportSupport.h"

using namespace Varno::Classifier;
using Varno::Frame::Fail;
using Varno::Frame::FailCode;

extern "C" {

int64_t GetCLFSize(CLF classifier) {
    return OnClassifier("GetCLFSize", classifier, int64_t{-1}, [&](const CVarnoClassifier& c) {
        return ContainerSize(c, kUtf8Strings);
    });
}

int32_t CLFToMemory(CLF classifier, void* buffer, size_t bufferSize) {
    return Varno::Frame::Export("CLFToMemory", int32_t{0}, {VARNO_E_FAIL, Texts::kStreamingFailed}, [&] {
        const CVarnoClassifier& c = Varno::Frame::Handle<CVarnoClassifier>(classifier);
        if (!buffer) FailCode(VARNO_E_INVALIDARG);
        if (bufferSize < static_cast<uint64_t>(ContainerSize(c, kUtf8Strings)))
            Fail(VARNO_E_BUFFER, Texts::kInsufficientMemory);
        kuIO::CkuMemStream stream(buffer, bufferSize);
        WriteContainer(stream, c, kUtf8Strings);
        return int32_t{1};
    });
}

int32_t MemoryToCLF(const void* buffer, int32_t bufferSize, CLF* classifierOut) {
    return Varno::Frame::Export("MemoryToCLF", int32_t{0}, {VARNO_E_FAIL, Texts::kStreamingFailed}, [&] {
        if (!buffer || bufferSize < 1) FailCode(VARNO_E_INVALIDARG);
        CLF& out = Out(classifierOut);
        kuIO::CkuMemStream stream(buffer, static_cast<uint64_t>(bufferSize), true);
        // The version word is skipped unread: a block always holds a current body.
        stream.Seek(std::min<int64_t>(bufferSize, 4), 0);
        ClassifierPtr c = ClassifierFromStream(stream, false);
        out = c.release();
        return int32_t{1};
    });
}

int32_t IsOldCLF(CLF classifier) {
    return OnClassifier("IsOldCLF", classifier, int32_t{0},
                        [](const CVarnoClassifier& c) { return c.isOld ? int32_t{1} : int32_t{0}; });
}

}  // extern "C"
