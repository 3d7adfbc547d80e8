/*
 * Holds the host side of a windowless rich edit: style bits, default formats, limits and
 * rectangles, kept in step with a TextEngine it refers to but does not own. Init comes first and
 * fills this state from the creation record. After that HandleWindowMessage is the main entry: it
 * answers from the host's own fields, updates host and engine together, or passes the message to
 * TextServicesMessage. Changes are noted through Tell as property bits. Rectangles are in pixels,
 * while extents and the view inset are kept in himetric units, so the conversions at the top sit
 * between them.
 */
#include "host/TextHost.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// Style bits of an edit.
enum : uint32_t {
    kMultiLine = 0x4, kPassword = 0x20, kAutoVScroll = 0x40, kAutoHScroll = 0x80, kNoHideSel = 0x100,
    kReadOnly = 0x800, kWantReturn = 0x1000, kSunken = 0x4000, kSaveSel = 0x8000, kHScroll = 0x100000,
    kVScroll = 0x200000, kBorder = 0x800000, kSelectionBar = 0x1000000, kVertical = 0x400000,
};
constexpr int32_t kPixelsPerInch = 96;

// The product is formed in 64 bits so that it cannot overflow before the division, and the
// quotient is cut toward zero. A zero divisor answers -1. For example, 100 pixels give 100 * 2540
// / 96 = 2645 himetric units.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) { return c == 0 ? -1 : int32_t(int64_t(a) * b / c); }
int32_t Himetric(int32_t pixels) { return MulDiv(pixels, 2540, kPixelsPerInch); }
int32_t Pixels(int32_t himetric) { return MulDiv(himetric, kPixelsPerInch, 2540); }
// At 96 pixels per inch a pixel is 15 twips, so a margin of 8 pixels becomes an indent of 120.
int32_t Twips(int32_t pixels) { return MulDiv(pixels, 1440, kPixelsPerInch); }

} // namespace

CTxtWinHost::CTxtWinHost(TextEngine& engine) : engine_(engine) { }

// The order matters: the style has to be read before the drop target and the alignment are
// settled, and ApplyParaFormat runs last so that the engine gets the alignment the style chose.
// With a null create the edit is multi-line and its client rectangle is left alone.
void CTxtWinHost::Init(const TextHostCreate* create, Notify notify, void* context, int32_t leftMargin, int32_t rightMargin)
{
    notify_ = notify;
    context_ = context;
    // The default character format is the engine's default.
    const CharFormat& f = engine_.InsertionFormat();
    charFormat_ = CHARFORMAT2W();
    charFormat_.dwMask = 0xFC00003F;
    charFormat_.yHeight = f.twips;
    // Both automatic colour effects are set from the start, so crTextColor and crBackColor do not
    // count until a message supplies a colour and clears the effect.
    charFormat_.dwEffects = uint32_t(CFE_AUTOCOLOR) | uint32_t(CFE_AUTOBACKCOLOR) | (f.bold ? uint32_t(CFE_BOLD) : 0u) |
        (f.italic ? uint32_t(CFE_ITALIC) : 0u) | (f.underline ? uint32_t(CFE_UNDERLINE) : 0u) |
        (f.strike ? uint32_t(CFE_STRIKEOUT) : 0u);
    charFormat_.bCharSet = f.charset;
    const std::u16string face = gdi::AnsiToUtf16(f.face.data(), int32_t(f.face.size()));
    SetFaceName(charFormat_, face.c_str());
    paraFormat_ = PARAFORMAT2();
    // The record is a PARAFORMAT2 but announces the smaller size. EM_SETPARAFORMAT preserves this
    // value, whatever size its caller sends.
    paraFormat_.cbSize = sizeof(PARAFORMAT);
    paraFormat_.dwMask = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_TABSTOPS | PFM_NUMBERING |
        PFM_OFFSETINDENT | 0x10000;
    paraFormat_.dxStartIndent = Twips(leftMargin);
    paraFormat_.dxRightIndent = Twips(rightMargin);
    paraFormat_.wAlignment = PFA_LEFT;
    paraFormat_.cTabCount = 1;
    // The single tab stop is in twips: 720 is half an inch, or 48 pixels at 96 per inch.
    paraFormat_.rgxTabs[0] = 720;
    style_ = kMultiLine;
    hostFlags_ |= kHostRichText | 0x80;
    if (create != nullptr) {
        style_ = create->style;
        exStyle_ = create->exStyle;
        if (style_ & (kBorder | kSunken))
            hostFlags_ |= kHostBorder;
        // Lines wrap only when the style asks for neither a horizontal bar nor horizontal
        // auto-scrolling.
        if (!(style_ & (kHScroll | kAutoHScroll)))
            hostFlags_ |= kHostWordWrap;
        // Centring is tested first, so it wins when both alignment bits are present.
        if (style_ & kEsCenter)
            paraFormat_.wAlignment = PFA_CENTER;
        else if (style_ & kEsRight)
            paraFormat_.wAlignment = PFA_RIGHT;
        if (create->name != nullptr)
            engine_.SetText(create->name, false);
        // A scroll bar takes 16 pixels off the client area, and the result stops at 0 for a very
        // small edit. A width of 300 with a vertical bar leaves 284 pixels, an extent of 7514.
        const int32_t w = std::max(0, create->width - ((style_ & kVScroll) ? 16 : 0));
        const int32_t h = std::max(0, create->height - ((style_ & kHScroll) ? 16 : 0));
        clientRect_ = gdi::RECT { create->x, create->y, create->x + w, create->y + h };
        extentX_ = Himetric(w);
        extentY_ = Himetric(h);
    }
    hostFlags_ |= kHostInPlace;
    dropRegistered_ = !(style_ & kReadOnly);
    if (dropRegistered_)
        hostFlags_ |= kHostDropTarget;
    ApplyParaFormat();
}

