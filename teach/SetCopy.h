// The memory form of a training set: its size, writing it into a block, reading it back, and a
// whole copy made through it.
#pragma once

#include <cstdint>

#include "teach/TeachingContext.h"

namespace Varno::Teach {

// Bytes of the memory form (texts as UTF-8). Counting leaves the set's modified flag alone.
uint64_t MemoryFormSize(CTeachingContext& set);
// Writes the memory form into a block of at least `capacity` bytes; a short write throws.
// clearModified: a store (VTSToMemory) clears the flag; an internal copy leaves it.
void WriteMemoryForm(CTeachingContext& set, void* buffer, uint64_t capacity, bool clearModified);
// A new set read from a block.
SetPtr ReadMemoryForm(const void* buffer, uint64_t size);
// A new set with the same content (through the memory form); the source is not changed.
SetPtr CopySet(CTeachingContext& set);

}  // namespace Varno::Teach
