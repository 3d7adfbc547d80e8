// What the engine's queries ask of the language: distinct values put into an array
// variable, typed by the field they come from. StartLanguageRuntime installs it.
#pragma once

#include "engine/records/KeyValues.h"
#include "language/runtime/LanguageValue.h"

#include <cstdint>
#include <vector>

// The array is emptied and given the values in order: alpha fields give a text array
// (a string array stays one), real, integer, long and time fields keep a real,
// integer or long array and otherwise give the array of their own kind, dates a date
// array, booleans a boolean array, 8-byte integers an 8-byte array. In compiled code
// the declared type stays: another numeric array takes the numbers, any other
// mismatch leaves the array alone (0), and a variable that cannot be an array is 61.
// 0, 61 or -108 when memory ran out; `changed` when the variable changed.
int16_t FillArrayWithKeys(LanguageValue& variable, uint8_t fieldKind, const KeyValues& values, bool* changed);

void InstallQueryArrays();
