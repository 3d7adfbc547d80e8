// A sample's generation: the field groups flow over the pages of a page form, or
// become the columns of a list form; the look makes the objects.
#include "design/formwizard/FormGeneration.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formwizard/ButtonBar.h"
#include "design/formwizard/FormChains.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>

namespace {

// A generated form's size settings: fixed in both directions, applied only once the
// designer asks for it.
void MarkGenerated(FormProperties& p)
{
    p.fixedWidth = true;
    p.fixedHeight = true;
    p.applyFormSize = false;
}

constexpr int16_t kMinAreaSide = 40;
constexpr int16_t kStripGap = 10;
constexpr int16_t kLeastStripWidth = 40;
constexpr int16_t kLeastStripHeight = 9;
constexpr int16_t kFreeListWidthLimit = 30000;
constexpr int16_t kFreeListHeight = 340;
constexpr int kMostPasses = 6; // a restart for more pages, one to shrink, and room

int16_t Width(const TbRect& r) { return int16_t(r.right - r.left); }
int16_t Height(const TbRect& r) { return int16_t(r.bottom - r.top); }

} // namespace

// ---- The iterator

AFormObjIterator::AFormObjIterator(AFormDecorator& look) : fLook(look)
{
    AFormSample& sample = *look.Sample();
    fGroup = -1;
    if (!sample.NextGroup(&fGroup)) {
        fGroupsFinished = true;
        fDone = !sample.HasSubform();
    }
}

LayoutObject* AFormObjIterator::Next(const TbRect& rect, bool* more, bool* named, LayoutObject** labels)
{
    AFormSample& sample = *fLook.Sample();
    *labels = nullptr;
    *named = false;
    LayoutObject* chain = nullptr;
    if (fDone) {
        *more = false;
        return nullptr;
    }
    if (!fGroupsFinished) {
        int32_t count = 0;
        bool unnamed = false;
        std::string name;
        sample.GetGroupInfo(fGroup, &count, &unnamed, &name);
        *named = !unnamed;
        const bool finished = sample.PlaceGroup(fLook, rect, fGroup, &fItem, &chain, labels);
        if (finished) {
            fItem = 0;
            if (!sample.NextGroup(&fGroup))
                fGroupsFinished = true;
        }
        if (fGroupsFinished && (chain || *labels))
            fDone = !sample.HasSubform();
    } else {
        bool nothingMade = false;
        chain = fLook.MakeSubform(rect, &nothingMade);
        fDone = chain != nullptr || nothingMade;
    }
    *more = !fDone;
    return chain;
}

// ---- Sample placement

bool AFormSamplePage::PlaceGroup(AFormDecorator& look, const TbRect& rect, int32_t group, int32_t* item,
                                 LayoutObject** chain, LayoutObject** labels)
{
    return look.PlaceGroup(rect, group, item, chain, labels);
}

bool AFormSampleList::PlaceGroup(AFormDecorator& look, const TbRect& rect, int32_t group, int32_t* item,
                                 LayoutObject** chain, LayoutObject** labels)
{
    return look.MakeColumnField(rect, group, item, chain, labels);
}

// ---- Page forms

