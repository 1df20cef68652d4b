#include "support/output_stream.h"

#include <system_error>
#include <vector>

namespace support {

OutputSet::~OutputSet() {
    Stop(true);
    // The entries' streams abandon their temporaries as they go.
}

void OutputSet::Stop(bool abandon) {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        abandoning_ = abandon;
    }
    changed_.notify_all();
    if (syncer_.joinable())
        syncer_.join();
}

std::optional<OutputSet::Failure> OutputSet::Add(std::string name,
                                                 std::unique_ptr<OutputStream> stream) {
    if (stream->Failed()) {
        Failure failure{std::move(name), stream->Commit().value_or("")};
        std::lock_guard lock(mutex_);
        if (!failure_)
            failure_ = failure;
        return failure;
    }
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({std::move(name), std::move(stream), false, std::nullopt, std::nullopt});
    }
    changed_.notify_all();
    if (!syncer_.joinable())
        syncer_ = std::thread([this] { Sync(); });
    return std::nullopt;
}

// The second thread: finishes (flushes and syncs) each entry in turn.
void OutputSet::Sync() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || synced_ < entries_.size(); });
        if (abandoning_ || synced_ == entries_.size())
            return; // stopping, and nothing is left to sync
        Entry& entry = entries_[synced_];
        lock.unlock();
        std::optional<std::string> problem = entry.stream->Finish();
        lock.lock();
        entry.problem = std::move(problem);
        entry.finished = true;
        ++synced_;
        changed_.notify_all();
    }
}

void OutputSet::SetHead(const std::string& name, std::string head) {
    std::lock_guard lock(mutex_);
    for (Entry& entry : entries_) {
        if (entry.name == name)
            entry.head = std::move(head);
    }
}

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

std::optional<OutputSet::Failure> OutputSet::FirstProblem() {
    for (Entry& entry : entries_) {
        if (entry.problem)
            return failure_ = Failure{entry.name, *entry.problem};
    }
    return std::nullopt;
}

std::optional<OutputSet::Failure> OutputSet::Commit() {
    Stop(false); // the syncer ends once every entry is synced
    if (failure_)
        return failure_;
    if (auto failure = FirstProblem())
        return failure;
    // The files with a head are synced again side by side: the syncs then share the file
    // system's journal commits.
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
