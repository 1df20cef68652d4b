// Brackets for the names the engine writes into a query's text.
#pragma once

#include <string>
#include <string_view>

namespace jet::querysql {

// True for a word the engine brackets when it is used as a name (compared without regard
// to case).
bool IsReservedWord(std::string_view word);

// The name as the engine writes it: unchanged when it already is in brackets, otherwise
// bracketed when it is a reserved word, starts with a digit or holds anything but letters,
// digits and underscores.
std::string QuoteName(std::string_view name);

// A name whose parts are separated by '.' or '!' (Table1.col1, Forms!frm!ctl): each part is
// quoted on its own. Separators inside brackets are part of the name.
std::string QuoteQualifiedName(std::string_view name);

// Text wrapped in brackets unless it already is (the connect string of an IN clause).
std::string Bracketed(std::string_view text);

} // namespace jet::querysql
