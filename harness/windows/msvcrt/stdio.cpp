// Stand-ins of msvcrt.dll's files: the low-level descriptors (_open, _read,
// _write, ...) on top of KERNEL32's file handles, as msvcrt keeps them, with
// text mode's CR LF and Ctrl-Z; the FILE streams on top of those, unbuffered
// so that streams and descriptors of one file never disagree; and stat,
// directories and searches.  Paths go through the game's directory.
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include "windows/msvcrt/crt.h"
#include "windows/kernel32/fileapi.h"
#include "windows/paths.h"
#include "windows/standin.h"
#include "windows/teb.h"
#include "codec/text_codec.h"

namespace pe {

namespace {

// msvcrt's errno values where they differ from, or matter beside, the host's.
enum {
    M_ENOENT = 2,
    M_EBADF = 9,
    M_EACCES = 13,
    M_EEXIST = 17,
    M_EINVAL = 22,
    M_EMFILE = 24,
    M_ENOSPC = 28,
    M_ENOTEMPTY = 41
};

// Codes with no case of their own come out as EINVAL. Failures of the host's own calls pass
// through here too, after error_of_errno, so that the host's errno numbering does not reach the
// game.
int errno_of_error(uint32_t e) {
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return M_ENOENT;
    case ERROR_ACCESS_DENIED: return M_EACCES;
    case ERROR_INVALID_HANDLE: return M_EBADF;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return M_EEXIST;
    case ERROR_DIR_NOT_EMPTY: return M_ENOTEMPTY;
    case ERROR_DISK_FULL: return M_ENOSPC;
    default: return M_EINVAL;
    }
}
// Returns -1 so that a caller can set errno and fail in one return; functions that return pointers
// follow it with a comma and nullptr.
int fail_errno(int e) {
    crt_errno() = e;
    return -1;
}
// Call it straight after the failed KERNEL32-style call, before anything else can change the last
// error.
int fail_last_error() { return fail_errno(errno_of_error(last_error_value())); }

// ---- descriptors

enum : int {
    // The low two bits are one value, not separate flags: reading is 0 and cannot be tested with
    // &, so open_path masks with 3 and compares.
    O_RDONLY_ = 0,
    O_WRONLY_ = 1,
    O_RDWR_ = 2,
    O_APPEND_ = 8,
    O_CREAT_ = 0x100,
    O_TRUNC_ = 0x200,
    O_EXCL_ = 0x400,
    O_TEXT_ = 0x4000,
    O_BINARY_ = 0x8000,
};

// What a descriptor adds to its KERNEL32 handle. The translation of line ends and the move to the
// end before a write are decided here, per descriptor.
struct Fd {
    uint32_t handle;
    bool text, append;
};
// The table is built on first use with the three standard descriptors in it. A map keeps its
// entries in place, so an Fd pointer stays good while others are added or removed, until its own
// entry is erased.
std::map<int, Fd> &fds() {
    static std::map<int, Fd> table = {
        {0, {STD_INPUT, true, false}}, {1, {STD_OUTPUT, true, false}}, {2, {STD_ERROR, true, false}}};
    return table;
}
Fd *fd_of(int fd) {
    auto it = fds().find(fd);
    if (it == fds().end())
        return fail_errno(M_EBADF), nullptr;
    return &it->second;
}
// The lowest free descriptor, as msvcrt gives them.
int add_fd(uint32_t handle, bool text, bool append) {
    // The search starts at 3, so a closed standard descriptor is not given out again. With 3, 4
    // and 6 in use the result is 5; the highest one possible is 2047.
    int fd = 3;
    while (fds().count(fd))
        ++fd;
    if (fd >= 2048)
        return fail_errno(M_EMFILE);
    fds()[fd] = {handle, text, append};
    return fd;
}

int open_path(const Caller &c, const std::string &path, int flags) {
    const uint32_t READ = 0x80000000, WRITE = 0x40000000;
    int rw = flags & 3;
    uint32_t access = rw == O_RDONLY_ ? READ : rw == O_WRONLY_ ? WRITE : READ | WRITE;
    // CreateFile's disposition. With O_CREAT_, O_EXCL_ wins over O_TRUNC_; without O_CREAT_,
    // O_EXCL_ has no effect. So fopen's "w" (create and truncate) gives 2, "a" (create only) gives
    // 4, and "r" gives 3, which fails if there is no such file.
    uint32_t disposition = (flags & O_CREAT_)   ? ((flags & O_EXCL_)    ? 1
                                                   : (flags & O_TRUNC_) ? 2
                                                                        : 4)
                           : (flags & O_TRUNC_) ? 5
                                                : 3;
    uint32_t h = create_file(c, path, access, disposition, 0);
    if (h == INVALID_HANDLE)
        return fail_last_error();
    // Text is the default: only O_BINARY_ turns it off, and O_TEXT_ is not looked at.
    return add_fd(h, !(flags & O_BINARY_), flags & O_APPEND_);
}

// The permission argument that may follow O_CREAT_ is accepted but not read.
int CRTAPI _open(const char *path, int flags, ...) { return open_path(CALLER("_open"), utf8_of_ansi(path), flags); }

int CRTAPI _close(int fd) {
    Fd *f = fd_of(fd);
    if (!f)
        return -1;
    // Closing 0, 1 or 2 only forgets the descriptor; the standard handle itself stays open for
    // KERNEL32's users.
    if (fd > 2)
        close_handle(f->handle);
    fds().erase(fd);
    return 0;
}

// Text mode reads CR LF as LF and stops at Ctrl-Z; the host's standard
// streams are written as they are, so that the transcript gets no CRs.
int CRTAPI _read(int fd, void *buffer, unsigned size) {
    Fd *f = fd_of(fd);
    if (!f)
        return -1;
    uint32_t n;
    if (!read_file(f->handle, buffer, size, &n))
        return fail_last_error();
    // Binary data goes back as it was read, and a count of zero is the end of the file in either
    // mode.
    if (!f->text || !n)
        return int(n);
    // The text is translated in place. out never passes i, so a write cannot overrun bytes that
    // are still to be looked at.
    char *b = (char *)buffer;
    uint32_t out = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (b[i] == 0x1a) { // the end of a text file: read again from here, to end again
            // Moves the file back onto the Ctrl-Z itself. With n = 10 and Ctrl-Z at i = 4 it goes
            // back 6 bytes and returns what came before; the next read meets Ctrl-Z first and
            // returns 0.
            seek_file(f->handle, -int64_t(n - i), SEEK_CUR);
            break;
        }
        if (b[i] == '\r') {
            char next;
            uint32_t got = 0;
            // Inside the buffer a CR before LF is just skipped, and the next round copies the LF.
            // A CR in the last place needs one more byte from the file to decide. When fgetc_
            // reads one byte of CR LF, it gets the CR, this fetches the LF, and the caller sees a
            // single LF with the file two bytes further on.
            if (i + 1 < n) {
                if (b[i + 1] == '\n')
                    continue;
            } else if (read_file(f->handle, &next, 1, &got) && got) {
                if (next == '\n') {
                    b[out++] = '\n';
                    break;
                }
                // The byte after a lone CR belongs to the next read, so it is given back, and the
                // CR is kept as an ordinary character.
                seek_file(f->handle, -1, SEEK_CUR);
            }
        }
        b[out++] = b[i];
    }
    return int(out);
}

