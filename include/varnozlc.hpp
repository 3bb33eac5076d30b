// VarnoZLC for C++17: owning types, exceptions and vectors over the C exports.
//
//     varno::TrainingSet set;                                  // radius 2, plausibility 0.6
//     auto page = set.addImage(varno::Image::load("line.png"));
//     set.addModel(page, "A", 20, 16, varno::Window{-8, -12, 8, 12});
//     set.addInstance(page, "A", 60, 16);                      // .accepted, .correlation, .x, .y
//     varno::Classifier letters = varno::learn(set);           // LearnOptions: the demo's values
//     auto best = letters.search(varno::Image::view(data, width, height, stride));
//     if (best) std::printf("%s at %.1f, %.1f\n", best->name.c_str(), best->x, best->y);
//
// Contract, once for the whole header:
//  - Every failure of a C export throws varno::Error with the report's code, message and function
//    (an export that fails without a report gives code VARNO_E_FAIL and a message saying so).
//    Nothing fails silently; a search that finds nothing is not a failure (an empty optional).
//  - Image, TrainingSet, Classifier and ResultList own one reference of their handle; they move and
//    do not copy (Image::clone, Classifier::duplicate copy on purpose). A moved-from object is empty.
//  - Texts are UTF-8 std::string. Positions are pixels of the image; areas are ZLCArea (rect()).
//  - Images over caller memory (Image::view) are not copied: the caller keeps the buffer alive and
//    unchanged while the Image lives. The library only reads them.
//  - Threads: a Classifier may be searched from many threads (the C library serialises the searches
//    of one classifier with its lock); BatchReader gives every thread its own copy so they run in
//    parallel. Setters of a Classifier must not race with searches. A TrainingSet takes its own lock
//    around every call, also through its borrowed images, models and instances.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "VarnoZLC.h"
#include "ZLCImgView.h"
#include "varno/class_quality_ext.h"

namespace varno {

using Area = ZLCArea;
using Matrix = ZLCMatrix;

// The area from (left, top) to (right, bottom), both included.
inline Area rect(double left, double top, double right, double bottom) {
    return MakeRectArea(left, top, right, bottom);
}

// ---- errors -------------------------------------------------------------------------------------

// One report of the library: code (VARNO_E_... / ZLC_E_...), message and the reporting function.
class Error : public std::runtime_error {
public:
    Error(int32_t code, std::string message, std::string function)
        : std::runtime_error(function + ": " + message), code_(code), message_(std::move(message)),
          function_(std::move(function)) {}
    int32_t code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }
    const std::string& function() const noexcept { return function_; }

private:
    int32_t code_;
    std::string message_;
    std::string function_;
};

// The code of an Error thrown when a progress callback or a cancel flag stopped learning.
constexpr int32_t kCancelled = static_cast<int32_t>(0x80004004);

namespace detail {

// Throws the calling thread's last report; `function` names a failure that left none.
[[noreturn]] inline void throwLastError(const char* function) {
    const int32_t code = GetLastErrorCode();
    if (code == 0) throw Error(VARNO_E_FAIL, "the call failed without a report", function);
    throw Error(code, GetLastErrorMessage(), GetLastErrorFunction());
}

// Runs one export; a zero or null result throws its report. The last error is cleared first so
// that a failure without a report is not mistaken for an older one.
template <class F, class... Args>
auto call(const char* function, F&& f, Args&&... args) {
    ClearLastError();
    auto r = f(std::forward<Args>(args)...);
    if (!r) throwLastError(function);
    return r;
}

inline std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// One owned reference of any object of the object library, released exactly once.
class Handle {
public:
    Handle() = default;
    explicit Handle(void* adopted) noexcept : h_(adopted) {}
    Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset() noexcept {
        if (h_) ReleaseHandle(&h_);
        h_ = nullptr;
    }
    void* get() const noexcept { return h_; }
    void* release() noexcept { return std::exchange(h_, nullptr); }
    explicit operator bool() const noexcept { return h_ != nullptr; }
    // A second reference to a borrowed handle.
    static Handle share(void* borrowed) {
        call("ShareHandle", ShareHandle, borrowed);
        return Handle(borrowed);
    }

private:
    void* h_ = nullptr;
};

}  // namespace detail

// ---- images -------------------------------------------------------------------------------------

class Image {
public:
    Image() = default;
    // Takes over one reference of an image handle (null stays empty).
    explicit Image(IMG adopted) : h_(adopted) {}

    // A new zero-filled image.
    static Image create(int width, int height, int planes = 1, int bitsPerPixel = 8) {
        IMG out = nullptr;
        detail::call("CreateImage", CreateImage, planes, width, height, bitsPerPixel, &out);
        return Image(out);
    }
    // PNG, PGM/PPM or BMP; a colour file gives three planes.
    static Image load(const std::string& path) {
        IMG out = nullptr;
        detail::call("LoadImageFile", LoadImageFile, path.c_str(), &out);
        return Image(out);
    }
    // An 8-bit image over the caller's rows without a copy (pixel (x, y) at data[y * stride + x];
    // stride may be larger than the width or negative). Keep the buffer alive while the image lives.
    static Image view(const uint8_t* data, int width, int height, std::ptrdiff_t stride) {
        IMG out = nullptr;
        detail::call("CreateImageView", CreateImageView, data, width, height, static_cast<int64_t>(stride), &out);
        return Image(out);
    }
    // An 8-bit one-plane image holding its own copy of the caller's rows.
    static Image copyOf(const uint8_t* data, int width, int height, std::ptrdiff_t stride) {
        Image image = create(width, height);
        image.fromBuffer(data, stride);
        return image;
    }
    // An 8-bit image of `planes` planes copied from interleaved pixels (as OpenCV and numpy hold
    // colour): plane p of pixel (x, y) at data[y * rowStride + x * pixelStride + p].
    static Image copyOfInterleaved(const uint8_t* data, int width, int height, int planes, std::ptrdiff_t rowStride,
                                   std::ptrdiff_t pixelStride) {
        Image image = create(width, height, planes);
        std::vector<uint8_t> plane(static_cast<size_t>(width) * (height > 0 ? height : 0));
        for (int p = 0; p < planes; ++p) {
            for (int y = 0; y < height; ++y) {
                const uint8_t* src = data + y * rowStride + p;
                uint8_t* dst = plane.data() + static_cast<size_t>(y) * width;
                for (int x = 0; x < width; ++x) dst[x] = src[x * pixelStride];
            }
            image.fromBuffer(plane.data(), width, p);
        }
        return image;
    }
    // The image library's serialised form.
    static Image fromBytes(const void* data, size_t size) {
        IMG out = nullptr;
        detail::call("ImageFromMemory", ImageFromMemory, data, static_cast<int64_t>(size), &out);
        return Image(out);
    }
    std::vector<uint8_t> toBytes() const {
        const int64_t n = SerializedImageSize(handle());
        if (n < 0) detail::throwLastError("SerializedImageSize");
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        detail::call("ImageToMemory", ImageToMemory, handle(), bytes.data(), n);
        return bytes;
    }

