// How the editor shows a page: the form's computed size, scrolling by the scroll bars,
// the display options of the Display menu, the page or the selection as a picture, and
// the tool keys of the 'DLKy' table.
#pragma once

#include "design/formeditor/FormResource.h"
#include "framework/core/VObject.h"

#include <cstdint>
#include <vector>

// A form without objects, measured automatically.
inline constexpr int16_t kEmptyFormWidth = 640;
inline constexpr int16_t kEmptyFormHeight = 480;
// The printed page's size when the print record gives none.
inline constexpr int32_t kPaperWidthFallback = 600;
inline constexpr int32_t kPaperHeightFallback = 800;
// A picture of objects is at most this wide.
inline constexpr int16_t kPictureWidthCap = 4000;
// Scroll bar parts.
inline constexpr int16_t kPartUpArrow = 20;
inline constexpr int16_t kPartDownArrow = 21;
inline constexpr int16_t kPartPageUp = 22;
inline constexpr int16_t kPartPageDown = 23;
inline constexpr int16_t kPartThumb = 129;

// One record of the tool key table: the key (upper case), a word kept as it is, the
// tool (palette button "P" and the number) and its variant (negative: the button's
// current one, Shift the next).
struct ToolShortcut {
    int16_t key = 0, unused = 0, tool = 0, variant = 0;
};
inline constexpr ResType kToolShortcutType = MakeOSType('D', 'L', 'K', 'y');
inline constexpr int16_t kToolShortcutId = 10000;
inline constexpr int32_t kToolShortcutRecordSize = 8;
// Records of four big-endian 16-bit words; a partial record at the end is dropped.
std::vector<ToolShortcut> ParseToolShortcuts(const uint8_t* bytes, int32_t size);
std::vector<uint8_t> ToolShortcutBytes(const std::vector<ToolShortcut>& table);
// The structure's table, else the one the program ships; empty when neither reads.
std::vector<ToolShortcut> LoadToolShortcuts(int16_t id = kToolShortcutId);
// An editor's own copy of a tool key table (10000 the design editor's, 10001 the user
// form editor's), taken when the editor opens: none for id 0 or a table that does not
// read.
class CKeyToLayoutDialog : public VObject {
public:
    explicit CKeyToLayoutDialog(int16_t id) : fId(id)
    {
        if (id != 0)
            fTable = LoadToolShortcuts(id);
    }
    int16_t Id() const { return fId; }
    const std::vector<ToolShortcut>& Table() const { return fTable; }

private:
    int16_t fId = 0;
    std::vector<ToolShortcut> fTable;
};
bool StoreToolShortcuts(const std::vector<ToolShortcut>& table);
// The number of variants of tools 1 to 8 (0 for others).
int16_t ToolVariantCount(int16_t tool);
// The table's record for the typed character: its tool and the variant chosen
// (`current` the button's present variant); false when no record has the key.
bool MatchToolShortcut(const std::vector<ToolShortcut>& table, uint8_t character, bool shift, int16_t current,
                       int16_t* tool, int16_t* variant);
// The variant a tool's button shows now (for the match above).
int16_t CurrentToolVariant(const LayoutEditor& editor, int16_t tool);

// Menu 105's items and the display option bits they toggle (0: none).
uint8_t DisplayBitOfItem(int16_t item);
