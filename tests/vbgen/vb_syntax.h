// A syntax check of a Visual Basic module written from the language's rules, not from the
// generator's templates: every line is a statement Visual Basic knows (declarations,
// procedures, If blocks, assignments, calls, labels, On Error, comments), every expression
// is well formed (literals, names, calls, operators, balanced parentheses), blocks nest and
// close, Goto targets exist in their procedure, no line is longer than 1,023 characters and
// no procedure is declared twice.
#pragma once

#include <string>
#include <vector>

namespace vbgen::testing {

// The problems found, each naming its line ("line 12: ..."); empty for a module that passes.
std::vector<std::string> VisualBasicSyntaxProblems(const std::vector<std::string>& lines);

} // namespace vbgen::testing