    // A copy that owns its pixels (also of a view).
    Image clone() const {
        IMG out = nullptr;
        detail::call("CreateImageDuplicate", CreateImageDuplicate, handle(), &out);
        return Image(out);
    }
    // A one-plane copy of one plane.
    Image plane(int index) const {
        IMG out = nullptr;
        detail::call("CreateImageFromPlane", CreateImageFromPlane, handle(), index, &out);
        return Image(out);
    }
    // Format from the extension (.png, .pgm, .ppm, .pnm, .bmp).
    void save(const std::string& path) const { detail::call("WriteImageFile", WriteImageFile, handle(), path.c_str()); }

    int width() const { return static_cast<int>(ImageWidth(handle())); }
    int height() const { return static_cast<int>(ImageHeight(handle())); }
    int planes() const { return static_cast<int>(ImageDimension(handle())); }
    bool is8Bit() const { return ImageIs8Bit(handle()) != 0; }
    bool isView() const { return IsImageView(handle()) != 0; }
    // The area of all pixels, in the image's coordinates.
    Area fullArea() const {
        Area a{};
        detail::call("FullImageArea", FullImageArea, handle(), &a);
        return a;
    }
    ZLCCoordinateSystem coordinateSystem() const {
        ZLCCoordinateSystem s{};
        detail::call("GetImageCoordinateSystem", GetImageCoordinateSystem, handle(), &s);
        return s;
    }
    void setCoordinateSystem(const ZLCCoordinateSystem& s) {
        detail::call("SetImageCoordinateSystem", SetImageCoordinateSystem, handle(), &s);
    }
    void setOrigin(double x, double y) { detail::call("SetImageOrigin", SetImageOrigin, handle(), x, y); }

    int pixel(int x, int y, int planeIndex = 0) const {
        int32_t v = 0;
        detail::call("ReadPixel", ReadPixel, handle(), planeIndex, x, y, &v);
        return v;
    }
    void setPixel(int x, int y, int value, int planeIndex = 0) {
        detail::call("WritePixel", WritePixel, handle(), planeIndex, x, y, value);
    }
    // Whole-plane copies; stride is in bytes and at least a row.
    void toBuffer(uint8_t* dst, std::ptrdiff_t stride, int planeIndex = 0) const {
        detail::call("ImagePlaneToBuffer", ImagePlaneToBuffer, handle(), planeIndex, dst, static_cast<int64_t>(stride));
    }
    std::vector<uint8_t> toVector(int planeIndex = 0) const {
        const int bytes = ImagePlaneBits(handle(), planeIndex) / 8;
        std::vector<uint8_t> v(static_cast<size_t>(width()) * height() * (bytes > 0 ? bytes : 1));
        toBuffer(v.data(), static_cast<std::ptrdiff_t>(width()) * bytes, planeIndex);
        return v;
    }
    void fromBuffer(const uint8_t* src, std::ptrdiff_t stride, int planeIndex = 0) {
        detail::call("ImagePlaneFromBuffer", ImagePlaneFromBuffer, handle(), planeIndex, src,
                     static_cast<int64_t>(stride));
    }

    // The handle, borrowed (null when empty).
    IMG handle() const noexcept { return h_.get(); }
    // Gives the reference to the caller (release it with ReleaseHandle).
    IMG release() noexcept { return h_.release(); }
    explicit operator bool() const noexcept { return static_cast<bool>(h_); }
    // A second owner of the same image.
    static Image share(IMG borrowed) { return Image(detail::Handle::share(borrowed).release()); }

private:
    detail::Handle h_;
};

// ---- results ------------------------------------------------------------------------------------

// One found position: the class, where (pixels), how good, the class's advance, and a tag.
struct Hit {
    std::string name;
    double x = 0, y = 0;
    double quality = 0;
    double advanceX = 0, advanceY = 0;
    int tag = 0;
};

// The second opinion on one position: every class's own correlation there (qualities, in the
// classifier's class order) against the graph's class. Another class replaces the graph's only
// when it correlates `margin` better; where the graph accepts no class, the best class is taken
// from `fillCorrelation` on.
struct ClassifyOpinion {
    bool secondOpinion = true;
    double margin = 0.05;
    double fillCorrelation = 0.7;
    // The class chosen (an index into qualities) given the graph's (-1 for none); -1 for none.
    int decide(int graphClass, const std::vector<double>& qualities) const {
        int best = -1;
        for (size_t i = 0; i < qualities.size(); ++i)
            if (best < 0 || qualities[i] > qualities[static_cast<size_t>(best)]) best = static_cast<int>(i);
        if (best < 0) return graphClass;
        const double top = qualities[static_cast<size_t>(best)];
        if (graphClass < 0 || graphClass >= static_cast<int>(qualities.size())) return top >= fillCorrelation ? best : -1;
        return top > qualities[static_cast<size_t>(graphClass)] + margin ? best : graphClass;
    }
};

// A result list of the library, read as a range of Hit.
class ResultList {
public:
    ResultList() = default;
    explicit ResultList(RESULTS adopted) : h_(adopted) {}

    size_t size() const {
        if (!h_) return 0;
        const int32_t n = SearchResultsCount(h_.get());
        if (n < 0) detail::throwLastError("SearchResultsCount");
        return static_cast<size_t>(n);
    }
    bool empty() const { return size() == 0; }
    Hit operator[](size_t index) const {
        Hit hit;
        const char* name = nullptr;
        int32_t tag = 0;
        detail::call("SearchResult", SearchResult, h_.get(), static_cast<int32_t>(index), &hit.quality, &hit.x,
                     &hit.y, &hit.advanceX, &hit.advanceY, &name, &tag);
        hit.name = detail::text(name);
        hit.tag = tag;
        return hit;
    }

    class iterator {
    public:
        using value_type = Hit;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::input_iterator_tag;
        using reference = Hit;
        using pointer = void;
        iterator(const ResultList* list, size_t i) : list_(list), i_(i) {}
        Hit operator*() const { return (*list_)[i_]; }
        iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const iterator& o) const { return i_ == o.i_; }
        bool operator!=(const iterator& o) const { return i_ != o.i_; }

