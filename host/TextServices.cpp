/*
 * Translates edit messages into calls on a TextEngine and keeps no state of its own.
 * TextServicesMessage picks the engine call, and character formats pass through SetCharFormat,
 * which turns the API record into the engine's format plus a mask of the fields that count. The
 * host calls in here both to forward messages and to push its default format.
 */
#include "host/TextServices.h"

#include <cstring>

namespace host {

// Copies at most 31 units and ends the name with a zero; longer names are cut and a null face
// gives an empty name.
void SetFaceName(CHARFORMATW& format, const char16_t* face)
{
    size_t n = 0;
    while (face != nullptr && face[n] != 0 && n < 31) {
        format.szFaceName[n] = face[n];
        ++n;
    }
    format.szFaceName[n] = 0;
}

namespace {

// Fields the caller's mask does not name keep their initial values in f, and their bits stay out
// of mask, which tells SetFormat what to apply. A bad record answers 0 and changes nothing.
intptr_t SetCharFormat(TextEngine& e, uint32_t scope, const CHARFORMATW* cf)
{
    if (cf == nullptr || (cf->cbSize != sizeof(CHARFORMATW) && cf->cbSize != sizeof(CHARFORMAT2W)))
        return 0;
    CharFormat f;
    uint32_t mask = 0;
    if (cf->dwMask & CFM_BOLD) {
        f.bold = (cf->dwEffects & CFE_BOLD) != 0;
        mask |= kFmtBold;
    }
    if (cf->dwMask & CFM_ITALIC) {
        f.italic = (cf->dwEffects & CFE_ITALIC) != 0;
        mask |= kFmtItalic;
    }
    if (cf->dwMask & CFM_UNDERLINE) {
        f.underline = (cf->dwEffects & CFE_UNDERLINE) != 0;
        mask |= kFmtUnderline;
    }
    if (cf->dwMask & CFM_STRIKEOUT) {
        f.strike = (cf->dwEffects & CFE_STRIKEOUT) != 0;
        mask |= kFmtStrike;
    }
    if (cf->dwMask & CFM_SIZE) {
        f.twips = cf->yHeight;
        mask |= kFmtSize;
    }
    if (cf->dwMask & CFM_COLOR) {
        // The automatic flag and the colour travel under one mask bit, so setting either replaces
        // both.
        f.autoColor = (cf->dwEffects & CFE_AUTOCOLOR) != 0;
        f.color = cf->crTextColor & 0xFFFFFF;
        mask |= kFmtColor;
    }
    if (cf->dwMask & CFM_FACE) {
        std::u16string face;
        // The bound ends the read even when the caller's name has no terminating zero.
        for (size_t i = 0; i < 31 && cf->szFaceName[i] != 0; ++i)
            face.push_back(cf->szFaceName[i]);
        f.face = gdi::Utf16ToAnsi(face.data(), int32_t(face.size()));
        mask |= kFmtFace;
    }
    if (cf->dwMask & CFM_CHARSET) {
        f.charset = cf->bCharSet;
        mask |= kFmtCharset;
    }
    if (cf->cbSize == sizeof(CHARFORMAT2W) && (cf->dwMask & CFM_BACKCOLOR)) {
        const auto* cf2 = static_cast<const CHARFORMAT2W*>(cf);
        // The sense flips: the API marks an automatic background, the engine marks one that is
        // present.
        f.hasBack = (cf->dwEffects & CFE_AUTOBACKCOLOR) == 0;
        f.back = cf2->crBackColor & 0xFFFFFF;
        mask |= kFmtBack;
    }
    // The whole-text scope is tested first and wins over the others. Its second call has an empty
    // range at the end of the text, the form the default branch also uses, so newly typed text
    // there follows the format as well.
    if (scope & SCF_ALL) {
        e.SetFormat(0, -1, f, mask);
        e.SetFormat(e.Length(), e.Length(), f, mask);
    } else if (scope & (SCF_SELECTION | SCF_WORD)) {
        // The word scope is handled just like the selection and is not widened to a word.
        e.SetFormat(e.SelStart(), e.SelEnd(), f, mask);
    } else {
        e.SetFormat(e.SelStart(), e.SelStart(), f, mask); // the default format
    }
    return 1;
}

} // namespace

intptr_t TextServicesMessage(TextEngine& e, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT:
        // EM_LIMITTEXT takes its limit from wParam and EM_EXLIMITTEXT from lParam; zero in the one
        // that counts means 65536.
        e.SetMaxLength(lParam == 0 && message == EM_EXLIMITTEXT ? 0x10000
                       : message == EM_LIMITTEXT ? (wParam == 0 ? 0x10000 : int32_t(wParam))
                                                  : int32_t(lParam));
        return 0;
    case EM_GETLIMITTEXT: return e.MaxLength();
    case EM_SETCHARFORMAT: return SetCharFormat(e, uint32_t(wParam), reinterpret_cast<const CHARFORMATW*>(lParam));
    case EM_CANUNDO: return e.CanUndo();
    case EM_CANREDO: return e.CanRedo();
    case EM_UNDO: return e.Undo();
    case EM_REDO: return e.Redo();
    // Both positions are narrowed to signed 32 bits, so a -1 passed in wParam reaches the engine
    // as -1.
    case EM_SETSEL: e.SetSelection(int32_t(intptr_t(wParam)), int32_t(lParam)); return 0;
    case EM_GETLINECOUNT: return intptr_t(e.Lines().size());
    // CTxtWinHost answers this message itself, so this case serves direct callers and leaves the
    // host's stored colour unchanged.
    case EM_SETBKGNDCOLOR: {
        const gdi::COLORREF old = e.backColor;
        e.backColor = wParam ? 0xFFFFFF : gdi::COLORREF(lParam) & 0xFFFFFF;
        return intptr_t(old);
    }
    default: return 0;
    }
}

} // namespace host
