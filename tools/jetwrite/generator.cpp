/*
 * Builds a JSON schema in memory from the option counts, with nothing random, so equal options
 * give equal output. Within a table the indexes take their names from the field array just filled,
 * so fields must come first. Queries reach their tables only by name, formatted the same way a
 * second time.
 */
#include "generator.h"

#include <cstdio>
#include <stdexcept>

namespace jetwrite {

namespace {

// Zero-pads n to at least width digits: ("Table", 7, 5) gives Table00007, and a longer number
// keeps its digits.
std::string Numbered(const char* prefix, std::size_t n, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%0*zu", prefix, width, n);
    return buffer;
}

} // namespace

nlohmann::json GenerateDescription(const GeneratorOptions& o) {
    if (o.fields == 0 || o.fields > 255)
        throw std::invalid_argument("--fields must be 1 to 255");
    // Index i below covers field i, so more indexes than fields would read past the array.
    if (o.indexes > 32 || o.indexes > o.fields)
        throw std::invalid_argument("--indexes must be at most 32 and at most --fields");
    nlohmann::json tables = nlohmann::json::array();
    for (std::size_t t = 1; t <= o.tables; ++t) {
        nlohmann::json fields = nlohmann::json::array();
        fields.push_back({{"name", "ID"}, {"type", 4}, {"attributes", 17}});
        for (std::size_t f = 1; f < o.fields; ++f) {
            int type = static_cast<int>(1 + (f - 1) % 12);
            nlohmann::json field{{"name", Numbered("Field", f, 3)}, {"type", type}};
            if (type == 10)
                field["size"] = 50;
            // A text default carries its own quotes: f = 10 has type 10 and gets a quoted x, while
            // f = 5 gets a bare 0.
            if (f % 5 == 0)
                field["defaultValue"] = type == 10 ? "\"x\"" : "0";
            if (f % 10 == 0) {
                field["validationRule"] = "Is Not Null";
                field["validationText"] = Numbered("Field", f, 3) + " must have a value.";
            }
            fields.push_back(std::move(field));
        }
        nlohmann::json indexes = nlohmann::json::array();
        if (o.indexes > 0)
            indexes.push_back({{"name", "PrimaryKey"}, {"fields", "+ID"}, {"primary", true}});
        for (std::size_t i = 1; i < o.indexes; ++i) {
            std::string field = fields[i]["name"];
            indexes.push_back(
                {{"name", "Index" + field}, {"fields", (i % 3 == 0 ? "-" : "+") + field}});
        }
        tables.push_back(
            {{"name", Numbered("Table", t, 5)}, {"fields", fields}, {"indexes", indexes}});
    }
    nlohmann::json queries = nlohmann::json::array();
    // Without tables the loop ends at once, which keeps the modulo below from dividing by zero.
    // Surplus queries wrap round to Table00001.
    for (std::size_t q = 1; q <= o.queries && o.tables > 0; ++q) {
        std::string table = Numbered("Table", 1 + (q - 1) % o.tables, 5);
        queries.push_back({{"name", Numbered("Query", q, 5)},
                           {"rows",
                            {{{"attribute", 0}, {"flag", 0}},
                             {{"attribute", 5}, {"name1", table}},
                             {{"attribute", 6}, {"expression", table + ".ID"}},
                             {{"attribute", 255}}}}});
    }
    return {{"collatingOrder", 1033}, {"tables", tables}, {"queries", queries}};
}

} // namespace jetwrite
