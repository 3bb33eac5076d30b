// The extension module varnozlc._varnozlc; the package's __init__ re-exports it.
#include "Bindings.h"

PYBIND11_MODULE(_varnozlc, m) {
    using namespace varnopy;
    m.doc() = "Trainable pattern recognition in 8-bit grey images (native part of varnozlc).";
    bindErrors(m);
    bindImage(m);
    // The Classifier class object is kept, so bindReading can add methods to it; this needs
    // bindClassifier to run first.
    auto classifier = bindClassifier(m);
    bindTraining(m);
    bindFilters(m);
    bindReading(m, classifier);
    bindSamples(m);
    const int v = varno::versionNumber();
    // The number packs major·10000 + minor·100 + patch, for example 10203 gives "1.2.3".
    m.attr("__version__") = std::to_string(v / 10000) + "." + std::to_string(v / 100 % 100) + "." +
                            std::to_string(v % 100);
}
