/*
 * Turns the delimited parameter string of a bevel button into a block of settings, pictures and
 * rectangles. Parsing fills the block and marks it parsed; loading the pictures then gives the
 * icon its size, which the layout needs, so that order matters. The layout places icon, title and
 * pop-up arrow inside the content rectangle that the look handler returns, and ends by choosing
 * the picture frame for the button's state. Hit testing relies on the rectangles left by the last
 * layout. Separate string helpers merge two parameter strings field by field and take out the
 * title.
 */
#include "forms/appearance/BevelParameters.h"

#include "forms/runtime/VFormObject_Array.h"

#include "forms/appearance/AppearanceSupport.h"
#include "forms/appearance/VIObj.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/runtime/StaticObjects.h"
#include "framework/services/StorageServices.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace appearance {

namespace {

// The 49th field takes the rest of the text, separators included.
constexpr size_t kMostFields = 49;

// Falls back to ";" when the indexed string is empty, so the result has at least one character.
// Splitting relies on that: an empty separator would be found at the same place again and never
// advance.
std::string Separator()
{
    uint8_t s[256] = {};
    GetIndexedString(s, 104, 1);
    return s[0] ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string(";");
}

// Gives at least one field: a null or empty text yields one empty field. Empty fields are kept, so
// with ";" the text "a;;b" gives "a", "" and "b", and positions stay meaningful.
std::vector<std::string> Fields(ConstStringPtr text, const std::string& separator)
{
    const std::string s = text ? std::string(reinterpret_cast<const char*>(text + 1), text[0]) : std::string();
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        const size_t next = fields.size() + 1 < kMostFields ? s.find(separator, at) : std::string::npos;
        if (next == std::string::npos) {
            fields.push_back(s.substr(at));
            return fields;
        }
        fields.push_back(s.substr(at, next - at));
        at = next + separator.size();
    }
}

} // namespace

// An empty or absent field of the object's text takes the base's field: with ";", base "A;B;C" and
// object ";X" merge to "A;X;C". An empty object text gives an empty result, not the base. The
// merge is built in a string of its own, so `out` may be the same buffer as either input.
bool ParamStringMerger(ConstStringPtr base, ConstStringPtr objectText, StringPtr out)
{
    if (!objectText || objectText[0] == 0) {
        out[0] = 0;
        return true;
    }
    const std::string separator = Separator();
    const std::vector<std::string> b = Fields(base, separator), o = Fields(objectText, separator);
    std::string merged;
    for (size_t i = 0; i < std::max(b.size(), o.size()); ++i) {
        if (i)
            merged += separator;
        merged += i < o.size() && !o[i].empty() ? o[i] : i < b.size() ? b[i] : std::string();
    }
    // A Pascal string holds 255 bytes at most. A longer merge is dropped whole and `out` gets the
    // base text instead, with false returned; a null base gives an empty `out`.
    if (merged.size() > 255) {
        const uint8_t n = base ? base[0] : 0;
        if (out != base) {
            std::memmove(out + 1, base ? base + 1 : out + 1, n);
            out[0] = n;
        }
        return false;
    }
    out[0] = uint8_t(merged.size());
    std::memcpy(out + 1, merged.data(), merged.size());
    return true;
}

// `title` must be a different buffer from `parameters`: its length byte is cleared before the
// parameters are read. The field is part of a Pascal string, so its length fits one byte.
void BevelTitleField(ConstStringPtr parameters, StringPtr title)
{
    title[0] = 0;
    if (!parameters || !parameters[0])
        return;
    const std::string first = Fields(parameters, Separator()).front();
    title[0] = uint8_t(first.size());
    std::memcpy(title + 1, first.data(), first.size());
}

