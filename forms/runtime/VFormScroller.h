// The scroll bars of one form context: toolbox scroll-bar controls along the right and
// bottom edges of its content rectangle, kept in step with its extent and scroll
// position, turning arrows, pages, thumb, navigation keys and the wheel into scrolling.
// Shared by reference count between the context and whoever built it.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

class VFormContext;
struct TbControl;
struct TbEventRecord;
struct TbWindow;

// The program's navigation key codes.
enum : int16_t {
    kNavHome = 138, kNavEnd = 139, kNavPageUp = 140, kNavPageDown = 141,
    kNavLeft = 142, kNavRight = 143, kNavUp = 144, kNavDown = 145,
};

class VFormScroller : public VObject, public IRefCountable {
public:
    // inside 0: the bars lie just outside the content rectangle; 1: inside it.
    VFormScroller(VFormContext* context, bool vertical, bool horizontal, uint8_t inside);
    ~VFormScroller() override;
    VFormScroller(const VFormScroller&) = delete;
    VFormScroller& operator=(const VFormScroller&) = delete;

    void UpdateScrollBars();
    void UpdateHorizontalRange();
    void UpdateVerticalRange();
    void SetBarValues(TbControl* bar, int32_t value, int32_t maximum, int32_t page);
    void SetBarRect(TbControl* bar, const TbRect& rect);
    void ActivateBars(bool active);
    void DrawBars();
    void ShowBars(bool visible, bool redraw);
    bool HitTest(TbPoint point) const;
    bool TrackBar(TbControl* control, TbPoint point);
    bool HandleMouseDown(const TbEventRecord& event);
    bool ScrollVerticallyBy(int32_t delta);
    bool ScrollHorizontallyBy(int32_t delta);
    bool HandleKey(int16_t key);
    // delta: wheel notches; horizontal: the event's horizontal flag.
    void HandleWheel(int32_t delta, bool horizontal);

    TbControl* HorizontalBar() const { return hBar_; }
    TbControl* VerticalBar() const { return vBar_; }
    VFormContext* Context() const { return context_; }
    uint8_t Inside() const { return inside_; }
    // The bar rectangles for the context's content rectangle now.
    TbRect VerticalBarRect() const;
    TbRect HorizontalBarRect() const;

    // The one action procedure of every form scroll bar.
    static void BarAction(TbControl* bar, int16_t part);

private:
    void Invalidate(const TbRect& rect);

    VFormContext* context_ = nullptr;
    TbWindow* window_ = nullptr;
    TbControl* hBar_ = nullptr;
    TbControl* vBar_ = nullptr;
    uint8_t inside_ = 0;
};
