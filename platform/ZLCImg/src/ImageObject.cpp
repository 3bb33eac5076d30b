// The image payload: planes, access tables, coordinate system, overlay flag.
#include <algorithm>
#include <utility>

#include "ImageInternal.h"

namespace zlcimg {

// Builds and looks up image objects. CImage checks sizes and plane types. It then either allocates
// owned planes (zero-filled or left uninitialised) or wraps caller rows as a read-only view. It
// also builds one clamped access table per bit depth that is present. NewImage places a CImage
// into storage from CreateObject and holds the handle's reference until Release hands it out.
// FindImage and the Need functions get the CImage back from a handle through the private type id
// that GetInterfaces publishes, and that id is registered on the first call only. PackedRows and
// DuplicateImage copy planes whose rows may lie any stride apart.
uint64_t ImageTypeId() {
    static const uint64_t id = RegisterObjectType("ZLCImg.Image");
    return id;
}

// Each side must be 1 to 2^20 and the product at most 2^30; the product is taken in 64 bits so it
// cannot overflow. For example 1048576 x 1024 is exactly 2^30 and passes, while 1048576 x 1025
// fails.
void CImage::CheckSize(int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        int64_t{width} * height > kMaxPlanePixels)
        Fail(ZLC_E_INVALIDARG, "Image width and height must be 1 to 1048576 (at most 2^30 pixels)");
}

CImage::CImage(int32_t width, int32_t height, const std::vector<int32_t>& dataTypes, bool filled)
    : width_(width), height_(height), system_(DefaultCoordinateSystem()) {
    // Plane count and every data type are checked before anything is allocated, so a refused
    // request allocates nothing.
    if (dataTypes.empty() || dataTypes.size() > static_cast<size_t>(kMaxPlanes))
        Fail(ZLC_E_INVALIDARG, "The number of planes must be 1 to 255");
    CheckSize(width, height);
    bool has8 = false, has16 = false;
    for (int32_t t : dataTypes) {
        if (t == ZLC_TYPE_U8) has8 = true;
        else if (t == ZLC_TYPE_U16) has16 = true;
        else Fail(ZLC_E_INVALIDARG, "Bits per pixel must be 8 or 16");
    }
    int64_t bytes = 0;
    // The total over all planes decides. Three 16-bit planes of 32768 x 16384 need 3 * 2^30 bytes
    // and are refused, while two such planes give exactly 2^31 and pass.
    for (int32_t t : dataTypes) bytes += int64_t{width} * height * (t / 8);
    if (bytes > kMaxImageBytes) Fail(ZLC_E_INVALIDARG, "The image would exceed 2^31 bytes over all its planes");
    planes_.resize(dataTypes.size());
    for (size_t i = 0; i < dataTypes.size(); ++i) {
        planes_[i].dataType = dataTypes[i];
        size_t bytes = static_cast<size_t>(width) * height * (dataTypes[i] / 8);
        // The trailing () value-initialises the array to zeros; without it the bytes are left as
        // they were. If a later plane's allocation throws, the planes already made are freed with
        // planes_.
        planes_[i].owned.reset(filled ? new uint8_t[bytes]() : new uint8_t[bytes]);
        planes_[i].pixels = planes_[i].owned.get();
        // The stride equals the row bytes, so an owned plane's rows are packed and PackedRows can
        // use it in place.
        planes_[i].stride = int64_t{width} * (dataTypes[i] / 8);
    }
    // Tables exist only for the types present; Table returns table8_ for every type other than 16
    // bit.
    if (has8) table8_ = MakeTable(width, height, 1, width);
    if (has16) table16_ = MakeTable(width, height, 2, int64_t{width} * 2);
}

// Copying the Plane entries copies the shared_ptr, so both images use the same bytes and keep them
// alive. A write through one shows in the other, and a read-only view stays read-only.
CImage::CImage(const CImage& source, SharePixels)
    : width_(source.width_), height_(source.height_), planes_(source.planes_), table8_(source.table8_),
      table16_(source.table16_), system_(source.system_), overlay_(source.overlay_),
      readOnly_(source.readOnly_) {}

