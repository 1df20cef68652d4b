// The reader's own row scan against libmdb's: over every corpus file, every fixture and
// damaged copies of some of them, every table of the catalogue is scanned both ways for all
// its columns, and the rows must be the same byte for byte, including which tables cannot be
// read. libmdb runs in a child process, since a damaged file can crash it.
#include "database_writer.h"
#include "testing/mutate.h"

#include "jet/reader/libmdb_file.h"
#include "jet/reader/mdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = jet::Bytes;

// Caps the work per file. OwnScans follows the list made under this cap, so it is bound by it too.
constexpr std::size_t kMaxTables = 200;

// What one scan made of a table, in one shape for both readers. A row holds one value per column,
// in column order; a null or Boolean value is empty bytes. When read is false, ExpectSameRows does
// not look at the rows.
struct TableScan {
    uint32_t tdefPage = 0;
    std::vector<std::string> columns;
    bool read = false;
    std::vector<std::vector<Bytes>> rows;
    bool operator==(const TableScan&) const = default;
};

// Writes the number in the machine's own byte order, which is enough because writer and reader are
// a process and its forked child.
void PutU32(std::string& out, uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}
void PutText(std::string& out, const std::string& text) {
    PutU32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// Cursor over the text Encode made; it refers to that text, which must outlive it. Reading past
// the end gives 0 or a shorter text instead of going out of bounds, and the position still moves
// on.
struct Input {
    const std::string& data;
    std::size_t at = 0;
    uint32_t U32() {
        uint32_t v = 0;
        if (at + 4 <= data.size())
            std::memcpy(&v, data.data() + at, 4);
        at += 4;
        return v;
    }
    std::string Text() {
        uint32_t n = U32();
        std::string text = at <= data.size() ? data.substr(at, n) : std::string();
        at += n;
        return text;
    }
};

// Rows carry no value count: Decode takes the number of columns for it, so every row must hold
// exactly one value per column. A table of two columns with one row "ab" and null ends in the
// numbers 1 (read), 1 (rows), then 2, "ab", 0.
std::string Encode(const std::vector<TableScan>& scans) {
    std::string out;
    PutU32(out, static_cast<uint32_t>(scans.size()));
    for (const TableScan& scan : scans) {
        PutU32(out, scan.tdefPage);
        PutU32(out, static_cast<uint32_t>(scan.columns.size()));
        for (const std::string& c : scan.columns)
            PutText(out, c);
        PutU32(out, scan.read);
        PutU32(out, static_cast<uint32_t>(scan.rows.size()));
        for (const auto& row : scan.rows)
            for (const Bytes& value : row)
                PutText(out, std::string(value.begin(), value.end()));
    }
    return out;
}

std::vector<TableScan> Decode(const std::string& data) {
    // Must read the fields in the order Encode wrote them; the column count has to be known before
    // the rows.
    Input in{data};
    std::vector<TableScan> scans(in.U32());
    for (TableScan& scan : scans) {
        scan.tdefPage = in.U32();
        scan.columns.resize(in.U32());
        for (std::string& c : scan.columns)
            c = in.Text();
        scan.read = in.U32();
        scan.rows.resize(in.U32());
        for (auto& row : scan.rows)
            for (std::size_t i = 0; i < scan.columns.size(); ++i) {
                std::string value = in.Text();
                row.emplace_back(value.begin(), value.end());
            }
    }
    return scans;
}

// libmdb's scan of every table of the catalogue, its columns bound by length as the reader
// bound them before it had a scan of its own.
std::vector<TableScan> LibmdbScans(const std::string& path) {
    std::vector<TableScan> scans;
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    // An empty list leaves ExpectSameRows nothing to compare for this file.
    if (!mdb)
        return scans;
    if (mdb_read_catalog(mdb, MDB_TABLE)) {
        for (unsigned e = 0; e < mdb->num_catalog && scans.size() < kMaxTables; ++e) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, e));
            // Added before anything can fail, so a table libmdb cannot read stays in the list with
            // read false, and the reader has to refuse it as well.
            TableScan& scan = scans.emplace_back();
            scan.tdefPage = static_cast<uint32_t>(entry->table_pg);
            // Works on a copy without properties and leaves the catalogue's entry as it was. The
            // table points to this copy, which must live until mdb_free_tabledef.
            MdbCatalogEntry copy = *entry;
            copy.props = nullptr;
            MdbTableDef* table = mdb_read_table(&copy);
            if (!table)
                continue;
            if (mdb_read_columns(table)) {
                std::vector<MdbColumn*> bound;
                // Sized once and not grown later, because libmdb keeps pointers to its elements
                // and writes through them at each fetched row.
                std::vector<int> lengths(table->num_cols);
                for (unsigned c = 0; c < table->num_cols; ++c) {
                    auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
                    scan.columns.push_back(column->name);
                }
                // Finds columns by name, ignoring case, as a scan that is given names would. With
                // columns "id" and "ID" of types other than Boolean, both names lead to the first.
                for (const std::string& name : scan.columns) {
                    MdbColumn* found = nullptr;
                    for (unsigned c = 0; c < table->num_cols && !found; ++c) {
                        auto* column =
                            static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
                        // A Boolean's value is kept in the row's null mask and not among its data,
                        // so there are no bytes to compare; its slot stays null and its value
                        // empty.
                        if (g_ascii_strcasecmp(column->name, name.c_str()) == 0 &&
                            column->col_type != MDB_BOOL)
                            found = column;
                    }
                    if (found)
                        found->len_ptr = &lengths[bound.size()];
                    bound.push_back(found);
                }
                scan.read = true;
                mdb_rewind_table(table);
                const std::size_t pageSize = mdb->fmt->pg_size;
                while (mdb_fetch_row(table)) {
                    auto& row = scan.rows.emplace_back();
                    for (MdbColumn* column : bound) {
                        // Added before the checks below, so that a value skipped there still takes
                        // its place in the row.
                        Bytes& value = row.emplace_back();
                        if (!column)
                            continue;
                        std::size_t start = column->cur_value_start;
                        std::size_t length = column->cur_value_len;
                        // Leaves out nulls and, in damaged files, values that run off the page: at
                        // page size 4096, start 4000 and length 200 exceed the 96 bytes left. The
                        // start is tested first so that the subtraction cannot wrap.
                        if (length == 0 || start > pageSize || length > pageSize - start)
                            continue;
                        // Copied at once, as the next fetch may load another page into the buffer.
                        value.assign(mdb->pg_buf + start, mdb->pg_buf + start + length);
                    }
                }
            }
            mdb_free_tabledef(table);
        }
    }
    mdb_close(mdb);
    return scans;
}

