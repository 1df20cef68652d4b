#include "long_statements.h"

#include "vb_text.h"

namespace vbgen::detail {

std::vector<std::string> TextAssignments(std::string_view variable, std::string_view text,
                                         std::string_view indent, bool append) {
    const std::string next =
        std::string(indent) + std::string(variable) + " = " + std::string(variable) + " & \"";
    const std::string first = append ? next : std::string(indent) + std::string(variable) + " = \"";
    std::vector<std::string> lines;
    std::string line = first;
    std::size_t width = ModuleWidth(line);
    bool empty = true;
    for (const std::string& piece : LiteralPieces(text)) {
        const std::size_t pieceWidth = ModuleWidth(piece);
        if (!empty && width + pieceWidth + 1 > kMaximumLineWidth) {
            lines.push_back(line + '"');
            line = next;
            width = ModuleWidth(line);
        }
        line += piece;
        width += pieceWidth;
        empty = false;
    }
    lines.push_back(line + '"');
    return lines;
}

StatementPart Code(std::string code) {
    StatementPart part;
    part.code = std::move(code);
    return part;
}

StatementPart Text(std::string value, std::string variable, bool optional) {
    StatementPart part;
    part.isText = true;
    part.value = std::move(value);
    part.variable = std::move(variable);
    part.optional = optional;
    return part;
}

StatementWriter::StatementWriter(ModuleText& out, std::string indent)
    : out_(out), indent_(std::move(indent)) {}

void StatementWriter::Write(const std::vector<StatementPart>& parts) {
    auto literal = [](const StatementPart& part) {
        return part.optional ? OptionalVbLiteral(part.value) : VbStringLiteral(part.value);
    };
    std::string line = indent_;
    for (const StatementPart& part : parts)
        line += part.isText ? literal(part) : part.code;
    if (ModuleWidth(line) <= kMaximumLineWidth) {
        out_.Line(line);
        return;
    }
    line = indent_;
    for (const StatementPart& part : parts) {
        if (!part.isText) {
            line += part.code;
            continue;
        }
        // Short values stay literals; the long ones move into their variables.
        const std::string text = literal(part);
        if (ModuleWidth(text) <= 40) {
            line += text;
            continue;
        }
        if (declared_.insert(part.variable).second)
            out_.Line(indent_ + "Dim " + part.variable + " As String");
        for (const std::string& assignment : TextAssignments(part.variable, part.value, indent_))
            out_.Line(assignment);
        line += part.variable;
    }
    out_.Line(line);
}

namespace {

// Visual Basic continues a comment onto the next line when it ends with " _": such a line
// would swallow the statement after it, so it gets a full stop after the underscore.
std::string EndedComment(std::string line) {
    if (line.size() >= 2 && line.back() == '_' &&
        (line[line.size() - 2] == ' ' || line[line.size() - 2] == '\t'))
        line += '.';
    return line;
}

} // namespace

std::string CommentLine(std::string_view prefix, std::string_view text, std::string_view suffix) {
    const std::string comment = VbCommentText(text);
    // One character less than the line may hold: room for the full stop of EndedComment.
    const std::size_t room = kMaximumLineWidth - 1 - ModuleWidth(prefix) - ModuleWidth(suffix);
    if (ModuleWidth(comment) <= room)
        return EndedComment(std::string(prefix) + comment + std::string(suffix));
    // Cut at a character boundary, leaving room for "...".
    std::string cut;
    std::size_t width = 0;
    for (std::size_t i = 0; i < comment.size(); ++i) {
        const bool lead = (static_cast<unsigned char>(comment[i]) & 0xC0) != 0x80;
        if (lead && width + 3 >= room)
            break;
        cut += comment[i];
        width += lead ? 1 : 0;
    }
    return EndedComment(std::string(prefix) + cut + "..." + std::string(suffix));
}

} // namespace vbgen::detail
