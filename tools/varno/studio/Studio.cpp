/*
 * Serves the studio's HTTP API over a folder of images and their marks. It lists images and
 * streams them as PNG, reads and writes marks with revisions, snaps a new mark onto an earlier one
 * of the same label, and runs learn, search, read and check as background jobs. A pre-routing hook
 * applies Guard to each request, and handlers run inside Answer, which maps each exception type to
 * a status. mutex_ guards the cached sizes, the current classifier, the stored finds and the
 * suspects, which job threads write and request threads read.
 */
#include "Studio.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <httplib.h>
#include <varnoreading.hpp>

#include "../ImageInput.h"
#include "../MarkSpacing.h"
#include "../ToolError.h"
#include "GreyPng.h"
#include "Matching.h"
#include "Training.h"
#include "WebFiles.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace varnotool::studio {

namespace {

// Install hands this to set_payload_max_length, so longer bodies are rejected before any handler
// runs.
constexpr size_t kMaxBody = 1 << 20;  // marks of one image, a snap or a job: far below this
// Upper bound on the marks in one PutMarks body, checked before any mark is parsed.
constexpr size_t kMaxMarks = 20000;
constexpr size_t kMaxLabel = 200;

// window is null when the mark has none; otherwise it is an array in the left, top, right, bottom
// order that WindowFromJson reads back.
json MarkToJson(const Mark& m) {
    json j = {{"label", m.label}, {"x", m.x}, {"y", m.y}, {"window", nullptr}};
    if (m.window) j["window"] = {m.window->left, m.window->top, m.window->right, m.window->bottom};
    return j;
}

std::optional<Window> WindowFromJson(const json& j) {
    if (j.is_null()) return std::nullopt;
    if (!j.is_array() || j.size() != 4) throw HttpError{400, "a window is [left, top, right, bottom]"};
    Window w;
    int* parts[4] = {&w.left, &w.top, &w.right, &w.bottom};
    for (int i = 0; i < 4; ++i) {
        // The magnitude is tested as long long before get<int>, so a huge JSON integer cannot be
        // narrowed into a small int that would pass.
        if (!j[i].is_number_integer() || std::abs(j[i].get<long long>()) > 4096)
            throw HttpError{400, "a window's sides are whole pixels within 4096 of the mark"};
        *parts[i] = j[i].get<int>();
    }
    // Sides are offsets from the mark, so the mark sits at (0,0). Left and top must be zero or
    // negative, right and bottom zero or positive: [-7, -10, 7, 10] passes, [1, 0, 5, 5] does not.
    if (w.left > 0 || w.top > 0 || w.right < 0 || w.bottom < 0)
        throw HttpError{400, "a window must contain its mark"};
    return w;
}

Mark MarkFromJson(const json& j, int width, int height) {
    if (!j.is_object() || !j.contains("label") || !j["label"].is_string() || !j.contains("x") ||
        !j["x"].is_number() || !j.contains("y") || !j["y"].is_number())
        throw HttpError{400, "a mark is {label, x, y, window}"};
    Mark m;
    m.label = j["label"].get<std::string>();
    if (m.label.empty() || m.label.size() > kMaxLabel) throw HttpError{400, "a mark's label is 1 to 200 bytes"};
    m.x = j["x"].get<double>();
    m.y = j["y"].get<double>();
    // Coordinates are pixel centres, so on a 100-wide image x runs from -0.5 to 99.5, the outer
    // edges of the first and last pixels. NaN would pass every comparison, hence isfinite comes
    // first.
    if (!std::isfinite(m.x) || !std::isfinite(m.y) || m.x < -0.5 || m.y < -0.5 || m.x > width - 0.5 || m.y > height - 0.5)
        throw HttpError{400, "a mark lies outside its image"};
    // A missing window key and an explicit null both leave the mark without a window.
    if (j.contains("window")) m.window = WindowFromJson(j["window"]);
    return m;
}

const std::string& StringField(const json& body, const char* name) {
    if (!body.is_object() || !body.contains(name) || !body[name].is_string())
        throw HttpError{400, std::string("the request needs \"") + name + "\""};
    // Returns a reference into body, so it is valid only while the caller's body lives.
    return body[name].get_ref<const std::string&>();
}

double NumberField(const json& body, const char* name) {
    if (!body.contains(name) || !body[name].is_number()) throw HttpError{400, std::string("the request needs \"") + name + "\""};
    const double v = body[name].get<double>();
    if (!std::isfinite(v)) throw HttpError{400, std::string("\"") + name + "\" is not a number"};
    return v;
}

// An absent option gives fallback without a range check. A fractional value such as 3.5 is refused
// rather than rounded.
int IntOption(const json& options, const char* name, int fallback, int low, int high) {
    if (!options.is_object() || !options.contains(name)) return fallback;
    if (!options[name].is_number_integer()) throw HttpError{400, std::string("\"") + name + "\" is a whole number"};
    const long long v = options[name].get<long long>();
    if (v < low || v > high)
        throw HttpError{400, std::string("\"") + name + "\" is " + std::to_string(low) + " to " + std::to_string(high)};
    return static_cast<int>(v);
}

constexpr double kMatchTolerance = 3.0;  // pixels between a mark and the find that counts for it

// Reads back the hits stored by Look, taking only the name and position that Match needs.
std::vector<varno::Hit> HitsOf(const json& finds) {
    std::vector<varno::Hit> hits;
    for (const json& h : finds["hits"]) {
        varno::Hit hit;
        hit.name = h["name"].get<std::string>();
        hit.x = h["x"].get<double>();
        hit.y = h["y"].get<double>();
        hits.push_back(hit);
    }
    return hits;
}

json HitToJson(const varno::Hit& h) { return {{"name", h.name}, {"x", h.x}, {"y", h.y}, {"quality", h.quality}}; }

void SendJson(httplib::Response& res, const json& j, int status = 200) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(j.dump(), "application/json");
}

