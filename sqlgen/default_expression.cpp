/*
 * Decides whether a stored default value is one expression and, where the meaning is certain,
 * respells it for another SQL dialect. Tokenize cuts the value into tokens and refuses what could
 * end or extend the statement; ExpressionReader then checks that the tokens form exactly one
 * expression, without building a tree. TranslateDefault runs that check first, tokenizes again,
 * lets Core drop the outer wrapping and lets Spelling match the few shapes that have a
 * translation. Core and Spelling rely on this order, since they take balanced parentheses and
 * closed quotes for granted.
 */
#include "sqlgen/default_expression.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace sqlgen {

// The initializers go by position in DefaultSpellings, so a field added or moved there shifts
// them. Call names must stay lower case, because Spelling lowers the stored name before comparing.
const DefaultSpellings kSqlServerDefaults{
    "SQL Server",
    "1",
    "0",
    '\'',
    "N",
    {{"now", "GETDATE()"}, {"date", "CAST(GETDATE() AS date)"}, {"genguid", "NEWID()"}},
};

namespace {

// Operator words such as And and Not have no kind of their own: they arrive as Name, and
// ExpressionReader tells them apart by spelling.
enum class TokenKind {
    Number,
    Text,   // "..." or '...'
    Name,   // a word, or [...]
    Date,   // #...#
    Symbol, // an operator, a parenthesis or a comma
};

// The text is a view into the value given to Tokenize, so that string must outlive the tokens. The
// bracketed flag keeps [Not] from being read as an operator and [Now] from being translated as a
// call.
struct Token {
    TokenKind kind;
    std::string_view text;  // as written, quotes included
    bool bracketed = false; // a [...] name
};

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// the negative values a plain char can hold.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Bytes from 0x80 up count as letters, so the bytes of a multi-byte UTF-8 character stay together
// in one word.
bool IsWordStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// A digit cannot start a word: "a1" is one name, while "1a" becomes a number and a name, which the
// reader then refuses.
bool IsWordPart(char c) {
    return IsWordStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Words that begin a clause of a column definition: after a default they would add a
// constraint, a key or a collation of their own.
bool IsColumnClauseWord(std::string_view lowerWord) {
    // Must be lower case, like the word passed in. Tokenize asks only about bare words outside
    // parentheses, so [Key] remains usable as a name.
    static constexpr std::array<std::string_view, 10> kWords = {
        "primary", "key",     "constraint", "references", "unique",
        "check",   "default", "collate",    "with",       "identity",
    };
    return std::find(kWords.begin(), kWords.end(), lowerWord) != kWords.end();
}

// Splits the value into tokens, or gives the reason it cannot be one expression at all:
// something that would end the statement, start a comment, leave quoted text or
// parentheses open, or add a clause outside parentheses.
std::optional<std::string> Tokenize(std::string_view value, std::vector<Token>& tokens) {
    // Open parentheses so far. Commas and clause words are refused only at depth 0, where they
    // would belong to the column line and not to the expression.
    int depth = 0;
    // The last two words outside parentheses, lower case ("Is Not Null" is an expression).
    std::string previousWord;
    std::string wordBefore;
    std::size_t i = 0;
    while (i < value.size()) {
        const char c = value[i];
        const std::string_view rest = value.substr(i);
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == ';')
            return "it holds a \";\" outside quoted text";
        if (c == '\r' || c == '\n')
            return "it holds a line break outside quoted text";
        // Tested before operators are read, so "1--1" is refused while "1- -1" passes.
        if (rest.starts_with("--") || rest.starts_with("/*"))
            return "it starts a comment outside quoted text";
        // Everything up to the closing mark becomes one token without further tests, which is why
        // "a;b" in quotes is accepted.
        if (c == '"' || c == '\'' || c == '[' || c == '#') {
            const char closing = c == '[' ? ']' : c;
            std::size_t end = i + 1;
            for (;;) {
                end = value.find(closing, end);
                if (end == std::string_view::npos)
                    return "its quoted text is not closed";
                // A doubled quote inside text stands for one quote.
                if ((c == '"' || c == '\'') && end + 1 < value.size() && value[end + 1] == c) {
                    // Steps over both quotes and searches on. In "a""b" the search stops at index
                    // 2, jumps to 4 and finds the real end at 5.
                    end += 2;
                    continue;
                }
                break;
            }
            const TokenKind kind = c == '['   ? TokenKind::Name
                                   : c == '#' ? TokenKind::Date
                                              : TokenKind::Text;
            tokens.push_back({kind, value.substr(i, end + 1 - i), c == '['});
            i = end + 1;
            continue;
        }
        // A point starts a number only when a digit follows, as in .5; otherwise it is the symbol
        // between two names.
        if (IsDigit(c) || (c == '.' && i + 1 < value.size() && IsDigit(value[i + 1]))) {
            std::size_t end = i;
            while (end < value.size() && IsDigit(value[end]))
                ++end;
            if (end < value.size() && value[end] == '.')
                for (++end; end < value.size() && IsDigit(value[end]);)
                    ++end;
            // The exponent is taken only if a digit follows the e and its optional sign. In "1e+"
            // the number ends after 1 and the e is read as a word.
            if (end + 1 < value.size() && (value[end] == 'e' || value[end] == 'E')) {
                std::size_t exponent = end + 1;
                if (value[exponent] == '+' || value[exponent] == '-')
                    ++exponent;
                if (exponent < value.size() && IsDigit(value[exponent])) {
                    end = exponent;
                    while (end < value.size() && IsDigit(value[end]))
                        ++end;
                }
            }
            tokens.push_back({TokenKind::Number, value.substr(i, end - i)});
            i = end;
            continue;
        }
        if (IsWordStart(c)) {
            std::size_t end = i;
            while (end < value.size() && IsWordPart(value[end]))
                ++end;
            if (end < value.size() && value[end] == '$') // Left$, Date$
                ++end;
            const std::string_view word = value.substr(i, end - i);
            const std::string lower = Lower(word);
            if (depth == 0 && IsColumnClauseWord(lower))
                return "it goes on with a column clause (" + Upper(word) + ")";
            // In "x Is Not Null" wordBefore is "is" when Null arrives, so it passes. In "0 Not
            // Null" wordBefore is empty, because numbers are not recorded, and the value is
            // refused.
            if (depth == 0 && lower == "null" && previousWord == "not" && wordBefore != "is")
                return "it goes on with a column clause (NOT NULL)";
            if (depth == 0) {
                wordBefore = std::move(previousWord);
                previousWord = lower;
            }
            tokens.push_back({TokenKind::Name, word});
            i = end;
            continue;
        }
        // A symbol ends the run of words, so an earlier Is cannot excuse a Not Null that follows
        // an operator.
        if (depth == 0) {
            previousWord.clear();
            wordBefore.clear();
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth < 0)
                return "it closes a parenthesis that it did not open";
        } else if (c == ',') {
            if (depth == 0)
                return "it holds a \",\" outside parentheses";
        } else if (std::string_view("+-*/\\^&=<>.!").find(c) == std::string_view::npos) {
            return "it holds the character \"" + std::string(1, c) + "\" outside quoted text";
        }
        // Two-character comparisons must stay one token: split into "<" and "=", the second would
        // stand where the reader expects an operand.
        std::size_t length = 1;
        if ((rest.starts_with("<=") || rest.starts_with(">=") || rest.starts_with("<>")))
            length = 2;
        tokens.push_back({TokenKind::Symbol, value.substr(i, length)});
        i += length;
    }
    if (depth > 0)
        return "its parentheses do not balance";
    return std::nullopt;
}

