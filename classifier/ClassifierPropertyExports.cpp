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

// Getters of the three texts: a pointer into the classifier's storage, null when it holds no text.
const char* NarrowText(const char* function, CLF h, DualString CVarnoClassifier::*field) {
    return OnClassifier(function, h, static_cast<const char*>(nullptr), [&](CVarnoClassifier& c) {
        const DualString& s = c.*field;
        return s.Empty() ? nullptr : s.Narrow();
    });
}
const char16_t* WideText(const char* function, CLF h, DualString CVarnoClassifier::*field) {
    return OnClassifier(function, h, static_cast<const char16_t*>(nullptr), [&](CVarnoClassifier& c) {
        const DualString& s = c.*field;
        return s.Empty() ? nullptr : s.Wide();
    });
}

// Offsets of the two callback fields in the learning parameters, which a copy hands out as null.
constexpr size_t kCallbackFields = offsetof(LearnParameters, CallbackContext);
static_assert(sizeof(LearnParameters) == CVarnoClassifier::kLearningParametersSize);

}  // namespace

extern "C" {

int32_t SetCLFTrigger(CLF classifier, int32_t trigger) {
    if (trigger < 1) return RefuseValue("SetCLFTrigger");
    return OnClassifier("SetCLFTrigger", classifier, int32_t{0}, [&](CVarnoClassifier& c) {
        c.trigger = trigger;
        return int32_t{1};
    });
}

int32_t GetCLFTrigger(CLF classifier, int32_t* trigger) {
    return OnClassifier("GetCLFTrigger", classifier, int32_t{0}, [&](CVarnoClassifier& c) {
        Out(trigger) = c.trigger;
        return int32_t{1};
    });
}

int32_t SetCLFThreshold(CLF classifier, double threshold) {
    // "Not at least 0.0" also catches NaN; there is no upper bound.
    if (!(threshold >= 0.0)) return RefuseValue("SetCLFThreshold");
    return OnClassifier("SetCLFThreshold", classifier, int32_t{0}, [&](CVarnoClassifier& c) {
        c.threshold = threshold;
        return int32_t{1};
    });
}

int32_t GetCLFThreshold(CLF classifier, double* threshold) {
    return OnClassifier("GetCLFThreshold", classifier, int32_t{0}, [&](CVarnoClassifier& c) {
        Out(threshold) = c.threshold;
        return int32_t{1};
    });
}

int32_t SetCLFQualityType(CLF classifier, int32_t qualityType) {
    if (qualityType != 0 && qualityType != 1) return RefuseValue("SetCLFQualityType");
    return OnClassifier("SetCLFQualityType", classifier, int32_t{0}, [&](CVarnoClassifier& c) {
        c.qualityType = qualityType;
        return int32_t{1};
    });
}

int32_t GetCLFQualityType(CLF classifier, int32_t* qualityType) {
    return OnClassifier("GetCLFQualityType", classifier, int32_t{0}, [&](CVarnoClassifier& c) {
        Out(qualityType) = c.qualityType;
        return int32_t{1};
    });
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

const char* CLFComment(CLF classifier) { return NarrowText("CLFComment", classifier, &CVarnoClassifier::comment); }
const char16_t* CLFCommentW(CLF classifier) {
    return WideText("CLFCommentW", classifier, &CVarnoClassifier::comment);
}
const char* CLFVTSName(CLF classifier) {
    return NarrowText("CLFVTSName", classifier, &CVarnoClassifier::trainingSetName);
}
const char16_t* CLFVTSNameW(CLF classifier) {
    return WideText("CLFVTSNameW", classifier, &CVarnoClassifier::trainingSetName);
}
const char* CLFCreationDate(CLF classifier) {
    return NarrowText("CLFCreationDate", classifier, &CVarnoClassifier::creationDate);
}
const char16_t* CLFCreationDateW(CLF classifier) {
    return WideText("CLFCreationDateW", classifier, &CVarnoClassifier::creationDate);
}

}  // extern "C"
