// A table's input form shown in a web context: the form's own objects written as an
// HTML page (flowing text in the form's object order) and the browser's answer to that
// page applied back to the form's fields and variables, its clicked button's action and
// methods run. The form lives in a window-less entry context made for each request;
// what lasts between requests (the record's pending values, the page shown) is the
// caller's.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class saisierec;
class VFormObject;
struct LanguageValueRecord;
struct WebPageHead;

// What the browser's answer asks of the entry.
struct WebFormAnswer {
    // How the entry ends: 0 it goes on, 1 cancelled, 2 accepted, 3 to 6 accepted and
    // then moved (next, previous, first, last), 7 the record deleted.
    uint8_t action = 0;
    // The refusal of a value (the form's own message); the record stays unsaved.
    std::string message;
    // The posted field texts that passed their checks, by field of the form's table.
    std::map<int16_t, std::string> fields;
    // The name of the object the answer clicked (a button, a radio button, a tab), empty
    // when none.
    std::string clicked;
};

// Loads the table's input form into `context` (its table, record and entry flag set).
enum class WebEntryForm { kNone, kLoaded, kRefused };
WebEntryForm LoadWebEntryForm(saisierec& context, int16_t table, int32_t record, bool modifiable);
// What the user is told when the form's access group refuses them.
std::string WebFormRefusedText();

// Object n of the loaded form (1-based, the form's object order; pictures are named
// by this number on the page), null outside the form.
VFormObject* WebFormObject(saisierec& context, int32_t number);

// Loads the table's output form (the one chosen for lists, else the first with list
// lines) into `context`, shown only; `header` and `detail` get its list lines.
WebEntryForm LoadWebListForm(saisierec& context, int16_t table, int16_t* header, int16_t* detail);

// The page of a selection in the list form: the objects above the header line, then a
// table with a row per record of `records` from `first` to `last` (1-based positions,
// each with its "/7Qdisprec" link showing `rowMark`) whose columns are the detail
// band's objects, headed by the header objects over them. `after` (page links, the
// button) ends the page. It is an HTML 4.0 page in the layout mode of positioned blocks
// (`head`'s, else the current process's); its objects, shown only, flow as in 3.2.
std::string WriteWebListPage(saisierec& context, int32_t contextNumber, int16_t header, int16_t detail,
                             const std::vector<int32_t>& records, int32_t first, int32_t last,
                             const std::string& after, const std::string& rowMark,
                             const WebPageHead* head = nullptr);
// The mark of a row's link: the program's picture 996, or the structure's 'PICT' `id`
// when `own`, with its size when it exists.
std::string WebRowMark(bool own, int16_t id);
// The links to the pages of a selection of `count` records shown `rows` at a time from
// `first` (0-based): the first `most` pages, the current one a plain number; empty when
// one page holds them all or `rows` is 0.
std::string WebPageLinks(int32_t count, int32_t rows, int32_t first, int32_t most, const std::string& marker);

// A copy of the picture of form picture n (the number the page names it by); null
// when object n is no picture or has none.
Handle WebFormPicture(saisierec& context, int32_t number);
// The picture a page's image names by its variable ("7QVar." or "7QVar-" and the
// name): a picture variable's picture, a plug-in area's answer to event 129 (given
// back with 130), or a chart area's reference.
struct WebAreaPicture {
    Handle picture = nullptr; // the caller's
    uint32_t kind = 0;        // 'PICT', 'GIF ' or 'JPEG'
    int32_t chartReference = 0;
};
WebAreaPicture WebFormAreaPicture(saisierec& context, const std::string& segment);
// A click at (h, v) on the picture of the plug-in area of that input name: the area is
// told with event 131. False when the page shows no such area.
bool WebFormAreaClick(saisierec& context, const std::string& name, int32_t h, int32_t v);

// What the head and the BODY tag of a generated page depend on.
struct WebPageHead {
    std::string host;          // the request's "Host", empty without one
    bool secure = false;       // the request came over a secure connection
    bool relative = false;     // URLs relative to a BASE element that carries the context
    bool plainLinks = false;   // the context's links are not rewritten: no BASE
    int32_t contextNumber = 0; // written as "##n.0"
    int32_t newWindowProcess = 0; // a process to open in a new window ("/7QProcess/"), 0 none
    int32_t refreshTicks = 0;  // the form's timer period; the page reloads itself after it
    bool positionedBrowser = false; // "Mozilla/4" or "/5": it places blocks absolutely
    int16_t layoutMode = 0;    // 0 by the browser, 1 flowing text, 2 a table grid, 3 positioned
    bool withoutContext = false; // the process serves without contexts: only texts and shown values
};
// The current request's: the host and connection, the process's relative-URL setting
// (cleared without a "Host"), and the new window asked for, which it consumes.
WebPageHead CurrentWebPageHead(int32_t contextNumber, int32_t refreshTicks);
// "<HEAD>", the BASE element of the relative mode, the script that opens the new window.
std::string WriteWebHeadSection(const WebPageHead& head);
// The BODY tag (its onload opening the new window and starting the refresh timer) and
// the refresh script.
std::string WriteWebBodyTag(const WebPageHead& head, const std::string& background = {},
                            const std::string& colour = {});

