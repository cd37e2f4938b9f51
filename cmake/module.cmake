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
