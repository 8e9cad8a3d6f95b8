# The tests are built when GoogleTest is to be had: installed for this target,
# or from its source tree. A cross build always takes the source tree, since
# the installed libraries are the build machine's.
string(TOUPPER "${TORVA_BUILD_TESTS}" torva_tests_mode)
if(torva_tests_mode STREQUAL "AUTO")
  set(torva_tests_required FALSE)
elseif(TORVA_BUILD_TESTS)
  set(torva_tests_required TRUE)
else()
  return()
endif()

set(torva_gtest_found FALSE)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest QUIET)
  if(GTest_FOUND)
    set(torva_gtest_found TRUE)
  endif()
endif()
if(NOT torva_gtest_found AND TORVA_GOOGLETEST_SOURCE AND
   EXISTS "${TORVA_GOOGLETEST_SOURCE}/CMakeLists.txt")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory("${TORVA_GOOGLETEST_SOURCE}" googletest EXCLUDE_FROM_ALL SYSTEM)
  # Its own code's warnings are not this project's to mend.
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
  set(torva_gtest_found TRUE)
endif()

if(NOT torva_gtest_found)
  if(torva_tests_required)
    message(FATAL_ERROR "TORVA_BUILD_TESTS is ON but GoogleTest was not found: install it "
                        "(Debian: libgtest-dev or googletest) or set TORVA_GOOGLETEST_SOURCE")
  endif()
  message(STATUS "GoogleTest not found: the tests are left out (the program builds without them)")
  return()
endif()

enable_testing()
add_subdirectory(tests)
