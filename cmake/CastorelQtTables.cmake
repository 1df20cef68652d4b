# castorel_qt_table(<table> <output.cpp>): the rule that writes one of castorel_qt_tables'
# tables (tools/qt_tables), used in the folder of the library that compiles it.
function(castorel_qt_table table output)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND castorel_qt_tables ${table} "${output}"
    DEPENDS castorel_qt_tables
    COMMENT "Writing the ${table} table from Qt"
    VERBATIM)
endfunction()
