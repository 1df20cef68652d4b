/*
 * Turns model objects into lines of text units and back, for both requests and answers. LineWriter
 * escapes and joins units in a growing buffer that Finish trims and hands over; LineReader walks a
 * finished line with one cursor. On top of them, each Append writes a type's fields in a fixed
 * order, and the matching Read function takes them back in that same order. The line carries no
 * field names, so a change to one side needs the same change on the other. Lists are led by their
 * count or run to the end of the line, and malformed input ends in an EngineError.
 */
#include "jet/host/host_protocol.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace jet::host {

namespace {

constexpr char kUnitSeparator = '\x1F';
// XOR with 0x40 turns each special byte into a printable one: line feed 0x0A becomes J, carriage
// return 0x0D becomes M, 0x1F becomes an underscore and 0x1B a left bracket. None of these needs
// an escape itself, so a raw 0x1F in a line is always a separator.
constexpr char kEscape = '\x1B';

// Used in both directions: the writer asks it which bytes to escape, the reader whether an escape
// decodes to one of them.
bool NeedsEscape(char c) {
    return c == '\n' || c == '\r' || c == kUnitSeparator || c == kEscape;
}

// The one exit for malformed input. When it is thrown while RequestHandler::Answer reads a
// request, Handle turns it into an "error" answer.
[[noreturn]] void Unreadable() {
    throw EngineError("The engine host gave an answer that cannot be read.");
}

} // namespace

// Doubling keeps the cost of many small units low, while the second size guarantees that the
// pending unit fits. An empty writer asked for 21 bytes grows to 4117.
void LineWriter::Grow(std::size_t bytes) {
    // An object's line is a few kilobytes: start there rather than grow into it.
    line_.resize(std::max(line_.size() * 2, size_ + bytes + 4096));
}

// Writes through a raw pointer into the room reserved for the worst case, then counts only what
// was used. Adding "a", line feed, "b" as a second unit reserves 7 bytes and uses 5: separator, a,
// escape, J, b.
LineWriter& LineWriter::Add(std::string_view unit) {
    // The separator, and each byte escaped at worst.
    char* const begin = Room(1 + 2 * unit.size());
    char* out = begin;
    if (!first_)
        *out++ = kUnitSeparator;
    // Cleared even for an empty unit, so that an empty first unit still gets a separator after it
    // and is not lost.
    first_ = false;
    for (const char c : unit) {
        if (NeedsEscape(c)) {
            *out++ = kEscape;
            *out++ = static_cast<char>(c ^ 0x40);
        } else {
            *out++ = c;
        }
    }
    size_ += static_cast<std::size_t>(out - begin);
    return *this;
}

LineWriter& LineWriter::Add(int64_t number) {
    // A sign and digits never need an escape.
    char* const begin = Room(1 + 20);
    char* out = begin;
    if (!first_)
        *out++ = kUnitSeparator;
    first_ = false;
    // The longest value, -9223372036854775808, takes 20 characters, so it fits exactly in what a
    // separator leaves of the 21 bytes.
    out = std::to_chars(out, begin + 21, number).ptr;
    size_ += static_cast<std::size_t>(out - begin);
    return *this;
}

std::string LineWriter::Finish() {
    // The buffer is usually larger than the line, so the unused tail is cut off before the line
    // break goes on.
    line_.resize(size_);
    line_ += '\n';
    // With the count and the first-unit mark reset, the writer can start another line, whatever
    // size the moved-from buffer has.
    size_ = 0;
    first_ = true;
    return std::move(line_);
}

// The next unit as it stands in the line (escapes not undone), and whether it holds one.
// Units are mostly a few bytes long, so one pass over the bytes finds both the separator
// and any escape.
std::string_view LineReader::Next(bool& escaped) {
    // The end is a flag of its own because the cursor alone is ambiguous: after the separator in
    // "a\x1F" it stands at the end of the line, yet one empty unit is still to come. An empty line
    // likewise holds one empty unit.
    if (done_)
        Unreadable();
    const char* const begin = line_.data() + next_;
    const char* const end = line_.data() + line_.size();
    const void* const separator = std::memchr(begin, kUnitSeparator, end - begin);
    const char* const at = separator ? static_cast<const char*>(separator) : end;
    const std::string_view unit(begin, static_cast<std::size_t>(at - begin));
    escaped = std::memchr(begin, kEscape, unit.size()) != nullptr;
    if (at != end) {
        next_ += unit.size() + 1; // past the separator
    } else {
        next_ = line_.size();
        done_ = true;
    }
    return unit;
}

