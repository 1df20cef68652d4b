// Times the schema text alone: reads every definition of a file once, then writes the schema
// JSON of those definitions held in memory several times (the copies the in-memory database
// hands out are timed apart and taken off); prints the best and median of the rounds and the
// text's size, so that two builds of the writer can be compared on the same file.
//   schema_json_bench FILE [ROUNDS]
#include "jet/model/memory_database.h"
#include "jet/model/schema_json.h"
#include "jet/reader/mdb_database.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Counts the bytes and keeps none.
class CountingSink : public support::TextSink {
public:
    void Write(std::string_view bytes) override { size += bytes.size(); }
    std::size_t size = 0;
};

jet::MemoryDatabase Load(const std::string& path) {
    jet::MdbDatabase db(path);
    jet::MemoryDatabase memory;
    memory.SetProperties(db.Properties());
    for (const jet::TableListingRow& row : db.ListTables()) {
        try {
            if (row.tableType == jet::kTableTypeQuery)
                memory.AddQuery(db.OpenQueryDef(row.name), row.attributes);
            else
                memory.AddTable(db.TableDefs(row.name), row.attributes);
        } catch (const jet::EngineError&) {
        }
    }
    for (jet::Relationship& relationship : db.Relationships())
        memory.AddRelationship(std::move(relationship));
    return memory;
}

// What the definitions' copies cost alone: every object asked for as the writer asks.
void CopyAll(jet::MemoryDatabase& db) {
    for (const jet::TableListingRow& row : db.ListTables()) {
        if (row.tableType == jet::kTableTypeQuery)
            (void)db.OpenQueryDef(row.name);
        else
            (void)db.TableDefs(row.name);
    }
}

template <typename Work> std::vector<double> Time(int rounds, Work work) {
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: schema_json_bench FILE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    jet::MemoryDatabase db = Load(argv[1]);
    std::size_t size = 0;
    const std::vector<double> copies = Time(rounds, [&] { CopyAll(db); });
    const std::vector<double> whole = Time(rounds, [&] {
        CountingSink sink;
        jet::WriteSchema(db, true, sink);
        size = sink.size;
    });
    std::printf("text %zu bytes; writing (copies taken off): best %.2f ms, median %.2f ms; "
                "copies alone: best %.2f ms\n",
                size, whole.front() - copies.front(),
                whole[whole.size() / 2] - copies[copies.size() / 2], copies.front());
    return 0;
}
