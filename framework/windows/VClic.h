// VClic: one mouse event as the frame tree sees it. The point is in the coordinates
// of the frame handling it (the tree moves it as the click descends); the global
// position stays where the click was made.
#pragma once

#include "framework/graphics/VShape.h"
#include "toolbox/Events.h"

#include <cstdint>

struct TbWindow;

class VClic : public VPoint {
public:
    // From the mouse and keyboard state of this moment.
    VClic();
    VClic(int32_t x, int32_t y, uint32_t time, bool up, bool right, bool control, bool alt, bool shift,
        int16_t count, int16_t wheel);
    VClic(const TbEventRecord& record, TbWindow* window) { SetFromEvent(record, window); }
    VClic(const TbEventRecord& record, TbWindow* window, bool isDouble);
    VClic(const VClic& other) : VPoint(other) { CopyFrom(other); }
    VClic& operator=(const VClic& other)
    {
        CopyFrom(other);
        return *this;
    }

    virtual void SetTime(uint32_t ticks) { fTime = ticks; }
    virtual void SetUp(bool on) { fUp = on; }
    virtual void SetButtonDown(bool down) { fUp = !down; }
    virtual void SetLeftButton(bool left) { fRight = !left; }
    virtual void SetRight(bool on) { fRight = on; }
    virtual void SetControl(bool on) { fControl = on; }
    virtual void SetAlt(bool on) { fAlt = on; }
    virtual void SetShift(bool on) { fShift = on; }

    void CopyFrom(const VClic& other);
    // Without a window, the window under the event's point is taken.
    void SetFromEvent(const TbEventRecord& record, TbWindow* window);
    // The count of the framework's click counter for this click.
    void UpdateClickCount();

    int16_t GetClickCount() const { return fCount; }
    void SetClickCount(int16_t count) { fCount = count; }
    bool IsDoubleClick() const { return fCount > 1; }
    bool IsTripleClick() const { return fCount > 2; }
    bool IsQuadrupleClick() const { return fCount > 3; }
    bool IsQuintupleClick() const { return fCount > 4; }

    uint32_t GetTime() const { return fTime; }
    bool IsUp() const { return fUp; }
    bool IsRight() const { return fRight; }
    bool IsControl() const { return fControl; }
    bool IsAlt() const { return fAlt; }
    bool IsShift() const { return fShift; }
    int16_t GetWheelCount() const { return fWheel; }
    void SetWheelCount(int16_t wheel) { fWheel = wheel; }
    int32_t GetGlobalX() const { return fGlobalX; }
    int32_t GetGlobalY() const { return fGlobalY; }
    void SetGlobal(int32_t gx, int32_t gy)
    {
        fGlobalX = gx;
        fGlobalY = gy;
    }
    bool HasRecord() const { return fHasRecord != 0; }
    const TbEventRecord& GetRecord() const { return fRecord; }

private:
    TbEventRecord fRecord {};
    int16_t fHasRecord = 0;
    uint32_t fTime = 0;
    int32_t fGlobalX = 0, fGlobalY = 0;
    int16_t fCount = 0;
    bool fUp = false, fRight = false, fControl = false, fAlt = false, fShift = false;
    int16_t fWheel = 0;
};

// The toolbox kind of a wheel event (its message's low half is the signed count).
inline constexpr uint16_t kWheelEventKind = 39;
