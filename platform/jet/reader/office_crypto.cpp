/*
 * Turns a password and the encryption header in page 0 into an object that decrypts the file's
 * pages in place. OpenOfficeEncryption picks the scheme by version: an XML descriptor with its own
 * wrapped key, or a binary header for AES or RC4. Either way a key derived from the password first
 * decrypts a stored verifier, and a decryptor is returned only if its hash matches. The page
 * number, XORed with the database key, then goes into each page's key or IV, so pages can be
 * decrypted in any order. Failures leave as CryptoError, whose kind tells damage, an unsupported
 * scheme and a wrong password apart.
 */
#include "jet/reader/office_crypto.h"

#include "jet/reader/header.h"
#include "jet/reader/unicode_text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>

namespace jet {

namespace {

using Kind = CryptoError::Kind;

// The texts are parts of a sentence without path or full stop, because MdbDatabase::Decrypt sets
// them behind the file's name.
[[noreturn]] void Damaged(const std::string& what) {
    throw CryptoError(Kind::Damaged, what);
}
[[noreturn]] void Unsupported(const std::string& what) {
    throw CryptoError(Kind::Unsupported, what);
}
[[noreturn]] void WrongPassword() {
    throw CryptoError(Kind::WrongPassword, "Not a valid password.");
}

// Key material that is wiped when it goes.
class Secret {
public:
    Secret() = default;
    // Taken by value and moved in, so a temporary's buffer becomes the one that is wiped.
    explicit Secret(Bytes bytes) : bytes_(std::move(bytes)) {}
    // Declaring the copies leaves the class without moves: std::move on a Secret copies it, and
    // the source keeps its own bytes until it wipes them.
    Secret(const Secret&) = default;
    Secret& operator=(const Secret&) = default;
    ~Secret() {
        // A plain memset of memory about to be freed may be optimized away; OPENSSL_cleanse is
        // not.
        if (!bytes_.empty())
            OPENSSL_cleanse(bytes_.data(), bytes_.size());
    }
    const Bytes& bytes() const { return bytes_; }
    Bytes& bytes() { return bytes_; }

private:
    Bytes bytes_;
};

// Access hashes at most this many characters of a password.
constexpr std::size_t kMaxPasswordUnits = 255;
// The largest spin count the agile header may ask for.
constexpr uint32_t kMaxSpinCount = 10'000'000;
// In bytes, the same for each AES key size.
constexpr std::size_t kAesBlock = 16;
// The binary header has no field for a spin count, so the number is fixed here. OpenBinary uses it
// only when the copied flags name AES.
constexpr uint32_t kStandardSpinCount = 50'000;

Secret PasswordBytes(std::string_view password) {
    // The password is hashed as UTF-16, low byte first and without a terminator: "A" becomes 41
    // 00. A character outside the basic plane takes two units and counts as two towards the limit.
    // An empty password gives no bytes, and the hash is then made of the salt alone.
    std::u16string units = Utf8ToUtf16(password);
    if (units.size() > kMaxPasswordUnits)
        units.resize(kMaxPasswordUnits);
    Bytes bytes;
    for (char16_t c : units) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    // The UTF-16 form is a second copy of the password and is wiped like the first.
    OPENSSL_cleanse(units.data(), units.size() * sizeof(char16_t));
    return Secret(std::move(bytes));
}

// Fixes the byte order whatever the machine's own is, since the result is hashed: 50000 (0xC350)
// gives 50 C3 00 00.
std::array<uint8_t, 4> LittleEndian(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// What a page's key is made from: the database key XORed with the page number.
std::array<uint8_t, 4> PageBlock(uint32_t databaseKey, uint32_t page) {
    // Key 0x01020304 and page 5 give 0x01020301, so the bytes 01 03 02 01.
    return LittleEndian(databaseKey ^ page);
}

// The parts are hashed as one run of bytes, as if joined, so their order matters and their borders
// do not.
Bytes Hash(const EVP_MD* md, std::initializer_list<ByteView> parts) {
    // Room for the longest digest; the size is cut afterwards to the real one, such as 20 for
    // SHA-1 or 64 for SHA-512.
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // After a failed step the later ones are skipped through `ok`, so the context is freed in one
    // place before anything is thrown.
    bool ok = context && EVP_DigestInit_ex(context, md, nullptr) == 1;
    for (ByteView part : parts)
        ok = ok && EVP_DigestUpdate(context, part.data(), part.size()) == 1;
    ok = ok && EVP_DigestFinal_ex(context, out.data(), &length) == 1;
    EVP_MD_CTX_free(context);
    if (!ok)
        Unsupported("its hash algorithm is not available");
    out.resize(length);
    return out;
}

ByteView View(const Bytes& bytes) {
    return ByteView(bytes);
}

// Truncated, or padded with `pad`, to `length` bytes.
Bytes FixLength(Bytes bytes, std::size_t length, uint8_t pad) {
    // A 20-byte hash fixed to 32 gets twelve pad bytes, and a 64-byte one fixed to 16 loses its
    // tail. The pad is part of the scheme: agile uses 0x36, RC4 uses 0.
    bytes.resize(length, pad);
    return bytes;
}

// H(salt + password), then `spins` rounds of H(round number + previous hash).
Secret IteratedHash(const EVP_MD* md, ByteView salt, const Secret& password, uint32_t spins) {
    Secret hash(Hash(md, {salt, View(password.bytes())}));
    // Rounds count from 0. With no spins the salted hash is returned as it is, which OpenBinary
    // relies on for one kind of file.
    for (uint32_t i = 0; i < spins; ++i) {
        auto round = LittleEndian(i);
        hash = Secret(Hash(md, {ByteView(round.data(), round.size()), View(hash.bytes())}));
    }
    return hash;
}

// One AES operation without padding; data is a whole number of blocks.
Bytes AesDecrypt(const EVP_CIPHER* cipher, const Bytes& key, const uint8_t* iv, const uint8_t* data,
                 std::size_t size) {
    // EVP_DecryptUpdate may write up to a block more than it is given.
    Bytes out(size + kAesBlock);
    int written = 0, final = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // With padding off, the final call adds no bytes but fails in CBC and ECB if a partial block
    // is left. CFB takes any length. The IV is null for ECB, which has none.
    bool ok = context && EVP_DecryptInit_ex(context, cipher, nullptr, key.data(), iv) == 1 &&
              EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
              EVP_DecryptUpdate(context, out.data(), &written, data, static_cast<int>(size)) == 1 &&
              EVP_DecryptFinal_ex(context, out.data() + written, &final) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        Damaged("its encrypted data is not a whole number of blocks");
    out.resize(static_cast<std::size_t>(written + final));
    return out;
}

// ---------------------------------------------------------------------------------------
// Agile encryption: an XML descriptor names the algorithms; a key derived from the
// password unlocks the file's own key.

// The attributes of the first element of each wanted local name in a small XML text.
class XmlAttributes {
public:
    XmlAttributes(std::string_view xml, std::initializer_list<std::string_view> names) {
        std::size_t at = 0;
        // Tags are taken one after another with no regard to nesting; text between them is
        // skipped, and an unclosed tag ends the scan.
        while ((at = xml.find('<', at)) != std::string_view::npos) {
            std::size_t end = xml.find('>', at);
            if (end == std::string_view::npos)
                break;
            std::string_view tag = xml.substr(at + 1, end - at - 1);
            at = end + 1;
            // In an end tag the name stops at its leading slash and is empty, so it matches none
            // of the wanted names.
            std::size_t nameEnd = tag.find_first_of(" \t\r\n/");
            std::string_view name = tag.substr(0, nameEnd);
            // Namespace prefixes are dropped, so p:encryptedKey is found as encryptedKey whatever
            // prefix the writer chose.
            if (std::size_t colon = name.find(':'); colon != std::string_view::npos)
                name = name.substr(colon + 1);
            // A later element of the same name is ignored, so its attributes do not mix with those
            // of the first.
            if (std::find(names.begin(), names.end(), name) == names.end() ||
                elements_.count(std::string(name)))
                continue;
            auto& attributes = elements_[std::string(name)];
            // An element without attributes has no separator after its name, and substr would
            // throw for npos.
            std::string_view rest = nameEnd == std::string_view::npos ? "" : tag.substr(nameEnd);
            Parse(rest, attributes);
        }
    }

    // Null stands for a missing element as well as a missing attribute. The pointer is good as
    // long as this object.
    const std::string* Find(std::string_view element, std::string_view attribute) const {
        auto e = elements_.find(std::string(element));
        if (e == elements_.end())
            return nullptr;
        auto a = e->second.find(std::string(attribute));
        return a == e->second.end() ? nullptr : &a->second;
    }

private:
    static void Parse(std::string_view rest, std::map<std::string, std::string>& attributes) {
        std::size_t i = 0;
        while (i < rest.size()) {
            std::size_t eq = rest.find('=', i);
            // The second test makes sure there is a character after '=' to read as the quote.
            if (eq == std::string_view::npos || eq + 1 >= rest.size())
                return;
            std::string_view key = rest.substr(i, eq - i);
            // What lies between the previous value's closing quote and the '=' is the key, with
            // the white space before it.
            while (!key.empty() && (key.front() == ' ' || key.front() == '\t' ||
                                    key.front() == '\r' || key.front() == '\n'))
                key.remove_prefix(1);
            std::size_t colon = key.find(':');
            if (colon != std::string_view::npos)
                key = key.substr(colon + 1);
            char quote = rest[eq + 1];
            // Malformed text ends the parsing, and the attributes found so far are kept. A needed
            // one that was lost shows up later as missing.
            if (quote != '"' && quote != '\'')
                return;
            // Looking for the same kind of quote lets the other kind stand inside the value.
            std::size_t close = rest.find(quote, eq + 2);
            if (close == std::string_view::npos)
                return;
            attributes.emplace(std::string(key), std::string(rest.substr(eq + 2, close - eq - 2)));
            i = close + 1;
        }
    }

    // Element name, then attribute name, then value, all without prefixes.
    std::map<std::string, std::map<std::string, std::string>> elements_;
};

std::optional<Bytes> Base64(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    Bytes out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        // Padding ends the input; bits left over from the last character are dropped.
        if (c == '=')
            break;
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t')
            continue;
        // Any other character makes the whole text invalid, not just the bytes around it.
        int v = value(c);
        if (v < 0)
            return std::nullopt;
        // At most 6 bits wait here between characters, so keeping 24 loses none that are still
        // needed. In "TWFu", T (19) and W (22) make 0x4D6 in 12 bits; the upper 8 give 0x4D, 'M',
        // and 4 bits wait for F.
        buffer = (buffer << 6 | static_cast<uint32_t>(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(buffer >> bits));
        }
    }
    return out;
}

// Names are compared exactly, case included. An unknown one throws, so the caller gets a usable
// algorithm and needs no test for null.
const EVP_MD* HashAlgorithm(const std::string& name) {
    if (name == "SHA1")
        return EVP_sha1();
    if (name == "SHA256")
        return EVP_sha256();
    if (name == "SHA384")
        return EVP_sha384();
    if (name == "SHA512")
        return EVP_sha512();
    if (name == "MD5")
        return EVP_md5();
    Unsupported("its hash algorithm '" + name + "' is not supported");
}

const EVP_CIPHER* AesCipher(const std::string& algorithm, const std::string& chaining,
                            uint32_t keyBits) {
    if (algorithm != "AES")
        Unsupported("its cipher '" + algorithm + "' is not supported");
    bool cbc = chaining == "ChainingModeCBC";
    if (!cbc && chaining != "ChainingModeCFB")
        Unsupported("its chaining mode '" + chaining + "' is not supported");
    switch (keyBits) {
    case 128:
        // The CFB used is the one with 8-bit feedback; OpenSSL's plain CFB functions feed back 128
        // bits and would give other bytes.
        return cbc ? EVP_aes_128_cbc() : EVP_aes_128_cfb8();
    case 192:
        return cbc ? EVP_aes_192_cbc() : EVP_aes_192_cfb8();
    case 256:
        return cbc ? EVP_aes_256_cbc() : EVP_aes_256_cfb8();
    default:
        // An unknown name may be a valid scheme that is not handled, but AES has no key of another
        // size, so this is damage.
        Damaged("its key size is not one AES has");
    }
}

// The algorithms of one element of the descriptor (keyData or encryptedKey).
struct AgileParameters {
    // Digest and cipher point to OpenSSL's static tables and are not freed.
    const EVP_MD* md = nullptr;
    const EVP_CIPHER* cipher = nullptr;
    std::size_t keyBytes = 0;
    std::size_t blockSize = 0;
    Bytes salt;
};

class AgileDescriptor {
public:
    // The attributes are copied out, so the XML text need not outlive the constructor.
    explicit AgileDescriptor(std::string_view xml)
        : xml_(xml, {"keyData", "keyEncryptor", "encryptedKey"}) {}