// A single backslash becomes a carriage return, a doubled one a plain backslash. The result is
// true only when a break was made, so a title with just a doubled backslash is rewritten and still
// gives false. The text never grows, so the buffer of the title is large enough.
bool ConvertTitleBreaks(StringPtr title)
{
    bool made = false, changed = false;
    uint8_t out[256];
    int32_t n = 0;
    for (int32_t i = 1; i <= title[0]; ++i) {
        if (title[i] != '\\') {
            out[++n] = title[i];
            continue;
        }
        changed = true;
        if (i < title[0] && title[i + 1] == '\\') {
            out[++n] = '\\';
            ++i;
        } else {
            out[++n] = '\r';
            made = true;
        }
    }
    if (changed) {
        out[0] = uint8_t(n);
        std::memcpy(title, out, size_t(n) + 1);
    }
    return made;
}

// Uses the block passed in, else the one held by a form's bevel button, else a new one parsed from
// the record's title. Only the last is owned and deleted by the destructor; the others stay with
// their holders.
VI_BevelInfoBlockRef::VI_BevelInfoBlockRef(const VIObj& object, VI_BevelInfoBlock* kept)
    : owned_(kept == nullptr), block_(kept)
{
    // A bevel button of a form keeps its block.
    if (owned_)
        if (auto* bevel = dynamic_cast<VFormObject_BevelButton*>(static_cast<VFormObject*>(object.formObject))) {
            block_ = &bevel->Block();
            owned_ = false;
        }
    if (owned_) {
        block_ = new VI_BevelInfoBlock;
        block_->ParseParameters(object.Record().title);
    }
}

VI_BevelInfoBlockRef::~VI_BevelInfoBlockRef()
{
    if (owned_)
        delete block_;
}

// Fields are stored as they are read, so a text that ends early leaves the fields before its end
// set and the rest as they were. With ";", "OK;?5" sets the title to "OK" and ignores "?5", which
// has no separator after it.
void VI_BevelInfoBlock::ParseParameters(ConstStringPtr text)
{
    if (!text || text[0] == 0) {
        bevelType = 1;
        return;
    }
    const std::string separator = Separator();
    const std::string all(reinterpret_cast<const char*>(text + 1), text[0]);
    auto copyText = [](uint8_t* to, const std::string& from) {
        to[0] = uint8_t(std::min<size_t>(from.size(), 255));
        std::memcpy(to + 1, from.data(), to[0]);
    };
    auto number = [](const std::string& f) { return ParseField16(reinterpret_cast<const uint8_t*>(f.data()), int32_t(f.size())); };
    size_t at = 0;
    for (int field = 1; field <= 12; ++field) {
        const size_t next = all.find(separator, at);
        const bool last = next == std::string::npos;
        // Fields up to 10 need their separator; 11 may end the text; 12 must end it.
        if (last && field <= 10)
            return;
        if (!last && field == 12)
            return;
        const std::string f = all.substr(at, last ? std::string::npos : next - at);
        switch (field) {
        case 1: copyText(title, f); break;
        case 2: copyText(iconReference, f); break;
        case 3: copyText(backgroundReference, f); break;
        case 4: titlePosition = number(f); break;
        case 5: titleVisible = number(f) != 0; break;
        case 6: iconVisible = number(f) != 0; break;
        case 7: bevelType = number(f); break;
        case 8: horizontalMargin = number(f); break;
        case 9: verticalMargin = number(f); break;
        case 10: textOffset = number(f); break;
        // Reaching this field makes the block complete enough for Layout, which does nothing until
        // `parsed` is set. Field 12 is optional, and `lastFlag` keeps its value without it.
        case 11:
            popUpMode = number(f);
            parsed = true;
            needsLayout = true;
            break;
        default: lastFlag = number(f) != 0; break;
        }
        if (last)
            return;
        at = next + separator.size();
    }
}

// The block owns these handles. Clearing them lets this be called again without disposing twice,
// and the zero sizes make Layout treat the icon as absent.
void VI_BevelInfoBlock::ReleasePictures()
{
    if (icon)
        TbHandleDispose(icon);
    if (iconMask)
        TbHandleDispose(iconMask);
    if (background)
        TbHandleDispose(background);
    if (backgroundMask)
        TbHandleDispose(backgroundMask);
    icon = iconMask = background = backgroundMask = nullptr;
    iconWidth = iconHeight = backgroundWidth = backgroundHeight = 0;
}

