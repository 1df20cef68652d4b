// What the engine host and its client say to each other: one JSON object per line.
#pragma once

#include "database.h"

#include <nlohmann/json.hpp>

namespace jet::host {

using Json = nlohmann::ordered_json;

Json ToJson(const TableListingRow& row);
Json ToJson(const TableDef& table);
Json ToJson(const QueryDef& query);

// Throw EngineError when the host's answer does not have the expected shape.
TableListingRow ListingRowFromJson(const Json& json);
TableDef TableDefFromJson(const Json& json);
QueryDef QueryDefFromJson(const Json& json);

// Answers one request on an open database (or opens one). Used by the host's loop.
class RequestHandler {
public:
    Json Handle(const Json& request);

private:
    std::unique_ptr<Database> database_;
};

// One line of text: the serialised object without line breaks.
std::string Frame(const Json& json);

} // namespace jet::host
