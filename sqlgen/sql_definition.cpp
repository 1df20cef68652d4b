#include "sqlgen/sql_definition.h"

#include "sqlgen/portable_view.h"
#include "sqlgen/sql_table.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace sqlgen {

namespace {

std::string LeftOutNote(std::string_view kind, std::string_view name, SqlDialect dialect,
                        const jet::EngineError& error) {
    return std::string(kind) + " " + SqlQuoteName(name, dialect) + " was left out: " + error.what();
}

// A note as one comment line: its own line breaks would end the comment.
std::string CommentLine(std::string note) {
    std::replace_if(
        note.begin(), note.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return "-- " + note + std::string(kCrLf);
}

// sqlcmd and Management Studio end a batch at any line that reads GO (with an optional
// count), even inside a quoted name or text: such a line from the file would let the rest of
// the statement run as a batch of its own.
bool HoldsBatchSeparator(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        std::string_view line = text.substr(start, end - start);
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        while (!line.empty() && blank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && blank(line.back()))
            line.remove_suffix(1);
        if (line.size() >= 2 && (line[0] == 'G' || line[0] == 'g') &&
            (line[1] == 'O' || line[1] == 'o')) {
            std::string_view rest = line.substr(2);
            while (!rest.empty() && blank(rest.front()))
                rest.remove_prefix(1);
            if (std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return true;
        }
        start = end + 1;
    }
    return false;
}

constexpr const char* kBatchSeparatorProblem =
    "it holds a line that reads GO, which would end the batch there";

// The selected tables and stored queries, as positions in the list, in list order.
struct SelectedObjects {
    std::vector<int> tables;
    std::vector<int> queries;

    explicit SelectedObjects(const browser::TableList& list) {
        for (int i = 0; i < list.Count(); ++i) {
            if (!list.Selected(i)) {
                continue;
            }
            if (list.ItemData(i) == browser::kItemTable) {
                tables.push_back(i);
            } else if (list.ItemData(i) == browser::kItemQuery) {
                queries.push_back(i);
            }
        }
    }
};

std::vector<jet::ObjectRef> Refs(const browser::TableList& list, const std::vector<int>& rows,
                                 bool query) {
    std::vector<jet::ObjectRef> refs;
    refs.reserve(rows.size());
    for (const int row : rows) {
        refs.push_back({list.Text(row), query});
    }
    return refs;
}

// The renderer of an MS Access table whose fields and indexes are all selected.
constexpr std::string_view kAccessRenderer = "sql-access";

void RenderAccessTable(const std::string&, const jet::TableDef& table, jet::RenderedTable& out) {
    AppendCreateTable(out.text, table, 0, browser::OneTableAllSelected(), SqlDialect::MsAccess,
                      out.notes);
}

// SQL Server text needs the constraint names of every selected table before the first
// table's text: a first pass counts them. The tables read in it are written then, with the
// places of their constraint names kept, up to this many bytes of text in all (a table's
// text is a tenth of its definition's size); the rest are read again, so that memory stays
// bounded.
constexpr std::size_t kKeptTextBudget = std::size_t(4) << 20;

// A table's SQL Server text from the first pass, before the repeated names are known.
struct KeptText {
    std::string name;
    std::string text;
    std::vector<ConstraintNameSite> sites;
    std::vector<std::string> notes; // what writing it noted, in order
};

class DefinitionWriter {
public:
    DefinitionWriter(jet::Database& database, const browser::TableList& list,
                     const browser::Selection& selection, SqlDialect dialect,
                     support::TextSink& sink)
        : database_(database), list_(list), selection_(selection), dialect_(dialect), sink_(sink),
          selected_(list) {}

    std::vector<std::string> Run() {
        if (dialect_ == SqlDialect::SqlServer) {
            CountConstraintNames();
        } else {
            std::vector<jet::ObjectRef> plan = Refs(list_, selected_.tables, false);
            for (std::size_t k = 0; k < plan.size(); ++k)
                if (Rendered(selected_.tables[k]))
                    plan[k].renderer = kAccessRenderer;
            database_.WillRead(std::move(plan));
        }
        WriteTables();
        if (dialect_ == SqlDialect::SqlServer) {
            WriteViews();
        }
        // Every table the engine could not read first, as they were met in the reading.
        readNotes_.insert(readNotes_.end(), std::make_move_iterator(notes_.begin()),
                          std::make_move_iterator(notes_.end()));
        return std::move(readNotes_);
    }

private:
    // Whether the table at row is asked for as text: an MS Access table with every field
    // and index selected, when the renderer is there to write it.
    bool Rendered(int row) const {
        return dialect_ == SqlDialect::MsAccess && renderable_ &&
               selection_.fields.IsAllSelected(row) && selection_.indexes.IsAllSelected(row);
    }

    std::optional<jet::TableDef> Read(int row) {
        try {
            return database_.TableDefs(list_.Text(row));
        } catch (const jet::EngineError& error) {
            readNotes_.push_back(LeftOutNote("Table", list_.Text(row), dialect_, error));
            return std::nullopt;
        }
    }

    void CountConstraintNames() {
        // The views follow the tables in the plan, so that when every table is kept the
        // plan goes on with them.
        std::vector<jet::ObjectRef> views = Refs(list_, selected_.queries, true);
        std::vector<jet::ObjectRef> plan = Refs(list_, selected_.tables, false);
        plan.insert(plan.end(), views.begin(), views.end());
        database_.WillRead(std::move(plan));
        ConstraintNameCount count;
        std::size_t keptBytes = 0;
        std::vector<int> readable;
        for (const int row : selected_.tables) {
            std::optional<jet::TableDef> table = Read(row);
            if (!table) {
                continue;
            }
            count.Add(*table);
            readable.push_back(row);
            if (keptBytes > kKeptTextBudget) {
                continue;
            }
            KeptText kept{table->name, {}, {}, {}};
            AppendCreateTableWithSites(kept.text, *table, row, selection_, dialect_, kept.notes,
                                       kept.sites);
            keptBytes += kept.text.size();
            kept_.emplace(row, std::move(kept));
        }
        repeated_ = count.Repeated();
        selected_.tables = std::move(readable);
        std::vector<jet::ObjectRef> again;
        for (const int row : selected_.tables) {
            if (!kept_.contains(row)) {
                again.push_back({list_.Text(row), false});
            }
        }
        if (!again.empty()) {
            again.insert(again.end(), views.begin(), views.end());
            database_.WillRead(std::move(again));
        }
    }

    void WriteTables() {
        std::string text;
        std::string name;
        for (const int row : selected_.tables) {
            if (auto found = kept_.find(row); found != kept_.end()) {
                KeptText& kept = found->second;
                text = WithRepeatedNamesPrefixed(kept.text, kept.sites, kept.name, dialect_,
                                                 repeated_);
                notes_.insert(notes_.end(), std::make_move_iterator(kept.notes.begin()),
                              std::make_move_iterator(kept.notes.end()));
                name = std::move(kept.name);
                kept_.erase(found);
            } else if (Rendered(row)) {
                try {
                    jet::RenderedTable rendered =
                        database_.RenderTable(list_.Text(row), kAccessRenderer);
                    text = std::move(rendered.text);
                    name = list_.Text(row);
                    notes_.insert(notes_.end(), std::make_move_iterator(rendered.notes.begin()),
                                  std::make_move_iterator(rendered.notes.end()));
                } catch (const jet::EngineError& error) {
                    readNotes_.push_back(LeftOutNote("Table", list_.Text(row), dialect_, error));
                    continue;
                }
            } else {
                std::optional<jet::TableDef> table = Read(row);
                if (!table) {
                    continue;
                }
                text.clear();
                AppendCreateTable(text, *table, row, selection_, dialect_, notes_, repeated_);
                name = std::move(table->name);
            }
            if (dialect_ == SqlDialect::SqlServer && HoldsBatchSeparator(text)) {
                notes_.push_back("Table " + SqlQuoteName(name, dialect_) +
                                 " was left out: its text " + kBatchSeparatorProblem + ".");
                continue;
            }
            text.append(kCrLf);
            sink_.Write(text);
        }
    }

    void WriteViews() {
        std::vector<std::string> leftOut;
        std::string text;
        for (const int row : selected_.queries) {
            const std::string& name = list_.Text(row);
            try {
                const jet::QueryDef query = database_.QueryDefs(name);
                if (const auto problem = SqlServerViewProblem(query)) {
                    leftOut.push_back(SqlQuoteName(name, dialect_) + " (" + *problem + ")");
                    continue;
                }
                // CREATE VIEW must begin its batch.
                text.assign("GO").append(kCrLf);
                const std::size_t view = text.size();
                text.append(SqlCreateView(name, query, dialect_));
                if (HoldsBatchSeparator(std::string_view(text).substr(view))) {
                    leftOut.push_back(SqlQuoteName(name, dialect_) + " (" + kBatchSeparatorProblem +
                                      ")");
                    continue;
                }
                text.append(kCrLf);
                sink_.Write(text);
            } catch (const jet::EngineError& error) {
                notes_.push_back(LeftOutNote("View", name, dialect_, error));
            }
        }
        if (!leftOut.empty()) {
            std::string note =
                "Stored queries left out, as SQL Server cannot run their SQL as a view: ";
            for (std::size_t k = 0; k < leftOut.size(); ++k) {
                note += (k == 0 ? "" : ", ") + leftOut[k];
            }
            notes_.push_back(note + ".");
        }
    }

    jet::Database& database_;
    const browser::TableList& list_;
    const browser::Selection& selection_;
    SqlDialect dialect_;
    support::TextSink& sink_;
    SelectedObjects selected_;
    std::set<std::string> repeated_;
    std::unordered_map<int, KeptText> kept_;
    bool renderable_ = jet::FindTableRenderer(kAccessRenderer) != nullptr;
    std::vector<std::string> readNotes_;
    std::vector<std::string> notes_;
};

} // namespace

std::string NoteComments(const std::vector<std::string>& notes) {
    std::string comments;
    for (const std::string& note : notes) {
        comments += CommentLine(note);
    }
    return comments;
}

std::string SqlDefinition::DisplayText() const {
    return text + NoteComments(notes);
}

std::string SqlCreateView(std::string_view name, const jet::QueryDef& query, SqlDialect dialect) {
    std::string text("CREATE VIEW ");
    AppendQuotedName(text, name, dialect);
    text.append(" AS ").append(query.sql).append(kCrLf);
    return text;
}

std::vector<std::string> WriteSqlDefinition(jet::Database& database,
                                            const browser::TableList& tables,
                                            const browser::Selection& selection, SqlDialect dialect,
                                            support::TextSink& sink) {
    return DefinitionWriter(database, tables, selection, dialect, sink).Run();
}

void RegisterTableRenderers() {
    jet::RegisterTableRenderer(kAccessRenderer, RenderAccessTable);
}

SqlDefinition BuildSqlDefinition(jet::Database& database, const browser::TableList& tables,
                                 const browser::Selection& selection, SqlDialect dialect) {
    SqlDefinition result;
    support::StringSink sink(result.text);
    result.notes = WriteSqlDefinition(database, tables, selection, dialect, sink);
    return result;
}

} // namespace sqlgen
