// The training-set checks: places where a model correlates with an image at or above a threshold
// while no instance explains the hit.
#pragma once

#include "results/SearchResultList.h"
#include "teach/TeachingContext.h"

namespace Varno::Teach {

struct CheckParameters {
    double threshold = 0.0;
    int32_t density = 1000;
    VTSCheckCallback callback = nullptr;
    void* userData = nullptr;
};

using ResultListPtr = zlbBase::object_ptr<Results::CSearchResultList>;

// Each returns the list when the check ran (the last correlation succeeded), else an empty holder.
ResultListPtr ConsistencyCheck(CTeachingContext& set, const CheckParameters& p);
ResultListPtr ImageCheck(CTeachingContext& set, CTeachingImage& image, const CheckParameters& p);
ResultListPtr ModelCheck(CTeachingContext& set, CTeachingModel& model, const CheckParameters& p);
ResultListPtr ModelImageCheck(CTeachingContext& set, CTeachingModel& model, CTeachingImage& image,
                              const CheckParameters& p);

}  // namespace Varno::Teach
