/*
 * Opens an Access database file and answers questions about its tables, stored queries and
 * relationships by scanning its system tables. The constructor works in a fixed order: header,
 * identity, password, page access, then one scan of MSysObjects that fills the catalogue in which
 * the other methods look up names. A table's definition is read from its pages on each request,
 * while query rows and complex column types are loaded on first use and kept until Close. The
 * pages of an encrypted file are first written decrypted to an image, and file_ then reads that.
 * Damage found on the way becomes an EngineError naming the file.
 */
#include "jet/reader/mdb_database.h"

#include "jet/model/system_object.h"

#include "jet/reader/catalog.h"
#include "jet/reader/dao_mapping.h"
#include "jet/reader/decrypted_image.h"
#include "jet/reader/format.h"
#include "jet/reader/header.h"
#include "jet/reader/libmdb_file.h"
#include "jet/reader/long_value.h"
#include "jet/reader/props.h"
#include "jet/reader/tdef.h"
#include "jet/reader/visited_set.h"

#include "jet/reader/querysql/query_sql.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <glib.h>
#include <set>
#include <system_error>
#include <unistd.h>

namespace jet {

namespace fmt = format;
namespace fs = std::filesystem;

namespace {

// Definitions and long values larger than this are damage, not data.
constexpr std::size_t kMaxDefinitionPages = 2048;
// ReadTableDefinition frees definition_ before the next table when its capacity has grown past
// this; up to it the storage is reused. That is room for 64 pages of 4 KiB.
constexpr std::size_t kKeptDefinitionBytes = 256 * 1024;
// The limit given to each ReadLongValue call here. A value above it comes back as nullopt, which
// is damage for properties but only a missing text for links and query expressions.
constexpr std::size_t kMaxLongValue = 16 * 1024 * 1024;
// Depth starts at 0 and grows by one with each linked file, so a database at depth 4 still opens
// but refuses to follow its own links. This also ends a ring of files that link to each other.
constexpr int kMaxLinkDepth = 4;

// Reads a little-endian column value of 1, 2 or 4 bytes. One byte is unsigned and the wider ones
// are signed, so FF gives 255 but FF FF gives -1. Any other size, an empty value included, gives
// 0; callers that must tell a missing value from a zero test the size first.
int64_t Integer(ByteView value) {
    const uint8_t* b = value.data();
    switch (value.size()) {
    case 1:
        return b[0];
    case 2:
        return static_cast<int16_t>(b[0] | b[1] << 8);
    case 4:
        // Each byte is widened to unsigned before the shift, because a top byte of 0x80 or more
        // shifted by 24 would not fit an int.
        return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                    static_cast<uint32_t>(b[2]) << 16 |
                                    static_cast<uint32_t>(b[3]) << 24);
    default:
        return 0;
    }
}

// Whether a long-value field holds its data in the row, right after its 12 bytes (what
// ReadLongValue then returns as it is).
bool InlineLongValue(ByteView field) {
    // The size is tested first so that byte 3 exists when it is read. Callers can then cut off the
    // first 12 bytes without another check.
    return field.size() >= 12 && (field.data()[3] & 0x80) != 0;
}

// The first bytes of the file and what the file system says of it, both from one
// descriptor.
Bytes ReadFileStart(const std::string& path, std::size_t length, FileStat& stat) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The size and the bytes must describe the same file, even if another one is renamed over the
    // path between the two reads.
    std::optional<FileStat> found = fd >= 0 ? FileStat::OfDescriptor(fd) : std::nullopt;
    if (!found) {
        if (fd >= 0)
            ::close(fd);
        throw EngineError("Couldn't open file '" + path + "'.");
    }
    stat = *found;
    // A file shorter than the wanted length gives a shorter buffer, not an error; CheckHeader
    // judges it.
    Bytes bytes(std::min<uint64_t>(length, stat.size));
    std::size_t done = 0;
    // One pread may return less than asked, so reading goes on from `done`. An interrupted call is
    // repeated; an error, or an end of file because the file shrank after the stat, leaves the
    // count short, and that is thrown only once the descriptor is closed.
    while (done < bytes.size()) {
        ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done != bytes.size())
        throw EngineError("Couldn't open file '" + path + "'.");
    return bytes;
}

