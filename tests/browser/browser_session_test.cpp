// The schema browser session by calls alone: opening with and without a password, the
// listing rule, clicks on tables, fields and indexes, and how often the engine is read.
#include "browser/browser.h"
#include "jet/model/memory_database.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using browser::Browser;
using browser::CurrentItem;
using browser::OpenOutcome;
using Status = browser::OpenOutcome::Status;

// Drives browser::Browser directly, with no window. Session supplies its opener, which records
// every password tried and picks a prepared database by path, while CountingDatabase counts the
// reads and closes that follow. A click on a table is two calls, toggle and then show; the tests
// compare what is shown with the choices recorded behind it. The databases are built from Table,
// which gives each index the first field as its only column, so a table with indexes needs at
// least one field.
jet::TableDef Table(const std::string& name, const std::vector<std::string>& fields,
                    const std::vector<std::string>& indexes = {}) {
    jet::TableDef table{name, {}, {}};
    for (const std::string& f : fields) {
        jet::Field field;
        field.name = f;
        table.fields.push_back(field);
    }
    for (const std::string& i : indexes) {
        jet::Index index;
        index.name = i;
        index.columns = {{fields.front(), false}};
        table.indexes.push_back(index);
    }
    return table;
}

// Counts the reads of table definitions and stored queries.
class CountingDatabase : public jet::MemoryDatabase {
public:
    using MemoryDatabase::MemoryDatabase;
    jet::TableDef TableDefs(const std::string& name) override {
        // Counted before the call is passed on, so a read that fails counts too.
        ++reads[name];
        return MemoryDatabase::TableDefs(name);
    }
    jet::QueryDef OpenQueryDef(const std::string& name) override {
        ++reads[name];
        return MemoryDatabase::OpenQueryDef(name);
    }
    void Close() override {
        // The counter is optional: a database made without a Session leaves the pointer null and
        // closes uncounted.
        if (closes)
            ++*closes;
        MemoryDatabase::Close();
    }
    // Keyed by object name, tables and queries together. An object that was not read has no entry,
    // so tests can compare the whole map.
    std::map<std::string, int> reads;
    // Points outside the object, so the count can still be read after the browser has let go of
    // the database.
    int* closes = nullptr;
};

// Alpha (a0..a3, two indexes), the query Report, Beta (b0, b1, no index), and three system
// objects in between.
std::unique_ptr<CountingDatabase> Sample(const std::string& path) {
    auto db = std::make_unique<CountingDatabase>(path);
    db->AddTable(Table("Alpha", {"a0", "a1", "a2", "a3"}, {"PrimaryKey", "ByA1"}));
    db->AddTable(Table("MSysObjects", {"Id"}), static_cast<int32_t>(0x80000000u));
    db->AddQuery({"Report", 1, "SELECT a1 FROM Alpha;"});
    db->AddTable(Table("Hidden", {"h"}), 0x2);
    // 0x3 includes the bit 0x2, which is enough to hide the query.
    db->AddQuery({"~sq_c", 1, "SELECT 1;"}, 0x3);
    // 0x10000 is not in the system mask, so Beta is listed. It is the sixth object added but has
    // position 2, because the three hidden ones take no position.
    db->AddTable(Table("Beta", {"b0", "b1"}), 0x10000);
    return db;
}

// Beta and Aardvark, listed in that order.
std::unique_ptr<CountingDatabase> Other(const std::string& path) {
    auto db = std::make_unique<CountingDatabase>(path);
    db->AddTable(Table("Beta", {"b"}));
    db->AddTable(Table("Aardvark", {"a"}));
    return db;
}

// browser is declared last on purpose: its opener uses the members above, which are therefore
// built before it and destroyed after it. The opener holds this and the databases hold the address
// of closes, so a Session must stay where it was created.
struct Session {
    // The last database handed out by the opener; the browser owns it.
    CountingDatabase* database = nullptr;
    std::optional<std::string> password; // the file's password, if it has one
    // One entry for each call of the opener; nullopt is an attempt without a password.
    std::vector<std::optional<std::string>> attempts;
    int closes = 0;
    Browser browser{[this](const std::string& path, const std::optional<std::string>& given) {
        // Recorded before anything can throw, so failed attempts are counted as well.
        attempts.push_back(given);
        if (path == "missing.mdb")
            throw jet::EngineError("Couldn't find file 'missing.mdb'.");
        // A null result is a second way to fail, without an exception and so without a message
        // from the engine.
        if (path == "nothing.mdb")
            return std::unique_ptr<jet::Database>();
        // An absent password also differs from a set one. With "s3cret" on the file, the first
        // attempt brings nullopt and throws; a second with "s3cret" passes.
        if (password && given != password)
            throw jet::PasswordError();
        auto db = path == "other.mdb" ? Other(path) : Sample(path);
        db->closes = &closes;
        // Taken before the move below, which leaves db null. Use the pointer only while that
        // database is open.
        database = db.get();
        return std::unique_ptr<jet::Database>(std::move(db));
    }};