// Bits accumulate here and are not cleared by any method of the class, so LastBitsChanged reports
// everything told since construction.
void CTxtWinHost::Tell(uint32_t bits) { bitsChanged_ |= bits; }

uint32_t CTxtWinHost::TxGetPropertyBits(uint32_t mask) const
{
    uint32_t bits = 0;
    if (hostFlags_ & kHostRichText)
        bits |= TXTBIT_RICHTEXT;
    if (style_ & kMultiLine)
        bits |= TXTBIT_MULTILINE;
    if (style_ & kReadOnly)
        bits |= TXTBIT_READONLY;
    if (style_ & kPassword)
        bits |= TXTBIT_USEPASSWORD;
    // The sense is inverted: the style bit says to keep the selection visible, the property bit
    // says to hide it.
    if (!(style_ & kNoHideSel))
        bits |= TXTBIT_HIDESELECTION;
    if (hostFlags_ & kHostAutoWordSel)
        bits |= TXTBIT_AUTOWORDSEL;
    if (hostFlags_ & 0x20)
        bits |= TXTBIT_VERTICAL;
    if (hostFlags_ & kHostWordWrap)
        bits |= TXTBIT_WORDWRAP;
    if (hostFlags_ & kHostAllowBeep)
        bits |= TXTBIT_ALLOWBEEP;
    if (hostFlags_ & kHostSaveSel)
        bits |= TXTBIT_SAVESELECTION;
    return bits & mask;
}

// Read-only state lives in four places: the style bit, the engine's flag, the drop registration
// and its host flag. Change it through this method so that they stay in agreement.
void CTxtWinHost::SetReadOnly(bool on)
{
    style_ = on ? style_ | kReadOnly : style_ & ~kReadOnly;
    engine_.readOnly = on;
    // A read-only edit takes no drops; made editable it registers again.
    dropRegistered_ = !on;
    hostFlags_ = on ? hostFlags_ & ~kHostDropTarget : hostFlags_ | kHostDropTarget;
    Tell(TXTBIT_READONLY);
}

void CTxtWinHost::SetSelectionBar(bool on)
{
    style_ = on ? style_ | kSelectionBar : style_ & ~kSelectionBar;
    selBarWidth_ = on ? 212 : 0;
    Tell(TXTBIT_SELBARCHANGE);
}

// Only the alignment reaches the engine, over the current selection; indents and tabs stay in the
// host's record. An alignment value other than centre, right or justify is applied as left.
void CTxtWinHost::ApplyParaFormat()
{
    if (paraFormat_.dwMask & PFM_ALIGNMENT) {
        const uint8_t a = paraFormat_.wAlignment == PFA_CENTER ? kAlignCenter
            : paraFormat_.wAlignment == PFA_RIGHT              ? kAlignRight
            : paraFormat_.wAlignment == PFA_JUSTIFY            ? kAlignJustify
                                                               : kAlignLeft;
        engine_.SetAlignment(engine_.SelStart(), engine_.SelEnd(), a);
    }
}