    private:
        const ResultList* list_;
        size_t i_;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }

    std::vector<Hit> toVector() const {
        const size_t n = size();
        std::vector<Hit> v;
        v.reserve(n);
        for (size_t i = 0; i < n; ++i) v.push_back((*this)[i]);
        return v;
    }
    // Keeps the first `count` results.
    void truncate(size_t count) { detail::call("TruncateResults", TruncateResults, h_.get(), static_cast<int32_t>(count)); }
    // Greatest name first / lowest quality first / greatest x * dx + y * dy first.
    void sortByName() { detail::call("SortResultsByName", SortResultsByName, h_.get()); }
    void sortByQuality() { detail::call("SortResultsByQuality", SortResultsByQuality, h_.get()); }
    void sortByPosition(double dx, double dy) {
        detail::call("SortResultsByPosition", SortResultsByPosition, h_.get(), dx, dy);
    }

    RESULTS handle() const noexcept { return h_.get(); }

private:
    detail::Handle h_;
};

// ---- classifiers --------------------------------------------------------------------------------

// Where and how densely to search. Without an area the whole image is searched.
struct SearchOptions {
    std::optional<Area> area;
    int density = 1000;    // thousandths of a pixel step
    int plane = 0;
    int locality = 4;      // searchAll: results closer than this (pixels) are thinned
    int maxResults = 1000; // searchAll
};

// A line of characters read from a start area.
struct Token {
    std::string text;
    std::vector<Hit> characters;  // in reading order, with position and quality
};

struct ReadTokenOptions {
    int plane = 0;
    int density = 1000;
    int maxLength = 256;
};

// The result of checking an expected text.
struct Verification {
    bool matches = false;     // the whole text was confirmed
    int verifiedCount = 0;    // leading characters confirmed
    double minimumQuality = 0;
};

struct ClassInfo {
    std::string name;
    int advanceX = 0, advanceY = 0;
};

struct Extent {
    int left = 0, top = 0, right = 0, bottom = 0;
};

enum class QualityType { Contrast = 0, Correlation = 1 };

struct LearnOptions;

class Classifier {
public:
    Classifier() = default;
    explicit Classifier(CLF adopted) : h_(adopted) {}

    static Classifier load(const std::string& path) {
        CLF out = nullptr;
        detail::call("LoadCLFFile", LoadCLFFile, path.c_str(), &out);
        return Classifier(out);
    }
    static Classifier fromBytes(const void* data, size_t size) {
        if (size > static_cast<size_t>(INT32_MAX))
            throw Error(VARNO_E_INVALIDARG, "the block is larger than 2 GiB", "MemoryToCLF");
        CLF out = nullptr;
        detail::call("MemoryToCLF", MemoryToCLF, data, static_cast<int32_t>(size), &out);
        return Classifier(out);
    }
    static Classifier fromBytes(const std::vector<uint8_t>& bytes) { return fromBytes(bytes.data(), bytes.size()); }
    void save(const std::string& path) const { detail::call("WriteCLFFile", WriteCLFFile, handle(), path.c_str()); }
    std::vector<uint8_t> toBytes() const {
        ClearLastError();
        const int64_t n = GetCLFSize(handle());
        if (n < 0) detail::throwLastError("GetCLFSize");
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        detail::call("CLFToMemory", CLFToMemory, handle(), bytes.data(), bytes.size());
        return bytes;
    }
    // An independent copy: searches of different copies run in parallel.
    Classifier duplicate() const {
        CLF out = nullptr;
        detail::call("DuplicateCLF", DuplicateCLF, handle(), &out);
        return Classifier(out);
    }
    // A copy whose features and advances are mapped by the matrix.
    Classifier transformed(const Matrix& m) const {
        const double a[4] = {m.a11, m.a12, m.a21, m.a22};
        CLF out = nullptr;
        detail::call("CLFTransform", CLFTransform, handle(), a, &out);
        return Classifier(out);
    }
    // A copy in which every class advances by (dx, dy).
    Classifier withGlobalAdvance(int dx, int dy) const {
        CLF out = nullptr;
        detail::call("CLFSetGlobalAdvance", CLFSetGlobalAdvance, handle(), dx, dy, &out);
        return Classifier(out);
    }

    // ---- properties (setters must not race with searches) ----
    int trigger() const {
        int32_t v = 0;
        detail::call("GetCLFTrigger", GetCLFTrigger, handle(), &v);
        return v;
    }
    void setTrigger(int v) { detail::call("SetCLFTrigger", SetCLFTrigger, handle(), v); }
    double threshold() const {
        double v = 0;
        detail::call("GetCLFThreshold", GetCLFThreshold, handle(), &v);
        return v;
    }
    void setThreshold(double v) { detail::call("SetCLFThreshold", SetCLFThreshold, handle(), v); }
    QualityType qualityType() const {
        int32_t v = 0;
        detail::call("GetCLFQualityType", GetCLFQualityType, handle(), &v);
        return static_cast<QualityType>(v);
    }
    void setQualityType(QualityType t) {
        detail::call("SetCLFQualityType", SetCLFQualityType, handle(), static_cast<int32_t>(t));
    }
    std::string comment() const { return detail::text(CLFComment(handle())); }
    void setComment(const std::string& s) { detail::call("SetCLFComment", SetCLFComment, handle(), s.c_str()); }
    std::string trainingSetName() const { return detail::text(CLFVTSName(handle())); }
    std::string creationDate() const { return detail::text(CLFCreationDate(handle())); }
    bool isLegacy() const { return IsOldCLF(handle()) != 0; }
    Extent extent() const {
        Extent e;
        detail::call("GetCLFExtent", GetCLFExtent, handle(), &e.left, &e.top, &e.right, &e.bottom);
        return e;
    }
    int classCount() const {
        ClearLastError();
        const int32_t n = NumCLFModels(handle());
        if (n < 0) detail::throwLastError("NumCLFModels");
        return n;
    }
    ClassInfo classInfo(int index) const {
        ClassInfo c;
        const char* name = nullptr;
        int32_t ax = 0, ay = 0;
        detail::call("GetCLFModelData", GetCLFModelData, handle(), index, &name, &ax, &ay);
        c.name = detail::text(name);
        c.advanceX = ax;
        c.advanceY = ay;
        return c;
    }
    std::vector<ClassInfo> classes() const {
        std::vector<ClassInfo> v;
        const int n = classCount();
        for (int i = 0; i < n; ++i) v.push_back(classInfo(i));
        return v;
    }
    void setClassInfo(int index, const ClassInfo& c) {
        detail::call("SetCLFModelData", SetCLFModelData, handle(), index, c.name.c_str(), c.advanceX, c.advanceY);
    }
    // The parameters it was learnt with (a loaded classifier keeps the six stored ones).
    inline LearnOptions learnOptions() const;

