// The schema JSON written as it is read: the writer prints exactly what nlohmann::json prints
// for the same values, and the schema text is the schema tree's dump byte for byte, handed on
// object by object in the order the database was told.
#include "jet/host/open_database.h"
#include "jet/model/json_writer.h"
#include "jet/model/memory_database.h"
#include "jet/model/schema_json.h"

#include "database_writer.h"
#include "test_support.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

std::string TreeText(const ordered_json& value) {
    return value.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

// Writes a tree through the writer, member by member.
void WriteTree(jet::JsonWriter& out, const ordered_json& value) {
    // The walk reports only values, keys and the start and end of containers. Commas, line breaks
    // and indentation are left to the writer, so a difference in layout is the writer's own.
    switch (value.type()) {
    case ordered_json::value_t::object:
        out.BeginObject();
        // ordered_json iterates in insertion order, the order dump prints in. Each key has to be
        // given before its value, and the value may itself be a whole container.
        for (auto it = value.begin(); it != value.end(); ++it) {
            out.Key(it.key());
            WriteTree(out, it.value());
        }
        out.EndObject();
        break;
    case ordered_json::value_t::array:
        out.BeginArray();
        for (const ordered_json& element : value)
            WriteTree(out, element);
        out.EndArray();
        break;
    case ordered_json::value_t::string:
        out.String(value.get_ref<const std::string&>());
        break;
    case ordered_json::value_t::boolean:
        out.Bool(value.get<bool>());
        break;
    // The library keeps signed and unsigned integers as separate kinds, and they need separate
    // calls: 18446744073709551615 read as int64_t would come out as -1.
    case ordered_json::value_t::number_integer:
        out.Integer(value.get<int64_t>());
        break;
    case ordered_json::value_t::number_unsigned:
        out.Unsigned(value.get<uint64_t>());
        break;
    case ordered_json::value_t::number_float:
        out.Double(value.get<double>());
        break;
    default:
        out.Null();
    }
}

// Plain strings, integers and doubles convert to ordered_json at the call, so the tests hand the
// same value to this and to TreeText. The result is copied into a string because the writer ends
// with this call.
std::string WriterText(const ordered_json& value) {
    jet::JsonWriter out;
    WriteTree(out, value);
    return std::string(out.Text());
}

// About one byte in three is drawn evenly from 0 to 255 and the rest from the table, so broken and
// cut sequences turn up often even in short strings. The generator is taken by reference and moves
// on with each call; a length of 0 leaves it untouched and gives an empty string.
std::string RandomBytes(std::mt19937& random, std::size_t length) {
    // Mostly the bytes that matter: ASCII, escapes, lead and continuation bytes.
    static const unsigned char kInteresting[] = {
        'a',  ' ',  '"',  '\\', '\n', '\x01', '\x1f', 0x7f, 0x80, 0xbf, 0xc0, 0xc2,
        0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4,   0xf5,   0xff, 0xa0, 0x9f, 0x90, 0x8f};
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i)
        bytes += random() % 3 == 0
                     ? static_cast<char>(random() % 256)
                     : static_cast<char>(kInteresting[random() % sizeof kInteresting]);
    return bytes;
}

// Used in failure messages, where random bytes may not be printable. The loop variable is unsigned
// so that bytes from 0x80 up do not index the digits with a negative number: 0xC3 gives 12 and 3,
// printed as "c3 ".
std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes)
        out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15], out += ' ';
    return out;
}

