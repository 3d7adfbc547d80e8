// The decorator: it turns a sample's settings into the objects of a form (texts,
// fields, variables, shapes, pictures, group boxes, buttons), each a LayoutObject made
// for the sample's editor and named by its kind's prefix ('STR#' 803 items 33 to 44)
// and one running number. It places the fields of a page form, lays out the columns
// of a list form and builds the button bar; the looks derive from it and change its
// spacings and frames. Generated objects are handed around as chains (FormChains.h).
#pragma once

#include "design/formwizard/FormSample.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FieldObject;
class LayoutEditor;
class LayoutObject;
class TextObject;
class VarObject;

inline constexpr int16_t kOpenSize = 1000;
inline constexpr int16_t kStringListObjectNames = 803;
inline constexpr int16_t kStringListCodeNames = 852;

struct EntrySizes {
    int16_t height = 0, preferred = 0, minimum = 0, maximum = 0;
};

struct FieldSpacing {
    int16_t lineGap = 10, labelGap = 5, fieldGap = 10, hInset = 5, vInset = 5;
};

struct ColumnSpacing {
    int16_t a = 10, gap = 9, c = 4, d = 4, margin = 5, f = 5;
};

struct GroupBoxMargins {
    int16_t top = 20, left = 10, bottom = 10, right = 10;
};

class AFormDecorator {
public:
    AFormDecorator(AFormSample* sample, bool preview);
    virtual ~AFormDecorator() = default;
    AFormDecorator(const AFormDecorator&) = delete;
    AFormDecorator& operator=(const AFormDecorator&) = delete;

    // ---- Operations a look may change
    virtual FieldObject* MakeEntryField(int16_t table, int16_t field, bool listMode, bool enterable, int16_t style);
    virtual int16_t GetLookNumber() const { return 0; }
    virtual bool PlaceGroup(const TbRect& rect, int32_t group, int32_t* item, LayoutObject** chain,
                            LayoutObject** decoration);
    virtual bool MakeColumnField(const TbRect& column, int32_t group, int32_t* item, LayoutObject** field,
                                 LayoutObject** label);
    virtual LayoutObject* MakeSubform(const TbRect& rect, bool* nothingMade);
    virtual void BuildPageFrame(const TbRect& page, TbRect* fieldArea, LayoutObject** chain);
    virtual int16_t GetColumnsSpacing(int32_t n) const;
    virtual void GetColumnWidths(int32_t group, int32_t item, int16_t* preferred, int16_t* minimum, int16_t* maximum);
    virtual LayoutObject* BuildListForm(const std::vector<int16_t>& widths);
    virtual LayoutObject* BuildButtonBar(const TbRect& rect, bool fit, int16_t* position);
    virtual GroupBoxMargins GetGroupBoxMargins() const { return {}; }
    virtual int16_t GetButtonBarExtent() const;
    virtual void PlaceLabelAndField(LayoutObject* label, LayoutObject* field, int16_t top, int16_t labelWidth,
                                    int16_t fieldWidth, int16_t labelHeight, int16_t fieldHeight, int16_t labelGap,
                                    bool labelsShown, const TbRect& rect);
    virtual void GetFormSizeAdjustment(int16_t* first, int16_t* second) const;
    virtual LayoutObject* DecorateFieldBlock(const TbRect&, LayoutObject*, LayoutObject*) { return nullptr; }
    virtual FieldSpacing GetFieldSpacing() const { return {}; }
    virtual ColumnSpacing GetColumnSpacing() const { return {}; }
    virtual TextObject* MakeCaptionBelow(LayoutObject*, const std::string&) { return nullptr; }
    virtual LayoutObject* DecorateListColumns(const std::vector<int16_t>&, LayoutObject*, LayoutObject*)
    {
        return nullptr;
    }
    // The thickness of the button side of the looks that have one (0 for the others).
    virtual int16_t SideSize() const { return 0; }

    // ---- Frames and list headers of the looks (LookFrames.cpp); each returns its chain
    LayoutObject* BuildClassicFrame(const TbRect& s, bool panelLeft, bool vertical, int16_t panelWidth,
                                    TbRect* fieldArea, TbRect* buttonArea);
    LayoutObject* BuildXPFrame(const TbRect& s, bool side, bool useGiven, int16_t given, TbRect* fieldArea);
    LayoutObject* BuildOSXFrame(const TbRect& s, bool side, bool useGiven, int16_t given, TbRect* fieldArea);
    LayoutObject* BuildXPListHeader(const TbRect& s, TbRect* header, int16_t blockWidth, int16_t headerHeight,
                                    bool buttonsInHeader);
    LayoutObject* BuildOSXListHeader(const TbRect& s, TbRect* header, int16_t blockWidth, int16_t headerHeight,
                                     bool buttonsInHeader);
    // The special fields a header may hold (none when the options or the kind leave
    // them out).
    VarObject* MakeRecordNumberField(const TbRect& rect, bool rightAligned);
    VarObject* MakePageControlField(const TbRect& rect, bool rightAligned);

