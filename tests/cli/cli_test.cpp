// The command-line program, run as a script would run it.
#include "command_table.h"
#include "database_writer.h"
#include "generator.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// The code stays -1 until Run replaces it with the exit code or, after a signal, with 128 plus the
// signal's number.
struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// Makes one shell word of any text. Inside single quotes the shell treats nothing as special but
// the quote itself, so each one closes the quoting, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Binary mode keeps \r\n intact for the exact comparisons. A missing file reads as an empty
// string, which Run needs when standard output went elsewhere.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// One folder and one shop.mdb serve the whole suite. A test therefore has to leave shop.mdb and
// the config folder as they are, work on copies where it changes a database, and take file names
// that do not disturb other tests.
class Cli : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testing_support::TempDir("castorel-cli");
        dir_ = new fs::path(folder_->path());
        // The config folder must exist before SetUp points the program at it. Tests also use it as
        // a path that exists but can be neither read as a database nor replaced by an output file.
        fs::create_directories(*dir_ / "config");
        jetwrite::WriteDatabaseFileFromDescription(
            fs::path(CASTOREL_SOURCE_DIR) / "tests/fixtures/shop.json", *dir_ / "shop.mdb");
    }
    static void TearDownTestSuite() {
        delete dir_;
        delete folder_;
    }
    // Programs started through std::system inherit this variable, so their settings come from the
    // suite's own config folder. The final 1 makes setenv replace a value that is already set.
    void SetUp() override { setenv("CASTOREL_CONFIG_DIR", (*dir_ / "config").c_str(), 1); }

    static std::string Shop() { return (*dir_ / "shop.mdb").string(); }
    static fs::path Dir() { return *dir_; }

    // Runs castorel with standard output to a file (read back into out), or to stdoutTo.
    static Result Run(const std::vector<std::string>& args, const std::string& env = "",
                      const std::string& stdoutTo = "") {
        // The env text goes in front of the command unquoted, so it can hold several assignments,
        // or even "cd folder &&". Callers have to quote the values inside it themselves; the
        // arguments are quoted here.
        std::string command = env + " " + Quote(CASTOREL_CLI);
        for (const auto& a : args)
            command += " " + Quote(a);
        // Both file names are used again by each run. The old out.txt is removed first, since with
        // stdoutTo set nothing recreates it, and the output of an earlier run would otherwise be
        // read back as this one's.
        fs::path out = *dir_ / "out.txt", err = *dir_ / "err.txt";
        fs::remove(out);
        // Standard input comes from /dev/null, so a program that tries to read it meets the end of
        // input instead of waiting for a terminal.
        command += " >" + Quote(stdoutTo.empty() ? out.string() : stdoutTo) + " 2>" +
                   Quote(err.string()) + " </dev/null";
        int status = std::system(command.c_str());
        Result r;
        // std::system returns a wait status, not an exit code. A normal exit gives its own code;
        // an end by signal 11 gives 139, which no case below accepts.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    }

    static testing_support::TempDir* folder_;
    static fs::path* dir_;
};

testing_support::TempDir* Cli::folder_ = nullptr;
fs::path* Cli::dir_ = nullptr;

// The text for the databases people move to: the relationships as foreign keys, one note for
// the stored queries, and the options.
TEST_F(Cli, SqlForPostgreSqlMySqlAndSqlite) {
    // Counts by searching again one character after each find. "DROP TABLE" is thus also counted
    // inside "DROP TABLE IF EXISTS", which makes its count of 0 for the plain run cover both
    // forms.
    auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    for (const char* dialect : {"postgresql", "mysql", "sqlite"}) {
        SCOPED_TRACE(dialect);
        const Result plain = Run({"sql", Shop(), "--dialect", dialect});
        EXPECT_EQ(plain.code, 0) << plain.err;
        // The shop database has three relationships and two stored queries. The queries are
        // mentioned in one note on standard error, and the exit code stays 0 in spite of it.
        EXPECT_EQ(count(plain.out, "FOREIGN KEY"), 3) << plain.out;
        EXPECT_EQ(count(plain.err, "The stored queries (2) were left out"), 1) << plain.err;
        EXPECT_EQ(count(plain.out, "DROP TABLE"), 0);

        const Result options = Run({"sql", Shop(), "--dialect", dialect, "--drop-table",
                                    "--no-relationships", "--lowercase-names"});
        EXPECT_EQ(options.code, 0) << options.err;
        EXPECT_EQ(count(options.out, "FOREIGN KEY"), 0) << options.out;
        // One DROP line is expected for each of the four tables. With lowercase names, "Customers"
        // must be gone from the whole text, so a single reference in the old spelling fails the
        // test.
        EXPECT_EQ(count(options.out, "DROP TABLE IF EXISTS"), 4) << options.out;
        EXPECT_EQ(count(options.out, "Customers"), 0) << options.out;
        EXPECT_GT(count(options.out, "customers"), 0) << options.out;
    }
}

TEST_F(Cli, ExitCodesAndMessages) {
    const std::string missing = (Dir() / "missing.mdb").string();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err; // a part of standard error; empty: standard error stays empty
    };
    // In these cases 2 stands for a command line that cannot be followed and 3 for a database that
    // cannot be opened. The config folder is a path that exists without being a database file.
    // "Customer List" is a stored query, so naming a field of it is answered as an unknown table.
    const Case cases[] = {
        {{"tables", Shop()}, 0, ""},
        {{"schema", Shop()}, 0, ""},
        {{"vb", Shop()}, 0, ""},
        {{"sql", Shop(), "--dialect", "sqlserver"}, 0, ""},
        {{"vb", missing}, 3, "Couldn't find file '" + missing + "'."},
        {{"sql", (Dir() / "config").string()}, 3, "Couldn't open file"},
        {{"vb", Shop(), "--exclude", "Nope"}, 2, "unknown table or query 'Nope'"},
        {{"vb", Shop(), "--only", "Customers", "--only", "Nope"},
         2,
         "unknown table or query 'Nope'"},
        {{"sql", Shop(), "--exclude-field", "Customers.Nope"},
         2,
         "unknown field 'Nope' in table 'Customers'"},
        {{"sql", Shop(), "--exclude-field", "Nope.City"}, 2, "unknown table 'Nope'"},
        {{"sql", Shop(), "--exclude-field", "Customer List.City"},
         2,
         "unknown table 'Customer List'"},
        {{"vb", Shop(), "--exclude-index", "Customers.Nope"},
         2,
         "unknown index 'Nope' in table 'Customers'"},
        {{"vb", Shop(), "--exclude-index", "Customers"}, 2, "takes TABLE.INDEX"},
        {{"sql", Shop(), "--dialect", "oracle"}, 2, "unknown dialect 'oracle'"},
        {{"sql", Shop(), "--drop-table"}, 2, "are for --dialect postgresql, mysql or sqlite"},
        {{"sql", Shop(), "--dialect", "sqlserver", "--lowercase-names"},
         2,
         "are for --dialect postgresql, mysql or sqlite"},
        {{"sql", Shop(), "--private"}, 2, "unknown option '--private'"},
        {{"vb", Shop(), "--settings", (Dir() / "none.ini").string()},
         2,
         "cannot read the settings file"},
        {{"vb", Shop(), "--password-file", (Dir() / "none.txt").string()},
         2,
         "cannot read the password file"},
        {{"vb", Shop(), "--timeout", "soon"}, 2, "timeout must be a number"},
        {{"vb"}, 2, "no FILE given"},
        {{"vb", Shop(), Shop()}, 2, "only one FILE"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{}, 2, "Usage"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        // An empty err is a demand, not a gap: the successful commands must write nothing at all
        // to standard error.
        if (c.err.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.code != 0 && c.args.size() > 1 && c.args[0] != "frobnicate") {
            EXPECT_EQ(r.out, "") << "nothing is output when the command does not run";
        }
    }
}