// Without escapes the unit is copied in one go; otherwise it is rebuilt from the pieces between
// them.
void LineReader::Text(std::string& unit) {
    bool escaped = false;
    const std::string_view raw = Next(escaped);
    if (!escaped) {
        unit.assign(raw);
        return;
    }
    // The runs between escapes are copied whole.
    unit.clear();
    unit.reserve(raw.size());
    std::size_t at = 0;
    for (std::size_t escape = raw.find(kEscape); escape != std::string_view::npos;
         escape = raw.find(kEscape, at)) {
        unit.append(raw, at, escape - at);
        // An escape must have a byte after it, and that byte must decode to a special one. Escape
        // and J give a line feed; escape and A would give 0x01, which the writer never escapes, so
        // the line is refused.
        if (escape + 1 == raw.size() || !NeedsEscape(static_cast<char>(raw[escape + 1] ^ 0x40)))
            Unreadable();
        unit += static_cast<char>(raw[escape + 1] ^ 0x40);
        at = escape + 2;
    }
    unit.append(raw, at);
}

std::string LineReader::Text() {
    std::string unit;
    Text(unit);
    return unit;
}

// Counts separators without moving the cursor. Escaped ones do not disturb the count, as they no
// longer contain the byte 0x1F.
std::size_t LineReader::UnitsLeft() const {
    if (done_)
        return 0;
    const std::string_view rest = line_.substr(next_);
    return 1 + static_cast<std::size_t>(std::count(rest.begin(), rest.end(), kUnitSeparator));
}

// Parses without going through Next, as digits need no unescaping. An empty unit, a leading plus
// or space, trailing characters or a value beyond 64 bits is refused. From "12\x1F7" it returns 12
// and leaves the cursor at index 3, on the 7.
int64_t LineReader::Number() {
    if (done_)
        Unreadable();
    // The digits are read where they stand; the unit must end right after them.
    const char* const begin = line_.data() + next_;
    const char* const end = line_.data() + line_.size();
    int64_t value = 0;
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc())
        Unreadable();
    if (stop == end) {
        next_ = line_.size();
        done_ = true;
    } else if (*stop == kUnitSeparator) {
        next_ = static_cast<std::size_t>(stop - line_.data()) + 1;
    } else {
        Unreadable();
    }
    return value;
}

// Rows carry no count before them, so a list of rows is read until the line ends.
void Append(LineWriter& line, const TableListingRow& row) {
    line.Add(row.name).Add(row.tableType).Add(row.attributes);
}

// Two properties make nine units: the count, then four for each.
void Append(LineWriter& line, const std::vector<Property>& properties) {
    line.Add(static_cast<int64_t>(properties.size()));
    for (const Property& p : properties)
        line.Add(p.name).Add(p.type).Add(p.ddl ? "1" : "0").Add(p.value);
}

void Append(LineWriter& line, const TableDef& table) {
    line.Add(table.name).Add(static_cast<int64_t>(table.fields.size()));
    for (const Field& f : table.fields) {
        line.Add(f.name)
            .Add(f.type)
            .Add(f.size)
            .Add(f.attributes)
            .Add(f.required ? "1" : "0")
            .Add(f.allowZeroLength ? "1" : "0")
            .Add(f.defaultValue)
            .Add(f.validationRule)
            .Add(f.validationText)
            .Add(f.expression)
            .Add(f.precision)
            .Add(f.scale)
            .Add(f.collatingOrder)
            .Add(f.unicodeCompression ? "1" : "0");
        // The field's properties bring their own count, which tells the reader where the next
        // field begins.
        Append(line, f.properties);
    }
    line.Add(static_cast<int64_t>(table.indexes.size()));
    for (const Index& i : table.indexes) {
        line.Add(i.name).Add(static_cast<int64_t>(i.columns.size()));
        for (const IndexColumn& column : i.columns)
            line.Add(column.name).Add(column.descending ? "1" : "0");
        line.Add(i.primary ? "1" : "0")
            .Add(i.unique ? "1" : "0")
            .Add(i.required ? "1" : "0")
            .Add(i.ignoreNulls ? "1" : "0")
            .Add(i.foreign ? "1" : "0");
    }
    Append(line, table.properties);
}

