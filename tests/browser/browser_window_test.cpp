// The schema browser of the main window over real files: opening and closing, the three
// lists, and the per-table field and index selection.
#include "browser_support.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

using testing_support::BrowserFixture;
using testing_support::QueryJson;
using testing_support::TableJson;

// Alpha (5 fields, 2 indexes), Beta (3 fields, 1 index), Gamma (no indexes), the query
// Report; the engine lists them by name.
nlohmann::json Sample() {
    return {{"tables",
             {TableJson("Alpha", {"a0", "a1", "a2", "a3", "a4"}, {"a0", "a1"}),
              TableJson("Beta", {"b0", "b1", "b2"}, {"b0"}), TableJson("Gamma", {"g0", "g1"})}},
            {"queries", {QueryJson("Report", "Alpha", "a1")}}};
}

class BrowserTest : public ::testing::Test, public BrowserFixture {
protected:
    const std::vector<bool> all3{true, true, true}, none3{false, false, false};
};

TEST_F(BrowserTest, OpenCancelAndFailFollowTheFileMenu) {
    const std::string path = Write("sample.mdb", Sample());
    EXPECT_EQ(FileMenuState(), std::pair(false, false));

    OpenByMenu(path);
    ASSERT_EQ(prompts.openRequests.size(), 1u);
    EXPECT_EQ(prompts.openRequests[0].flags, 0x5005);
    EXPECT_EQ(prompts.openRequests[0].filter,
              "Access databases (*.mdb;*.accdb)|*.mdb;*.accdb|All files|*.*");
    EXPECT_EQ(prompts.openRequests[0].defaultExtension, "mdb");
    EXPECT_EQ(prompts.openRequests[0].fileName, "");
    ASSERT_TRUE(window->DatabaseOpen());
    EXPECT_EQ(window->CurrentDatabase()->Name(), path);
    EXPECT_EQ(FileMenuState(), std::pair(true, true));

    // Open again and cancel: the old database is closed first, nothing is said.
    OpenByMenu("");
    EXPECT_FALSE(window->DatabaseOpen());
    EXPECT_EQ(List("Tables")->count(), 0);
    EXPECT_EQ(List("Fields")->count(), 0);
    EXPECT_EQ(List("Indexes")->count(), 0);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(FileMenuState(), std::pair(false, false));

    // A missing file and a file that is no database: the engine's words, under the title.
    const QString text = files.filePath("notes.mdb");
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write(QByteArray(8192, 'x'));
    notes.close();
    for (const std::string& bad :
         {files.filePath("missing.mdb").toStdString(), text.toStdString()}) {
        prompts.messages.clear();
        OpenByMenu(bad);
        ASSERT_EQ(prompts.messages.size(), 1u) << bad;
        EXPECT_EQ(prompts.messages[0].title, "Couldn't open database");
        EXPECT_EQ(prompts.messages[0].style, shell::kStyleExclamation);
        EXPECT_NE(prompts.messages[0].text.find(bad.substr(bad.rfind('/') + 1)), std::string::npos)
            << prompts.messages[0].text;
        EXPECT_FALSE(window->DatabaseOpen());
        EXPECT_EQ(FileMenuState(), std::pair(false, false));
    }

    // Open, then File > Close Database (Ctrl+C, here with the focus in a list).
    OpenByMenu(path);
    ASSERT_TRUE(window->DatabaseOpen());
    List("Tables")->setFocus();
    QTest::keyClick(List("Tables"), Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(window->DatabaseOpen());
    EXPECT_EQ(List("Tables")->count(), 0);
}

TEST_F(BrowserTest, AfterOpenEverythingIsSelectedAndTheLastItemIsCurrent) {
    OpenByMenu(Write("sample.mdb", Sample()));
    QListWidget* tables = List("Tables");
    EXPECT_EQ(Texts(tables), QStringList({"Alpha", "Beta", "Gamma", "Report"}));
    EXPECT_EQ(Flags(tables), std::vector<bool>(4, true));
    EXPECT_EQ(tables->currentRow(), 3);
    std::vector<int32_t> itemData;
    for (int t = 0; t < tables->count(); ++t)
        itemData.push_back(window->TableList().ItemData(t));
    EXPECT_EQ(itemData, (std::vector<int32_t>{0, 0, 0, -1}));

    // The current item is the stored query: its SQL replaces the two lists.
    EXPECT_EQ(Label("TableName")->text(), "QueryDef 'Report':");
    EXPECT_TRUE(Label("SQL")->isVisible());
    EXPECT_TRUE(Label("SQL")->text().contains("SELECT")) << Label("SQL")->text().toStdString();
    EXPECT_FALSE(List("Fields")->isVisible());
    EXPECT_FALSE(List("Indexes")->isVisible());
    EXPECT_FALSE(Label("Indexeslabel")->isVisible());

    // A table brings the lists back; Gamma has no indexes.
    Click("Tables", 2);
    EXPECT_EQ(Label("TableName")->text(), "Fi&elds in table 'Gamma':");
    EXPECT_FALSE(Label("SQL")->isVisible());
    EXPECT_TRUE(List("Fields")->isVisible());
    EXPECT_TRUE(List("Indexes")->isVisible());
    EXPECT_TRUE(Label("Indexeslabel")->isVisible());
    EXPECT_EQ(List("Indexes")->count(), 0);
    EXPECT_EQ(Texts(List("Fields")), QStringList({"g0", "g1"}));
}

TEST_F(BrowserTest, FieldChoicesSurviveSwitchingAndDeselectingTables) {
    OpenByMenu(Write("sample.mdb", Sample()));
    const browser::Selection& selection = window->Selection();
    Click("Tables", 0); // Alpha off
    EXPECT_EQ(Flags("Fields"), std::vector<bool>(5, false));
    Click("Tables", 0); // Alpha on
    EXPECT_EQ(Flags("Fields"), std::vector<bool>(5, true));
    EXPECT_EQ(Flags("Indexes"), (std::vector<bool>{true, true}));

    Click("Fields", 2);
    EXPECT_FALSE(selection.IsFieldSelected(0, 2));
    EXPECT_TRUE(selection.IsFieldSelected(0, 4));
    Click("Indexes", 1);
    EXPECT_FALSE(selection.IsIndexSelected(0, 1));

    Click("Tables", 1); // Beta off: its fields shown unselected
    EXPECT_EQ(Texts(List("Fields")), QStringList({"b0", "b1", "b2"}));
    EXPECT_EQ(Flags("Fields"), none3);
    Click("Tables", 0); // Alpha off: every field unselected on screen
    EXPECT_EQ(Flags("Fields"), std::vector<bool>(5, false));
    EXPECT_EQ(Flags("Indexes"), (std::vector<bool>{false, false}));
    Click("Tables", 0); // Alpha on: the stored choices come back
    EXPECT_EQ(Flags("Fields"), (std::vector<bool>{true, true, false, true, true}));
    EXPECT_EQ(Flags("Indexes"), (std::vector<bool>{true, false}));
    EXPECT_FALSE(window->TableList().Selected(1));
    EXPECT_TRUE(selection.IsFieldSelected(1, 0)); // Beta's row still has its marker

    // The space bar toggles the current field and is recorded like a click.
    List("Fields")->setFocus();
    List("Fields")->setCurrentRow(2, QItemSelectionModel::NoUpdate);
    QTest::keyClick(List("Fields"), Qt::Key_Space);
    EXPECT_EQ(Flags("Fields"), std::vector<bool>(5, true));
    EXPECT_TRUE(selection.IsFieldSelected(0, 2));

    // Select-all is no toggle: it would show a choice that nothing records.
    Click("Tables", 0); // Alpha off
    for (const char* list : {"Tables", "Fields", "Indexes"}) {
        List(list)->setFocus();
        QTest::keyClick(List(list), Qt::Key_A, Qt::ControlModifier);
    }
    EXPECT_FALSE(window->TableList().Selected(0));
    EXPECT_EQ(Flags("Tables"), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(Flags("Fields"), std::vector<bool>(5, false));
}

// Both presses of a double click are clicks: the item is toggled twice, on screen and in
// the selection tables, in all three lists.
TEST_F(BrowserTest, BothPressesOfADoubleClickAreClicks) {
    OpenByMenu(Write("sample.mdb", Sample()));
    Click("Tables", 0); // Alpha off
    Click("Tables", 0); // Alpha on, current
    const browser::Selection& selection = window->Selection();
    // The events a widget gets from the X server for a double click: press, release, double
    // click, release (the second press arrives only as the double-click event).
    auto doubleClick = [&](const char* list, int row) {
        QListWidget* l = List(list);
        const QPointF at = l->visualItemRect(l->item(row)).center();
        const QPointF global = l->viewport()->mapToGlobal(at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, global, Qt::LeftButton,
                              down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(l->viewport(), &event);
        }
    };
    Click("Fields", 1); // off
    doubleClick("Fields", 1);
    EXPECT_EQ(Flags("Fields"), (std::vector<bool>{true, false, true, true, true}));
    EXPECT_FALSE(selection.IsFieldSelected(0, 1));
    doubleClick("Fields", 3);
    EXPECT_TRUE(selection.IsFieldSelected(0, 3));
    EXPECT_TRUE(List("Fields")->item(3)->isSelected());
    doubleClick("Indexes", 0);
    EXPECT_TRUE(selection.IsIndexSelected(0, 0));
    EXPECT_TRUE(List("Indexes")->item(0)->isSelected());
    doubleClick("Tables", 0);
    EXPECT_TRUE(window->TableList().Selected(0));
    EXPECT_EQ(Flags("Fields"), (std::vector<bool>{true, false, true, true, true}));
}

TEST_F(BrowserTest, FieldOfAnUnselectedTableExpandsTheMarker) {
    OpenByMenu(Write("sample.mdb", Sample()));
    Click("Tables", 1); // Beta off, current
    Click("Fields", 0);
    EXPECT_EQ(Flags("Fields"), (std::vector<bool>{true, false, false}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(window->Selection().IsFieldSelected(1, i)) << i;
    Click("Tables", 1); // Beta on
    EXPECT_EQ(Flags("Fields"), all3);
}

TEST_F(BrowserTest, ReopeningResetsEveryChoice) {
    const std::string path = Write("sample.mdb", Sample());
    OpenByMenu(path);
    Click("Tables", 1);
    Click("Tables", 1);
    Click("Fields", 0);
    Click("Tables", 0);
    ASSERT_FALSE(window->Selection().IsFieldSelected(1, 0));
    OpenByMenu(path);
    EXPECT_EQ(Flags("Tables"), std::vector<bool>(4, true));
    EXPECT_TRUE(window->Selection().IsFieldSelected(1, 0));
    Click("Tables", 1);
    Click("Tables", 1);
    EXPECT_EQ(Flags("Fields"), all3);
}

TEST_F(BrowserTest, ThreeHundredTablesAndTwoHundredFields) {
    nlohmann::json description = {{"tables", nlohmann::json::array()}};
    for (int t = 0; t < 299; ++t) {
        char name[16];
        std::snprintf(name, sizeof name, "T%03d", t);
        description["tables"].push_back(TableJson(name, {"id", "value"}, {"id"}));
    }
    std::vector<std::string> wide;
    for (int f = 0; f < 200; ++f)
        wide.push_back("f" + std::to_string(f));
    description["tables"].push_back(TableJson("Wide", wide, {"f0", "f150", "f199"}));
    OpenByMenu(Write("many.mdb", description));
    ASSERT_EQ(List("Tables")->count(), 300);
    EXPECT_EQ(List("Tables")->currentRow(), 299);
    EXPECT_EQ(List("Fields")->count(), 200);
    EXPECT_EQ(Flags("Fields"), std::vector<bool>(200, true));

    Click("Fields", 150);
    Click("Fields", 199);
    Click("Fields", 199);
    Click("Tables", 250); // T250 off
    Click("Tables", 250); // T250 on
    Click("Fields", 1);
    Click("Tables", 299); // Wide off
    Click("Tables", 299); // Wide on
    std::vector<bool> expected(200, true);
    expected[150] = false;
    EXPECT_EQ(Flags("Fields"), expected);
    const browser::Selection& selection = window->Selection();
    EXPECT_FALSE(selection.IsFieldSelected(299, 150));
    EXPECT_TRUE(selection.IsFieldSelected(299, 199));
    EXPECT_FALSE(selection.IsFieldSelected(250, 1));
    EXPECT_TRUE(selection.IsFieldSelected(250, 0));
    EXPECT_TRUE(selection.IsFieldSelected(120, 1));
}

} // namespace

namespace {

// The generators' menu items read the window's selection.
TEST_F(BrowserTest, GeneratorsReadTheSelectionFromTheMenu) {
    OpenByMenu(Write("sample.mdb", Sample()));
    Click("Tables", 1); // Beta off

    const std::string module = files.filePath("out.bas").toStdString();
    prompts.AnswerSave(module);
    QTest::keyClick(window.get(), Qt::Key_F5);
    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].style, shell::kStyleInformation) << prompts.messages[0].text;
    QFile bas(QString::fromStdString(module));
    ASSERT_TRUE(bas.open(QIODevice::ReadOnly));
    const QByteArray code = bas.readAll();
    EXPECT_TRUE(code.contains("CTable_Alpha"));
    EXPECT_FALSE(code.contains("CTable_Beta"));

    window->findChild<QAction*>("mGenerateSQL_1")->trigger();
    QWidget* memo = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "MemoForm" && w->isVisible())
            memo = w;
    ASSERT_NE(memo, nullptr);
    const QString sql = memo->findChild<QWidget*>("Memo")->property("plainText").toString();
    EXPECT_TRUE(sql.contains("CREATE TABLE [Alpha]")) << sql.toStdString();
    EXPECT_FALSE(sql.contains("[Beta]"));
    memo->close();
}

} // namespace