void CTxtWinHost::ApplyDefaultFormat()
{
    // The engine's default (the insertion format) takes the host's default.
    CHARFORMAT2W cf = charFormat_;
    TextServicesMessage(engine_, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<intptr_t>(&cf));
    // An empty text has no characters whose formats need keeping, so the whole-text scope is
    // applied too. Once there is text, its existing formats stay as they are.
    if (engine_.Length() == 0)
        TextServicesMessage(engine_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<intptr_t>(&cf));
}

intptr_t CTxtWinHost::GetOptions() const
{
    // The mask selects the option bits that have the same value in the style word. Automatic word
    // selection is kept in hostFlags_ instead, because its option value 0x1 is the same bit as
    // kEsCenter in style_.
    return intptr_t((style_ & 0x10099C0) | ((hostFlags_ & kHostAutoWordSel) ? intptr_t(ECO_AUTOWORDSELECTION) : intptr_t(0)));
}

// Combines the given options with the current ones, then runs the side effects of the bits that
// really changed. The answer is the resulting option set.
intptr_t CTxtWinHost::SetOptions(uint32_t operation, uint32_t options)
{
    const bool autoWord = (options & ECO_AUTOWORDSELECTION) != 0;
    const bool wasAutoWord = (hostFlags_ & kHostAutoWordSel) != 0;
    const uint32_t given = options & 0x10099C0;
    uint32_t kept = style_ & 0x10099C0;
    bool word = wasAutoWord;
    // With 0x900 in force and 0x800 given, set yields 0x800, or yields 0x900, and yields 0x800,
    // xor yields 0x100. The word selection flag follows the same operation as a bool, where !=
    // serves as xor.
    switch (operation) {
    case ECOOP_SET: kept = given; word = autoWord; break;
    case ECOOP_OR: kept |= given; word = word || autoWord; break;
    case ECOOP_AND: kept &= given; word = word && autoWord; break;
    case ECOOP_XOR: kept ^= given; word = word != autoWord; break;
    // An unknown operation changes nothing and reports the current options.
    default: return GetOptions();
    }
    const uint32_t old = style_;
    // Style bits outside the option mask, such as kMultiLine, survive every operation.
    style_ = (style_ & ~0x10099C0u) | kept;
    hostFlags_ = word ? hostFlags_ | kHostAutoWordSel : hostFlags_ & ~kHostAutoWordSel;
    const uint32_t changed = old ^ style_;
    if (changed & kNoHideSel) {
        engine_.hideSelection = !(style_ & kNoHideSel);
        Tell(TXTBIT_HIDESELECTION);
    }
    // The style bit is already right here; the call is made for the engine flag, the drop
    // registration and the notice that go with it.
    if (changed & kReadOnly)
        SetReadOnly((style_ & kReadOnly) != 0);
    if (changed & kWantReturn)
        engine_.wantReturn = (style_ & kWantReturn) != 0;
    if (changed & kVertical)
        Tell(TXTBIT_VERTICAL);
    if (changed & kSelectionBar)
        SetSelectionBar((style_ & kSelectionBar) != 0);
    if (word != wasAutoWord)
        Tell(TXTBIT_AUTOWORDSEL);
    return GetOptions();
}

