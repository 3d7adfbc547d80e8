// The plug-in selectors that describe the open structure and reach the fields of the
// current records: counting and naming tables and fields, their properties and
// relations, a field's value in the current record (read and write), a field found
// by its "[table]field" reference, text comparison and the real-array conversions.
//
// Numbering (offset 284): 911 numbers tables and fields through the custom titles when
// the structure has any, else as stored; 912 the same, but without custom titles only
// the visible tables count (not marked invisible, with at least one field that is no
// subtable and not marked invisible); any other value numbers as stored. Custom titles
// rename here; they keep the stored order. Table 0 in 10, 12, 17, 18 and 131 is the
// table or subtable whose field array is the handle at 266.
//
// Field descriptors: 276 of 12 is the field's length word (+34 of its descriptor: an
// alpha field's most characters); 284 the field's flags word (top bit: indexed, bit
// 8: invisible).
//
// Value area by field type (17 and 18): alpha and fixed string a Pascal string at 310
// (80 characters at most); real 288; text and blob a handle at 394 with its length at
// 392 (-1 from 32,768 bytes on); picture a handle at 394 whose last 6 bytes are no
// part of the picture; date 298; boolean and integer 308; long and time 304; 8-byte
// integer 258. 17 gives new handles (the caller's); 18 copies the caller's handle.
//
// 47 formats the value area of type 272 as text at 310 (at most 80 characters) with
// the format at 10 (alpha: text format; real, integer, long: number text then number
// format; date and time: the display kind at 276, date kind 4 shown as 7); other
// types: -2. 61 reads the text at 310 (at most 81 characters) as a value of type 272
// into the value area: real 288, date 298, integer 308, long and time 304; other
// types: -2.
//
// 174 answers the structure's 16-bit setting word (+68 of its preferences, 'PR7Q' 0)
// at 272 and 0 at 276; 175 sets it to the low 16 bits of 272 (-50 without a structure).
// 48 pops up the fields of table 0 at the global point (272 h, 276 v): invisible
// fields only for the design process; subtable and blob fields, and pictures unless 2
// held 17272, disabled. 2 answers the field chosen (0 none), 310 its name. 49 does so
// for every table, each table's name a disabled heading over its fields: 0 and 2 the
// choice, 310 "[table]field"; nothing chosen clears all three.
//
// 301 answers 1 at 272 while custom table titles exist. 382 and 383 turn the real
// table (and field) at 0 (and 2) into their places in the title lists, 302 and 303
// the places back into real numbers, at the same offsets; without custom titles the
// numbers stay. A table field without a place in its table's field titles, or a field
// above 512, is 4003.
//
// 56 answers the database information: 10 the structure file's name, 310 the data
// file's, 0 the table count, 272 bit 25, 304 the structure's resource file.
//
// 401 writes the host's six formatting routines into the plug-in's SqFormatRoutines
// (its data id at 272): what 47 and 61 do, callable by the plug-in (-109 for an id it
// did not register).
//
// 167 adds a table named at 10 to the open database (its structure and data file)
// from the handle at 266: a 16-bit count, then 66-byte field descriptors of which the
// name, type, alpha length and the attribute bits of the flags word are taken (the
// index, relation and choice-list words and their bits are not: the new fields have
// none). A name at 310 becomes the table's custom title. 0 receives the new table's
// number; 270 the growth's error (4001 a name refused or no database, 4003 a field
// type refused, -50 a handle shorter than its count says).
#pragma once

#include "framework/core/VEngine.h"

enum : int16_t {
    kApiCountTables = 9,
    kApiCountFields = 10,
    kApiGetTableProperties = 11,
    kApiGetFieldProperties = 12,
    kApiGetFieldValue = 17,
    kApiSetFieldValue = 18,
    kApiCountSubrecords = 36,
    kApiFormatValue = 47,
    kApiParseValue = 61,
    kApiPopupFieldMenu = 48,
    kApiPopupTableFieldMenu = 49,
    kApiGetDatabaseInfo = 56,
    kApiCreateTable = 167,
    kApiFormatRoutines = 401,
    kApiParseFieldReference = 50,
    kApiCompareTexts = 60,
    kApiGetStructureTables = 113,
    kApiGetFieldRelation = 131,
    kApiRealArrayToExtended = 156,
    kApiExtendedArrayToReal = 157,
    kApiGetStructureWord = 174,
    kApiSetStructureWord = 175,
    kApiGetSubfieldValue = 559,
    kApiHasCustomTitles = 301,
    kApiTitleToRealTable = 302,
    kApiTitleToRealField = 303,
    kApiRealToTitleTable = 382,
    kApiRealToTitleField = 383,
};

inline constexpr int32_t kNumberByTitles = 911;
inline constexpr int32_t kNumberVisible = 912;

// 113's entries: a table's stored name as a Pascal string, zero-padded.
inline constexpr int32_t kStructureTableEntry = 32;

void RegisterPluginStructureServices();
// Frees the handles 113 handed out.
void ReleasePluginStructureServices();
