// Names and values as Visual Basic text, and the module's code page.
#include "vbgen/vb_text.h"
#include "vbgen/windows1252.h"

#include "module_reader.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

namespace vbgen {
namespace {

// Only ASCII letters and digits come through: spaces, punctuation, the underscore and the letters
// ö and ß are dropped, not replaced. The limit of 33 counts what is kept, not what is read: the
// last row has 36 letters and digits between its spaces and is cut after 26 letters and 7 digits.
TEST(VbTextTest, MakeIdentifier) {
    const std::pair<std::string, std::string> cases[] = {
        {"Order Details", "OrderDetails"},
        {"Order-Details_2", "OrderDetails2"},
        {"", ""},
        {"!@#", ""},
        {"Größe", "Gre"},
        {std::string(40, 'x'), std::string(33, 'x')},
        {"a b c d e f g h i j k l m n o p q r s t u v w x y z 0 1 2 3 4 5 6 7 8 9",
         "abcdefghijklmnopqrstuvwxyz0123456"},
    };
    for (const auto& [text, identifier] : cases)
        EXPECT_EQ(MakeIdentifier(text), identifier) << text;
}

// Quotes are doubled, and a character that cannot stand in a literal becomes a Chr$ or ChrW$ call
// joined with &. Each call has a literal on both sides, even an empty one, so a carriage return
// and line feed give three empty literals around two calls. Ω is U+03A9, hence ChrW$(937).
TEST(VbTextTest, Literals) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"Customers", "\"Customers\""},
        {"=\"x\"", "\"=\"\"x\"\"\""},
        {"\"\"\"", "\"\"\"\"\"\"\"\""},
        {"a\tb", "\"a\" & Chr$(9) & \"b\""},
        {"\r\n", "\"\" & Chr$(13) & \"\" & Chr$(10) & \"\""},
        {"Café €", "\"Café €\""},
        {"Ω", "\"\" & ChrW$(937) & \"\""},
        {"\xC2\x81", "\"\" & ChrW$(129) & \"\""}, // U+0081: no character in Windows-1252
    };
    for (const auto& [text, literal] : cases) {
        EXPECT_EQ(VbStringLiteral(text), literal) << text;
        // Evaluating the expression must give the text back, which catches a wrong expected
        // literal as well as a wrong generator.
        EXPECT_EQ(testing::EvaluateStringExpression(literal), text) << text;
    }
    // Empty text gives no argument at all here, where VbStringLiteral gives a pair of quotes. Text
    // that merely looks like a number or zero is still quoted.
    EXPECT_EQ(OptionalVbLiteral(""), "");
    EXPECT_EQ(OptionalVbLiteral("0"), "\"0\"");
}

// Each control character becomes one space, so a carriage return and line feed leave two and
// cannot end the comment early. A character outside Windows-1252 becomes one question mark, not
// one per byte: the four-byte emoji gives a single one. Quotes are not doubled, as a comment is no
// literal.
TEST(VbTextTest, CommentText) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\DATA\\SHOP.MDB", "C:\\DATA\\SHOP.MDB"},
        {"a\r\nb\tc", "a  b c"},
        {"Łódź", "?ód?"},
        {"\xF0\x9F\x98\x80!", "?!"},
        {"Café \"x\"", "Café \"x\""},
    };
    for (const auto& [text, comment] : cases)
        EXPECT_EQ(VbCommentText(text), comment) << text;
}

// Characters without a byte in the code page, and bytes that are not UTF-8, each become a question
// mark. The literal with \xFF is split in two because b is a hex digit and would otherwise be read
// as part of the escape.
TEST(VbTextTest, EncodeWindows1252) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain\r\n", "plain\r\n"},
        {"é€ŸÿŽ", "\xE9\x80\x9F\xFF\x8E"},
        {"Ł", "?"},
        {"\xC2\x81", "?"},
        {"a\xFF"
         "b",
         "a?b"}, // not UTF-8
    };
    for (const auto& [utf8, bytes] : cases)
        EXPECT_EQ(EncodeWindows1252(utf8), bytes) << utf8;
    // Every byte of the code page that has a character comes back from it.
    for (int byte = 0x20; byte < 0x100; ++byte) {
        const std::string original(1, static_cast<char>(byte));
        const std::string utf8 = testing::DecodeWindows1252(original);
        // Windows-1252 assigns no character to these five bytes, so what they decode to must
        // encode as a question mark instead of coming back.
        const bool undefined =
            byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
        EXPECT_EQ(EncodeWindows1252(utf8), undefined ? "?" : original) << byte;
    }
}

// The module's decoding of UTF-8 agrees with Qt's on every sequence of one or two bytes and
// on three- and four-byte sequences around the edges of each lead byte's range: well-formed,
// overlong, surrogates, beyond U+10FFFF, stray and missing continuation bytes, cut short.
TEST(VbTextTest, DecodesUtf8AsQtDoes) {
    // The loop has no step of its own: NextCharacter must move the position forward on each call,
    // also over a malformed byte, or the test never ends.
    const auto decoded = [](const std::string& text) {
        std::u32string characters;
        for (std::size_t at = 0; at < text.size();)
            characters.push_back(NextCharacter(text, at));
        return characters;
    };
    // The length is passed so that zero bytes count as text. toUcs4 joins surrogate pairs, so a
    // character beyond U+FFFF compares as one value on both sides.
    const auto qt = [](const std::string& text) {
        const QList<uint> units =
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4();
        return std::u32string(units.begin(), units.end());
    };
    // These values sit on both sides of the limits for a second byte, which depend on the lead
    // byte. After 0xED, for example, 0x9F is the last one allowed and 0xA0 would begin the
    // surrogates.
    const int edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                         0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
    std::size_t mismatches = 0;
    const auto check = [&](const std::string& text) {
        // Every mismatch is counted, but only the first ten are printed, in decimal.
        if (decoded(text) != qt(text) && ++mismatches <= 10) {
            std::string hex;
            for (char c : text)
                hex += std::to_string(static_cast<unsigned char>(c)) + " ";
            ADD_FAILURE() << "bytes " << hex;
        }
    };
    for (int a = 0; a < 256; ++a) {
        const char first = static_cast<char>(a);
        check(std::string(1, first));
        for (int b = 0; b < 256; ++b)
            check({first, static_cast<char>(b)});
        // Lead bytes below 0xE0 start sequences of at most two bytes, and the loop above has tried
        // all of those.
        if (a < 0xE0)
            continue;
        for (int b : edges) {
            for (int c = 0; c < 256; ++c) {
                check({first, static_cast<char>(b), static_cast<char>(c)});
                // The trailing x shows how many bytes a malformed or short sequence uses up: a
                // decoder that swallows it differs from Qt.
                check({first, static_cast<char>(b), static_cast<char>(c), 'x'});
                if (a < 0xF0)
                    continue;
                for (int d : edges)
                    check(
                        {first, static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)});
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

} // namespace
} // namespace vbgen