TEST(JsonWriter, StringsAreEscapedAndInvalidUtf8ReplacedAsTheTreePrintsThem) {
    // The case with embedded NULs needs its explicit length, since a plain literal would end at
    // the first one; 14 also takes in the literal's terminator, so that string ends in a NUL too.
    // The last case is split in two because a digit right after \xa9 would be read as part of the
    // escape. It puts a two-byte character, a quote and a stray byte each directly after eight
    // plain bytes.
    const std::string cases[] = {
        "",
        "plain ASCII text longer than eight bytes",
        "quote \" backslash \\ slash / tab \t line\nreturn\r feed\f back\b",
        std::string("nul \0 and \x01\x1f\x7f", 14),
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf \xf4\x8f\xbf\xbf",
        "overlong \xc0\x80 \xc1\xbf \xe0\x80\x80 \xf0\x80\x80\x80",
        "surrogate \xed\xa0\x80 beyond \xf4\x90\x80\x80 \xf5\x80\x80\x80",
        "lone \x80 \xbf \xff \xfe",
        "cut \xe2\x82 then text",
        "cut at the end \xf0\x9f\x98",
        "\xc3",
        "\xe2\x82\xe2\x82\xac",
        "12345678\xc3\xa9"
        "12345678\"12345678\x80",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(WriterText(text), TreeText(text));
    }
    // The seed is fixed and the generator's sequence is set by the standard, so a failing string
    // comes back on the next run. Lengths run from 0 to 39, and the first mismatch ends the test
    // with its bytes in hex.
    std::mt19937 random(20261222);
    for (int n = 0; n < 20000; ++n) {
        const std::string text = RandomBytes(random, random() % 40);
        ASSERT_EQ(WriterText(text), TreeText(text)) << Hex(text);
    }
}

