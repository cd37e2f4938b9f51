// qdsim links the module's slider arithmetic, and with it the menu's calls
// into providers, which after a stack overflow ask the platform layer for
// the stack's guard page back.  qdsim never runs that code (it plays the
// shipped file, whose platform layer is the Windows one), so nothing here
// is ever asked.
#include "runtime/platform.h"

bool qd_reset_stack_guard() { return false; }
