# What the Windows cross-build needs beside the toolchain file: the header-only
# CLI11 of the build machine, and GoogleTest built from Debian's sources with
# the cross compiler.
find_path(MIVO_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT MIVO_CLI11_INCLUDE)
  message(FATAL_ERROR "CLI11 not found: install libcli11-dev")
endif()
# Only CLI11 itself, not the rest of the build machine's headers.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/cli11)
file(CREATE_LINK ${MIVO_CLI11_INCLUDE}/CLI ${CMAKE_BINARY_DIR}/cli11/CLI SYMBOLIC)
include_directories(SYSTEM ${CMAKE_BINARY_DIR}/cli11)
add_library(CLI11::CLI11 INTERFACE IMPORTED)

# fmt as headers only (FMT_HEADER_ONLY): Debian has no MinGW build of the
# library, and the mingw compiler takes the build machine's headers as they are.
find_path(MIVO_FMT_INCLUDE fmt/format.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT MIVO_FMT_INCLUDE)
  message(FATAL_ERROR "fmt not found: install libfmt-dev")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fmt)
file(CREATE_LINK ${MIVO_FMT_INCLUDE}/fmt ${CMAKE_BINARY_DIR}/fmt/fmt SYMBOLIC)
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/fmt)
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)

# zlib for the image checks' CRC-32, from libz-mingw-w64-dev, linked in.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB QUIET)
if(NOT ZLIB_FOUND)
  message(FATAL_ERROR "zlib not found: install the Debian package libz-mingw-w64-dev")
endif()

# Wide-character entry points and Unicode-free Win32 headers: every call that
# takes a name is made explicitly as its A or W form.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

if(MIVO_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