// With exceptions off, a bad body comes back as a discarded value. It is turned into a 400 here,
// where a thrown parse error would reach Answer's 422.
json ParseBody(const httplib::Request& req) {
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) throw HttpError{400, "the request body is not JSON"};
    return body;
}

// Runs a handler, turning each refusal into its status and a JSON {"error"}.
template <class F>
void Answer(httplib::Response& res, F f) {
    // HttpError, PathRefused and StaleRevision are tested first. Anything else derived from
    // std::exception, such as an unreadable image, becomes 422.
    try {
        f();
    } catch (const HttpError& e) {
        SendJson(res, {{"error", e.message}}, e.status);
    } catch (const PathRefused& e) {
        SendJson(res, {{"error", e.what()}}, 404);
    } catch (const StaleRevision& e) {
        // The current revision goes with the 409, so the page can refetch the marks.
        SendJson(res, {{"error", "the marks were changed elsewhere (another tab?): reload them"}, {"revision", e.current}}, 409);
    } catch (const std::exception& e) {
        SendJson(res, {{"error", e.what()}}, 422);
    }
}

std::string Param(const httplib::Request& req, const char* name) {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// An absent or empty parameter gives fallback. stoi throws invalid_argument for "abc" and
// out_of_range for "99999999999", and the used check refuses trailing text as in "12px".
int IntParam(const httplib::Request& req, const char* name, int fallback) {
    const std::string v = Param(req, name);
    if (v.empty()) return fallback;
    try {
        size_t used = 0;
        const int n = std::stoi(v, &used);
        if (used != v.size()) throw HttpError{400, std::string("\"") + name + "\" is a whole number"};
        return n;
    } catch (const std::logic_error&) {
        throw HttpError{400, std::string("\"") + name + "\" is a whole number"};
    }
}

}  // namespace

// A classifier saved in the folder is loaded at start. If loading fails, classifier_ stays null
// and ListImages reports hasClassifier false until the next learn.
Studio::Studio(const std::string& dir, Guard guard) : folder_(dir), guard_(std::move(guard)) {
    const fs::path clf = folder_.Root() / kClassifierFile;
    std::error_code ec;
    if (fs::is_regular_file(clf, ec)) {
        try {
            classifier_ = std::make_shared<const varno::Classifier>(varno::Classifier::load(clf.string()));
        } catch (const varno::Error&) {
            // A damaged classifier is learnt again; the marks are what matters.
        }
    }
}

