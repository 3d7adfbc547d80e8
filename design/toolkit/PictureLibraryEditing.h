// What the picture library's two editors (the toolbox page and the library dialog)
// share: the picture-array record 'PIWZ' kept beside each picture, the per-user
// preference 'plpr', blank and imported pictures, the sort, thumbnails' fitting, and
// the editor state that loads the selected picture into the icon editor and stores
// its edits back.
//
// 'PIWZ' (20 bytes, same id as its picture): signature 'PIWZ', version 1 (32-bit),
// edit-approved (16), columns (16), rows (16), array flag (16), 4 reserved bytes.
// 'plpr' (20 bytes, id the user's number, in the structure): version '0001' or
// '0002', display mode (16), editor shown (16), width and height with the editor
// shown (32 each, 0 none), sort order (32, '0002' only: 0 name, 1 number).
#pragma once

#include "design/toolkit/IconEditorDialogs.h"
#include "design/toolkit/IconEditorData.h"
#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VFile;
class VIconEditorView;
class VResLib;

// The record the editors exchange with the new-picture dialog.
using PictureDescription = PictureRecord;

inline constexpr int32_t kPictureArrayRecordSize = 20;
inline constexpr ResType kPictureLibPrefsType = 0x706C7072; // 'plpr'
inline constexpr int32_t kPictureLibPrefsSize = 20;
inline constexpr OSType kPictureLibPrefsVersion1 = 0x30303031; // '0001'
inline constexpr OSType kPictureLibPrefsVersion2 = 0x30303032; // '0002'
// The name a picture taken from the clipboard is proposed under.
inline constexpr const char* kFromClipboardName = "From ClipBoard";
// The open dialog's file types.
inline constexpr int16_t kPictureFileTypesResource = 550;

struct PictureArrayFields {
    int16_t approved = 0;
    int16_t columns = 1;
    int16_t rows = 1;
    int16_t array = 0;
};

// A handle of another size than 20 bytes is reset to the defaults (not approved, one
// cell, no array) and written; then its fields.
PictureArrayFields EnsurePictureArrayRecord(Handle record);
// A new record for the picture, stored and written; false when it cannot be made.
bool WritePictureArrayRecord(int16_t id, uint8_t approved, uint8_t array, int16_t rows, int16_t columns);
// Rewrites the fields of a loaded record (after EnsurePictureArrayRecord).
void StorePictureArrayFields(Handle record, const PictureArrayFields& fields);

struct PictureLibPrefs {
    OSType version = 0;
    int16_t displayMode = 0;
    int16_t editorShown = 1;
    int32_t width = 0, height = 0;
    int32_t sortOrder = 0;
};
// The current user's preference; false (and `prefs` untouched) when there is none of
// the right size and version.
bool ReadPictureLibPrefs(PictureLibPrefs* prefs);
// Version '0001' leaves the sort order unwritten (zero).
bool WritePictureLibPrefs(const PictureLibPrefs& prefs);

// A white picture of the size; null without memory or for a size below 1.
Handle CreateBlankPicture(int16_t width, int16_t height);
// The picture's frame from its header (host order): width and height.
bool PictureFrameSize(Handle picture, int16_t* width, int16_t* height);
// "<size / 1024> KO".
std::string PictureSizeText(int32_t bytes);

// Of two directory entries: 1 when the first goes after the second, else 0 or -1.
int32_t ComparePicturesByName(const VResLib& library, int16_t a, int16_t b);
int32_t ComparePicturesByNumber(const VResLib& library, int16_t a, int16_t b);
// The directory indexes in the order (0 by name, 1 by number); equal ones keep their
// order.
std::vector<int16_t> SortedPictureIndexes(const VResLib& library, int32_t order);

// The picture's size scaled into the box and centred there; a picture smaller than
// the box both ways keeps its size. Never larger than the box.
VRect FitPictureInBox(int32_t pictureWidth, int32_t pictureHeight, const VRect& box);

// A picture file into a 'PICT' handle. With the picture library running, any image
// it reads (approved: 1); without it only a 'PICT' file of at least 512 + 10 bytes,
// read from offset 512 (approved: 0). `chosen` null asks the user for the file.
// `pictures` gets the one handle (the caller's), `fileName` the file's name.
bool ImportPictureFile(std::vector<Handle>* pictures, std::string* fileName, bool* approved, VFile* chosen = nullptr);

// One editor of the library: its directory, the selected and the loaded entry, the
// picture data shown in its icon editor area and that area's canvas.
class VPictureLibraryEditor : public VObject {
public:
    VPictureLibraryEditor();
    ~VPictureLibraryEditor() override;
    VPictureLibraryEditor(const VPictureLibraryEditor&) = delete;
    VPictureLibraryEditor& operator=(const VPictureLibraryEditor&) = delete;

