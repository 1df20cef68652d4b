/*
 * Turns the selected Access tables into a creation script for PostgreSQL, MySQL/MariaDB or SQLite,
 * with notes on what was left out or changed. The two entry points at the end share one writer,
 * which works in stages: relationships are read, tables are read and planned, foreign keys and
 * then index names are settled, and the text goes to the sink table by table. Later stages rely on
 * the maps and name sets that earlier ones filled, so the order is fixed. Beyond a column budget,
 * plans are trimmed and their tables are read again during writing.
 */
#include "sqlgen/target_sql.h"

#include "sqlgen/target_column.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace sqlgen {

namespace {

using D = TargetDialect;

// Folds the letters A to Z only and leaves other bytes as they are, so UTF-8 sequences survive and
// the result does not depend on the locale.
std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return lower;
}

// The longest start of the text that fits in `bytes` without cutting a UTF-8 sequence.
std::string CutUtf8(std::string_view text, size_t bytes) {
    // Zero means no limit, as MaxIdentifierBytes reports for SQLite, so the text comes back whole.
    if (bytes == 0 || text.size() <= bytes)
        return std::string(text);
    size_t end = bytes;
    // text[end] is the first byte dropped. While it is a continuation byte (10xxxxxx) the cut
    // would fall inside a character, so it moves back: with a limit of 2, "aé" (3 bytes) has its
    // continuation byte at index 2, end falls to 1 and only "a" is kept.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

// Names that must differ from each other without regard to case (index names share one
// space with table names in PostgreSQL and SQLite; MySQL's are per table).
class NameSpace {
public:
    explicit NameSpace(size_t maxBytes) : maxBytes_(maxBytes) {}

    // Marks a name as taken without checking whether it was free; meant for names that are already
    // fixed, such as those of tables and constraints.
    void Reserve(std::string_view name) { taken_.insert(AsciiLower(name)); }

    // The preferred name when free, else "<owner>_<preferred>", else that with "_2", "_3"...
    std::string Claim(std::string_view preferred, std::string_view owner) {
        // Each candidate is cut before it is tested, because two long names can become the same
        // once cut. When "PrimaryKey" is already taken, a claim by table B gets "B_PrimaryKey".
        std::vector<std::string> candidates{std::string(preferred),
                                            std::string(owner) + "_" + std::string(preferred)};
        for (const std::string& candidate : candidates) {
            std::string name = CutUtf8(candidate, maxBytes_);
            if (Free(name))
                return Take(name);
        }
        for (int n = 2;; ++n) {
            const std::string suffix = "_" + std::to_string(n);
            // The suffix is kept out of the cut, or long names would lose the number that tells
            // them apart: with 63 bytes and "_2", the name itself gets 61. A limit of 0 is passed
            // on as 0, since subtracting from it would wrap around.
            std::string name =
                CutUtf8(candidates[1], maxBytes_ == 0 ? 0 : maxBytes_ - suffix.size()) + suffix;
            if (Free(name))
                return Take(name);
        }
    }

private:
    // The prefix is refused in each dialect, not only in SQLite. A preferred name "sqlite_x" of
    // table T therefore becomes "T_sqlite_x".
    bool Free(const std::string& name) const {
        // SQLite keeps names beginning with "sqlite_" to itself.
        return !name.empty() && !taken_.contains(AsciiLower(name)) &&
               !AsciiLower(name).starts_with("sqlite_");
    }
    // The set holds the folded form, while the caller gets the name with its case kept.
    std::string Take(std::string name) {
        taken_.insert(AsciiLower(name));
        return name;
    }

    size_t maxBytes_;
    std::set<std::string> taken_;
};

// One column of an index, held by its emitted name rather than by position, so that it stays valid
// when Trim drops and reorders the table's columns.
struct KeyColumn {
    std::string name; // as emitted
    bool descending = false;
};

// An index that will appear in the text. It has at least one column, which later code relies on
// when it takes columns.front(); the emitted name is filled in by NameIndexes.
struct PlannedIndex {
    std::string sourceName;
    std::string name; // as emitted; MySQL's primary key has none
    std::vector<KeyColumn> columns;
    bool primary = false;
    bool unique = false;
};

// Table and column names here are the emitted ones. columns[k] refers to referencedColumns[k], and
// the pairs follow the column order of the referenced key.
struct ForeignKey {
    std::string name;
    std::string table;
    std::string referencedTable;
    std::vector<std::string> columns;
    std::vector<std::string> referencedColumns;
    bool cascadeUpdates = false;
    bool cascadeDeletes = false;
};

// What the column's line takes from its field (the table's definition is not kept).
struct ColumnSource {
    int16_t type = jet::kText;
    int32_t size = 0;
    int precision = 0;
    int scale = 0;
    std::string defaultValue;
    std::string validationRule;
    std::string description;

    // Rebuilds the parts of the field that the default and rule translations are given when the
    // column is written. The name and attributes are not carried over, which is why the counter
    // flag is kept in PlannedColumn.
    jet::Field Field() const {
        jet::Field field;
        field.type = type;
        field.size = size;
        field.precision = precision;
        field.scale = scale;
        field.defaultValue = defaultValue;
        field.validationRule = validationRule;
        return field;
    }
};

// The column as it will be written. PlanTable settles its name and type, while PlanIndexes can
// still set notNull and sqliteRowidKey once the primary key is known.
struct PlannedColumn {
    ColumnSource source;
    std::string name;
    std::string type;
    bool notNull = false;
    bool counter = false;
    bool sqliteRowidKey = false; // INTEGER PRIMARY KEY AUTOINCREMENT in SQLite text
};

// A table's plan, released once its text is written. name is the emitted name; sourceName is the
// Access one, needed to read the table again.
struct PlannedTable {
    // The Selection is asked by this position too, so planning the table again must pass the same
    // one.
    int row = 0; // in the Tables list
    // Only the columns the relationships and index names need are kept; the table is read and
    // planned again for its text.
    bool trimmed = false;
    std::string sourceName;
    std::string description;
    std::string name;
    std::vector<PlannedColumn> columns;
    // The values are indices into columns, so code that drops or reorders columns must rebuild the
    // map, as Trim does.
    std::map<std::string, size_t> columnByKey; // folded source field name -> column
    std::vector<PlannedIndex> indexes;         // primary key first
    std::vector<ForeignKey> foreignKeys;       // where this table is the referring one
};

// Holds the state of one run. Call ReadRelationships, Read, PlanRelationships and Write once each,
// in that order: Read may trim tables by the fields the relationships name, and Write empties the
// plans. The options, result, database and selection are held by reference or pointer and must
// stay alive until Write returns.
class TargetWriter {
public:
    TargetWriter(TargetDialect dialect, const TargetOptions& options, TargetDefinition& result)
        : dialect_(dialect), options_(options), result_(result),
          indexNames_(MaxIdentifierBytes(dialect)) {}

    void Read(jet::Database& database, const browser::TableList& tables,
              const browser::Selection& selection);
    // The relationships are read before the tables (while no table is held), and planned
    // once all tables are.
    void ReadRelationships(jet::Database& database);
    void PlanRelationships();
    void Write(support::TextSink& sink);

private:
    // The name as the text writes it: in lower case when asked, cut to the longest name the
    // database keeps (PostgreSQL would cut it silently).
    std::string Mapped(std::string_view name) {
        std::string mapped = options_.lowercaseNames ? AsciiLower(name) : std::string(name);
        // MySQL's limit is 64 characters, as long as Access allows.
        const std::string cut =
            dialect_ == D::MySql ? mapped : CutUtf8(mapped, MaxIdentifierBytes(dialect_));
        // The insertion succeeds only for a name not seen before, so a name that is mapped many
        // times is noted once.
        if (cut != mapped && cutNames_.insert(mapped).second)
            Note("The name " + Q(mapped) + " is longer than " +
                 std::string(TargetDialectTitle(dialect_)) + " keeps (" +
                 std::to_string(MaxIdentifierBytes(dialect_)) + " bytes); it is cut to " + Q(cut) +
                 ".");
        return cut;
    }
    std::string Q(std::string_view name) const { return QuoteIdentifier(name, dialect_); }
    std::string ColumnRef(const PlannedTable& table, const jet::Field& field) {
        return Q(table.name) + "." + Q(Mapped(field.name));
    }
    void Note(std::string note) {
        if (!replanning_)
            result_.notes.push_back(std::move(note));
    }
    void Trim(PlannedTable& table) const;
    std::optional<PlannedTable> Replanned(PlannedTable& table);

    void PlanTable(PlannedTable& table, const jet::TableDef& def, int position,
                   const browser::Selection& selection);
    void PlanIndexes(PlannedTable& table, const jet::TableDef& def, int position,
                     const browser::Selection& selection);
    void NameIndexes();
    std::optional<ForeignKey> PlanForeignKey(const jet::Relationship& relationship);
    const PlannedIndex* ReferencedKey(const PlannedTable& table,
                                      const std::vector<std::string>& columns) const;
    std::vector<const PlannedTable*> DependencyOrder() const;

    void AppendColumnLine(std::string& out, const PlannedTable& table, const PlannedColumn& column);
    // prefixed: set when a column is keyed by a prefix only (MySQL's long text and binary).
    std::string KeyList(const std::vector<KeyColumn>& columns, const PlannedTable& table,
                        bool* prefixed = nullptr) const;
    std::string ForeignKeyClause(const ForeignKey& key) const;
    void AppendCreateTable(std::string& text, const PlannedTable& table);

    TargetDialect dialect_;
    const TargetOptions& options_;
    TargetDefinition& result_;
    std::vector<PlannedTable> tables_;
    std::map<std::string, size_t> tableByKey_; // folded source table name -> table
    NameSpace indexNames_;
    // A second copy of the keys held by the tables. The tables' copies serve DependencyOrder,
    // SQLite's inline clauses and MySQL's index names; this one outlives them, since Write
    // releases each table before the ALTER TABLE statements are written.
    std::vector<ForeignKey> foreignKeys_;
    std::set<std::string> cutNames_;
    std::vector<jet::Relationship> relationships_;
    // The engine's message when reading the relationships failed; PlanRelationships reports it and
    // marks the result incomplete.
    std::optional<std::string> relationshipsProblem_;
    // Folded "<table>\n<field>" of every field a relationship names.
    std::set<std::string> relatedFields_;
    // Counts the columns planned so far, including those trimmed away since. It never goes down,
    // so once it is over the budget each later table is trimmed as well.
    std::size_t keptColumns_ = 0;
    // The same table planned a second time: its notes were given the first time.
    bool replanning_ = false;
    // Set by Read and used again in Write, for the second reading of trimmed tables.
    jet::Database* database_ = nullptr;
    const browser::Selection* selection_ = nullptr;
};

// Plans are kept whole up to this many columns in all; beyond it a table keeps only what the
// other tables' text needs of it and is read again for its own, so that memory stays bounded.
constexpr std::size_t kKeptColumnBudget = 20000;

// The Description property, as Access stores it (text); empty when there is none.
std::string DescriptionOf(const std::vector<jet::Property>& properties) {
    // The name matches without regard to case, and the search goes on past a Description of
    // another type.
    for (const jet::Property& property : properties)
        if (AsciiLower(property.name) == "description" &&
            (property.type == jet::kText || property.type == jet::kMemo))
            return property.value;
    return {};
}

// The text for a "--" comment: a line break or other control character would end the
// comment, so each becomes a blank.
std::string OneLine(std::string text) {
    // The cast matters where char is signed: the bytes of a UTF-8 sequence would be negative and
    // pass for control characters. A CR LF pair becomes two blanks.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return text;
}

// The key form for maps and sets of source names. Lookups must fold as well, or a relationship
// that spells a table in another case would not find it.
std::string Fold(std::string_view name) {
    return AsciiLower(name);
}

std::string CrLf() {
    return std::string(kCrLf);
}

// Throws instead of renaming, which ends the whole run. Given "Name" and "NAME", the second
// emplace fails on the key "name", and the message quotes both spellings.
void CheckLowercaseCollisions(const std::vector<std::string>& names, std::string_view kind) {
    std::map<std::string, std::string> seen;
    for (const std::string& name : names) {
        auto [it, inserted] = seen.emplace(AsciiLower(name), name);
        if (!inserted)
            throw NameCollisionError("The " + std::string(kind) + " names \"" + it->second +
                                     "\" and \"" + name + "\" are the same in lower case.");
    }
}

// Plans the selected tables in listing order and only counts the selected queries. A table that
// cannot be read is noted and makes the result incomplete, while one without a usable column is
// noted but leaves the result complete.
void TargetWriter::Read(jet::Database& database, const browser::TableList& tables,
                        const browser::Selection& selection) {
    std::vector<jet::ObjectRef> reads;
    // The announced list uses the same tests and the same order as the loop below that reads the
    // tables.
    for (int i = 0; i < tables.Count(); ++i)
        if (tables.Selected(i) && tables.ItemData(i) == browser::kItemTable)
            reads.push_back({tables.Text(i), false});
    database.WillRead(std::move(reads));
    database_ = &database;
    selection_ = &selection;
    int queries = 0;
    for (int i = 0; i < tables.Count(); ++i) {
        if (!tables.Selected(i))
            continue;
        if (tables.ItemData(i) == browser::kItemQuery) {
            ++queries;
            continue;
        }
        if (tables.ItemData(i) != browser::kItemTable)
            continue;
        PlannedTable table;
        jet::TableDef def;
        try {
            def = database.TableDefs(tables.Text(i));
        } catch (const jet::EngineError& error) {
            Note("Table " + Q(tables.Text(i)) + " was left out: " + error.what());
            result_.complete = false;
            continue;
        }
        table.sourceName = def.name;
        table.description = DescriptionOf(def.properties);
        table.name = Mapped(def.name);
        // Columns come before indexes, because PlanIndexes looks each key field up in columnByKey.
        // A table that ends up without columns is dropped before its indexes are planned.
        PlanTable(table, def, i, selection);
        if (table.columns.empty()) {
            Note("Table " + Q(table.name) + " was left out: none of its fields has a column in " +
                 std::string(TargetDialectTitle(dialect_)) + ".");
            continue;
        }
        PlanIndexes(table, def, i, selection);
        table.row = i;
        // With 19,990 columns counted before, a table of 20 brings the sum to 20,010 and is
        // trimmed; at exactly 20,000 it would be kept whole. Trimming must follow PlanIndexes,
        // which needs the complete columns.
        keptColumns_ += table.columns.size();
        if (keptColumns_ > kKeptColumnBudget)
            Trim(table);
        // The size before the push is the index the table is about to get.
        tableByKey_[Fold(table.sourceName)] = tables_.size();
        tables_.push_back(std::move(table));
    }
    // Only tables that made it into the plan are compared, so a clash with one that was left out
    // does not stop the run.
    if (options_.lowercaseNames) {
        std::vector<std::string> names;
        for (const PlannedTable& table : tables_)
            names.push_back(table.sourceName);
        CheckLowercaseCollisions(names, "table");
    }
    if (queries > 0)
        Note("The stored queries (" + std::to_string(queries) +
             ") were left out: their Access SQL does not run in " +
             std::string(TargetDialectTitle(dialect_)) + " as it stands.");
}

// Appends a column for each selected field the target has a type for. The selection counts
// positions in the table's full field list, so it is asked with f and not with the number of
// columns kept.
void TargetWriter::PlanTable(PlannedTable& table, const jet::TableDef& def, int position,
                             const browser::Selection& selection) {
    std::vector<std::string> names; // for the check of lowercaseNames
    table.columns.reserve(table.columns.size() + def.fields.size());
    for (size_t f = 0; f < def.fields.size(); ++f) {
        if (!selection.IsFieldSelected(position, static_cast<int>(f)))
            continue;
        const jet::Field& field = def.fields[f];
        const auto type = TargetColumnType(field, dialect_);
        if (!type) {
            Note("Column " + ColumnRef(table, field) + " was left out: its type (" +
                 std::to_string(field.type) + ") has no column in " +
                 std::string(TargetDialectTitle(dialect_)) + ".");
            continue;
        }
        PlannedColumn column;
        column.source = {field.type,
                         field.size,
                         field.precision,
                         field.scale,
                         field.defaultValue,
                         field.validationRule,
                         DescriptionOf(field.properties)};
        column.name = Mapped(field.name);
        column.type = *type;
        // A counter is a Long with the auto-increment attribute; a field of another type with that
        // attribute stays a plain column. Counters are NOT NULL even when the field is not marked
        // as required.
        column.counter = field.type == jet::kLong && (field.attributes & jet::kAutoIncrField) != 0;
        column.notNull = field.required || column.counter;
        table.columnByKey[Fold(field.name)] = table.columns.size();
        table.columns.push_back(std::move(column));
        if (options_.lowercaseNames)
            names.push_back(field.name);
    }
    if (options_.lowercaseNames)
        CheckLowercaseCollisions(names, "column");
}

// Needs columns and columnByKey as PlanTable leaves them. It changes the columns too: those of the
// primary key become NOT NULL, and in SQLite a counter may become the rowid key.
void TargetWriter::PlanIndexes(PlannedTable& table, const jet::TableDef& def, int position,
                               const browser::Selection& selection) {
    for (size_t k = 0; k < def.indexes.size(); ++k) {
        const jet::Index& index = def.indexes[k];
        // A foreign index stands for its relationship, which becomes a FOREIGN KEY.
        if (index.foreign || !selection.IsIndexSelected(position, static_cast<int>(k)))
            continue;
        PlannedIndex planned;
        planned.sourceName = index.name;
        planned.primary = index.primary;
        planned.unique = index.unique || index.primary;
        std::string missing;
        for (const jet::IndexColumn& key : index.columns) {
            // One missing field drops the whole index, because a key over the remaining fields
            // would mean something else: a unique index on (a) refuses rows that one on (a, b)
            // accepts.
            const auto column = table.columnByKey.find(Fold(key.name));
            if (column == table.columnByKey.end()) {
                missing = key.name;
                break;
            }
            planned.columns.push_back({table.columns[column->second].name, key.descending});
        }
        const std::string what = "Index " + Q(table.name) + "." + Q(Mapped(index.name));
        if (!missing.empty()) {
            Note(what + " was left out: its field " + Q(Mapped(missing)) +
                 " is not a column of the text.");
            continue;
        }
        if (planned.columns.empty()) {
            Note(what + " was left out: it has no fields.");
            continue;
        }
        if (planned.primary) {
            // SQLite can accept NULL in a primary key column unless the column itself says NOT
            // NULL. Emitted names are compared here because that is what KeyColumn holds.
            for (const KeyColumn& key : planned.columns)
                for (PlannedColumn& column : table.columns)
                    if (column.name == key.name)
                        column.notNull = true;
            // Goes to the front, so that the tests of front().primary below work and ReferencedKey
            // meets the primary key before other unique indexes.
            table.indexes.insert(table.indexes.begin(), std::move(planned));
        } else {
            table.indexes.push_back(std::move(planned));
        }
    }
    const bool hasPrimary = !table.indexes.empty() && table.indexes.front().primary;
    if (hasPrimary && dialect_ == D::PostgreSql) {
        // Clearing the flag also keeps KeyList from writing DESC, which PostgreSQL does not accept
        // inside PRIMARY KEY ( ).
        for (KeyColumn& key : table.indexes.front().columns) {
            if (key.descending) {
                Note("The primary key of " + Q(table.name) + " keeps column " + Q(key.name) +
                     " in ascending order: PostgreSQL keys have no order.");
                key.descending = false;
            }
        }
    }
    for (PlannedColumn& column : table.columns) {
        if (!column.counter || dialect_ != D::Sqlite)
            continue;
        // SQLite allows AUTOINCREMENT only on a column declared INTEGER PRIMARY KEY, so the key
        // must be this column alone and ascending. With a key of (ID, Line), the counter ID stays
        // an ordinary NOT NULL column and gets a note.
        const bool soleKey = hasPrimary && table.indexes.front().columns.size() == 1 &&
                             table.indexes.front().columns.front().name == column.name &&
                             !table.indexes.front().columns.front().descending;
        if (soleKey)
            column.sqliteRowidKey = true;
        else
            Note("Column " + Q(table.name) + "." + Q(column.name) +
                 " is not numbered automatically: SQLite numbers only a column that is the whole "
                 "primary key.");
    }
}

// Runs after the foreign keys are planned, because MySQL's index names must avoid the constraint
// names. The table names are reserved before the first index is named, so an index of an early
// table cannot take the name of a later table.
void TargetWriter::NameIndexes() {
    // PostgreSQL and SQLite: one space for the names of tables and indexes in the database.
    for (const PlannedTable& table : tables_)
        indexNames_.Reserve(table.name);
    // PostgreSQL makes a sequence for an identity column, by default named <table>_<column>_seq,
    // in the same space as tables and indexes: ID in Orders takes Orders_ID_seq.
    for (const PlannedTable& table : tables_)
        for (const PlannedColumn& column : table.columns)
            if (column.counter && dialect_ == D::PostgreSql)
                indexNames_.Reserve(table.name + "_" + column.name + "_seq");
    for (PlannedTable& table : tables_) {
        NameSpace local(MaxIdentifierBytes(dialect_));
        // In MySQL the name PRIMARY belongs to the primary key. An index MySQL makes for a foreign
        // key takes the constraint's name, so those names are reserved as well.
        local.Reserve("PRIMARY");
        for (const ForeignKey& key : table.foreignKeys)
            local.Reserve(key.name);
        NameSpace& names = dialect_ == D::MySql ? local : indexNames_;
        for (PlannedIndex& index : table.indexes) {
            if (index.primary && dialect_ != D::PostgreSql)
                continue; // MySQL calls it PRIMARY, SQLite names it itself
            index.name = names.Claim(Mapped(index.sourceName), table.name);
        }
        if (dialect_ != D::MySql)
            continue;
        // MySQL numbers a column automatically only when it leads an index.
        for (const PlannedColumn& column : table.columns) {
            if (!column.counter)
                continue;
            // front() is valid because PlanIndexes leaves out indexes without fields. An index on
            // (ID, Name) serves the counter ID, one on (Name, ID) does not; in that case a plain
            // key on the counter alone is added.
            const bool leads =
                std::any_of(table.indexes.begin(), table.indexes.end(), [&](const PlannedIndex& i) {
                    return i.columns.front().name == column.name;
                });
            if (!leads)
                table.indexes.push_back({column.name,
                                         names.Claim(column.name, table.name),
                                         {{column.name}},
                                         false,
                                         false});
        }
    }
}

// Compares the columns as sets, so a reference to (a, b) matches a unique index on (b, a). The
// counts must agree too, which keeps a repeated column from matching a shorter key. The pointer
// goes into table.indexes and lasts only until that vector changes.
const PlannedIndex* TargetWriter::ReferencedKey(const PlannedTable& table,
                                                const std::vector<std::string>& columns) const {
    const std::set<std::string> wanted(columns.begin(), columns.end());
    for (const PlannedIndex& index : table.indexes) {
        if (!index.unique || index.columns.size() != columns.size())
            continue;
        std::set<std::string> have;
        for (const KeyColumn& key : index.columns)
            have.insert(key.name);
        if (have == wanted)
            return &index;
    }
    return nullptr;
}

// Checks the relationship step by step and gives up at the first obstacle, with one note and
// nullopt. The name in the result is still the Access one; PlanRelationships replaces it with a
// claimed name.
std::optional<ForeignKey> TargetWriter::PlanForeignKey(const jet::Relationship& relationship) {
    const std::string what = "Relationship " + Q(Mapped(relationship.name)) + " (" +
                             Q(Mapped(relationship.table)) + " to " +
                             Q(Mapped(relationship.referencedTable)) + ") was left out: ";
    if (!relationship.enforced()) {
        Note(what + "Access does not enforce it.");
        return std::nullopt;
    }
    // Only planned tables are in the map, so a table that was not selected, could not be read or
    // had no usable column is not found here.
    const auto from = tableByKey_.find(Fold(relationship.table));
    const auto to = tableByKey_.find(Fold(relationship.referencedTable));
    if (from == tableByKey_.end() || to == tableByKey_.end()) {
        Note(what + "table " +
             Q(Mapped(from == tableByKey_.end() ? relationship.table
                                                : relationship.referencedTable)) +
             " is not in the text.");
        return std::nullopt;
    }
    const PlannedTable& table = tables_[from->second];
    const PlannedTable& referenced = tables_[to->second];
    ForeignKey key;
    key.name = relationship.name;
    key.table = table.name;
    key.referencedTable = referenced.name;
    key.cascadeUpdates = relationship.cascadeUpdates();
    key.cascadeDeletes = relationship.cascadeDeletes();
    // Stops at the shorter list; a difference in length is refused after the loop. Either table
    // may be trimmed by now, but Trim keeps the fields that relationships name, so the lookups
    // still work.
    for (size_t k = 0; k < relationship.fields.size() && k < relationship.referencedFields.size();
         ++k) {
        const auto column = table.columnByKey.find(Fold(relationship.fields[k]));
        const auto target = referenced.columnByKey.find(Fold(relationship.referencedFields[k]));
        if (column == table.columnByKey.end() || target == referenced.columnByKey.end()) {
            Note(what + "its field " +
                 Q(Mapped(column == table.columnByKey.end() ? relationship.fields[k]
                                                            : relationship.referencedFields[k])) +
                 " is not a column of the text.");
            return std::nullopt;
        }
        key.columns.push_back(table.columns[column->second].name);
        key.referencedColumns.push_back(referenced.columns[target->second].name);
    }
    if (key.columns.empty() || relationship.fields.size() != relationship.referencedFields.size()) {
        Note(what + "its fields do not pair up.");
        return std::nullopt;
    }
    const PlannedIndex* unique = ReferencedKey(referenced, key.referencedColumns);
    if (unique == nullptr) {
        Note(what + "the fields it refers to are not the primary key or a unique index of " +
             Q(referenced.name) + " in the text.");
        return std::nullopt;
    }
    // The pairs in the order of the referenced key, as MySQL needs them.
    ForeignKey ordered = key;
    ordered.columns.clear();
    ordered.referencedColumns.clear();
    // Say the pairs are x to b and y to a, and the unique index is on (a, b): a is found at k = 1
    // and b at k = 0, which gives (y, x) referring to (a, b). The find succeeds because
    // ReferencedKey matched the same set of names.
    for (const KeyColumn& keyColumn : unique->columns) {
        const size_t k = static_cast<size_t>(
            std::find(key.referencedColumns.begin(), key.referencedColumns.end(), keyColumn.name) -
            key.referencedColumns.begin());
        ordered.columns.push_back(key.columns[k]);
        ordered.referencedColumns.push_back(key.referencedColumns[k]);
    }
    return ordered;
}

// Does nothing when relationships are not asked for. A failure is stored instead of thrown, so the
// tables can still be written, without foreign keys.
void TargetWriter::ReadRelationships(jet::Database& database) {
    if (!options_.relationships)
        return;
    try {
        relationships_ = database.Relationships();
    } catch (const jet::EngineError& error) {
        relationshipsProblem_ = error.what();
    }
    // Both sides of a relationship are recorded, enforced or not, because the tables are not known
    // yet. The line break keeps the two names apart: without it, "ab" with "c" and "a" with "bc"
    // would give the same key.
    for (const jet::Relationship& relationship : relationships_) {
        for (const std::string& field : relationship.fields)
            relatedFields_.insert(Fold(relationship.table) + "\n" + Fold(field));
        for (const std::string& field : relationship.referencedFields)
            relatedFields_.insert(Fold(relationship.referencedTable) + "\n" + Fold(field));
    }
}

// Keeps the counters, which NameIndexes looks at, and the fields that PlanForeignKey will look up.
// The columns come out in the order of their folded names, not in the table's order, so a trimmed
// plan is not fit to be written; Write gets a full one from Replanned. The indexes can stay
// untouched, since they hold names.
void TargetWriter::Trim(PlannedTable& table) const {
    std::vector<PlannedColumn> kept;
    std::map<std::string, size_t> keptByKey;
    const std::string prefix = Fold(table.sourceName) + "\n";
    for (const auto& [key, position] : table.columnByKey) {
        PlannedColumn& column = table.columns[position];
        if (!column.counter && !relatedFields_.contains(prefix + key))
            continue;
        // Lets go of the default, rule and description texts; the name, type and flags remain.
        column.source = {};
        keptByKey[key] = kept.size();
        kept.push_back(std::move(column));
    }
    table.columns = std::move(kept);
    table.columnByKey = std::move(keptByKey);
    table.description.clear();
    table.trimmed = true;
}

// Builds the full plan from a second reading, then moves the indexes and foreign keys out of the
// trimmed plan, which is left without them. A failed reading does give a note, because replanning_
// is not set yet, and it makes the result incomplete.
std::optional<PlannedTable> TargetWriter::Replanned(PlannedTable& table) {
    jet::TableDef def;
    try {
        def = database_->TableDefs(table.sourceName);
    } catch (const jet::EngineError& error) {
        Note("Table " + Q(table.sourceName) + " was left out: " + error.what());
        result_.complete = false;
        return std::nullopt;
    }
    PlannedTable again;
    again.row = table.row;
    again.sourceName = def.name;
    again.description = DescriptionOf(def.properties);
    again.name = table.name;
    replanning_ = true;
    PlanTable(again, def, table.row, *selection_);
    // Repeated for its effect on the columns: NOT NULL for the primary key's columns and the
    // SQLite rowid key. The indexes it builds have no emitted names and are replaced below.
    PlanIndexes(again, def, table.row, *selection_);
    replanning_ = false;
    // The names given across tables stand as planned the first time.
    again.indexes = std::move(table.indexes);
    again.foreignKeys = std::move(table.foreignKeys);
    return again;
}

// Needs the tables to be planned. NameIndexes runs at the end even when relationships are switched
// off, since the indexes need their names either way.
void TargetWriter::PlanRelationships() {
    if (options_.relationships) {
        if (relationshipsProblem_) {
            Note("The relationships were left out: " + *relationshipsProblem_);
            result_.complete = false;
        }
        const std::vector<jet::Relationship> relationships = std::move(relationships_);
        NameSpace keyNames(MaxIdentifierBytes(dialect_)); // MySQL's are database-wide
        for (const jet::Relationship& relationship : relationships) {
            std::optional<ForeignKey> key = PlanForeignKey(relationship);
            if (!key)
                continue;
            PlannedTable& table = tables_[tableByKey_[Fold(relationship.table)]];
            // Claimed only for a key that will be written, so a relationship that was left out
            // does not use up a name. If "Link" is already taken, a key of table Orders becomes
            // "Orders_Link".
            key->name = keyNames.Claim(Mapped(key->name), table.name);
            table.foreignKeys.push_back(*key);
            foreignKeys_.push_back(std::move(*key));
        }
        if (options_.lowercaseNames) {
            std::vector<std::string> names;
            // These are the names of the relationships as read, including those left out above, so
            // a clash among the latter stops the run too.
            for (const jet::Relationship& relationship : relationships)
                names.push_back(relationship.name);
            CheckLowercaseCollisions(names, "relationship");
        }
    }
    NameIndexes();
}

// Makes passes over the tables and places each one whose referenced tables are already placed; a
// key that refers to its own table does not hold it back. The pointers go into tables_ and are
// valid only while that vector is unchanged.
std::vector<const PlannedTable*> TargetWriter::DependencyOrder() const {
    // Referenced tables before those that refer to them; a cycle keeps the listing order.
    std::vector<const PlannedTable*> order;
    std::set<std::string> placed;
    std::vector<bool> done(tables_.size(), false);
    // Each round places at least one table, by the pass or by force, so the loop ends.
    for (size_t placedCount = 0; placedCount < tables_.size();) {
        bool progress = false;
        for (size_t t = 0; t < tables_.size(); ++t) {
            if (done[t])
                continue;
            const bool ready =
                std::all_of(tables_[t].foreignKeys.begin(), tables_[t].foreignKeys.end(),
                            [&](const ForeignKey& key) {
                                return key.referencedTable == tables_[t].name ||
                                       placed.contains(key.referencedTable);
                            });
            if (!ready)
                continue;
            done[t] = true;
            placed.insert(tables_[t].name);
            order.push_back(&tables_[t]);
            ++placedCount;
            progress = true;
        }
        // Nothing was ready, so the remaining tables wait on a cycle, directly or through others.
        // The first one in the listing is placed anyway: with A and B referring to each other, A
        // is forced and B is ready in the next pass.
        if (!progress) {
            const size_t t =
                static_cast<size_t>(std::find(done.begin(), done.end(), false) - done.begin());
            done[t] = true;
            placed.insert(tables_[t].name);
            order.push_back(&tables_[t]);
            ++placedCount;
        }
    }
    return order;
}

// Writes one column definition without the comma or line break after it, which the caller adds.
// Notes about defaults and rules arise here and not in PlanTable, so a table that is planned twice
// still gives them once.
void TargetWriter::AppendColumnLine(std::string& out, const PlannedTable& table,
                                    const PlannedColumn& column) {
    const jet::Field field = column.source.Field();
    const std::string& description = column.source.description;
    // SQLite has no comment clause for columns, so the description gets a line of its own above
    // the column, where the "--" cannot swallow the definition.
    if (!description.empty() && dialect_ == D::Sqlite)
        out.append("  -- ").append(OneLine(description)).append(kCrLf);
    out.append("  ").append(Q(column.name)).append(" ").append(column.type);
    if (column.notNull)
        out.append(" NOT NULL");
    if (column.counter) {
        switch (dialect_) {
        case D::PostgreSql:
            out.append(" GENERATED BY DEFAULT AS IDENTITY");
            break;
        case D::MySql:
            out.append(" AUTO_INCREMENT");
            break;
        case D::Sqlite:
            // The key is declared on the column here, and AppendCreateTable then leaves out the
            // table's PRIMARY KEY clause.
            if (column.sqliteRowidKey)
                out.append(" PRIMARY KEY AUTOINCREMENT");
            break;
        }
    }
    const auto ref = [&] { return Q(table.name) + "." + Q(column.name); };
    if (!field.defaultValue.empty()) {
        const Translation fallback = TranslateDefault(field, dialect_);
        // A counter gets no DEFAULT, even a translatable one: the database supplies its value, and
        // PostgreSQL refuses a column with both an identity and a default.
        if (fallback.sql && !column.counter)
            out.append(" DEFAULT ").append(*fallback.sql);
        else if (!fallback.reason.empty())
            Note("The default of column " + ref() + " (" + field.defaultValue +
                 ") was left out: " + fallback.reason + ".");
    }
    // MySQL wants the comment before the CHECK clause.
    if (!description.empty() && dialect_ == D::MySql)
        out.append(" COMMENT ").append(QuoteText(description, dialect_));
    if (!field.validationRule.empty()) {
        const Translation check = TranslateValidationRule(field, Q(column.name), dialect_);
        if (check.sql)
            out.append(" CHECK (").append(*check.sql).append(")");
        else if (!check.reason.empty())
            Note("The validation rule of column " + ref() + " (" + field.validationRule +
                 ") was left out: " + check.reason + ".");
    }
}

// Joins the key columns in index order. Column types are looked up in the table, so it needs a
// full plan: in a trimmed one the column could be absent, and MySQL's prefix length would be left
// out.
std::string TargetWriter::KeyList(const std::vector<KeyColumn>& columns, const PlannedTable& table,
                                  bool* prefixed) const {
    std::string list;
    for (const KeyColumn& key : columns) {
        list += (list.empty() ? "" : ", ") + Q(key.name);
        if (dialect_ == D::MySql) {
            // MySQL indexes long text and binary columns by a prefix only.
            const auto column =
                std::find_if(table.columns.begin(), table.columns.end(),
                             [&](const PlannedColumn& c) { return c.name == key.name; });
            if (column != table.columns.end() &&
                (column->type == "LONGTEXT" || column->type == "LONGBLOB")) {
                // MySQL refuses TEXT and BLOB columns in a key without a length. prefixed is only
                // ever set to true here, so the caller must start it as false.
                list += "(255)";
                if (prefixed != nullptr)
                    *prefixed = true;
            }
        }
        if (key.descending)
            list += " DESC";
    }
    return list;
}

// The same clause serves inside CREATE TABLE for SQLite and after ALTER TABLE ... ADD for the
// others. Both lists are read by the index of columns, so they must be equally long, as
// PlanForeignKey leaves them. Without a cascade nothing is added and the database's default action
// applies.
std::string TargetWriter::ForeignKeyClause(const ForeignKey& key) const {
    std::string columns;
    std::string referenced;
    for (size_t k = 0; k < key.columns.size(); ++k) {
        columns += (k == 0 ? "" : ", ") + Q(key.columns[k]);
        referenced += (k == 0 ? "" : ", ") + Q(key.referencedColumns[k]);
    }
    std::string clause = "CONSTRAINT " + Q(key.name) + " FOREIGN KEY (" + columns +
                         ") REFERENCES " + Q(key.referencedTable) + " (" + referenced + ")";
    if (key.cascadeUpdates)
        clause += " ON UPDATE CASCADE";
    if (key.cascadeDeletes)
        clause += " ON DELETE CASCADE";
    return clause;
}

// Appends the CREATE TABLE statement, then its separate CREATE INDEX statements, then PostgreSQL's
// comments, which need the table to exist. NameIndexes must have run before, since the emitted
// index names are used here.
void TargetWriter::AppendCreateTable(std::string& text, const PlannedTable& table) {
    const std::string& description = table.description;
    if (!description.empty() && dialect_ == D::Sqlite)
        text.append("-- ").append(OneLine(description)).append(kCrLf);
    text.append("CREATE TABLE ").append(Q(table.name)).append(" (").append(kCrLf);
    // The lines inside the parentheses, separated by commas.
    bool first = true;
    // Called before each item, it puts the comma behind the previous one, so the last item has
    // none. A SQLite comment line then starts after the comma instead of hiding it.
    const auto nextLine = [&] {
        if (!first)
            text.append(",").append(kCrLf);
        first = false;
    };
    for (const PlannedColumn& column : table.columns) {
        nextLine();
        AppendColumnLine(text, table, column);
    }
    // Collects the CREATE INDEX statements of PostgreSQL and SQLite while the parentheses are
    // still open. It stays empty for MySQL, whose keys are written inside them.
    std::string statements;
    for (const PlannedIndex& index : table.indexes) {
        bool prefixed = false;
        const std::string columns = KeyList(index.columns, table, &prefixed);
        // For a unique index the prefix changes the meaning: two texts that agree in their first
        // 255 characters count as duplicates. A plain index still finds the same rows, so it gets
        // no note.
        if (prefixed && index.unique)
            Note("Index " + Q(table.name) + "." + Q(index.primary ? "PRIMARY" : index.name) +
                 " keys its long text or binary columns by their first 255 characters: MySQL "
                 "indexes no more of them.");
        if (index.primary) {
            const bool rowidKey =
                std::any_of(table.columns.begin(), table.columns.end(),
                            [](const PlannedColumn& c) { return c.sqliteRowidKey; });
            // The flag is set only for a one-column primary key, whose column line already says
            // PRIMARY KEY; SQLite refuses a second declaration.
            if (rowidKey)
                continue;
            nextLine();
            text.append("  ");
            if (dialect_ == D::PostgreSql)
                text.append("CONSTRAINT ").append(Q(index.name)).append(" ");
            text.append("PRIMARY KEY (").append(columns).append(")");
        } else if (dialect_ == D::MySql) {
            nextLine();
            text.append("  ")
                .append(index.unique ? "UNIQUE KEY " : "KEY ")
                .append(Q(index.name))
                .append(" (")
                .append(columns)
                .append(")");
        } else {
            statements.append("CREATE ")
                .append(index.unique ? "UNIQUE " : "")
                .append("INDEX ")
                .append(Q(index.name))
                .append(" ON ")
                .append(Q(table.name))
                .append(" (")
                .append(columns)
                .append(");")
                .append(kCrLf);
        }
    }
    // SQLite cannot add a foreign key to an existing table, so its keys go in here. It accepts a
    // reference to a table that does not exist yet, which lets the tables be written in listing
    // order.
    if (dialect_ == D::Sqlite) {
        for (const ForeignKey& key : table.foreignKeys) {
            nextLine();
            text.append("  ").append(ForeignKeyClause(key));
        }
    }
    if (!first)
        text.append(kCrLf);
    text.append(")");
    if (dialect_ == D::MySql) {
        text.append(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
        if (!description.empty())
            text.append(" COMMENT=").append(QuoteText(description, dialect_));
    }
    text.append(";").append(kCrLf).append(statements);
    if (dialect_ == D::PostgreSql) {
        if (!description.empty())
            text.append("COMMENT ON TABLE ")
                .append(Q(table.name))
                .append(" IS ")
                .append(QuoteText(description, dialect_))
                .append(";")
                .append(kCrLf);
        for (const PlannedColumn& column : table.columns) {
            const std::string& columnDescription = column.source.description;
            if (!columnDescription.empty())
                text.append("COMMENT ON COLUMN ")
                    .append(Q(table.name))
                    .append(".")
                    .append(Q(column.name))
                    .append(" IS ")
                    .append(QuoteText(columnDescription, dialect_))
                    .append(";")
                    .append(kCrLf);
        }
    }
}

// Writes the opening settings and the drops, then the tables, then the foreign keys. One buffer is
// reused and handed to the sink after each table, so the whole script is not gathered here.
void TargetWriter::Write(support::TextSink& sink) {
    std::string text;
    // With this setting PostgreSQL reads a backslash in a plain literal as itself. QuoteText
    // counts on that, since outside MySQL it doubles only the quote.
    if (dialect_ == D::PostgreSql)
        text += "SET standard_conforming_strings = on;" + CrLf() + CrLf();
    else if (dialect_ == D::MySql)
        text += "SET NAMES utf8mb4;" + CrLf() +
                "-- InnoDB's strict mode refuses a table whose text columns could together exceed "
                "its row size; Access rows hold at most 4000 bytes, so they fit." +
                CrLf() + "SET SESSION innodb_strict_mode = OFF;" + CrLf() + CrLf();
    if (options_.dropTables) {
        // Reversed, the referring tables come before those they refer to: if Orders refers to
        // Customers, Orders is dropped first. PostgreSQL's CASCADE also removes foreign keys that
        // still point at a table, as happens in a cycle.
        std::vector<const PlannedTable*> order = DependencyOrder();
        std::reverse(order.begin(), order.end());
        for (const PlannedTable* table : order)
            text += "DROP TABLE IF EXISTS " + Q(table->name) +
                    (dialect_ == D::PostgreSql ? " CASCADE;" : ";") + CrLf();
        text += CrLf();
    }
    sink.Write(text);
    std::vector<jet::ObjectRef> again;
    // The trimmed tables are announced in the order in which the loop below reads them again.
    for (const PlannedTable& table : tables_)
        if (table.trimmed)
            again.push_back({table.sourceName, false});
    if (!again.empty())
        database_->WillRead(std::move(again));
    for (PlannedTable& table : tables_) {
        std::optional<PlannedTable> replanned;
        // The assignment in the condition runs only for a trimmed table; a failed second reading
        // moves on to the next table.
        if (table.trimmed && !(replanned = Replanned(table)))
            continue;
        text.clear();
        AppendCreateTable(text, replanned ? *replanned : table);
        text.append(kCrLf);
        sink.Write(text);
        // Releases the plan as soon as its text is out, which keeps memory down. Its names are
        // gone after this, so the drops had to be written earlier.
        table = {};
    }
    if (dialect_ == D::Sqlite)
        return;
    text.clear();
    // PostgreSQL and MySQL get their foreign keys once the tables are created, so neither the
    // listing order nor a cycle matters.
    for (const ForeignKey& key : foreignKeys_)
        text += "ALTER TABLE " + Q(key.table) + " ADD " + ForeignKeyClause(key) + ";" + CrLf();
    if (!foreignKeys_.empty())
        text += CrLf();
    sink.Write(text);
}

} // namespace

// Runs the stages in the order TargetWriter needs. The local result's text stays empty, because
// the script goes to the sink; only the notes and the complete flag are returned. A
// NameCollisionError passes through to the caller, and as names are first checked before Write, a
// clash found there leaves the sink untouched.
TargetOutcome WriteTargetSql(jet::Database& database, const browser::TableList& tables,
                             const browser::Selection& selection, TargetDialect dialect,
                             const TargetOptions& options, support::TextSink& sink) {
    TargetDefinition result;
    TargetWriter writer(dialect, options, result);
    writer.ReadRelationships(database);
    writer.Read(database, tables, selection);
    writer.PlanRelationships();
    writer.Write(sink);
    return {std::move(result.notes), result.complete};
}

TargetDefinition BuildTargetSql(jet::Database& database, const browser::TableList& tables,
                                const browser::Selection& selection, TargetDialect dialect,
                                const TargetOptions& options) {
    TargetDefinition result;
    support::StringSink sink(result.text);
    TargetOutcome outcome = WriteTargetSql(database, tables, selection, dialect, options, sink);
    result.notes = std::move(outcome.notes);
    result.complete = outcome.complete;
    return result;
}

} // namespace sqlgen
