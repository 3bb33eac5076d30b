// The page's files, compiled into the program (made from web/ by EmbedWebFiles.cmake), so the
// studio needs nothing beside the binary and never fetches anything at run time.
#pragma once

#include <cstddef>
#include <string>

namespace varnotool::studio {

struct WebFile {
    const char* path;  // "/index.html"
    const char* type;  // its Content-Type
    const unsigned char* data;
    size_t size;
};

// nullptr for a path that is not one of the page's files.
const WebFile* FindWebFile(const std::string& path);

}  // namespace varnotool::studio