    // ---- searches (safe from many threads) ----
    // The best position (highest quality); empty when nothing was accepted.
    std::optional<Hit> search(const Image& image, const SearchOptions& o = {}) const {
        return single("SearchOptimum", SearchOptimum, image, o);
    }
    // The first accepted position in scan order.
    std::optional<Hit> searchFirst(const Image& image, const SearchOptions& o = {}) const {
        return single("SearchFirst", SearchFirst, image, o);
    }
    // The best position refined to sub-pixel precision (quality: correlation there).
    std::optional<Hit> subpixel(const Image& image, const SearchOptions& o = {}) const {
        return single("SubpixelOptimum", SubpixelOptimum, image, o);
    }
    // The class at one pixel position: the graph's class, examined again by every class's own
    // correlation there (ClassifyOpinion); empty when neither finds a class. Quality is the graph's
    // quality, or the correlation when the second opinion chose the class.
    std::optional<Hit> classify(const Image& image, int x, int y, int plane = 0, const ClassifyOpinion& opinion = {}) const {
        SearchOptions o;
        o.area = rect(x, y, x, y);
        o.plane = plane;
        std::optional<Hit> graph = search(image, o);
        if (!opinion.secondOpinion) return graph;
        const int n = classCount();
        if (n <= 0) return graph;
        std::vector<double> q(static_cast<size_t>(n));
        detail::call("CLFClassQualities", CLFClassQualities, handle(), image.handle(), plane, &*o.area, 0, n, q.data(),
                     nullptr, nullptr);
        const std::vector<ClassInfo> all = classes();
        int named = -1;  // the graph's class; of several models of it, the best correlating one
        for (int i = 0; graph && i < n; ++i)
            if (all[static_cast<size_t>(i)].name == graph->name &&
                (named < 0 || q[static_cast<size_t>(i)] > q[static_cast<size_t>(named)]))
                named = i;
        const int pick = opinion.decide(named, q);
        if (pick < 0 || pick == named) return graph;
        const ClassInfo& c = all[static_cast<size_t>(pick)];
        return Hit{c.name, double(x), double(y), q[static_cast<size_t>(pick)], double(c.advanceX), double(c.advanceY), 0};
    }
    // Every accepted position, thinned by o.locality, at most o.maxResults.
    ResultList searchAllList(const Image& image, const SearchOptions& o = {}) const {
        const Area a = areaOf(image, o);
        RESULTS out = nullptr;
        detail::call("SearchAll", SearchAll, handle(), image.handle(), o.plane, o.density, &a, o.locality,
                     o.maxResults, &out);
        return ResultList(out);
    }
    std::vector<Hit> searchAll(const Image& image, const SearchOptions& o = {}) const {
        return searchAllList(image, o).toVector();
    }
    // Reads a token: its first character is the best in startArea (image coordinates), each next
    // one the best in nextArea placed one advance past the previous character.
    Token read(const Image& image, const Area& startArea, const Area& nextArea, const ReadTokenOptions& o = {}) const {
        RESULTS out = nullptr;
        detail::call("ReadCharacterList", ReadCharacterList, handle(), image.handle(), o.plane, o.density, &startArea,
                     &nextArea, o.maxLength, &out);
        Token t;
        t.characters = ResultList(out).toVector();
        for (const Hit& h : t.characters) t.text += h.name;
        return t;
    }
    // Reads from startArea and compares with the expected text, character by character.
    Verification verify(const Image& image, const Area& startArea, const Area& nextArea, const std::string& expected,
                        const ReadTokenOptions& o = {}) const {
        RESULTS out = nullptr;
        detail::call("ReadVerifyToken", ReadVerifyToken, handle(), image.handle(), o.plane, o.density, &startArea,
                     &nextArea, o.maxLength, &out);
        const std::vector<Hit> read = ResultList(out).toVector();
        Verification v;
        v.minimumQuality = read.empty() ? 0.0 : 1e300;
        size_t at = 0;
        for (const Hit& h : read) {
            if (at + h.name.size() > expected.size() || expected.compare(at, h.name.size(), h.name) != 0) break;
            at += h.name.size();
            ++v.verifiedCount;
            v.minimumQuality = h.quality < v.minimumQuality ? h.quality : v.minimumQuality;
        }
        if (v.verifiedCount == 0) v.minimumQuality = 0.0;
        v.matches = at == expected.size() && static_cast<size_t>(v.verifiedCount) == read.size();
        return v;
    }

    CLF handle() const noexcept { return h_.get(); }
    CLF release() noexcept { return h_.release(); }
    explicit operator bool() const noexcept { return static_cast<bool>(h_); }

private:
    static Area areaOf(const Image& image, const SearchOptions& o) { return o.area ? *o.area : image.fullArea(); }

    template <class F>
    std::optional<Hit> single(const char* function, F f, const Image& image, const SearchOptions& o) const {
        const Area a = areaOf(image, o);
        Hit hit;
        const char* name = nullptr;
        detail::call(function, f, handle(), image.handle(), o.plane, o.density, &a, &hit.quality, &hit.x, &hit.y,
                     &hit.advanceX, &hit.advanceY, &name);
        if (!name) {
            // The export answers 1 when it could not prepare the image, with a report.
            if (GetLastErrorCode() != 0) detail::throwLastError(function);
            return std::nullopt;
        }
        hit.name = name;
        return hit;
    }

    detail::Handle h_;
};

// ---- learning -----------------------------------------------------------------------------------

// Where learning stands; handed to LearnOptions::progress.
struct LearnProgress {
    int instanceCount = 0;   // instances in the visiting order
    int correctCount = 0;    // skipped because the classifier already found them
    int processedCount = 0;  // instances done, the one about to be learnt included
};

// Named learning parameters. The defaults are those that read the serial-number demo's lines.
struct LearnOptions {
    int positionTolerance = 2;   // half side of the square in which a hit counts as correct
    int searchDensity = 1000;    // of the false-positive searches, thousandths
    int trigger = 12;            // minimum grey-value difference of a feature
    int maxEnsembleSize = 8;
    int maxExitAttachments = 4;
    int featuresPerClass = 50;   // up to 50
    // Contrast threshold given to the learnt classifier for reading (0 keeps `trigger`): faint
    // strokes of noisy images still count, clean ones are not misread.
    int readingTrigger = 4;
    std::string name;            // becomes the classifier's training-set name
    // Called on the learning thread; returning false cancels learning (Error with kCancelled).
    std::function<bool(const LearnProgress&)> progress;
    // Cancels learning at the next progress report when it becomes true (may be set from another
    // thread).
    const std::atomic<bool>* cancel = nullptr;

