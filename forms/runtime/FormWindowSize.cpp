// The form window's size.
#include "forms/runtime/FormWindowSize.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace formrec;

// A chain is walked at most this far: a damaged link never loops for ever.
constexpr int32_t kChainLimit = 1 << 20;

int16_t ChainContent(Handle chain, bool horizontal)
{
    int32_t edge = 1;
    int32_t n = 0;
    for (Handle h = chain; h && n < kChainLimit; h = Next(h), ++n) {
        const uint8_t kind = Kind(h);
        if (kind == kKindForm)
            continue;
        const TbRect r = Rect(h);
        if (kind == kKindLine) {
            // A line's ends may be stored in either order, so the larger of the two coordinates is
            // its edge.
            edge = std::max<int32_t>(edge, horizontal ? std::max(r.left, r.right) : std::max(r.top, r.bottom));
            continue;
        }
        if (!RuntimeObjectOf(h))
            continue;
        edge = std::max<int32_t>(edge, horizontal ? r.right : r.bottom);
    }
    return int16_t(std::min<int32_t>(edge, 32767));
}

// These defaults matter: OpeningSize and PageMin go on with them when AxisOf finds no editor
// fields, which gives the plain content size without margin or limits.
struct Axis {
    int16_t option = 0, minimum = 0, maximum = 0;
    bool fixed = false;
};

bool AxisOf(Handle form, bool horizontal, Axis* axis, uint8_t* reference)
{
    EditorFields fields {};
    if (!GetEditorFields(form, &fields))
        return false;
    // The sizes hold the width's minimum and maximum at 0 and 1, the height's at 2 and 3, and the
    // two options at 4 and 5.
    axis->option = fields.sizes[horizontal ? 4 : 5];
    axis->minimum = fields.sizes[horizontal ? 0 : 2];
    axis->maximum = fields.sizes[horizontal ? 1 : 3];
    axis->fixed = (horizontal ? fields.fixedWidth : fields.fixedHeight) != 0;
    if (reference)
        std::copy(fields.sizeObjectName, fields.sizeObjectName + 32, reference);
    return true;
}

int32_t Limit(int32_t size, const Axis& axis)
{
    if (axis.fixed)
        return size;
    // The minimum goes first, so the maximum wins when they conflict: size 250 with minimum 300
    // and maximum 200 ends at 200.
    size = std::max<int32_t>(size, axis.minimum);
    if (axis.maximum > 0)
        size = std::min<int32_t>(size, axis.maximum);
    return size;
}

int16_t Clip16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

int16_t OpeningSize(Handle form, Handle chain, bool horizontal)
{
    Axis axis;
    uint8_t reference[32] = {};
    AxisOf(form, horizontal, &axis, reference);
    int32_t size;
    // A reference name takes precedence over the option's own meaning as a size or margin.
    if (reference[0] != 0) {
        Handle object = FindObjectByName(chain, reference);
        if (object) {
            const TbRect r = Rect(object);
            // The option counts by its magnitude as the distance from the object: with its right
            // edge at 300, both 20 and -20 give 320.
            size = std::abs(int32_t(axis.option)) + (horizontal ? r.right : r.bottom);
        } else {
            // The named object is not in the chain: the content plus a fixed 5 is used, and the
            // option plays no part.
            size = (horizontal ? ChainContentWidth(chain) : ChainContentHeight(chain)) + 5;
        }
    } else if (axis.option >= 1) {
        size = axis.option;
    } else {
        // The option is 0 or below here, so subtracting it adds the margin: content 300 and option
        // -20 give 320.
        size = (horizontal ? ChainContentWidth(chain) : ChainContentHeight(chain)) - axis.option;
    }
    return Clip16(Limit(size, axis));
}

