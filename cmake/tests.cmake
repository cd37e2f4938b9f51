# The 32-bit Linux tree: the module's sources compiled for Linux, the harness
# that runs them and the shipped file (harness/), qdsim, and the tests.
enable_testing()
set(QD_MODULE_DIR "${CMAKE_SOURCE_DIR}/build/module" CACHE PATH "build tree of the module")

# The shipped file is the module tree's QD_VRX: read from there, so that both
# trees name the same file, and read again whenever that tree is reconfigured.
if(NOT EXISTS "${QD_MODULE_DIR}/CMakeCache.txt")
  message(FATAL_ERROR "No module build tree in QD_MODULE_DIR (${QD_MODULE_DIR}): "
                      "run make in ${CMAKE_SOURCE_DIR} first, or set QD_MODULE_DIR to the tree that builds the module.")
endif()
load_cache("${QD_MODULE_DIR}" READ_WITH_PREFIX module_ QD_VRX)
if(NOT module_QD_VRX)
  message(FATAL_ERROR "${QD_MODULE_DIR}/CMakeCache.txt has no QD_VRX: is it the module's build tree?")
endif()
set(QD_VRX "${module_QD_VRX}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QD_MODULE_DIR}/CMakeCache.txt")

# Building anything here first brings the module tree up to date, so that no
# test and no qdsim run reads a module older than its sources; the tests also
# get the fixture DLLs that tree builds only when asked (qd_fixtures).  Under
# make both run as recursive makes, sharing the outer build's parallel jobs.
if(CMAKE_GENERATOR MATCHES "Make")
  set(QD_BUILD_MODULE $(MAKE) -C ${QD_MODULE_DIR})
else()
  set(QD_BUILD_MODULE ${CMAKE_COMMAND} --build ${QD_MODULE_DIR} --target)
endif()
add_custom_target(qd_module ALL COMMAND ${QD_BUILD_MODULE} all)
add_custom_target(qd_fixtures ALL COMMAND ${QD_BUILD_MODULE} test_fixtures)
add_dependencies(qd_fixtures qd_module)

# The module's own sources: what the unit tests test, and the validation qdsim
# calls to tell why a description was refused.
add_library(qd_core STATIC ${QD_CORE_SOURCES})
target_include_directories(qd_core PUBLIC ${CMAKE_SOURCE_DIR}/module ${CMAKE_SOURCE_DIR}/include)
target_compile_options(qd_core PRIVATE ${QD_FLAGS})

add_subdirectory(harness)
add_subdirectory(tools)
add_subdirectory(tests)
