/*
 * Turns the open structure into an XML document and saves it to a file the user picks. The export
 * first builds the complete UTF-8 text in memory, then replaces the target file. The document is
 * written in passes inside one base element: tables with their fields, then indexes, then
 * relations, so references come after the definitions they point at. Definitions and references
 * match because names and identifiers are derived afresh by the same functions from table and
 * field numbers. While a document is being written, gNames points at a cache of the adjusted
 * names; lookups made outside that time work the names out again.
 */
#include "design/explorer/StructureXmlExport.h"

#include "design/explorer/XmlStreamWriter.h"

#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/StoredBytes.h"
#include "framework/core/VText.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "host/DialogProvider.h"
#include "host/SafeFile.h"
#include "language/services/InterpreterServices.h"
#include "net/xml/XmlText.h"
#include "support/dialogs/AlertDialogs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int16_t kExportStrings = 554;
constexpr int16_t kKindItem = 1, kNotWrittenItem = 2;
// Bits 5 and 6 of a field's stored flags; each direction of a relation takes its automatic loading
// from its own bit.
constexpr uint16_t kLoadOneToMany = 0x0020;
constexpr uint16_t kLoadManyToOne = 0x0040;

// The unique names of the tables and of each table's fields while one document is
// written (the names are asked for many times).
struct NameCache {
    std::vector<std::string> tables;
    std::vector<std::vector<std::string>> fields;
};
// Null unless WriteStructureXml is running. It points at a local of that function, so it must be
// put back before the function returns.
NameCache* gNames = nullptr;

int16_t TableCount() { return int16_t(std::min<size_t>(TableEntries().size(), 32767)); }

Handle FieldsOf(int16_t table)
{
    TableEntry* e = TableEntryOf(table);
    return e ? e->fieldArray : nullptr;
}