// Whether the object is written on the page: never when hidden; without contexts only
// static texts and non-enterable variables; shapes only on a page of positioned blocks,
// lines only when thinner than 5 pixels.
bool IsObjectOnWebPage(VFormObject* object, bool withoutContext, bool positioned);

// The whole page of the form at its current page: the no-cache head is the caller's.
// `message` (a refusal) is written above the form (on a page of positioned blocks below
// its objects, at most 255 characters), `links` (HTML) below it.
std::string WriteWebFormPage(saisierec& context, int32_t contextNumber, const std::string& message,
                             const std::string& links);
std::string WriteWebFormPage(saisierec& context, const WebPageHead& head, const std::string& message,
                             const std::string& links);

// Applies a posted body ("&"-separated, or multipart with `boundary`) to the form:
// check boxes, buttons and radio buttons not sent are 0 (only for a post of the whole
// page, not for a link's text such as a tab's), fields and variables of the form's
// objects take their texts through the entry checks, the clicked object's action and
// methods run. Plain names set process variables.
void PostWebFormValues(saisierec& context, const std::string& body, const std::string& boundary,
                       WebFormAnswer& answer, bool wholePage = true);

// The mandatory check before an accept: the alert text of the first empty mandatory
// field of the form's table, empty when none.
std::string WebMandatoryRefusal(saisierec& context);

// ---- The small decisions every form page shares

// grid x ((value + grid / 2) / grid): the nearest multiple of the grid.
int32_t RoundToGrid(int32_t grid, int32_t value);
// The maximum length and display size of a text input for a value type (alpha: its
// length).
struct InputSizes {
    int32_t maximum = 80, size = 15;
};
InputSizes InputSizesForType(uint8_t type, int32_t alphaLength);
// Measured in the fonts the user sees: a line's ascent + descent + leading, the
// characters of the web form font (12) that fill a width (by the mean of "i" and "M",
// 7 pixels when it cannot be measured), and whether "i" and "M" are equally wide
// (never while pages go out in another character set).
int32_t LineHeight(int16_t font, int16_t size);
int32_t CharactersForWidth(int32_t pixels);
bool FontIsMonospaced(int16_t font, int16_t size, int16_t style);
// The SCRIPT element of the three check functions the entry checks call.
std::string WriteJavaScriptChecks();
// The onBlur attribute of a field or variable object: its number limits and the
// mandatory check; empty when none applies.
std::string WriteFieldCheckAttributes(saisierec& context, VFormObject* object);
// "7QVar-" (interprocess) or "7QVar." and the name; with `raw` the name alone. A
// compiled database's encoded reference is written "0x" and hexadecimal pairs.
std::string MakePostedVariableName(const std::string& name, bool interprocess, bool raw = false);
// "7QField-" table "-" field.
std::string MakeFieldInputName(int16_t table, int16_t field);
// After blanks, tabs and line ends: a run of letters and digits or one other
// character, upper-cased (at most 255); empty at the end. The position moves past it.
std::string NextUpperToken(const std::string& text, size_t& position);
// A length-prefixed name equal to a C string as object names compare.
bool NameEqualsCString(ConstStringPtr name, const char* text);
// The rectangle an object takes in a page's layout: a tab control and a group box's
// title 20 pixels high, a line of no thickness one pixel.
TbRect ObjectGridRect(VFormObject* object);
// The first picture button (subtypes 7, 8, 18, 22) shown over the object, else null.
VFormObject* FindOverlappingPictureVariable(VFormObject* object, const std::vector<VFormObject*>& objects);

// ---- Pieces of objects

// "<FONT color="#RRGGBB">", nothing for black and the look's own colours (0, -1, -2).
std::string WriteFontColor(int32_t colour);
// A colour in CSS: one of the sixteen names when it is exactly one, else "#RRGGBB";
// nothing for -1 and -2.
std::string WriteCssColor(int32_t colour);
// A Boolean input: a check box labelled by the format, or, for a format "yes;no", a
// pair of radio buttons valued "on" and "off".
std::string WriteBooleanInput(const std::string& name, const std::string& format, bool value, bool disabled = false);

// Whether the request's User-Agent holds "Mozilla/4" or "Mozilla/5" (any case).
bool IsModernBrowser();

// The form's active object bound to that variable in that scope, or null.
VFormObject* FindFormObjectByVariable(saisierec& context, const std::string& name, bool interprocess);
// The variable a picture URL's segment names: "7QVar-" and an interprocess variable's
// name, "7QVar." and a process variable's ("7Qvar" in any case; "0x" and hexadecimal
// pairs in a compiled database). Its value is copied into `value` when given; the
// answer is the form's object bound to it, null when none or no such segment.
VFormObject* PictureVariableValue(saisierec& context, const std::string& segment, LanguageValueRecord* value);
