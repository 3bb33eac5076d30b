// The export frame as the training-set exports use it: handle checks, the index rule, text twins,
// and exceptions of the training-set code turned into reports with their own code and text.
#pragma once

#include <algorithm>
#include <new>
#include <vector>

#include "VarnoZLC.h"
#include "frame/DualString.h"
#include "frame/ExceptionPolicies.h"
#include "frame/ExportFrame.h"
#include "frame/Messages.h"
#include "teach/TeachingContext.h"

namespace Varno::Teach::Exports {

inline constexpr const char* kImageRange = Frame::Messages::kImageIndex;
inline constexpr const char* kModelRange = Frame::Messages::kModelIndex;
inline constexpr const char* kInstanceRange = Frame::Messages::kInstanceIndex;

// Runs an export body; exceptions of the training-set code are translated into their reports.
template <class R, class Body>
R Run(const char* function, R neutral, Body&& body) noexcept {
    return Frame::Export(function, neutral, Frame::FixedReport{VARNO_E_FAIL, nullptr},
                         [&]() -> R { return Frame::Translated(body); });
}

// Output and input pointers an export cannot do without.
template <class... P>
void Require(const P*... pointers) {
    (static_cast<void>(Frame::Out(pointers)), ...);
}

// The child at a position of a list: a negative index is reported, one beyond the list is not.
template <class T>
void* ChildAt(const std::vector<zlbBase::object_ptr<T>>& list, int32_t index, const char* rangeMessage) {
    if (index < 0) Frame::Fail(VARNO_E_INVALIDARG, rangeMessage);
    if (static_cast<size_t>(index) >= list.size()) Frame::Quiet();
    return list[static_cast<size_t>(index)].handle();
}

// Position of an object in a list, or -1.
template <class T>
int32_t IndexOf(const std::vector<zlbBase::object_ptr<T>>& list, const T* item) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == item; });
    return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

// Text arguments of the narrow and wide twins, as one kind.
inline DualString TextArg(const char* text) {
    DualString s;
    s.SetNarrow(text);
    return s;
}
inline DualString TextArg(const char16_t* text) {
    DualString s;
    s.SetWide(text);
    return s;
}
// Names: null counts as empty.
template <class C>
DualString NameArg(const C* text) {
    static constexpr C kEmpty[1] = {0};
    return TextArg(text ? text : kEmpty);
}

// The set that owns a child while both live; throws bad_weak_ptr when the set is gone.
template <class Child>
SetPtr OwningSet(const Child& child) {
    SetPtr set = child.LiveSet();
    if (!set) throw zlbBase::bad_weak_ptr();
    return set;
}

// Copies one field of an object to the caller: 1, or 0 with a report for a bad handle or a null output.
template <class Object, class V>
int32_t CopyOut(const char* function, void* handle, V Object::*field, V* out) {
    return Run(function, 0, [&] {
        const auto& object = Frame::Handle<Object>(handle);
        Require(out);
        *out = object.*field;
        return 1;
    });
}

// Removes a model or an instance from its set: 1, or 0 (no report) when the set is gone or no longer
// holds it.
template <class Child>
int32_t RemoveFromSet(const char* function, void* handle, bool (CTeachingContext::*remove)(Child&)) {
    return Run(function, 0, [&] {
        auto& child = Frame::Handle<Child>(handle);
        SetPtr set = child.LiveSet();
        return set && ((*set).*remove)(child) ? 1 : 0;
    });
}

// The image's set, when the image is still one of its images (operations that add to the set).
inline SetPtr SetOfListedImage(const CTeachingImage& image) {
    SetPtr set = OwningSet(image);
    if (IndexOf(set->images, &image) < 0) Frame::FailCode(VARNO_E_INVALIDARG);
    return set;
}

}  // namespace Varno::Teach::Exports