TEST_F(Cli, UsageListsEveryCommandOnALineOfItsOwn) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{}}) {
        Result r = Run(args);
        // Help that was asked for belongs on standard output. Without arguments the same text
        // answers a usage error, so it is looked for on standard error.
        const std::string& text = args.empty() ? r.err : r.out;
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // A command counts as listed when a line begins with two spaces, its name and another
        // space; rfind with position 0 tests just the start of the line. A name in running text,
        // or a second command on the same line, is not counted. The comparison below fixes the
        // order too.
        std::vector<std::string> listed;
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), 80u) << line;
            for (const cli::Command& command : cli::Commands())
                if (line.rfind("  " + std::string(command.name) + " ", 0) == 0)
                    listed.push_back(std::string(command.name));
        }
        EXPECT_EQ(listed,
                  (std::vector<std::string>{"schema", "tables", "queries", "vb", "sql", "create"}))
            << text;
    }
    // Each command's own text, and the same text after a usage error.
    for (const cli::Command& command : cli::Commands()) {
        // The expected text comes from the command table compiled into this test, the actual one
        // from the program. All four ways of asking must agree, even when a FILE stands before
        // --help.
        Result help = Run({std::string(command.name), "--help"});
        EXPECT_EQ(help.code, 0);
        EXPECT_EQ(help.out, command.usage());
        EXPECT_EQ(Run({std::string(command.name), "-h"}).out, help.out);
        EXPECT_EQ(Run({"help", std::string(command.name)}).out, help.out);
        EXPECT_EQ(Run({std::string(command.name), Shop(), "--help"}).out, help.out);
        for (const std::string line : {"  -h, --help ", "Options:\n"})
            EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;
        std::istringstream lines(help.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << line;
        // Takes the first word of the synopsis: "FILE [options]" gives "FILE". A synopsis without
        // a space is taken whole, because find then returns npos.
        const std::string file(command.synopsis.substr(0, command.synopsis.find(' ')));
        EXPECT_EQ(help.out.rfind("Usage: castorel " + std::string(command.name) + " " + file, 0),
                  0u);
        // The unknown option is the one complaint, whichever command it is given to, and a second
        // line points to that command's own help.
        Result wrong = Run({std::string(command.name), Shop(), "--nope"});
        EXPECT_EQ(wrong.code, 2);
        EXPECT_EQ(wrong.err, "castorel: unknown option '--nope'\ncastorel: try 'castorel " +
                                 std::string(command.name) + " --help' for its options\n");
    }
}

TEST_F(Cli, BothProgramsPrintTheSameVersion) {
    Result cli = Run({"--version"});
    // The prefix "castorel " has nine characters, so substr(9) below leaves the version with its
    // line break. This check has to come first, or the comparison with the other program would
    // rest on a wrong cut.
    ASSERT_EQ(cli.out.rfind("castorel ", 0), 0u) << cli.out;
    const std::string wizard = std::string(CASTOREL_WIZARD) + " --version";
    FILE* pipe = popen(wizard.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[200] = {};
    const bool read = fgets(line, sizeof line, pipe) != nullptr;
    // The pipe is closed before the result of fgets is asserted, so that a failing assertion does
    // not leave it open.
    pclose(pipe);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(line), "castorel-wizard " + cli.out.substr(9));
    EXPECT_EQ(cli.out, std::string("castorel ") + CASTOREL_PROJECT_VERSION + "\n");
}

