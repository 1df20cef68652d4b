/*
 * Runs VisualBasicSyntaxProblems over small modules built in memory. One test passes a body of
 * accepted statements and wants an empty list; the other passes one broken line at a time and
 * compares the first problem with its exact text. Both wrap their lines through InFunction, so the
 * checker sees a whole procedure. Rules about procedures as a whole, such as a missing end or a
 * repeated name, are checked on short modules given without that wrapper.
 */
#include "vb_syntax.h"

#include <gtest/gtest.h>

namespace vbgen::testing {
namespace {

std::vector<std::string> InFunction(const std::vector<std::string>& body) {
    std::vector<std::string> lines = {"Option Explicit", "Function F (db as Database) As Integer",
                                      "On Error Goto F_Error"};
    lines.insert(lines.end(), body.begin(), body.end());
    lines.insert(lines.end(), {"F = True", "Exit Function", "F_Error:", "MsgBox Error, 48, \"x\"",
                               "End Function"});
    return lines;
}

TEST(VisualBasicSyntax, AcceptsTheStatementsOfAModule) {
    EXPECT_EQ(VisualBasicSyntaxProblems(InFunction({
                  "Dim td as New TableDef",
                  "Dim LongName As String",
                  "LongName = \"a\" & ChrW$(1040) & \"\"\"b\"",
                  "LongName = LongName & Chr$(10)",
                  "td.Name = LongName",
                  "AddField td, LongName, dbText, 50, True, False, , , \"\"",
                  "AddIndex td, \"P\", \"+A;-B\", idxPrimary, idxUnique",
                  "db.TableDefs.Append td",
                  "If Err Then",
                  "    Exit Function",
                  "ElseIf G(db) = False Then",
                  "    ' Error",
                  "Else",
                  "    F = True",
                  "End If",
                  "If G(db) = False Then Exit Function",
                  "Set db = WorkSpaces(0).CreateDatabase(LongName, dbLangGeneral)",
              })),
              std::vector<std::string>{});
}

TEST(VisualBasicSyntax, NamesEachBrokenLine) {
    const struct {
        std::string line;
        std::string problem;
    } cases[] = {
        {"AddField td, \"A, dbText", "a string is not closed"},
        {"AddField td, \"A\", dbText,", "a call ends with ','"},
        {"LongName = (\"a\"", "expected ) at ''"},
        {"LongName = \"a\" &", "expected a name at ''"},
        {"LongName = \"a\" \"b\"", "unexpected 'b'"},
        {"AddField td, <Unknown Field Type>, 4", "expected a name at '<'"},
        {"Dim x", "expected as at ''"},
        {"End Sub", "End sub closes a function"},
        {"Else", "Else without If"},
        {"x = 1 ; y = 2", "a character Visual Basic does not know here: ;"},
        {std::string(1024, '\''), "longer than 1,023 characters"},
    };
    for (const auto& c : cases) {
        // An empty result has to stop the test here, since front() on an empty vector is
        // undefined. Only the first problem is compared, so one broken line may lead to further
        // ones.
        const std::vector<std::string> problems = VisualBasicSyntaxProblems(InFunction({c.line}));
        ASSERT_FALSE(problems.empty()) << c.line;
        EXPECT_EQ(problems.front(), "line 4: " + c.problem) << c.line;
    }
    // The If block is open too, but the unclosed procedure must come first, reported at the line
    // that opens it.
    EXPECT_EQ(VisualBasicSyntaxProblems({"Function F () As Integer", "If x Then"}).front(),
              "line 1: the procedure is not closed");
    // The label is written Missing and reported as missing: the message has the name in lower
    // case.
    EXPECT_EQ(VisualBasicSyntaxProblems({"Sub F ()", "On Error Goto Missing", "End Sub"}).front(),
              "line 2: Goto missing has no label in its procedure");
    EXPECT_EQ(VisualBasicSyntaxProblems({"Sub F ()", "End Sub", "Sub f ()", "End Sub"}).front(),
              "line 3: procedure f declared twice");
}

} // namespace
} // namespace vbgen::testing
