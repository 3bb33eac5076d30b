/*
 * Builds the seed blocks of the MemoryToCLF fuzz target from the sample bodies, each changed in
 * one respect. The variants are the unchanged sample, a correlation-quality body with a threshold,
 * the old format, narrow strings with a non-ASCII comment, and a version-0 descriptor. Each entry
 * pairs a seed file name with the block's bytes.
 */
#include "support/ClassifierSeeds.h"

#include "support/ClassifierBodies.h"

namespace testsupport {

std::vector<std::pair<std::string, std::vector<uint8_t>>> ClassifierSeeds() {
    ClassifierBody narrow = SampleBody();
    narrow.utf8 = false;
    narrow.comment = "narrow \xE4";
    ClassifierBody versionZero = SampleBody();
    versionZero.descriptors[0].version = 0;
    ClassifierBody correlation = GeometryBody();
    correlation.qualityType = 1;
    correlation.SetThreshold(0.5);
    ClassifierBody old = TinyBody();
    old.isOld = true;
    return {{"seed_sample", SampleBody().Block()},
            {"seed_geometry_correlation", correlation.Block()},
            {"seed_tiny_old", old.Block()},
            {"seed_narrow_strings", narrow.Block()},
            {"seed_version0_descriptor", versionZero.Block()}};
}

}  // namespace testsupport