// The command line runs where no display libraries are installed, and starts without Qt or
// ICU at all.
TEST_F(Cli, LinksNoWidgetsOrGuiLibrary) {
    // ldd also lists the libraries that other libraries bring in, so an indirect dependency on Qt
    // or ICU is found as well.
    FILE* pipe = popen(("ldd " + Quote(CASTOREL_CLI) + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string libraries;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        libraries += buffer;
    // pclose gives the status of ldd. If it failed or listed nothing, the absence of a library
    // name would prove nothing, so the test is skipped instead of passing.
    if (pclose(pipe) != 0 || libraries.empty())
        GTEST_SKIP() << "ldd cannot list the libraries of " << CASTOREL_CLI;
    // A static build lists nothing; a dynamic one at least the C library.
    EXPECT_TRUE(libraries.find("libc.so") != std::string::npos ||
                libraries.find("statically linked") != std::string::npos)
        << libraries;
    for (const char* library : {"libQt6Widgets", "libQt6Gui", "libQt6Core", "libicu"})
        EXPECT_EQ(libraries.find(library), std::string::npos) << library << " in " << libraries;
}

TEST_F(Cli, DatabasePasswordFromAFile) {
    fs::path locked = Dir() / "locked.mdb";
    jetwrite::WriteDatabaseFileFromDescription(
        fs::path(CASTOREL_SOURCE_DIR) / "tests/fixtures/password.json", locked);
    fs::path right = Dir() / "right.txt", wrong = Dir() / "wrong.txt";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program reads it.
    std::ofstream(right) << "s3cret!\n";
    std::ofstream(wrong) << "secret\n";
    // A missing password and a wrong one give the same message and the same code 3, which is also
    // the code for a file that cannot be opened.
    Result none = Run({"tables", locked.string()});
    EXPECT_EQ(none.code, 3);
    EXPECT_EQ(none.err, "castorel: Not a valid password.\n");
    Result bad = Run({"tables", locked.string(), "--password-file", wrong.string()});
    EXPECT_EQ(bad.code, 3);
    EXPECT_EQ(bad.err, "castorel: Not a valid password.\n");
    Result good = Run({"vb", locked.string(), "--password-file", right.string()});
    EXPECT_EQ(good.code, 0) << good.err;
    EXPECT_EQ(good.out.find("s3cret"), std::string::npos)
        << "the password never reaches the output";
    EXPECT_EQ(Run({"schema", locked.string(), "--password-file", right.string()}).code, 0);
}

TEST_F(Cli, TablesAsTheWindowListsThem) {
    Result r = Run({"tables", Shop()});
    // Tables and queries come in one list ordered by name. "Order Items" and "Order Totals" stand
    // before "Orders" because a space sorts before the letter s.
    EXPECT_EQ(r.out,
              "Customer List\tquery\nCustomers\ttable\nOrder Items\ttable\nOrder Totals\tquery\n"
              "Orders\ttable\nProducts\ttable\n");
}

TEST_F(Cli, SelectionAndSettingsOptionsShapeTheModule) {
    auto has = [](const Result& r, const std::string& text) {
        return r.out.find(text) != std::string::npos;
    };
    Result all = Run({"vb", Shop()});
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_TRUE(has(all, "Function CTable_Orders"));
    EXPECT_TRUE(has(all, "Private Function CTable_Orders")); // the default: private functions
    EXPECT_TRUE(has(all, "Sub AddField"));                   // the default: all in one file

    // The name is given in lower case while the table is called Customers, so --only has to match
    // without regard to case.
    Result only = Run({"vb", Shop(), "--only", "customers"});
    EXPECT_TRUE(has(only, "Function CTable_Customers"));
    EXPECT_FALSE(has(only, "Function CTable_Orders"));
    // Leaving out a field must not cost the table its other fields, so ContactName has to remain
    // where City is gone.
    Result excluded =
        Run({"vb", Shop(), "--exclude", "Orders", "--exclude-field", "Customers.City"});
    EXPECT_FALSE(has(excluded, "Function CTable_Orders"));
    EXPECT_TRUE(has(excluded, "\"ContactName\""));
    EXPECT_FALSE(has(excluded, "\"City\""));

    // Each option reverses one default seen in the first run. The function name
    // Create_shop_Database contains the name of shop.mdb, and %n in the error text becomes the
    // table's name.
    Result overrides = Run({"vb", Shop(), "--no-private", "--dbcreate-bas", "--fname-function",
                            "--table-error", "Table %n failed"});
    EXPECT_FALSE(has(overrides, "Private Function"));
    EXPECT_FALSE(has(overrides, "Sub AddField"));
    EXPECT_TRUE(has(overrides, "Create_shop_Database"));
    EXPECT_TRUE(has(overrides, "\"Table Customers failed\""));

    // A settings file is read exactly as the window reads ORVEX.INI; it is never written.
    fs::path ini = Dir() / "other.ini";
    // The two settings are written in different forms, 0 and True, and both have to be understood.
    std::ofstream(ini) << "[Code]\nPrivate functions=0\nUse DBCREATE.BAS=True\n";
    // The time is taken after the file is closed and before the program runs, so any write by the
    // program would show as a later time. The check after it makes sure that no ORVEX.INI was
    // created in the config folder either.
    auto before = fs::last_write_time(ini);
    Result fromFile = Run({"vb", Shop(), "--settings", ini.string()});
    EXPECT_FALSE(has(fromFile, "Private Function"));
    EXPECT_FALSE(has(fromFile, "Sub AddField"));
    EXPECT_EQ(fs::last_write_time(ini), before);
    EXPECT_FALSE(fs::exists(Dir() / "config" / "ORVEX.INI"));

    // An excluded index takes away its CREATE INDEX statement but leaves the table it belongs to.
    Result index = Run({"sql", Shop(), "--exclude-index", "Customers.CompanyName"});
    EXPECT_EQ(index.out.find("CREATE INDEX [CompanyName]"), std::string::npos);
    EXPECT_NE(index.out.find("CREATE TABLE [Customers]"), std::string::npos);
}

TEST_F(Cli, OutputFileAndReproducibleDate) {
    fs::path out = Dir() / "shop.bas";
    // A fixed SOURCE_DATE_EPOCH makes the date in the header repeatable. 1000000000 seconds fall
    // in September 2001, hence the search for "2001"; 1500000000 fall in 2017 and must change the
    // text.
    const std::string epoch = "SOURCE_DATE_EPOCH=1000000000";
    Result written = Run({"vb", Shop(), "-o", out.string()}, epoch);
    ASSERT_EQ(written.code, 0) << written.err;
    EXPECT_EQ(written.out, "");
    Result printed = Run({"vb", Shop()}, epoch);
    // The output file and standard output have to carry the same bytes, and a further run must
    // repeat them.
    EXPECT_EQ(Slurp(out), printed.out);
    EXPECT_EQ(Run({"vb", Shop()}, epoch).out, printed.out);
    EXPECT_NE(Run({"vb", Shop()}, "SOURCE_DATE_EPOCH=1500000000").out, printed.out);
    EXPECT_NE(printed.out.find("2001"), std::string::npos);

    fs::path sql = Dir() / "shop.sql";
    ASSERT_EQ(Run({"sql", Shop(), "-o", sql.string()}).code, 0);
    EXPECT_EQ(Slurp(sql), Run({"sql", Shop()}).out);
    // An output that cannot be written is reported and nothing is left behind.
    Result blocked = Run({"sql", Shop(), "-o", (Dir() / "config").string()});
    EXPECT_EQ(blocked.code, 1);
    EXPECT_NE(blocked.err.find("cannot write"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(Dir() / "config"));
}

// A type code DAO does not name gives <Unknown Field Type>, which neither Visual Basic nor an
// engine accepts: both commands still write their text, name the field and exit 1.
TEST_F(Cli, ATypeWithoutDaoNameFailsNamingTheField) {
    const fs::path file = Dir() / "unnamed_type.mdb";
    jetwrite::WriteDatabaseFileFromDescription(
        fs::path(CASTOREL_SOURCE_DIR) / "tests/fixtures/unnamed_type.json", file);
    // Exit code 1 goes together with output here: the AddField line is written with the
    // placeholder in it, and the message names the table, the field and the code. A script can
    // thus tell the text from a complete one.
    const Result vb = Run({"vb", file.string()});
    EXPECT_EQ(vb.code, 1);
    EXPECT_NE(vb.out.find("AddField td, \"Precise\", <Unknown Field Type>, 42,"),
              std::string::npos);
    EXPECT_EQ(vb.err, "castorel: The field 'Precise' of table 'Stamps' has the type code 26, "
                      "which DAO does not name; its AddField line reads <Unknown Field Type>.\n");
    // The text of sql is not pinned down, just its exit code and the two things its message has to
    // say: which field it is, and that the type code is the reason.
    for (const char* dialect : {"access", "sqlserver"}) {
        const Result sql = Run({"sql", file.string(), "--dialect", dialect});
        EXPECT_EQ(sql.code, 1) << dialect;
        EXPECT_NE(sql.err.find("Precise"), std::string::npos) << sql.err;
        EXPECT_NE(sql.err.find("type code 26 is not one DAO names"), std::string::npos) << sql.err;
    }
}

// Overwrites the type byte of the table-definition page that holds a field name, so that one
// table of a good file cannot be read.
void DamageTableHolding(const fs::path& file, const std::u16string& fieldName) {
    std::string bytes = Slurp(file);
    // The name is searched for as the bytes of its char16_t string, two for each character;
    // "OrderDate" makes a needle of 18 bytes.
    const std::string needle(reinterpret_cast<const char*>(fieldName.data()),
                             fieldName.size() * sizeof(char16_t));
    constexpr std::size_t kPage = 4096;
    bool damaged = false;
    // Goes through the file in steps of whole pages, leaving out page 0 and any shorter rest at
    // the end. A file of 12288 bytes has its pages at 4096 and 8192 examined.
    for (std::size_t page = kPage; page + kPage <= bytes.size(); page += kPage) {
        if (bytes[page] == 0x02 && bytes.substr(page, kPage).find(needle) != std::string::npos) {
            // Just the type byte changes, so the file keeps its length and its other pages stay
            // where they were. The loop goes on after a hit, so each matching page is changed.
            bytes[page] = 0x01;
            damaged = true;
        }
    }
    // ASSERT_TRUE returns from this helper alone, before the file is written; the calling test
    // goes on with an undamaged file and a recorded failure.
    ASSERT_TRUE(damaged) << "no table definition holds the field";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(Cli, AnIncompleteResultExitsOneAndSaysWhatWasMissed) {
    fs::path damaged = Dir() / "damaged.mdb";
    // The damage is done to a copy, since shop.mdb is shared by the whole suite.
    fs::copy_file(Shop(), damaged, fs::copy_options::overwrite_existing);
    DamageTableHolding(damaged, u"OrderDate");

    fs::path unsafe = Dir() / "unsafe.json";
    // The default value has a second statement behind its number. Table T must still be written,
    // but without that default, and the message has to say that something was left out.
    std::ofstream(unsafe) << R"({"tables": [{"name": "T", "fields": [
        {"name": "A", "type": 4, "size": 4, "attributes": 1, "defaultValue": "1; DROP TABLE T"}]}]})";
    fs::path unsafeMdb = Dir() / "unsafe.mdb";
    jetwrite::WriteDatabaseFileFromDescription(unsafe, unsafeMdb);

    struct Case {
        std::vector<std::string> args;
        std::string err;     // a part of standard error
        std::string out;     // a part of the output that is still written
        std::string missing; // a text the output does not hold
    };
    // Each case checks both sides of a partial result: what must still be written, and what must
    // not appear. For the damaged file, Customers has to come through although Orders cannot be
    // read.
    const Case cases[] = {
        {{"vb", damaged.string()}, "Orders", "Function CTable_Customers", "OrderDate"},
        {{"sql", damaged.string()}, "Orders", "CREATE TABLE [Customers]", "CREATE TABLE [Orders]"},
        {{"sql", unsafeMdb.string()}, "was left out", "CREATE TABLE [T]", "DROP"},
        {{"sql", unsafeMdb.string(), "--dialect", "sqlserver"},
         "was left out",
         "CREATE TABLE",
         "DROP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Result r = Run(c.args);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(c.missing), std::string::npos) << r.out;
    }
}

