# Strict warnings for every target of the project; CI turns them into errors.
add_library(mivo_warnings INTERFACE)
# -Wformat=2: a printf-style call takes a literal the compiler checks; text
# with values is made with fmt (docs/design.md).
target_compile_options(mivo_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wformat=2)
if(MIVO_WERROR)
  target_compile_options(mivo_warnings INTERFACE -Werror)
endif()
if(MIVO_SANITIZE)
  target_compile_options(mivo_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
  target_link_options(mivo_warnings INTERFACE -fsanitize=address,undefined)
endif()
if(MIVO_TSAN)
  if(MIVO_SANITIZE)
    message(FATAL_ERROR "MIVO_TSAN and MIVO_SANITIZE cannot be combined: build them apart")
  endif()
  target_compile_options(mivo_warnings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(mivo_warnings INTERFACE -fsanitize=thread)
endif()
# The hardening Debian builds its packages with: a fixed GOT, stack
# protection and checked libc calls (which need the optimiser).
# (Linux only: MinGW's static runtime has no stack-protector or fortify library.)
if(NOT WIN32)
  target_compile_options(mivo_warnings INTERFACE -fstack-protector-strong
                                                 $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  target_link_options(mivo_warnings INTERFACE -Wl,-z,relro,-z,now)
endif()
