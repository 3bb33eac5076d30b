// The classes ("models") of a classifier: their number, names and advance vectors.
// The advance handed out and set is the one in the classifier's own frame; the current frame
// follows it at the next transformation.
#include "classifier/ClassifierExportSupport.h"

using namespace Varno::Classifier;
using Varno::Frame::Fail;
using Varno::Frame::FailCode;
using Varno::Search::CClassDescriptor;

namespace {

// The class at an index, or the model-index failure.
CClassDescriptor& ClassAt(CVarnoClassifier& c, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= c.descriptors.size())
        Fail(VARNO_E_INVALIDARG, Texts::kModelIndex);
    return c.DescriptorAt(static_cast<size_t>(index));
}

// One implementation for the narrow and the UTF-16 twin.
template <class Char>
int32_t GetModelData(const char* function, CLF h, int32_t index, const Char** name, int32_t* advanceX,
                     int32_t* advanceY) {
    return OnClassifier(function, h, int32_t{0}, [&](CVarnoClassifier& c) {
        const CClassDescriptor& d = ClassAt(c, index);
        if (!name || !advanceX || !advanceY) FailCode(VARNO_E_INVALIDARG);
        if constexpr (sizeof(Char) == 1)
            *name = d.name.Empty() ? nullptr : d.name.Narrow();
        else
            *name = d.name.Empty() ? nullptr : d.name.Wide();
        *advanceX = d.baseAdvance.x;
        *advanceY = d.baseAdvance.y;
        return int32_t{1};
    });
}

template <class Char>
int32_t SetModelData(const char* function, CLF h, int32_t index, const Char* name, int32_t advanceX,
                     int32_t advanceY) {
    // A UTF-16 name that cannot be converted is an argument failure and changes nothing.
    return Varno::Frame::Export(function, int32_t{0}, {VARNO_E_INVALIDARG, nullptr}, [&] {
        CClassDescriptor& d = ClassAt(Varno::Frame::Handle<CVarnoClassifier>(h), index);
        if constexpr (sizeof(Char) == 1)
            d.name.SetNarrow(name ? name : "");
        else
            d.name.SetWide(name ? name : u"");
        d.baseAdvance = {advanceX, advanceY};
        return int32_t{1};
    });
}

}  // namespace

extern "C" {

int32_t NumCLFModels(CLF classifier) {
    return OnClassifier("NumCLFModels", classifier, int32_t{-1},
                        [](CVarnoClassifier& c) { return static_cast<int32_t>(c.descriptors.size()); });
}

int32_t GetCLFModelData(CLF classifier, int32_t index, const char** name, int32_t* advanceX,
                        int32_t* advanceY) {
    return GetModelData("GetCLFModelData", classifier, index, name, advanceX, advanceY);
}
int32_t GetCLFModelDataW(CLF classifier, int32_t index, const char16_t** name, int32_t* advanceX,
                         int32_t* advanceY) {
    return GetModelData("GetCLFModelDataW", classifier, index, name, advanceX, advanceY);
}

int32_t SetCLFModelData(CLF classifier, int32_t index, const char* name, int32_t advanceX, int32_t advanceY) {
    return SetModelData("SetCLFModelData", classifier, index, name, advanceX, advanceY);
}
int32_t SetCLFModelDataW(CLF classifier, int32_t index, const char16_t* name, int32_t advanceX,
                         int32_t advanceY) {
    return SetModelData("SetCLFModelDataW", classifier, index, name, advanceX, advanceY);
}

}  // extern "C"
