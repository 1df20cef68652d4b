// Statements whose string arguments may be too long for one line of a module: Visual Basic
// loads no line longer than kMaximumLineWidth characters.
#pragma once

#include "module_parts.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vbgen::detail {

// Lines that build text in a String variable: "<variable> = "..."" and then
// "<variable> = <variable> & "..."" as needed, each with the indent and none wider than
// kMaximumLineWidth. A line ends where a character's escape would not fit; the escapes
// themselves are never cut. With append, every line appends (the variable keeps its value).
std::vector<std::string> TextAssignments(std::string_view variable, std::string_view text,
                                         std::string_view indent = {}, bool append = false);

// One part of a statement: code as it stands, or a string value written as a literal.
struct StatementPart {
    std::string code;
    // For a string value: the value, and the variable that holds it when the statement is too
    // long for one line. An empty optional value gives an empty argument position.
    bool isText = false;
    std::string value;
    std::string variable;
    bool optional = false;
};

StatementPart Code(std::string code);
StatementPart Text(std::string value, std::string variable, bool optional = false);

// Writes the statements of one procedure. A statement wider than a line is written after
// assignments that build each of its string values in its variable (declared once per
// procedure with Dim, right before its first use), and then names the variables.
class StatementWriter {
public:
    StatementWriter(ModuleText& out, std::string indent = {});

    void Write(const std::vector<StatementPart>& parts);

private:
    ModuleText& out_;
    std::string indent_;
    std::set<std::string> declared_;
};

// A comment line of the prefix, the text made fit for a comment, and the suffix, with the text
// cut (and "..." put in its place) where the line would be too long.
std::string CommentLine(std::string_view prefix, std::string_view text, std::string_view suffix);

} // namespace vbgen::detail
