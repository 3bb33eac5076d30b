/*
 * Rebuilds a training set from the layout CTeachingContext::Write produces: a set tag and version,
 * then three sections holding images, models and the set's own instance list, then the set's
 * scalar settings. SetReader walks that layout strictly in order. Each instance it meets is either
 * decoded inline and appended to the set's object table, or named by its position in that table,
 * so one instance shared by an image, a model and the set's list becomes one object. A placeholder
 * is appended at every tag the writer also marks, keeping table positions aligned. CheckLinks
 * verifies the image and model links before the extent and settings are filled in.
 */
#include "teach/TeachingReader.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "base/StringRecord.h"
#include "teach/StreamFormat.h"

namespace Varno::Teach {

namespace {

// Holds the stream, its total size and the set being filled for one ReadAll call; table_ is the
// set's own object table, which ReadTrainingSet empties before and after the read.
class SetReader {
public:
    SetReader(kuIO::CkuStream* stream, uint64_t streamSize, CTeachingContext& set)
        : stream_(stream), size_(streamSize), set_(set), table_(set.objectTable) {}

    void ReadAll();

private:
    // Bytes left after the current position, clamped to 0 once the position has passed size_, so
    // the division in ReadCount never sees a wrapped value.
    uint64_t Remaining() const {
        const uint64_t p = stream_->Position();
        return p < size_ ? size_ - p : 0;
    }
    // Reads one 32-bit value and throws unless it matches; used for tags and for the version
    // number alike.
    void Expect(uint32_t id) {
        if (kuIO::ReadU32(stream_) != id) throw stream_identifier_error();
    }
    // A count of records of at least minBytes each; more than the stream can hold fails.
    uint32_t ReadCount(uint64_t minBytes) {
        const uint32_t n = kuIO::ReadU32(stream_);
        // Dividing instead of multiplying keeps the test free of overflow: with 100 bytes left and
        // minBytes 8, counts up to 12 pass and 13 throws, before any reserve sees the count.
        if (n > Remaining() / minBytes) throw stream_identifier_error();
        return n;
    }
    // Six doubles in the order p0x, p0y, p1x, p1y, p2x, p2y, the order WriteWindow uses.
    FeatureWindow ReadWindow() {
        FeatureWindow w;
        w.p0x = kuIO::ReadF64(stream_);
        w.p0y = kuIO::ReadF64(stream_);
        w.p1x = kuIO::ReadF64(stream_);
        w.p1y = kuIO::ReadF64(stream_);
        w.p2x = kuIO::ReadF64(stream_);
        w.p2y = kuIO::ReadF64(stream_);
        return w;
    }
    DualString ReadText() {
        DualString text;
        text.SetWide(kuIO::ReadStringRecord(stream_));
        return text;
    }
    InstancePtr ReadInstanceRef();
    zlbBase::image_ptr ReadImageBlock();
    void ReadImage();
    void ReadModel();
    void CheckLinks() const;

    kuIO::CkuStream* stream_;
    uint64_t size_;
    CTeachingContext& set_;
    ObjectTable& table_;
};

InstancePtr SetReader::ReadInstanceRef() {
    // A reference tag is followed by a table position that At resolves against the placeholders
    // and instances appended so far; any other tag is read as an inline instance record.
    const uint32_t tag = kuIO::ReadU32(stream_);
    if (tag == Format::kTagReference) return table_.At(kuIO::ReadU32(stream_));
    InstancePtr instance = zlbBase::make_object<CInstance>(&set_, 0.0, 0.0);
    instance->Read(stream_);
    // The new instance is linked to the set and appended, so later references in this stream
    // resolve to this same object.
    instance->LinkSet(&set_);
    table_.Append(instance);
    return instance;
}

zlbBase::image_ptr SetReader::ReadImageBlock() {
    char marker[Format::kImageMarkerSize];
    kuIO::ReadExact(stream_, marker, sizeof marker);
    if (std::memcmp(marker, Format::kImageMarker, sizeof marker) != 0) throw stream_identifier_error();
    const uint32_t length = kuIO::ReadU32(stream_);
    // The length is checked against the bytes left before the buffer is sized, so a damaged length
    // cannot request more memory than the stream could hold.
    if (length > Remaining()) throw stream_identifier_error();
    std::vector<uint8_t> data(length);
    kuIO::ReadExact(stream_, data.data(), length);
    zlbBase::image_ptr image;
    // A decoding failure and an empty result are both reported as a stream fault.
    if (!ImageFromMemory(data.data(), length, image.out()) || !image) throw stream_identifier_error();
    // Training-set images and model images are single 8-bit planes.
    if (ImageDimension(image.get()) != 1 || !ImageIs8Bit(image.get())) throw stream_identifier_error();
    return image;
}

void SetReader::ReadImage() {
    ImagePtr image = zlbBase::make_object<CTeachingImage>(&set_);
    // The image record lists its instances before its pixel block; kMinInstanceRef bounds the
    // count.
    const uint32_t n = ReadCount(Format::kMinInstanceRef);
    image->instances.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        InstancePtr instance = ReadInstanceRef();
        // Each instance gets a back link to this image, which CheckLinks later requires to match.
        instance->LinkImage(image.get());
        image->instances.push_back(std::move(instance));
    }
    image->image = ReadImageBlock();
    SetImageOrigin(image->image.get(), 0.0, 0.0);
    set_.images.push_back(std::move(image));
}

void SetReader::ReadModel() {
    ModelPtr model = zlbBase::make_object<CTeachingModel>(&set_);
    const uint32_t n = ReadCount(Format::kMinInstanceRef);
    model->instances.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        InstancePtr instance = ReadInstanceRef();
        // The back link to the model is checked by CheckLinks just as the image link is.
        instance->LinkModel(model.get());
        model->instances.push_back(std::move(instance));
    }
    model->modelImage = ReadImageBlock();
    model->name = ReadText();
    model->advanceX = kuIO::ReadF64(stream_);
    model->advanceY = kuIO::ReadF64(stream_);
    // A written window is always in normal form; a damaged one is brought to it, as SetFeatureWindow
    // would, so the set's extent covers every pixel the window's view holds.
    const FeatureWindow window = ReadWindow();
    // An unusable model window fails the whole read, unlike the set's last window below, which is
    // then kept as read.
    if (!IsUsableWindow(window)) throw stream_identifier_error();
    model->featureWindow = NormalForm(window);
    set_.models.push_back(std::move(model));
}

