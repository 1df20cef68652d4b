#include "vb_text.h"

#include "windows1252.h"

#include <QList>
#include <QString>

#include <algorithm>

namespace vbgen {

namespace {

bool IsAsciiAlphanumeric(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Splice(const char* function, unsigned code) {
    return "\" & " + std::string(function) + "(" + std::to_string(code) + ") & \"";
}

} // namespace

std::string MakeIdentifier(std::string_view text) {
    constexpr std::size_t kMaximumLength = 33;
    std::string identifier;
    for (char c : text) {
        if (IsAsciiAlphanumeric(c) && identifier.size() < kMaximumLength)
            identifier.push_back(c);
    }
    return identifier;
}

std::vector<std::string> LiteralPieces(std::string_view text) {
    std::vector<std::string> pieces;
    for (QChar unit : FromUtf8(text)) {
        const char16_t code = unit.unicode();
        if (code == u'"')
            pieces.emplace_back("\"\"");
        else if (code < 32)
            pieces.push_back(Splice("Chr$", code));
        else if (unit.isSurrogate() || Windows1252Byte(code) < 0)
            pieces.push_back(Splice("ChrW$", code));
        else
            pieces.push_back(QString(unit).toStdString());
    }
    return pieces;
}

std::string VbStringLiteral(std::string_view text) {
    std::string literal = "\"";
    for (const std::string& piece : LiteralPieces(text))
        literal += piece;
    literal += '"';
    return literal;
}

std::string OptionalVbLiteral(std::string_view text) {
    return text.empty() ? std::string() : VbStringLiteral(text);
}

std::string VbCommentText(std::string_view text) {
    QString comment;
    for (char32_t character : FromUtf8(text).toUcs4()) {
        if (character < 32)
            comment += QChar(u' ');
        else if (Windows1252Byte(character) < 0)
            comment += QChar(u'?');
        else
            comment += QChar(static_cast<char16_t>(character));
    }
    return comment.toStdString();
}

std::size_t ModuleWidth(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

} // namespace vbgen
