// Message boxes and the open / save file dialogs, behind one interface, so that code
// which asks the user can be driven by tests without a modal loop.
#pragma once

#include "support/message_style.h"

#include <optional>
#include <string>

namespace shell {

using support::kStyleExclamation;
using support::kStyleInformation;
using support::kStylePlain;

inline constexpr const char* kApplicationTitle = "Castorel Wizard";

struct FileDialogRequest {
    std::string fileName;         // preset name; empty for none
    long flags = 0;               // the platform's file-dialog flags (&H5005 open, &H806 save)
    std::string filter;           // "Description|pattern|Description|pattern"
    std::string defaultExtension; // added to a name typed without one
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // Shows a message box with an OK button; an empty title means the application title.
    virtual void Message(const std::string& text, int style, const std::string& title) = 0;
    // The chosen file name, or empty when the user cancelled.
    virtual std::string OpenFile(const FileDialogRequest& request) = 0;
    virtual std::string SaveFile(const FileDialogRequest& request) = 0;
    // Asks for the password of a database that has one; nullopt when the user cancelled.
    // The answer is used for one open and then dropped.
    virtual std::optional<std::string> AskPassword(const std::string& fileName) {
        (void)fileName;
        return std::nullopt;
    }
};

} // namespace shell
