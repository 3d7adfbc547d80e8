// Values of the language as XML Schema text and back: what the SOAP client writes
// for parameters and reads from results, and what the SOAP server and the web
// server's method runner use for theirs. Texts are Mac Roman; escaping and Base64 are
// the envelope writer's, not these functions'.
#pragma once

#include "language/runtime/LanguageValue.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

// A new handle with the value's text (null when memory runs out): reals with "." and
// the number format when one is given, integers and longs in decimal, dates as
// YYYY-MM-DD, times with the offset from UTC, booleans "1" or "0", texts, strings
// and BLOBs their bytes; any other type empty.
Handle FormatValueAsXsdText(const LanguageValue& value, bool withFormat, ConstStringPtr format);
std::string XsdTextOf(const LanguageValue& value, bool withFormat = false, ConstStringPtr format = nullptr);

// The text converted into a value of `type` (a full record in `out`, which the caller
// clears); fixedLength is the length of a fixed-string variable. False when memory
// runs out or the type takes no text.
bool ParseXsdText(const std::string& text, uint8_t type, LanguageValueRecord& out, int32_t fixedLength = 255);

// "YYYY-MM-DD" (and "T..." after it) into day, month and year.
void ParseIsoDate(const std::string& text, int16_t& day, int16_t& month, int16_t& year);

// The schema type name of a language type; null when there is none and forArray is
// not 0 (else "string").
const char* XsdTypeName(uint8_t type, int16_t forArray);

// The element type of an array type (kLvUndefined for none).
uint8_t ArrayElementType(uint8_t arrayType);