void AFormSamplePage::Generate(AFormDecorator& look)
{
    TbRect area {};
    GetFormArea(&area);
    if (Width(area) < kMinAreaSide || Height(area) < kMinAreaSide)
        return;
    const bool keepSize = (Options() & kOptKeepSize) != 0;
    const bool singlePage = (Options() & kOptSeveralPages) == 0;
    bool shrinkAllowed = !keepSize;
    bool didNotFit = false;
    look.SetSeveralPages(false);
    for (int pass = 0; pass < kMostPasses; ++pass) {
        if (didNotFit && GetKind() == 1) {
            GetFormArea(&area);
            shrinkAllowed = !keepSize;
        }
        didNotFit = false;
        bool restart = false;
        TbRect placed {};
        bool placedSome = false;
        int16_t lowest = 0;
        AFormObjIterator it(look);
        TbRect fieldArea = area;
        if (!it.Done()) {
            EnsurePage(1);
            // The frame of a form of several pages lies on the background page.
            if (!singlePage)
                fEditor->SetCurrentPage(0);
            LayoutObject* frame = nullptr;
            look.BuildPageFrame(area, &fieldArea, &frame);
            for (LayoutObject* o = ChainFirst(frame); o; o = o->GetNext())
                if (o->Layer() == 0)
                    o->SetLayer(1);
            TbRect fb {};
            ChainBounds(frame, &fb, true);
            AddObjects(frame);
            if (fb.bottom > 0)
                lowest = fb.bottom;
        }
        for (int16_t page = 1; !it.Done(); ++page) {
            EnsurePage(page);
            std::vector<TbRect> free { fieldArea };
            LayoutObject* objects = nullptr;
            LayoutObject* labels = nullptr;
            bool received = false;
            for (bool placedOne = true; placedOne && !it.Done();) {
                placedOne = false;
                for (size_t r = 0; r < free.size() && !it.Done(); ++r) {
                    bool more = false, named = false;
                    LayoutObject* decoration = nullptr;
                    LayoutObject* chain = it.Next(free[r], &more, &named, &decoration);
                    if (!chain && !decoration)
                        continue;
                    const TbRect used = free[r];
                    free.erase(free.begin() + std::ptrdiff_t(r));
                    TbRect cb {};
                    ChainBounds(chain, &cb, true);
                    if (chain) {
                        if (named) {
                            const GroupBoxMargins m = look.GetGroupBoxMargins();
                            cb = TbRect { int16_t(cb.top - m.top), int16_t(cb.left - m.left),
                                          int16_t(cb.bottom + m.bottom), int16_t(cb.right + m.right) };
                        }
                        if (!keepSize) {
                            if (placedSome)
                                UnionRect(&placed, cb);
                            else
                                placed = cb;
                            placedSome = true;
                        }
                    }
                    // The placed bounds: the chain's and its labels' together.
                    TbRect bounds {};
                    ChainBounds(chain ? chain : decoration, &bounds, true);
                    if (chain && decoration) {
                        TbRect db {};
                        ChainBounds(decoration, &db, true);
                        UnionRect(&bounds, db);
                    }
                    if (page == 1)
                        lowest = std::max(lowest, bounds.bottom);
                    const TbRect below { int16_t(bounds.bottom + kStripGap), used.left, used.bottom, used.right };
                    const TbRect right { used.top, int16_t(bounds.right + kStripGap), bounds.bottom, used.right };
                    auto room = [](const TbRect& s) {
                        return Width(s) > kLeastStripWidth && Height(s) > kLeastStripHeight;
                    };
                    const auto at = free.begin() + std::ptrdiff_t(r);
                    if (!(Options() & kOptOnePerLine) && room(right))
                        free.insert(at, right);
                    if (room(below))
                        free.insert(free.begin() + std::ptrdiff_t(r), below);
                    objects = ChainJoin(objects, chain);
                    labels = ChainJoin(labels, decoration);
                    received = placedOne = true;
                    break;
                }
            }
            AddObjects(labels);
            AddObjects(objects);
            if (!received && page > 1) {
                // A page that received nothing is not kept.
                fEditor->fPages.pages.pop_back();
                --fEditor->fPages.lastPage;
                --fPagesMade;
                fEditor->SetCurrentPage(int16_t(page - 1));
            }
            if (singlePage || !received)
                break;
            if (!it.Done() && !look.SeveralPages()) {
                look.SetSeveralPages(true);
                restart = didNotFit = true;
                break;
            }
        }
        SetMarkers(0, lowest, lowest, int16_t(lowest + 10));
        if (restart) {
            ClearForm();
            continue;
        }
        if (shrinkAllowed && placedSome && !RectEmpty(placed)) {
            shrinkAllowed = false;
            const FieldSpacing sp = look.GetFieldSpacing();
            placed.right = int16_t(placed.right + sp.hInset);
            placed.bottom = int16_t(placed.bottom + sp.vInset);
            // Measured to the field area's edges, not the page's: the frame keeps its
            // bands (a bar along the bottom, a side panel) when the form shrinks.
            int16_t freeWidth = int16_t(fieldArea.right - placed.right);
            int16_t freeHeight = int16_t(fieldArea.bottom - placed.bottom);
            Handle record = nullptr;
            if (GetKind() == 1 && GetButtonFamily(&record) && record && TbHandleGetSize(record) >= kButtonRecordHead &&
                Read16(reinterpret_cast<const uint8_t*>(*record) + 4) > 0) {
                freeWidth = std::min(freeWidth, look.SpaceBesideH());
                freeHeight = std::min(freeHeight, look.SpaceBesideV());
            }
            bool again = false;
            if (freeWidth > 10) {
                area.right = std::max<int16_t>(int16_t(area.right - freeWidth), int16_t(area.left + kMinFormAreaWidth));
                again = true;
            }
            if (freeHeight > 10) {
                area.bottom = int16_t(area.bottom - freeHeight);
                again = true;
            }
            if (again) {
                ClearForm();
                continue;
            }
        }
        break;
    }
    if (!look.Preview() && fPagesMade == 1)
        MergeBackgroundPage();
    FitScrollBars();
    // The stored size covers every object: a bar of picture buttons with their labels
    // can stand taller than the band the frame kept for it, and would be cut off.
    TbRect covered = area;
    for (size_t page = 0; page < fEditor->fPages.pages.size(); ++page)
        for (LayoutObject* o = fEditor->fPages.pages[page].first; o; o = o->GetNext())
            if (!RectEmpty(o->fBounds))
                UnionRect(&covered, o->fBounds);
    const FieldSpacing sp = look.GetFieldSpacing();
    if (covered.bottom > area.bottom)
        area.bottom = int16_t(std::min<int32_t>(covered.bottom + sp.vInset, 32767));
    if (covered.right > area.right)
        area.right = int16_t(std::min<int32_t>(covered.right + sp.hInset, 32767));
    fPageArea = area;
    fEditor->fProperties.width = Width(area);
    fEditor->fProperties.height = Height(area);
    // The look's margins around the objects replace the area's size; a look that
    // writes none keeps the size that covers them.
    look.GetFormSizeAdjustment(&fEditor->fProperties.width, &fEditor->fProperties.height);
    MarkGenerated(fEditor->fProperties);
}

