// The reading layer may use the public headers only.
#include "varno/search.h"
#include "frame/Object.h"
