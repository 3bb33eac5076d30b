/*
 * Turns rendered lines into a training set and adds the counts to the caller's summary without
 * resetting it. The first occurrence of a character in any line becomes its model, with the cell
 * as window and the advance. Later occurrences are offered as instances at their reference points
 * and counted as refused when not accepted.
 */
#include "TrainingSetBuilder.h"

#include <set>

namespace demo {

varno::Image LineImage(const RenderedLine& line) {
    // The stride equals the width because the rows of pixels are packed.
    return varno::Image::view(line.pixels.data(), line.width, line.height, line.width);
}

varno::TrainingSet BuildTrainingSet(const std::vector<RenderedLine>& lines, const CellGeometry& cell,
                                    TrainingSetSummary& summary) {
    // Marks move to their best correlation within 2 pixels and are taken from 0.6 on.
    varno::TrainingSet set(2.0, 0.6);
    // The window is the cell's inclusive edges relative to the reference point.
    const varno::Window window{double(cell.left), double(cell.top), double(cell.right), double(cell.bottom)};
    std::set<char> modelled;
    for (const RenderedLine& line : lines) {
        varno::TrainingImage page = set.addImage(LineImage(line));  // the set keeps its own copy
        ++summary.images;
        for (size_t i = 0; i < line.text.size(); ++i) {
            const std::string name(1, line.text[i]);
            // insert reports true only for a character not yet modelled.
            if (modelled.insert(line.text[i]).second) {
                set.addModel(page, name, line.refX[i], line.refY[i], window).setAdvance(cell.advance, 0.0);
                ++summary.models;
                // A new model also counts as one instance.
                ++summary.instances;
            } else if (set.addInstance(page, name, line.refX[i], line.refY[i]).accepted) {
                ++summary.instances;
            } else {
                ++summary.refused;
            }
        }
    }
    return set;
}

}  // namespace demo
