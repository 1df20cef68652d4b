/*
 * Checks the lines of a module against a small part of Visual Basic's grammar and returns the
 * problems found as texts with line numbers. Tokenize cuts a line into tokens, and a Statement
 * reads them from left to right without going back; the leading tokens decide which kind of
 * statement is expected. A syntax error is thrown as SyntaxError and caught per line, so reading
 * goes on with the next one. What reaches beyond a line is kept in VisualBasicSyntaxProblems: the
 * open procedure with its labels and Gotos, the open If blocks, and the procedure names seen so
 * far.
 */
#include "vb_syntax.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

namespace vbgen::testing {

namespace {

// Carries the message without a line number, which the tokenizer and parser do not know; the catch
// in VisualBasicSyntaxProblems adds it.
struct SyntaxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Visual Basic ignores letter case, so words, labels and procedure names are compared in this
// form. The cast to unsigned char is needed because std::tolower is undefined for negative values
// other than EOF.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

enum class Kind { Name, Number, String, Symbol, End };

// A String token holds its value without the outer quotes, so its text can look like a symbol;
// test the kind along with the text.
struct Token {
    Kind kind;
    std::string text; // names as written
};

// Visual Basic's tokens: names (a letter, then letters, digits, "_", an optional type
// suffix), numbers, "..." strings with "" for a quote, operators and punctuation.
std::vector<Token> Tokenize(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '\'') {
            break; // a comment runs to the end of the line
        } else if (c == '"') {
            // Traced on "a""b": a is taken, the doubled quote adds one quote and moves on by 2, b
            // is taken, the last quote ends the string, and the value is a"b.
            std::size_t j = i + 1;
            std::string value;
            for (;;) {
                if (j >= line.size())
                    throw SyntaxError("a string is not closed");
                if (line[j] == '"') {
                    if (j + 1 < line.size() && line[j + 1] == '"') {
                        value += '"';
                        j += 2;
                        continue;
                    }
                    break;
                }
                value += line[j++];
            }
            tokens.push_back({Kind::String, value});
            i = j + 1;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < line.size() &&
                   (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_'))
                ++j;
            // A suffix counts as part of the name just before "(", a blank or the end of the line:
            // Left$( gives the name Left$, while in a&b the & stays an operator.
            if (j < line.size() && std::string_view("$%&!#@").find(line[j]) != std::string::npos &&
                (j + 1 == line.size() || line[j + 1] == '(' || line[j + 1] == ' '))
                ++j;
            if (j - i > 255)
                throw SyntaxError("a name longer than 255 characters");
            tokens.push_back({Kind::Name, std::string(line.substr(i, j - i))});
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < line.size() &&
                   (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == '.'))
                ++j;
            tokens.push_back({Kind::Number, std::string(line.substr(i, j - i))});
            i = j;
        } else {
            // The two-character comparisons are tried first; read as "<" and "=", a "<=" would put
            // two binary operators in a row, which Expression refuses.
            std::string symbol(1, c);
            if (i + 1 < line.size() && (line.substr(i, 2) == "<=" || line.substr(i, 2) == ">=" ||
                                        line.substr(i, 2) == "<>"))
                symbol = std::string(line.substr(i, 2));
            if (std::string_view("(),.=<>+-*/&:\\^").find(c) == std::string::npos)
                throw SyntaxError("a character Visual Basic does not know here: " + symbol);
            tokens.push_back({Kind::Symbol, symbol});
            i += symbol.size();
        }
    }
    tokens.push_back({Kind::End, ""});
    return tokens;
}

const std::set<std::string> kOperatorWords = {"and", "or", "not", "xor", "mod", "is", "like"};
// Name refuses these and the operator words, in lower case here because they are looked up through
// Lower: "Dim End As Long" is a problem.
const std::set<std::string> kKeywords = {
    "if",   "then", "else", "elseif", "end",    "dim",     "sub",    "function", "as",       "on",
    "goto", "set",  "exit", "const",  "option", "private", "public", "byval",    "optional", "new"};

