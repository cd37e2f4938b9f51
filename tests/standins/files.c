/* Files: CreateFile and the handle calls, attributes, folders, moves and
 * copies, searches and paths, as a patch keeps its own files beside the
 * game's.  The game's folder holds the host's seed files (run_fixture.cpp). */
#include <string.h>
#include <windows.h>
#include "fixture.h"

/* Checks the Win32 file calls as a program in C:\Game sees them: results, last-error codes and
   what ends up on disk. run_checks calls the groups in a fixed order, and they share one folder,
   so files left by one group are there for the next. Where contents or sizes matter, many checks
   read the file back through fixture_host->host_file, which looks at it from the host's side and
   returns its size. open_file fixes the sharing and flags, so that calls differ just in name,
   access and disposition. */
static HANDLE open_file(const char *name, DWORD access, DWORD disposition) {
    return CreateFileA(name, access, FILE_SHARE_READ, NULL, disposition, FILE_ATTRIBUTE_NORMAL, NULL);
}

static void check_create_and_write(void) {
    char bytes[16];
    DWORD done = 0;
    HANDLE h = open_file("out.txt", GENERIC_WRITE, CREATE_ALWAYS);
    CHECK(h != INVALID_HANDLE_VALUE);
    /* CREATE_ALWAYS reports through the last error even when it succeeds: 0 for a new file,
       ERROR_ALREADY_EXISTS for one it replaced. A nonzero code is therefore no failure while the
       handle is valid. */
    CHECK_EQ(GetLastError(), 0); /* a new file */
    CHECK(WriteFile(h, "hello", 5, &done, NULL));
    CHECK_EQ(done, 5);
    CHECK(FlushFileBuffers(h));
    CHECK_EQ(GetFileType(h), FILE_TYPE_DISK);
    CHECK(CloseHandle(h));
    CHECK_EQ(fixture_host->host_file("out.txt", bytes, sizeof bytes), 5);
    CHECK(memcmp(bytes, "hello", 5) == 0);

    h = open_file("out.txt", GENERIC_WRITE, CREATE_ALWAYS);
    CHECK_EQ(GetLastError(), ERROR_ALREADY_EXISTS); /* and truncated */
    CloseHandle(h);
    /* Size 0 on the host shows that the five bytes went when the file was opened, without any
       write. */
    CHECK_EQ(fixture_host->host_file("out.txt", bytes, sizeof bytes), 0);
    h = open_file("out.txt", GENERIC_WRITE, OPEN_ALWAYS);
    CHECK_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(h);

    /* CREATE_NEW refuses an existing file and gives ERROR_FILE_EXISTS, a different code from the
       ERROR_ALREADY_EXISTS of the successful opens above. */
    CHECK(open_file("out.txt", GENERIC_WRITE, CREATE_NEW) == INVALID_HANDLE_VALUE);
    CHECK_EQ(GetLastError(), ERROR_FILE_EXISTS);
    CHECK(open_file("missing.txt", GENERIC_READ, OPEN_EXISTING) == INVALID_HANDLE_VALUE);
    CHECK_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    /* A missing folder on the way gives ERROR_PATH_NOT_FOUND, where a missing file in an existing
       folder gives ERROR_FILE_NOT_FOUND. */
    CHECK(open_file("nofolder\\x.txt", GENERIC_WRITE, CREATE_ALWAYS) == INVALID_HANDLE_VALUE);
    CHECK_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    /* h was closed above, and the opens since then failed, so no new handle can have taken over
       its value. */
    CHECK(!CloseHandle(h));
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

static void check_read_and_seek(void) {
    char buf[64];
    /* high starts at 1 so that the check for 0 proves GetFileSize wrote it. */
    DWORD done = 0, high = 1;
    LARGE_INTEGER size, to, at;
    BY_HANDLE_FILE_INFORMATION info;
    FILETIME written;
    HANDLE h = open_file("lines.txt", GENERIC_READ, OPEN_EXISTING);
    CHECK(h != INVALID_HANDLE_VALUE);
    CHECK_EQ(GetFileSize(h, &high), 36);
    CHECK_EQ(high, 0);
    CHECK(GetFileSizeEx(h, &size) && size.QuadPart == 36);
    CHECK(ReadFile(h, buf, 12, &done, NULL));
    CHECK_EQ(done, 12);
    CHECK(memcmp(buf, "first line\r\n", 12) == 0); /* no text mode here */
    /* Offset 6 is just past "first ", so the next four bytes are "line". */
    CHECK_EQ(SetFilePointer(h, 6, NULL, FILE_BEGIN), 6);
    CHECK(ReadFile(h, buf, 4, &done, NULL) && done == 4 && memcmp(buf, "line", 4) == 0);
    /* Four bytes before the end of 36 is 32, which leaves exactly four for a read that asks for
       64. */
    CHECK_EQ(SetFilePointer(h, -4, NULL, FILE_END), 32);
    CHECK(ReadFile(h, buf, sizeof buf, &done, NULL));
    CHECK_EQ(done, 4); /* short read at the end */
    CHECK(ReadFile(h, buf, sizeof buf, &done, NULL));
    CHECK_EQ(done, 0); /* end of file: success, nothing read */
    /* The position is 36 after the reads, so 100 back would be -64. The last error is checked too,
       because INVALID_SET_FILE_POINTER can also be the low half of a valid position. */
    CHECK_EQ(SetFilePointer(h, -100, NULL, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    CHECK_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    to.QuadPart = 11;
    CHECK(SetFilePointerEx(h, to, &at, FILE_BEGIN) && at.QuadPart == 11);
    CHECK(!WriteFile(h, "x", 1, &done, NULL)); /* opened for reading only */
    CHECK_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CHECK(GetFileInformationByHandle(h, &info));
    CHECK_EQ(info.nFileSizeLow, 36);
    CHECK_EQ(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0);
    CHECK(GetFileTime(h, NULL, NULL, &written) && written.dwHighDateTime != 0);
    CloseHandle(h);

    h = open_file("out.txt", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    WriteFile(h, "0123456789", 10, &done, NULL);
    /* SetEndOfFile cuts at the file pointer, so moving it back to 4 turns ten bytes into four. The
       file stays on disk for the attribute checks. */
    SetFilePointer(h, 4, NULL, FILE_BEGIN);
    CHECK(SetEndOfFile(h));
    CHECK_EQ(GetFileSize(h, NULL), 4);
    CloseHandle(h);
}

static void check_attributes_and_folders(void) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    CHECK_EQ(GetFileAttributesA("missing.txt"), INVALID_FILE_ATTRIBUTES);
    CHECK_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    CHECK(GetFileAttributesA("data") & FILE_ATTRIBUTE_DIRECTORY);
    CHECK(GetFileAttributesExA("data\\two.dat", GetFileExInfoStandard, &data));
    CHECK_EQ(data.nFileSizeLow, 2);
    CHECK(!GetFileAttributesExA("data\\none.dat", GetFileExInfoStandard, &data));
    CHECK_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    /* A read-only file refuses writes and deletion. */
    CHECK(SetFileAttributesA("out.txt", FILE_ATTRIBUTE_READONLY));
    CHECK(GetFileAttributesA("out.txt") & FILE_ATTRIBUTE_READONLY);
    CHECK(open_file("out.txt", GENERIC_WRITE, OPEN_EXISTING) == INVALID_HANDLE_VALUE);
    CHECK_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CHECK(!DeleteFileA("out.txt"));
    CHECK_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    /* The read-only attribute has to go before the deletion can succeed. */
    CHECK(SetFileAttributesA("out.txt", FILE_ATTRIBUTE_NORMAL));
    CHECK(DeleteFileA("out.txt"));
    CHECK(!DeleteFileA("out.txt"));
    CHECK_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    CHECK(CreateDirectoryA("saves", NULL));
    CHECK(!CreateDirectoryA("saves", NULL));
    CHECK_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    /* CreateDirectory makes the last folder of a path and not its parents; "a" does not exist. */
    CHECK(!CreateDirectoryA("a\\b", NULL));
    CHECK_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    /* "data" still holds the seed files, and RemoveDirectory takes empty folders only, so the
       later groups find them intact. */
    CHECK(!RemoveDirectoryA("data"));
    CHECK_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    CHECK(RemoveDirectoryA("saves"));
}

static void check_moves_and_copies(void) {
    char bytes[8];
    /* TRUE means fail if the target exists, so the first copy succeeds and the second is refused. */
    CHECK(CopyFileA("data\\one.dat", "copy.dat", TRUE));
    CHECK(!CopyFileA("data\\two.dat", "copy.dat", TRUE));
    CHECK_EQ(GetLastError(), ERROR_FILE_EXISTS);
    CHECK(CopyFileA("data\\two.dat", "copy.dat", FALSE));
    /* one.dat has one byte and two.dat two, so the size tells which of them the copy holds. */
    CHECK_EQ(fixture_host->host_file("copy.dat", bytes, sizeof bytes), 2);
    CHECK(!CopyFileA("missing.txt", "x.dat", FALSE));
    CHECK_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    CHECK(MoveFileA("copy.dat", "moved.dat"));
    CHECK_EQ(GetFileAttributesA("copy.dat"), INVALID_FILE_ATTRIBUTES);
    /* The move took copy.dat away, so it is made again, this time with one byte, to have a source
       for a move onto an existing name. */
    CopyFileA("data\\one.dat", "copy.dat", FALSE);
    CHECK(!MoveFileA("copy.dat", "moved.dat"));
    CHECK_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CHECK(MoveFileExA("copy.dat", "moved.dat", MOVEFILE_REPLACE_EXISTING));
    /* One byte shows that the two-byte moved.dat was really replaced. */
    CHECK_EQ(fixture_host->host_file("moved.dat", bytes, sizeof bytes), 1);
    DeleteFileA("moved.dat");
}

static void check_search(void) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA("data\\*.dat", &found);
    CHECK(h != INVALID_HANDLE_VALUE);
    CHECK_STR(found.cFileName, "one.dat");
    CHECK_EQ(found.nFileSizeLow, 1);
    CHECK(FindNextFileA(h, &found));
    CHECK_STR(found.cFileName, "two.dat");
    /* A search that runs out ends with ERROR_NO_MORE_FILES; one that matches nothing fails at
       FindFirstFile with ERROR_FILE_NOT_FOUND. */
    CHECK(!FindNextFileA(h, &found));
    CHECK_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    CHECK(FindClose(h));
    CHECK(FindFirstFileA("data\\*.none", &found) == INVALID_HANDLE_VALUE);
    CHECK_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

static void check_paths(void) {
    char buf[MAX_PATH], *part = NULL;
    /* On success the length leaves out the terminator: "C:\Game" is 7 characters. */
    CHECK_EQ(GetCurrentDirectoryA(sizeof buf, buf), 7);
    CHECK_STR(buf, "C:\\Game");
    CHECK_EQ(GetCurrentDirectoryA(4, buf), 8); /* too small: the size needed, terminator included */
    /* The path is worked out as text: "data\.." cancels itself and x.txt need not exist. The
       result is 8 characters of folder and 5 of name, and part points at the name inside buf. */
    CHECK_EQ(GetFullPathNameA("data\\..\\x.txt", sizeof buf, buf, &part), 13);
    CHECK_STR(buf, "C:\\Game\\x.txt");
    CHECK_STR(part, "x.txt");
    /* Outside the game's folder: refused, and the harness says so. */
    CHECK(open_file("C:\\Windows\\win.ini", GENERIC_READ, OPEN_EXISTING) == INVALID_HANDLE_VALUE);
    /* Eight characters cover "refused|" exactly; what follows in the notice is left open. */
    CHECK(strncmp(fixture_host->last_notice(), "refused|", 8) == 0);
    CHECK(GetStdHandle(STD_OUTPUT_HANDLE) != INVALID_HANDLE_VALUE);
}

/* The loop stops at the first difference or at the end of a. Comparing the characters there also
   catches a string that is a prefix of the other: "ab" against "abc" ends on a terminator against
   'c' and gives 0. */
static int wide_equal(const WCHAR *a, const WCHAR *b) {
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

/* The wide forms share the narrow ones' core: one call each. */
static void check_wide_forms(void) {
    WIN32_FIND_DATAW found;
    WIN32_FILE_ATTRIBUTE_DATA data;
    WCHAR buf[MAX_PATH];
    HANDLE h = CreateFileW(L"w\u00e9.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    char bytes[4];
    CHECK(h != INVALID_HANDLE_VALUE);
    CloseHandle(h);
    CHECK_EQ(fixture_host->host_file("w\xc3\xa9.txt", bytes, sizeof bytes), 0); /* UTF-8 on the host */
    CHECK(GetFileAttributesW(L"w\u00e9.txt") != INVALID_FILE_ATTRIBUTES);
    CHECK(GetFileAttributesExW(L"w\u00e9.txt", GetFileExInfoStandard, &data) && data.nFileSizeLow == 0);
    CHECK(SetFileAttributesW(L"w\u00e9.txt", FILE_ATTRIBUTE_NORMAL));
    /* The copy travels through w2.txt and w3.txt back onto the first name, so a single match for
       w*.txt is left for the search below. */
    CHECK(CopyFileW(L"w\u00e9.txt", L"w2.txt", TRUE));
    CHECK(MoveFileW(L"w2.txt", L"w3.txt"));
    CHECK(MoveFileExW(L"w3.txt", L"w\u00e9.txt", MOVEFILE_REPLACE_EXISTING));
    h = FindFirstFileW(L"w*.txt", &found);
    CHECK(h != INVALID_HANDLE_VALUE && wide_equal(found.cFileName, L"w\u00e9.txt"));
    CHECK(!FindNextFileW(h, &found));
    FindClose(h);
    CHECK(DeleteFileW(L"w\u00e9.txt"));
    CHECK(CreateDirectoryW(L"wd", NULL));
    CHECK(RemoveDirectoryW(L"wd"));
    CHECK_EQ(GetCurrentDirectoryW(MAX_PATH, buf), 7);
    CHECK_EQ(GetFullPathNameW(L"a.txt", MAX_PATH, buf, NULL), 13);
    CHECK(wide_equal(buf, L"C:\\Game\\a.txt"));
}

/* The attribute group needs the out.txt that the read group leaves, and deletes it at the end. */
void run_checks(void) {
    check_create_and_write();
    check_read_and_seek();
    check_attributes_and_folders();
    check_moves_and_copies();
    check_search();
    check_paths();
    check_wide_forms();
}
