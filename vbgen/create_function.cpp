#include "module_parts.h"

#include "long_statements.h"
#include "vb_text.h"

#include "support/text.h"

namespace vbgen::detail {

namespace {

// The public creation function. "{Chain}" stands for the lines of the decision chain.
constexpr std::string_view kCreateFunction = R"(
' This function creates the whole database in the file
' 'DatabaseName'. True on success, False on error.
' This is the function that should be called
' from outside this module, e.g. after the user has
' clicked Create Database from a menu
Function {ModuleFunctionName} (ByVal DatabaseName as String) As Integer

Dim db as Database

On Error Resume Next
Kill DatabaseName
Err = 0

Set db = WorkSpaces(0).CreateDatabase(DatabaseName, {LanguageConstantName})
' You could replace the above {LanguageConstantName} with:
' dbLangSpanish, dbLangDutch, dbLangSwedfin,
' dbLangNorwdan, or dbLangIcelandic or any other language constant
'
' You can also add a third parameter to CreateDatabase:
' dbEncrypt to encrypt the database
' dbVersion10, dbVersion11, dbVersion25 or dbVersion30 to specify the database version
' (see VB help for CreateDatabase)


' The process will terminate on any error
If Err Then
    MsgBox Error, 48, {DatabaseLiteral}
    Exit Function
{Chain}
Else
    {ModuleFunctionName} = True
End If

db.Close

End Function

)";

// The database error text as a literal in which each "%n" is a splice of the generated
// function's DatabaseName argument.
std::string DatabaseMessageLiteral(const std::string& errorText) {
    return support::ReplaceAll(VbStringLiteral(errorText), "%n", "\" & DatabaseName & \"");
}

// Two lines per selected table, then two per selected stored query, in list order; or two
// per batch function when the module is split.
void WriteChain(ModuleText& out, const ModuleContext& context) {
    const auto step = [&](const std::string& function) {
        out.Raw("ElseIf ");
        out.Raw(function);
        out.Line("(db) = False Then");
        out.Line("    ' Error");
    };
    if (!context.batchFunctions.empty()) {
        for (const std::string& function : context.batchFunctions)
            step(function);
        return;
    }
    for (int i : ChainPositions(context.source.tables))
        step(context.functionNames[static_cast<std::size_t>(i)]);
}

// The message built in a variable, for an error text too long for one line: its pieces
// between the "%n" placeholders, and DatabaseName in place of each placeholder.
void WriteLongDatabaseMessage(ModuleText& out, const std::string& errorText) {
    const std::string indent = "    ";
    out.Line(indent + "Dim LongMessage As String");
    std::string rest = errorText;
    bool first = true;
    for (;;) {
        const std::size_t placeholder = rest.find("%n");
        WriteTextAssignments(out, "LongMessage", std::string_view(rest).substr(0, placeholder),
                             indent, !first);
        first = false;
        if (placeholder == std::string::npos)
            break;
        out.Line(indent + "LongMessage = LongMessage & DatabaseName");
        rest.erase(0, placeholder + 2);
    }
    out.Line(indent + "MsgBox Error, 48, LongMessage");
}

} // namespace

std::vector<int> ChainPositions(const browser::TableList& tables) {
    std::vector<int> positions;
    for (bool tablePass : {true, false}) {
        for (int i = 0; i < tables.Count(); ++i) {
            if (tables.Selected(i) && IsTableItem(tables, i) == tablePass)
                positions.push_back(i);
        }
    }
    return positions;
}

void WriteCreateFunction(ModuleText& out, const ModuleContext& context) {
    const std::string databaseLiteral =
        DatabaseMessageLiteral(context.source.settings.databaseErrorText);
    std::string_view block = kCreateFunction.substr(1);
    while (!block.empty()) {
        const std::size_t end = block.find('\n');
        std::string line(block.substr(0, end));
        block.remove_prefix(end + 1);
        if (line == "    MsgBox Error, 48, {DatabaseLiteral}" &&
            ModuleWidth(line) - 17 + ModuleWidth(databaseLiteral) > kMaximumLineWidth) {
            WriteLongDatabaseMessage(out, context.source.settings.databaseErrorText);
            continue;
        }
        if (line == "{Chain}") {
            WriteChain(out, context);
            continue;
        }
        line = support::ReplaceAll(std::move(line), "{ModuleFunctionName}",
                                   context.moduleFunctionName);
        line = support::ReplaceAll(std::move(line), "{LanguageConstantName}",
                                   context.languageConstantName);
        line = support::ReplaceAll(std::move(line), "{DatabaseLiteral}", databaseLiteral);
        out.Line(line);
    }
}

} // namespace vbgen::detail
