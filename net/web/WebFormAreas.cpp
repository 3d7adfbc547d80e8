/*
 * Sorts a form's shown objects into the header and detail boxes that the page writers walk, and
 * takes two measures of object lists. PrepareWebFormAreas first makes boxes from rectangles, then
 * cuts them at thin vertical lines, orders them from left to right, and only then places the
 * objects, because placement takes the first box met. The areas hold plain pointers to the
 * caller's objects, so they must not outlive them.
 */
#include "net/web/WebFormAreas.h"

#include "engine/records/RecordImage.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormObject_Control.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/LanguageValue.h"
#include "net/web/WebFormPages.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int16_t kButtonTitles = 26, kDoneTitleItem = 4;
// A picture's display mode that repeats it over its frame.
constexpr int16_t kTiledPlacement = 2;

// Edges that only touch do not meet: a right side of 50 against a left side of 50 gives false. A
// line without height still meets a box it lies strictly inside.
bool Intersect(const TbRect& a, const TbRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The offsets are subtracted: a top of 120 in a box that begins at 100 becomes 20.
TbRect Moved(TbRect r, int32_t dv, int32_t dh)
{
    r.top = int16_t(r.top - dv);
    r.bottom = int16_t(r.bottom - dv);
    r.left = int16_t(r.left - dh);
    r.right = int16_t(r.right - dh);
    return r;
}

// 0xFF stands for an object that is not active; the subtype byte is read only from an active
// object's record.
uint8_t SubtypeOf(VFormObject* object)
{
    return object->Kind() == formrec::kKindActive ? formrec::Byte(object->Record(), formrec::kActiveSubtypeOffset)
                                                  : uint8_t(0xFF);
}

bool CountsAsButton(VFormObject* object)
{
    const uint8_t s = SubtypeOf(object);
    return object->Kind() == formrec::kKindActive &&
           (s == kCtlButton || s == kCtlInvisibleButton || s == kCtlHighlightButton || s == kCtlBevelButton ||
            s == kCtlDefaultButton);
}

bool IsBackgroundPicture(VFormObject* object)
{
    const uint8_t kind = object->Kind();
    const TbRect r = object->GetRecordRect();
    return (kind == formrec::kKindPicture || kind == formrec::kKindLibraryPicture) && r.top == 0 && r.left == 0 &&
           formrec::Word(object->Record(), formrec::kPicturePlacementOffset) == kTiledPlacement;
}

// Every vertical line splits the boxes it runs through into a left and a right one.
void SplitByLine(WebFormArea& area, int16_t x)
{
    // The count is fixed before the loop, so the right halves appended below are not looked at
    // again for this line, though a later line can cut them.
    const size_t count = area.boxes.size();
    for (size_t i = 1; i < count; ++i) {
        // The reference must not be used after the push_back, which can move the boxes; each round
        // fetches it anew.
        TbRect& f = area.boxes[i].frame;
        // A line within 3 pixels of a side cuts nothing: a box from 10 to 100 is split by an x
        // from 14 to 96.
        if (f.left + 3 < x && f.right - 3 > x) {
            WebAreaBox right;
            right.frame = { f.top, x, f.bottom, f.right };
            f.right = x;
            area.boxes.push_back(right);
        }
    }
}

void OrderByLeft(WebFormArea& area)
{
    // Starting at 2 keeps the two default boxes at their fixed places, which the placement below
    // relies on.
    for (size_t i = 2; i < area.boxes.size(); ++i)
        for (size_t j = i + 1; j < area.boxes.size(); ++j)
            if (area.boxes[j].frame.left < area.boxes[i].frame.left)
                std::swap(area.boxes[i], area.boxes[j]);
}

// The first box from 2 on the object meets, else null.
WebAreaBox* FirstMet(WebFormArea& area, const TbRect& r)
{
    for (size_t i = 2; i < area.boxes.size(); ++i)
        if (Intersect(r, area.boxes[i].frame))
            return &area.boxes[i];
    return nullptr;
}

} // namespace

WebFormBands WebListFormBands(int16_t header, int16_t detail)
{
    WebFormBands bands;
    if (header <= 0 && detail <= 0)
        return bands;
    // With header 40 and detail 60 the header ends at 40 and the detail runs from 40 to 60. A
    // detail line not below the header line leaves the detail open down to 32767.
    bands.headerLimit = std::max<int16_t>(header, 0);
    bands.detailStart = bands.headerLimit;
    bands.bandBottom = bands.detailEnd = detail > bands.headerLimit ? detail : int16_t(32767);
    return bands;
}

