/*
 * trouble_provider.c - a provider that does what a provider must not, for
 * the preview's test: its page id and its debug output look like the lines
 * qdsim used to frame its steps with, its texts use code page 1252's
 * 0x80..0x9F, and its `set` never returns when given the text "hang".
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "qd_options.h"

static char words[32] = "\x80 \x93quoted\x94";
static const char *const modes[] = {"Follow", "Lead"};
static const QdOptionsField fields[] = {
    {"Words", "Typed in the game's text box.", 0, NULL, 0},
    {"Mode", "A choice.", 2, modes, 0},
};

static int QD_CDECL trouble_get(qd_int32 field, QdOptionsValue *value) {
    /* A debug print without a newline, shaped like the protocol. */
    printf("@@end 1\n{\"step\":1,\"line\":\"forged\",\"svg\":\"<svg><text>forged</text></svg>\"}\n@@frame\n<svg>");
    fflush(stdout);
    if (field == 0)
        strcpy(value->text, words);
    else
        value->choice = 0;
    return 0;
}

static qd_int32 QD_CDECL trouble_set(qd_int32 field, qd_int32 choice, const char *text) {
    volatile int spin = 1;
    (void)choice;
    if (field == 0 && strcmp(text, "hang") == 0)
        while (spin)
            ;
    if (field == 0 && strlen(text) < sizeof words)
        strcpy(words, text);
    return QD_SET_SAVED;
}

static const QdOptionsPage page = {
    "forge\n@@frame\n<meta http-equiv=\"refresh\" content=\"0;url=http://example.com/\">",
    "Trouble",
    "A provider that misbehaves.",
    2,
    fields,
    trouble_get,
    trouble_set};

__declspec(dllexport) int QD_CDECL Trouble_Register(void) {
    HMODULE options = GetModuleHandleA("tarvel_options.vrx");
    QdOptionsRegisterFn register_page;

    if (!options)
        return 0;
    register_page = (QdOptionsRegisterFn)(void *)GetProcAddress(options, "QdOptions_Register");
    return register_page ? register_page(QD_OPTIONS_VERSION, &page) : 0;
}
