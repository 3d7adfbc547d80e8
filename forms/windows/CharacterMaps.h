// The character maps of text import and export: 256 bytes each, byte i the code that
// character i becomes. The current process has an input and an export map of its own;
// the database's default pair is program-wide. A map file holds exactly the 256 bytes,
// in code order, with no header.
//
// EditCharacterMap runs the form "InputASCIIMap" (an input map) or "ExportASCIIMap":
// the codes in the list "listeASCII" (rows "tASCII", row n code n - 1), the selected
// code's mapped value in "Code" (decimal; a typed value keeps its low 8 bits), "bLoad"
// and "bSave" for map files (the file error alert's "not read" or "not written" text
// with the file's name). A cancelled dialog leaves the map as it was.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t kCharacterMapSize = 256;
inline constexpr int16_t kCharacterMapTexts = 1031;

// The map edited: the current process's or the default one, input or export (the
// identity until changed).
uint8_t* CharacterMap(bool exportMap, bool defaults);
// Every map back to the identity (a new database).
void ResetCharacterMaps();

// Loads a map file into `map` (256 bytes); false with nothing changed when the file is
// missing or shorter than 256 bytes.
bool LoadCharacterMapFile(const std::string& path, uint8_t* map);
// Writes the map as a map file (replaced whole); false when it could not be written.
bool SaveCharacterMapFile(const std::string& path, const uint8_t* map);

// The dialog; true when it was accepted.
bool EditCharacterMap(bool exportMap, bool defaults);