    // For attributes that have to be there; HasPasswordKey asks without throwing.
    std::string Text(std::string_view element, std::string_view attribute) const {
        const std::string* value = xml_.Find(element, attribute);
        if (!value)
            Damaged("its encryption descriptor lacks " + std::string(element) + "." +
                    std::string(attribute));
        return *value;
    }
    uint32_t Number(std::string_view element, std::string_view attribute, uint32_t max) const {
        std::string text = Text(element, attribute);
        uint64_t value = 0;
        // Ten digits are at most 9,999,999,999, which fits 64 bits with room to spare, so the
        // limit can be tested before the value is narrowed.
        if (text.empty() || text.size() > 10)
            Damaged("its encryption descriptor has a bad " + std::string(attribute));
        for (char c : text) {
            if (c < '0' || c > '9')
                Damaged("its encryption descriptor has a bad " + std::string(attribute));
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        if (value > max)
            Damaged("its encryption descriptor has a bad " + std::string(attribute));
        return static_cast<uint32_t>(value);
    }
    Bytes Binary(std::string_view element, std::string_view attribute, std::size_t min,
                 std::size_t max) const {
        // The limits apply to the decoded bytes, not to the Base64 text.
        auto bytes = Base64(Text(element, attribute));
        if (!bytes || bytes->size() < min || bytes->size() > max)
            Damaged("its encryption descriptor has a bad " + std::string(attribute));
        return *bytes;
    }
    AgileParameters Parameters(std::string_view element) const {
        AgileParameters p;
        p.md = HashAlgorithm(Text(element, "hashAlgorithm"));
        uint32_t keyBits = Number(element, "keyBits", 1024);
        p.cipher =
            AesCipher(Text(element, "cipherAlgorithm"), Text(element, "cipherChaining"), keyBits);
        // AesCipher has let through only 128, 192 or 256 bits, so this is 16, 24 or 32.
        p.keyBytes = keyBits / 8;
        p.blockSize = Number(element, "blockSize", 1024);
        // IVs are made this long, and AES reads 16 bytes of them.
        if (p.blockSize != kAesBlock)
            Damaged("its encryption descriptor has a block size AES does not have");
        p.salt = Binary(element, "saltValue", 1, 64);
        return p;
    }
    // An encryptedKey element with a spin count is taken as the sign of a key locked with a
    // password.
    bool HasPasswordKey() const { return xml_.Find("encryptedKey", "spinCount") != nullptr; }

private:
    XmlAttributes xml_;
};

Bytes BlockDecrypt(const AgileParameters& p, const Bytes& key, ByteView iv, const Bytes& data) {
    // Tested here because AesDecrypt accepts odd lengths in CFB mode. An empty value is refused as
    // well.
    if (data.empty() || data.size() % kAesBlock != 0)
        Damaged("its encrypted key is not a whole number of blocks");
    // The salt serves as IV; a shorter one is filled with 0x36 and a longer one is cut to 16
    // bytes.
    Bytes fixedIv = FixLength(Bytes(iv.data(), iv.data() + iv.size()), p.blockSize, 0x36);
    return AesDecrypt(p.cipher, key, fixedIv.data(), data.data(), data.size());
}

class AgileDecryptor : public PageDecryptor {
public:
    AgileDecryptor(AgileParameters data, Secret key, uint32_t databaseKey)
        : data_(std::move(data)), key_(std::move(key)), databaseKey_(databaseKey) {}

