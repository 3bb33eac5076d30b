/*
 * Each setter converts into locals before assigning, so a conversion that throws leaves both
 * buffers unchanged; null input clears both buffers.
 */
#include "frame/DualString.h"

#include "frame/Text.h"

namespace Varno {
namespace {
const std::u16string kEmptyWide;
const std::string kEmptyNarrow;
}  // namespace

void DualString::SetNarrow(const char* text) {
    if (!text) {
        Clear();
        return;
    }
    std::u16string wide = base2::NarrowToUtf16(text);
    // Converting back stores the same narrow text that SetWide would store for this UTF-16 text.
    std::string narrow = base2::Utf16ToNarrow(wide);
    wide_ = std::move(wide);
    narrow_ = std::move(narrow);
}

void DualString::SetWide(const char16_t* text) {
    if (!text) {
        Clear();
        return;
    }
    SetWide(std::u16string(text));
}

void DualString::SetWide(const std::u16string& text) {
    std::string narrow = base2::Utf16ToNarrow(text);  // may throw: nothing changes then
    wide_ = text;
    narrow_ = std::move(narrow);
}

// Static empties let callers hold a reference even when no buffers exist.
const std::u16string& DualString::WideText() const { return wide_ ? *wide_ : kEmptyWide; }
const std::string& DualString::NarrowText() const { return narrow_ ? *narrow_ : kEmptyNarrow; }

}  // namespace Varno
