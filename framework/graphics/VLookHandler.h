// The table of look handlers that painters and controls choose from by look number:
// 1 Mac OS, 2 and 3 Windows, 4 and 5 Platinum, 6 Windows XP (Windows on an older
// system), 7 Mac OS; a number outside 1 to 7 is taken as 6. The handlers' drawing
// comes with the controls; here each knows its kind and answers the colour of a
// colour code from the built-in table.
#pragma once

#include "framework/core/VObject.h"

#include <cstdint>

class VLookHandler : public VObject {
public:
    enum Kind { kMac = 1, kWindows = 2, kPlatinum = 4, kXP = 6 };
    explicit VLookHandler(Kind kind) : fKind(kind) { }
    VLookHandler(const VLookHandler&) = delete;
    VLookHandler& operator=(const VLookHandler&) = delete;

    Kind GetKind() const { return fKind; }
    // The Windows colour value (red in the low byte) of a colour code; -1 for none.
    virtual int32_t GetColor(int32_t code) const;

private:
    Kind fKind;
};

class VMacLookHandler : public VLookHandler {
public:
    VMacLookHandler() : VLookHandler(kMac) { }
};
class VWinLookHandler : public VLookHandler {
public:
    VWinLookHandler() : VLookHandler(kWindows) { }
};
class VCopLookHandler : public VLookHandler {
public:
    VCopLookHandler() : VLookHandler(kPlatinum) { }
};
class VXPLookHandler : public VLookHandler {
public:
    VXPLookHandler() : VLookHandler(kXP) { }
};

// The colour of a colour code without a look handler: 0 to 10 greys 255, 230, 204,
// 179, 153, 128, 104, 77, 52, 26 and 0; 11 0xFF, 12 0xFF00, 13 0xFF0000, 14 0xFFFF,
// 15 0xFF0FFF, 16 0xFFFF00; -1 for any other code.
int32_t BuiltInLookColor(int32_t code);

// Made at framework start (entries 1 to 7; entry 6 the XP handler, the system being
// of version class 7), emptied at shut-down. Also reads the screen's resolution.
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
