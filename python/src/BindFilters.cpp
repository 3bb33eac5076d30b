// varnozlc.filters.* (array in, array out) and template correlation; both run without the GIL.
#include "Bindings.h"

namespace varnopy {

namespace {

using Filter = varno::Image (*)(const varno::Image&);

// The filter is a template argument, so each binding below gets its own plain function that
// pybind11 can wrap. The image is converted while the GIL is held, only the filter call runs with
// it released, and the result becomes an array after the GIL is taken back.
template <Filter filter>
py::array runFilter(py::handle image) {
    // The conversion runs while the GIL is still held because it reads the Python object, and
    // `arg` stays in scope past the released block because the filter reads `arg.get()`.
    const ImageArg arg = imageArg(image);
    // `out` is declared outside the released block so the result survives the end of that block.
    varno::Image out;
    {
        // The release ends at the closing brace, before `adoptAsArray`, which builds a Python
        // object and so needs the GIL again.
        py::gil_scoped_release nogil;
        out = filter(arg.get());
    }
    return adoptAsArray(std::move(out));
}

using UserFilter = varno::Image (*)(const varno::Image&, const std::vector<int>&, int);

// Same order of steps as `runFilter`. pybind11 converts `weights` to `std::vector<int>` before the
// body runs, so a list that will not convert fails before any filtering.
template <UserFilter filter>
py::array runUser(py::handle image, const std::vector<int>& weights, int offset) {
    const ImageArg arg = imageArg(image);
    varno::Image out;
    {
        py::gil_scoped_release nogil;
        out = filter(arg.get(), weights, offset);
    }
    return adoptAsArray(std::move(out));
}

// Fills the option fields that `correlate` and `correlate_all` share. Each caller then sets its
// own extra fields (`subPixel`, or `threshold`, `locality` and `maxResults`) on the returned
// object. `areaArg` receives `None` when the caller leaves `area` at its default.
varno::CorrelationOptions correlationOptions(const py::object& area, int density, int imagePlane, int templatePlane) {
    varno::CorrelationOptions o;
    o.area = areaArg(area);
    o.density = density;
    o.imagePlane = imagePlane;
    o.templatePlane = templatePlane;
    return o;
}

}  // namespace

void bindFilters(py::module_& m) {
    // The filters live in a submodule of `m`, while `correlate` and `correlate_all` below are
    // defined on `m` itself.
    py::module_ f = m.def_submodule("filters", "Image filters: each takes an image (array or Image) and returns a new array.");
    f.def("low2x2", &runFilter<varno::filter::low2x2>, py::arg("image"), "Mean of 2x2 pixels.");
    f.def("low3x3", &runFilter<varno::filter::low3x3>, py::arg("image"), "Mean of 3x3 pixels.");
    f.def("low5x5", &runFilter<varno::filter::low5x5>, py::arg("image"), "Mean of 5x5 pixels.");
    f.def("pyramid3x3", &runFilter<varno::filter::pyramid3x3>, py::arg("image"), "Pyramid-weighted 3x3 low pass.");
    f.def("pyramid4x4", &runFilter<varno::filter::pyramid4x4>, py::arg("image"), "Pyramid-weighted 4x4 low pass.");
    f.def("pyramid5x5", &runFilter<varno::filter::pyramid5x5>, py::arg("image"), "Pyramid-weighted 5x5 low pass.");
    f.def("dilate", &runFilter<varno::filter::dilate>, py::arg("image"), "Greatest value of the 3x3 neighbourhood.");
    f.def("erode", &runFilter<varno::filter::erode>, py::arg("image"), "Least value of the 3x3 neighbourhood.");
    f.def("edge2x2", &runFilter<varno::filter::edge2x2>, py::arg("image"), "Edge strength over 2x2 pixels.");
    f.def("edge3x3", &runFilter<varno::filter::edge3x3>, py::arg("image"), "Edge strength over 3x3 pixels.");
    f.def("laplace", &runFilter<varno::filter::laplace>, py::arg("image"), "Laplace filter.");
    f.def("sharpen", &runFilter<varno::filter::sharpen>, py::arg("image"), "Sharpening filter.");
    // One docstring serves all three user kernels, since they take the same 25 weights and differ
    // only in which part of the matrix they use.
    const char* userDoc =
        "A user kernel: 25 weights of a 5x5 matrix row by row (the 3x3 filter uses the inner 3x3, the 2x2 "
        "filter rows and columns 2..3); each pixel is sum / 1000 + offset, clamped.";
    f.def("user2x2", &runUser<varno::filter::user2x2>, py::arg("image"), py::arg("weights"), py::arg("offset") = 0, userDoc);
    f.def("user3x3", &runUser<varno::filter::user3x3>, py::arg("image"), py::arg("weights"), py::arg("offset") = 0, userDoc);
    f.def("user5x5", &runUser<varno::filter::user5x5>, py::arg("image"), py::arg("weights"), py::arg("offset") = 0, userDoc);
    // Written as a lambda rather than a template, because its parameter list fits neither `Filter`
    // nor `UserFilter`. It keeps the same convert, release, filter and adopt order.
    f.def(
        "butterworth",
        [](py::handle image, bool highPass, double k, int order, double gain, int offset) {
            const ImageArg arg = imageArg(image);
            varno::Image out;
            {
                py::gil_scoped_release nogil;
                out = varno::filter::butterworth(arg.get(), highPass, k, order, gain, offset);
            }
            return adoptAsArray(std::move(out));
        },
        py::arg("image"), py::arg("high_pass"), py::arg("k"), py::arg("order") = 2, py::arg("gain") = 1.0,
        py::arg("offset") = 128, "Recursive Butterworth low-pass or high-pass filter of order 1 or 2.");

    m.def(
        "correlate",
        [](py::handle image, py::handle templ, const py::object& area, int density, bool subpixel, int imagePlane,
           int templatePlane) {
            // Both `ImageArg`s stay alive in this scope across the released block, where
            // `correlate` reads them.
            const ImageArg a = imageArg(image), t = imageArg(templ);
            varno::CorrelationOptions o = correlationOptions(area, density, imagePlane, templatePlane);
            o.subPixel = subpixel;
            // `r` is declared before the released block so the match is still readable once the
            // GIL is back.
            varno::CorrelationMatch r;
            {
                py::gil_scoped_release nogil;
                r = varno::correlate(a.get(), t.get(), o);
            }
            // The tuple holds the fields in the order (correlation, x, y) that the docstring
            // promises. It is built after the GIL is reacquired.
            return py::make_tuple(r.correlation, r.x, r.y);
        },
        py::arg("image"), py::arg("template"), py::arg("area") = py::none(), py::arg("density") = 1000,
        py::arg("subpixel") = false, py::arg("image_plane") = 0, py::arg("template_plane") = 0,
        "The best match of the template: (correlation, x, y), x and y being where the template's origin lies "
        "(area: the positions tried, default the whole image).");
    m.def(
        "correlate_all",
        [](py::handle image, py::handle templ, const py::object& area, int density, double threshold, int locality,
           int maxResults, int imagePlane, int templatePlane) {
            const ImageArg a = imageArg(image), t = imageArg(templ);
            varno::CorrelationOptions o = correlationOptions(area, density, imagePlane, templatePlane);
            o.threshold = threshold;
            o.locality = locality;
            // `max_results` reaches the options unchanged; its Python default is -1.
            o.maxResults = maxResults;
            // `hits` is declared outside the released block for the same reason as `r` above.
            std::vector<varno::Hit> hits;
            {
                py::gil_scoped_release nogil;
                hits = varno::correlateAll(a.get(), t.get(), o);
            }
            // The conversion to records runs after the block has closed, so the GIL is held again.
            return hitsToRecords(hits);
        },
        py::arg("image"), py::arg("template"), py::arg("area") = py::none(), py::arg("density") = 1000,
        py::arg("threshold") = 0.8, py::arg("locality") = 4, py::arg("max_results") = -1, py::arg("image_plane") = 0,
        py::arg("template_plane") = 0,
        "Every position whose correlation reaches threshold, as records (quality: the correlation).");
}

}  // namespace varnopy
