/*
 * Answers prompts at once from queues filled beforehand, first in first out, and records each
 * request before looking for its answer, so that a request with no answer left is recorded too.
 */
#include "scripted_prompts.h"

namespace shell {
namespace {

// The answer is moved out before pop_front() destroys its element; front() on an empty queue would
// be undefined, hence the check.
std::string Next(std::deque<std::string>& answers) {
    if (answers.empty())
        return {};
    std::string answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

} // namespace

void ScriptedPrompts::Message(const std::string& text, int style, const std::string& title) {
    messages.push_back({text, style, title.empty() ? kApplicationTitle : title});
}

std::string ScriptedPrompts::OpenFile(const FileDialogRequest& request) {
    openRequests.push_back(request);
    return Next(openAnswers_);
}

std::string ScriptedPrompts::SaveFile(const FileDialogRequest& request) {
    saveRequests.push_back(request);
    return Next(saveAnswers_);
}

std::optional<std::string> ScriptedPrompts::AskPassword(const std::string& fileName) {
    passwordRequests.push_back(fileName);
    if (passwordAnswers_.empty())
        return std::nullopt;
    // The queue's elements are themselves optional, so a queued nullopt is consumed and returned
    // as it is.
    std::optional<std::string> answer = std::move(passwordAnswers_.front());
    passwordAnswers_.pop_front();
    return answer;
}

} // namespace shell
