# libmdb and GLib for the reader, as the targets castorel_libmdb and castorel_glib. Libraries
# and tests link the shared libraries. A program for which castorel_static_format_libraries()
# was called links their static archives instead: the command line and the engine host start
# once per run, and every reader they fork copies the mappings of each shared library, so
# three libraries fewer are loaded, relocated and copied at every start and fork.
option(CASTOREL_STATIC_FORMAT_LIBRARIES
       "Link libmdb and GLib into the command line and the engine host" ON)

find_library(CASTOREL_LIBMDB_ARCHIVE NAMES libmdb.a)
find_library(CASTOREL_GLIB_ARCHIVE NAMES libglib-2.0.a)
find_library(CASTOREL_PCRE2_ARCHIVE NAMES libpcre2-8.a)
find_package(Threads REQUIRED)

set(castorel_format_archives FALSE)
if(CASTOREL_LIBMDB_ARCHIVE AND CASTOREL_GLIB_ARCHIVE AND CASTOREL_PCRE2_ARCHIVE)
  set(castorel_format_archives TRUE)
endif()
add_library(castorel_glib_archive INTERFACE)
add_library(castorel_libmdb_archive INTERFACE)
if(castorel_format_archives)
  target_link_libraries(castorel_glib_archive INTERFACE ${CASTOREL_GLIB_ARCHIVE}
                        ${CASTOREL_PCRE2_ARCHIVE} Threads::Threads m)
  target_link_libraries(castorel_libmdb_archive INTERFACE ${CASTOREL_LIBMDB_ARCHIVE}
                        castorel_glib_archive)
endif()

# Evaluated on the program being linked; for compiling, on the library, which takes the
# shared library's include folders.
set(castorel_static_format "$<BOOL:$<TARGET_PROPERTY:CASTOREL_STATIC_FORMAT_LIBRARIES>>")
foreach(name libmdb glib)
  string(TOUPPER ${name} upper)
  add_library(castorel_${name} INTERFACE)
  target_link_libraries(castorel_${name} INTERFACE
                        "$<$<NOT:${castorel_static_format}>:PkgConfig::${upper}>"
                        "$<${castorel_static_format}:castorel_${name}_archive>")
  target_include_directories(castorel_${name} INTERFACE ${${upper}_INCLUDE_DIRS})
endforeach()

function(castorel_static_format_libraries target)
  if(CASTOREL_STATIC_FORMAT_LIBRARIES AND castorel_format_archives
     AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    set_target_properties(${target} PROPERTIES CASTOREL_STATIC_FORMAT_LIBRARIES ON)
  endif()
endfunction()
