/*
 * Turns model objects into JSON and back, and answers the requests that reach the host.
 * RequestHandler::Handle picks the work by the request's op, asks its open database and wraps the
 * result with ok true, or an error text with ok false. The client gives the inner object to the
 * matching FromJson function, so the keys written and the keys read must stay the same. Handle
 * keeps the database between requests, so open has to come before list, table and query.
 */
#include "host_protocol.h"

#include "mdb_database.h"
#include "schema_json.h"

namespace jet::host {

Json ToJson(const TableListingRow& row) {
    return {{"name", row.name}, {"tableType", row.tableType}, {"attributes", row.attributes}};
}

Json ToJson(const TableDef& table) {
    // Both arrays are present even when empty, because TableDefFromJson reads them with at(),
    // which throws on a missing key.
    Json json{{"name", table.name}, {"fields", Json::array()}, {"indexes", Json::array()}};
    for (const Field& field : table.fields)
        json["fields"].push_back(FieldToJson(field));
    for (const Index& index : table.indexes)
        json["indexes"].push_back(IndexToJson(index));
    return json;
}

Json ToJson(const QueryDef& query) {
    return {{"name", query.name}, {"type", query.type}, {"sql", query.sql}};
}

namespace {

// Runs one conversion and turns a missing key or a value of the wrong type into EngineError, so
// callers need not know the JSON library's exceptions.
template <typename F> auto Parse(F&& parse) {
    try {
        return parse();
    } catch (const nlohmann::json::exception&) {
        throw EngineError("The engine host gave an answer that cannot be read.");
    }
}

} // namespace

TableListingRow ListingRowFromJson(const Json& json) {
    return Parse([&] {
        return TableListingRow{json.at("name").get<std::string>(),
                               json.at("tableType").get<int16_t>(),
                               json.at("attributes").get<int32_t>()};
    });
}

TableDef TableDefFromJson(const Json& json) {
    // The table is built locally, so one bad field or index discards it whole and no partial
    // definition is returned.
    return Parse([&] {
        TableDef table;
        table.name = json.at("name").get<std::string>();
        for (const Json& f : json.at("fields")) {
            Field field;
            field.name = f.at("name").get<std::string>();
            field.type = f.at("type").get<int16_t>();
            field.size = f.at("size").get<int32_t>();
            field.attributes = f.at("attributes").get<int32_t>();
            field.required = f.at("required").get<bool>();
            field.allowZeroLength = f.at("allowZeroLength").get<bool>();
            field.defaultValue = f.at("defaultValue").get<std::string>();
            field.validationRule = f.at("validationRule").get<std::string>();
            field.validationText = f.at("validationText").get<std::string>();
            table.fields.push_back(std::move(field));
        }
        for (const Json& i : json.at("indexes")) {
            Index index;
            index.name = i.at("name").get<std::string>();
            index.fields = i.at("fields").get<std::string>();
            index.primary = i.at("primary").get<bool>();
            index.unique = i.at("unique").get<bool>();
            index.required = i.at("required").get<bool>();
            index.ignoreNulls = i.at("ignoreNulls").get<bool>();
            index.foreign = i.at("foreign").get<bool>();
            table.indexes.push_back(std::move(index));
        }
        return table;
    });
}

QueryDef QueryDefFromJson(const Json& json) {
    return Parse([&] {
        return QueryDef{json.at("name").get<std::string>(), json.at("type").get<int>(),
                        json.at("sql").get<std::string>()};
    });
}

Json RequestHandler::Handle(const Json& request) {
    try {
        const std::string op = request.at("op").get<std::string>();
        if (op == "open") {
            std::optional<std::string> password;
            if (request.contains("password"))
                password = request.at("password").get<std::string>();
            // The old database goes before the new one is opened. When that open throws, none is
            // left, and later requests get the error below until an open succeeds.
            database_.reset();
            // A client that opened the file before with its password asks for it again as
            // verified, so that it need not keep the password.
            bool verified = request.value("verified", false);
            database_ = std::make_unique<MdbDatabase>(request.at("path").get<std::string>(), 0,
                                                      password, verified);
            return {{"ok", true}, {"collatingOrder", database_->CollatingOrder()}};
        }
        // This comes before the op is looked at, so without a database even an unknown op gets
        // this answer.
        if (!database_)
            return {{"ok", false}, {"error", "Object invalid or no longer set."}};
        if (op == "list") {
            Json rows = Json::array();
            for (const TableListingRow& row : database_->ListTables())
                rows.push_back(ToJson(row));
            return {{"ok", true}, {"rows", rows}};
        }
        if (op == "table")
            return {{"ok", true},
                    {"table", ToJson(database_->TableDefs(request.at("name").get<std::string>()))}};
        if (op == "query")
            return {
                {"ok", true},
                {"query", ToJson(database_->OpenQueryDef(request.at("name").get<std::string>()))}};
        if (op == "close") {
            // The handler itself stays usable: another open may follow.
            database_.reset();
            return {{"ok", true}};
        }
        return {{"ok", false}, {"error", "Unknown request '" + op + "'."}};
    } catch (const PasswordError& error) {
        // The password flag lets the client throw PasswordError instead of a plain EngineError.
        return {{"ok", false}, {"error", error.what()}, {"password", true}};
    } catch (const EngineError& error) {
        return {{"ok", false}, {"error", error.what()}};
    } catch (const nlohmann::json::exception&) {
        // A table request without a name ends here: at() throws and the host answers with an error
        // instead of dying.
        return {{"ok", false}, {"error", "The engine host was sent a request it cannot read."}};
    }
}

std::string Frame(const Json& json) {
    // An indent of -1 puts everything on one line, and line breaks inside strings are escaped, so
    // SQL of two lines still holds no raw line break. The one appended here is therefore the only
    // one, and the reader can cut at it. Bytes that are not valid UTF-8 are replaced, where the
    // default handler would throw and lose the whole answer.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

} // namespace jet::host
