// The structure of the open database (its tables, their fields, the indexed fields
// and the relations) written into one UTF-8 XML file of a fixed form: the declaration
// line, then the "base" element on one line. Every element carries a "uuid" built
// from its kind and number, which index and relation entries point back to. Names
// are made unique (among the stored names and the names already given) and do not
// start with a digit. The export changes nothing in the structure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VText;
class VXMLStreamedDocument;

inline constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The command: asks for the file (the structure's name with ".xml" proposed), builds
// the document and replaces the file in one step. Every failure is told; a cancelled
// dialog writes nothing.
void ExportStructureToXml();

// The whole document's bytes (declaration and body) for the open structure.
std::string StructureXmlBytes();
// Appends the "base" element to the document.
void WriteStructureXml(VXMLStreamedDocument& document);
void WriteFieldRef(VXMLStreamedDocument& document, int16_t table, int16_t field);
void WriteTableRef(VXMLStreamedDocument& document, int16_t table);

// The kind padded or cut to 8 characters, the number in 8 upper-case hexadecimal
// digits, one blank.
VText* MakeXmlUuid(uint32_t number, const char* kind);
VText* BaseUuid();
VText* TableUuid(int16_t table);
VText* FieldUuid(int16_t table, int16_t field);
VText* RelationUuid(int32_t relation);

// The unique forms of a list of stored names (Mac Roman), in order: an empty name is
// "_", a leading digit becomes "_"; a name equal to an earlier stored or given one
// gets "_1", "_2"... after it; at most 255 characters.
std::vector<std::string> UniqueXmlNames(const std::vector<std::string>& stored);
VText* XmlTableName(int16_t table);
VText* XmlFieldName(int16_t table, int16_t field);
VText* XmlRelationName(int16_t sourceTable, int16_t sourceField, int16_t destinationTable, int16_t destinationField,
                       int32_t relation);

// The "type" value of a field type; 0 for a type that is not exported.
int16_t XmlFieldType(uint8_t type);
