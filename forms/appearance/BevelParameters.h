// The parameter text of a bevel button as the language changes it: a new text is merged
// into the current one field by field, so a plain word replaces only the title; and the
// title's backslash line breaks.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

namespace appearance {

class VIObj;
class VI_Handler;

// The settings of a bevel button read from its parameter text: title; icon reference;
// background reference; title position; title shown; icon shown; bevel type;
// horizontal and vertical margins; text offset; pop-up mode; last flag. Fields 4 to 12
// are numbers (every digit counts, each '-' flips the sign, empty is 0). Reading stops
// at the first field without a separator after it: the fields read keep their new
// values, the rest their old ones; field 11 may end the text, field 12 is read only
// when no separator follows it. `parsed` once field 11 was read.
class VI_BevelInfoBlock {
public:
    VI_BevelInfoBlock() = default;
    ~VI_BevelInfoBlock() { ReleasePictures(); }
    VI_BevelInfoBlock(const VI_BevelInfoBlock&) = delete;
    VI_BevelInfoBlock& operator=(const VI_BevelInfoBlock&) = delete;

    void ParseParameters(ConstStringPtr text);
    // The icon, when it is shown, and the background of types 4, 1966 and 1967: ":n"
    // 'PICT' n of the open resource files, "?n" that of the program's own (with its
    // 'MASK' n when there is one), else a variable (led by item 39 of list 104: an
    // interprocess one) holding a picture. Copies the block owns; none when not found.
    void LoadPictures();
    void ReleasePictures();
    // False for bevel types 1966, 1967, 2000, 2002 and 2011.
    bool HasTransparentBackground() const;
    // 0 outside, 1 the body, 2 the pop-up part: mode 1 always 2; mode 2 in the arrow
    // (grown by 2 each way when narrower than 11), else 0; other modes 1 inside the
    // bounds.
    int16_t HitPart(TbPoint point) const;
    // The widest line of the title (lines end at carriage returns) and lines x (line
    // height + 1), one line when empty, in the current port's font.
    void MeasureTitle(int16_t* width, int16_t* height) const;
    // The content rectangle from the look, then the title's and the icon's places by
    // the title position; nothing while unparsed.
    void Layout(VIObj& object, VI_Handler& look);
    // The frame of the 4-frame icon strip (and of type 4's background) for the object's
    // state: hilite 3 two frames on, 1 one, 0 or 2 one for an on toggle or radio bevel;
    // disabled the fourth.
    void UpdateFrames(VIObj& object);

    bool parsed = false, needsLayout = true;
    Handle icon = nullptr;
    Handle iconMask = nullptr; // the 'MASK' of a "?n" icon
    // The frame picture of bevel types 4, 1966 and 1967 (type 4's a strip of 4
    // object-sized frames), read like the icon.
    Handle background = nullptr, backgroundMask = nullptr;
    int16_t iconFrame = 0; // the frame of the strip shown, 0 to 3
    uint8_t title[256] = { 0 }, iconReference[256] = { 0 }, backgroundReference[256] = { 0 };
    int16_t iconWidth = 0, iconHeight = 0; // the whole strip
    int16_t backgroundWidth = 0, backgroundHeight = 0;
    int16_t titlePosition = 0;
    bool titleVisible = false, iconVisible = false;
    int16_t bevelType = 1, horizontalMargin = 10, verticalMargin = 10, textOffset = 0;
    TbRect titleRect { 0, 0, 0, 0 }, iconRect { 0, 0, 0, 0 }, iconSourceRect { 0, 0, 0, 0 },
        backgroundRect { 0, 0, 0, 0 }, arrowRect { 0, 0, 0, 0 }, bounds { 0, 0, 0, 0 }, contentRect { 0, 0, 0, 0 };
    bool titleHasBreaks = false;
    int16_t popUpMode = 0;
    bool lastFlag = false;
};

// The block a drawing or tracking routine reads for an interface object: one the
// caller keeps (not owned), else one parsed from the object's parameter text, owned and
// freed here.
class VI_BevelInfoBlockRef {
public:
    explicit VI_BevelInfoBlockRef(const VIObj& object, VI_BevelInfoBlock* kept = nullptr);
    ~VI_BevelInfoBlockRef();
    VI_BevelInfoBlockRef(const VI_BevelInfoBlockRef&) = delete;
    VI_BevelInfoBlockRef& operator=(const VI_BevelInfoBlockRef&) = delete;
    VI_BevelInfoBlock& operator*() const { return *block_; }
    VI_BevelInfoBlock* operator->() const { return block_; }
    bool Owned() const { return owned_; }

private:
    bool owned_ = false;
    VI_BevelInfoBlock* block_ = nullptr;
};

// Fields split at the parameter separator (item 1 of 'STR#' 104, ";" without it), at
// most 49 of them (the last keeps the rest). Field i of the result is the object text's
// when it has one that is not empty, else the base text's; an empty object text gives
// an empty result. A result longer than 255 characters is refused: out gets the base
// text and the answer is false.
bool ParamStringMerger(ConstStringPtr base, ConstStringPtr objectText, StringPtr out);
// Two backslashes in a row become one, any other backslash a carriage return; true when
// a carriage return was made. The title is rewritten in place.
bool ConvertTitleBreaks(StringPtr title);
// The first field of a parameter text (the title); empty for none.
void BevelTitleField(ConstStringPtr parameters, StringPtr title);

} // namespace appearance
