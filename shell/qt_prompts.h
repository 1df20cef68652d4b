// Prompts as Qt message boxes and file dialogs, parented to the active window.
#pragma once

#include "shell/prompts.h"

#include <QString>

namespace shell {

class QtPrompts : public Prompts {
public:
    void Message(const std::string& text, int style, const std::string& title) override;
    std::string OpenFile(const FileDialogRequest& request) override;
    std::string SaveFile(const FileDialogRequest& request) override;
    std::optional<std::string> AskPassword(const std::string& fileName) override;
};

// "Description|pattern|..." as a Qt name filter list ("Description (pattern);;...").
// "*.*" means every file, as it does for the dialogs this filter form comes from.
QString QtNameFilters(const std::string& filter);

} // namespace shell