// The SHA-256 of the bytes, in hex.
std::string Sha256Hex(const uint8_t* data, std::size_t length) {
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, data, length);
    std::string text(hex);
    // GLib allocated the string, so it goes back to GLib's own free after the copy.
    g_free(hex);
    return text;
}

// The parts KEY=value of a connect string, in order, keys folded to lower case.
std::vector<std::pair<std::string, std::string>> ConnectParts(const std::string& connect) {
    std::vector<std::pair<std::string, std::string>> parts;
    std::size_t at = 0;
    while (at <= connect.size()) {
        std::size_t end = connect.find(';', at);
        std::string part =
            connect.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Splitting at the first '=' keeps later ones in the value: "ODBC;DSN=Sales;PWD=a=b" gives
        // ("dsn", "Sales") and ("pwd", "a=b"), and "ODBC" is dropped because it has no '='.
        std::size_t eq = part.find('=');
        if (eq != std::string::npos)
            parts.emplace_back(CatalogNameKey(part.substr(0, eq)), part.substr(eq + 1));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return parts;
}

// The value of KEY=value in a connect string, without regard to case.
std::string ConnectValue(const std::string& connect, const std::string& key) {
    // The first part with the key wins when it occurs twice. A missing key and an empty value both
    // give an empty string; ConnectHas tells them apart.
    for (const auto& [name, value] : ConnectParts(connect))
        if (name == CatalogNameKey(key))
            return value;
    return {};
}

// Whether a connect string has KEY=..., without regard to case.
bool ConnectHas(const std::string& connect, const std::string& key) {
    for (const auto& [name, value] : ConnectParts(connect))
        if (name == CatalogNameKey(key))
            return true;
    return false;
}

} // namespace

