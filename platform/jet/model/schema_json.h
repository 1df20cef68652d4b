// The schema model of a database as JSON, in the shape `castorel schema` prints and the
// fixture writer reads.
#pragma once

#include "jet/model/database.h"
#include "support/text_sink.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace jet {

// The "format" member at the top of the schema JSON (docs/schema-json.md): it grows when a
// member changes its meaning or goes away.
inline constexpr int kSchemaJsonFormat = 1;

// A property's value is a string for Text and Memo, true/false for a Boolean, a number for
// the numeric types (Currency as its stored integer) and hexadecimal bytes otherwise or
// when the stored size does not match the type.
nlohmann::ordered_json PropertyToJson(const Property& property);
// Throws std::invalid_argument, the message starting with what.
Property PropertyFromJson(const nlohmann::json& json, const std::string& what);
nlohmann::ordered_json QueryRowToJson(const QueryRow& row);

nlohmann::ordered_json FieldToJson(const Field& field);
nlohmann::ordered_json IndexToJson(const Index& index);
// The attributes both as stored and as their meanings; "join" is "inner", "left" or "right".
nlohmann::ordered_json RelationshipToJson(const Relationship& relationship);

// What failed while the schema was read ("table 'T'", "query 'Q'", "the catalogue") and
// the message.
struct SchemaFailure {
    std::string object;
    std::string message;
};

struct SchemaDump {
    nlohmann::ordered_json json;
    bool complete = true; // false when an object could not be read
    // Every failure in order.
    using Failure = SchemaFailure;
    std::vector<Failure> failures;
};

// Reads the listing, every table and every stored query (system ones only with
// includeSystem), then the relationships. An object that cannot be read gets an "error"
// member instead; relationships that cannot be read, a top-level "relationshipsError".
SchemaDump DumpSchema(Database& database, bool includeSystem);

struct SchemaWritten {
    bool complete = true; // false when something could not be read
    // Every object that failed, in the listing's order.
    std::vector<SchemaFailure> failures;
};

// The same schema as DumpSchema, as the text its tree prints (dump(2, ' ', false, replace))
// and a line break, handed to sink piece by piece: each table and query is written as it is
// read, so the text is never held whole. The listing is read first, then the database's
// properties (they come before the objects in the text) and the relationships (kept until
// the end of the text), then the tables and the queries, announced to the database in that
// order.
SchemaWritten WriteSchema(Database& database, bool includeSystem, support::TextSink& sink);

} // namespace jet
