#include "support/output_stream.h"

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
        entries_.push_back({std::move(name), std::move(stream), false, std::nullopt});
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

std::optional<OutputSet::Failure> OutputSet::Commit() {
    Stop(false); // the syncer ends once every entry is synced
    if (failure_)
        return failure_;
    for (Entry& entry : entries_) {
        if (entry.problem)
            return failure_ = Failure{entry.name, *entry.problem};
    }
    // Every temporary is named before the first rename: the renames are all that is left.
    for (Entry& entry : entries_) {
        if (auto problem = entry.stream->Ready())
            return failure_ = Failure{entry.name, *problem};
    }
    for (Entry& entry : entries_) {
        if (auto problem = entry.stream->Commit())
            return failure_ = Failure{entry.name, *problem};
    }
    return std::nullopt;
}

} // namespace support