    void Decrypt(uint32_t page, uint8_t* bytes, std::size_t size) const override {
        auto block = PageBlock(databaseKey_, page);
        // All pages share one key, and it is the IV that differs: the hash of the salt and the
        // page's block, cut to 16 bytes.
        Bytes iv = FixLength(Hash(data_.md, {View(data_.salt), ByteView(block.data(), 4)}),
                             data_.blockSize, 0x36);
        Bytes plain = AesDecrypt(data_.cipher, key_.bytes(), iv.data(), bytes, size);
        // Without padding the plain text is as long as the input, so it fits back in place.
        std::copy(plain.begin(), plain.end(), bytes);
        OPENSSL_cleanse(plain.data(), plain.size());
    }

private:
    AgileParameters data_;
    Secret key_;
    uint32_t databaseKey_;
};

std::unique_ptr<PageDecryptor> OpenAgile(ByteView info, uint32_t databaseKey,
                                         const Secret& password) {
    // Version (4 bytes), then a reserved 0x40, then the XML descriptor.
    constexpr uint32_t kReserved = 0x40;
    // The caller has checked that at least 8 bytes are there.
    if (info.u32(4) != kReserved)
        Damaged("its encryption header has an unexpected reserved value");
    AgileDescriptor descriptor(info.sub(8, info.size() - 8)->chars());
    if (!descriptor.HasPasswordKey())
        Unsupported("it is encrypted with a certificate, not a password");

    // keyData describes how the pages are encrypted, encryptedKey how the file's key is locked;
    // their hashes, key sizes and salts may differ.
    AgileParameters keyData = descriptor.Parameters("keyData");
    AgileParameters encryptor = descriptor.Parameters("encryptedKey");
    uint32_t spins = descriptor.Number("encryptedKey", "spinCount", kMaxSpinCount);
    Bytes verifierInput = descriptor.Binary("encryptedKey", "encryptedVerifierHashInput", 16, 256);
    Bytes verifierValue = descriptor.Binary("encryptedKey", "encryptedVerifierHashValue", 16, 256);
    Bytes keyValue = descriptor.Binary("encryptedKey", "encryptedKeyValue", 16, 256);

    // These three blocks go into derive, so the verifier, its hash and the file's key are each
    // unlocked with a key of their own, though all come from one iterated hash.
    static constexpr uint8_t kVerifierInputBlock[] = {0xfe, 0xa7, 0xd2, 0x76,
                                                      0x3b, 0x4b, 0x9e, 0x79};
    static constexpr uint8_t kVerifierValueBlock[] = {0xd7, 0xaa, 0x0f, 0x6d,
                                                      0x30, 0x61, 0x34, 0x4e};
    static constexpr uint8_t kKeyValueBlock[] = {0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};

    // The slow step, up to ten million rounds, is done once and shared by the three keys.
    Secret iterated = IteratedHash(encryptor.md, View(encryptor.salt), password, spins);
    // Reads exactly 8 bytes from the pointer, so each block has to be that long.
    auto derive = [&](const uint8_t* block) {
        return Secret(FixLength(Hash(encryptor.md, {View(iterated.bytes()), ByteView(block, 8)}),
                                encryptor.keyBytes, 0x36));
    };
    ByteView iv = View(encryptor.salt);
    Secret input(BlockDecrypt(encryptor, derive(kVerifierInputBlock).bytes(), iv, verifierInput));
    Secret expected(
        BlockDecrypt(encryptor, derive(kVerifierValueBlock).bytes(), iv, verifierValue));
    // Decryption gives whole blocks, so what follows the verifier's real length, that of the salt,
    // is fill and must not be hashed.
    input.bytes().resize(std::min(input.bytes().size(), encryptor.salt.size()));
    Bytes actual = Hash(encryptor.md, {View(input.bytes())});
    // The stored hash may have fill after it, such as 20 bytes of SHA-1 in 32, so only the
    // digest's length is compared. The size test keeps the comparison within the buffer, and
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    if (expected.bytes().size() < actual.size() ||
        CRYPTO_memcmp(expected.bytes().data(), actual.data(), actual.size()) != 0)
        WrongPassword();

    // Unlocked only after the password has proved right, so a failure from here on means damage.
    Secret key(BlockDecrypt(encryptor, derive(kKeyValueBlock).bytes(), iv, keyValue));
    if (key.bytes().size() < keyData.keyBytes)
        Damaged("its encrypted key is shorter than its cipher needs");
    // A 24-byte key is stored in 32 bytes to fill its blocks; the rest is cut off.
    key.bytes().resize(keyData.keyBytes);
    return std::make_unique<AgileDecryptor>(std::move(keyData), std::move(key), databaseKey);
}

// ---------------------------------------------------------------------------------------
// Standard (AES) and RC4 CryptoAPI encryption: a binary header and verifier.

constexpr uint32_t kFlagCryptoApi = 0x04;
constexpr uint32_t kFlagExternal = 0x10;
// Tested in two places: the header's own flags when the algorithm is 0, and the flags copied
// before it to choose the spin count.
constexpr uint32_t kFlagAes = 0x20;
// This and the next four are CryptoAPI algorithm identifiers, as the header's algorithm and hash
// fields hold them.
constexpr uint32_t kAlgorithmRc4 = 0x6801;
constexpr uint32_t kAlgorithmAes128 = 0x660E;
constexpr uint32_t kAlgorithmAes192 = 0x660F;
constexpr uint32_t kAlgorithmAes256 = 0x6610;
constexpr uint32_t kHashSha1 = 0x8004;

struct BinaryHeader {
    bool aes = false;
    // Not 0 once ReadBinaryHeader returns, as a missing size has been replaced by a default.
    uint32_t keyBits = 0;
    Bytes salt;
    Bytes verifier; // 16 encrypted bytes
    // The plain hash's length, always 20 for SHA-1; the AES form of verifierHash is longer because
    // of its blocks.
    uint32_t verifierHashSize = 0;
    Bytes verifierHash; // 20 (RC4) or 32 (AES) encrypted bytes
};

// The EncryptionHeader and EncryptionVerifier that follow the version and flags.
BinaryHeader ReadBinaryHeader(ByteView info) {
    auto headerSize = info.u32(8);
    // The fixed part of the header is 32 bytes, so the fields read below need no checks of their
    // own. The provider's name fills what is left.
    if (!headerSize || *headerSize < 32 || !info.has(12, *headerSize))
        Damaged("its encryption header is cut short");
    ByteView header = *info.sub(12, *headerSize);
    uint32_t flags = *header.u32(0);
    uint32_t algorithm = *header.u32(8);
    uint32_t hash = *header.u32(12);
    uint32_t keyBits = *header.u32(16);
    if (flags & kFlagExternal)
        Unsupported("it uses an external encryption provider");
    // Zero leaves the choice to the default, which is SHA-1 as well.
    if (hash != 0 && hash != kHashSha1)
        Unsupported("its hash algorithm is not supported");

    BinaryHeader result;
    switch (algorithm) {
    // Here the header names no algorithm, so the flags choose between AES and RC4.
    case 0:
        if (!(flags & kFlagCryptoApi))
            Unsupported("its encryption algorithm is not supported");
        result.aes = flags & kFlagAes;
        break;
    case kAlgorithmRc4:
        break;
    case kAlgorithmAes128:
    case kAlgorithmAes192:
    case kAlgorithmAes256:
        result.aes = true;
        break;
    default:
        Unsupported("its encryption algorithm is not supported");
    }
    if (keyBits == 0) {
        // The provider's default: the CSP name tells a base provider (40 bits) from a
        // strong one (128 bits) for RC4; AES takes its smallest key.
        std::u16string csp;
        // The name is UTF-16 and ends at a zero or with the header. Only ASCII letters are
        // lowered, which is enough for the search below.
        for (std::size_t at = 32; at + 1 < header.size(); at += 2) {
            char16_t c = static_cast<char16_t>(*header.u16(at));
            if (c == 0)
                break;
            csp += static_cast<char16_t>(c < 128 ? std::tolower(c) : c);
        }
        // A missing name counts as a base provider, so RC4 then gets 40 bits.
        keyBits = result.aes                                                     ? 128
                  : (csp.empty() || csp.find(u" base ") != std::u16string::npos) ? 40
                                                                                 : 128;
    }
    // For RC4 the size has to be whole bytes, 5 to 64 of them.
    if (result.aes ? (keyBits != 128 && keyBits != 192 && keyBits != 256)
                   : (keyBits < 40 || keyBits > 512 || keyBits % 8 != 0))
        Damaged("its key size is out of range");
    result.keyBits = keyBits;

    // The verifier follows the header: salt size (4 bytes), salt (16), verifier (16), hash size
    // (4), then the encrypted hash.
    std::size_t at = 12 + *headerSize;
    auto saltSize = info.u32(at);
    if (saltSize != 16u)
        Damaged("its encryption verifier is damaged");
    // AES encrypts the 20-byte hash in whole blocks, so it takes 32 bytes; RC4 keeps the length.
    std::size_t hashLength = result.aes ? 32 : 20;
    // One test covers all the reads below: 68 bytes after the salt size for AES, 56 for RC4.
    if (!info.has(at + 4, 16 + 16 + 4 + hashLength))
        Damaged("its encryption verifier is cut short");
    result.salt.assign(info.data() + at + 4, info.data() + at + 20);
    result.verifier.assign(info.data() + at + 20, info.data() + at + 36);
    result.verifierHashSize = *info.u32(at + 36);
    // OpenBinary compares this many bytes, and the SHA-1 it compares with has just 20.
    if (result.verifierHashSize != 20)
        Damaged("its encryption verifier is damaged");
    result.verifierHash.assign(info.data() + at + 40, info.data() + at + 40 + hashLength);
    return result;
}

class StandardAesDecryptor : public PageDecryptor {
public:
    StandardAesDecryptor(Secret iterated, std::size_t keyBytes, uint32_t databaseKey)
        : iterated_(std::move(iterated)), keyBytes_(keyBytes), databaseKey_(databaseKey) {}