// A cursor over the tokens of one line. The Is methods look without moving; Word, Symbol and Name
// move past what they expect or throw, so position_ never has to go back.
class Statement {
public:
    explicit Statement(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    bool AtEnd() const { return Peek().kind == Kind::End; }
    void Skip() { ++position_; }
    // Clamped to the last token, the End that Tokenize adds: looking ahead, or skipping, past the
    // end of the line gives End again instead of reading outside the list.
    const Token& Peek(std::size_t ahead = 0) const {
        return tokens_[std::min(position_ + ahead, tokens_.size() - 1)];
    }
    bool IsWord(std::string_view word, std::size_t ahead = 0) const {
        return Peek(ahead).kind == Kind::Name && Lower(Peek(ahead).text) == word;
    }
    bool IsSymbol(std::string_view symbol) const {
        return Peek().kind == Kind::Symbol && Peek().text == symbol;
    }
    void Word(std::string_view word) {
        if (!IsWord(word))
            throw SyntaxError("expected " + std::string(word) + " at '" + Peek().text + "'");
        ++position_;
    }
    void Symbol(std::string_view symbol) {
        if (!IsSymbol(symbol))
            throw SyntaxError("expected " + std::string(symbol) + " at '" + Peek().text + "'");
        ++position_;
    }
    std::string Name() {
        if (Peek().kind != Kind::Name || kKeywords.contains(Lower(Peek().text)) ||
            kOperatorWords.contains(Lower(Peek().text)))
            throw SyntaxError("expected a name at '" + Peek().text + "'");
        return tokens_[position_++].text;
    }
    // name ("." name)*
    std::string Target() {
        std::string target = Name();
        while (IsSymbol(".")) {
            ++position_;
            target += "." + Name();
        }
        return target;
    }
    void End() {
        if (!AtEnd())
            throw SyntaxError("unexpected '" + Peek().text + "'");
    }

    // expression := unary (binary unary)*
    void Expression() {
        // Operators are read as a flat row without precedence, since the form is checked and
        // nothing is computed. "=" is among them, as a comparison.
        Unary();
        while (Binary())
            Unary();
    }
    // Arguments of a call statement: expressions or empty places, separated by ",".
    void ArgumentList() {
        if (AtEnd())
            return;
        // In "a, , b" the second turn meets a comma at once and takes the place as empty. What
        // follows the last argument without a comma is left for the caller's End.
        for (;;) {
            if (!IsSymbol(","))
                Expression();
            if (!IsSymbol(","))
                break;
            ++position_;
            if (AtEnd())
                throw SyntaxError("a call ends with ','");
        }
    }

private:
    bool Binary() {
        static const std::set<std::string> kSymbols = {"&", "+",  "-",  "*",  "/", "\\", "^",
                                                       "=", "<>", "<=", ">=", "<", ">"};
        if (Peek().kind == Kind::Symbol && kSymbols.contains(Peek().text)) {
            ++position_;
            return true;
        }
        // "Not" is an operator word, so Name refuses it, but it stands before one operand; Unary
        // takes it.
        if (Peek().kind == Kind::Name && kOperatorWords.contains(Lower(Peek().text)) &&
            !IsWord("not")) {
            ++position_;
            return true;
        }
        return false;
    }
    void Unary() {
        while (IsSymbol("-") || IsSymbol("+") || IsWord("not"))
            ++position_;
        Primary();
    }
    void Primary() {
        const Token& token = Peek();
        if (token.kind == Kind::String || token.kind == Kind::Number) {
            ++position_;
            return;
        }
        if (IsSymbol("(")) {
            ++position_;
            Expression();
            Symbol(")");
            return;
        }
        // name, calls and members: WorkSpaces(0).CreateDatabase(DatabaseName, x)
        Target();
        // Each turn takes one pair of parentheses and the members after it: WorkSpaces, then (0)
        // with .CreateDatabase, then (DatabaseName, x). Empty parentheses pass, but an empty place
        // between commas does not, unlike in ArgumentList.
        while (IsSymbol("(")) {
            ++position_;
            if (!IsSymbol(")")) {
                Expression();
                while (IsSymbol(",")) {
                    ++position_;
                    Expression();
                }
            }
            Symbol(")");
            if (IsSymbol(".")) {
                ++position_;
                Target();
            }
        }
    }

    std::vector<Token> tokens_;
    std::size_t position_ = 0;
};

// One parameter: [Optional] [ByVal] name As Type.
void Parameter(Statement& s) {
    // Optional has to come before ByVal, and the type is a single name.
    if (s.IsWord("optional"))
        s.Word("optional");
    if (s.IsWord("byval"))
        s.Word("byval");
    s.Name();
    s.Word("as");
    s.Name();
}

// The procedure being read. Labels and Goto targets are kept in lower case; each Goto has its
// line, and line is the declaration's, for problems that show later.
struct Procedure {
    std::string kind; // "sub" or "function"
    std::set<std::string> labels;
    std::vector<std::pair<std::size_t, std::string>> gotos;
    std::size_t line = 0;
};

} // namespace

