// The one frame of every export: handle check, argument failures, a catch-all, one report.
//
//     int32_t NumVTSImages(VTS set) {
//         return Varno::Frame::Export("NumVTSImages", -1, {VARNO_E_INVALIDARG, nullptr}, [&] {
//             auto& ts = Varno::Frame::Handle<Varno::Teach::CTeachingContext>(set);
//             return static_cast<int32_t>(ts.images.size());
//         });
//     }
//
// Inside the body:
//  - Handle<T>(h) returns the object or fails with the type's handle message (VARNO_E_INVALIDARG).
//  - Fail(code, message) / FailCode(code) end the call with that report; the export returns its
//    neutral value. A report under another function name: Fail(code, message, name).
//  - Quiet() ends the call with the neutral value and no report.
//  - Any other exception ends the call with the export's fixed report (the third argument:
//    {code, message}, message null = the image library's text for the code).
// Outputs are written by the body at its end, after everything that can fail.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <type_traits>

#include "VarnoZLC.h"
#include "ZLCImg.h"
#include "frame/Object.h"
#include "frame/ObjectTypes.h"

namespace Varno::Frame {

// The report an export makes when an unexpected exception reaches its frame.
struct FixedReport {
    int32_t code;
    const char* message;  // null: ReportErrorCode
};

// A failure whose report is already decided.
class export_failure : public std::exception {
public:
    export_failure(int32_t code, const char* message, const char* function)
        : code_(code), hasMessage_(message != nullptr), message_(message ? message : ""),
          function_(function ? function : "") {}
    const char* what() const noexcept override { return message_.c_str(); }
    int32_t code() const noexcept { return code_; }
    bool has_message() const noexcept { return hasMessage_; }
    const std::string& function() const noexcept { return function_; }

private:
    int32_t code_;
    bool hasMessage_;
    std::string message_;
    std::string function_;  // empty: the export's own name
};

// A failure without a report.
class quiet_failure : public std::exception {};

[[noreturn]] inline void Fail(int32_t code, const char* message, const char* function = nullptr) {
    throw export_failure(code, message, function);
}
[[noreturn]] inline void FailCode(int32_t code, const char* function = nullptr) {
    throw export_failure(code, nullptr, function);
}
[[noreturn]] inline void Quiet() { throw quiet_failure(); }

// Makes one report in the calling thread's last error.
void Report(int32_t code, const char* message, const char* function) noexcept;

// The object behind a handle of type T, or a failure with the type's handle message.
template <class T>
T& Handle(void* handle) {
    T* p = zlbBase::query_object<T>(handle);
    if (!p) Fail(VARNO_E_INVALIDARG, HandleMessage(T::kObjectType));
    return *p;
}

// Runs an export body under the frame. Never throws.
template <class R, class Body>
R Export(const char* function, R neutral, FixedReport onException, Body&& body) noexcept {
    try {
        if constexpr (std::is_void_v<R>) {
            body();
        } else {
            return static_cast<R>(body());
        }
    } catch (const export_failure& f) {
        const char* name = f.function().empty() ? function : f.function().c_str();
        Report(f.code(), f.has_message() ? f.what() : nullptr, name);
    } catch (const quiet_failure&) {
    } catch (...) {
        Report(onException.code, onException.message, function);
    }
    if constexpr (!std::is_void_v<R>) return neutral;
}

}  // namespace Varno::Frame
