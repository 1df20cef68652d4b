// The window and the command line give the same bytes for the same file, selection and
// settings: the window driven by clicks, the browser session by the calls the command line
// makes, and the command line by its options.
#include "browser_support.h"

#include "browser/browser.h"
#include "settings/generation_settings_store.h"
#include "sqlgen/sql_definition.h"
#include "vbgen/module_writer.h"

#include <QFile>
#include <QTextStream>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using testing_support::BrowserFixture;

// Binary mode keeps the line ends as they were written, which the byte comparisons below depend
// on. A file that cannot be opened reads as an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Gives the first item with exactly this text. ADD_FAILURE does not stop the test, so after a miss
// the caller goes on with -1.
int Row(QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return i;
    ADD_FAILURE() << "no item " << text.toStdString();
    return -1;
}

// The window's Memo text, after the SQL menu item.
QString WindowSql(BrowserFixture& f) {
    // The form is looked up directly after trigger(), so the menu item has to open it before
    // trigger() returns.
    f.window->findChild<QAction*>("mGenerateSQL_1")->trigger();
    QWidget* memo = nullptr;
    // Being visible counts as well as the name, so a hidden MemoForm is passed over.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "MemoForm" && w->isVisible())
            memo = w;
    if (!memo) {
        ADD_FAILURE() << "no SQL window";
        return {};
    }
    // Reading plainText as a property works through Qt's meta-object, so the test need not know
    // the class of the Memo widget.
    const QString text = memo->findChild<QWidget*>("Memo")->property("plainText").toString();
    memo->close();
    return text;
}

// Counterpart of Row for the session: the position found is the index that ToggleField takes.
int Member(const std::vector<browser::CurrentItem::Member>& members, const std::string& name) {
    for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].name == name)
            return static_cast<int>(i);
    ADD_FAILURE() << "no member " << name;
    return -1;
}

TEST(WindowAndBrowser, SameModuleAndSqlForTheSameSelection) {
    BrowserFixture f;
    std::ifstream in(fs::path(CASTOREL_SOURCE_DIR) / "tests/fixtures/shop.json");
    const std::string shop = f.Write("shop.mdb", nlohmann::json::parse(in));
    // Both settings are written before either side generates, as the window and
    // LoadGenerationSettings read them later. The %n becomes the object's name, which the check
    // for "Query Order Totals failed" relies on.
    settings::WriteSetting("Code", "Private functions", std::int16_t{0});
    settings::WriteSetting("Error message", "QueryDef", "Query %n failed");

    // The window, by clicks: Products and a query left out, one field and one index of
    // Orders, and the field of a table that is left out (recorded, but not generated).
    f.OpenByMenu(shop);
    QListWidget* tables = f.List("Tables");
    f.Click("Tables", Row(tables, "Products"));
    f.Click("Tables", Row(tables, "Customer List"));
    // Two clicks leave Orders selected, but they make it the current item, so that the Fields and
    // Indexes lists show its members for the next two clicks.
    f.Click("Tables", Row(tables, "Orders"));
    f.Click("Tables", Row(tables, "Orders"));
    f.Click("Fields", Row(f.List("Fields"), "OrderDate"));
    f.Click("Indexes", 0);
    // Products is off already: these clicks turn it on and off again. It ends up left out yet
    // current, and the click on field 0 is recorded for a table that is not generated.
    f.Click("Tables", Row(tables, "Products"));
    f.Click("Tables", Row(tables, "Products"));
    f.Click("Fields", 0);
    const std::string windowModule = f.files.filePath("window.bas").toStdString();
    // The answer has to be queued before F5, because the key press runs into the save prompt.
    f.prompts.AnswerSave(windowModule);
    QTest::keyClick(f.window.get(), Qt::Key_F5);
    ASSERT_EQ(f.prompts.messages.size(), 1u);
    ASSERT_EQ(f.prompts.messages[0].style, shell::kStyleInformation) << f.prompts.messages[0].text;
    const QString windowSql = WindowSql(f);

    // The browser session, by the same calls the window forwards.
    browser::Browser session([](const std::string& path, const std::optional<std::string>&) {
        return jet::OpenDatabase(path);
    });
    ASSERT_TRUE(session.Open(shop, {}).opened());
    // Mirrors one click in the Tables list: toggle the item, then make it the one shown, so that
    // ToggleField and ToggleIndex act on it. ASSERT_GE leaves just the lambda, not the whole test.
    auto click = [&](const std::string& name) {
        const int t = session.Find(name);
        ASSERT_GE(t, 0) << name;
        session.ToggleTable(t);
        session.ShowItem(t);
    };
    click("Products");
    click("Customer List");
    click("Orders");
    click("Orders");
    session.ToggleField(Member(session.Shown().fields, "OrderDate"));
    session.ToggleIndex(0);
    click("Products");
    click("Products");
    session.ToggleField(0);

    settings::GenerationSettings values = settings::LoadGenerationSettings();
    // This setting is read by a call of its own and put over the loaded values before the module
    // is generated.
    values.privateFunctions = settings::ReadPrivateFunctionsSetting();
    // The date is part of the compared bytes, so the session gets today's local date as its text.
    const vbgen::ModuleSource source{*session.Database(), session.Tables(), session.Choices(),
                                     values, vbgen::ShortDateText(vbgen::LocalToday())};
    const std::string module = Slurp(windowModule);
    EXPECT_EQ(vbgen::GenerateModule(source).bytes, module);
    // Equality alone would also hold if both sides ignored the selection; these checks show that
    // the clicks and the error text took effect.
    EXPECT_EQ(module.find("CTable_Products"), std::string::npos);
    EXPECT_EQ(module.find("AddField td, \"OrderDate\""), std::string::npos);
    EXPECT_NE(module.find("AddField td, \"Freight\""), std::string::npos);
    EXPECT_NE(module.find("\"Query Order Totals failed\""), std::string::npos);

    QString sql = QString::fromStdString(
        sqlgen::BuildSqlDefinition(*session.Database(), session.Tables(), session.Choices(),
                                   sqlgen::SqlDialect::MsAccess)
            .DisplayText());
    // The widget's text has plain \n line ends while DisplayText has \r\n, so they are brought to
    // one form before comparing.
    sql.replace("\r\n", "\n");
    EXPECT_EQ(windowSql, sql);
    EXPECT_FALSE(sql.contains("[Products]"));
    EXPECT_TRUE(sql.contains("CREATE TABLE [Orders]"));
}