// Each failure throws, so an object that exists has file_ and catalog_ set until Close, and the
// methods need to test them only for that case.
MdbDatabase::MdbDatabase(const std::string& path, int linkDepth,
                         const std::optional<std::string>& password,
                         const std::optional<FileIdentity>& verifiedAs)
    : path_(path), linkDepth_(linkDepth) {
    std::error_code error;
    auto status = fs::status(path, error);
    if (error || !fs::exists(status))
        throw EngineError("Couldn't find file '" + path + "'.");
    // Checked before the open, since opening a FIFO for reading could block. A symbolic link to a
    // regular file passes, because status follows links.
    if (!fs::is_regular_file(status))
        throw EngineError("Couldn't open file '" + path + "'.");

    Bytes start = ReadFileStart(path, 3 * fmt::kJet4PageSize, identity_.stat);
    // The size comes from the stat, as `start` holds at most the first three pages.
    const uint64_t fileSize = identity_.stat.size;
    switch (CheckHeader(ByteView(start), fileSize)) {
    case HeaderProblem::None:
        break;
    case HeaderProblem::TooShort:
        // A file that is too short but carries a known signature is reported as a cut-off
        // database, not as an unknown format. The size test makes sure the signature bytes are
        // there to be compared.
        if (start.size() >= fmt::kHeaderSignatureOffset + fmt::kJetSignature.size()) {
            auto signature = ByteView(start).sub(fmt::kHeaderSignatureOffset, 16)->chars();
            if (signature == fmt::kJetSignature || signature == fmt::kAceSignature)
                Damaged("the file ends before its catalogue");
        }
        throw EngineError("Unrecognized database format '" + path + "'.");
    case HeaderProblem::NotJet:
        // An ACE signature and version on a header that otherwise fails the check is reported as
        // encryption, so the user is not told that the format is unknown.
        if (start.size() > fmt::kHeaderVersionOffset && start[fmt::kHeaderVersionOffset] >= 2 &&
            ByteView(start).sub(fmt::kHeaderSignatureOffset, 16)->chars() == fmt::kAceSignature)
            throw EngineError("The database '" + path + "' is encrypted and cannot be read.");
        throw EngineError("Unrecognized database format '" + path + "'.");
    }
    HeaderInfo header = DecodeHeader(ByteView(start));
    // The digest covers the first page only; a change further on shows through the stat part of
    // the identity. It must be set before the comparison with verifiedAs.
    identity_.headerDigest =
        Sha256Hex(start.data(), std::min<std::size_t>(start.size(), header.pageSize));
    // This comes before the password tests, so that a replaced file is reported as changed and not
    // as having a wrong password.
    if (verifiedAs && *verifiedAs != identity_)
        throw FileChangedError(path, false);
    // ACE files never use Jet's page encoding; a key there marks Office encryption. Its
    // password cannot be taken as verified: the pages are read with it.
    encrypted_ = header.version >= 2 && header.databaseKey != 0;
    if (encrypted_) {
        // Only a missing password stops here; an empty one is tried like any other.
        if (!password)
            throw PasswordError();
        image_ = Decrypt(ByteView(start.data(), header.pageSize), header, *password);
    } else if (!header.password.empty() && !verifiedAs && password != header.password) {
        // A missing password compares unequal to the stored one, so it ends here just as a wrong
        // one does.
        throw PasswordError();
    }
    collatingOrder_ = header.sortOrder;

    file_ = MdbFile::Open(image_ ? image_->path() : path);
    if (!file_)
        throw EngineError("Couldn't open file '" + path + "'.");
    // libmdb opens the path again: it must have found the file whose header was checked.
    // (An encrypted file's pages come from the decrypted image instead.)
    if (!image_) {
        // Only device and inode are compared, as they tell which file was opened. A stat that
        // fails counts as a changed file too.
        std::optional<FileStat> opened = file_->Stat();
        if (!opened || opened->device != identity_.stat.device ||
            opened->inode != identity_.stat.inode)
            throw FileChangedError(path, false);
    }

    std::deque<CatalogEntry> entries;
    bool read = file_->ScanRows(
        fmt::kCatalogPage, "MSysObjects",
        {"Id", "ParentId", "Name", "Type", "Flags", "LvProp", "Database", "Connect", "ForeignName"},
        [&](const std::vector<ByteView>& row) {
            // The views in `row` follow the order of the column names above: row[0] is Id, row[8]
            // is ForeignName.
            CatalogEntry& entry = entries.emplace_back();
            entry.id = static_cast<int32_t>(Integer(row[0]));
            entry.parentId = static_cast<int32_t>(Integer(row[1]));
            entry.name = file_->DecodeText(row[2]);
            entry.type = static_cast<int32_t>(Integer(row[3]));
            entry.flags = static_cast<uint32_t>(Integer(row[4]));
            // The field is copied as it is and its long value is resolved only in Properties or
            // ReadLocalTable, so the scan does not follow its pointers.
            entry.lvPropField.assign(row[5].data(), row[5].data() + row[5].size());
            // A long value that cannot be read becomes an empty text, so one bad link does not
            // keep the whole database from opening.
            auto memo = [&](ByteView value) {
                auto text = ReadLongValue(
                    value, [&](uint32_t page) { return file_->PageView(page); }, file_->jet3(),
                    kMaxLongValue);
                return text ? file_->DecodeText(ByteView(*text)) : std::string();
            };
            if (entry.type == fmt::kObjectTypeLinkedTable ||
                entry.type == fmt::kObjectTypeOdbcLink) {
                // Database and Connect are long values and go through memo; ForeignName is plain
                // text in the row.
                entry.link = std::make_shared<const CatalogLink>(
                    CatalogLink{memo(row[6]), memo(row[7]), file_->DecodeText(row[8])});
            }
            if (entry.type == fmt::kObjectTypeDatabase && entry.name == "MSysDb")
                databasePropField_ = entry.lvPropField;
        });
    if (!read) {
        // Without a key in the header nothing was decrypted, so an unreadable catalogue in a file
        // of this version is taken for encryption. After a decryption the same failure means
        // damage.
        if (header.version >= 2 && !encrypted_)
            throw EngineError("The database '" + path + "' is encrypted and cannot be read.");
        Damaged("its catalogue cannot be read");
    }
    catalog_ = std::make_unique<Catalog>(std::move(entries));
    // Without this test such a file would look like a database that merely has no tables.
    if (!catalog_->hasTablesContainer())
        Damaged("its catalogue has no list of tables");
}

