#include "generate_commands.h"

#include "exit_codes.h"
#include "failure_report.h"
#include "session.h"

#include "sqlgen/sql_definition.h"
#include "sqlgen/target_sql.h"
#include "support/output_file.h"
#include "support/output_stream.h"
#include "vbgen/module_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <sys/stat.h>

namespace cli {
namespace {

// False after naming the problem when -o names a file that cannot take the output (the
// database itself, a directory): checked before anything is read.
bool OutputAcceptable(const CommandOptions& options, std::ostream& err) {
    if (options.output.empty())
        return true;
    auto refusal = support::OutputRefusal(options.output, options.file);
    if (refusal)
        err << "castorel: cannot write '" << options.output << "': " << *refusal << '\n';
    return !refusal;
}

// The date of the module's header: the UTC date of SOURCE_DATE_EPOCH when it is set, so that
// the same database gives the same bytes anywhere, else today's local date.
std::chrono::year_month_day ModuleDate() {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        char* end = nullptr;
        long long seconds = std::strtoll(epoch, &end, 10);
        if (end && *end == '\0')
            return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(
                std::chrono::system_clock::time_point(std::chrono::seconds(seconds))));
    }
    return vbgen::LocalToday();
}

} // namespace

std::string TablesUsage() {
    return HelpText("tables FILE [options]",
                    "Lists the tables and stored queries as the window does, one a line: its\n"
                    "name, a tab, and table or query.\n",
                    kEngine);
}

int RunTables(const CommandOptions& options, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    auto session = OpenSession(options, err, code);
    if (!session)
        return code;
    const browser::TableList& tables = session->Tables();
    for (int t = 0; t < tables.Count(); ++t) {
        // One object a line: a tab or line break inside a name becomes a space.
        std::string name = tables.Text(t);
        std::replace_if(
            name.begin(), name.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; },
            ' ');
        out << name << '\t' << (tables.ItemData(t) == browser::kItemTable ? "table" : "query")
            << '\n';
    }
    return kExitOk;
}

std::string VbUsage() {
    return HelpText("vb FILE [options]",
                    "Writes the Visual Basic module that recreates the selected objects.\n",
                    kEngine | kOutput | kSelection | kSettings);
}

namespace {

// Standard output as a sink.
class StreamSink : public support::TextSink {
public:
    explicit StreamSink(std::ostream& out) : out_(out) {}
    void Write(std::string_view bytes) override {
        if (out_)
            out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    bool Failed() const override { return !out_; }
    void Flush() { out_.flush(); }

private:
    std::ostream& out_;
};

// Whether path names a file, existing or new, beside which the later files of a module can
// be named: not a device, a FIFO or one of the process's descriptors (/dev/null_2 would
// be a new file among the devices).
bool NamesAFile(const std::string& path) {
    if (path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0)
        return false;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return errno == ENOENT;
    return S_ISREG(status.st_mode);
}

// The module's files: standard output, or the file -o names; a module beyond Visual Basic's
// limits for one file goes to several, named beside -o. Each is written as it is generated
// and synced while the rest is; none replaces its file before all are written.
class ModuleOutput : public vbgen::ModuleFiles {
public:
    ModuleOutput(const CommandOptions& options, std::ostream& out, std::ostream& err)
        : options_(options), out_(out), err_(err), standardOutput_(out) {}

    bool TakesSeveralFiles() const override {
        return !options_.output.empty() && NamesAFile(options_.output);
    }

    support::TextSink* Open(std::size_t part, std::size_t parts, std::size_t headBytes) override {
        if (parts > 1 && options_.output.empty()) {
            err_ << "castorel: the module needs " << parts
                 << " files to stay within Visual Basic's limits; name the first with -o\n";
            stopped_ = true;
            return nullptr;
        }
        if (parts > 1 && part == 1 && !NamesAFile(options_.output)) {
            err_ << "castorel: the module needs " << parts
                 << " files to stay within Visual Basic's limits, and '" << options_.output
                 << "' is not a file they can be named after; name a file with -o\n";
            stopped_ = true;
            return nullptr;
        }
        if (options_.output.empty())
            return &standardOutput_;
        CommandOptions partOptions = options_;
        partOptions.output = vbgen::ModuleFileName(options_.output, part);
        if (part > 1 && !OutputAcceptable(partOptions, err_)) {
            stopped_ = true;
            return nullptr;
        }
        name_ = partOptions.output;
        file_ = support::OutputStream::ToFile(name_, options_.file);
        if (part > 1)
            file_->ReserveHead(headBytes);
        return file_.get();
    }

    bool Close(std::size_t) override {
        if (!file_) {
            out_.flush();
            stopped_ = !out_;
            return !stopped_;
        }
        return Reported(files_.Add(name_, std::move(file_)));
    }

    bool Head(std::size_t part, std::string_view head) override {
        files_.SetHead(vbgen::ModuleFileName(options_.output, part), std::string(head));
        return true;
    }

    bool Finish() override { return options_.output.empty() || Reported(files_.Commit()); }

