// The second look at a line the walker read: every position decided again among the allowed
// classes by each class's own correlation, missed positions filled where a class correlates well,
// and the line's ends set by evidence (a further position joins when a class correlates there, an
// end position without such a class goes).
#pragma once

#include "varnoreading.hpp"

namespace varno::reading {

void Reconsider(const Classifier& classifier, const Image& image, const ReadOptions& options, Line& line);

}  // namespace varno::reading
