/*
 * Turns the argument words into a CommandLine and supplies the help text. ParseCommandLine sorts
 * each word in one pass: the first test that matches takes it, and plain words are set aside. The
 * file to open is settled only after the pass, since a lone plain word counts only if there was no
 * OPEN= anywhere.
 */
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace shell {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast matters: std::toupper is undefined for negative values, which bytes
               // above 127 give where char is signed.
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// The value of an "OPEN=value" word, or nothing for any other word.
std::optional<std::string> OpenValue(const std::string& word) {
    // The first "=" ends the keyword, so "OPEN=a=b.mdb" yields "a=b.mdb".
    const auto equals = word.find('=');
    if (equals == std::string::npos ||
        !EqualsNoCase(std::string_view(word).substr(0, equals), "OPEN"))
        return std::nullopt;
    return word.substr(equals + 1);
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    // Stays unset until an OPEN= word is met, which tells "OPEN=" with nothing after it from no
    // OPEN= at all.
    std::optional<std::string> open;
    std::vector<std::string> others;
    for (const std::string& word : arguments) {
        if (EqualsNoCase(word, "/NOCTL3D"))
            result.noCtl3d = true;
        else if (EqualsNoCase(word, "/CTL3D"))
            result.ctl3d = true;
        else if (word == "--help" || word == "-h")
            result.help = true;
        else if (word == "--version")
            result.version = true;
        else if (auto value = OpenValue(word))
            open = std::move(*value);
        else if (!word.empty() && word.front() != '-' && !EqualsNoCase(word, "OPEN"))
            others.push_back(word);
    }
    // With two or more plain words and no OPEN=, fileToOpen stays empty.
    if (open)
        result.fileToOpen = *open;
    else if (others.size() == 1)
        result.fileToOpen = others.front();
    return result;
}

std::string UsageText(const std::string& programName) {
    return "Usage: " + programName +
           " [OPEN=FILE | FILE] [/NOCTL3D] [/CTL3D]\n"
           "Opens a Microsoft Access database read-only and generates from its schema a\n"
           "Visual Basic module and Access SQL definitions.\n"
           "\n"
           "  OPEN=FILE   open the database FILE at start-up (FILE alone does the same)\n"
           "  /NOCTL3D    do not use the 3D-controls library\n"
           "  /CTL3D      use the 3D-controls library even when run from another module\n"
           "  --help      show this text and exit\n"
           "  --version   show the version and exit\n";
}

} // namespace shell