TEST(WindowAndCommandLine, SameModuleAndSqlForTheSameSelection) {
    BrowserFixture f;
    std::ifstream in(fs::path(CASTOREL_SOURCE_DIR) / "tests/fixtures/shop.json");
    const std::string shop = f.Write("shop.mdb", nlohmann::json::parse(in));
    // Settings both sides read from the same ORVEX.INI.
    settings::WriteSetting("Code", "Private functions", std::int16_t{0});
    settings::WriteSetting("Error message", "Table", "Table %n failed");

    f.OpenByMenu(shop);
    f.Click("Tables", Row(f.List("Tables"), "Orders"));    // Orders left out
    f.Click("Tables", Row(f.List("Tables"), "Customers")); // Customers off ...
    f.Click("Tables", Row(f.List("Tables"), "Customers")); // ... and on again, current
    f.Click("Fields", Row(f.List("Fields"), "City"));
    f.Click("Indexes", Row(f.List("Indexes"), "CompanyName"));

    const std::string windowModule = f.files.filePath("window.bas").toStdString();
    f.prompts.AnswerSave(windowModule);
    QTest::keyClick(f.window.get(), Qt::Key_F5);
    ASSERT_EQ(f.prompts.messages.size(), 1u);
    ASSERT_EQ(f.prompts.messages[0].style, shell::kStyleInformation) << f.prompts.messages[0].text;

    f.window->findChild<QAction*>("mGenerateSQL_1")->trigger();
    QWidget* memo = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "MemoForm" && w->isVisible())
            memo = w;
    ASSERT_NE(memo, nullptr);
    const QString windowSql = memo->findChild<QWidget*>("Memo")->property("plainText").toString();
    memo->close();

    const std::string cliModule = f.files.filePath("cli.bas").toStdString();
    const std::string cliSql = f.files.filePath("cli.sql").toStdString();
    // Says in options what the clicks above said: Orders is off, Customers stays on without its
    // field City and its index CompanyName.
    const std::string selection =
        " --exclude Orders --exclude-field Customers.City --exclude-index Customers.CompanyName";
    // The paths stand between plain single quotes in the shell command, so none of them may
    // contain a single quote.
    const std::string cli = std::string("'") + CASTOREL_CLI + "' ";
    // std::system gives the wait status of the shell; 0 means that the command ran and exited with
    // 0.
    ASSERT_EQ(
        std::system((cli + "vb '" + shop + "'" + selection + " -o '" + cliModule + "'").c_str()),
        0);
    ASSERT_EQ(
        std::system((cli + "sql '" + shop + "'" + selection + " -o '" + cliSql + "'").c_str()), 0);

    const std::string module = Slurp(windowModule);
    EXPECT_EQ(module, Slurp(cliModule));
    EXPECT_NE(module.find("\"Table Customers failed\""), std::string::npos);
    EXPECT_EQ(module.find("CTable_Orders"), std::string::npos);
    EXPECT_EQ(module.find("\"City\""), std::string::npos);
    // The window shows the text with the widget's own line ends.
    QString expectedSql = QString::fromStdString(Slurp(cliSql));
    expectedSql.replace("\r\n", "\n");
    EXPECT_EQ(windowSql, expectedSql);
    EXPECT_FALSE(windowSql.contains("[City]"));
    EXPECT_FALSE(windowSql.contains("INDEX [CompanyName]"));
}

} // namespace
