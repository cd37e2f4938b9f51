// A hook routine for a shared jump hook installed over the prologue of a
// cdecl function f(x): reached by the jump at f's entry, so the stack holds
// f's return address and x.  It runs f through the descriptor's resume (the
// relocated prologue, then the rest of f) and adds 1000 to f's result.
#include "apply/loader_abi.h"

extern "C" {
QdSharedHook qd_test_hook_desc = {1, 0, 0, 0};
}

asm(R"(
    .text
    .globl qd_test_hook_entry
qd_test_hook_entry:
    pushl 4(%esp)                   # x again, for the call below
    call *qd_test_hook_desc+4       # resume: f's prologue, then back into f
    addl $4, %esp
    addl $1000, %eax
    ret
)");