void AFormSamplePage::MergeBackgroundPage()
{
    auto& pages = fEditor->fPages.pages;
    if (pages.size() < 2 || !pages[0].first)
        return;
    auto& [backFirst, backLast] = pages[0];
    auto& [first, last] = pages[1];
    backLast->SetNext(first);
    if (first)
        first->SetPrevious(backLast);
    else
        last = backLast;
    first = backFirst;
    backFirst = backLast = nullptr;
    fEditor->SetCurrentPage(0);
    fEditor->SetCurrentPage(1);
}

void AFormSamplePage::FitScrollBars()
{
    for (auto& [first, last] : fEditor->fPages.pages)
        for (LayoutObject* o = first; o; o = o->GetNext())
            if (auto* e = dynamic_cast<EditableObject*>(o); e && e->fVerticalBar && (o->IsField() || o->IsVariable()))
                o->fBounds.right = int16_t(o->fBounds.right - 16);
}

int16_t AFormSamplePage::GetSubformTable(int16_t link) const
{
    if (link == 0)
        link = fLink;
    return link < 0 ? int16_t(-link) : int16_t(0);
}

LayoutObject* AFormSamplePage::BuildSubform(AFormDecorator& look, const TbRect& given, bool* nothingMade)
{
    // A link without a table of its own makes no subform (never one over table 0).
    *nothingMade = GetSubformTable(0) == 0;
    if (*nothingMade)
        return nullptr;
    TbRect rect = given;
    // A screen page's subform may come with its own two buttons at its left.
    LayoutObject* buttons = nullptr;
    Handle record = nullptr;
    AButtonFamily* family = GetButtonFamily(&record);
    if (family && (fSubformOptions & 8)) {
        buttons = BuildSubformButtons(*family, fEditor, TbRect { 0, 0, 1000, 1000 }, look.Preview());
        TbRect b {};
        ChainBounds(buttons, &b, true);
        rect.left = int16_t(rect.left + (b.right - b.left) + 10);
    }
    auto* o = new (std::nothrow) SubFormObject(fEditor);
    if (!o) {
        ChainDelete(buttons, true);
        return nullptr;
    }
    o->InitDefaults();
    const uint8_t name[] = { 7, 'S', 'u', 'b', 'f', 'o', 'r', 'm' };
    o->SetName(name);
    o->fTable = GetSubformTable(0);
    SetPascal(o->fListForm, fListForm, 31);
    o->fDetailForm[0] = 0;
    o->fAppearance = 4;
    o->fSelectionValue = (fSubformOptions & 1) ? 2 : 1;
    TbRect b { int16_t(rect.top + 1), int16_t(rect.left + 1), int16_t(rect.bottom - 17), int16_t(rect.right - 17) };
    b.right = std::min<int16_t>(b.right, int16_t(b.left + 500));
    if (RectEmpty(b)) {
        delete o;
        ChainDelete(buttons, true);
        return nullptr;
    }
    o->fBounds = b;
    if (!buttons)
        return o;
    TbRect bb {};
    ChainBounds(buttons, &bb, true);
    ChainOffset(buttons, int16_t(given.left + 5 - bb.left), int16_t(given.top - bb.top));
    return ChainJoin(o, buttons);
}

