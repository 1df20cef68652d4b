/*
 * Finds and edits entries in the text of a profile held in memory. SplitLines cuts the text into
 * lines and has Classify label them, Locate walks them to the wanted section and key, and the two
 * public functions then copy the value found or splice new text in at the recorded offsets. The
 * lines hold views into the text and a Location points into the vector of lines, so both must stay
 * alive and unchanged until the result is built.
 */
#include "profile_text.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Blanks around names and values; a lone CR counts as one (only LF ends a line).
constexpr std::string_view kBlanks = " \t\v\f\r";

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::ranges::equal(a, b, {}, lower, lower);
}

// BrokenSection: a "[" line without "]"; it ends the section before it and names none.
enum class LineKind { Blank, Comment, Section, BrokenSection, Entry, Other };

// One line of the text, as offsets into it.
struct Line {
    std::size_t begin = 0;      // first byte of the content (after a byte-order mark)
    std::size_t contentEnd = 0; // the line end ("\n" or "\r\n") starts here
    std::size_t end = 0;        // the next line starts here
    LineKind kind = LineKind::Other;
    std::string_view name;      // section name or key
    std::string_view value;     // an entry's value
    std::size_t valueBegin = 0; // where an entry's value starts (after "=" and blanks)
};

// Expects begin and contentEnd to be set. The kind stays Other for a line without "=" or with
// nothing but blanks before it.
void Classify(std::string_view text, Line& line) {
    const std::string_view content = text.substr(line.begin, line.contentEnd - line.begin);
    const std::string_view trimmed = Trimmed(content);
    if (trimmed.empty()) {
        line.kind = LineKind::Blank;
    } else if (trimmed.front() == ';') {
        line.kind = LineKind::Comment;
    } else if (trimmed.front() == '[') {
        // The last "]" closes the name, so "[a]b]" names "a]b". Text behind it is ignored: "[Code]
        // x" names "Code".
        const std::size_t close = trimmed.rfind(']');
        if (close == std::string_view::npos) {
            line.kind = LineKind::BrokenSection;
        } else {
            line.kind = LineKind::Section;
            line.name = Trimmed(trimmed.substr(1, close - 1));
        }
    } else if (const std::size_t equals = content.find('='); equals != std::string_view::npos) {
        // The first "=" splits the line, so "a=b=c" has the key "a" and the value "b=c".
        line.name = Trimmed(content.substr(0, equals));
        if (!line.name.empty()) {
            line.kind = LineKind::Entry;
            const std::string_view after = content.substr(equals + 1);
            // For a value of blanks alone, min turns npos into the length, which puts valueBegin
            // at contentEnd. In "Key =  v" at offset 0 the "=" is at 4 and skip is 2, so
            // valueBegin is 7.
            const std::size_t skip = std::min(after.find_first_not_of(kBlanks), after.size());
            line.valueBegin = line.begin + equals + 1 + skip;
            line.value = Trimmed(after);
        }
    }
}

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t at = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (at < text.size()) {
        Line line;
        line.begin = at;
        const std::size_t newline = text.find('\n', at);
        if (newline == std::string_view::npos) {
            // Equal offsets mark a last line without a line end; InsertAfter and UpdateProfileText
            // test for this before they add text behind it.
            line.contentEnd = line.end = text.size();
        } else {
            line.end = newline + 1;
            // The first test keeps the look back within this line, also at offset 0. "A=1\r\nB=2"
            // gives its first line contentEnd 3 and end 5.
            line.contentEnd = (newline > at && text[newline - 1] == '\r') ? newline - 1 : newline;
        }
        Classify(text, line);
        lines.push_back(line);
        at = line.end;
    }
    return lines;
}

// Where a section and an entry of it are in the text.
struct Location {
    const Line* section = nullptr;   // the section's header
    const Line* entry = nullptr;     // the key's entry in that section
    const Line* lastEntry = nullptr; // the section's last line that is neither blank nor comment
};

