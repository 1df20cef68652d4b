/*
 * Keeps the object list, the recorded choices and the shown item in step with one open database.
 * Open fills the list and marks a row in both selection tables for each item; ShowItem then reads
 * one item and combines its members with those choices. Clicks on members act on what ShowItem
 * last read. List positions key the choices, so they hold only until the next Open or Close.
 */
#include "browser.h"

#include "jet/model/system_object.h"

#include <algorithm>

namespace browser {
namespace {

// Every object of the listing that is not a system object, all selected, in listing order.
VectorTableList ListedObjects(std::vector<jet::TableListingRow> listing) {
    VectorTableList list;
    list.items.reserve(listing.size());
    for (jet::TableListingRow& row : listing) {
        if (jet::IsSystemObject(row))
            continue;
        // The whole mask must match: a type with only some of the query bits is listed as a table.
        const bool query = (row.tableType & jet::kTableTypeQuery) == jet::kTableTypeQuery;
        list.items.push_back({std::move(row.name), query ? kItemQuery : kItemTable, true});
    }
    return list;
}

// Lower case for ASCII letters only, as strcasecmp compares UTF-8 names.
std::string Folded(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// Overwrites a password once it has been used.
struct Wipe {
    std::string& text;
    // The reference reaches the caller's own string, and the destructor runs when the second open
    // throws as well as when it returns.
    ~Wipe() { std::fill(text.begin(), text.end(), '\0'); }
};

} // namespace

Browser::Browser(DatabaseOpener opener) : opener_(std::move(opener)) {}

Browser::~Browser() {
    Close();
}

OpenOutcome Browser::Open(const std::string& path, const PasswordPrompt& askPassword) {
    // The previous file goes first, so a cancelled or failed open leaves no database open.
    Close();
    OpenOutcome outcome;
    std::unique_ptr<jet::Database> opened;
    try {
        // The outer try also covers the handler below: a throw from the prompt or from the second
        // open becomes outcome.message instead of leaving Open.
        try {
            opened = opener_(path, std::nullopt);
        } catch (const jet::PasswordError&) {
            // The file has a database password: ask for it once. Cancel ends the open like
            // a cancelled dialog; a wrong password gives the engine's message.
            std::optional<std::string> password = askPassword(path);
            if (!password) {
                outcome.status = OpenOutcome::Status::kCancelled;
                return outcome;
            }
            Wipe wipe{*password};
            opened = opener_(path, password);
        }
    } catch (const std::exception& e) {
        outcome.message = e.what();
    }
    if (!opened) {
        outcome.status = OpenOutcome::Status::kFailed;
        // Reached with no message when the opener returned nullptr without throwing.
        if (outcome.message.empty())
            outcome.message = "The file '" + path + "' could not be opened.";
        return outcome;
    }
    database_ = std::move(opened);
    outcome.status = OpenOutcome::Status::kOpened;
    names_.reset();
    // When the listing throws, tables_ stays as empty as Close left it, and the loop below marks
    // nothing.
    try {
        tables_ = ListedObjects(database_->ListTables());
    } catch (const jet::EngineError& e) {
        outcome.listingFailure = e.what();
    }
    selection_.fields.Reserve(tables_.Count());
    selection_.indexes.Reserve(tables_.Count());
    for (int t = 0; t < tables_.Count(); ++t) {
        selection_.fields.SetAllSelected(t);
        selection_.indexes.SetAllSelected(t);
    }
    shown_ = {};
    // Three items give 2; an empty list gives -1, the value for no current item.
    current_ = tables_.Count() - 1;
    return outcome;
}

void Browser::Close() {
    tables_.items.clear();
    names_.reset();
    current_ = -1;
    if (database_) {
        try {
            database_->Close();
        } catch (const std::exception&) {
        }
        database_.reset();
    }
}

int Browser::Find(const std::string& name) const {
    if (!names_) {
        names_.emplace();
        for (int t = 0; t < tables_.Count(); ++t) {
            // try_emplace keeps the first position of a repeated key. With Orders at 0 and ORDERS
            // at 1, looking up ORDERS gives 1 from the exact map, while orders misses there and
            // gives 0 from the folded one.
            names_->exact.try_emplace(tables_.items[t].text, t);
            names_->folded.try_emplace(Folded(tables_.items[t].text), t);
        }
    }
    if (auto it = names_->exact.find(name); it != names_->exact.end())
        return it->second;
    auto it = names_->folded.find(Folded(name));
    return it == names_->folded.end() ? -1 : it->second;
}

// Changes the list flag alone; the members already in shown_ keep their flags until ShowItem reads
// the item again.
void Browser::ToggleTable(int t) {
    if (t < 0 || t >= tables_.Count())
        return;
    tables_.items[t].selected = !tables_.items[t].selected;
}

void Browser::ShowItem(int t) {
    shown_ = {};
    // A position outside the list, such as 5 of five items, leaves nothing current and shown_
    // empty.
    current_ = t >= 0 && t < tables_.Count() ? t : -1;
    if (current_ >= 0 && database_)
        ReadCurrent();
}

// Needs a valid current_ and an open database, both of which ShowItem checks. Name and kind are
// set before each read, so an item that fails still shows what it is, beside the failure.
void Browser::ReadCurrent() {
    const ListItem& item = tables_.items[current_];
    shown_.name = item.text;
    if (item.itemData != kItemTable) {
        shown_.kind = CurrentItem::Kind::kQuery;
        try {
            shown_.sql = database_->OpenQueryDef(item.text).sql;
        } catch (const jet::EngineError& e) {
            shown_.failure = e.what();
        }
        return;
    }
    shown_.kind = CurrentItem::Kind::kTable;
    jet::TableDef table;
    try {
        table = database_->TableDefs(item.text);
    } catch (const jet::EngineError& e) {
        // An unreadable table shows no fields and no indexes.
        shown_.failure = e.what();
        return;
    }
    const int t = current_;
    // The table's own flag masks what is shown without touching selection_, so selecting the table
    // again brings its earlier choices back.
    for (int i = 0; i < static_cast<int>(table.fields.size()); ++i)
        shown_.fields.push_back(
            {table.fields[i].name, item.selected && selection_.IsFieldSelected(t, i)});
    for (int i = 0; i < static_cast<int>(table.indexes.size()); ++i)
        shown_.indexes.push_back(
            {table.indexes[i].name, item.selected && selection_.IsIndexSelected(t, i)});
}

void Browser::ToggleField(int i) {
    Toggle(shown_.fields, selection_.fields, i);
}

void Browser::ToggleIndex(int i) {
    Toggle(shown_.indexes, selection_.indexes, i);
}

// The two arguments must belong together, both fields or both indexes. A query or an unreadable
// table has no members, so a click there fails the range check and records nothing.
void Browser::Toggle(std::vector<CurrentItem::Member>& members, SelectionTable& table, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= members.size())
        return;
    members[i].selected = !members[i].selected;
    table.Remember(current_, i, members[i].selected);
}

} // namespace browser
