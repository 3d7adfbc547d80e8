// The form editor's small dialogs: alignment with its preview, copies in a grid, and the
// choosers of a font size and a line width. The dialogs collect and remember the
// settings; the editor does the work.
#pragma once

#include "design/formeditor/SelectionEditing.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kAlignForm = "Align";
inline constexpr const char* kDuplicateManyForm = "DuplicateMany";
inline constexpr const char* kFontSizeForm = "ChooseAnotherSize";
inline constexpr const char* kLineSizeForm = "ChooseLineSize";

// The alignment remembered between uses: per axis 0 none, 1 left or top edges,
// 2 centres, 3 right or bottom edges, 4 equal gaps, and whether it distributes.
struct AlignSettings {
    int16_t hType = 0, vType = 0;
    bool hDistribute = false, vDistribute = false;
};
AlignSettings& TheAlignSettings();

// The preview: four sample rectangles (B stands for the reference object) placed as
// the settings would place them, and the guide lines of each axis.
struct AlignPreview {
    std::array<TbRect, 4> samples {};
    bool reference = false;
    std::vector<int16_t> hGuides, vGuides;
};
AlignPreview ComputeAlignPreview(const AlignSettings& settings, bool hasReference);
// The preview as the dialog's "vDisplay" shows it: each sample's left,top,right,bottom
// ("*" after B when it is the reference), then the guides.
std::string AlignPreviewText(const AlignPreview& preview);

class AlignDialog {
public:
    // `referenceName` receives the name of the reference object ("" for none).
    AlignDialog(LayoutEditor& editor, std::string& referenceName, int16_t selectedCount);
    // Runs the dialog until it is closed; the alignments applied stay.
    void Run();
    bool Applied() const { return fApplied; }

private:
    LayoutEditor& fEditor;
    std::string& fReference;
    int16_t fSelected;
    bool fApplied = false;
};
// The dialog on the editor's selection of the current page; true when it applied.
bool RunAlignDialog(LayoutEditor& editor);

class DuplicateManyDialog {
public:
    explicit DuplicateManyDialog(bool numberingApplies);
    // False when cancelled; the grid goes into the parameters either way.
    bool Run(DuplicateManyParams& params);

private:
    int16_t fMode = 0;
    bool fNumberingApplies = false;
    bool fNumberingOn = false;
};

// The size choosers: the size chosen, kAskCancelled (-1000) when cancelled.
int16_t ChooseFontSize(int16_t current);
int16_t ChooseLineSize(int16_t current);

// In-place selection sorts of fixed-size records by a 16-bit or 32-bit key at the
// start of each, ascending.
void SortRecordsByShortKey(void* records, int32_t count, int32_t recordSize);
void SortRecordsByLongKey(void* records, int32_t count, int32_t recordSize);
