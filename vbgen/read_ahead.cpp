#include "read_ahead.h"

#include "module_assembler.h"
#include "windows1252.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vbgen::detail {

namespace {

using Batch = std::vector<ObjectRead>;

// The objects read and not yet written, handed over a batch at a time so that the threads
// seldom wait for each other, and at most kBatches batches of them, so that memory stays
// flat however far reading runs ahead. The written batches come back to the reading thread
// to be freed there: freeing what another thread allocated contends for its heap.
class BatchQueue {
public:
    static constexpr std::size_t kBatches = 4;

    // False once the queue is closed: the writer has stopped. Gives back the batches
    // written so far in done.
    bool Push(Batch batch, std::vector<Batch>& done) {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [&] { return closed_ || batches_.size() < kBatches; });
        done.swap(done_);
        if (closed_)
            return false;
        batches_.push_back(std::move(batch));
        notEmpty_.notify_one();
        return true;
    }

    // The next batch, or nullopt once the queue is closed and empty. Takes back the
    // previous batch, written.
    std::optional<Batch> Pop(std::optional<Batch> written) {
        std::unique_lock lock(mutex_);
        if (written)
            done_.push_back(std::move(*written));
        notFull_.notify_one();
        notEmpty_.wait(lock, [&] { return closed_ || !batches_.empty(); });
        if (batches_.empty())
            return std::nullopt;
        Batch batch = std::move(batches_.front());
        batches_.pop_front();
        return batch;
    }

    // No more batches: from the reader when all are read, from the writer when it stops.
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        notEmpty_.notify_all();
        notFull_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::deque<Batch> batches_;
    std::vector<Batch> done_;
    bool closed_ = false;
};

// The text in Windows-1252: ASCII text, nearly every function, is that already; other text
// is encoded into bytes.
std::string_view Encoded(const std::string& text, std::string& bytes) {
    std::size_t at = 0;
    std::uint64_t high = 0; // the high bits of eight bytes at a time
    for (; at + 8 <= text.size() && high == 0; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        high = word & 0x8080808080808080u;
    }
    for (; at < text.size() && high == 0; ++at)
        high = static_cast<unsigned char>(text[at]) & 0x80u;
    if (high == 0)
        return text;
    bytes.clear();
    AppendWindows1252(bytes, text);
    return bytes;
}

// The second thread: writes each object's function and hands it to the assembler.
class FunctionWriter {
public:
    static constexpr std::size_t kBatchSize = 8;

    FunctionWriter(const ModuleContext& context, ModuleAssembler& assembler,
                   std::vector<ModuleFailure>& failures)
        : context_(context), assembler_(assembler), failures_(failures),
          thread_([this] { Run(); }) {}

    // Waits for the functions of the objects given so far (all of them, unless the caller
    // is leaving on an exception).
    ~FunctionWriter() {
        queue_.Close();
        if (thread_.joinable())
            thread_.join();
    }

    // False once the writing has stopped.
    bool Give(ObjectRead object) {
        batch_.push_back(std::move(object));
        return batch_.size() < kBatchSize || Hand();
    }

    // Waits until every function is written; rethrows what stopped the writing.
    void Finish() {
        if (!batch_.empty())
            Hand();
        queue_.Close();
        thread_.join();
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    bool Hand() {
        std::vector<Batch> done;
        const bool open = queue_.Push(std::move(batch_), done);
        batch_.clear();
        batch_.reserve(kBatchSize);
        return open; // done is freed here, on the thread that allocated it
    }

    void Run() {
        try {
            ModuleText function;
            std::string bytes;
            std::optional<Batch> batch;
            while ((batch = queue_.Pop(std::move(batch)))) {
                for (const ObjectRead& object : *batch) {
                    function.Clear();
                    std::optional<std::string> problem =
                        WriteObjectFunction(function, context_, object);
                    assembler_.Add(object.position, Encoded(function.str(), bytes),
                                   function.lines());
                    if (problem)
                        failures_.push_back({ObjectLabel(object), std::move(*problem)});
                }
            }
        } catch (...) {
            error_ = std::current_exception();
            queue_.Close();
        }
    }

    const ModuleContext& context_;
    ModuleAssembler& assembler_;
    std::vector<ModuleFailure>& failures_;
    BatchQueue queue_;
    Batch batch_; // being read
    std::exception_ptr error_;
    std::thread thread_; // last: it starts once the members it uses are made
};

} // namespace

void WriteObjectFunctions(const ModuleContext& context, const std::vector<int>& positions,
                          ModuleAssembler& assembler, std::vector<ModuleFailure>& failures) {
    FunctionWriter writer(context, assembler, failures);
    for (int position : positions) {
        if (!writer.Give(ReadObject(context, position)))
            break;
    }
    writer.Finish();
}

} // namespace vbgen::detail