TEST(JsonWriter, NumbersAsTheTreePrintsThem) {
    // The lowest int64_t is the awkward one: its magnitude, 9223372036854775808, does not fit the
    // type, so printing a minus sign and then the negated value would overflow.
    const int64_t integers[] = {0,
                                1,
                                -1,
                                60,
                                -2147483648LL,
                                std::numeric_limits<int64_t>::min(),
                                std::numeric_limits<int64_t>::max()};
    for (int64_t value : integers)
        EXPECT_EQ(WriterText(value), TreeText(value));
    // The argument's type matters here: a uint64_t is held as an unsigned number and so reaches
    // Unsigned, which no value in the list above does.
    EXPECT_EQ(WriterText(std::numeric_limits<uint64_t>::max()),
              TreeText(std::numeric_limits<uint64_t>::max()));
    // JSON has no form for NaN or the infinities, and the library dumps all three as null. The
    // others include negative zero, whole numbers that must still look like floating point, very
    // large and very small magnitudes, and 0.1f widened to double, which is not the same number as
    // 0.1 and needs more digits.
    const double doubles[] = {0.0,
                              -0.0,
                              1.0,
                              -1.5,
                              0.1,
                              1e16,
                              1e15,
                              123456789012345678.0,
                              1e-5,
                              0.0001,
                              5e-324,
                              std::numeric_limits<double>::max(),
                              static_cast<double>(0.1f),
                              45000.5,
                              std::nan(""),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    for (double value : doubles) {
        SCOPED_TRACE(value);
        EXPECT_EQ(WriterText(value), TreeText(value));
    }
    std::mt19937_64 random(7);
    for (int n = 0; n < 20000; ++n) {
        // Random bits taken as a double spread the values over all exponents, with subnormals and
        // NaNs among them, where random decimal numbers would cluster. memcpy reinterprets the
        // bits without breaking the aliasing rules, and the float takes the first four of the same
        // eight bytes. A failure prints the bits, from which both values can be rebuilt.
        const uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        float single;
        std::memcpy(&single, &bits, sizeof single);
        ASSERT_EQ(WriterText(value), TreeText(value)) << bits;
        // The tree stores a float as a double, so both sides print the widened value.
        ASSERT_EQ(WriterText(static_cast<double>(single)), TreeText(single)) << bits;
    }
}

ordered_json RandomTree(std::mt19937& random, int depth) {
    // Kinds 0 and 1 are containers and 2 to 5 are leaves. From depth 24 on the draw is 2 + 0..3,
    // which leaves only leaves, and this is what ends the recursion.
    const int kind =
        depth >= 24 ? 2 + static_cast<int>(random() % 4) : static_cast<int>(random() % 6);
    switch (kind) {
    case 0:
    case 1: {
        ordered_json container = kind == 0 ? ordered_json::object() : ordered_json::array();
        // The count is 0 to 3, so about a quarter of the containers are empty.
        for (int n = static_cast<int>(random() % 4); n > 0; --n) {
            // Random keys can repeat, and a repeated key overwrites the earlier value, so an
            // object may end up with fewer members than were drawn. The empty string can be a key
            // as well.
            if (kind == 0)
                container[RandomBytes(random, random() % 6)] = RandomTree(random, depth + 1);
            else
                container.push_back(RandomTree(random, depth + 1));
        }
        return container;
    }
    case 2:
        return RandomBytes(random, random() % 6);
    case 3:
        // The generator yields 0 to 4294967295. Widening to a signed 64-bit type before
        // subtracting makes the range -1000 to 4294966295, with some values negative and some
        // beyond 32 bits signed.
        return static_cast<int64_t>(random()) - 1000;
    case 4:
        return random() % 2 == 0;
    default:
        return nullptr;
    }
}

// Empty and filled containers at every depth, deeper than the separators copied in one piece.
TEST(JsonWriter, NestingAsTheTreePrintsIt) {
    // Each round wraps the tree once more, even levels in an array and odd ones in an object, and
    // puts an empty container of the other kind after it. After 40 rounds the string lies 40
    // levels down, and every level on the way holds an empty container beside a filled one.
    ordered_json deep = "bottom";
    for (int level = 0; level < 40; ++level)
        deep = level % 2 ? ordered_json{{"k", deep}, {"e", ordered_json::array()}}
                         : ordered_json::array({deep, ordered_json::object()});
    EXPECT_EQ(WriterText(deep), TreeText(deep));
    std::mt19937 random(22);
    for (int n = 0; n < 3000; ++n) {
        // The starting depth sets how much nesting is left: from 20 there is room for four levels
        // of containers, and from 24 to 29 the whole tree is a single leaf.
        const ordered_json tree = RandomTree(random, n % 30);
        ASSERT_EQ(WriterText(tree), TreeText(tree)) << TreeText(tree);
    }
}

// Members through laid-out prefixes print as the tree prints them, at any depth (deeper
// than the separators copied in one piece), first or after others, with text that needs
// escapes, and a prefix laid out again when the depth changes.
TEST(JsonWriter, PrefixedMembersAsTheTreePrintsThem) {
    // The prefixes are picked by position, so the indices 0 to 4 below must follow this order of
    // names. One set serves all depths, which is what makes At lay it out again as the loop goes
    // deeper.
    jet::MemberPrefixes<5> prefixes({"text", "number", "flag", "list", "nested"});
    std::mt19937 random(7);
    // The object lies in depth + 1 arrays, so its members are depth + 2 levels down: 2 in the
    // first round, 25 in the last.
    for (int depth = 0; depth < 24; ++depth) {
        SCOPED_TRACE(depth);
        ordered_json tree = ordered_json::array();
        jet::JsonWriter out;
        for (int level = 0; level < depth; ++level)
            out.BeginArray();
        out.BeginArray();
        for (int object = 0; object < 3; ++object) {
            // The three texts are 1, 10 and 19 bytes long, and the numbers are 0, the lowest
            // int64_t and -2.
            const std::string text = RandomBytes(random, 1 + object * 9);
            const int64_t number = object == 1 ? std::numeric_limits<int64_t>::min() : -object;
            out.BeginObject();
            // This comes after BeginObject, so that Depth counts the object whose members follow,
            // and before the first prefixed member, which needs prefixes laid out for that depth.
            prefixes.At(out.Depth());
            out.PrefixedString(prefixes[0], text);
            out.PrefixedInteger(prefixes[1], number);
            out.PrefixedBool(prefixes[2], object == 2);
            // The value is given as finished text; "[]" is how the tree prints an empty array.
            out.PrefixedRaw(prefixes[3], "[]");
            // Only the key is written here, and the BeginObject that follows supplies its value.
            // The inner member goes through Member because the prefixes are laid out for the outer
            // object's depth, not for one level further in.
            out.PrefixedKey(prefixes[4]);
            out.BeginObject();
            out.Member("inner", object);
            out.EndObject();
            out.EndObject();
            tree.push_back({{"text", text},
                            {"number", number},
                            {"flag", object == 2},
                            {"list", ordered_json::array()},
                            {"nested", {{"inner", object}}}});
        }
        out.EndArray();
        for (int level = 0; level < depth; ++level) {
            out.EndArray();
            // Each array closed in the writer is matched by one wrapped around the tree. array()
            // is spelled out because braces around a single value may be taken as a copy of it
            // rather than as an array of one.
            tree = ordered_json::array({tree});
        }
        ASSERT_EQ(std::string(out.Text()), TreeText(tree));
    }
}

// A sink that keeps every piece and what had been read when it came.
class RecordingSink : public support::TextSink {
public:
    // The counter is held by reference, so each Write sees its value at that moment. It has to
    // outlive the sink.
    explicit RecordingSink(const int& reads) : reads_(reads) {}
    void Write(std::string_view bytes) override {
        text += bytes;
        pieces.push_back({bytes.size(), reads_});
    }
    struct Piece {
        std::size_t bytes;
        int readsBefore;
    };
    std::string text;
    std::vector<Piece> pieces;

private:
    const int& reads_;
};

// The result is passed on only when the caller wants it; the other uses need just the text.
std::string StreamedText(jet::Database& database, bool includeSystem,
                         jet::SchemaWritten* written = nullptr) {
    std::string text;
    support::StringSink sink(text);
    jet::SchemaWritten result = jet::WriteSchema(database, includeSystem, sink);
    if (written)
        *written = std::move(result);
    return text;
}

// Every fixture and corpus file, with and without its system objects: the streamed text is
// the tree's, byte for byte.
TEST(SchemaText, IsTheTreesDumpForEveryFixtureAndCorpusFile) {
    testing_support::TempDir dir("castorel-schema-text");
    std::vector<fs::path> files;
    for (const auto& entry :
         fs::directory_iterator(fs::path(CASTOREL_SOURCE_DIR) / "tests/fixtures")) {
        // The built database keeps the description's name under a new extension, so a failure's
        // trace points back to its fixture.
        const fs::path file = dir.path() / entry.path().filename().replace_extension(".mdb");
        // The file joins the list only after the write has succeeded, so a refused description
        // adds nothing to compare.
        try {
            jetwrite::WriteDatabaseFileFromDescription(entry.path(), file);
            files.push_back(file);
        } catch (const std::exception&) {
            // A description meant to be refused.
        }
    }
    // The corpus is optional. Where its folder is missing, the fixtures alone have to carry the
    // test.
    if (jettest::HaveCorpus())
        for (const auto& entry : fs::recursive_directory_iterator(jettest::CorpusDir()))
            if (entry.is_regular_file() && entry.path().extension() != ".md")
                files.push_back(entry.path());
    int compared = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        for (bool includeSystem : {false, true}) {
            // The file is opened anew for each of the two passes, so the second does not start
            // from what the first has already read.
            std::unique_ptr<jet::Database> database;
            try {
                // A file the engine will not open has no schema to compare, so it is skipped and
                // not counted.
                database = jet::OpenDatabase(file.string());
            } catch (const jet::EngineError&) {
                continue;
            }
            jet::SchemaWritten written;
            const std::string text = StreamedText(*database, includeSystem, &written);
            const jet::SchemaDump dump = jet::DumpSchema(*database, includeSystem);
            // The stream ends with a newline that the tree's dump does not have.
            ASSERT_EQ(text, TreeText(dump.json) + "\n");
            EXPECT_EQ(written.complete, dump.complete);
            ++compared;
        }
    }
    // Since files can be skipped above, the loop could pass without comparing anything. A file
    // counts once per pass, so eleven files that open, at 22 comparisons, are enough.
    EXPECT_GT(compared, 20);
}

