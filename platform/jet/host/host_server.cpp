#include "jet/host/host_server.h"

#include "jet/reader/mdb_database.h"

namespace jet::host {

std::string RequestHandler::Handle(std::string_view request) {
    LineReader reader(request);
    try {
        return Answer(reader);
    } catch (const PasswordError& error) {
        return LineWriter().Add(kPassword).Add(error.what()).Finish();
    } catch (const EngineError& error) {
        return LineWriter().Add(kError).Add(error.what()).Finish();
    }
}

std::string RequestHandler::Answer(LineReader& request) {
    const std::string op = request.Text();
    LineWriter answer;
    answer.Add(kOk);
    if (op == "open") {
        std::string path = request.Text();
        std::optional<std::string> password;
        if (!request.AtEnd())
            password = request.Text();
        // A client that opened the file before with its password asks for it again as
        // verified, so that it need not keep the password.
        bool verified = !request.AtEnd() && request.Text() == "verified";
        database_.reset();
        auto database = std::make_unique<MdbDatabase>(path, 0, password, verified);
        // An encrypted file's pages are read with the password, so the client keeps it.
        answer.Add(database->CollatingOrder()).Add(database->encrypted() ? 1 : 0);
        database_ = std::move(database);
        return answer.Finish();
    }
    if (op == "close") {
        database_.reset();
        return answer.Finish();
    }
    if (!database_)
        throw EngineError("Object invalid or no longer set.");
    if (op == "list") {
        for (const TableListingRow& row : database_->ListTables())
            Append(answer, row);
        return answer.Finish();
    }
    if (op == "table") {
        Append(answer, database_->TableDefs(request.Text()));
        return answer.Finish();
    }
    if (op == "query") {
        Append(answer, database_->OpenQueryDef(request.Text()));
        return answer.Finish();
    }
    if (op == "relationships") {
        for (const Relationship& relationship : database_->Relationships())
            Append(answer, relationship);
        return answer.Finish();
    }
    if (op == "everything") {
        // The name, then "ok" and the object, or "error" and the message for that object.
        for (const TableListingRow& row : database_->ListTables()) {
            bool query = row.tableType == kTableTypeQuery;
            answer.Add(query ? "query" : "table").Add(row.name);
            try {
                if (query) {
                    QueryDef def = database_->OpenQueryDef(row.name);
                    Append(answer.Add(kOk), def);
                } else {
                    TableDef def = database_->TableDefs(row.name);
                    Append(answer.Add(kOk), def);
                }
            } catch (const EngineError& error) {
                answer.Add(kError).Add(error.what());
            }
        }
        return answer.Finish();
    }
    throw EngineError("The engine host was sent a request it cannot read.");
}

} // namespace jet::host
