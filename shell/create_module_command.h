// File > Create Visual Basic Module... of the main window.
#pragma once

#include "shell/prompts.h"
#include "vbgen/module_writer.h"

#include <functional>
#include <string>

namespace shell {

// The save dialog's request: no preset name, flags &H806 (overwrite prompt, no read-only
// box, the path must exist), the filter for Basic modules, default extension "bas".
FileDialogRequest ModuleFileRequest();

// Asks for the output file; on cancel nothing happens. Otherwise takes the
// private-functions setting from readPrivateFunctions (the profile file's value) and the
// other five from dialogSettings, writes the module with today's date, and shows the
// outcome: the success message with style 64, or the last failure with style 48.
void CreateModuleCommand(Prompts& prompts, jet::Database& database,
                         const browser::TableList& tables, const browser::Selection& selection,
                         const settings::GenerationSettings& dialogSettings,
                         const std::function<bool()>& readPrivateFunctions);

// The same with the private-functions setting read afresh from ORVEX.INI: what the main
// window's mFileCreate_Click runs, with its open database, its Tables list, its selection
// tables and the Settings dialog's current values.
void CreateModuleCommand(Prompts& prompts, jet::Database& database,
                         const browser::TableList& tables, const browser::Selection& selection,
                         const settings::GenerationSettings& dialogSettings);

} // namespace shell
