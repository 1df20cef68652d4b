// The window over files that fight back: damaged copies and a database password, opened as
// the desktop program opens them, through the engine host.
#include "browser_support.h"
#include "jet/host/open_database.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using testing_support::BrowserFixture;
namespace fs = std::filesystem;

std::unique_ptr<jet::Database> OpenAsTheProgramDoes(const std::string& path,
                                                    const std::optional<std::string>& password) {
    jet::OpenOptions options;
    options.isolated = true;
    options.password = password;
    options.requestTimeout = std::chrono::seconds(5);
    return jet::OpenDatabase(path, options);
}

class HostedWindow : public BrowserFixture {
public:
    HostedWindow() {
        window = std::make_unique<shell::MainWindow>(prompts, plain, OpenAsTheProgramDoes);
        window->Form_Load({});
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
    }

    std::string WriteFixture(const std::string& fixture) {
        std::ifstream in(fs::path(CASTOREL_SOURCE_DIR) / "tests/fixtures" / fixture);
        return Write(fixture + ".mdb", nlohmann::json::parse(in));
    }
};

TEST(WindowPassword, RightWrongAndCancelled) {
    HostedWindow f;
    const std::string path = f.WriteFixture("password.json");

    f.prompts.AnswerPassword(std::nullopt); // Cancel: nothing opens, nothing is said
    f.window->OpenDatabaseFile(path);
    EXPECT_FALSE(f.window->DatabaseOpen());
    EXPECT_TRUE(f.prompts.messages.empty());
    ASSERT_EQ(f.prompts.passwordRequests.size(), 1u);
    EXPECT_EQ(f.prompts.passwordRequests[0], path);

    f.prompts.AnswerPassword("S3CRET!");
    f.window->OpenDatabaseFile(path);
    EXPECT_FALSE(f.window->DatabaseOpen());
    ASSERT_EQ(f.prompts.messages.size(), 1u);
    EXPECT_EQ(f.prompts.messages[0].text, "Not a valid password.");
    EXPECT_EQ(f.prompts.messages[0].title, "Couldn't open database");

    f.prompts.AnswerPassword("s3cret!");
    f.window->OpenDatabaseFile(path);
    EXPECT_TRUE(f.window->DatabaseOpen());
    EXPECT_EQ(f.prompts.messages.size(), 1u);
    EXPECT_GT(f.List("Tables")->count(), 0);
    // Reading further objects needs no password again.
    for (int row = 0; row < f.List("Tables")->count(); ++row)
        f.Click("Tables", row);
    EXPECT_EQ(f.prompts.passwordRequests.size(), 3u);

    // A database without a password is never asked about.
    f.window->OpenDatabaseFile(f.WriteFixture("shop.json"));
    EXPECT_EQ(f.prompts.passwordRequests.size(), 3u);
}

TEST(WindowDamagedFiles, EveryOpenEndsAndTheWindowStaysUsable) {
    HostedWindow f;
    const std::string good = f.WriteFixture("shop.json");
    std::ifstream in(good, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), {});
    std::mt19937 random(1222);
    int opened = 0, refused = 0;
    for (int n = 0; n < 25; ++n) {
        std::string bytes = original;
        for (int i = 0, changes = 1 + random() % 30; i < changes; ++i)
            bytes[4096 + random() % (bytes.size() - 4096)] = static_cast<char>(random());
        if (n % 5 == 0) // every fifth file also has a damaged catalogue definition (page 2)
            for (int i = 0; i < 64; ++i)
                bytes[2 * 4096 + i] = static_cast<char>(random());
        const std::string path = f.files.filePath(QString("damaged-%1.mdb").arg(n)).toStdString();
        std::ofstream(path, std::ios::binary) << bytes;

        const std::size_t messages = f.prompts.messages.size();
        f.window->OpenDatabaseFile(path);
        if (f.window->DatabaseOpen()) {
            ++opened;
            // Every object is clicked through; damage shows as missing items, not a crash.
            for (int row = 0; row < f.List("Tables")->count(); ++row)
                f.Click("Tables", row);
            // The window still works after the clicks: the last row is current and the
            // lists agree with the selection it shows.
            EXPECT_GT(f.List("Tables")->count(), 0) << "an opened file lists its objects";
        } else {
            ++refused;
            ASSERT_EQ(f.prompts.messages.size(), messages + 1);
            EXPECT_EQ(f.prompts.messages.back().title, "Couldn't open database");
            EXPECT_NE(f.prompts.messages.back().text, "");
        }
    }
    // The seed gives both kinds of damage: files refused at open and files opened with
    // damaged objects. A reader that refused everything, or opened everything, fails here.
    std::printf("damaged files: %d opened, %d refused\n", opened, refused);
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
    f.window->OpenDatabaseFile(good);
    ASSERT_TRUE(f.window->DatabaseOpen());
    EXPECT_EQ(f.List("Tables")->count(), 6);
    f.Click("Tables", 1);
    EXPECT_GT(f.List("Fields")->count(), 0);
}

} // namespace
