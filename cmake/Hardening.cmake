# The hardening Debian builds its packages with (dpkg-buildflags with hardening=+all):
# fortified libc calls, a stack protector, format-string checks, and relocations made
# read-only and bound at start-up.
option(CASTOREL_HARDENING "Compile and link with Debian's hardening flags" ON)

if(CASTOREL_HARDENING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # _FORTIFY_SOURCE needs an optimising build, and the sanitizers check the same calls
  # themselves; the -U keeps a value from the packager's flags from being redefined.
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>"
                        "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