// ---- List forms

std::vector<int16_t> ListColumnWidths(AFormDecorator& look, int16_t width, bool strict, int16_t* total)
{
    AFormSample& sample = *look.Sample();
    struct Column {
        int16_t preferred, minimum, maximum;
    };
    std::vector<Column> columns;
    int32_t group = -1;
    while (sample.NextGroup(&group)) {
        int32_t count = 0;
        bool unnamed = false;
        std::string name;
        sample.GetGroupInfo(group, &count, &unnamed, &name);
        for (int32_t i = unnamed ? 0 : -1; i < (unnamed ? count : 0); ++i) {
            Column c {};
            look.GetColumnWidths(group, i, &c.preferred, &c.minimum, &c.maximum);
            columns.push_back(c);
        }
    }
    int32_t preferredSum = 0, minimumSum = 0, maximumSum = 0;
    for (const Column& c : columns) {
        preferredSum += c.preferred;
        minimumSum += c.minimum;
        maximumSum += c.maximum;
    }
    bool fixed = width != 0;
    bool scale = fixed;
    const int16_t spacing = look.GetColumnsSpacing(int32_t(columns.size()));
    int32_t usable = fixed ? width - spacing : 0;
    double ratio = 0;
    bool towardMaxima = false;
    std::vector<int16_t> widths;
    if (fixed && usable < 0) {
        if (strict) {
            *total = 0;
            return widths;
        }
        fixed = scale = false;
    }
    if (scale) {
        if (usable > minimumSum && usable < maximumSum) {
            if (usable > preferredSum && maximumSum != preferredSum) {
                towardMaxima = true;
                ratio = double(usable - preferredSum) / double(maximumSum - preferredSum);
            } else if (usable <= preferredSum && preferredSum != minimumSum) {
                ratio = double(usable - preferredSum) / double(preferredSum - minimumSum);
            } else {
                scale = usable >= maximumSum || usable <= minimumSum;
            }
        }
        if (minimumSum == maximumSum)
            scale = false;
    }
    if (!fixed && preferredSum > kFreeListWidthLimit) {
        width = kFreeListWidthLimit;
        usable = width - spacing;
        fixed = strict = true;
        scale = false;
    }
    double carry = 0;
    int32_t sum = 0;
    for (const Column& c : columns) {
        int32_t w = c.preferred;
        if (scale) {
            if (usable >= maximumSum) {
                w = c.maximum;
            } else if (usable <= minimumSum) {
                w = c.minimum;
            } else {
                const double exact = c.preferred + ratio * (towardMaxima ? c.maximum - c.preferred : c.preferred - c.minimum) + carry;
                w = int32_t(std::floor(exact));
                carry = exact - w;
            }
        }
        if (fixed && strict && sum + w > usable + (scale ? 1 : 0))
            break;
        widths.push_back(int16_t(w));
        sum += w;
    }
    if (scale && !widths.empty() && widths.size() == columns.size()) {
        widths.back() = int16_t(widths.back() + (usable - sum));
        sum = usable;
    }
    int32_t t = sum;
    if (fixed && strict)
        t = std::max(t, usable);
    t += spacing;
    if (sample.GetKind() == 2)
        t = std::max<int32_t>(t, look.GetButtonBarExtent());
    *total = int16_t(std::min(t, 32767));
    return widths;
}

