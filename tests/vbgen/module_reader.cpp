/*
 * Turns the text of a generated Visual Basic module back into the objects it would create, by
 * matching lines instead of running them. The bytes are split at CR LF and decoded to UTF-8 first;
 * then one pass from top to bottom picks an action by how each line begins and hands string
 * arguments to a cursor that evaluates them term by term. The pass carries two pieces of state,
 * the object being filled and its string variables, so an object's heading comment must come
 * before its statements and a variable's assignment before its use. Malformed arguments throw,
 * while lines of no known form are passed over.
 */
#include "module_reader.h"

#include <QList>
#include <QString>

#include <array>
#include <cctype>
#include <map>

namespace vbgen::testing {

namespace {

// Indexed by byte minus 0x80, for the bytes 0x80 to 0x9F, where Windows-1252 departs from Latin-1:
// byte 0x80 takes entry 0, the euro sign 0x20AC. Entries such as 0x81 equal their own byte, so
// bytes without a character stay distinct.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
};

[[noreturn]] void Fail(const std::string& what, std::string_view line) {
    throw std::runtime_error(what + ": " + std::string(line));
}

// String variables of the procedure being read, by name.
using Variables = std::map<std::string, std::string>;

// Reads one line from left to right. It holds only a view of the text and a pointer to the
// variables, so both must outlive it. Without variables a bare name is refused as a term.
class Cursor {
public:
    explicit Cursor(std::string_view text, const Variables* variables = nullptr)
        : text_(text), variables_(variables) {}

