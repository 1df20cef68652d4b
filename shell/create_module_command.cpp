/*
 * Runs the command that writes the generated Basic module, from the save dialog to the closing
 * message. The longer CreateModuleCommand does the work, and the shorter one passes it a reader
 * for the stored private-functions setting. The database, tables and selection go to the module
 * writer as they come, while the settings are copied first.
 */
#include "create_module_command.h"

#include "settings/generation_settings_store.h"

#include <chrono>

namespace shell {

FileDialogRequest ModuleFileRequest() {
    FileDialogRequest request;
    request.flags = 0x806;
    request.filter = "Basic module (*.bas)|*.bas|All files|*.*";
    request.defaultExtension = "bas";
    return request;
}

void CreateModuleCommand(Prompts& prompts, jet::Database& database,
                         const browser::TableList& tables, const browser::Selection& selection,
                         const settings::GenerationSettings& dialogSettings,
                         const std::function<bool()>& readPrivateFunctions) {
    const std::string fileName = prompts.SaveFile(ModuleFileRequest());
    if (fileName.empty())
        return;
    // A copy, because the caller's dialog values are const and must not take on the stored
    // setting. The reader runs only once a file name is chosen.
    settings::GenerationSettings settings = dialogSettings;
    settings.privateFunctions = readPrivateFunctions();
    const vbgen::ModuleSource source{database, tables, selection, settings,
                                     vbgen::ShortDateText(vbgen::LocalToday())};
    const vbgen::ModuleOutcome outcome = vbgen::WriteModule(fileName, source);
    prompts.Message(outcome.message(), outcome.style(), "");
}

void CreateModuleCommand(Prompts& prompts, jet::Database& database,
                         const browser::TableList& tables, const browser::Selection& selection,
                         const settings::GenerationSettings& dialogSettings) {
    CreateModuleCommand(prompts, database, tables, selection, dialogSettings,
                        [] { return settings::ReadPrivateFunctionsSetting(); });
}

} // namespace shell
