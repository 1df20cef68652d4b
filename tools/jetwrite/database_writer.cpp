/*
 * Turns a Description into the pages of a Jet 4 file and puts that file on disk. DatabaseBuilder
 * places the user tables first, because the catalog uses their definition pages as Ids. It then
 * fills the system tables, their usage maps, the global page map and the header. Writing the
 * catalog also collects Ids in newObjects_ and queryIds_, which the access-control and query rows
 * need, so those steps cannot change places. The file functions all end in the overload that takes
 * a Description, which builds the whole image in memory before it touches the disk.
 */
#include "database_writer.h"

#include "jet/reader/header.h"

#include "index_pages.h"
#include "property_blob.h"
#include "system_tables.h"
#include "table_definition.h"
#include "table_plan.h"
#include "text.h"

#include "jet/reader/format.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace jetwrite {

namespace fmt = jet::format;

namespace {

// MSysObjects Ids and parents.
constexpr int32_t kRootId = 0x0F000000;
// The three containers sit under kRootId. Tables, links and queries take kTablesId as parent, the
// database object kDatabasesId, and relationships kRelationshipsId.
constexpr int32_t kTablesId = 0x0F000001;
constexpr int32_t kDatabasesId = 0x0F000002;
constexpr int32_t kRelationshipsId = 0x0F000003;
constexpr int32_t kDatabaseObjectId = 0x10000000;
// The top bit keeps these Ids apart from table Ids, which are page numbers. Stored as int32_t, the
// first one is -2147483648 and later ones count up from there.
constexpr uint32_t kFirstSyntheticId = 0x80000000u;
constexpr uint32_t kJetSystemFlags = fmt::kObjectFlagsJetSystem;

// Owner and access-control SIDs, as Jet writes them in a new file.
const Bytes kSidSystem{0x06, 0xEA};
const Bytes kSidDatabase{0x07, 0xE8};
// WriteAccessControl picks Jet's own entries from this array by position, so the order matters.
// New objects get one entry for each element.
const Bytes kAceSids[3] = {{0x06, 0xED}, {0x07, 0xE8}, {0x06, 0xE8}};
constexpr uint32_t kNewObjectAcm = 1048575;

// MSysRelationships.grbit bits.
constexpr uint32_t kRelationDontEnforce = 0x2;
constexpr uint32_t kRelationCascadeUpdates = 0x100;
constexpr uint32_t kRelationCascadeDeletes = 0x1000;

// Header constants Jet writes and no reader interprets.
constexpr uint8_t kHeaderStart[] = {0x00, 0x01, 0x00, 0x00};
// Plain bytes here: WriteHeader puts them at the start of the encrypted range before the RC4 pass
// runs over it.
constexpr uint8_t kHeaderMaskedStart[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                          0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                          0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
constexpr std::size_t kHeaderUnknownOffset = 0x6A;
constexpr uint8_t kHeaderUnknown[] = {0xA6, 0x11, 0x00, 0x00};
constexpr std::size_t kHeaderSortVersionOffset = 0x71;
constexpr std::size_t kHeaderVersionTextOffset = 0x98;
constexpr uint8_t kHeaderVersionText[] = {0x54, 0x06, 0x00, 0x00, 0x34, 0x2E, 0x30, 0x00};
constexpr std::size_t kHeaderTableOffset = 0xE00;

// ---- values of row columns ----

Bytes LongValue(int64_t v) {
    ByteBuffer b;
    // The int64_t parameter takes both signed Ids and unsigned flags, and only the low 32 bits are
    // kept. 0x80000000 and -2147483648 therefore give the same four bytes.
    b.U32(static_cast<uint32_t>(v));
    return b.take();
}
Bytes IntegerValue(int16_t v) {
    ByteBuffer b;
    b.U16(static_cast<uint16_t>(v));
    return b.take();
}
Bytes DoubleValue(double v) {
    ByteBuffer b;
    b.F64(v);
    return b.take();
}
// With the most significant byte first, comparing the bytes gives the order of the numbers: 255 is
// 00 00 00 FF and sorts before 256, 00 00 01 00.
Bytes BigEndian32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// A missing text becomes a null column, while an empty string stays a value of its own.
std::optional<Bytes> TextValue(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    return Ucs2Bytes(*text);
}

// The first type row that has a flag decides, and rows after it are not looked at. WriteCatalog
// ORs the result into the query's catalog flags: a type row with flag 4 gives 48. Without such a
// row, or with a flag not listed, nothing is added.
uint32_t QueryTypeFlags(const QuerySpec& q) {
    for (const QueryRowSpec& row : q.rows) {
        if (row.attribute != fmt::kQueryAttrType || !row.flag)
            continue;
        switch (*row.flag) {
        case 2:
            return 80; // make-table
        case 3:
            return 64; // append
        case 4:
            return 48; // update
        case 5:
            return 32; // delete
        case 6:
            return 16; // crosstab
        case 7:
            return 96; // data definition
        case 8:
            return 112; // pass-through
        case 9:
            return 128; // union
        default:
            return 0;
        }
    }
    return 0;
}

// ---- the header ----

void WriteHeader(PageStore& store, const Description& d) {
    ByteBuffer h(kPageSize);
    h.PutRaw(0, kHeaderStart);
    h.PutRaw(fmt::kHeaderSignatureOffset,
             std::span(reinterpret_cast<const uint8_t*>(fmt::kJetSignature.data()),
                       fmt::kJetSignature.size()));
    h.PutU8(fmt::kHeaderVersionOffset, fmt::kVersionJet4);
    h.PutRaw(fmt::kHeaderEncryptedOffset, kHeaderMaskedStart);
    h.PutU16(fmt::kCodePageOffset, d.codePage);
    h.PutU32(fmt::kDatabaseKeyOffset, 0);
    // The password as UCS-2, masked with the whole part of the creation date.
    Bytes password = Ucs2Bytes(d.password);
    // Padding comes before masking, so the unused tail of a short or empty password holds mask
    // bytes, not zeros.
    password.resize(fmt::kJet4PasswordLength, 0);
    // The inner cast drops the time of day and permits dates before the epoch; ParseDescription
    // keeps the date within int32_t range for it. For 36526.5 the whole part is 0x8EAE, so the
    // repeating mask is AE 8E 00 00 and a leading 'A' (41 00) becomes EF 8E.
    uint32_t mask = static_cast<uint32_t>(static_cast<int32_t>(d.creationDate));
    for (std::size_t i = 0; i < password.size(); ++i)
        password[i] ^= static_cast<uint8_t>(mask >> (8 * (i % 4)));
    h.PutRaw(fmt::kPasswordOffset, password);
    h.PutRaw(kHeaderUnknownOffset, kHeaderUnknown);
    h.PutU16(fmt::kJet4SortOrderOffset, static_cast<uint16_t>(d.collatingOrder));
    h.PutU8(kHeaderSortVersionOffset, d.sortOrder);
    h.PutF64(fmt::kJet4CreationDateOffset, d.creationDate);
    // Fields inside the encrypted range must be set by this point, because RC4 runs over the
    // finished bytes. What is written after the pass, such as the version text, is stored in plain
    // form.
    Bytes bytes = h.take();
    jet::Rc4(fmt::kHeaderKey, sizeof fmt::kHeaderKey, bytes.data() + fmt::kHeaderEncryptedOffset,
             fmt::kJet4HeaderEncryptedLength);
    std::copy(std::begin(kHeaderVersionText), std::end(kHeaderVersionText),
              bytes.begin() + kHeaderVersionTextOffset);
    // The 512-byte table starts with the pair 01 01. The loop then sets the second byte of each
    // later pair and leaves the first as it is.
    bytes[kHeaderTableOffset] = 0x01;
    bytes[kHeaderTableOffset + 1] = 0x01;
    for (std::size_t i = kHeaderTableOffset + 2; i < kHeaderTableOffset + 512; i += 2)
        bytes[i + 1] = 0x01;
    auto page = store.At(0);
    std::copy(bytes.begin(), bytes.end(), page.begin());
}

void WriteGlobalMap(PageStore& store) {
    // Rows grow with the file: 5 bytes plus a bit per page, rounded up to 4 bytes.
    constexpr std::size_t kMaxInlineRow = 2000;
    // The row length follows from the page count, so pages must not be allocated after this.
    std::size_t pages = store.count();
    // 1000 pages need 5 + 125 = 130 bytes, rounded up to 132. The minimum of 69 applies up to 504
    // pages; at 505 the formula gives 72. The inline form holds up to 15960 pages, where the row
    // reaches exactly 2000 bytes.
    std::size_t rowLength = std::max<std::size_t>(69, (5 + (pages + 7) / 8 + 3) / 4 * 4);
    Bytes row0;
    Bytes row1;
    if (rowLength <= kMaxInlineRow) {
        row0 = GlobalUsageMapRow(pages, rowLength - 5);
        row1 = Bytes(rowLength, 0);
    } else {
        // Too many pages for one inline row: a reference map without bitmap pages.
        row0 = Bytes(69, 0);
        row0[0] = 1;
        row1 = Bytes(69, 0);
    }
    DataPages global(store, 1, kGlobalMapPage);
    global.Add(row0);
    global.Add(row1);
}

// Places everything in the file, in the order the pointers between the parts allow.
class DatabaseBuilder {
public:
    // Keeps a reference to the description, which must outlive the builder. The long-value members
    // are built from store_, so store_ has to stay declared before them.
    explicit DatabaseBuilder(const Description& d)
        : d_(d), plans_(PlanTables(d)), properties_(store_), expressions_(store_),
          systemMaps_(kSystemMapRows) {
        // Claims the pages below kFirstFreePage before anything else is allocated, so the system
        // parts keep their fixed page numbers and user tables start after them.
        while (store_.count() < kFirstFreePage)
            store_.Allocate();
        emptyMap_ = UsageMapRow(store_, {});
    }

    // Callable only on an expiring builder, because it moves the page store out and leaves the
    // builder unusable.
    PageStore Build() && {
        PlaceUserTables();
        SystemRows objects(store_, kObjects);
        WriteCatalog(objects);
        SystemRows aces(store_, kAces);
        WriteAccessControl(aces);
        SystemRows queries(store_, kQueries);
        WriteQueries(queries);
        SystemRows relationships(store_, kRelationships);
        WriteRelationships(relationships);
        // Finish gets systemMaps_ to record the maps of these tables, so it must run before
        // WriteSystemMaps puts the rows on their page.
        for (SystemRows* rows : {&objects, &aces, &queries, &relationships})
            rows->Finish(store_, systemMaps_);
        WriteSystemMaps();
        // Comes after the other allocating steps, because the map is sized from the final page
        // count.
        WriteGlobalMap(store_);
        WriteHeader(store_, d_);
        return std::move(store_);
    }

private:
    // Definition pages, empty index roots and usage maps of every user table; then the
    // definitions, which point at each other's pages through relationships.
    void PlaceUserTables() {
        DataPages maps(store_, 0);
        for (TablePlan& plan : plans_) {
            // This first build serves only to learn the length, since page numbers and map
            // pointers are not filled in yet. It works only while the length does not depend on
            // their values; the loop at the end builds the real bytes.
            std::size_t length = BuildTableDefinition(UserDefinition(plan, plans_)).size();
            for (std::size_t i = 0; i < TableDefinitionPages(length); ++i)
                plan.pages.push_back(store_.Allocate());
            plan.ownedMap = maps.Add(emptyMap_).Packed();
            plan.freeMap = maps.Add(emptyMap_).Packed();
            for (PhysicalIndexDef& p : plan.physical) {
                // The root is written as an empty index that names the table's first definition
                // page, so the definition pages must be allocated before it. Its usage map lists
                // just this one page.
                p.rootPage = store_.Allocate();
                WriteIndex(store_, p.rootPage, plan.pages.front(), {});
                p.usageMap = maps.Add(UsageMapRow(store_, {p.rootPage})).Packed();
            }
            for (LongValueMaps& m : plan.longValueMaps) {
                m.owned = maps.Add(emptyMap_).Packed();
                m.free = maps.Add(emptyMap_).Packed();
            }
        }
        // Needs a second pass: a definition may point at the pages of a table later in the list,
        // and those are known only once the first loop is done.
        for (const TablePlan& plan : plans_)
            WriteTableDefinition(store_, plan.pages,
                                 BuildTableDefinition(UserDefinition(plan, plans_)));
    }

    void AddObject(SystemRows& objects, int32_t id, int32_t parent, const std::string& name,
                   int16_t type, uint32_t flags, const Bytes& owner, const Bytes& blob,
                   const LinkSpec* link = nullptr) {
        // Columns are addressed by position, and a slot left unset is stored as null. That is how
        // an object without properties or link data is written.
        std::vector<std::optional<Bytes>> v(17);
        v[0] = LongValue(id);
        v[1] = LongValue(parent);
        v[2] = Ucs2Bytes(name);
        v[3] = IntegerValue(type);
        v[4] = DoubleValue(d_.creationDate);
        v[5] = DoubleValue(d_.creationDate);
        v[6] = owner;
        v[7] = LongValue(flags);
        if (!blob.empty())
            v[14] = properties_.Field(blob);
        if (link) {
            // Short enough to be kept in the row itself.
            if (!link->database.empty())
                v[8] = properties_.Field(Ucs2Bytes(link->database));
            if (!link->connect.empty())
                v[9] = properties_.Field(Ucs2Bytes(link->connect));
            if (!link->foreignName.empty())
                v[10] = Ucs2Bytes(link->foreignName);
        }
        // Two index keys, parent with name and then Id. Their order in the list passed to Add must
        // match the order of the table's indexes.
        Bytes parentName;
        AppendLongKey(parentName, parent);
        AppendTextKey(parentName, name);
        Bytes idKey;
        AppendLongKey(idKey, id);
        objects.Add(v, {parentName, idKey});
    }

    // MSysObjects: Jet's containers and system tables, then the described objects.
    // Queries and relationships share the synthetic Ids from 0x80000000 on.
    void WriteCatalog(SystemRows& objects) {
        AddObject(objects, kTablesId, kRootId, "Tables", fmt::kObjectTypeContainer, kJetSystemFlags,
                  kSidSystem, {});
        AddObject(objects, kDatabasesId, kRootId, "Databases", fmt::kObjectTypeContainer,
                  kJetSystemFlags, kSidSystem, {});
        AddObject(objects, kRelationshipsId, kRootId, "Relationships", fmt::kObjectTypeContainer,
                  kJetSystemFlags, kSidSystem, {});
        // A given list replaces these two defaults completely, even when it is empty.
        std::vector<Property> databaseProperties =
            d_.databaseProperties
                ? StoredProperties(*d_.databaseProperties)
                : std::vector<Property>{
                      TextProperty("AccessVersion", fmt::kColText, "08.50", false),
                      LongProperty("Build", 6620, false)};
        Bytes databaseBlob = BuildPropertyBlob({{"", databaseProperties}});
        AddObject(objects, kDatabaseObjectId, kDatabasesId, "MSysDb", fmt::kObjectTypeDatabase,
                  kJetSystemFlags, kSidDatabase, databaseBlob);
        for (const SystemTable* t : {&kObjects, &kAces, &kQueries, &kRelationships})
            AddObject(objects, static_cast<int32_t>(t->page), kTablesId, t->name,
                      fmt::kObjectTypeTable, kJetSystemFlags, kSidSystem, {});
        for (std::size_t ti = 0; ti < d_.tables.size(); ++ti) {
            const TableSpec& t = d_.tables[ti];
            // The Id is the number of the first definition page, so PlaceUserTables must have run.
            // plans_ is parallel to d_.tables, hence the shared index.
            int32_t id = static_cast<int32_t>(plans_[ti].pages.front());
            AddObject(objects, id, kTablesId, t.name, fmt::kObjectTypeTable, t.flags, kSidDatabase,
                      BuildPropertyBlob(TableProperties(t)));
            newObjects_.push_back(id);
        }
        // One counter runs through links, queries and relationships in that order. With two links
        // and one query, the links get 0x80000000 and 0x80000001 and the query 0x80000002.
        uint32_t next = kFirstSyntheticId;
        for (const LinkSpec& link : d_.links) {
            int32_t id = static_cast<int32_t>(next++);
            AddObject(objects, id, kTablesId, link.name,
                      link.odbc ? fmt::kObjectTypeOdbcLink : fmt::kObjectTypeLinkedTable,
                      link.flags, kSidDatabase, {}, &link);
            newObjects_.push_back(id);
        }
        for (const QuerySpec& q : d_.queries) {
            int32_t id = static_cast<int32_t>(next++);
            AddObject(objects, id, kTablesId, q.name, fmt::kObjectTypeQuery,
                      q.flags | QueryTypeFlags(q), kSidDatabase, {});
            // Kept parallel to d_.queries, so that WriteQueries can find the Id by position.
            queryIds_.push_back(id);
            newObjects_.push_back(id);
        }
        for (const TableSpec& t : d_.tables) {
            for (const IndexDescription& index : t.indexes) {
                if (!index.references)
                    continue;
                int32_t id = static_cast<int32_t>(next++);
                AddObject(objects, id, kRelationshipsId, index.index.name,
                          fmt::kObjectTypeRelationship, 0, kSidDatabase, {});
                newObjects_.push_back(id);
            }
        }
    }

    // MSysACEs: Jet's own entries, then full rights for every new object.
    void WriteAccessControl(SystemRows& aces) {
        // The key holds the object Id alone, so entries for the same object share a key and differ
        // only in their row.
        auto add = [&](int32_t object, const Bytes& sid, uint32_t acm, bool inheritable) {
            std::vector<std::optional<Bytes>> v(4);
            v[0] = LongValue(object);
            v[1] = sid;
            v[2] = LongValue(acm);
            v[3] = Bytes{static_cast<uint8_t>(inheritable ? 1 : 0)};
            Bytes key;
            AppendLongKey(key, object);
            aces.Add(v, {key});
        };
        const Bytes& s1 = kAceSids[0];
        const Bytes& s2 = kAceSids[1];
        const Bytes& s3 = kAceSids[2];
        add(2, s2, 393216, false);
        add(3, s2, 393216, false);
        add(4, s2, 393216, false);
        add(5, s2, 917504, false);
        add(kTablesId, s1, 983294, true);
        add(kTablesId, s2, 393217, false);
        add(kRelationshipsId, s1, 983294, true);
        add(kRelationshipsId, s2, 393217, false);
        add(kDatabasesId, s2, 393216, false);
        add(kDatabaseObjectId, s2, 393230, false);
        add(kDatabaseObjectId, s3, 14, false);
        add(4, s3, 20, false);
        add(5, s3, 20, false);
        add(2, s3, 20, false);
        add(kTablesId, s3, 1048319, true);
        add(kRelationshipsId, s3, 1048575, true);
        // System objects are not in newObjects_ because their entries are spelled out above. Ten
        // new objects give thirty rows here.
        for (int32_t id : newObjects_)
            for (const Bytes& sid : kAceSids)
                add(id, sid, kNewObjectAcm, false);
    }

    // MSysQueries: the rows exactly as described.
    void WriteQueries(SystemRows& queries) {
        for (std::size_t qi = 0; qi < d_.queries.size(); ++qi) {
            for (const QueryRowSpec& row : d_.queries[qi].rows) {
                std::vector<std::optional<Bytes>> v(8);
                v[0] = LongValue(queryIds_[qi]);
                v[1] = Bytes{row.attribute};
                // Kept as an optional so that the column and the index key see the same value, or
                // the same null.
                std::optional<Bytes> order;
                if (row.order)
                    order = BigEndian32(*row.order);
                v[2] = order;
                v[3] = TextValue(row.name1);
                v[4] = TextValue(row.name2);
                // The text goes through expressions_, whose page list WriteSystemMaps reads later,
                // so the queries must be written before the maps.
                if (row.expression)
                    v[5] = expressions_.Field(MemoTextBytes(*row.expression));
                if (row.flag)
                    v[6] = IntegerValue(*row.flag);
                if (row.extra)
                    v[7] = LongValue(*row.extra);
                // The key orders rows by query, then attribute, then the big-endian order value.
                Bytes key;
                AppendLongKey(key, queryIds_[qi]);
                AppendByteKey(key, row.attribute);
                AppendBinaryKey(key, order);
                queries.Add(v, {key});
            }
        }
    }

    // MSysRelationships: one row per column pair of every relationship.
    void WriteRelationships(SystemRows& relationships) {
        for (const TableSpec& t : d_.tables) {
            for (const IndexDescription& index : t.indexes) {
                if (!index.references)
                    continue;
                const Reference& ref = *index.references;
                // The reference may spell names in another case. The rows below take the spelling
                // of the table and field definitions instead.
                const TableSpec& primary = d_.tables[FindTable(d_, ref.table)];
                // Enforcement is stored inverted. An enforced relationship with both cascades
                // gives 0x1100, and one that is neither enforced nor cascading gives 0x2, plus
                // whatever is in otherAttributes.
                uint32_t grbit = ref.otherAttributes | (ref.enforced ? 0 : kRelationDontEnforce) |
                                 (ref.cascadeUpdates ? kRelationCascadeUpdates : 0) |
                                 (ref.cascadeDeletes ? kRelationCascadeDeletes : 0);
                // Column k pairs with ref.fields[k], which needs lists of equal length; ParseIndex
                // checks that. Each row repeats the column count and carries its own zero-based
                // position.
                for (std::size_t k = 0; k < index.columns.size(); ++k) {
                    std::vector<std::optional<Bytes>> v(8);
                    v[0] = Ucs2Bytes(index.index.name);
                    v[1] = LongValue(grbit);
                    v[2] = LongValue(static_cast<int64_t>(index.columns.size()));
                    v[3] = LongValue(static_cast<int64_t>(k));
                    v[4] = Ucs2Bytes(t.name);
                    v[5] = Ucs2Bytes(t.fields[index.columns[k].field].name);
                    v[6] = Ucs2Bytes(primary.name);
                    v[7] = Ucs2Bytes(primary.fields[FindField(primary, ref.fields[k])].name);
                    std::vector<Bytes> keys(3);
                    AppendTextKey(keys[0], index.index.name);
                    AppendTextKey(keys[1], t.name);
                    AppendTextKey(keys[2], primary.name);
                    relationships.Add(v, keys);
                }
            }
        }
    }

    void WriteSystemMaps() {
        // Two neighbouring rows receive the same page list. The cast is needed because adding 1
        // yields an int, and the braced list must have a single element type.
        for (uint16_t row : {kObjectsLvPropMapRow, uint16_t(kObjectsLvPropMapRow + 1)})
            systemMaps_[row] = UsageMapRow(store_, properties_.pages());
        for (uint16_t row : {kQueriesExpressionMapRow, uint16_t(kQueriesExpressionMapRow + 1)})
            systemMaps_[row] = UsageMapRow(store_, expressions_.pages());
        DataPages page(store_, 0, kSystemMapPage);
        // Each slot is written, with an empty map where nothing was recorded. Skipping one would
        // shift the row numbers that pointers to later maps rely on.
        for (Bytes& row : systemMaps_)
            page.Add(row.empty() ? emptyMap_ : row);
    }

    const Description& d_;
    PageStore store_;
    std::vector<TablePlan> plans_;
    LongValues properties_;  // MSysObjects.LvProp
    LongValues expressions_; // MSysQueries.Expression
    // Indexed by row number on kSystemMapPage; an empty element means no map was recorded.
    std::vector<Bytes> systemMaps_;
    Bytes emptyMap_;
    std::vector<int32_t> newObjects_; // Ids that get access-control entries
    std::vector<int32_t> queryIds_;
};

} // namespace

PageStore BuildDatabase(const Description& d) {
    return DatabaseBuilder(d).Build();
}

void WriteDatabaseFile(const Description& description, const std::filesystem::path& path) {
    // Runs before the temporary file exists, so an error while building leaves nothing to clean
    // up.
    PageStore store = BuildDatabase(description);
    std::string temp = path.string() + ".XXXXXX";
    // mkstemp fills in the X characters in place and creates the file. It lies in the target's
    // directory, so the rename stays within one file system. Its private mode is then widened to
    // 0644, whatever the umask.
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw std::runtime_error("Cannot write '" + path.string() + "': " + std::strerror(errno) +
                                 ".");
    ::fchmod(fd, 0644);
    ::close(fd);
    try {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        store.WriteTo(out);
        // An explicit close makes a failed flush show in the stream state before the rename; the
        // destructor would hide it.
        out.close();
        if (!out)
            throw std::runtime_error("Cannot write '" + path.string() + "'.");
        std::filesystem::rename(temp, path);
    } catch (const std::filesystem::filesystem_error& e) {
        std::filesystem::remove(temp);
        throw std::runtime_error("Cannot write '" + path.string() + "': " + e.code().message() +
                                 ".");
    } catch (...) {
        std::filesystem::remove(temp);
        throw;
    }
}

void WriteDatabaseFile(const nlohmann::json& description, const std::filesystem::path& path) {
    WriteDatabaseFile(ParseDescription(description), path);
}

void WriteDatabaseFileFromDescription(const std::filesystem::path& descriptionFile,
                                      const std::filesystem::path& path) {
    std::ifstream in(descriptionFile);
    if (!in)
        throw DescriptionError("Cannot read description '" + descriptionFile.string() + "'.");
    // Read and syntax errors already name the file and are thrown outside the second try block, so
    // they do not get the file name twice. A DescriptionError from the content gets it as a
    // prefix; errors about the output file pass through unchanged.
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(in);
    } catch (const nlohmann::json::parse_error& e) {
        throw DescriptionError("Description '" + descriptionFile.string() +
                               "' is not valid JSON: " + e.what());
    }
    try {
        WriteDatabaseFile(json, path);
    } catch (const DescriptionError& e) {
        throw DescriptionError(descriptionFile.string() + ": " + e.what());
    }
}

} // namespace jetwrite