// A recursive-descent reading of one expression over the tokens:
//   expression := operand (binary operand)*
//   operand    := ("-" | "+" | Not)* primary
//   primary    := literal | name ("." name | "!" name)* [arguments] | "(" expression ")"
class ExpressionReader {
public:
    // Keeps a reference, so the token vector must outlive the reader. The position is not reset,
    // so a reader serves for one reading.
    explicit ExpressionReader(const std::vector<Token>& tokens) : tokens_(tokens) {}

    // Success needs every token used up. "1 2" reads 1 as an expression, finds no operator after
    // it and fails because a token is left.
    bool ReadWhole() {
        if (Is("="))
            ++position_;
        return Expression() && position_ == tokens_.size();
    }

private:
    bool AtEnd() const { return position_ >= tokens_.size(); }
    const Token& Current() const { return tokens_[position_]; }

    bool Is(std::string_view symbol) const {
        return !AtEnd() && Current().kind == TokenKind::Symbol && Current().text == symbol;
    }
    bool IsWord(std::string_view lowerWord) const {
        return !AtEnd() && Current().kind == TokenKind::Name && !Current().bracketed &&
               Lower(Current().text) == lowerWord;
    }

    // Operators are read as a flat chain without precedence, since only the form matters. "x
    // Between 1 And 5" therefore passes as three operands joined by Between and And.
    bool Expression() {
        if (!Operand())
            return false;
        for (;;) {
            const Operator found = Binary();
            if (found == Operator::None)
                return true;
            if (!(found == Operator::In ? List() : Operand()))
                return false;
        }
    }

    // In is kept apart because a parenthesised list must follow it, not an ordinary operand.
    enum class Operator { None, Plain, In };

