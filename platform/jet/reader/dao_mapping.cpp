/*
 * Turns a parsed table definition and its stored property blocks into the model's TableDef, with
 * the type codes, sizes and attributes that DAO reports. BuildTableDef drives the work: it indexes
 * the blocks by column name and looks up the property names once, then has BuildField fill one
 * field per column, and finally joins each listed logical index to its physical entry. The mapping
 * functions before it depend on their arguments alone. Pointers into the property set are held
 * during a build, so the set must stay unchanged until the build returns; the finished table holds
 * none of them.
 */
#include "jet/reader/dao_mapping.h"

#include "jet/reader/format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

namespace jet {

namespace fmt = format;

// A stored code without a case of its own passes through unchanged, an unknown one included, so
// this never fails.
int16_t DaoFieldType(uint8_t storedType) {
    switch (storedType) {
    case fmt::kColGuid:
        return kGuid;
    case fmt::kColDecimal:
        return kDecimal;
    case fmt::kColBigInt:
        return kBigInt;
    case fmt::kColDateTimeExtended:
        return kDateTimeExtended;
    // Provisional for a column in a table: BuildField puts the element's type in its place when
    // the column's complex id is known.
    case fmt::kColComplex:
        // A multi-valued or attachment column; its element type lives elsewhere.
        return kAttachment;
    default:
        return storedType; // 1..12 are DAO's own codes
    }
}

int32_t DaoFieldSize(uint8_t storedType, uint16_t storedLength, bool jet3) {
    switch (storedType) {
    case fmt::kColBoolean:
        return 1;
    case fmt::kColText:
        // A stored length of 100 gives 50 characters in Jet 4 and 100 in Jet 3, where a character
        // takes one byte.
        return jet3 ? storedLength : storedLength / 2; // Jet 4 stores UCS-2 bytes
    case fmt::kColMemo:
    case fmt::kColOle:
        return 0;
    default:
        return storedLength;
    }
}

// Exactly one of the fixed and variable bits is set. The other two flags count only on their own
// column type: the auto-number flag on a text column, for instance, adds nothing.
int32_t DaoFieldAttributes(uint8_t storedType, uint8_t flags) {
    int32_t attributes = (flags & fmt::kColFlagFixed) ? kFixedField : kVariableField;
    if (storedType == fmt::kColLong && (flags & fmt::kColFlagAutoLong))
        attributes |= kAutoIncrField;
    if (storedType == fmt::kColMemo && (flags & fmt::kColFlagHyperlink))
        attributes |= kHyperlinkField;
    return attributes;
}

// For the types listed here the size follows from the type alone and the stored length is ignored,
// since it includes the header: a Long gives 4 whatever length is stored.
int32_t CalculatedFieldSize(uint8_t storedType, uint16_t storedLength) {
    switch (storedType) {
    case fmt::kColBoolean:
    case fmt::kColByte:
        return 1;
    case fmt::kColInteger:
        return 2;
    case fmt::kColLong:
    case fmt::kColSingle:
        return 4;
    case fmt::kColCurrency:
    case fmt::kColDouble:
    case fmt::kColDate:
    case fmt::kColBigInt:
        return 8;
    case fmt::kColGuid:
        return 16;
    case fmt::kColDecimal:
        return 17;
    case fmt::kColDateTimeExtended:
        return 42;
    default:
        // Text counts characters as every Jet 4 text column does (509 bytes: 254), and a
        // memo result stores no length.
        return DaoFieldSize(storedType, storedLength, false);
    }
}

int32_t ListingAttributes(int32_t objectType, uint32_t flags, bool savesPassword) {
    // The object's own bits (hidden 0x8, system 0x2) stay; the catalogue's link bits
    // (0x00200000 Jet, 0x20100000 ODBC) are not DAO's.
    constexpr uint32_t kObjectBits = 0x000000FFu;
    switch (objectType) {
    case fmt::kObjectTypeLinkedTable:
        // Flags 0x0020000A keep 0x0A and gain kAttachedTable. The password argument has no effect
        // on this kind of link.
        return static_cast<int32_t>((flags & kObjectBits) | kAttachedTable);
    case fmt::kObjectTypeOdbcLink:
        return static_cast<int32_t>((flags & kObjectBits) | kAttachedOdbc |
                                    (savesPassword ? kAttachSavePassword : 0));
    default:
        // The cast keeps the bit pattern, so flags with the top bit set come out negative:
        // 0x80000002 becomes -2147483646.
        return static_cast<int32_t>(flags);
    }
}

int16_t ComplexFieldType(const std::string& complexTypeTable) {
    static const std::map<std::string, int16_t> kTypes = {
        {"MSysComplexType_UnsignedByte", kComplexByte},
        {"MSysComplexType_Short", kComplexInteger},
        {"MSysComplexType_Long", kComplexLong},
        {"MSysComplexType_IEEESingle", kComplexSingle},
        {"MSysComplexType_IEEEDouble", kComplexDouble},
        {"MSysComplexType_GUID", kComplexGuid},
        {"MSysComplexType_Decimal", kComplexDecimal},
        {"MSysComplexType_Text", kComplexText},
        {"MSysComplexType_Attachment", kAttachment},
    };
    // The match is exact, letter case included. An unknown name gives the same answer as the
    // attachment table, so a caller cannot tell the two apart.
    auto it = kTypes.find(complexTypeTable);
    return it == kTypes.end() ? int16_t(kAttachment) : it->second;
}

std::string PropertyText(const StoredProperty& value, const TextDecoder& decode) {
    switch (value.type) {
    case fmt::kColText:
    case fmt::kColMemo:
        return decode(value.value);
    case fmt::kColBoolean:
        return PropertyBool(value) ? "Yes" : "No";
    // A number, date or other type has no text here, so an empty result does not prove that the
    // stored value is empty.
    default:
        return {};
    }
}

bool PropertyBool(const StoredProperty& value) {
    const uint8_t* p = value.value.data();
    // Any nonzero byte means true, so 0x01 and 0xFF agree and the width does not matter. An empty
    // value is false. The type is not checked; that is left to the caller.
    return std::any_of(p, p + value.value.size(), [](uint8_t b) { return b != 0; });
}

namespace {

Property ModelProperty(const PropertySet& set, const StoredProperty& value,
                       const TextDecoder& decode) {
    Property p;
    p.name = set.names[value.name];
    p.type = value.type;
    p.ddl = value.ddl;
    // Only text and memo values pass through the decoder; it would garble the bytes of a number or
    // a GUID.
    if (value.type == fmt::kColText || value.type == fmt::kColMemo)
        p.value = decode(value.value);
    else
        p.value.assign(value.value.chars());
    return p;
}

} // namespace

std::vector<Property> StoredProperties(const PropertySet& set, const StoredBlock& block,
                                       const TextDecoder& decode) {
    std::vector<Property> properties;
    properties.reserve(block.properties.size());
    if (!block.restored) {
        // Positions 0, 1, 2... in this order.
        for (const StoredProperty& value : block.properties)
            properties.push_back(ModelProperty(set, value, decode));
        return properties;
    }
    // A name stored twice: ordered by position from name order, positions that repeat
    // left as that sort leaves them.
    std::vector<const StoredProperty*> byName;
    for (const StoredProperty& value : block.properties)
        byName.push_back(&value);
    // Pointers are sorted rather than the properties, so the block keeps its order. With b at
    // position 0, c at 1 and a at 2, this step gives a, b, c and the sort by position then gives
    // b, c, a.
    std::sort(byName.begin(), byName.end(), [&](const StoredProperty* a, const StoredProperty* b) {
        return set.names[a->name] < set.names[b->name];
    });
    std::vector<std::pair<std::size_t, Property>> ordered;
    for (const StoredProperty* value : byName)
        ordered.emplace_back(value->position, ModelProperty(set, *value, decode));
    // std::sort promises no order for equal positions, and the outcome depends on the name order
    // it starts from. Dropping the first sort, or making this one stable, could change how such
    // properties are listed.
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [position, p] : ordered)
        properties.push_back(std::move(p));
    return properties;
}

