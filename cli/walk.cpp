// The walk of directory trees: a folder is read through its descriptor
// (openat, fdopendir), entries are told apart by their directory type where
// the file system gives it, and by a stat of their own otherwise.
#include "walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "tool.h"

bool readNameRules(const Settings &s, NameRules &rules) {
    rules.excludeDirs = s.excludeDirs;
    for (const GlobRule &g : s.globs) {
        if (g.kind != GLOB_EXCLUDE_FROM) {
            rules.globs.push_back(g);
            continue;
        }
        std::ifstream file(g.pattern);
        if (!file) {
            complain(g.pattern + ": " + openFailure(g.pattern.c_str()));
            return false;
        }
        for (std::string line; std::getline(file, line);)
            if (!line.empty()) rules.globs.push_back({GLOB_EXCLUDE, line});
    }
    return true;
}

namespace {

// fnmatch(3) on the whole name or, off the command line's anchor, on any part
// after a '/'.
bool globMatches(const std::string &pattern, const char *name, bool anchored) {
    if (fnmatch(pattern.c_str(), name, 0) == 0) return true;
    if (anchored) return false;
    for (const char *p = name; *p; ++p)
        if (*p == '/' && p[1] != '/' && p[1] && fnmatch(pattern.c_str(), p + 1, 0) == 0)
            return true;
    return false;
}

}  // namespace

bool fileExcluded(const NameRules &rules, const char *name, bool commandLine) {
    if (rules.globs.empty()) return false;
    // The last rule that matches decides; where none does, a first rule that
    // is --include excludes the name.
    for (auto g = rules.globs.rbegin(); g != rules.globs.rend(); ++g)
        if (globMatches(g->pattern, name, !commandLine)) return g->kind == GLOB_EXCLUDE;
    return rules.globs.front().kind == GLOB_INCLUDE;
}

bool directoryExcluded(const NameRules &rules, const char *name, bool commandLine) {
    for (const std::string &pattern : rules.excludeDirs)
        if (globMatches(pattern, name, !commandLine)) return true;
    return false;
}

namespace {

bool isDevice(mode_t mode) {
    return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

struct Walk {
    const Settings &settings;
    const NameRules &rules;
    const std::function<void(const std::string &, bool)> &visit;
    const std::function<bool()> &stop;
    bool &trouble;
    std::vector<std::pair<dev_t, ino_t>> ancestors;  // the folders being walked, outermost first
    const std::function<void(PendingFolder &&)> *defer = nullptr;  // folders left for later

    void report(const std::string &path, int error) {
        if (!settings.noMessages) complain(path + ": " + std::strerror(error));
        trouble = true;
    }

    // The folder `path`, open as fd (which this closes).
    void folder(int fd, const std::string &path, bool bare) {
        struct stat info;
        if (fstat(fd, &info) != 0) {
            report(path, errno);
            close(fd);
            return;
        }
        for (const auto &a : ancestors) {
            if (a.first == info.st_dev && a.second == info.st_ino) {
                if (!settings.noMessages) complain(path + ": warning: recursive directory loop");
                close(fd);
                return;
            }
        }
        DIR *dir = fdopendir(fd);
        if (!dir) {
            report(path, errno);
            close(fd);
            return;
        }
        struct Entry {
            std::string name;
            unsigned char type;
        };
        std::vector<Entry> entries;
        errno = 0;
        while (const dirent *e = readdir(dir)) {
            const char *n = e->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
            entries.push_back({n, e->d_type});
        }
        if (errno != 0) report(path, errno);
        if (settings.sortByPath)
            std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
                return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
            });
        ancestors.emplace_back(info.st_dev, info.st_ino);
        const std::string prefix = bare ? std::string() : path.back() == '/' ? path : path + "/";
        for (const Entry &e : entries) {
            if (stop()) break;
            entry(dirfd(dir), prefix + e.name, e.name.c_str(), e.type);
        }
        ancestors.pop_back();
        closedir(dir);
    }

