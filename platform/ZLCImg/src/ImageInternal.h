// Internal pieces of the image library: the image payload, the failure type and the guard that
// turns failures into the calling thread's last error.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ZLCImg.h"

namespace zlcimg {

// Largest width or height, and largest pixel count of one plane. Keeps every offset, table and
// size computation far from overflow and refuses absurd requests before they allocate.
constexpr int64_t kMaxSide = int64_t{1} << 20;
constexpr int64_t kMaxPlanePixels = int64_t{1} << 30;
constexpr int32_t kMaxPlanes = 255;
// Largest image over all its planes: many planes of the largest size would not fit any machine.
constexpr int64_t kMaxImageBytes = int64_t{1} << 31;

// A decided failure: a code and an optional own message (null: the code's standard text).
struct Failure {
    int32_t code;
    const char* message;
};
[[noreturn]] inline void Fail(int32_t code, const char* message = nullptr) { throw Failure{code, message}; }

// Runs work; a failure becomes one report under functionName and the call returns failValue.
void ReportCurrentException(const char* functionName) noexcept;
template <class R, class F>
R Guard(const char* functionName, R failValue, F&& work) noexcept {
    try {
        return work();
    } catch (...) {
        ReportCurrentException(functionName);
        return failValue;
    }
}

// One plane: rows of width * bytes per pixel, `stride` bytes apart, starting at `pixels` (row 0).
// An owned plane packs its rows (stride = row bytes); images sharing pixels share `owned`. A view's
// rows live in the caller's memory, any stride apart (negative: bottom-up), and `owned` is null.
struct Plane {
    int32_t dataType = ZLC_TYPE_U8;
    std::shared_ptr<uint8_t[]> owned;
    uint8_t* pixels = nullptr;
    int64_t stride = 0;
};

// Tag of the constructor that makes a view over caller memory.
struct CallerRows {
    const uint8_t* pixels;
    int64_t stride;
};

// Asks for an image over another image's pixels (see CreateSharedPixelsImage).
struct SharePixels {};

// The image payload. IDisposableType comes first: the object library reads it at the start of the
// payload storage.
class CImage final : public ZLB::IDisposableType, public IZLCImage {
public:
    // Checked sizes; throws a Failure on bad arguments, std::bad_alloc when memory runs out.
    // Pixels are zero-filled unless the creator is to write every one of them (filled false).
    CImage(int32_t width, int32_t height, const std::vector<int32_t>& dataTypes, bool filled = true);
    // The source's pixels (shared), size, tables, coordinate system, overlay flag and read-only state.
    CImage(const CImage& source, SharePixels);
    // A one-plane 8-bit read-only view whose rows stay in the caller's memory (not freed here).
    CImage(int32_t width, int32_t height, const CallerRows& rows);
    ~CImage() override = default;

    // ZLB::IDisposableType
    int32_t GetInterfaces(VUVInterfaceEntry* entries, int32_t* count) override;
    void Dispose() override { this->~CImage(); }

    // IZLCImage
    int32_t GetDimensions(int32_t* planes, int32_t* width, int32_t* height) override;
    int32_t GetDataType(int32_t plane, int32_t* dataType) override;
    int32_t GetPlaneAccess(int32_t plane, uint8_t** base, const ZLCAccessEntry** table) override;
    int32_t GetCoordinateSystem(ZLCCoordinateSystem* out) override;
    int32_t SetCoordinateSystem(const ZLCCoordinateSystem* system) override;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Planes() const { return static_cast<int32_t>(planes_.size()); }
    int32_t DataType(int32_t plane) const { return planes_[plane].dataType; }
    int32_t BytesPerPixelOf(int32_t plane) const { return planes_[plane].dataType / 8; }
    bool Is8Bit() const;
    // Bytes of one row of a plane.
    int64_t RowBytes(int32_t plane) const { return int64_t{width_} * BytesPerPixelOf(plane); }
    int64_t PlaneBytes(int32_t plane) const { return RowBytes(plane) * height_; }
    // Row 0 of a plane. Rows follow one another only in an owned image: code that walks a whole
    // plane as one block reads it through PackedRows.
    uint8_t* Pixels(int32_t plane) { return planes_[plane].pixels; }
    const uint8_t* Pixels(int32_t plane) const { return planes_[plane].pixels; }
    int64_t Stride(int32_t plane) const { return planes_[plane].stride; }
    uint8_t* Row(int32_t plane, int32_t y) { return Pixels(plane) + Stride(plane) * y; }
    const uint8_t* Row(int32_t plane, int32_t y) const { return Pixels(plane) + Stride(plane) * y; }
    // A view over caller memory: its pixels are never written through the image library.
    bool ReadOnly() const { return readOnly_; }
    // Throws ZLC_E_STATE for a read-only view.
    void CheckWritable() const;

