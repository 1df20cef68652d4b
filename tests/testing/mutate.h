// Damaged copies of a database file for the tests that feed broken files to the readers.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace testing_support {

// Changes 1 to 30 random bytes past the header page, or cuts the file short.
inline std::string Mutate(const std::string& original, std::mt19937& random) {
    std::string bytes = original;
    const std::size_t header = bytes.size() > 8192 ? 4096 : 0;
    if (random() % 8 == 0) {
        bytes.resize(header + random() % (bytes.size() - header));
        return bytes;
    }
    int changes = 1 + static_cast<int>(random() % 30);
    for (int i = 0; i < changes; ++i) {
        std::size_t at = header + random() % (bytes.size() - header);
        switch (random() % 3) {
        case 0: // one byte
            bytes[at] = static_cast<char>(random());
            break;
        case 1: // a length or count: zero or huge
            for (std::size_t k = 0; k < 4 && at + k < bytes.size(); ++k)
                bytes[at + k] = random() % 2 ? '\0' : '\xFF';
            break;
        default: // a small shift of a value
            bytes[at] = static_cast<char>(bytes[at] + 1 + random() % 4);
        }
    }
    return bytes;
}

} // namespace testing_support
