# castorel_add_test(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT <seconds>])
# Builds one GoogleTest executable and registers its cases with CTest; each case may take
# TIMEOUT seconds (300 unless given).
function(castorel_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The helpers every test may use: testing/temp_dir.h.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    CASTOREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CASTOREL_BINARY_DIR="${CMAKE_BINARY_DIR}"
    CASTOREL_CORPUS_DIR="${CASTOREL_CORPUS_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT ${ARG_TIMEOUT})
endfunction()

# castorel_test_fixtures(<test> DEFINE <macro>)
# Writes, with jetwrite, one Jet file per description of the test folder's fixtures/ and of
# tests/fixtures/ into <binary folder>/fixtures, makes <test> depend on them, and tells the
# test that folder in the macro <macro>.
function(castorel_test_fixtures test)
  cmake_parse_arguments(ARG "" "DEFINE" "" ${ARGN})
  set(fixture_dir "${CMAKE_CURRENT_BINARY_DIR}/fixtures")
  target_compile_definitions(${test} PRIVATE ${ARG_DEFINE}="${fixture_dir}")
  file(GLOB descriptions CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/fixtures/*.json" "${CMAKE_SOURCE_DIR}/tests/fixtures/*.json")
  foreach(description IN LISTS descriptions)
    get_filename_component(name "${description}" NAME_WE)
    castorel_jetwrite_database(${test}_fixture_${name}
      DESCRIPTION "${description}" OUTPUT "${fixture_dir}/${name}.mdb")
    add_dependencies(${test} ${test}_fixture_${name})
  endforeach()
endfunction()
