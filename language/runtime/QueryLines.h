// Query lines: each compares one field with one value and says how it joins the lines
// before it. The editor, the query commands and query by form all keep their lines in
// this record; query files store them (big-endian, reals as 80-bit extendeds) with
// the lines' path entries after them.
#pragma once

#include "engine/records/IndexPages.h"
#include "language/runtime/LanguageValue.h"

#include <cstdint>
#include <string>
#include <vector>

enum : uint8_t {
    kQueryNone = 0,
    kQueryEqual = 1,
    kQueryNotEqual = 2,
    kQueryGreater = 3,
    kQueryGreaterOrEqual = 4,
    kQueryLess = 5,
    kQueryLessOrEqual = 6,
    kQueryContains = 7,
    kQueryNotContains = 8,
};
enum : uint8_t {
    kQueryFirst = 0,
    kQueryAnd = 1,
    kQueryOr = 2,
    kQueryExcept = 3,
};
inline constexpr int32_t kQueryTextLimit = 80;
inline constexpr int32_t kQueryPathSize = 12;
inline constexpr int16_t kQueryMaxLevels = 5;
// Load and save failures of a query file (messages of the file error alert).
inline constexpr int16_t kQueryFileReadError = 37;
inline constexpr int16_t kQueryFileWriteError = 38;
inline constexpr OSType kQueryFileType = "RECH"_os;
inline constexpr OSType kQueryFileCreator = "7Q06"_os;

struct QueryLine {
    int16_t field = 0; // negative: a subtable field, the path entry gives the rest
    int16_t table = 0; // 0: the query's own table
    uint8_t comparison = kQueryNone;
    uint8_t relatedMany = 0;
    uint8_t type = kLvUndefined; // the value's language type
    uint8_t zero = 0;
    uint8_t payload[84] = {};
    uint8_t connector = kQueryFirst;
    uint8_t reserved[3] = {};
};
static_assert(sizeof(QueryLine) == 96, "a query line is 96 bytes in memory and in files");

struct QueryPathEntry {
    int16_t levels = 0;
    int16_t fields[5] = {};
};
static_assert(sizeof(QueryPathEntry) == kQueryPathSize, "a path entry is 12 bytes");

struct QueryLineSet {
    std::vector<QueryLine> lines;
    std::vector<QueryPathEntry> paths; // one per line
};

// The line's value from a language value of any kind the line holds (alpha and text
// cut at 80 characters); other kinds leave the type undefined.
void SetQueryLineValue(QueryLine& line, const LanguageValue& value);
// The line's value as a language value (the caller clears it).
LanguageValueRecord QueryLineValue(const QueryLine& line);

// The typed text into the line's value of this type, by the system's conversions.
void TextToQueryValue(ConstStringPtr text, uint8_t type, QueryLine& line);
// The line's value as the editor shows it (an invalid date and an eight-byte integer
// show empty).
std::string QueryValueToText(const QueryLine& line);

// Between memory and file order, in place: lines whose table or field do not exist in
// the structure keep their value bytes.
void QueryLinesToFileOrder(std::vector<QueryLine>& lines, int16_t queryTable, bool toFile);

// The bytes of a query file, and back. Decoding refuses (kQueryFileReadError, the set
// left empty) a negative count or a file shorter than its lines and path entries; it
// cuts alpha lengths to 80, levels to 0 .. 5 and reads unknown types as undefined.
std::vector<uint8_t> EncodeQueryFile(const QueryLineSet& set, int16_t queryTable);
int16_t DecodeQueryFile(const std::vector<uint8_t>& bytes, int16_t queryTable, QueryLineSet& set);
// The file written whole or not at all (the old one kept): 0 or kQueryFileWriteError.
int16_t SaveQueryFile(const std::string& path, const QueryLineSet& set, int16_t queryTable);
int16_t LoadQueryFile(const std::string& path, int16_t queryTable, QueryLineSet& set);

// Query by form: the line a field's typed entry gives. A leading "#", "<=", "<",
// "=", ">=" or ">" chooses the comparison and is removed (else equal); the rest, at
// most 80 characters, is read in the field's language type. Boolean entries hold 1
// for true and 2 for false. False when the entry gives no line (empty text). The
// connector is and, also on the first line, except for a first boolean line.
bool QueryLineFromFormEntry(int16_t field, uint8_t languageType, const std::string& entry, bool first, QueryLine& line);

// The value as a key of the field type; false when the kinds cannot meet.
bool KeyForValue(const LanguageValue& given, uint8_t fieldType, KeyValue& key);
// The value in the field's type; false when the kinds cannot meet.
bool ValueForFieldType(const LanguageValue& given, uint8_t fieldType, LanguageValueRecord& out);
