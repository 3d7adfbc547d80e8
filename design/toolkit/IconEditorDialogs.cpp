/*
 * Fills each dialog's form variables from its fields, follows the user's changes and copies the
 * results back into the fields for the caller. In each class OnPreOpen gives the variables a
 * neutral value, OnOpen shows the real ones, and OnObjectEvent keeps dependent variables and
 * enabled states in step. OnAccept, where a class has one, checks the input and ends the dialog by
 * End(1); returning without that call leaves it open. Most classes then read the form in
 * OnAccepted, while VDU_InsertWiz reads it in OnAccept because its check needs the values. The
 * fields are public, so callers set starting values and fetch results directly.
 */
#include "design/toolkit/IconEditorDialogs.h"

#include "design/toolkit/IconSelection.h"
#include "design/toolkit/PictureLibrary.h"
#include "design/toolkit/ToolKitWindow.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/NameHelpers.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Dialogs without the options of the default window kind.
constexpr int16_t kPlainDialogKind = 2;

// The toolbox string has its length in byte 0 and its characters from byte 1. The zeroed buffer
// makes the result empty when nothing is written to it.
std::string Item(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string TextOf(const VString& text)
{
    // Leaves room for three bytes per unit of length and a final zero, so a multibyte conversion
    // fits.
    std::vector<char> buffer(size_t(text.GetLength()) * 3 + 1, '\0');
    text.ToCString(buffer.data(), int32_t(buffer.size()), kCharSetAnsi);
    return std::string(buffer.data());
}

void Beep()
{
    // The beep hook is optional; a host without one stays silent.
    if (TheToolboxHost().beep)
        TheToolboxHost().beep();
}

// A picture of the program's resources shown in a picture variable.
// The program's picture shown in the variable (nothing when it is missing).
void SetPictureFromResource(VDial7Q& dialog, const std::string& variable, int16_t id)
{
    dialog.SetPicture(variable, TbResourceGet(kPictureType, id));
}

// The order is that of menu items 1 to 7: index plus 1 is the item. FontSizeItem and VDU_EnterText
// both count on it.
constexpr int16_t kListedSizes[7] = { 9, 10, 12, 14, 18, 24, 36 };

} // namespace

int16_t FontSizeItem(int16_t size)
{
    // Size 14 stands at index 3 and gives item 4, while 11 is not listed and falls through to 8.
    for (int16_t i = 0; i < 7; ++i)
        if (kListedSizes[i] == size)
            return int16_t(i + 1);
    return 8;
}

// ---- VDU_NewPicture --------------------------------------------------------------------

VDU_NewPicture::VDU_NewPicture(VObject* owner, const PictureRecord* existing, VResLib* library)
    : VDial7Q(owner, "ice_NewPicture"), fExisting(existing != nullptr), fLibrary(library)
{
    SetWindowKind(kPlainDialogKind);
    if (existing != nullptr) {
        fName = existing->name;
        fId = existing->id;
        fWidth = existing->width;
        fHeight = existing->height;
        fArray = existing->array ? 1 : 0;
        fRows = existing->rows;
        fColumns = existing->columns;
    } else {
        // A new picture starts with the default name and a number proposed by the library, or 0
        // when there is no library.
        fName = Item(kIconEditorStrings, 9);
        fId = library != nullptr ? library->NextFreeId() : 0;
    }
}

void VDU_NewPicture::OnPreOpen()
{
    for (const char* v : { "vPictID", "vLine", "vCol", "vSizeH", "vSizeV", "bPictArray" })
        SetLong(v, 0);
    SetText("vPictName", "");
}

void VDU_NewPicture::ShowSizes()
{
    // The fields hold the size of the whole picture, but for an array the form shows one cell: 100
    // wide in 4 columns shows 25. Testing both counts first also keeps a zero out of the
    // divisions.
    if (fArray && fColumns > 0 && fRows > 0) {
        SetLong("vSizeH", fWidth / fColumns);
        SetLong("vSizeV", fHeight / fRows);
    } else {
        SetLong("vSizeH", fWidth);
        SetLong("vSizeV", fHeight);
    }
}

