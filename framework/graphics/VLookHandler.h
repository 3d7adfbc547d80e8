// The look handlers: the one place that decides what a standard interface element
// looks like in a look. The table that painters and controls choose from by look
// number: 1 Mac OS, 2 and 3 Windows, 4 and 5 Platinum, 6 Windows XP (Windows on an
// older system), 7 Mac OS; a number outside 1 to 7 is taken as 6.
//
// Element states: 0 off, 1 on, 2 mixed; 3, 4, 5 hot off, on, mixed; -100, -99, -97
// pushed off, on, mixed; -98 pushed hot; -96, -95, -94 disabled off, on, mixed.
//
// The check-box, radio-button and arrow pictures are named as the framework's picture
// set names them ("WinCheckNormal", "CopRadioChecked", "ArrowLeft" ...); until the icon
// resources exist each is drawn from its name by the handler itself.
#pragma once

#include "framework/core/VObject.h"
#include "host/Gdi.h"

#include <cstdint>

class CXPTheme;
class VPainter;
class VString;

class VLookHandler : public VObject {
public:
    enum Kind { kMac = 1, kWindows = 2, kPlatinum = 4, kXP = 6 };
    explicit VLookHandler(Kind kind) : fKind(kind) { }
    VLookHandler(const VLookHandler&) = delete;
    VLookHandler& operator=(const VLookHandler&) = delete;

    Kind GetKind() const { return fKind; }
    // Draws one element in the painter's frame coordinates; true when drawn (every look
    // draws an element it does not know as a white box framed in colour 10).
    virtual bool DrawElement(VPainter* painter, int32_t element, int32_t state, int32_t x, int32_t y, int32_t width,
        int32_t height, const VString* title, void* extra);
    // The Windows colour value (red in the low byte) of a colour code; -1 for none.
    virtual int32_t GetColor(int32_t code) const;
    // Face name, size in points and style of font kind 0 to 7; false for none.
    virtual bool GetFont(gdi::HDC dc, int32_t kind, VString* name, int16_t* size, bool* bold, bool* italic) const;
    // A look-dependent size in pixels; 0 for a kind not defined.
    virtual int32_t GetMetric(int32_t kind) const;

    // The picture of a check box (element 13) or radio button (12) in a state.
    const char* GetPictureName(int32_t element, int32_t state) const;

protected:
    // The shared drawing of the Windows geometry, with the look's own colours.
    bool DrawClassic(VPainter* p, int32_t element, int32_t state, int32_t x, int32_t y, int32_t w, int32_t h,
        const VString* title, void* extra);
    void DrawPicture(VPainter* p, const char* name, int32_t x, int32_t y) const;
    void Fill(VPainter* p, int32_t code, int32_t x, int32_t y, int32_t w, int32_t h) const;
    void Bevel(VPainter* p, int32_t x, int32_t y, int32_t w, int32_t h, int32_t light, int32_t dark) const;
    void Title(VPainter* p, const VString* title, int32_t fontKind, int32_t code, int16_t hJust, int32_t x, int32_t y,
        int32_t w, int32_t h) const;
    void Embossed(VPainter* p, const VString* title, int32_t fontKind, int16_t hJust, int32_t x, int32_t y, int32_t w,
        int32_t h) const;
    void Unknown(VPainter* p, int32_t x, int32_t y, int32_t w, int32_t h) const;
    void FieldTitle(VPainter* p, const VString* title, int32_t state, int32_t x, int32_t y, int32_t w, int32_t h) const;
    void Arrow(VPainter* p, int32_t element, bool dimmed, int32_t x, int32_t y, int32_t w, int32_t h) const;
    void SortTriangle(VPainter* p, bool up, int32_t rows, int32_t x, int32_t y) const;

private:
    Kind fKind;
};

class VWinLookHandler : public VLookHandler {
public:
    VWinLookHandler() : VLookHandler(kWindows) { }
    bool DrawElement(VPainter* painter, int32_t element, int32_t state, int32_t x, int32_t y, int32_t width,
        int32_t height, const VString* title, void* extra) override;
    int32_t GetColor(int32_t code) const override;
    bool GetFont(gdi::HDC dc, int32_t kind, VString* name, int16_t* size, bool* bold, bool* italic) const override;
    int32_t GetMetric(int32_t kind) const override;

protected:
    explicit VWinLookHandler(Kind kind) : VLookHandler(kind) { }
};

class VMacLookHandler : public VLookHandler {
public:
    VMacLookHandler() : VLookHandler(kMac) { }
    bool DrawElement(VPainter* painter, int32_t element, int32_t state, int32_t x, int32_t y, int32_t width,
        int32_t height, const VString* title, void* extra) override;
    int32_t GetColor(int32_t code) const override;
    bool GetFont(gdi::HDC dc, int32_t kind, VString* name, int16_t* size, bool* bold, bool* italic) const override;
    int32_t GetMetric(int32_t kind) const override;
};

class VCopLookHandler : public VLookHandler {
public:
    VCopLookHandler() : VLookHandler(kPlatinum) { }
    bool DrawElement(VPainter* painter, int32_t element, int32_t state, int32_t x, int32_t y, int32_t width,
        int32_t height, const VString* title, void* extra) override;
    int32_t GetColor(int32_t code) const override;
    bool GetFont(gdi::HDC dc, int32_t kind, VString* name, int16_t* size, bool* bold, bool* italic) const override;
    int32_t GetMetric(int32_t kind) const override;
};

// Draws through the visual-styles service when the application is themed; that
// service is absent here, so it draws, measures and colours as the Windows look.
class VXPLookHandler : public VWinLookHandler {
public:
    VXPLookHandler();
    ~VXPLookHandler() override;
    bool DrawElement(VPainter* painter, int32_t element, int32_t state, int32_t x, int32_t y, int32_t width,
        int32_t height, const VString* title, void* extra) override;
    int32_t GetMetric(int32_t kind) const override;
    CXPTheme* GetTheme() const { return fTheme; }

private:
    CXPTheme* fTheme;
};

// The colour of a colour code without a look handler: 0 to 10 greys 255, 230, 204,
// 179, 153, 128, 104, 77, 52, 26 and 0; 11 0xFF, 12 0xFF00, 13 0xFF0000, 14 0xFFFF,
// 15 0xFF0FFF, 16 0xFFFF00; -1 for any other code.
int32_t BuiltInLookColor(int32_t code);

// Made at framework start (entries 1 to 7; entry 6 the XP handler, the system being
// of version class 7), emptied at shut-down. Also reads the screen's resolution and
// makes the current look the answer of the standard-colour service.
void InitLookHandlers();
void ReleaseLookHandlers();
bool LookHandlersAreMade();
// Entry n; numbers outside 1 to 7 give entry 6. Null before InitLookHandlers.
VLookHandler* GetLookHandler(int32_t look);
// The entry of the application's current look (the engine's answer to -164).
VLookHandler* GetCurrentLookHandler();
// The colour of a code from the current look handler, else the built-in table.
int32_t GetCurrentLookColor(int32_t code);
// The screen's logical resolution read at InitLookHandlers (96 before).
int32_t GetScreenLogPixelsX();
int32_t GetScreenLogPixelsY();
