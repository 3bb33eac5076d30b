/*
 * Reads expected texts from a tab-separated file into a map from path to lines. It finds an
 * image's entry by full path or else by file name, and splits UTF-8 text into characters.
 */
#include "Expectations.h"

#include <filesystem>
#include <fstream>

#include "ToolError.h"

namespace varnotool {

Expectations ReadExpectations(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw FileError(path, "cannot open the file");
    Expectations e;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Dropping a trailing carriage return lets CRLF files read like LF ones. Skipped blank
        // lines still count toward the line number in messages.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            throw FileError(path, "line " + std::to_string(number) + " is not PATH<TAB>TEXT");
        e[line.substr(0, tab)].push_back(line.substr(tab + 1));
    }
    return e;
}

const std::vector<std::string>* ExpectedFor(const Expectations& e, const std::string& imagePath) {
    auto it = e.find(imagePath);
    // For example, "scans/a.png" with no entry of its own falls back to the entry "a.png".
    if (it == e.end()) it = e.find(std::filesystem::path(imagePath).filename().string());
    return it == e.end() ? nullptr : &it->second;
}

std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte alone: "é" (C3 A9) is one 2-byte piece.
        if (c >= 0xf0) n = 4;
        else if (c >= 0xe0) n = 3;
        else if (c >= 0xc0) n = 2;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace varnotool
