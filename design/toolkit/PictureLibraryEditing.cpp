/*
 * Keeps the picture library's records, preferences and pictures, and runs the editing of the
 * selected picture. The free functions turn fixed-offset records and 'PICT' handles into fields,
 * sizes and sort orders; VPictureLibraryEditor builds on them. LoadSelectedPicture copies the
 * stored picture and its array record into fPictData, the canvas works on that object through a
 * borrowed pointer, and StoreEditedPicture writes the result back. fSelected is the directory
 * index wanted and fLoaded the index fPictData came from, so edits have to be stored while fLoaded
 * still names their picture. Commands that add a picture ask for its description first, then store
 * the open one, then add and select the new one.
 */
#include "design/toolkit/PictureLibraryEditing.h"

#include "design/toolkit/IconEditorView.h"
#include "design/toolkit/PictureLibrary.h"
#include "design/explorer/ObjectsLists.h"
#include "framework/core/VFramework.h"
#include "framework/windows/VCursor.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VString.h"
#include "framework/core/VSystem.h"
#include "framework/core/VToolboxAccessors.h"
#include "framework/files/VFile.h"
#include "framework/files/VResourceFile.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/graphics/VQuickTime.h"
#include "framework/memory/HandleWrappers.h"
#include "framework/memory/LastError.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/ResourceData.h"
#include "support/services/ShellServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The wait cursor while the edits are turned into a picture and stored.
struct BusyCursor {
    BusyCursor()
    {
        if (gCursor != nullptr)
            gCursor->SetCursor(4);
    }
    // Runs on each way out of the scope, the early return in StoreEditedPicture included, so the
    // wait cursor cannot be left behind.
    ~BusyCursor()
    {
        if (gCursor != nullptr)
            gCursor->SetCursor(0);
    }
};

// Bytes skipped at the front of a 'PICT' file; the picture data proper begins after them.
constexpr int32_t kPictFileHeader = 512;
// One 2-byte size word and four 2-byte frame words: 2 + 4 * 2 = 10. A picture shorter than this
// has no frame to read.
constexpr int32_t kPictHeaderBytes = 10;
constexpr int16_t kMemoryAlert = 900;
constexpr OSErr kMemFull = -108;

