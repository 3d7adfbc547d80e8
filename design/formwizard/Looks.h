// The looks of generated forms: each a decorator that changes the frame of a page, the
// list form, the spacings and the decoration behind labels, fields and columns. The
// wizard's look numbers are their own numbering, apart from the control looks of the
// form runtime.
#pragma once

#include "design/formwizard/FormDecorator.h"
#include "design/formwizard/FormGeneration.h"

#include <cstdint>
#include <string>
#include <vector>

enum class WizardLook : int16_t {
    Classic = 1,
    Web = 2,
    DSimple = 3,
    DMetallica = 4,
    DLook3D = 5,
    DSimple3D = 6,
    DNext = 7,
    DCactus = 8,
    XP = 10,
    OSX = 11,
};

// The wizard look of a sample's stored number; false for numbers that name none (0, 9,
// above 11).
bool WizardLookOfNumber(int16_t number, WizardLook* look);
// The names the user sees for the looks ('STR#' 860), item n for look n, up to the
// first empty item.
std::vector<std::string> WizardLookNames();
inline constexpr int16_t kLookNamesList = 860;

class AFormClassic : public AFormDecorator {
public:
    using AFormDecorator::AFormDecorator;
    int16_t GetLookNumber() const override { return 1; }
    void BuildPageFrame(const TbRect& page, TbRect* fieldArea, LayoutObject** chain) override;
    int16_t GetColumnsSpacing(int32_t n) const override { return n <= 1 ? int16_t(fSide + 25) : int16_t(fSide + 13 * n + 12); }
    LayoutObject* BuildListForm(const std::vector<int16_t>& widths) override;
    ColumnSpacing GetColumnSpacing() const override { return { 10, 9, 4, 4, 5, 5 }; }
    int16_t SideSize() const override { return fSide; }

    int16_t fSide = 36;
};

class AFormXP : public AFormDecorator {
public:
    using AFormDecorator::AFormDecorator;
    int16_t GetLookNumber() const override { return 10; }
    bool PlaceGroup(const TbRect& rect, int32_t group, int32_t* item, LayoutObject** chain,
                    LayoutObject** decoration) override;
    void BuildPageFrame(const TbRect& page, TbRect* fieldArea, LayoutObject** chain) override;
    int16_t GetColumnsSpacing(int32_t n) const override { return n <= 1 ? int16_t(fSide + 25) : int16_t(fSide + 13 * n + 12); }
    LayoutObject* BuildListForm(const std::vector<int16_t>& widths) override;
    TextObject* MakeCaptionBelow(LayoutObject* object, const std::string& text) override;
    int16_t GetButtonBarExtent() const override;
    void GetFormSizeAdjustment(int16_t* first, int16_t* second) const override;
    LayoutObject* DecorateListColumns(const std::vector<int16_t>& widths, LayoutObject* headers,
                                      LayoutObject* fields) override;
    FieldSpacing GetFieldSpacing() const override { return { 9, 5, 15, 1, 6 }; }
    ColumnSpacing GetColumnSpacing() const override { return { 6, 12, 4, -4, 15, 0 }; }
    int16_t SideSize() const override { return fSide; }

    int16_t fSide = 78;
    // The side flag the last page frame chose.
    bool fLastSideFlag = false;
};

class AFormOSX : public AFormDecorator {
public:
    using AFormDecorator::AFormDecorator;
    int16_t GetLookNumber() const override { return 11; }
    void BuildPageFrame(const TbRect& page, TbRect* fieldArea, LayoutObject** chain) override;
    int16_t GetColumnsSpacing(int32_t n) const override { return n <= 1 ? int16_t(fSide + 25) : int16_t(fSide + 13 * n + 12); }
    LayoutObject* BuildListForm(const std::vector<int16_t>& widths) override;
    TextObject* MakeCaptionBelow(LayoutObject* object, const std::string& text) override;
    int16_t GetButtonBarExtent() const override;
    LayoutObject* DecorateListColumns(const std::vector<int16_t>& widths, LayoutObject* headers,
                                      LayoutObject* fields) override;
    void PlaceLabelAndField(LayoutObject* label, LayoutObject* field, int16_t top, int16_t labelWidth,
                            int16_t fieldWidth, int16_t labelHeight, int16_t fieldHeight, int16_t labelGap,
                            bool labelsShown, const TbRect& rect) override;
    void GetFormSizeAdjustment(int16_t* first, int16_t* second) const override;
    FieldSpacing GetFieldSpacing() const override { return { 10, 5, 15, 23, 16 }; }
    ColumnSpacing GetColumnSpacing() const override { return { 6, 32, 4, 0, 24, 0 }; }
    int16_t SideSize() const override { return fSide; }

    int16_t fSide = 78;
    int16_t fLabelAxis = 0;
    bool fLastSideFlag = false;
};