// The page made current for the duration of a computation.
class PageScope {
public:
    // The page shown is noted before the switch, so the destructor can bring it back on each way
    // out of the block.
    PageScope(VFormContext& context, int32_t page) : context_(context), shown_(context.CurrentPage())
    {
        if (page != shown_)
            context_.SetCurrentPage(page);
    }
    ~PageScope()
    {
        if (context_.CurrentPage() != shown_)
            context_.SetCurrentPage(shown_);
    }

private:
    VFormContext& context_;
    int32_t shown_;
};

int16_t ContentWithPanes(int32_t page, int16_t margin, VFormContext& context, bool horizontal)
{
    // Without splitters the form's edge comes in as far as the objects of the page
    // let it, wherever it starts from: the margin moves the start, not the limit.
    (void)margin;
    PageScope scope(context, page);
    // The chain is fetched after the scope has switched pages, and the result is computed before
    // the scope's destructor switches back.
    const Handle chain = context.CurrentPageChain();
    return horizontal ? ChainContentWidth(chain) : ChainContentHeight(chain);
}

int16_t PageMin(int32_t page, VFormContext& context, bool horizontal)
{
    Handle form = context.Form();
    if (!form)
        return 0;
    Axis axis;
    uint8_t reference[32] = {};
    AxisOf(form, horizontal, &axis, reference);
    int32_t size;
    if (reference[0] != 0) {
        Handle object = nullptr;
        {
            // The inner block restores the shown page before ContentWithPanes opens a scope of its
            // own; the object found is still used after it.
            PageScope scope(context, page);
            object = FindObjectByName(context.CurrentPageChain(), reference);
        }
        if (object) {
            const TbRect r = Rect(object);
            size = std::abs(int32_t(axis.option)) + (horizontal ? r.right : r.bottom);
        } else {
            size = ContentWithPanes(page, 5, context, horizontal) + 5;
        }
    } else {
        size = axis.option;
        if (size < 1)
            size = ContentWithPanes(page, int16_t(-axis.option), context, horizontal) - axis.option;
    }
    size = Limit(size, axis);
    // The scroll bar comes off after the limits, so a minimum of 200 with a bar of 15 gives 185.
    // The vertical bar takes from the width, the horizontal one from the height.
    size -= horizontal ? context.VerticalScrollBarWidth() : context.HorizontalScrollBarHeight();
    return Clip16(size);
}

int16_t FormMin(VFormContext& context, bool horizontal)
{
    Handle form = context.Form();
    if (!form)
        return 0;
    // Starting at 0 keeps a negative page result from showing and answers 0 for a form without
    // pages. Page 0 is not asked for on its own.
    int32_t best = 0;
    for (int32_t page = PageCount(form); page >= 1; --page)
        best = std::max<int32_t>(best, PageMin(page, context, horizontal));
    return Clip16(best);
}

} // namespace

int16_t ChainContentWidth(Handle chain) { return ChainContent(chain, true); }
int16_t ChainContentHeight(Handle chain) { return ChainContent(chain, false); }

// The form supplies the settings and the chain the objects that are measured, so the chain must be
// that of the page the window opens on.
void GetFormWindowSize(Handle form, Handle chain, int16_t* width, int16_t* height)
{
    const bool isForm = form && IsForm(form);
    if (width)
        *width = isForm ? OpeningSize(form, chain, true) : int16_t(5);
    if (height)
        *height = isForm ? OpeningSize(form, chain, false) : int16_t(5);
}

int16_t FormContentWidthWithPanes(int32_t page, int16_t margin, VFormContext& context)
{
    return ContentWithPanes(page, margin, context, true);
}

int16_t FormContentHeightWithPanes(int32_t page, int16_t margin, VFormContext& context)
{
    return ContentWithPanes(page, margin, context, false);
}

int16_t FormPageMinWidth(int32_t page, VFormContext& context) { return PageMin(page, context, true); }
int16_t FormPageMinHeight(int32_t page, VFormContext& context) { return PageMin(page, context, false); }
int16_t FormMinWidth(VFormContext& context) { return FormMin(context, true); }
int16_t FormMinHeight(VFormContext& context) { return FormMin(context, false); }
