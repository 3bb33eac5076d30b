/*
 * Sends a report with text to ReportError, and one without text to ReportErrorCode.
 */
#include "frame/ExportFrame.h"

namespace Varno::Frame {

void Report(int32_t code, const char* message, const char* function) noexcept {
    if (message)
        ::ReportError(code, message, function);
    else
        ::ReportErrorCode(code, function);
}

}  // namespace Varno::Frame