int CRTAPI _write(int fd, const void *buffer, unsigned size) {
    Fd *f = fd_of(fd);
    if (!f)
        return -1;
    // Done before each write, so an earlier seek cannot make an appending descriptor write
    // anywhere but at the end.
    if (f->append)
        seek_file(f->handle, 0, SEEK_END);
    uint32_t done;
    if (!f->text || fd <= 2) {
        if (!write_file(f->handle, buffer, size, &done))
            return fail_last_error();
        return int(done);
    }
    // Every LF gets a CR before it, even one that already has one. "a\nb\n" is 4 bytes from the
    // caller and 6 in the file.
    std::string text;
    for (unsigned i = 0; i < size; ++i) {
        if (((const char *)buffer)[i] == '\n')
            text += '\r';
        text += ((const char *)buffer)[i];
    }
    if (!write_file(f->handle, text.data(), uint32_t(text.size()), &done))
        return fail_last_error();
    // The caller's count, not the longer one written: fwrite_ divides it by the item size and
    // compares it with what was asked for.
    return int(size);
}

int64_t CRTAPI _lseeki64(int fd, int64_t offset, int whence) {
    Fd *f = fd_of(fd);
    if (!f)
        return -1;
    // The three values allowed are SEEK_SET, SEEK_CUR and SEEK_END, which are 0, 1 and 2.
    if (whence < 0 || whence > 2)
        return fail_errno(M_EINVAL);
    int64_t at = seek_file(f->handle, offset, whence);
    return at < 0 ? fail_errno(M_EINVAL) : at;
}
long CRTAPI _lseek(int fd, long offset, int whence) { return long(_lseeki64(fd, offset, whence)); }
int64_t CRTAPI _telli64(int fd) { return _lseeki64(fd, 0, SEEK_CUR); }