// A database that fails where it is told to and keeps what it was asked, in order.
class ScriptedDatabase : public jet::MemoryDatabase {
public:
    std::vector<jet::ObjectRef> plan;
    std::vector<jet::ObjectRef> reads;
    // When set, Properties throws this text as an engine error; failures of single objects go
    // through FailOn instead.
    std::optional<std::string> propertiesFailure;
    int tableReads = 0;
    bool planned = false;
    // When the relationships were first asked for.
    std::optional<std::string> relationshipsAsked;

    std::vector<jet::Property> Properties() override {
        if (propertiesFailure)
            throw jet::EngineError(*propertiesFailure);
        return MemoryDatabase::Properties();
    }
    void WillRead(std::vector<jet::ObjectRef> objects) override {
        plan = std::move(objects);
        planned = true;
    }
    std::vector<jet::Relationship> Relationships() override {
        // Only the first request is kept, because DumpSchema later runs on the same database and
        // by then a plan has been made.
        if (!relationshipsAsked)
            relationshipsAsked = planned ? "after the plan" : "before the plan";
        return MemoryDatabase::Relationships();
    }
    jet::TableDef TableDefs(const std::string& name) override {
        // The read is noted before the base class is asked, so an object that fails to read still
        // has its place in the order.
        reads.push_back({name, false});
        ++tableReads;
        return MemoryDatabase::TableDefs(name);
    }
    jet::QueryDef OpenQueryDef(const std::string& name) override {
        reads.push_back({name, true});
        return MemoryDatabase::OpenQueryDef(name);
    }
};

