/*
 * Turns a selected table or query into the Visual Basic function that recreates it. ReadObject
 * does the engine's part and stores the definition, a ready body or the error text in an
 * ObjectRead; WriteObjectFunction later builds the function from that and the context, without
 * going back to the database, so the two steps can run on different threads. A table's body comes
 * from WriteTableBody on either route: called here with the selection, or by RenderTableBody where
 * the table is read. The object's list position ties the steps together, as it indexes both the
 * selection and the function names.
 */
#include "module_parts.h"

#include "long_statements.h"
#include "vb_text.h"

#include "support/text.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

namespace vbgen::detail {

namespace {

// An unlisted code must return kUnknownFieldTypeName itself, since WriteTableBody recognises it by
// address; an equal literal written out here could go unnoticed there.
const char* DaoTypeConstant(int16_t type) {
    switch (type) {
    case jet::kBoolean:
        return "dbBoolean";
    case jet::kByte:
        return "dbByte";
    case jet::kInteger:
        return "dbInteger";
    case jet::kLong:
        return "dbLong";
    case jet::kCurrency:
        return "dbCurrency";
    case jet::kSingle:
        return "dbSingle";
    case jet::kDouble:
        return "dbDouble";
    case jet::kDate:
        return "dbDate";
    case jet::kBinary:
        return "dbBinary";
    case jet::kText:
        return "dbText";
    case jet::kLongBinary:
        return "dbLongBinary";
    case jet::kMemo:
        return "dbMemo";
    case jet::kGuid:
        return "dbGUID";
    case jet::kBigInt:
        return "dbBigInt";
    case jet::kVarBinary:
        return "dbVarBinary";
    case jet::kChar:
        return "dbChar";
    case jet::kNumeric:
        return "dbNumeric";
    case jet::kDecimal:
        return "dbDecimal";
    case jet::kFloat:
        return "dbFloat";
    case jet::kTime:
        return "dbTime";
    case jet::kTimeStamp:
        return "dbTimeStamp";
    case jet::kAttachment:
        return "dbAttachment";
    case jet::kComplexByte:
        return "dbComplexByte";
    case jet::kComplexInteger:
        return "dbComplexInteger";
    case jet::kComplexLong:
        return "dbComplexLong";
    case jet::kComplexSingle:
        return "dbComplexSingle";
    case jet::kComplexDouble:
        return "dbComplexDouble";
    case jet::kComplexGuid:
        return "dbComplexGUID";
    case jet::kComplexDecimal:
        return "dbComplexDecimal";
    case jet::kComplexText:
        return "dbComplexText";
    default:
        return kUnknownFieldTypeName;
    }
}

// DAO's constant for each type code of its DataTypeEnum, and the module's own pseudo-types
// for auto-increment Long and fixed-length Text.
const char* FieldTypeName(const jet::Field& field) {
    // The attribute bits matter for these two types alone: a Long with kAutoIncrField becomes
    // dbCounter, while the same bit on a Double is ignored and gives dbDouble.
    switch (field.type) {
    case jet::kLong:
        return (field.attributes & jet::kAutoIncrField) ? "dbCounter" : "dbLong";
    case jet::kText:
        return (field.attributes & jet::kFixedField) ? "dbFixedText" : "dbText";
    default:
        return DaoTypeConstant(field.type);
    }
}

const char* BooleanText(bool value) {
    return value ? "True" : "False";
}

void WriteFieldLine(StatementWriter& writer, const jet::Field& field) {
    char size[16];
    // to_chars adds no terminating null, so the length has to come from the end pointer it
    // returns.
    const std::string_view sizeText(
        size,
        static_cast<std::size_t>(std::to_chars(size, size + sizeof size, field.size).ptr - size));
    // Holds the arguments between the name and the default value. A required Long of size 4 that
    // allows no zero length gives ", dbLong, 4, True, False, ".
    std::string code;
    code.reserve(64);
    code.append(", ")
        .append(FieldTypeName(field))
        .append(", ")
        .append(sizeText)
        .append(", ")
        .append(BooleanText(field.required))
        .append(", ")
        .append(BooleanText(field.allowZeroLength))
        .append(", ");
    writer.Write({Code("AddField td, "), Text(field.name, "LongName"), Code(code),
                  Text(field.defaultValue, "LongDefault", true), Code(", "),
                  Text(field.validationRule, "LongRule", true), Code(", "),
                  Text(field.validationText, "LongText")});
}

void WriteIndexLine(ModuleText& out, StatementWriter& writer, const jet::Index& index) {
    const std::string fields = jet::IndexFieldsText(index.columns);
    // A foreign index leaves just a comment line, whatever its primary and unique flags say, so no
    // AddIndex call is made for it.
    if (index.foreign) {
        out.Line(CommentLine("' Foreign key ", index.name + " [" + fields + "]", " not generated"));
        return;
    }
    const std::string flags = std::string(", ") + (index.primary ? "idxPrimary" : "idxNonPrimary") +
                              ", " + (index.unique ? "idxUnique" : "idxNonUnique");
    writer.Write({Code("AddIndex td, "), Text(index.name, "LongName"), Code(", "),
                  Text(fields, "LongFields"), Code(flags)});
}

// Returns the message for the last selected field whose type DAO does not name.
std::optional<std::string> WriteTableBody(ModuleText& out, StatementWriter& writer,
                                          const browser::Selection& selection, int position,
                                          const std::string& name, const jet::TableDef& table) {
    std::optional<std::string> problem;
    out.Line("Dim td as New TableDef");
    writer.Write({Code("td.Name = "), Text(name, "LongName")});
    out.Line();
    // j counts through the table's full field list, the numbering the selection uses, so
    // unselected fields are skipped in place and not removed beforehand. The index loop below
    // works the same way.
    for (std::size_t j = 0; j < table.fields.size(); ++j) {
        if (!selection.IsFieldSelected(position, static_cast<int>(j)))
            continue;
        const jet::Field& field = table.fields[j];
        // AddField cannot make a calculated field, so its expression is kept as a comment.
        if (!field.expression.empty())
            out.Line(CommentLine("' ", field.name + " is calculated: " + field.expression, ""));
        WriteFieldLine(writer, field);
        if (FieldTypeName(field) == kUnknownFieldTypeName) // the constant itself, not a copy
            problem = "The field '" + field.name + "' of table '" + name + "' has the type code " +
                      std::to_string(field.type) +
                      ", which DAO does not name; its AddField line reads " +
                      kUnknownFieldTypeName + ".";
    }
    out.Line();
    // Indexes follow the fields because they refer to them by name. The Append line comes last:
    // until then td exists only in memory, and appending it is what creates the table in the
    // database.
    for (std::size_t j = 0; j < table.indexes.size(); ++j) {
        if (selection.IsIndexSelected(position, static_cast<int>(j)))
            WriteIndexLine(out, writer, table.indexes[j]);
    }
    out.Line();
    out.Line("db.TableDefs.Append td");
    return problem;
}

void WriteQueryBody(ModuleText& out, StatementWriter& writer, const std::string& name,
                    const jet::QueryDef& query) {
    out.Line("Dim SQL As String");
    out.Line();
    // The SQL text is gathered in the variable SQL first, so the AddQueryDef line passes the
    // variable and stays short however long the query is.
    WriteSqlAssignments(out, query.sql);
    out.Line();
    writer.Write({Code("AddQueryDef db, "), Text(name, "LongName"), Code(", SQL")});
}

// The text before the first CR LF, as support::NextLine cuts it; rest keeps what follows.
std::string_view NextSqlLine(std::string_view& rest) {
    // Without a CR LF, substr takes the whole text and rest becomes empty. "SELECT a\r\nFROM b"
    // gives "SELECT a" and leaves "FROM b"; a text ending in CR LF also leaves rest empty, so no
    // extra blank line follows. A lone CR or LF does not split.
    const std::size_t at = rest.find("\r\n");
    const std::string_view line = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 2);
    return line;
}

} // namespace

