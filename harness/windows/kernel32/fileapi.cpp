// Stand-ins of KERNEL32.dll's file functions, in their A and W forms, on
// real files in the game's directory (paths.cpp).
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include "windows/kernel32/fileapi.h"
#include "windows/host.h"
#include "windows/paths.h"
#include "windows/standin.h"
#include "windows/teb.h"
#include "codec/text_codec.h"

namespace pe {

// The last shared_ptr to a File ends its life here, so the descriptor closes and a delete-on-close
// file goes away when no handle or running call holds it any longer. The removal goes by
// host_path, the name stored at opening.
File::~File() {
    if (fd >= 0)
        close(fd);
    if (delete_on_close)
        unlink(host_path.c_str());
}

namespace {

typedef int32_t BOOL;
typedef uint32_t DWORD;

// Access rights, dispositions, flags, attributes and one error code share this enum, and their
// values overlap: FILE_READ_DATA and CREATE_NEW are both 1. A constant has a meaning only in its
// own parameter. The dispositions must stay consecutive from 1 to 5, because create_file checks
// them as a range.
enum : DWORD {
    GENERIC_READ = 0x80000000,
    GENERIC_WRITE = 0x40000000,
    GENERIC_ALL = 0x10000000,
    FILE_READ_DATA = 1,
    FILE_WRITE_DATA = 2,
    FILE_APPEND_DATA = 4,
    CREATE_NEW = 1,
    CREATE_ALWAYS = 2,
    OPEN_EXISTING = 3,
    OPEN_ALWAYS = 4,
    TRUNCATE_EXISTING = 5,
    FLAG_BACKUP_SEMANTICS = 0x02000000,
    FLAG_DELETE_ON_CLOSE = 0x04000000,
    ATTRIBUTE_READONLY = 0x01,
    ATTRIBUTE_DIRECTORY = 0x10,
    ATTRIBUTE_ARCHIVE = 0x20,
    INVALID_ATTRIBUTES = 0xffffffff,
    ERROR_DIRECTORY = 267,
};

// What a host path holds at the moment of the call. All fields are zero when nothing was found, so
// test `found` before trusting the rest.
struct Stat {
    bool found, directory, read_only;
    bool special; // neither a file nor a folder: a named pipe, a device, a socket
    // Times are in FILETIME units, 100 ns steps since 1601; see filetime_of_unix.
    uint64_t size, created, accessed, written;
};

// stat follows symbolic links, so a link to a folder counts as a folder. On failure errno stays as
// stat left it, and move_file relies on that when it calls failure() right after.
Stat stat_of(const std::string &host) {
    struct stat st;
    Stat s = {};
    if (stat(host.c_str(), &st) != 0)
        return s;
    s.found = true;
    s.directory = S_ISDIR(st.st_mode);
    s.special = !s.directory && !S_ISREG(st.st_mode);
    // Looks at the owner's write bit alone, whoever runs the process; set_attributes changes the
    // same bit.
    s.read_only = !(st.st_mode & S_IWUSR);
    s.size = s.directory ? 0 : uint64_t(st.st_size);
    s.created = filetime_of_unix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    s.accessed = filetime_of_unix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    s.written = filetime_of_unix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return s;
}

// An ordinary file gives 0x20, a read-only one 0x21 and a folder 0x10. A folder never shows the
// read-only bit, whatever its mode on the host.
DWORD attributes_of(const Stat &s) {
    return s.directory ? DWORD(ATTRIBUTE_DIRECTORY)
                       : ATTRIBUTE_ARCHIVE | (s.read_only ? DWORD(ATTRIBUTE_READONLY) : 0u);
}

// A path without a slash counts as having a parent. A parent that exists but is a file does not
// count.
bool parent_exists(const std::string &host) {
    size_t slash = host.find_last_of('/');
    return slash == std::string::npos || stat_of(host.substr(0, slash)).directory;
}

// The last error of a failed host call on `host`: a missing folder on the
// way is ERROR_PATH_NOT_FOUND, as Windows tells it from a missing file.
uint32_t failure(const std::string &host) {
    // errno must be saved first: parent_exists calls stat, which can overwrite it. For the same
    // reason nothing that touches errno may come between the failed host call and this function.
    int e = errno;
    if (e == ENOENT && !parent_exists(host))
        return ERROR_PATH_NOT_FOUND;
    return error_of_errno(e);
}

// 0x123456789 gives high 1 and low 0x23456789.
void split64(uint64_t v, DWORD *high, DWORD *low) {
    *high = DWORD(v >> 32);
    *low = DWORD(v);
}

// Sets the last error itself, so callers just return their own failure value. They keep the
// shared_ptr while they work, which holds the descriptor open until they are done.
std::shared_ptr<File> file_of(uint32_t h) {
    std::shared_ptr<File> f = object_as<File>(h);
    if (!f)
        set_last_error(ERROR_INVALID_HANDLE);
    return f;
}

// GetStdHandle hands out the STD_ constants themselves as handles, so a plain comparison
// recognises them and no File stands behind them.
bool is_std(uint32_t h) { return h == STD_INPUT || h == STD_OUTPUT || h == STD_ERROR; }

// ---- create, read, write, seek

uint32_t WINAPI CreateFileA(const char *name, DWORD access, DWORD share, void *, DWORD disposition, DWORD flags,
                            uint32_t) {
    // The A and W forms differ only in how the name becomes UTF-8; one shared function does the
    // work. The security attributes and the template handle are ignored.
    return create_file(CALLER("CreateFileA"), utf8_of_ansi(name), access, disposition, flags, share);
}
uint32_t WINAPI CreateFileW(const WCHAR *name, DWORD access, DWORD share, void *, DWORD disposition, DWORD flags,
                            uint32_t) {
    return create_file(CALLER("CreateFileW"), utf8_of_wide(name), access, disposition, flags, share);
}

// I/O here is synchronous, so an OVERLAPPED is refused rather than ignored. The count is stored on
// failure too, and then tells how much was transferred before the error.
BOOL WINAPI ReadFile(uint32_t h, void *buffer, DWORD size, DWORD *done, void *overlapped) {
    if (overlapped)
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    DWORD n = 0;
    bool ok = read_file(h, buffer, size, &n);
    if (done)
        *done = n;
    return ok;
}
BOOL WINAPI WriteFile(uint32_t h, const void *buffer, DWORD size, DWORD *done, void *overlapped) {
    if (overlapped)
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    DWORD n = 0;
    bool ok = write_file(h, buffer, size, &n);
    if (done)
        *done = n;
    return ok;
}

DWORD WINAPI SetFilePointer(uint32_t h, int32_t low, int32_t *high, DWORD method) {
    // Without `high`, `low` is a signed distance: -16 moves back 16 bytes. With it, `low` is the
    // unsigned lower half, so the cast to uint32_t must stay, or its sign would spill into the
    // upper half. High 1 and low 0 give 4294967296; high -1 and low -16 give -16 again.
    int64_t offset = high ? int64_t(uint64_t(uint32_t(*high)) << 32 | uint32_t(low)) : low;
    // Methods 0, 1 and 2 have the same values as SEEK_SET, SEEK_CUR and SEEK_END and pass through
    // unchanged. Larger ones must stop here, as seek_file takes whatever is neither of the first
    // two as SEEK_END.
    int64_t at = method > 2 ? (set_last_error(ERROR_INVALID_PARAMETER), -1) : seek_file(h, offset, int(method));
    if (at < 0)
        return 0xffffffff; // INVALID_SET_FILE_POINTER
    if (high)
        *high = int32_t(at >> 32);
    set_last_error(0); // tells a low half of 0xffffffff from a failure
    return DWORD(at);
}
BOOL WINAPI SetFilePointerEx(uint32_t h, int64_t distance, int64_t *position, DWORD method) {
    int64_t at = method > 2 ? (set_last_error(ERROR_INVALID_PARAMETER), -1) : seek_file(h, distance, int(method));
    if (at < 0)
        return 0;
    if (position)
        *position = at;
    return 1;
}

BOOL WINAPI GetFileSizeEx(uint32_t h, int64_t *size) {
    std::shared_ptr<File> f = file_of(h);
    struct stat st;
    if (!f)
        return 0;
    // Asks the descriptor, not the path, so the size is right even after the file was renamed or
    // unlinked.
    if (fstat(f->fd, &st) != 0)
        return set_last_error(error_of_errno(errno)), 0;
    *size = f->directory ? 0 : st.st_size;
    return 1;
}
DWORD WINAPI GetFileSize(uint32_t h, DWORD *high) {
    int64_t size;
    if (!GetFileSizeEx(h, &size))
        return 0xffffffff; // INVALID_FILE_SIZE
    // A caller that passes no `high` gets the low half alone: a file of 5368709120 bytes returns
    // 1073741824.
    if (high)
        *high = DWORD(uint64_t(size) >> 32);
    // A file of 0x1ffffffff bytes returns 0xffffffff as well; the cleared error marks it as a
    // success.
    set_last_error(0);
    return DWORD(size);
}

BOOL WINAPI SetEndOfFile(uint32_t h) {
    std::shared_ptr<File> f = file_of(h);
    if (!f)
        return 0;
    // The file ends at the handle's current position: ftruncate cuts what lies beyond it, or fills
    // with zeros up to it if the position is past the end.
    off_t at = lseek(f->fd, 0, SEEK_CUR);
    if (at < 0 || ftruncate(f->fd, at) != 0)
        return set_last_error(ERROR_ACCESS_DENIED), 0;
    return 1;
}
// write_file passes file data straight to write(2) and keeps no buffer of its own for it, so this
// only checks the handle.
BOOL WINAPI FlushFileBuffers(uint32_t h) { return (is_std(h) || file_of(h)) ? 1 : 0; }

DWORD WINAPI GetFileType(uint32_t h) {
    if (is_std(h))
        return 2;              // FILE_TYPE_CHAR
    return file_of(h) ? 1 : 0; // FILE_TYPE_DISK, FILE_TYPE_UNKNOWN
}
// The returned handle is the constant itself, which read_file, write_file and is_std compare
// against.
uint32_t WINAPI GetStdHandle(DWORD which) {
    if (which == STD_INPUT || which == STD_OUTPUT || which == STD_ERROR)
        return which;
    return set_last_error(ERROR_INVALID_HANDLE), INVALID_HANDLE;
}

// The layout must match Windows' byte for byte, since the game reads the fields by offset: 4 + 3 *
// 8 + 6 * 4 = 52. That holds only where a 64-bit integer in a struct is aligned to 4 bytes, as on
// 32-bit x86 Linux; the assertion stops a build that would pad it.
struct HandleInfo {
    DWORD attributes;
    uint64_t created, accessed, written;
    DWORD volume, size_high, size_low, links, index_high, index_low;
};
static_assert(sizeof(HandleInfo) == 52, "BY_HANDLE_FILE_INFORMATION");

BOOL WINAPI GetFileInformationByHandle(uint32_t h, HandleInfo *info) {
    std::shared_ptr<File> f = file_of(h);
    struct stat st;
    if (!f)
        return 0;
    if (fstat(f->fd, &st) != 0)
        return set_last_error(error_of_errno(errno)), 0;
    // Two sources: attributes, times and size are looked up by the path kept at opening, while
    // volume, link count and index come from the descriptor.
    Stat s = stat_of(f->host_path);
    info->attributes = attributes_of(s);
    info->created = s.created;
    info->accessed = s.accessed;
    info->written = s.written;
    info->volume = DWORD(st.st_dev);
    split64(s.size, &info->size_high, &info->size_low);
    info->links = DWORD(st.st_nlink);
    // Device and inode number stand in for volume and file index, so two handles on the same file
    // report the same index.
    split64(uint64_t(st.st_ino), &info->index_high, &info->index_low);
    return 1;
}
// Each output is optional; a null pointer skips that time.
BOOL WINAPI GetFileTime(uint32_t h, uint64_t *created, uint64_t *accessed, uint64_t *written) {
    std::shared_ptr<File> f = file_of(h);
    if (!f)
        return 0;
    Stat s = stat_of(f->host_path);
    if (created)
        *created = s.created;
    if (accessed)
        *accessed = s.accessed;
    if (written)
        *written = s.written;
    return 1;
}

// ---- names: delete, attributes, directories, moves

BOOL delete_file(const Caller &c, const std::string &name) {
    std::string host;
    if (!map_path(c, name, &host))
        return 0;
    // This check can't be left to unlink, which on the host depends on the folder's permissions
    // and would happily remove a file without its write bit. Windows refuses to delete such a
    // file.
    if (stat_of(host).directory || read_only_file(host))
        return set_last_error(ERROR_ACCESS_DENIED), 0;
    if (unlink(host.c_str()) != 0)
        return set_last_error(failure(host)), 0;
    return 1;
}
BOOL WINAPI DeleteFileA(const char *name) { return delete_file(CALLER("DeleteFileA"), utf8_of_ansi(name)); }
BOOL WINAPI DeleteFileW(const WCHAR *name) { return delete_file(CALLER("DeleteFileW"), utf8_of_wide(name)); }

// Fills `s` and sets the last error when the name leads nowhere. The attribute functions all go
// through here, so they agree on what exists.
bool stat_name(const Caller &c, const std::string &name, Stat *s) {
    std::string host;
    // A folder above the game's own is reported as existing, with zero times, without a look at
    // the host. A game that checks its path one folder at a time from the root gets through this
    // way.
    if (above_game_directory(name)) {
        *s = {};
        s->found = s->directory = true;
        return true;
    }
    if (!map_path(c, name, &host, PathUse::LOOK))
        return false;
    *s = stat_of(host);
    if (!s->found)
        set_last_error(parent_exists(host) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return s->found;
}
DWORD WINAPI GetFileAttributesA(const char *name) {
    Stat s;
    return stat_name(CALLER("GetFileAttributesA"), utf8_of_ansi(name), &s) ? attributes_of(s) : INVALID_ATTRIBUTES;
}
DWORD WINAPI GetFileAttributesW(const WCHAR *name) {
    Stat s;
    return stat_name(CALLER("GetFileAttributesW"), utf8_of_wide(name), &s) ? attributes_of(s) : INVALID_ATTRIBUTES;
}

// 4 + 3 * 8 + 2 * 4 = 36, under the same 4-byte alignment as HandleInfo.
struct AttributeData {
    DWORD attributes;
    uint64_t created, accessed, written;
    DWORD size_high, size_low;
};
static_assert(sizeof(AttributeData) == 36, "WIN32_FILE_ATTRIBUTE_DATA");

BOOL attribute_data(const Caller &c, const std::string &name, DWORD level, AttributeData *out) {
    Stat s;
    if (level != 0 || !out)
        return set_last_error(ERROR_INVALID_PARAMETER), 0; // GetFileExInfoStandard only
    if (!stat_name(c, name, &s))
        return 0;
    *out = {attributes_of(s), s.created, s.accessed, s.written, 0, 0};
    split64(s.size, &out->size_high, &out->size_low);
    return 1;
}
BOOL WINAPI GetFileAttributesExA(const char *name, DWORD level, AttributeData *out) {
    return attribute_data(CALLER("GetFileAttributesExA"), utf8_of_ansi(name), level, out);
}
BOOL WINAPI GetFileAttributesExW(const WCHAR *name, DWORD level, AttributeData *out) {
    return attribute_data(CALLER("GetFileAttributesExW"), utf8_of_wide(name), level, out);
}

// Only the read-only attribute means something on the host: the owner's write bit.
BOOL set_attributes(const Caller &c, const std::string &name, DWORD attributes) {
    std::string host;
    Stat s;
    // stat_name reports a missing file with the right error but keeps the host path to itself,
    // hence the second mapping.
    if (!stat_name(c, name, &s) || !map_path(c, name, &host))
        return 0;
    struct stat st;
    stat(host.c_str(), &st);
    // Only the owner's write bit changes: 0644 becomes 0444 with the attribute and 0644 again
    // without it. The bits for group and others stay as they were.
    mode_t mode = (attributes & ATTRIBUTE_READONLY) ? st.st_mode & ~S_IWUSR : st.st_mode | S_IWUSR;
    // The mask drops the file type bits that st_mode carries, leaving the permissions. For a
    // folder the call succeeds and changes nothing.
    if (!s.directory && chmod(host.c_str(), mode & 07777) != 0)
        return set_last_error(error_of_errno(errno)), 0;
    return 1;
}
BOOL WINAPI SetFileAttributesA(const char *name, DWORD a) {
    return set_attributes(CALLER("SetFileAttributesA"), utf8_of_ansi(name), a);
}
BOOL WINAPI SetFileAttributesW(const WCHAR *name, DWORD a) {
    return set_attributes(CALLER("SetFileAttributesW"), utf8_of_wide(name), a);
}

BOOL create_directory(const Caller &c, const std::string &name) {
    std::string host;
    if (!map_path(c, name, &host))
        return 0;
    // mkdir creates the last folder of a path only, so the game's directory has to be there before
    // it.
    make_game_directory();
    // ENOENT from mkdir means that a folder on the way is missing, so it needs no look at the
    // parent as in failure().
    if (mkdir(host.c_str(), 0777) != 0)
        return set_last_error(errno == ENOENT ? ERROR_PATH_NOT_FOUND : error_of_errno(errno)), 0;
    return 1;
}
BOOL WINAPI CreateDirectoryA(const char *name, void *) {
    return create_directory(CALLER("CreateDirectoryA"), utf8_of_ansi(name));
}
BOOL WINAPI CreateDirectoryW(const WCHAR *name, void *) {
    return create_directory(CALLER("CreateDirectoryW"), utf8_of_wide(name));
}

BOOL remove_directory(const Caller &c, const std::string &name) {
    std::string host;
    if (!map_path(c, name, &host))
        return 0;
    // rmdir removes only an empty folder. ENOTDIR, which it gives for a file, has its own Windows
    // error and must be picked out before failure() translates the rest.
    if (rmdir(host.c_str()) != 0)
        return set_last_error(errno == ENOTDIR ? ERROR_DIRECTORY : failure(host)), 0;
    return 1;
}
BOOL WINAPI RemoveDirectoryA(const char *name) {
    return remove_directory(CALLER("RemoveDirectoryA"), utf8_of_ansi(name));
}
BOOL WINAPI RemoveDirectoryW(const WCHAR *name) {
    return remove_directory(CALLER("RemoveDirectoryW"), utf8_of_wide(name));
}

enum : DWORD { MOVEFILE_REPLACE_EXISTING = 1 };

BOOL move_file(const Caller &c, const std::string &from, const std::string &to, DWORD flags) {
    std::string a, b;
    if (!map_path(c, from, &a) || !map_path(c, to, &b))
        return 0;
    if (!stat_of(a).found)
        return set_last_error(failure(a)), 0;
    // rename(2) silently replaces an existing file, so the target has to be checked first. An
    // existing folder is refused even with MOVEFILE_REPLACE_EXISTING, and as access denied rather
    // than already existing.
    Stat target = stat_of(b);
    if (target.found && (!(flags & MOVEFILE_REPLACE_EXISTING) || target.directory))
        return set_last_error(target.directory ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS), 0;
    // The source was found just above, so ENOENT here points to the target's folder; that is why
    // failure() is asked about `b`.
    if (rename(a.c_str(), b.c_str()) != 0)
        return set_last_error(failure(b)), 0;
    return 1;
}
BOOL WINAPI MoveFileA(const char *from, const char *to) {
    return move_file(CALLER("MoveFileA"), utf8_of_ansi(from), utf8_of_ansi(to), 0);
}
BOOL WINAPI MoveFileW(const WCHAR *from, const WCHAR *to) {
    return move_file(CALLER("MoveFileW"), utf8_of_wide(from), utf8_of_wide(to), 0);
}
BOOL WINAPI MoveFileExA(const char *from, const char *to, DWORD flags) {
    return move_file(CALLER("MoveFileExA"), utf8_of_ansi(from), utf8_of_ansi(to), flags);
}
BOOL WINAPI MoveFileExW(const WCHAR *from, const WCHAR *to, DWORD flags) {
    return move_file(CALLER("MoveFileExW"), utf8_of_wide(from), utf8_of_wide(to), flags);
}

// Works through create_file, read_file and write_file, so share modes, read-only files and path
// mapping follow the same rules as for a game's own calls.
BOOL copy_file(const Caller &c, const std::string &from, const std::string &to, BOOL fail_if_exists) {
    uint32_t in = create_file(c, from, GENERIC_READ, OPEN_EXISTING, 0);
    if (in == INVALID_HANDLE)
        return 0;
    uint32_t out = create_file(c, to, GENERIC_WRITE, fail_if_exists ? CREATE_NEW : CREATE_ALWAYS, 0);
    bool ok = out != INVALID_HANDLE;
    char chunk[65536];
    // n starts at 1 only to enter the loop. A file of 70000 bytes takes rounds of 65536, 4464 and
    // 0 bytes; the empty read ends the loop after a write of nothing.
    for (uint32_t n = 1, done; ok && n;)
        ok = read_file(in, chunk, sizeof chunk, &n) && write_file(out, chunk, n, &done);
    close_handle(in);
    if (out != INVALID_HANDLE)
        close_handle(out);
    return ok;
}
BOOL WINAPI CopyFileA(const char *from, const char *to, BOOL f) {
    return copy_file(CALLER("CopyFileA"), utf8_of_ansi(from), utf8_of_ansi(to), f);
}
BOOL WINAPI CopyFileW(const WCHAR *from, const WCHAR *to, BOOL f) {
    return copy_file(CALLER("CopyFileW"), utf8_of_wide(from), utf8_of_wide(to), f);
}

// ---- searches

struct Search : Object {
    std::vector<FoundFile> entries;
    // Index of the entry that find_next hands out next; equal to entries.size() at the end.
    size_t next = 0;
};

// One layout for both forms. The fields before the names take 44 bytes; 274 one-byte characters
// make 318, padded to 320, and 274 two-byte ones make 592.
template <class Char, size_t NameChars, size_t AltChars> struct FindData {
    DWORD attributes;
    uint64_t created, accessed, written;
    DWORD size_high, size_low, reserved0, reserved1;
    Char name[NameChars];
    Char alternate[AltChars];
};
typedef FindData<char, 260, 14> FindDataA;
typedef FindData<WCHAR, 260, 14> FindDataW;
static_assert(sizeof(FindDataA) == 320, "WIN32_FIND_DATAA");
static_assert(sizeof(FindDataW) == 592, "WIN32_FIND_DATAW");

// The second parameter carries no value; its type picks the overload, so that fill() can be
// written once for both character types.
std::string name_in(const std::string &utf8, char) { return ansi_of_utf8(utf8); }
std::u16string name_in(const std::string &utf8, WCHAR) { return wide_of_utf8(utf8); }

template <class Char, size_t N, size_t A> void fill(const FoundFile &f, FindData<Char, N, A> *d) {
    // Clears the reserved fields and the alternate name too, which are not filled below.
    memset(d, 0, sizeof *d);
    d->attributes = f.directory ? ATTRIBUTE_DIRECTORY : ATTRIBUTE_ARCHIVE;
    // find_files passes on a single time, the last write, so it serves for all three.
    d->created = d->accessed = d->written = f.written;
    split64(f.size, &d->size_high, &d->size_low);
    // The name is cut to 259 characters, so that it and its terminator fit the 260 of the array.
    auto name = name_in(f.name, Char()).substr(0, N - 1);
    memcpy(d->name, name.c_str(), sizeof(Char) * (name.size() + 1));
}

template <class Data> uint32_t find_first(const Caller &c, const std::string &pattern, Data *data) {
    auto search = std::make_shared<Search>();
    if (!find_files(c, pattern, &search->entries))
        return INVALID_HANDLE;
    // entries[0] exists, because find_files returns false rather than an empty list. The first
    // entry goes out with the handle itself, so find_next continues at 1.
    fill(search->entries[0], data);
    search->next = 1;
    return add_handle(search);
}
template <class Data> BOOL find_next(uint32_t h, Data *data) {
    std::shared_ptr<Search> s = object_as<Search>(h);
    if (!s)
        return set_last_error(ERROR_INVALID_HANDLE), 0;
    // The end of a search fails with its own error and leaves `data` untouched. The handle stays
    // valid until FindClose.
    if (s->next == s->entries.size())
        return set_last_error(ERROR_NO_MORE_FILES), 0;
    fill(s->entries[s->next++], data);
    return 1;
}
uint32_t WINAPI FindFirstFileA(const char *pattern, FindDataA *d) {
    return find_first(CALLER("FindFirstFileA"), utf8_of_ansi(pattern), d);
}
uint32_t WINAPI FindFirstFileW(const WCHAR *pattern, FindDataW *d) {
    return find_first(CALLER("FindFirstFileW"), utf8_of_wide(pattern), d);
}
BOOL WINAPI FindNextFileA(uint32_t h, FindDataA *d) { return find_next(h, d); }
BOOL WINAPI FindNextFileW(uint32_t h, FindDataW *d) { return find_next(h, d); }
BOOL WINAPI FindClose(uint32_t h) {
    // Closes the handle only if a Search stands behind it, so a file's handle passed here by
    // mistake stays open.
    if (!object_as<Search>(h))
        return set_last_error(ERROR_INVALID_HANDLE), 0;
    close_handle(h);
    return 1;
}

// Windows' wildcards, letter case ignored: `*` any run, `?` one character,
// and "*.*" everything, extension or not.
bool matches(const char *pattern, const char *name) {
    if (strcmp(pattern, "*.*") == 0)
        return true;
    for (;; ++pattern, ++name) {
        if (*pattern == '*') {
            // Tries the rest of the pattern at each remaining position, the empty end included.
            // For `*.sav` and `a.b.sav`, `.sav` fails against the whole name, then at `.b.sav`,
            // and succeeds at the last dot. The loop always returns, so the code below never sees
            // a `*`.
            for (const char *rest = name;; ++rest) {
                if (matches(pattern + 1, rest))
                    return true;
                if (!*rest)
                    return false;
            }
        }
        // Both must end together: `save` doesn't match `save1`, and `save?` doesn't match `save`,
        // since `?` needs a character.
        if (!*pattern)
            return !*name;
        if (!*name)
            return false;
        if (*pattern != '?' && toupper((unsigned char)*pattern) != toupper((unsigned char)*name))
            return false;
    }
}

// Order for std::sort: ".", then "..", then the names without regard to case. The host lists a
// folder in no particular order, so this makes searches repeatable.
bool before(const FoundFile &a, const FoundFile &b) {
    if ((a.name == ".") != (b.name == "."))
        return a.name == ".";
    if ((a.name == "..") != (b.name == ".."))
        return a.name == "..";
    return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
}

// ---- the current directory and full paths

template <class Char> DWORD copy_out(const std::basic_string<Char> &text, DWORD size, Char *buffer) {
    // Two meanings of the result, as in Windows: for the 7 characters of `C:\GAME`, a size of 8
    // copies the text and returns 7, while a size of 7 copies nothing and returns 8.
    DWORD n = DWORD(text.size());
    if (!buffer || size <= n)
        return n + 1; // the size needed, with the terminator
    memcpy(buffer, text.c_str(), sizeof(Char) * (n + 1));
    return n;
}
DWORD WINAPI GetCurrentDirectoryA(DWORD size, char *buffer) {
    return copy_out(ansi_of_utf8(current_directory()), size, buffer);
}
DWORD WINAPI GetCurrentDirectoryW(DWORD size, WCHAR *buffer) {
    // copy_out takes text and buffer of one character type, so the UTF-16 string is rebuilt as a
    // string of WCHAR.
    std::u16string dir = wide_of_utf8(current_directory());
    return copy_out(std::basic_string<WCHAR>(dir.begin(), dir.end()), size, buffer);
}

template <class Char>
DWORD full_path_out(const std::basic_string<Char> &full, DWORD size, Char *buffer, Char **file_part) {
    DWORD n = copy_out(full, size, buffer);
    // With too small a size copy_out returns more than `size`, so the pointer is set only once the
    // text is in the buffer.
    if (file_part && n < size) {
        // In `C:\GAME\a.txt` the last backslash is at 7 and the file part starts at 8. A path that
        // ends in a backslash has no file part and gives null.
        size_t slash = full.find_last_of(Char('\\'));
        *file_part = slash + 1 < full.size() ? buffer + slash + 1 : nullptr;
    }
    return n;
}
DWORD WINAPI GetFullPathNameA(const char *name, DWORD size, char *buffer, char **file_part) {
    if (!name || !*name)
        return set_last_error(ERROR_INVALID_NAME), 0;
    return full_path_out(ansi_of_utf8(full_path(utf8_of_ansi(name))), size, buffer, file_part);
}
DWORD WINAPI GetFullPathNameW(const WCHAR *name, DWORD size, WCHAR *buffer, WCHAR **file_part) {
    if (!name || !*name)
        return set_last_error(ERROR_INVALID_NAME), 0;
    std::u16string full = wide_of_utf8(full_path(utf8_of_wide(name)));
    return full_path_out(std::basic_string<WCHAR>(full.begin(), full.end()), size, buffer, file_part);
}

} // namespace

uint64_t filetime_of_unix(int64_t seconds, long nanoseconds) {
    // 11644473600 is the number of seconds from 1601 to 1970. The sum is taken as signed, so times
    // before 1970 work too. 1 second and 500 ns give 116444736010000005.
    return uint64_t(seconds + 11644473600ll) * 10000000u + uint64_t(nanoseconds / 100);
}

// False for a missing path, a folder, and anything special such as a named pipe.
bool plain_file(const std::string &host) {
    Stat s = stat_of(host);
    return s.found && !s.directory && !s.special;
}

bool read_only_file(const std::string &host) {
    Stat s = stat_of(host);
    return s.found && !s.directory && s.read_only;
}

// The files open now, to hold a new opening against their share modes.
static std::vector<std::weak_ptr<File>> &open_files() {
    static std::vector<std::weak_ptr<File>> list;
    return list;
}

// Sharing has to suit both sides: the files already open must permit the new access, and the new
// share mode must permit what they do. A reader that shares only reading blocks a new writer; a
// writer already there blocks a reader that doesn't share writing.
bool sharing_allows(const std::string &host, bool read, bool write, uint32_t share) {
    struct stat want;
    if (stat(host.c_str(), &want) != 0)
        return true;
    auto &list = open_files();
    for (size_t i = 0; i < list.size();) {
        std::shared_ptr<File> f = list[i].lock();
        if (!f) {
            // Erasing moves the next entry to this index, so `i` must not advance here.
            list.erase(list.begin() + long(i));
            continue;
        }
        ++i;
        struct stat have;
        // Compares device and inode rather than paths, so one file reached under two names is
        // still recognised.
        if (f->directory || fstat(f->fd, &have) != 0 || have.st_dev != want.st_dev || have.st_ino != want.st_ino)
            continue;
        if ((read && !(f->share & FILE_SHARE_READ)) || (write && !(f->share & FILE_SHARE_WRITE)) ||
            (f->reads && !(share & FILE_SHARE_READ)) || (f->writes && !(share & FILE_SHARE_WRITE)))
            return set_last_error(ERROR_SHARING_VIOLATION), false;
    }
    return true;
}

// The order of the checks decides which error a game sees. Everything that can refuse the call
// comes before open(), because open() may already create or empty the file.
uint32_t create_file(const Caller &caller, const std::string &path, uint32_t access, uint32_t disposition,
                     uint32_t flags, uint32_t share) {
    std::string host;
    bool read = access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA);
    bool write = access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
    // An opening that can't change anything is mapped as a mere look; one that may create, write
    // or delete is mapped as FILE.
    bool looks = !write && disposition == OPEN_EXISTING && !(flags & FLAG_DELETE_ON_CLOSE);
    if (!map_path(caller, path, &host, looks ? PathUse::LOOK : PathUse::FILE))
        return INVALID_HANDLE;
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
        return set_last_error(ERROR_INVALID_PARAMETER), INVALID_HANDLE;
    // The right to append without the right to write data means that each write lands at the end,
    // wherever the handle was moved; O_APPEND below does this.
    bool append_only = (access & FILE_APPEND_DATA) && !(access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA));
    Stat s = stat_of(host);
    auto file = std::make_shared<File>();
    file->host_path = host;
    if (s.directory) {
        // A directory opens only for its metadata, and only with backup semantics.
        if (!(flags & FLAG_BACKUP_SEMANTICS) || (disposition != OPEN_EXISTING && disposition != OPEN_ALWAYS))
            return set_last_error(ERROR_ACCESS_DENIED), INVALID_HANDLE;
        file->fd = open(host.c_str(), O_RDONLY | O_DIRECTORY);
        file->directory = true;
        if (file->fd < 0)
            return set_last_error(error_of_errno(errno)), INVALID_HANDLE;
        return add_handle(file);
    }
    // A game's folder on Windows holds files and folders only; what else the
    // host has there is refused as a file in use would be, and is never
    // opened: opening a named pipe waits for a writer.
    if (s.special)
        return set_last_error(ERROR_ACCESS_DENIED), INVALID_HANDLE;
    if (!s.found && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING))
        return set_last_error(parent_exists(host) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND), INVALID_HANDLE;
    if (s.found && disposition == CREATE_NEW)
        return set_last_error(ERROR_FILE_EXISTS), INVALID_HANDLE;
    if (disposition == TRUNCATE_EXISTING && !write)
        return set_last_error(ERROR_INVALID_PARAMETER), INVALID_HANDLE;
    // A read-only file opens for reading only, and is neither replaced nor deleted on close.
    if (s.found && s.read_only &&
        (write || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING || (flags & FLAG_DELETE_ON_CLOSE)))
        return set_last_error(ERROR_ACCESS_DENIED), INVALID_HANDLE;
    // A handle that another holds without sharing refuses this one, as
    // Windows refuses it: a patch that keeps its ini file open meets this.
    if (s.found && !sharing_allows(host, read, write, share))
        return INVALID_HANDLE;
    // An access of 0, asking for metadata only, also opens O_RDONLY. `read` stays false, though,
    // so the share modes of other handles don't refuse it.
    int mode = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    // O_EXCL makes the open fail if the file appeared after stat_of looked, instead of opening a
    // file that passed none of the checks above.
    if (!s.found)
        mode |= O_CREAT | O_EXCL;
    if (s.found && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING))
        mode |= O_TRUNC;
    if (append_only)
        mode |= O_APPEND;
    if (!s.found)
        make_game_directory();
    file->fd = open(host.c_str(), mode | O_CLOEXEC, 0666);
    if (file->fd < 0)
        return set_last_error(failure(host)), INVALID_HANDLE;
    // Set only after open() succeeded: had it been set earlier, a failed opening would delete the
    // file in ~File.
    file->delete_on_close = flags & FLAG_DELETE_ON_CLOSE;
    file->append = append_only;
    file->reads = read;
    file->writes = write;
    file->share = share;
    // Registered with its share mode and access already filled in, as later openings are judged by
    // them.
    open_files().push_back(file);
    // Opening what existed with CREATE_ALWAYS or OPEN_ALWAYS succeeds and says so.
    set_last_error(
        s.found && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? uint32_t(ERROR_ALREADY_EXISTS) : 0u);
    return add_handle(file);
}

