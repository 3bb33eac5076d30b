// Replacing a file so that a failed write never loses it: the new content goes into a temporary
// file beside the target, is flushed to the disk, and only then renamed over the target. The
// target keeps its permissions; a symbolic link is followed, so the file it names is replaced and
// the link stays. Where the folder allows no new file, and for anything but a regular file of one
// name (a device, a pipe, a hard-linked file), the target is written in place as a plain open for
// writing would.
//
//     ReplacingFile out(path);            // never throws
//     FILE* f = std::fopen(out.Path(), "wb");
//     ... write and fclose f ...
//     if (!out.Commit()) fail;            // a destroyed, uncommitted object removes its temporary
//
// Header-only: the image library and the recognition library both write files this way.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

namespace varnofiles {

class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path) : target_(FollowLinks(path)) {
        if (target_.empty()) return;  // no file is named: the open reports it
        // Only a regular file of one name is replaced; a device, a pipe or a file with several
        // hard links is written in place, as it is meant to be.
        struct stat existing {};
        const bool exists = ::stat(target_.c_str(), &existing) == 0;
        if (exists && (!S_ISREG(existing.st_mode) || existing.st_nlink > 1)) return;
        const size_t slash = target_.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
            const std::string candidate = folder + "." + name + ".tmp" + std::to_string(getpid()) + "-" +
                                          std::to_string(counter.fetch_add(1));
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                if (exists) {  // the replacement keeps the target's owner (where allowed) and mode
                    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) errno = 0;  // not ours to give
                    ::fchmod(fd, existing.st_mode & 07777);
                }
                ::close(fd);
                temporary_ = candidate;
            } else if (errno != EEXIST) {
                break;  // the folder takes no new file: write in place
            }
        }
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile() {
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
    }

    // Where to write: the temporary file, or the target itself when writing in place.
    const char* Path() const { return temporary_.empty() ? target_.c_str() : temporary_.c_str(); }

    // After the content is written and closed: flushes it to the disk and puts it in the target's
    // place. False when that failed; the target is then as it was (unless written in place).
    bool Commit() {
        if (temporary_.empty()) return true;
        const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!synced || ::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
        temporary_.clear();
        return true;
    }

private:
    // The file a chain of symbolic links ends at (the path itself when it is no link).
    static std::string FollowLinks(std::string path) {
        for (int depth = 0; depth < 40; ++depth) {
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
            char buffer[PATH_MAX];
            const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
            if (n <= 0) break;
            const std::string link(buffer, static_cast<size_t>(n));
            const size_t slash = path.rfind('/');
            path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
        }
        return path;
    }

    std::string target_;
    std::string temporary_;
};

}  // namespace varnofiles