namespace {

// The picture a reference names ("?n" with its mask when there is one).
void LoadReference(ConstStringPtr reference, Handle* picture, Handle* mask)
{
    *picture = *mask = nullptr;
    if (reference[0] == 0)
        return;
    const std::string ref(reinterpret_cast<const char*>(reference + 1), reference[0]);
    // Here the rest of the reference is a picture number. The mask is asked for only with "?";
    // with ":" it stays null.
    if (ref[0] == ':' || ref[0] == '?') {
        const int16_t id = ParseField16(reinterpret_cast<const uint8_t*>(ref.data()) + 1, int32_t(ref.size()) - 1);
        LoadPictureReference(ref[0], id, picture, ref[0] == '?' ? mask : nullptr);
        return;
    }
    uint8_t prefix[256] = {};
    GetIndexedString(prefix, 104, 39);
    std::string name = ref;
    uint8_t scope = kScopeProcess;
    // A name with this prefix is looked up among the interprocess variables, without the prefix.
    // The length test matters: an empty prefix would match every name.
    if (prefix[0] && name.compare(0, prefix[0], reinterpret_cast<const char*>(prefix + 1), prefix[0]) == 0) {
        name = name.substr(prefix[0]);
        scope = kScopeInterprocess;
    }
    uint8_t pascal[256];
    pascal[0] = uint8_t(std::min<size_t>(name.size(), 255));
    std::memcpy(pascal + 1, name.data(), pascal[0]);
    // The variable's own value, read in place: its picture is copied.
    LanguageValueRecord v;
    // The block disposes its pictures later, so it needs a handle of its own rather than the
    // variable's.
    if (pascal[0] && GetVariable(scope, pascal, v, 0) && v.type == kLvPicture)
        *picture = CopyPictureHandle(v.DataHandle());
}

} // namespace

// Call before Layout, which reads the icon size found here. The sizes are those of the whole
// picture, all four icon frames included. An invisible icon is not loaded, nor a background for a
// bevel type that has no use for one.
void VI_BevelInfoBlock::LoadPictures()
{
    ReleasePictures();
    if (iconVisible)
        LoadReference(iconReference, &icon, &iconMask);
    if (icon) {
        const TbRect f = PictureFrameOf(icon);
        iconWidth = int16_t(f.right - f.left);
        iconHeight = int16_t(f.bottom - f.top);
    }
    if (bevelType == 4 || bevelType == 1966 || bevelType == 1967)
        LoadReference(backgroundReference, &background, &backgroundMask);
    if (background) {
        const TbRect f = PictureFrameOf(background);
        backgroundWidth = int16_t(f.right - f.left);
        backgroundHeight = int16_t(f.bottom - f.top);
    }
}

bool VI_BevelInfoBlock::HasTransparentBackground() const
{
    switch (bevelType) {
    case 1966:
    case 1967:
    case 2000:
    case 2002:
    case 2011: return false;
    default: return true;
    }
}

// Gives 2 for the pop-up part, 1 for the body and 0 for neither. In mode 1 the whole button is the
// pop-up and the point is not tested; in mode 2 only the arrow counts, and the body gives 0.
int16_t VI_BevelInfoBlock::HitPart(TbPoint point) const
{
    if (popUpMode == 1)
        return 2;
    if (popUpMode == 2) {
        TbRect arrow = arrowRect;
        // Small arrows get a margin of 2 pixels on each side: one 3 pixels wide is hit over 7.
        if (arrow.right - arrow.left < 11)
            TbRectInset(&arrow, -2, -2);
        return TbPointInRect(point, arrow) ? 2 : 0;
    }
    return TbPointInRect(point, bounds) ? 1 : 0;
}