// Reports the library's default learning options for the page to prefill; Learn applies the same
// defaults to any option the page leaves out.
json Studio::LearnDefaults() {
    const varno::LearnOptions o;
    return {{"positionTolerance", o.positionTolerance}, {"searchDensity", o.searchDensity}, {"trigger", o.trigger},
            {"maxEnsembleSize", o.maxEnsembleSize},     {"maxExitAttachments", o.maxExitAttachments},
            {"featuresPerClass", o.featuresPerClass},   {"readingTrigger", o.readingTrigger}};
}

// An offset past the end gives an empty list with the true total. The route keeps offset
// non-negative and limit at most 1000.
json Studio::ListImages(size_t offset, size_t limit) {
    const std::vector<std::string> all = folder_.Images();
    json list = json::array();
    for (size_t i = offset; i < all.size() && i < offset + limit; ++i)
        list.push_back({{"path", all[i]}, {"marked", folder_.HasMarks(all[i])}});
    return {{"total", all.size()}, {"offset", offset}, {"images", list}, {"folder", folder_.Root().string()},
            {"hasClassifier", CurrentClassifier() != nullptr}};
}

// The lock is released while the image is decoded, so two requests may both decode it; the second
// just stores the same size again.
std::pair<int, int> Studio::SizeOf(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = sizes_.find(path);
        if (it != sizes_.end()) return it->second;
    }
    const varno::Image image = LoadGrey(folder_.Resolve(path).string());
    std::lock_guard<std::mutex> lock(mutex_);
    // Caches width and height per path, so later mark reads and writes skip decoding.
    return sizes_[path] = {image.width(), image.height()};
}

json Studio::GetMarks(const std::string& path) {
    const ImageMarks m = folder_.ReadMarks(path);
    const auto [width, height] = SizeOf(path);
    json marks = json::array();
    for (const Mark& mark : m.marks) marks.push_back(MarkToJson(mark));
    return {{"path", path}, {"revision", m.revision}, {"marks", marks}, {"width", width}, {"height", height}};
}

// Every mark is checked against the image size before anything is written. revision is the one the
// page last read and is passed to WriteMarks with the marks.
json Studio::PutMarks(const json& body) {
    const std::string& path = StringField(body, "path");
    const std::string& revision = StringField(body, "revision");
    if (!body.contains("marks") || !body["marks"].is_array() || body["marks"].size() > kMaxMarks)
        throw HttpError{400, "the request needs \"marks\", a list"};
    const auto [width, height] = SizeOf(path);
    std::vector<Mark> marks;
    for (const json& j : body["marks"]) marks.push_back(MarkFromJson(j, width, height));
    const ImageMarks old = folder_.ReadMarks(path);  // keeps the advances a user set elsewhere
    const std::string now = folder_.WriteMarks(path, revision, marks, old.advances, width, height);
    return {{"path", path}, {"revision", now}, {"count", marks.size()}};
}

// Searches images in folder order for the first one holding a mark with this label, and snaps (x,
// y) against that mark as the model.
json Studio::SnapMark(const json& body) {
    const std::string& path = StringField(body, "path");
    const std::string& label = StringField(body, "label");
    const double x = NumberField(body, "x"), y = NumberField(body, "y");
    const std::optional<Window> chosen = ChosenWindow(body);
    // The first mark of the name, in the folder's order, is the model.
    for (const std::string& other : folder_.Images()) {
        if (!folder_.HasMarks(other)) continue;
        ImageMarks marks;
        try {
            marks = folder_.ReadMarks(other);
        } catch (const std::exception&) {
            continue;  // a file the page cannot use either
        }
        auto first = std::find_if(marks.marks.begin(), marks.marks.end(), [&](const Mark& m) { return m.label == label; });
        if (first == marks.marks.end()) continue;
        // On the same image within 0.01 pixel, the mark being placed is itself the model, so it is
        // treated as the first of its label.
        if (other == path && std::abs(first->x - x) < 0.01 && std::abs(first->y - y) < 0.01) break;
        const varno::Image modelImage = LoadGrey(folder_.Resolve(other).string());
        const Window pw = chosen.value_or(CentredWindow(15, 21));
        // When the model is in the same image, that decoded image serves both sides.
        const Snapped s = other == path ? Snap(modelImage, *first, pw, modelImage, x, y)
                                        : Snap(modelImage, *first, pw, LoadGrey(folder_.Resolve(path).string()), x, y);
        return {{"first", false}, {"accepted", s.accepted}, {"correlation", s.correlation}, {"x", s.x}, {"y", s.y},
                {"model", {{"path", other}, {"x", first->x}, {"y", first->y}}}};
    }
    // Reached when no image has a mark with this label, or through the break above; the point is
    // kept where it was placed.
    return {{"first", true}, {"accepted", true}, {"correlation", 1.0}, {"x", x}, {"y", y}};
}

