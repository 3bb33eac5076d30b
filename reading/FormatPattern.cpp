/*
 * Turns a pattern string into one ClassFilter per position, each listing the single-character
 * class names allowed there, with an empty filter standing for any class. A and # expand to fixed
 * ranges through Range, a bracketed set to its listed characters and ranges, and any other
 * character to itself.
 */
#include "FormatPattern.h"

namespace varno::reading {

namespace {

ClassFilter Range(char from, char to) {
    ClassFilter f;
    for (char c = from; c <= to; ++c) f.allowed.push_back(std::string(1, c));
    return f;
}

}  // namespace

std::vector<ClassFilter> ParsePattern(const std::string& pattern) {
    std::vector<ClassFilter> out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == 'A') out.push_back(Range('A', 'Z'));
        else if (c == '#') out.push_back(Range('0', '9'));
        else if (c == '*' || c == '?') out.push_back(ClassFilter{});
        else if (c == '[') {
            const size_t end = pattern.find(']', i + 1);
            if (end == std::string::npos || end == i + 1)
                throw Error(VARNO_E_INVALIDARG, "the pattern \"" + pattern + "\" has an unclosed or empty [set]", "readLines");
            ClassFilter f;
            for (size_t k = i + 1; k < end; ++k) {
                // A dash forms a range only between two set characters, so in "[A-]" the dash
                // stays literal because k + 2 is not below end.
                if (k + 2 < end && pattern[k + 1] == '-') {
                    for (char r = pattern[k]; r <= pattern[k + 2]; ++r) f.allowed.push_back(std::string(1, r));
                    k += 2;
                } else {
                    f.allowed.push_back(std::string(1, pattern[k]));
                }
            }
            out.push_back(f);
            // Jumping to the closing bracket lets the loop's ++i step past it.
            i = end;
        } else {
            out.push_back(ClassFilter{{std::string(1, c)}});
        }
    }
    return out;
}

}  // namespace varno::reading
