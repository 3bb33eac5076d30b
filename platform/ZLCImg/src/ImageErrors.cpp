// The calling thread's last error and the library's texts for its codes.
#include <string>

#include "ImageInternal.h"

namespace {

// Code 0 means no error; it is the state after ClearLastError and at a thread's start.
struct LastError {
    int32_t code = 0;
    std::string message;
    std::string function;
};

// Each thread sees only its own record. The getters return pointers into this thread's strings,
// which stay usable until the same thread reports or clears again.
LastError& ThreadLastError() {
    thread_local LastError e;
    return e;
}

}  // namespace

extern "C" {

void ReportError(int32_t code, const char* message, const char* functionName) {
    // Null texts become empty strings. Assigning them can throw bad_alloc, which the handler below
    // absorbs.
    try {
        LastError& e = ThreadLastError();
        e.code = code;
        e.message = message ? message : "";
        e.function = functionName ? functionName : "";
    } catch (...) {
        // No memory for the texts: keep at least the code.
        LastError& e = ThreadLastError();
        e.code = code;
        e.message.clear();
        e.function.clear();
    }
}

void ReportErrorCode(int32_t code, const char* functionName) {
    ReportError(code, ErrorCodeText(code), functionName);
}

const char* ErrorCodeText(int32_t code) {
    // Codes are compared as unsigned values against the constants cast the same way. Any code not
    // listed gives "Unknown error".
    switch (static_cast<uint32_t>(code)) {
        case 0: return "";
        case static_cast<uint32_t>(ZLC_E_FAIL): return "Unspecified failure";
        case static_cast<uint32_t>(ZLC_E_INVALIDARG): return "Invalid argument or index out of range";
        case static_cast<uint32_t>(ZLC_E_FILE): return "File not found, unreadable or of an unknown format";
        case static_cast<uint32_t>(ZLC_E_OUTOFMEMORY): return "Not enough memory";
        case static_cast<uint32_t>(ZLC_E_PLANE): return "Plane index outside the image's planes";
        case static_cast<uint32_t>(ZLC_E_NOTIMAGE): return "The handle is not an image";
        case static_cast<uint32_t>(ZLC_E_EXPIRED): return "Shared object expired";
        case static_cast<uint32_t>(ZLC_E_STATE): return "Operation impossible in this state";
        case static_cast<uint32_t>(ZLC_E_NOT8BIT): return "The image is not 8 bits per pixel";
        case static_cast<uint32_t>(ZLC_E_FORMAT): return "Corrupt or truncated data";
        case static_cast<uint32_t>(ZLC_E_BUFFER): return "The buffer is smaller than the size needed";
        case static_cast<uint32_t>(VUV_E_NOINTERFACE): return "No such interface";
        default: return "Unknown error";
    }
}

int32_t GetLastErrorCode(void) { return ThreadLastError().code; }
const char* GetLastErrorMessage(void) { return ThreadLastError().message.c_str(); }
const char* GetLastErrorFunction(void) { return ThreadLastError().function.c_str(); }

void ClearLastError(void) {
    LastError& e = ThreadLastError();
    e.code = 0;
    e.message.clear();
    e.function.clear();
}

}  // extern "C"

namespace zlcimg {

// This must be called inside a catch handler, since the bare throw rethrows the exception being
// handled. A Failure without a message gets its code's standard text. bad_alloc becomes out of
// memory, and anything else becomes ZLC_E_FAIL.
void ReportCurrentException(const char* functionName) noexcept {
    try {
        throw;
    } catch (const Failure& f) {
        if (f.message) ReportError(f.code, f.message, functionName);
        else ReportErrorCode(f.code, functionName);
    } catch (const std::bad_alloc&) {
        ReportErrorCode(ZLC_E_OUTOFMEMORY, functionName);
    } catch (...) {
        ReportErrorCode(ZLC_E_FAIL, functionName);
    }
}

}  // namespace zlcimg
