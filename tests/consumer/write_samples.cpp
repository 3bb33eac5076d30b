// Writes the files the README's examples open, for the package test: a classifier of four drawn
// glyphs (digits.clf) and a picture with one line of them (part.png), into the folder given.
#include <cstdio>
#include <string>

#include "cpp/GlyphLines.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    try {
        cpptest::GlyphClassifier().save(dir + "/digits.clf");
        cpptest::Picture p = cpptest::Canvas(120, 40);
        cpptest::Draw(p, "ABCDAB", 17, 19);
        cpptest::ImageOf(p).save(dir + "/part.png");
    } catch (const varno::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
