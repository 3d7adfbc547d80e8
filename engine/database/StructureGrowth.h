// An open database grown by one table: the structure file (written once, when the
// whole table is in it), the data file's directory, the engine's table list with the
// table's field array and runtime record, its form list, and every process's
// per-table records (through the open's services). The new table can be written,
// read and searched at once, and it is there when the database opens again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NewTableField {
    std::string name; // Mac Roman, at most 31 characters are kept
    uint8_t type = 0; // a field type of the record layer (no subtable)
    int16_t length = 0; // an alpha field's declared length (1 to 255)
    int32_t flags = -1; // its attribute word; -1: NewFieldFlags()
};

// Fields made by the growth step carry these flags unless given theirs: enterable and
// modifiable.
uint16_t NewFieldFlags();

// 0 and the new table's number, or the error with nothing changed: kErrBadTable (no
// database open, 255 tables already, a name refused by ValidateTableName), kErrBadField
// (more than the fields a table may hold, a type a field cannot have), -61 (the
// structure cannot be written), the data file's or the resource layer's error.
int16_t AddTableToOpenDatabase(const std::string& name, const std::vector<NewTableField>& fields, int16_t* table);

// A field added to table `table` of the open database, made from `descriptor` (66
// bytes as a field array holds them: its name, type and alpha length, and the colour,
// choice list, attribute words and options kept as given; a subtable field takes its
// colour and invisible byte and gets a new, empty subtable). The structure file is
// written once, when the field is in it, and the table's field array in memory takes
// the field; records stored before keep their values (the new field reads empty).
// 0 and the new field's number, or the error with nothing changed: kErrBadTable (no
// database open, no such table), kErrBadField (511 fields already, an empty name, a
// type a new field cannot have), -61 (the structure cannot be written), -108, the
// resource layer's error.
int16_t AddFieldToOpenTable(int16_t table, const uint8_t* descriptor, int16_t* field);

// A stored field of table `table` of the open database made a subtable field, with an
// empty subtable of its own (its field list and form list made); the name, colour
// and invisible byte come from `descriptor` (66 bytes), the rest of the old field goes. One write of
// the structure file, all or nothing; the open table's array takes it after. 0, or
// the error with nothing changed: kErrBadTable, kErrBadField (no such field),
// kErrBadSubtableField (a subtable already, or its list not loaded), -61, the
// resource layer's error.
int16_t TurnFieldIntoSubtable(int16_t table, int16_t field, const uint8_t* descriptor);
