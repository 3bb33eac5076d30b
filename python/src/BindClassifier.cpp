// varnozlc.Classifier: loading, saving, bytes and pickling, and the searches. Every search runs
// without the GIL.
#include "Bindings.h"
#include "varnoopinion.hpp"

namespace varnopy {

namespace {

py::bytes bytesOf(const std::vector<uint8_t>& b) { return py::bytes(reinterpret_cast<const char*>(b.data()), b.size()); }

varno::Classifier classifierFromBytes(py::bytes data) {
    // A view of the bytes object's buffer. It is valid only while data lives, which covers the
    // fromBytes call.
    std::string_view b = data;
    return varno::Classifier::fromBytes(b.data(), b.size());
}

varno::SearchOptions searchOptions(const py::object& area, int density, int plane) {
    varno::SearchOptions o;
    // None becomes no area, meaning the whole image.
    o.area = areaArg(area);
    o.density = density;
    o.plane = plane;
    return o;
}

varno::ReadTokenOptions tokenOptions(int density, int plane, int maxLength) {
    varno::ReadTokenOptions o;
    o.density = density;
    o.plane = plane;
    o.maxLength = maxLength;
    return o;
}

// The start and next areas of token reading, both required.
std::pair<varno::Area, varno::Area> tokenAreas(const py::object& start, const py::object& next) {
    const auto s = areaArg(start), n = areaArg(next);
    // Token reading has no whole-image default. Both areas must be given.
    if (!s || !n) throw py::value_error("token reading needs a start area and a next area");
    return {*s, *n};
}

using Single = std::optional<varno::Hit> (varno::Classifier::*)(const varno::Image&, const varno::SearchOptions&) const;

// One of the single-result searches, with the GIL released while it scans.
template <Single search>
std::optional<varno::Hit> runSingle(const varno::Classifier& self, py::handle image, const py::object& area, int density,
                                    int plane) {
    // The image and the options are converted while the GIL is still held, because both touch
    // Python objects. arg keeps any borrowed array alive during the search.
    const ImageArg arg = imageArg(image);
    const varno::SearchOptions o = searchOptions(area, density, plane);
    // The GIL is released only for the scan itself, which uses plain C++ values.
    py::gil_scoped_release nogil;
    return (self.*search)(arg.get(), o);
}

std::string hitRepr(const varno::Hit& h) {
    char b[160];
    // The fixed fields are formatted into a bounded buffer, and snprintf cuts off anything longer
    // than 160 bytes.
    std::snprintf(b, sizeof b, "x=%.3f, y=%.3f, quality=%.4f, advance_x=%g, advance_y=%g, tag=%d)", h.x, h.y,
                  h.quality, h.advanceX, h.advanceY, h.tag);
    // The name is quoted and escaped by Python's repr, so any characters in it print safely.
    return "Hit(name=" + std::string(py::repr(py::str(h.name))) + ", " + b;
}

}  // namespace

py::class_<varno::Classifier> bindClassifier(py::module_& m) {
    py::class_<varno::Hit>(m, "Hit", "One found position: the class's name, where (pixels), how good, and the class's advance.")
        .def(py::init([](std::string name, double x, double y, double quality, double ax, double ay, int tag) {
                 // The arguments are taken in the aggregate's member order: name, x, y, quality,
                 // advanceX, advanceY, tag.
                 return varno::Hit{std::move(name), x, y, quality, ax, ay, tag};
             }),
             py::arg("name"), py::arg("x"), py::arg("y"), py::arg("quality"), py::arg("advance_x") = 0.0,
             py::arg("advance_y") = 0.0, py::arg("tag") = 0)
        .def_readonly("name", &varno::Hit::name)
        .def_readonly("x", &varno::Hit::x)
        .def_readonly("y", &varno::Hit::y)
        .def_readonly("quality", &varno::Hit::quality)
        .def_readonly("advance_x", &varno::Hit::advanceX)
        .def_readonly("advance_y", &varno::Hit::advanceY)
        .def_readonly("tag", &varno::Hit::tag)
        .def("__repr__", &hitRepr)
        .def(py::pickle(
            [](const varno::Hit& h) { return py::make_tuple(h.name, h.x, h.y, h.quality, h.advanceX, h.advanceY, h.tag); },
            [](py::tuple t) {
                // The tuple indices follow the order in which the getstate lambda above writes the
                // fields.
                return varno::Hit{t[0].cast<std::string>(), t[1].cast<double>(), t[2].cast<double>(), t[3].cast<double>(),
                                  t[4].cast<double>(), t[5].cast<double>(), t[6].cast<int>()};
            }));

    py::class_<varno::Verification>(m, "Verification", "The outcome of checking an expected text.")
        .def_readonly("matches", &varno::Verification::matches, "The whole text was confirmed.")
        .def_readonly("verified_count", &varno::Verification::verifiedCount, "Leading characters confirmed.")
        .def_readonly("minimum_quality", &varno::Verification::minimumQuality)
        .def("__bool__", [](const varno::Verification& v) { return v.matches; })
        .def("__repr__", [](const varno::Verification& v) {
            // std::to_string prints the quality with six decimals, unlike the %.4f used in
            // hitRepr.
            return "Verification(matches=" + std::string(v.matches ? "True" : "False") +
                   ", verified_count=" + std::to_string(v.verifiedCount) +
                   ", minimum_quality=" + std::to_string(v.minimumQuality) + ")";
        });

    py::class_<varno::Token>(m, "Token", "A token read from a start area: its text and its characters.")
        .def_readonly("text", &varno::Token::text)
        .def_property_readonly(
            "characters", [](const varno::Token& t) { return hitsToRecords(t.characters); },
            "The characters as records (name, x, y, quality, advance_x, advance_y, tag), in reading order.")
        .def("__repr__", [](const varno::Token& t) { return "Token(" + std::string(py::repr(py::str(t.text))) + ")"; });

    py::class_<varno::Classifier> classifier(m, "Classifier", R"(A learnt classifier: searches images for its classes and reads lines.

Get one from TrainingSet.learn, Classifier.load or Classifier.from_bytes. Pickling goes through
to_bytes. Areas are (left, top, right, bottom) in pixels, both included; None searches the whole
image. density is in thousandths of a pixel step (1000: every pixel). Every search releases the
GIL, so Python threads search in parallel; searches of one classifier wait for each other inside
the library, so use read_many (one copy per thread) or Classifier.copy for full speed.)");
    classifier
        .def_static(
            "load", [](const std::string& path) { return varno::Classifier::load(path); }, py::arg("path"),
            "Loads a classifier file.")
        .def_static("from_bytes", &classifierFromBytes, py::arg("data"), "A classifier from Classifier.to_bytes.")
        .def("save", &varno::Classifier::save, py::arg("path"), "Writes the classifier file.")
        .def(
            "to_bytes", [](const varno::Classifier& self) { return bytesOf(self.toBytes()); },
            "The classifier as one block of bytes (the file's contents).")
        .def(py::pickle([](const varno::Classifier& self) { return bytesOf(self.toBytes()); }, &classifierFromBytes))
        .def("copy", &varno::Classifier::duplicate, "An independent copy; copies search in parallel.")
        .def_property_readonly(
            "classes",
            [](const varno::Classifier& self) {
                py::list out;
                // The classes come in the order the classifier lists them.
                for (const varno::ClassInfo& c : self.classes()) out.append(py::make_tuple(c.name, c.advanceX, c.advanceY));
                return out;
            },
            "(name, advance_x, advance_y) of every class.")
        .def_property("trigger", &varno::Classifier::trigger, &varno::Classifier::setTrigger,
                      "The least grey-value contrast a feature counts with.")
        .def_property("threshold", &varno::Classifier::threshold, &varno::Classifier::setThreshold,
                      "The least quality a position is accepted with.")
        .def_property("comment", &varno::Classifier::comment, &varno::Classifier::setComment,
                      "A free text stored with the classifier.")
        .def_property_readonly("training_set_name", &varno::Classifier::trainingSetName,
                               "The name given when learning (the training set's).")
        .def("search", &runSingle<&varno::Classifier::search>, py::arg("image"), py::arg("area") = py::none(),
             py::arg("density") = 1000, py::arg("plane") = 0,
             "The best position (highest quality) as a Hit, or None when no class was accepted.")
        .def("search_first", &runSingle<&varno::Classifier::searchFirst>, py::arg("image"),
             py::arg("area") = py::none(), py::arg("density") = 1000, py::arg("plane") = 0,
             "The first accepted position in scan order, or None.")
        .def("subpixel", &runSingle<&varno::Classifier::subpixel>, py::arg("image"), py::arg("area") = py::none(),
             py::arg("density") = 1000, py::arg("plane") = 0,
             "The best position refined to sub-pixel precision (quality: the correlation there), or None.")
        .def(
            "classify",
            [](const varno::Classifier& self, py::handle image, int x, int y, int plane, bool secondOpinion,
               double margin, double fillCorrelation) {
                // As in runSingle, every conversion from Python happens before the GIL is
                // released.
                const ImageArg arg = imageArg(image);
                varno::ClassifyOpinion o;
                o.secondOpinion = secondOpinion;
                o.margin = margin;
                o.fillCorrelation = fillCorrelation;
                // The GIL is dropped for the call only. The Hit result is converted to Python
                // after the guard ends, with the GIL held again.
                py::gil_scoped_release nogil;
                return self.classify(arg.get(), x, y, plane, o);
            },
            py::arg("image"), py::arg("x"), py::arg("y"), py::arg("plane") = 0, py::arg("second_opinion") = true,
            py::arg("margin") = 0.05, py::arg("fill_correlation") = 0.7,
            "The class at one pixel position as a Hit, or None when no class is found. The graph's class is "
            "examined again by every class's own correlation there: another class replaces it when it "
            "correlates `margin` better, and where the graph accepts none the best class is taken from "
            "`fill_correlation` on (quality is then that correlation).")
        .def(
            "class_qualities",
            [](const varno::Classifier& self, py::handle image, int x, int y, int radius, int plane) {
                // A negative radius is rejected before the image is converted or the search runs.
                if (radius < 0) throw py::value_error("radius must not be negative");
                const ImageArg arg = imageArg(image);
                std::vector<varno::ClassQuality> q;
                {
                    py::gil_scoped_release nogil;
                    // A square of side 2*radius+1 centred on (x, y), with its edges included. For
                    // example, radius 2 at (10, 10) gives (8, 8, 12, 12), and radius 0 looks only
                    // at the pixel itself.
                    q = varno::classQualities(self, arg.get(), varno::rect(x - radius, y - radius, x + radius, y + radius),
                                              plane);
                }
                py::list out;
                // Each tuple is built after the GIL is taken back, because py::list needs it.
                for (const varno::ClassQuality& c : q) out.append(py::make_tuple(c.name, c.quality, c.x, c.y));
                return out;
            },
            py::arg("image"), py::arg("x"), py::arg("y"), py::arg("radius") = 0, py::arg("plane") = 0,
            "Every class of the classifier, in its order, as (name, quality, x, y): its best correlation "
            "within `radius` pixels of (x, y) and where; quality -2 where the class does not fit inside "
            "the image.")
        .def(
            "search_all",
            [](const varno::Classifier& self, py::handle image, const py::object& area, int density, int plane,
               int locality, int maxResults) {
                const ImageArg arg = imageArg(image);
                varno::SearchOptions o = searchOptions(area, density, plane);
                o.locality = locality;
                o.maxResults = maxResults;
                std::vector<varno::Hit> hits;
                {
                    py::gil_scoped_release nogil;
                    // The search runs in its own scope, so the GIL is back before hitsToRecords
                    // builds numpy objects.
                    hits = self.searchAll(arg.get(), o);
                }
                return hitsToRecords(hits);
            },
            py::arg("image"), py::arg("area") = py::none(), py::arg("density") = 1000, py::arg("plane") = 0,
            py::arg("locality") = 4, py::arg("max_results") = 1000,
            "Every accepted position, results closer than `locality` pixels thinned, at most max_results, as a "
            "numpy record array with fields name, x, y, quality, advance_x, advance_y, tag.")
        .def(
            "read_token",
            [](const varno::Classifier& self, py::handle image, const py::object& start, const py::object& next,
               int density, int plane, int maxLength) {
                const ImageArg arg = imageArg(image);
                // Both areas are required and checked before the GIL is released, so a missing one
                // raises ValueError at once.
                const auto [s, n] = tokenAreas(start, next);
                const varno::ReadTokenOptions o = tokenOptions(density, plane, maxLength);
                py::gil_scoped_release nogil;
                return self.read(arg.get(), s, n, o);
            },
            py::arg("image"), py::arg("start_area"), py::arg("next_area"), py::arg("density") = 1000,
            py::arg("plane") = 0, py::arg("max_length") = 256,
            "Reads a token: the first character is the best in start_area, each next one the best in next_area "
            "(relative to one advance past the previous character).")
        .def(
            "verify",
            [](const varno::Classifier& self, py::handle image, const std::string& expected, const py::object& start,
               const py::object& next, int density, int plane, int maxLength) {
                const ImageArg arg = imageArg(image);
                const auto [s, n] = tokenAreas(start, next);
                const varno::ReadTokenOptions o = tokenOptions(density, plane, maxLength);
                py::gil_scoped_release nogil;
                // The expected text was already copied into a std::string while the GIL was held,
                // so it can be read after release.
                return self.verify(arg.get(), s, n, expected, o);
            },
            py::arg("image"), py::arg("expected"), py::arg("start_area"), py::arg("next_area"),
            py::arg("density") = 1000, py::arg("plane") = 0, py::arg("max_length") = 256,
            "Reads from start_area and compares with the expected text, character by character.")
        .def("__repr__", [](const varno::Classifier& self) {
            std::string names;
            // The class names are joined with single spaces, so a name that itself contains a
            // space cannot be told apart in the repr.
            for (const varno::ClassInfo& c : self.classes()) names += (names.empty() ? "" : " ") + c.name;
            return "<varnozlc.Classifier classes: " + names + ">";
        });
    // The class object is returned to the caller, which can add further methods to it.
    return classifier;
}

}  // namespace varnopy
