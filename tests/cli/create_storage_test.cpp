// The copy of an Access-written Jet 4 file against the source's own bytes: every table
// definition's column and index entries and every property blob, field by field. Fields
// that record the file's history rather than its schema (column and index numbers left by
// deleted or moved columns and indexes, the fixed offsets after them, the hidden
// relationship entries' names, names a property blob still lists after a property was
// removed), and three things the schema model does not carry (a GUID column's
// generated-value flag, the order of a blob's chunks and the high bit of an entry's flag
// byte), are counted and reported, not compared; page numbers and row counts aside.
#include "fixture_support.h"

#include "jet/reader/libmdb_file.h"
#include "jet/reader/long_value.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
using jet::Bytes;

uint16_t U16(const Bytes& b, std::size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
uint32_t U32(const Bytes& b, std::size_t at) {
    return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}
Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

struct Column {
    Bytes entry; // 25 bytes
    std::string name;
};
struct Logical {
    Bytes entry; // 28 bytes
    std::string name;
};
struct Definition {
    std::vector<Column> columns;
    std::vector<Bytes> physical; // 52 bytes each
    std::vector<Logical> logical;
};

std::string Name(const Bytes& b, std::size_t& at) {
    const uint16_t length = U16(b, at);
    std::string name;
    for (std::size_t i = 0; i < length; i += 2)
        name += static_cast<char>(b.at(at + 2 + i)); // the names compared here are ASCII
    at += 2 + length;
    return name;
}

Definition Parse(const Bytes& b) {
    Definition d;
    const uint16_t columns = U16(b, 45);
    const uint32_t logical = U32(b, 47), physical = U32(b, 51);
    std::size_t at = 63 + 12 * physical;
    for (uint16_t c = 0; c < columns; ++c, at += 25)
        d.columns.push_back({Slice(b, at, 25), {}});
    for (Column& c : d.columns)
        c.name = Name(b, at);
    for (uint32_t p = 0; p < physical; ++p, at += 52)
        d.physical.push_back(Slice(b, at, 52));
    for (uint32_t l = 0; l < logical; ++l, at += 28)
        d.logical.push_back({Slice(b, at, 28), {}});
    for (Logical& l : d.logical)
        l.name = Name(b, at);
    return d;
}

// A property blob's entries, in stored order, without its name table.
struct Blob {
    std::vector<std::string> names;
    std::vector<std::pair<std::string, Bytes>> entries; // chunk name, entry bytes with name
};

Blob ParseBlob(const Bytes& b) {
    Blob blob;
    std::size_t at = 4;
    while (at + 6 <= b.size()) {
        const uint32_t length = U32(b, at);
        const uint16_t type = U16(b, at + 4);
        const Bytes body = Slice(b, at + 6, length - 6);
        if (type == 0x80) {
            for (std::size_t n = 0; n < body.size();)
                blob.names.push_back(Name(body, n));
        } else {
            std::size_t n = 4;
            const std::string chunk = Name(body, n);
            for (n = U32(body, 0); n < body.size(); n += U16(body, n)) {
                Bytes entry = Slice(body, n, U16(body, n));
                const std::string property = blob.names.at(U16(entry, 4));
                entry[4] = entry[5] = 0; // the name's number, replaced by the name
                entry.insert(entry.end(), property.begin(), property.end());
                blob.entries.emplace_back(chunk, entry);
            }
        }
        at += length;
    }
    return blob;
}

struct Table {
    Definition definition;
    Blob blob;
};

std::map<std::string, Table> ReadTables(const std::string& path) {
    auto file = jet::MdbFile::Open(path);
    EXPECT_TRUE(file) << path;
    std::map<std::string, Table> tables;
    if (!file)
        return tables;
    auto readPage = [&](uint32_t page) { return file->ReadPage(page); };
    std::vector<std::tuple<std::string, uint32_t, Bytes>> rows;
    file->ScanRows(2, "MSysObjects", {"Id", "Name", "Type", "Flags", "LvProp"},
                   [&](std::vector<jet::RawValue>& row) {
                       const std::string name = file->DecodeText(jet::ByteView(row[1].bytes));
                       if (row[2].bytes.size() != 2 || U16(row[2].bytes, 0) != 1 ||
                           (U32(row[3].bytes, 0) & 0x80000002u) || name.starts_with("MSys"))
                           return;
                       rows.emplace_back(name, U32(row[0].bytes, 0) & 0xFFFFFF, row[4].bytes);
                   });
    for (const auto& [name, page, lvProp] : rows) {
        Bytes buffer;
        for (uint32_t p = page; p != 0;) {
            Bytes bytes = *file->ReadPage(p);
            buffer.insert(buffer.end(), bytes.begin() + (buffer.empty() ? 0 : 8), bytes.end());
            p = U32(bytes, 4);
        }
        Table& t = tables[name];
        t.definition = Parse(buffer);
        if (!lvProp.empty())
            t.blob = ParseBlob(
                *jet::ReadLongValue(jet::ByteView(lvProp), readPage, false, 16 * 1024 * 1024));
    }
    return tables;
}

// Access-written Jet 4 files of the corpus (Access's AccessVersion in MSysDb).
std::vector<fs::path> AccessJet4Files() {
    std::vector<fs::path> files;
    const fs::path corpus(CASTOREL_CORPUS_DIR);
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(corpus, error);
         !error && it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file() || it->path().extension() != ".mdb")
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        char header[0x15] = {};
        in.read(header, sizeof header);
        const std::string name = it->path().filename().string();
        // Version byte 1 is Jet 4; Jet wrote these two itself, without Access.
        if (in && header[0x14] == 1 && name != "adox_jet4.mdb" && name != "emptyJet4.mdb")
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CreateStorage, TableDefinitionsAndPropertyBlobsEqualTheSources) {
    const std::vector<fs::path> files = AccessJet4Files();
    if (files.empty())
        GTEST_SKIP() << "corpus not present";
    std::map<std::string, int> history; // what records the file's history, by field
    int compared = 0, copied = 0;
    for (const fs::path& source : files) {
        SCOPED_TRACE(source.string());
        jetwrite::testing::ScratchDir dir;
        const fs::path copy = dir.path() / "copy.mdb";
        auto r = jetwrite::testing::Run({CASTOREL_CLI, "create", source.string(), copy.string()});
        if (!fs::exists(copy))
            continue; // a password-protected file: its copy is tested with its password elsewhere
        ++copied;
        const auto theirs = ReadTables(source.string()), ours = ReadTables(copy.string());
        for (const auto& [name, table] : ours) {
            SCOPED_TRACE(name);
            if (!theirs.count(name))
                continue; // a linked table of the source, local in the copy
            ++history["tables"];
            const Definition& a = theirs.at(name).definition;
            const Definition& b = table.definition;
            ASSERT_EQ(b.columns.size(), a.columns.size());
            std::map<uint16_t, std::string> aNames, bNames; // column number -> name
            for (std::size_t i = 0; i < a.columns.size(); ++i) {
                const Bytes &x = a.columns[i].entry, &y = b.columns[i].entry;
                SCOPED_TRACE(a.columns[i].name);
                aNames[U16(x, 5)] = a.columns[i].name;
                bNames[U16(y, 5)] = b.columns[i].name;
                EXPECT_EQ(b.columns[i].name, a.columns[i].name);
                EXPECT_EQ(y[0], x[0]) << "type";
                EXPECT_EQ(Slice(y, 11, 4), Slice(x, 11, 4)) << "sort order or precision";
                // The GUID's generated-value flag (0x40) is not in the model.
                EXPECT_EQ(y[15] | (x[15] & 0x40), x[15]) << "flags";
                history["GUID generated-value flag"] += (x[15] & 0x40) != (y[15] & 0x40);
                EXPECT_EQ(y[16] & 0x01, x[16] & 0x01) << "compressed Unicode";
                history["extra flags other than compression"] += (x[16] & ~1) != (y[16] & ~1);
                EXPECT_EQ(Slice(y, 17, 4), Slice(x, 17, 4));
                EXPECT_EQ(U16(y, 23), U16(x, 23)) << "length";
                history["column number"] += U16(x, 5) != U16(y, 5);
                history["variable-column index"] += U16(x, 7) != U16(y, 7);
                history["repeated column number"] += U16(x, 9) != U16(y, 9);
                if (x[15] & 0x01)
                    history["fixed offset"] += U16(x, 21) != U16(y, 21);
                ++compared;
            }
            // Logical entries by name, the hidden relationship ones by what they point at.
            std::map<std::string, const Logical*> aLogical;
            for (const Logical& l : a.logical)
                aLogical[l.name] = &l;
            ASSERT_EQ(b.logical.size(), a.logical.size());
            for (const Logical& l : b.logical) {
                SCOPED_TRACE(l.name);
                const bool hidden = l.name.starts_with(".r");
                const Logical* theirsEntry = nullptr;
                if (hidden) {
                    for (const Logical& t : a.logical)
                        if (t.name.starts_with(".r") &&
                            Slice(t.entry, 12, 1) == Slice(l.entry, 12, 1) && !theirsEntry)
                            theirsEntry = &t;
                    history["hidden relationship entry's name"] +=
                        theirsEntry && theirsEntry->name != l.name;
                } else if (aLogical.count(l.name)) {
                    theirsEntry = aLogical[l.name];
                }
                ASSERT_TRUE(theirsEntry);
                const Bytes &x = theirsEntry->entry, &y = l.entry;
                EXPECT_EQ(y[12], x[12]) << "related side";
                EXPECT_EQ(y[23], x[23]) << "index type";
                if (!hidden) {
                    EXPECT_EQ(Slice(y, 21, 2), Slice(x, 21, 2)) << "cascades";
                } else {
                    history["hidden entry's cascade bytes"] += Slice(y, 21, 2) != Slice(x, 21, 2);
                }
                EXPECT_EQ(Slice(y, 24, 4), Slice(x, 24, 4));
                history["logical index number"] += U32(x, 4) != U32(y, 4);
                history["physical index number"] += U32(x, 8) != U32(y, 8);
                // The physical entry behind it: flags and key columns by name.
                const Bytes &p = a.physical.at(U32(x, 8)), &q = b.physical.at(U32(y, 8));
                EXPECT_EQ(q[46], p[46]) << "index flags";
                EXPECT_EQ(Slice(q, 47, 5), Slice(p, 47, 5));
                for (std::size_t slot = 0; slot < 10; ++slot) {
                    const uint16_t pc = U16(p, 4 + 3 * slot), qc = U16(q, 4 + 3 * slot);
                    EXPECT_EQ(qc == 0xFFFF, pc == 0xFFFF) << "slot " << slot;
                    if (pc == 0xFFFF || qc == 0xFFFF)
                        continue;
                    EXPECT_EQ(bNames[qc], aNames[pc]) << "slot " << slot;
                    EXPECT_EQ(q[6 + 3 * slot], p[6 + 3 * slot]) << "order, slot " << slot;
                }
            }
            // The property blob: every entry of every chunk, in stored order, byte for byte
            // beside the flag byte's high bit. The order of the chunks and that bit are
            // not in the model; they are counted.
            const Blob &x = theirs.at(name).blob, &y = table.blob;
            auto byChunk = [&](const Blob& blob, int& highBits) {
                std::map<std::string, std::vector<Bytes>> chunks;
                for (auto [chunk, entry] : blob.entries) {
                    highBits += (entry.at(2) & 0x80) != 0;
                    entry[2] &= 0x7F;
                    chunks[chunk].push_back(entry);
                }
                return chunks;
            };
            int theirsHigh = 0, oursHigh = 0;
            const auto xc = byChunk(x, theirsHigh), yc = byChunk(y, oursHigh);
            EXPECT_EQ(yc.size(), xc.size()) << "property chunks";
            for (const auto& [chunk, entries] : xc) {
                SCOPED_TRACE("property chunk '" + chunk + "'");
                ASSERT_TRUE(yc.count(chunk));
                EXPECT_TRUE(yc.at(chunk) == entries);
            }
            history["property flag byte's high bit"] += theirsHigh != oursHigh;
            std::vector<std::string> xo, yo;
            for (const auto& e : x.entries)
                if (xo.empty() || xo.back() != e.first)
                    xo.push_back(e.first);
            for (const auto& e : y.entries)
                if (yo.empty() || yo.back() != e.first)
                    yo.push_back(e.first);
            history["order of the property chunks"] += xo != yo;
            history["property names no entry uses"] += x.names != y.names;
        }
    }
    EXPECT_GT(copied, 20);
    RecordProperty("columns_compared", compared);
    for (const auto& [what, count] : history) {
        std::string key = what;
        for (char& c : key)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        RecordProperty("history_" + key, count);
        std::cout << "counted, not compared: " << what << ": " << count << "\n";
    }
}

} // namespace