CImage::CImage(int32_t width, int32_t height, const CallerRows& rows)
    : width_(width), height_(height), system_(DefaultCoordinateSystem()), readOnly_(true) {
    CheckSize(width, height);
    if (!rows.pixels) Fail(ZLC_E_INVALIDARG, "Null pointer argument");
    const int64_t magnitude = rows.stride < 0 ? -rows.stride : rows.stride;
    if (magnitude < width) Fail(ZLC_E_INVALIDARG, "The stride is smaller than a row of the plane");
    // Limits |stride| * height to 2^40, so every row offset in the table stays far inside int64.
    // For example, a height of 1024 allows a stride of up to 2^30.
    if (magnitude > (int64_t{1} << 40) / height)
        Fail(ZLC_E_INVALIDARG, "The stride is too large for the image's height");
    planes_.resize(1);
    planes_[0].pixels = const_cast<uint8_t*>(rows.pixels);  // written only through the owner's buffer
    planes_[0].stride = rows.stride;
    // The signed stride goes into the table, so for a bottom-up view the row offsets are negative
    // from row 0.
    table8_ = MakeTable(width, height, 1, rows.stride);
}

void CImage::CheckWritable() const {
    if (readOnly_) Fail(ZLC_E_STATE, "The image is a read-only view of the caller's memory");
}

// One table serves columns and rows: entry i holds column i's byte offset and row i's byte offset,
// each clamped to the image. Its length is max(width, height) plus guards at both ends. For width
// 3, height 2, 1 byte per pixel and row bytes 3, entry 2 is {2, 3}, entry -1 is {0, 0} and entry 5
// is {2, 3}.
std::vector<ZLCAccessEntry> CImage::MakeTable(int32_t width, int32_t height, int32_t bytesPerPixel,
                                              int64_t rowBytes) {
    int32_t size = std::max(width, height);
    std::vector<ZLCAccessEntry> t(static_cast<size_t>(size) + 2 * ZLC_ACCESS_GUARD);
    for (int32_t i = -ZLC_ACCESS_GUARD; i < size + ZLC_ACCESS_GUARD; ++i) {
        // Entries outside the image repeat the nearest border entry.
        int64_t x = std::clamp<int64_t>(i, 0, width - 1);
        int64_t y = std::clamp<int64_t>(i, 0, height - 1);
        t[static_cast<size_t>(i + ZLC_ACCESS_GUARD)] = ZLCAccessEntry{x * bytesPerPixel, y * rowBytes};
    }
    return t;
}

const ZLCAccessEntry* CImage::Table(int32_t dataType) const {
    const auto& t = dataType == ZLC_TYPE_U16 ? table16_ : table8_;
    // The returned pointer is entry 0, so negative indices down to the guard reach the border
    // copies.
    return t.data() + ZLC_ACCESS_GUARD;
}

bool CImage::Is8Bit() const {
    return std::all_of(planes_.begin(), planes_.end(), [](const Plane& p) { return p.dataType == ZLC_TYPE_U8; });
}

void CImage::CheckPlane(int32_t plane) const {
    if (plane < 0 || plane >= Planes()) Fail(ZLC_E_PLANE);
}

// A null entries array asks for the count (2). A caller with room for one entry gets only the
// public interface.
int32_t CImage::GetInterfaces(VUVInterfaceEntry* entries, int32_t* count) {
    if (!count) return ZLC_E_INVALIDARG;
    if (!entries) {
        *count = 2;
        return 0;
    }
    if (*count <= 0) return ZLC_E_INVALIDARG;
    // The cast yields the IZLCImage base subobject, which lies at a different address from this
    // because IDisposableType comes first.
    entries[0] = VUVInterfaceEntry{VUV_IMAGE_INTERFACE_ID, static_cast<IZLCImage*>(this)};
    if (*count >= 2) {
        // The second entry is the CImage itself; FindImage gets this pointer back through
        // QueryObject.
        entries[1] = VUVInterfaceEntry{ImageTypeId(), this};
        *count = 2;
    } else {
        *count = 1;
    }
    return 0;
}

int32_t CImage::GetDimensions(int32_t* planes, int32_t* width, int32_t* height) {
    if (planes) *planes = Planes();
    if (width) *width = width_;
    if (height) *height = height_;
    return 0;
}

int32_t CImage::GetDataType(int32_t plane, int32_t* dataType) {
    if (plane < 0 || plane >= Planes()) return ZLC_E_PLANE;
    if (!dataType) return ZLC_E_INVALIDARG;
    *dataType = planes_[plane].dataType;
    return 0;
}