void AFormSampleList::Generate(AFormDecorator& look)
{
    int16_t width = 0, height = 0;
    bool strict = false;
    GetFormArea(&width, &height, &strict);
    int16_t total = 0;
    const std::vector<int16_t> widths = ListColumnWidths(look, width, strict, &total);
    if (width != 0 && strict && widths.empty())
        return;
    LayoutObject* chain = look.BuildListForm(widths);
    if (chain) {
        EnsurePage(1);
        AddObjects(chain);
    }
    fEditor->fProperties.width = total;
    // A list of free height opens as high as the table's first forms do, room for
    // many lines under its header.
    fEditor->fProperties.height = height > 0 ? height : kFreeListHeight;
    // The look's horizontal margin around the columns. Its vertical one is left out:
    // the list window opens at the form's height, and a margin around the single
    // detail line would show one record.
    int16_t unused = fEditor->fProperties.height;
    look.GetFormSizeAdjustment(&fEditor->fProperties.width, &unused);
    MarkGenerated(fEditor->fProperties);
}

// ---- The Web look

int16_t AFormWeb::BuildWebFrame(const TbRect& s, bool buttons, bool atBottom, TbRect* fieldArea, TbRect* strip,
                                LayoutObject** chain)
{
    *chain = nullptr;
    int16_t y = int16_t(s.top + 10);
    if (Options() & kOptTitle) {
        *chain = MakePictureAt(TbPoint { int16_t(s.top + 14), int16_t(s.left + 14) }, 898);
        const std::string title = fSample->FormName().empty() ? fSample->GetTableTitle() : fSample->FormName();
        if (TextObject* t = MakeText(title, 1006, -1)) {
            const int16_t most = int16_t(s.right - s.left - 80);
            TbRect b = t->fBounds;
            const int16_t w = std::min<int16_t>(int16_t(b.right - b.left), most);
            const int16_t h = int16_t(b.bottom - b.top);
            t->fBounds = TbRect { int16_t(s.top + 30 - h / 2), int16_t(s.left + 60), int16_t(s.top + 30 - h / 2 + h),
                                  int16_t(s.left + 60 + w) };
            *chain = ChainJoin(*chain, t);
        }
        y = int16_t(s.top + 60);
    }
    *strip = TbRect {};
    if (buttons && !atBottom) {
        *strip = TbRect { y, int16_t(s.left + 10), int16_t(y + 40), int16_t(s.right - 10) };
        y = int16_t(y + 40);
    }
    *fieldArea = TbRect { y, int16_t(s.left + 10), int16_t(s.bottom - 10), int16_t(s.right - 10) };
    if (buttons && atBottom) {
        fieldArea->bottom = int16_t(s.bottom - 50);
        *strip = TbRect { int16_t(s.bottom - 50), int16_t(s.left + 10), s.bottom, int16_t(s.right - 10) };
    }
    return 0;
}

void AFormWeb::BuildPageFrame(const TbRect& page, TbRect* fieldArea, LayoutObject** chain)
{
    int16_t p = 0;
    const bool any = GetButtonPosition(&p);
    const bool top = any && p >= 1 && p <= 3;
    const bool bottom = any && p >= 7 && p <= 9;
    TbRect strip {};
    BuildWebFrame(page, top || bottom, bottom, fieldArea, &strip, chain);
    *fieldArea = TbRect { int16_t(fieldArea->top + 5), int16_t(fieldArea->left + 5), int16_t(fieldArea->bottom - 5),
                          int16_t(fieldArea->right - 5) };
    if (top || bottom) {
        strip = TbRect { int16_t(strip.top + 4), int16_t(strip.left + 4), int16_t(strip.bottom - 4),
                         int16_t(strip.right - 4) };
        LayoutObject* bar = BuildButtonBar(strip, true, &p);
        *chain = ChainJoin(*chain, bar);
    }
}

int16_t AFormWeb::GetColumnsSpacing(int32_t n) const { return n <= 1 ? int16_t(20) : int16_t(5 * n + 15); }

// CreateDecorator, the Classic, XP and OSX looks and the Web list form: Looks.cpp.
