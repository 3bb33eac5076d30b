// One text kept twice: a zero-terminated narrow buffer and a zero-terminated UTF-16 buffer. It may
// also hold no buffers at all (set from null); only then do the getters return null.
#pragma once

#include <optional>
#include <string>

namespace Varno {

class DualString {
public:
    DualString() = default;
    explicit DualString(const char* narrow) { SetNarrow(narrow); }

    // Narrow input is converted to UTF-16 and back, so both forms hold the same text. Null: no buffers.
    void SetNarrow(const char* text);
    // Null: no buffers.
    void SetWide(const char16_t* text);
    void SetWide(const std::u16string& text);
    void Clear() { narrow_.reset(); wide_.reset(); }

    bool HasText() const { return wide_.has_value(); }
    const char* Narrow() const { return narrow_ ? narrow_->c_str() : nullptr; }
    const char16_t* Wide() const { return wide_ ? wide_->c_str() : nullptr; }
    // The UTF-16 text; empty when there are no buffers.
    const std::u16string& WideText() const;
    const std::string& NarrowText() const;
    bool Empty() const { return !wide_ || wide_->empty(); }

    // Equal when the UTF-16 texts are equal code unit by code unit; no buffers equals empty.
    bool operator==(const DualString& other) const { return WideText() == other.WideText(); }

private:
    std::optional<std::string> narrow_;
    std::optional<std::u16string> wide_;
};

}  // namespace Varno
