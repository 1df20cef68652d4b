// The finished object functions of one generation, kept until the module's layout is known.
#pragma once

#include "support/text_sink.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vbgen::detail {

// The temporary file could not be written or read back.
class SpoolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each function's bytes in the order added: in memory while they are few, in an unnamed
// temporary file (gone with the process) once they would pass kMemoryLimit, so that a large
// module is never held whole.
class FunctionSpool {
public:
    static constexpr std::size_t kMemoryLimit = std::size_t{2} << 20;

    // memoryLimit: the bytes kept in memory before the file is used.
    explicit FunctionSpool(std::size_t memoryLimit = kMemoryLimit) : memoryLimit_(memoryLimit) {}
    FunctionSpool(const FunctionSpool&) = delete;
    FunctionSpool& operator=(const FunctionSpool&) = delete;
    ~FunctionSpool();

    // Keeps the function of a Tables position; throws SpoolError.
    void Add(int position, std::string_view bytes, std::size_t lines);
    bool Has(int position) const;
    // Lines of one function, and of all.
    std::size_t Lines(int position) const;
    std::size_t Lines() const { return lines_; }
    // Write one function, or all in the order added, to sink; throw SpoolError.
    void WriteTo(int position, support::TextSink& sink);
    void WriteAllTo(support::TextSink& sink);
    // Forgets every function (the memory and the file are kept for the next); throws
    // SpoolError.
    void Clear();

private:
    struct Entry {
        std::uint64_t offset = 0; // in the whole stream: the file's bytes, then memory_
        std::size_t size = 0;
        std::size_t lines = 0;
    };
    const Entry* Find(int position) const;
    void MoveToFile();
    void WriteRange(std::uint64_t offset, std::uint64_t size, support::TextSink& sink);

    std::size_t memoryLimit_;
    std::vector<Entry> entries_;
    std::vector<std::int64_t> entryOf_; // by position; -1 for none
    std::size_t lines_ = 0;
    std::FILE* file_ = nullptr;
    std::uint64_t fileSize_ = 0;
    std::string memory_;
    std::string readBuffer_;
};

} // namespace vbgen::detail