    LearnParameters toParameters() const {
        LearnParameters p{};
        p.PositionTolerance = positionTolerance;
        p.SearchDensity = searchDensity;
        p.Trigger = trigger;
        p.MaxEnsembleSize = maxEnsembleSize;
        p.MaxExitAttachments = maxExitAttachments;
        p.FeaturesPerClass = featuresPerClass;
        return p;
    }
    // The six parameters of a record; the rest keeps its default.
    static LearnOptions fromParameters(const LearnParameters& p) {
        LearnOptions o;
        o.positionTolerance = p.PositionTolerance;
        o.searchDensity = p.SearchDensity;
        o.trigger = p.Trigger;
        o.maxEnsembleSize = p.MaxEnsembleSize;
        o.maxExitAttachments = p.MaxExitAttachments;
        o.featuresPerClass = p.FeaturesPerClass;
        return o;
    }
};

inline LearnOptions Classifier::learnOptions() const {
    LearnParameters p{};
    detail::call("GetCLFLCS", GetCLFLCS, handle(), &p);
    LearnOptions o = LearnOptions::fromParameters(p);
    o.readingTrigger = 0;
    o.name = trainingSetName();
    return o;
}

// ---- training sets ------------------------------------------------------------------------------

// A feature window relative to the reference point: left, top, right, bottom (included).
struct Window {
    double left = 0, top = 0, right = 0, bottom = 0;
    FeatureWindow toFeatureWindow() const { return FeatureWindow{left, top, right, top, left, bottom}; }
    static Window from(const FeatureWindow& w) { return Window{w.p0x, w.p0y, w.p1x, w.p2y}; }
};

namespace detail {
// The set's handle and its lock, shared by the set and its borrowed children so a child never
// outlives the set it points into.
struct SetState {
    explicit SetState(VTS adopted) : handle(adopted) {}
    Handle handle;
    std::recursive_mutex mutex;
    VTS get() const { return handle.get(); }
};
using SetLock = std::lock_guard<std::recursive_mutex>;
}  // namespace detail

class TrainingModel;
class TrainingInstance;

// An image of a training set (borrowed: valid while it stays in the set).
class TrainingImage {
public:
    TrainingImage(std::shared_ptr<detail::SetState> set, VTSIMAGE h) : set_(std::move(set)), h_(h) {}
    int index() const {
        detail::SetLock lock(set_->mutex);
        ClearLastError();
        const int32_t i = VTSImageIndex(h_);
        if (i < 0) detail::throwLastError("VTSImageIndex");
        return i;
    }
    // A second owner of the set's own copy of the pixels.
    Image image() const {
        detail::SetLock lock(set_->mutex);
        return Image::share(detail::call("GetImageFromImage", GetImageFromImage, h_));
    }
    int instanceCount() const {
        detail::SetLock lock(set_->mutex);
        return NumVTSImageInstances(h_);
    }
    inline TrainingInstance instance(int i) const;
    // Removes the image and its instances from the set.
    void remove() {
        detail::SetLock lock(set_->mutex);
        detail::call("RemoveVTSImage", RemoveVTSImage, h_);
    }
    VTSIMAGE handle() const noexcept { return h_; }

private:
    std::shared_ptr<detail::SetState> set_;
    VTSIMAGE h_;
};

// A model of a training set (borrowed).
class TrainingModel {
public:
    TrainingModel(std::shared_ptr<detail::SetState> set, VTSMODEL h) : set_(std::move(set)), h_(h) {}
    std::string name() const {
        detail::SetLock lock(set_->mutex);
        return detail::text(detail::call("GetModelName", GetModelName, h_));
    }
    void setName(const std::string& n) {
        detail::SetLock lock(set_->mutex);
        detail::call("SetModelName", SetModelName, h_, n.c_str());
    }
    Window window() const {
        detail::SetLock lock(set_->mutex);
        FeatureWindow w{};
        detail::call("GetFeatureWindow", GetFeatureWindow, h_, &w);
        return Window::from(w);
    }
    void setWindow(const Window& w) {
        detail::SetLock lock(set_->mutex);
        const FeatureWindow f = w.toFeatureWindow();
        detail::call("SetFeatureWindow", SetFeatureWindow, h_, &f);
    }
    std::pair<double, double> advance() const {
        detail::SetLock lock(set_->mutex);
        double dx = 0, dy = 0;
        detail::call("GetModelAdvance", GetModelAdvance, h_, &dx, &dy);
        return {dx, dy};
    }
    void setAdvance(double dx, double dy) {
        detail::SetLock lock(set_->mutex);
        detail::call("SetModelAdvance", SetModelAdvance, h_, dx, dy);
    }
    int index() const {
        detail::SetLock lock(set_->mutex);
        ClearLastError();
        const int32_t i = VTSModelIndex(h_);
        if (i < 0) detail::throwLastError("VTSModelIndex");
        return i;
    }
    // A second owner of the averaged model image.
    Image image() const {
        detail::SetLock lock(set_->mutex);
        return Image::share(detail::call("GetImageFromModel", GetImageFromModel, h_));
    }
    int instanceCount() const {
        detail::SetLock lock(set_->mutex);
        return NumVTSModelInstances(h_);
    }
    inline TrainingInstance instance(int i) const;
    void remove() {
        detail::SetLock lock(set_->mutex);
        detail::call("RemoveVTSModel", RemoveVTSModel, h_);
    }
    VTSMODEL handle() const noexcept { return h_; }

private:
    std::shared_ptr<detail::SetState> set_;
    VTSMODEL h_;
};

// An instance of a model in a training image (borrowed).
class TrainingInstance {
public:
    TrainingInstance(std::shared_ptr<detail::SetState> set, VTSINSTANCE h) : set_(std::move(set)), h_(h) {}
    double x() const {
        detail::SetLock lock(set_->mutex);
        return InstanceX(h_);
    }
    double y() const {
        detail::SetLock lock(set_->mutex);
        return InstanceY(h_);
    }
    TrainingModel model() const {
        detail::SetLock lock(set_->mutex);
        return TrainingModel(set_, detail::call("GetModelFromInstance", GetModelFromInstance, h_));
    }
    TrainingImage image() const {
        detail::SetLock lock(set_->mutex);
        return TrainingImage(set_, detail::call("GetImageFromInstance", GetImageFromInstance, h_));
    }
    // A new image of the instance's patch under its model's window.
    Image patch() const {
        detail::SetLock lock(set_->mutex);
        return Image(detail::call("CreateImageFromInstance", CreateImageFromInstance, h_));
    }
    void remove() {
        detail::SetLock lock(set_->mutex);
        detail::call("RemoveVTSInstance", RemoveVTSInstance, h_);
    }
    VTSINSTANCE handle() const noexcept { return h_; }

private:
    std::shared_ptr<detail::SetState> set_;
    VTSINSTANCE h_;
};