// ---- FILE streams

// msvcrt's FILE; _iob[0..2] are stdin, stdout and stderr.
struct MsFile {
    // The code here uses only flag and file. The buffer members keep their zeros because nothing
    // is buffered, but they have to stay: programs built for msvcrt index _iob by this size of 32
    // bytes.
    char *ptr;
    int cnt;
    char *base;
    int flag;
    int file;
    int charbuf;
    int bufsiz;
    char *tmpfname;
};
static_assert(sizeof(MsFile) == 32, "msvcrt FILE");
enum { IOREAD = 1, IOWRT = 2, IOEOF = 0x10, IOERR = 0x20, IORW = 0x80 };
// Only the first three slots are set up and entered in streams(). New streams are allocated
// instead, and fclose_ uses the bounds of this array to tell the two kinds apart.
MsFile iob[20] = {{nullptr, 0, nullptr, IOREAD, 0, 0, 0, nullptr},
                  {nullptr, 0, nullptr, IOWRT, 1, 0, 0, nullptr},
                  {nullptr, 0, nullptr, IOWRT, 2, 0, 0, nullptr}};

struct Stream {
    std::string back; // ungetc's characters, the next one last
};
// This table, not the FILE, says which streams are open. stream_of compares the pointer without
// reading through it, so a closed or foreign FILE gives EBADF.
std::map<MsFile *, Stream> &streams() {
    static std::map<MsFile *, Stream> table = {{&iob[0], {}}, {&iob[1], {}}, {&iob[2], {}}};
    return table;
}
Stream *stream_of(MsFile *f) {
    auto it = streams().find(f);
    if (it == streams().end())
        return fail_errno(M_EBADF), nullptr;
    return &it->second;
}

// The mode of fopen: r, w or a, then + and b or t in any order.
bool open_flags(const char *mode, int *flags, int *stream_flag) {
    int rw;
    switch (mode[0]) {
    case 'r': rw = O_RDONLY_, *stream_flag = IOREAD; break;
    case 'w': rw = O_WRONLY_ | O_CREAT_ | O_TRUNC_, *stream_flag = IOWRT; break;
    case 'a': rw = O_WRONLY_ | O_CREAT_ | O_APPEND_, *stream_flag = IOWRT; break;
    default: return false;
    }
    int mode_bits = 0;
    // A comma ends the mode letters; what follows it, such as msvcrt's ccs= option, is ignored. So
    // are unknown letters before it.
    for (const char *m = mode + 1; *m && *m != ','; ++m) {
        if (*m == '+') {
            // Only the access bits are replaced; create, truncate and append stay. "w+" goes from
            // 0x301 to 0x302, while "r+" is plain 2 and still needs an existing file.
            rw = (rw & ~3) | O_RDWR_;
            *stream_flag = IORW;
        } else if (*m == 'b') {
            mode_bits = O_BINARY_;
        } else if (*m == 't') {
            mode_bits = O_TEXT_;
        }
    }
    *flags = rw | mode_bits;
    return true;
}

// A stream outside _iob is msvcrt's _FILEX: the FILE, then the critical
// section that mingw's _lock_file enters for it (all zero: free).
struct FileX {
    // Must stay the first member: the game holds a pointer to it, and fclose_ casts that pointer
    // back to FileX to delete it.
    MsFile file;
    uint8_t lock[24];
};

// The parentheses in new FileX() zero the whole object, the lock included. The stream owns the
// descriptor from here on, and fclose_ releases both.
MsFile *stream_on(int fd, int stream_flag) {
    MsFile *f = &(new FileX())->file;
    f->file = fd;
    f->flag = stream_flag;
    streams()[f] = {};
    return f;
}