// Every instance of the set lies in exactly one image and one model, and those lists hold nothing
// else: later operations follow these links without checking them again.
void SetReader::CheckLinks() const {
    // Pointer identity of each instance in the set's list; a second copy of the same pointer fails
    // its insert.
    std::unordered_set<const CInstance*> inSet;
    for (const InstancePtr& instance : set_.instances) {
        // Every instance in the set's list needs both an image and a model link and may appear
        // there only once.
        if (!instance->image || !instance->model || !inSet.insert(instance.get()).second)
            throw stream_identifier_error();
    }
    size_t inImages = 0;
    for (const ImagePtr& image : set_.images) {
        // Each entry must point back to this image and be in the set's list; an instance found in
        // an image but not in the list fails.
        for (const InstancePtr& instance : image->instances)
            if (instance->image != image.get() || !inSet.count(instance.get())) throw stream_identifier_error();
        inImages += image->instances.size();
    }
    size_t inModels = 0;
    for (const ModelPtr& model : set_.models) {
        for (const InstancePtr& instance : model->instances)
            if (instance->model != model.get() || !inSet.count(instance.get())) throw stream_identifier_error();
        inModels += model->instances.size();
    }
    // The list totals must equal the number of set instances: with three instances but image lists
    // holding only two entries, the read fails.
    if (inImages != inSet.size() || inModels != inSet.size()) throw stream_identifier_error();
}

void SetReader::ReadAll() {
    Expect(Format::kTagTrainingSet);
    // A placeholder for each tag keeps positions equal to the ones the writer assigned, so
    // references read later find the right instance.
    table_.AppendNull();
    Expect(Format::kVersion);
    Expect(Format::kTagSection);
    table_.AppendNull();

    // Each image record takes at least kMinImageRecord bytes, which bounds the count by what
    // remains.
    const uint32_t imageCount = ReadCount(Format::kMinImageRecord);
    set_.images.reserve(imageCount);
    for (uint32_t i = 0; i < imageCount; ++i) {
        Expect(Format::kTagImage);
        table_.AppendNull();
        ReadImage();
    }

    Expect(Format::kTagSection);
    table_.AppendNull();
    const uint32_t modelCount = ReadCount(Format::kMinModelRecord);
    set_.models.reserve(modelCount);
    for (uint32_t i = 0; i < modelCount; ++i) {
        Expect(Format::kTagModel);
        table_.AppendNull();
        ReadModel();
    }

    Expect(Format::kTagSection);
    table_.AppendNull();
    const uint32_t instanceCount = ReadCount(Format::kMinInstanceRef);
    set_.instances.reserve(instanceCount);
    // Entries here may refer back to instances already read inside images and models.
    for (uint32_t i = 0; i < instanceCount; ++i) set_.instances.push_back(ReadInstanceRef());
    CheckLinks();

    // The extent is computed once all images, models and instances are in place and their links
    // checked.
    set_.UpdateExtent();
    const FeatureWindow last = ReadWindow();
    // The last window is brought to normal form only when usable; an unusable one is stored
    // unchanged rather than failing the load.
    set_.lastFeatureWindow = IsUsableWindow(last) ? NormalForm(last) : last;
    set_.comment = ReadText();
    set_.correlationRadius = kuIO::ReadF64(stream_);
    set_.plausibilityThreshold = kuIO::ReadF64(stream_);
    set_.globalAdvanceEnabled = kuIO::ReadU8(stream_) != 0;
    set_.globalAdvanceX = kuIO::ReadF64(stream_);
    set_.globalAdvanceY = kuIO::ReadF64(stream_);
    // A freshly read set starts unmodified.
    set_.modified = 0;
}

}  // namespace

SetPtr ReadTrainingSet(kuIO::CkuStream* stream, uint64_t streamSize) {
    // A null stream is rejected before anything is allocated.
    if (!stream) throw std::invalid_argument(Texts::kPointerNotSet);
    SetPtr set = zlbBase::make_object<CTeachingContext>(0.0, 0.0);
    // Starting empty makes table positions begin at 0 for this stream.
    set->objectTable.Clear();
    try {
        SetReader(stream, streamSize, *set).ReadAll();
    } catch (...) {
        set->objectTable.Clear();
        throw;
    }
    // Emptied again on success, so the table keeps no instances once the read ends.
    set->objectTable.Clear();
    return set;
}

}  // namespace Varno::Teach
