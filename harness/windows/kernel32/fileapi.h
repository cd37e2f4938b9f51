// Open files and directory listings (files.cpp), shared with msvcrt's file
// functions.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>
#include "windows/handles.h"
#include "windows/notices.h"

namespace pe {

// An open file or directory.
struct File : Object {
    int fd = -1;
    std::string host_path;
    bool directory = false, delete_on_close = false, append = false;
    bool reads = false, writes = false; // the access it was opened for
    uint32_t share = 0;                 // FILE_SHARE_READ 1, FILE_SHARE_WRITE 2
    ~File();
};
enum : uint32_t { FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2 };
// Whether the host file may be opened for reading and/or writing with the
// share mode `share` while the handles open on it stay as they are: each
// side must share what the other asks for.  Otherwise the last error is
// ERROR_SHARING_VIOLATION.
bool sharing_allows(const std::string &host, bool read, bool write, uint32_t share);
// A file on the host that Windows would call read-only: it exists, is no
// directory, and lacks the owner's write bit (what SetFileAttributes clears).
// Writes to it are refused even where the host would let them through, as
// it does for root.
bool read_only_file(const std::string &host);
// A file on the host that is neither a folder nor a named pipe, device or
// socket (which a game's folder on Windows never holds).
bool plain_file(const std::string &host);
// CreateFile's core: the handle, or INVALID_HANDLE with the last error set.
uint32_t create_file(const Caller &caller, const std::string &path, uint32_t access, uint32_t disposition,
                     uint32_t flags, uint32_t share = FILE_SHARE_READ | FILE_SHARE_WRITE);
// Reads and writes a file handle, or the standard handles (standard input is
// empty; output goes to the host's stdout and stderr).
bool read_file(uint32_t handle, void *buffer, uint32_t size, uint32_t *done);
bool write_file(uint32_t handle, const void *buffer, uint32_t size, uint32_t *done);
// Moves the file pointer (whence as SEEK_SET/CUR/END); -1 with the last error set.
int64_t seek_file(uint32_t handle, int64_t offset, int whence);

// A directory listing in the order Windows gives on NTFS (case-insensitive).
struct FoundFile {
    std::string name; // UTF-8
    bool directory;
    uint64_t size;
    uint64_t written; // FILETIME
};
// The entries of a pattern's directory that match its last component; false
// with the last error set when the pattern is refused or matches nothing.
bool find_files(const Caller &caller, const std::string &pattern, std::vector<FoundFile> *found);
uint64_t filetime_of_unix(int64_t seconds, long nanoseconds);

} // namespace pe
