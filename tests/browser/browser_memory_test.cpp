// The schema browser over databases in memory: engine failures, names that look like
// markup, and index positions beyond what a real file can hold.
#include "../shell/memory_schema.h"
#include "../shell/qt_test_support.h"
#include "settings/profile_settings.h"
#include "shell/main_window.h"
#include "shell/scripted_prompts.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testing_support::Query;
using testing_support::Table;

// Listing failures are not part of MemoryDatabase.
class UnlistableDatabase : public jet::MemoryDatabase {
public:
    std::vector<jet::TableListingRow> ListTables() override {
        // ListingFailureIsShownPlainAndTheDatabaseStaysOpen expects this text word for word in the
        // message box.
        throw jet::EngineError("Unable to read the table listing of 'broken.mdb'.");
    }
};

// Each test prepares a database and gives it to Open, which parks it in next_ until the window's
// opener takes it. The window is a local of the test, so it is gone before the fixture members
// that its opener reaches through this.
class BrowserMemoryTest : public ::testing::Test {
protected:
    // config_ is already in place here, because gtest constructs the fixture and its members
    // before it calls SetUp.
    void SetUp() override {
        testing_support::App();
        settings::WriteSetting("Tutorial", "Show", false);
    }

    // A window that has opened database (under any name); its next open returns next_.
    std::unique_ptr<shell::MainWindow> Open(std::unique_ptr<jet::MemoryDatabase> database) {
        next_ = std::move(database);
        auto window =
            std::make_unique<shell::MainWindow>(prompts_, plain_, [this](const std::string&) {
                // release() leaves next_ null, so a parked database serves exactly one open. A
                // test that opens a second one has to fill next_ again first.
                return std::unique_ptr<jet::Database>(next_.release());
            });
        // The opener ignores the path, so this name only has to be present for Form_Load to open
        // something.
        window->Form_Load({.fileToOpen = "memory.mdb"});
        return window;
    }

    static QListWidget* List(shell::MainWindow& w, const char* name) {
        return w.findChild<QListWidget*>(name);
    }
    static QLabel* Label(shell::MainWindow& w, const char* name) {
        return w.findChild<QLabel*>(name);
    }
    // Sends a mouse event to the centre of the row's rectangle in viewport coordinates. It does
    // not scroll, so the caller must bring a distant row into view first.
    static void Click(shell::MainWindow& w, const char* list, int row) {
        QListWidget* l = List(w, list);
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                          l->visualItemRect(l->item(row)).center());
    }

    testing_support::ConfigDir config_;
    shell::ScriptedPrompts prompts_;
    shell::PlainLookPlatform plain_;
    std::unique_ptr<jet::MemoryDatabase> next_;
};

// Either 0x80000000 or 0x2 alone is enough to hide an object, and the rule covers queries as well
// as tables. 0x40000000 lies outside the mask, so of the six objects only Linked and the query
// without attributes remain, in the order they were added.
TEST_F(BrowserMemoryTest, SystemObjectsAreSkippedByEitherBitOfTheMask) {
    auto db = std::make_unique<jet::MemoryDatabase>();
    db->AddTable(Table("MSysObjects", {"Id"}), static_cast<int32_t>(0x80000000));
    db->AddTable(Table("Hidden", {"Id"}), 0x2);
    db->AddTable(Table("Both", {"Id"}), static_cast<int32_t>(0x80000002));
    db->AddTable(Table("Linked", {"Id"}), 0x40000000);
    db->AddQuery(Query("~sq_hidden", "SELECT 1;"), 0x2);
    db->AddQuery(Query("Visible query", "SELECT 1;"));
    auto window = Open(std::move(db));
    QStringList texts;
    for (int t = 0; t < window->TableList().Count(); ++t)
        texts << QString::fromStdString(window->TableList().Text(t));
    EXPECT_EQ(texts, QStringList({"Linked", "Visible query"}));
    EXPECT_TRUE(prompts_.messages.empty());
}

// An empty list has no current item, so there is no object to caption or to list fields for. That
// is a valid open, not a failure, hence no message.
TEST_F(BrowserMemoryTest, OnlySystemObjectsLeaveEverythingEmpty) {
    auto db = std::make_unique<jet::MemoryDatabase>();
    db->AddTable(Table("MSysACEs", {"Id"}), static_cast<int32_t>(0x80000002));
    auto window = Open(std::move(db));
    EXPECT_TRUE(window->DatabaseOpen());
    EXPECT_EQ(List(*window, "Tables")->count(), 0);
    EXPECT_EQ(List(*window, "Fields")->count(), 0);
    EXPECT_EQ(Label(*window, "TableName")->text(), "");
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(BrowserMemoryTest, ListingFailureIsShownPlainAndTheDatabaseStaysOpen) {
    auto window = Open(std::make_unique<UnlistableDatabase>());
    EXPECT_TRUE(window->DatabaseOpen());
    // Stops the test here if there is no message, since the lines below index the first one.
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, "Unable to read the table listing of 'broken.mdb'.");
    EXPECT_EQ(prompts_.messages[0].style, shell::kStylePlain);
    EXPECT_EQ(prompts_.messages[0].title, "Castorel Wizard");
}