    // One entry of the folder open as parent.
    void entry(int parent, const std::string &path, const char *name, unsigned char type) {
        const bool follow = settings.recursion == RECURSE_ALL_LINKS;
        if (type == DT_LNK && !follow) return;
        mode_t mode = 0;
        switch (type) {
        case DT_DIR: mode = S_IFDIR; break;
        case DT_REG: mode = S_IFREG; break;
        case DT_CHR: mode = S_IFCHR; break;
        case DT_BLK: mode = S_IFBLK; break;
        case DT_FIFO: mode = S_IFIFO; break;
        case DT_SOCK: mode = S_IFSOCK; break;
        default: {
            struct stat info;
            if (fstatat(parent, name, &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
                // A link to nothing: reported as grep does, when the file is opened.
                if (fileExcluded(rules, name, false)) return;
                visit(path, false);
                return;
            }
            mode = info.st_mode;
        }
        }
        if (S_ISLNK(mode)) return;
        if (S_ISDIR(mode)) {
            if (directoryExcluded(rules, name, false)) return;
            if (defer) {
                (*defer)({path, ancestors, false, false});
                return;
            }
            const int fd = openat(parent, name,
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
            if (fd < 0) {
                report(path, errno);
                return;
            }
            folder(fd, path, false);
            return;
        }
        if (isDevice(mode) && settings.devices != DEVICES_READ) return;
        if (fileExcluded(rules, name, false)) return;
        visit(path, false);
    }

    // An operand: a file, or with recursion a folder to walk.
    void operand(const std::string &path, bool implicit) {
        if (path == "-") {
            visit(path, true);
            return;
        }
        struct stat info;
        const bool known = stat(path.c_str(), &info) == 0;
        if (known && S_ISDIR(info.st_mode)) {
            if (settings.directories == DIRECTORIES_SKIP) return;
            if (settings.directories == DIRECTORIES_READ) {
                if (!fileExcluded(rules, path.c_str(), true)) visit(path, true);
                return;
            }
            if (!implicit && directoryExcluded(rules, path.c_str(), true)) return;
            if (defer) {
                (*defer)({path, {}, implicit, true});
                return;
            }
            const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) {
                report(path, errno);
                return;
            }
            folder(fd, path, implicit);
            return;
        }
        if (known && isDevice(info.st_mode) && settings.devices == DEVICES_SKIP) return;
        if (fileExcluded(rules, path.c_str(), true)) return;
        visit(path, true);
    }
};

// The operands in order; with none, the current folder under -r, else
// standard input.
void walkEveryOperand(Walk &walk, const Settings &settings, const std::function<bool()> &stop) {
    if (settings.files.empty()) {
        walk.operand(settings.recursion != RECURSE_NONE ? "." : "-", true);
        return;
    }
    for (const std::string &f : settings.files) {
        if (stop()) break;
        walk.operand(f, false);
    }
}

}  // namespace

void walkOperandsDeferred(const Settings &settings, const NameRules &rules,
                          const std::function<void(const std::string &, bool)> &visit,
                          const std::function<void(PendingFolder &&)> &defer,
                          const std::function<bool()> &stop, bool &trouble) {
    Walk walk{settings, rules, visit, stop, trouble, {}, &defer};
    walkEveryOperand(walk, settings, stop);
}

void walkFolder(const Settings &settings, const NameRules &rules, const PendingFolder &folder,
                const std::function<void(const std::string &, bool)> &visit,
                const std::function<void(PendingFolder &&)> &defer,
                const std::function<bool()> &stop, bool &trouble) {
    Walk walk{settings, rules, visit, stop, trouble, folder.ancestors, &defer};
    const bool follow = folder.named || settings.recursion == RECURSE_ALL_LINKS;
    const int fd =
        open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        walk.report(folder.path, errno);
        return;
    }
    walk.folder(fd, folder.path, folder.bare);
}

void walkOperands(const Settings &settings, const NameRules &rules,
                  const std::function<void(const std::string &, bool)> &visit,
                  const std::function<bool()> &stop, bool &trouble) {
    Walk walk{settings, rules, visit, stop, trouble, {}, nullptr};
    walkEveryOperand(walk, settings, stop);
}