    const ZLCCoordinateSystem& System() const { return system_; }
    void SetSystem(const ZLCCoordinateSystem& s) { system_ = s; }
    bool Overlay() const { return overlay_; }
    void SetOverlay(bool on) { overlay_ = on; }

    // Throws ZLC_E_PLANE when the index is outside the planes.
    void CheckPlane(int32_t plane) const;

private:
    // The access table of a data type, entry 0 (entries -8 .. size+7 valid).
    const ZLCAccessEntry* Table(int32_t dataType) const;
    static std::vector<ZLCAccessEntry> MakeTable(int32_t width, int32_t height, int32_t bytesPerPixel,
                                                 int64_t stride);
    static void CheckSize(int32_t width, int32_t height);

    int32_t width_;
    int32_t height_;
    std::vector<Plane> planes_;
    std::vector<ZLCAccessEntry> table8_;   // built when a plane of that type exists
    std::vector<ZLCAccessEntry> table16_;
    ZLCCoordinateSystem system_;
    bool overlay_ = false;
    bool readOnly_ = false;
};

// A plane's pixels as rows one after the other: the plane itself when it is stored so, else a
// packed copy of a view's rows.
class PackedRows {
public:
    PackedRows(const CImage& image, int32_t plane);
    const uint8_t* data() const { return data_; }

private:
    std::vector<uint8_t> copy_;
    const uint8_t* data_ = nullptr;
};

// The private type id under which an image answers with its CImage (besides the public interface).
uint64_t ImageTypeId();

// The image behind a handle, or null (no report, no reference taken).
CImage* FindImage(void* handle) noexcept;
// The image behind a handle; throws ZLC_E_NOTIMAGE when there is none.
CImage& NeedImage(void* handle);
// Same, and every plane 8 bits per pixel (else ZLC_E_NOT8BIT).
CImage& Need8BitImage(void* handle);
// Throws ZLC_E_INVALIDARG when p is null.
template <class T>
T* NeedPtr(T* p) {
    if (!p) Fail(ZLC_E_INVALIDARG, "Null pointer argument");
    return p;
}

// A new image object owned by the returned holder (released on destruction unless handed out).
class NewImage {
public:
    NewImage(int32_t width, int32_t height, const std::vector<int32_t>& dataTypes, bool filled = true);
    NewImage(const CImage& source, SharePixels);
    NewImage(int32_t width, int32_t height, const CallerRows& rows);
    NewImage(const NewImage&) = delete;
    NewImage& operator=(const NewImage&) = delete;
    ~NewImage();
    CImage& operator*() const { return *image_; }
    CImage* operator->() const { return image_; }
    // Gives the reference to the caller.
    IMG Release() noexcept;

private:
    template <class... Args>
    void Construct(const Args&... args);

    void* handle_ = nullptr;
    CImage* image_ = nullptr;
};

// The data types of all planes of an image.
std::vector<int32_t> DataTypesOf(const CImage& image);
// A copy of pixels, coordinate system and overlay flag.
IMG DuplicateImage(const CImage& source);

}  // namespace zlcimg
