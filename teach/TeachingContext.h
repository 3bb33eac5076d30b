// The training set: images, models (sorted by name) and instances, the correlation parameters that
// check new instances, and the set's properties. A library object of type "VARNOTRAININGSET".
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "VarnoZLC.h"
#include "base/Stream.h"
#include "frame/DualString.h"
#include "frame/ImageRef.h"
#include "frame/Object.h"
#include "teach/Geometry.h"
#include "teach/Instance.h"
#include "teach/TeachingImage.h"
#include "teach/TeachingModel.h"

namespace Varno::Teach {

// The instances written or read so far in one stream operation, by position; null entries stand
// for the tags and separators that take a place of their own.
class ObjectTable {
public:
    void Clear() {
        entries_.clear();
        positions_.clear();
    }
    void AppendNull() { entries_.emplace_back(); }
    void Append(const InstancePtr& instance);
    // Position of an instance, or -1.
    int64_t Find(const CInstance* instance) const;
    // The instance at a position; throws the stream identifier error when there is none.
    const InstancePtr& At(uint64_t position) const;
    size_t Size() const { return entries_.size(); }

private:
    std::vector<InstancePtr> entries_;
    std::unordered_map<const CInstance*, size_t> positions_;
};

// The progress callback of a running check and what it is looking at.
struct CheckCallbackState {
    VTSCheckCallback callback = nullptr;
    void* userData = nullptr;
    CTeachingImage* currentImage = nullptr;
    CTeachingModel* currentModel = nullptr;
    bool proceed = true;
};

// What FindBestModel found.
struct BestModel {
    ModelPtr model;
    double correlation = -1.0;
    double x = 0.0;
    double y = 0.0;
};

class CTeachingContext : public ZLB::IDisposableType,
                         public zlbBase::enable_shared_from_this<CTeachingContext> {
public:
    static constexpr Frame::ObjectType kObjectType = Frame::ObjectType::TrainingSet;

    CTeachingContext(double correlationRadius, double plausibilityThreshold);

    // The record of the whole set; clears `modified`.
    virtual void Write(kuIO::CkuStream* stream, bool unicodeStrings);

    // Adds a copy of a one-plane image (or of one plane: plane >= 0). Null when the argument is not
    // an image or has the wrong planes (the user is told about the latter).
    ImagePtr NewImage(IMG image, int32_t plane = -1);
    // The prompts NewImage shows; the exports report the same text.
    static constexpr const char16_t* kPlanesPrompt = u"Image dimension is not compatible to existing training set";
    static constexpr const char16_t* kIndexPrompt = u"Image dimension is not compatible to index in NEWVTSIMGIDX";
    // Adds a model and its first instance at (x, y) rounded.
    ModelPtr NewModel(const DualString& name, CTeachingImage& image, double x, double y,
                      const FeatureWindow& window);
    // Correlates the models of `name` around (x, y); false when none has that name. On true,
    // `made` is the new instance or empty, and x, y the found position when one was made.
    bool NewInstance(CTeachingImage& image, const DualString& name, bool ask, double& x, double& y,
                     InstancePtr& made);
    // The best-correlating model of a name over an area of an image (relative to its origin).
    BestModel FindBestModel(const DualString& name, IMG image, const ZLCArea& area);
    // Links a new instance into the set's, the image's and the model's lists.
    InstancePtr AddInstance(CTeachingModel& model, CTeachingImage& image, double x, double y);
    // Remove an image or a model with its instances; false when something was not in the lists.
    bool RemoveImage(CTeachingImage& image);
    bool RemoveModel(CTeachingModel& model);
    // Removes one instance and rebuilds its model image; false when it is not in the set.
    bool RemoveInstance(CInstance& instance);
    // Adds a transformed copy of an image with its instances found again (or new models).
    void TransformImage(CTeachingImage& image, const ZLCMatrix& matrix);
    // Recomputes `extent` from the models' windows and (0, 0).
    void UpdateExtent();
    // Number of changes of name along `models`.
    int32_t NumClasses() const;

    // Stream helpers shared by the children.
    void WriteInstanceRef(kuIO::CkuStream* stream, const InstancePtr& instance);

    std::vector<ImagePtr> images;
    std::vector<ModelPtr> models;
    std::vector<InstancePtr> instances;
    ObjectTable objectTable;
    bool globalAdvanceEnabled = false;
    double globalAdvanceX = 0.0;
    double globalAdvanceY = 0.0;
    double correlationRadius = 0.0;
    double plausibilityThreshold = 0.0;
    DualString comment;
    Extent extent;
    FeatureWindow lastFeatureWindow{};
    uint32_t modified = 0;
    CheckCallbackState checkCallback;

private:
    void InsertModelByName(const ModelPtr& model);
};

using SetPtr = zlbBase::object_ptr<CTeachingContext>;

// Writes a serialised-image block: the marker, the length, the image library's form.
void WriteImageBlock(kuIO::CkuStream* stream, IMG image);

// "An unexpected stream identifier was encountered": a stream that is not a training set.
class stream_identifier_error : public std::runtime_error {
public:
    stream_identifier_error() : std::runtime_error("An unexpected stream identifier was encountered") {}
};

}  // namespace Varno::Teach
