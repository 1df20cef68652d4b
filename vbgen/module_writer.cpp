/*
 * Turns the selected objects of a database into module text and delivers it to memory or to disk.
 * Both ways share WriteModuleFiles, which fixes the context, tells the database what will be read,
 * and sends the functions through a ModuleAssembler into a ModuleFiles. GenerateModule supplies
 * one that fills strings, WriteModule one that streams to files and replaces the targets at the
 * end. Engine and spool errors gather in the report, while a file problem stays with the streaming
 * class and takes precedence in the outcome.
 */
#include "module_writer.h"

#include "module_assembler.h"
#include "module_parts.h"
#include "read_ahead.h"
#include "vb_text.h"
#include "windows1252.h"

#include "support/output_file.h"
#include "support/output_stream.h"
#include "support/paths.h"

#include <memory>

#include <sys/stat.h>

namespace vbgen {

namespace {

// A database that cannot give its name or collating order does not stop the generation: the
// failure is recorded and the context is completed from what was read. If Name throws,
// CollatingOrder is not asked and the order stays 0.
detail::ModuleContext MakeContext(const ModuleSource& source, ModuleReport& report) {
    detail::ModuleContext context{source, {}, {}, !source.settings.useDbcreateBas, {}, {}, {}};
    int32_t collatingOrder = 0;
    try {
        context.sourceName = source.database.Name();
        collatingOrder = source.database.CollatingOrder();
    } catch (const jet::EngineError& error) {
        report.failure = error.what();
        report.failures.push_back({"the database", error.what()});
    }
    context.moduleFunctionName =
        ModuleFunctionName(context.sourceName, source.settings.createFnameDatabase);
    context.languageConstantName = LanguageConstantName(collatingOrder);
    context.functionNames = detail::ObjectFunctionNames(source.tables);
    return context;
}

// The selected positions in list order, the order in which their functions are written.
std::vector<int> SelectedPositions(const browser::TableList& tables) {
    std::vector<int> positions;
    for (int i = 0; i < tables.Count(); ++i) {
        if (tables.Selected(i))
            positions.push_back(i);
    }
    return positions;
}

// Keeps each file's bytes in memory.
class MemoryFiles : public ModuleFiles {
public:
    explicit MemoryFiles(GeneratedModule& module) : module_(module) {}
    // The new sink replaces the one before, so a sink must not be used once another part is
    // opened.
    support::TextSink* Open(std::size_t part, std::size_t, std::size_t) override {
        sink_.emplace(Bytes(part));
        return &*sink_;
    }
    bool Close(std::size_t) override { return true; }
    bool Head(std::size_t part, std::string_view head) override {
        // The head goes in front of bytes already written, because it names the number of files,
        // which is known only at the end.
        Bytes(part).insert(0, head);
        return true;
    }
    bool Finish() override { return true; }

private:
    std::string& Bytes(std::size_t part) {
        if (part == 1)
            return module_.bytes;
        // Part 1 has its own string, so part 2 is moreFiles[0] and part 3 needs a size of 2.
        if (module_.moreFiles.size() < part - 1)
            module_.moreFiles.resize(part - 1);
        return module_.moreFiles[part - 2];
    }

    GeneratedModule& module_;
    std::optional<support::StringSink> sink_;
};

// Writes each file as support::WriteWholeFile does, piece by piece as it is generated; the
// files of a module of several replace theirs together, once all are written.
class StreamedFiles : public ModuleFiles {
public:
    StreamedFiles(const std::string& fileName, const std::string& databaseFile)
        : fileName_(fileName), databaseFile_(databaseFile) {}
    support::TextSink* Open(std::size_t part, std::size_t, std::size_t headBytes) override {
        name_ = ModuleFileName(fileName_, part);
        // WriteModule has already checked the first file's name; the derived names of later parts
        // are checked here, and a null sink reports the refusal to the caller.
        if (part > 1) {
            if (auto refusal = support::OutputRefusal(name_, databaseFile_)) {
                problem_ = *refusal + ".";
                return nullptr;
            }
        }
        file_ = support::OutputStream::ToFile(name_, databaseFile_);
        // Space is held at the front so that the head can be filled in later, after the functions
        // have been streamed behind it.
        if (part > 1)
            file_->ReserveHead(headBytes);
        return file_.get();
    }
    bool Close(std::size_t) override { return Failed(files_.Add(name_, std::move(file_))); }
    bool Head(std::size_t part, std::string_view head) override {
        files_.SetHead(ModuleFileName(fileName_, part), std::string(head));
        return true;
    }
    bool Finish() override { return Failed(files_.Commit()); }
    // The file that could not be written, and why.
    const std::string& name() const { return name_; }
    const std::optional<std::string>& problem() const { return problem_; }

private:
    // Gives true when there was no failure, the success value that Close and Finish return. On
    // failure name_ becomes the file at fault, which for Commit need not be the one opened last.
    bool Failed(const std::optional<support::OutputSet::Failure>& failure) {
        if (failure) {
            name_ = failure->name;
            problem_ = failure->problem + ".";
        }
        return !failure;
    }