inline TrainingInstance TrainingImage::instance(int i) const {
    detail::SetLock lock(set_->mutex);
    return TrainingInstance(set_, detail::call("VTSImageInstance", VTSImageInstance, h_, i));
}
inline TrainingInstance TrainingModel::instance(int i) const {
    detail::SetLock lock(set_->mutex);
    return TrainingInstance(set_, detail::call("VTSModelInstance", VTSModelInstance, h_, i));
}

// What addInstance did: the best correlation any model of the name reached near the mark, where,
// and whether the set took the instance (correlation at or above the plausibility threshold, or
// confirmed by the prompt handler when asked).
struct InstanceOutcome {
    bool accepted = false;
    double correlation = 0;
    double x = 0, y = 0;                     // the found position (the mark when nothing correlated)
    std::optional<TrainingInstance> instance;
};

class TrainingSet {
public:
    // An empty set: marks are moved to their best correlation within `correlationRadius` pixels
    // and taken without asking from `plausibility` on.
    explicit TrainingSet(double correlationRadius = 2.0, double plausibility = 0.6)
        : s_(std::make_shared<detail::SetState>(
              detail::call("CreateVTS", CreateVTS, correlationRadius, plausibility))) {}
    explicit TrainingSet(VTS adopted) : s_(std::make_shared<detail::SetState>(adopted)) {}

    static TrainingSet load(const std::string& path) {
        VTS out = nullptr;
        detail::call("LoadVTSFile", LoadVTSFile, path.c_str(), &out);
        return TrainingSet(out);
    }
    static TrainingSet fromBytes(const void* data, size_t size) {
        VTS out = nullptr;
        detail::call("MemoryToVTS", MemoryToVTS, data, static_cast<int64_t>(size), &out);
        return TrainingSet(out);
    }
    static TrainingSet fromBytes(const std::vector<uint8_t>& b) { return fromBytes(b.data(), b.size()); }
    void save(const std::string& path) const {
        detail::SetLock lock(s_->mutex);
        detail::call("WriteVTSFile", WriteVTSFile, s_->get(), path.c_str());
    }
    std::vector<uint8_t> toBytes() const {
        detail::SetLock lock(s_->mutex);
        ClearLastError();
        const int64_t n = GetVTSSize(s_->get());
        if (n < 0) detail::throwLastError("GetVTSSize");
        std::vector<uint8_t> b(static_cast<size_t>(n));
        detail::call("VTSToMemory", VTSToMemory, s_->get(), b.data(), n);
        return b;
    }

    // Adds a one-plane copy of one plane of the image.
    TrainingImage addImage(const Image& image, int plane = 0) {
        detail::SetLock lock(s_->mutex);
        return TrainingImage(s_, detail::call("NewVTSImageIndex", NewVTSImageIndex, s_->get(), image.handle(), plane));
    }
    // A new model with its first instance at (x, y) (rounded).
    TrainingModel addModel(const TrainingImage& image, const std::string& name, double x, double y,
                           const Window& window) {
        detail::SetLock lock(s_->mutex);
        const FeatureWindow w = window.toFeatureWindow();
        return TrainingModel(s_, detail::call("NewVTSModel", NewVTSModel, image.handle(), name.c_str(), x, y, &w));
    }
    // A new instance of the models named `name` near (x, y): see InstanceOutcome. Throws when no
    // model bears the name.
    InstanceOutcome addInstance(const TrainingImage& image, const std::string& name, double x, double y,
                                bool ask = false) {
        detail::SetLock lock(s_->mutex);
        InstanceOutcome out = bestCorrelation(image, name, x, y);
        double fx = x, fy = y;
        VTSINSTANCE made = nullptr;
        ClearLastError();
        if (!NewVTSInstance(image.handle(), name.c_str(), ask ? 1 : 0, &fx, &fy, &made)) {
            if (GetLastErrorCode() != 0) detail::throwLastError("NewVTSInstance");
            throw Error(VARNO_E_INVALIDARG, "no model is named \"" + name + "\"", "NewVTSInstance");
        }
        out.accepted = made != nullptr;
        if (made) {
            out.instance = TrainingInstance(s_, made);
            out.x = fx;
            out.y = fy;
        }
        return out;
    }

    // A new instance exactly at the mark, whatever its correlation (a mark the user vouches for):
    // the set's radius and threshold are lifted for this one call. Throws when no model bears the
    // name or nothing correlates above 0 there.
    InstanceOutcome forceInstance(const TrainingImage& image, const std::string& name, double x, double y) {
        detail::SetLock lock(s_->mutex);
        const std::pair<double, double> kept = correlationParameters();
        setCorrelationParameters(0.0, -1.0);
        InstanceOutcome out;
        try {
            out = addInstance(image, name, x, y, false);
        } catch (...) {
            setCorrelationParameters(kept.first, kept.second);
            throw;
        }
        setCorrelationParameters(kept.first, kept.second);
        if (!out.accepted) throw Error(VARNO_E_FAIL, "nothing correlates with the model at the mark", "NewVTSInstance");
        return out;
    }

    int imageCount() const { return count("NumVTSImages", NumVTSImages); }
    int modelCount() const { return count("NumVTSModels", NumVTSModels); }
    int instanceCount() const { return count("NumVTSInstances", NumVTSInstances); }
    int classCount() const { return count("NumVTSClasses", NumVTSClasses); }
    TrainingImage image(int i) const {
        detail::SetLock lock(s_->mutex);
        return TrainingImage(s_, detail::call("VTSImage", VTSImage, s_->get(), i));
    }
    TrainingModel model(int i) const {
        detail::SetLock lock(s_->mutex);
        return TrainingModel(s_, detail::call("VTSModel", VTSModel, s_->get(), i));
    }
    TrainingInstance instance(int i) const {
        detail::SetLock lock(s_->mutex);
        return TrainingInstance(s_, detail::call("VTSInstance", VTSInstance, s_->get(), i));
    }
    std::vector<TrainingImage> images() const {
        detail::SetLock lock(s_->mutex);
        std::vector<TrainingImage> v;
        for (int i = 0, n = imageCount(); i < n; ++i) v.push_back(image(i));
        return v;
    }
    std::vector<TrainingModel> models() const {
        detail::SetLock lock(s_->mutex);
        std::vector<TrainingModel> v;
        for (int i = 0, n = modelCount(); i < n; ++i) v.push_back(model(i));
        return v;
    }
    std::vector<TrainingInstance> instances() const {
        detail::SetLock lock(s_->mutex);
        std::vector<TrainingInstance> v;
        for (int i = 0, n = instanceCount(); i < n; ++i) v.push_back(instance(i));
        return v;
    }

