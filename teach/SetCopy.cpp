/*
 * Turns a set into its memory form and back. A null stream measures the size, a memory stream
 * fills a caller's block, and reading that block builds a new set. Copying runs all three in order
 * on a block of exactly the measured size, and each write except a clearing store puts the
 * modified flag back.
 */
#include "teach/SetCopy.h"

#include <vector>

#include "base/Stream.h"
#include "teach/TeachingReader.h"

namespace Varno::Teach {

namespace {

// Writes the set and puts its modified flag back: for writes that are not a store.
void WriteKeepingFlag(CTeachingContext& set, kuIO::CkuStream* stream) {
    // The flag is saved because Write may change it, and it is restored on both the normal and the
    // throwing path.
    const uint32_t modified = set.modified;
    try {
        set.Write(stream, true);
    } catch (...) {
        set.modified = modified;
        throw;
    }
    set.modified = modified;
}

}  // namespace

uint64_t MemoryFormSize(CTeachingContext& set) {
    // The null stream only counts, so its final position is the byte count.
    kuIO::CkuNullStream counter;
    WriteKeepingFlag(set, &counter);
    return counter.Position();
}

void WriteMemoryForm(CTeachingContext& set, void* buffer, uint64_t capacity, bool clearModified) {
    kuIO::CkuMemStream stream(buffer, capacity);
    if (clearModified)
        set.Write(&stream, true);
    else
        WriteKeepingFlag(set, &stream);
}

SetPtr ReadMemoryForm(const void* buffer, uint64_t size) {
    kuIO::CkuMemStream stream(buffer, size, true);
    return ReadTrainingSet(&stream, size);
}

SetPtr CopySet(CTeachingContext& set) {
    const uint64_t size = MemoryFormSize(set);
    // The block holds exactly the counted bytes. false keeps the source's flag, so copying does
    // not mark the source as stored.
    std::vector<uint8_t> block(static_cast<size_t>(size));
    WriteMemoryForm(set, block.data(), size, false);
    return ReadMemoryForm(block.data(), size);
}

}  // namespace Varno::Teach
