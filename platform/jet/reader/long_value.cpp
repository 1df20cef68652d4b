#include "jet/reader/long_value.h"

#include "jet/reader/visited_set.h"

namespace jet {

namespace {

constexpr std::size_t kFieldSize = 12;
constexpr uint8_t kInline = 0x80;
constexpr uint8_t kSinglePage = 0x40;
constexpr uint32_t kOffsetMask = 0x1FFF;

std::optional<ByteView> FindRow(ByteView page, unsigned row, bool jet3) {
    auto bounds = DataRowBounds(page, row, jet3);
    if (!bounds)
        return std::nullopt;
    return ByteView(page.data() + bounds->first, bounds->second - bounds->first);
}

} // namespace

std::optional<std::pair<std::size_t, std::size_t>> DataRowBounds(ByteView page, unsigned row,
                                                                 bool jet3) {
    std::size_t countOffset = jet3 ? 8 : 12;
    auto count = page.u16(countOffset);
    if (!count || row >= *count)
        return std::nullopt;
    auto start = page.u16(countOffset + 2 + 2 * row);
    if (!start)
        return std::nullopt;
    std::size_t end = page.size();
    if (row > 0) {
        auto previous = page.u16(countOffset + 2 * row);
        if (!previous)
            return std::nullopt;
        end = *previous & kOffsetMask;
    }
    std::size_t begin = *start & kOffsetMask;
    std::size_t tableEnd = countOffset + 2 + 2 * std::size_t(*count);
    if (begin < tableEnd || begin > end || end > page.size())
        return std::nullopt;
    return std::make_pair(begin, end);
}

std::optional<Bytes> ReadLongValue(ByteView field, const PageReader& readPage, bool jet3,
                                   std::size_t limit) {
    std::optional<Bytes> held;
    PageViewReader view = [&](uint32_t page) -> std::optional<ByteView> {
        held = readPage(page);
        if (!held)
            return std::nullopt;
        return ByteView(*held);
    };
    return ReadLongValue(field, view, jet3, limit);
}

std::optional<Bytes> ReadLongValue(ByteView field, const PageViewReader& readPage, bool jet3,
                                   std::size_t limit) {
    if (field.size() < kFieldSize)
        return field.size() == 0 ? std::optional<Bytes>(Bytes{}) : std::nullopt;
    uint32_t header = *field.u32(0);
    std::size_t length = header & 0x00FFFFFF;
    uint8_t storage = header >> 24;
    uint32_t pointer = *field.u32(4);
    if (length > limit)
        return std::nullopt;
    if (storage & kInline) {
        // The data follows the field; the row gives its extent.
        return Bytes(field.data() + kFieldSize, field.data() + field.size());
    }
    Bytes value;
    VisitedSet visited;
    while (pointer != 0) {
        if (!visited.Insert(pointer))
            return std::nullopt; // a chain that loops
        auto page = readPage(pointer >> 8);
        if (!page)
            return std::nullopt;
        auto row = FindRow(*page, pointer & 0xFF, jet3);
        if (!row)
            return std::nullopt;
        if (storage & kSinglePage) {
            value.assign(row->data(), row->data() + row->size());
            break;
        }
        if (row->size() < 4)
            return std::nullopt;
        pointer = *row->u32(0);
        value.insert(value.end(), row->data() + 4, row->data() + row->size());
        if (value.size() > limit)
            return std::nullopt;
    }
    if (value.size() > length)
        value.resize(length);
    return value;
}

} // namespace jet
