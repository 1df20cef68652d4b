// The window and the command line give the same bytes for the same file, selection and
// settings: the window driven by clicks, the command line by its options.
#include "browser_support.h"

#include <QFile>
#include <QTextStream>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using testing_support::BrowserFixture;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

int Row(QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return i;
    ADD_FAILURE() << "no item " << text.toStdString();
    return -1;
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
    const std::string selection =
        " --exclude Orders --exclude-field Customers.City --exclude-index Customers.CompanyName";
    const std::string cli = std::string("'") + CASTOREL_CLI + "' ";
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
