// The web server's encoder: every text it sends leaves the system's 8-bit text (Mac
// Roman) for the web character set of the settings, and texts placed into HTML or
// URLs are escaped, byte by byte, in one of three modes. Quick Report's HTML output
// uses the same encoder.
//
// Character sets: 0 ISO-8859-1 (through the 'ISO ' 0 table of the program's
// resources), 1 to 3 double-byte sets (bytes unchanged, two-byte characters kept
// whole), any other through the to-web table of the settings.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

enum WebEncodeMode : int16_t {
    kWebEncodeHtml = 1,
    kWebEncodeUrl = 2,
    kWebEncodeConvertOnly = 5,
};

// A new handle (the caller frees it) with the encoded bytes; null when memory runs out.
Handle EncodeWebText(const void* bytes, int32_t length, int16_t mode, int32_t characterSet);
Handle EncodeWebTextDefault(const void* bytes, int32_t length, int16_t mode);
Handle ConvertToWebCharset(const void* bytes, int32_t length);
Handle ConvertHandleToWebCharset(Handle source);

// The 'ISO ' table of the program's resources (0 system text to ISO-8859-1, 1 back),
// read on first use and kept; the identity while the resource is missing.
const uint8_t* WebIsoTable(int16_t id);
// False when the resource was missing (the identity serves).
bool WebIsoTableLoaded(int16_t id);

// The lead bytes of two-byte characters of the system script: none on a single-byte
// system. BuildLeadByteTable fills it from the script's 'macu' table.
const uint8_t* WebLeadByteTable();
void BuildLeadByteTable(int16_t script);
void ClearLeadByteTable();
bool IsWebLeadByte(uint8_t byte);

// The per-process copy of 'xchr': the current web process's, else the setting.
bool CurrentExtendedCharacters();
