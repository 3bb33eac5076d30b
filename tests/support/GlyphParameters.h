// Learning parameters that learn the drawn 7x7 glyphs of the tests (dark strokes on a light ground,
// ten pixels apart): the C tests, the C++ tests and the fuzzers learn with these.
#pragma once

#include "VarnoZLC.h"

namespace testsupport {

inline LearnParameters GlyphParameters() {
    LearnParameters p{};
    p.PositionTolerance = 1;
    p.SearchDensity = 1000;
    p.Trigger = 20;
    p.MaxEnsembleSize = 5;
    p.MaxExitAttachments = 8;
    p.FeaturesPerClass = 20;
    return p;
}

}  // namespace testsupport
