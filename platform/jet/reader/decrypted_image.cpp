/*
 * Copies a database page by page through one buffer into a memory file, decrypting on the way,
 * then seals the copy and keeps its descriptor. A step that fails on the way throws, and the local
 * Descriptor objects then close both files, so an object exists only once all its pages are
 * written. The path names the descriptor and is good only while the object lives.
 */
#include "jet/reader/decrypted_image.h"

#include "jet/model/errors.h"
#include "jet/reader/format.h"

#include <openssl/crypto.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace jet {

namespace fmt = format;

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        // With -1 the destructor closes nothing, so the descriptor has one owner.
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool ReadFully(int fd, uint8_t* data, std::size_t size, off_t offset) {
    while (size > 0) {
        ssize_t n = pread(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early, which counts as failure; short reads just continue.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// Writes at the file's own position, so pages must arrive in order.
bool WriteFully(int fd, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

DecryptedImage::DecryptedImage(const std::string& sourcePath, const PageDecryptor& decryptor,
                               std::size_t pageSize, uint32_t databaseKey) {
    auto fail = [&](const std::string& what) {
        return EngineError("The database '" + sourcePath + "' cannot be decrypted: " + what + ".");
    };
    Descriptor source(open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (source.get() < 0 || fstat(source.get(), &status) != 0)
        throw EngineError("Couldn't open file '" + sourcePath + "'.");
    uint64_t size = static_cast<uint64_t>(status.st_size);
    if (size > kMaxDecryptedSize)
        throw fail("it is larger than an Access database can be");
    // Only whole pages count: 10000 bytes in pages of 4096 make 2.
    uint64_t pages = size / pageSize;

    Descriptor image(memfd_create("castorel-decrypted", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (image.get() < 0)
        throw fail("no memory file is available");

    std::vector<uint8_t> page(pageSize);
    // Declared after the buffer and so destroyed before it: the decrypted bytes are wiped while
    // still allocated, also when a page fails.
    struct Wipe {
        std::vector<uint8_t>& bytes;
        ~Wipe() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    } wipe{page};
    for (uint64_t number = 0; number < pages; ++number) {
        if (!ReadFully(source.get(), page.data(), pageSize, static_cast<off_t>(number * pageSize)))
            throw fail("it could not be read to its end");
        if (number == 0) {
            // The header is RC4-masked, so XORing the key's bytes into the masked bytes
            // stores a key of zero.
            for (std::size_t i = 0; i < 4; ++i)
                page[fmt::kDatabaseKeyOffset + i] ^= static_cast<uint8_t>(databaseKey >> (8 * i));
        } else {
            decryptor.Decrypt(static_cast<uint32_t>(number), page.data(), pageSize);
        }
        if (!WriteFully(image.get(), page.data(), pageSize))
            throw fail("there is not enough memory for its decrypted pages");
    }
    // Nothing may change the copy from here on.
    fcntl(image.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    // Last, because the class's destructor does not run when the constructor throws.
    fd_ = image.release();
}

DecryptedImage::~DecryptedImage() {
    if (fd_ >= 0)
        close(fd_);
}

std::string DecryptedImage::path() const {
    // Opening this path gives a new file position at the start, although writing left the original
    // at the end.
    return "/proc/self/fd/" + std::to_string(fd_);
}

} // namespace jet