void Append(LineWriter& line, const QueryDef& query) {
    line.Add(query.name).Add(query.type).Add(query.sql);
    // Absent texts and numbers are sent as a 0 flag unit and nothing else.
    auto optionalText = [&](const std::optional<std::string>& text) {
        // The flag keeps an absent text apart from an empty one: absent is "0" alone, empty is "1"
        // followed by an empty unit.
        line.Add(text ? "1" : "0");
        if (text)
            line.Add(*text);
    };
    auto optionalNumber = [&](auto number) {
        line.Add(number ? "1" : "0");
        if (number)
            line.Add(static_cast<int64_t>(*number));
    };
    line.Add(static_cast<int64_t>(query.rows.size()));
    for (const QueryRow& row : query.rows) {
        line.Add(row.attribute).Add(row.flag);
        optionalText(row.name1);
        optionalText(row.name2);
        optionalText(row.expression);
        optionalNumber(row.order);
        optionalNumber(row.extra);
    }
}

// The notes have no count, so nothing else may follow a rendered table on its line.
void Append(LineWriter& line, const RenderedTable& rendered) {
    line.Add(rendered.text);
    for (const std::string& note : rendered.notes)
        line.Add(note);
}

void Append(LineWriter& line, const Relationship& relationship) {
    line.Add(relationship.name)
        .Add(relationship.table)
        .Add(relationship.referencedTable)
        .Add(relationship.attributes)
        .Add(static_cast<int64_t>(relationship.fields.size()));
    // Column names go out in pairs, so referencedFields must be at least as long as fields.
    for (std::size_t k = 0; k < relationship.fields.size(); ++k)
        line.Add(relationship.fields[k]).Add(relationship.referencedFields[k]);
}

void Append(LineWriter& line, const FileIdentity& identity) {
    // The unsigned values travel as signed ones and are cast back by ReadFileIdentity. The
    // largest, 2^64 - 1, is sent as -1 and returns unchanged.
    line.Add(static_cast<int64_t>(identity.stat.device))
        .Add(static_cast<int64_t>(identity.stat.inode))
        .Add(static_cast<int64_t>(identity.stat.size))
        .Add(identity.stat.modifiedNs)
        .Add(identity.headerDigest);
}

FileIdentity ReadFileIdentity(LineReader& reader) {
    FileIdentity identity;
    identity.stat.device = static_cast<uint64_t>(reader.Number());
    identity.stat.inode = static_cast<uint64_t>(reader.Number());
    identity.stat.size = static_cast<uint64_t>(reader.Number());
    identity.stat.modifiedNs = reader.Number();
    identity.headerDigest = reader.Text();
    return identity;
}

TableListingRow ReadListingRow(LineReader& reader) {
    TableListingRow row;
    row.name = reader.Text();
    row.tableType = static_cast<int16_t>(reader.Number());
    row.attributes = static_cast<int32_t>(reader.Number());
    return row;
}

namespace {

// A count of entries that follow; each takes at least one unit of the line.
int64_t Count(LineReader& reader) {
    int64_t count = reader.Number();
    // Refuses negative counts and those above 16777216 before a loop runs on them.
    if (count < 0 || count > (int64_t(1) << 24))
        Unreadable();
    return count;
}

// Room reserved for entries before they are read: a count from a garbled answer must not
// allocate at once what the line cannot hold.
constexpr int64_t kReserveAtMost = 1024;

} // namespace

namespace {

// The properties into a vector of the caller's, each read in place.
void ReadPropertiesInto(LineReader& reader, std::vector<Property>& properties) {
    int64_t count = Count(reader);
    // A larger list still works: with a count of 5000, room for 1024 is reserved and the vector
    // grows as entries arrive. If the line runs out first, the next read throws.
    properties.reserve(static_cast<std::size_t>(std::min<int64_t>(count, kReserveAtMost)));
    for (int64_t n = 0; n < count; ++n) {
        Property& p = properties.emplace_back();
        reader.Text(p.name);
        p.type = static_cast<uint8_t>(reader.Number());
        p.ddl = reader.Number() != 0;
        reader.Text(p.value);
    }
}

} // namespace

