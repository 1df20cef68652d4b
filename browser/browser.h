// One schema browser session: the open database, the Tables list (every object that is not a
// system object, with its selected flag), the current item and what it contains, and the
// per-table field and index choices. The window renders it and forwards clicks to it; the
// command line drives it by the same calls. Nothing here knows a widget.
#pragma once

#include "browser/selection.h"
#include "browser/vector_table_list.h"
#include "jet/model/database.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace browser {

// Opens a file, with the database password when one is given.
using DatabaseOpener = std::function<std::unique_ptr<jet::Database>(
    const std::string& path, const std::optional<std::string>& password)>;
// Asked once for the password of a file that has one; nullopt cancels the open. It may
// throw a jet::EngineError instead, which fails the open with that message.
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& path)>;

struct OpenOutcome {
    enum class Status { kOpened, kCancelled, kFailed };
    Status status = Status::kFailed;
    // kFailed: the engine's message.
    std::string message;
    // kOpened, but the Tables listing could not be read: the engine's message (the list
    // is then empty and the database stays open).
    std::optional<std::string> listingFailure;

    bool opened() const { return status == Status::kOpened; }
};

// The current Tables item as the right half of the window shows it.
struct CurrentItem {
    enum class Kind { kNone, kTable, kQuery };
    struct Member {
        std::string name;
        bool selected = false; // as shown: always false while the table is left out
        bool operator==(const Member&) const = default;
    };

    Kind kind = Kind::kNone;
    std::string name;
    // A stored query whose definition could be read.
    std::optional<std::string> sql;
    // A table's fields and indexes in collection order; empty when it cannot be read.
    std::vector<Member> fields;
    std::vector<Member> indexes;
    // The engine's message when the item could not be read.
    std::optional<std::string> failure;
};

class Browser {
public:
    explicit Browser(DatabaseOpener opener);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // Closes what is open, then opens the file. A file with a database password is opened
    // again with the prompt's answer, which is wiped after that one open. After an open
    // every object and every field and index is selected and the last item is current;
    // its contents are read by ShowItem(Current()), so that a caller that needs only the
    // list reads nothing more.
    OpenOutcome Open(const std::string& path, const PasswordPrompt& askPassword);
    // Empties the list and closes the database; a failure to close is ignored. The
    // selection tables keep their contents (the next open resets every row it uses).
    void Close();
    bool IsOpen() const { return database_ != nullptr; }
    jet::Database* Database() const { return database_.get(); }

    // What the generators read.
    const TableList& Tables() const { return tables_; }
    const Selection& Choices() const { return selection_; }

    // The position of the object with that name (exact, else without regard to case), or -1.
    // The first call after an open indexes the list, so that looking up many names stays
    // linear.
    int Find(const std::string& name) const;
    // The current position in the Tables list, -1 when there is none.
    int Current() const { return current_; }
    const CurrentItem& Shown() const { return shown_; }

    // Toggles the selected flag of Tables item t (a click on it, with ShowItem(t)).
    void ToggleTable(int t);
    // Makes item t current and reads its fields and indexes (or its SQL text), once.
    void ShowItem(int t);
    // A click on item i of the current table's field or index list: toggles the shown flag
    // and records it in the selection tables.
    void ToggleField(int i);
    void ToggleIndex(int i);

private:
    void ReadCurrent();
    void Toggle(std::vector<CurrentItem::Member>& members, SelectionTable& table, int i);

    DatabaseOpener opener_;
    std::unique_ptr<jet::Database> database_;
    VectorTableList tables_;
    Selection selection_;
    int current_ = -1;
    CurrentItem shown_;
    // Find's index of tables_ (the first position of each name, as it is and in lower
    // case); emptied whenever the list changes.
    struct NameIndex {
        std::unordered_map<std::string, int> exact, folded;
    };
    mutable std::optional<NameIndex> names_;
};

} // namespace browser
