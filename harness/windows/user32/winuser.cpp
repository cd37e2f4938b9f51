// Stand-ins of USER32.dll: what a patch shows the player or asks of the
// keyboard.  There is no window and no player: a message box becomes a
// notice and is answered with its default button, as Enter would; no key is
// ever down.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <vector>
#include "windows/notices.h"
#include "windows/standin.h"
#include "codec/text_codec.h"

namespace pe {

namespace {

typedef uint32_t DWORD;

// The buttons of each MB_ type, in order; MB_DEFBUTTONn picks the default.
int default_button(DWORD type) {
    static const int buttons[][3] = {
        {1, 0, 0}, {1, 2, 0}, {3, 4, 5}, {6, 7, 2}, {6, 7, 0}, {4, 2, 0}, {2, 10, 11},
    };
    DWORD kind = type & 0xf, pick = (type >> 8) & 0xf;
    if (kind > 6)
        return 1;
    int answer = pick < 3 ? buttons[kind][pick] : 0;
    return answer ? answer : buttons[kind][0];
}

int message_box(const Caller &c, const std::string &text, const std::string &caption, DWORD type) {
    Notice n = notice_of(Notice::MESSAGE_BOX, c);
    n.text = text;
    n.caption = caption;
    n.answer = default_button(type);
    notify(n);
    return n.answer;
}

int WINAPI MessageBoxA(void *, const char *text, const char *caption, DWORD type) {
    // A null caption is shown as "Error", as Windows does.
    return message_box(CALLER("MessageBoxA"), utf8_of_ansi(text), caption ? utf8_of_ansi(caption) : "Error", type);
}

int16_t WINAPI GetKeyState(int) { return 0; }
int16_t WINAPI GetAsyncKeyState(int) { return 0; }

// wsprintf: printf's integer, character and string conversions, at most
// 1024 characters with the terminator.  There is no floating point: an
// unknown conversion is its letter alone.  l or S makes a string or a
// character wide (UTF-16, written as ANSI).
int WINAPI wvsprintfA(char *buffer, const char *format, va_list args) {
    std::string out;
    for (const char *f = format; *f;) {
        if (*f != '%') {
            out += *f++;
            continue;
        }
        std::string spec = "%";
        ++f;
        while (*f && strchr("-#0", *f))
            spec += *f++;
        while (*f >= '0' && *f <= '9')
            spec += *f++;
        if (*f == '.')
            for (spec += *f++; *f >= '0' && *f <= '9';)
                spec += *f++;
        bool wide = false, wide64 = false;
        if (*f == 'l')
            wide = true, ++f;
        else if (*f == 'h')
            ++f;
        else if (!strncmp(f, "I64", 3))
            wide64 = true, f += 3;
        char type = *f ? *f++ : 0, text[64];
        switch (type) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
            if (wide64)
                snprintf(text, sizeof text, (spec + "ll" + type).c_str(), va_arg(args, long long));
            else
                snprintf(text, sizeof text, (spec + type).c_str(), va_arg(args, int));
            out += text;
            break;
        case 'c':
        case 'C': {
            int c = va_arg(args, int);
            if (wide || type == 'C') {
                WCHAR w[2] = {WCHAR(c), 0};
                c = (unsigned char)ansi_of_utf8(utf8_of_wide(w))[0];
            }
            snprintf(text, sizeof text, (spec + 'c').c_str(), c);
            out += text;
            break;
        }
        case 's':
        case 'S': {
            const void *p = va_arg(args, const void *);
            std::string s = !p                    ? "(null)"
                            : wide || type == 'S' ? ansi_of_utf8(utf8_of_wide((const WCHAR *)p))
                                                  : std::string((const char *)p);
            std::vector<char> piece(s.size() + 1024);
            snprintf(piece.data(), piece.size(), (spec + 's').c_str(), s.c_str());
            out += piece.data();
            break;
        }
        case 0: break;
        default: out += type; // "%%" among them
        }
    }
    if (out.size() > 1023)
        out.resize(1023);
    memcpy(buffer, out.c_str(), out.size() + 1);
    return int(out.size());
}
int CRTAPI wsprintfA(char *buffer, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = wvsprintfA(buffer, format, args);
    va_end(args);
    return n;
}

} // namespace

#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> user32_exports() {
    return {
        E(MessageBoxA), E(GetKeyState), E(GetAsyncKeyState), E(wvsprintfA), E(wsprintfA),
    };
}

} // namespace pe
