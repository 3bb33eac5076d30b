// The exception classes that travel inside the library. None crosses an export: the export frame
// (ExportFrame.h) catches them and turns them into one error report.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "VarnoZLC.h"

namespace zlbBase {

// Carries the report code beside its text; Translated reports the text with the code when it is
// non-empty, and the code alone otherwise.
class exception : public std::exception {
public:
    exception(int32_t code, std::string message) : code_(code), message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    int32_t code() const noexcept { return code_; }

private:
    int32_t code_;
    std::string message_;
};

class logic_error : public exception {
public:
    using exception::exception;
};

class runtime_error : public exception {
public:
    // Empty text, so under Translated it reports VARNO_E_FAIL by code alone.
    runtime_error() : exception(VARNO_E_FAIL, "") {}
};

class invalid_argument : public logic_error {
public:
    explicit invalid_argument(std::string message = "")
        : logic_error(VARNO_E_INVALIDARG, std::move(message)) {}
};

class argument_null : public invalid_argument {
public:
    argument_null() : invalid_argument("ptr") {}
};

class invalid_operation : public logic_error {
public:
    // Thrown by object_ptr's -> and * on an empty holder, and by make_object when the payload does
    // not start its storage.
    invalid_operation() : logic_error(VARNO_E_STATE, "empty shared_ptr") {}
};

class bad_alloc : public exception {
public:
    // Distinct from std::bad_alloc: Translated catches it as a zlbBase::exception and, because its
    // text is empty, still reports VARNO_E_OUTOFMEMORY by code alone.
    bad_alloc() : exception(VARNO_E_OUTOFMEMORY, "") {}
};

class bad_weak_ptr : public exception {
public:
    bad_weak_ptr() : exception(VARNO_E_EXPIRED, "shared object expired") {}
};

}  // namespace zlbBase

namespace Varno::Exceptions {

// A std::runtime_error, so Translated reports VARNO_E_FAIL with the what() text; the reason never
// enters that text and is read through reason().
class learn_error : public std::runtime_error {
public:
    learn_error() : std::runtime_error("Unable to learn a classifier") {}
    explicit learn_error(bool ensemble)
        : std::runtime_error(ensemble ? "Ensemble generation failed" : "Unable to learn a classifier") {}
    // With the reason a report can give (which class, which parameter).
    learn_error(bool ensemble, std::string reason) : learn_error(ensemble) { reason_ = std::move(reason); }
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string reason_;
};

}  // namespace Varno::Exceptions

namespace base2 {

// Not a zlbBase::exception, so Translated reports these as VARNO_E_FAIL with their text.
class dynload_exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class dynamic_load_error : public dynload_exception {
public:
    dynamic_load_error() : dynload_exception("shared library not loaded") {}
};

class dynamic_resolution_error : public dynload_exception {
public:
    // For "BytesPerPixel" the text reads "method 'BytesPerPixel' not found".
    explicit dynamic_resolution_error(const std::string& name)
        : dynload_exception("method '" + name + "' not found") {}
};

class io_error : public std::runtime_error {
public:
    explicit io_error(const std::string& library)
        : std::runtime_error("unable to load shared library " + library) {}
};

class character_conversion_error : public std::runtime_error {
public:
    // Thrown by Utf16ToNarrow on an unpaired surrogate; Translated passes its empty text to Fail,
    // so the report carries an empty message, not the code alone.
    character_conversion_error() : std::runtime_error("") {}
};

}  // namespace base2

namespace Varno::Texts {
// Texts of internal failures that callers may see in tests and reports.
inline constexpr const char* kPointerNotSet = "Pointer not set to an object";
inline constexpr const char* kIndexOutOfBounds = "Index out of bounds";
inline constexpr const char* kOutsideImage = "access outside the image";
}  // namespace Varno::Texts