    // The default answer means a cancelled prompt, which does no harm as long as the file has no
    // password.
    OpenOutcome Open(std::optional<std::string> answer = std::nullopt) {
        return browser.Open("sample.mdb", [answer](const std::string&) { return answer; });
    }
    // Reads the flags as shown, which can differ from those recorded in Choices().
    std::vector<bool> Fields() const {
        std::vector<bool> flags;
        for (const CurrentItem::Member& m : browser.Shown().fields)
            flags.push_back(m.selected);
        return flags;
    }
    // A click on Tables item t, as the window forwards it.
    void Click(int t) {
        // The toggle comes first because the fields are shown according to the table's new flag;
        // the other way round they would show the state before the click.
        browser.ToggleTable(t);
        browser.ShowItem(t);
    }
};

TEST(BrowserSession, OpenListsEveryObjectThatIsNoSystemObjectAllSelected) {
    Session s;
    const OpenOutcome outcome = s.Open();
    ASSERT_TRUE(outcome.opened()) << outcome.message;
    EXPECT_FALSE(outcome.listingFailure);
    const browser::TableList& tables = s.browser.Tables();
    ASSERT_EQ(tables.Count(), 3);
    const std::vector<std::pair<std::string, int32_t>> expected{
        {"Alpha", browser::kItemTable}, {"Report", browser::kItemQuery}, {"Beta", 0}};
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(tables.Text(t), expected[t].first);
        EXPECT_EQ(tables.ItemData(t), expected[t].second);
        EXPECT_TRUE(tables.Selected(t));
    }
    // The last item is current; nothing but the listing has been read.
    EXPECT_EQ(s.browser.Current(), 2);
    // Open makes the last item current but does not show it. The caller has to follow with
    // ShowItem, which does the first read of a definition.
    EXPECT_EQ(s.browser.Shown().kind, CurrentItem::Kind::kNone);
    EXPECT_TRUE(s.database->reads.empty());
    s.browser.ShowItem(s.browser.Current());
    EXPECT_EQ(s.browser.Shown().kind, CurrentItem::Kind::kTable);
    EXPECT_EQ(s.browser.Shown().name, "Beta");
    EXPECT_EQ(s.Fields(), (std::vector<bool>{true, true}));
    EXPECT_TRUE(s.browser.Shown().indexes.empty());
    EXPECT_EQ(s.database->reads, (std::map<std::string, int>{{"Beta", 1}}));

    s.Click(1);
    EXPECT_EQ(s.browser.Shown().kind, CurrentItem::Kind::kQuery);
    EXPECT_EQ(s.browser.Shown().sql, "SELECT a1 FROM Alpha;");
    EXPECT_TRUE(s.browser.Shown().fields.empty());
    // The click turned the query off, yet its SQL is shown: the flag does not decide whether an
    // item can be displayed.
    EXPECT_FALSE(tables.Selected(1));
}