// An engine host that never answers: the request timeout ends the run, and nothing the
// command started is left running.
TEST_F(Cli, TimeoutEndsAHangingReaderAndLeavesNoProcess) {
    // The process id after the decimal point makes the length of the sleep a mark of this run:
    // process 4242 gives "sleep 59.4242". It lasts far longer than the test and can be found by
    // its command line.
    const std::string marker = "59." + std::to_string(getpid());
    fs::path host = Dir() / "hanging-host";
    // The script takes the first request and never answers. Through exec the sleep replaces the
    // shell, so it is itself the process that the program started.
    std::ofstream(host) << "#!/bin/sh\nread -r line\nexec sleep " << marker << "\n";
    fs::permissions(host, fs::perms::owner_all);
    const auto start = std::chrono::steady_clock::now();
    Result r = Run({"tables", Shop(), "--timeout", "0.5"}, "CASTOREL_ENGINE=" + Quote(host));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("is damaged: reading its catalogue failed"), std::string::npos) << r.err;
    // The lower bound shows that the program really waited for the 0.5 s, with a little room for
    // the clock. The upper one shows that it did not fall back on a longer limit.
    EXPECT_GE(elapsed, std::chrono::milliseconds(450));
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500)) << "the timeout was not applied as given";
    // pgrep exits with 0 when it finds a process, so anything else is wanted here. The pattern
    // slee[p] matches "sleep" but not its own spelling, so the shell that runs pgrep is not
    // mistaken for the host.
    EXPECT_NE(std::system(("pgrep -f 'slee[p] " + marker + "' >/dev/null").c_str()), 0)
        << "the hanging host is still running";
}

