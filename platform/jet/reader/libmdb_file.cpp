#include "jet/reader/libmdb_file.h"

#include "jet/reader/mdb.h"
#include "jet/reader/unicode_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace jet {

namespace {

// libmdb writes its diagnostics to standard error; they are not for the user. While a
// guard lives, file descriptor 2 points at /dev/null.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(2);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            dup2(null, 2);
        if (null >= 0)
            close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

} // namespace

struct MdbFile::Handle {
    MdbHandle* mdb = nullptr;
    uint64_t fileSize = 0;
    ~Handle() {
        if (mdb) {
            QuietStderr quiet;
            mdb_close(mdb);
        }
    }
};

MdbFile::MdbFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
MdbFile::~MdbFile() = default;

std::unique_ptr<MdbFile> MdbFile::Open(const std::string& path) {
    QuietStderr quiet;
    // Text always arrives as UTF-8, whatever the environment asks libmdb for.
    unsetenv("MDBICONV");
    auto handle = std::make_unique<Handle>();
    handle->mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!handle->mdb)
        return nullptr;
    off_t end = 0;
    if (handle->mdb->f && handle->mdb->f->stream) {
        FILE* stream = handle->mdb->f->stream;
        off_t here = ftello(stream);
        fseeko(stream, 0, SEEK_END);
        end = ftello(stream);
        fseeko(stream, here, SEEK_SET);
    }
    handle->fileSize = end > 0 ? static_cast<uint64_t>(end) : 0;
    return std::unique_ptr<MdbFile>(new MdbFile(std::move(handle)));
}

std::optional<FileStat> MdbFile::Stat() const {
    if (!handle_->mdb->f || !handle_->mdb->f->stream)
        return std::nullopt;
    return FileStat::OfDescriptor(fileno(handle_->mdb->f->stream));
}

bool MdbFile::jet3() const {
    return handle_->mdb->f->jet_version == MDB_VER_JET3;
}

std::size_t MdbFile::pageSize() const {
    return handle_->mdb->fmt->pg_size;
}

uint64_t MdbFile::pageCount() const {
    return handle_->fileSize / pageSize();
}

std::optional<Bytes> MdbFile::ReadPage(uint32_t page) {
    if (page == 0 || page >= pageCount())
        return std::nullopt;
    MdbHandle* mdb = handle_->mdb;
    // The page lies inside the file, so libmdb has nothing to complain about here.
    if (mdb_read_alt_pg(mdb, page) != static_cast<ssize_t>(pageSize()))
        return std::nullopt;
    return Bytes(mdb->alt_pg_buf, mdb->alt_pg_buf + pageSize());
}

std::string MdbFile::DecodeText(ByteView bytes) {
    if (bytes.size() == 0)
        return {};
    // Jet 4 text is decoded here: libmdb's UCS-2 conversion turns each half of a
    // surrogate pair into '?'.
    if (!jet3())
        return Utf16ToUtf8(DecodeJet4Units(bytes));
    std::vector<char> out(bytes.size() * 3 + 16);
    int length = mdb_unicode2ascii(handle_->mdb, reinterpret_cast<const char*>(bytes.data()),
                                   bytes.size(), out.data(), out.size());
    if (length < 0)
        return {};
    return std::string(out.data(), std::min<std::size_t>(length, out.size()));
}

bool MdbFile::ScanRows(uint32_t tdefPage, const std::string& tableName,
                       const std::vector<std::string>& columns,
                       const std::function<void(std::vector<RawValue>&)>& onRow) {
    MdbHandle* mdb = handle_->mdb;
    QuietStderr quiet;
    MdbCatalogEntry entry{};
    entry.mdb = mdb;
    std::snprintf(entry.object_name, sizeof entry.object_name, "%s", tableName.c_str());
    entry.object_type = MDB_TABLE;
    entry.table_pg = tdefPage;

    MdbTableDef* table = mdb_read_table(&entry);
    if (!table)
        return false;
    struct TableGuard {
        MdbTableDef* table;
        ~TableGuard() { mdb_free_tabledef(table); }
    } guard{table};
    if (!mdb_read_columns(table))
        return false;

    // Bind by length only: libmdb then records where each value lies in the page buffer
    // without converting it. Boolean columns would need a text buffer and are never asked for.
    std::vector<MdbColumn*> bound(columns.size(), nullptr);
    std::vector<int> lengths(columns.size(), 0);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (unsigned c = 0; c < table->num_cols; ++c) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
            if (g_ascii_strcasecmp(column->name, columns[i].c_str()) == 0 &&
                column->col_type != MDB_BOOL) {
                column->len_ptr = &lengths[i];
                bound[i] = column;
                break;
            }
        }
    }

    mdb_rewind_table(table);
    std::vector<RawValue> values(columns.size());
    while (mdb_fetch_row(table)) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            values[i].bytes.clear();
            MdbColumn* column = bound[i];
            if (!column)
                continue;
            values[i].type = column->col_type;
            std::size_t start = column->cur_value_start;
            std::size_t length = column->cur_value_len;
            if (length == 0 || start > pageSize() || length > pageSize() - start)
                continue;
            values[i].bytes.assign(mdb->pg_buf + start, mdb->pg_buf + start + length);
        }
        onRow(values);
    }
    return true;
}

} // namespace jet
