/*
 * Checks record counts read from a classifier body against the bytes a memory or file stream still
 * holds, and refuses impossible counts through FailFormat.
 */
#include "classifier/BodyFormat.h"

namespace Varno::Search::Body {

uint64_t RemainingBytes(kuIO::CkuStream* s) {
    if (auto* mem = dynamic_cast<kuIO::CkuMemStream*>(s)) {
        uint64_t pos = mem->Position();
        return pos < mem->Size() ? mem->Size() - pos : 0;
    }
    if (auto* file = dynamic_cast<kuIO::CkuFileStream*>(s)) return file->Remaining();
    return UINT64_MAX;
}

uint64_t CheckedCount(kuIO::CkuStream* s, int32_t count, uint64_t minRecordBytes) {
    if (count < 0) FailFormat();
    uint64_t n = static_cast<uint64_t>(count);
    uint64_t remaining = RemainingBytes(s);
    // Dividing instead of multiplying cannot overflow: with 100 bytes left and 32-byte records, at
    // most 3 records are allowed.
    if (remaining != UINT64_MAX && n > remaining / minRecordBytes) FailFormat();
    return n;
}

}  // namespace Varno::Search::Body
