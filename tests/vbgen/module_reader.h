// Reads a generated module back: which tables, fields, indexes and stored queries it
// creates, as the values its code would pass at run time. Written apart from the
// generator, so that tests can check the module against the schema it came from.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vbgen::testing {

struct ReadField {
    std::string name;
    std::string type;
    std::string size;
    std::string required;
    std::string allowZeroLength;
    std::string defaultValue;
    std::string validationRule;
    std::string validationText;
};

struct ReadIndex {
    std::string name;
    std::string fields;
    std::string primary;
    std::string unique;
};

struct ReadObject {
    std::string function;
    bool isTable = true;
    std::string name; // td.Name, or the AddQueryDef name
    std::vector<ReadField> fields;
    std::vector<ReadIndex> indexes;
    std::vector<std::string> foreignKeys; // the comment lines
    std::string sql;                      // the value the SQL assignments build
    std::string message;                  // the MsgBox text of the error exit
};

struct ReadModule {
    std::vector<std::string> lines; // UTF-8
    std::vector<std::string> chain; // functions called by the creation function
    std::string databaseMessage;    // with "%n" where DatabaseName is spliced in
    std::vector<ReadObject> objects;
};

// Windows-1252 bytes as UTF-8.
std::string DecodeWindows1252(std::string_view bytes);

// The lines of a module; throws std::runtime_error when a line lacks its CR LF or holds a
// lone CR or LF.
std::vector<std::string> ModuleLines(const std::string& bytes);

// The value of a string expression (literals, Chr$(n), ChrW$(n) and DatabaseName joined
// by " & "), DatabaseName standing for "%n". Throws std::runtime_error when text is not
// exactly such an expression.
std::string EvaluateStringExpression(std::string_view text);

// Throws std::runtime_error on a line it cannot read.
ReadModule ReadModuleBytes(const std::string& bytes);

} // namespace vbgen::testing
