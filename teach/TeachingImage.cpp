/*
 * Gives an image a weak link to its set at construction and writes its instance count, one
 * reference per instance through the set, then its serialised image.
 */
#include "teach/TeachingImage.h"

#include "teach/TeachingContext.h"

namespace Varno::Teach {

CTeachingImage::CTeachingImage(CTeachingContext* set) : trainingSet(set) {
    setLink_.reset(set ? set->self_handle() : nullptr);
}

void CTeachingImage::Write(kuIO::CkuStream* stream) {
    kuIO::WriteU32(stream, static_cast<uint32_t>(instances.size()));
    for (const InstancePtr& instance : instances) trainingSet->WriteInstanceRef(stream, instance);
    WriteImageBlock(stream, image.get());
}

}  // namespace Varno::Teach
