/*
 * Functions are appended to one logical byte stream: its front lies in a temporary file, its tail
 * in memory_, and an index by position leads back to each function's offset, size and line count.
 * When the next function would pass the memory limit, the whole tail moves to the file first, so a
 * function lies entirely on one side or the other. Reads compare an offset with fileSize_ to
 * choose the side, which is why that count must match the bytes moved.
 */
#include "function_spool.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vbgen::detail {

namespace {

std::string SystemReason(const char* what) {
    return std::string("the module's temporary file could not be ") + what + ": " +
           std::strerror(errno) + ".";
}

} // namespace

FunctionSpool::~FunctionSpool() {
    if (file_)
        std::fclose(file_);
}

void FunctionSpool::Add(int position, std::string_view bytes, std::size_t lines) {
    // Moved first, so that the memory stays within the limit.
    if (!memory_.empty() && memory_.size() + bytes.size() > memoryLimit_)
        MoveToFile();
    const auto index = static_cast<std::size_t>(position);
    if (entryOf_.size() <= index)
        entryOf_.resize(index + 1, -1);
    entryOf_[index] = static_cast<std::int64_t>(entries_.size());
    // The offset counts the file's bytes first. With a limit of 100 and 70 bytes held, adding 40
    // moves the 70 out and gives offset 70, which stays right when these 40 move too.
    entries_.push_back({fileSize_ + memory_.size(), bytes.size(), lines});
    lines_ += lines;
    // Reserving the whole limit at once spares the appends repeated growth; a single function
    // larger than the limit still makes the string grow.
    if (memory_.capacity() < memoryLimit_)
        memory_.reserve(memoryLimit_);
    memory_.append(bytes);
}

const FunctionSpool::Entry* FunctionSpool::Find(int position) const {
    const auto index = static_cast<std::size_t>(position);
    if (position < 0 || index >= entryOf_.size() || entryOf_[index] < 0)
        return nullptr;
    return &entries_[static_cast<std::size_t>(entryOf_[index])];
}

bool FunctionSpool::Has(int position) const {
    return Find(position) != nullptr;
}

std::size_t FunctionSpool::Lines(int position) const {
    const Entry* entry = Find(position);
    return entry ? entry->lines : 0;
}

void FunctionSpool::MoveToFile() {
    if (!file_) {
        file_ = std::tmpfile();
        if (!file_)
            throw SpoolError(SystemReason("created"));
    }
    // The flush is needed because WriteRange reads through the descriptor with pread, which does
    // not see bytes still in the stdio buffer.
    if (std::fseek(file_, 0, SEEK_END) != 0 ||
        std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size() ||
        std::fflush(file_) != 0)
        throw SpoolError(SystemReason("written"));
    fileSize_ += memory_.size();
    memory_.clear();
}

void FunctionSpool::WriteRange(std::uint64_t offset, std::uint64_t size, support::TextSink& sink) {
    if (offset >= fileSize_) {
        sink.Write(std::string_view(memory_).substr(offset - fileSize_, size));
        return;
    }
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    readBuffer_.resize(kChunk);
    while (size > 0) {
        const std::size_t want = size < kChunk ? static_cast<std::size_t>(size) : kChunk;
        const ssize_t got =
            pread(fileno(file_), readBuffer_.data(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes before size is used up means the file is shorter than fileSize_ says; errno
        // holds no reason then, so that case has its own text.
        if (got <= 0)
            throw SpoolError(got < 0 ? SystemReason("read")
                                     : "the module's temporary file ended early.");
        sink.Write(std::string_view(readBuffer_.data(), static_cast<std::size_t>(got)));
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::uint64_t>(got);
    }
}

void FunctionSpool::WriteTo(int position, support::TextSink& sink) {
    if (const Entry* entry = Find(position))
        WriteRange(entry->offset, entry->size, sink);
}

void FunctionSpool::WriteAllTo(support::TextSink& sink) {
    if (fileSize_ > 0)
        WriteRange(0, fileSize_, sink);
    if (!memory_.empty())
        sink.Write(memory_);
}

void FunctionSpool::Clear() {
    entries_.clear();
    entryOf_.clear();
    lines_ = 0;
    memory_.clear();
    if (file_ && fileSize_ > 0 && ::ftruncate(fileno(file_), 0) != 0)
        throw SpoolError(SystemReason("emptied"));
    // Reset only after the file was emptied, so that the next function starts at offset 0 in both.
    fileSize_ = 0;
}

} // namespace vbgen::detail
