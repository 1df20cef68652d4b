// Writing an output piece by piece, with the guarantees of WriteWholeFile: a regular file is
// replaced only when the whole output is written (Commit), a device or FIFO is written in
// place, and nothing is left behind when the output is abandoned.
#pragma once

#include "support/text_sink.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <vector>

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

    // The output's first bytes are written last, with WriteHead: what is written until then
    // follows room for bytes of them. Only before the first Write. An output that cannot be
    // written out of order (a device, standard output) is held until then.
    void ReserveHead(std::size_t bytes);
    // Writes the head reserved for, once the rest is written, even after Finish (which then
    // syncs again). A head of another length than reserved moves the rest of the output.
    void WriteHead(std::string_view head);

    // Writes what is buffered and, for a replaced file, gives the temporary the file's
    // permissions and syncs it: what Commit does before the rename, which is then quick.
    // Nothing can be written after it. nullopt, else what went wrong.
    std::optional<std::string> Finish();

    // Finishes the output and, for a replaced file, names the temporary beside the file:
    // all that Commit does but the rename. nullopt, else what went wrong.
    std::optional<std::string> Ready();

    // Finishes the output and, for a replaced file, gives the temporary the file's name.
    // nullopt on success, else what went wrong (the target then keeps what it had, unless
    // it is written in place).
    std::optional<std::string> Commit();

private:
    enum class Mode { Descriptor, InPlace, Replace };
    OutputStream() = default;
    void Flush();
    void WriteOut(std::string_view bytes);
    void Fail(int error);
    void Abandon();

    Mode mode_ = Mode::Descriptor;
    int fd_ = -1;
    std::string target_; // the file renamed onto (Replace)
    std::string named_;  // the temporary's name, once it has one
    std::optional<struct stat> existing_;
    std::string buffer_;
    std::uint64_t written_ = 0; // bytes written out after the head
    std::size_t head_ = 0;      // bytes kept for the head
    bool headPending_ = false;  // a head is still to be written
    bool dataOnly_ = false;     // the next sync need only write the data
    std::optional<std::string> problem_;
    bool finished_ = false;
    bool ready_ = false;
    bool committed_ = false;
};

// Several files replaced together, as the files of one module: each finished file is synced
// on a thread of its own while the caller writes the next, and none takes its name before
// every one is written and synced, so that a failure on the way leaves all of them as they
// were.
class OutputSet {
public:
    OutputSet() = default;
    // Abandons what was not committed: no file is replaced, no temporary is left.
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // A file and what went wrong with it.
    struct Failure {
        std::string name;
        std::string problem;
    };

    // Takes a file whose last bytes are written, named name in messages, and starts its
    // sync. The failure when the stream has already failed (it is then abandoned, and the
    // set can no longer be committed).
    std::optional<Failure> Add(std::string name, std::unique_ptr<OutputStream> stream);

    // The head of the file added as name (OutputStream::WriteHead), written at Commit.
    void SetHead(const std::string& name, std::string head);

    // Waits for the syncs, writes the heads (and syncs those files again) and gives each
    // file its name; nullopt on success, else the first failure in the order added. Only a
    // failed rename (after all are synced and named, and unlikely within one folder) leaves
    // other files replaced.
    std::optional<Failure> Commit();

private:
    struct Entry {
        std::string name;
        std::unique_ptr<OutputStream> stream;
        std::optional<std::string> problem;
        std::optional<std::string> head;
        std::thread sync; // of the stream, while it runs
    };
    void JoinSyncs();
    // The first entry's problem as the set's failure, when an entry has one.
    std::optional<Failure> FirstProblem();

    std::deque<Entry> entries_; // a deque: an entry stays where it is while it is synced
    std::optional<Failure> failure_;
};

} // namespace support