    // The key of one block: SHA-1 of the iterated hash and the block, stretched as the
    // CryptoAPI's key derivation does (two hashes of it XORed with 0x36 and 0x5C).
    Secret Key(const std::array<uint8_t, 4>& block) const {
        Secret final(Hash(EVP_sha1(), {View(iterated_.bytes()), ByteView(block.data(), 4)}));
        Secret x1(Bytes(64, 0x36)), x2(Bytes(64, 0x5C));
        // The hash has 20 bytes, so the last 44 of each 64-byte block keep their fill value.
        for (std::size_t i = 0; i < final.bytes().size(); ++i) {
            x1.bytes()[i] ^= final.bytes()[i];
            x2.bytes()[i] ^= final.bytes()[i];
        }
        Secret key(Hash(EVP_sha1(), {View(x1.bytes())}));
        Bytes second = Hash(EVP_sha1(), {View(x2.bytes())});
        // The two hashes together give 40 bytes, enough for the longest AES key of 32; the rest is
        // cut off.
        key.bytes().insert(key.bytes().end(), second.begin(), second.end());
        OPENSSL_cleanse(second.data(), second.size());
        key.bytes().resize(keyBytes_);
        return key;
    }

    const EVP_CIPHER* Cipher() const {
        // ReadBinaryHeader lets through only 16, 24 or 32 bytes, so the last case is 32.
        return keyBytes_ == 16   ? EVP_aes_128_ecb()
               : keyBytes_ == 24 ? EVP_aes_192_ecb()
                                 : EVP_aes_256_ecb();
    }