// Measures with the font of the current port, so the caller sets it first. An empty title still
// counts as one line high.
void VI_BevelInfoBlock::MeasureTitle(int16_t* width, int16_t* height) const
{
    TbFontInfo fi {};
    TbFontGetMetrics(&fi);
    const int32_t line = fi.ascent + fi.descent + fi.leading + 1;
    int32_t widest = 0, lines = 0;
    // Runs one step past the last character to close the final line. The end test comes first, so
    // that a title of 255 characters is not read beyond its buffer.
    for (int32_t i = 1, start = 1; i <= title[0] + 1; ++i)
        if (i > title[0] || title[i] == '\r') {
            widest = std::max<int32_t>(widest, TbTextMeasureBytes(title, int16_t(start), int16_t(i - start)));
            ++lines;
            start = i + 1;
        }
    *width = int16_t(std::min<int32_t>(widest, 32767));
    *height = int16_t(std::min<int32_t>(std::max<int32_t>(lines, 1) * line, 32767));
}

// Needs a parsed block, the pictures loaded and the title's font set in the current port. Without
// a parsed block the rectangles and `needsLayout` stay as they are.
void VI_BevelInfoBlock::Layout(VIObj& o, VI_Handler& look)
{
    if (!parsed)
        return;
    bounds = o.Record().rect;
    contentRect = bounds;
    look.GetBevelContentRect(&contentRect, o, bevelType, popUpMode != 0);
    arrowRect = TbRect { 0, 0, 0, 0 };
    if (popUpMode != 0) {
        // Where the pop-up arrow is drawn, so that a press there is told from one on
        // the body.
        const TbRect& b = bounds;
        if (bevelType == 3 || bevelType == 1969) {
            arrowRect = TbRect { b.top, int16_t(b.right - 11), b.bottom, b.right };
        } else if (bevelType == 0 || bevelType == 2 || bevelType == 8 || bevelType == 9) {
            const TbRect c = contentRect;
            const int32_t h = c.bottom - c.top;
            // The arrow grows with the content: at a height of 30 the size is 5, giving an arrow 5
            // wide and 3 high, 2 pixels in from the content's right and bottom edges.
            const int32_t size = h < 20 ? 3 : h < 32 ? 5 : h < 48 ? 7 : 9;
            arrowRect = TbRect { int16_t(c.bottom - size / 2 - 3), int16_t(c.right - size - 2), int16_t(c.bottom - 2),
                int16_t(c.right - 2) };
        } else if (bevelType == 7) {
            arrowRect = TbRect { int16_t(b.bottom - 11), b.left, b.bottom, b.right };
        } else {
            arrowRect = TbRect { int16_t(b.top + 2), int16_t(b.right - 12), int16_t(b.bottom - 2), int16_t(b.right - 2) };
        }
    }
    const TbRect a = contentRect;
    const int32_t aw = a.right - a.left, ah = a.bottom - a.top;
    // The icon picture is four state frames stacked vertically, so below 4 pixels of height a
    // frame would have no rows.
    const bool hasIcon = iconVisible && iconWidth > 0 && iconHeight >= 4;
    const int32_t iw = hasIcon ? iconWidth : 0, ih = hasIcon ? iconHeight / 4 : 0;
    // Must come before measuring, which splits the lines at carriage returns.
    titleHasBreaks = ConvertTitleBreaks(title);
    int16_t tw16 = 0, th16 = 0;
    MeasureTitle(&tw16, &th16);
    const int32_t tw = tw16, th = th16;
    // Positions are worked out in 32 bits and clamped here, because a long title can push an edge
    // outside the 16-bit range.
    auto rect = [](int32_t top, int32_t left, int32_t height, int32_t width) {
        auto c = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); };
        return TbRect { c(top), c(left), c(top + height), c(left + width) };
    };
    TbRect t { 0, 0, 0, 0 }, i { 0, 0, 0, 0 };
    if (title[0] && titleVisible) {
        const int32_t gap = hasIcon ? 2 : 0;
        switch (titlePosition) {
        case 1:
        case -1: {
            i = rect(a.top + (ah - ih) / 2, a.right - iw, ih, iw);
            // With content from 10 to 110, a 16-pixel icon and a 40-pixel title, the title runs
            // from 52 to 92 and the icon from 94 to 110. A 100-pixel title would start at -8, so
            // it is moved to 10 and cut to a width of 80.
            int32_t left = a.right - iw - gap - tw, width = tw;
            if (left < a.left) {
                left = a.left;
                width = std::max<int32_t>(0, a.right - iw - gap - a.left - 2);
            }
            t = rect(a.top + (ah - th) / 2, left, th, width);
            break;
        }
        case 2: {
            const int32_t top = a.top + (ah - (th + gap + ih)) / 2;
            t = rect(top, a.left + (aw - tw) / 2, th, tw);
            i = rect(top + th + gap, a.left + (aw - iw) / 2, ih, iw);
            break;
        }
        case 3:
            i = rect(a.top + (ah - ih) / 2, a.left, ih, iw);
            t = rect(a.top + (ah - th) / 2, a.left + iw + gap, th, tw);
            break;
        case 5:
            t = rect(a.top + (ah - th) / 2, a.left + (aw - tw) / 2, th, tw);
            i = rect(a.top + (ah - ih) / 2, a.left + (aw - iw) / 2, ih, iw);
            break;
        default: {
            const int32_t top = a.top + (ah - (ih + gap + th)) / 2;
            i = rect(top, a.left + (aw - iw) / 2, ih, iw);
            t = rect(top + ih + gap, a.left + (aw - tw) / 2, th, tw);
            break;
        }
        }
        TbRect clipped { 0, 0, 0, 0 };
        // Only the title is clipped to the content; the icon keeps its full rectangle even when it
        // is larger.
        TbRectIntersect(t, a, &clipped);
        t = clipped;
    } else if (hasIcon) {
        i = rect(a.top + (ah - ih) / 2, a.left + (aw - iw) / 2, ih, iw);
    }
    titleRect = t;
    iconRect = hasIcon ? i : TbRect { 0, 0, 0, 0 };
    // Comes after `iconRect` is set, since the icon's source rectangle is derived from it.
    UpdateFrames(o);
    needsLayout = false;
}