// Defined here and not in the header, where MdbFile, Catalog and DecryptedImage are only declared
// and unique_ptr could not delete them.
MdbDatabase::~MdbDatabase() = default;

std::unique_ptr<DecryptedImage> MdbDatabase::Decrypt(ByteView page0, const HeaderInfo& header,
                                                     const std::string& password) const {
    std::unique_ptr<PageDecryptor> decryptor;
    try {
        decryptor = OpenOfficeEncryption(page0, header.databaseKey, password);
    } catch (const CryptoError& error) {
        // The crypto code does not know the file's path, so its errors are turned into engine
        // errors that name it. Each case ends in a throw.
        switch (error.kind()) {
        case CryptoError::Kind::WrongPassword:
            throw PasswordError();
        case CryptoError::Kind::Unsupported:
            throw EngineError("The database '" + path_ +
                              "' is encrypted in a way that cannot be read: " + error.what() + ".");
        case CryptoError::Kind::Damaged:
            Damaged(error.what());
        }
    }
    // The decryptor is destroyed when this returns, so the image can use it only while it is being
    // built.
    return std::make_unique<DecryptedImage>(path_, *decryptor, header.pageSize, header.databaseKey);
}

// Being [[noreturn]], it lets callers use an optional right after the test that leads here.
void MdbDatabase::Damaged(const std::string& what) const {
    throw EngineError("The database '" + path_ + "' is damaged: " + what + ".");
}

void MdbDatabase::Close() {
    // file_ goes before image_, which it reads from. The caches are emptied with them, and later
    // calls find null pointers and throw. Path, identity and collating order stay readable, and a
    // second call finds nothing left to do.
    catalog_.reset();
    file_.reset();
    image_.reset();
    queryRows_.clear();
    queryIndex_.clear();
    queriesLoaded_ = false;
    complexTypes_.reset();
}

std::vector<Property> MdbDatabase::Properties() {
    if (!file_)
        throw EngineError("Object invalid or no longer set.");
    // The blob has to live until StoredProperties has run, because the parsed set refers to its
    // bytes.
    auto blob = ReadLongValue(
        ByteView(databasePropField_), [this](uint32_t page) { return file_->PageView(page); },
        file_->jet3(), kMaxLongValue);
    TextDecoder decode = [this](ByteView bytes) { return file_->DecodeText(bytes); };
    std::optional<PropertySet> props =
        blob ? ParsePropertySet(ByteView(*blob), decode) : std::nullopt;
    if (!props)
        Damaged("the properties of the database cannot be read");
    const StoredBlock* own = props->Find("");
    // A set without the wanted block is not damage; the list is then empty.
    return own ? StoredProperties(*props, *own, decode) : std::vector<Property>();
}

std::vector<TableListingRow> MdbDatabase::ListTables() {
    if (!catalog_)
        throw EngineError("Object invalid or no longer set.");
    std::vector<TableListingRow> rows;
    rows.reserve(catalog_->tables().size());
    for (const CatalogEntry* entry : catalog_->tables()) {
        int16_t type = entry->type == fmt::kObjectTypeQuery ? kTableTypeQuery : kTableTypeTable;
        // Only the presence of the key counts, so "PWD=" with no value is reported as a saved
        // password too. The type is tested first, so connect() is asked only of ODBC links.
        bool savesPassword =
            entry->type == fmt::kObjectTypeOdbcLink && ConnectHas(entry->connect(), "PWD");
        rows.push_back(
            {entry->name, type, ListingAttributes(entry->type, entry->flags, savesPassword)});
    }
    return rows;
}