// -o never names the database: under any of its names the command refuses before reading,
// and the database keeps its bytes. The process's own standard output is written in place.
TEST_F(Cli, TheOutputIsNeverTheDatabaseAndStandardOutputCanBeNamed) {
    const fs::path copy = Dir() / "target.mdb";
    fs::copy_file(Shop(), copy, fs::copy_options::overwrite_existing);
    const std::string bytes = Slurp(copy);
    const fs::path link = Dir() / "target-link.bas";
    // create_symlink fails if the name exists. fs::remove takes away the link itself and not the
    // file it points to.
    fs::remove(link);
    fs::create_symlink(copy, link);
    for (const char* command : {"vb", "sql"}) {
        // The link has another name and another extension than the database, so comparing the
        // paths as text would not be enough to refuse it.
        for (const fs::path& target : {copy, link}) {
            Result r = Run({command, copy.string(), "-o", target.string()});
            EXPECT_EQ(r.code, 1) << command << " " << target;
            EXPECT_EQ(r.err, "castorel: cannot write '" + target.string() +
                                 "': it is the database being read\n")
                << command;
            EXPECT_EQ(Slurp(copy), bytes) << command << " " << target;
        }
        // A fixed date keeps the two runs comparable, since the header of a module shows the day
        // it was made.
        Result printed = Run({command, Shop()}, "SOURCE_DATE_EPOCH=0");
        // For the program, /proc/self/fd/1 is its own standard output, which Run has sent to
        // out.txt. The text must arrive there just as it does without -o.
        Result named = Run({command, Shop(), "-o", "/proc/self/fd/1"}, "SOURCE_DATE_EPOCH=0");
        EXPECT_EQ(named.code, 0) << named.err;
        EXPECT_EQ(named.out, printed.out) << command;
    }
}

// A stand-in engine host over the shop file: it answers the open with the file's identity,
// lists two tables and a query, and answers everything else as the case says.
fs::path FakeHost(const fs::path& dir, const std::string& file, const std::string& name,
                  const std::string& answer) {
    // The host is a shell script that reads one request a line and ends when its input is closed.
    // The answer is inserted as shell code into the last branch of its case statement, so callers
    // can print something or hang there.
    fs::path host = dir / name;
    // Fields are separated by the byte 037 (octal). An octal escape takes at most three digits, so
    // \0371 is the separator followed by the character 1. The identity is read from the real file
    // with stat: device, inode, size and time of change. For the time, tr removes the point,
    // turning 12.000000345 into 12000000345, a count of nanoseconds. The file's path stands in
    // single quotes and must not contain one.
    std::ofstream(host)
        << "#!/bin/sh\nwhile read -r line; do\n  case \"$line\" in\n"
        << "    open*) printf 'ok\\0371033\\0370\\037'; stat -L --printf "
           "'%d\\037%i\\037%s\\037' '"
        << file << "'; stat -L --printf '%.9Y' '" << file
        << "' | tr -d .; printf '\\037digest\\n' ;;\n"
        << "    list*) printf 'ok\\037T1\\0371\\0370\\037T2\\0371\\0370\\037Q1\\0375\\0370\\n' ;;\n"
        << "    *) " << answer << " ;;\n  esac\ndone\n";
    // The script has to be executable, because it is started as a program of its own.
    fs::permissions(host, fs::perms::owner_all);
    return host;
}

// A database whose module needs several files.
fs::path BigDatabase(const fs::path& dir) {
    const fs::path big = dir / "big.mdb";
    // The first test that needs the file builds it and later ones find it in the shared folder, so
    // each test also works when run alone. None of them may change it.
    if (!fs::exists(big))
        jetwrite::WriteDatabaseFile(jetwrite::GenerateDescription({.tables = 800, .fields = 60}),
                                    big);
    return big;
}

// A module too large for one file is named after -o: a device or a descriptor is refused
// before anything is written, so that no "/dev/null_2" appears among the devices.
TEST_F(Cli, AModuleOfSeveralFilesIsNotNamedAfterADevice) {
    const fs::path big = BigDatabase(Dir());
    for (const char* target : {"/dev/null", "/dev/stdout"}) {
        // The name the second file would get: the targets have no extension, so the number goes at
        // the very end.
        const std::string second = std::string(target) + "_2";
        Result r = Run({"vb", big.string(), "-o", target});
        EXPECT_EQ(r.code, 1) << target;
        EXPECT_NE(r.err.find("' is not a file they can be named after; name a file with -o"),
                  std::string::npos)
            << target << ": " << r.err;
        EXPECT_FALSE(fs::exists(second)) << second;
        // Clears away a second file in case one did appear, so that a failed run leaves nothing
        // among the devices. An error is ignored, as the file is normally not there.
        std::error_code ignored;
        fs::remove(second, ignored);
    }
    // The same database with an ordinary file name succeeds, which shows that the refusal was
    // about the target. Here the number goes before the extension: big.bas is followed by
    // big_2.bas.
    Result named = Run({"vb", big.string(), "-o", (Dir() / "big.bas").string()});
    EXPECT_EQ(named.code, 0) << named.err;
    EXPECT_TRUE(fs::exists(Dir() / "big_2.bas"));
}

// The files of a module replace theirs together: when one of them cannot be written, every
// file keeps what it had, and the message names the one that failed.
TEST_F(Cli, AModuleOfSeveralFilesReplacesNoneWhenOneCannotBeWritten) {
    const fs::path big = BigDatabase(Dir());
    const fs::path folder = Dir() / "parts";
    // A directory is put where the second file of the module belongs, so that one cannot be
    // replaced while the first one could be.
    fs::create_directories(folder / "m_2.bas");
    const fs::path first = folder / "m.bas";
    std::ofstream(first) << "old module";
    Result r = Run({"vb", big.string(), "-o", first.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "castorel: cannot write '" + (folder / "m_2.bas").string() +
                         "': it is a directory\n");
    EXPECT_EQ(Slurp(first), "old module");
    // The folder is listed as well, because a temporary file left behind would not show in the
    // contents of m.bas. The order of a directory_iterator is unspecified, hence the sort.
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"m.bas", "m_2.bas"}));
}

// When several objects fail, each is named on standard error, and the last failure's
// message ends it.
TEST_F(Cli, EveryFailedObjectIsNamed) {
    // The script splits a request at the byte 037 into shell parameters and takes them in pairs,
    // the second of each being the name to report. A request of read, table, T1, query, Q1 drops
    // its first word and gives "T1 is bad" and "Q1 is bad". The outer parentheses make a subshell,
    // so the changed IFS does not reach the host's own loop that reads the requests.
    const fs::path host =
        FakeHost(Dir(), Shop(), "failing-host",
                 // Each object asked for, on its own or in a plan, is answered "NAME is bad"
                 // (a table asked for rendered is named after its renderer).
                 R"((IFS=$(printf '\037'); set -- $line; [ "$1" = read ] && shift || set -- "$@" "";
            while [ $# -ge 2 ]; do [ "$1" = render ] && shift
              printf 'error\037%s is bad\n' "$2"; shift 2; done))");
    for (const char* command : {"vb", "schema"}) {
        Result r = Run({command, Shop()}, "CASTOREL_ENGINE=" + Quote(host.string()));
        EXPECT_EQ(r.code, 1) << command << r.err;
        // The whole of standard error is compared: the count, one line for each object in the
        // order of the host's list, and the last failure's message once more at the end.
        EXPECT_EQ(r.err, "castorel: 3 objects failed:\n"
                         "  table 'T1': T1 is bad\n"
                         "  table 'T2': T2 is bad\n"
                         "  query 'Q1': Q1 is bad\n"
                         "castorel: Q1 is bad\n")
            << command;
        // Even with every object failed, these two commands still write the part of their output
        // that does not depend on one.
        EXPECT_NE(r.out, "") << command;
    }
}

