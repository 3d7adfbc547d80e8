// The two settings that drive the drawing of method text: the table of 14 syntax
// styles with its companion options (structure resource 'MeP#' 1000) and the font of
// method text ('fnum', 'fsiz', 'fnam' 128 of the structure), and the margins of a pane.
//
// 'MeP#' 1000, 60 bytes: per style i (0 to 13) at 4i red, green, blue and a face byte
// (bit 0 bold, 1 italic, 2 underline); 56 show line numbers, 57 allow drag, 58 expand
// and collapse, 59 indentation in pixels. A shorter resource keeps allow drag and the
// indentation at their defaults and turns expand and collapse on; one of 59 bytes
// keeps the indentation.
#pragma once

#include "app/services/SettingsServices.h"
#include "toolbox/Types.h"

#include <array>
#include <cstdint>
#include <string>

inline constexpr uint32_t kSyntaxStylesType = 0x4D655023; // 'MeP#'
inline constexpr int16_t kSyntaxStylesId = 1000;
inline constexpr int32_t kSyntaxStylesSize = 60;

struct ME_StyleEntry {
    uint8_t red = 0, green = 0, blue = 0, face = 0;
};

struct ME_SyntaxStyles {
    std::array<ME_StyleEntry, kSyntaxKinds> entries {};
    bool showLineNumbers = false;
    bool allowDrag = true;
    bool expandCollapse = true;
    int16_t indentation = 20;
};

// The table a structure without 'MeP#' 1000 has.
ME_SyntaxStyles DefaultSyntaxStyles();
// The table of a stored resource of that size (the defaults where it is short).
ME_SyntaxStyles DecodeSyntaxStyles(const uint8_t* bytes, int32_t size);
std::array<uint8_t, kSyntaxStylesSize> EncodeSyntaxStyles(const ME_SyntaxStyles& styles);

// The program's table, read from the open structure on first use.
ME_SyntaxStyles& TheSyntaxStyles();
// Read again on the next use (another structure).
void ForgetSyntaxStyles();
// Writes 'MeP#' 1000 and has every open method editor measure and draw again.
void SaveSyntaxStyles();
// The entry's colour as 16-bit components (byte × 257) and its face.
void GetSyntaxStyle(RGBColor* colour, int entry, uint8_t* face);

// The method font: the name and size of the settings resources, else the program's.
MethodEditorFont GetMethodEditorFont();
void SetMethodEditorFont(const MethodEditorFont& font);
void ForgetMethodEditorFont();

// Margins of a pane (pixels). w9: the width of the digit 9 in the method font.
int32_t MethodLineNumberWidth(int32_t lineCount, int32_t w9);
int32_t MethodGutterWidth(bool lineNumbers, int32_t numberWidth);
// Where the text of a line of that block level starts.
int32_t MethodTextLeft(bool lineNumbers, int32_t numberWidth, bool expandCollapse, int32_t level, int32_t indentation);

// Every open editor re-reads the settings and draws again (set by the editor window).
void RefreshAllMethodEditors();
void SetMethodEditorRefresher(void (*refresh)());

// The settings services of the database properties filled from these.
void InstallMethodEditorSettings();