    std::string comment() const {
        detail::SetLock lock(s_->mutex);
        return detail::text(VTSComment(s_->get()));
    }
    void setComment(const std::string& c) {
        detail::SetLock lock(s_->mutex);
        detail::call("SetVTSComment", SetVTSComment, s_->get(), c.c_str());
    }
    std::pair<double, double> correlationParameters() const {
        detail::SetLock lock(s_->mutex);
        double r = 0, t = 0;
        detail::call("GetVTSCorelParams", GetVTSCorelParams, s_->get(), &r, &t);
        return {r, t};
    }
    void setCorrelationParameters(double radius, double plausibility) {
        detail::SetLock lock(s_->mutex);
        detail::call("SetVTSCorelParams", SetVTSCorelParams, s_->get(), radius, plausibility);
    }
    // The union of the models' windows and (0, 0).
    Extent extent() const {
        detail::SetLock lock(s_->mutex);
        Extent e;
        detail::call("GetVTSExtent", GetVTSExtent, s_->get(), &e.left, &e.top, &e.right, &e.bottom);
        return e;
    }
    // Every model on every image: hits (tag = image index) that no instance explains.
    std::vector<Hit> check(double threshold = 0.8, int density = 1000) const {
        detail::SetLock lock(s_->mutex);
        RESULTS out = nullptr;
        detail::call("VTSConsistencyCheck", VTSConsistencyCheck, s_->get(), threshold, density, nullptr, nullptr, &out);
        return ResultList(out).toVector();
    }
    // Checks an expected text with the models' images (correlation).
    Verification verify(const Image& image, const Area& startArea, const Area& nextArea, const std::string& expected,
                        double threshold = 0.6, int plane = 0) const {
        detail::SetLock lock(s_->mutex);
        Verification v;
        int32_t count = 0;
        detail::call("VTSVerifyToken", VTSVerifyToken, s_->get(), image.handle(), plane, &startArea, &nextArea,
                     threshold, expected.c_str(), &v.minimumQuality, &count);
        v.verifiedCount = count;
        return v;
    }

    // Takes the set's lock for a sequence of calls that must not interleave with other threads.
    std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock<std::recursive_mutex>(s_->mutex); }
    VTS handle() const noexcept { return s_ ? s_->get() : nullptr; }

private:
    template <class F>
    int count(const char* function, F f) const {
        detail::SetLock lock(s_->mutex);
        ClearLastError();
        const int32_t n = f(s_->get());
        if (n < 0) detail::throwLastError(function);
        return n;
    }

    // The correlation the set's own instance search reaches: each model of the name correlated
    // around the mark within the set's radius, the best kept (ties keep the earlier model).
    InstanceOutcome bestCorrelation(const TrainingImage& image, const std::string& name, double x, double y) {
        InstanceOutcome out;
        out.x = x;
        out.y = y;
        const double r = correlationParameters().first;
        IMG img = detail::call("GetImageFromImage", GetImageFromImage, image.handle());
        double ox = 0, oy = 0;
        detail::call("GetImageOrigin", GetImageOrigin, img, &ox, &oy);
        detail::call("SetImageOrigin", SetImageOrigin, img, x, y);
        bool any = false;
        for (int i = 0, n = modelCount(); i < n; ++i) {
            VTSMODEL m = VTSModel(s_->get(), i);
            if (!m || detail::text(GetModelName(m)) != name) continue;
            ZLCArea area = rect(-r, -r, r, r);
            double c = 0, fx = 0, fy = 0;
            if (!OptCorrelation(img, GetImageFromModel(m), 0, 0, 1000, &area, 0, &c, &fx, &fy)) continue;
            if (!any || c > out.correlation) {
                any = true;
                out.correlation = c;
                out.x = fx;
                out.y = fy;
            }
        }
        SetImageOrigin(img, ox, oy);
        return out;
    }

    std::shared_ptr<detail::SetState> s_;
};

namespace detail {
struct LearnRun {
    const LearnOptions* options;
    std::exception_ptr error;
    bool cancelled = false;
};
inline int learnProgress(void* context, VTSINSTANCE instance, int32_t count, int32_t correct, int32_t processed) {
    auto& run = *static_cast<LearnRun*>(context);
    try {
        if (run.options->cancel && run.options->cancel->load()) {
            run.cancelled = true;
            return 1;
        }
        if (run.options->progress) {
            LearnProgress p{count, correct, instance ? processed + 1 : processed};
            if (!run.options->progress(p)) {
                run.cancelled = true;
                return 1;
            }
        }
        return 0;
    } catch (...) {
        run.error = std::current_exception();  // never through the C library
        return 1;
    }
}
}  // namespace detail

// Learns a classifier from the set (the set is locked during learning and left unchanged).
inline Classifier learn(const TrainingSet& set, const LearnOptions& options = {}) {
    auto lock = set.lock();
    if (set.modelCount() == 0 || set.instanceCount() == 0)
        throw Error(VARNO_E_STATE, "the training set has no models or no instances", "LearnCLFFromVTS");
    LearnParameters p = options.toParameters();
    detail::LearnRun run{&options, nullptr, false};
    if (options.progress || options.cancel) {
        p.CallbackContext = &run;
        p.ProgressCallback = &detail::learnProgress;
    }
    CLF out = nullptr;
    ClearLastError();
    const int32_t ok = LearnCLFFromVTS(set.handle(), options.name.empty() ? nullptr : options.name.c_str(), &p, &out);
    if (run.error) {
        ReleaseClf(&out);
        std::rethrow_exception(run.error);
    }
    if (run.cancelled) {
        ReleaseClf(&out);
        throw Error(kCancelled, "learning was cancelled", "LearnCLFFromVTS");
    }
    if (!ok) detail::throwLastError("LearnCLFFromVTS");
    Classifier c(out);
    if (options.readingTrigger > 0) c.setTrigger(options.readingTrigger);
    return c;
}

// ---- filters ------------------------------------------------------------------------------------

