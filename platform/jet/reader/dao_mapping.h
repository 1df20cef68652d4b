// How stored column and index entries become the values DAO reports for them.
#pragma once

#include "jet/model/database.h"
#include "jet/reader/props.h"
#include "jet/reader/tdef.h"

#include <map>
#include <string>

namespace jet {

// Thrown by the parsers and the mapping when the stored structures contradict each other;
// the engine turns it into an EngineError naming the file.
class DamageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Primary-side relationship entries (".rB", ".rC", ...) are the engine's own and are not
// listed among a table's indexes.
inline constexpr bool kListPrimarySideIndexes = false;

int16_t DaoFieldType(uint8_t storedType);
int32_t DaoFieldSize(uint8_t storedType, uint16_t storedLength, bool jet3);
int32_t DaoFieldAttributes(uint8_t storedType, uint8_t flags);
// The size of a calculated column's result: its stored length counts the value's header.
int32_t CalculatedFieldSize(uint8_t storedType, uint16_t storedLength);

// The DAO type of a multi-valued column from the name of its complex type's table
// (MSysComplexType_Text and so on); an attachment, or a type not known here, is 101.
int16_t ComplexFieldType(const std::string& complexTypeTable);

// DAO's TableDef.Attributes of a linked table from its MSysObjects type and flags: the
// catalogue's own link bits give way to dbAttachedTable or dbAttachedODBC, with
// dbAttachSavePWD when the connect string keeps a password. Other objects keep their flags.
int32_t ListingAttributes(int32_t objectType, uint32_t flags, bool savesPassword);

// Complex column id (MSysComplexColumns.ComplexID) -> DAO type.
using ComplexTypes = std::map<uint32_t, int16_t>;

// The text of a text-typed property value, or a Boolean's "yes"/"no" meaning.
std::string PropertyText(const StoredProperty& value, const TextDecoder& decode);
bool PropertyBool(const StoredProperty& value);
// A block's properties in stored order, for the model.
std::vector<Property> StoredProperties(const PropertySet& set, const StoredBlock& block,
                                       const TextDecoder& decode);

// Builds the table's fields (stored order) and indexes (stored order, hidden entries left
// out). Throws DamageError when an index names a column or physical entry that is missing.
TableDef BuildTableDef(const std::string& name, const RawTableDef& raw, const PropertySet& props,
                       bool jet3, const TextDecoder& decode, const ComplexTypes& complexTypes = {});
TableDef BuildTableDef(const std::string& name, const RawTableDef& raw, const PropertyBlocks& props,
                       bool jet3, const TextDecoder& decode, const ComplexTypes& complexTypes = {});

} // namespace jet