// The reference points into the catalogue and ends with Close.
const CatalogEntry& MdbDatabase::Find(const std::string& name) const {
    if (!catalog_)
        throw EngineError("Object invalid or no longer set.");
    const CatalogEntry* entry = catalog_->FindTable(name);
    if (!entry)
        throw EngineError("Item not found in this collection.");
    return *entry;
}

TableDef MdbDatabase::TableDefs(const std::string& name) {
    const CatalogEntry& entry = Find(name);
    switch (entry.type) {
    // Queries share the catalogue with tables, so the name is found, but it gets the same error as
    // an unknown name.
    case fmt::kObjectTypeQuery:
        throw EngineError("Item not found in this collection.");
    case fmt::kObjectTypeLinkedTable:
        return ReadLinkedTable(entry);
    case fmt::kObjectTypeOdbcLink: {
        // Access may keep the remote table's definition in the file, as for a local table;
        // the object's Id is then the number of its definition's page, as a table's is.
        if (entry.id > 0 && static_cast<uint32_t>(entry.id) <= fmt::kObjectIdPageMask)
            if (auto page = file_->PageView(entry.definitionPage());
                page && page->data()[0] == fmt::kPageTableDefinition)
                return ReadLocalTable(entry);
        // The connect string can hold a password, so only the data source's name is shown.
        std::string dsn = ConnectValue(entry.connect(), "DSN");
        throw EngineError("The table '" + entry.name + "' is linked to " +
                          (dsn.empty() ? std::string("an ODBC data source")
                                       : "the ODBC data source '" + dsn + "'") +
                          "; its definition cannot be read.");
    }
    default:
        return ReadLocalTable(entry);
    }
}

bool MdbDatabase::ReadTableDefinition(uint32_t firstPage) {
    Bytes& buffer = definition_;
    // A huge (damaged) definition's storage is not kept for the next table.
    if (buffer.capacity() > kKeptDefinitionBytes)
        Bytes().swap(buffer);
    // Clearing keeps the capacity, which is the reason definition_ is a member.
    buffer.clear();
    VisitedSet visited;
    for (uint32_t page = firstPage; page != 0;) {
        // A page seen before means the chain runs in a circle. The page is inserted before the
        // count is tested, so 2048 pages pass and the next one fails.
        if (!visited.Insert(page) || visited.size() > kMaxDefinitionPages)
            return false;
        auto view = file_->PageView(page);
        if (!view || view->data()[0] != fmt::kPageTableDefinition)
            return false;
        // The first page is copied whole and later ones without their page header, so the
        // definition runs on unbroken and offsets within the first page stay valid in the buffer.
        // The buffer is empty only before the first page.
        std::size_t from = buffer.empty() ? 0 : fmt::kTdefContinuationData;
        buffer.insert(buffer.end(), view->data() + from, view->data() + view->size());
        // The next page number is taken before PageView is called again, since that call ends the
        // view. Zero ends the chain.
        page = *view->u32(fmt::kTdefNextPageOffset);
    }
    return true;
}

