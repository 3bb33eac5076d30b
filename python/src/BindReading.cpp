// Lines read without a hint (the reading layer): Classifier.read and Classifier.read_many.
#include "varnoreading.hpp"

#include "Bindings.h"

namespace varnopy {

namespace {

// Shared by `read` and `read_many`, so both copy their keyword arguments into `ReadOptions` the
// same way. Each parameter maps one to one onto the field of the matching name.
varno::ReadOptions readOptions(const py::object& area, int density, int plane, int maxLines, int maxLineLength,
                               int maxMissed, int minCharacters, const std::string& missing, int candidateDensity,
                               double minCorrelation) {
    varno::ReadOptions o;
    o.area = areaArg(area);
    o.density = density;
    o.plane = plane;
    o.maxLines = maxLines;
    o.maxLineLength = maxLineLength;
    o.maxMissed = maxMissed;
    o.minCharacters = minCharacters;
    o.missing = missing;
    o.candidateDensity = candidateDensity;
    o.minCorrelation = minCorrelation;
    return o;
}

// The pickle state of a `LineCharacter` is the tuple (name, x, y, quality, correlation, missed).
// `characterFrom` reads the same positions, so the two functions must change together. The `Line`
// pickle also uses both.
py::tuple characterState(const varno::LineCharacter& c) {
    return py::make_tuple(c.name, c.x, c.y, c.quality, c.correlation, c.missed);
}

// The fields are aggregate-initialised in declaration order, so the tuple indices must follow the
// order of the struct's members.
varno::LineCharacter characterFrom(const py::tuple& t) {
    return varno::LineCharacter{t[0].cast<std::string>(), t[1].cast<double>(), t[2].cast<double>(),
                                t[3].cast<double>(), t[4].cast<double>(), t[5].cast<bool>()};
}

}  // namespace

void bindReading(py::module_& m, py::class_<varno::Classifier>& classifier) {
    py::class_<varno::LineCharacter>(m, "LineCharacter", "One character position of a line read.")
        .def_readonly("name", &varno::LineCharacter::name, "The class's name; the `missing` text where none was read.")
        .def_readonly("x", &varno::LineCharacter::x)
        .def_readonly("y", &varno::LineCharacter::y)
        .def_readonly("quality", &varno::LineCharacter::quality, "The reader's quality; 0 where none was read.")
        .def_readonly("correlation", &varno::LineCharacter::correlation, "Correlation quality there, 0..1.")
        .def_readonly("missed", &varno::LineCharacter::missed, "A position inside the line where no class was accepted.")
        .def("__repr__",
             [](const varno::LineCharacter& c) {
                 // `snprintf` cuts the text at 96 bytes rather than writing past the buffer. The
                 // name is not put into the buffer; Python's `repr` quotes and escapes it, and it
                 // is joined in front. Correlation is left out of the text.
                 char b[96];
                 std::snprintf(b, sizeof b, ", x=%.2f, y=%.2f, quality=%.3f%s)", c.x, c.y, c.quality,
                               c.missed ? ", missed" : "");
                 return "LineCharacter(" + std::string(py::repr(py::str(c.name))) + b;
             })
        .def(py::pickle(&characterState, &characterFrom));

    py::class_<varno::Line>(m, "Line", "A line of characters read without a hint.")
        .def_readonly("text", &varno::Line::text)
        .def_readonly("characters", &varno::Line::characters, "LineCharacter of every position, in reading order.")
        .def_readonly("confidence", &varno::Line::confidence,
                      "0..1: the share of positions read times the lowest correlation of a read character.")
        .def_readonly("advance_x", &varno::Line::advanceX)
        .def_readonly("advance_y", &varno::Line::advanceY)
        .def("__str__", [](const varno::Line& l) { return l.text; })
        .def("__repr__",
             [](const varno::Line& l) {
                 // This 48-byte buffer only has to hold the confidence suffix, because the text
                 // itself goes through Python's `repr` just as the character's name does.
                 char b[48];
                 std::snprintf(b, sizeof b, ", confidence=%.3f)", l.confidence);
                 return "Line(" + std::string(py::repr(py::str(l.text))) + b;
             })
        .def(py::pickle(
            [](const varno::Line& l) {
                // The characters are nested as a list of `characterState` tuples, so the `Line`
                // state is (text, [character tuples], confidence, advanceX, advanceY).
                py::list chars;
                for (const varno::LineCharacter& c : l.characters) chars.append(characterState(c));
                return py::make_tuple(l.text, chars, l.confidence, l.advanceX, l.advanceY);
            },
            [](py::tuple t) {
                // Fields are restored at the same tuple positions the getter wrote them to. Each
                // character is rebuilt through `characterFrom`.
                varno::Line l;
                l.text = t[0].cast<std::string>();
                for (py::handle c : t[1].cast<py::list>()) l.characters.push_back(characterFrom(c.cast<py::tuple>()));
                l.confidence = t[2].cast<double>();
                l.advanceX = t[3].cast<double>();
                l.advanceY = t[4].cast<double>();
                return l;
            }));

    // The image and the options are converted while the GIL is held. From `nogil` until the lambda
    // returns, `readLines` runs without the GIL. The returned value is converted to Python after
    // `nogil`'s destructor has taken the GIL back.
    classifier.def(
        "read",
        [](const varno::Classifier& self, py::handle image, const py::object& area, int density, int plane,
           int maxLines, int maxLineLength, int maxMissed, int minCharacters, const std::string& missing,
           int candidateDensity, double minCorrelation) {
            const ImageArg arg = imageArg(image);
            const varno::ReadOptions o = readOptions(area, density, plane, maxLines, maxLineLength, maxMissed,
                                                     minCharacters, missing, candidateDensity, minCorrelation);
            // The release lasts to the end of the lambda, so nothing after this line may touch a
            // Python object.
            py::gil_scoped_release nogil;
            return varno::readLines(self, arg.get(), o);
        },
        py::arg("image"), py::arg("area") = py::none(), py::kw_only(), py::arg("density") = 1000, py::arg("plane") = 0,
        py::arg("max_lines") = 64, py::arg("max_line_length") = 256, py::arg("max_missed") = 2,
        py::arg("min_characters") = 2, py::arg("missing") = "?", py::arg("candidate_density") = 0,
        py::arg("min_correlation") = 0.6,
        "Every line of characters in the image (or the area), top to bottom, each left to right, found without "
        "a hint of where it lies. Up to max_missed unreadable characters in a row stay inside a line as "
        "`missing`; lines of fewer than min_characters characters are dropped. density is that of reading, "
        "candidate_density that of the search for candidates (0: a step of the classifier's position "
        "tolerance). Characters correlating below min_correlation are not taken at a line's ends, and lines "
        "averaging below it are dropped.");

    classifier.def(
        "read_many",
        [](const varno::Classifier& self, const py::sequence& images, int threads, const py::object& area, int density,
           int plane, int maxLines, int maxLineLength, int maxMissed, int minCharacters, const std::string& missing,
           int candidateDensity, double minCorrelation) {
            // `args` keeps every converted image alive until the batch has been read.
            std::vector<ImageArg> args;
            std::vector<varno::Image> batch;
            // Reserving the sequence's size keeps `push_back` from reallocating during the loop,
            // so the `ImageArg` elements never move while the loop runs.
            args.reserve(images.size());
            for (py::handle image : images) {
                args.push_back(imageArg(image));
                ImageArg& a = args.back();
                // An `ImageArg` that holds its own image gives it up to the batch. Otherwise the
                // batch gets an `Image` sharing the handle of the image `arg.get()` returns, and
                // that image stays owned by `args`.
                batch.push_back(a.own ? std::move(a.own) : varno::Image::share(a.get().handle()));
            }
            const varno::ReadOptions o = readOptions(area, density, plane, maxLines, maxLineLength, maxMissed,
                                                     minCharacters, missing, candidateDensity, minCorrelation);
            py::gil_scoped_release nogil;
            // The `BatchReader` is built after the GIL is released. `threads` is passed on
            // unchanged; the docstring gives 0 as one thread per core.
            const varno::BatchReader reader(self, threads);
            // Images are read from `batch`, not `args`. Python sees one list of lines per image,
            // in the order the images were given.
            return varno::readLines(reader, batch, o);
        },
        py::arg("images"), py::arg("threads") = 0, py::arg("area") = py::none(), py::kw_only(),
        py::arg("density") = 1000, py::arg("plane") = 0, py::arg("max_lines") = 64, py::arg("max_line_length") = 256,
        py::arg("max_missed") = 2, py::arg("min_characters") = 2, py::arg("missing") = "?",
        py::arg("candidate_density") = 0, py::arg("min_correlation") = 0.6,
        "Classifier.read of every image, on `threads` threads (0: one per core) with one copy of the "
        "classifier per thread; a list of lists of Line in the images' order.");
}

}  // namespace varnopy
