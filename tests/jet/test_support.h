// Helpers shared by the engine tests.
#pragma once

#include "jet/reader/bytes.h"

#include <filesystem>
#include <string>

namespace jettest {

// UTF-8 (ASCII here) as UCS-2 bytes, the way Jet 4 stores names and text.
inline jet::Bytes Ucs2(const std::string& text) {
    jet::Bytes bytes;
    for (unsigned char c : text) {
        bytes.push_back(c);
        bytes.push_back(0);
    }
    return bytes;
}

// Decodes UCS-2 with only ASCII in it.
inline std::string DecodeAsciiUcs2(jet::ByteView bytes) {
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char>(bytes.data()[i]);
    return text;
}

inline void PutU16(jet::Bytes& b, uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
}
inline void PutU32(jet::Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back((v >> (8 * i)) & 0xFF);
}

inline std::filesystem::path CorpusDir() {
    return CASTOREL_CORPUS_DIR;
}
inline bool HaveCorpus() {
    return std::filesystem::is_directory(CorpusDir());
}

} // namespace jettest
