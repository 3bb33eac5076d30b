// Patterns of allowed classes per position: "AA####" is two letters and four digits.
#pragma once

#include <string>
#include <vector>

#include "varnoopinion.hpp"

namespace varno::reading {

// A = A-Z, # = 0-9, * or ? = any class, [..] = the listed characters (ranges as A-F), any other
// character = itself. Throws varno::Error (VARNO_E_INVALIDARG) for an unclosed or empty set.
std::vector<ClassFilter> ParsePattern(const std::string& pattern);

}  // namespace varno::reading