MsFile *open_stream(const Caller &c, const std::string &path, const char *mode) {
    int flags, stream_flag;
    if (!mode || !open_flags(mode, &flags, &stream_flag))
        return fail_errno(M_EINVAL), nullptr;
    // The mode has been checked by now, so a bad one cannot create or truncate a file.
    int fd = open_path(c, path, flags);
    return fd < 0 ? nullptr : stream_on(fd, stream_flag);
}
MsFile *CRTAPI fopen_(const char *path, const char *mode) {
    return open_stream(CALLER("fopen"), utf8_of_ansi(path), mode);
}
MsFile *CRTAPI _wfopen(const WCHAR *path, const WCHAR *mode) {
    // A null mode is passed on as null, not as "", and open_stream answers it with EINVAL.
    std::string m = mode ? utf8_of_wide(mode) : "";
    return open_stream(CALLER("_wfopen"), utf8_of_wide(path), mode ? m.c_str() : nullptr);
}
MsFile *CRTAPI _fdopen(int fd, const char *mode) {
    int flags, stream_flag;
    if (!fd_of(fd))
        return nullptr;
    if (!mode || !open_flags(mode, &flags, &stream_flag))
        return fail_errno(M_EINVAL), nullptr;
    // The mode only sets the stream's flag. The descriptor keeps the text and append settings it
    // was opened with.
    return stream_on(fd, stream_flag);
}
int CRTAPI fclose_(MsFile *f) {
    if (!stream_of(f))
        return EOF;
    // The stream is forgotten and freed even if closing the descriptor fails; only the result
    // tells of the failure.
    int r = _close(f->file);
    streams().erase(f);
    if (f < iob || f >= iob + 20)
        delete (FileX *)f;
    return r < 0 ? EOF : 0;
}

int CRTAPI fgetc_(MsFile *f) {
    Stream *s = stream_of(f);
    if (!s)
        return EOF;
    // Characters put back come before the file, last one first. They are returned as unsigned
    // char, so a byte 0xff is 255 and not EOF.
    if (!s->back.empty()) {
        unsigned char c = (unsigned char)s->back.back();
        s->back.pop_back();
        return c;
    }
    unsigned char c;
    int n = _read(f->file, &c, 1);
    if (n == 1)
        return c;
    f->flag |= n == 0 ? IOEOF : IOERR;
    return EOF;
}
int CRTAPI ungetc_(int c, MsFile *f) {
    Stream *s = stream_of(f);
    if (!s || c == EOF)
        return EOF;
    // There is no limit on how many characters can be put back. The file's position does not move,
    // so seek_stream and _ftelli64 have to allow for them.
    s->back += char(c);
    f->flag &= ~IOEOF;
    return (unsigned char)c;
}
size_t CRTAPI fread_(void *buffer, size_t size, size_t count, MsFile *f) {
    Stream *s = stream_of(f);
    size_t want = size * count, got = 0;
    if (!s || !want)
        return 0;
    for (char *b = (char *)buffer; got < want && !s->back.empty(); s->back.pop_back())
        b[got++] = s->back.back();
    // One _read can return less than asked for before the end, as text mode drops CRs, so this
    // goes on until the request is filled or a read gives nothing.
    while (got < want) {
        int n = _read(f->file, (char *)buffer + got, unsigned(want - got));
        if (n <= 0) {
            f->flag |= n == 0 ? IOEOF : IOERR;
            break;
        }
        got += size_t(n);
    }
    // Only whole items count: 10 bytes read with size 4 give 2, though all 10 are in the buffer.
    // size cannot be zero here, since want would have been zero too.
    return got / size;
}
char *CRTAPI fgets_(char *buffer, int size, MsFile *f) {
    if (size <= 0)
        return nullptr;
    int n = 0;
    // One place is kept for the terminator. With size 1 nothing is read, and the result is an
    // empty string, not null.
    while (n < size - 1) {
        int c = fgetc_(f);
        if (c == EOF)
            break;
        buffer[n++] = char(c);
        if (c == '\n')
            break;
    }
    // At the end of the file nothing was read, and msvcrt leaves the buffer
    // as it was: a loop that keeps the last line it read still has it.
    if (!n && size > 1)
        return nullptr;
    buffer[n] = 0;
    return buffer;
}

size_t CRTAPI fwrite_(const void *buffer, size_t size, size_t count, MsFile *f) {
    // Leaving on a zero size also protects the division at the end.
    if (!stream_of(f) || !size || !count)
        return 0;
    int n = _write(f->file, buffer, unsigned(size * count));
    if (n < 0) {
        f->flag |= IOERR;
        return 0;
    }
    return size_t(n) / size;
}
int CRTAPI fputc_(int c, MsFile *f) {
    char b = char(c);
    return fwrite_(&b, 1, 1, f) == 1 ? (unsigned char)b : EOF;
}
int CRTAPI fputs_(const char *text, MsFile *f) {
    size_t n = strlen(text);
    // An empty string succeeds: fwrite_ returns 0, which equals n.
    return fwrite_(text, 1, n, f) == n ? 0 : EOF;
}
int CRTAPI puts_(const char *text) { return fputs_(text, &iob[1]) == 0 && fputc_('\n', &iob[1]) != EOF ? 0 : EOF; }

