// Writing an output piece by piece, with the guarantees of WriteWholeFile: a regular file is
// replaced only when the whole output is written (Commit), a device or FIFO is written in
// place, and nothing is left behind when the output is abandoned.
#pragma once

#include "support/text_sink.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace support {

class OutputStream : public TextSink {
public:
    // The output for path, as WriteWholeFile writes it (source: the database being read, which
    // is refused). A target that cannot take the output gives a stream that has failed:
    // Commit then says why.
    static std::unique_ptr<OutputStream> ToFile(const std::string& path,
                                                const std::string& source = {});
    // An open descriptor (standard output), written as it is and not closed.
    static std::unique_ptr<OutputStream> ToDescriptor(int fd);

    ~OutputStream() override;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    void Write(std::string_view bytes) override;
    bool Failed() const override { return problem_.has_value(); }

    // Writes what is buffered and, for a replaced file, gives the temporary the file's name
    // and permissions. nullopt on success, else what went wrong (the target then keeps what
    // it had, unless it is written in place).
    std::optional<std::string> Commit();

private:
    enum class Mode { Descriptor, InPlace, Replace };
    OutputStream() = default;
    void Flush();
    void Fail(int error);
    void Abandon();

    Mode mode_ = Mode::Descriptor;
    int fd_ = -1;
    std::string target_; // the file renamed onto (Replace)
    std::string named_;  // the temporary's name, once it has one
    std::optional<struct stat> existing_;
    std::string buffer_;
    std::optional<std::string> problem_;
    bool committed_ = false;
};

} // namespace support