// These helpers copy bytes in host order. memcpy avoids an aligned, typed access, so a field may
// lie at whatever offset the record gives it.
void Put16(uint8_t* at, int16_t v) { std::memcpy(at, &v, 2); }
void Put32(uint8_t* at, int32_t v) { std::memcpy(at, &v, 4); }
int16_t Get16(const uint8_t* at)
{
    int16_t v;
    std::memcpy(&v, at, 2);
    return v;
}
int32_t Get32(const uint8_t* at)
{
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
// The pointer is good only until the block moves or changes size; callers take it again after
// resizing a handle.
uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

// The buffer must hold kPictureArrayRecordSize bytes. The result describes a plain picture: not
// approved (8), one column (10), one row (12), no array (14). Only the fields that differ from
// zero are written after the memset.
void FillDefaults(uint8_t* b)
{
    std::memset(b, 0, kPictureArrayRecordSize);
    Put32(b, int32_t(kPictureArrayType));
    Put32(b + 4, 1);
    Put16(b + 10, 1);
    Put16(b + 12, 1);
}

// Marks the resource changed and writes the file that holds it.
void WriteOut(Handle h)
{
    // A handle that cannot be marked as changed is not written, and the caller is not told.
    // Otherwise just the file the resource lives in is updated; the two indexes are filled because
    // the call wants them and are not used.
    if (PseudoChangedResource(h) != noErr)
        return;
    int16_t ref = -1, typeIndex = 0, entryIndex = 0;
    if (PseudoHomeResFile(h, &ref, &typeIndex, &entryIndex) == noErr)
        PseudoUpdateResFile(ref);
}

// Writes a length byte and then the text, without a closing zero. `out` needs 256 bytes; a name of
// 300 bytes is cut to its first 255, the most the length byte can hold.
void ToPascal(const std::string& text, uint8_t* out)
{
    out[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(out + 1, text.data(), out[0]);
}

std::string Lower(std::string s)
{
    // tolower is undefined for negative values, which accented characters give where char is
    // signed, hence the cast.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An empty file counts as read and gives no bytes, so the caller has to check the length, as
// ReadPictFile does.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The caller owns the handle. Null means no memory; a length of 0 gives an empty handle and skips
// the copy.
Handle HandleOf(const uint8_t* bytes, size_t length)
{
    Handle h = NewHandleChecked(int32_t(length));
    if (h != nullptr && length > 0)
        std::memcpy(*h, bytes, length);
    return h;
}

// Either the file's type or its extension is enough, and the extension is compared in lower case,
// so "LOGO.PCT" is accepted whatever its type.
bool IsPictFile(VFile& file, const std::string& path)
{
    if (file.GetType() == kPictureType)
        return true;
    const std::string extension = Lower(std::filesystem::path(path).extension().string());
    return extension == ".pict" || extension == ".pct";
}

// A 'PICT' file's data from offset 512, its size word and frame turned to host order.
Handle ReadPictFile(const std::vector<uint8_t>& bytes)
{
    // The smallest file accepted has 512 + 10 = 522 bytes, which guarantees that the ten header
    // bytes swapped below exist.
    if (int32_t(bytes.size()) < kPictFileHeader + kPictHeaderBytes)
        return nullptr;
    Handle h = HandleOf(bytes.data() + kPictFileHeader, bytes.size() - kPictFileHeader);
    if (h == nullptr)
        return nullptr;
    uint8_t* b = Bytes(h);
    // Files hold these five words high byte first: the bytes 1 and 44 become 1 * 256 + 44 = 300.
    // Both bytes are read before Put16 overwrites them. The data after the header stays as it was
    // read.
    for (int32_t at = 0; at < kPictHeaderBytes; at += 2)
        Put16(b + at, int16_t(uint16_t(b[at] << 8 | b[at + 1])));
    return h;
}

} // namespace

// ---- Records -------------------------------------------------------------------------

PictureArrayFields EnsurePictureArrayRecord(Handle record)
{
    PictureArrayFields fields;
    if (record == nullptr)
        return fields;
    // A record of another size is not interpreted: it is resized, reset to the defaults and
    // written out, so even reading the fields can change the file. A null record, or one that
    // cannot be resized, answers the fields as PictureArrayFields starts them.
    if (TbHandleGetSize(record) != kPictureArrayRecordSize) {
        if (SetHandleSizeChecked(record, kPictureArrayRecordSize) != noErr)
            return fields;
        FillDefaults(Bytes(record));
        WriteOut(record);
    }
    // Taken after the resize above, which may have moved the block.
    const uint8_t* b = Bytes(record);
    fields.approved = Get16(b + 8);
    fields.columns = Get16(b + 10);
    fields.rows = Get16(b + 12);
    fields.array = Get16(b + 14);
    return fields;
}

void StorePictureArrayFields(Handle record, const PictureArrayFields& fields)
{
    // Nothing is repaired here, so a record of the wrong size is left alone without notice.
    // Callers pass the record through EnsurePictureArrayRecord first, which also gives them the
    // current fields to change.
    if (record == nullptr || TbHandleGetSize(record) != kPictureArrayRecordSize)
        return;
    uint8_t* b = Bytes(record);
    // Flags keep their low byte only, the word's other byte being zero; columns and rows keep all
    // 16 bits.
    Put16(b + 8, int16_t(uint8_t(fields.approved)));
    Put16(b + 10, fields.columns);
    Put16(b + 12, fields.rows);
    Put16(b + 14, int16_t(uint8_t(fields.array)));
    WriteOut(record);
    PseudoSetResourcePurgeFlag(record);
}

// The parameters name rows before columns while the record stores columns (10) before rows (12);
// swapping two arguments compiles and turns a 4 by 2 grid into 2 by 4.
bool WritePictureArrayRecord(int16_t id, uint8_t approved, uint8_t array, int16_t rows, int16_t columns)
{
    // The new record is allocated before the old one is removed, so running out of memory here
    // leaves the old record in place.
    Handle h = NewHandleChecked(kPictureArrayRecordSize);
    if (h == nullptr)
        return false;
    uint8_t* b = Bytes(h);
    FillDefaults(b);
    Put16(b + 8, approved);
    Put16(b + 10, columns);
    Put16(b + 12, rows);
    Put16(b + 14, array);
    // A stale record under the id would shadow the new one.
    if (Handle old = PseudoGetResource(kPictureArrayType, id, true)) {
        PseudoRemoveResource(old);
        TbHandleDispose(old);
    }
    // Once added, the handle belongs to the resource file and must not be disposed of here; only
    // when adding fails is it still ours to free.
    if (PseudoAddResource(h, kPictureArrayType, id) != noErr) {
        TbHandleDispose(h);
        return false;
    }
    WriteOut(h);
    PseudoSetResourcePurgeFlag(h);
    return true;
}

// Preferences are kept per user, under the current user's number. On false `prefs` is untouched,
// so the caller's own defaults stay in force; an unknown version counts as no preferences.
bool ReadPictureLibPrefs(PictureLibPrefs* prefs)
{
    uint8_t b[kPictureLibPrefsSize] = {};
    if (ReadResourceData(kPictureLibPrefsType, gShellServices.CurrentUserNumber(), b, kPictureLibPrefsSize, true) !=
        noErr)
        return false;
    const OSType version = OSType(Get32(b));
    if (version != kPictureLibPrefsVersion1 && version != kPictureLibPrefsVersion2)
        return false;
    prefs->version = version;
    prefs->displayMode = Get16(b + 4);
    prefs->editorShown = Get16(b + 6);
    prefs->width = Get32(b + 8);
    prefs->height = Get32(b + 12);
    // Version 1 has no sort order; 0 makes SortedPictureIndexes sort by name.
    prefs->sortOrder = version == kPictureLibPrefsVersion2 ? Get32(b + 16) : 0;
    return true;
}

bool WritePictureLibPrefs(const PictureLibPrefs& prefs)
{
    uint8_t b[kPictureLibPrefsSize] = {};
    Put32(b, int32_t(prefs.version));
    Put16(b + 4, prefs.displayMode);
    Put16(b + 6, prefs.editorShown);
    Put32(b + 8, prefs.width);
    Put32(b + 12, prefs.height);
    // The record is written in the version the caller holds, so preferences read as version 1 go
    // back as version 1, with zeros where the sort order would be.
    if (prefs.version == kPictureLibPrefsVersion2)
        Put32(b + 16, prefs.sortOrder);
    return WriteResourceData(kPictureLibPrefsType, gShellServices.CurrentUserNumber(), b, kPictureLibPrefsSize,
                             true) == noErr;
}

// ---- Pictures ------------------------------------------------------------------------

Handle CreateBlankPicture(int16_t width, int16_t height)
{
    // A picture needs at least one pixel each way. Null also means the painter got no drawing
    // context; otherwise the caller receives a white picture as a new handle.
    if (width < 1 || height < 1)
        return nullptr;
    VOffscreenPainter painter(width, height, 32);
    if (painter.GetDC() == nullptr)
        return nullptr;
    painter.SetFillRGBColor(gdi::RGB(255, 255, 255));
    painter.SetFillPattern(6);
    painter.PaintRect(0, 0, width, height);
    return painter.MakePictHandle();
}

bool PictureFrameSize(Handle picture, int16_t* width, int16_t* height)
{
    // The header words must be in host order, so file data goes through ReadPictFile first. With
    // 10, 20, 42 and 68 at offsets 2, 4, 6 and 8 the height is 42 - 10 = 32 and the width 68 - 20
    // = 48. On false the outputs keep their values, which callers use as defaults.
    if (picture == nullptr || TbHandleGetSize(picture) < kPictHeaderBytes)
        return false;
    const uint8_t* b = Bytes(picture);
    *height = int16_t(Get16(b + 6) - Get16(b + 2));
    *width = int16_t(Get16(b + 8) - Get16(b + 4));
    return true;
}

// Whole units, rounded down: 2047 bytes give "1 KO" and 1000 give "0 KO". A negative size counts
// as 0.
std::string PictureSizeText(int32_t bytes) { return std::to_string(std::max(0, bytes) / 1024) + " KO"; }

// Answers exactly -1, 0 or 1, and SortedPictureIndexes relies on that by testing for 1. The
// language manager's comparison is used when there is one; without it the names are compared byte
// by byte in lower case.
int32_t ComparePicturesByName(const VResLib& library, int16_t a, int16_t b)
{
    const std::string na = library.GetItemName(a), nb = library.GetItemName(b);
    VStr<255> va, vb;
    va.FromCString(na.c_str(), kCharSetMac);
    vb.FromCString(nb.c_str(), kCharSetMac);
    if (IntlMgr() != nullptr) {
        const int32_t c = va.CompareWith(vb);
        return c > 0 ? 1 : (c < 0 ? -1 : 0);
    }
    const std::string la = Lower(na), lb = Lower(nb);
    return la > lb ? 1 : (la < lb ? -1 : 0);
}

int32_t ComparePicturesByNumber(const VResLib& library, int16_t a, int16_t b)
{
    const int16_t ia = library.GetItemId(a), ib = library.GetItemId(b);
    return ia == ib ? 0 : (ia < ib ? -1 : 1);
}

// Answers directory indexes in the order shown, not picture numbers. Pictures numbered 30, 10 and
// 20 at indexes 0, 1 and 2 give 1, 2, 0 when sorted by number. An order other than 1 sorts by
// name.
std::vector<int16_t> SortedPictureIndexes(const VResLib& library, int32_t order)
{
    std::vector<int16_t> indexes;
    for (int16_t i = 0; i < library.GetCount(); ++i)
        indexes.push_back(i);
    auto compare = order == 1 ? ComparePicturesByNumber : ComparePicturesByName;
    // `a` goes first when `b` compares as greater. Arguments swapped this way keep equal pictures
    // unordered, as the sort requires, and stability then leaves them in directory order.
    std::stable_sort(indexes.begin(), indexes.end(),
                     [&](int16_t a, int16_t b) { return compare(library, b, a) == 1; });
    return indexes;
}

VRect FitPictureInBox(int32_t pw, int32_t ph, const VRect& box)
{
    const int32_t bw = box.width, bh = box.height;
    int32_t w = pw, h = ph;
    // A picture smaller than the box both ways keeps its size, and the tests for zero protect the
    // divisions below. A 200 by 100 picture in a 50 by 50 box becomes 50 wide and 50 * 100 / 200 =
    // 25 high.
    if (pw > 0 && ph > 0 && !(pw < bw && ph < bh)) {
        if (ph < pw) {
            h = bh * ph / pw;
            w = bw;
        } else {
            w = bh * pw / ph;
            h = bh;
        }
        // A wide box over a tall picture keeps the picture inside.
        if (w > bw) {
            h = h * bw / w;
            w = bw;
        }
        if (h > bh) {
            w = w * bh / h;
            h = bh;
        }
    }
    // Centres the result; each half is rounded down. The 50 by 25 picture in a 50 by 50 box at 0,
    // 0 lands at x = 25 - 25 = 0 and y = 25 - 12 = 13.
    return VRect(box.x + bw / 2 - w / 2, box.y + bh / 2 - h / 2, w, h);
}

// On success the caller owns the handles in `pictures`; on failure the list is empty. False also
// covers a cancelled file dialog. `approved` tells which way the picture was read: true through
// QuickTime, false when the 'PICT' file was read directly.
bool ImportPictureFile(std::vector<Handle>* pictures, std::string* fileName, bool* approved, VFile* chosen)
{
    pictures->clear();
    // Owns the file the user picked, as `chosen` only points to it; it has to live to the end of
    // the function.
    std::unique_ptr<VFile> asked;
    if (chosen == nullptr) {
        if (gSystem == nullptr)
            return false;
        int16_t index = 0;
        // Without QuickTime only 'PICT' files can be read, so the dialog offers a filtered list;
        // with it no filter is passed.
        asked.reset(GetQuickTimeVersion() == 0
                        ? gSystem->AskOpenFileWithFilter(gApplicationResFile, kPictureFileTypesResource, &index, nullptr)
                        : gSystem->AskOpenFileWithFilter(nullptr, 0, &index, nullptr));
        chosen = asked.get();
        if (chosen == nullptr)
            return false;
    }
    const std::string path = chosen->GetNativePath();
    Handle picture = nullptr;
    if (GetQuickTimeVersion() == 0) {
        std::vector<uint8_t> bytes;
        if (!IsPictFile(*chosen, path) || !ReadWholeFile(path, bytes))
            return false;
        picture = ReadPictFile(bytes);
        *approved = false;
    } else {
        int32_t error = 0;
        // The overload taking a file and an error, not a call of this function to itself. The
        // error code is not passed on; a null picture is the sign of failure.
        picture = ::ImportPictureFile(*chosen, &error);
        *approved = true;
    }
    if (picture == nullptr)
        return false;
    pictures->push_back(picture);
    *fileName = std::filesystem::path(path).filename().string();
    return true;
}

// ---- The editor ------------------------------------------------------------------------

VPictureLibraryEditor::VPictureLibraryEditor()
    : fLibrary(std::make_unique<VResLib>(kPictureDirectoryType, kPictureDirectoryId, kPictureType))
{
    // Array records carry the same number as their picture, so the library handles them by the
    // picture's index, as LoadItemOfType does below.
    fLibrary->AddCompanionType(kPictureArrayType);
    // The two questions are callable members, so another answer can be set in place of the
    // dialogs. Both capture `this` and are valid only while the editor stays at its address. With
    // `existing` the dialog starts from `d` itself; otherwise `d` only proposes values, and those
    // left empty or below 1 keep the dialog's own. Unless the dialog ends with 1, `d` is
    // unchanged.
    askDescription = [this](PictureDescription& d, bool existing) {
        VDU_NewPicture dialog(this, existing ? &d : nullptr, fLibrary.get());
        if (!existing) {
            if (!d.name.empty())
                dialog.fName = d.name;
            if (d.id > 0)
                dialog.fId = d.id;
            dialog.fWidth = d.width > 0 ? d.width : dialog.fWidth;
            dialog.fHeight = d.height > 0 ? d.height : dialog.fHeight;
            // A picture array proposed (one from the clipboard) keeps its cells.
            if (d.array && d.columns > 0 && d.rows > 0) {
                dialog.fArray = 1;
                dialog.fColumns = d.columns;
                dialog.fRows = d.rows;
            }
        }
        if (dialog.DoModal() != 1)
            return false;
        d.name = dialog.fName;
        d.id = dialog.fId;
        d.width = dialog.fWidth;
        d.height = dialog.fHeight;
        d.array = dialog.fArray != 0;
        d.rows = dialog.fRows;
        d.columns = dialog.fColumns;
        return true;
    };
    // `column`, `row` and `frame` go together: all null when only the grid size is wanted, all
    // valid otherwise, since only `column` is tested.
    askGrid = [this](int16_t* columns, int16_t* rows, int16_t* column, int16_t* row, bool* frame) {
        VDU_WizardSetting dialog(this, *columns, *rows);
        if (dialog.DoModal() != 1)
            return false;
        *columns = dialog.fColumns;
        *rows = dialog.fRows;
        if (column != nullptr) {
            *column = dialog.fFrameColumn;
            *row = dialog.fFrameRow;
            *frame = dialog.fFrameChosen;
        }
        return true;
    };
}

// Drops open edits without storing them, so StoreEditedPicture has to come first where they
// matter. The canvas is called here too: one that goes away earlier must be detached with
// SetCanvas(nullptr).
VPictureLibraryEditor::~VPictureLibraryEditor() { DropPictData(); }

void VPictureLibraryEditor::SetCanvas(VIconEditorView* canvas)
{
    // The canvas is borrowed, not owned. It may be attached before or after a picture is loaded;
    // it receives the present data, null included.
    fCanvas = canvas;
    if (fCanvas != nullptr)
        fCanvas->SetPictData(fPictData.get());
}

void VPictureLibraryEditor::DropPictData()
{
    // The canvas holds a plain pointer to the data, so it has to let go before the data is freed.
    // fLoaded is not reset; LoadSelectedPicture therefore also checks fPictData before it takes a
    // picture as loaded.
    if (fCanvas != nullptr)
        fCanvas->SetPictData(nullptr);
    fPictData.reset();
}

// Name and number come from the library, size and grid from the loaded data, so the two match only
// while the selection is the loaded picture. With nothing loaded the size and grid keep their
// starting values.
void VPictureLibraryEditor::FillDescriptionFromSelection(PictureDescription* d) const
{
    *d = PictureDescription {};
    d->name = fLibrary->GetItemName(fSelected);
    d->id = fLibrary->GetItemId(fSelected);
    if (fPictData != nullptr) {
        d->width = fPictData->FullWidth();
        d->height = fPictData->FullHeight();
        d->array = fPictData->HasGrid();
        int16_t columns = 1, rows = 1;
        fPictData->GetGridSize(&columns, &rows, true);
        d->columns = columns;
        d->rows = rows;
    }
}

bool VPictureLibraryEditor::AddPictureToLibrary(const PictureDescription& d, Handle picture, bool approved)
{
    uint8_t name[256];
    ToPascal(d.name, name);
    const bool added = fLibrary->AddItem(name, d.id, picture);
    if (added) {
        WritePictureArrayRecord(d.id, approved ? 1 : 0, d.array ? 1 : 0, d.rows, d.columns);
        // The library appends, so the new picture is the last index. ListChanged follows the
        // change of selection so that whoever redraws the list sees the new one.
        fSelected = int16_t(fLibrary->GetCount() - 1);
        ListChanged();
    }
    // Runs after a failed add as well: callers may have closed the loaded picture beforehand, and
    // this brings the unchanged selection back.
    LoadSelectedPicture(false);
    return added;
}

bool VPictureLibraryEditor::AddNamedPicture(const std::string& name, int16_t id, Handle picture, bool approved)
{
    PictureDescription d;
    d.name = name;
    d.id = id;
    // AddPictureToLibrary does not read the size; the picture's own frame carries it.
    d.width = d.height = 0;
    return AddPictureToLibrary(d, picture, approved);
}

// Every failure to make the blank picture is reported as lack of memory, a width or height below 1
// included.
bool VPictureLibraryEditor::NewPictureFromDescription(const PictureDescription& d, bool approved)
{
    Handle blank = CreateBlankPicture(d.width, d.height);
    if (blank == nullptr) {
        SetLastError(kMemFull);
        return false;
    }
    const bool added = AddPictureToLibrary(d, blank, approved);
    // The method editors' lists of pictures follow.
    TheObjectsLists().PicturesChanged();
    return added;
}

// Draws the pictures side by side into one new picture, each in its own slot. The handles passed
// in stay the caller's to dispose of.
bool VPictureLibraryEditor::AssemblePictureStrip(const PictureDescription& d, const std::vector<Handle>& pictures,
                                                 bool approved)
{
    if (pictures.empty() || d.width < 1 || d.height < 1)
        return false;
    Handle strip = nullptr;
    {
        VOffscreenPainter painter(d.width, d.height, 32);
        if (painter.GetDC() != nullptr) {
            painter.SetFillRGBColor(gdi::RGB(255, 255, 255));
            painter.SetFillPattern(6);
            painter.PaintRect(0, 0, d.width, d.height);
            // Slots are of equal width: three pictures in a width of 96 start at 0, 32 and 64.
            // Pictures keep their own size and are not scaled to the slot.
            const int32_t step = d.width / int32_t(pictures.size());
            for (size_t i = 0; i < pictures.size(); ++i) {
                int16_t w = 0, h = 0;
                // A picture without a readable frame is left out, and its slot stays white.
                if (!PictureFrameSize(pictures[i], &w, &h))
                    continue;
                // The constructor is given a raw pointer into the block, which must not move
                // meanwhile.
                TbHandleLock(pictures[i]);
                VPicture picture(*pictures[i], TbHandleGetSize(pictures[i]), 1);
                TbHandleUnlock(pictures[i]);
                picture.SetPosition(int32_t(i) * step, 0);
                picture.SetSize(w, h);
                picture.displayMode = 5;
                painter.DrawPicture(picture, 1.0);
            }
            std::unique_ptr<VPictData> data(painter.MakePict());
            // The handle is detached because `data` is deleted at the end of this block while the
            // strip goes on to the library.
            strip = data ? data->DetachHandle() : nullptr;
        }
    }
    if (strip == nullptr) {
        SetLastError(kMemFull);
        return false;
    }
    return AddPictureToLibrary(d, strip, approved);
}

bool VPictureLibraryEditor::ImportFromFile(VFile* chosen)
{
    std::vector<Handle> pictures;
    std::string name;
    bool approved = false;
    if (!ImportPictureFile(&pictures, &name, &approved, chosen))
        return false;
    PictureDescription d;
    d.name = name;
    d.id = fLibrary->NextFreeId();
    PictureFrameSize(pictures[0], &d.width, &d.height);
    // Asked before anything is stored or closed, so cancelling leaves the library and the open
    // picture as they were; only the imported handles need disposing of.
    if (!askDescription(d, false)) {
        for (Handle h : pictures)
            TbHandleDispose(h);
        return false;
    }
    // Saves and closes the loaded picture while fLoaded still names it, before the selection moves
    // to the new one.
    StoreEditedPicture(-1, true);
    const bool added = AssemblePictureStrip(d, pictures, approved);
    // The library received the strip drawn from these handles, not the handles themselves, so they
    // are freed whether or not the add succeeded.
    for (Handle h : pictures)
        TbHandleDispose(h);
    return added;
}

bool VPictureLibraryEditor::NewFromClipboard(bool withArray)
{
    const int32_t size = GetScrapSize(kPictureType);
    if (size <= 0)
        return false;
    Handle picture = NewHandleChecked(size);
    if (picture == nullptr)
        return false;
    GetScrapData(picture, kPictureType);
    PictureDescription d;
    d.name = kFromClipboardName;
    d.id = fLibrary->NextFreeId();
    PictureFrameSize(picture, &d.width, &d.height);
    // The last field used is the 2-byte flag at offset 14, so at least 16 bytes are needed. A
    // shorter or absent record leaves the description without an array.
    if (withArray && GetScrapSize(kPictureArrayType) >= 16) {
        if (Handle record = NewHandleChecked(kPictureArrayRecordSize)) {
            GetScrapData(record, kPictureArrayType);
            if (TbHandleGetSize(record) >= 16) {
                const uint8_t* b = Bytes(record);
                // Either byte of the flag word counts, so a record with the flag in the other byte
                // order is still seen as an array.
                d.array = b[14] != 0 || b[15] != 0;
                d.rows = Get16(b + 12);
                d.columns = Get16(b + 10);
            }
            TbHandleDispose(record);
        }
    }
    if (!askDescription(d, false)) {
        TbHandleDispose(picture);
        return false;
    }
    StoreEditedPicture(-1, true);
    // Unlike in ImportFromFile, the handle itself goes to the library, so it is not disposed of
    // here.
    return AddPictureToLibrary(d, picture, false);
}

void VPictureLibraryEditor::CopyToClipboard(bool withArray) const
{
    // Takes the stored picture, not the canvas: edits still open are missing from the copy until
    // StoreEditedPicture has run. With no picture the clipboard keeps its contents.
    Handle picture = fLibrary->LoadItem(fSelected);
    if (picture == nullptr)
        return;
    const uint8_t state = TbHandleGetState(picture);
    TbHandleLock(picture);
    // Cleared once, ahead of both types, so that the picture and its array record lie on the
    // clipboard together.
    ClearScrap();
    PutScrapData(TbHandleGetSize(picture), kPictureType, *picture);
    TbHandleSetState(picture, state);
    if (withArray)
        if (Handle record = fLibrary->LoadItemOfType(fSelected, kPictureArrayType))
            PutScrapData(TbHandleGetSize(record), kPictureArrayType, *record);
}

// Writes the open edits into the library; with `close` the data is then dropped. -1 means the
// loaded picture, other values the selection. True also when there was nothing to store; false
// means the edits are still open and the picture must not be closed.
bool VPictureLibraryEditor::StoreEditedPicture(int16_t which, bool close)
{
    const int16_t index = which == -1 ? fLoaded : fSelected;
    if (index < 0 || fPictData == nullptr)
        return true;
    bool stored = true;
    // Data not open for editing has nothing to write, so only the closing below applies.
    if (fPictData->IsOpen()) {
        BusyCursor busy;
        // Taken back while the stored picture cannot grow: the edits stay open.
        fPictData->Close(true, true);
        IconEditorResult result = fPictData->TakeResult();
        if (result.pict != nullptr) {
            Handle picture = fLibrary->LoadItem(index);
            const int32_t size = TbHandleGetSize(result.pict);
            if (picture == nullptr || SetHandleSizeChecked(picture, size) != noErr) {
                stored = false;
            } else {
                // The bytes go into the existing resource handle, resized to fit, so the picture
                // keeps its number and place in the directory. The result handle is a separate
                // block and is freed on both paths.
                std::memcpy(*picture, *result.pict, size_t(size));
                WriteOut(picture);
            }
            TbHandleDispose(result.pict);
        }
        if (!stored) {
            SetLastError(kMemFull);
            RunSimpleAlert(kMemoryAlert);
            fPictData->OpenForEditing();
            return false;
        }
        Handle record = fLibrary->LoadItemOfType(index, kPictureArrayType);
        if (record != nullptr) {
            PictureArrayFields fields = EnsurePictureArrayRecord(record);
            // The next load passes this flag to VIconEditorPictData, so it must be stored along
            // with the rewritten picture. The grid is taken from the open data, where cells may
            // have been inserted or removed.
            fields.approved = 1;
            int16_t columns = 1, rows = 1;
            fPictData->GetGridSize(&columns, &rows, true);
            fields.columns = columns;
            fields.rows = rows;
            fields.array = fPictData->HasGrid() ? 1 : 0;
            StorePictureArrayFields(record, fields);
        } else {
            int16_t columns = 1, rows = 1;
            fPictData->GetGridSize(&columns, &rows, true);
            WritePictureArrayRecord(fLibrary->GetItemId(index), 1, fPictData->HasGrid() ? 1 : 0, rows, columns);
        }
        fLibrary->UnlockItem(index);
        PictureStored(index);
        PictureLoaded();
    }
    if (close)
        DropPictData();
    return stored;
}

void VPictureLibraryEditor::LoadSelectedPicture(bool force)
{
    // Already loaded, nothing to do. An index of -1 goes on, so that losing the selection empties
    // the canvas.
    if (fSelected == fLoaded && !force && fSelected >= 0 && fPictData != nullptr)
        return;
    // The previous picture's edits are stored while fLoaded still names it; moving fLoaded first
    // would write them into the newly selected picture.
    if (fLoaded >= 0)
        StoreEditedPicture(-1, false);
    fLoaded = fSelected;
    const bool readOnly = fLibrary->IsItemHidden(fSelected, true);
    Handle picture = fSelected >= 0 ? fLibrary->LoadItem(fSelected) : nullptr;
    DropPictData();
    // An empty selection and a picture that cannot be loaded end alike: no data, a size of "0 KO",
    // and still a PictureLoaded call so that the display follows.
    if (picture == nullptr) {
        fSizeText = PictureSizeText(0);
        PictureLoaded();
        return;
    }
    PictureArrayFields fields;
    Handle record = fLibrary->LoadItemOfType(fSelected, kPictureArrayType);
    if (record != nullptr)
        fields = EnsurePictureArrayRecord(record);
    else {
        // A picture without an array record gets one now, 1 by 1 and not an array, so that later
        // commands find a record to change.
        WritePictureArrayRecord(fLibrary->GetItemId(fSelected), 0, 0, 1, 1);
        fields = PictureArrayFields { 0, 0, 0, 0 };
    }
    const uint8_t state = TbHandleGetState(picture);
    // Locked while the constructor reads through the raw pointer; the former state is put back
    // rather than simply unlocked, in case the block was locked before.
    TbHandleLock(picture);
    fPictData = std::make_unique<VIconEditorPictData>(*picture, TbHandleGetSize(picture), 1, fields.approved != 0);
    TbHandleSetState(picture, state);
    fPictData->SetReadOnly(kIconKindPict, readOnly);
    fPictData->SetGrid(fields.array != 0, fields.columns, fields.rows);
    if (fCanvas != nullptr)
        fCanvas->SetPictData(fPictData.get());
    fSizeText = PictureSizeText(TbHandleGetSize(picture));
    PictureLoaded();
}

void VPictureLibraryEditor::DeleteSelected(bool nextFirst)
{
    if (fSelected < 0 || fSelected >= fLibrary->GetCount())
        return;
    // The order is taken before the deletion, since the neighbour to select next is the one the
    // user sees beside the picture, not the next directory index.
    const std::vector<int16_t> order = SortedPictureIndexes(*fLibrary, fSortOrder);
    const auto at = std::find(order.begin(), order.end(), fSelected);
    // The line above, or with `nextFirst` the line below when there is one; -1 when neither
    // applies.
    int16_t above = at != order.begin() && at != order.end() ? *(at - 1) : -1;
    if (nextFirst && at != order.end() && at + 1 != order.end())
        above = *(at + 1);
    const int16_t deleted = fSelected;
    // The edits of a deleted picture are dropped, not stored. fLoaded is reset so that
    // LoadSelectedPicture does not store into an index that now belongs to another picture.
    DropPictData();
    fLoaded = -1;
    fLibrary->DeleteItem(deleted);
    // Indexes above the deleted one moved down by one.
    int16_t next = above < 0 ? 0 : (above > deleted ? int16_t(above - 1) : above);
    // The top line was deleted without a neighbour chosen, so the new first line is selected; its
    // index is only known from a fresh sort.
    if (above < 0 && fLibrary->GetCount() > 0)
        next = SortedPictureIndexes(*fLibrary, fSortOrder).front();
    fSelected = fLibrary->GetCount() > 0 ? next : -1;
    ListChanged();
    LoadSelectedPicture(true);
    TheObjectsLists().PicturesChanged();
}

bool VPictureLibraryEditor::ShowProperties()
{
    if (fSelected < 0)
        return false;
    PictureDescription old;
    FillDescriptionFromSelection(&old);
    // `old` is kept to compare with, so that only what the user changed is applied to the picture.
    PictureDescription d = old;
    if (!askDescription(d, true))
        return false;
    Handle record = fLibrary->LoadItemOfType(fSelected, kPictureArrayType);
    if (record == nullptr)
        return true;
    // Read before being changed so that the approved flag survives; the dialog does not supply it.
    PictureArrayFields fields = EnsurePictureArrayRecord(record);
    fields.array = d.array ? 1 : 0;
    fields.columns = d.columns;
    fields.rows = d.rows;
    StorePictureArrayFields(record, fields);
    if (d.name != old.name) {
        uint8_t name[256];
        ToPascal(d.name, name);
        fLibrary->SetItemName(name, fSelected);
    }
    if (fPictData != nullptr) {
        if (d.array != old.array)
            fPictData->SetGrid(d.array, -1, -1);
        // Name and grid are stored at once, but a new size is applied only to the open edits and
        // reaches the library with StoreEditedPicture.
        const bool resize = d.width != old.width || d.height != old.height;
        if (d.array) {
            if (d.rows != old.rows || d.columns != old.columns)
                fPictData->SetGrid(true, d.columns, d.rows);
            // The size in the dialog is that of the whole picture, so each cell gets its share: 96
            // by 64 with 3 columns and 2 rows makes cells of 32 by 32. The tests for zero come
            // before those divisions.
            if (resize && fCanvas != nullptr && fCanvas->BeginEditing() != 0 && d.columns > 0 && d.rows > 0) {
                fPictData->ApplyGrid(1);
                fPictData->Resize(int16_t(d.width / d.columns), int16_t(d.height / d.rows), kResizeCellsCentred);
                fPictData->ApplyGrid(0);
            }
        } else if (resize && fCanvas != nullptr && fCanvas->BeginEditing() != 0) {
            fPictData->Resize(d.width, d.height, 1);
        }
        if (fCanvas != nullptr)
            fCanvas->UpdatePictureSize();
    }
    if (d.name != old.name)
        ListChanged();
    return true;
}

// ---- Picture arrays ---------------------------------------------------------------------

void VPictureLibraryEditor::RememberGrid()
{
    // Keeps the grid and the current cell so that SwitchArrayEditing can return to the same place.
    if (fPictData != nullptr) {
        fPictData->GetGridSize(&fGridColumns, &fGridRows, true);
        fPictData->GetCurrentCell(&fCellColumn, &fCellRow);
    }
}

// Ends array editing without touching the picture data, unlike SwitchArrayEditing(false). The
// remembered grid is forgotten, -1 making the next switch start from the array record.
void VPictureLibraryEditor::LeaveArrayEditing()
{
    if (fCanvas != nullptr)
        fCanvas->StopPlaying();
    fArrayEditing = false;
    fGridColumns = fGridRows = fCellColumn = fCellRow = -1;
}

void VPictureLibraryEditor::SwitchArrayEditing(bool on)
{
    if (fPictData == nullptr || fCanvas == nullptr)
        return;
    if (on && !fArrayEditing && fCanvas->BeginEditing() != 0) {
        int16_t columns = 0, rows = 0, column = 0, row = 0;
        Handle record = fLibrary->LoadItemOfType(fSelected, kPictureArrayType);
        // The grid comes from the first source that has one: the remembered grid, the stored
        // record, then the user, who is offered 3 by 3. A remembered cell of -1 becomes the first
        // cell.
        if (fGridColumns > 0 && fGridRows > 0) {
            columns = fGridColumns;
            rows = fGridRows;
            column = std::max<int16_t>(fCellColumn, 0);
            row = std::max<int16_t>(fCellRow, 0);
        } else if (record != nullptr) {
            PictureArrayFields fields = EnsurePictureArrayRecord(record);
            columns = fields.columns;
            rows = fields.rows;
            if (columns == 0 || rows == 0) {
                columns = rows = 3;
                if (askGrid(&columns, &rows, nullptr, nullptr, nullptr)) {
                    fields.columns = columns;
                    fields.rows = rows;
                    StorePictureArrayFields(record, fields);
                } else {
                    // Cancelling gives a 0 by 0 grid, which the test further down turns into not
                    // entering array editing at all.
                    columns = rows = 0;
                }
            }
        } else {
            columns = rows = 3;
            if (askGrid(&columns, &rows, nullptr, nullptr, nullptr))
                WritePictureArrayRecord(fLibrary->GetItemId(fSelected), 0, 1, rows, columns);
            else
                columns = rows = 0;
        }
        if (columns >= 1 && rows >= 1) {
            fPictData->SetGrid(true, columns, rows);
            fPictData->ApplyGrid(1);
            fPictData->SelectCell(column, row, false);
            fArrayEditing = true;
        }
    } else if (!on && fArrayEditing) {
        fCanvas->StopPlaying();
        if (fCanvas->BeginEditing() != 0) {
            // Remembered while the grid is still applied; the next line ends the work on single
            // cells.
            RememberGrid();
            fPictData->ApplyGrid(0);
        }
        // The mode ends even when editing could not begin; only the remembering and ApplyGrid are
        // skipped then.
        fArrayEditing = false;
    }
    fCanvas->UpdatePictureSize();
}

void VPictureLibraryEditor::InsertOrRemoveCells(bool insert)
{
    if (fPictData == nullptr || fCanvas == nullptr || !fPictData->HasGrid() || fCanvas->BeginEditing() == 0)
        return;
    int16_t columns = 1, rows = 1;
    fPictData->GetGridSize(&columns, &rows, true);
    VDU_InsertWiz dialog(this, columns, rows, insert);
    // The dialog opens on the current cell.
    fPictData->GetCurrentCell(&dialog.fColumn, &dialog.fRow);
    if (dialog.DoModal() != 1)
        return;
    // Cells can be changed outside array editing too; the grid is then applied just for this
    // operation and taken back below.
    if (!fArrayEditing)
        fPictData->ApplyGrid(1);
    bool done = false;
    const int16_t count = dialog.fCount;
    switch (dialog.fSubject) {
    case VDU_InsertWiz::kCells: {
        // Cells are counted row by row: with 4 columns, row 2 and column 1 give 2 * 4 + 1 = 9.
        // `columns` is the count before the change.
        const int16_t index = int16_t(dialog.fRow * columns + dialog.fColumn);
        done = insert ? fPictData->InsertCells(index, count, dialog.fBlank,
                            int16_t(dialog.fSourceRow * columns + dialog.fSourceColumn))
                      : fPictData->RemoveCells(index, count);
        break;
    }
    case VDU_InsertWiz::kColumns:
        if (insert)
            done = fPictData->InsertColumns(dialog.fColumn, count, dialog.fBlank, dialog.fSourceColumn);
        else if (count >= columns || dialog.fColumn > columns)
            VSystem::Beep();
        else
            done = fPictData->RemoveColumns(dialog.fColumn, count);
        break;
    default:
        if (insert)
            done = fPictData->InsertRows(dialog.fRow, count, dialog.fBlank, dialog.fSourceRow);
        else if (count >= rows || dialog.fRow > rows)
            VSystem::Beep();
        else
            done = fPictData->RemoveRows(dialog.fRow, count);
        break;
    }
    if (!fArrayEditing)
        fPictData->ApplyGrid(0);
    if (done) {
        fCanvas->UpdatePictureSize();
        RememberGrid();
    }
}

void VPictureLibraryEditor::GridSettings()
{
    // Works only during array editing, as the grid is applied again at once and stays applied.
    if (fPictData == nullptr || !fArrayEditing)
        return;
    int16_t columns = 1, rows = 1, column = 0, row = 0;
    bool frame = false;
    fPictData->GetGridSize(&columns, &rows, true);
    if (!askGrid(&columns, &rows, &column, &row, &frame) || columns < 1 || rows < 1)
        return;
    // The record is written straight away, while the picture is stored later with its edits. A
    // picture without a record just gets the new grid on the canvas.
    if (Handle record = fLibrary->LoadItemOfType(fSelected, kPictureArrayType)) {
        PictureArrayFields fields = EnsurePictureArrayRecord(record);
        fields.columns = columns;
        fields.rows = rows;
        StorePictureArrayFields(record, fields);
    }
    fPictData->SetGrid(true, columns, rows);
    fPictData->ApplyGrid(1);
    // Without a frame chosen in the dialog, editing starts at the first cell.
    fPictData->SelectCell(frame ? column : 0, frame ? row : 0, false);
    if (fCanvas != nullptr)
        fCanvas->UpdatePictureSize();
    RememberGrid();
}

void VPictureLibraryEditor::MoveCell(int32_t command)
{
    if (fPictData == nullptr)
        return;
    // Other command numbers pass without effect, so the caller need not filter them.
    switch (command) {
    case 915: fPictData->PreviousColumn(); break;
    case 916: fPictData->NextColumn(); break;
    case 917: fPictData->PreviousRow(); break;
    case 918: fPictData->NextRow(); break;
    default: break;
    }
}
