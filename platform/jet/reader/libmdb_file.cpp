#include "jet/reader/libmdb_file.h"

#include "jet/reader/format.h"
#include "jet/reader/header.h"
#include "jet/reader/mdb.h"
#include "jet/reader/row_scan.h"
#include "jet/reader/unicode_text.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace jet {

namespace fmt = format;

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

// Pages read on our own, each with one pread into a small cache indexed by page number:
// the definitions and long values of neighbouring tables often share a page. A small file
// without page encoding is mapped instead, and its pages are read where they lie: a reader
// then costs no copy and no fresh page of memory per page read. (A file cut short under a
// mapping ends the process that reads it: a host, whose object alone fails.)
class PageCache {
public:
    static constexpr std::size_t kSlots = 64;

    // Files up to this size are mapped; a mapped page counts in the memory of its reader.
    static constexpr uint64_t kMappedUpTo = uint64_t(16) << 20;

    PageCache(int fd, std::size_t pageSize, uint32_t databaseKey, uint64_t fileSize)
        : fd_(fd), pageSize_(pageSize), databaseKey_(databaseKey), fileSize_(fileSize),
          numbers_(kSlots, kEmpty) {
        if (databaseKey == 0 && fileSize > 0 && fileSize <= kMappedUpTo) {
            void* map = ::mmap(nullptr, fileSize, PROT_READ, MAP_PRIVATE, fd, 0);
            if (map != MAP_FAILED)
                mapped_ = static_cast<const uint8_t*>(map);
        }
    }
    ~PageCache() {
        if (mapped_)
            ::munmap(const_cast<uint8_t*>(mapped_), fileSize_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;

    // As libmdb reads a page: the bytes past a short read are zeros, and pages after the
    // first are RC4-decoded with the database key when the file has one. nullopt when
    // nothing of the page can be read.
    std::optional<ByteView> Read(uint32_t page) {
        const uint64_t start = static_cast<uint64_t>(page) * pageSize_;
        if (mapped_ && start < fileSize_ && fileSize_ - start >= pageSize_)
            return ByteView(mapped_ + start, pageSize_);
        if (!pages_)
            pages_.reset(new uint8_t[kSlots * pageSize_]);
        std::size_t slot = page % kSlots;
        uint8_t* data = pages_.get() + slot * pageSize_;
        if (numbers_[slot] == page)
            return ByteView(data, pageSize_);
        numbers_[slot] = kEmpty;
        std::size_t done = 0;
        const off_t offset = static_cast<off_t>(page) * static_cast<off_t>(pageSize_);
        while (done < pageSize_) {
            ssize_t n = ::pread(fd_, data + done, pageSize_ - done, offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        if (done == 0)
            return std::nullopt;
        std::memset(data + done, 0, pageSize_ - done);
        Decode(page, data);
        numbers_[slot] = page;
        return ByteView(data, pageSize_);
    }

    // The page as libmdb's page reads see it: a page that starts at the very end of the file
    // reads as zeros (decoded like any other); false only when it starts beyond the end.
    bool ReadWhole(uint32_t page, uint64_t fileSize, uint8_t* into) {
        const uint64_t offset = static_cast<uint64_t>(page) * pageSize_;
        if (offset > fileSize)
            return false;
        if (offset < fileSize) {
            auto view = Read(page);
            if (!view)
                return false;
            std::memcpy(into, view->data(), pageSize_);
            return true;
        }
        std::memset(into, 0, pageSize_);
        Decode(page, into);
        return true;
    }

private:
    void Decode(uint32_t page, uint8_t* data) const {
        if (page != 0 && databaseKey_ != 0) {
            uint32_t key = databaseKey_ ^ page;
            uint8_t keyBytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                                   static_cast<uint8_t>(key >> 16),
                                   static_cast<uint8_t>(key >> 24)};
            Rc4(keyBytes, sizeof keyBytes, data, pageSize_);
        }
    }

    static constexpr uint64_t kEmpty = ~uint64_t(0);
    int fd_;
    std::size_t pageSize_;
    uint32_t databaseKey_;
    uint64_t fileSize_;
    const uint8_t* mapped_ = nullptr; // the whole file, when it is mapped
    // Made at the first page read with pread (a mapped file's last partial page, or a file
    // not mapped). Left uninitialised: a slot is filled whole before it is used, and the pages
    // of the slots never used are never touched.
    std::unique_ptr<uint8_t[]> pages_;
    std::vector<uint64_t> numbers_;
};

struct MdbFile::Handle {
    // Jet 3 files only: libmdb decodes their code-page text.
    MdbHandle* mdb = nullptr;
    int fd = -1; // owned by pages once they exist
    bool jet3 = false;
    std::size_t pageSize = 0;
    uint64_t fileSize = 0;
    std::unique_ptr<PageCache> pages;
    std::unique_ptr<RowScanner> scanner;
    ~Handle() {
        if (!pages && fd >= 0)
            ::close(fd);
        if (mdb) {
            QuietStderr quiet;
            mdb_close(mdb);
        }
    }
};

MdbFile::MdbFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
MdbFile::~MdbFile() = default;

std::unique_ptr<MdbFile> MdbFile::Open(const std::string& path) {
    auto handle = std::make_unique<Handle>();
    handle->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::optional<FileStat> stat =
        handle->fd >= 0 ? FileStat::OfDescriptor(handle->fd) : std::nullopt;
    if (!stat)
        return nullptr;
    handle->fileSize = stat->size;
    // The header as libmdb takes it: page 0 must be a header page of a known version; the
    // database key is in its encoded part. A short file reads as zeros past its end.
    std::array<uint8_t, fmt::kHeaderEncryptedOffset + fmt::kJet4HeaderEncryptedLength> head{};
    for (std::size_t done = 0; done < head.size();) {
        ssize_t n =
            ::pread(handle->fd, head.data() + done, head.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return nullptr;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    const uint8_t version = head[fmt::kHeaderVersionOffset];
    if (head[fmt::kHeaderPageTypeOffset] != 0 || version > fmt::kVersionLastAce)
        return nullptr;
    HeaderInfo header = DecodeHeader(ByteView(head.data(), head.size()));
    handle->jet3 = version == fmt::kVersionJet3;
    handle->pageSize = handle->jet3 ? fmt::kJet3PageSize : fmt::kJet4PageSize;
    if (handle->jet3) {
        QuietStderr quiet;
        // Text always arrives as UTF-8, whatever the environment asks libmdb for.
        unsetenv("MDBICONV");
        handle->mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
        if (!handle->mdb)
            return nullptr;
    }
    handle->pages = std::make_unique<PageCache>(handle->fd, handle->pageSize, header.databaseKey,
                                                handle->fileSize);
    auto file = std::unique_ptr<MdbFile>(new MdbFile(std::move(handle)));
    Handle& h = *file->handle_;
    MdbFile* self = file.get();
    h.scanner = std::make_unique<RowScanner>(
        h.jet3,
        [&h](uint32_t page, uint8_t* into) { return h.pages->ReadWhole(page, h.fileSize, into); },
        [self](ByteView stored) { return self->DecodeText(stored); });
    return file;
}

std::optional<FileStat> MdbFile::Stat() const {
    return FileStat::OfDescriptor(handle_->fd);
}

bool MdbFile::jet3() const {
    return handle_->jet3;
}

std::size_t MdbFile::pageSize() const {
    return handle_->pageSize;
}

uint64_t MdbFile::pageCount() const {
    return handle_->fileSize / pageSize();
}

std::optional<ByteView> MdbFile::PageView(uint32_t page) {
    if (page == 0 || page >= pageCount())
        return std::nullopt;
    return handle_->pages->Read(page);
}

std::optional<Bytes> MdbFile::ReadPage(uint32_t page) {
    auto view = PageView(page);
    if (!view)
        return std::nullopt;
    return Bytes(view->data(), view->data() + view->size());
}

std::string MdbFile::DecodeText(ByteView bytes) {
    if (bytes.size() == 0)
        return {};
    // Jet 4 text is decoded here: libmdb's UCS-2 conversion turns each half of a
    // surrogate pair into '?'.
    if (!jet3())
        return Jet4TextToUtf8(bytes);
    std::vector<char> out(bytes.size() * 3 + 16);
    int length = mdb_unicode2ascii(handle_->mdb, reinterpret_cast<const char*>(bytes.data()),
                                   bytes.size(), out.data(), out.size());
    if (length < 0)
        return {};
    return std::string(out.data(), std::min<std::size_t>(length, out.size()));
}

bool MdbFile::ScanRows(uint32_t tdefPage, const std::string& /*tableName*/,
                       const std::vector<std::string>& columns,
                       const std::function<void(const std::vector<ByteView>&)>& onRow) {
    return handle_->scanner->Scan(tdefPage, columns, onRow);
}

bool MdbFile::ScanRows(uint32_t tdefPage, const std::string& tableName,
                       const std::vector<std::string>& columns,
                       const std::function<void(std::vector<RawValue>&)>& onRow) {
    std::vector<RawValue> copies(columns.size());
    return ScanRows(tdefPage, tableName, columns, [&](const std::vector<ByteView>& values) {
        for (std::size_t i = 0; i < values.size(); ++i)
            copies[i].bytes.assign(values[i].data(), values[i].data() + values[i].size());
        onRow(copies);
    });
}

} // namespace jet