// A case either finishes the message here or forwards it after updating the host's copy. Messages
// without a case go to the engine's message face, which answers 0 for those it does not know.
intptr_t CTxtWinHost::HandleWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_SIZE: {
        // The low word is the width and the high word the height, both read as unsigned:
        // 0x00C80140 means 320 by 200. The origin stays and only the far edges move.
        const int32_t w = int32_t(lParam & 0xFFFF), h = int32_t((lParam >> 16) & 0xFFFF);
        clientRect_.right = clientRect_.left + w;
        clientRect_.bottom = clientRect_.top + h;
        extentX_ = Himetric(w);
        extentY_ = Himetric(h);
        Tell(TXTBIT_CLIENTRECTCHANGE);
        return 0;
    }
    case WM_SETTEXT: {
        const auto* text = reinterpret_cast<const char16_t*>(lParam);
        const std::u16string t = text != nullptr ? std::u16string(text) : std::u16string();
        // Both limits are raised before the text goes in, so neither is below the length of the
        // new text. They are never lowered here, and a null pointer sets an empty text.
        if (maxLength_ < int32_t(t.size()))
            maxLength_ = int32_t(t.size());
        if (engine_.MaxLength() < int32_t(t.size()))
            engine_.SetMaxLength(int32_t(t.size()));
        engine_.SetText(t, false);
        return 1;
    }
    case WM_GETDLGCODE: {
        uint32_t code = DLGC_WANTCHARS | DLGC_WANTTAB | DLGC_WANTARROWS;
        if (style_ & kMultiLine)
            code |= DLGC_WANTALLKEYS;
        // An edit that saves its selection does not report DLGC_HASSETSEL.
        if (!(style_ & kSaveSel))
            code |= DLGC_HASSETSEL;
        return intptr_t(code);
    }
    case EM_GETRECT: {
        auto* r = reinterpret_cast<gdi::RECT*>(lParam);
        if (r != nullptr)
            *r = gdi::RECT { clientRect_.left + Pixels(viewInset_.left), clientRect_.top + Pixels(viewInset_.top),
                clientRect_.right - Pixels(viewInset_.right), clientRect_.bottom - Pixels(viewInset_.bottom) };
        return 0;
    }
    case EM_SETRECT: {
        const auto* r = reinterpret_cast<const gdi::RECT*>(lParam);
        if (r == nullptr) {
            viewInset_ = gdi::RECT { 0, 0, 0, 0 };
        } else {
            // The rectangle is stored as distances from the client edges, so the margins hold when
            // the edit is resized. Left and top are clamped first and then serve as lower bounds
            // for right and bottom, so an inverted rectangle collapses to an empty one: left 150
            // and right 100 give 150 for both. std::clamp needs ordered bounds, which holds
            // because Init and WM_SIZE never make a negative client size.
            const gdi::RECT c = clientRect_;
            const int32_t left = std::clamp(r->left, c.left, c.right), top = std::clamp(r->top, c.top, c.bottom);
            const int32_t right = std::clamp(r->right, left, c.right), bottom = std::clamp(r->bottom, top, c.bottom);
            viewInset_ = gdi::RECT { Himetric(left - c.left), Himetric(top - c.top), Himetric(c.right - right),
                Himetric(c.bottom - bottom) };
        }
        Tell(TXTBIT_VIEWINSETCHANGE);
        return 0;
    }
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT: {
        // The two messages carry the limit in different parameters. Zero stands for 65536
        // characters, and TextServicesMessage applies the same rule, so host and engine agree.
        const intptr_t n = message == EM_LIMITTEXT ? intptr_t(wParam) : lParam;
        maxLength_ = n == 0 ? 0x10000 : int32_t(n);
        Tell(TXTBIT_MAXLENGTHCHANGE);
        return TextServicesMessage(engine_, message, wParam, lParam);
    }
    case EM_SETREADONLY:
        SetReadOnly(wParam != 0);
        return 1;
    case EM_GETEVENTMASK: return intptr_t(eventMask_);
    case EM_SETEVENTMASK: {
        const uint32_t old = eventMask_;
        eventMask_ = uint32_t(lParam);
        return intptr_t(old);
    }
    case EM_HIDESELECTION:
        // A nonzero lParam makes the change lasting by writing it to the style as well; otherwise
        // only the engine's present state changes.
        if (lParam != 0) {
            style_ = wParam ? style_ & ~kNoHideSel : style_ | kNoHideSel;
            Tell(TXTBIT_HIDESELECTION);
        }
        engine_.hideSelection = wParam != 0;
        return 0;
    case EM_SETBKGNDCOLOR: {
        const gdi::COLORREF old = backColour_;
        // A nonzero wParam returns to white and drops the custom flag, ignoring lParam. A given
        // colour is cut to its 24 colour bits.
        backColour_ = wParam ? 0xFFFFFF : gdi::COLORREF(lParam) & 0xFFFFFF;
        hostFlags_ = wParam ? hostFlags_ & ~kHostCustomBack : hostFlags_ | kHostCustomBack;
        engine_.backColor = backColour_;
        return intptr_t(old);
    }
    case EM_SETCHARFORMAT: {
        const auto* cf = reinterpret_cast<const CHARFORMATW*>(lParam);
        // The size tells which of the two records the caller passed, so it is checked before any
        // other field is read.
        if (cf == nullptr || (cf->cbSize != sizeof(CHARFORMATW) && cf->cbSize != sizeof(CHARFORMAT2W)))
            return 0;
        // These scopes format existing text and leave the host's default format untouched.
        if (wParam & (SCF_SELECTION | SCF_WORD | SCF_ALL))
            return TextServicesMessage(engine_, message, wParam, lParam);
        // The default scope merges into the host's default format.
        charFormat_.cbSize = std::min(charFormat_.cbSize, cf->cbSize);
        charFormat_.dwMask |= cf->dwMask;
        // Of the low five effect bits, those named in the mask take the new value and the others
        // stay. Stored 0x3 with mask 0x1 and effects 0 gives 0x2.
        charFormat_.dwEffects = (charFormat_.dwEffects & ~(cf->dwMask & 0x1F)) | (cf->dwEffects & cf->dwMask & 0x1F);
        if (cf->dwMask & CFM_COLOR) {
            if (cf->dwEffects & CFE_AUTOCOLOR) {
                charFormat_.dwEffects |= CFE_AUTOCOLOR;
            } else {
                charFormat_.crTextColor = cf->crTextColor;
                charFormat_.dwEffects &= ~CFE_AUTOCOLOR;
            }
        }
        if (cf->dwMask & CFM_CHARSET)
            charFormat_.bCharSet = cf->bCharSet;
        if (cf->dwMask & CFM_FACE)
            std::memcpy(charFormat_.szFaceName, cf->szFaceName, sizeof charFormat_.szFaceName);
        if (cf->dwMask & CFM_OFFSET)
            charFormat_.yOffset = cf->yOffset;
        if (cf->dwMask & CFM_SIZE)
            charFormat_.yHeight = cf->yHeight;
        // The cast is valid only when the size announces the larger record; with the smaller one,
        // crBackColor would lie past the caller's data.
        if (cf->cbSize == sizeof(CHARFORMAT2W) && (cf->dwMask & CFM_BACKCOLOR)) {
            charFormat_.crBackColor = static_cast<const CHARFORMAT2W*>(cf)->crBackColor;
            charFormat_.dwEffects =
                (charFormat_.dwEffects & ~CFE_AUTOBACKCOLOR) | (cf->dwEffects & CFE_AUTOBACKCOLOR);
        }
        // A merged record of the smaller size keeps only what that size holds.
        const uint32_t size = charFormat_.cbSize;
        // The full size is set just for the call, since SetCharFormat reads the background colour
        // only from a record of that size. The merged size is put back afterwards.
        charFormat_.cbSize = sizeof(CHARFORMAT2W);
        ApplyDefaultFormat();
        charFormat_.cbSize = size;
        Tell(TXTBIT_CHARFORMATCHANGE);
        return 0;
    }
    case EM_SETPARAFORMAT: {
        const auto* pf = reinterpret_cast<const PARAFORMAT*>(lParam);
        if (pf == nullptr || (pf->cbSize != sizeof(PARAFORMAT) && pf->cbSize != sizeof(PARAFORMAT2)))
            return 0;
        const uint32_t size = paraFormat_.cbSize;
        // The common part is copied whole, not merged field by field, so the mask becomes the
        // caller's and the alignment is applied only if that mask names it. Fields beyond
        // PARAFORMAT are not taken over.
        std::memcpy(static_cast<PARAFORMAT*>(&paraFormat_), pf, sizeof(PARAFORMAT));
        paraFormat_.cbSize = size;
        Tell(TXTBIT_PARAFORMATCHANGE);
        ApplyParaFormat();
        return 1;
    }
    case EM_GETPARAFORMAT: {
        auto* pf = reinterpret_cast<PARAFORMAT*>(lParam);
        if (pf == nullptr || (pf->cbSize != sizeof(PARAFORMAT) && pf->cbSize != sizeof(PARAFORMAT2)))
            return 0;
        const uint32_t size = pf->cbSize;
        std::memcpy(pf, static_cast<const PARAFORMAT*>(&paraFormat_), sizeof(PARAFORMAT));
        pf->cbSize = size;
        // The alignment comes from the engine's text rather than the stored record, and is 0 when
        // the answer for the selection is none of the four known ones.
        const int32_t a = engine_.AlignmentOfRange(engine_.SelStart(), engine_.SelEnd());
        pf->wAlignment = a == kAlignCenter ? PFA_CENTER : a == kAlignRight ? PFA_RIGHT : a == kAlignJustify ? PFA_JUSTIFY
            : a == kAlignLeft                                                                              ? PFA_LEFT
                                                                                                           : 0;
        return intptr_t(pf->dwMask);
    }
    case EM_SETOPTIONS: return SetOptions(uint32_t(wParam), uint32_t(lParam));
    case EM_GETOPTIONS: return GetOptions();
    case EM_SETZOOM:
        // 0, 0 turns the zoom off.
        if (wParam == 0 && lParam == 0)
            return engine_.SetZoom(1, 1);
        return engine_.SetZoom(int32_t(wParam), int32_t(lParam));
    case EM_GETZOOM: {
        int32_t n = 1, d = 1;
        engine_.GetZoom(&n, &d);
        // Equal parts mean no zoom and are reported as 0, 0, the same pair that turns zoom off in
        // EM_SETZOOM. Either pointer may be null.
        if (auto* num = reinterpret_cast<int32_t*>(wParam))
            *num = n == d ? 0 : n;
        if (auto* den = reinterpret_cast<int32_t*>(lParam))
            *den = n == d ? 0 : d;
        return 1;
    }
    case EM_CHARFROMPOS: {
        const auto* p = reinterpret_cast<const gdi::POINT*>(lParam);
        return p != nullptr ? engine_.CharFromPoint(p->x, p->y) : 0;
    }
    default: return TextServicesMessage(engine_, message, wParam, lParam);
    }
}