TEST_F(BrowserMemoryTest, UnreadableObjectsLeaveTheirListsQuietly) {
    auto db = std::make_unique<jet::MemoryDatabase>();
    db->AddQuery(Query("Good query", "SELECT * FROM Ok;"));
    db->AddQuery(Query("Bad query", "SELECT 1;"));
    db->AddTable(Table("Broken", {"a", "b"}, {"ia"}));
    db->AddTable(Table("Ok", {"x"}));
    db->FailOn("Bad query", "Syntax error in query 'Bad query'.");
    db->FailOn("Broken", "Table 'Broken' is damaged.");
    auto window = Open(std::move(db));
    // Rows follow the order of adding: Good query 0, Bad query 1, Broken 2, Ok 3. The good query
    // goes first so that the SQL label holds a text that the failing one could wrongly clear.
    Click(*window, "Tables", 0);
    EXPECT_EQ(Label(*window, "SQL")->text(), "SELECT * FROM Ok;");
    // A query that cannot be opened leaves the label as it was.
    Click(*window, "Tables", 1);
    EXPECT_EQ(Label(*window, "TableName")->text(), "QueryDef 'Bad query':");
    EXPECT_EQ(Label(*window, "SQL")->text(), "SELECT * FROM Ok;");
    Click(*window, "Tables", 2);
    // The caption needs only the listed name and kind, so it changes although the definition
    // cannot be read. Broken was given two fields and an index, so the empty lists below come from
    // the failure.
    EXPECT_EQ(Label(*window, "TableName")->text(), "Fi&elds in table 'Broken':");
    EXPECT_EQ(List(*window, "Fields")->count(), 0);
    EXPECT_EQ(List(*window, "Indexes")->count(), 0);
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(BrowserMemoryTest, NamesAreShownLiterally) {
    auto db = std::make_unique<jet::MemoryDatabase>();
    db->AddQuery(Query("<b>Q</b>", "SELECT a & b FROM T WHERE a < 5;"));
    db->AddTable(Table("Orders & Items", {"<i>x</i>"}));
    auto window = Open(std::move(db));
    // The last item is current: the table whose name holds an ampersand.
    EXPECT_EQ(Label(*window, "TableName")->text(), "Fi&elds in table 'Orders && Items':");
    EXPECT_EQ(List(*window, "Fields")->item(0)->text(), "<i>x</i>");
    Click(*window, "Tables", 0);
    // A QLabel guesses by default whether its text is rich text; the fixed format keeps SQL that
    // resembles markup from being rendered.
    EXPECT_EQ(Label(*window, "SQL")->textFormat(), Qt::PlainText);
    EXPECT_EQ(Label(*window, "SQL")->text(), "SELECT a & b FROM T WHERE a < 5;");
}

// Every item of a list has one size, that of its widest item wherever it is: a long name is
// shown whole (by the horizontal scroll bar), and the next database's lists are sized anew.
TEST_F(BrowserMemoryTest, EveryItemIsAsWideAsTheWidestName) {
    const std::string wide(70, 'W');
    auto db = std::make_unique<jet::MemoryDatabase>();
    db->AddTable(Table("A", {"x", wide, "y"}));
    db->AddTable(Table(wide, {"z"}));
    db->AddTable(Table("Z", {"id"}));
    auto window = Open(std::move(db));
    // Z is current after the open and has a single field, so A is clicked to bring up its three.
    // In both lists the wide name is then in the middle, with short names before and after it.
    Click(*window, "Tables", 0);
    for (const char* name : {"Tables", "Fields"}) {
        QListWidget* list = List(*window, name);
        ASSERT_EQ(list->count(), 3) << name;
        const int needed = list->fontMetrics().horizontalAdvance(QString::fromStdString(wide));
        // Proves that the name really overflows the list; otherwise the width checks below would
        // hold for any item size.
        ASSERT_GT(needed, list->viewport()->width()) << name;
        for (int row = 0; row < 3; ++row)
            EXPECT_GE(list->visualItemRect(list->item(row)).width(), needed) << name << row;
        EXPECT_GT(list->horizontalScrollBar()->maximum(), 0) << name;
    }

    next_ = std::make_unique<jet::MemoryDatabase>();
    next_->AddTable(Table("B", {"b"}));
    window->OpenDatabaseFile("small.mdb");
    QListWidget* tables = List(*window, "Tables");
    ASSERT_EQ(tables->count(), 1);
    // A width kept from the 70-letter name would still exceed the viewport here and leave a scroll
    // range behind.
    EXPECT_LE(tables->visualItemRect(tables->item(0)).width(), tables->viewport()->width());
    EXPECT_EQ(tables->horizontalScrollBar()->maximum(), 0);
}

TEST_F(BrowserMemoryTest, IndexPositionsBeyondFiftyHaveTheirEntries) {
    std::vector<std::string> fields, indexes;
    for (int i = 0; i < 70; ++i) {
        fields.push_back("f" + std::to_string(i));
        indexes.push_back("i" + std::to_string(i));
    }
    auto db = std::make_unique<jet::MemoryDatabase>();
    db->AddTable(Table("Many", fields, indexes));
    auto window = Open(std::move(db));
    QListWidget* list = List(*window, "Indexes");
    ASSERT_EQ(list->count(), 70);
    // Click aims at viewport coordinates, so row 65 has to be visible before it is clicked.
    list->scrollToItem(list->item(65));
    Click(*window, "Indexes", 65);
    // The only table is current right after the open, so its indexes are listed without a click on
    // Tables. The click on row 65 must clear that entry alone: 64 next to it and 69 at the end
    // stay selected.
    EXPECT_FALSE(window->Selection().IsIndexSelected(0, 65));
    EXPECT_TRUE(window->Selection().IsIndexSelected(0, 64));
    EXPECT_TRUE(window->Selection().IsIndexSelected(0, 69));
}

} // namespace
