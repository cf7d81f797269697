# What the Windows cross-build needs beside the toolchain file: the header-only
# CLI11 and fmt of the build machine, and GoogleTest built from Debian's
# sources with the cross compiler.

# Makes the folder `folder` of the build machine's /usr/include (it holds
# `header`, from the Debian package `package`) the one include folder of the
# interface library `target`: only that folder, not the rest of the build
# machine's headers.
function(mivo_machine_headers target folder header package)
  find_path(include_${folder} ${folder}/${header} PATHS /usr/include
            NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  if(NOT include_${folder})
    message(FATAL_ERROR "${target} not found: install ${package}")
  endif()
  set(own ${CMAKE_BINARY_DIR}/machine-headers/${folder})
  file(MAKE_DIRECTORY ${own})
  file(CREATE_LINK ${include_${folder}}/${folder} ${own}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE ${own})
endfunction()

mivo_machine_headers(CLI11::CLI11 CLI CLI.hpp libcli11-dev)
# Every program's command line takes it, the window's too.
include_directories(SYSTEM ${CMAKE_BINARY_DIR}/machine-headers/CLI)
# fmt as headers only: Debian has no MinGW build of the library, and the mingw
# compiler takes the build machine's headers as they are.
mivo_machine_headers(fmt::fmt fmt format.h libfmt-dev)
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
