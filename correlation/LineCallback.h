// The caller's per-line callback of a correlation scan: callback(context, linesLeft); a return of
// 0 stops the scan.
#pragma once

#include <cstdint>

namespace Varno::Correlation {

using LineCallbackFunction = int32_t (*)(void* context, int32_t linesLeft);

class CLineCallback {
public:
    static constexpr bool kPresent = true;
    CLineCallback(LineCallbackFunction function, void* context) : function_(function), context_(context) {}
    bool operator()(int32_t linesLeft) const { return function_(context_, linesLeft) != 0; }

private:
    LineCallbackFunction function_;
    void* context_;
};

}  // namespace Varno::Correlation