// The index names "Field 0", so a table needs at least one field. The captions hold a character
// outside ASCII, and the description has quotes and a line break, so the schema text has to escape
// and pass through both.
jet::TableDef Table(const std::string& name, int fields) {
    jet::TableDef table{name, {}, {}};
    for (int i = 0; i < fields; ++i) {
        jet::Field field;
        field.name = "Field " + std::to_string(i);
        field.properties.push_back({"Caption", 10, false, "Caption \xc3\xa9 " + std::to_string(i)});
        field.properties.push_back({"DecimalPlaces", 2, true, "\x02"});
        table.fields.push_back(field);
    }
    table.indexes.push_back({"PrimaryKey", {{"Field 0", false}}, true, true, true, false, false});
    table.properties.push_back({"Description", 12, false, "A \"quoted\" table\r\n"});
    return table;
}

// Tables and queries are added in turn, so the listing's order differs from the order of the text,
// in which Gamma comes before Beta query. MSysObjects and ~sq_cForm are the two entries added with
// an extra argument, and they are the ones expected only when system objects are asked for.
void Fill(ScriptedDatabase& db) {
    db.SetProperties(
        {{"Title", 10, false, "Scripted"}, {"Version", 7, false, std::string(8, '\0')}});
    db.AddTable(Table("Alpha", 2));
    db.AddQuery({"Beta query", 1, "SELECT * FROM Alpha;\r\n", {{}}});
    db.AddTable(Table("MSysObjects", 1), static_cast<int32_t>(0x80000000u));
    db.AddTable(Table("Gamma", 1));
    db.AddQuery({"~sq_cForm", 1, "SELECT 1;", {}}, 2);
    db.AddQuery({"Delta query", 1, "SELECT 2;", {}});
    db.AddRelationship({"AlphaGamma", "Gamma", "Alpha", {"Field 0"}, {"Field 0"}, 0x1000100});
}

