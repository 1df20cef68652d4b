// What the engine host and its client say to each other: one line per request and per
// answer, each a sequence of text units. Units are separated by \x1F; a line break, \x1F
// or \x1B inside a unit is written as \x1B followed by the character XOR 0x40, so that no
// name or text from a file can end a unit or a line early.
#pragma once

#include "jet/model/database.h"
#include "jet/model/file_identity.h"

#include <string>
#include <string_view>

namespace jet::host {

// Builds one line, escaping each unit as it is added.
class LineWriter {
public:
    LineWriter& Add(std::string_view unit);
    LineWriter& Add(int64_t number);
    LineWriter& Add(const char* unit) { return Add(std::string_view(unit)); }
    LineWriter& Add(const std::string& unit) { return Add(std::string_view(unit)); }
    // The line, line break included.
    std::string Finish();

private:
    // Room for bytes more at the end of the line, written then counted in size_.
    char* Room(std::size_t bytes) {
        if (line_.size() - size_ < bytes)
            Grow(bytes);
        return line_.data() + size_;
    }
    void Grow(std::size_t bytes);

    std::string line_; // its first size_ bytes are the line so far
    std::size_t size_ = 0;
    bool first_ = true;
};

// Reads the units of one line (without its line break) in order; every shortfall or
// broken escape is an EngineError.
class LineReader {
public:
    explicit LineReader(std::string_view line) : line_(line) {}
    std::string Text();
    void Text(std::string& unit); // into unit, reusing its room

    int64_t Number();
    bool AtEnd() const { return done_; }
    // The units still to be read, counted without reading them (to size what they fill).
    std::size_t UnitsLeft() const;

private:
    std::string_view Next(bool& escaped);

    std::string_view line_;
    std::size_t next_ = 0;
    bool done_ = false;
};

void Append(LineWriter& line, const TableListingRow& row);
void Append(LineWriter& line, const std::vector<Property>& properties);
void Append(LineWriter& line, const TableDef& table);
void Append(LineWriter& line, const QueryDef& query);
// A rendered table: its text, then each note.
void Append(LineWriter& line, const RenderedTable& rendered);
void Append(LineWriter& line, const Relationship& relationship);
void Append(LineWriter& line, const FileIdentity& identity);
TableListingRow ReadListingRow(LineReader& reader);
std::vector<Property> ReadProperties(LineReader& reader);
FileIdentity ReadFileIdentity(LineReader& reader);
TableDef ReadTableDef(LineReader& reader);
QueryDef ReadQueryDef(LineReader& reader);
RenderedTable ReadRenderedTable(LineReader& reader);
Relationship ReadRelationship(LineReader& reader);

// Answers begin with "ok" and the result, "error" and the message, "password" and the
// message, or "changed" and the message when the file is not the one opened before.
inline constexpr std::string_view kOk = "ok";
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kPassword = "password";
inline constexpr std::string_view kChanged = "changed";

// The most hosts one "lanes" request forks.
inline constexpr int kMostLanes = 8;

} // namespace jet::host
