// VScrollBar: the framework's own scroll bar, drawn with the look's elements and
// tracked by itself. Its parent is a scroller: every step is sent to the parent as a
// delta (-989 horizontal, -988 vertical); the parent scrolls and sets the value back.
// Parts: 1 first arrow, 2 second arrow, 3 page area before the thumb, 4 after it,
// 5 the thumb. Thumb arithmetic is 64-bit so large maximums keep it in the track.
#pragma once

#include "framework/windows/VFrame.h"

#include <cstdint>

class VScrollBar : public VFrame {
public:
    VScrollBar(VFrame* parent, bool horizontal, bool small);
    ~VScrollBar() override = default;

    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    void Activate(bool) override { }
    void SetLook(int16_t look) override;
    virtual void SetScrollable(bool on, int16_t mode);

    void SetMaximum(int32_t maximum, int16_t mode);
    void SetPageSize(int32_t page, int16_t mode);
    void SetValue(int32_t value, int16_t mode);
    void SetInert(bool on);
    void SetTrackColor(int32_t color) { fTrackColor = color; }
    void SetHighlightPressed(bool on) { fHighlight = on; }
    bool HasRoomForThumb() const;
    int32_t HitTest(int32_t x, int32_t y) const;

    int32_t GetMaximum() const { return fMaximum; }
    int32_t GetValue() const { return fValue; }
    int32_t GetPageSize() const { return fPage; }
    int32_t GetThumbLength() const { return fThumb; }
    int32_t GetFreeTrack() const { return fFreeTrack; }
    bool IsScrollable() const { return fEnabled; }
    bool IsInert() const { return fInert; }
    bool IsHorizontal() const { return fHorizontal; }
    uint8_t GetPressedPart() const { return fPressed; }
    // The thumb's start and end along the axis.
    void GetThumbSpan(int32_t* start, int32_t* end) const;

private:
    int32_t Metric(int32_t kind, int32_t fallback) const;
    int32_t Length() const { return fHorizontal ? GetWidth() : GetHeight(); }
    int32_t Arrow() const { return fHorizontal ? GetHeight() : GetWidth(); }
    void ComputeThumb();
    void DrawPart(VPainter& painter, int32_t element, int32_t part, int32_t start, int32_t length);
    void RedrawNow();
    // Sends one step of `delta`, cut to the range; false when nothing was sent.
    bool Send(int32_t delta);
    int32_t StepOfPart(uint8_t part);

    int32_t fMaximum = 0, fValue = 0, fPage = 0;
    int32_t fThumb = 0, fFreeTrack = 0;
    uint8_t fPressed = 0;
    bool fHorizontal;
    bool fHighlight = true;
    bool fEnabled = false;
    bool fInert = false;
    bool fArrowsTogether = false;
    bool fSmall;
    int32_t fTrackColor = 17;
};

// The rounds of a held arrow or page area: once at the press, then after this many
// ticks, then every round.
inline constexpr uint32_t kScrollRepeatDelayTicks = 10;
