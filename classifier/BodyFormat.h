// Small helpers shared by the readers and writers of the classifier body.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "base/Stream.h"

namespace Varno::Search::Body {

inline constexpr const char* kInvalidFormat =
    "Unable to load the classifier because file was not found or file format is invalid";
inline constexpr const char* kBadDescriptorVersion = "Unrecognized descriptor version during load";

// A bool word: written 0xFFFFFFFF for true and 0 for false, read as true when nonzero.
inline bool ReadBool(kuIO::CkuStream* s) { return kuIO::ReadU32(s) != 0; }
inline void WriteBool(kuIO::CkuStream* s, bool v) { kuIO::WriteU32(s, v ? 0xFFFFFFFFu : 0u); }

[[noreturn]] inline void FailFormat() { throw std::runtime_error(kInvalidFormat); }

// Bytes the stream can still deliver, when it can tell (memory streams); UINT64_MAX otherwise.
uint64_t RemainingBytes(kuIO::CkuStream* s);

// A record count read from the stream: refused when negative or when count records of at least
// minRecordBytes each cannot fit in what the stream still holds.
uint64_t CheckedCount(kuIO::CkuStream* s, int32_t count, uint64_t minRecordBytes);

}  // namespace Varno::Search::Body
