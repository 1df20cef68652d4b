#include "long_statements.h"

#include "vb_text.h"

#include <algorithm>

namespace vbgen::detail {

namespace {

void AppendLiteral(std::string& out, const StatementPart& part) {
    if (!part.optional || !part.value.empty())
        AppendVbStringLiteral(out, part.value);
}

} // namespace

void WriteTextAssignments(ModuleText& out, std::string_view variable, std::string_view text,
                          std::string_view indent, bool append, std::string_view tail) {
    std::string& buffer = out.Buffer();
    // The start of every line after the first.
    const auto writeNext = [&] {
        buffer.append(indent).append(variable).append(" = ").append(variable).append(" & \"");
    };
    const std::size_t nextWidth = 2 * ModuleWidth(variable) + ModuleWidth(indent) + 7;
    std::size_t width = 0;
    if (append) {
        writeNext();
        width = nextWidth;
    } else {
        buffer.append(indent).append(variable).append(" = \"");
        width = ModuleWidth(indent) + ModuleWidth(variable) + 4;
    }
    bool empty = true;
    const auto add = [&](std::string_view piece) {
        const std::size_t pieceWidth =
            piece.size() == 1 ? 1 : ModuleWidth(piece); // one byte is one character
        if (!empty && width + pieceWidth + 1 > kMaximumLineWidth) {
            buffer += '"';
            out.EndLine();
            writeNext();
            width = nextWidth;
        }
        buffer += piece;
        width += pieceWidth;
        empty = false;
    };
    // A run of printable ASCII other than the double quote is its own literal text, one
    // character a column: it goes in as whole as the lines allow.
    const auto addPlain = [&](std::string_view run) {
        while (!run.empty()) {
            // The first character after the start or a line break goes in unchecked, as in
            // add; the others while they pass its check.
            bool unchecked = empty;
            if (!empty && width + 2 > kMaximumLineWidth) {
                buffer += '"';
                out.EndLine();
                writeNext();
                width = nextWidth;
                unchecked = true;
            }
            std::size_t room = width + 2 <= kMaximumLineWidth ? kMaximumLineWidth - 1 - width : 0;
            if (unchecked && room == 0)
                room = 1;
            const std::size_t take = std::min(room, run.size());
            buffer.append(run.substr(0, take));
            width += take;
            empty = false;
            run.remove_prefix(take);
        }
    };
    const auto plain = [](char c) {
        const auto unit = static_cast<unsigned char>(c);
        return unit >= 32 && unit < 0x80 && c != '"';
    };
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        const bool isPlain = plain(text[at]);
        while (end < text.size() && plain(text[end]) == isPlain)
            ++end;
        // A run that is not plain ends at an ASCII byte, which no UTF-8 sequence holds.
        if (isPlain)
            addPlain(text.substr(at, end - at));
        else
            ForEachLiteralPiece(text.substr(at, end - at), add);
        at = end;
    }
    if (!tail.empty())
        add(tail);
    buffer += '"';
    out.EndLine();
}

StatementWriter::StatementWriter(ModuleText& out, std::string indent)
    : out_(out), indent_(std::move(indent)) {}

void StatementWriter::Write(std::initializer_list<StatementPart> parts) {
    std::string& buffer = out_.Buffer();
    const std::size_t start = buffer.size();
    buffer += indent_;
    for (const StatementPart& part : parts) {
        if (part.isText)
            AppendLiteral(buffer, part);
        else
            buffer += part.code;
    }
    // A line holds no more characters than bytes: most lines need no count.
    const std::string_view line = std::string_view(buffer).substr(start);
    if (line.size() <= kMaximumLineWidth || ModuleWidth(line) <= kMaximumLineWidth) {
        out_.EndLine();
        return;
    }
    buffer.resize(start);
    std::string statement = indent_;
    std::string text;
    for (const StatementPart& part : parts) {
        if (!part.isText) {
            statement += part.code;
            continue;
        }
        // Short values stay literals; the long ones move into their variables.
        text.clear();
        AppendLiteral(text, part);
        if (ModuleWidth(text) <= 40) {
            statement += text;
            continue;
        }
        if (declared_.insert(std::string(part.variable)).second) {
            out_.Raw(indent_);
            out_.Raw("Dim ");
            out_.Raw(part.variable);
            out_.Line(" As String");
        }
        WriteTextAssignments(out_, part.variable, part.value, indent_);
        statement += part.variable;
    }
    out_.Line(statement);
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