std::optional<Window> Studio::ChosenWindow(const json& options) const {
    // Both sizes must be nonzero to make a window. Leaving either at 0 lets the caller use its own
    // default, such as CentredWindow(15, 21) in SnapMark.
    const int w = IntOption(options, "windowWidth", 0, 0, 1024), h = IntOption(options, "windowHeight", 0, 0, 1024);
    if (w == 0 || h == 0) return std::nullopt;
    return CentredWindow(w, h);
}

// Copies the pointer under the lock, so a classifier replaced by Learn stays alive for readers
// still holding it.
std::shared_ptr<const varno::Classifier> Studio::CurrentClassifier() {
    std::lock_guard<std::mutex> lock(mutex_);
    return classifier_;
}

// Collects every image with at least one mark, decoded, together with its marks and advances. When
// progress is given, it reports per image, and a cancel throws a varno::Error that Jobs records as
// cancelled.
std::vector<MarkedSource> Studio::MarkedFiles(JobContext* progress) {
    std::vector<MarkedSource> files;
    const std::vector<std::string> images = folder_.Images();
    for (size_t i = 0; i < images.size(); ++i) {
        if (progress) {
            if (progress->Cancelled()) throw varno::Error(varno::kCancelled, "cancelled", "marks");
            progress->Progress(static_cast<int>(i), static_cast<int>(images.size()), "reading the marks");
        }
        if (!folder_.HasMarks(images[i])) continue;
        ImageMarks m = folder_.ReadMarks(images[i]);
        if (m.marks.empty()) continue;
        files.push_back({images[i], LoadGrey(folder_.Resolve(images[i]).string()), std::move(m.marks),
                         std::move(m.advances)});
    }
    return files;
}

// Reads each option within its range and builds the training set from all marked images. It then
// learns and writes the classifier and set to the folder before publishing the classifier in
// memory.
json Studio::Learn(const json& options, JobContext& context) {
    varno::LearnOptions o;
    o.positionTolerance = IntOption(options, "positionTolerance", o.positionTolerance, 0, 50);
    o.searchDensity = IntOption(options, "searchDensity", o.searchDensity, 1, 1000);
    o.trigger = IntOption(options, "trigger", o.trigger, 1, 255);
    o.maxEnsembleSize = IntOption(options, "maxEnsembleSize", o.maxEnsembleSize, 1, 64);
    o.maxExitAttachments = IntOption(options, "maxExitAttachments", o.maxExitAttachments, 1, 64);
    o.featuresPerClass = IntOption(options, "featuresPerClass", o.featuresPerClass, 1, 50);
    o.readingTrigger = IntOption(options, "readingTrigger", o.readingTrigger, 0, 255);
    const std::optional<Window> chosen = ChosenWindow(options);
    const std::vector<MarkedSource> files = MarkedFiles(&context);
    // Inside a job, StartJob's wrapper turns this HttpError into a runtime_error, so the job ends
    // as failed with this message.
    if (files.empty()) throw HttpError{422, "nothing is marked yet"};
    BuiltSet built = BuildSet(files, chosen, context);
    // The callback returns the negation of Cancelled, so it is true while the job should go on.
    o.progress = [&context](const varno::LearnProgress& p) {
        context.Progress(p.processedCount, p.instanceCount, "learning");
        return !context.Cancelled();
    };
    const varno::Classifier classifier = varno::learn(built.set, o);
    // Both files are written before classifier_ is replaced, so a failed write leaves the previous
    // classifier in use.
    folder_.WriteFileAtomically(folder_.Root() / kClassifierFile, classifier.toBytes());
    folder_.WriteFileAtomically(folder_.Root() / kSetFile, built.set.toBytes());
    json classes = json::array();
    for (const varno::ClassInfo& c : classifier.classes()) classes.push_back(c.name);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A duplicate is stored because classifier is local to this call. finds_ is cleared under
        // the same lock, so no reader sees the new classifier alongside old finds.
        classifier_ = std::make_shared<const varno::Classifier>(classifier.duplicate());
        finds_.clear();  // found by the classifier this one replaces
    }
    const BuildSummary& b = built.summary;
    return {{"images", b.images}, {"models", b.models}, {"instances", b.instances}, {"keptPoor", b.forced},
            {"window", {built.pointWindow.Width(), built.pointWindow.Height()}}, {"classes", classes}};
}

