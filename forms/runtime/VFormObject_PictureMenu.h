// Picture pop-up menus (active objects of subtype 17) and picture buttons (subtype 27):
// one picture cut into a grid of cells. The menu pops the grid up and the chosen cell
// becomes the value; the button shows one cell and steps to the next on each click and,
// when asked, by itself as time passes or while the mouse is over it.
//
// The title holds the parameters, separated by item 1 of string list 104: columns, rows,
// the picture (":n" the 'PICT' and 'MASK' resources n of the open resource files, "?n"
// those of the structure, else the name of a variable holding a picture; a name led by
// item 39 of list 104 is looked up without it), then for a menu two options and its
// flags, for a button its flags and the ticks between automatic steps.
#pragma once

#include "forms/runtime/VFormObject_Control.h"
#include "framework/core/VObject.h"

#include <cstdint>

class VPictureButtonInfoBlock : public VObject {
public:
    VPictureButtonInfoBlock() = default;
    VPictureButtonInfoBlock(ConstStringPtr title, bool isMenu) { Parse(title, isMenu); }
    ~VPictureButtonInfoBlock() override { Release(); }
    VPictureButtonInfoBlock(const VPictureButtonInfoBlock&) = delete;
    VPictureButtonInfoBlock& operator=(const VPictureButtonInfoBlock&) = delete;

    // The block emptied (its picture freed), then filled from the title.
    void Parse(ConstStringPtr title, bool isMenu);
    // A picture named by a variable is read afresh: the variable's picture, or none.
    Handle LoadPictureFromVariable();
    void Release();

    // The cells the button steps through: columns x rows, one less with flags bit 7 and
    // again with bit 4, at least 1.
    int32_t FrameCount() const;

    uint8_t parsed = 0;
    Handle picture = nullptr; // the block's own copy
    Handle mask = nullptr;
    int32_t menuOption1 = 0, menuOption2 = 0;
    int32_t columns = 0, rows = 0;
    int32_t flags = 0;
    int32_t interval = 0;
    uint8_t variableName[256] = {};
};

class VFormObject_PictureMenuButtonBase : public VFormObject_Control {
public:
    VFormObject_PictureMenuButtonBase(VFormContext* context, Handle record, int32_t page)
        : VFormObject_Control(context, record, page)
    {
    }
    virtual void ParseParameters() { }
    const VPictureButtonInfoBlock& Block() const { return block_; }

    bool SetTextP(ConstStringPtr text) override;
    void DrawWithPainter(VPainter* painter, int32_t argument) override;
    void Click(TbPoint point, bool doubleClick) override;
    uint32_t PictureButtonFlags() const override { return uint32_t(block_.flags); }
    // The cell shown: a button's value, a menu's chosen cell (1-based; 0 shows the first).
    virtual int32_t ShownCell() = 0;

protected:
    // The cell of the picture drawn into the object's rectangle of the current port.
    void DrawCell(int32_t cell);
    virtual void ClickOnPicture(TbPoint point) = 0;
    VPictureButtonInfoBlock block_;
};

class VFormObject_PictureMenu : public VFormObject_PictureMenuButtonBase {
public:
    VFormObject_PictureMenu(VFormContext* context, Handle record, int32_t page);
    void ParseParameters() override;
    int32_t ShownCell() override;

protected:
    void ClickOnPicture(TbPoint point) override;
};

class VFormObject_PictureButton : public VFormObject_PictureMenuButtonBase {
public:
    VFormObject_PictureButton(VFormContext* context, Handle record, int32_t page);
    void ParseParameters() override;
    int32_t ShownCell() override;
    // The automatic stepping.
    void Idle() override;

protected:
    void ClickOnPicture(TbPoint point) override;

private:
    uint32_t lastStep_ = 0;
};

// The classes of subtypes 17 and 27.
void RegisterPictureObjectClasses();