    // Consumes a binary operator, with "Not" before Like, In and Between and after Is.
    Operator Binary() {
        static constexpr std::array<std::string_view, 13> kSymbols = {
            "+", "-", "*", "/", "\\", "^", "&", "=", "<", ">", "<=", ">=", "<>"};
        static constexpr std::array<std::string_view, 10> kWords = {
            "and", "or", "xor", "eqv", "imp", "mod", "like", "is", "between", "in"};
        if (AtEnd())
            return Operator::None;
        if (Current().kind == TokenKind::Symbol) {
            if (std::find(kSymbols.begin(), kSymbols.end(), Current().text) == kSymbols.end())
                return Operator::None;
            ++position_;
            return Operator::Plain;
        }
        // Remembered because a Not may be consumed before it is known whether an operator follows.
        const std::size_t start = position_;
        const bool negated = IsWord("not");
        if (negated)
            ++position_;
        for (std::string_view word : kWords) {
            if (!IsWord(word))
                continue;
            // Not joins only these three words, so "a Not And b" stops the search and the Not is
            // given back.
            if (negated && word != "like" && word != "in" && word != "between")
                break;
            ++position_;
            // Takes the Not of "Is Not Null" as part of the operator, leaving Null as the operand.
            if (word == "is" && IsWord("not"))
                ++position_;
            return word == "in" ? Operator::In : Operator::Plain;
        }
        position_ = start;
        return Operator::None;
    }

    // "(" expression ("," expression)* ")", the operand of In.
    bool List() {
        if (!Is("("))
            return false;
        ++position_;
        return Arguments();
    }

    // expression ("," expression)* ")" after an opening parenthesis.
    bool Arguments() {
        // Needs at least one expression, so "In ()" fails. A call with empty parentheses is
        // handled in Primary before it gets here.
        if (!Expression())
            return false;
        while (Is(",")) {
            ++position_;
            if (!Expression())
                return false;
        }
        return Close();
    }

    bool Operand() {
        // Any number of signs and Nots may come first, as in "- -5".
        while (Is("-") || Is("+") || IsWord("not"))
            ++position_;
        return Primary();
    }

    bool Close() {
        if (!Is(")"))
            return false;
        ++position_;
        return true;
    }

    bool Primary() {
        if (AtEnd())
            return false;
        const Token& token = Current();
        if (token.kind == TokenKind::Number || token.kind == TokenKind::Text ||
            token.kind == TokenKind::Date) {
            ++position_;
            return true;
        }
        if (Is("(")) {
            ++position_;
            return Expression() && Close();
        }
        // A bare operator word cannot be an operand, so "1 + And" fails, while "1 + [And]" is
        // accepted.
        if (token.kind != TokenKind::Name || (!token.bracketed && IsOperatorWord()))
            return false;
        ++position_;
        // Steps over a separator and the name after it together, as in Forms!Main.Field. A
        // separator without a name stays unread; Binary does not know it, so the reading fails.
        while ((Is(".") || Is("!")) && position_ + 1 < tokens_.size() &&
               tokens_[position_ + 1].kind == TokenKind::Name)
            position_ += 2;
        if (!Is("("))
            return true;
        ++position_;
        return Is(")") ? Close() : Arguments();
    }

    bool IsOperatorWord() const {
        static constexpr std::array<std::string_view, 11> kWords = {
            "and", "or", "xor", "eqv", "imp", "mod", "like", "is", "between", "in", "not"};
        const std::string lower = Lower(Current().text);
        return std::find(kWords.begin(), kWords.end(), lower) != kWords.end();
    }

    const std::vector<Token>& tokens_;
    std::size_t position_ = 0;
};

// Strips the same two blanks that Tokenize skips, so a value that is not empty afterwards has
// something to tokenize.
std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The value of a quoted text token, its doubled quotes made single.
std::string Unquote(std::string_view token) {
    // Expects the token with its quotes, which the loop bounds leave out. At a doubled quote one
    // is copied and the other skipped: "a""b" gives a"b.
    const char quote = token.front();
    std::string value;
    for (std::size_t i = 1; i + 1 < token.size(); ++i) {
        value += token[i];
        if (token[i] == quote)
            ++i;
    }
    return value;
}

// Takes the bare text, not a token. With the SQL Server spellings, it's becomes 'it''s', and text
// with a non-ASCII byte gets N in front.
std::string Quote(std::string_view value, const DefaultSpellings& spellings) {
    std::string literal(IsAscii(value) ? std::string_view() : spellings.unicodeTextPrefix);
    literal += spellings.textQuote;
    for (char c : value) {
        literal += c;
        if (c == spellings.textQuote)
            literal += c;
    }
    literal += spellings.textQuote;
    return literal;
}

