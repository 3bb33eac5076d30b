// The one failure type of the tool: a one-line message that already names the file at fault.
#pragma once

#include <stdexcept>
#include <string>

namespace varnotool {

class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "FILE: what is wrong", the form of every message the tool prints about an input.
inline ToolError FileError(const std::string& file, const std::string& what) { return ToolError(file + ": " + what); }

}  // namespace varnotool