    bool AtEnd() const { return pos_ == text_.size(); }
    bool Peek(std::string_view s) const { return text_.substr(pos_).starts_with(s); }
    void Expect(std::string_view s) {
        if (!Peek(s))
            Fail("expected '" + std::string(s) + "'", text_);
        pos_ += s.size();
    }
    // Up to the next ", " or the end.
    std::string Token() {
        // Stops at the first ", " without regard to quotes, so it suits bare words such as types,
        // sizes and flags but not string literals.
        const std::size_t end = std::min(text_.find(", ", pos_), text_.size());
        std::string token(text_.substr(pos_, end - pos_));
        pos_ = end;
        return token;
    }
    std::string Expression() {
        // Collected as UTF-16 and converted once at the end, so that a surrogate pair spliced in
        // by two ChrW$ terms joins into one character.
        QString value;
        while (true) {
            Term(value);
            if (!Peek(" & "))
                break;
            pos_ += 3;
        }
        return value.toStdString();
    }
    // Empty when the argument position is empty.
    std::string OptionalExpression() { return Peek(",") ? std::string() : Expression(); }
    void ExpectEnd() const {
        if (!AtEnd())
            Fail("unexpected text at " + std::to_string(pos_), text_);
    }

private:
    void Term(QString& value) {
        if (Peek("\"")) {
            ++pos_;
            std::string literal;
            while (true) {
                if (pos_ >= text_.size())
                    Fail("unterminated literal", text_);
                if (text_[pos_] == '"') {
                    // A doubled quote stands for one quote and the literal goes on; a single one
                    // ends it. So "a""b" gives a"b.
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                        literal += '"';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                literal += text_[pos_++];
            }
            value += QString::fromStdString(literal);
        } else if (Peek("Chr$(") || Peek("ChrW$(")) {
            const bool wide = Peek("ChrW$(");
            pos_ += wide ? 6 : 5;
            const std::size_t close = text_.find(')', pos_);
            if (close == std::string_view::npos)
                Fail("unterminated splice", text_);
            const unsigned code = std::stoul(std::string(text_.substr(pos_, close - pos_)));
            if (!wide && code > 255)
                Fail("Chr$ beyond 255", text_);
            value += QChar(static_cast<char16_t>(code));
            pos_ = close + 1;
        } else if (Peek("DatabaseName")) {
            // Tested ahead of the variable names, as DatabaseName would also pass for an
            // identifier and then fail as unassigned.
            pos_ += 12;
            value += QStringLiteral("%n");
        } else if (const std::string name = Identifier(); variables_ && !name.empty()) {
            const auto known = variables_->find(name);
            if (known == variables_->end())
                Fail("a variable used before it is assigned", text_);
            value += QString::fromStdString(known->second);
            pos_ += name.size();
        } else {
            Fail("expected a string term at " + std::to_string(pos_), text_);
        }
    }

    // The name that starts at the cursor, if any (letters, digits, "_").
    std::string Identifier() const {
        // Looks ahead without moving the cursor; the caller advances by the name's length. The
        // cast matters because UTF-8 bytes can be negative as char, which isalnum does not accept.
        std::size_t end = pos_;
        while (end < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_'))
            ++end;
        if (end == pos_ || std::isdigit(static_cast<unsigned char>(text_[pos_])))
            return {};
        return std::string(text_.substr(pos_, end - pos_));
    }

    std::string_view text_;
    const Variables* variables_;
    std::size_t pos_ = 0;
};

std::string StringArgument(std::string_view text, const Variables* variables = nullptr) {
    Cursor cursor(text, variables);
    std::string value = cursor.Expression();
    cursor.ExpectEnd();
    return value;
}

ReadField ReadFieldLine(std::string_view line, const Variables& variables) {
    Cursor c(line, &variables);
    ReadField field;
    c.Expect("AddField td, ");
    field.name = c.Expression();
    c.Expect(", ");
    field.type = c.Token();
    c.Expect(", ");
    field.size = c.Token();
    c.Expect(", ");
    field.required = c.Token();
    c.Expect(", ");
    field.allowZeroLength = c.Token();
    c.Expect(", ");
    // An omitted argument is written as ", , ": once the first separator is read, the cursor
    // stands on the next comma. The validation text has no such form and must be an expression.
    field.defaultValue = c.OptionalExpression();
    c.Expect(", ");
    field.validationRule = c.OptionalExpression();
    c.Expect(", ");
    field.validationText = c.Expression();
    c.ExpectEnd();
    return field;
}

ReadIndex ReadIndexLine(std::string_view line, const Variables& variables) {
    Cursor c(line, &variables);
    ReadIndex index;
    c.Expect("AddIndex td, ");
    index.name = c.Expression();
    c.Expect(", ");
    index.fields = c.Expression();
    c.Expect(", ");
    index.primary = c.Token();
    c.Expect(", ");
    index.unique = c.Token();
    c.ExpectEnd();
    return index;
}

// Does not check the prefix, so callers test starts_with first.
std::string After(std::string_view line, std::string_view prefix) {
    return std::string(line.substr(prefix.size()));
}

} // namespace

std::string DecodeWindows1252(std::string_view bytes) {
    QString text;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += QChar(byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char16_t(byte));
    }
    return text.toStdString();
}

std::vector<std::string> ModuleLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            throw std::runtime_error("the last line lacks its CR LF");
        const std::string line = bytes.substr(start, end - start);
        // The split has used up the CR LF pairs, so any CR or LF still inside a line is a lone
        // one.
        if (line.find_first_of("\r\n") != std::string::npos)
            Fail("a lone CR or LF", line);
        lines.push_back(DecodeWindows1252(line));
        start = end + 2;
    }
    return lines;
}

std::string EvaluateStringExpression(std::string_view text) {
    return StringArgument(text);
}

