/*
 * Serves a studio's folder. The constructor fixes a canonical root, and Images lists the image
 * files under it once, caching the list until Rescan. ReadMarks and WriteMarks resolve the page's
 * name, then under the mutex hash the marks file's bytes as its revision. On a write they compare
 * that revision with the caller's before a synced temporary is renamed over the file.
 */
#include "Folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "../ToolError.h"

namespace fs = std::filesystem;

namespace varnotool::studio {

namespace {

// Entries at iterator depth 4 are still listed, but their folders are not entered.
constexpr int kMaxDepth = 4;  // subfolders deeper than this are not listed

bool Inside(const fs::path& root, const fs::path& p) {
    const std::string r = root.native(), s = p.native();
    // A string prefix test followed by '/', so root /data does not admit /database/x.png, and the
    // root itself is not inside.
    return s.size() > r.size() && s.compare(0, r.size(), r) == 0 && s[r.size()] == '/';
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes the data of a written file (and then its rename) durable before the write is acknowledged.
void Sync(const fs::path& p, bool directory) {
    // A folder is opened with O_DIRECTORY so that fsync can make a rename durable.
    const int fd = ::open(p.c_str(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0) throw FileError(p.string(), "cannot open to flush");
    const int r = ::fsync(fd);
    ::close(fd);
    // A failed fsync of a folder is not an error; only a file's failure throws.
    if (r != 0 && !directory) throw FileError(p.string(), "cannot flush to disk");
}

fs::path TemporaryBeside(const fs::path& target) {
    std::string name = ".";  // hidden, so the listing never shows it
    // The pid makes the name differ between processes writing beside the same target.
    name.append(target.filename().string()).append(".tmp").append(std::to_string(::getpid()));
    return target.parent_path() / name;
}

void Replace(const fs::path& temporary, const fs::path& target) {
    // The temporary's bytes reach the disk before the rename, so the target name never points at
    // unwritten data.
    Sync(temporary, false);
    std::error_code ec;
    fs::rename(temporary, target, ec);
    // On failure the temporary is removed and the target is left as it was.
    if (ec) {
        fs::remove(temporary, ec);
        throw FileError(target.string(), "cannot replace the file");
    }
    // Flushing the folder makes the rename itself durable.
    Sync(target.parent_path(), true);
}

}  // namespace

// The same bytes always give the same 16-digit hex text. Revisions are only compared for equality.
std::string RevisionOf(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The extension is compared case-insensitively, so photo.JPG counts. A name without an extension
// is not an image.
bool IsImageFileName(const fs::path& p) {
    std::string e = p.extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char* const known[] = {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".bmp", ".pgm", ".ppm"};
    return std::any_of(std::begin(known), std::end(known), [&](const char* k) { return e == k; });
}

Folder::Folder(const std::string& dir) {
    std::error_code ec;
    // The root is kept canonical so Inside can test other canonical paths against it as a plain
    // prefix.
    root_ = fs::canonical(dir, ec);
    if (ec || !fs::is_directory(root_)) throw FileError(dir, "not a folder");
}

// Only marks the cache stale; the next Images call rescans under the same mutex.
void Folder::Rescan() {
    std::lock_guard<std::mutex> lock(mutex_);
    scanned_ = false;
}

std::vector<std::string> Folder::Images() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so a caller's list stays fixed across rescans.
    if (scanned_) return images_;
    images_.clear();
    // An iterator error ends the listing early, and what was gathered is still sorted and cached.
    std::error_code ec;
    // Symlinked folders are not entered; a symlinked file is listed only when it stays inside.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
        // Hidden entries, including the temporaries written beside targets, are skipped, and
        // hidden folders are not entered.
        if (it->path().filename().string().front() == '.') {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!IsImageFileName(it->path())) continue;
        std::error_code e2;
        const fs::path c = fs::canonical(it->path(), e2);
        // Symlinks are followed here, and a link leading outside the root or to a non-regular file
        // is dropped.
        if (e2 || !Inside(root_, c) || !fs::is_regular_file(c)) continue;
        // The listed name is the path as found, not its canonical target, relative to the root
        // with '/' separators.
        images_.push_back(it->path().lexically_relative(root_).generic_string());
    }
    std::sort(images_.begin(), images_.end());
    scanned_ = true;
    return images_;
}

fs::path Folder::Resolve(const std::string& relative) const {
    // Refuses names before touching the disk: empty, longer than 4096, with a NUL, absolute, or
    // containing a backslash.
    if (relative.empty() || relative.size() > 4096 || relative.find('\0') != std::string::npos ||
        relative.front() == '/' || relative.find('\\') != std::string::npos)
        throw PathRefused("not a path inside the folder");
    const fs::path p(relative);
    for (const fs::path& part : p)
        if (part == ".." || part == ".") throw PathRefused("not a path inside the folder");
    if (!IsImageFileName(p)) throw PathRefused("not an image file name");
    std::error_code ec;
    const fs::path c = fs::canonical(root_ / p, ec);
    // canonical fails for a missing file, which is reported as no such image.
    if (ec) throw PathRefused("no such image");
    // Symlinks are followed, so a link in the folder to a file outside is refused.
    if (!Inside(root_, c) || !fs::is_regular_file(c)) throw PathRefused("not a file inside the folder");
    return c;
}

fs::path Folder::MarksPathOf(const fs::path& image) {
    fs::path j = image;
    // Only the extension changes, so p1.png and p1.jpg in one folder share p1.json.
    j.replace_extension(".json");
    return j;
}

bool Folder::HasMarks(const std::string& relative) const {
    std::error_code ec;
    // Unlike the others, it skips Resolve and takes no lock; an error from exists counts as no
    // marks.
    return fs::exists(MarksPathOf(root_ / relative), ec);
}

ImageMarks Folder::ReadMarks(const std::string& relative) {
    const fs::path image = Resolve(relative);
    const fs::path json = MarksPathOf(image);
    std::lock_guard<std::mutex> lock(mutex_);
    ImageMarks out;
    std::error_code ec;
    if (!fs::exists(json, ec)) {
        // With no marks file the revision is "none", which WriteMarks accepts as the base of a
        // first write.
        out.revision = "none";
        return out;
    }
    const fs::path c = fs::canonical(json, ec);
    // The marks file is itself checked, so a symlinked JSON leading outside is refused.
    if (ec || !Inside(root_, c)) throw PathRefused("the marks file leads outside the folder");
    out.revision = RevisionOf(ReadAll(c));
    MarkedImage m = ReadLabelme(c.string());
    out.marks = std::move(m.marks);
    out.advances = std::move(m.advances);
    return out;
}

std::string Folder::WriteMarks(const std::string& relative, const std::string& revision, const std::vector<Mark>& marks,
                               const std::map<std::string, std::pair<double, double>>& advances, int width,
                               int height) {
    const fs::path image = Resolve(relative);
    const fs::path json = MarksPathOf(image);
    std::lock_guard<std::mutex> lock(mutex_);
    std::error_code ec;
    const bool exists = fs::exists(json, ec);
    if (exists) {
        const fs::path c = fs::canonical(json, ec);
        if (ec || !Inside(root_, c)) throw PathRefused("the marks file leads outside the folder");
    }
    // A write naming "none" succeeds only while no marks file exists, so of two first writes for
    // one image, only one succeeds.
    const std::string current = exists ? RevisionOf(ReadAll(json)) : "none";
    // The exception carries the file's current revision to the caller.
    if (current != revision) throw StaleRevision(current);
    const fs::path temporary = TemporaryBeside(json);
    // The marks record only the image's file name and the given size.
    WriteLabelme(temporary.string(), image.filename().string(), width, height, marks, advances);
    Replace(temporary, json);
    // Hashing the file as it now is gives the revision the next write must name.
    return RevisionOf(ReadAll(json));
}

// Uses the same hidden-temporary, flush and rename scheme as the marks, without any revision
// check.
void Folder::WriteFileAtomically(const fs::path& path, const std::vector<uint8_t>& bytes) const {
    const fs::path temporary = TemporaryBeside(path);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A failed write or flush throws before Replace, so the target is left untouched.
        if (!out.flush()) throw FileError(path.string(), "cannot write the file");
    }
    Replace(temporary, path);
}

}  // namespace varnotool::studio