// Runs search or read over one image (options.path) or over every image. Each image's result goes
// into finds_ as soon as it is done, so the page can show it while the job goes on.
json Studio::Look(const std::string& kind, const json& options, JobContext& context) {
    const auto classifier = CurrentClassifier();
    if (!classifier) throw HttpError{422, "learn a classifier first"};
    std::vector<std::string> images;
    if (options.is_object() && options.contains("path") && options["path"].is_string()) {
        // Resolve is called here to check the requested path before any searching starts.
        folder_.Resolve(options["path"].get<std::string>());
        images.push_back(options["path"].get<std::string>());
    } else {
        images = folder_.Images();
    }
    const int density = IntOption(options, "density", 1000, 1, 1000);
    const varno::Classifier copy = classifier->duplicate();  // this thread's own
    int found = 0;
    // Cancel ends the loop between images; the final Progress call still reports every image as
    // done.
    for (size_t i = 0; i < images.size() && !context.Cancelled(); ++i) {
        context.Progress(static_cast<int>(i), static_cast<int>(images.size()), images[i]);
        json result = {{"kind", kind}, {"hits", json::array()}, {"lines", json::array()}};
        try {
            const varno::Image image = LoadGrey(folder_.Resolve(images[i]).string());
            if (kind == "read") {
                varno::ReadOptions r;
                r.density = density;
                for (const varno::Line& line : varno::readLines(copy, image, r)) {
                    result["lines"].push_back({{"text", line.text}, {"confidence", line.confidence}});
                    for (const varno::LineCharacter& c : line.characters)
                        if (!c.missed)
                            result["hits"].push_back({{"name", c.name}, {"x", c.x}, {"y", c.y}, {"quality", c.quality},
                                                      {"correlation", c.correlation}});
                }
            } else {
                varno::SearchOptions s;
                s.density = density;
                for (const varno::Hit& h : copy.searchAll(image, s)) result["hits"].push_back(HitToJson(h));
            }
        } catch (const std::exception& e) {
            result["error"] = e.what();
        }
        // found counts hits; in read mode that means only characters that were not missed.
        found += static_cast<int>(result["hits"].size());
        std::lock_guard<std::mutex> lock(mutex_);
        finds_[images[i]] = std::move(result);
    }
    context.Progress(static_cast<int>(images.size()), static_cast<int>(images.size()), "");
    return {{"images", images.size()}, {"found", found}};
}

