// The drawn looks (looks 3 to 8): one page frame and one list form shared in
// AFormSimple; the members differ in the frame they draw around the page, the panel
// behind the buttons and the bands and lines behind labels and list columns.
#pragma once

#include "design/formwizard/FormDecorator.h"

class AFormSimple : public AFormDecorator {
public:
    using AFormDecorator::AFormDecorator;
    void BuildPageFrame(const TbRect& page, TbRect* fieldArea, LayoutObject** chain) override;
    LayoutObject* BuildListForm(const std::vector<int16_t>& widths) override;
    FieldSpacing GetFieldSpacing() const override { return { 10, 6, 10, 5, 5 }; }
    ColumnSpacing GetColumnSpacing() const override { return { 5, 5, 2, 3, 3, 3 }; }

    // The frame around the rectangle; `inner` receives what is left inside it. With
    // the fit flag the frame is sized to the given height (a list form's).
    virtual LayoutObject* BuildFrame(const TbRect& s, TbRect* inner, int16_t width, int16_t height, bool fit) = 0;
    // The panel behind the bar (its last object) in the strip.
    virtual LayoutObject* DecorateButtonBar(LayoutObject*, const TbRect&, TbRect*, bool, int16_t) { return nullptr; }
    virtual int16_t GetBarInset() const { return 5; }
    virtual int16_t GetListBottomGap() const { return 2; }

protected:
    // A titled group placed with its title as a text instead of a group box, when one
    // field a line and the label option are both chosen.
    bool PlaceGroupTitledByText(const TbRect& rect, int32_t group, int32_t* item, LayoutObject** chain,
                                LayoutObject** decoration, uint16_t labelOption);
    // The header band's items from x rightwards (action 1004, page number, record
    // number), each followed by a divider; x ends after the last.
    LayoutObject* HeaderItems(int16_t top, int16_t bottom, int16_t* x, int16_t color, bool separators);
    int16_t fBarHeight = 0;
};

class AFormDSimple : public AFormSimple {
public:
    using AFormSimple::AFormSimple;
    int16_t GetLookNumber() const override { return 3; }
    bool PlaceGroup(const TbRect& rect, int32_t group, int32_t* item, LayoutObject** chain,
                    LayoutObject** decoration) override;
    LayoutObject* DecorateFieldBlock(const TbRect& block, LayoutObject* labels, LayoutObject* fields) override;
    LayoutObject* DecorateListColumns(const std::vector<int16_t>& widths, LayoutObject* headers,
                                      LayoutObject* fields) override;
    LayoutObject* BuildFrame(const TbRect& s, TbRect* inner, int16_t width, int16_t height, bool fit) override;
    LayoutObject* DecorateButtonBar(LayoutObject* bar, const TbRect& strip, TbRect* fieldArea, bool fit,
                                    int16_t position) override;
};

class AFormDMetallica : public AFormSimple {
public:
    using AFormSimple::AFormSimple;
    int16_t GetLookNumber() const override { return 4; }
    bool PlaceGroup(const TbRect& rect, int32_t group, int32_t* item, LayoutObject** chain,
                    LayoutObject** decoration) override;
    GroupBoxMargins GetGroupBoxMargins() const override;
    LayoutObject* DecorateFieldBlock(const TbRect& block, LayoutObject* labels, LayoutObject* fields) override;
    LayoutObject* DecorateListColumns(const std::vector<int16_t>& widths, LayoutObject* headers,
                                      LayoutObject* fields) override;
    FieldSpacing GetFieldSpacing() const override { return { 10, 6, 10, 20, 30 }; }
    ColumnSpacing GetColumnSpacing() const override { return { 8, 6, 2, 6, 20, 5 }; }
    LayoutObject* BuildFrame(const TbRect& s, TbRect* inner, int16_t width, int16_t height, bool fit) override;
    LayoutObject* DecorateButtonBar(LayoutObject* bar, const TbRect& strip, TbRect* fieldArea, bool fit,
                                    int16_t position) override;
    int16_t GetBarInset() const override { return 20; }
    int16_t GetListBottomGap() const override { return Kind() == 3 || Kind() == 4 ? 20 : 2; }
};

class AFormDSimple3D : public AFormSimple {
public:
    using AFormSimple::AFormSimple;
    int16_t GetLookNumber() const override { return 6; }
    FieldSpacing GetFieldSpacing() const override { return { 10, 6, 10, 15, 15 }; }
    ColumnSpacing GetColumnSpacing() const override { return { 7, 5, 2, 4, 4, 4 }; }
    LayoutObject* BuildFrame(const TbRect& s, TbRect* inner, int16_t width, int16_t height, bool fit) override;
    // The rectangle inside the raised frame (compact: the list forms').
    virtual TbRect InsetContent(const TbRect& r, bool compact) const;
};

class AFormDLook3D : public AFormDSimple3D {
public:
    using AFormDSimple3D::AFormDSimple3D;
    int16_t GetLookNumber() const override { return 5; }
    LayoutObject* DecorateFieldBlock(const TbRect&, LayoutObject*, LayoutObject*) override { return nullptr; }
    LayoutObject* DecorateListColumns(const std::vector<int16_t>& widths, LayoutObject* headers,
                                      LayoutObject* fields) override;
    ColumnSpacing GetColumnSpacing() const override
    {
        return { 6, 6, 2, 3, int16_t(Kind() == 3 || Kind() == 4 ? 5 : 3), 3 };
    }
    LayoutObject* DecorateButtonBar(LayoutObject* bar, const TbRect& strip, TbRect* fieldArea, bool fit,
                                    int16_t position) override;
    int16_t GetBarInset() const override { return 10; }
    int16_t GetListBottomGap() const override { return Kind() == 3 || Kind() == 4 ? 2 : 1; }
    TbRect InsetContent(const TbRect& r, bool compact) const override;
};

class AFormDNext : public AFormSimple {
public:
    using AFormSimple::AFormSimple;
    int16_t GetLookNumber() const override { return 7; }
    LayoutObject* DecorateListColumns(const std::vector<int16_t>& widths, LayoutObject* headers,
                                      LayoutObject* fields) override;
    FieldSpacing GetFieldSpacing() const override { return { 10, 6, 10, 15, 15 }; }
    ColumnSpacing GetColumnSpacing() const override { return { 5, 7, 2, 3, 5, 5 }; }
    LayoutObject* BuildFrame(const TbRect& s, TbRect* inner, int16_t width, int16_t height, bool fit) override;
    LayoutObject* DecorateButtonBar(LayoutObject* bar, const TbRect& strip, TbRect* fieldArea, bool fit,
                                    int16_t position) override;
    int16_t GetListBottomGap() const override { return 10; }
};

class AFormDCactus : public AFormSimple {
public:
    using AFormSimple::AFormSimple;
    int16_t GetLookNumber() const override { return 8; }
    LayoutObject* BuildFrame(const TbRect& s, TbRect* inner, int16_t, int16_t, bool) override
    {
        *inner = s;
        return nullptr;
    }
};
