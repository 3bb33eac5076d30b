// A folder that the layer list does not know.
#include "frame/Object.h"
