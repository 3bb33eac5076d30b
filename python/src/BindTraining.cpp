// varnozlc.TrainingSet: images and marks, and learning with progress and Ctrl-C.
#include "Bindings.h"

namespace varnopy {

namespace {

// Result of TrainingSet.mark. For a new model, correlation is set to 1.0 and x, y are the mark's
// own coordinates; for an instance, every field is copied from the set's InstanceOutcome, so x, y
// may differ from the values passed in.
struct Mark {
    bool accepted = false;
    double correlation = 0;
    double x = 0, y = 0;
    bool newModel = false;
};

// Accepts any Python object that casts to a list of doubles, such as a tuple or list. Any length
// other than 4 raises ValueError, and the values go into varno::Window in the order given.
varno::Window windowArg(const py::object& w) {
    const auto t = w.cast<std::vector<double>>();
    if (t.size() != 4) throw py::value_error("a window is (left, top, right, bottom) around the mark");
    return varno::Window{t[0], t[1], t[2], t[3]};
}

// Resolves an index the Python way: negative indices count from the end. With 3 images, -1 gives 2
// and -4 gives -1, which raises IndexError. An empty set raises ValueError before the range check,
// so the message points to add_image instead.
varno::TrainingImage imageAt(const varno::TrainingSet& set, int index) {
    const int n = set.imageCount();
    if (n == 0) throw py::value_error("the training set has no image yet (add_image first)");
    const int i = index < 0 ? n + index : index;
    if (i < 0 || i >= n)
        throw py::index_error("image " + std::to_string(index) + " is not in the set (" + std::to_string(n) + " images)");
    return set.image(i);
}

// Does a linear scan of set.models() and returns the first model with that name. mark only tests
// whether the result is empty, to decide whether the class has a model yet.
std::optional<varno::TrainingModel> modelNamed(const varno::TrainingSet& set, const std::string& name) {
    for (varno::TrainingModel& model : set.models())
        if (model.name() == name) return model;
    return std::nullopt;
}

// The first mark of a class (or any mark with newModel) makes a model with the window and the
// advance; every other mark is an instance of the class's models, and window and advance are not
// used.
Mark mark(varno::TrainingSet& set, const std::string& name, double x, double y, const py::object& window,
          const py::object& advance, int image, bool newModel) {
    // The lock is held for the whole call, so the test for an existing model and the add that
    // follows are not interleaved with other calls that take the same lock.
    auto lock = set.lock();
    const varno::TrainingImage page = imageAt(set, image);
    Mark out;
    // A model is made when the caller forces one or when no model of the name exists; only then
    // are window and advance read.
    if (newModel || !modelNamed(set, name)) {
        if (window.is_none())
            throw py::value_error("the first mark of class \"" + name + "\" needs window=(left, top, right, bottom)");
        varno::TrainingModel model = set.addModel(page, name, x, y, windowArg(window));
        if (!advance.is_none()) {
            // advance must cast to a pair of doubles, for example (14, 0); it is stored on the new
            // model only.
            const auto a = advance.cast<std::pair<double, double>>();
            model.setAdvance(a.first, a.second);
        }
        out.accepted = true;
        out.correlation = 1.0;
        out.x = x;
        out.y = y;
        out.newModel = true;
        return out;
    }
    // An existing class: the set decides acceptance and the placed position, and mark passes them
    // through unchanged.
    const varno::InstanceOutcome o = set.addInstance(page, name, x, y);
    out.accepted = o.accepted;
    out.correlation = o.correlation;
    out.x = o.x;
    out.y = o.y;
    return out;
}

// The C++ layer's learning defaults (the demo's values) are the keyword defaults of learn().
const varno::LearnOptions kLearnDefaults;

// Learns with the GIL released. The progress callback takes the GIL for each report, runs pending
// signal handlers first (Ctrl-C raises KeyboardInterrupt there, which cancels learning) and then
// the caller's callable, if any: progress(done, total, already_found); False cancels.
varno::Classifier learn(const varno::TrainingSet& set, py::object progress, int positionTolerance, int searchDensity,
                        int trigger, int maxEnsembleSize, int maxExitAttachments, int featuresPerClass,
                        int readingTrigger, const std::string& name) {
    // True is replaced by a new varnozlc._progress.TerminalBar and False by None. The bool test
    // comes first, so True and False are never treated as callables. Any other non-None value that
    // is not callable raises TypeError before learning starts.
    py::object callback = progress;
    if (py::isinstance<py::bool_>(progress))
        callback = progress.cast<bool>() ? py::module_::import("varnozlc._progress").attr("TerminalBar")() : py::none();
    else if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
        throw py::type_error("progress is a callable progress(done, total, already_found), True for a bar, or None");
    // Each keyword argument is copied field by field over the defaults of a fresh LearnOptions.
    varno::LearnOptions o;
    o.positionTolerance = positionTolerance;
    o.searchDensity = searchDensity;
    o.trigger = trigger;
    o.maxEnsembleSize = maxEnsembleSize;
    o.maxExitAttachments = maxExitAttachments;
    o.featuresPerClass = featuresPerClass;
    o.readingTrigger = readingTrigger;
    o.name = name;
    // The lambda captures callback by reference. This holds because varno::learn returns before
    // this function's frame ends. Each report re-acquires the GIL, because learning runs with it
    // released.
    o.progress = [&callback](const varno::LearnProgress& p) {
        py::gil_scoped_acquire gil;
        // If a signal handler raised, for example KeyboardInterrupt from Ctrl-C, the pending
        // Python error is thrown as error_already_set out of the callback and through
        // varno::learn.
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (callback.is_none()) return true;
        py::object answer = callback(p.processedCount, p.instanceCount, p.correctCount);
        // Only a real bool False cancels. None, 0 or any other return value lets learning
        // continue.
        return !(py::isinstance<py::bool_>(answer) && !answer.cast<bool>());
    };
    // out is filled inside the inner scope, so the GIL is back, by the release guard's destructor,
    // before the result is moved out.
    std::optional<varno::Classifier> out;
    {
        py::gil_scoped_release nogil;
        out.emplace(varno::learn(set, o));
    }
    // Any callback with a close attribute, such as the terminal bar, gets a chance to finish its
    // output once learning has returned.
    if (py::hasattr(callback, "close")) callback.attr("close")();
    return std::move(*out);
}

}  // namespace

// Registers Mark and TrainingSet on the module. TrainingSet's methods use the helpers above, with
// the same index and window rules.
void bindTraining(py::module_& m) {
    py::class_<Mark>(m, "Mark", "What TrainingSet.mark did.")
        .def_readonly("accepted", &Mark::accepted, "The set took the mark (a model, or an instance that correlated).")
        .def_readonly("correlation", &Mark::correlation, "The best correlation of a model of the name near the mark.")
        .def_readonly("x", &Mark::x, "Where the mark was placed (moved to the best correlation).")
        .def_readonly("y", &Mark::y)
        .def_readonly("new_model", &Mark::newModel, "The mark made a new model of the class.")
        .def("__bool__", [](const Mark& k) { return k.accepted; })
        .def("__repr__", [](const Mark& k) {
            // snprintf is bounded by sizeof b, so a longer text is cut off and does not overrun
            // the buffer.
            char b[128];
            std::snprintf(b, sizeof b, "Mark(accepted=%s, correlation=%.3f, x=%.2f, y=%.2f, new_model=%s)",
                          k.accepted ? "True" : "False", k.correlation, k.x, k.y, k.newModel ? "True" : "False");
            return std::string(b);
        });

    // The docstring's example order is the one mark needs: an image must be added before any mark,
    // and a class's first mark needs window=.
    py::class_<varno::TrainingSet>(m, "TrainingSet", R"(Training images with marked instances of named classes.

    ts = varnozlc.TrainingSet()
    ts.add_image(page)                            # a numpy array (copied into the set)
    ts.mark("A", 20, 16, window=(-6, -8, 6, 8), advance=(14, 0))   # the first mark makes the model
    ts.mark("A", 48, 16)                          # later marks are instances, moved to the best fit
    clf = ts.learn(progress=True)

A mark's instance is moved to the best correlation of a model of its name within
correlation_radius pixels and taken when the correlation reaches plausibility. The set takes its own
lock around every call, so threads may share it.)")
        .def(py::init<double, double>(), py::arg("correlation_radius") = 2.0, py::arg("plausibility") = 0.6)
        .def_static("load", &varno::TrainingSet::load, py::arg("path"), "Loads a training-set file.")
        .def_static(
            "from_bytes",
            [](py::bytes data) {
                // The view points into the bytes object, which stays alive for the whole call, so
                // fromBytes reads valid memory.
                std::string_view b = data;
                return varno::TrainingSet::fromBytes(b.data(), b.size());
            },
            py::arg("data"), "A training set from TrainingSet.to_bytes.")
        .def("save", &varno::TrainingSet::save, py::arg("path"), "Writes the training-set file.")
        .def(
            "to_bytes",
            [](const varno::TrainingSet& self) {
                const std::vector<uint8_t> b = self.toBytes();
                // py::bytes copies the vector's contents, so the Python object does not depend on
                // b after return.
                return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
            },
            "The set as one block of bytes (the file's contents).")
        .def(
            "add_image",
            [](varno::TrainingSet& self, py::handle image, int plane) {
                // imageArg keeps a numpy array alive for the call. addImage takes the given plane,
                // and the returned index is what mark's image= refers to.
                const ImageArg arg = imageArg(image);
                return self.addImage(arg.get(), plane).index();
            },
            py::arg("image"), py::arg("plane") = 0,
            "Adds a copy of one plane of the image; returns its index (the image later marks go to).")
        .def("mark", &mark, py::arg("name"), py::arg("x"), py::arg("y"), py::arg("window") = py::none(),
             py::arg("advance") = py::none(), py::arg("image") = -1, py::arg("new_model") = false,
             "Marks an instance of class `name` at (x, y) in an image of the set (default: the last added).\n\n"
             "The first mark of a class makes its model: window=(left, top, right, bottom) are the pixels "
             "around the mark the class is learnt from, advance=(dx, dy) its step to the next character of "
             "a line. Later marks are instances of the class's models (window and advance are not used "
             "then), unless new_model=True makes one more model of the class.")
        .def("learn", &learn, py::arg("progress") = py::none(), py::kw_only(),
             py::arg("position_tolerance") = kLearnDefaults.positionTolerance,
             py::arg("search_density") = kLearnDefaults.searchDensity, py::arg("trigger") = kLearnDefaults.trigger,
             py::arg("max_ensemble_size") = kLearnDefaults.maxEnsembleSize,
             py::arg("max_exit_attachments") = kLearnDefaults.maxExitAttachments,
             py::arg("features_per_class") = kLearnDefaults.featuresPerClass,
             py::arg("reading_trigger") = kLearnDefaults.readingTrigger, py::arg("name") = "",
             "Learns a classifier from the set, without the GIL.\n\n"
             "progress: None, a callable progress(done, total, already_found) called once per instance "
             "(returning False cancels with varnozlc.Error code CANCELLED), or True for a progress bar on "
             "the terminal. Ctrl-C cancels learning and raises KeyboardInterrupt. The defaults are the "
             "values that read the serial-number demo's lines.")
        .def_property_readonly("image_count", &varno::TrainingSet::imageCount, "Images in the set.")
        .def_property_readonly("model_count", &varno::TrainingSet::modelCount, "Models (a class may have several).")
        .def_property_readonly("instance_count", &varno::TrainingSet::instanceCount, "Instances of all models.")
        .def_property_readonly("class_count", &varno::TrainingSet::classCount, "Distinct class names.")
        .def_property("comment", &varno::TrainingSet::comment, &varno::TrainingSet::setComment,
                      "A free text stored with the set.")
        .def(
            "image",
            [](const varno::TrainingSet& self, int index) {
                // The index goes through imageAt, so negative indices and the empty-set error
                // behave as in mark. Only the image field of the new PyImage is set.
                auto out = std::make_shared<PyImage>();
                out->image = imageAt(self, index).image();
                return out;
            },
            py::arg("index"), "The set's copy of an image.")
        .def("__repr__", [](const varno::TrainingSet& self) {
            // Reports the counts shown by image_count, class_count and instance_count.
            return "<varnozlc.TrainingSet " + std::to_string(self.imageCount()) + " images, " +
                   std::to_string(self.classCount()) + " classes, " + std::to_string(self.instanceCount()) +
                   " instances>";
        });
}

}  // namespace varnopy