// These interface methods return codes instead of throwing; the plane is checked before the
// pointers.
int32_t CImage::GetPlaneAccess(int32_t plane, uint8_t** base, const ZLCAccessEntry** table) {
    if (plane < 0 || plane >= Planes()) return ZLC_E_PLANE;
    if (!base || !table) return ZLC_E_INVALIDARG;
    *base = planes_[plane].pixels;
    *table = Table(planes_[plane].dataType);
    return 0;
}

int32_t CImage::GetCoordinateSystem(ZLCCoordinateSystem* out) {
    if (!out) return ZLC_E_INVALIDARG;
    *out = system_;
    return 0;
}

int32_t CImage::SetCoordinateSystem(const ZLCCoordinateSystem* system) {
    if (!system) return ZLC_E_INVALIDARG;
    // The system is stored as given, without checking its contents.
    system_ = *system;
    return 0;
}

CImage* FindImage(void* handle) noexcept {
    // The handle is tested for being an object before the query; any negative query result means
    // it is no image.
    if (!handle || !IsObjectHandle(handle)) return nullptr;
    void* p = nullptr;
    if (QueryObject(handle, ImageTypeId(), &p) < 0) return nullptr;
    return static_cast<CImage*>(p);
}

CImage& NeedImage(void* handle) {
    CImage* i = FindImage(handle);
    if (!i) Fail(ZLC_E_NOTIMAGE);
    return *i;
}

CImage& Need8BitImage(void* handle) {
    CImage& i = NeedImage(handle);
    if (!i.Is8Bit()) Fail(ZLC_E_NOT8BIT);
    return i;
}

PackedRows::PackedRows(const CImage& image, int32_t plane) {
    // A plane whose stride equals its row bytes (every owned plane, and a packed view) is used in
    // place without a copy. Other views, including bottom-up ones, are copied row by row.
    if (image.Stride(plane) == image.RowBytes(plane)) {
        data_ = image.Pixels(plane);
        return;
    }
    const size_t row = static_cast<size_t>(image.RowBytes(plane));
    copy_.resize(row * static_cast<size_t>(image.Height()));
    for (int32_t y = 0; y < image.Height(); ++y) std::memcpy(copy_.data() + row * y, image.Row(plane, y), row);
    data_ = copy_.data();
}

NewImage::NewImage(int32_t width, int32_t height, const std::vector<int32_t>& dataTypes, bool filled) {
    Construct(width, height, dataTypes, filled);
}

NewImage::NewImage(int32_t width, int32_t height, const CallerRows& rows) { Construct(width, height, rows); }

NewImage::NewImage(const CImage& source, SharePixels tag) { Construct(source, tag); }

template <class... Args>
void NewImage::Construct(const Args&... args) {
    void* storage = nullptr;
    handle_ = CreateObject(sizeof(CImage), &storage);
    // Either result missing counts as running out of memory.
    if (!handle_ || !storage) {
        handle_ = nullptr;
        throw std::bad_alloc();
    }
    try {
        image_ = new (storage) CImage(args...);
    } catch (...) {
        // Never constructed: the object library frees zero-filled storage without Dispose.
        std::memset(storage, 0, sizeof(CImage));
        ReleaseObjectRef(handle_);
        handle_ = nullptr;
        throw;
    }
}

NewImage::~NewImage() {
    // The reference is dropped only while the holder still has it, so an exception before Release
    // frees the new image.
    if (handle_) ReleaseObjectRef(handle_);
}

IMG NewImage::Release() noexcept {
    IMG h = handle_;
    handle_ = nullptr;
    return h;
}

std::vector<int32_t> DataTypesOf(const CImage& image) {
    std::vector<int32_t> t(static_cast<size_t>(image.Planes()));
    for (int32_t p = 0; p < image.Planes(); ++p) t[static_cast<size_t>(p)] = image.DataType(p);
    return t;
}

// The copy is owned and writable even when the source is a read-only view. Its planes are packed,
// so one memcpy per plane fills each.
IMG DuplicateImage(const CImage& source) {
    NewImage out(source.Width(), source.Height(), DataTypesOf(source));
    for (int32_t p = 0; p < source.Planes(); ++p)
        std::memcpy(out->Pixels(p), PackedRows(source, p).data(), static_cast<size_t>(source.PlaneBytes(p)));
    out->SetSystem(source.System());
    out->SetOverlay(source.Overlay());
    return out.Release();
}

}  // namespace zlcimg