void VDU_NewPicture::OnOpen()
{
    SetLong("vPictID", fId);
    SetText("vPictName", fName.substr(0, kPictureNameLength));
    SetLong("bPictArray", fArray);
    SetLong("vLine", fRows);
    SetLong("vCol", fColumns);
    ShowSizes();
    EnableObject("vLine", fArray != 0);
    EnableObject("vCol", fArray != 0);
    // The number can be typed for a new picture only; a stored one keeps its own.
    EnableObject("vPictID", !fExisting);
    // Comes last, so that it overrides the enabling done just above.
    if (fReadOnly) {
        for (const char* v : { "vLine", "vCol", "vPictID", "vSizeV", "vSizeH", "vPictName", "bPictArray" })
            EnableObject(v, false);
    }
}

void VDU_NewPicture::OnObjectEvent(const std::string& object, int16_t)
{
    if (object == "bPictArray") {
        // Switching the array on or off changes what the size variables mean, so they are shown
        // again from the unchanged full size.
        fArray = GetLong("bPictArray") != 0 ? 1 : 0;
        EnableObject("vLine", fArray != 0);
        EnableObject("vCol", fArray != 0);
        ShowSizes();
    } else if (object == "vLine" || object == "vCol") {
        const bool rows = object == "vLine";
        const int32_t typed = GetLong(object);
        const int32_t full = rows ? fHeight : fWidth;
        // A count that leaves cells of no size is refused: no division by 0 either.
        if (typed <= 0 || full / typed <= 0) {
            // Puts back the last good count and its cell size; the fields stay as they were. With
            // a height of 100, 101 rows are refused since 100 / 101 is 0, while 100 rows pass with
            // cells of 1.
            SetLong(object, rows ? fRows : fColumns);
            SetLong(rows ? "vSizeV" : "vSizeH", full / std::max<int32_t>(1, rows ? fRows : fColumns));
            Beep();
            return;
        }
        (rows ? fRows : fColumns) = int16_t(typed);
        // A new count divides the same full size: a width of 100 in 5 columns now shows cells of
        // 20.
        SetLong(rows ? "vSizeV" : "vSizeH", full / typed);
    } else if (object == "vPictID") {
        fId = int16_t(GetLong("vPictID"));
    } else if (object == "vSizeH") {
        // A typed cell size changes the full size instead. The product is formed in 32 bits and
        // limited before it is narrowed: 400 times 100 columns is kept as 32767 and does not wrap
        // to a negative width.
        fWidth = int16_t(std::clamp<int32_t>(GetLong("vSizeH") * (fArray ? fColumns : 1), 0, 32767));
    } else if (object == "vSizeV") {
        fHeight = int16_t(std::clamp<int32_t>(GetLong("vSizeV") * (fArray ? fRows : 1), 0, 32767));
    } else if (object == "bCancel") {
        Cancel();
    }
}

void VDU_NewPicture::OnAccept()
{
    // Read from the form here, so the check does not depend on a "vPictID" event having come
    // before.
    fId = int16_t(GetLong("vPictID"));
    // An existing picture is not checked, because its own number is naturally taken. Without a
    // library there is nothing to check against.
    if (!fExisting && fLibrary != nullptr && !fLibrary->IsIdFree(fId)) {
        uint8_t text[256], number[256], shown[256];
        GetIndexedString(text, kIconEditorStrings, 3);
        const std::string digits = std::to_string(fId);
        // Builds a length-prefixed string for ReplacePlaceholder. An int16_t has at most six
        // characters, so the length fits its byte.
        number[0] = uint8_t(digits.size());
        std::memcpy(number + 1, digits.data(), digits.size());
        ReplacePlaceholder(shown, text, number);
        AlertDialogText(std::string(reinterpret_cast<const char*>(shown + 1), shown[0]));
        return; // stays open
    }
    End(1);
}

void VDU_NewPicture::OnAccepted()
{
    fId = int16_t(GetLong("vPictID"));
    fName = GetText("vPictName").substr(0, kPictureNameLength);
    // The counts and the array flag must be read before the sizes, whose products use them. A
    // minimum of 1 keeps later divisions by the counts valid.
    fColumns = int16_t(std::max<int32_t>(1, GetLong("vCol")));
    fRows = int16_t(std::max<int32_t>(1, GetLong("vLine")));
    fArray = GetLong("bPictArray") != 0 ? 1 : 0;
    fWidth = int16_t(std::clamp<int32_t>(GetLong("vSizeH") * (fArray ? fColumns : 1), 0, 32767));
    fHeight = int16_t(std::clamp<int32_t>(GetLong("vSizeV") * (fArray ? fRows : 1), 0, 32767));
}

