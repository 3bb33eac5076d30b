// The stream exception: facility 1 ("CkuBase"), sub-facility 5 ("kuIO").
// Number 1: read beyond the end of a stream; number 2: a stream could not be opened.
#pragma once

#include "base/Errors.h"

namespace kuIO {

class CkuIOException : public kuErrors::CkuHRESULTException {
public:
    static constexpr int32_t kReadBeyondEnd = 1;
    static constexpr int32_t kOpenFailed = 2;

    explicit CkuIOException(int32_t number, const char* file = nullptr, int line = 0)
        : CkuHRESULTException(ForceFacility(number), file, line) {}
    const char* FacilityName() const override { return "CkuBase"; }
    const char* SubFacilityName() const override { return "kuIO"; }

    static int32_t ForceFacility(int32_t number) {
        return static_cast<int32_t>((static_cast<uint32_t>(number) & ~0x01FFF000u) | 0x00105000u);
    }
};

}  // namespace kuIO
