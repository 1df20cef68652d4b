# castorel_static_cxx_runtime(<target>): links the C++ runtime (libstdc++, libgcc) into a
# Qt-free program, so that starting it loads and relocates two libraries fewer. The command
# line and the engine host start once per run, often on small files, where that start is a
# large share of the time. Left out under the sanitizers, which replace the runtime's
# allocation functions from their own shared libraries.
option(CASTOREL_STATIC_CXX_RUNTIME "Link the C++ runtime into the command line and the engine host" ON)

function(castorel_static_cxx_runtime target)
  if(CASTOREL_STATIC_CXX_RUNTIME AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