// The objects are announced and read in the text's order (tables, then queries), system
// objects only when asked for, the relationships before them (a host streaming the plan
// would have to be replaced to answer them); a failing object, the properties or the
// relationships show as the tree shows them, and failures come in the listing's order.
TEST(SchemaText, ReadsInTheAnnouncedOrderAndShowsEveryFailureAsTheTreeDoes) {
    struct Case {
        std::string name;
        std::vector<std::string> failing; // objects; "" the catalogue, MSysRelationships
        bool propertiesFail;
        bool includeSystem;
        // Holds objects only, in the order they were added. Failing properties or relationships
        // leave it empty, although the schema is then incomplete.
        std::vector<std::string> failedObjects;
    };
    const Case cases[] = {
        {"everything reads", {}, false, false, {}},
        {"with system objects", {}, false, true, {}},
        {"objects fail",
         {"Delta query", "Gamma", "Beta query"},
         false,
         false,
         {"query 'Beta query'", "table 'Gamma'", "query 'Delta query'"}},
        {"a system table fails", {"MSysObjects"}, false, true, {"table 'MSysObjects'"}},
        {"properties and relationships fail", {"MSysRelationships"}, true, false, {}},
        {"the catalogue fails", {""}, false, false, {"the catalogue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDatabase db;
        Fill(db);
        for (const std::string& object : c.failing)
            db.FailOn(object, object + " cannot be read");
        if (c.propertiesFail)
            db.propertiesFailure = "the properties cannot be read";
        jet::SchemaWritten written;
        const std::string text = StreamedText(db, c.includeSystem, &written);
        const jet::SchemaDump dump = jet::DumpSchema(db, c.includeSystem);
        EXPECT_EQ(text, TreeText(dump.json) + "\n");
        // Completeness is checked apart from the list of failures, which can be empty for an
        // incomplete schema.
        EXPECT_EQ(written.complete, c.failing.empty() && !c.propertiesFail);
        std::vector<std::string> failed;
        for (const jet::SchemaFailure& failure : written.failures)
            failed.push_back(failure.object);
        // With Delta query, Gamma and Beta query failing, the expected order is Beta query, Gamma,
        // Delta query: the order Fill added them in, not the order they were read or made to fail.
        EXPECT_EQ(failed, c.failedObjects);
        ASSERT_EQ(written.failures.size(), dump.failures.size());
        for (std::size_t i = 0; i < dump.failures.size(); ++i)
            EXPECT_EQ(written.failures[i].message, dump.failures[i].message);
        // Without the catalogue there is no list of objects to announce, so the checks of the plan
        // and the reads do not apply.
        if (c.failing == std::vector<std::string>{""})
            continue;
        std::vector<jet::ObjectRef> expected{{"Alpha", false}};
        if (c.includeSystem)
            expected.push_back({"MSysObjects", false});
        expected.push_back({"Gamma", false});
        expected.push_back({"Beta query", true});
        if (c.includeSystem)
            expected.push_back({"~sq_cForm", true});
        expected.push_back({"Delta query", true});
        EXPECT_EQ(db.plan, expected);
        // If the relationships were never asked for, the optional is empty and compares unequal,
        // so that fails here too.
        EXPECT_EQ(db.relationshipsAsked, "before the plan");
        // (DumpSchema read them again afterwards, in the listing's order.)
        EXPECT_EQ(std::vector<jet::ObjectRef>(db.reads.begin(), db.reads.begin() + expected.size()),
                  expected);
    }
}

// A large schema reaches the sink in pieces, the first long before the last table is read,
// none much larger than a table's text.
TEST(SchemaText, IsHandedOnAsEachObjectIsRead) {
    ScriptedDatabase db;
    constexpr int kTables = 400;
    for (int t = 0; t < kTables; ++t)
        db.AddTable(Table("Table " + std::to_string(t), 60));
    // The sink watches the database's own counter, which each table read raises by one.
    RecordingSink sink(db.tableReads);
    jet::WriteSchema(db, false, sink);
    std::string whole;
    support::StringSink wholeSink(whole);
    // The second run raises the counter further, but the pieces of the first are already recorded
    // with their counts.
    jet::WriteSchema(db, false, wholeSink);
    ASSERT_EQ(sink.text, whole);
    // More than 4 MiB over 400 tables means over 10 KiB a table on average, enough text for the
    // limits on the pieces below to mean something.
    ASSERT_GT(whole.size(), std::size_t(4) << 20);
    ASSERT_GT(sink.pieces.size(), 20u);
    // The first piece has to arrive before the 40th table is read. The check on the number of
    // pieces above also guarantees that there is a first one.
    EXPECT_LT(sink.pieces.front().readsBefore, kTables / 10);
    std::size_t largest = 0;
    for (const RecordingSink::Piece& piece : sink.pieces)
        largest = std::max(largest, piece.bytes);
    EXPECT_LT(largest, std::size_t(128) << 10);
}

} // namespace
