// The windowless rich-edit host of the native edit: it keeps the edit's style bits,
// default character and paragraph formats, options, limits, view inset, zoom and drop
// target, answers the messages the native edit sends, and hands the rest to the
// styled-text engine's message face. Without a window every window operation answers
// its neutral value.
#pragma once

#include "host/TextServices.h"

#include <cstdint>

namespace host {

enum : uint32_t {
    WM_SIZE = 0x05, WM_SETTEXT = 0x0C, WM_SETFONT = 0x30, WM_GETDLGCODE = 0x87, EM_GETRECT = 0xB2, EM_SETRECT = 0xB3,
    EM_SETREADONLY = 0xCF, EM_CHARFROMPOS = 0xD7, EM_GETEVENTMASK = 0x43B, EM_GETPARAFORMAT = 0x43D,
    EM_HIDESELECTION = 0x43F, EM_SETEVENTMASK = 0x445, EM_SETPARAFORMAT = 0x447, EM_SETOPTIONS = 0x44D,
    EM_GETOPTIONS = 0x44E, EM_GETZOOM = 0x4E0, EM_SETZOOM = 0x4E1,
};
enum : uint32_t {
    PFM_STARTINDENT = 0x1, PFM_RIGHTINDENT = 0x2, PFM_OFFSET = 0x4, PFM_ALIGNMENT = 0x8, PFM_TABSTOPS = 0x10,
    PFM_NUMBERING = 0x20, PFM_OFFSETINDENT = 0x80000000,
};
enum : uint16_t { PFA_LEFT = 1, PFA_RIGHT = 2, PFA_CENTER = 3, PFA_JUSTIFY = 4 };
enum : uint32_t {
    ECO_AUTOWORDSELECTION = 0x1, ECO_AUTOVSCROLL = 0x40, ECO_AUTOHSCROLL = 0x80, ECO_NOHIDESEL = 0x100,
    ECO_READONLY = 0x800, ECO_WANTRETURN = 0x1000, ECO_SAVESEL = 0x8000, ECO_VERTICAL = 0x400000,
    ECO_SELECTIONBAR = 0x1000000,
};
enum : uint32_t { ECOOP_SET = 1, ECOOP_OR = 2, ECOOP_AND = 3, ECOOP_XOR = 4 };
enum : uint32_t {
    TXTBIT_RICHTEXT = 0x1, TXTBIT_MULTILINE = 0x2, TXTBIT_READONLY = 0x4, TXTBIT_SHOWACCELERATOR = 0x8,
    TXTBIT_USEPASSWORD = 0x10, TXTBIT_HIDESELECTION = 0x20, TXTBIT_SAVESELECTION = 0x40, TXTBIT_AUTOWORDSEL = 0x80,
    TXTBIT_VERTICAL = 0x100, TXTBIT_SELBARCHANGE = 0x200, TXTBIT_WORDWRAP = 0x400, TXTBIT_ALLOWBEEP = 0x800,
    TXTBIT_DISABLEDRAG = 0x1000, TXTBIT_VIEWINSETCHANGE = 0x2000, TXTBIT_BACKSTYLECHANGE = 0x4000,
    TXTBIT_MAXLENGTHCHANGE = 0x8000, TXTBIT_CHARFORMATCHANGE = 0x20000, TXTBIT_PARAFORMATCHANGE = 0x40000,
    TXTBIT_EXTENTCHANGE = 0x80000, TXTBIT_CLIENTRECTCHANGE = 0x100000,
};
enum : uint32_t { DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4, DLGC_HASSETSEL = 0x8, DLGC_WANTCHARS = 0x80 };
enum : uint32_t { kEsCenter = 0x1, kEsRight = 0x2 };

#pragma pack(push, 4)
struct PARAFORMAT {
    uint32_t cbSize = sizeof(PARAFORMAT);
    uint32_t dwMask = 0;
    uint16_t wNumbering = 0, wEffects = 0;
    int32_t dxStartIndent = 0, dxRightIndent = 0, dxOffset = 0;
    uint16_t wAlignment = 0;
    int16_t cTabCount = 0;
    int32_t rgxTabs[32] {};
};
struct PARAFORMAT2 : PARAFORMAT {
    PARAFORMAT2() { cbSize = sizeof(PARAFORMAT2); }
    int32_t dySpaceBefore = 0, dySpaceAfter = 0, dyLineSpacing = 0;
    int16_t sStyle = 0;
    uint8_t bLineSpacingRule = 0, bOutlineLevel = 0;
    uint16_t wShadingWeight = 0, wShadingStyle = 0, wNumberingStart = 0, wNumberingStyle = 0, wNumberingTab = 0;
    uint16_t wBorderSpace = 0, wBorderWidth = 0, wBorders = 0;
};
#pragma pack(pop)
static_assert(sizeof(PARAFORMAT) == 156 && sizeof(PARAFORMAT2) == 188, "the records' sizes are the API's");

// The creation record (the fields of a window's creation that the host reads).
struct TextHostCreate {
    uint32_t style = 0, exStyle = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    const char16_t* name = nullptr;
};

// The record of a drop handed to the edit's notification (code 0x500): the data and
// its byte count (the data's own size, never a search for a zero byte), kind 1 plain
// ANSI text or 2 rich text, and the drop point in client coordinates.
struct TextHostDrop {
    const void* data = nullptr;
    int32_t length = 0;
    int32_t kind = 0;
    int32_t x = 0, y = 0;
};
inline constexpr uint32_t kTextHostDropCode = 0x500;

class CTxtWinHost {
public:
    // The notification: (code, data); a drop's answer 0 means the framework took it.
    using Notify = int32_t (*)(void* context, uint32_t code, void* data);