    void Decrypt(uint32_t page, uint8_t* bytes, std::size_t size) const override {
        // ECB has no IV, so it is the key that changes with the page; without that, equal pages
        // would look equal when encrypted.
        Secret key = Key(PageBlock(databaseKey_, page));
        Bytes plain = AesDecrypt(Cipher(), key.bytes(), nullptr, bytes, size);
        std::copy(plain.begin(), plain.end(), bytes);
        OPENSSL_cleanse(plain.data(), plain.size());
    }

private:
    Secret iterated_;
    std::size_t keyBytes_;
    uint32_t databaseKey_;
};

class Rc4Decryptor : public PageDecryptor {
public:
    Rc4Decryptor(Secret base, uint32_t keyBits, uint32_t databaseKey)
        : base_(std::move(base)), keyBits_(keyBits), databaseKey_(databaseKey) {}

    Secret Key(const std::array<uint8_t, 4>& block) const {
        // A 128-bit key is the first 16 of the hash's 20 bytes; a size above 160 bits is filled up
        // with zeros.
        Secret key(FixLength(Hash(EVP_sha1(), {View(base_.bytes()), ByteView(block.data(), 4)}),
                             keyBits_ / 8, 0));
        // A 40-bit key is used as 128 bits with zeros after it.
        if (keyBits_ == 40)
            key.bytes().resize(16, 0);
        return key;
    }

