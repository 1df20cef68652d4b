// The pieces of a generated module, written in the order GenerateModule calls them.
#pragma once

#include "module_writer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vbgen::detail {

// The module's text, UTF-8, one CR LF after every line.
class ModuleText {
public:
    void Line(std::string_view text = {}) {
        text_ += text;
        text_ += "\r\n";
    }
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

// Values fixed at the start of a generation.
struct ModuleContext {
    const ModuleSource& source;
    std::string sourceName;
    std::string moduleFunctionName;
    bool allInOne = true;
    std::string languageConstantName;
    // The function of each Tables position; empty for items that are not selected.
    std::vector<std::string> functionNames;
};

// A Tables item is a table when its ItemData, taken as a 16-bit integer, is 0.
bool IsTableItem(const browser::TableList& tables, int position);

// "CTable_" or "CQuery_" + the identifier of each selected item's name. Visual Basic does
// not tell names apart by letter case, so a name equal to an earlier one without regard to
// case gets the suffix "_2", "_3", ... in list order.
std::vector<std::string> ObjectFunctionNames(const browser::TableList& tables);

void WriteModuleHeader(ModuleText& out, const ModuleContext& context);
void WriteAuxiliaryProcedures(ModuleText& out, bool privateFunctions);
void WriteCreateFunction(ModuleText& out, const ModuleContext& context);
// Throws jet::EngineError when the object cannot be read; the text so far stays written.
// Gives a message when a field's type is not one DAO names (its AddField line then holds
// kUnknownFieldTypeName, which does not compile).
std::optional<std::string> WriteObjectFunction(ModuleText& out, const ModuleContext& context,
                                               int position);

inline constexpr const char* kUnknownFieldTypeName = "<Unknown Field Type>";

// The assignments that rebuild a stored query's SQL text in the variable SQL: one per
// line to the end of the text (a blank in place of each line break, one after the last
// line; an empty line gives a lone blank, a final line of only a NUL is left out), long
// lines split over several so that none is longer than kMaximumLineWidth.
std::vector<std::string> SqlAssignments(const std::string& sql);

// The longest source line that Visual Basic loads.
inline constexpr std::size_t kMaximumLineWidth = 1023;

} // namespace vbgen::detail
