// Expected texts for `read --expect`: lines of "path<TAB>text"; several lines of one path are the
// image's lines top to bottom. Character by character comparison for the accuracy summary.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace varnotool {

using Expectations = std::map<std::string, std::vector<std::string>>;

Expectations ReadExpectations(const std::string& path);
// The expected lines of an image, by its path as given or by its file name; null when none.
const std::vector<std::string>* ExpectedFor(const Expectations& e, const std::string& imagePath);
// UTF-8 text split into characters.
std::vector<std::string> Characters(const std::string& text);

}  // namespace varnotool