int CRTAPI vfprintf_(MsFile *f, const char *format, va_list args) {
    std::string text;
    // The whole text is formatted before any of it is written, so a format that fails leaves the
    // file untouched.
    if (!crt_vformat(&text, format, args))
        return -1;
    return fwrite_(text.data(), 1, text.size(), f) == text.size() ? int(text.size()) : -1;
}
int CRTAPI fprintf_(MsFile *f, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = vfprintf_(f, format, args);
    va_end(args);
    return n;
}

int seek_stream(MsFile *f, int64_t offset, int whence) {
    Stream *s = stream_of(f);
    if (!s)
        return -1;
    // The descriptor stands after the characters that were put back, while the caller counts from
    // before them. After reading 10 bytes and one ungetc, fseek by 5 from the current position
    // must reach 14, so the descriptor moves by 4.
    if (whence == SEEK_CUR)
        offset -= int64_t(s->back.size());
    s->back.clear();
    if (_lseeki64(f->file, offset, whence) < 0)
        return -1;
    f->flag &= ~IOEOF;
    return 0;
}
int CRTAPI fseek_(MsFile *f, long offset, int whence) { return seek_stream(f, offset, whence); }
int64_t CRTAPI _ftelli64(MsFile *f) {
    Stream *s = stream_of(f);
    if (!s)
        return -1;
    int64_t at = _telli64(f->file);
    // The same correction as in seek_stream: 10 bytes read and one put back is position 9.
    return at < 0 ? at : at - int64_t(s->back.size());
}
long CRTAPI ftell_(MsFile *f) { return long(_ftelli64(f)); }
// Unlike fseek_, this clears the error mark as well as the end mark.
void CRTAPI rewind_(MsFile *f) {
    seek_stream(f, 0, SEEK_SET);
    f->flag &= ~IOERR;
}
// The result is the flag bit itself, 0x10 here and 0x20 in ferror_, not 1.
int CRTAPI feof_(MsFile *f) { return stream_of(f) ? f->flag & IOEOF : 0; }
int CRTAPI ferror_(MsFile *f) { return stream_of(f) ? f->flag & IOERR : 0; }
void CRTAPI clearerr_(MsFile *f) {
    if (stream_of(f))
        f->flag &= ~(IOEOF | IOERR);
}
int CRTAPI fflush_(MsFile *f) {
    if (f && !stream_of(f))
        return EOF;
    // The streams hold no data of their own, so whichever one is named, or null for all, what is
    // left to flush is the host's own output.
    fflush(stdout);
    fflush(stderr);
    return 0;
}
// The buffer and its size are ignored, as streams stay unbuffered.
int CRTAPI setvbuf_(MsFile *f, char *, int mode, size_t) { return stream_of(f) && mode >= 0 && mode <= 4 ? 0 : -1; }
int CRTAPI _fileno(MsFile *f) { return stream_of(f) ? f->file : -1; }

// ---- names: stat, access, remove, rename, directories

struct Stat64 {
    uint32_t dev;
    uint16_t ino, mode;
    int16_t nlink, uid, gid;
    uint32_t rdev;
    uint32_t pad; // msvcrt aligns its 64-bit members to 8 bytes
    int64_t size, atime, mtime, ctime;
};
// rdev ends at byte 20. The explicit pad puts size at 24 whether the compiler aligns 64-bit
// members to 4 bytes or to 8, and four of them then end at 56.
static_assert(sizeof(Stat64) == 56 && offsetof(Stat64, size) == 24, "msvcrt struct _stat64");
struct Stat32 {
    uint32_t dev;
    uint16_t ino, mode;
    int16_t nlink, uid, gid;
    uint32_t rdev;
    int32_t size, atime, mtime, ctime;
};
static_assert(sizeof(Stat32) == 36, "msvcrt struct _stat32");

