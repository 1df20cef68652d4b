/*
 * Feeds hand-made entries to jet::Catalog, with no database file behind them, and checks which
 * ones it lists as tables, in what order, and which spellings FindTable accepts. The second test
 * pins the ordering function itself on a list that is already sorted. Together they fix which
 * names count as equal and which come first, two questions that get different answers for accented
 * letters.
 */
#include "jet/reader/catalog.h"
#include "jet/reader/format.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fmt = jet::format;

TEST(Catalog, ListsTheTablesContainerByNameWithoutRegardToCase) {
    std::deque<jet::CatalogEntry> entries;
    auto add = [&](int32_t id, int32_t parent, const std::string& name, int32_t type) {
        jet::CatalogEntry e;
        e.id = id;
        e.parentId = parent;
        e.name = name;
        e.type = type;
        entries.push_back(e);
    };
    add(0x0F000000, 0x0F000000, "Databases", fmt::kObjectTypeContainer);
    add(0x0F000001, 0x0F000000, "Tables", fmt::kObjectTypeContainer);
    add(0x0F000002, 0x0F000000, "Relationships", fmt::kObjectTypeContainer);
    add(10, 0x0F000001, "orders", fmt::kObjectTypeTable);
    add(11, 0x0F000001, "Customers", fmt::kObjectTypeTable);
    add(-5, 0x0F000001, "Alle Kunden", fmt::kObjectTypeQuery);
    add(12, 0x0F000001, "Ärger", fmt::kObjectTypeTable);
    add(13, 0x0F000001, "MSysObjects", fmt::kObjectTypeTable);
    add(14, 0x0F000002, "CustomersOrders", fmt::kObjectTypeRelationship);
    jet::Catalog catalog(entries);
    std::vector<std::string> names;
    for (auto* e : catalog.tables())
        names.push_back(e->name);
    // The query is listed because it shares the tables' parent; the relationship sits under
    // another container and is left out. Ä ranks with A, so "Ärger" falls between "Alle Kunden"
    // and "Customers".
    EXPECT_EQ(names, (std::vector<std::string>{"Alle Kunden", "Ärger", "Customers", "MSysObjects",
                                               "orders"}));
    ASSERT_NE(catalog.FindTable("ORDERS"), nullptr);
    EXPECT_EQ(catalog.FindTable("ORDERSX"), nullptr);
    EXPECT_EQ(catalog.FindTable("order"), nullptr);
    EXPECT_EQ(catalog.FindTable("ärger"), nullptr) << "only ASCII letters fold";
    ASSERT_NE(catalog.FindTable("ÄRGER"), nullptr);
    EXPECT_EQ(catalog.FindTable("ORDERS")->id, 10);
    EXPECT_EQ(catalog.FindTable("CustomersOrders"), nullptr);
    // The query sorts first, so this is id -5: as unsigned 0xFFFFFFFB, of which the low 24 bits
    // remain.
    EXPECT_EQ(catalog.tables()[0]->definitionPage(), 0x00FFFFFBu);
}

TEST(Catalog, NameOrder) {
    // Past Latin-1 by code point, a name before its longer forms at every width of character.
    const std::vector<std::string> ordered{"a", "A",  "ab", "Ab",  "b",   "é", "f",  "z_", "zz",
                                           "€", "€a", "中", "中a", "中B", "😀", "😀a", "😀😀"};
    // Each neighbouring pair is tried both ways round, so a tie between two different names fails
    // too.
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_TRUE(jet::CatalogNameLess(ordered[i], ordered[i + 1])) << ordered[i];
        EXPECT_FALSE(jet::CatalogNameLess(ordered[i + 1], ordered[i])) << ordered[i];
    }
    EXPECT_FALSE(jet::CatalogNameLess("same", "same"));
    // The first level decides before case does, however long the names.
    EXPECT_TRUE(jet::CatalogNameLess("ZZ", "zza"));
    EXPECT_TRUE(jet::CatalogNameLess("Éa", "éb"));
    // Bytes that are not UTF-8 still order, one at a time.
    EXPECT_TRUE(jet::CatalogNameLess("a\xC3", "a\xFF"));
}

} // namespace
