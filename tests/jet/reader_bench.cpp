// Times the in-process reader alone: open, list, every table and query, relationships,
// properties; prints the best and median wall time of several rounds and a digest of what
// was read, so that two builds can be compared on the same file.
#include "jet/reader/mdb_database.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Running hash in which each byte is xored in and the result multiplied, so the order of the
// values counts as well as their content. The arithmetic is unsigned and wraps on overflow.
struct Digest {
    std::size_t value = 1469598103934665603ull;
    void Add(const std::string& text) {
        for (unsigned char c : text)
            value = (value ^ c) * 1099511628211ull;
        // Ends the text with a mark, so that "ab" then "c" and "a" then "bc" give different
        // digests.
        value = (value ^ 0xFF) * 1099511628211ull;
    }
    // Numbers go in as decimal text: 12 hashes just like the text "12".
    void Add(int64_t number) { Add(std::to_string(number)); }
};

void AddProperties(Digest& d, const std::vector<jet::Property>& properties) {
    for (const jet::Property& p : properties) {
        d.Add(p.name);
        d.Add(p.type);
        d.Add(p.ddl);
        d.Add(p.value);
    }
}

// Opens the file afresh on each call and closes it on return, so both are part of the time main
// measures.
std::size_t ReadAll(const std::string& path) {
    Digest d;
    jet::MdbDatabase db(path);
    AddProperties(d, db.Properties());
    for (const jet::TableListingRow& row : db.ListTables()) {
        d.Add(row.name);
        d.Add(row.tableType);
        d.Add(row.attributes);
        // An object that cannot be read adds its error text to the digest and the loop goes on.
        // What was added before the throw stays in. Errors from opening, listing or relationships
        // are not caught here.
        try {
            if (row.tableType == jet::kTableTypeQuery) {
                jet::QueryDef q = db.OpenQueryDef(row.name);
                d.Add(q.sql);
                d.Add(q.type);
                continue;
            }
            jet::TableDef t = db.TableDefs(row.name);
            AddProperties(d, t.properties);
            for (const jet::Field& f : t.fields) {
                d.Add(f.name);
                d.Add(f.type);
                d.Add(f.size);
                d.Add(f.attributes);
                d.Add(f.defaultValue);
                d.Add(f.validationRule);
                d.Add(f.validationText);
                d.Add(f.expression);
                d.Add(f.required);
                d.Add(f.allowZeroLength);
                d.Add(f.collatingOrder);
                AddProperties(d, f.properties);
            }
            for (const jet::Index& i : t.indexes) {
                d.Add(i.name);
                d.Add(jet::IndexFieldsText(i.columns));
                // Packs the flags into one number with powers of two, so each combination has its
                // own sum: primary, unique and required give 1 + 2 + 8 = 11.
                d.Add(i.primary * 1 + i.unique * 2 + i.ignoreNulls * 4 + i.required * 8 +
                      i.foreign * 16);
            }
        } catch (const jet::EngineError& error) {
            d.Add(error.what());
        }
    }
    for (const jet::Relationship& r : db.Relationships()) {
        d.Add(r.name);
        d.Add(r.table);
        d.Add(r.referencedTable);
        for (const std::string& f : r.fields)
            d.Add(f);
    }
    return d.value;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: reader_bench FILE [ROUNDS]\n");
        return 2;
    }
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::vector<double> times;
    std::size_t digest = 0;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        // Each round overwrites the digest, and the last one is printed.
        digest = ReadAll(argv[1]);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    // Sorted times put the best in front. The median is the element at size / 2: the middle one of
    // five rounds, the slower of the two middle ones of four.
    std::printf("%s best %.1f ms median %.1f ms digest %016zx\n", argv[1], times.front(),
                times[times.size() / 2], digest);
}
