// Notices: what DLL code shows through the stand-ins (debug strings, message
// boxes), the paths they refuse, and the calls the harness cannot follow;
// and the host's hook on DLL code's requests for memory.
#include <stdio.h>
#include <stdlib.h>
#include "loader/modules.h"
#include "windows/notices.h"

namespace pe {

namespace {
// Empty until the host sets it; notify then prints to stderr instead.
NoticeHook notice_hook;
AllocationHook allocation_hook;

const char *kind_name(Notice::Kind kind) {
    switch (kind) {
    case Notice::DEBUG_STRING: return "debug string";
    case Notice::MESSAGE_BOX: return "message box";
    case Notice::PATH_REFUSED: return "path refused";
    case Notice::UNPROVIDED_CALL: return "unprovided call";
    case Notice::WAITS_FOREVER: return "waits forever";
    case Notice::ABORTED: return "aborted";
    case Notice::BAD_FREE: return "bad free";
    }
    // Reached only by a value outside the cases above, so that the caller still gets a printable
    // string.
    return "?";
}
} // namespace

void set_notice_hook(NoticeHook hook) { notice_hook = hook; }

// The subtraction is unsigned, so one comparison checks both ends of the image: with base
// 0x10000000 and size 0x5000, address 0x10004FFF gives 0x4FFF and matches, while 0x0FFFFFFF wraps
// to 0xFFFFFFFF and does not.
std::string module_name_at(uint32_t address) {
    for (const Module *m : modules())
        if (m->image && address - uint32_t(uintptr_t(m->base)) < m->size) {
            size_t slash = m->path.find_last_of("\\/");
            return slash == std::string::npos ? m->path : m->path.substr(slash + 1);
        }
    return "host";
}

// Fills in who called and leaves text and detail for the caller to set before notify.
Notice notice_of(Notice::Kind kind, const Caller &caller) {
    Notice n;
    n.kind = kind;
    n.caller = module_name_at(caller.address);
    n.function = caller.function;
    return n;
}

void notify(const Notice &n) {
    if (notice_hook)
        notice_hook(n);
    else
        fprintf(stderr, "%s: %s %s \"%s\" %s\n", n.caller.c_str(), kind_name(n.kind), n.function.c_str(),
                n.text.c_str(), n.detail.c_str());
    // Checked after the hook or the print, so the notice is out before the process ends, and a
    // hook that returns cannot keep a final kind going.
    if (n.kind == Notice::UNPROVIDED_CALL || n.kind == Notice::WAITS_FOREVER || n.kind == Notice::ABORTED)
        abort();
}

void notify_bad_free(const Caller &caller, const void *pointer) {
    Notice n = notice_of(Notice::BAD_FREE, caller);
    // Room for "0x", eight digits and the terminator, 11 bytes; the pointer is only printed, never
    // read through.
    char text[16];
    snprintf(text, sizeof text, "0x%08X", unsigned(uintptr_t(pointer)));
    n.text = text;
    n.detail = "a pointer the heap never gave, or gave and took back: Windows reports heap corruption or fails the "
               "call; free only what this heap's allocation gave, and once";
    notify(n);
}

void set_allocation_hook(AllocationHook hook) { allocation_hook = hook; }

// Passes on the bare address with no module lookup; without a hook it does nothing.
void note_allocation(uint32_t caller) {
    if (allocation_hook)
        allocation_hook(caller);
}

const char *button_name(int answer) {
    // The answer is the index, so the blanks hold places: 10 finds "Try Again", while 0, negatives
    // and 12 upwards give "?".
    static const char *const names[] = {"",    "OK", "Cancel", "Abort", "Retry",     "Ignore",
                                        "Yes", "No", "",       "",      "Try Again", "Continue"};
    return answer > 0 && answer < int(sizeof names / sizeof *names) ? names[answer] : "?";
}

} // namespace pe
