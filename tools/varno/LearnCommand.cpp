// varno learn: a classifier (and optionally the training set) from labelme files and sets.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "MarkSources.h"
#include "Progress.h"
#include "SetBuilding.h"
#include "ToolError.h"

namespace varnotool {

namespace {

// Holds everything the learn options fill in. AddLearnCommand binds the options to these fields,
// and RunLearn reads them once parsing is done.
struct LearnArgs {
    std::vector<std::string> files;
    std::string out, setPath;
    // Either empty, when the option is not given, or exactly the two values of W,H; advance holds
    // DX,DY the same way.
    std::vector<int> window;
    std::vector<double> advance;
    // Stays -1 when --plane is not given.
    int plane = -1;
    BuildOptions build;
    varno::LearnOptions learn;
};

void RunLearn(const LearnArgs& a, RunState& state) {
    // Works on a copy, so --window and --advance override the build options without changing the
    // parsed arguments.
    BuildOptions build = a.build;
    if (!a.window.empty()) build.window = std::make_pair(a.window[0], a.window[1]);
    if (!a.advance.empty()) build.advance = std::make_pair(a.advance[0], a.advance[1]);
    varno::TrainingSet set(build.radius, build.plausibility);
    BuildSummary summary;
    // Each input is tried in turn. A failing file is recorded in state and the loop goes on, so
    // one run reports every bad file.
    for (const std::string& file : a.files) {
        try {
            if (IsTrainingSetFile(file)) {
                // The lambda turns a load failure into a FileError naming the .vts file, which the
                // catch below records like any other bad input.
                varno::TrainingSet from = [&] {
                    try {
                        return varno::TrainingSet::load(file);
                    } catch (const varno::Error& e) {
                        throw FileError(file, e.message());
                    }
                }();
                // A set contributes each of its images as a separate source, under the same build
                // options as labelme files.
                for (const MarkedSource& s : SourcesFromSet(from, file)) AddSource(set, s, build, summary);
            } else {
                AddSource(set, SourceFromLabelme(file, a.plane), build, summary);
            }
        } catch (const ToolError& e) {
            state.Fail(e.what());
        } catch (const varno::Error& e) {
            state.Fail(file + ": " + e.message());
        }
    }
    if (state.Failed()) return;  // nothing is learnt or written from part of the inputs
    std::printf("training set: %d images, %d models, %d instances, %d marks left out, %d kept by --force\n",
                summary.images, summary.models, summary.instances, summary.leftOut, summary.forced);
    // Checked after the summary is printed, so the user sees how many marks were left out when
    // none remain.
    if (set.modelCount() == 0) throw ToolError("no marks to learn from");
    // The set is saved before learning, so it is written even if learning or saving the classifier
    // fails afterwards.
    if (!a.setPath.empty()) {
        try {
            set.save(a.setPath);
        } catch (const varno::Error& e) {
            throw FileError(a.setPath, e.message());
        }
    }
    varno::LearnOptions options = a.learn;
    if (options.name.empty())
        options.name = std::filesystem::path(a.setPath.empty() ? a.out : a.setPath).stem().string();
    // Held by shared_ptr because the progress callback copied into options keeps it alive. The
    // callback always returns true.
    auto progress = std::make_shared<Progress>("learning");
    options.progress = [progress](const varno::LearnProgress& p) {
        progress->Show(p.processedCount, p.instanceCount, std::to_string(p.correctCount) + " already found");
        return true;
    };
    varno::Classifier classifier = varno::learn(set, options);
    progress->Finish();
    try {
        classifier.save(a.out);
    } catch (const varno::Error& e) {
        throw FileError(a.out, e.message());
    }
    std::printf("learnt %d classes -> %s\n", classifier.classCount(), a.out.c_str());
    // Reached only after the classifier has been saved.
    state.Found();
}

}  // namespace

void AddLearnCommand(CLI::App& app, RunState& state) {
    // Shared with the callback below, which keeps the arguments alive after this function returns.
    // The options write into its fields during parsing.
    auto args = std::make_shared<LearnArgs>();
    CLI::App* c = app.add_subcommand("learn", "Learn a classifier from labelme files (.json) and training sets (.vts)");
    c->add_option("FILE", args->files, "labelme JSON files and .vts training sets")->required();
    c->add_option("--out,-o", args->out, "the classifier file to write (MODEL.clf)")->required();
    c->add_option("--set", args->setPath, "also write the training set (SET.vts)");
    // expected(2) with a ',' delimiter makes W,H arrive as two ints, which RunLearn takes as a
    // pair.
    c->add_option("--window", args->window, "W,H: window of point marks (default: from the marks' spacing)")
        ->delimiter(',')->expected(2);
    c->add_option("--advance", args->advance, "DX,DY: advance of every class (default: from the marks' spacing)")
        ->delimiter(',')->expected(2);
    c->add_flag("--force", args->build.force, "keep marks that correlate poorly where they were marked");
    c->add_option("--radius", args->build.radius, "pixels a mark may move to its best correlation")
        ->capture_default_str();
    c->add_option("--plausibility", args->build.plausibility, "correlation a mark needs to be kept")
        ->capture_default_str();
    c->add_option("--plane", args->plane, "read this plane of colour images instead of their luminance");
    varno::LearnOptions& l = args->learn;
    c->add_option("--position-tolerance", l.positionTolerance, "half side of the square in which a hit is correct")
        ->capture_default_str();
    c->add_option("--search-density", l.searchDensity, "density of the false-positive searches, 1..1000")
        ->capture_default_str();
    c->add_option("--trigger", l.trigger, "minimum grey-value difference of a feature")->capture_default_str();
    c->add_option("--max-ensemble", l.maxEnsembleSize, "most images in a prototype's ensemble")->capture_default_str();
    c->add_option("--max-exits", l.maxExitAttachments, "most free exits a new class terminal is attached to")
        ->capture_default_str();
    c->add_option("--features", l.featuresPerClass, "pixel pairs per class, up to 50")->capture_default_str();
    // Reading without a hint looks at every accepted position: a low reading trigger makes noise
    // into candidate characters there, so the tool reads with the learning trigger by default.
    l.readingTrigger = 0;
    c->add_option("--reading-trigger", l.readingTrigger,
                  "contrast threshold the classifier reads with (0: the --trigger value)")
        ->capture_default_str();
    c->add_option("--name", l.name, "the training-set name stored in the classifier (default: the file's stem)");
    c->footer("Example:\n  varno learn --out digits.clf --set digits.vts marks/*.json");
    // Runs after parsing. state is captured by reference, so it must outlive the parse of app.
    c->callback([args, &state] { RunLearn(*args, state); });
}

}  // namespace varnotool
