# A dependency provider that makes the test tools look absent, as on a packager's machine
# without them: a REQUIRED search for GoogleTest, Google Benchmark or Qt Test stops the
# configure, an optional one finds nothing. Used by check-build-programs through
# -DCMAKE_PROJECT_TOP_LEVEL_INCLUDES.
macro(castorel_hide_test_packages method package)
  set(castorel_hidden_args ${ARGN})
  list(JOIN castorel_hidden_args " " castorel_hidden_call)
  set(castorel_hidden_call "find_package(${package} ${castorel_hidden_call})")
  if("${package}" MATCHES "^(GTest|GMock|benchmark|Qt6Test)$")
    if("REQUIRED" IN_LIST castorel_hidden_args)
      message(FATAL_ERROR "hidden test package: ${castorel_hidden_call}")
    endif()
    message(STATUS "hidden test package: ${castorel_hidden_call}")
    set("CMAKE_DISABLE_FIND_PACKAGE_${package}" TRUE)
  elseif("${package}" STREQUAL "Qt6" AND "Test" IN_LIST castorel_hidden_args)
    # Qt's other modules stay findable, so the one search cannot be disabled: stop here.
    message(FATAL_ERROR "hidden test package: ${castorel_hidden_call}")
  endif()
endmacro()
cmake_language(SET_DEPENDENCY_PROVIDER castorel_hide_test_packages SUPPORTED_METHODS FIND_PACKAGE)
