#include "support/output_stream.h"

#include <system_error>
#include <vector>

namespace support {

namespace {

// Runs step for each entry, each on a thread of its own (or here, when no thread is to be
// had), and waits for all.
template <typename Entries, typename Step> void SideBySide(Entries& entries, Step step) {
    std::vector<std::thread> threads;
    for (auto& entry : entries) {
        try {
            threads.emplace_back([&entry, &step] { step(entry); });
        } catch (const std::system_error&) {
            step(entry);
        }
    }
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace

OutputSet::~OutputSet() {
    JoinSyncs();
    // The entries' streams abandon their temporaries as they go.
}

void OutputSet::JoinSyncs() {
    for (Entry& entry : entries_) {
        if (entry.sync.joinable())
            entry.sync.join();
    }
}

std::optional<OutputSet::Failure> OutputSet::Add(std::string name,
                                                 std::unique_ptr<OutputStream> stream) {
    if (stream->Failed()) {
        Failure failure{std::move(name), stream->Commit().value_or("")};
        if (!failure_)
            failure_ = failure;
        return failure;
    }
    Entry& entry = entries_.emplace_back();
    entry.name = std::move(name);
    entry.stream = std::move(stream);
    // Side by side with the other files' syncs: they share the device and the journal.
    try {
        entry.sync = std::thread([&entry] { entry.problem = entry.stream->Finish(); });
    } catch (const std::system_error&) { // no thread to be had: synced here
        entry.problem = entry.stream->Finish();
    }
    return std::nullopt;
}

void OutputSet::SetHead(const std::string& name, std::string head) {
    for (Entry& entry : entries_) {
        if (entry.name == name)
            entry.head = std::move(head);
    }
}

std::optional<OutputSet::Failure> OutputSet::FirstProblem() {
    for (Entry& entry : entries_) {
        if (entry.problem)
            return failure_ = Failure{entry.name, *entry.problem};
    }
    return std::nullopt;
}

std::optional<OutputSet::Failure> OutputSet::Commit() {
    JoinSyncs();
    if (failure_)
        return failure_;
    if (auto failure = FirstProblem())
        return failure;
    // The files with a head are synced again, side by side.
    SideBySide(entries_, [](Entry& entry) {
        if (!entry.head)
            return;
        entry.stream->WriteHead(*entry.head);
        entry.problem = entry.stream->Finish();
    });
    if (auto failure = FirstProblem())
        return failure;
    // Every temporary is named before the first rename: the renames are all that is left.
    for (Entry& entry : entries_) {
        if (auto problem = entry.stream->Ready())
            return failure_ = Failure{entry.name, *problem};
    }
    // Side by side as well: a rename frees the file it replaces, which takes a while.
    SideBySide(entries_, [](Entry& entry) { entry.problem = entry.stream->Commit(); });
    return FirstProblem();
}

} // namespace support
