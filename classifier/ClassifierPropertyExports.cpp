// The classifier's search parameters, texts, learning parameters and extent. These exports take no
// lock: a caller does not change a classifier's properties while another thread searches with it.
// Values are checked before the handle, so a bad value is reported even for a valid classifier.
#include <cstddef>
#include <cstring>

#include "classifier/ClassifierExportSupport.h"

using namespace Varno::Classifier;
using Varno::DualString;
using Varno::Frame::FailCode;

namespace {

// A refused value, reported by code before the handle is looked at.
int32_t RefuseValue(const char* function) {
    Varno::Frame::Report(VARNO_E_INVALIDARG, nullptr, function);
    return 0;
}

// A checked value stored in a field; a refused value is reported before the handle is looked at.
template <class T>
int32_t SetField(const char* function, CLF h, T CVarnoClassifier::*field, T value, bool valid) {
    if (!valid) return RefuseValue(function);
    return OnClassifier(function, h, int32_t{0}, [&](CVarnoClassifier& c) {
        c.*field = value;
        return int32_t{1};
    });
}

template <class T>
int32_t GetField(const char* function, CLF h, T CVarnoClassifier::*field, T* out) {
    return OnClassifier(function, h, int32_t{0}, [&](CVarnoClassifier& c) {
        Out(out) = c.*field;
        return int32_t{1};
    });
}

// Getters of the three texts: a pointer into the classifier's storage, null when it holds no text.
template <class C>
const C* Text(const char* function, CLF h, DualString CVarnoClassifier::*field) {
    return OnClassifier(function, h, static_cast<const C*>(nullptr), [&](CVarnoClassifier& c) -> const C* {
        const DualString& s = c.*field;
        if (s.Empty()) return nullptr;
        if constexpr (sizeof(C) == 1)
            return s.Narrow();
        else
            return s.Wide();
    });
}

// Offsets of the two callback fields in the learning parameters, which a copy hands out as null.
constexpr size_t kCallbackFields = offsetof(LearnParameters, CallbackContext);
static_assert(sizeof(LearnParameters) == CVarnoClassifier::kLearningParametersSize);

}  // namespace

extern "C" {

int32_t SetCLFTrigger(CLF classifier, int32_t trigger) {
    return SetField("SetCLFTrigger", classifier, &CVarnoClassifier::trigger, trigger, trigger >= 1);
}

int32_t GetCLFTrigger(CLF classifier, int32_t* trigger) {
    return GetField("GetCLFTrigger", classifier, &CVarnoClassifier::trigger, trigger);
}

int32_t SetCLFThreshold(CLF classifier, double threshold) {
    // "Not at least 0.0" also catches NaN; there is no upper bound.
    return SetField("SetCLFThreshold", classifier, &CVarnoClassifier::threshold, threshold, threshold >= 0.0);
}

int32_t GetCLFThreshold(CLF classifier, double* threshold) {
    return GetField("GetCLFThreshold", classifier, &CVarnoClassifier::threshold, threshold);
}

int32_t SetCLFQualityType(CLF classifier, int32_t qualityType) {
    return SetField("SetCLFQualityType", classifier, &CVarnoClassifier::qualityType, qualityType,
                    qualityType == 0 || qualityType == 1);
}

int32_t GetCLFQualityType(CLF classifier, int32_t* qualityType) {
    return GetField("GetCLFQualityType", classifier, &CVarnoClassifier::qualityType, qualityType);
}

int32_t GetCLFLCS(CLF classifier, LearnParameters* out) {
    return OnClassifier("GetCLFLCS", classifier, int32_t{0}, [&](CVarnoClassifier& c) {
        unsigned char* dst = reinterpret_cast<unsigned char*>(&Out(out));
        std::memcpy(dst, c.learningParameters, kCallbackFields);
        std::memset(dst + kCallbackFields, 0, sizeof(LearnParameters) - kCallbackFields);
        return int32_t{1};
    });
}

int32_t GetCLFExtent(CLF classifier, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    return OnClassifier("GetCLFExtent", classifier, int32_t{0}, [&](CVarnoClassifier& c) {
        if (!left || !top || !right || !bottom) FailCode(VARNO_E_INVALIDARG);
        *left = c.baseExtent.minX;
        *top = c.baseExtent.minY;
        *right = c.baseExtent.maxX;
        *bottom = c.baseExtent.maxY;
        return int32_t{1};
    });
}

int32_t SetCLFComment(CLF classifier, const char* text) {
    return OnClassifier("SetCLFComment", classifier, int32_t{0}, [&](CVarnoClassifier& c) {
        c.comment.SetNarrow(text ? text : "");
        return int32_t{1};
    });
}

int32_t SetCLFCommentW(CLF classifier, const char16_t* text) {
    // A text that cannot be converted (a lone surrogate) leaves the comment as it was.
    return Varno::Frame::Export("SetCLFCommentW", int32_t{0}, {VARNO_E_INVALIDARG, nullptr}, [&] {
        CVarnoClassifier& c = Varno::Frame::Handle<CVarnoClassifier>(classifier);
        c.comment.SetWide(text ? text : u"");
        return int32_t{1};
    });
}

const char* CLFComment(CLF classifier) { return Text<char>("CLFComment", classifier, &CVarnoClassifier::comment); }
const char16_t* CLFCommentW(CLF classifier) {
    return Text<char16_t>("CLFCommentW", classifier, &CVarnoClassifier::comment);
}
const char* CLFVTSName(CLF classifier) {
    return Text<char>("CLFVTSName", classifier, &CVarnoClassifier::trainingSetName);
}
const char16_t* CLFVTSNameW(CLF classifier) {
    return Text<char16_t>("CLFVTSNameW", classifier, &CVarnoClassifier::trainingSetName);
}
const char* CLFCreationDate(CLF classifier) {
    return Text<char>("CLFCreationDate", classifier, &CVarnoClassifier::creationDate);
}
const char16_t* CLFCreationDateW(CLF classifier) {
    return Text<char16_t>("CLFCreationDateW", classifier, &CVarnoClassifier::creationDate);
}

}  // extern "C"