namespace {

// The C library's tolower, asked once per byte value.
const std::array<char, 256>& LowerTable() {
    // The table is filled on first use with the locale then in force, and a later change of locale
    // does not reach it. In the "C" locale only A to Z change.
    static const std::array<char, 256> kLower = [] {
        std::array<char, 256> lower{};
        for (int c = 0; c < 256; ++c)
            lower[c] = static_cast<char>(std::tolower(c));
        return lower;
    }();
    return kLower;
}

std::string Fold(std::string_view text) {
    const auto& lower = LowerTable();
    std::string folded(text);
    // The index goes through unsigned char because a plain char may be negative for bytes above
    // 127 and would then point before the table.
    for (char& c : folded)
        c = lower[static_cast<unsigned char>(c)];
    return folded;
}

// A hash of the folded text, without making it.
uint64_t FoldedHash(std::string_view text) {
    const auto& lower = LowerTable();
    // This must fold through the same table as Fold, so that names that fold alike hash alike;
    // BlockIndex::Find relies on it to rule names out. The multiplication wraps around, which is
    // well defined for unsigned values.
    uint64_t hash = 1469598103934665603ull;
    for (char c : text)
        hash = (hash ^ static_cast<unsigned char>(lower[static_cast<unsigned char>(c)])) *
               1099511628211ull;
    return hash;
}

// The property blocks of a table's columns by name: exact first, then without regard to
// case (names are unique in a table without regard to case; where two blocks fold alike,
// the first in name order). Most columns of many tables have no block at all: a name
// whose folded hash no block has is answered without a search.
class BlockIndex {
public:
    explicit BlockIndex(const PropertySet& props) : props_(props) {
        for (const StoredBlock& block : props_.blocks) {
            if (block.name.empty())
                continue;
            folded_.emplace_back(Fold(block.name), &block);
            hashes_.push_back(FoldedHash(block.name));
        }
        // Stability matters: blocks whose names fold alike keep their order in the set, and the
        // search below returns the first of them.
        std::stable_sort(folded_.begin(), folded_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::sort(hashes_.begin(), hashes_.end());
    }
    const StoredBlock* Find(const std::string& name) const {
        // Only the table's own block has the empty name, and it never folds.
        if (name.empty())
            return props_.Find(name);
        // Equal names have equal hashes, so a miss here rules out an exact match as well as a
        // folded one. A chance collision costs only the searches that follow.
        if (!std::binary_search(hashes_.begin(), hashes_.end(), FoldedHash(name)))
            return nullptr;
        // Where both "ID" and "Id" have blocks, each name must get its own, so the exact spelling
        // is tried before the folded one.
        if (const StoredBlock* exact = props_.Find(name))
            return exact;
        std::string key = Fold(name);
        auto it = std::lower_bound(folded_.begin(), folded_.end(), key,
                                   [](const auto& a, const std::string& k) { return a.first < k; });
        // lower_bound stops at the first key not less than the one sought, which may be another
        // name: "name" among "id" and "notes" lands on "notes". Hence the comparison before the
        // block is returned.
        return it != folded_.end() && it->first == key ? it->second : nullptr;
    }

private:
    // Held by reference, with pointers into its blocks beside it, so the set must outlive the
    // index.
    const PropertySet& props_;
    std::vector<std::pair<std::string, const StoredBlock*>> folded_;
    std::vector<uint64_t> hashes_;
};

// The name indexes of the properties a field reads.
struct FieldKeys {
    // Looked up once per table, so that reading a column's properties needs no search by name.
    explicit FieldKeys(const PropertySet& set)
        : required(set.NameIndex("Required")), allowZeroLength(set.NameIndex("AllowZeroLength")),
          defaultValue(set.NameIndex("DefaultValue")),
          validationRule(set.NameIndex("ValidationRule")),
          validationText(set.NameIndex("ValidationText")), expression(set.NameIndex("Expression")) {
    }
    int64_t required, allowZeroLength, defaultValue, validationRule, validationText, expression;
};

void BuildField(Field& field, const RawColumn& column, const PropertySet& set,
                const StoredBlock* block, const FieldKeys& keys, bool jet3,
                const TextDecoder& decode, const ComplexTypes& complexTypes) {
    field.name = column.name;
    field.type = DaoFieldType(column.type);
    // For a complex column misc is the id to look up in complexTypes. An id not found there leaves
    // the type set just above.
    if (column.type == fmt::kColComplex)
        if (auto it = complexTypes.find(column.misc); it != complexTypes.end())
            field.type = it->second;
    field.size = column.calculated() ? CalculatedFieldSize(column.type, column.length)
                                     : DaoFieldSize(column.type, column.length, jet3);
    field.attributes = DaoFieldAttributes(column.type, column.flags);
    if (column.type == fmt::kColDecimal) {
        field.precision = column.precision;
        field.scale = column.scale;
    }
    if (!jet3) {
        // The low 16 bits of misc are the collating order: 0x00010409 gives 0x0409, or 1033. A
        // decimal column has precision and scale instead and leaves this field as it was.
        if (column.type != fmt::kColDecimal)
            field.collatingOrder = static_cast<int32_t>(column.misc & 0xFFFF);
        field.unicodeCompression = column.extraFlags & fmt::kColExtraCompressedUnicode;
    }
    if (!block)
        return;
    // Must come before the calls of the text lambda below, which reads values already decoded
    // here.
    field.properties = StoredProperties(set, *block, decode);
    auto text = [&](int64_t key) {
        const StoredProperty* p = PropertySet::Get(*block, key);
        if (!p)
            return std::string();
        // Listed in the block's order, text already decoded.
        bool listedInPlace = !block->restored;
        // Without restoring, StoredProperties keeps the block's order, so the fourth property of
        // the block is field.properties[3]. In a restored block the places may differ, and the
        // value is decoded again instead.
        if (listedInPlace && (p->type == fmt::kColText || p->type == fmt::kColMemo))
            return field.properties[static_cast<std::size_t>(p - block->properties.data())].value;
        return PropertyText(*p, decode);
    };
    auto flag = [&](int64_t key) {
        const StoredProperty* p = PropertySet::Get(*block, key);
        return p && PropertyBool(*p);
    };
    // A property the block lacks reads as false, or as empty text.
    field.required = flag(keys.required);
    field.allowZeroLength = flag(keys.allowZeroLength);
    field.defaultValue = text(keys.defaultValue);
    field.validationRule = text(keys.validationRule);
    field.validationText = text(keys.validationText);
    if (column.calculated())
        field.expression = text(keys.expression);
}

} // namespace

TableDef BuildTableDef(const std::string& name, const RawTableDef& raw, const PropertySet& props,
                       bool jet3, const TextDecoder& decode, const ComplexTypes& complexTypes) {
    TableDef table;
    table.name = name;
    BlockIndex blocks(props);
    // The block with the empty name holds the properties of the table itself.
    if (const StoredBlock* own = props.Find(""))
        table.properties = StoredProperties(props, *own, decode);
    FieldKeys keys(props);
    table.fields.reserve(raw.columns.size());
    table.indexes.reserve(raw.logicalIndexes.size());
    for (const RawColumn& column : raw.columns)
        BuildField(table.fields.emplace_back(), column, props, blocks.Find(column.name), keys, jet3,
                   decode, complexTypes);
    for (const RawLogicalIndex& logical : raw.logicalIndexes) {
        // Skipped before the checks below, so an unlisted entry without index data does not make
        // the whole table fail.
        if (!kListPrimarySideIndexes && logical.type == fmt::kIndexTypeForeign &&
            logical.relSide == fmt::kRelSidePrimary)
            continue;
        // Checked before the subscript: with three physical entries, the valid numbers are 0 to 2.
        if (logical.physical >= raw.physicalIndexes.size())
            throw DamageError("the index '" + logical.name + "' of table '" + name +
                              "' has no index data");
        const RawPhysicalIndex& physical = raw.physicalIndexes[logical.physical];
        Index index;
        index.name = logical.name;
        // A key column is found by its stored number, not by its place in raw.columns, as the two
        // need not agree. Key order is kept, and the second member of the pair is true for
        // descending.
        for (const RawIndexColumn& key : physical.columns) {
            auto column =
                std::find_if(raw.columns.begin(), raw.columns.end(),
                             [&](const RawColumn& c) { return c.number == key.columnNumber; });
            if (column == raw.columns.end())
                throw DamageError("the index '" + logical.name + "' of table '" + name +
                                  "' names a column that does not exist");
            index.columns.push_back({column->name, !key.ascending});
        }
        index.primary = logical.type == fmt::kIndexTypePrimary;
        // A primary index is unique even when its physical entry lacks the unique flag.
        index.unique = index.primary || (physical.flags & fmt::kIdxFlagUnique);
        index.ignoreNulls = physical.flags & fmt::kIdxFlagIgnoreNulls;
        index.required = physical.flags & fmt::kIdxFlagRequired;
        index.foreign = logical.type == fmt::kIndexTypeForeign;
        table.indexes.push_back(std::move(index));
    }
    return table;
}

TableDef BuildTableDef(const std::string& name, const RawTableDef& raw, const PropertyBlocks& props,
                       bool jet3, const TextDecoder& decode, const ComplexTypes& complexTypes) {
    // The temporary set lives until the call returns, which covers the references that BlockIndex
    // keeps.
    return BuildTableDef(name, raw, ToPropertySet(props), jet3, decode, complexTypes);
}

} // namespace jet
