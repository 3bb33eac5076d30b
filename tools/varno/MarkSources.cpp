/*
 * Turns the two kinds of learn input into MarkedSource values. A labelme file becomes one source
 * with its image decoded to grey. A training set becomes one source per stored image, with its
 * instances turned back into windowed marks.
 */
#include "MarkSources.h"

#include <cmath>

#include "ImageInput.h"
#include "ToolError.h"

namespace varnotool {

bool IsTrainingSetFile(const std::string& path) {
    // A case-sensitive suffix test; the bare name ".vts" does not count.
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".vts") == 0;
}

MarkedSource SourceFromLabelme(const std::string& jsonPath, int plane) {
    MarkedImage marked = ReadLabelme(jsonPath);
    MarkedSource s;
    s.name = jsonPath;
    // ReadLabelme leaves imageBytes empty only when the image comes from imagePath.
    s.image = marked.imageBytes.empty() ? LoadGrey(marked.imagePath, plane)
                                        : DecodeGrey(marked.imageBytes, jsonPath + " (imageData)", plane);
    s.marks = std::move(marked.marks);
    s.advances = std::move(marked.advances);
    return s;
}

std::vector<MarkedSource> SourcesFromSet(const varno::TrainingSet& set, const std::string& setName) {
    std::vector<MarkedSource> sources;
    // The lock is held for the whole walk over models and images.
    auto lock = set.lock();
    std::map<std::string, std::pair<double, double>> advances;
    // Builds one advance per model name and copies it into every source; emplace keeps the first
    // model of a repeated name.
    for (const varno::TrainingModel& m : set.models()) advances.emplace(m.name(), m.advance());
    for (const varno::TrainingImage& page : set.images()) {
        MarkedSource s;
        s.name = setName + " image " + std::to_string(page.index() + 1);
        s.image = page.image();
        for (int i = 0, n = page.instanceCount(); i < n; ++i) {
            varno::TrainingInstance inst = page.instance(i);
            varno::TrainingModel model = inst.model();
            varno::Window w = model.window();
            Mark mark;
            mark.label = model.name();
            mark.x = inst.x();
            mark.y = inst.y();
            // The model's window is rounded to whole pixels for the Mark.
            mark.window = Window{static_cast<int>(std::lround(w.left)), static_cast<int>(std::lround(w.top)),
                                 static_cast<int>(std::lround(w.right)), static_cast<int>(std::lround(w.bottom))};
            s.marks.push_back(mark);
        }
        s.advances = advances;
        sources.push_back(std::move(s));
    }
    return sources;
}

}  // namespace varnotool