Location Locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Location found;
    bool inside = false;
    for (const Line& line : lines) {
        if (line.kind == LineKind::Section || line.kind == LineKind::BrokenSection) {
            // The section ends at the next header, broken or not, so a later section of the same
            // name is not searched.
            if (inside) {
                break;
            }
            inside = line.kind == LineKind::Section && EqualsIgnoringCase(line.name, section);
            if (inside) {
                // Starting at the header makes the first entry of an empty section go directly
                // below it.
                found.section = found.lastEntry = &line;
            }
        } else if (inside && (line.kind == LineKind::Entry || line.kind == LineKind::Other)) {
            // Blank lines and comments do not move this mark, so a new entry goes above those that
            // close the section.
            found.lastEntry = &line;
            if (found.entry == nullptr && line.kind == LineKind::Entry &&
                EqualsIgnoringCase(line.name, key)) {
                found.entry = &line;
            }
        }
    }
    return found;
}

std::string_view LineEndOf(std::string_view text) {
    const std::size_t newline = text.find('\n');
    return (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') ? "\r\n"
                                                                                           : "\n";
}

std::string WithoutLineBreaks(std::string_view text) {
    std::string result(text);
    std::ranges::replace(result, '\r', ' ');
    std::ranges::replace(result, '\n', ' ');
    return result;
}

// Inserts `lines` (complete lines) after `line`, giving `line` a line end when it has none.
std::string InsertAfter(std::string_view text, const Line& line, std::string_view eol,
                        std::string_view lines) {
    std::string result(text.substr(0, line.end));
    if (line.end == line.contentEnd) {
        result += eol;
    }
    result += lines;
    result += text.substr(line.end);
    return result;
}

} // namespace

std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key) {
    const std::vector<Line> lines = SplitLines(text);
    const Location found = Locate(lines, Trimmed(section), Trimmed(key));
    if (found.entry == nullptr) {
        return std::nullopt;
    }
    return std::string(found.entry->value);
}

std::optional<std::string> UpdateProfileText(std::string_view text, std::string_view section,
                                             std::string_view key, std::string_view value) {
    // Trimmed returns a view into the temporary string, so the copy has to be made within this
    // same expression.
    const std::string sectionName(Trimmed(WithoutLineBreaks(section)));
    const std::string keyName(Trimmed(WithoutLineBreaks(key)));
    const std::string newValue = WithoutLineBreaks(value);
    // The empty tests come first because front() needs at least one character.
    if (sectionName.empty() || keyName.empty() || keyName.find('=') != std::string::npos ||
        keyName.front() == '[' || keyName.front() == ';') {
        return std::nullopt;
    }

    const std::string_view eol = LineEndOf(text);
    const std::vector<Line> lines = SplitLines(text);
    const Location found = Locate(lines, sectionName, keyName);
    const std::string entry = keyName + "=" + newValue;

    if (found.entry != nullptr) {
        // The old value is replaced up to the line end, trailing blanks included, while the key's
        // spelling and the blanks around "=" stay: with "new", "Key = old  \r\n" becomes "Key =
        // new\r\n".
        std::string result(text.substr(0, found.entry->valueBegin));
        result += newValue;
        result += text.substr(found.entry->contentEnd);
        return result;
    }
    if (found.section != nullptr) {
        return InsertAfter(text, *found.lastEntry, eol, entry + std::string(eol));
    }

    std::string result(text);
    if (!lines.empty()) {
        // An unfinished last line is closed first, then a blank line is added unless one is there
        // already. Adding k=v in section S to "A=1" gives "A=1\n\n[S]\nk=v\n".
        if (lines.back().end == lines.back().contentEnd) {
            result += eol;
        }
        const bool hasContent = std::ranges::any_of(
            lines, [](const Line& line) { return line.kind != LineKind::Blank; });
        if (hasContent && lines.back().kind != LineKind::Blank) {
            result += eol;
        }
    }
    result += "[" + sectionName + "]";
    result += eol;
    result += entry;
    result += eol;
    return result;
}

} // namespace platform