WebFormAreas PrepareWebFormAreas(const std::vector<VFormObject*>& objects, const WebFormBands& bands,
                                 bool positioned, bool withoutContext)
{
    WebFormAreas areas;
    // The number is taken before hidden objects drop out, so it stays the object's place in the
    // whole form.
    std::vector<std::pair<VFormObject*, int32_t>> shown;
    for (size_t i = 0; i < objects.size(); ++i) {
        VFormObject* o = objects[i];
        if (o != nullptr && !o->IsHidden() && o->IsOnCurrentPage())
            shown.emplace_back(o, int32_t(i + 1));
    }
    // Boxes from the rectangles that reach into the detail band, and from those that
    // begin above the header limit.
    for (const auto& [o, n] : shown) {
        if (o->Kind() != formrec::kKindRect)
            continue;
        const TbRect r = o->GetRecordRect();
        // A rectangle across the limit makes a box on both sides: from 20 to 80 with a limit of
        // 40, the detail gets 40 to 80 and the header 20 to 40.
        if (r.top < bands.bandBottom && r.bottom > bands.headerLimit) {
            WebAreaBox box;
            box.frame = r;
            box.frame.top = std::max(r.top, bands.headerLimit);
            box.frameObject = o;
            areas.detail.boxes.push_back(box);
        }
        if (r.top < bands.headerLimit) {
            WebAreaBox box;
            box.frame = r;
            box.frame.bottom = std::min(r.bottom, bands.headerLimit);
            box.frameObject = o;
            areas.header.boxes.push_back(box);
        }
    }
    for (const auto& [o, n] : shown) {
        const TbRect r = o->GetRecordRect();
        if (o->Kind() == formrec::kKindLine && r.right - r.left < 5) {
            SplitByLine(areas.header, r.left);
            SplitByLine(areas.detail, r.left);
        }
    }
    OrderByLeft(areas.header);
    OrderByLeft(areas.detail);
    bool button = false;
    for (const auto& [o, n] : shown) {
        // Only the first such picture becomes the background. It is still placed in a box below,
        // so a page writer that uses it as background has to leave it out itself.
        const bool background = areas.background == nullptr && IsBackgroundPicture(o);
        if (!background && !IsObjectOnWebPage(o, withoutContext, positioned))
            continue;
        if (background)
            areas.background = o;
        const TbRect r = o->GetRecordRect();
        // The top alone decides: an object that begins above the limit belongs to the header even
        // when it reaches far into the detail.
        if (r.top < bands.headerLimit) {
            if (WebAreaBox* box = FirstMet(areas.header, r))
                box->objects.push_back({ o, Moved(r, box->frame.top, box->frame.left), n });
            else
                areas.header.boxes[1].objects.push_back({ o, r, n });
            continue;
        }
        if (r.top < bands.bandBottom) {
            if (WebAreaBox* box = FirstMet(areas.detail, r)) {
                box->objects.push_back({ o, Moved(r, box->frame.top, box->frame.left), n });
                continue;
            }
        }
        if (r.top >= bands.detailStart && r.top < bands.detailEnd) {
            areas.detail.boxes[1].objects.push_back({ o, Moved(r, bands.detailStart, 0), n });
            button = button || (!background && CountsAsButton(o));
        }
    }
    if (!button) {
        uint8_t title[256] = {};
        GetIndexedString(title, kButtonTitles, kDoneTitleItem);
        areas.addedTitle.assign(reinterpret_cast<const char*>(title + 1), title[0]);
        // This entry has a null object and number 0, so whoever walks the boxes must test the
        // pointer first.
        areas.detail.boxes[1].objects.push_back({ nullptr, { 5, 5, 50, 50 }, 0 });
        areas.addedButton = true;
    }
    return areas;
}

WebObjectsBounds ShownObjectsBounds(const std::vector<VFormObject*>& written, const VFormObject* background)
{
    WebObjectsBounds out;
    for (VFormObject* o : written) {
        if (o == nullptr || o == background)
            continue;
        const TbRect r = o->GetRecordRect();
        const int32_t height = r.bottom - r.top, width = r.right - r.left;
        // The first object sets the smallest sizes; starting from the initial zeros, no minimum
        // could ever rise above 0.
        if (out.count++ == 0) {
            out.bounds = r;
            out.smallestHeight = height;
            out.smallestWidth = width;
            continue;
        }
        out.bounds.top = std::min(out.bounds.top, r.top);
        out.bounds.left = std::min(out.bounds.left, r.left);
        out.bounds.bottom = std::max(out.bounds.bottom, r.bottom);
        out.bounds.right = std::max(out.bounds.right, r.right);
        out.smallestHeight = std::min(out.smallestHeight, height);
        out.smallestWidth = std::min(out.smallestWidth, width);
    }
    return out;
}

bool HasNoEnterableChecks(const saisierec& context, const std::vector<VFormObject*>& objects)
{
    for (VFormObject* o : objects) {
        auto* c = dynamic_cast<VFormObject_Control*>(o);
        if (c == nullptr)
            continue;
        if (c->IsField()) {
            int16_t t = 0, f = 0;
            // A Boolean field counts even when entry is off, since the page writes it as an input
            // in either case.
            if (c->GetFieldSource(&t, &f, nullptr) && FieldArrayType(TableFieldArrayOf(t), f) == kLvBoolean)
                return false;
            continue;
        }
        if (c->Kind() != formrec::kKindActive)
            continue;
        const uint8_t s = c->Subtype();
        if (s != kCtlEnterable && s != kCtlNonEnterable)
            return false;
        if (context.entryEnabled_ && c->IsEnterable(-1))
            return false;
    }
    return true;
}
