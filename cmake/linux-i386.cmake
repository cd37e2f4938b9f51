# The tests: 32-bit Linux programs, non-PIE so that the simulated game can sit
# at the game's fixed addresses, run through qemu-i386 where this machine
# cannot execute i386 code itself.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_C_FLAGS_INIT "-m32 -fno-pie")
set(CMAKE_CXX_FLAGS_INIT "-m32 -fno-pie")
set(CMAKE_ASM_FLAGS_INIT "-m32 -fno-pie")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -no-pie")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

if(NOT DEFINED QD_I386_EMULATOR)
  set(_probe_dir "${CMAKE_BINARY_DIR}/i386-probe")
  file(MAKE_DIRECTORY "${_probe_dir}")
  file(WRITE "${_probe_dir}/probe.c" "int main(void) { return 0; }\n")
  execute_process(COMMAND gcc -m32 -no-pie "${_probe_dir}/probe.c" -o "${_probe_dir}/probe"
                  RESULT_VARIABLE _cc_rc OUTPUT_QUIET ERROR_QUIET)
  set(_emu "")
  if(_cc_rc EQUAL 0)
    execute_process(COMMAND "${_probe_dir}/probe" RESULT_VARIABLE _run_rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT _run_rc STREQUAL "0")
      find_program(_qemu qemu-i386 REQUIRED)
      set(_emu "${_qemu}")
    endif()
  endif()
  set(QD_I386_EMULATOR "${_emu}" CACHE STRING "how i386 test programs are run (empty: natively)")
endif()
# Test compiles re-read this file: hand them the answer instead of probing again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QD_I386_EMULATOR)
if(QD_I386_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QD_I386_EMULATOR}")
endif()
