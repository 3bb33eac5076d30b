// The three image-library functions that are looked up by name at run time. The image library is
// loaded once, on first use, by a function-local static loader; a failed load is not reported then.
// A call without the library throws base2::dynamic_load_error; a missing name throws
// base2::dynamic_resolution_error.
#pragma once

#include <cstdint>

#include "ZLCImg.h"

namespace zlbBase::CircularDependency {

int32_t BytesPerPixel(int32_t dataType);
void InitCoordinateMap(ZLCCoordinateMap* map);
int32_t BoundingRectangle(const ZLCArea* area, const ZLCCoordinateMap* map, double* box);

}  // namespace zlbBase::CircularDependency
