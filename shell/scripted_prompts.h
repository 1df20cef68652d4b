// Prompts answered from a script, for tests: file dialogs return the queued answers
// (empty, that is cancelled, when none is left); every request and message is kept.
#pragma once

#include "shell/prompts.h"

#include <deque>
#include <string>
#include <vector>

namespace shell {

class ScriptedPrompts : public Prompts {
public:
    struct MessageRecord {
        std::string text;
        int style = kStylePlain;
        std::string title;
    };

    void AnswerOpen(std::string fileName) { openAnswers_.push_back(std::move(fileName)); }
    void AnswerSave(std::string fileName) { saveAnswers_.push_back(std::move(fileName)); }
    // A password answer; nullopt stands for Cancel.
    void AnswerPassword(std::optional<std::string> password) {
        passwordAnswers_.push_back(std::move(password));
    }

    void Message(const std::string& text, int style, const std::string& title) override;
    std::string OpenFile(const FileDialogRequest& request) override;
    std::string SaveFile(const FileDialogRequest& request) override;
    std::optional<std::string> AskPassword(const std::string& fileName) override;

    std::vector<MessageRecord> messages;
    std::vector<FileDialogRequest> openRequests;
    std::vector<FileDialogRequest> saveRequests;
    std::vector<std::string> passwordRequests;

private:
    std::deque<std::string> openAnswers_;
    std::deque<std::string> saveAnswers_;
    std::deque<std::optional<std::string>> passwordAnswers_;
};

} // namespace shell
