// The Visual Basic module generator: from the selected part of an open database, a module
// whose public function creates an empty database with the same tables, fields, indexes
// and stored queries.
#pragma once

#include "browser/selection.h"
#include "browser/table_list.h"
#include "jet/model/database.h"
#include "settings/generation_settings.h"
#include "support/message_style.h"
#include "support/text_sink.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vbgen {

inline constexpr const char* kSuccessMessage = "The VB module has been created successfully";

// What one generation reads. Nothing of it is changed.
struct ModuleSource {
    jet::Database& database;
    const browser::TableList& tables;
    const browser::Selection& selection;
    // The five dialog values, and privateFunctions as the profile file holds it.
    settings::GenerationSettings settings;
    // The text of the header's date line.
    std::string today;
};

// What failed ("table 'T'", "query 'Q'", "the database", "the module") and the message.
struct ModuleFailure {
    std::string object;
    std::string message;
};

struct GeneratedModule {
    // Windows-1252, CR LF after every line.
    std::string bytes;
    // A module beyond Visual Basic's limits of lines per module or bytes per procedure is
    // split: these are the files after the first, to be loaded into the same project.
    std::vector<std::string> moreFiles;
    std::size_t fileCount() const { return 1 + moreFiles.size(); }
    // The message of the last failure; a failing object's function is cut where it failed.
    std::optional<std::string> failure;
    // Every failure in order.
    using Failure = ModuleFailure;
    std::vector<Failure> failures;
};

// Where the files of a module go. A module that fits one file: Open(1, 1), its bytes,
// Close(1), Finish. One of several files: the later files first, each opened before the
// number of files is known and with room for its head, which Head writes at the end; then
// the first, Open(1, parts); then Finish. Open gives the sink of a file, or nullptr to stop
// the writing (the caller has said why); Close follows the file's last bytes, and Close,
// Head and Finish give false to stop.
class ModuleFiles {
public:
    virtual ~ModuleFiles() = default;
    // Whether the module may go to several files. When not, a module that needs several is
    // only counted, and Open(1, parts) is asked to refuse it.
    virtual bool TakesSeveralFiles() const { return true; }
    // parts is 0 for a later file; headBytes the room its head is expected to take.
    virtual support::TextSink* Open(std::size_t part, std::size_t parts,
                                    std::size_t headBytes = 0) = 0;
    virtual bool Close(std::size_t part) = 0;
    virtual bool Head(std::size_t part, std::string_view head) = 0;
    // Every file is written: they replace what their names held.
    virtual bool Finish() = 0;
};

// The outcome of writing a module's files.
struct ModuleReport {
    // The files the module needs, and whether all of them were written (ModuleFiles did not
    // stop it, and the module's own temporary file did not fail).
    std::size_t fileCount = 0;
    bool written = false;
    // The message of the last failure; a failing object's function is cut where it failed.
    std::optional<std::string> failure;
    std::vector<ModuleFailure> failures;
};

// The outcome of writing a module to a file.
struct ModuleOutcome {
    // The message of the last failure, or none on success.
    std::optional<std::string> failure;
    // How many files were written.
    std::size_t files = 1;

    bool succeeded() const { return !failure.has_value(); }
    // What the user is told: the last failure, or the success message (with the number of
    // files when the module was split).
    std::string message() const {
        if (failure)
            return *failure;
        return files > 1 ? std::string(kSuccessMessage) + " in " + std::to_string(files) +
                               " files, to be loaded into one project"
                         : std::string(kSuccessMessage);
    }
    // Message-box style of that text.
    int style() const { return failure ? support::kStyleExclamation : support::kStyleInformation; }
};

// Writes the module, each object's function read and written in turn. A module that fits one
// file goes to it at the end; the functions of a larger one wait in a temporary file until
// its layout is known. The database is told beforehand which objects will be read.
ModuleReport WriteModuleFiles(const ModuleSource& source, ModuleFiles& files);

// Registers the renderer that writes a table's function body where the table is read (the
// engine host), so that only the text is sent (jet/model/table_renderer.h). Each program
// that reads databases calls it at its start, the host program too. Without it the body is
// written here from the table.
void RegisterTableRenderers();

// Writes the whole module into memory.
GeneratedModule GenerateModule(const ModuleSource& source);

// The name of a module's file: the name asked for the first, "<stem>_<part><extension>" for
// the later ones ("out.bas", "out_2.bas", ...).
std::string ModuleFileName(const std::string& fileName, std::size_t part);

// Writes the module to the file, as support::WriteWholeFile does: a file is replaced at
// once, so an older module stays whole when anything goes wrong on the way, and a device is
// written in place. A target that cannot be written (the database being read, a directory,
// a read-only file, a missing folder) is reported and left untouched; failures while
// reading the schema still give a module, and the last failure is reported.
ModuleOutcome WriteModule(const std::string& fileName, const ModuleSource& source);

// The name of the public creation function: "Create_Database", or, with
// createFnameDatabase, "Create_" + the identifier of the file's base name + "_Database".
std::string ModuleFunctionName(const std::string& databaseName, bool createFnameDatabase);

// The collating-language constant for CreateDatabase.
std::string LanguageConstantName(int32_t collatingOrder);

// A date in the system's short date format, for ModuleSource::today.
std::string ShortDateText(std::chrono::year_month_day date);

// Today in the local time zone, the date the header shows.
std::chrono::year_month_day LocalToday();

} // namespace vbgen
