// A back-edge: the frame reaching up into the searches.
#include "search/SearchOperations.h"
