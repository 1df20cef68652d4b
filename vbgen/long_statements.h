// Statements whose string arguments may be too long for one line of a module: Visual Basic
// loads no line longer than kMaximumLineWidth characters.
#pragma once

#include "module_parts.h"

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

namespace vbgen::detail {

// Lines that build text in a String variable: "<variable> = "..."" and then
// "<variable> = <variable> & "..."" as needed, each with the indent and none wider than
// kMaximumLineWidth. A line ends where a character's escape would not fit; the escapes
// themselves are never cut. With append, every line appends (the variable keeps its value).
// A non-empty tail is one more piece written after the text's own.
void WriteTextAssignments(ModuleText& out, std::string_view variable, std::string_view text,
                          std::string_view indent = {}, bool append = false,
                          std::string_view tail = {});

// One part of a statement: code as it stands, or a string value written as a literal. The
// part refers to its texts, which must outlive the statement's Write.
struct StatementPart {
    std::string_view code;
    // For a string value: the value, and the variable that holds it when the statement is too
    // long for one line. An empty optional value gives an empty argument position.
    bool isText = false;
    std::string_view value;
    std::string_view variable;
    bool optional = false;
};

inline StatementPart Code(std::string_view code) {
    return {code, false, {}, {}, false};
}
inline StatementPart Text(std::string_view value, std::string_view variable,
                          bool optional = false) {
    return {{}, true, value, variable, optional};
}

// Writes the statements of one procedure. A statement wider than a line is written after
// assignments that build each of its string values in its variable (declared once per
// procedure with Dim, right before its first use), and then names the variables.
class StatementWriter {
public:
    StatementWriter(ModuleText& out, std::string indent = {});

    void Write(std::initializer_list<StatementPart> parts);

private:
    ModuleText& out_;
    std::string indent_;
    std::set<std::string, std::less<>> declared_;
};

// A comment line of the prefix, the text made fit for a comment, and the suffix, with the text
// cut (and "..." put in its place) where the line would be too long.
std::string CommentLine(std::string_view prefix, std::string_view text, std::string_view suffix);

} // namespace vbgen::detail