    void Decrypt(uint32_t page, uint8_t* bytes, std::size_t size) const override {
        // The key stream starts anew with each page, so a page does not depend on those before it.
        Secret key = Key(PageBlock(databaseKey_, page));
        Rc4(key.bytes().data(), key.bytes().size(), bytes, size);
    }

private:
    Secret base_;
    uint32_t keyBits_;
    uint32_t databaseKey_;
};

std::unique_ptr<PageDecryptor> OpenBinary(ByteView info, uint32_t databaseKey,
                                          const Secret& password) {
    BinaryHeader header = ReadBinaryHeader(info);
    // The flags copied after the version: standard encryption says AES there, with the
    // CryptoAPI's spin count. Files that name AES only in the header hash the password
    // once (Access's non-compatible mode).
    uint32_t copiedFlags = *info.u32(4);
    // The verifier is encrypted with the key of block 0 itself, without the database key that
    // pages mix in.
    std::array<uint8_t, 4> zero{};
    // Verifier and hash are decrypted in one run, because RC4's key stream goes on from the first
    // into the second. For ECB it makes no difference.
    Bytes verifier = header.verifier;
    verifier.insert(verifier.end(), header.verifierHash.begin(), header.verifierHash.end());

    std::unique_ptr<PageDecryptor> decryptor;
    Bytes plain;
    if (header.aes) {
        uint32_t spins = (copiedFlags & kFlagAes) ? kStandardSpinCount : 0;
        auto aes = std::make_unique<StandardAesDecryptor>(
            IteratedHash(EVP_sha1(), View(header.salt), password, spins), header.keyBits / 8,
            databaseKey);
        // This needs the AES class itself for its key and cipher, so it comes before the pointer
        // is handed over to the base type.
        plain = AesDecrypt(aes->Cipher(), aes->Key(zero).bytes(), nullptr, verifier.data(),
                           verifier.size());
        decryptor = std::move(aes);
    } else {
        Secret base(Hash(EVP_sha1(), {View(header.salt), View(password.bytes())}));
        // The base hash is copied into the decryptor, and the local one is wiped at the end of
        // this block.
        auto rc4 = std::make_unique<Rc4Decryptor>(base, header.keyBits, databaseKey);
        plain = verifier;
        Secret key = rc4->Key(zero);
        Rc4(key.bytes().data(), key.bytes().size(), plain.data(), plain.size());
        decryptor = std::move(rc4);
    }
    // The first 16 plain bytes are the verifier and its hash follows. In the AES case 48 bytes
    // come out and the last 12 are fill, which the comparison leaves out.
    Bytes actual = Hash(EVP_sha1(), {ByteView(plain.data(), 16)});
    bool match = CRYPTO_memcmp(plain.data() + 16, actual.data(), header.verifierHashSize) == 0;
    // Wiped before the result is acted on, so it happens for a wrong password too.
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!match)
        WrongPassword();
    return decryptor;
}

} // namespace

std::unique_ptr<PageDecryptor> OpenOfficeEncryption(ByteView page0, uint32_t databaseKey,
                                                    std::string_view password) {
    auto length = page0.u16(kEncryptionHeaderOffset);
    // Eight bytes hold the version and the four bytes after it, so the reads below and in the two
    // openers can count on them.
    if (!length || *length < 8 || !page0.has(kEncryptionHeaderOffset + 2, *length))
        Damaged("its encryption header is cut short");
    ByteView info = *page0.sub(kEncryptionHeaderOffset + 2, *length);
    uint16_t major = *info.u16(0);
    uint16_t minor = *info.u16(2);
    Secret secret = PasswordBytes(password);
    // The two halves of the version choose the layout of all that follows: 4.4 has the XML
    // descriptor, and minor 2 with major 2, 3 or 4 the binary header.
    if (major == 4 && minor == 4)
        return OpenAgile(info, databaseKey, secret);
    if ((major == 2 || major == 3 || major == 4) && minor == 2) {
        if (!(*info.u32(4) & kFlagCryptoApi))
            Unsupported("its encryption provider is not supported");
        return OpenBinary(info, databaseKey, secret);
    }
    // This scheme and the next are recognized only to be named in the message; other versions are
    // reported by number.
    if ((major == 3 || major == 4) && minor == 3)
        Unsupported("it uses an extensible encryption provider");
    if (major == 1 && minor == 1)
        Unsupported("it uses Office binary RC4 encryption");
    Unsupported("its encryption version " + std::to_string(major) + "." + std::to_string(minor) +
                " is not supported");
}

} // namespace jet
