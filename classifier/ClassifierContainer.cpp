// The container around a classifier body, shared by the file and memory exports and the copies.
#include "classifier/ClassifierExportSupport.h"

#include "base/Lock.h"

namespace Varno::Classifier {

ClassifierPtr ClassifierFromStream(kuIO::CkuStream& stream, bool legacy) {
    return zlbBase::make_object<CVarnoClassifier>(&stream, legacy);
}

int64_t ContainerSize(const CVarnoClassifier& classifier, uint32_t stringEncoding) {
    kuIO::CkuNullStream counter;
    WriteContainer(counter, classifier, stringEncoding);
    return static_cast<int64_t>(counter.Position());
}

void WriteContainer(kuIO::CkuStream& stream, const CVarnoClassifier& classifier, uint32_t stringEncoding) {
    // A search moves the current frame of the features; writing waits until it is done.
    kuThreads::CAutoLock lock(const_cast<CVarnoClassifier*>(&classifier));
    kuIO::WriteU32(&stream, kCurrentContainer);
    classifier.Write(&stream, stringEncoding);
}

}  // namespace Varno::Classifier
