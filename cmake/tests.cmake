# The tests: the module's sources compiled for 32-bit Linux, linked with the
# simulated game and a stand-in for the Windows layer.
enable_testing()
set(QD_MODULE_DIR "${CMAKE_SOURCE_DIR}/build/module" CACHE PATH "build tree of the module")

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

add_library(qd_core STATIC ${QD_CORE_SOURCES})
target_include_directories(qd_core PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
target_compile_options(qd_core PRIVATE ${QD_FLAGS})

add_subdirectory(tests)
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt)
  add_subdirectory(tools)
endif()
