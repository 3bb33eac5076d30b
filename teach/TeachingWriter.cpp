// Writing a training set as one byte stream (file or memory form).
#include <cstring>
#include <vector>

#include "base/StringRecord.h"
#include "teach/StreamFormat.h"
#include "teach/TeachingContext.h"

namespace Varno::Teach {

namespace {

// Empties the object table when a stream operation ends, however it ends.
struct TableScope {
    ObjectTable& table;
    // Clearing on entry makes positions start at 0; clearing in the destructor also runs when a
    // write throws part way.
    explicit TableScope(ObjectTable& t) : table(t) { table.Clear(); }
    ~TableScope() { table.Clear(); }
};

void WriteWindow(kuIO::CkuStream* stream, const FeatureWindow& w) {
    // Same six values in the same order ReadWindow reads them back.
    for (double v : {w.p0x, w.p0y, w.p1x, w.p1y, w.p2x, w.p2y}) kuIO::WriteF64(stream, v);
}

}  // namespace

void WriteImageBlock(kuIO::CkuStream* stream, IMG image) {
    // The size must fit the 32-bit length field that follows the marker; a negative size is
    // treated as failure.
    const int64_t size = SerializedImageSize(image);
    if (size < 0 || size > 0xFFFFFFFFll) throw zlbBase::runtime_error();
    // On a null stream the header is written as usual and the pixel bytes are passed as a counted
    // write with no data, so the measured total equals a real write; a short count still fails.
    if (dynamic_cast<kuIO::CkuNullStream*>(stream)) {
        // Only counting (GetVTSSize): the pixels need not be serialised.
        kuIO::WriteExact(stream, Format::kImageMarker, Format::kImageMarkerSize);
        kuIO::WriteU32(stream, static_cast<uint32_t>(size));
        if (stream->Write(nullptr, static_cast<uint64_t>(size)) != static_cast<uint64_t>(size))
            throw zlbBase::runtime_error();
        return;
    }
    std::vector<uint8_t> data(static_cast<size_t>(size));
    // The image is encoded before any header byte is written, so a failing encode leaves nothing
    // of this block on the stream.
    if (size > 0 && !ImageToMemory(image, data.data(), size)) throw zlbBase::runtime_error();
    kuIO::WriteExact(stream, Format::kImageMarker, Format::kImageMarkerSize);
    kuIO::WriteU32(stream, static_cast<uint32_t>(size));
    kuIO::WriteExact(stream, data.data(), data.size());
}

void CTeachingContext::WriteInstanceRef(kuIO::CkuStream* stream, const InstancePtr& instance) {
    // An instance already written in this stream goes out as its table position; the first time it
    // is written in full and appended, taking the next position, which the reader assigns in the
    // same order.
    const int64_t position = objectTable.Find(instance.get());
    if (position >= 0) {
        kuIO::WriteU32(stream, Format::kTagReference);
        kuIO::WriteU32(stream, static_cast<uint32_t>(position));
        return;
    }
    kuIO::WriteU32(stream, Format::kTagNewInstance);
    instance->Write(stream);
    objectTable.Append(instance);
}

void CTeachingContext::Write(kuIO::CkuStream* stream, bool unicodeStrings) {
    // The scope clears the table now and on every exit, so positions start at 0 and no instance
    // stays held by the table.
    TableScope scope(objectTable);
    kuIO::WriteU32(stream, Format::kTagTrainingSet);
    // Placeholders at each tag take table positions exactly where the reader appends its own.
    objectTable.AppendNull();
    kuIO::WriteU32(stream, Format::kVersion);

    kuIO::WriteU32(stream, Format::kTagSection);
    objectTable.AppendNull();
    kuIO::WriteU32(stream, static_cast<uint32_t>(images.size()));
    for (const ImagePtr& image : images) {
        kuIO::WriteU32(stream, Format::kTagImage);
        objectTable.AppendNull();
        image->Write(stream);
    }

    kuIO::WriteU32(stream, Format::kTagSection);
    objectTable.AppendNull();
    kuIO::WriteU32(stream, static_cast<uint32_t>(models.size()));
    for (const ModelPtr& model : models) {
        kuIO::WriteU32(stream, Format::kTagModel);
        objectTable.AppendNull();
        model->Write(stream, unicodeStrings);
    }

    kuIO::WriteU32(stream, Format::kTagSection);
    objectTable.AppendNull();
    kuIO::WriteU32(stream, static_cast<uint32_t>(instances.size()));
    // Instances already written inside images or models are emitted here as references.
    for (const InstancePtr& instance : instances) WriteInstanceRef(stream, instance);

    WriteWindow(stream, lastFeatureWindow);
    kuIO::WriteStringRecord(stream, comment, unicodeStrings);
    kuIO::WriteF64(stream, correlationRadius);
    kuIO::WriteF64(stream, plausibilityThreshold);
    kuIO::WriteU8(stream, globalAdvanceEnabled ? 1 : 0);
    kuIO::WriteF64(stream, globalAdvanceX);
    kuIO::WriteF64(stream, globalAdvanceY);
    // Reached only when every write succeeded; a throw leaves the modified flag as it was.
    modified = 0;
}

}  // namespace Varno::Teach
