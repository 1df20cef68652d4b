// Which names the engine brackets in a query's text.
#include "jet/reader/querysql/identifier.h"

#include <gtest/gtest.h>

namespace {

using jet::querysql::QuoteName;
using jet::querysql::QuoteQualifiedName;

// Checks tables of names against their quoted forms, first for single names and then for names
// made of several parts. Each failure prints the input name, and the loop carries on to the next
// pair.
TEST(QuoteName, BracketsOnlyWhatNeedsIt) {
    // Reserved words match in any case ("group"), a leading digit forces brackets while a trailing
    // one does not, and a name already in brackets gets no second pair.
    const std::pair<const char*, const char*> cases[] = {
        {"Table1", "Table1"},
        {"Table2_1", "Table2_1"},
        {"Gebäude", "Gebäude"},
        {"Maßnahmen", "Maßnahmen"},
        {"Straße Hausnummer", "[Straße Hausnummer]"},
        {"Ordrar-Detaljer", "[Ordrar-Detaljer]"},
        {"tblCars (Archive)", "[tblCars (Archive)]"},
        {"%$##@_Alias", "[%$##@_Alias]"},
        {"Key", "[Key]"},
        {"group", "[group]"},
        {"Year", "[Year]"},
        {"Name", "Name"},
        {"Names", "[Names]"},
        {"[User Name]", "[User Name]"},
        {"2020Sales", "[2020Sales]"},
        {"Sales2020", "Sales2020"},
    };
    for (const auto& [name, quoted] : cases) {
        EXPECT_EQ(QuoteName(name), quoted) << name;
    }
}

// Dots and exclamation marks split a name except inside brackets: "[a.b].Key" has two parts, and
// just Key gains brackets.
TEST(QuoteQualifiedName, QuotesEachPart) {
    const std::pair<const char*, const char*> cases[] = {
        {"Table1.col1", "Table1.col1"},
        {"Table1.col 1", "Table1.[col 1]"},
        {"[Table2].[col1]", "[Table2].[col1]"},
        {"Forms!Sales by Year Dialog!BeginningDate", "Forms![Sales by Year Dialog]!BeginningDate"},
        {"[a.b].Key", "[a.b].[Key]"},
        {"Order Details", "[Order Details]"},
    };
    for (const auto& [name, quoted] : cases) {
        EXPECT_EQ(QuoteQualifiedName(name), quoted) << name;
    }
}

} // namespace
