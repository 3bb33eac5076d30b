// Geometric transforms of training material: a whole set copied and transformed, and a model's
// reference point moved to its model image's origin. (The transformed copy of one image is the
// set's TransformImage.)
#pragma once

#include "teach/TeachingContext.h"

namespace Varno::Teach {

// A transformed copy of the set; an empty holder when an image or a model could not be
// transformed (the partial copy is released). The source is not changed.
SetPtr TransformSet(CTeachingContext& set, const ZLCMatrix& matrix);
// Makes the model image's origin (rounded) the model's reference point and moves the instances.
void TranslateModelOrigin(CTeachingModel& model);

}  // namespace Varno::Teach
