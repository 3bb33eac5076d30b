// Shared pieces of the Python binding: images from numpy arrays, areas from tuples, hits as numpy
// records, and the functions that add each part of the API to the module.
#pragma once

#include <optional>
#include <tuple>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "varnozlc.hpp"

namespace varnopy {

namespace py = pybind11;

// An image as the Python side holds it: the library's image, and the array whose memory a view
// reads (kept alive as long as the image).
struct PyImage {
    varno::Image image;
    py::object base;
};

// An image argument: an Image, or a numpy array of uint8 (or uint16) pixels, 2-D (height, width)
// or 3-D (height, width, planes). A 2-D uint8 array whose columns are one byte apart is used in
// place through an image view; anything else is copied. Needs the GIL; the result may then be used
// without it (it keeps the array alive).
struct ImageArg {
    varno::Image own;                       // a view or a copy made for the call
    const varno::Image* borrowed = nullptr; // an Image object's own image
    py::object keep;
    const varno::Image& get() const { return borrowed ? *borrowed : own; }
};
ImageArg imageArg(py::handle object);

// The pixels of an image as a new array: (height, width) for one plane, else (height, width, planes).
py::array toArray(const varno::Image& image);
// A new image made for the caller (a filter's output) as an array: a one-plane 8-bit image is
// handed over without a copy (the array owns the image), anything else is copied.
py::array adoptAsArray(varno::Image image);

// (left, top, right, bottom) in pixels, both corners included; None is the whole image.
std::optional<varno::Area> areaArg(const py::object& area);

// Hits as a numpy record array with fields name, x, y, quality, advance_x, advance_y, tag.
py::array hitsToRecords(const std::vector<varno::Hit>& hits);

void bindErrors(py::module_& m);
void bindImage(py::module_& m);
py::class_<varno::Classifier> bindClassifier(py::module_& m);
void bindTraining(py::module_& m);
void bindFilters(py::module_& m);
void bindReading(py::module_& m, py::class_<varno::Classifier>& classifier);
void bindSamples(py::module_& m);

}  // namespace varnopy