bool IsTableItem(const browser::TableList& tables, int position) {
    // The cast keeps the low 16 bits of the item data: 0 marks a table and anything else a query,
    // so 0x00010000 still counts as a table.
    return static_cast<int16_t>(tables.ItemData(position)) == 0;
}

std::vector<std::string> ObjectFunctionNames(const browser::TableList& tables) {
    // The result has one slot per list row, and unselected rows keep an empty string, so a
    // position can index it directly. A negative count is raised to 0, as its cast to size_t would
    // ask for a huge vector.
    std::vector<std::string> names(static_cast<std::size_t>(std::max(tables.Count(), 0)));
    std::unordered_map<std::string, int> uses; // by the name in lower case
    for (int i = 0; i < tables.Count(); ++i) {
        if (!tables.Selected(i))
            continue;
        std::string name =
            (IsTableItem(tables, i) ? "CTable_" : "CQuery_") + MakeIdentifier(tables.Text(i));
        // Visual Basic ignores case in names, so CTable_Orders and CTable_ORDERS share the key
        // ctable_orders, and the second becomes CTable_ORDERS_2. The prefix is part of the key, so
        // a table and a query are counted apart. The name itself keeps its case.
        std::string key = name;
        for (char& c : key) // an identifier is ASCII
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (const int count = ++uses[key]; count > 1)
            name += "_" + std::to_string(count);
        names[static_cast<std::size_t>(i)] = std::move(name);
    }
    return names;
}