// The same tables scanned by the reader's own scan, in the same order.
std::vector<TableScan> OwnScans(const std::string& path, const std::vector<TableScan>& plan) {
    // Takes table pages and column names from libmdb's result instead of reading the catalogue
    // itself, so a difference can come only from the row scan.
    std::vector<TableScan> scans;
    auto file = jet::MdbFile::Open(path);
    if (!file)
        return scans;
    for (const TableScan& planned : plan) {
        // One result per planned table, readable or not: ExpectSameRows pairs the two lists by
        // index.
        TableScan& scan = scans.emplace_back();
        scan.tdefPage = planned.tdefPage;
        scan.columns = planned.columns;
        scan.read = file->ScanRows(scan.tdefPage, "", scan.columns,
                                   [&](const std::vector<jet::ByteView>& values) {
                                       auto& row = scan.rows.emplace_back();
                                       for (jet::ByteView v : values)
                                           row.emplace_back(v.data(), v.data() + v.size());
                                   });
    }
    return scans;
}

// libmdb's scans from a child process; nullopt when libmdb crashed or hung.
std::optional<std::vector<TableScan>> LibmdbScansApart(const std::string& path) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return std::nullopt;
    pid_t child = fork();
    // The child leaves through _exit on every path, so that it neither runs further tests nor
    // flushes output buffers inherited from the parent.
    if (child == 0) {
        close(pipeEnds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2); // libmdb's warnings
        alarm(5);      // a damaged file can send libmdb round in circles
        std::string data = Encode(LibmdbScans(path));
        // A write to a pipe may take fewer bytes than offered, so the loop goes on from where the
        // last one stopped.
        for (std::size_t done = 0; done < data.size();) {
            ssize_t n = write(pipeEnds[1], data.data() + done, data.size() - done);
            if (n <= 0)
                _exit(3);
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    // The parent has to give up its own write end, or the read loop below would never see the end
    // of the data.
    close(pipeEnds[1]);
    std::string data;
    char buffer[65536];
    // Reads to the end before waiting. The other way round, a child with more data than the pipe
    // holds would block in write while the parent waited for it.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        data.append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A crash or the alarm ends the child by a signal and a failed write by status 3. In each case
    // the data may be cut short, so it is dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return Decode(data);
}

// Compares both scans of one file; returns false when libmdb crashed or hung on it.
bool ExpectSameRows(const std::string& path) {
    // libmdb goes first, since its list tells OwnScans what to scan. Differences are reported as
    // test failures and not through the return value, which is true even then.
    auto theirs = LibmdbScansApart(path);
    if (!theirs)
        return false;
    std::vector<TableScan> ours = OwnScans(path, *theirs);
    if (ours.empty() && !theirs->empty()) {
        ADD_FAILURE() << path << ": libmdb opens the file, the reader does not";
        return true;
    }
    for (std::size_t i = 0; i < theirs->size(); ++i) {
        const TableScan& a = (*theirs)[i];
        const TableScan& b = ours[i];
        SCOPED_TRACE(path + " table page " + std::to_string(a.tdefPage));
        EXPECT_EQ(a.read, b.read);
        // Rows are compared when both sides read the table; if one did not, the check above has
        // already failed.
        if (!a.read || !b.read)
            continue;
        EXPECT_EQ(a.rows.size(), b.rows.size());
        // Stops at the shorter list, as the counts are compared above, and at the first different
        // row, so that one shifted row does not fill the log.
        for (std::size_t r = 0; r < std::min(a.rows.size(), b.rows.size()); ++r)
            if (a.rows[r] != b.rows[r]) {
                ADD_FAILURE() << "row " << r << " differs";
                break;
            }
    }
    return true;
}

std::vector<fs::path> CorpusFiles() {
    std::vector<fs::path> files;
    std::error_code error;
    // With the error code, a missing corpus directory gives an empty list instead of an exception.
    for (const auto& entry : fs::recursive_directory_iterator(CASTOREL_CORPUS_DIR, error)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (entry.is_regular_file() && (ext == ".mdb" || ext == ".accdb" || ext == ".mny"))
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting keeps the order of the files the same between runs.
    std::sort(files.begin(), files.end());
    return files;
}

class RowScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test processes that run at the same time out of each other's
        // files.
        dir_ = fs::temp_directory_path() / ("castorel-rowscan-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(RowScanTest, EveryCorpusFileAndFixtureYieldsLibmdbsRows) {
    std::vector<fs::path> files = CorpusFiles();
    for (const auto& entry :
         fs::directory_iterator(fs::path(CASTOREL_SOURCE_DIR) / "tests/fixtures"))
        if (entry.path().extension() == ".json") {
            fs::path out = dir_ / (entry.path().stem().string() + ".mdb");
            jetwrite::WriteDatabaseFileFromDescription(entry.path(), out);
            files.push_back(out);
        }
    // The count includes the fixtures written just above, so it takes both together to reach 20.
    if (files.size() < 20)
        GTEST_SKIP() << "the corpus is not there (" << CASTOREL_CORPUS_DIR << ")";
    // On these undamaged files a crash of libmdb is itself a failure, unlike in the test of
    // damaged copies.
    for (const fs::path& file : files)
        EXPECT_TRUE(ExpectSameRows(file.string())) << "libmdb crashed on " << file;
}

// A usage map that starts so near the end of the page numbers that its pages wrap round to
// a low page ends the scan there; it once sent the scan round that page for ever.
TEST_F(RowScanTest, AUsageMapWhosePagesWrapRoundEndsTheScan) {
    const fs::path path = dir_ / "wrapped.mdb";
    jetwrite::WriteDatabaseFileFromDescription(
        fs::path(CASTOREL_SOURCE_DIR) / "tests/fixtures/queries.json", path);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    constexpr std::size_t kPage = 4096, kCatalogue = 2 * kPage;
    auto u32 = [&](std::size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    // The catalogue's usage map: the row its definition points to (page and row number).
    const uint32_t pointer = u32(kCatalogue + 55);
    // The low byte is the row, the upper three the page: 0x00000501 means row 1 of page 5.
    const std::size_t mapPage = (pointer >> 8) * kPage, row = pointer & 0xFF;
    // A page's row offsets start at byte 14, two bytes each with the low byte first. The mask
    // keeps the 13 bits of the offset and drops the flags above them.
    auto offset = [&](std::size_t r) {
        return static_cast<std::size_t>(static_cast<uint8_t>(bytes[mapPage + 14 + 2 * r]) |
                                        static_cast<uint8_t>(bytes[mapPage + 15 + 2 * r]) << 8) &
               0x1FFF;
    };
    // Rows fill a page from its end downwards, so a row ends where the one before it begins. With
    // offsets 4000 and 3900, row 1 spans 3900 to 4000 and row 0 runs to 4096.
    const std::size_t begin = offset(row), end = row == 0 ? kPage : offset(row - 1);
    // The map below needs a type byte, four bytes of first page and two bytes of bits.
    ASSERT_GE(end - begin, 7u);
    // Type 0, first page 2^32 - 8, only bit 9 set: page 1, which is no data page.
    std::string map(end - begin, '\0');
    map[0] = 0;
    const uint32_t first = 0xFFFFFFF8u;
    std::memcpy(map.data() + 1, &first, 4);
    // The bits start at byte 5, so bit 9 is the second bit of byte 6. Its page is 2^32 - 8 + 9,
    // which wraps to 1 in 32 bits.
    map[5 + 1] = 0x02;
    // The new map is as long as the old one, so no other offset in the file changes.
    bytes.replace(mapPage + begin, map.size(), map);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    // Runs in a child, so that a scan without end is killed by the alarm and fails this test
    // instead of hanging the whole run.
    pid_t child = fork();
    if (child == 0) {
        alarm(5); // the scan that went round for ever
        auto file = jet::MdbFile::Open(path.string());
        if (!file)
            _exit(2);
        // Page 2 is the catalogue's definition, whose map was just replaced. The rows do not
        // matter here, only that the call returns.
        file->ScanRows(2, "", {"Name"}, [](const std::vector<jet::ByteView>&) {});
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the scan did not end (status " << status << ")";
}

TEST_F(RowScanTest, DamagedCopiesYieldLibmdbsRows) {
    std::vector<fs::path> seeds;
    jetwrite::WriteDatabaseFileFromDescription(
        fs::path(CASTOREL_SOURCE_DIR) / "tests/fixtures/queries.json", dir_ / "queries.mdb");
    seeds.push_back(dir_ / "queries.mdb");
    for (const char* file :
         {"npm-mdb/fruit.mdb", "jackcess/V1997/queryTestV1997.mdb",
          "jackcess/V2003/queryTestV2003.mdb", "jackcess/V2010/indexTestV2010.accdb"})
        if (fs::is_regular_file(fs::path(CASTOREL_CORPUS_DIR) / file))
            seeds.push_back(fs::path(CASTOREL_CORPUS_DIR) / file);
    // A fixed seed repeats the same random sequence in every run. One generator serves all the
    // seed files, so a corpus file that is absent changes the damage done to those after it.
    std::mt19937 random(20261222);
    int compared = 0, crashed = 0;
    for (const fs::path& seed : seeds) {
        std::ifstream in(seed, std::ios::binary);
        const std::string original((std::istreambuf_iterator<char>(in)), {});
        for (int n = 0; n < 60; ++n) {
            fs::path mutant = dir_ / ("mutant-" + std::to_string(n) + ".mdb");
            // The stream is a temporary and closes at the end of the statement, so the file is
            // complete before it is scanned. The next seed file overwrites the same sixty names.
            std::ofstream(mutant, std::ios::binary) << testing_support::Mutate(original, random);
            if (ExpectSameRows(mutant.string()))
                ++compared;
            else
                ++crashed;
            // Ends at the first file that differs; the counts below are printed when none did.
            if (HasFailure())
                return;
        }
    }
    std::printf("%d damaged files compared, %d crashed libmdb\n", compared, crashed);
    // A run in which libmdb crashed on half of the files or more has compared too little to pass.
    EXPECT_GT(compared, crashed);
}

} // namespace