// Frame 0 is the normal state, 1 pressed or switched on, 2 hilite 3, and 3 disabled or inactive.
// The tests run in order of priority, so a disabled button shows frame 3 whatever its hilite or
// value.
void VI_BevelInfoBlock::UpdateFrames(VIObj& o)
{
    const VIStruct& r = o.Record();
    const bool enabled = (r.flags & kVIEnabled) && (r.flags & kVIActive);
    int32_t frames = 0;
    if (!enabled)
        frames = 3;
    else if (o.hilite == 3)
        frames = 2;
    else if (o.hilite == 1)
        frames = 1;
    else if ((r.kind == 19 || r.kind == 20) && r.value != 0)
        frames = 1;
    iconFrame = int16_t(frames);
    const int32_t frame = iconHeight / 4;
    // Places the whole picture so that the chosen frame falls on `iconRect`. With a height of 64,
    // a top of 10 and frame 1, the picture spans -6 to 58 and its second 16 rows land on 10 to 26.
    iconSourceRect = iconRect;
    iconSourceRect.bottom = int16_t(std::clamp<int32_t>(iconSourceRect.top + iconHeight, -32768, 32767));
    TbRectOffset(&iconSourceRect, 0, int16_t(std::clamp<int32_t>(-frames * frame, -32768, 32767)));
    // This background is stacked in four frames too, each as high as the button: for a button from
    // 100 to 120 in frame 3 the rectangle is 40 to 120. Types 1966 and 1967 use one picture for
    // all states.
    if (bevelType == 4) {
        const int32_t h = r.rect.bottom - r.rect.top;
        backgroundRect = r.rect;
        backgroundRect.bottom = int16_t(std::clamp<int32_t>(r.rect.top + 4 * h, -32768, 32767));
        TbRectOffset(&backgroundRect, 0, int16_t(std::clamp<int32_t>(-frames * h, -32768, 32767)));
    } else if (bevelType == 1966 || bevelType == 1967) {
        backgroundRect = r.rect;
    }
}

} // namespace appearance
