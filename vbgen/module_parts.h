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
        EndLine();
    }
    // A line written in pieces: Raw (or Buffer) for its text, then EndLine.
    void Raw(std::string_view text) { text_ += text; }
    std::string& Buffer() { return text_; }
    void EndLine() {
        text_ += "\r\n";
        ++lines_;
    }
    void Append(const ModuleText& other) {
        text_ += other.text_;
        lines_ += other.lines_;
    }
    // Whole lines, each ended by CR LF, written elsewhere.
    void AppendLines(std::string_view lines) {
        text_ += lines;
        for (std::size_t at = lines.find("\r\n"); at != std::string_view::npos;
             at = lines.find("\r\n", at + 2))
            ++lines_;
    }
    void Clear() {
        text_.clear();
        lines_ = 0;
    }
    const std::string& str() const { return text_; }
    std::size_t lines() const { return lines_; }

private:
    std::string text_;
    std::size_t lines_ = 0;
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
    // When the module is split over several files: the batch functions that the creation
    // function calls in place of the object functions.
    std::vector<std::string> batchFunctions;
};

// The chain's order: the selected tables in list order, then the selected stored queries.
std::vector<int> ChainPositions(const browser::TableList& tables);

// Visual Basic loads at most this many lines per module.
inline constexpr std::size_t kMaximumModuleLines = 65534;
// A procedure compiles to at most 64 KB; its source bytes are an upper bound of that.
inline constexpr std::size_t kMaximumProcedureBytes = 65536;

// A Tables item is a table when its ItemData, taken as a 16-bit integer, is 0.
bool IsTableItem(const browser::TableList& tables, int position);

// "CTable_" or "CQuery_" + the identifier of each selected item's name. Visual Basic does
// not tell names apart by letter case, so a name equal to an earlier one without regard to
// case gets the suffix "_2", "_3", ... in list order.
std::vector<std::string> ObjectFunctionNames(const browser::TableList& tables);

void WriteModuleHeader(ModuleText& out, const ModuleContext& context);
void WriteAuxiliaryProcedures(ModuleText& out, bool privateFunctions);
void WriteCreateFunction(ModuleText& out, const ModuleContext& context);
// A selected object as read for its function: its definition, or why it could not be read.
// It holds all that writing the function needs, so that the function can be written on
// another thread than the one that reads the database and the Tables list.
struct ObjectRead {
    int position = 0;
    std::string name;
    bool isTable = true;
    std::optional<jet::TableDef> table; // for a table that was read
    // For a table whose every field and index is selected: the lines of its function between
    // "On Error Goto" and the end of its definition, as the engine host wrote them, and the
    // message for a field type DAO does not name as its note.
    std::optional<jet::RenderedTable> body;
    std::optional<jet::QueryDef> query; // for a query that was read
    std::optional<std::string> error;   // the engine's message when the read failed
};

// Reads the object of a Tables position; never throws jet::EngineError (it goes to error).
ObjectRead ReadObject(const ModuleContext& context, int position);

// The renderer of a table's body (registered by vbgen::RegisterTableRenderers), used for a
// table whose fields and indexes are all selected, so that the host writes it.
inline constexpr std::string_view kTableBodyRenderer = "vb-table-body";
bool RendersTableBody(const browser::Selection& selection, int position);
void RenderTableBody(const std::string& name, const jet::TableDef& table, jet::RenderedTable& out);

// "table 'T'" or "query 'Q'".
std::string ObjectLabel(const ObjectRead& object);

// Writes the object's function. An object that could not be read gets the lines before its
// definition and its read error as the message. Otherwise gives a message when a field's
// type is not one DAO names (its AddField line then holds kUnknownFieldTypeName, which does
// not compile).
std::optional<std::string> WriteObjectFunction(ModuleText& out, const ModuleContext& context,
                                               const ObjectRead& object);

inline constexpr const char* kUnknownFieldTypeName = "<Unknown Field Type>";

// The assignments that rebuild a stored query's SQL text in the variable SQL: one per
// line to the end of the text (a blank in place of each line break, one after the last
// line; an empty line gives a lone blank, a final line of only a NUL is left out), long
// lines split over several so that none is longer than kMaximumLineWidth.
void WriteSqlAssignments(ModuleText& out, std::string_view sql);

// The longest source line that Visual Basic loads.
inline constexpr std::size_t kMaximumLineWidth = 1023;

} // namespace vbgen::detail

namespace vbgen::detail {

// Writes text to sink in Windows-1252.
void WriteEncoded(support::TextSink& sink, const ModuleText& text);

} // namespace vbgen::detail