// The bound on the whole run: a reader that hangs on everything ends the command after it,
// every object is named, and the output is still written.
TEST_F(Cli, TheTimeForTheWholeRunBoundsTheCommand) {
    // Begins with 58 and not with 59 as in the other test of a hanging host. Both run in the same
    // process, so the process id alone would not tell their sleeps apart.
    const std::string marker = "58." + std::to_string(getpid());
    // This host answers the opening and the listing, so the names of the objects are known. Any
    // later request turns it into a sleep.
    const fs::path host = FakeHost(Dir(), Shop(), "hanging-everything", "exec sleep " + marker);
    const std::string bound = " was not read: the time for the whole run (1 s) is used up.";
    for (const char* command : {"vb", "sql", "schema"}) {
        const auto start = std::chrono::steady_clock::now();
        // A single request may take 30 s and the whole run just 1 s, so it has to be the total
        // that ends the command. The 4 s allowed below leave room for starting and stopping.
        Result r = Run({command, Shop(), "--timeout", "30", "--timeout-total", "1"},
                       "CASTOREL_ENGINE=" + Quote(host.string()));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.code, 1) << command << r.err;
        EXPECT_LT(elapsed, std::chrono::seconds(4)) << command;
        // Both tables must be named, although the host hangs at the first request that reaches its
        // last branch.
        for (const char* object : {"table 'T1'", "table 'T2'"})
            EXPECT_NE(r.err.find(std::string(object) + bound), std::string::npos)
                << command << ": " << r.err;
        // The SQL text has no place for stored queries, so it does not read them.
        if (std::string(command) != "sql") {
            EXPECT_NE(r.err.find("query 'Q1'" + bound), std::string::npos) << r.err;
            EXPECT_NE(r.out, "") << command;
        }
    }
    EXPECT_NE(std::system(("pgrep -f 'slee[p] " + marker + "' >/dev/null").c_str()), 0)
        << "the hanging host is still running";
}

// The header shows the local date: 26 hours apart, two time zones never share a date.
TEST_F(Cli, HeaderDateIsTheLocalDate) {
    // Cuts out the header line from its label up to the line end. If a module has no such line,
    // find gives npos and substr throws std::out_of_range, which fails the test.
    auto dateLine = [](const std::string& module) {
        const std::size_t start = module.find("' Date: ");
        return module.substr(start, module.find("\r\n", start) - start);
    };
    // The sign in a POSIX TZ value is reversed: EAST-14 is 14 hours ahead of UTC and WEST+12 is 12
    // hours behind. At noon UTC it is 02:00 on the next day in the one and 00:00 on the same day
    // in the other.
    const Result east = Run({"vb", Shop()}, "TZ=EAST-14");
    const Result west = Run({"vb", Shop()}, "TZ=WEST+12");
    ASSERT_EQ(east.code, 0);
    ASSERT_EQ(west.code, 0);
    EXPECT_NE(dateLine(east.out), dateLine(west.out));
    // SOURCE_DATE_EPOCH still wins, whatever the zone.
    EXPECT_EQ(dateLine(Run({"vb", Shop()}, "TZ=EAST-14 SOURCE_DATE_EPOCH=0").out),
              dateLine(Run({"vb", Shop()}, "TZ=WEST+12 SOURCE_DATE_EPOCH=0").out));
}

// Replaces every occurrence of a name's marker character, in both of Jet's text forms (UCS-2
// and compressed), by another byte: a name Access would refuse, as a hostile file holds it.
void PatchNameCharacter(const fs::path& file, const std::string& name, char from, char to) {
    std::string bytes = Slurp(file);
    // Builds the two-byte form by putting a zero byte after each character, which is right for
    // ASCII names such as those used here.
    std::string wide;
    for (char c : name)
        wide += std::string{c, '\0'};
    int patched = 0;
    for (const std::string& form : {name, wide}) {
        // The step is the number of bytes for each character: 8 / 8 = 1 for the plain form of
        // "TabXName" and 16 / 8 = 2 for the wide one.
        const std::size_t step = form.size() / name.size();
        for (std::size_t at = bytes.find(form); at != std::string::npos;
             at = bytes.find(form, at + 1)) {
            // The X of "TabXName" is at position 3, so byte 3 or byte 6 of the occurrence is
            // changed. The character searched for has to be part of the name. One byte takes the
            // place of another, so no length or offset in the file moves.
            bytes[at + name.find(from) * step] = to;
            ++patched;
        }
    }
    // Without a hit the test would go on to check a name that holds no control character. The
    // assertion leaves just this helper, before the file is written.
    ASSERT_GT(patched, 0) << name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Names with tabs and line breaks keep the one-object-a-line forms of tables and queries.
TEST_F(Cli, NamesWithLineBreaksKeepTheirLine) {
    fs::path json = Dir() / "breaks.json";
    std::ofstream(json) << R"({"tables": [{"name": "TabXName", "fields": [
        {"name": "A", "type": 4}]}],
      "queries": [{"name": "QryXName", "rows": [
        {"attribute": 0, "flag": 0}, {"attribute": 5, "name1": "TabXName", "order": 1},
        {"attribute": 6, "flag": 0, "expression": "A", "order": 1}, {"attribute": 255}]}]})";
    fs::path file = Dir() / "breaks.mdb";
    jetwrite::WriteDatabaseFileFromDescription(json, file);
    // The query refers to the table by its name, and this call changes that mention along with the
    // table's own entry, so the two still agree.
    PatchNameCharacter(file, "TabXName", 'X', '\t');
    PatchNameCharacter(file, "QryXName", 'X', '\n');

    Result tables = Run({"tables", file.string()});
    ASSERT_EQ(tables.code, 0) << tables.err;
    // Each control character is shown as a space, so a line keeps its two columns and an object
    // keeps to one line.
    EXPECT_EQ(tables.out, "Qry Name\tquery\nTab Name\ttable\n");
    Result queries = Run({"queries", file.string()});
    ASSERT_EQ(queries.code, 0) << queries.err;
    // A line break kept in the name would end the "--" comment early and leave the rest of the
    // name standing as SQL text.
    EXPECT_TRUE(queries.out.starts_with("-- Qry Name\r\nSELECT ")) << queries.out;
}