bool stat_host(const std::string &host, Stat64 *out) {
    struct stat st;
    if (stat(host.c_str(), &st) != 0)
        return false;
    // Reading is always allowed, writing follows the owner's bit on the host, and only directories
    // get the execute bit. A writable file is 0600, which repeated becomes 0666; a read-only one
    // is 0444 and a writable directory 0777.
    bool dir = S_ISDIR(st.st_mode);
    // msvcrt repeats the owner's bits for group and others.
    uint16_t rwx = 0400 | ((st.st_mode & S_IWUSR) ? 0200 : 0) | (dir ? 0100 : 0);
    *out = {2,           0,           uint16_t((dir ? 0x4000 : 0x8000) | rwx | rwx >> 3 | rwx >> 6),
            1,           0,           0,
            2,           0,           dir ? 0 : int64_t(st.st_size),
            st.st_atime, st.st_mtime, st.st_ctime};
    return true;
}
int stat_path(const Caller &c, const std::string &path, Stat64 *out) {
    std::string host;
    // Folders above the game's are answered without asking the host: read-only directories with
    // all times zero.
    if (above_game_directory(path)) {
        *out = {2, 0, 0x4000 | 0555, 1, 0, 0, 2, 0, 0, 0, 0, 0};
        return 0;
    }
    if (!map_path(c, path, &host, PathUse::LOOK))
        return fail_last_error();
    return stat_host(host, out) ? 0 : fail_errno(M_ENOENT);
}
int stat_fd(int fd, Stat64 *out) {
    Fd *f = fd_of(fd);
    if (!f)
        return -1;
    std::shared_ptr<File> file = object_as<File>(f->handle);
    if (!file) { // a standard stream: a character device
        *out = {uint32_t(fd), 0, 0x2000 | 0666, 1, 0, 0, uint32_t(fd), 0, 0, 0, 0, 0};
        return 0;
    }
    // Looked up by the file's path and not through the open handle, so a file whose name has gone
    // since it was opened gives EBADF.
    return stat_host(file->host_path, out) ? 0 : fail_errno(M_EBADF);
}
void narrow_stat(const Stat64 &w, Stat32 *n) {
    *n = {w.dev,  w.ino,           w.mode,           w.nlink,          w.uid,           w.gid,
          w.rdev, int32_t(w.size), int32_t(w.atime), int32_t(w.mtime), int32_t(w.ctime)};
}
int CRTAPI _stat64(const char *path, Stat64 *out) { return stat_path(CALLER("_stat64"), utf8_of_ansi(path), out); }
// What std::filesystem asks of a path (libstdc++ on mingw stats wide names).
int CRTAPI _wstat64(const WCHAR *path, Stat64 *out) { return stat_path(CALLER("_wstat64"), utf8_of_wide(path), out); }
int CRTAPI _fstat64(int fd, Stat64 *out) { return stat_fd(fd, out); }
int CRTAPI _stat(const char *path, Stat32 *out) {
    Stat64 s;
    int r = stat_path(CALLER("_stat"), utf8_of_ansi(path), &s);
    if (!r)
        narrow_stat(s, out);
    return r;
}

// Mode 2 asks for writing, 4 for reading, 6 both, 0 existence.
int access_path(const Caller &c, const std::string &path, int mode) {
    Stat64 s;
    if (stat_path(c, path, &s))
        return -1;
    // stat_path marks everything it finds as readable, so modes 0 and 4 succeed for anything that
    // exists and only writing needs a test.
    return (mode & 2) && !(s.mode & 0200) ? fail_errno(M_EACCES) : 0;
}
int CRTAPI _access(const char *path, int mode) { return access_path(CALLER("_access"), utf8_of_ansi(path), mode); }

int unlink_path(const Caller &c, const std::string &path) {
    std::string host;
    struct stat st;
    if (!map_path(c, path, &host))
        return fail_last_error();
    if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail_errno(M_EACCES);
    // The host's unlink goes by the folder's permissions, not the file's, so a read-only file has
    // to be refused here, as Windows refuses it.
    if (read_only_file(host))
        return fail_errno(M_EACCES);
    return unlink(host.c_str()) == 0 ? 0 : fail_errno(errno_of_error(error_of_errno(errno)));
}
int CRTAPI remove_(const char *path) { return unlink_path(CALLER("remove"), utf8_of_ansi(path)); }
int CRTAPI _unlink(const char *path) { return unlink_path(CALLER("_unlink"), utf8_of_ansi(path)); }

