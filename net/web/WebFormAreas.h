// The areas of a form shown to a browser: the objects above the form's header limit
// and those of its detail band, each list split into boxes by the form's rectangles
// and vertical lines, every object placed in the first box it meets with its position
// made relative to that box. A detail without a button receives one, so that the
// browser can send the page back. Beside them two measures the page writers use.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class saisierec;
class VFormObject;

// The four vertical positions the areas are cut at. An input form (no list lines) is
// one detail band over the whole form.
struct WebFormBands {
    int16_t headerLimit = 0;     // objects whose top lies above it are the header's
    int16_t bandBottom = 32767;  // rectangles reaching into [headerLimit, bandBottom) make detail boxes
    int16_t detailStart = 0;     // the detail's default box holds the objects from here
    int16_t detailEnd = 32767;   // to here, moved up by detailStart
};
// The bands of a list form whose header line is `header` and detail line `detail`
// (both 0: the whole form is its detail).
WebFormBands WebListFormBands(int16_t header, int16_t detail);

struct WebAreaObject {
    VFormObject* object = nullptr; // null for the added button
    TbRect rect {};                // relative to its box (the default boxes: see above)
    int32_t number = 0;            // the object's place in the form's order, from 1
};
struct WebAreaBox {
    TbRect frame {};
    VFormObject* frameObject = nullptr; // the rectangle that made it, null for 0 and 1
    std::vector<WebAreaObject> objects; // in the form's object order
};
// Boxes 0 and 1 always exist; box 1 is the list's default box.
struct WebFormArea {
    std::vector<WebAreaBox> boxes = std::vector<WebAreaBox>(2);
};
struct WebFormAreas {
    WebFormArea header, detail;
    VFormObject* background = nullptr; // the first picture tiled from the form's corner
    bool addedButton = false;          // the "zzzdone" button was added to the detail's default box
    std::string addedTitle;            // its title
};

// The areas of the shown objects of `objects` (the form's order; hidden objects and
// those a page does not write left out: `positioned` and `withoutContext` as for
// IsObjectOnWebPage).
WebFormAreas PrepareWebFormAreas(const std::vector<VFormObject*>& objects, const WebFormBands& bands,
                                 bool positioned = false, bool withoutContext = false);

// The union of the objects' rectangles, their count and their smallest height and
// width, the background picture left out; all 0 for none.
struct WebObjectsBounds {
    TbRect bounds {};
    int32_t count = 0;
    int32_t smallestHeight = 0, smallestWidth = 0;
};
WebObjectsBounds ShownObjectsBounds(const std::vector<VFormObject*>& written, const VFormObject* background = nullptr);

// True unless an object takes input: a Boolean field, an active object other than a
// variable (subtypes 0 and 1), or a variable that accepts entry in a context that is
// not output-only.
bool HasNoEnterableChecks(const saisierec& context, const std::vector<VFormObject*>& objects);
