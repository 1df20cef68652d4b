// OpenSSL's libcrypto is needed only to decrypt an encrypted file, and loading it costs every
// run a noticeable part of its start. So the program is not linked against it: the few
// functions the decryption calls are defined here, and the first call loads the library.
// Wiping and comparing secrets, which runs for every password, needs no library.
#include "jet/model/errors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <dlfcn.h>
#include <string.h>
#include <string>

// The signatures used below come from the headers of the build, while the code that runs is opened
// by name. Tying both to one major version stops the build on a mismatch, before a function could
// be called through the wrong signature.
static_assert(OPENSSL_VERSION_MAJOR == 3, "the library loaded is libcrypto.so.3");

namespace {

constexpr const char* kLibrary = "libcrypto.so.3";

void* Library() {
    // The static is set once, even when several threads call together, and a null result is kept
    // too: after a failed load each later call throws without trying again. RTLD_NOW makes
    // unresolved symbols fail here rather than in the middle of a decryption, and RTLD_LOCAL keeps
    // the library's names out of the lookups of libraries loaded later.
    static void* const handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw jet::EngineError(std::string("The file is encrypted, and the library that decrypts "
                                           "it (") +
                               kLibrary + ") cannot be loaded; reinstall Castorel Wizard.");
    // No dlclose matches the dlopen, so the function pointers kept by the callers stay valid until
    // the process ends.
    return handle;
}

// Function is the pointer type that decltype takes from the header's declaration, so the cast
// yields the declared signature. The search goes through the library's own handle; a search of the
// whole process could find the function of the same name defined below and make it call itself.
// When this throws, the caller's static stays unset and its next call looks again.
template <typename Function> Function Symbol(const char* name) {
    void* address = dlsym(Library(), name);
    if (!address)
        throw jet::EngineError(std::string("The library that decrypts encrypted files (") +
                               kLibrary + ") lacks " + name + "; reinstall Castorel Wizard.");
    return reinterpret_cast<Function>(address);
}

} // namespace

// Each function looks its namesake up once and calls it.
#define CASTOREL_CRYPTO_CALL(name, ...)                                                            \
    static const auto function = Symbol<decltype(&name)>(#name);                                   \
    return function(__VA_ARGS__)

extern "C" {

void OPENSSL_cleanse(void* data, size_t length) {
    // A plain memset of a buffer that is not read again may be optimised away; explicit_bzero is
    // not.
    explicit_bzero(data, length);
}

int CRYPTO_memcmp(const void* a, const void* b, size_t length) {
    // Every byte is compared, whatever the first difference, so the time says nothing.
    const volatile unsigned char* x = static_cast<const volatile unsigned char*>(a);
    const volatile unsigned char* y = static_cast<const volatile unsigned char*>(b);
    // Differing bits gather by OR and are never cleared: 0x41 against 0x43 leaves 0x02. The result
    // is therefore zero for equal ranges, an empty one included, and otherwise nonzero without
    // telling which is greater, unlike memcmp.
    unsigned char difference = 0;
    for (size_t i = 0; i < length; ++i)
        difference |= x[i] ^ y[i];
    return difference;
}

EVP_MD_CTX* EVP_MD_CTX_new(void) {
    CASTOREL_CRYPTO_CALL(EVP_MD_CTX_new);
}
void EVP_MD_CTX_free(EVP_MD_CTX* context) {
    CASTOREL_CRYPTO_CALL(EVP_MD_CTX_free, context);
}
int EVP_DigestInit_ex(EVP_MD_CTX* context, const EVP_MD* type, ENGINE* engine) {
    CASTOREL_CRYPTO_CALL(EVP_DigestInit_ex, context, type, engine);
}
int EVP_DigestUpdate(EVP_MD_CTX* context, const void* data, size_t count) {
    CASTOREL_CRYPTO_CALL(EVP_DigestUpdate, context, data, count);
}
int EVP_DigestFinal_ex(EVP_MD_CTX* context, unsigned char* digest, unsigned int* length) {
    CASTOREL_CRYPTO_CALL(EVP_DigestFinal_ex, context, digest, length);
}
EVP_CIPHER_CTX* EVP_CIPHER_CTX_new(void) {
    CASTOREL_CRYPTO_CALL(EVP_CIPHER_CTX_new);
}
void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* context) {
    CASTOREL_CRYPTO_CALL(EVP_CIPHER_CTX_free, context);
}
int EVP_CIPHER_CTX_set_padding(EVP_CIPHER_CTX* context, int padding) {
    CASTOREL_CRYPTO_CALL(EVP_CIPHER_CTX_set_padding, context, padding);
}
int EVP_DecryptInit_ex(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher, ENGINE* engine,
                       const unsigned char* key, const unsigned char* iv) {
    CASTOREL_CRYPTO_CALL(EVP_DecryptInit_ex, context, cipher, engine, key, iv);
}
int EVP_DecryptUpdate(EVP_CIPHER_CTX* context, unsigned char* out, int* written,
                      const unsigned char* in, int length) {
    CASTOREL_CRYPTO_CALL(EVP_DecryptUpdate, context, out, written, in, length);
}
int EVP_DecryptFinal_ex(EVP_CIPHER_CTX* context, unsigned char* out, int* written) {
    CASTOREL_CRYPTO_CALL(EVP_DecryptFinal_ex, context, out, written);
}

// The pointer returned belongs to the library, so callers do not free it.
#define CASTOREL_CRYPTO_ALGORITHM(type, name)                                                      \
    const type* name(void) {                                                                       \
        CASTOREL_CRYPTO_CALL(name);                                                                \
    }
CASTOREL_CRYPTO_ALGORITHM(EVP_MD, EVP_md5)
CASTOREL_CRYPTO_ALGORITHM(EVP_MD, EVP_sha1)
CASTOREL_CRYPTO_ALGORITHM(EVP_MD, EVP_sha256)
CASTOREL_CRYPTO_ALGORITHM(EVP_MD, EVP_sha384)
CASTOREL_CRYPTO_ALGORITHM(EVP_MD, EVP_sha512)
CASTOREL_CRYPTO_ALGORITHM(EVP_CIPHER, EVP_aes_128_cbc)
CASTOREL_CRYPTO_ALGORITHM(EVP_CIPHER, EVP_aes_192_cbc)
CASTOREL_CRYPTO_ALGORITHM(EVP_CIPHER, EVP_aes_256_cbc)
CASTOREL_CRYPTO_ALGORITHM(EVP_CIPHER, EVP_aes_128_cfb8)
CASTOREL_CRYPTO_ALGORITHM(EVP_CIPHER, EVP_aes_192_cfb8)
CASTOREL_CRYPTO_ALGORITHM(EVP_CIPHER, EVP_aes_256_cfb8)
CASTOREL_CRYPTO_ALGORITHM(EVP_CIPHER, EVP_aes_128_ecb)
CASTOREL_CRYPTO_ALGORITHM(EVP_CIPHER, EVP_aes_192_ecb)
CASTOREL_CRYPTO_ALGORITHM(EVP_CIPHER, EVP_aes_256_ecb)

} // extern "C"