// ---- VDU_WizardSetting -------------------------------------------------------------------

VDU_WizardSetting::VDU_WizardSetting(VObject* owner, int16_t columns, int16_t rows)
    : VDial7Q(owner, "ice_WizardSetting"), fColumnsGiven(columns), fRowsGiven(rows)
{
    SetWindowKind(kPlainDialogKind);
}

void VDU_WizardSetting::OnPreOpen()
{
    for (const char* v : { "vSizeH", "vSizeV", "vFrameH", "vFrameV", "cFull", "cFrame" })
        SetLong(v, 0);
}

void VDU_WizardSetting::OnOpen()
{
    // Here the size variables carry counts of columns and rows, not pixels.
    SetLong("vSizeH", fColumnsGiven);
    SetLong("vSizeV", fRowsGiven);
    SetPictureFromResource(*this, "vPreview", kPreviewFullArray);
    // Opens in the state that choosing "cFull" would give: whole array, frame position disabled.
    SetLong("cFull", 1);
    EnableObject("vFrameH", false);
    EnableObject("vFrameV", false);
}

void VDU_WizardSetting::OnObjectEvent(const std::string& object, int16_t)
{
    if (object == "cFull" || object == "cFrame") {
        const bool frame = object == "cFrame";
        // Both buttons are written on each click, so exactly one of them is on.
        SetLong("cFull", frame ? 0 : 1);
        SetLong("cFrame", frame ? 1 : 0);
        EnableObject("vFrameH", frame);
        EnableObject("vFrameV", frame);
        SetPictureFromResource(*this, "vPreview", frame ? kPreviewOneFrame : kPreviewFullArray);
    } else if (object == "bCancel") {
        Cancel();
    }
}

void VDU_WizardSetting::OnAccepted()
{
    fColumns = int16_t(GetLong("vSizeH"));
    fRows = int16_t(GetLong("vSizeV"));
    fFrameColumn = int16_t(GetLong("vFrameH"));
    fFrameRow = int16_t(GetLong("vFrameV"));
    // The frame position above is read in either case; this flag tells the caller whether one
    // frame was chosen.
    fFrameChosen = GetLong("cFrame") != 0;
}

// ---- VDU_InsertWiz -------------------------------------------------------------------------

VDU_InsertWiz::VDU_InsertWiz(VObject* owner, int16_t columns, int16_t rows, bool insert)
    : VDial7Q(owner, insert ? "ice_Insert" : "ice_Remove"), fLimitColumns(columns), fLimitRows(rows),
      fOperation(insert ? 1 : 2)
{
    SetWindowKind(kPlainDialogKind);
}

void VDU_InsertWiz::OnPreOpen()
{
    for (const char* v : { "cFrame", "cColone", "cLine", "vInsCombien", "vColone", "vLine", "dBlank", "dCopy",
                           "vColone1", "vLine1" })
        SetLong(v, 0);
}

void VDU_InsertWiz::ShowPreview()
{
    // Indexed by Subject, so the order is cells, columns, rows, although the picture numbers run
    // columns, cells, rows. A new Subject value needs an entry in both tables.
    static const int16_t kInsert[3] = { kPreviewInsertCells, kPreviewInsertColumns, kPreviewInsertRows };
    static const int16_t kRemove[3] = { kPreviewRemoveCells, kPreviewRemoveColumns, kPreviewRemoveRows };
    // A subject out of range shows the rows preview, which keeps the index inside the tables.
    const int subject = fSubject < 0 || fSubject > 2 ? 2 : fSubject;
    SetPictureFromResource(*this, "vPreview", (Inserting() ? kInsert : kRemove)[subject]);
}

void VDU_InsertWiz::FollowSubject()
{
    // Working on rows needs no column position and working on columns no row position; cells need
    // both. The source position follows the same rule, but is open only when an insertion copies
    // existing cells.
    EnableObject("vColone", fSubject != kRows);
    EnableObject("vLine", fSubject != kColumns);
    const bool copies = Inserting() && !fBlank;
    EnableObject("vColone1", copies && fSubject != kRows);
    EnableObject("vLine1", copies && fSubject != kColumns);
    ShowPreview();
}

