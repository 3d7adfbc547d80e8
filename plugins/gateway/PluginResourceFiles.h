// The plug-in selectors over resource files of the system's own format
// (storage/PseudoResources.h): the flat resource calls on a file the caller names,
// opening, creating, updating and closing such files with their ".RSR" companions,
// the shared resource file counted by its uses (334), and the references of the open
// structure's two files.
//
// The per-resource selectors (310 to 326, 392, 417) make the file at 0 current for
// the call, copy the storage's resource error into 270 and make the previous file
// current again. A file that is not open answers -4 and touches nothing. Types travel
// as 32-bit host integers of their four characters (at 272, or 304 in 417), numbers
// in the low 16 bits of 276 (308 in 417). A handle argument at 266 must be a live
// handle (-109 otherwise). Names are Pascal strings at 10.
//
// The same selectors reach the storage's workers with the design flag set when the
// framework's design resource file calls them (PluginResourceWorker): with it,
// entries marked protected (attribute 0x08) are counted and found too.
//
// Structures kept in a file at 0 (349 to 352), through the structure creation calls
// (engine/database/StructureCreation.h), each writing the file at its end: 349 a table
// named at 10 (8 a subtable's field array, 9 visible, 272 and 276 its place in the
// diagram), its number at 0; 350 a field of table 272 (or of the subtable of field 2)
// named at 10, of type 276, alpha length 280 and flags 284, its number at 2; 351 a
// relation from field 276 of table 272 to field 284 of table 280; 352 writes the
// file. Errors: 4001 bad table, 4002 not a subtable field, 4003 bad field or a limit
// reached, else the resource error.
//
// 342 and 346 take the path at 266 either as a handle holding the text or as the
// data id of a zero-terminated buffer of the caller's (at most 1,023 bytes).
#pragma once

#include "framework/core/VEngine.h"

#include <string>

enum : int16_t {
    kApiAddResource = 310,
    kApiRemoveResource = 311,
    kApiGetResource = 312,
    kApiGetIndResource = 313,
    kApiSetResourcePurgeable = 314,
    kApiDetachResource = 315,
    kApiChangedResource = 316,
    kApiCountResources = 317,
    kApiGetResourceInfo = 318,
    kApiSetResourceName = 319,
    kApiCountResourceTypes = 320,
    kApiGetIndResourceType = 321,
    kApiLockResource = 322,
    kApiSetResourceLoad = 323,
    kApiGetResourceNumbers = 324,
    kApiGetResourceNames = 325,
    kApiGetResourceTypes = 326,
    kApiSharedResourceFile = 334,
    kApiOpenResourceFiles = 342,
    kApiCloseResourceFile = 343,
    kApiCreateStructureFiles = 346,
    kApiNewStructureTable = 349,
    kApiNewStructureField = 350,
    kApiNewStructureRelation = 351,
    kApiFinishStructure = 352,
    kApiStructureResourceFiles = 347,
    kApiUpdateResourceFile = 348,
    kApiUseResourceFile = 384,
    kApiUniqueResourceNumber = 392,
    kApiGetResourceSize = 417,
};

// 272 of 342: open only the own file, not its companion.
inline constexpr int32_t kOpenOwnFileOnly = int32_t("PRez"_os);
// 321's answer when no file is open.
inline constexpr int32_t kNoResourceType = int32_t("????"_os);

// The worker behind one of the per-resource selectors, with the design flag given
// (the dispatcher passes it clear). False for a selector that has no worker.
bool PluginResourceWorker(int16_t selector, PluginParamBlock& block, bool designFlag);

// The path of a structure's toolbox companion: the extension (a "." among the last
// four characters of the name) replaced by ".RSR", or ".RSR" appended.
std::string ResourceCompanionPath(const std::string& path);

void RegisterPluginResourceFileServices();