// msvcrt's rename does not replace an existing file.
int rename_path(const Caller &c, const std::string &from, const std::string &to) {
    std::string a, b;
    struct stat st;
    if (!map_path(c, from, &a) || !map_path(c, to, &b))
        return fail_last_error();
    // The host's rename would silently replace the target, so it must be looked for first.
    if (stat(b.c_str(), &st) == 0)
        return fail_errno(M_EACCES);
    return rename(a.c_str(), b.c_str()) == 0 ? 0 : fail_errno(errno_of_error(error_of_errno(errno)));
}
int CRTAPI rename_(const char *from, const char *to) {
    return rename_path(CALLER("rename"), utf8_of_ansi(from), utf8_of_ansi(to));
}

int mkdir_path(const Caller &c, const std::string &path) {
    std::string host;
    if (!map_path(c, path, &host))
        return fail_last_error();
    // The host's mkdir makes only the last part of a path, so the game's directory has to be there
    // first.
    make_game_directory();
    return mkdir(host.c_str(), 0777) == 0 ? 0 : fail_errno(errno_of_error(error_of_errno(errno)));
}
int CRTAPI _mkdir(const char *path) { return mkdir_path(CALLER("_mkdir"), utf8_of_ansi(path)); }
int CRTAPI _wmkdir(const WCHAR *path) { return mkdir_path(CALLER("_wmkdir"), utf8_of_wide(path)); }
int rmdir_path(const Caller &c, const std::string &path) {
    std::string host;
    if (!map_path(c, path, &host))
        return fail_last_error();
    return rmdir(host.c_str()) == 0 ? 0 : fail_errno(errno_of_error(error_of_errno(errno)));
}
int CRTAPI _rmdir(const char *path) { return rmdir_path(CALLER("_rmdir"), utf8_of_ansi(path)); }
int CRTAPI _wrmdir(const WCHAR *path) { return rmdir_path(CALLER("_wrmdir"), utf8_of_wide(path)); }

// _getcwd and _fullpath allocate with malloc when given no buffer.
template <class Char> Char *path_out(const std::basic_string<Char> &text, Char *buffer, size_t size) {
    if (!buffer) {
        // With no buffer, size is a minimum: a text of 7 characters gets 8 places when size is 0
        // and 260 when size is 260. Sizes count characters, hence the factor in malloc.
        size = text.size() + 1 > size ? text.size() + 1 : size;
        buffer = (Char *)crt_given(malloc(size * sizeof(Char)));
    } else if (text.size() + 1 > size) {
        return fail_errno(34), nullptr; // ERANGE
    }
    memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
    return buffer;
}
char *CRTAPI _getcwd(char *buffer, int size) {
    return path_out(ansi_of_utf8(current_directory()), buffer, size_t(size));
}
// The path made absolute and normalised, as GetFullPathName makes it.
WCHAR *CRTAPI _wfullpath(WCHAR *buffer, const WCHAR *path, size_t size) {
    std::u16string full = wide_of_utf8(full_path(utf8_of_wide(path)));
    // Without a buffer the caller's size is dropped, so the allocation is just long enough for the
    // path and its terminator.
    return (WCHAR *)path_out(full, (char16_t *)buffer, buffer ? size : 0);
}
WCHAR *CRTAPI _wgetcwd(WCHAR *buffer, int size) {
    std::u16string cwd = wide_of_utf8(current_directory());
    return (WCHAR *)path_out(cwd, (char16_t *)buffer, size_t(size));
}

// ---- _findfirst and _findnext (32-bit times and sizes)

struct CrtSearch : Object {
    // The whole listing is taken by find_first, so files made or removed later do not disturb a
    // search under way. next is the index of the entry that find_next gives out.
    std::vector<FoundFile> entries;
    size_t next = 0;
};
template <class Char> struct FindData32 {
    uint32_t attrib;
    int32_t created, accessed, written;
    uint32_t size;
    Char name[260];
};
static_assert(sizeof(FindData32<char>) == 280 && sizeof(FindData32<WCHAR>) == 540, "msvcrt _finddata32_t");

