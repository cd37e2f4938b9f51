// Counting trampolines for imports whose cost an author should see: slot N
// adds one to qdsim_counts[N] and jumps on to qdsim_targets[N], the
// stand-in itself, with the stack and registers untouched, so that any
// calling convention passes through.
    .text
    .macro SLOT n
    .globl qdsim_counted_\n
qdsim_counted_\n:
    incl qdsim_counts+4*\n              // ff 05 <address>
    jmp *qdsim_targets+4*\n             // ff 25 <address>
    .endm
    SLOT 0
    SLOT 1
    SLOT 2
    SLOT 3
    SLOT 4
    SLOT 5
    SLOT 6
    SLOT 7
    SLOT 8
    SLOT 9
    SLOT 10
    SLOT 11
    SLOT 12
    SLOT 13
    SLOT 14
    SLOT 15
    SLOT 16
    SLOT 17
    SLOT 18
    SLOT 19

    .data
    .globl qdsim_counts, qdsim_targets
qdsim_counts: .fill 20, 4, 0
qdsim_targets: .fill 20, 4, 0

    .section .note.GNU-stack, "", @progbits