std::string StoredTableName(int16_t table)
{
    Str255 name = { 0 };
    gInterpreterServices.TableName(table, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// Reads a length-prefixed name, the length byte held to 31 so that a larger value can't carry the
// read on into the rest of the descriptor. A field without a descriptor gives an empty name, which
// still takes its place in the list and later becomes "_".
std::string StoredFieldName(Handle fa, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(fa, field);
    return d ? std::string(reinterpret_cast<const char*>(d + 1), std::min<uint8_t>(d[0], 31)) : std::string();
}

std::vector<std::string> TableNames()
{
    std::vector<std::string> stored;
    for (int16_t t = 1; t <= TableCount(); ++t)
        stored.push_back(StoredTableName(t));
    return UniqueXmlNames(stored);
}

// The list is positional: field f is at f - 1. Every field is included, even one whose type is not
// exported, so that the positions stay equal to the field numbers.
std::vector<std::string> FieldNames(int16_t table)
{
    Handle fa = FieldsOf(table);
    std::vector<std::string> stored;
    for (int16_t f = 1; f <= FieldArrayCount(fa); ++f)
        stored.push_back(StoredFieldName(fa, f));
    return UniqueXmlNames(stored);
}

// Uniqueness depends on all earlier names, so without the cache one lookup rebuilds the whole
// list. A number outside the list gives "_".
std::string UniqueTableName(int16_t table)
{
    if (gNames && table >= 1 && size_t(table) <= gNames->tables.size())
        return gNames->tables[size_t(table - 1)];
    const std::vector<std::string> all = TableNames();
    return table >= 1 && size_t(table) <= all.size() ? all[size_t(table - 1)] : std::string("_");
}

std::string UniqueFieldName(int16_t table, int16_t field)
{
    std::vector<std::string> all;
    if (gNames && table >= 1 && size_t(table) <= gNames->fields.size())
        all = gNames->fields[size_t(table - 1)];
    else
        all = FieldNames(table);
    return field >= 1 && size_t(field) <= all.size() ? all[size_t(field - 1)] : std::string("_");
}

// Stored names are Mac Roman bytes and are converted to UTF-16 here. The caller receives a newly
// allocated VText.
VText* MacText(const std::string& text)
{
    auto* t = new VText();
    if (!t)
        return nullptr;
    const std::u16string chars = XmlFromMacRoman(text.data(), text.size());
    t->FromUniChars(chars.data(), 0, int32_t(chars.size()));
    return t;
}

// Names count as equal when the international comparison says so, not when their bytes agree. Both
// are cut to 255 bytes because the length of a Pascal string is a single byte.
bool SameName(const std::string& a, const std::string& b)
{
    Str255 pa = { uint8_t(std::min<size_t>(a.size(), 255)) }, pb = { uint8_t(std::min<size_t>(b.size(), 255)) };
    std::memcpy(pa + 1, a.data(), pa[0]);
    std::memcpy(pb + 1, b.data(), pb[0]);
    return ComparePStringsIntl(pa, pb, kCompareOrder) == 0;
}

std::string Item(int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, kExportStrings, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string ToUtf8(const VText& text)
{
    const int32_t length = text.GetLength();
    std::u16string chars(size_t(length), u'\0');
    // The buffer is sized from the text's length, then resized to the count the conversion
    // returns, so no unused characters reach the UTF-8 step.
    if (length > 0)
        chars.resize(size_t(text.ToUniChars(chars.data(), 0, length)));
    return XmlToUtf8(chars);
}

} // namespace

// Earlier entries win: a name gets a suffix only if it collides with one before it. For "A", "A",
// "A_1" the results are "A", "A_1", "A_1_1". The result has the same length and order as the
// input, which the lookups by number rely on.
std::vector<std::string> UniqueXmlNames(const std::vector<std::string>& stored)
{
    std::vector<std::string> issued;
    for (size_t n = 0; n < stored.size(); ++n) {
        // An empty name becomes "_" and a leading digit is overwritten, not prefixed: "2nd" turns
        // into "_nd".
        std::string adjusted = stored[n].substr(0, 255);
        if (adjusted.empty())
            adjusted = "_";
        else if (adjusted[0] >= '0' && adjusted[0] <= '9')
            adjusted[0] = '_';
        std::string candidate = adjusted;
        // Compared with the earlier stored names and with the names given before, so
        // that "A", "A", "A_1" cannot give "A_1" twice.
        for (int counter = 0;;) {
            bool taken = false;
            for (size_t e = 0; e < n && !taken; ++e)
                taken = SameName(candidate, stored[e]) || SameName(candidate, issued[e]);
            if (!taken)
                break;
            candidate = adjusted + "_" + std::to_string(++counter);
            // The base is shortened by the length of the suffix. With 255 characters and "_1", 253
            // characters are kept and the result is 255 again.
            if (candidate.size() > 255)
                candidate = adjusted.substr(0, 255 - (candidate.size() - adjusted.size())) + "_" + std::to_string(counter);
        }
        issued.push_back(candidate);
    }
    return issued;
}

// Several stored types share one exported number, for example 1, 27 and 28 all give 6, so the
// mapping can't be reversed. 0 means the type has no counterpart, and the field is then left out
// of its table.
int16_t XmlFieldType(uint8_t type)
{
    switch (type) {
    case 0: return 10;
    case 1: return 6;
    case 2: return 14;
    case 3: return 11;
    case 4: return 9;
    case 6: return 1;
    case 8: return 3;
    case 9: return 4;
    case 10: return 11;
    case 11: return 8;
    case 24: return 10;
    case 25: return 5;
    case 27:
    case 28: return 6;
    case 30: return 11;
    default: return 0;
    }
}

// The identifier is the kind padded or cut to 8 characters, 8 hexadecimal digits and a closing
// space, 17 characters in all. The kind keeps table 1 and relation 1 apart. Being made from
// numbers alone, it comes out the same in a definition and in each reference to it.
VText* MakeXmlUuid(uint32_t number, const char* kind)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08X", number);
    char text[32];
    std::snprintf(text, sizeof text, "%-8.8s%s ", kind, digits);
    auto* t = new VText();
    if (t)
        t->FromCString(text, kCharSetAnsi);
    return t;
}

VText* BaseUuid() { return MakeXmlUuid(1, "base"); }
VText* TableUuid(int16_t table) { return MakeXmlUuid(uint32_t(table), "table"); }
VText* FieldUuid(int16_t table, int16_t field)
{
    // The table goes in the high 16 bits and the field in the low 16: table 2, field 3 gives
    // 00020003.
    return MakeXmlUuid(uint32_t(int32_t(table) * 65536 + int32_t(field)), "field");
}
VText* RelationUuid(int32_t relation) { return MakeXmlUuid(uint32_t(relation), "relation"); }

VText* XmlTableName(int16_t table) { return MacText(UniqueTableName(table)); }
VText* XmlFieldName(int16_t table, int16_t field) { return MacText(UniqueFieldName(table, field)); }

// The relation number keeps names apart when two relations join equally named fields. Relation 1
// from "CustID" to "ID" is "CustID_1_ID"; when both fields are called "ID", relation 3 is just
// "ID_3_".
VText* XmlRelationName(int16_t sourceTable, int16_t sourceField, int16_t destinationTable, int16_t destinationField,
                       int32_t relation)
{
    const std::string first = UniqueFieldName(sourceTable, sourceField);
    const std::string second = UniqueFieldName(destinationTable, destinationField);
    std::string name = first + "_" + std::to_string(relation) + "_";
    if (first != second)
        name += second;
    return MacText(name);
}

void WriteTableRef(VXMLStreamedDocument& document, int16_t table)
{
    VXMLStreamedElement ref(&document, "table_ref");
    ref.WriteRaw(" uuid=");
    ref.WriteQuotedString(TableUuid(table));
    ref.WriteRaw(" name=");
    ref.WriteQuotedString(XmlTableName(table));
}

void WriteFieldRef(VXMLStreamedDocument& document, int16_t table, int16_t field)
{
    VXMLStreamedElement ref(&document, "field_ref");
    ref.WriteRaw(" uuid=");
    ref.WriteQuotedString(FieldUuid(table, field));
    ref.WriteRaw(" name=");
    ref.WriteQuotedString(XmlFieldName(table, field));
    WriteTableRef(document, table);
}

namespace {

// The type is passed with its quotation marks already in it, because it is written raw.
void WriteRelation(VXMLStreamedDocument& document, int32_t number, int16_t st, int16_t sf, int16_t dt, int16_t df,
                   const char* type, bool autoLoad)
{
    VXMLStreamedElement relation(&document, "relation");
    relation.WriteRaw(" name=");
    relation.WriteQuotedString(XmlRelationName(st, sf, dt, df, number));
    relation.WriteRaw(" uuid=");
    relation.WriteQuotedString(RelationUuid(number));
    relation.WriteRaw(" type=");
    relation.WriteRaw(type);
    relation.WriteRaw(" auto_load=");
    relation.WriteQuotedBoolean(autoLoad ? 1 : 0);
    relation.WriteRaw(" state=");
    relation.WriteQuotedNumber(int32_t(1));
    {
        // Each end has its own block, so the source element's lifetime is over before the
        // destination element is created.
        VXMLStreamedElement source(&document, "related_field");
        source.WriteRaw(" kind=\"source\"");
        WriteFieldRef(document, st, sf);
    }
    {
        VXMLStreamedElement destination(&document, "related_field");
        destination.WriteRaw(" kind=\"destination\"");
        WriteFieldRef(document, dt, df);
    }
}

} // namespace

void WriteStructureXml(VXMLStreamedDocument& document)
{
    NameCache names;
    // Both lists are computed straight from the stored names, so filling them doesn't depend on
    // gNames.
    names.tables = TableNames();
    for (int16_t t = 1; t <= TableCount(); ++t)
        names.fields.push_back(FieldNames(t));
    // The previous pointer is kept and restored at the end instead of being set to null.
    NameCache* outer = gNames;
    gNames = &names;

    VXMLStreamedElement base(&document, "base");
    base.WriteRaw(" name=");
    {
        auto* name = new VText();
        // The structure name is read as UTF-8, unlike table and field names, which go through the
        // Mac Roman conversion.
        if (name)
            name->FromCString(TheDatabaseContext().structureName.c_str(), kCharSetUtf8);
        base.WriteQuotedString(name);
    }
    base.WriteRaw(" uuid=");
    base.WriteQuotedString(BaseUuid());
    const int16_t tables = TableCount();
    for (int16_t n = 1; n <= tables; ++n) {
        VXMLStreamedElement table(&document, "table");
        table.WriteRaw(" name=");
        table.WriteQuotedString(XmlTableName(n));
        table.WriteRaw(" uuid=");
        table.WriteQuotedString(TableUuid(n));
        Handle fa = FieldsOf(n);
        for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
            const int16_t type = XmlFieldType(FieldArrayType(fa, f));
            // A skipped field leaves a gap: later fields keep their own number in the identifier.
            if (type == 0)
                continue;
            VXMLStreamedElement field(&document, "field");
            field.WriteRaw(" name=");
            field.WriteQuotedString(XmlFieldName(n, f));
            field.WriteRaw(" uuid=");
            field.WriteQuotedString(FieldUuid(n, f));
            field.WriteRaw(" type=");
            field.WriteQuotedNumber(int32_t(type));
        }
    }
    for (int16_t n = 1; n <= tables; ++n) {
        Handle fa = FieldsOf(n);
        for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
            const uint8_t* d = FieldDescriptorAt(fa, f);
            if (!IsIndexableFieldType(d[kFdType]) || !(storedbytes::Get<uint16_t>(d + kFdFlags) & kFieldFlagIndexed))
                continue;
            VXMLStreamedElement index(&document, "index");
            index.WriteRaw(" kind=");
            index.WriteQuotedNumber(int32_t(1));
            index.WriteRaw(" indextype=");
            index.WriteQuotedNumber(int32_t(1));
            WriteFieldRef(document, n, f);
        }
    }
    // Runs on across all tables, so relation numbers are unique in the whole document. Each
    // related field uses two of them: the first gets 1 and 2, the next 3 and 4.
    int32_t k = 0;
    for (int16_t n = 1; n <= tables; ++n) {
        Handle fa = FieldsOf(n);
        for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
            const uint8_t* d = FieldDescriptorAt(fa, f);
            if (!IsIndexableFieldType(d[kFdType]))
                continue;
            const int16_t r = storedbytes::Get<int16_t>(d + kFdRelatedTable);
            const int16_t rf = storedbytes::Get<int16_t>(d + kFdRelatedField);
            // A relation to a field that is not there is no relation to write.
            if (r < 1 || r > tables || !FieldDescriptorAt(FieldsOf(r), rf))
                continue;
            const uint16_t flags = storedbytes::Get<uint16_t>(d + kFdFlags);
            // One stored relation is written once in each direction, with source and destination
            // swapped. Type 2 starts at the field that holds the relation, type 3 at the field it
            // refers to.
            WriteRelation(document, ++k, n, f, r, rf, "\"2\"", (flags & kLoadManyToOne) != 0);
            WriteRelation(document, ++k, r, rf, n, f, "\"3\"", (flags & kLoadOneToMany) != 0);
        }
    }
    gNames = outer;
}

