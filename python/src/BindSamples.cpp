// varnozlc.ClassifierSet: one classifier per round of marked samples, single positions classified by
// their best samples' correlation. Learning and classifying run without the GIL.
#include "Bindings.h"
#include "varnosamples.hpp"

namespace varnopy {

namespace {

// Accepts any object that pybind11 can cast to `std::vector<double>` with exactly four entries.
// For example, (-12, -12, 11, 11) gives left -12, top -12, right 11 and bottom 11. A tuple of
// three numbers raises `ValueError`.
varno::Window windowOf(const py::handle& w) {
    const auto t = w.cast<std::vector<double>>();
    if (t.size() != 4) throw py::value_error("a window is (left, top, right, bottom) around the mark");
    return varno::Window{t[0], t[1], t[2], t[3]};
}

// Writes the fields in the same (left, top, right, bottom) order that `windowOf` reads, so `parts`
// returns windows that `learn` accepts again.
py::tuple tupleOf(const varno::Window& w) { return py::make_tuple(w.left, w.top, w.right, w.bottom); }

// Rejects a negative `radius` and a `best` below 1 before any search starts. `minQuality` is
// passed on unchecked. When `allowed` is `None`, `filter.allowed` keeps its default.
varno::SampleClassifyOptions classifyOptions(int radius, int best, double minQuality, const py::object& allowed,
                                             int plane) {
    if (radius < 0) throw py::value_error("radius must not be negative");
    if (best < 1) throw py::value_error("best must be at least 1");
    varno::SampleClassifyOptions o;
    o.radius = radius;
    o.best = best;
    o.minQuality = minQuality;
    o.plane = plane;
    if (!allowed.is_none()) o.filter.allowed = allowed.cast<std::vector<std::string>>();
    return o;
}

// All Python objects are converted while the GIL is held: windows first, then each sample's image,
// name and coordinates. Only `ClassifierSet::learn` runs with the GIL released.
varno::ClassifierSet learnSet(const py::sequence& samples, const py::sequence& windows, std::pair<double, double> advance,
                              int trigger, int featuresPerClass) {
    varno::SampleSetOptions o;
    // Each window goes through `windowOf`, so one malformed window raises before any sample is
    // converted.
    for (const py::handle w : windows) o.windows.push_back(windowOf(w));
    o.advanceX = advance.first;
    o.advanceY = advance.second;
    o.learn.trigger = trigger;
    o.learn.featuresPerClass = featuresPerClass;
    std::vector<varno::MarkedSample> marked;
    std::vector<ImageArg> keep;  // the arrays stay alive while learning reads them
    for (const py::handle s : samples) {
        const auto t = s.cast<py::tuple>();
        // A sample of any length other than four raises `ValueError` before its image is
        // converted.
        if (t.size() != 4) throw py::value_error("a sample is (image, name, x, y)");
        keep.push_back(imageArg(t[0]));
        // The marked sample shares the handle of the image held in `keep`, so `keep` must stay in
        // scope until `learn` returns.
        marked.push_back(varno::MarkedSample{varno::Image::share(keep.back().get().handle()), t[1].cast<std::string>(), t[2].cast<double>(),
                                             t[3].cast<double>()});
    }
    // The release lasts until the function returns. pybind11 converts the returned `ClassifierSet`
    // to Python after `nogil` has reacquired the GIL.
    py::gil_scoped_release nogil;
    return varno::ClassifierSet::learn(marked, o);
}

}  // namespace

void bindSamples(py::module_& m) {
    // The Python defaults of `trigger` and `features_per_class` are read from a
    // default-constructed `LearnOptions`, so they follow the library's own defaults.
    const varno::LearnOptions defaults;
    py::class_<varno::ClassifierSet>(m, "ClassifierSet", R"(Single positions classified by their likeness to every marked sample.

Round k learns a classifier with each class's k-th sample as its model, once per window; a
sample's correlation is the mean over its windows, and a position goes to the class whose best
samples correlate best there. Windows that each cover part of a sample (ClassifierSet.parts)
spread the learnt pixel pairs over all of it.

    samples = [(picture, "3", 20, 20), ...]       # (image, class name, x, y)
    digits = varnozlc.ClassifierSet.learn(samples, varnozlc.ClassifierSet.parts((-12, -12, 11, 11)))
    hit = digits.classify(picture, 20, 20)        # a Hit or None
    digits.save("digits.clfset"))")
        .def_static("learn", &learnSet, py::arg("samples"), py::arg("windows"), py::arg("advance") = std::make_pair(0.0, 0.0),
                    py::kw_only(), py::arg("trigger") = defaults.trigger,
                    py::arg("features_per_class") = defaults.featuresPerClass,
                    "Learns one classifier per round of samples and window. samples: (image, name, x, y) each; "
                    "windows: (left, top, right, bottom) around the mark each.")
        .def_static(
            "parts",
            [](const py::object& window) {
                py::list out;
                // The library's parts of the window come back as a Python list of (left, top,
                // right, bottom) tuples.
                for (const varno::Window& w : varno::SampleSetOptions::parts(windowOf(window))) out.append(tupleOf(w));
                return out;
            },
            py::arg("window"), "The window's top, bottom, left and right halves and its middle bands, across and down.")
        .def(
            "classify",
            [](const varno::ClassifierSet& self, py::handle image, double x, double y, int radius, int best,
               double minQuality, const py::object& allowed, int plane) {
                // The image and the options are converted before the release, so a bad `radius` or
                // `best` raises while the GIL is still held.
                const ImageArg arg = imageArg(image);
                const varno::SampleClassifyOptions o = classifyOptions(radius, best, minQuality, allowed, plane);
                py::gil_scoped_release nogil;
                return self.classify(arg.get(), x, y, o);
            },
            py::arg("image"), py::arg("x"), py::arg("y"), py::arg("radius") = 0, py::arg("best") = 1,
            py::arg("min_quality") = 0.3, py::arg("allowed") = py::none(), py::arg("plane") = 0,
            "The class at (x, y) as a Hit (quality: its score), or None when no allowed class reaches "
            "min_quality. A class scores the mean correlation of its `best` best samples within `radius` pixels.")
        .def(
            "class_qualities",
            [](const varno::ClassifierSet& self, py::handle image, double x, double y, int radius, int best, int plane) {
                const ImageArg arg = imageArg(image);
                // `class_qualities` always passes a `minQuality` of 0 and no `allowed` list, so
                // neither the threshold nor the class filter is applied here.
                const varno::SampleClassifyOptions o = classifyOptions(radius, best, 0, py::none(), plane);
                std::vector<varno::ClassQuality> q;
                {
                    py::gil_scoped_release nogil;
                    q = self.classQualities(arg.get(), x, y, o);
                }
                py::list out;
                // Each entry is (name, quality, x, y), the tuple order that the docstring calls
                // (name, score, x, y).
                for (const varno::ClassQuality& c : q) out.append(py::make_tuple(c.name, c.quality, c.x, c.y));
                return out;
            },
            py::arg("image"), py::arg("x"), py::arg("y"), py::arg("radius") = 0, py::arg("best") = 1, py::arg("plane") = 0,
            "Every class as (name, score, x, y): the mean correlation of its `best` best samples and where its best "
            "single correlation was reached.")
        .def_static("load", &varno::ClassifierSet::load, py::arg("path"), "Loads a classifier-set file.")
        .def_static(
            "from_bytes",
            [](py::bytes data) {
                std::string_view b = data;
                // The `string_view` over `data` stays valid for the whole `fromBytes` call.
                return varno::ClassifierSet::fromBytes(b.data(), b.size());
            },
            py::arg("data"), "A classifier set from ClassifierSet.to_bytes.")
        .def("save", &varno::ClassifierSet::save, py::arg("path"), "Writes the classifier-set file.")
        .def(
            "to_bytes",
            [](const varno::ClassifierSet& self) {
                const std::vector<uint8_t> b = self.toBytes();
                return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
            },
            "The file's bytes.")
        .def_property_readonly(
            "classifiers",
            [](const varno::ClassifierSet& self) {
                // Every read of the property builds a new vector, with one `duplicate()` of each
                // classifier in the set's order.
                std::vector<varno::Classifier> copies;
                for (const varno::Classifier& c : self.classifiers()) copies.push_back(c.duplicate());
                return copies;
            },
            "Copies of the learnt classifiers, round by round, each round's windows in order.")
        .def_property_readonly("per_sample", &varno::ClassifierSet::perSample, "Classifiers per round (windows).")
        .def_property_readonly("class_names", &varno::ClassifierSet::classNames,
                               "The classes in the order of first appearance.");
}

}  // namespace varnopy
