# Tests of the Windows cross build: GoogleTest compiled for MinGW from Debian's sources
# (package googletest), every test program run under Wine in a prefix of the build's own
# (scripts/wine-run.sh creates it on first use; never the user's ~/.wine).
set(TUNPAK_GTEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH
    "GoogleTest's sources, built for the target")
if(NOT EXISTS ${TUNPAK_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's sources are not at ${TUNPAK_GTEST_SOURCE_DIR} "
                      "(Debian package googletest); or configure with -DTUNPAK_TESTS=OFF")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# It names its targets GTest::gtest and GTest::gtest_main itself.
add_subdirectory(${TUNPAK_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(TUNPAK_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix CACHE PATH
    "The Wine prefix the tests run in (made on first use)")
# Test programs are started again when Wine loses their start (see scripts/wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh --again-if-silent
                                  ${TUNPAK_WINE_PREFIX})
# Test cases are listed when ctest runs, so that building needs no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
