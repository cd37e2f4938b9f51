// The game's directory: Windows paths of DLL code mapped onto a host folder.
// The current directory is the executable's; a path that leads anywhere
// else is refused, whatever `..`, drive letters or links it takes.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <set>
#include "loader/modules.h"
#include "windows/host.h"
#include "windows/notices.h"
#include "windows/paths.h"
#include "windows/teb.h"

namespace pe {

namespace {

std::string game_dir; // host; "" until set
// The folder read through beneath game_dir (set_game_layer), "" for none, and
// the paths in game_dir already brought up from it once.
std::string lower_dir;
std::set<std::string> brought_up;

// A Windows path taken apart: "C:" and its components, `.` and `..` resolved.
struct Parts {
    std::string drive;
    std::vector<std::string> names;
};

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool same_name(const std::string &a, const std::string &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

void split_into(const std::string &path, size_t from, std::vector<std::string> *names) {
    for (size_t at = from; at <= path.size();) {
        size_t end = path.find('\\', at);
        if (end == std::string::npos)
            end = path.size();
        std::string name = path.substr(at, end - at);
        // Windows drops trailing dots and blanks of a component.
        if (name != "." && name != "..")
            while (!name.empty() && (name.back() == '.' || name.back() == ' '))
                name.pop_back();
        if (name == "..") {
            if (!names->empty())
                names->pop_back();
        } else if (!name.empty() && name != ".") {
            names->push_back(name);
        }
        at = end + 1;
    }
}

Parts executable_dir() {
    Parts p;
    std::string exe = executable_path();
    for (char &c : exe)
        if (c == '/')
            c = '\\';
    size_t slash = exe.find_last_of('\\');
    exe = slash == std::string::npos ? "" : exe.substr(0, slash);
    size_t from = 0;
    if (exe.size() >= 2 && exe[1] == ':') {
        p.drive = std::string(1, upper(exe[0])) + ":";
        from = 2;
    }
    split_into(exe, from, &p.names);
    return p;
}

// False for a UNC or device path ("\\server\share", "\\.\pipe"), which no
// game directory holds.
bool absolute(const std::string &windows_path, Parts *out) {
    std::string path = windows_path;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    if (path.compare(0, 2, "\\\\") == 0)
        return false;
    Parts cwd = executable_dir();
    size_t from = 0;
    if (path.size() >= 2 && path[1] == ':' && isalpha((unsigned char)path[0])) {
        out->drive = std::string(1, upper(path[0])) + ":";
        from = 2;
        if (from < path.size() && path[from] == '\\')
            out->names.clear();
        else
            out->names = out->drive == cwd.drive ? cwd.names : std::vector<std::string>();
    } else if (!path.empty() && path[0] == '\\') {
        out->drive = cwd.drive;
    } else {
        *out = cwd;
    }
    split_into(path, from, &out->names);
    return true;
}

bool valid_name(const std::string &name, bool wildcards) {
    for (unsigned char c : name)
        if (c < 0x20 || strchr("<>:\"|", c) || (!wildcards && (c == '*' || c == '?')))
            return false;
    return true;
}

bool exists(const std::string &host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0;
}

// The entry of `dir` that is `name` when letter case is ignored, as Windows
// finds it; `name` itself when there is none.
std::string entry_named(const std::string &dir, const std::string &name) {
    if (exists(dir + "/" + name))
        return name;
    std::string found = name;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (same_name(e->d_name, name)) {
                found = e->d_name;
                break;
            }
        closedir(d);
    }
    return found;
}

bool within(const char *real, const char *root) {
    size_t n = strlen(root);
    return strncmp(real, root, n) == 0 && (real[n] == 0 || real[n] == '/' || (n == 1 && root[0] == '/'));
}

// Whether the host path, through every link it takes, stays in the game's
// directory: its deepest existing ancestor, resolved, must lie inside.
bool stays_inside(const std::string &host) {
    char root[PATH_MAX], real[PATH_MAX];
    if (!realpath(game_dir.c_str(), root))
        return true; // nothing there yet: nothing to lead out
    std::string probe = host;
    while (!exists(probe)) {
        size_t slash = probe.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return false;
        probe.erase(slash);
    }
    return realpath(probe.c_str(), real) && within(real, root);
}

// Whether the run deleted (or moved away) the entry `name` of the upper
// folder `upper` after bringing it up: the layer beneath no longer answers for it.
bool gone_from(const std::string &upper, const std::string &name) {
    return brought_up.count(upper + "/" + name) && !exists(upper + "/" + name);
}

// The names below the game's directory resolved on the layer beneath, as
// the host resolves them there: each entry by its own letter case, each
// link followed to where it leads.  What the run made or brought up answers
// for itself.  False for a link that leads out of the layer, so that the
// rule of the single folder holds before anything is brought up.
bool resolve_beneath(std::vector<std::string> *names, bool pattern_last) {
    char root[PATH_MAX], real[PATH_MAX];
    if (!realpath(lower_dir.c_str(), root))
        return true; // nothing beneath: nothing to lead out
    std::vector<std::string> done;
    for (size_t i = 0; i < names->size(); ++i) {
        const std::string &name = (*names)[i];
        std::string rel;
        for (const std::string &d : done)
            rel += "/" + d;
        std::string upper = game_dir + rel, lower = root + rel;
        std::string made = entry_named(upper, name), found = entry_named(lower, name);
        struct stat st;
        if (pattern_last && i + 1 == names->size()) {
            done.push_back(name);
        } else if (exists(upper + "/" + made)) {
            done.push_back(made);
        } else if (gone_from(upper, found) || lstat((lower + "/" + found).c_str(), &st) != 0) {
            done.push_back(name);
        } else if (S_ISLNK(st.st_mode)) {
            if (!realpath((lower + "/" + found).c_str(), real) || !within(real, root))
                return false;
            done.clear();
            for (const char *at = real + strlen(root); *at;) {
                const char *end = strchrnul(at + 1, '/');
                if (end > at + 1)
                    done.push_back(std::string(at + 1, end));
                at = end;
            }
        } else {
            done.push_back(found);
        }
    }
    *names = done;
    return true;
}

void make_directories(const std::string &dir) {
    for (size_t at = 1; at <= dir.size(); ++at)
        if (at == dir.size() || dir[at] == '/')
            mkdir(dir.substr(0, at).c_str(), 0777);
}

bool copy_file(const std::string &from, const std::string &to) {
    FILE *in = fopen(from.c_str(), "rb");
    if (!in)
        return false;
    FILE *out = fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buffer[65536];
    for (size_t n; ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
        ok = fwrite(buffer, 1, n, out) == n;
    fclose(in);
    return out && fclose(out) == 0 && ok;
}

// The entry `name` of the folder `upper`, whose twin beneath is `lower`:
// the first time it is asked for, the lower one is brought up (a file
// copied, a folder made; links were resolved before), and from then on the
// upper folder alone answers, so that a file the run deletes stays deleted.
std::string bring_up(const std::string &upper, const std::string &lower, const std::string &name) {
    if (exists(upper + "/" + name))
        return name;
    std::string found = entry_named(lower, name), from = lower + "/" + found, to = upper + "/" + found;
    if (!brought_up.insert(to).second)
        return name;
    struct stat st;
    if (lstat(from.c_str(), &st) != 0)
        return name;
    if (S_ISDIR(st.st_mode)) {
        make_directories(to);
    } else if (S_ISREG(st.st_mode)) {
        // With its permissions: a file without write permission stays read-only.
        make_directories(upper);
        if (!copy_file(from, to) || chmod(to.c_str(), st.st_mode & 0777) != 0)
            return name;
    } else if (!S_ISLNK(st.st_mode)) {
        // A named pipe, device or socket: a named pipe stands for it, which
        // the stand-ins refuse to open as they refuse the original.
        make_directories(upper);
        if (mkfifo(to.c_str(), 0666) != 0)
            return name;
    } else {
        return name;
    }
    return found;
}

// The file `name` beneath the upper folder `upper`, when the run has not
// brought it up (nor deleted it) and it is a plain file: its host path.
bool file_beneath(const std::string &upper, const std::string &lower, const std::string &name, std::string *host) {
    std::string found = entry_named(lower, name);
    struct stat st;
    if (exists(upper + "/" + name) || gone_from(upper, found) || lstat((lower + "/" + found).c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    *host = lower + "/" + found;
    return true;
}

void refuse(const Caller &caller, const std::string &path, const char *why) {
    Notice n = notice_of(Notice::PATH_REFUSED, caller);
    n.text = path;
    n.detail = why;
    notify(n);
    set_last_error(ERROR_ACCESS_DENIED);
}

} // namespace

void set_game_directory(const std::string &host_dir) {
    game_dir = host_dir;
    while (game_dir.size() > 1 && game_dir.back() == '/')
        game_dir.pop_back();
}

void set_game_layer(const std::string &host_dir) {
    lower_dir = host_dir;
    while (lower_dir.size() > 1 && lower_dir.back() == '/')
        lower_dir.pop_back();
    brought_up.clear();
}

std::string current_directory() {
    Parts p = executable_dir();
    std::string out = p.drive;
    for (const std::string &n : p.names)
        out += "\\" + n;
    return p.names.empty() ? out + "\\" : out;
}

std::string full_path(const std::string &windows_path) {
    Parts p;
    if (!absolute(windows_path, &p))
        return windows_path;
    std::string out = p.drive;
    for (const std::string &n : p.names)
        out += "\\" + n;
    std::string tail = windows_path.empty() ? "" : windows_path.substr(windows_path.size() - 1);
    if (p.names.empty() || tail == "\\" || tail == "/")
        out += "\\";
    return out;
}

bool map_path(const Caller &caller, const std::string &windows_path, std::string *host, PathUse use,
              const char *why_outside) {
    if (windows_path.empty())
        return set_last_error(ERROR_PATH_NOT_FOUND), false;
    Parts p, root = executable_dir();
    const char *outside = why_outside ? why_outside : "outside the game's directory";
    if (!absolute(windows_path, &p))
        return refuse(caller, windows_path, outside), false;
    for (size_t i = 0; i < p.names.size(); ++i)
        if (!valid_name(p.names[i], use == PathUse::PATTERN && i + 1 == p.names.size()))
            return set_last_error(ERROR_INVALID_NAME), false;
    bool inside = same_name(p.drive, root.drive) && p.names.size() >= root.names.size();
    for (size_t i = 0; inside && i < root.names.size(); ++i)
        inside = same_name(p.names[i], root.names[i]);
    if (!inside)
        return refuse(caller, windows_path, outside), false;
    if (game_dir.empty())
        return refuse(caller, windows_path, "no game directory is set"), false;
    std::vector<std::string> names(p.names.begin() + long(root.names.size()), p.names.end());
    bool pattern = use == PathUse::PATTERN;
    if (!lower_dir.empty() && !resolve_beneath(&names, pattern))
        return refuse(caller, windows_path, "leads outside the game's directory through a link"), false;
    std::string out = game_dir, below = lower_dir;
    for (size_t i = 0; i < names.size(); ++i) {
        bool last = i + 1 == names.size(), last_pattern = pattern && last;
        std::string name = last_pattern ? names[i] : entry_named(out, names[i]);
        // A listing brings nothing up: its entries beneath are listed where
        // they are; nor does a look at a file, which is read where it is.
        if (!below.empty() && !last_pattern) {
            if (last && use == PathUse::LOOK && file_beneath(out, below, name, host))
                return true;
            name = bring_up(out, below, name);
            below += "/" + name;
        }
        out += "/" + name;
    }
    if (!stays_inside(out))
        return refuse(caller, windows_path, "leads outside the game's directory through a link"), false;
    *host = out;
    return true;
}

std::vector<FolderEntry> folder_entries(const std::string &host_dir) {
    std::vector<FolderEntry> out;
    std::set<std::string> names; // in capitals: letter case is ignored
    auto key = [](std::string name) {
        for (char &c : name)
            c = upper(c);
        return name;
    };
    if (DIR *d = opendir(host_dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            out.push_back({e->d_name, host_dir + "/" + e->d_name});
            names.insert(key(e->d_name));
        }
        closedir(d);
    }
    // The twin beneath of a folder of the run's: host_dir lies below game_dir
    // by the names the layer beneath has (map_path resolved them there).
    if (lower_dir.empty() || host_dir.compare(0, game_dir.size(), game_dir) != 0)
        return out;
    std::string lower = lower_dir + host_dir.substr(game_dir.size());
    if (DIR *d = opendir(lower.c_str())) {
        while (struct dirent *e = readdir(d)) {
            if (!names.count(key(e->d_name)) && !gone_from(host_dir, e->d_name))
                out.push_back({e->d_name, lower + "/" + e->d_name});
        }
        closedir(d);
    }
    return out;
}

bool above_game_directory(const std::string &windows_path) {
    Parts p, root = executable_dir();
    if (!absolute(windows_path, &p) || !same_name(p.drive, root.drive) || p.names.size() >= root.names.size())
        return false;
    for (size_t i = 0; i < p.names.size(); ++i)
        if (!same_name(p.names[i], root.names[i]))
            return false;
    return true;
}

std::string host_path_of(const std::string &windows_path) {
    std::string host;
    return map_path(Caller{"host_path_of", 0}, windows_path, &host) ? host : "";
}

void make_game_directory() {
    for (size_t at = 1; at <= game_dir.size(); ++at)
        if (at == game_dir.size() || game_dir[at] == '/')
            mkdir(game_dir.substr(0, at).c_str(), 0777);
}

uint32_t error_of_errno(int e) {
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: return ERROR_DISK_FULL;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    default: return ERROR_INVALID_PARAMETER;
    }
}

} // namespace pe
