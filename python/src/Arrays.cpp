// numpy arrays to images and back, areas and hit records.
#include <cstring>
#include <string>

#include "Bindings.h"

namespace varnopy {

namespace {

std::string shapeText(const py::array& a) {
    std::string s = "(";
    // Builds Python's tuple text, for example "(480, 640, 3)". One dimension gets a trailing
    // comma, as in "(5,)".
    for (py::ssize_t i = 0; i < a.ndim(); ++i) s += (i ? ", " : "") + std::to_string(a.shape(i));
    return s + (a.ndim() == 1 ? ",)" : ")");
}

// A new image of `planes` planes holding a copy of a 2-D or 3-D array of any strides.
template <class Pixel>
varno::Image copyArray(const py::array& a, int bits) {
    // A 2-D array counts as one plane. For a 3-D array the last axis is the plane axis.
    const py::ssize_t h = a.shape(0), w = a.shape(1), planes = a.ndim() == 3 ? a.shape(2) : 1;
    varno::Image image = varno::Image::create(static_cast<int>(w), static_cast<int>(h), static_cast<int>(planes), bits);
    const auto* base = static_cast<const char*>(a.data());
    // Strides are in bytes and may be negative or non-contiguous. A 2-D array uses a plane stride
    // of 0.
    const py::ssize_t sy = a.strides(0), sx = a.strides(1), sp = a.ndim() == 3 ? a.strides(2) : 0;
    std::vector<Pixel> plane(static_cast<size_t>(w * h));
    for (py::ssize_t p = 0; p < planes; ++p) {
        for (py::ssize_t y = 0; y < h; ++y)
            for (py::ssize_t x = 0; x < w; ++x)
                std::memcpy(&plane[static_cast<size_t>(y * w + x)], base + y * sy + x * sx + p * sp, sizeof(Pixel));
        // The packed buffer's row stride is w*sizeof(Pixel), and it is handed over one plane at a
        // time.
        image.fromBuffer(reinterpret_cast<const uint8_t*>(plane.data()), w * static_cast<py::ssize_t>(sizeof(Pixel)),
                         static_cast<int>(p));
    }
    return image;
}

}  // namespace

ImageArg imageArg(py::handle object) {
    ImageArg arg;
    if (py::isinstance<PyImage>(object)) {
        auto& held = object.cast<PyImage&>();
        if (!held.image) throw py::value_error("the Image is empty");
        // keep holds a reference to the Python Image, so the borrowed pointer stays valid while
        // the ImageArg lives.
        arg.keep = py::reinterpret_borrow<py::object>(object);
        arg.borrowed = &held.image;
        return arg;
    }
    if (!py::isinstance<py::array>(object))
        throw py::type_error("an image is a numpy array of shape (height, width) or (height, width, planes), "
                             "or a varnozlc.Image; got " + std::string(py::str(py::type::of(object))));
    py::array a = py::reinterpret_borrow<py::array>(object);
    const bool u8 = a.dtype().is(py::dtype::of<uint8_t>()), u16 = a.dtype().is(py::dtype::of<uint16_t>());
    if (!u8 && !u16)
        throw py::type_error("an image array holds uint8 (or uint16) pixels; got dtype " +
                             std::string(py::str(a.dtype())) + " (convert with .astype(numpy.uint8))");
    if (a.ndim() != 2 && a.ndim() != 3)
        throw py::value_error("an image array has shape (height, width) or (height, width, planes); got " + shapeText(a));
    // The array is kept referenced, because the view branch reads its memory directly.
    arg.keep = a;
    const py::ssize_t h = a.shape(0), w = a.shape(1);
    const bool onePlane = a.ndim() == 2 || a.shape(2) == 1;
    const py::ssize_t rowStride = a.strides(0);
    // A view needs no copy. This takes uint8, one plane, adjacent columns, at least one pixel, and
    // rows at least a full row apart in either direction. For example, a (480, 640) array flipped
    // with [::-1] has a row stride of -640 and still qualifies.
    if (u8 && onePlane && a.strides(1) == 1 && h > 0 && w > 0 && (rowStride >= w || rowStride <= -w)) {
        arg.own = varno::Image::view(static_cast<const uint8_t*>(a.data()), static_cast<int>(w), static_cast<int>(h),
                                     rowStride);
    } else {
        // The copying path rejects empty shapes here. An empty array in the view test above falls
        // through to this check.
        if (h <= 0 || w <= 0 || (a.ndim() == 3 && a.shape(2) <= 0))
            throw py::value_error("an image array has no pixels: shape " + shapeText(a));
        arg.own = u8 ? copyArray<uint8_t>(a, 8) : copyArray<uint16_t>(a, 16);
    }
    return arg;
}

py::array toArray(const varno::Image& image) {
    const int w = image.width(), h = image.height(), planes = image.planes();
    // Plane 0 sets the dtype, and every other plane must match it, because one numpy array has one
    // dtype.
    const int bits = ImagePlaneBits(image.handle(), 0);
    for (int p = 1; p < planes; ++p)
        if (ImagePlaneBits(image.handle(), p) != bits)
            throw varno::Error(ZLC_E_FORMAT, "planes of different depths do not make one array", "toArray");
    py::array out = bits == 16 ? py::array(py::dtype::of<uint16_t>(), std::vector<py::ssize_t>{h, w, planes})
                               : py::array(py::dtype::of<uint8_t>(), std::vector<py::ssize_t>{h, w, planes});
    const size_t bytes = bits == 16 ? 2 : 1;
    auto* dst = static_cast<uint8_t*>(out.mutable_data());
    {
        // The GIL is released only around the pixel copies. The array was allocated above, while
        // the GIL was still held.
        py::gil_scoped_release nogil;
        if (planes == 1) {
            image.toBuffer(dst, static_cast<std::ptrdiff_t>(w * bytes), 0);
        } else {
            // One plane at a time into a row buffer, then interleaved.
            std::vector<uint8_t> plane(static_cast<size_t>(w) * h * bytes);
            for (int p = 0; p < planes; ++p) {
                image.toBuffer(plane.data(), static_cast<std::ptrdiff_t>(w * bytes), p);
                // Writes plane p's pixel i at the interleaved position i*planes+p. For example,
                // with 3 planes, pixel 2 of plane 1 goes to element 7.
                for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i)
                    std::memcpy(dst + (i * planes + p) * bytes, plane.data() + i * bytes, bytes);
            }
        }
    }
    // A single-plane result loses the planes axis and becomes (h, w).
    if (planes == 1) return out.attr("reshape")(h, w);
    return out;
}