    // A file could not be written, or the module could not go to standard output; the
    // problem has been named.
    bool stopped() const { return stopped_; }

private:
    bool Reported(const std::optional<support::OutputSet::Failure>& failure) {
        if (failure)
            err_ << "castorel: cannot write '" << failure->name << "': " << failure->problem
                 << '\n';
        stopped_ = failure.has_value();
        return !stopped_;
    }

    const CommandOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    StreamSink standardOutput_;
    std::string name_;
    std::unique_ptr<support::OutputStream> file_;
    support::OutputSet files_; // the files written, until all are
    bool stopped_ = false;
};

} // namespace

int RunVb(const CommandOptions& options, std::ostream& out, std::ostream& err) {
    if (!OutputAcceptable(options, err))
        return kExitIncomplete;
    int code = kExitOk;
    auto session = OpenSession(options, err, code);
    if (!session)
        return code;
    const vbgen::ModuleSource source{*session->Database(), session->Tables(), session->Choices(),
                                     EffectiveSettings(options),
                                     vbgen::ShortDateText(ModuleDate())};
    ModuleOutput output(options, out, err);
    const vbgen::ModuleReport module = vbgen::WriteModuleFiles(source, output);
    if (module.written && module.fileCount > 1) {
        err << "castorel: wrote the module in " << module.fileCount << " files: " << options.output
            << " to " << vbgen::ModuleFileName(options.output, module.fileCount)
            << "; load them into one project\n";
    } else if (!module.written && module.fileCount > 0) {
        return kExitIncomplete; // the output named its problem
    }
    std::vector<FailedObject> failures;
    for (const auto& failure : module.failures)
        failures.push_back({failure.object, failure.message});
    ReportFailures(failures, err);
    return module.failure ? kExitIncomplete : kExitOk;
}

std::string SqlUsage() {
    return HelpText("sql FILE [options]",
                    "Writes the CREATE TABLE and CREATE INDEX text of the selected tables; for\n"
                    "postgresql, mysql and sqlite also the relationships as foreign keys.\n",
                    kEngine | kOutput | kSelection | kDialect);
}

namespace {

// Where the SQL text goes as it is generated: standard output as it comes, or the -o file,
// which is replaced only once the whole text is written.
class SqlOutput {
public:
    SqlOutput(const CommandOptions& options, std::ostream& out) : options_(options), out_(out) {
        if (!options.output.empty())
            file_ = support::OutputStream::ToFile(options.output, options.file);
    }

    support::TextSink& Sink() {
        if (file_)
            return *file_;
        return out_;
    }

    // False after naming the problem when the text could not be written whole.
    bool Finish(std::ostream& err) {
        if (!file_) {
            out_.Flush();
            return !out_.Failed();
        }
        if (auto problem = file_->Commit()) {
            err << "castorel: cannot write '" << options_.output << "': " << *problem << '\n';
            return false;
        }
        return true;
    }

private:
    const CommandOptions& options_;
    StreamSink out_;
    std::unique_ptr<support::OutputStream> file_;
};

// The PostgreSQL, MySQL/MariaDB or SQLite text. Its notes (what the text leaves out) go to
// standard error; only a table or the relationships the engine could not read make the run
// incomplete.
int RunTargetSql(const CommandOptions& options, browser::Browser& session, std::ostream& out,
                 std::ostream& err) {
    SqlOutput output(options, out);
    sqlgen::TargetOutcome sql;
    try {
        sql = sqlgen::WriteTargetSql(*session.Database(), session.Tables(), session.Choices(),
                                     *options.targetDialect, options.targetOptions, output.Sink());
    } catch (const sqlgen::NameCollisionError& error) {
        err << "castorel: " << error.what() << '\n';
        return kExitIncomplete;
    }
    output.Sink().Write(sqlgen::NoteComments(sql.notes));
    if (!output.Finish(err))
        return kExitIncomplete;
    // One write for all the notes: standard error is unbuffered, and a file can have
    // thousands of them.
    std::string report;
    for (const std::string& note : sql.notes)
        report.append(note).append(1, '\n');
    err << report;
    return sql.complete ? kExitOk : kExitIncomplete;
}

} // namespace

int RunSql(const CommandOptions& options, std::ostream& out, std::ostream& err) {
    if (!OutputAcceptable(options, err))
        return kExitIncomplete;
    if (options.targetOptionGiven && !options.targetDialect) {
        err << "castorel sql: --drop-table, --no-relationships and --lowercase-names are for "
               "--dialect postgresql, mysql or sqlite\n"
            << SqlUsage();
        return kExitUsage;
    }
    int code = kExitOk;
    auto session = OpenSession(options, err, code);
    if (!session)
        return code;
    if (options.targetDialect)
        return RunTargetSql(options, *session, out, err);
    SqlOutput output(options, out);
    const std::vector<std::string> notes =
        sqlgen::WriteSqlDefinition(*session->Database(), session->Tables(), session->Choices(),
                                   options.dialect, output.Sink());
    output.Sink().Write(sqlgen::NoteComments(notes));
    if (!output.Finish(err))
        return kExitIncomplete;
    std::ostringstream report; // one write to the unbuffered standard error
    for (const std::string& note : notes)
        Report(report, note);
    err << report.str();
    return notes.empty() ? kExitOk : kExitIncomplete;
}

} // namespace cli