json Studio::Check(const json& options, JobContext& context) {
    const std::vector<MarkedSource> files = MarkedFiles(&context);
    if (files.empty()) throw HttpError{422, "nothing is marked yet"};
    BuiltSet built = BuildSet(files, ChosenWindow(options), context);
    const int threshold = IntOption(options, "threshold", 80, 1, 100);
    context.Progress(0, 1, "checking the training set");
    json list = json::array();
    // threshold is a percentage, so the default 80 is passed as 0.8.
    for (const varno::Hit& h : built.set.check(threshold / 100.0)) {
        json j = HitToJson(h);
        // tag indexes built.images; a tag out of range gives an empty path rather than an
        // exception.
        j["path"] = h.tag >= 0 && h.tag < static_cast<int>(built.images.size()) ? built.images[h.tag] : "";
        list.push_back(j);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The new list replaces the previous check's suspects; Suspects returns it until the next
    // check.
    suspects_ = list;
    return {{"suspects", list.size()}};
}

// Picks the work for kind, wraps it and starts it, and the page then polls /api/jobs. options is
// captured by value because the request body is gone by the time the job runs.
json Studio::StartJob(const json& body) {
    const std::string& kind = StringField(body, "kind");
    const json options = body.contains("options") ? body["options"] : json::object();
    if (!options.is_object()) throw HttpError{400, "\"options\" is an object"};
    Jobs::Work work;
    if (kind == "learn") work = [this, options](JobContext& c) { return Learn(options, c); };
    else if (kind == "search" || kind == "read") work = [this, kind, options](JobContext& c) { return Look(kind, options, c); };
    else if (kind == "check") work = [this, options](JobContext& c) { return Check(options, c); };
    else throw HttpError{400, "a job is learn, search, read or check"};
    // HttpError from inside a job is reported in its summary like any other failure.
    Jobs::Work guarded = [work](JobContext& c) -> json {
        try {
            return work(c);
        } catch (const HttpError& e) {
            throw std::runtime_error(e.message);
        }
    };
    // Refused with 409 while a job runs; otherwise the new job's status is returned, which the
    // route sends with 202.
    if (!jobs_.Start(kind, guarded)) throw HttpError{409, "a job is running: wait for it or cancel it"};
    return jobs_.Status();
}

json Studio::StoredFinds(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = finds_.find(path);
    // An image that has not been looked at gives kind null, which Finds uses to skip matching.
    if (it == finds_.end()) return {{"kind", nullptr}, {"hits", json::array()}, {"lines", json::array()}};
    return it->second;
}

json Studio::Finds(const std::string& path) {
    json j = StoredFinds(path);
    j["path"] = path;
    j["missed"] = json::array();
    if (j["kind"].is_null()) return j;  // nothing looked for yet: nothing missed either
    const std::vector<Mark> marks = folder_.ReadMarks(path).marks;
    const std::vector<varno::Hit> hits = HitsOf(j);
    const Matched m = Match(marks, hits, kMatchTolerance);
    static const char* const names[] = {"correct", "confused", "false"};
    // names is indexed by Verdict, so its order must stay Correct, Confused, FalsePositive as in
    // the enum.
    for (size_t i = 0; i < hits.size(); ++i) j["hits"][i]["verdict"] = names[static_cast<int>(m.finds[i])];
    for (size_t i = 0; i < marks.size(); ++i)
        if (m.markMissed[i]) j["missed"].push_back(i);
    return j;
}

// Paths are copied under the lock and matched without it, so a job writing finds_ is not held up;
// StoredFinds takes the lock again for each image.
json Studio::Confusion() {
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [path, finds] : finds_) paths.push_back(path);
    }
    ConfusionTable table;
    for (const std::string& path : paths) {
        try {
            const std::vector<Mark> marks = folder_.ReadMarks(path).marks;
            if (marks.empty()) continue;  // an unmarked image says nothing about confusions
            const std::vector<varno::Hit> hits = HitsOf(StoredFinds(path));
            table.Add(marks, hits, Match(marks, hits, kMatchTolerance));
        } catch (const std::exception&) {
            // a marks file being replaced or damaged: left out of the table
        }
    }
    json cells = json::array();
    for (const auto& [names, count] : table.Counts()) cells.push_back({{"marked", names.first}, {"found", names.second}, {"count", count}});
    // images counts every image with stored finds, including unmarked ones that were left out of
    // the table.
    return {{"images", paths.size()}, {"cells", cells}};
}

json Studio::Suspects() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {{"suspects", suspects_}};
}