std::vector<std::string> VisualBasicSyntaxProblems(const std::vector<std::string>& lines) {
    std::vector<std::string> problems;
    std::set<std::string> procedures;
    std::optional<Procedure> procedure;
    std::vector<std::size_t> ifs; // open If blocks (their lines)
    auto problem = [&](std::size_t n, const std::string& what) {
        problems.push_back("line " + std::to_string(n) + ": " + what);
    };
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::size_t n = index + 1;
        const std::string& line = lines[index];
        if (line.size() > 1023)
            problem(n, "longer than 1,023 characters");
        try {
            Statement s(Tokenize(line));
            if (s.AtEnd())
                continue; // empty or a comment
            if (s.IsWord("option")) {
                s.Word("option");
                s.Word("explicit");
                s.End();
                continue;
            }
            // Fits before Const, Sub and Function alone; whatever else follows runs on to the test
            // of scoped below.
            const bool scoped = s.IsWord("private") || s.IsWord("public");
            if (scoped)
                s.Skip();
            if (s.IsWord("const")) {
                if (procedure)
                    throw SyntaxError("a module constant inside a procedure");
                s.Word("const");
                s.Name();
                s.Symbol("=");
                s.Expression();
                s.End();
                continue;
            }
            if (s.IsWord("sub") || s.IsWord("function")) {
                if (procedure)
                    throw SyntaxError("a procedure inside a procedure");
                const std::string kind = Lower(s.Peek().text);
                s.Skip();
                const std::string name = Lower(s.Name());
                if (!procedures.insert(name).second)
                    throw SyntaxError("procedure " + name + " declared twice");
                s.Symbol("(");
                if (!s.IsSymbol(")")) {
                    Parameter(s);
                    while (s.IsSymbol(",")) {
                        s.Symbol(",");
                        Parameter(s);
                    }
                }
                s.Symbol(")");
                if (kind == "function") {
                    s.Word("as");
                    s.Name();
                }
                s.End();
                // Opened after the whole declaration has been read: a faulty one opens nothing,
                // and the statements after it are then reported as outside a procedure.
                procedure = Procedure{kind, {}, {}, n};
                continue;
            }
            if (scoped)
                throw SyntaxError("Private or Public before a statement");
            // From here on procedure holds a value, which the statements below rely on when they
            // reach into it.
            if (!procedure)
                throw SyntaxError("a statement outside a procedure");
            if (s.IsWord("end")) {
                s.Word("end");
                if (s.IsWord("if")) {
                    s.Word("if");
                    if (ifs.empty())
                        throw SyntaxError("End If without If");
                    ifs.pop_back();
                } else {
                    // After a bare End the next token is the closing one with an empty text, so
                    // kind is empty and matches neither sub nor function.
                    const std::string kind = Lower(s.Peek().text);
                    s.Skip();
                    if (kind != procedure->kind)
                        throw SyntaxError("End " + kind + " closes a " + procedure->kind);
                    if (!ifs.empty())
                        throw SyntaxError("an If block of line " + std::to_string(ifs.back()) +
                                          " is not closed");
                    // Checked at the end because a label often stands below its Goto. The problem
                    // gets the Goto's line, so the list is not strictly in line order.
                    for (const auto& [at, label] : procedure->gotos)
                        if (!procedure->labels.contains(label))
                            problem(at, "Goto " + label + " has no label in its procedure");
                    procedure.reset();
                }
                s.End();
                continue;
            }
            if (s.IsWord("dim")) {
                s.Word("dim");
                s.Name();
                s.Word("as");
                if (s.IsWord("new"))
                    s.Word("new");
                s.Name();
                s.End();
                continue;
            }
            if (s.IsWord("on")) {
                s.Word("on");
                s.Word("error");
                if (s.IsWord("resume")) {
                    s.Word("resume");
                    s.Word("next");
                } else {
                    s.Word("goto");
                    procedure->gotos.emplace_back(n, Lower(s.Name()));
                }
                s.End();
                continue;
            }
            if (s.IsWord("exit")) {
                s.Word("exit");
                const std::string kind = Lower(s.Peek().text);
                s.Skip();
                if (kind != procedure->kind)
                    throw SyntaxError("Exit of another kind of procedure");
                s.End();
                continue;
            }
            if (s.IsWord("if") || s.IsWord("elseif")) {
                const bool elseIf = s.IsWord("elseif");
                s.Skip();
                if (elseIf && ifs.empty())
                    throw SyntaxError("ElseIf without If");
                s.Expression();
                s.Word("then");
                // Nothing after Then opens a block; Tokenize has dropped comments, so one may
                // stand there.
                if (s.AtEnd()) {
                    // One End If closes the whole chain, so If adds an entry and ElseIf does not:
                    // If, ElseIf, End If adds one and removes one.
                    if (!elseIf)
                        ifs.push_back(n);
                } else {
                    // A single-line If: one simple statement after Then.
                    if (elseIf)
                        throw SyntaxError("a statement after ElseIf ... Then");
                    if (s.IsWord("exit")) {
                        s.Word("exit");
                        s.Skip();
                    } else {
                        s.Target();
                        s.Symbol("=");
                        s.Expression();
                    }
                    s.End();
                }
                continue;
            }
            if (s.IsWord("else")) {
                s.Word("else");
                if (ifs.empty())
                    throw SyntaxError("Else without If");
                s.End();
                continue;
            }
            if (s.IsWord("set")) {
                s.Word("set");
                s.Target();
                s.Symbol("=");
                s.Expression();
                s.End();
                continue;
            }
            // A label, an assignment or a call statement.
            if (s.Peek().kind == Kind::Name && s.Peek(1).kind == Kind::Symbol &&
                s.Peek(1).text == ":" && s.Peek(2).kind == Kind::End) {
                // The colon was found by looking ahead without taking tokens, as Target would use
                // up the name before the colon is seen.
                procedure->labels.insert(Lower(s.Name()));
                continue;
            }
            s.Target();
            // The first "=" assigns; any later one is a comparison inside Expression, so x = a = b
            // passes. Without it the rest is a list of arguments.
            if (s.IsSymbol("=")) {
                s.Symbol("=");
                s.Expression();
            } else {
                s.ArgumentList();
            }
            s.End();
        } catch (const SyntaxError& error) {
            problem(n, error.what());
        }
    }
    if (procedure)
        problem(procedure->line, "the procedure is not closed");
    return problems;
}

} // namespace vbgen::testing