// The tokens of the default without a leading "=" and without parentheses around all of it.
std::vector<Token> Core(std::vector<Token> tokens) {
    if (!tokens.empty() && tokens.front().kind == TokenKind::Symbol && tokens.front().text == "=")
        tokens.erase(tokens.begin());
    while (tokens.size() >= 3 && tokens.front().text == "(" && tokens.back().text == ")" &&
           tokens.front().kind == TokenKind::Symbol && tokens.back().kind == TokenKind::Symbol) {
        // Only when the outer pair encloses everything: "(1)+(2)" keeps its parentheses.
        int depth = 0;
        bool enclosing = true;
        // Leaves out the last token, so depth reaches 0 here only if the first parenthesis closes
        // early. In "(1)+(2)" that happens at the third token; in "((1))" it never does.
        for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
            if (tokens[i].kind != TokenKind::Symbol)
                continue;
            depth += tokens[i].text == "(" ? 1 : tokens[i].text == ")" ? -1 : 0;
            if (depth == 0) {
                enclosing = false;
                break;
            }
        }
        if (!enclosing)
            break;
        // Peels one layer per round, so "((1))" takes two rounds to become 1.
        tokens = std::vector<Token>(tokens.begin() + 1, tokens.end() - 1);
    }
    return tokens;
}

std::optional<std::string> Spelling(const std::vector<Token>& tokens,
                                    const DefaultSpellings& spellings) {
    std::string sign;
    std::size_t first = 0;
    // A sign counts only before a single token: "-5" stays -5 and "+5" becomes 5.
    if (tokens.size() == 2 && tokens[0].kind == TokenKind::Symbol &&
        (tokens[0].text == "-" || tokens[0].text == "+")) {
        sign = tokens[0].text == "-" ? "-" : "";
        first = 1;
    }
    const std::size_t count = tokens.size() - first;
    if (count == 0)
        return std::nullopt;
    const Token& token = tokens[first];
    if (count == 1 && token.kind == TokenKind::Number)
        return sign + std::string(token.text);
    // Testing first as well catches a plus, which leaves sign empty: a signed word or text has no
    // translation.
    if (!sign.empty() || first != 0)
        return std::nullopt;
    if (count == 1 && token.kind == TokenKind::Text)
        return Quote(Unquote(token.text), spellings);
    if (token.kind != TokenKind::Name || token.bracketed)
        return std::nullopt;
    const std::string word = Lower(token.text);
    if (count == 1) {
        if (word == "null")
            return std::string("NULL");
        if (word == "yes" || word == "true" || word == "on")
            return std::string(spellings.trueValue);
        if (word == "no" || word == "false" || word == "off")
            return std::string(spellings.falseValue);
        return std::nullopt;
    }
    if (count == 3 && tokens[1].text == "(" && tokens[2].text == ")") {
        // Reached only for a name with empty parentheses, so Now() becomes GETDATE(), while Now
        // alone was turned away above.
        for (const auto& [access, dialect] : spellings.calls) {
            if (word == access)
                return std::string(dialect);
        }
    }
    return std::nullopt;
}

} // namespace

namespace {

// A default that is a single number of digits or a single quoted text without a quote
// inside: one literal, which is one expression (the common case, decided without tokens).
bool IsPlainLiteral(std::string_view value) {
    // Needed because all_of is true for an empty range, which would make an empty value pass as a
    // number.
    if (value.empty())
        return false;
    if (std::all_of(value.begin(), value.end(), IsDigit))
        return true;
    const char quote = value.front();
    // The length test keeps a lone quote from serving as both its start and its end.
    return (quote == '"' || quote == '\'') && value.size() >= 2 && value.back() == quote &&
           value.substr(1, value.size() - 2).find(quote) == std::string_view::npos;
}

} // namespace

std::optional<std::string> DefaultExpressionProblem(std::string_view defaultValue) {
    // The shortcut must accept only what the full reading would accept too, since TranslateDefault
    // tokenizes such values afterwards.
    if (IsPlainLiteral(defaultValue))
        return std::nullopt;
    std::vector<Token> tokens;
    if (auto reason = Tokenize(defaultValue, tokens))
        return reason;
    if (tokens.empty())
        return std::nullopt; // nothing but blanks: nothing is added after DEFAULT
    if (!ExpressionReader(tokens).ReadWhole())
        return "it is not one expression";
    return std::nullopt;
}

DefaultTranslation TranslateDefault(std::string_view defaultValue,
                                    const DefaultSpellings& spellings) {
    // A blank default yields neither text nor reason, unlike a refused one, which carries its
    // reason.
    if (Trim(defaultValue).empty())
        return {};
    if (auto reason = DefaultExpressionProblem(defaultValue))
        return {std::nullopt, *reason};
    std::vector<Token> tokens;
    // The result can be ignored: the check above has already accepted the value, so this run only
    // fills the tokens.
    Tokenize(defaultValue, tokens);
    if (auto text = Spelling(Core(std::move(tokens)), spellings))
        return {std::move(text), {}};
    return {std::nullopt, std::string(spellings.dialectName) + " has no certain equivalent of it"};
}

} // namespace sqlgen
