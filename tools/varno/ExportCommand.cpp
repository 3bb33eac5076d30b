// varno export: a training set's images as PNG and their marks as labelme JSON, so a set made
// elsewhere can be corrected in labelme and learnt again.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "Commands.h"
#include "ImageInput.h"
#include "Labelme.h"
#include "MarkSources.h"
#include "ToolError.h"

namespace varnotool {

namespace {

// Each source of the set is written as image_001.png, image_002.png and so on. A labelme JSON sits
// beside each PNG and names it by file name only, so the two files must stay in the same folder.
void RunExport(const std::string& setPath, const std::string& dir, RunState& state) {
    varno::TrainingSet set;
    try {
        set = varno::TrainingSet::load(setPath);
    } catch (const varno::Error& e) {
        throw FileError(setPath, e.message());
    }
    std::error_code ec;
    // An existing folder is not an error, since ec is set only when the folder cannot be made.
    std::filesystem::create_directories(dir, ec);
    if (ec) throw FileError(dir, "cannot create the folder: " + ec.message());
    int n = 0;
    for (const MarkedSource& s : SourcesFromSet(set, setPath)) {
        char stem[32];
        // Three-digit zero padding keeps the names in order up to 999 images; beyond that the
        // number just grows wider.
        std::snprintf(stem, sizeof stem, "image_%03d", ++n);
        const std::filesystem::path base = std::filesystem::path(dir) / stem;
        const std::vector<uint8_t> pixels = s.image.toVector();
        // Writes a single plane of width by height packed bytes.
        WritePng(base.string() + ".png", pixels, s.image.width(), s.image.height(), 1);
        WriteLabelme(base.string() + ".json", std::string(stem) + ".png", s.image.width(), s.image.height(), s.marks,
                     s.advances);
        std::printf("%s.json\t%zu marks\n", base.string().c_str(), s.marks.size());
        // The run is marked found once per image written, so a set with no sources leaves it not
        // found.
        state.Found();
    }
}

}  // namespace

void AddExportCommand(CLI::App& app, RunState& state) {
    auto setPath = std::make_shared<std::string>();
    auto dir = std::make_shared<std::string>();
    CLI::App* c = app.add_subcommand("export", "Write a training set's images (PNG) and marks (labelme JSON)");
    c->add_option("SET", *setPath, "the training set (.vts)")->required();
    c->add_option("DIR", *dir, "the folder to write to (made when missing)")->required();
    c->footer("Example:\n  varno export digits.vts marks/ && labelme marks/  # correct, then: varno learn -o digits.clf marks/*.json");
    c->callback([setPath, dir, &state] { RunExport(*setPath, *dir, state); });
}

}  // namespace varnotool
