// The engine over a real Access file: our own row scans, page reads and parsers of table
// definitions and properties; libmdb opens the file and decodes Jet 3 text.
#pragma once

#include "jet/model/database.h"
#include "jet/model/file_identity.h"
#include "jet/model/query_row.h"
#include "jet/reader/bytes.h"
#include "jet/reader/dao_mapping.h"

#include <map>
#include <memory>
#include <optional>

namespace jet {

class MdbFile;
class Catalog;
class DecryptedImage;
struct CatalogEntry;
struct HeaderInfo;

// Rows kept in the order they come, in blocks, so that none moves as more arrive.
class QueryRowStore {
public:
    QueryRow& Add() {
        if (blocks_.empty() || blocks_.back().size() == kBlock)
            blocks_.emplace_back().reserve(kBlock);
        ++size_;
        return blocks_.back().emplace_back();
    }
    const QueryRow& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    std::size_t size() const { return size_; }
    void clear() {
        blocks_.clear();
        size_ = 0;
    }

private:
    static constexpr std::size_t kBlock = 256;
    std::vector<std::vector<QueryRow>> blocks_;
    std::size_t size_ = 0;
};

class MdbDatabase : public Database {
public:
    // Throws EngineError; linkDepth bounds how far linked tables are followed. With
    // verifiedAs, the password was given before for the file of that identity: it is not
    // asked for again if the file is still that one, and the open fails with
    // FileChangedError if it is not.
    MdbDatabase(const std::string& path, int linkDepth = 0,
                const std::optional<std::string>& password = std::nullopt,
                const std::optional<FileIdentity>& verifiedAs = std::nullopt);
    ~MdbDatabase() override;

    std::string Name() const override { return path_; }
    int32_t CollatingOrder() const override { return collatingOrder_; }
    std::vector<Property> Properties() override;
    // The file as it was when opened.
    const FileIdentity& Identity() const { return identity_; }
    std::vector<TableListingRow> ListTables() override;
    TableDef TableDefs(const std::string& name) override;
    QueryDef OpenQueryDef(const std::string& name) override;
    QueryDef QueryText(const std::string& name) override;
    std::vector<Relationship> Relationships() override;
    void Close() override;
    // The pages are encrypted, so a reopen needs the password again.
    bool encrypted() const { return encrypted_; }

private:
    std::unique_ptr<DecryptedImage> Decrypt(ByteView page0, const HeaderInfo& header,
                                            const std::string& password) const;
    const CatalogEntry& Find(const std::string& name) const;
    TableDef ReadLocalTable(const CatalogEntry& entry);
    TableDef ReadLinkedTable(const CatalogEntry& entry);
    std::vector<QueryRow> QueryRows(int32_t objectId);
    // Every MSysQueries row, indexed by query.
    void LoadQueryRows();
    // A stored query, with its rows or only its name, type and text.
    QueryDef ReadQuery(const std::string& name, bool withRows);
    const ComplexTypes& ComplexColumnTypes();
    // The definition's pages joined into definition_; false when they cannot be read.
    bool ReadTableDefinition(uint32_t firstPage);
    [[noreturn]] void Damaged(const std::string& what) const;

    std::string path_;
    int linkDepth_;
    int32_t collatingOrder_ = 0;
    Bytes databasePropField_; // MSysDb's LvProp field
    FileIdentity identity_;
    bool encrypted_ = false;
    std::unique_ptr<DecryptedImage> image_; // outlives file_, which reads it
    std::unique_ptr<MdbFile> file_;
    std::unique_ptr<Catalog> catalog_;
    bool queriesLoaded_ = false;
    QueryRowStore queryRows_;                              // in scan order
    std::vector<std::pair<int32_t, uint32_t>> queryIndex_; // object id, row; by id
    std::optional<ComplexTypes> complexTypes_;
    Bytes definition_; // kept between tables, so its storage is reused
};

} // namespace jet
