/* The C runtime's files: streams in text and binary mode, formatted input
 * and output, the low-level descriptors, and the file-system calls, as a
 * patch keeps a log and a table beside the game.  The game's folder holds
 * the host's seed files (run_fixture.cpp). */
#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <wchar.h>
#include "fixture.h"

static int file_text(const char *name, char *buf, int size) {
    int n = fixture_host->host_file(name, buf, size - 1);
    buf[n < 0 ? 0 : n] = 0;
    return n;
}

static int log_line(FILE *f, const char *format, ...) {
    va_list ap;
    int n;
    va_start(ap, format);
    n = vfprintf(f, format, ap);
    va_end(ap);
    return n;
}

static void check_text_streams(void) {
    char line[64];
    int a = 0;
    FILE *f = fopen("lines.txt", "r");
    CHECK(f != NULL);
    CHECK(fgets(line, sizeof line, f) != NULL);
    CHECK_STR(line, "first line\n"); /* CR LF read as LF */
    CHECK_EQ(ftell(f), 12);          /* the file's own position */
    CHECK_EQ(fgetc(f), 's');
    CHECK_EQ(ungetc('S', f), 'S');
    CHECK_EQ(getc(f), 'S');
    CHECK(fgets(line, 4, f) != NULL);
    CHECK_STR(line, "eco"); /* cut to the buffer */
    CHECK(fseek(f, -4, SEEK_END) == 0);
    CHECK(fgets(line, sizeof line, f) != NULL);
    CHECK_STR(line, " end");
    CHECK(fgets(line, sizeof line, f) == NULL);
    CHECK_STR(line, " end"); /* at the end of the file msvcrt leaves the buffer as it was */
    CHECK(feof(f) && !ferror(f));
    clearerr(f);
    CHECK(!feof(f));
    rewind(f);
    CHECK_EQ(fread(line, 1, 12, f), 12);
    CHECK(fclose(f) == 0);

    f = fopen("lines.txt", "rb");
    CHECK_EQ(fread(line, 1, 12, f), 12);
    CHECK(memcmp(line, "first line\r\n", 12) == 0); /* binary: as on disk */
    fclose(f);

    errno = 0;
    CHECK(fopen("missing.txt", "r") == NULL);
    CHECK_EQ(errno, ENOENT);
    f = fopen("data/one.dat", "r");
    CHECK(f != NULL && fscanf(f, "%d", &a) == 1 && a == 1); /* '/' separates too */
    fclose(f);
}

static void check_writing(void) {
    char text[128];
    FILE *f = fopen("patch.log", "w");
    CHECK(f != NULL);
    CHECK(setvbuf(f, NULL, _IOFBF, 512) == 0);
    CHECK_EQ(fprintf(f, "%d %s\n", 42, "started"), 11);
    CHECK_EQ(log_line(f, "%5.2f|%-3d|%x\n", 3.14159, 7, 255), 13);
    CHECK(fputs("line\n", f) >= 0);
    CHECK_EQ(fputc('a', f), 'a');
    CHECK_EQ(putc('\n', f), '\n');
    CHECK_EQ(fwrite("raw", 1, 3, f), 3);
    CHECK(fflush(f) == 0);
    CHECK_EQ(file_text("patch.log", text, sizeof text), 38);
    CHECK_STR(text, "42 started\r\n 3.14|7  |ff\r\nline\r\na\r\nraw"); /* LF written as CR LF */
    fclose(f);

    f = fopen("patch.log", "a");
    fputs("+", f);
    fclose(f);
    CHECK_EQ(file_text("patch.log", text, sizeof text), 39);
    f = fopen("patch.log", "rb");
    CHECK(fputc('x', f) == EOF && ferror(f)); /* opened for reading */
    fclose(f);
    CHECK_EQ(printf("%s\n", "stdout"), 7);
    CHECK(puts("stdout") >= 0);
    CHECK(_fileno(stdout) == 1 && _fileno(stderr) == 2);
}