std::string StructureXmlBytes()
{
    VText text;
    {
        // The inner block ends the document's lifetime before its text is read for the conversion.
        VXMLStreamedDocument document(&text);
        WriteStructureXml(document);
    }
    return std::string(kXmlDeclaration) + ToUtf8(text);
}

void ExportStructureToXml()
{
    FileDialogRequest request;
    request.kind = DialogKind::SaveFile;
    const std::string kind = Item(kKindItem);
    // The filter is a description and a pattern, each ended by a null, with one more null closing
    // the list. The nulls are added as one-character strings because a "\0" literal would append
    // nothing.
    request.filterText = kind + std::string(1, '\0') + "*.xml" + std::string(1, '\0') + std::string(1, '\0');
    request.proposedName = TheDatabaseContext().structureName + ".xml";
    const FileDialogAnswer answer = HostRunFileDialog(request);
    if (!answer.confirmed || answer.paths.empty())
        return;
    // Every byte is made before the file is touched: a failure leaves the old file.
    const std::string bytes = StructureXmlBytes();
    const int error = ReplaceFileSafely(answer.paths[0], bytes.data(), bytes.size());
    if (error != 0) {
        std::string text = Item(kNotWrittenItem);
        const size_t at = text.find("^0");
        // The system's error text takes the place of ^0; a message without that mark is shown as
        // it is.
        if (at != std::string::npos)
            text.replace(at, 2, std::strerror(error));
        AlertDialogText(text);
    }
}