void VDU_InsertWiz::OnOpen()
{
    // These values repeat the defaults of the fields, fSubject as kRows and fBlank as true. Change
    // both together, or the form will show one choice while OnAccept uses another.
    SetLong("cLine", 1);
    SetLong("cColone", 0);
    SetLong("cFrame", 0);
    if (Inserting()) {
        SetLong("dBlank", 1);
        SetLong("dCopy", 0);
        SetLong("vLine1", 0);
        SetLong("vColone1", 0);
        EnableObject("vLine1", false);
        EnableObject("vColone1", false);
        EnableObject("dBlank", true);
        EnableObject("dCopy", true);
    }
    SetLong("vInsCombien", 1);
    // The position comes from the fields, so a caller can propose one before the dialog opens.
    SetLong("vLine", fRow);
    SetLong("vColone", fColumn);
    EnableObject("vLine", true);
    EnableObject("vColone", false);
    ShowPreview();
}

void VDU_InsertWiz::OnObjectEvent(const std::string& object, int16_t)
{
    if (object == "dCopy" || object == "dBlank") {
        fBlank = object == "dBlank";
        SetLong("dBlank", fBlank ? 1 : 0);
        SetLong("dCopy", fBlank ? 0 : 1);
        FollowSubject();
    } else if (object == "cFrame" || object == "cColone" || object == "cLine") {
        fSubject = object == "cFrame" ? kCells : (object == "cColone" ? kColumns : kRows);
        SetLong("cFrame", fSubject == kCells);
        SetLong("cColone", fSubject == kColumns);
        SetLong("cLine", fSubject == kRows);
        FollowSubject();
    } else if (object == "bCancel") {
        Cancel();
    }
}

void VDU_InsertWiz::OnAccept()
{
    fColumn = int16_t(GetLong("vColone"));
    fRow = int16_t(GetLong("vLine"));
    fSourceColumn = int16_t(GetLong("vColone1"));
    fSourceRow = int16_t(GetLong("vLine1"));
    fCount = int16_t(GetLong("vInsCombien"));
    // An axis the subject does not use is left out of the checks, so a value left in its disabled
    // variable cannot block the dialog. With 4 columns, positions 0 to 4 pass, but a source column
    // must be 0 to 3.
    const bool columns = fSubject != kRows, rows = fSubject != kColumns;
    // A position may be the limit itself (after the last); a copy source must exist.
    bool invalid = (columns && (fColumn < 0 || fColumn > fLimitColumns)) || (rows && (fRow < 0 || fRow > fLimitRows));
    if (Inserting() && !fBlank)
        invalid = invalid || (columns && (fSourceColumn < 0 || fSourceColumn >= fLimitColumns)) ||
                  (rows && (fSourceRow < 0 || fSourceRow >= fLimitRows));
    if (invalid) {
        // A bad position keeps the dialog open with a beep, but silently when the count is 0.
        if (fCount != 0)
            Beep();
        return;
    }
    // A good position with no count also keeps the dialog open, without a sound.
    if (fCount <= 0)
        return;
    End(1);
}

// ---- VDU_ResizePict -----------------------------------------------------------------------

VDU_ResizePict::VDU_ResizePict(VObject* owner, int16_t width, int16_t height)
    : VDial7Q(owner, "ice_ResizePict"), fOldWidth(width), fOldHeight(height), fWidth(width), fHeight(height)
{
    SetWindowKind(kPlainDialogKind);
}

void VDU_ResizePict::OnPreOpen()
{
    for (const char* v : { "sizeH", "sizeV", "bAjust" })
        SetLong(v, 0);
}

void VDU_ResizePict::OnOpen()
{
    SetLong("sizeH", fOldWidth);
    SetLong("sizeV", fOldHeight);
    // Scaling is proposed by default, in line with the initial value of fScale.
    SetLong("bAjust", 1);
}

