// VarnoZLC reading layer: lines of characters found and read without a hint of where they are.
//
//     varno::Classifier digits = varno::Classifier::load("serials.clf");
//     for (const varno::Line& line : varno::readLines(digits, varno::Image::load("label.png")))
//         std::printf("%s (confidence %.2f)\n", line.text.c_str(), line.confidence);
//
// How a line is found: every accepted position of the classifier in the area (SearchAll) is a
// candidate character; candidates that lie along one another's advance direction, within a few
// advances, form a line; each line is read with the token reader from its leftmost character, and
// where the reader stops, the next character is searched again in a wider area one advance on and
// then a few advances further along the line, so one unreadable character does not end the line
// (it appears as ReadOptions::missing). Lines come top to bottom, each left to right.
//
// Each position is then examined again by every class's own correlation (ReadOptions::secondOpinion,
// varnoopinion.hpp), positions may be bound to a format (ReadOptions::pattern), and print size and
// tilt may be searched (ReadOptions::searchScales). Training sets with altered copies: varnoaugment.hpp.
//
// Link with VarnoZLC::Reading (libVarnoReading); it uses only the C exports (with the extension
// varno/class_quality_ext.h) and varnozlc.hpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "varnozlc.hpp"

#if defined(VARNO_READING_BUILDING)
#define VARNO_READING_API __attribute__((visibility("default")))
#else
#define VARNO_READING_API
#endif

namespace varno {

struct ReadOptions {
    std::optional<Area> area;  // where lines are looked for; default: the whole image
    int plane = 0;
    int density = 1000;        // of reading (thousandths of a pixel step)
    // Of the search for candidate characters over the whole area. 0: a step of one pixel more than
    // the classifier's position tolerance (a character is accepted that far around its place in a
    // camera picture; a line needs one candidate), of the tolerance in each copy of the size
    // search, every pixel when that finds nothing.
    int candidateDensity = 0;
    int maxLines = 64;
    int maxLineLength = 256;
    // Characters in a row the reader may fail on inside a line before the line ends.
    int maxMissed = 2;
    // Lines with fewer characters read are dropped (a lone accepted position is mostly noise).
    int minCharacters = 2;
    // Stands for each character position the reader could not read inside a line ("" drops it).
    std::string missing = "?";
    // Characters whose correlation quality stays below this are not taken at a line's ends, and a
    // line whose read characters average below it is dropped (texture and noise reach 0.3-0.5).
    double minCorrelation = 0.6;
    // Each position decided again among the classes by their own correlation (varnoopinion.hpp),
    // missed positions filled and the line's ends found by that evidence.
    bool secondOpinion = true;
    // A missed position or one beyond an end takes a class from this correlation on; a line's end
    // positions must also correlate within 0.25 of the line's median character.
    double joinCorrelation = 0.7;
    double opinionMargin = 0.05;   // another class replaces the graph's when it correlates this much better
    // The widest extra space between characters the print may have, as a share of their advance. A
    // line whose characters lie farther apart than that (or closer than their advance) was read under
    // a wrong print size, and its confidence is at most 0.6 (less the farther off).
    double maxLetterSpacing = 0.12;
    // Allowed classes per position: A = A-Z, # = 0-9, * = any, [..] = a listed set, else itself
    // ("AA####"). A line is read to the pattern's length; its confidence is 0 when it falls short.
    std::string pattern;
    // Print size and tilt may differ from the training lines': the line is read in copies of the
    // image resampled to the training size and upright for each scale and angle, and the reading
    // whose characters correlate best is kept (positions mapped back). Each scale and angle is first
    // judged by the quality of its best candidate character; the `scaleReadings` best are read with
    // the graph's classes, then the next scales and angles around the best reading while they read
    // better; the chosen reading's lines then get the second opinion.
    bool searchScales = false;  // scales 0.8 to 1.2 by 0.05 when `scales` is empty
    int scaleReadings = 2;
    std::vector<double> scales;  // empty, with no angles and searchScales off: as printed
    std::vector<double> angles;  // degrees
};

struct LineCharacter {
    std::string name;          // the class's name; ReadOptions::missing for a position not read
    double x = 0, y = 0;       // pixels
    double quality = 0;        // the reader's quality; 0 for a position not read
    double correlation = 0;    // the correlation quality at the position, 0..1
    bool missed = false;       // a position inside the line where no class was accepted
    double margin = 0;         // how much better the class correlates than the next best (second opinion)
};

struct Line {
    std::string text;
    std::vector<LineCharacter> characters;
    // 0..1: the share of positions read times the lowest correlation quality of a read character
    // (with the second opinion: the lowest of each character's correlation, 0.6 + 4 x its margin,
    // and the characters' spacing term of ReadOptions::maxLetterSpacing).
    double confidence = 0;
    double advanceX = 0, advanceY = 0;  // the line's step from one character to the next
    double scale = 1, angle = 0;        // print size and tilt (degrees) the line was read under
};

// Every line of characters in the image, top to bottom.
VARNO_READING_API std::vector<Line> readLines(const Classifier& classifier, const Image& image,
                                              const ReadOptions& options = {});

// readLines of every image, on the reader's threads (one classifier copy per thread).
VARNO_READING_API std::vector<std::vector<Line>> readLines(const BatchReader& reader, const std::vector<Image>& images,
                                                           const ReadOptions& options = {});

}  // namespace varno