static int wide_format(wchar_t *buffer, size_t size, const wchar_t *format, ...) {
    va_list args;
    int n;
    va_start(args, format);
    n = _vsnwprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

/* msvcrt's wide printf: %s takes a wide string and %S a narrow one; every
 * character gets through. */
static void check_wide_format(void) {
    wchar_t buf[32];
    CHECK_EQ(_snwprintf(buf, 32, L"%s \u2013 %S %d%c", L"\u00c6r\u00f8", "ok", 42, L'\u20ac'), 12);
    CHECK(!wcscmp(buf, L"\u00c6r\u00f8 \u2013 ok 42\u20ac"));
    CHECK_EQ(wide_format(buf, 32, L"%.2s|%5d", L"\u65e5\u672c\u8a9e", 7), 8);
    CHECK(!wcscmp(buf, L"\u65e5\u672c|    7"));
    /* Exactly the size: no terminator; longer: cut there and -1. */
    buf[4] = L'#';
    CHECK_EQ(wide_format(buf, 4, L"%s", L"abcd"), 4);
    CHECK(buf[3] == L'd' && buf[4] == L'#');
    CHECK_EQ(wide_format(buf, 4, L"%s", L"abcdef"), -1);
}

static void check_descriptors(void) {
    char buf[16];
    struct _stat st;
    struct _stat64 st64;
    FILE *f;
    int fd = _open("raw.bin", _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    CHECK(fd >= 3);
    CHECK_EQ(_write(fd, "abc\ndef", 7), 7);
    CHECK(_close(fd) == 0);
    CHECK(_close(fd) == -1 && errno == EBADF);
    fd = _open("raw.bin", _O_RDONLY | _O_BINARY);
    CHECK_EQ(_lseek(fd, 4, SEEK_SET), 4);
    CHECK_EQ(_read(fd, buf, sizeof buf), 3);
    CHECK_EQ(_lseeki64(fd, 0, SEEK_END), 7);
    CHECK(_fstat64(fd, &st64) == 0 && st64.st_size == 7);
    f = _fdopen(fd, "rb");
    CHECK(f != NULL && _fileno(f) == fd);
    rewind(f);
    CHECK_EQ(fgetc(f), 'a');
    fclose(f); /* closes the descriptor too */
    CHECK(_open("missing.bin", _O_RDONLY) == -1 && errno == ENOENT);
    f = _wfopen(L"raw.bin", L"rb");
    CHECK(f != NULL);
    fclose(f);
    /* Wide names reach every character: std::filesystem stats them so. */
    f = _wfopen(L"r\u00e9sum\u00e9 \u65e5\u672c.txt", L"wb");
    CHECK(f != NULL && fwrite("12345", 1, 5, f) == 5);
    fclose(f);
    CHECK(_wstat64(L"r\u00e9sum\u00e9 \u65e5\u672c.txt", &st64) == 0 && st64.st_size == 5 && (st64.st_mode & _S_IFREG));
    CHECK(fixture_host->host_file("r\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.txt", buf, sizeof buf) == 5);
    CHECK(_wstat64(L"data", &st64) == 0 && (st64.st_mode & _S_IFDIR));
    CHECK(_wstat64(L"missing.bin", &st64) == -1 && errno == ENOENT);
    CHECK(_wmkdir(L"\u00e9t\u00e9") == 0);
    CHECK(_wrmdir(L"\u00e9t\u00e9") == 0);
    CHECK(_wrmdir(L"\u00e9t\u00e9") == -1 && errno == ENOENT);

    CHECK(_stat("raw.bin", &st) == 0 && st.st_size == 7 && (st.st_mode & _S_IFREG));
    CHECK(_stat64("data", &st64) == 0 && (st64.st_mode & _S_IFDIR));
    CHECK(_stat("missing.bin", &st) == -1 && errno == ENOENT);
    CHECK(_access("raw.bin", 0) == 0);
    CHECK(_access("missing.bin", 0) == -1 && errno == ENOENT);
}

static void check_file_system(void) {
    char cwd[64];
    struct _finddata_t found;
    intptr_t h;
    CHECK(_getcwd(cwd, sizeof cwd) == cwd);
    CHECK_STR(cwd, "C:\\Game");
    CHECK(_mkdir("logs") == 0);
    CHECK(_mkdir("logs") == -1 && errno == EEXIST);
    CHECK(rename("raw.bin", "logs\\raw.bin") == 0);
    CHECK(rename("missing.bin", "x.bin") == -1 && errno == ENOENT);
    CHECK(_rmdir("logs") == -1 && errno == ENOTEMPTY);
    CHECK(remove("logs\\raw.bin") == 0);
    CHECK(_rmdir("logs") == 0);
    CHECK(_unlink("patch.log") == 0);
    CHECK(_unlink("patch.log") == -1 && errno == ENOENT);

    h = _findfirst("data\\*.dat", &found);
    CHECK(h != -1);
    CHECK_STR(found.name, "one.dat");
    CHECK_EQ(found.size, 1);
    CHECK(_findnext(h, &found) == 0);
    CHECK_STR(found.name, "two.dat");
    CHECK(_findnext(h, &found) == -1 && errno == ENOENT);
    CHECK(_findclose(h) == 0);
    CHECK(_findfirst("data\\*.none", &found) == -1 && errno == ENOENT);
}

/* The common loop that keeps the last line it read: fgets at the end of the
 * file returns NULL and leaves the buffer alone (Wine's msvcrt tests,
 * file.c test_fgets; the C runtime's documentation: "the contents of the
 * array are unchanged" when nothing was read). */
static void check_last_line_loop(void) {
    static const struct {
        int size;
        const char *want; /* the buffer after the loop */
    } cases[] = {
        {64, "last without end"}, {5, " end"}, /* cut: the last piece read */
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof *cases; ++i) {
        char line[64] = "", last[64] = "";
        FILE *f = fopen("lines.txt", "r");
        while (fgets(line, cases[i].size, f))
            strcpy(last, line);
        CHECK_STR(line, last);
        CHECK_STR(line, cases[i].want);
        fclose(f);
    }
}

void run_checks(void) {
    check_last_line_loop();
    check_text_streams();
    check_writing();
    check_descriptors();
    check_wide_format();
    check_file_system();
}
