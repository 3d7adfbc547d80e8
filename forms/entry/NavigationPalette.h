// The navigation palette: the strip of controls at the left of an entry window whose
// form has no buttons of its own. It draws, tracks a click and answers an action
// number (1 cancel, 2 accept, 3 next, 4 previous, 5 first, 6 last record, 7 delete,
// 8 next page, 9 previous page); the entry context performs it.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class saisierec;
class ANavigator;
struct TbEventRecord;

class ANavigatorControl : public VObject {
public:
    ANavigatorControl(ANavigator* owner, int16_t left, int16_t top) : owner_(owner), top_(top), left_(left) {}
    virtual void Draw() {}
    // The action when released inside, else 0.
    virtual int16_t Track(const TbEventRecord&) { return 0; }
    virtual bool HitTest(TbPoint) { return false; }
    // True when the control must be drawn again.
    virtual bool UpdateState(saisierec&) { return false; }
    bool Enabled() const { return enabled_ != 0; }
    // Where the control ends below.
    virtual int16_t Bottom() const { return top_; }
    int16_t Left() const { return left_; }
    int16_t Top() const { return top_; }

protected:
    ANavigator* owner_;
    int16_t top_, left_;
    uint8_t enabled_ = 1;
};

// An icon button: icon when enabled, icon + 1 pressed, icon + 2 disabled. Action 0 is
// a decoration that never reacts.
class ANvPictureButton : public ANavigatorControl {
public:
    ANvPictureButton(ANavigator* owner, int16_t left, int16_t top, uint8_t action, int16_t icon)
        : ANavigatorControl(owner, left, top), action_(action), icon_(icon)
    {
    }
    void Draw() override;
    int16_t Track(const TbEventRecord& event) override;
    bool HitTest(TbPoint point) override;
    bool UpdateState(saisierec& context) override;
    uint8_t Action() const { return action_; }
    int16_t Icon() const { return icon_; }
    // The icon's frame at the control's place.
    TbRect Frame() const;
    int16_t Bottom() const override { return Frame().bottom; }

private:
    void DrawIcon(int16_t id) const;
    uint8_t action_;
    int16_t icon_;
};

// A text button: its title from a string list item (up to 63 characters), framed,
// drawn inverted while pressed.
class ANvButton : public ANavigatorControl {
public:
    // A width of 0: the title's width + 10, but 80 for a title narrower than 70.
    ANvButton(ANavigator* owner, int16_t left, int16_t top, int16_t width, int16_t height, uint8_t action,
              int16_t list, int16_t item);
    void Draw() override;
    int16_t Track(const TbEventRecord& event) override;
    bool HitTest(TbPoint point) override;
    TbRect Frame() const;
    int16_t Bottom() const override { return int16_t(top_ + height_); }
    uint8_t Action() const { return action_; }
    const std::string& Title() const { return title_; }

private:
    void DrawPressed(bool pressed) const;
    int16_t width_, height_;
    uint8_t action_;
    std::string title_;
};

// The current record's position in the selection (1-based; nothing for a new record)
// or the selection's count.
class ANvRecordNumber : public ANavigatorControl {
public:
    ANvRecordNumber(ANavigator* owner, int16_t left, int16_t top, bool position)
        : ANavigatorControl(owner, left, top), position_(position ? 1 : 0)
    {
    }
    void Draw() override;
    bool UpdateState(saisierec& context) override;
    // What the control shows now: a position (-3 for a new record) or a count; -42
    // when the context has no record.
    int32_t Shown(saisierec& context) const;
    int32_t LastDrawn() const { return lastDrawn_; }
    int16_t Bottom() const override { return int16_t(top_ + 1); }

private:
    int16_t width_ = 70;
    uint8_t position_;
    int32_t lastDrawn_ = -42;
};

// A straight line from (left, top) to a second point, in the program's line colour.
class ANvLine : public ANavigatorControl {
public:
    ANvLine(ANavigator* owner, int16_t left, int16_t top, int16_t toLeft, int16_t toTop)
        : ANavigatorControl(owner, left, top), toLeft_(toLeft), toTop_(toTop)
    {
    }
    void Draw() override;
    int16_t Bottom() const override { return std::max(top_, toTop_); }
    int16_t ToLeft() const { return toLeft_; }
    int16_t ToTop() const { return toTop_; }

private:
    int16_t toLeft_, toTop_;
};

class ANavigator : public VObject {
public:
    ~ANavigator() override;
    virtual void Attach(saisierec* context);
    virtual void Hook() {}
    // The palette's width in pixels.
    virtual int16_t BuildControls() { return 0; }
    virtual void DrawBackground();

    saisierec* Context() const { return context_; }
    int16_t Width() const { return width_; }
    // The height that shows every control, with a margin below the lowest.
    int16_t Height() const;
    const std::vector<std::unique_ptr<ANavigatorControl>>& Controls() const { return controls_; }
    // From the window's top left, as wide as the palette and as high as the window.
    TbRect Area() const;
    void DrawPalette();
    // Each control's state from the context; with `redraw`, a change invalidates the
    // palette's area.
    bool UpdatePaletteStates(bool redraw);
    // The action of the first enabled control under the event's point (local to the
    // window), tracked; 0 for none or a release outside.
    int16_t ClickInPalette(const TbEventRecord& event);

protected:
    void AddControl(ANavigatorControl* control) { controls_.emplace_back(control); }
    saisierec* context_ = nullptr;
    std::vector<std::unique_ptr<ANavigatorControl>> controls_;
    int16_t width_ = 0;
};

// The palette of a record-entry form: the record arrows, the page arrows, accept,
// cancel and delete, and the record position over the selection's count.
class ANv_Page : public ANavigator {
public:
    int16_t BuildControls() override;
    // The plain background with picture 651 behind the controls.
    void DrawBackground() override;
};
inline constexpr int16_t kPageBackgroundPicture = 651;

// The palette of query by form: the query button (item 1 of 'STR#' 151, accept) and the
// cancel button (item 2 of 'STR#' 32).
class ANv_Search : public ANavigator {
public:
    int16_t BuildControls() override;
};
// The palette of a dialog: accept (item 1 of 'STR#' 28) over cancel (item 2).
class ANv_Dialog : public ANavigator {
public:
    int16_t BuildControls() override;
};

// The palette of a list: one button, item 4 of 'STR#' 26, that accepts.
class ANv_List : public ANavigator {
public:
    int16_t BuildControls() override;
};
inline constexpr int16_t kDialogButtonsList = 28;
inline constexpr int16_t kListButtonList = 26;
inline constexpr int16_t kListButtonItem = 4;
inline constexpr int16_t kSearchButtonsList = 151;
inline constexpr int16_t kSearchCancelList = 32;
// The width of a string list item in the palette's font in bold, plus 20.
int16_t TextWidthOf(int16_t list, int16_t item);

inline constexpr int16_t kPaletteIconSize = 16;

// The palette for the context, attached: a list's, a dialog's, query by form's, else
// the record page's.
ANavigator* MakeNavigationPalette(saisierec& context);
// Made and kept as the context's palette unless the context is in list mode, has no
// mandatory check (other than query by form), is a dialog, or its form has a button of
// its own.
void AttachNavigationPalette(saisierec& context);
ANavigator* NavigationPaletteOf(const saisierec& context);
