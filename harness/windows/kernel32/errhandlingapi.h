// KERNEL32's RtlUnwind, which msvcrt's __try handler calls too.
#pragma once
#include "windows/ntdll/dispatch.h"
#include "windows/standin.h"

namespace pe {

void WINAPI RtlUnwind(void *target, void *target_ip, nt::ExceptionRecord *record, void *return_value);

} // namespace pe