TableDef MdbDatabase::ReadLocalTable(const CatalogEntry& entry) {
    const std::string& name = entry.name;
    if (!ReadTableDefinition(entry.definitionPage()))
        Damaged("the definition of table '" + name + "' cannot be read");
    TextDecoder decode = [this](ByteView bytes) { return file_->DecodeText(bytes); };
    const fmt::TdefLayout& layout = file_->jet3() ? fmt::kJet3Tdef : fmt::kJet4Tdef;
    // This reads definition_, which the next ReadTableDefinition overwrites.
    auto raw = ParseTableDef(ByteView(definition_), layout, decode);
    if (!raw)
        Damaged("the definition of table '" + name + "' cannot be read");

    auto blob = ReadLongValue(
        ByteView(entry.lvPropField), [this](uint32_t page) { return file_->PageView(page); },
        file_->jet3(), kMaxLongValue);
    // The parsed properties point into the blob.
    std::optional<PropertySet> props =
        blob ? ParsePropertySet(ByteView(*blob), decode) : std::nullopt;
    if (!props)
        Damaged("the properties of table '" + name + "' cannot be read");
    try {
        // MSysComplexColumns is scanned only when some column needs it; other tables are built
        // with an empty map.
        bool complex = std::any_of(raw->columns.begin(), raw->columns.end(),
                                   [](const RawColumn& c) { return c.type == fmt::kColComplex; });
        return BuildTableDef(name, *raw, *props, file_->jet3(), decode,
                             complex ? ComplexColumnTypes() : ComplexTypes());
    } catch (const DamageError& damage) {
        // The builder's error carries only the reason; Damaged adds the path.
        Damaged(damage.what());
    }
}

TableDef MdbDatabase::ReadLinkedTable(const CatalogEntry& entry) {
    std::string stored = entry.database();
    std::string prefix = "The table '" + entry.name + "' is linked to '" + stored + "'";
    if (linkDepth_ >= kMaxLinkDepth)
        throw EngineError(prefix + ", which links further than can be followed.");
    // The stored path, else the file of that name beside this database.
    std::string fileName = stored.substr(stored.find_last_of("\\/") + 1);
    // With "D:\data\parts.mdb" stored in /srv/main.mdb, the second candidate is /srv/parts.mdb. A
    // stored name without a separator is used whole, since npos + 1 is 0.
    std::vector<fs::path> candidates{fs::path(stored), fs::path(path_).parent_path() / fileName};
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        // The file name is empty when the stored path is empty or ends in a separator, and then
        // neither candidate is tried. With the error code, a path that cannot be examined counts
        // as absent instead of throwing.
        if (fileName.empty() || !fs::is_regular_file(candidate, error))
            continue;
        try {
            // The first candidate that exists decides: if it fails, the other is not tried. It is
            // opened without a password and closed when this block ends.
            MdbDatabase linked(candidate.string(), linkDepth_ + 1);
            // An empty foreign name means the table has the same name in both files. The call may
            // itself follow a link, one level deeper.
            TableDef table =
                linked.TableDefs(entry.foreignName().empty() ? entry.name : entry.foreignName());
            // Callers asked for the link, so the result carries its name and not the remote
            // table's.
            table.name = entry.name;
            return table;
        } catch (const EngineError& error) {
            // Each level puts its own link in front, so a failure deep in a chain shows the whole
            // way to it.
            throw EngineError(prefix + ": " + error.what());
        }
    }
    throw EngineError(prefix + ", which cannot be found.");
}

const ComplexTypes& MdbDatabase::ComplexColumnTypes() {
    if (complexTypes_)
        return *complexTypes_;
    // Filled as a local first, so that a throw leaves complexTypes_ unset and the next call tries
    // again.
    ComplexTypes types;
    // MSysComplexColumns names, for each complex column id, the MSysObjects row of the
    // table that holds the type of its values.
    if (const CatalogEntry* system = catalog_->FindTable("MSysComplexColumns")) {
        std::map<int32_t, const CatalogEntry*> byId;
        for (const CatalogEntry* entry : catalog_->tables())
            byId.emplace(entry->id, entry);
        bool read = file_->ScanRows(
            system->definitionPage(), "MSysComplexColumns", {"ComplexID", "ComplexTypeObjectID"},
            [&](const std::vector<ByteView>& row) {
                // Integer would turn a missing id into 0, so such rows are skipped before it is
                // asked.
                if (row[0].size() != 4 || row[1].size() != 4)
                    return;
                // The type follows from the name of the object the id points to; an id with no
                // catalogue entry is passed over.
                auto type = byId.find(static_cast<int32_t>(Integer(row[1])));
                if (type != byId.end())
                    types[static_cast<uint32_t>(Integer(row[0]))] =
                        ComplexFieldType(type->second->name);
            });
        if (!read)
            Damaged("its table of multi-valued columns cannot be read");
    }
    // A database without MSysComplexColumns stores an empty map, so it is not searched again.
    complexTypes_ = std::move(types);
    return *complexTypes_;
}

