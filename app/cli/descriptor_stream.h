// Standard output as castorel writes it: a buffered stream over a file descriptor that
// keeps the reason of the first failed write, so that a full disk or a closed pipe is
// reported as such and not lost when the program ends.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace cli {

class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd);
    ~DescriptorBuffer() override;
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    // The errno of the first write that failed, or 0.
    int Error() const { return error_; }

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    bool WriteOut();

    int fd_;
    int error_ = 0;
    // Left unset: zeroing it would touch all of its pages at the start of every run.
    static constexpr std::size_t kSize = 65536;
    std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(kSize);
};

// Why writing to the stream failed: ": " and the system's reason when the stream writes
// through a DescriptorBuffer that knows it, else empty.
std::string WriteFailureReason(const std::ostream& out);

} // namespace cli
