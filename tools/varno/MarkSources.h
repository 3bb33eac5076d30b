// Marked images from the files `varno learn` takes: labelme JSON files and training sets (.vts).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <varnozlc.hpp>

#include "Labelme.h"

namespace varnotool {

struct MarkedSource {
    std::string name;    // for messages: the JSON file, or "SET.vts image N"
    varno::Image image;  // 8-bit grey
    std::vector<Mark> marks;
    std::map<std::string, std::pair<double, double>> advances;  // by label, when the source knows them
};

bool IsTrainingSetFile(const std::string& path);

// A labelme file with its image (plane as in LoadGrey).
MarkedSource SourceFromLabelme(const std::string& jsonPath, int plane);

// Every image of a set with its instances as marks: each carries its model's window, and the
// models' advances come along.
std::vector<MarkedSource> SourcesFromSet(const varno::TrainingSet& set, const std::string& setName);

}  // namespace varnotool