TEST_F(Cli, EveryCorpusFileGivesOutputOrAMessage) {
    fs::path corpus = CASTOREL_CORPUS_DIR;
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "corpus not present";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        // Folders and the .md files are not databases and are not counted.
        if (!entry.is_regular_file() || entry.path().extension() == ".md")
            continue;
        ++files;
        for (const char* command : {"vb", "sql"}) {
            SCOPED_TRACE(std::string(command) + " " + entry.path().string());
            Result r = Run({command, entry.path().string()}, "SOURCE_DATE_EPOCH=0");
            // 0 is a full result, 1 an incomplete one and 3 a database that could not be opened. A
            // 2 would mean a misread command line, and a crash shows as 128 or more; neither is
            // accepted.
            EXPECT_TRUE(r.code == 0 || r.code == 1 || r.code == 3) << r.code;
            if (r.code != 0) {
                EXPECT_NE(r.err, "");
            }
            // A database without tables has no SQL text, but always a module.
            if (r.code != 3 && std::string(command) == "vb") {
                EXPECT_NE(r.out, "");
            }
        }
    }
    // An almost empty corpus folder would pass the loop without testing much, so a minimum number
    // of files is required.
    EXPECT_GT(files, 100);
}

// The command line as a script meets it: each case with its exit code and the exact first
// line it writes (of standard error when the command fails, else of standard output).
TEST_F(Cli, CommandLineCases) {
    const std::string shop = Shop();
    // These texts are what the other spellings of the same command must reproduce. The two
    // dialects have to differ, or a case that picked the wrong one would go unnoticed.
    const std::string access = Run({"sql", shop}).out;
    const std::string sqlServer = Run({"sql", shop, "--dialect", "sqlserver"}).out;
    ASSERT_NE(access, sqlServer);
    // Writing to /dev/full fails with this error on Linux, so the cases that use it show that a
    // failed write is reported and gives 1, for help and version texts too.
    const std::string full = "castorel: cannot write to standard output: No space left on device";
    struct Case {
        std::vector<std::string> args;
        std::string stdoutTo; // empty: a file; else /dev/full
        int code;
        std::string firstLine;
        std::string sameOutputAs = ""; // when set, standard output must be this
    };
    // The first line is cut at \n, so it keeps the \r of output that ends its lines with \r\n,
    // while help and error lines have none. After "--" every argument counts as a FILE, even
    // "--all": a second one is refused, and a lone one is looked for on the disk.
    const Case cases[] = {
        {{"--help"}, "", 0, "Usage: castorel COMMAND [ARGS]"},
        {{"-h"}, "", 0, "Usage: castorel COMMAND [ARGS]"},
        {{"help"}, "", 0, "Usage: castorel COMMAND [ARGS]"},
        {{"help", "sql"}, "", 0, "Usage: castorel sql FILE [options]"},
        {{"queries", "-h"}, "", 0, "Usage: castorel queries FILE [NAME...] [options]"},
        {{}, "", 2, "Usage: castorel COMMAND [ARGS]"},
        {{"sql", shop, "--dialect=sqlserver"}, "", 0, "CREATE TABLE \"Customers\" (\r", sqlServer},
        {{"sql", "--dialect=sqlserver", shop}, "", 0, "CREATE TABLE \"Customers\" (\r", sqlServer},
        {{"sql", "--", shop}, "", 0, "CREATE TABLE [Customers] (\r", access},
        {{"sql", shop, "-o", "-"}, "", 0, "CREATE TABLE [Customers] (\r", access},
        {{"sql", shop, "--output=-"}, "", 0, "CREATE TABLE [Customers] (\r", access},
        {{"sql", shop, "-o-"}, "", 0, "CREATE TABLE [Customers] (\r", access},
        {{"sql", shop, "--", "--all"}, "", 2, "castorel: only one FILE may be given"},
        {{"schema", "--", "--all"}, "", 3, "castorel: Couldn't find file '--all'."},
        {{"schema", shop}, "/dev/full", 1, full},
        {{"tables", shop}, "/dev/full", 1, full},
        {{"queries", shop}, "/dev/full", 1, full},
        {{"vb", shop}, "/dev/full", 1, full},
        {{"sql", shop}, "/dev/full", 1, full},
        {{"sql", shop, "-o", "-"}, "/dev/full", 1, full},
        {{"--help"}, "/dev/full", 1, full},
        {{"--version"}, "/dev/full", 1, full},
        {{"queries", shop, "order totals"}, "", 0, "-- Order Totals\r"},
        {{"queries", shop, "Customer List", "Order Totals"}, "", 0, "-- Customer List\r"},
        {{"queries", shop, "Nope"},
         "",
         2,
         "castorel: unknown stored query 'Nope' in '" + shop + "'"},
        {{"frobnicate"}, "", 2, "castorel: unknown command 'frobnicate'"},
        {{"--frobnicate"}, "", 2, "castorel: unknown option '--frobnicate'"},
        {{"sql", shop, "--nope"}, "", 2, "castorel: unknown option '--nope'"},
        {{"sql", shop, "-x"}, "", 2, "castorel: unknown option '-x'"},
        {{"schema", shop, "--all=yes"}, "", 2, "castorel: option '--all' takes no value"},
        {{"sql", shop, "--exclude"}, "", 2, "castorel: option '--exclude' needs a value"},
        {{"vb", shop, "-o"}, "", 2, "castorel: option '-o' needs a value"},
        {{"sql", shop, "--exclu", "Orders"},
         "",
         2,
         "castorel: option '--exclu' is ambiguous (--exclude, --exclude-field, --exclude-index)"},
        {{"sql", shop, "--dialect=oracle"},
         "",
         2,
         "castorel: unknown dialect 'oracle' (access, sqlserver, postgresql, mysql or sqlite)"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined + (c.stdoutTo.empty() ? "" : "> " + c.stdoutTo));
        // The command first changes into the suite's folder, so a file named "-" created by
        // mistake would turn up there. The check after the loop looks for it.
        const Result r = Run(c.args, "cd " + Quote(Dir().string()) + " &&", c.stdoutTo);
        EXPECT_EQ(r.code, c.code) << r.err;
        const std::string& shown = c.code == 0 ? r.out : r.err;
        EXPECT_EQ(shown.substr(0, shown.find('\n')), c.firstLine) << shown;
        if (!c.sameOutputAs.empty()) {
            EXPECT_EQ(r.out, c.sameOutputAs);
        }
        // Each line of an error has to carry the program's name. The call without arguments is
        // left out, since its standard error is the usage text.
        if (c.code != 0 && !c.args.empty()) {
            std::istringstream lines(r.err);
            for (std::string line; std::getline(lines, line);) {
                EXPECT_EQ(line.rfind("castorel: ", 0), 0u) << line;
            }
        }
        if (c.code == 0 && c.stdoutTo.empty()) {
            EXPECT_EQ(r.err, "");
        }
    }
    EXPECT_FALSE(fs::exists(Dir() / "-")) << "-o - writes to standard output, not to a file '-'";
    // The names as asked, in that order, each after its header line.
    const std::string both = Run({"queries", shop, "Order Totals", "Customer List"}).out;
    const std::size_t totals = both.find("-- Order Totals\r\n"),
                      list = both.find("\r\n-- Customer List\r\n");
    EXPECT_LT(totals, list) << both;
    EXPECT_NE(both.find("GROUP BY Orders.OrderID;"), std::string::npos) << both;
}

