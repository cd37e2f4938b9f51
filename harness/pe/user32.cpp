// Stand-ins of USER32.dll: what a patch shows the player or asks of the
// keyboard.  There is no window and no player: a message box becomes a
// notice and is answered with its default button, as Enter would; no key is
// ever down.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include "internal.h"

namespace pe {

namespace {

typedef uint32_t DWORD;

// The buttons of each MB_ type, in order; MB_DEFBUTTONn picks the default.
int default_button(DWORD type) {
    static const int buttons[][3] = {
        {1, 0, 0}, {1, 2, 0}, {3, 4, 5}, {6, 7, 2}, {6, 7, 0}, {4, 2, 0}, {2, 10, 11},
    };
    DWORD kind = type & 0xf, pick = (type >> 8) & 0xf;
    if (kind > 6) return 1;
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
int WINAPI MessageBoxW(void *, const WCHAR *text, const WCHAR *caption, DWORD type) {
    return message_box(CALLER("MessageBoxW"), utf8_of_wide(text), caption ? utf8_of_wide(caption) : "Error", type);
}
int WINAPI MessageBoxExA(void *, const char *text, const char *caption, DWORD type, uint16_t) {
    return message_box(CALLER("MessageBoxExA"), utf8_of_ansi(text), caption ? utf8_of_ansi(caption) : "Error", type);
}
int WINAPI MessageBoxExW(void *, const WCHAR *text, const WCHAR *caption, DWORD type, uint16_t) {
    return message_box(CALLER("MessageBoxExW"), utf8_of_wide(text), caption ? utf8_of_wide(caption) : "Error", type);
}

int16_t WINAPI GetKeyState(int) { return 0; }
int16_t WINAPI GetAsyncKeyState(int) { return 0; }
int32_t WINAPI GetKeyboardState(uint8_t *keys) {
    memset(keys, 0, 256);
    return 1;
}

// wsprintf: printf's integer, character and string conversions, at most
// 1024 characters with the terminator.
int WINAPI wvsprintfA(char *buffer, const char *format, va_list args) {
    int n = vsnprintf(buffer, 1024, format, args);
    return n < 0 ? n : n > 1023 ? 1023 : n;
}
int CRTAPI wsprintfA(char *buffer, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = wvsprintfA(buffer, format, args);
    va_end(args);
    return n;
}

} // namespace

#define E(name) {#name, (const void *)&name}

std::vector<Export> user32_exports() {
    return {
        E(MessageBoxA), E(MessageBoxW), E(MessageBoxExA), E(MessageBoxExW),
        E(GetKeyState), E(GetAsyncKeyState), E(GetKeyboardState), E(wvsprintfA), E(wsprintfA),
    };
}

} // namespace pe
