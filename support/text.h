// Small text operations shared by the generators and the start-up code.
//
// Texts are byte strings (UTF-8 inside the program); searches compare bytes exactly.
// Positions are 1-based byte positions, and 0 means "not found".
//
// The cutting operations (NextLine, NextToken, NextWord) consume their input: they return
// the first piece and leave the rest in the caller's variable, so a caller walks a text by
// calling them until the rest is empty.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

// The text with every occurrence of search replaced. The search resumes just after each
// inserted replacement, so a replacement that contains the search text is not replaced
// again ("a\"b" with "\"" -> "\"\"" gives "a\"\"b"). An empty search returns the text as is.
std::string ReplaceAll(std::string text, std::string_view search, std::string_view replacement);

// The text before the first CR LF pair; the rest is what follows the pair. Without a pair the
// whole text is the line and the rest is empty. A lone CR or LF stays inside the line.
std::string NextLine(std::string& text);

// The text before the first occurrence of separator; the rest is what follows it. Without an
// occurrence (or with an empty separator) the whole text is the token and the rest is empty.
std::string NextToken(std::string& text, std::string_view separator);

// The first word including its delimiter: the text up to and including the first blank, line
// feed or "-", whichever comes first. Without a delimiter the whole text is the word.
std::string NextWord(std::string& text);

// The smaller of two 1-based positions that is not 0; 0 when both are 0.
std::size_t FirstPosition(std::size_t a, std::size_t b);

} // namespace support
