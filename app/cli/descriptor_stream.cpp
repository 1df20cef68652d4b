/*
 * Collects output in a fixed buffer and sends it to the descriptor when the buffer fills, on a
 * flush and on destruction. The first error is kept and stops further writes, and
 * WriteFailureReason turns it into text.
 */
#include "descriptor_stream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace cli {

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd) {
    setp(buffer_.get(), buffer_.get() + kSize);
}

DescriptorBuffer::~DescriptorBuffer() {
    WriteOut();
}

bool DescriptorBuffer::WriteOut() {
    const char* next = pbase();
    // A short write advances next and continues; a write of 0 becomes EIO, since retrying could
    // loop forever. After an error the unsent bytes are dropped.
    while (next < pptr() && error_ == 0) {
        const ssize_t written = ::write(fd_, next, static_cast<std::size_t>(pptr() - next));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            error_ = written < 0 ? errno : EIO;
        else
            next += written;
    }
    setp(buffer_.get(), buffer_.get() + kSize);
    return error_ == 0;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type ch) {
    if (!WriteOut())
        return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int DescriptorBuffer::sync() {
    return WriteOut() ? 0 : -1;
}

std::string WriteFailureReason(const std::ostream& out) {
    const auto* buffer = dynamic_cast<const DescriptorBuffer*>(out.rdbuf());
    if (!buffer || buffer->Error() == 0)
        return "";
    return std::string(": ") + std::strerror(buffer->Error());
}

} // namespace cli