    VResLib& Library() { return *fLibrary; }
    int16_t Selected() const { return fSelected; }
    void SetSelected(int16_t index) { fSelected = index; }
    int16_t Loaded() const { return fLoaded; }
    // The next load reads the selection again (after the edits were dropped).
    void ForgetLoaded() { fLoaded = -1; }
    // The loaded picture moved in the directory (another writer changed it).
    void MoveLoaded(int16_t index) { fLoaded = index; }
    VIconEditorPictData* PictData() const { return fPictData.get(); }
    // The canvas the picture data is shown on (not owned; may be null).
    void SetCanvas(VIconEditorView* canvas);
    VIconEditorView* Canvas() const { return fCanvas; }
    const std::string& SizeText() const { return fSizeText; }
    int32_t SortOrder() const { return fSortOrder; }
    void SetSortOrder(int32_t order) { fSortOrder = order; }

    // The new-picture dialog; the default runs it modally. False: cancelled.
    std::function<bool(PictureDescription&, bool existing)> askDescription;

    void FillDescriptionFromSelection(PictureDescription* description) const;
    // Adds the picture (the library's from then on, disposed on failure) with its
    // 'PIWZ', selects it and loads it.
    bool AddPictureToLibrary(const PictureDescription& description, Handle picture, bool approved);
    bool AddNamedPicture(const std::string& name, int16_t id, Handle picture, bool approved);
    bool NewPictureFromDescription(const PictureDescription& description, bool approved);
    // The pictures side by side in one picture of the description's size, added.
    bool AssemblePictureStrip(const PictureDescription& description, const std::vector<Handle>& pictures,
                              bool approved);
    // A file imported, the dialog asked, the current picture stored, the strip added.
    bool ImportFromFile(VFile* chosen = nullptr);
    // The clipboard's 'PICT' (with the array settings of a 'PIWZ' beside it when
    // `withArray`) through the dialog; false when there is none or it is cancelled.
    bool NewFromClipboard(bool withArray);
    void CopyToClipboard(bool withArray) const;
    // -1 the picture loaded, else the selected one. False when the stored picture
    // could not take the edits: the old one stays, the editor keeps its changes.
    bool StoreEditedPicture(int16_t which, bool close);
    void LoadSelectedPicture(bool force);
    // Deletes the selected picture; the one above it (or the first) is selected, or
    // with `nextFirst` the one below it (or the one above).
    void DeleteSelected(bool nextFirst = false);
    // Properties: the dialog with the selection's values, then the changes applied.
    bool ShowProperties();

    // Picture-array editing of the loaded picture: on, its grid is the one last used
    // on it, else its 'PIWZ' one (3 x 3 proposed when it has none); a grid below one
    // cell leaves it off. Off, the grid and the current cell are remembered.
    bool ArrayEditing() const { return fArrayEditing; }
    void SwitchArrayEditing(bool on);
    // Another picture loaded: array editing off and its grid forgotten.
    void LeaveArrayEditing();
    // Cells, columns or rows inserted or removed through the dialog; removing as many
    // columns or rows as the grid has, or past it, beeps and changes nothing.
    void InsertOrRemoveCells(bool insert);
    // The grid's columns and rows (and the cell to show) asked again while editing
    // the array, kept in its 'PIWZ'.
    void GridSettings();
    // 915 to 918: the current cell moves left, right, up or down.
    void MoveCell(int32_t command);
    // The grid and cell dialog; the default runs it modally. False: cancelled.
    std::function<bool(int16_t* columns, int16_t* rows, int16_t* column, int16_t* row, bool* frame)> askGrid;

protected:
    // After the list changed: the editor's own items follow.
    virtual void ListChanged() { }
    // The selection changed its loaded picture.
    virtual void PictureLoaded() { }
    // The edits of the picture at the index were stored into the library.
    virtual void PictureStored(int16_t) { }

private:
    void DropPictData();
    void RememberGrid();

    std::unique_ptr<VResLib> fLibrary;
    std::unique_ptr<VIconEditorPictData> fPictData;
    VIconEditorView* fCanvas = nullptr;
    int16_t fSelected = -1;
    int16_t fLoaded = -1;
    int32_t fSortOrder = 0;
    bool fArrayEditing = false;
    // The grid and its current cell while array editing is off (-1 none).
    int16_t fGridColumns = -1, fGridRows = -1, fCellColumn = -1, fCellRow = -1;
    std::string fSizeText;
};