void WriteSqlAssignments(ModuleText& out, std::string_view sql) {
    // Each line with its trailing blank.
    std::string_view rest = sql;
    // The first line is written outside the loop, so even an empty query gets its assignment. The
    // blank keeps words apart once the line breaks are gone: "SELECT a\r\nFROM b" must not become
    // "SELECT aFROM b".
    WriteTextAssignments(out, "SQL", NextSqlLine(rest), {}, false, " ");
    while (!rest.empty()) {
        const std::string_view line = NextSqlLine(rest);
        // A final line holding a single null character is dropped. The explicit length 1 is
        // needed, because a view made from the plain literal would be empty and match a blank line
        // instead.
        if (rest.empty() && line == std::string_view("\0", 1))
            break;
        WriteTextAssignments(out, "SQL", line, {}, true, " ");
    }
}

ObjectRead ReadObject(const ModuleContext& context, int position) {
    const browser::TableList& tables = context.source.tables;
    ObjectRead object;
    object.position = position;
    object.name = tables.Text(position);
    object.isTable = IsTableItem(tables, position);
    // Just one of body, table and query is asked for, and an engine error is kept as text so that
    // the remaining objects can still be read. Other exceptions pass to the caller.
    // WriteObjectFunction relies on this: it tests error before it dereferences table or query.
    try {
        if (object.isTable && RendersTableBody(context.source.selection, position))
            object.body = context.source.database.RenderTable(object.name, kTableBodyRenderer);
        else if (object.isTable)
            object.table = context.source.database.TableDefs(object.name);
        else
            object.query = context.source.database.QueryText(object.name);
    } catch (const jet::EngineError& error) {
        object.error = error.what();
    }
    return object;
}

std::string ObjectLabel(const ObjectRead& object) {
    return (object.isTable ? "table '" : "query '") + object.name + "'";
}

std::optional<std::string> WriteObjectFunction(ModuleText& out, const ModuleContext& context,
                                               const ObjectRead& object) {
    const std::string& name = object.name;
    const bool isTable = object.isTable;
    // The position must be that of a selected row, as the others have no function name.
    const std::string& function = context.functionNames[static_cast<std::size_t>(object.position)];
    const std::string label = function + "_Error";
    const settings::GenerationSettings& settings = context.source.settings;

    out.Line(CommentLine(isTable ? "' Creates a table called '" : "' Creates a QueryDef called '",
                         name, "'"));
    out.Line((settings.privateFunctions ? "Private " : "") + std::string("Function ") + function +
             " (db as Database) As Integer");
    out.Line();
    out.Line("On Error Goto " + label);
    // An object that could not be read ends where its definition would start.
    if (object.error)
        return object.error;
    // One writer serves both the body and the message line, so it must outlive the branches below.
    StatementWriter writer(out);
    std::optional<std::string> problem;
    if (object.body) {
        // The body as the engine host wrote it, and the problem it noted. Its own writer
        // declared only the body's variables; the error line's is not among them.
        out.AppendLines(object.body->text);
        if (!object.body->notes.empty())
            problem = object.body->notes.front();
    } else if (isTable) {
        problem = WriteTableBody(out, writer, context.source.selection, object.position, name,
                                 *object.table);
    } else {
        WriteQueryBody(out, writer, name, *object.query);
    }
    out.Line();
    // True is set after the last statement that can fail. If one does fail, control jumps to the
    // label with the result still at Visual Basic's initial 0, which the caller reads as False.
    // Exit Function keeps a successful run from falling into the message box.
    out.Line(function + " = True");
    out.Line("Exit Function");
    out.Line();
    out.Line(label + ":");
    const std::string& errorText = isTable ? settings.tableErrorText : settings.queryErrorText;
    // Each %n in the configured text becomes the object's name: "Cannot create %n" gives "Cannot
    // create Orders" for the table Orders.
    writer.Write({Code("MsgBox Error, 48, "),
                  Text(support::ReplaceAll(errorText, "%n", name), "LongMessage")});
    out.Line();
    out.Line("End Function");
    out.Line();
    return problem;
}

// The renderer receives the table but not the selection and writes the body in full, so a partly
// selected table must take the other route. The same happens when no renderer is registered in
// this program.
bool RendersTableBody(const browser::Selection& selection, int position) {
    return selection.fields.IsAllSelected(position) && selection.indexes.IsAllSelected(position) &&
           jet::FindTableRenderer(kTableBodyRenderer) != nullptr;
}

// Position 0 is the single table of the selection that has everything selected. At most one note
// is added, the one WriteObjectFunction reads back as the problem.
void RenderTableBody(const std::string& name, const jet::TableDef& table, jet::RenderedTable& out) {
    ModuleText body;
    StatementWriter writer(body);
    if (auto problem = WriteTableBody(body, writer, browser::OneTableAllSelected(), 0, name, table))
        out.notes.push_back(std::move(*problem));
    out.text = body.str();
}

} // namespace vbgen::detail
