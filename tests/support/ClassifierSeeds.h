// The seed inputs of the MemoryToCLF fuzz target: classifier bodies that cover the body formats.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// File name and bytes of every seed.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ClassifierSeeds();

}  // namespace testsupport