void VDU_ResizePict::OnAccepted()
{
    fScale = GetLong("bAjust") != 0;
    fWidth = int16_t(std::clamp<int32_t>(GetLong("sizeH"), 0, 32767));
    fHeight = int16_t(std::clamp<int32_t>(GetLong("sizeV"), 0, 32767));
    // Compared after the limits were applied, so it speaks of the size the caller will really get.
    fChanged = fWidth != fOldWidth || fHeight != fOldHeight;
}

// ---- VDU_EnterText -------------------------------------------------------------------------

VDU_EnterText::VDU_EnterText(VObject* owner, SingleStyleText* text)
    : VDial7Q(owner, "ice_EnterTexte"), fText(text), fSize(text != nullptr ? text->fSize : int16_t(12))
{
}

void VDU_EnterText::OnPreOpen()
{
    for (const char* v : { "vFontName", "vFontSize", "j410", "j411", "j412", "j413", "cbFace404", "cbFace405",
                           "cbFace406", "cbFace407", "cbFace408", "cbFace409" })
        SetLong(v, 0);
    SetLongText("vTexte", fText != nullptr ? TextOf(*fText->fText) : std::string());
    std::vector<std::string> sizes;
    // Menu items count from 1. Their texts are copied into the list before the menu is disposed
    // of; without the menu the list stays empty.
    if (TbMenu* menu = TbMenuGetResource(kIconEditorFontSizeMenu)) {
        for (int16_t i = 1; i <= TbMenuItemCount(menu); ++i) {
            uint8_t text[256] = {};
            TbMenuItemGetText(menu, i, text);
            sizes.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
        }
        TbMenuDispose(menu);
    }
    SetTextArray("vFontSize", sizes);
    // Item 1 is a provisional choice, and 0 means none in an empty list; OnOpen selects the item
    // of the text's own size.
    SetLong("vFontSize", sizes.empty() ? 0 : 1);
}

void VDU_EnterText::OnOpen()
{
    if (fText == nullptr)
        return;
    // Indexed by fJustification, where value 3 belongs to "j410", the lowest button number.
    // OnAccepted uses the same order, so the two tables must stay alike.
    static const char* kJustification[4] = { "j411", "j412", "j413", "j410" };
    SetLong(kJustification[std::clamp<int32_t>(fText->fJustification, 0, 3)], 1);
    bool anyFace = false;
    for (int i = 0; i < 5; ++i) {
        // Buttons 405 to 409 stand for fFaces[0] to fFaces[4]. Button 404 is the plain style, lit
        // when none of the five is set.
        SetLong("cbFace" + std::to_string(405 + i), fText->fFaces[i] ? 1 : 0);
        anyFace = anyFace || fText->fFaces[i];
    }
    SetLong("cbFace404", anyFace ? 0 : 1);
    SetLongText("vTexte", TextOf(*fText->fText));
    SetLong("vFontSize", FontSizeItem(fText->fSize));
}

void VDU_EnterText::OnObjectEvent(const std::string& object, int16_t)
{
    if (object == "vFontSize") {
        const int32_t item = GetLong("vFontSize");
        // Item 8 and an empty choice leave fSize alone, so a text of 11 points keeps its size
        // unless a listed one is picked.
        if (item >= 1 && item <= 7)
            fSize = kListedSizes[item - 1];
    } else if (object == "bCancel") {
        Cancel();
    }
}

void VDU_EnterText::OnAccepted()
{
    // The text object is the caller's and is changed in place, so without one there is nowhere to
    // put the results.
    if (fText == nullptr)
        return;
    for (int i = 0; i < 5; ++i)
        fText->fFaces[i] = GetLong("cbFace" + std::to_string(405 + i)) != 0 ? 1 : 0;
    static const char* kJustification[4] = { "j411", "j412", "j413", "j410" };
    // With no button on, the justification stays as it was.
    for (int32_t j = 0; j < 4; ++j)
        if (GetLong(kJustification[j]) != 0)
            fText->fJustification = j;
    const std::vector<std::string> fonts = GetTextArray("vFontName");
    const int32_t chosen = GetLong("vFontName");
    // List items count from 1. No choice keeps the present font name.
    if (chosen >= 1 && size_t(chosen) <= fonts.size())
        fText->fFontName->FromAnsiCString(fonts[size_t(chosen - 1)].c_str());
    fText->fSize = fSize;
    fText->fText->FromAnsiCString(GetText("vTexte").c_str());
}
