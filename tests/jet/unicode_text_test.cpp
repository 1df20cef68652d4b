/*
 * Checks the conversions between stored Jet 4 text, UTF-16 and UTF-8, mostly on input that is cut
 * short or malformed. Stored text goes to UTF-8 by two routes, through UTF-16 units and directly,
 * and both must give the same result for each case. A lone surrogate in stored text becomes a
 * question mark, while bad UTF-8 on the way back becomes U+FFFD.
 */
#include "jet/reader/unicode_text.h"

#include <gtest/gtest.h>

namespace {

// Writes each unit low byte first, with no marker in front: U+1F600 is the pair D83D DE00 and is
// stored as 3D D8 00 DE.
jet::Bytes Le(const std::u16string& units) {
    jet::Bytes bytes;
    for (char16_t c : units) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

TEST(UnicodeText, StoredJet4TextToUtf8) {
    struct Case {
        const char* what;
        jet::Bytes stored;
        std::string text;
    };
    // Text that starts with FF FE has one byte per character. In the wide run, 'a' is one byte, 00
    // switches, 3D D8 and 01 DE form the pair for U+1F601, and the next 00 switches back for 'z'.
    // A byte left over without its partner is dropped.
    const Case cases[] = {
        {"plain", Le(u"Name"), "Name"},
        {"outside the BMP", Le(u"a\U0001F600b"),
         "a\xF0\x9F\x98\x80"
         "b"},
        {"two pairs", Le(u"\U0001F600\U00010348"), "\xF0\x9F\x98\x80\xF0\x90\x8D\x88"},
        {"lone high surrogate", Le(std::u16string(u"x") + char16_t(0xD83D) + u"y"), "x?y"},
        {"lone low surrogate", Le(std::u16string(1, char16_t(0xDE00))), "?"},
        {"pair the wrong way round", Le(std::u16string{char16_t(0xDE00), char16_t(0xD83D)}), "??"},
        {"compressed", {0xFF, 0xFE, 'a', 0xE9}, "a\xC3\xA9"},
        {"compressed ASCII", {0xFF, 0xFE, 'S', 'E', 'L', ' ', '*'}, "SEL *"},
        {"compressed, nothing after the marker", {0xFF, 0xFE}, ""},
        {"compressed, a DEL", {0xFF, 0xFE, 'a', 0x7F}, "a\x7F"},
        // A 00 byte switches to two bytes per character and back.
        {"compressed with a wide run",
         {0xFF, 0xFE, 'a', 0, 0x3D, 0xD8, 0x01, 0xDE, 0, 'z'},
         "a\xF0\x9F\x98\x81z"},
        {"odd trailing byte", {'A', 0, 'B'}, "A"},
        {"compressed, odd byte in a wide run", {0xFF, 0xFE, 'a', 0, 'b'}, "a"},
        // Two switches in a row: the pair's halves still meet.
        {"pair across a double switch",
         {0xFF, 0xFE, 0, 0x3D, 0xD8, 0, 0, 0x01, 0xDE},
         "\xF0\x9F\x98\x81"},
        {"high surrogate before a compressed run", {0xFF, 0xFE, 0, 0x3D, 0xD8, 0, 'q'}, "?q"},
        {"empty", {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jet::Utf16ToUtf8(jet::DecodeJet4Units(jet::ByteView(c.stored))), c.text)
            << c.what;
        // The direct conversion the reader uses gives the same text.
        EXPECT_EQ(jet::Jet4TextToUtf8(jet::ByteView(c.stored)), c.text) << c.what;
    }
}

TEST(UnicodeText, Utf8ToUtf16) {
    EXPECT_EQ(jet::Utf8ToUtf16("p\xC3\xA4ss"), u"päss");
    EXPECT_EQ(jet::Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    // Bytes that start no character, overlong forms and encoded surrogates are replaced.
    EXPECT_EQ(jet::Utf8ToUtf16("a\xFF"
                               "b"),
              u"a\uFFFDb");
    // Replacement goes byte by byte, not once per broken sequence: the two bytes here give two
    // U+FFFD, and the three of an encoded surrogate give three.
    EXPECT_EQ(jet::Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(jet::Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(jet::Utf8ToUtf16("\xE2\x82"), u"\uFFFD\uFFFD");
    EXPECT_EQ(jet::Utf16ToUtf8(jet::Utf8ToUtf16("Ω \xF0\x9F\x98\x80 z")), "Ω \xF0\x9F\x98\x80 z");
}

} // namespace