    explicit CTxtWinHost(TextEngine& engine);
    // Windowless creation; margins in pixels become the paragraph indents in twips.
    void Init(const TextHostCreate* create, Notify notify, void* context, int32_t leftMargin, int32_t rightMargin);

    intptr_t HandleWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    uint32_t TxGetPropertyBits(uint32_t mask) const;
    const CHARFORMAT2W& TxGetCharFormat() const { return charFormat_; }
    const PARAFORMAT2& TxGetParaFormat() const { return paraFormat_; }
    gdi::RECT TxGetClientRect() const { return clientRect_; }
    gdi::RECT TxGetViewInset() const { return viewInset_; }
    int32_t TxGetMaxLength() const { return maxLength_; }
    int32_t TxGetSelectionBarWidth() const { return selBarWidth_; }
    // The windowless answers of the window operations.
    gdi::HDC TxGetDC() const { return nullptr; }
    bool TxShowScrollBar(int32_t, bool) const { return false; }
    bool TxSetScrollPos(int32_t, int32_t, bool) const { return false; }
    bool TxShowCaret(bool) const { return false; }

    uint32_t Style() const { return style_; }
    void SetReadOnly(bool on);
    void SetSelectionBar(bool on);
    bool DropTargetRegistered() const { return dropRegistered_; }
    uint32_t LastBitsChanged() const { return bitsChanged_; }

    // A drop of data onto the edit: with the focus it goes to the text services at
    // once; else the notification is offered it first, and only a drop it declines is
    // inserted at the point. False when nothing was dropped (a read-only edit has no
    // drop target, or the data is empty).
    bool Drop(const void* data, int32_t size, int32_t kind, int32_t x, int32_t y, bool focused);

    // Draws into a device at rect; true when no measuring ran meanwhile.
    bool DrawText(gdi::HDC dc, const gdi::RECT& rect);
    void GetNaturalSize(int32_t width, int32_t* naturalWidth, int32_t* naturalHeight);

private:
    void Tell(uint32_t bits);
    void ApplyParaFormat();
    void ApplyDefaultFormat();
    intptr_t SetOptions(uint32_t operation, uint32_t options);
    intptr_t GetOptions() const;

    TextEngine& engine_;
    Notify notify_ = nullptr;
    void* context_ = nullptr;
    uint32_t style_ = 0, exStyle_ = 0;
    uint32_t hostFlags_ = 0;
    gdi::COLORREF backColour_ = 0xFFFFFF;
    int32_t maxLength_ = 0x7FFF;
    int32_t selBarWidth_ = 0;
    uint32_t eventMask_ = 0;
    gdi::RECT clientRect_ { 0, 0, 0, 0 };
    gdi::RECT viewInset_ { 0, 0, 0, 0 };
    int32_t extentX_ = 0, extentY_ = 0;
    CHARFORMAT2W charFormat_;
    PARAFORMAT2 paraFormat_;
    int32_t acceleratorPos_ = -1;
    char16_t passwordChar_ = 0;
    bool dropRegistered_ = false;
    bool drawInterrupted_ = false;
    uint32_t bitsChanged_ = 0;
};

enum : uint32_t {
    kHostBorder = 0x1, kHostDialog = 0x8, kHostAutoWordSel = 0x10, kHostCustomBack = 0x100, kHostDropTarget = 0x400,
    kHostWordWrap = 0x2000, kHostAllowBeep = 0x4000, kHostRichText = 0x8000, kHostSaveSel = 0x10000,
    kHostInPlace = 0x20000, kHostTransparent = 0x40000,
};

} // namespace host
