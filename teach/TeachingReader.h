// Reading a training set from its byte stream (file or memory form).
#pragma once

#include <cstdint>

#include "base/Stream.h"
#include "teach/TeachingContext.h"

namespace Varno::Teach {

// Reads one training-set record from the stream's current position. streamSize is the number of
// bytes the stream holds from its start (file size or block size): counts and lengths are checked
// against what is left before anything is reserved. Throws on any fault (unexpected identifier,
// short stream, bad instance reference, undecodable image, broken links); nothing half-read
// escapes.
SetPtr ReadTrainingSet(kuIO::CkuStream* stream, uint64_t streamSize);

}  // namespace Varno::Teach
