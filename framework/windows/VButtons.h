// The framework's buttons: controls whose value is a long held by their command.
// VPushButton (momentary, auto-repeating, toggling, or one of a group whose leader
// command holds the id of the button that is on), VCheckBox and VRadioButton (with an
// optional mixed state). Each tracks the mouse itself while the button is held, shows
// the pushed state through its command's value and notifies its parent with the
// command id when the user's action is complete. Buttons take no keys themselves.
//
// Descriptions (big-endian): 'XBUT' a push button: 0 command id (4), 4 x, 8 y,
// 12 minimum width, 16 minimum height (4 each), 20 the title (32, a resource text
// reference), 52 picture id (2), 56 flags (bit 7 auto-repeat, 6 toggle, 5 default,
// 4 picture placed, 3 the picture id names an 'XIC#', else a 'cicn'). 'XIC#' the four
// 'cicn' ids (2 each, 0 none) of the main, pushed, mixed and disabled pictures. 'XCHK' a check box or radio
// button: 0 command id, 4 x, 8 y, 12 width, 16 height, 20 the title, 54 flags (bit 7
// three-state). A title reference ":n,i" is item i of 'STR#' n, ":n" the 'STR ' n,
// anything else the text itself.
#pragma once

#include "framework/windows/VControl.h"

#include <cstdint>
#include <vector>

class VIcon;
class VMenu;
class VPainter;
class VResourceFile;

class VPushButton : public VControl {
public:
    explicit VPushButton(VFrame* parent);
    // Takes the picture (owned; null for none).
    VPushButton(VFrame* parent, VPainter* painter, VIcon* picture, const VString* title, int32_t commandId);
    VPushButton(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId);
    ~VPushButton() override;

    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    void MouseEntered(const VPoint& point) override;
    void MouseLeft() override;
    int32_t GetCursorAt(const VPoint&) const override { return 0; }
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override;
    void EnsureValue() override;

    // Each answers what the matching MouseDown step reports.
    virtual bool TrackMomentary(VClic& click);
    virtual bool TrackGroup(VClic& click);
    virtual bool TrackToggle(VClic& click);

    void SetDefault(bool on);
    bool IsDefault() const { return fDefault; }
    void SetAutoRepeat(bool on) { fAutoRepeat = on; }
    bool IsAutoRepeat() const { return fAutoRepeat; }
    void SetToggle(bool on) { fToggle = on; }
    bool IsToggle() const { return fToggle; }
    void SetHotTracking(bool on) { fHotTracking = on; }
    bool IsHot() const { return fHot; }
    // Joins the group of the leader command with that id (0 leaves the group).
    void SetGroupCommand(int32_t groupId);
    // Found by id each time: the leader may go before the button.
    VCommand* GetGroupCommand() { return fGroupId != 0 ? FindCommand(fGroupId) : nullptr; }
    void SetPreviousInGroup(VPushButton* button) { fPrevious = button; }
    void SetNextInGroup(VPushButton* button) { fNext = button; }
    VPushButton* GetPreviousInGroup() const { return fPrevious; }
    VPushButton* GetNextInGroup() const { return fNext; }
    // The state the look draws now (Draw's choice).
    int32_t CurrentState() const;

    VIcon* GetPicture() const { return fPicture; }
    VIcon* GetPushedPicture() const { return fPushedPicture; }
    VIcon* GetMixedPicture() const { return fMixedPicture; }
    VIcon* GetDisabledPicture() const { return fDisabledPicture; }
    bool OwnsPictures() const { return fOwnsPictures; }
    bool IsPicturePlaced() const { return fPicturePlaced; }
    void SetPicturePlaced(bool on) { fPicturePlaced = on; }
    // Owned; a picture given before is deleted when owned.
    void SetPictures(VIcon* main, VIcon* pushed, VIcon* mixed, VIcon* disabled);

private:
    void DeletePictures();
    void DrawPicture(VPainter& painter, int32_t state);
    void LeaveGroup();
    void SetValueQuietly(int32_t value);
    void DrawNow();

    int32_t fGroupId = 0;
    VPushButton* fPrevious = nullptr;
    VPushButton* fNext = nullptr;
    bool fDefault = false;
    bool fAutoRepeat = false;
    bool fToggle = false;
    bool fPicturePlaced = false;
    bool fHot = false;
    bool fHeldOn = false;
    bool fHotTracking = false;
    VIcon* fPicture = nullptr;
    VIcon* fPushedPicture = nullptr;
    VIcon* fMixedPicture = nullptr;
    VIcon* fDisabledPicture = nullptr;
    bool fOwnsPictures = true;
    bool fClone = false;
};

class VCheckRadioButton : public VControl {
public:
    VCheckRadioButton(VFrame* parent, int32_t element);
    VCheckRadioButton(VFrame* parent, int32_t element, VPainter* painter, VResourceFile* file, int16_t resourceId,
        int32_t commandId);
    ~VCheckRadioButton() override = default;

    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override;

    virtual bool StaysOnWhenClicked() const { return false; }
    void SetThreeState(bool on) { fThreeState = on; }
    bool IsThreeState() const { return fThreeState; }
    int32_t GetElement() const { return fElement; }
    int32_t CurrentState() const;

private:
    void DrawState(int32_t state);

    bool fThreeState = false;
    int32_t fElement;
};

class VRadioButton : public VCheckRadioButton {
public:
    explicit VRadioButton(VFrame* parent) : VCheckRadioButton(parent, 12) { }
    VRadioButton(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId)
        : VCheckRadioButton(parent, 12, painter, file, resourceId, commandId) { }
    bool StaysOnWhenClicked() const override { return true; }
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
};

class VCheckBox : public VCheckRadioButton {
public:
    explicit VCheckBox(VFrame* parent) : VCheckRadioButton(parent, 13) { }
    VCheckBox(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId)
        : VCheckRadioButton(parent, 13, painter, file, resourceId, commandId) { }
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
};

// A button that pops up a menu below it (or at its right edge): 'XMBU' is 0 command id
// (4), 20 the title (32, a resource text reference), 56 the menu's kind (OSType: 'HCOL'
// colours, 'HPAT' patterns, 'FNTT' and 'FONT' the second and first font-name lists,
// 'TEXT' the items of a 'STR#' list), 60 that list's id (2).
// While the menu is open the command's value is -100.
class VMenuButton : public VControl {
public:
    VMenuButton(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId);
    ~VMenuButton() override;

    OSType GetKind() const override { return "XMBU"_os; }
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    void SetLook(int16_t look) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override;

    // Sides 0, 1 and 3 take the parent's width less 8 (at least the natural width).
    void SetPopUpSide(uint8_t side);
    uint8_t GetPopUpSide() const { return fSide; }
    VMenu* GetMenu() const { return fMenu; }
    int16_t GetNaturalWidth() const { return fNaturalWidth; }
    int32_t CurrentState() const;
    // Where the menu pops up, in screen coordinates.
    void GetPopUpPoint(int32_t* x, int32_t* y) const;

private:
    explicit VMenuButton(VFrame* parent);

    VMenu* fMenu = nullptr;
    int16_t fNaturalWidth = 0;
    bool fOwnsMenu = true;
    uint8_t fSide = 255;
};

// A title reference of a description (a Pascal string): see the header.
void ReadResourceTextReference(VResourceFile* file, const uint8_t* reference, VString& text);
// The text the 32-byte title reference at `at` of a description names; a length byte
// past 31 is taken as 31.
void ReadDescriptionText(VResourceFile* file, const std::vector<uint8_t>& d, size_t at, VString& text);