bool read_file(uint32_t h, void *buffer, uint32_t size, uint32_t *done) {
    *done = 0;
    if (h == STD_INPUT)
        return true; // no console: at its end at once
    std::shared_ptr<File> f = file_of(h);
    if (!f)
        return false;
    if (f->directory)
        return set_last_error(ERROR_ACCESS_DENIED), false;
    // read(2) may return less than asked, so this goes on until the buffer is full or the file
    // ends. Reaching the end is a success with a smaller count, even 0.
    while (*done < size) {
        ssize_t n = read(f->fd, (char *)buffer + *done, size - *done);
        if (n < 0 && errno == EINTR)
            continue;
        // EBADF on a valid handle means that it was opened without the right to read, which
        // Windows calls access denied.
        if (n < 0)
            return set_last_error(errno == EBADF ? ERROR_ACCESS_DENIED : error_of_errno(errno)), false;
        if (n == 0)
            break;
        *done += uint32_t(n);
    }
    return true;
}

// Where both standard outputs go once set_console has been given a stream; while null, they go to
// stdout and stderr. The stream isn't closed here.
static FILE *console;

void set_console(FILE *to) { console = to; }

bool write_file(uint32_t h, const void *buffer, uint32_t size, uint32_t *done) {
    *done = 0;
    if (h == STD_OUTPUT || h == STD_ERROR) {
        *done = uint32_t(fwrite(buffer, 1, size, console ? console : h == STD_OUTPUT ? stdout : stderr));
        return true;
    }
    std::shared_ptr<File> f = file_of(h);
    if (!f)
        return false;
    if (f->directory)
        return set_last_error(ERROR_ACCESS_DENIED), false;
    // write(2) may take only part of the data, so the rest is offered again. If an error stops it,
    // `done` still counts what was written.
    while (*done < size) {
        ssize_t n = write(f->fd, (const char *)buffer + *done, size - *done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return set_last_error(errno == EBADF ? ERROR_ACCESS_DENIED : error_of_errno(errno)), false;
        *done += uint32_t(n);
    }
    return true;
}

// Finds the absolute target first and then seeks to it, instead of passing offset and whence on.
// This way a target before the start gets its own error, ERROR_NEGATIVE_SEEK: position 10 and
// offset -20 give -10.
int64_t seek_file(uint32_t h, int64_t offset, int whence) {
    std::shared_ptr<File> f = file_of(h);
    if (!f)
        return -1;
    int64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? lseek64(f->fd, 0, SEEK_CUR)
                                        : lseek64(f->fd, 0, SEEK_END);
    if (base < 0)
        return set_last_error(error_of_errno(errno)), -1;
    if (base + offset < 0)
        return set_last_error(ERROR_NEGATIVE_SEEK), -1;
    int64_t at = lseek64(f->fd, base + offset, SEEK_SET);
    if (at < 0)
        return set_last_error(error_of_errno(errno)), -1;
    return at;
}

// The wildcards belong to the last part of the path only; the folder before it is taken literally.
// On success the list holds at least one entry, which find_first relies on.
bool find_files(const Caller &caller, const std::string &pattern, std::vector<FoundFile> *found) {
    std::string host;
    if (!map_path(caller, pattern, &host, PathUse::PATTERN))
        return false;
    size_t slash = host.find_last_of('/');
    std::string dir = host.substr(0, slash), wanted = host.substr(slash + 1);
    found->clear();
    std::vector<FolderEntry> entries = folder_entries(dir);
    if (entries.empty()) // not even "." and "..": no such folder
        return set_last_error(ERROR_PATH_NOT_FOUND), false;
    // A folder other than a drive's root lists "." and ".." first.
    std::string full = full_path(pattern);
    // A single backslash means the drive's root: in `C:\*.sav` the first and last are the same
    // one, in `C:\GAME\*.sav` they differ.
    bool root = full.find('\\') == full.find_last_of('\\');
    for (const FolderEntry &e : entries) {
        if ((root && (e.name == "." || e.name == "..")) || !matches(wanted.c_str(), e.name.c_str()))
            continue;
        // For ".." the three characters `/..` are cut from the host path, so the entry shows the
        // data of the searched folder itself and the host's parent folder is never examined.
        Stat s = stat_of(e.name == ".." ? e.host.substr(0, e.host.size() - 3) : e.host);
        found->push_back({e.name, s.directory, s.size, s.written});
    }
    if (found->empty())
        return set_last_error(ERROR_FILE_NOT_FOUND), false;
    std::sort(found->begin(), found->end(), before);
    return true;
}

#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> file_exports() {
    return {
        E(CreateFileA),
        E(CreateFileW),
        E(ReadFile),
        E(WriteFile),
        E(SetFilePointer),
        E(SetFilePointerEx),
        E(GetFileSize),
        E(GetFileSizeEx),
        E(SetEndOfFile),
        E(FlushFileBuffers),
        E(GetFileType),
        E(GetStdHandle),
        E(GetFileInformationByHandle),
        E(GetFileTime),
        E(DeleteFileA),
        E(DeleteFileW),
        E(GetFileAttributesA),
        E(GetFileAttributesW),
        E(GetFileAttributesExA),
        E(GetFileAttributesExW),
        E(SetFileAttributesA),
        E(SetFileAttributesW),
        E(CreateDirectoryA),
        E(CreateDirectoryW),
        E(RemoveDirectoryA),
        E(RemoveDirectoryW),
        E(MoveFileA),
        E(MoveFileW),
        E(MoveFileExA),
        E(MoveFileExW),
        E(CopyFileA),
        E(CopyFileW),
        E(FindFirstFileA),
        E(FindFirstFileW),
        E(FindNextFileA),
        E(FindNextFileW),
        E(FindClose),
        E(GetCurrentDirectoryA),
        E(GetCurrentDirectoryW),
        E(GetFullPathNameA),
        E(GetFullPathNameW),
    };
}

} // namespace pe
