// Menu choosers: small button-like controls that show a sample of their command's
// value (a colour, a fill pattern or a line width) and pop up the menu of the
// possible values when clicked. A sample without a value is the mixed fill.
//
// 'XCCH' (big-endian): 0 command id (4), 4 x, 8 y (4 each), 12 width (4; 0: twice the
// picture's width + 6), 16 height (4; the picture's height + 4 with a picture), 22
// picture id (2, a 'cicn'; 0 none), 24 menu id (2, an 'XMNU').
#pragma once

#include "framework/core/VString.h"
#include "framework/windows/VControl.h"
#include "toolbox/Types.h"

#include <cstdint>

class VIcon;
class VMenu;
class VPainter;
class VResourceFile;

// Pattern list and text of the pattern chooser's value 1.
inline constexpr int16_t kFrameworkPatternListId = 9000;
inline constexpr int16_t kPatternNoneTextId = 9016;

class VMenuChooser : public VControl {
public:
    VMenuChooser(VFrame* parent, int32_t commandId);
    VMenuChooser(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId);
    ~VMenuChooser() override;

    void Draw(VPainter& painter) override;
    bool CanTakeFocus() const override { return false; }
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override;

    virtual void DrawSample(VPainter& painter, const VRect& rect) = 0;

    VIcon* GetPicture() const { return fPicture; }
    int16_t GetMenuId() const { return fMenuId; }
    // The sample's rectangle as Draw places it.
    VRect SampleRect() const;

protected:
    // A choice of the chooser's menu comes with no sender: the parent hears it from
    // the chooser, as from any control. False for another notice.
    bool ForwardMenuChoice(VFrame* sender, int32_t code, intptr_t data);
    // The checkerboard of a sample without a value.
    static void DrawMixedFill(VPainter& painter, const VRect& rect);
    // The command's value, null when unbound or null.
    const VValue* SampleValue() const;

private:
    VIcon* fPicture = nullptr;
    bool fOwnsPicture = false;
    int16_t fMenuId = 0;
};

class VColorChooser : public VMenuChooser {
public:
    using VMenuChooser::VMenuChooser;
    void DrawSample(VPainter& painter, const VRect& rect) override;
    bool MouseDown(VClic& click) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
};

class VPatternChooser : public VMenuChooser {
public:
    VPatternChooser(VFrame* parent, int32_t commandId);
    VPatternChooser(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId);
    ~VPatternChooser() override;
    void DrawSample(VPainter& painter, const VRect& rect) override;
    bool MouseDown(VClic& click) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    // How many patterns the list holds (its count word, cut to what the resource holds).
    int32_t CountPatterns() const;

private:
    Handle fPatterns = nullptr;
};

// An item of the line-width menu whose data is this asks for a width: the chooser's
// parent hears kAskLineWidthNotice from the chooser, its value unchanged.
inline constexpr intptr_t kAskLineWidthData = 999;
inline constexpr int32_t kAskLineWidthNotice = 999;

class VLineWidthChooser : public VMenuChooser {
public:
    VLineWidthChooser(VFrame* parent, int32_t commandId);
    VLineWidthChooser(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId);
    ~VLineWidthChooser() override;
    void DrawSample(VPainter& painter, const VRect& rect) override;
    bool MouseDown(VClic& click) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override;

    VMenu* GetMenu() const { return fMenu; }
    const VString& GetZeroText() const { return fZeroText; }

private:
    void LoadMenu(VResourceFile* file);

    VMenu* fMenu = nullptr;
    bool fOwnsMenu = true;
    VStr<40> fZeroText;
};
