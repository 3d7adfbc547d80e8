// What the form editor's menus show, computed from the selection: the enable flags
// and the attribute summaries of the selected objects, recomputed only when the
// editor's change stamp moved. Also the editor's stored options ('FOpt' of the
// program's resources) by their numbers.
#pragma once

#include <cstdint>

class LayoutEditor;
class LayoutObject;

class LayoutEditorMenuStatus {
public:
    enum Flag : int {
        kAnySelected = 0,
        kSelectionFree = 1,
        kModifiable = 2,
        kSeveralOnActiveLayer = 3,
        kContainerSelected = 4,
        kPageHasObjects = 5,
        kModified = 6,
        kCanUndo = 7,
        kCanRedo = 8,
        kLastNotSelected = 9,   // also 11
        kFirstNotSelected = 10, // also 12
        kSeveralSelected = 13,
        kSelectionEditable = 14,
        kMatrixFit = 15,
        kModifiableToo = 16,
        kEntryObjectsSelected = 17,
        kMethodsSelected = 18,
        kThreeOrMoreSelected = 19,
        kAnySelectedAccepting = 20,
        kFlagCount = 21,
    };
    // The summaries' "none has one" and "they differ".
    static constexpr int16_t kNoValue = 32000;
    static constexpr int16_t kDifferentJustification = 31000;
    static constexpr int16_t kNoFont = int16_t(0x8300);
    static constexpr int16_t kDifferentFont = int16_t(34536);
    static constexpr int16_t kDifferentLine = -1000;

    // Every flag 1 but the matrix fit.
    void Reset();
    // Recomputes the summaries and the flags over the chain's selected objects (into
    // groups and containers) when the stamp differs from the one stored; whether it
    // did.
    bool Update(int32_t stamp, LayoutObject* first, LayoutEditor& editor);
    bool Flag(int flag) const { return flag >= 0 && flag < kFlagCount && flags[flag] != 0; }

    uint8_t flags[kFlagCount] {};
    int32_t stamp = 0;
    // Plain, bold, italic, underline, outline, shadow: 1 all, 0 none, 2 mixed; all -1
    // when no selected object carries a text style.
    int16_t style[6] { -1, -1, -1, -1, -1, -1 };
    int16_t size = kNoValue;
    int16_t font = kNoFont;
    int16_t justification = kNoValue;
    int16_t penWidth = 0, penHeight = 0;
    // The Line Width menu's item of the common pen (1 the hairline, 2 to 5 a width of
    // 1 to 4 points, 6 another), 0 when the pens differ.
    int16_t lineItem = 0;
    // The fill menu's item of the common fill (1 none, 2 on the table's patterns), 0
    // mixed or a pattern of no item.
    int16_t fillItem = 0;
};

// The common foreground and background colours of the selected objects (into
// groups), the defaults for new objects with none selected; each with the Colours
// menu's row that sets it (background 1 to 8, foreground 10 to 17), 0 when the
// colours differ or the menu has no row for it.
struct SelectionColours {
    int32_t fore = 0, back = 0;
    bool foreDiffers = false, backDiffers = false;
    int16_t foreItem = 0, backItem = 0;
};
SelectionColours ColourSummary(LayoutObject* first, const LayoutEditor& editor);

// A selected object of the chain (into groups) lies inside a group.
bool AnySelectedInGroup(LayoutObject* first);

// The stored options: each writer writes only a changed value. 1000 the magnetism (a
// byte, on when never stored), 1003 the Shift step of the arrow keys and the copies'
// offset (16-bit, 20), 1004 a switch stored inverted (1 off), 1005 to 1011 the display
// options new editors start with (bytes, on), 1021 the default display mode.
bool GetOption1000();
// The previous value.
bool SetOption1000(bool on);
// Inverts it; the Form menu's Magnetism item follows while the editor's menus show.
bool ToggleOption1000();
int16_t GetOption1003();
void SetOption1003(int16_t value);
bool GetOption1004();
void SetOption1004(bool on);
// n 1 to 7 (1005 to 1011); another n reads 0 and writes nothing.
uint8_t GetOption(int16_t n);
void SetOption(int16_t n, uint8_t value);
int16_t GetDisplayModeOption();
void SetDisplayModeOption(int16_t mode);