    // Both strings are held by reference and must outlive this object.
    const std::string& fileName_;
    const std::string& databaseFile_;
    std::string name_;
    std::unique_ptr<support::OutputStream> file_;
    support::OutputSet files_; // the files written, until all are
    std::optional<std::string> problem_;
};

// True only when no write bit is set for owner, group or others: mode 0444 counts as read-only,
// 0464 does not. A missing file or a directory gives false and is left to the later checks.
bool IsReadOnly(const std::string& fileName) {
    struct stat info {};
    return stat(fileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
           (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

ModuleOutcome FileFailure(const std::string& fileName, const std::string& reason) {
    return {"Could not write the module file '" + fileName + "': " + reason};
}

} // namespace

namespace detail {

void WriteEncoded(support::TextSink& sink, const ModuleText& text) {
    std::string bytes;
    // Windows-1252 takes one byte a character and UTF-8 at least one, so the source size is enough
    // room.
    bytes.reserve(text.str().size());
    AppendWindows1252(bytes, text.str());
    sink.Write(bytes);
}

} // namespace detail

std::string ModuleFunctionName(const std::string& databaseName, bool createFnameDatabase) {
    if (!createFnameDatabase)
        return "Create_Database";
    return "Create_" + MakeIdentifier(support::PathBaseName(databaseName)) + "_Database";
}

std::string LanguageConstantName(int32_t collatingOrder) {
    switch (collatingOrder) {
    case 1043:
        return "dbLangDutch";
    case 1053:
        return "dbLangSwedFin";
    case 1030:
        return "dbLangNorwdan";
    case 1039:
        return "dbLangIcelandic";
    // Also the result for the 0 that MakeContext keeps when the collating order could not be read.
    default:
        return "dbLangGeneral";
    }
}

void RegisterTableRenderers() {
    jet::RegisterTableRenderer(detail::kTableBodyRenderer, detail::RenderTableBody);
}

ModuleReport WriteModuleFiles(const ModuleSource& source, ModuleFiles& files) {
    ModuleReport report;
    const detail::ModuleContext context = MakeContext(source, report);
    const std::vector<int> positions = SelectedPositions(source.tables);
    std::vector<jet::ObjectRef> reads;
    reads.reserve(positions.size());
    // The reads are listed in the same order as the positions given to WriteObjectFunctions below,
    // and announced before the first of them. The renderer's name is set only for a table whose
    // fields and indexes are all selected; otherwise it is empty.
    for (int position : positions) {
        const bool table = detail::IsTableItem(source.tables, position);
        // A query's function needs its text alone.
        reads.push_back({source.tables.Text(position), !table,
                         table && detail::RendersTableBody(source.selection, position)
                             ? std::string(detail::kTableBodyRenderer)
                             : std::string(),
                         !table});
    }
    source.database.WillRead(std::move(reads));
    try {
        detail::ModuleAssembler assembler(context, files);
        // MakeContext may already have recorded a failure. If it left one and no object fails, 1
        // is not more than 1 and the database's message stands; if objects fail, the last one's
        // message replaces it.
        const std::size_t before = report.failures.size();
        detail::WriteObjectFunctions(context, positions, assembler, report.failures);
        if (report.failures.size() > before)
            report.failure = report.failures.back().message;
        report.fileCount = assembler.Finish(report.written);
    } catch (const detail::SpoolError& error) {
        // A spool error can come from Add or Finish, with the module incomplete, so it overrides
        // both the written flag and any earlier failure message.
        report.written = false;
        report.failures.push_back({"the module", error.what()});
        report.failure = error.what();
    }
    return report;
}

GeneratedModule GenerateModule(const ModuleSource& source) {
    GeneratedModule module;
    MemoryFiles files(module);
    ModuleReport report = WriteModuleFiles(source, files);
    module.failure = std::move(report.failure);
    module.failures = std::move(report.failures);
    return module;
}

// Part 2 of "out/mod.bas" is "out/mod_2.bas". A dot counts as an extension only after the last
// slash, so "a.b/mod" gives "a.b/mod_2" rather than a changed directory name. Parts 0 and 1 keep
// the name as given.
std::string ModuleFileName(const std::string& fileName, std::size_t part) {
    if (part <= 1)
        return fileName;
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::size_t dot = fileName.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? fileName.substr(0, dot) : fileName;
    return stem + "_" + std::to_string(part) + (hasExtension ? fileName.substr(dot) : "");
}

ModuleOutcome WriteModule(const std::string& fileName, const ModuleSource& source) {
    // The target is checked before any object is read, so a file that cannot be replaced is
    // reported without generating the module.
    if (IsReadOnly(fileName))
        return FileFailure(fileName, "the file is read-only.");
    std::string databaseFile;
    // An error here only leaves databaseFile empty; MakeContext asks for the name again and
    // records a failure it meets there.
    try {
        databaseFile = source.database.Name();
    } catch (const jet::EngineError&) {
    }
    if (auto refusal = support::OutputRefusal(fileName, databaseFile))
        return FileFailure(fileName, *refusal + ".");
    StreamedFiles files(fileName, databaseFile);
    const ModuleReport report = WriteModuleFiles(source, files);
    // Checked before the report, because a file that could not be written matters more than
    // objects that could not be read, and the message then names that file.
    if (files.problem())
        return FileFailure(files.name(), *files.problem());
    return {report.failure, report.fileCount};
}

} // namespace vbgen
