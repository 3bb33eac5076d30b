// The faults a printed line meets on its way to the camera, in the order they happen, and the
// ranges each benchmark variant draws them from.
#pragma once

#include <random>
#include <string>

namespace accuracy {

// One line's faults; all defaults give a sharp, upright, evenly lit line at the training size.
struct PrintConditions {
    double scale = 1.0;        // print size against the training lines
    double spacing = 0.0;      // extra letter spacing, share of the advance
    double weight = 0.0;       // stroke growth per edge, pixels (negative: thinner)
    double gradient = 0.0;     // uneven light: peak-to-peak share of a linear ramp
    double gradientAngle = 0.0;
    double blur = 0.0;         // Gaussian sigma, pixels
    double gain = 1.0;         // exposure: contrast gain around grey 128 ...
    double offset = 0.0;       // ... and brightness offset
    double noise = 0.0;        // sensor noise sigma, grey values
    double angleDegrees = 0.0; // rotation about the line's centre
    double shiftX = 0.0, shiftY = 0.0;  // placement, pixels (sub-pixel and a little more)
};

// A benchmark variant: clean and hard at the training size, and both at a print size 0.8-1.2.
struct Variant {
    std::string name;
    bool hard = false;
    bool scaled = false;
};

// Draws one line's conditions. Clean takes the milder half of every range and no rotation; hard
// takes the full ranges; scaled adds a print size from 0.8 to 1.2.
PrintConditions DrawConditions(const Variant& v, std::mt19937& rng);

// A line of 6-12 characters from A-Z and 0-9.
std::string DrawText(std::mt19937& rng);

}  // namespace accuracy