py::array adoptAsArray(varno::Image image) {
    // Only single-plane 8-bit images can become a view. Everything else is copied by toArray.
    if (image.planes() != 1 || ImagePlaneBits(image.handle(), 0) != 8) return toArray(image);
    // The image interface gives pixel (x, y) at base + table[x].xOffset + table[y].yOffset; an
    // array can stand over it when columns are one byte apart and rows evenly spaced.
    void* found = nullptr;
    if (QueryObject(image.handle(), VUV_IMAGE_INTERFACE_ID, &found) != VUV_OK || !found) return toArray(image);
    uint8_t* base = nullptr;
    const ZLCAccessEntry* table = nullptr;
    if (static_cast<IZLCImage*>(found)->GetPlaneAccess(0, &base, &table) < 0 || !base || !table) return toArray(image);
    const int w = image.width(), h = image.height();
    // Rows are assumed to be spaced like rows 0 and 1. A one-row image takes w, and the loops
    // below check this for every column and row.
    const int64_t rowStride = h > 1 ? table[1].yOffset - table[0].yOffset : w;
    // For example, xOffsets of 0, 1, 2 pass. Any gap makes the function fall back to a copy.
    for (int x = 0; x < w; ++x)
        if (table[x].xOffset - table[0].xOffset != x) return toArray(image);
    for (int y = 0; y < h; ++y)
        if (table[y].yOffset - table[0].yOffset != y * rowStride) return toArray(image);
    uint8_t* origin = base + table[0].xOffset + table[0].yOffset;
    // The image is moved to the heap, and the capsule deletes it when numpy frees the array, so
    // the pixels outlive every view of them.
    auto* owner = new varno::Image(std::move(image));
    py::capsule keep(owner, [](void* p) { delete static_cast<varno::Image*>(p); });
    return py::array(py::dtype::of<uint8_t>(), std::vector<py::ssize_t>{h, w},
                     std::vector<py::ssize_t>{static_cast<py::ssize_t>(rowStride), 1}, origin, keep);
}

std::optional<varno::Area> areaArg(const py::object& area) {
    if (area.is_none()) return std::nullopt;
    // Any Python sequence that converts to numbers is accepted, and its length is checked after
    // the conversion.
    const auto t = area.cast<std::vector<double>>();
    if (t.size() != 4)
        throw py::value_error("an area is (left, top, right, bottom); got " + std::to_string(t.size()) + " numbers");
    return varno::rect(t[0], t[1], t[2], t[3]);
}

py::array hitsToRecords(const std::vector<varno::Hit>& hits) {
    // The name field is at least one character wide even when there are no hits or every name is
    // empty.
    size_t longest = 1;
    // Python's len counts code points, which is what numpy's "U" width is measured in.
    for (const varno::Hit& h : hits) longest = std::max(longest, py::str(h.name).attr("__len__")().cast<size_t>());
    py::module_ np = py::module_::import("numpy");
    py::list fields;
    fields.append(py::make_tuple("name", "U" + std::to_string(longest)));
    for (const char* f : {"x", "y", "quality", "advance_x", "advance_y"}) fields.append(py::make_tuple(f, "f8"));
    fields.append(py::make_tuple("tag", "i4"));
    // A zero-filled structured array with one record per hit, created through numpy's own Python
    // API.
    py::array records = np.attr("zeros")(hits.size(), np.attr("dtype")(fields));
    const size_t n = hits.size();
    // Each column is filled in C++ and then assigned to its field as a whole.
    py::array_t<double> x(n), y(n), q(n), ax(n), ay(n);
    py::array_t<int32_t> tag(n);
    py::list names(n);
    for (size_t i = 0; i < n; ++i) {
        const varno::Hit& h = hits[i];
        x.mutable_at(i) = h.x;
        y.mutable_at(i) = h.y;
        q.mutable_at(i) = h.quality;
        ax.mutable_at(i) = h.advanceX;
        ay.mutable_at(i) = h.advanceY;
        tag.mutable_at(i) = h.tag;
        names[i] = py::str(h.name);
    }
    records["name"] = names;
    records["x"] = x;
    records["y"] = y;
    records["quality"] = q;
    records["advance_x"] = ax;
    records["advance_y"] = ay;
    records["tag"] = tag;
    // A recarray view also lets fields be read as attributes, such as records.x.
    return records.attr("view")(np.attr("recarray"));
}

}  // namespace varnopy