TEST(BrowserSession, PasswordsAreAskedOnceAndOnlyWhenTheFileHasOne) {
    struct Case {
        const char* what;
        std::optional<std::string> filePassword, answer;
        Status status;
        std::string message;
        // Expected calls of the opener: one if the first attempt succeeds or the prompt is
        // cancelled, two if an answer is tried. A wrong answer ends the open without a second
        // prompt.
        std::size_t attempts;
    };
    const Case cases[] = {
        {"no password", std::nullopt, "unused", Status::kOpened, "", 1},
        {"the right one", "s3cret", "s3cret", Status::kOpened, "", 2},
        {"a wrong one", "s3cret", "secret", Status::kFailed, "Not a valid password.", 2},
        {"cancelled", "s3cret", std::nullopt, Status::kCancelled, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        s.password = c.filePassword;
        int asked = 0;
        const OpenOutcome outcome = s.browser.Open("sample.mdb", [&](const std::string& path) {
            ++asked;
            EXPECT_EQ(path, "sample.mdb");
            return c.answer;
        });
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(asked, c.filePassword ? 1 : 0);
        ASSERT_EQ(s.attempts.size(), c.attempts);
        EXPECT_EQ(s.attempts[0], std::nullopt) << "the first attempt goes without a password";
        EXPECT_EQ(s.browser.IsOpen(), c.status == Status::kOpened);
        EXPECT_EQ(s.browser.Tables().Count(), c.status == Status::kOpened ? 3 : 0);
    }
}

TEST(BrowserSession, FailedOpensSayWhatWentWrongAndLeaveNothingOpen) {
    Session s;
    ASSERT_TRUE(s.Open().opened());
    OpenOutcome missing = s.browser.Open("missing.mdb", [](const std::string&) {
        ADD_FAILURE() << "no password is asked for";
        return std::nullopt;
    });
    EXPECT_EQ(missing.status, Status::kFailed);
    EXPECT_EQ(missing.message, "Couldn't find file 'missing.mdb'.");
    EXPECT_EQ(s.closes, 1) << "the open database is closed first";
    EXPECT_FALSE(s.browser.IsOpen());
    EXPECT_EQ(s.browser.Tables().Count(), 0);
    EXPECT_EQ(s.browser.Current(), -1);

    OpenOutcome nothing =
        s.browser.Open("nothing.mdb", [](const std::string&) { return std::nullopt; });
    EXPECT_EQ(nothing.message, "The file 'nothing.mdb' could not be opened.");

    // A prompt that has no answer to give can fail the open with its own message.
    s.password = "s3cret";
    // The lambda only throws, so without the written return type it would be deduced as void and
    // not fit the prompt.
    OpenOutcome refused =
        s.browser.Open("sample.mdb", [](const std::string&) -> std::optional<std::string> {
            throw jet::EngineError("no password for 'sample.mdb'");
        });
    EXPECT_EQ(refused.status, Status::kFailed);
    EXPECT_EQ(refused.message, "no password for 'sample.mdb'");
}

TEST(BrowserSession, AnUnreadableListingKeepsTheDatabaseOpenWithAnEmptyList) {
    Browser browser([](const std::string& path, const std::optional<std::string>&) {
        auto db = Sample(path);
        db->FailOn("", "The catalogue is damaged.");
        return std::unique_ptr<jet::Database>(std::move(db));
    });
    // This opener raises no password error, so an empty prompt will do.
    const OpenOutcome outcome = browser.Open("x.mdb", {});
    // The open itself counts as a success; the trouble with the listing travels separately in
    // listingFailure.
    EXPECT_TRUE(outcome.opened());
    EXPECT_EQ(outcome.listingFailure, "The catalogue is damaged.");
    EXPECT_TRUE(browser.IsOpen());
    EXPECT_EQ(browser.Tables().Count(), 0);
    EXPECT_EQ(browser.Current(), -1);
    EXPECT_EQ(browser.Shown().kind, CurrentItem::Kind::kNone);
}

TEST(BrowserSession, FieldChoicesFollowTheTableClicks) {
    Session s;
    ASSERT_TRUE(s.Open().opened());
    s.Click(0); // Alpha off
    EXPECT_EQ(s.Fields(), std::vector<bool>(4, false));
    s.Click(0); // Alpha on
    // After two clicks Alpha is selected and shown again, so these toggles are recorded for it:
    // field a2 and the index ByA1 go off.
    s.browser.ToggleField(2);
    s.browser.ToggleIndex(1);
    EXPECT_EQ(s.Fields(), (std::vector<bool>{true, true, false, true}));
    EXPECT_FALSE(s.browser.Choices().IsFieldSelected(0, 2));
    EXPECT_TRUE(s.browser.Choices().IsFieldSelected(0, 3));
    EXPECT_FALSE(s.browser.Choices().IsIndexSelected(0, 1));

    // Going to Beta and back checks that the choices for Alpha survive while another table is
    // shown.
    s.Click(2); // Beta off
    s.Click(0); // Alpha off: every field shown unselected
    EXPECT_EQ(s.Fields(), std::vector<bool>(4, false));
    s.Click(0); // Alpha on: the stored choices come back
    EXPECT_EQ(s.Fields(), (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(s.browser.Shown().indexes[1].selected, false);

    // A field of a table left out, while its row still has its marker: the click selects it
    // on screen and records every field as selected.
    s.Click(2); // Beta on again, then off
    s.Click(2);
    s.browser.ToggleField(0);
    EXPECT_EQ(s.Fields(), (std::vector<bool>{true, false}));
    // Screen and record now differ: b1 is shown off but recorded as on. The next click on the
    // table shows the record, so both fields appear selected.
    EXPECT_TRUE(s.browser.Choices().IsFieldSelected(2, 1));
    s.Click(2);
    EXPECT_EQ(s.Fields(), (std::vector<bool>{true, true}));

    // Positions outside the shown lists change nothing.
    s.browser.ToggleField(7);
    s.browser.ToggleField(-1);
    // The list has three tables and Beta has two fields, so 9, 7 and -1 all lie outside.
    s.browser.ToggleTable(9);
    EXPECT_EQ(s.Fields(), (std::vector<bool>{true, true}));
}

TEST(BrowserSession, EachClickReadsTheTableOnce) {
    Session s;
    ASSERT_TRUE(s.Open().opened());
    s.database->reads.clear();
    s.Click(0);
    s.Click(0);
    s.browser.ToggleField(1);
    s.Click(1);
    // Showing Alpha again reads it again, hence 2 for two clicks. ToggleField works on what is
    // already shown and adds no read.
    EXPECT_EQ(s.database->reads, (std::map<std::string, int>{{"Alpha", 2}, {"Report", 1}}));
}

TEST(BrowserSession, AnUnreadableObjectIsShownEmptyWithItsMessage) {
    Session s;
    ASSERT_TRUE(s.Open().opened());
    s.database->FailOn("Alpha", "Alpha is damaged.");
    s.database->FailOn("Report", "Report is damaged.");
    s.browser.ShowItem(0);
    EXPECT_EQ(s.browser.Shown().kind, CurrentItem::Kind::kTable);
    EXPECT_TRUE(s.browser.Shown().fields.empty());
    EXPECT_EQ(s.browser.Shown().failure, "Alpha is damaged.");
    s.browser.ShowItem(1);
    EXPECT_EQ(s.browser.Shown().kind, CurrentItem::Kind::kQuery);
    // No value at all, rather than an empty text, marks SQL that could not be read.
    EXPECT_EQ(s.browser.Shown().sql, std::nullopt);
    EXPECT_EQ(s.browser.Shown().failure, "Report is damaged.");
    EXPECT_TRUE(s.browser.Tables().Selected(0)) << "showing an item keeps its flag";
}

// A name is found as it is, else without regard to case, only among the listed objects of
// the database open now.
TEST(BrowserSession, FindLooksUpTheListOfTheOpenDatabase) {
    Session s;
    ASSERT_TRUE(s.Open().opened());
    // "bETA" matches without regard to case, but "Bet" shows that a beginning is not enough.
    // MSysObjects is in the file yet not in the list, so it is not found.
    const std::vector<std::pair<std::string, int>> cases{
        {"Alpha", 0},  {"Report", 1}, {"Beta", 2},   {"bETA", 2},
        {"REPORT", 1}, {"Bet", -1},   {"Gamma", -1}, {"MSysObjects", -1}};
    for (const auto& [name, position] : cases)
        EXPECT_EQ(s.browser.Find(name), position) << name;
    s.browser.Close();
    EXPECT_EQ(s.browser.Find("Beta"), -1);
    ASSERT_TRUE(
        s.browser.Open("other.mdb", [](const std::string&) { return std::nullopt; }).opened());
    // Beta was at 2 in the first database and is at 0 here; a lookup kept from the earlier list
    // would give the old position.
    EXPECT_EQ(s.browser.Find("beta"), 0);
    EXPECT_EQ(s.browser.Find("Aardvark"), 1);
    EXPECT_EQ(s.browser.Find("Alpha"), -1);
}

TEST(BrowserSession, CloseEmptiesTheListAndReopeningResetsEveryChoice) {
    Session s;
    ASSERT_TRUE(s.Open().opened());
    s.Click(0);
    // The second click turns Alpha back on and leaves it shown, so that the toggle below records a
    // real choice for it.
    s.Click(0);
    s.browser.ToggleField(0);
    s.browser.Close();
    EXPECT_EQ(s.closes, 1);
    EXPECT_FALSE(s.browser.IsOpen());
    EXPECT_EQ(s.browser.Tables().Count(), 0);
    EXPECT_EQ(s.browser.Current(), -1);
    EXPECT_FALSE(s.browser.Choices().IsFieldSelected(0, 0)) << "closing keeps the choices";
    ASSERT_TRUE(s.Open().opened());
    EXPECT_TRUE(s.browser.Choices().IsFieldSelected(0, 0));
    // The choice made before the reopen is gone for good: a later toggle of another field
    // of the same table starts from all selected.
    s.Click(0);
    s.Click(0);
    s.browser.ToggleField(1);
    EXPECT_TRUE(s.browser.Choices().IsFieldSelected(0, 0)) << "an earlier choice came back";
    EXPECT_FALSE(s.browser.Choices().IsFieldSelected(0, 1));
}

} // namespace
