// varnozlc.Image: an image of the library, made from an array (copied or viewed), a file or bytes,
// and turned back into an array.
#include "Bindings.h"

namespace varnopy {

namespace {

// Moves an `Image` into a new `PyImage` held by the `shared_ptr` that the class below declares as
// its holder type. Every constructor and static factory of `Image` returns through here.
std::shared_ptr<PyImage> adopt(varno::Image image) {
    auto out = std::make_shared<PyImage>();
    out->image = std::move(image);
    return out;
}

}  // namespace

void bindImage(py::module_& m) {
    py::class_<PyImage, std::shared_ptr<PyImage>>(m, "Image", R"(An image of the library: 1 to 255 planes of 8 (or 16) bit pixels.

Functions of this package take an Image or a numpy array wherever they take an image. Make one from
an array (Image(array) copies it; Image.view(array) reads the array in place), from a file
(Image.load) or from bytes (Image.from_bytes); numpy.asarray(image) or image.to_array() gives the
pixels back: shape (height, width) for one plane, (height, width, planes) for more.)")
        .def(py::init([](py::handle array) {
                 // `imageArg` may only view the array. Cloning gives the new `Image` pixels of its
                 // own, matching the docstring's promise of a copy.
                 ImageArg arg = imageArg(array);
                 return adopt(arg.get().clone());
             }),
             py::arg("array"), "A copy of the array's pixels (2-D or (height, width, planes); uint8 or uint16).")
        .def_static(
            "view",
            [](py::array array) {
                // Only 2-D `uint8` arrays whose column stride is one byte pass. The row stride is
                // not checked. For example, `a[::2]` of a contiguous array passes, but `a[:, ::2]`
                // has a column stride of 2 and raises `ValueError`.
                if (!array.dtype().is(py::dtype::of<uint8_t>()) || array.ndim() != 2 || array.strides(1) != 1)
                    throw py::value_error("a view needs a 2-D uint8 array whose columns are one byte apart "
                                          "(numpy.ascontiguousarray makes one)");
                ImageArg arg = imageArg(array);
                // The image held in `arg.own` is moved into the new `PyImage`. Storing the array
                // in `base` keeps a reference to it for as long as this object lives.
                auto out = adopt(std::move(arg.own));
                out->base = array;
                return out;
            },
            py::arg("array"),
            "An image over the array's memory without a copy; it keeps the array alive. Do not change "
            "the array while a search reads it.")
        .def_static(
            "load", [](const std::string& path) { return adopt(varno::Image::load(path)); }, py::arg("path"),
            "Loads a PNG, PGM/PPM or BMP file (a colour file gives three planes).")
        .def_static(
            "from_bytes",
            [](py::bytes data) {
                // The `string_view` points into the buffer of `data`, which lives for the whole
                // call to `fromBytes`.
                std::string_view b = data;
                return adopt(varno::Image::fromBytes(b.data(), b.size()));
            },
            py::arg("data"), "An image from the library's serialised form (Image.to_bytes).")
        .def(
            "to_bytes",
            [](const PyImage& self) {
                // The serialised vector is copied into a new Python `bytes` object. The same
                // conversion appears again in the pickle getter.
                const std::vector<uint8_t> b = self.image.toBytes();
                return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
            },
            "The library's serialised form of the image.")
        .def(
            "save", [](const PyImage& self, const std::string& path) { self.image.save(path); }, py::arg("path"),
            "Writes the image; the format follows the extension (.png, .pgm, .ppm, .pnm, .bmp).")
        .def(
            "to_array", [](const PyImage& self) { return toArray(self.image); },
            "A new array of the pixels: (height, width) for one plane, else (height, width, planes).")
        .def(
            "__array__",
            [](const PyImage& self, py::object dtype) {
                py::array a = toArray(self.image);
                // When `dtype` is `None`, the native array from `toArray` is returned. Otherwise
                // numpy's `astype` makes a converted array.
                return dtype.is_none() ? a : py::array(a.attr("astype")(dtype));
            },
            py::arg("dtype") = py::none(), "The pixels for numpy.asarray (see to_array).")
        .def(
            "copy", [](const PyImage& self) { return adopt(self.image.clone()); },
            "A copy that owns its pixels (also of a view).")
        .def(py::pickle([](const PyImage& self) {
                            // Pickling stores the same bytes as `to_bytes` and restores them
                            // through `fromBytes`, so `base` is not part of the pickled state.
                            const std::vector<uint8_t> b = self.image.toBytes();
                            return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
                        },
                        [](py::bytes data) {
                            std::string_view b = data;
                            return adopt(varno::Image::fromBytes(b.data(), b.size()));
                        }))
        .def_property_readonly("width", [](const PyImage& self) { return self.image.width(); }, "Pixels per row.")
        .def_property_readonly("height", [](const PyImage& self) { return self.image.height(); }, "Rows.")
        .def_property_readonly("planes", [](const PyImage& self) { return self.image.planes(); }, "Planes (1 to 255).")
        .def_property_readonly("is_view", [](const PyImage& self) { return self.image.isView(); },
                               "True when the image reads an array's memory in place.")
        .def("__repr__", [](const PyImage& self) {
            // Produces, for example, `<varnozlc.Image 640x480, 1 plane(s), view>`, with the `,
            // view` part only when `isView()` is true.
            return "<varnozlc.Image " + std::to_string(self.image.width()) + "x" + std::to_string(self.image.height()) +
                   ", " + std::to_string(self.image.planes()) + " plane(s)" + (self.image.isView() ? ", view" : "") +
                   ">";
        });
}

}  // namespace varnopy
