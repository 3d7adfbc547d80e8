// The rich-edit message face of the styled-text engine: the EM_ messages and format
// records the native edit sends, answered by the engine as the text services would.
#pragma once

#include "host/TextEngine.h"

#include <cstdint>

namespace host {

enum : uint32_t {
    EM_LIMITTEXT = 0xC5, EM_EXLIMITTEXT = 0x435, EM_GETLIMITTEXT = 0xD5, EM_SETCHARFORMAT = 0x444,
    EM_GETCHARFORMAT = 0x43A, EM_CANUNDO = 0xC6, EM_UNDO = 0xC7, EM_REDO = 0x454, EM_CANREDO = 0x455,
    EM_SETSEL = 0xB1, EM_GETLINECOUNT = 0xBA, EM_SETBKGNDCOLOR = 0x443,
};
enum : uint32_t { SCF_DEFAULT = 0, SCF_SELECTION = 1, SCF_WORD = 2, SCF_ALL = 4 };
enum : uint32_t {
    CFM_BOLD = 1, CFM_ITALIC = 2, CFM_UNDERLINE = 4, CFM_STRIKEOUT = 8, CFM_PROTECTED = 0x10,
    CFM_SIZE = 0x80000000, CFM_COLOR = 0x40000000, CFM_FACE = 0x20000000, CFM_OFFSET = 0x10000000,
    CFM_CHARSET = 0x08000000, CFM_BACKCOLOR = 0x04000000,
};
enum : uint32_t {
    CFE_BOLD = 1, CFE_ITALIC = 2, CFE_UNDERLINE = 4, CFE_STRIKEOUT = 8, CFE_AUTOCOLOR = 0x40000000,
    CFE_AUTOBACKCOLOR = 0x04000000,
};

#pragma pack(push, 4)
struct CHARFORMATW {
    uint32_t cbSize = sizeof(CHARFORMATW);
    uint32_t dwMask = 0, dwEffects = 0;
    int32_t yHeight = 0, yOffset = 0;
    uint32_t crTextColor = 0;
    uint8_t bCharSet = 0, bPitchAndFamily = 0;
    char16_t szFaceName[32] {};
};
struct CHARFORMAT2W : CHARFORMATW {
    CHARFORMAT2W() { cbSize = sizeof(CHARFORMAT2W); }
    uint16_t wWeight = 0;
    int16_t sSpacing = 0;
    uint32_t crBackColor = 0;
    uint32_t lcid = 0, dwReserved = 0;
    int16_t sStyle = 0;
    uint16_t wKerning = 0;
    uint8_t bUnderlineType = 0, bAnimation = 0, bRevAuthor = 0, bReserved1 = 0;
};
#pragma pack(pop)
static_assert(sizeof(CHARFORMATW) == 92 && sizeof(CHARFORMAT2W) == 116, "the records' sizes are the API's");

// One message to the engine; the answer as the message defines it.
intptr_t TextServicesMessage(TextEngine& engine, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Copies a face name into a record's face field: at most 31 characters kept.
void SetFaceName(CHARFORMATW& format, const char16_t* face);

} // namespace host
