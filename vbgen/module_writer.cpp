#include "module_writer.h"

#include "module_parts.h"
#include "vb_text.h"
#include "windows1252.h"

#include "support/output_file.h"
#include "support/paths.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>

namespace vbgen {

namespace {

detail::ModuleContext MakeContext(const ModuleSource& source, GeneratedModule& module) {
    detail::ModuleContext context{source, {}, {}, !source.settings.useDbcreateBas, {}, {}, {}};
    int32_t collatingOrder = 0;
    try {
        context.sourceName = source.database.Name();
        collatingOrder = source.database.CollatingOrder();
    } catch (const jet::EngineError& error) {
        module.failure = error.what();
        module.failures.push_back({"the database", error.what()});
    }
    context.moduleFunctionName =
        ModuleFunctionName(context.sourceName, source.settings.createFnameDatabase);
    context.languageConstantName = LanguageConstantName(collatingOrder);
    context.functionNames = detail::ObjectFunctionNames(source.tables);
    return context;
}

bool IsReadOnly(const QFileInfo& info) {
    constexpr auto kWriteBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return info.exists() && !info.isDir() && !(info.permissions() & kWriteBits);
}

ModuleOutcome FileFailure(const std::string& fileName, const QString& reason) {
    return {"Could not write the module file '" + fileName + "': " + reason.toStdString()};
}

} // namespace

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
    default:
        return "dbLangGeneral";
    }
}

std::string ShortDateText(std::chrono::year_month_day date) {
    const QDate day(static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                    static_cast<int>(unsigned(date.day())));
    return QLocale::system().toString(day, QLocale::ShortFormat).toStdString();
}

std::chrono::year_month_day LocalToday() {
    const QDate today = QDate::currentDate();
    return std::chrono::year_month_day(std::chrono::year(today.year()),
                                       std::chrono::month(static_cast<unsigned>(today.month())),
                                       std::chrono::day(static_cast<unsigned>(today.day())));
}

GeneratedModule GenerateModule(const ModuleSource& source) {
    GeneratedModule module;
    const detail::ModuleContext context = MakeContext(source, module);
    // Each object's function on its own first: their size decides whether the module fits.
    std::vector<std::pair<int, detail::ModuleText>> objects;
    for (int i = 0; i < source.tables.Count(); ++i) {
        if (!source.tables.Selected(i))
            continue;
        detail::ModuleText function;
        std::optional<std::string> problem;
        try {
            problem = detail::WriteObjectFunction(function, context, i);
        } catch (const jet::EngineError& error) {
            problem = error.what();
        }
        objects.emplace_back(i, std::move(function));
        if (problem) {
            module.failures.push_back(
                {(detail::IsTableItem(source.tables, i) ? "table '" : "query '") +
                     source.tables.Text(i) + "'",
                 *problem});
            module.failure = std::move(problem);
        }
    }
    detail::ModuleText out;
    detail::WriteModuleHeader(out, context);
    if (context.allInOne)
        detail::WriteAuxiliaryProcedures(out, source.settings.privateFunctions);
    detail::ModuleText create;
    detail::WriteCreateFunction(create, context);
    out.Append(create);
    for (const auto& [position, function] : objects)
        out.Append(function);
    if (out.lines() <= detail::kMaximumModuleLines &&
        create.str().size() <= detail::kMaximumProcedureBytes) {
        module.bytes = EncodeWindows1252(out.str());
        return module;
    }
    std::vector<std::string> files = detail::SplitModule(context, objects);
    module.bytes = EncodeWindows1252(files.front());
    for (std::size_t f = 1; f < files.size(); ++f)
        module.moreFiles.push_back(EncodeWindows1252(files[f]));
    return module;
}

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
    const QString path = QString::fromStdString(fileName);
    if (IsReadOnly(QFileInfo(path)))
        return FileFailure(fileName, "the file is read-only.");
    std::string databaseFile;
    try {
        databaseFile = source.database.Name();
    } catch (const jet::EngineError&) {
    }
    if (auto refusal = support::OutputRefusal(fileName, databaseFile))
        return FileFailure(fileName, QString::fromStdString(*refusal + "."));
    const GeneratedModule module = GenerateModule(source);
    for (std::size_t part = 1; part <= module.fileCount(); ++part) {
        const std::string name = ModuleFileName(fileName, part);
        if (part > 1) {
            if (auto refusal = support::OutputRefusal(name, databaseFile))
                return FileFailure(name, QString::fromStdString(*refusal + "."));
        }
        const std::string& bytes = part == 1 ? module.bytes : module.moreFiles[part - 2];
        if (auto problem = support::WriteWholeFile(name, bytes, databaseFile))
            return FileFailure(name, QString::fromStdString(*problem + "."));
    }
    return {module.failure, module.fileCount()};
}

} // namespace vbgen
