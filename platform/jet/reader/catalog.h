// The catalogue (MSysObjects rows) and the order in which the engine lists objects.
#pragma once

#include "jet/reader/bytes.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jet {

// Where a linked table's definition lives.
struct CatalogLink {
    std::string database;
    std::string connect;
    std::string foreignName;
};

struct CatalogEntry {
    int32_t id = 0;
    int32_t parentId = 0;
    std::string name;
    int32_t type = 0;
    uint32_t flags = 0;
    Bytes lvPropField; // the long-value field of LvProp, resolved on demand
    // Set for linked tables alone, so that the many other entries stay small.
    std::shared_ptr<const CatalogLink> link;

    uint32_t definitionPage() const;
    const std::string& database() const { return link ? link->database : Empty(); }
    const std::string& connect() const { return link ? link->connect : Empty(); }
    const std::string& foreignName() const { return link ? link->foreignName : Empty(); }

private:
    static const std::string& Empty();
};

// Orders names as the engine's catalogue index does, near enough: letters without regard
// to case or accents, then by case, then by code point.
bool CatalogNameLess(const std::string& a, const std::string& b);

// A key under which names that differ only in letter case meet.
std::string CatalogNameKey(const std::string& name);

class Catalog {
public:
    // A deque: entries are added one by one while the catalogue is read, and never moved.
    explicit Catalog(std::deque<CatalogEntry> entries);

    // The children of the "Tables" container, in listing order; empty when there is none.
    const std::vector<const CatalogEntry*>& tables() const { return tables_; }
    bool hasTablesContainer() const { return hasTablesContainer_; }
    // A child of the "Tables" container by name, without regard to case.
    const CatalogEntry* FindTable(const std::string& name) const;

private:
    std::deque<CatalogEntry> entries_;
    std::vector<const CatalogEntry*> tables_;
    // The tables by name without regard to ASCII case, those of one name in listing order:
    // looked up by binary search, as a map of folded copies would take several times the
    // memory of the catalogue itself.
    std::vector<const CatalogEntry*> byName_;
    bool hasTablesContainer_ = false;
};

} // namespace jet