// Every member of the schema JSON of every fixture database is described in the document,
// and the format version comes first.
void CollectMembers(const nlohmann::json& value, std::set<std::string>& members) {
    // Adds the keys at every depth, through objects and arrays alike: {"a": [{"b": 1}]} gives a
    // and b. Other values have no keys and end the recursion. The set merges names that occur in
    // several places or files.
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            members.insert(it.key());
            CollectMembers(it.value(), members);
        }
    } else if (value.is_array()) {
        for (const auto& element : value)
            CollectMembers(element, members);
    }
}

TEST_F(Cli, SchemaJsonMembersAreDocumented) {
    const std::string doc = Slurp(fs::path(CASTOREL_SOURCE_DIR) / "docs/schema-json.md");
    ASSERT_FALSE(doc.empty());
    std::vector<fs::path> files{Shop()};
    // Besides the shop, each .mdb file in a folder named fixtures below the build's tests folder
    // is used, so a new fixture there is covered without a change here.
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(CASTOREL_BINARY_DIR) / "tests"))
        if (entry.path().extension() == ".mdb" &&
            entry.path().parent_path().filename() == "fixtures")
            files.push_back(entry.path());
    std::set<std::string> members;
    for (const fs::path& file : files) {
        const Result r = Run({"schema", file.string(), "--all"});
        if (r.code == 3)
            continue; // a fixture that is meant not to open
        // With false as its last argument, parse returns a discarded value for bad text instead of
        // throwing. The ordered type matters for the next check: the plain json type sorts its
        // keys, so begin() would not give the member that was written first.
        const auto json = nlohmann::ordered_json::parse(r.out, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << file;
        ASSERT_EQ(json.begin().key(), "format") << file;
        EXPECT_EQ(json["format"], 1) << file;
        CollectMembers(json, members);
    }
    // Guards against passing with hardly anything collected, as when most fixtures could not be
    // opened.
    EXPECT_GT(members.size(), 40u);
    for (const std::string& member : members)
        EXPECT_NE(doc.find("| `" + member + "` |"), std::string::npos)
            << "docs/schema-json.md does not describe the member \"" << member << "\"";
}

// The bash completion offers the commands, each command's options and their values from
// the help texts, database files, and the stored queries of the database named.
TEST_F(Cli, BashCompletion) {
    if (std::system("command -v bash >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no bash to run the completion with";
    const fs::path script = fs::path(CASTOREL_SOURCE_DIR) / "packaging/castorel.bash-completion";
    // A folder of its own with one database and one text file keeps the offers predictable. A FILE
    // is completed to shop.mdb alone, while -o, which may name any file, also offers notes.txt.
    fs::create_directories(Dir() / "completion");
    fs::copy_file(Shop(), Dir() / "completion/shop.mdb", fs::copy_options::overwrite_existing);
    std::ofstream(Dir() / "completion/notes.txt") << "not a database\n";
    struct Case {
        std::string words; // the command line, the word being completed last
        std::string offered;
    };
    // The words go into a bash array as they stand, so '' is an empty word still to be typed. Bash
    // splits a line at "=", which is why "--dialect = s" is three words. A "|" in the expected
    // text separates offers that contain spaces.
    const Case cases[] = {
        {"castorel ''", "schema tables queries vb sql create --help --version"},
        {"castorel q", "queries"},
        {"castorel sql --dia", "--dialect"},
        {"castorel sql shop.mdb --dialect ''", "access sqlserver postgresql mysql sqlite"},
        {"castorel sql --dialect = s", "sqlserver sqlite"},
        {"castorel vb --no", "--no-private --no-fname-function"},
        {"castorel vb -o no", "notes.txt"},
        {"castorel schema ''", "shop.mdb"},
        {"castorel queries shop.mdb ''", "Customer List|Order Totals"},
        {"castorel queries --timeout 5 shop.mdb O", "Order Totals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // Loads the completion, sets the variables bash would set, with COMP_CWORD as the index of
        // the last word, and calls the function directly. The folder of the tested program comes
        // first in PATH, so that the script asks this castorel for its help texts and queries.
        const std::string command =
            "cd " + Quote((Dir() / "completion").string()) +
            " && PATH=" + Quote(fs::path(CASTOREL_CLI).parent_path().string()) +
            ":\"$PATH\" bash -c " +
            Quote(". " + Quote(script.string()) + "; COMP_WORDS=(" + c.words +
                  "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _castorel 2>/dev/null; "
                  "printf '%s\\n' \"${COMPREPLY[@]}\"");
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string offered;
        char line[512];
        while (fgets(line, sizeof line, pipe)) {
            std::string word(line);
            // fgets keeps the line break at the end of each offer, and it has to go before the
            // offers are joined.
            word.pop_back();
            // The first offer gets no separator. The others get "|" if the expected text uses it
            // and a space if not, so the joined text can be compared directly, order included.
            offered += (offered.empty()                            ? ""
                        : c.offered.find('|') != std::string::npos ? "|"
                                                                   : " ") +
                       word;
        }
        pclose(pipe);
        EXPECT_EQ(offered, c.offered);
    }
}

} // namespace
