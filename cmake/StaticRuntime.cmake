# castorel_static_runtime(<target>): links the runtime into a Qt-free program that starts once
# per run, often on small files, where its start is a large share of the time, and that every
# reader forks. The C++ runtime (libstdc++, libgcc) is always linked in. When the program also
# links the static format libraries, the C library is linked in too: the program is then a
# static position-independent executable (its address still randomised), so no dynamic
# loader maps libc and libm and binds their symbols at start, and a fork copies fewer
# mappings. It still loads two things at run time: libcrypto to decrypt a file, and
# glibc's conversion module for a Jet 3 file's code page (the link's warnings about dlopen
# and getpwuid name them). Both are loaded by the same glibc version the program was linked
# with, so this suits a program built and packaged on the system it runs on.
# Left out under the sanitizers, which replace the runtime's allocation functions from their
# own shared libraries. Call it after castorel_static_format_libraries().
option(CASTOREL_STATIC_CXX_RUNTIME "Link the C++ runtime into the command line and the engine host" ON)
option(CASTOREL_STATIC_C_RUNTIME "Link the C library into the command line and the engine host" ON)

find_library(CASTOREL_LIBC_ARCHIVE NAMES libc.a)

function(castorel_static_runtime target)
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    return()
  endif()
  get_target_property(static_format ${target} CASTOREL_STATIC_FORMAT_LIBRARIES)
  if(CASTOREL_STATIC_C_RUNTIME AND CASTOREL_LIBC_ARCHIVE AND static_format)
    target_link_options(${target} PRIVATE -static-pie)
    set_target_properties(${target} PROPERTIES CASTOREL_STATIC_PROGRAM ON)
  elseif(CASTOREL_STATIC_CXX_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