bool CTxtWinHost::Drop(const void* data, int32_t size, int32_t kind, int32_t x, int32_t y, bool focused)
{
    // Refuses the drop before anyone is asked; only plain text (1) and rich text (2) are known
    // kinds.
    if (!dropRegistered_ || data == nullptr || size <= 0 || (kind != 1 && kind != 2))
        return false;
    if (!focused && notify_ != nullptr) {
        // The record's point is relative to the client origin: with the origin at 20, 10 a drop at
        // 50, 40 is reported as 30, 30. The record lives on the stack and the data stays the
        // caller's, so both are good only during the call.
        TextHostDrop record { data, size, kind, x - clientRect_.left, y - clientRect_.top };
        if (notify_(context_, kTextHostDropCode, &record) == 0)
            return true;
    }
    // The text services' own drop: the data inserted at the point.
    const int32_t at = engine_.CharFromPoint(x, y);
    // The selection is collapsed at the drop point so that the insertion replaces no selected
    // text.
    engine_.SetSelection(at, at);
    const char* bytes = static_cast<const char*>(data);
    // The string is built from the byte count, so zero bytes inside the data do not end it. Here
    // the answer is the reader's own success.
    if (kind == 2)
        return engine_.ReadRtf(std::string(bytes, size_t(size)), true);
    engine_.ReplaceSelection(gdi::AnsiToUtf16(bytes, size));
    return true;
}

bool CTxtWinHost::DrawText(gdi::HDC dc, const gdi::RECT& rect)
{
    // GetNaturalSize sets this flag, so a measurement made while the engine draws turns the answer
    // to false. The engine keeps rect as its view afterwards.
    drawInterrupted_ = false;
    engine_.SetView(rect);
    engine_.Draw(dc);
    return !drawInterrupted_;
}

// Measures by giving the engine a view of the trial width and restoring the old view at the end.
// Both output pointers are written without a test and must not be null.
void CTxtWinHost::GetNaturalSize(int32_t width, int32_t* naturalWidth, int32_t* naturalHeight)
{
    drawInterrupted_ = true;
    const gdi::RECT saved = engine_.View();
    engine_.SetView(gdi::RECT { saved.left, saved.top, saved.left + width, saved.bottom });
    int32_t w = 0;
    for (const TextLine& l : engine_.Lines())
        w = std::max(w, l.left + l.width);
    *naturalWidth = w + engine_.rightMargin;
    *naturalHeight = engine_.NaturalHeight();
    engine_.SetView(saved);
}

} // namespace host