    // ---- Placement (page forms)
    bool PlaceFields(const TbRect& rect, int32_t group, int32_t* item, LayoutObject** chain, LayoutObject** decoration);
    void FitButtonBar(LayoutObject** chain, const TbRect& strip);
    void MeasureSpaceBesideButtons(const TbRect& rect, LayoutObject* chain, int16_t position);
    bool GetButtonPosition(int16_t* position) const;
    void LayOutColumns(const std::vector<int16_t>& widths, std::vector<int16_t>* separators, int16_t* x,
                       LayoutObject** fields, LayoutObject** labels);

    // ---- Factories (each object named; none when it cannot be made)
    void NameNewObject(LayoutObject* object);
    // The next running name of its kind for an object already made (its settings kept).
    void RenameObject(LayoutObject* object);
    TextObject* MakeText(const std::string& text, int16_t style, int16_t width);
    TextObject* MakeTextInRect(const std::string& text, int16_t style, const TbRect& rect);
    void FitTextInRect(TextObject* text, const TbRect& rect);
    TextObject* MakeTitle(const TbRect& rect);
    LayoutObject* MakeGroupBox(const TbRect& rect, const std::string& title);
    TextObject* MakeLabel(int16_t table, int16_t field, int16_t width, int16_t style);
    FieldObject* MakeField(int16_t table, int16_t field, bool enterable, int16_t width, int16_t height, int16_t style);
    LayoutObject* MakeRect(const TbRect& rect, int16_t appearance);
    // The program's picture of the number with its own copy, at the point by its own
    // size; none when the program has no such picture.
    // Picture n of the program (n of 1 and up) or picture -n of the structure's library
    // (0 and below, only when the library lists it): a library reference when
    // `asReference`, else a static picture holding a copy; at the origin by the picture's
    // size; none when there is no such picture.
    LayoutObject* MakePicture(int16_t number, bool asReference);
    LayoutObject* MakePictureAt(TbPoint at, int16_t number);
    // A reference to the program's picture of the number (drawn from the shared cache);
    // none when the program has no such picture.
    LayoutObject* MakeProgramPictureRef(const TbRect& rect, int16_t number, uint8_t displayMode, bool filled);
    // The sample's picture over the rectangle (pages only).
    LayoutObject* MakeHeaderPicture(const TbRect& rect);
    LayoutObject* MakeFrameRect(const TbRect& rect, int16_t color, bool whiteFrame);
    LayoutObject* MakeLine(int16_t top, int16_t left, int16_t width, int16_t height, int16_t color);
    VarObject* MakeSeparator(TbRect rect, int32_t number, bool vertical);
    VarObject* MakeSpecialField(const TbRect& rect, int16_t action, bool rightAligned);
    VarObject* MakePageNumberField(const TbRect& rect, bool rightAligned);
    VarObject* MakeDateTimeField(const TbRect& rect, bool rightAligned);
    // Sizes by the field's type in the style (Part of the look's measure).
    EntrySizes GetEntrySize(int16_t table, int16_t field, bool listMode, int16_t style);
    int16_t GetEntryHeight(int16_t table, int16_t field, int16_t style);
    int16_t ButtonStyle() const { return int16_t(1012 + KindIndex() - 1); }
    int16_t TitleStyle() const { return int16_t(1006 + KindIndex() - 1); }
    int16_t GroupBoxStyle() const { return int16_t(1000 + KindIndex() - 1); }
    bool LabelsShown() const { return (Options() & (kOptLabelTop | kOptLabelFront)) != 0; }

    AFormSample* Sample() const { return fSample; }
    LayoutEditor* Editor() const { return fSample->Editor(); }
    AStyleSet* Styles() const;
    uint16_t Options() const { return fSample->Options(); }
    int16_t Kind() const { return fSample->GetKind(); }
    bool Preview() const { return fPreview; }
    int16_t ButtonsLeftOver() const { return fButtonsLeftOver; }
    void SetButtonsLeftOver(int16_t n) { fButtonsLeftOver = n; }
    int16_t SpaceBesideH() const { return fSpaceH; }
    int16_t SpaceBesideV() const { return fSpaceV; }
    bool SeveralPages() const { return fSeveralPages; }
    void SetSeveralPages(bool on) { fSeveralPages = on; }
    int16_t ObjectCounter() const { return fCounter; }

    // Text measures in a style: line height (ascent + descent + leading) and widths.
    int16_t LineHeight(int16_t style) const;
    int16_t TextWidth(const std::string& text, int16_t style) const;

protected:
    int16_t KindIndex() const
    {
        const int16_t k = Kind();
        return k >= 2 && k <= 6 ? k : int16_t(1);
    }

    AFormSample* fSample = nullptr;
    bool fPreview = true;
    int16_t fButtonsLeftOver = 0;
    int16_t fSpaceH = 0, fSpaceV = 0;
    int16_t fCounter = 0;
    bool fSeveralPages = false;
    bool fLabelColumn = false;
};

// The decorator of the sample's look number (Looks.h); none for a number that names no
// look. The caller owns it.
std::unique_ptr<AFormDecorator> CreateDecorator(AFormSample* sample, bool preview);

// The widest label of the group's fields in their label styles (padded for dynamic
// names).
int16_t MeasureGroupLabels(AFormDecorator& look, int32_t group);
// Text widths in a font (toolbox number, size, face); Mac Roman text.
int16_t WizardTextWidth(const std::string& text, int16_t font, int16_t size, int16_t face);
int16_t WizardLineHeight(int16_t font, int16_t size, int16_t face);