void Studio::Install(httplib::Server& server) {
    // Every response gets these headers: no MIME sniffing, no referrer and no framing. The content
    // policy admits only the studio's own scripts, connections and images, plus blob: images.
    server.set_payload_max_length(kMaxBody);
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"X-Frame-Options", "DENY"},
                                {"Content-Security-Policy",
                                 "default-src 'self'; img-src 'self' blob:; connect-src 'self'; frame-ancestors 'none'; "
                                 "form-action 'none'; base-uri 'none'"}});
    // Runs before routing on every request. Host is always checked, Origin for anything other than
    // GET and HEAD, and the token for /api/ paths; Handled ends the request with a 403.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        auto refuse = [&](const char* why) {
            SendJson(res, {{"error", why}}, 403);
            return httplib::Server::HandlerResponse::Handled;
        };
        const std::string host = req.get_header_value("Host");
        if (!guard_.HostAllowed(host)) return refuse("this server answers only to its own address");
        const bool changes = req.method != "GET" && req.method != "HEAD";
        if (changes && !guard_.OriginAllowed(req.get_header_value("Origin"), host))
            return refuse("requests from other sites are refused");
        if (req.path.rfind("/api/", 0) == 0) {
            // A header token takes precedence; the query-string token is accepted only for GET and
            // HEAD.
            std::string token = req.get_header_value("X-Varno-Token");
            if (token.empty() && !changes) token = Param(req, "token");  // image links carry it in the URL
            if (!guard_.TokenMatches(token)) return refuse("the token of the studio's URL is missing or wrong");
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // The page's own files lie outside /api/, so they need no token.
    server.Get(R"(/|/index\.html|/app\.js|/style\.css)", [](const httplib::Request& req, httplib::Response& res) {
        // / maps to index.html, and a matched path with no embedded file gives an empty 404.
        const WebFile* f = FindWebFile(req.path == "/" ? "/index.html" : req.path);
        if (!f) {
            res.status = 404;
            return;
        }
        res.set_header("Cache-Control", "no-cache");
        res.set_content(reinterpret_cast<const char*>(f->data), f->size, f->type);
    });
    server.Get("/api/images", [this](const httplib::Request& req, httplib::Response& res) {
        Answer(res, [&] {
            if (req.has_param("rescan")) folder_.Rescan();
            // A negative offset counts as 0, and limit is held to 1 to 1000.
            const int offset = std::max(0, IntParam(req, "offset", 0));
            const int limit = std::clamp(IntParam(req, "limit", 100), 1, 1000);
            SendJson(res, ListImages(static_cast<size_t>(offset), static_cast<size_t>(limit)));
        });
    });
    server.Get("/api/image", [this](const httplib::Request& req, httplib::Response& res) {
        Answer(res, [&] {
            GreyPixels g = PixelsOf(LoadGrey(folder_.Resolve(Param(req, "path")).string()));
            // A tile is cut only when w is given; x, y and h default to 0. So w without h leaves
            // Crop with an empty tile, and its invalid_argument reaches Answer as 422.
            if (req.has_param("w"))
                g = Crop(g, IntParam(req, "x", 0), IntParam(req, "y", 0), IntParam(req, "w", 0), IntParam(req, "h", 0));
            // The crop comes before the shrink, so thumb bounds the tile, not the whole image;
            // thumb is held to 8 to 512.
            if (req.has_param("thumb")) g = Thumbnail(g, std::clamp(IntParam(req, "thumb", 96), 8, 512));
            // Images may be cached privately for a minute, unlike the JSON answers, which are sent
            // no-store.
            res.set_header("Cache-Control", "private, max-age=60");
            res.set_content(EncodePng(g), "image/png");
        });
    });
    server.Get("/api/marks", [this](const httplib::Request& req, httplib::Response& res) {
        Answer(res, [&] { SendJson(res, GetMarks(Param(req, "path"))); });
    });
    server.Put("/api/marks", [this](const httplib::Request& req, httplib::Response& res) {
        Answer(res, [&] { SendJson(res, PutMarks(ParseBody(req))); });
    });
    server.Post("/api/snap", [this](const httplib::Request& req, httplib::Response& res) {
        Answer(res, [&] { SendJson(res, SnapMark(ParseBody(req))); });
    });
    server.Get("/api/learn-defaults", [](const httplib::Request&, httplib::Response& res) { SendJson(res, LearnDefaults()); });
    server.Get("/api/jobs", [this](const httplib::Request&, httplib::Response& res) { SendJson(res, jobs_.Status()); });
    server.Post("/api/jobs", [this](const httplib::Request& req, httplib::Response& res) {
        Answer(res, [&] { SendJson(res, StartJob(ParseBody(req)), 202); });
    });
    // Cancel only sets the flag, so the returned status may still read running until the job's
    // next check.
    server.Post("/api/jobs/cancel", [this](const httplib::Request&, httplib::Response& res) {
        jobs_.Cancel();
        SendJson(res, jobs_.Status());
    });
    server.Get("/api/finds", [this](const httplib::Request& req, httplib::Response& res) {
        Answer(res, [&] { SendJson(res, Finds(Param(req, "path"))); });
    });
    server.Get("/api/confusion", [this](const httplib::Request&, httplib::Response& res) {
        Answer(res, [&] { SendJson(res, Confusion()); });
    });
    server.Get("/api/suspects", [this](const httplib::Request&, httplib::Response& res) { SendJson(res, Suspects()); });
}

}  // namespace varnotool::studio
