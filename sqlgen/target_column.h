// What one Access field becomes in a target database: its column type, its default and its
// validation rule as a CHECK constraint, each where the meaning carries over with certainty.
#pragma once

#include "jet/model/database.h"
#include "sqlgen/target_dialect.h"

#include <optional>
#include <string>
#include <string_view>

namespace sqlgen {

// The column type for the field's DAO type (a Counter maps to its integer type; the
// auto-numbering is the caller's, since each database ties it to the key differently).
// nullopt for types the target has no column for (multi-valued and attachment fields).
std::optional<std::string> TargetColumnType(const jet::Field& field, TargetDialect dialect);

// A translated clause, or the reason it was left out (empty when there was nothing to
// translate).
struct Translation {
    std::optional<std::string> sql;
    std::string reason;
};

// The expression after DEFAULT, spelled by the one translation of Access defaults
// (default_expression.h) and kept where it suits the column: Yes/No/True/False, -1 and 0 for
// Boolean fields, numbers for numeric fields, quoted text (requoted the target's way) and
// numbers for text fields, Now() and Date() for date fields, GenGUID() in PostgreSQL.
Translation TranslateDefault(const jet::Field& field, TargetDialect dialect);

// The condition inside CHECK ( ) for a numeric field's rule made of comparisons with numbers
// joined by And ("> 0", ">= 0 And <= 100"), "Between a And b" or "Is Not Null".
Translation TranslateValidationRule(const jet::Field& field, std::string_view quotedColumn,
                                    TargetDialect dialect);

} // namespace sqlgen
