# build/tarvel_options.vrx: the DLL as linked, followed by the signature trailer.
file(GLOB QD_RUNTIME_SOURCES CONFIGURE_DEPENDS module/runtime/*.cpp)
set(QD_SIGNATURE_FILE "" CACHE FILEPATH "256-byte signature block for the trailer (empty: zeros)")

add_library(tarvel_options SHARED ${QD_CORE_SOURCES} ${QD_RUNTIME_SOURCES} module/runtime/exports.def)
set_target_properties(tarvel_options PROPERTIES PREFIX "" SUFFIX ".unsigned.dll")
target_include_directories(tarvel_options PRIVATE ${CMAKE_SOURCE_DIR}/module ${CMAKE_SOURCE_DIR}/include)
# C99 number formatting and parsing linked in from mingw's own library, so the
# module never depends on the msvcrt version installed on the player's machine.
target_compile_definitions(tarvel_options PRIVATE __USE_MINGW_ANSI_STDIO=1)
target_compile_options(tarvel_options PRIVATE ${QD_FLAGS} -ffunction-sections -fdata-sections)
# No runtime DLLs beside KERNEL32 and msvcrt; code only the tests use is dropped.
# The DLL start-up is mingw's alone: gcc's crtbegin would register unwind
# tables the module never uses, probing for and pinning libgcc's DLL at load.
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=dllcrt2.o
                OUTPUT_VARIABLE QD_DLL_STARTUP OUTPUT_STRIP_TRAILING_WHITESPACE)
target_link_options(tarvel_options PRIVATE -static -static-libgcc -static-libstdc++ -nostartfiles
                    ${QD_DLL_STARTUP} -Wl,--gc-sections -Wl,--strip-debug)

set(QD_VRX "${CMAKE_SOURCE_DIR}/build/tarvel_options.vrx" CACHE FILEPATH
  "the shipped module file; the tests and qdsim read it from here")
add_custom_command(OUTPUT ${QD_VRX}
  COMMAND ${CMAKE_SOURCE_DIR}/tools/append-trailer.sh $<TARGET_FILE:tarvel_options> ${QD_VRX} "${QD_SIGNATURE_FILE}"
  DEPENDS tarvel_options ${CMAKE_SOURCE_DIR}/tools/append-trailer.sh ${QD_SIGNATURE_FILE}
  VERBATIM)
add_custom_target(vrx ALL DEPENDS ${QD_VRX})

if(EXISTS ${CMAKE_SOURCE_DIR}/examples/CMakeLists.txt)
  add_subdirectory(examples)
endif()

# qd_test_provider(NAME [CXX17] SOURCE...): a provider DLL of the tests,
# built as an author builds one: named NAME.dll, against include/, with
# warnings, without unwind tables, the compiler's runtime linked in.  C is
# C99; CXX17 builds C++17 without exceptions or RTTI, printing numbers with
# mingw's C99 printf, at -O2.
function(qd_test_provider name)
  set(sources ${ARGN})
  list(GET sources 0 first)
  if(first STREQUAL "CXX17")
    list(REMOVE_AT sources 0)
  endif()
  add_library(${name} SHARED ${sources})
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  if(first STREQUAL "CXX17")
    set_target_properties(${name} PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
    target_compile_definitions(${name} PRIVATE __USE_MINGW_ANSI_STDIO=1)
    target_compile_options(${name} PRIVATE -O2 -Wall -Wextra -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables)
  else()
    set_target_properties(${name} PROPERTIES C_STANDARD 99)
    target_compile_options(${name} PRIVATE -Wall -Wextra -fno-asynchronous-unwind-tables -fno-exceptions)
  endif()
endfunction()

# The tests' own DLLs (the end-to-end providers, the stand-ins' fixtures and
# measured patch builds, the live preview's rebuilt provider) are no part of
# the product: `all` leaves them out, so that a broken fixture never breaks
# the shipped file's build.  The target
# test_fixtures builds them; the Linux tree asks for it before its tests.
add_custom_target(test_fixtures)
foreach(dir tests/e2e tests/standins tests/preview tests/wine)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir} EXCLUDE_FROM_ALL)
    get_property(fixtures DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    if(fixtures)
      add_dependencies(test_fixtures ${fixtures})
    endif()
  endif()
endforeach()