ReadModule ReadModuleBytes(const std::string& bytes) {
    ReadModule module;
    module.lines = ModuleLines(bytes);
    // Points at the last element of module.objects. Adding an object may move the vector's
    // storage, but the same statement sets the pointer anew.
    ReadObject* object = nullptr;
    Variables variables;
    // Works on a copy without the indentation, while module.lines keeps it. Two kinds of line stay
    // indented: comments, and a MsgBox that opens with a literal, which is thereby told from an
    // object's own message.
    for (const std::string& rawLine : module.lines) {
        // The statements of the creation function's error exit stand indented.
        const std::string line = rawLine.starts_with("    ") &&
                                         !rawLine.starts_with("    MsgBox Error, 48, \"") &&
                                         !rawLine.starts_with("    ' ")
                                     ? rawLine.substr(4)
                                     : rawLine;
        const std::size_t assign = line.find(" = ");
        // The first blank must be the one before the equals sign, so that the left side is a
        // single word.
        if (line.starts_with("Long") && assign != std::string::npos && line.find(' ') == assign) {
            // LongName = "..." or LongName = LongName & "...": a value built over lines.
            const std::string name = line.substr(0, assign);
            const std::string appended = name + " = " + name + " & ";
            if (line.starts_with(appended)) {
                // Checked because operator[] would quietly create an empty variable and hide the
                // lost first assignment.
                if (!variables.contains(name))
                    Fail("a variable appended to before it is assigned", line);
                variables[name] += StringArgument(After(line, appended), &variables);
            } else {
                variables[name] = StringArgument(After(line, name + " = "), &variables);
            }
            continue;
        }
        if (line.starts_with("Dim Long") && line.ends_with(" As String"))
            continue;
        // A message that opens with a variable has lost its indentation, so it is taken as the
        // database's only while no object has begun.
        if (line.starts_with("MsgBox Error, 48, ") && !object) {
            module.databaseMessage = StringArgument(After(line, "MsgBox Error, 48, "), &variables);
            continue;
        }
        if (line.starts_with("ElseIf C") && line.ends_with("(db) = False Then")) {
            // Cuts off "ElseIf " (7 characters) and "(db) = False Then" (17): a line of 40
            // characters for CTable_Customers leaves the 16 of the name.
            module.chain.push_back(line.substr(7, line.size() - 7 - 17));
        } else if (line.starts_with("    MsgBox Error, 48, ")) {
            module.databaseMessage = StringArgument(After(line, "    MsgBox Error, 48, "));
        } else if (line.starts_with("' Creates a table called '") ||
                   line.starts_with("' Creates a QueryDef called '")) {
            object = &module.objects.emplace_back();
            object->isTable = line.starts_with("' Creates a table");
            // Variables belong to one procedure; a value left from the last object would hide a
            // missing assignment in this one.
            variables.clear();
        } else if (!object) {
            continue;
        } else if (line.find("Function C") != std::string::npos &&
                   line.ends_with(" (db as Database) As Integer")) {
            const std::size_t start = line.find("Function ") + 9;
            object->function = line.substr(start, line.find(' ', start) - start);
        } else if (line.starts_with("td.Name = ")) {
            object->name = StringArgument(After(line, "td.Name = "), &variables);
        } else if (line.starts_with("AddField td, ")) {
            object->fields.push_back(ReadFieldLine(line, variables));
        } else if (line.starts_with("AddIndex td, ")) {
            object->indexes.push_back(ReadIndexLine(line, variables));
        } else if (line.starts_with("' Foreign key ")) {
            object->foreignKeys.push_back(line);
        } else if (line.starts_with("SQL = SQL & ")) {
            // Must be tried before the plain "SQL = ", which matches these lines too and would
            // fail on the bare name SQL, as no variables are passed.
            object->sql += StringArgument(After(line, "SQL = SQL & "));
        } else if (line.starts_with("SQL = ")) {
            object->sql = StringArgument(After(line, "SQL = "));
        } else if (line.starts_with("AddQueryDef db, ")) {
            if (!line.ends_with(", SQL"))
                Fail("unreadable AddQueryDef", line);
            // Takes what lies between "AddQueryDef db, " (16 characters) and ", SQL" (5), so the
            // line for Q leaves its quoted name. The SQL itself was gathered from the assignments
            // above it.
            object->name =
                StringArgument(std::string_view(line).substr(16, line.size() - 16 - 5), &variables);
        } else if (line.starts_with("MsgBox Error, 48, ")) {
            object->message = StringArgument(After(line, "MsgBox Error, 48, "), &variables);
        }
    }
    return module;
}

} // namespace vbgen::testing