std::vector<QueryRow> MdbDatabase::QueryRows(int32_t objectId) {
    if (!queriesLoaded_)
        LoadQueryRows();
    // queryIndex_ is sorted by object id. With (5,0), (5,2), (9,1), id 5 gives rows 0 and 2 in
    // that order; id 7 lands on the 9 and gives an empty list.
    auto first = std::lower_bound(
        queryIndex_.begin(), queryIndex_.end(), objectId,
        [](const std::pair<int32_t, uint32_t>& row, int32_t id) { return row.first < id; });
    std::vector<QueryRow> rows;
    for (auto it = first; it != queryIndex_.end() && it->first == objectId; ++it)
        rows.push_back(queryRows_[it->second]);
    return rows;
}

void MdbDatabase::LoadQueryRows() {
    const CatalogEntry* system = nullptr;
    // MSysQueries is a child of the "Tables" container like every table.
    if (catalog_)
        system = catalog_->FindTable("MSysQueries");
    if (!system)
        Damaged("it has no table of stored queries");
    auto readPage = [this](uint32_t page) { return file_->PageView(page); };
    // An empty column becomes nullopt, which keeps "no value" apart from a text.
    auto text = [&](ByteView value) -> std::optional<std::string> {
        if (value.size() == 0)
            return std::nullopt;
        return file_->DecodeText(value);
    };
    // A load that failed midway may have left rows behind.
    queryRows_.clear();
    queryIndex_.clear();
    bool read = file_->ScanRows(
        system->definitionPage(), "MSysQueries",
        {"ObjectId", "Attribute", "Flag", "Name1", "Name2", "Expression", "Order", "LvExtra"},
        [&](const std::vector<ByteView>& row) {
            // The size before Add is the position that Add fills, so the index entry has to be
            // made first.
            queryIndex_.emplace_back(static_cast<int32_t>(Integer(row[0])),
                                     static_cast<uint32_t>(queryRows_.size()));
            // The reference stays good while the row is filled, because a store block never grows
            // past its reserved space.
            QueryRow& query = queryRows_.Add();
            query.attribute = static_cast<int>(Integer(row[1]));
            query.flag = static_cast<int>(Integer(row[2]));
            query.name1 = text(row[3]);
            query.name2 = text(row[4]);
            // Inline text is decoded straight from the row, without the copy ReadLongValue would
            // make.
            if (InlineLongValue(row[5])) {
                query.expression = file_->DecodeText(*row[5].sub(12, row[5].size() - 12));
            } else if (row[5].size() != 0) {
                // An expression that cannot be read is left unset; the query and the rest of the
                // load go on.
                auto memo = ReadLongValue(row[5], readPage, file_->jet3(), kMaxLongValue);
                if (memo)
                    query.expression = file_->DecodeText(ByteView(*memo));
            }
            // The sequence number is stored big-endian.
            if (row[6].size() == 4) {
                // 00 00 01 02 gives 258. The bytes are joined unsigned before widening, so a set
                // top bit does not make the order negative.
                const uint8_t* b = row[6].data();
                query.order = static_cast<int64_t>(static_cast<uint32_t>(b[0]) << 24 |
                                                   static_cast<uint32_t>(b[1]) << 16 |
                                                   static_cast<uint32_t>(b[2]) << 8 | b[3]);
            }
            // Jet 4 and later: the stored size of a Text parameter (Jet 3 has no column).
            if (row[7].size() == 4)
                query.extra = static_cast<int32_t>(Integer(row[7]));
        });
    if (!read)
        Damaged("its table of stored queries cannot be read");
    // By query, each query's rows in scan order.
    std::stable_sort(queryIndex_.begin(), queryIndex_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Set last, so a load that threw is repeated by the next call.
    queriesLoaded_ = true;
}

QueryDef MdbDatabase::OpenQueryDef(const std::string& name) {
    return ReadQuery(name, true);
}

QueryDef MdbDatabase::QueryText(const std::string& name) {
    return ReadQuery(name, false);
}

QueryDef MdbDatabase::ReadQuery(const std::string& name, bool withRows) {
    const CatalogEntry& entry = Find(name);
    if (entry.type != fmt::kObjectTypeQuery)
        throw EngineError("Item not found in this collection.");
    std::vector<QueryRow> rows = QueryRows(entry.id);
    QueryDef query;
    query.name = entry.name;
    query.type = QueryTypeCode(rows);
    if (withRows)
        query.rows = rows;
    // The rows are moved away here, so the type and the optional copy have to be taken before.
    query.sql = BuildQuerySql(entry.name, std::move(rows));
    return query;
}

std::vector<Relationship> MdbDatabase::Relationships() {
    if (!catalog_)
        throw EngineError("Object invalid or no longer set.");
    const CatalogEntry* system = catalog_->FindTable("MSysRelationships");
    // No such table means no relationships, whereas LoadQueryRows treats a missing MSysQueries as
    // damage.
    if (!system)
        return {};
    // One row of the table: a column, the column it refers to, and its place within the
    // relationship.
    struct Pair {
        int64_t position;
        std::string field;
        std::string referencedField;
    };
    std::map<std::string, std::pair<Relationship, std::vector<Pair>>> byName;
    bool read =
        file_->ScanRows(system->definitionPage(), "MSysRelationships",
                        {"szRelationship", "szObject", "szReferencedObject", "grbit", "icolumn",
                         "szColumn", "szReferencedColumn"},
                        [&](const std::vector<ByteView>& row) {
                            auto text = [&](ByteView value) { return file_->DecodeText(value); };
                            std::string name = text(row[0]);
                            // A relationship on several columns has one row for each. The folded
                            // name joins them even if their case differs, and the fields set below
                            // are those of the last row read.
                            auto& [relationship, pairs] = byName[CatalogNameKey(name)];
                            relationship.name = name;
                            relationship.table = text(row[1]);
                            relationship.referencedTable = text(row[2]);
                            relationship.attributes = static_cast<int32_t>(Integer(row[3]));
                            pairs.push_back({Integer(row[4]), text(row[5]), text(row[6])});
                        });
    if (!read)
        Damaged("its table of relationships cannot be read");
    // A name missing from the catalogue is refused just like a system table, so a relationship is
    // listed only when both its ends are user tables.
    auto isUserTable = [&](const std::string& name) {
        const CatalogEntry* entry = catalog_->FindTable(name);
        return entry && (entry->flags & kSystemObjectMask) == 0;
    };
    std::vector<Relationship> relationships;
    for (auto& [key, entry] : byName) {
        auto& [relationship, pairs] = entry;
        if (!isUserTable(relationship.table) || !isUserTable(relationship.referencedTable))
            continue;
        // Rows may come in any order; columns at positions 1, 0 are put back as 0, 1, and equal
        // positions keep scan order.
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const Pair& a, const Pair& b) { return a.position < b.position; });
        for (Pair& pair : pairs) {
            // Both lists grow together, so the same index in each names one pair of columns.
            relationship.fields.push_back(std::move(pair.field));
            relationship.referencedFields.push_back(std::move(pair.referencedField));
        }
        relationships.push_back(std::move(relationship));
    }
    // The map is ordered by folded key, which need not be the catalogue's own order of names.
    std::stable_sort(relationships.begin(), relationships.end(),
                     [](const Relationship& a, const Relationship& b) {
                         return CatalogNameLess(a.name, b.name);
                     });
    return relationships;
}

} // namespace jet