namespace filter {
namespace detail {
template <class F, class... Args>
Image run(const char* function, F f, const Image& image, Args... args) {
    IMG out = nullptr;
    varno::detail::call(function, f, image.handle(), args..., &out);
    return Image(out);
}
// The 28-integer kernel record of the user filters from a 5x5 matrix (row by row) and an offset.
inline std::vector<int32_t> kernel(const std::vector<int>& weights5x5, int offset) {
    if (weights5x5.size() != 25) throw Error(VARNO_E_INVALIDARG, "a user kernel has 25 weights (5x5)", "FilterUser");
    std::vector<int32_t> k(28, 0);
    for (size_t i = 0; i < 25; ++i) k[2 + i] = weights5x5[i];
    k[27] = offset;
    return k;
}
}  // namespace detail
inline Image low2x2(const Image& i) { return detail::run("FilterLow2x2", FilterLow2x2, i); }
inline Image low3x3(const Image& i) { return detail::run("FilterLow3x3", FilterLow3x3, i); }
inline Image low5x5(const Image& i) { return detail::run("FilterLow5x5", FilterLow5x5, i); }
inline Image pyramid3x3(const Image& i) { return detail::run("FilterPyramid3x3", FilterPyramid3x3, i); }
inline Image pyramid4x4(const Image& i) { return detail::run("FilterPyramid4x4", FilterPyramid4x4, i); }
inline Image pyramid5x5(const Image& i) { return detail::run("FilterPyramid5x5", FilterPyramid5x5, i); }
inline Image dilate(const Image& i) { return detail::run("FilterDilate", FilterDilate, i); }
inline Image erode(const Image& i) { return detail::run("FilterErode", FilterErode, i); }
inline Image edge2x2(const Image& i) { return detail::run("FilterEdge2x2", FilterEdge2x2, i); }
inline Image edge3x3(const Image& i) { return detail::run("FilterEdge3x3", FilterEdge3x3, i); }
inline Image laplace(const Image& i) { return detail::run("FilterLaplace", FilterLaplace, i); }
inline Image sharpen(const Image& i) { return detail::run("FilterSharpen", FilterSharpen, i); }
// User kernels: 25 weights of a 5x5 matrix row by row (the 3x3 filter uses the inner 3x3, the 2x2
// filter rows and columns 2..3), sum / 1000 + offset, clamped.
inline Image user2x2(const Image& i, const std::vector<int>& w, int offset = 0) {
    const auto k = detail::kernel(w, offset);
    return detail::run("FilterUser2x2", FilterUser2x2, i, k.data());
}
inline Image user3x3(const Image& i, const std::vector<int>& w, int offset = 0) {
    const auto k = detail::kernel(w, offset);
    return detail::run("FilterUser3x3", FilterUser3x3, i, k.data());
}
inline Image user5x5(const Image& i, const std::vector<int>& w, int offset = 0) {
    const auto k = detail::kernel(w, offset);
    return detail::run("FilterUser5x5", FilterUser5x5, i, k.data());
}
// Recursive Butterworth low-pass (highPass false) or high-pass of order 1 or 2.
inline Image butterworth(const Image& i, bool highPass, double k, int order = 2, double gain = 1.0, int offset = 128) {
    return detail::run("ButterWorth", ButterWorth, i, static_cast<uint16_t>(highPass ? 1 : 0), gain, offset, order, k);
}
}  // namespace filter

// ---- correlation --------------------------------------------------------------------------------

struct CorrelationOptions {
    std::optional<Area> area;  // positions of the template's origin; default: the whole image
    int density = 1000;
    int imagePlane = 0;
    int templatePlane = 0;
    bool subPixel = false;     // correlate
    double threshold = 0.8;    // correlateAll
    int locality = 4;          // correlateAll
    int maxResults = -1;       // correlateAll; negative: no limit
};

struct CorrelationMatch {
    double correlation = 0;
    double x = 0, y = 0;
};

// The best match of the template (correlation 0 at the area's first point when nothing correlates).
inline CorrelationMatch correlate(const Image& image, const Image& templ, const CorrelationOptions& o = {}) {
    Area a = o.area ? *o.area : image.fullArea();
    CorrelationMatch m;
    detail::call("OptCorrelation", OptCorrelation, image.handle(), templ.handle(), o.imagePlane, o.templatePlane,
                 o.density, &a, o.subPixel ? 1 : 0, &m.correlation, &m.x, &m.y);
    return m;
}
// Every position above o.threshold (name "?").
inline std::vector<Hit> correlateAll(const Image& image, const Image& templ, const CorrelationOptions& o = {}) {
    Area a = o.area ? *o.area : image.fullArea();
    RESULTS out = nullptr;
    detail::call("OptCorrelations", OptCorrelations, image.handle(), templ.handle(), o.imagePlane, o.templatePlane,
                 o.density, &a, o.threshold, o.locality, o.maxResults, nullptr, nullptr, &out);
    return ResultList(out).toVector();
}

// ---- many images on many threads ----------------------------------------------------------------

// Runs work over many items on N threads, each with its own copy of the classifier, so the
// searches do not wait for one classifier's lock. Results keep the items' order; the first
// exception of any item is rethrown after all threads ended.
class BatchReader {
public:
    // threads 0: one per hardware thread.
    explicit BatchReader(const Classifier& classifier, int threads = 0) {
        int n = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
        if (n < 1) n = 1;
        copies_.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) copies_.push_back(classifier.duplicate());
    }
    int threads() const { return static_cast<int>(copies_.size()); }

    // result[i] = work(copy, i) for i in 0..count-1.
    template <class Result>
    std::vector<Result> map(size_t count, const std::function<Result(const Classifier&, size_t)>& work) const {
        std::vector<std::optional<Result>> slots(count);
        forEach(count, [&](const Classifier& c, size_t i) { slots[i].emplace(work(c, i)); });
        std::vector<Result> out;
        out.reserve(count);
        for (auto& s : slots) out.push_back(std::move(*s));
        return out;
    }
    // work(copy, i) for i in 0..count-1, items handed out one at a time.
    void forEach(size_t count, const std::function<void(const Classifier&, size_t)>& work) const {
        std::atomic<size_t> next{0};
        std::exception_ptr error;
        std::mutex errorMutex;
        auto worker = [&](const Classifier& copy) {
            for (size_t i = next++; i < count; i = next++) {
                try {
                    work(copy, i);
                } catch (...) {
                    std::lock_guard<std::mutex> g(errorMutex);
                    if (!error) error = std::current_exception();
                    next = count;
                }
            }
        };
        const size_t n = std::min(copies_.size(), count);
        std::vector<std::thread> pool;
        for (size_t t = 1; t < n; ++t) pool.emplace_back(worker, std::cref(copies_[t]));
        if (n > 0) worker(copies_[0]);
        for (auto& t : pool) t.join();
        if (error) std::rethrow_exception(error);
    }
    // Token reading of every image from the same areas.
    std::vector<Token> read(const std::vector<Image>& images, const Area& startArea, const Area& nextArea,
                            const ReadTokenOptions& o = {}) const {
        return map<Token>(images.size(), [&](const Classifier& c, size_t i) { return c.read(images[i], startArea, nextArea, o); });
    }
    // The best position in every image.
    std::vector<std::optional<Hit>> search(const std::vector<Image>& images, const SearchOptions& o = {}) const {
        return map<std::optional<Hit>>(images.size(), [&](const Classifier& c, size_t i) { return c.search(images[i], o); });
    }

private:
    std::vector<Classifier> copies_;
};

inline int versionNumber() { return VarnoVersionNumber(); }

}  // namespace varno
