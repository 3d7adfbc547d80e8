// Generating a form from a sample: the iterator that hands the sample's groups to the
// look, the column widths of a list form, and the Web look (the others: Looks.h).
#pragma once

#include "design/formwizard/FormDecorator.h"

#include <cstdint>
#include <vector>

class LayoutObject;

// Walks the sample's non-empty groups for the look, step by step: each call places
// the next items of the current group in the rectangle, then the sample's subform.
class AFormObjIterator {
public:
    explicit AFormObjIterator(AFormDecorator& look);
    bool Done() const { return fDone; }
    // The chain placed in the rectangle (none when nothing fitted); `labels` gets the
    // group's decoration (labels of a page form, the label of a list column).
    LayoutObject* Next(const TbRect& rect, bool* more, bool* named, LayoutObject** labels);

private:
    AFormDecorator& fLook;
    int32_t fGroup = -1;
    int32_t fItem = 0;
    bool fGroupsFinished = false;
    bool fDone = false;
};

// The width of each column of a list form and the form's total width, from the looks'
// preferred, least and greatest widths: free (width 0), or fitted to a fixed width
// (scaled toward the least or the greatest widths; the last column takes the
// rounding); a strict width keeps only the columns that fit.
std::vector<int16_t> ListColumnWidths(AFormDecorator& look, int16_t width, bool strict, int16_t* total);

// The Web look (look 2): a title band, the button strip at the top or the bottom.
class AFormWeb : public AFormDecorator {
public:
    using AFormDecorator::AFormDecorator;
    int16_t GetLookNumber() const override { return 2; }
    void BuildPageFrame(const TbRect& page, TbRect* fieldArea, LayoutObject** chain) override;
    int16_t GetColumnsSpacing(int32_t n) const override;
    LayoutObject* BuildListForm(const std::vector<int16_t>& widths) override;
    int16_t BuildWebFrame(const TbRect& s, bool buttons, bool atBottom, TbRect* fieldArea, TbRect* strip,
                          LayoutObject** chain);
};