std::vector<Property> ReadProperties(LineReader& reader) {
    std::vector<Property> properties;
    ReadPropertiesInto(reader, properties);
    return properties;
}

TableDef ReadTableDef(LineReader& reader) {
    // Each entry is made in place and its units read straight into it.
    TableDef table;
    reader.Text(table.name);
    int64_t fields = Count(reader);
    table.fields.reserve(static_cast<std::size_t>(std::min<int64_t>(fields, kReserveAtMost)));
    for (int64_t n = 0; n < fields; ++n) {
        // The reference holds only until the next emplace_back, which may move the fields. Filling
        // f.properties below does not disturb it, as that is a separate vector.
        Field& f = table.fields.emplace_back();
        reader.Text(f.name);
        f.type = static_cast<int16_t>(reader.Number());
        f.size = static_cast<int32_t>(reader.Number());
        f.attributes = static_cast<int32_t>(reader.Number());
        f.required = reader.Number() != 0;
        f.allowZeroLength = reader.Number() != 0;
        reader.Text(f.defaultValue);
        reader.Text(f.validationRule);
        reader.Text(f.validationText);
        reader.Text(f.expression);
        f.precision = static_cast<int>(reader.Number());
        f.scale = static_cast<int>(reader.Number());
        f.collatingOrder = static_cast<int32_t>(reader.Number());
        f.unicodeCompression = reader.Number() != 0;
        ReadPropertiesInto(reader, f.properties);
    }
    int64_t indexes = Count(reader);
    table.indexes.reserve(static_cast<std::size_t>(std::min<int64_t>(indexes, kReserveAtMost)));
    for (int64_t n = 0; n < indexes; ++n) {
        Index& i = table.indexes.emplace_back();
        reader.Text(i.name);
        const int64_t columns = Count(reader);
        for (int64_t c = 0; c < columns; ++c) {
            IndexColumn& column = i.columns.emplace_back();
            reader.Text(column.name);
            column.descending = reader.Number() != 0;
        }
        i.primary = reader.Number() != 0;
        i.unique = reader.Number() != 0;
        i.required = reader.Number() != 0;
        i.ignoreNulls = reader.Number() != 0;
        i.foreign = reader.Number() != 0;
    }
    ReadPropertiesInto(reader, table.properties);
    return table;
}

QueryDef ReadQueryDef(LineReader& reader) {
    QueryDef query;
    reader.Text(query.name);
    query.type = static_cast<int>(reader.Number());
    reader.Text(query.sql);
    auto optionalText = [&](std::optional<std::string>& text) {
        // A "0" leaves the optional as it was, empty in a new row; otherwise a string is created
        // inside it and filled in place.
        if (reader.Number() != 0)
            reader.Text(text.emplace());
    };
    int64_t rows = Count(reader);
    for (int64_t n = 0; n < rows; ++n) {
        QueryRow& row = query.rows.emplace_back();
        row.attribute = static_cast<int>(reader.Number());
        row.flag = static_cast<int>(reader.Number());
        optionalText(row.name1);
        optionalText(row.name2);
        optionalText(row.expression);
        if (reader.Number() != 0)
            row.order = reader.Number();
        if (reader.Number() != 0)
            row.extra = static_cast<int32_t>(reader.Number());
    }
    return query;
}

RenderedTable ReadRenderedTable(LineReader& reader) {
    RenderedTable rendered;
    reader.Text(rendered.text);
    // Checked before each note, so a line with the text alone gives no notes.
    while (!reader.AtEnd())
        reader.Text(rendered.notes.emplace_back());
    return rendered;
}

Relationship ReadRelationship(LineReader& reader) {
    Relationship relationship;
    relationship.name = reader.Text();
    relationship.table = reader.Text();
    relationship.referencedTable = reader.Text();
    relationship.attributes = static_cast<int32_t>(reader.Number());
    int64_t pairs = Count(reader);
    for (int64_t n = 0; n < pairs; ++n) {
        // Both vectors grow together, so they keep the equal lengths that Append relies on.
        relationship.fields.push_back(reader.Text());
        relationship.referencedFields.push_back(reader.Text());
    }
    return relationship;
}

} // namespace jet::host