void fill(const FoundFile &f, FindData32<char> *d) {
    // File times count 100 ns steps from 1601; 11644473600 is the number of seconds from then to
    // 1970. A written value of 116444736000000000 becomes 0. The one time known serves for all
    // three fields.
    int32_t t = int32_t(int64_t(f.written / 10000000) - 11644473600ll);
    *d = {f.directory ? 0x10u : 0x20u, t, t, t, uint32_t(f.size), {}};
    // Cut to 259 characters so that the terminator still fits into name.
    std::string name = ansi_of_utf8(f.name).substr(0, 259);
    memcpy(d->name, name.c_str(), name.size() + 1);
}
void fill(const FoundFile &f, FindData32<WCHAR> *d) {
    int32_t t = int32_t(int64_t(f.written / 10000000) - 11644473600ll);
    *d = {f.directory ? 0x10u : 0x20u, t, t, t, uint32_t(f.size), {}};
    std::u16string name = wide_of_utf8(f.name).substr(0, 259);
    memcpy(d->name, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
}
template <class Char> intptr_t find_first(const Caller &c, const std::string &pattern, FindData32<Char> *d) {
    auto s = std::make_shared<CrtSearch>();
    if (!find_files(c, pattern, &s->entries))
        return fail_errno(M_ENOENT);
    // Relies on find_files returning true only when it found at least one entry.
    fill(s->entries[0], d);
    s->next = 1;
    // The search lives in the same handle table as KERNEL32's objects, which keeps it alive until
    // _findclose.
    return intptr_t(add_handle(s));
}
template <class Char> int find_next(intptr_t h, FindData32<Char> *d) {
    // object_as also checks the kind of object, so a handle of something else, such as a file,
    // gives EINVAL here.
    std::shared_ptr<CrtSearch> s = object_as<CrtSearch>(uint32_t(h));
    if (!s)
        return fail_errno(M_EINVAL);
    // msvcrt's FindNextFile leaves its last error behind, which mingw's
    // readdir reads to tell the end of a folder from a failure.
    if (s->next == s->entries.size())
        return set_last_error(ERROR_NO_MORE_FILES), fail_errno(M_ENOENT);
    fill(s->entries[s->next++], d);
    return 0;
}
intptr_t CRTAPI _findfirst(const char *pattern, FindData32<char> *d) {
    return find_first(CALLER("_findfirst"), utf8_of_ansi(pattern), d);
}
int CRTAPI _findnext(intptr_t h, FindData32<char> *d) { return find_next(h, d); }
// What mingw's wide directory streams, and so std::filesystem, list with.
intptr_t CRTAPI _wfindfirst(const WCHAR *pattern, FindData32<WCHAR> *d) {
    return find_first(CALLER("_wfindfirst"), utf8_of_wide(pattern), d);
}
int CRTAPI _wfindnext(intptr_t h, FindData32<WCHAR> *d) { return find_next(h, d); }
int CRTAPI _findclose(intptr_t h) {
    // Checked first so that _findclose cannot close a handle that belongs to a file or another
    // object.
    if (!object_as<CrtSearch>(uint32_t(h)))
        return fail_errno(M_EINVAL);
    close_handle(uint32_t(h));
    return 0;
}

} // namespace

#define E(name) \
    { #name, (const void *)&name }
// For functions whose plain name would clash with the host's: the game sees fopen, the code behind
// it is fopen_.
#define E_(name) \
    { #name, (const void *)&name##_ }

// The names under which the game's imports find these functions; a new function has to be listed
// here as well. _iob is data, so its entry is the address of the array, and getc and putc share
// the code of fgetc and fputc.
std::vector<Export> crt_io_exports() {
    return {
        {"_iob", iob},
        E(_open),
        E(_close),
        E(_read),
        E(_write),
        E(_lseek),
        E(_lseeki64),
        E_(fopen),
        E(_wfopen),
        E(_fdopen),
        E_(fclose),
        E_(fgetc),
        {"getc", (const void *)&fgetc_},
        E_(ungetc),
        E_(fread),
        E_(fgets),
        E_(fwrite),
        E_(fputc),
        {"putc", (const void *)&fputc_},
        E_(fputs),
        E_(puts),
        E_(vfprintf),
        E_(fprintf),
        E_(fseek),
        E_(ftell),
        E_(rewind),
        E_(feof),
        E_(ferror),
        E_(clearerr),
        E_(fflush),
        E_(setvbuf),
        E(_fileno),
        E(_stat64),
        E(_wstat64),
        E(_fstat64),
        E(_stat),
        E(_access),
        E_(remove),
        E(_unlink),
        E_(rename),
        E(_mkdir),
        E(_wmkdir),
        E(_rmdir),
        E(_wrmdir),
        E(_wgetcwd),
        E(_wfullpath),
        E(_wfindfirst),
        E(_wfindnext),
        E(_getcwd),
        E(_findfirst),
        E(_findnext),
        E(_findclose),
    };
}

} // namespace pe
