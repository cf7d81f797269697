# Every library the build needs, found up front: a missing one stops the
# configure with one line naming the Debian package that brings it.

# Short enough that CMake prints it on one line.
function(mivo_missing package debian)
  message(FATAL_ERROR "${package} not found: install the Debian package ${debian}")
endfunction()

# mivo_require(PACKAGE DEBIAN_PACKAGE [find_package arguments...])
macro(mivo_require package debian)
  find_package(${package} ${ARGN} QUIET)
  if(NOT ${package}_FOUND)
    mivo_missing(${package} ${debian})
  endif()
endmacro()

mivo_require(CLI11 libcli11-dev CONFIG)
mivo_require(ZLIB zlib1g-dev)
mivo_require(OpenSSL libssl-dev COMPONENTS Crypto)
if(MIVO_TESTS)
  mivo_require(GTest libgtest-dev)
  if(NOT TARGET GTest::gmock)
    mivo_missing(GMock libgmock-dev)
  endif()
endif()
if(MIVO_BENCH)
  mivo_require(benchmark libbenchmark-dev)
endif()
if(MIVO_GUI AND EXISTS ${PROJECT_SOURCE_DIR}/gui/CMakeLists.txt)
  mivo_require(Qt6 qt6-base-dev COMPONENTS Widgets Test)
endif()
