// The structure creation calls: a new structure's first resources, and tables,
// fields and relations added to a structure file. Each call works on the file given
// by its reference number, made current for the call and restored after, and updates
// the file on disk at its end. Errors: 4001 bad table, 4002 bad subtable field,
// 4003 bad field or limit reached; a resource error stops the call and is answered.
//
// 'PR7Q' 0, the structure preferences (host order in memory; the resource layer
// converts it): a 78-byte header, then 14 bytes per table: its 'FI7Q' number (16),
// the load, save, add, delete and owner groups (16 each), an invisible byte and a
// byte that turns the "securedel" property off. Header +0 the table count; a new
// structure's header: +2 6,414; +4 and +5 bytes 15; +10 4,444; five empty rectangles
// at +12, +20, +28, +36, +58; +44 (32) 54,000 ticks, the cache flush period; +68 80;
// bytes +70, +72, +73, +74 set to 1.
// 'WN7Q' 0: the table names, 32 bytes each (a Pascal string), in table order.
// 'FI7Q' n: the table's field array (engine/records/RecordImage.h); in the
// resource a subtable field's +40 holds the subtable array's 'FI7Q' number.
// 'TF7Q' n: a 6-byte zero record made with each table.
// 'XX7Q' 256: the version of the program that made the structure, a 16-bit word
// stored big-endian whatever the file's order.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <vector>

inline constexpr int16_t kErrBadTable = 4001;
inline constexpr int16_t kErrBadSubtableField = 4002;
inline constexpr int16_t kErrBadField = 4003;
inline constexpr int16_t kMaxStructureTables = 255;
inline constexpr int16_t kMaxTableFields = 101;
inline constexpr int32_t kPrefsHeaderSize = 78;
inline constexpr int32_t kPrefsTableEntrySize = 14;
inline constexpr int32_t kTableNameSize = 32;
// The program's version number, stamped on the structures it makes.
inline constexpr int16_t kProgramVersionNumber = 1800;
inline constexpr ResType kPrefsResType = 0x50523751;      // 'PR7Q'
inline constexpr ResType kTableNamesResType = 0x574E3751; // 'WN7Q'
inline constexpr ResType kFieldArrayResType = 0x46493751; // 'FI7Q'
inline constexpr ResType kTableFormsResType = 0x54463751; // 'TF7Q'
inline constexpr ResType kStructureVersionResType = 0x58583751; // 'XX7Q'
inline constexpr int16_t kStructureVersionId = 256;

// What structure creation asks of others: the users' scrambling of 'PA7Q', a
// name's width in the structure diagram, the alerts of string list 550, and whether
// a table is marked (by its properties) so that its name does not count.
struct StructureCreationServices {
    std::function<void(uint8_t* bytes, int32_t length)> scrambleUserData;
    std::function<int16_t(ConstStringPtr name)> nameWidth; // default: 7 pixels a character
    std::function<void(int16_t item)> alert;
    std::function<bool(int16_t table)> tableMarked;
    int16_t fieldNameMargin = 4; // the process-wide margin of the diagram
    bool multiByte = false;      // the system's text uses a two-byte script
};
StructureCreationServices& TheStructureCreationServices();

// While one lives, CreateTable, CreateField and CreateRelation change the file's
// resources in memory only: its owner writes the file once when all went well, or puts
// the resources back, so that the file never holds half of a change.
class StructureEditBatch {
public:
    StructureEditBatch();
    ~StructureEditBatch();
    StructureEditBatch(const StructureEditBatch&) = delete;
    StructureEditBatch& operator=(const StructureEditBatch&) = delete;
};

// False after the first failure.
bool CreateStructureResources(int16_t file);
// For a subtable the answer is the new 'FI7Q' number, else the new table number.
int16_t CreateTable(int16_t file, ConstStringPtr name, bool forSubtable, bool visible, int16_t left, int16_t top,
                    int16_t* number);
// `limit`: the fields the table may hold (the design environment's dialog allows
// more than the creation calls of plug-ins).
int16_t CreateField(int16_t file, int16_t table, int16_t parentField, ConstStringPtr name, uint8_t type,
                    int16_t alphaLength, uint16_t flags, int16_t* fieldNumber, int16_t limit = kMaxTableFields);
int16_t CreateRelation(int16_t file, int16_t table, int16_t field, int16_t relatedTable, int16_t relatedField);
// A field's stored descriptor (its 'FI7Q' entry) changed in place by `change`.
int16_t ChangeFieldDescriptor(int16_t file, int16_t table, int16_t field, const std::function<void(uint8_t*)>& change);
// The same for a field of a subtable, reached from the table through the subtable
// fields of `path` (the table's own first).
int16_t ChangeSubfieldDescriptor(int16_t file, int16_t table, const std::vector<int16_t>& path, int16_t field,
                                 const std::function<void(uint8_t*)>& change);
// The table's box in the structure diagram (its field array's header +14).
int16_t SetTableBox(int16_t file, int16_t table, const TbRect& box);
// The box of a subtable, reached from the table through the subtable fields of `path`
// (the table's own first).
int16_t SetSubtableBox(int16_t file, int16_t table, const std::vector<int16_t>& path, const TbRect& box);
// The table's invisible byte of 'PR7Q' 0.
int16_t SetTableInvisible(int16_t file, int16_t table, bool invisible);
// What a table's properties dialog changes of a table: its name ('WN7Q' 0), its
// load, save, add, delete and owner privileges, invisible byte and deletion byte
// ('PR7Q' 0 entry; the deletion byte 1 turns secured deletion off), its four trigger
// bytes (new, modified, deleted, loaded record) and colour (field array header +24 to
// +27 and +28). The structure's change counter ('XCXC' 0, made holding 0 when missing)
// moves on by one with it (kStructureCounterType, app/DesignWindowRegistry.h).
struct TableProperties {
    uint8_t name[32] = {};
    int16_t privileges[5] = {};
    uint8_t invisible = 0;
    uint8_t deletion = 0;
    uint8_t triggers[4] = {};
    int16_t colour = 0;
};
inline constexpr int32_t kFaColour = 28;
bool ReadTableProperties(int16_t file, int16_t table, TableProperties* out);
// All written with one update of the file, or nothing (the resources as they were).
int16_t SetTableProperties(int16_t file, int16_t table, const TableProperties& properties);
// True when `name` may name table `table` (0 for a new table) in the current file.
bool ValidateTableName(ConstStringPtr name, int16_t table);
