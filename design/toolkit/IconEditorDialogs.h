// The icon editor's and the picture library's small dialogs, each on a form of the
// program's resources run modally by its caller: a picture's properties
// ("ice_NewPicture"), the cells of a picture array ("ice_WizardSetting"), inserting or
// removing cells, columns or rows ("ice_Insert", "ice_Remove"), resizing a picture
// ("ice_ResizePict") and the text tool's text and style ("ice_EnterTexte").
// Each sets its variables when it opens and reads them back once it was accepted; a
// cancelled dialog changes nothing.
#pragma once

#include "framework/windows/VDial7Q.h"

#include <cstdint>
#include <string>

class SingleStyleText;
class VResLib;

// The icon editor's texts: item 2 asks before a picture is first edited, item 3 tells
// that a picture number is taken (its "^" the number), item 9 a new picture's name.
inline constexpr int16_t kIconEditorStrings = 557;
// The text tool's sizes: items 1 to 7 are 9, 10, 12, 14, 18, 24 and 36 points.
inline constexpr int16_t kIconEditorFontSizeMenu = 860;
// Previews: the whole array or one frame; inserting and removing cells, columns, rows.
inline constexpr int16_t kPreviewFullArray = 553, kPreviewOneFrame = 554;
inline constexpr int16_t kPreviewInsertColumns = 555, kPreviewInsertCells = 556, kPreviewInsertRows = 557;
inline constexpr int16_t kPreviewRemoveColumns = 558, kPreviewRemoveCells = 559, kPreviewRemoveRows = 560;

// What the picture library knows of a stored picture.
struct PictureRecord {
    std::string name;
    int16_t id = 0;
    int16_t width = 0, height = 0;
    bool array = false;
    int16_t rows = 1, columns = 1;
};

class VDU_NewPicture : public VDial7Q {
public:
    // With a record: the properties of that picture; without: a new picture.
    VDU_NewPicture(VObject* owner, const PictureRecord* existing, VResLib* library);

    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnAccept() override;
    void OnAccepted() override;

    std::string fName;
    bool fExisting = false;
    VResLib* fLibrary = nullptr;
    int16_t fId = 0;
    int16_t fWidth = 100, fHeight = 100;
    uint8_t fArray = 0;
    int16_t fRows = 1, fColumns = 1;
    uint8_t fReadOnly = 0;

private:
    void ShowSizes();
};

class VDU_WizardSetting : public VDial7Q {
public:
    VDU_WizardSetting(VObject* owner, int16_t columns, int16_t rows);
    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnAccepted() override;

    int16_t fColumnsGiven, fRowsGiven;
    int16_t fColumns = 0, fRows = 0, fFrameColumn = 0, fFrameRow = 0;
    bool fFrameChosen = false;
};

class VDU_InsertWiz : public VDial7Q {
public:
    enum Subject : int16_t { kCells = 0, kColumns = 1, kRows = 2 };
    VDU_InsertWiz(VObject* owner, int16_t columns, int16_t rows, bool insert);
    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnAccept() override;

    int16_t fLimitColumns, fLimitRows;
    int16_t fColumn = 0, fRow = 0;
    int16_t fSubject = kRows;
    int16_t fOperation; // 1 insert, 2 remove
    int16_t fCount = 1;
    bool fBlank = true;
    int16_t fSourceColumn = 0, fSourceRow = 0;

private:
    bool Inserting() const { return fOperation == 1; }
    void FollowSubject();
    void ShowPreview();
};

class VDU_ResizePict : public VDial7Q {
public:
    VDU_ResizePict(VObject* owner, int16_t width, int16_t height);
    void OnPreOpen() override;
    void OnOpen() override;
    void OnAccepted() override;

    int16_t fOldWidth, fOldHeight, fWidth, fHeight;
    bool fScale = true;
    bool fChanged = false;
};

class VDU_EnterText : public VDial7Q {
public:
    VDU_EnterText(VObject* owner, SingleStyleText* text);
    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnAccepted() override;

    SingleStyleText* fText;
    int16_t fSize = 12;
};

// The "vFontSize" item of a size: 1 to 7 for the listed sizes, 8 for any other.
int16_t FontSizeItem(int16_t size);
