/*
 * Writes a form as an HTML page and puts the browser's answer back into the form's objects. A page
 * writer sets the mode flags and opens a measuring port, has each shown object written by
 * ObjectHTML, and lays the pieces out as positioned blocks, a grid table, flowing text or, for a
 * list, one table row per record. The input names tie both directions together: PostWebFormValues
 * takes apart the names the writers build, so a change to one side needs the same change on the
 * other. The mode flags and the port are variables shared by the helpers and hold for one page at
 * a time.
 */
#include "net/web/WebFormPages.h"

#include "forms/entry/RecordEntry.h"

#include "app/ProcessLaunch.h"
#include "app/VSecurityManager.h"
#include "engine/EngineLowerServices.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "forms/entry/saisierec.h"
#include "forms/entry/StandardActions.h"
#include "forms/entry/ValueChecks.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/services/EntryServices.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/FieldReferences.h"
#include "language/code/StructureHelpers.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/VariableRefs.h"
#include "net/web/FormVariables.h"
#include "net/web/VHTTPHeader.h"
#include "net/web/VWebContext.h"
#include "net/web/WebContexts.h"
#include "net/web/WebFormAreas.h"
#include "net/web/WebMethods.h"
#include "net/web/WebPageReader.h"
#include "net/web/WebResponses.h"
#include "net/web/WebSettings.h"
#include "net/web/WebTextConversions.h"
#include "support/drawing/ObjectColors.h"
#include "support/resources/FormResources.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Resources.h"
#include "toolbox/Memory.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int16_t kButtonTitles = 26;
constexpr int16_t kDoneTitleItem = 4;
constexpr int16_t kDeleteQuestionItem = 3;
constexpr int16_t kAccessList = 56, kAccessRefusedItem = 5, kFormRefusedItem = 6;
// The page writes this name after "7QVar." on the button it adds; the posting side takes it as an
// accept and looks for no object of that name.
constexpr const char* kDoneName = "zzzdone";
constexpr int16_t kMandatoryTexts = 146;
// The events that ask a plug-in area for its web form and its picture, and give back
// what it answered.
constexpr int16_t kAreaWebForm = 128, kAreaPicture = 129, kAreaGiveBack = 130, kAreaClick = 131;

// While a page is written in the relative mode its URLs carry no context: the BASE
// element does.
bool gRelativePage = false;
// Shapes are drawn only by the page of positioned blocks.
bool gPositionedPage = false;
// A page of flowing text sizes its inputs by their type and their text areas at 7
// pixels a column.
bool gFlowPage = false;
// Clears the flag on every way out of the page writer, so that a later page does not inherit the
// flowing sizes. It goes back to false and not to an earlier value, so such pages must not be
// nested.
struct FlowPage {
    explicit FlowPage(bool on) { gFlowPage = on; }
    ~FlowPage() { gFlowPage = false; }
};

bool IsShape(uint8_t kind)
{
    return kind == formrec::kKindRect || kind == formrec::kKindRoundRect || kind == formrec::kKindOval;
}

// Where a URL of the page ends: the context marker, or nothing in the relative mode.
std::string MarkerOf(int32_t contextNumber, const std::string& step = "0")
{
    // The marker carries two number signs, percent-encoded because a bare one would start a
    // fragment, which browsers do not send. Context 12 with step "0" ends in "12.0"; PictureObject
    // passes the picture's number as the step.
    return gRelativePage ? std::string() : "/%23%23" + std::to_string(contextNumber) + "." + step;
}
// A URL of the server's own commands: "/7Q..." or, relative to the BASE, "7Q...".
std::string Root(const std::string& path) { return gRelativePage ? path.substr(1) : path; }

std::string Escaped(const std::string& text)
{
    // The encoded text is copied out before its handle is disposed of; a null handle reads as an
    // empty string.
    Handle h = EncodeHTML(text.data(), int32_t(text.size()));
    std::string out = h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
    if (h)
        TbHandleDispose(h);
    return out;
}

std::string PascalText(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::string IndexedText(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return PascalText(text);
}

// A value for which no text handle comes back reads as empty. The handle belongs to this function,
// which frees it once the bytes are copied.
std::string ValueText(const LanguageValue& value)
{
    std::string text;
    if (Handle h = ValueToTextHandle(value, false, nullptr)) {
        text.assign(*h, size_t(TbHandleGetSize(h)));
        TbHandleDispose(h);
    }
    return text;
}

// Null for an object that is no control, which callers must test: static texts, shapes and
// pictures are in the same object lists.
VFormObject_Control* ControlOf(VFormObject* object) { return dynamic_cast<VFormObject_Control*>(object); }

// On the page: not hidden, on the background page or the one shown.
bool OnPage(const VFormObject* object) { return !object->IsHidden() && object->IsOnCurrentPage(); }

// These subtypes write nothing of their own in ActiveObject. The form picture under them becomes
// an image input, and the posting side finds the button again by the place of the click.
bool IsPictureButton(uint8_t subtype)
{
    return subtype == kCtlInvisibleButton || subtype == kCtlHighlightButton || subtype == kCtlBevelButton ||
           subtype == kCtlButtonGrid;
}

bool IsPushButton(uint8_t subtype) { return subtype == kCtlButton || subtype == kCtlDefaultButton; }

// The objects that show their array as a list to choose from.
bool IsArrayList(uint8_t subtype)
{
    return subtype == kCtlPopupList || subtype == kCtlScrollArea || subtype == kCtlDropDown ||
           subtype == kCtlComboBox || subtype == kCtlPopupMenu;
}

// The array's chosen element: element n of an array variable (0: none); false when
// the variable is no array or n lies past it.
bool ChooseElement(VFormObject_Control& control, int32_t n)
{
    LanguageValueRecord value;
    // Element 0 is allowed and means that nothing is chosen. The upper limit of 32767 matters
    // because the chosen element is stored in 16 bits.
    bool ok = control.GetValue(value, nullptr, false) && IsArrayType(value.type) && n >= 0 &&
              n <= value.ArrayCount() && n <= 32767;
    if (ok) {
        value.Set<int16_t>(kLvArrayCurrent, int16_t(n));
        ok = control.SetValue(value);
    }
    // Runs whether or not the element was set, since GetValue may have filled the value before a
    // later test failed.
    ClearValue(value);
    return ok;
}

bool Intersect(const TbRect& a, const TbRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Top and left belong to the rectangle, bottom and right do not, so of two buttons side by side
// only one takes a click on their common edge.
bool Holds(const TbRect& r, int32_t v, int32_t h) { return v >= r.top && v < r.bottom && h >= r.left && h < r.right; }

std::string VariableName(const VFormObject_Control& control)
{
    uint8_t name[256] = {};
    control.GetVariableName(name);
    return PascalText(name);
}

bool Interprocess(const VFormObject_Control& control)
{
    return formrec::Byte(control.Record(), formrec::kActiveScopeOffset) != 0;
}

// The input names the posting side reads back.
std::string VariableInputName(const VFormObject_Control& control)
{
    return MakePostedVariableName(VariableName(control), Interprocess(control));
}

// Radio buttons form a group by the first character of their variable names: "rYes" and "rNo" both
// become "7qradio.r", so the browser keeps one of them checked. The name therefore cannot tell
// which button was chosen; the input's value carries the full variable name for that.
std::string RadioInputName(const VFormObject_Control& control)
{
    const std::string name = VariableName(control);
    const std::string group = name.empty() ? std::string() : name.substr(0, 1);
    return std::string(Interprocess(control) ? "7qradio-" : "7qradio.") + group;
}

// Fonts are measured in a port of the page's own, open while the page is written (a
// writer called alone opens one for its call); it is closed before the page returns.
TbPort* gMeasurePort = nullptr;

// Only the outermost instance opens the port and closes it again; one created while a port is open
// just uses that one. This lets a page writer open it once for all the measuring below it, while
// LineHeight still works when called alone.
class MeasurePort {
public:
    MeasurePort()
    {
        // When the port cannot be opened the shared pointer stays null, and the measuring
        // functions fall back on fixed sizes.
        if (gMeasurePort == nullptr && TbPortOpenSized(&port_, 1, 1) == noErr) {
            gMeasurePort = &port_;
            owner_ = true;
        }
    }
    ~MeasurePort()
    {
        if (owner_) {
            gMeasurePort = nullptr;
            TbPortClose(&port_);
        }
    }
    // A copy would close the same port a second time.
    MeasurePort(const MeasurePort&) = delete;
    MeasurePort& operator=(const MeasurePort&) = delete;

private:
    TbPort port_ {};
    bool owner_ = false;
};

// The font pages measure widths in, as the form drawing names it.
constexpr int16_t kWebFormFont = 1, kWebFormSize = 12;

// A size of 0 is the form's default size.
int16_t SizeOf(int16_t size) { return size > 0 ? size : kWebFormSize; }

} // namespace

// The height of a line of the font at that size: its ascent, descent and leading.
int32_t LineHeight(int16_t font, int16_t size)
{
    // Has to stay alive until the metrics are read; inside a page writer it only borrows the
    // page's port.
    MeasurePort measuring;
    int32_t height = 0;
    if (gMeasurePort) {
        PortSetter set(gMeasurePort);
        TbTextSetFont(font);
        TbTextSetSize(SizeOf(size));
        TbTextSetStyle(0);
        TbFontInfo info {};
        TbFontGetMetrics(&info);
        height = int32_t(info.ascent) + info.descent + info.leading;
    }
    // The result is never 0, so callers divide by it without a test. Without a port, size 12 gives
    // 16, and so does size 0, which counts as 12.
    return height > 0 ? height : SizeOf(size) + 4;
}

namespace {

// The widths of "i" and "M" in the font at that size.
void NarrowAndWide(int16_t font, int16_t size, int16_t style, int32_t* narrow, int32_t* wide)
{
    MeasurePort measuring;
    *narrow = *wide = 0;
    // Both widths stay 0 without a port; callers take that as "not measured".
    if (gMeasurePort == nullptr)
        return;
    PortSetter set(gMeasurePort);
    TbTextSetFont(font);
    TbTextSetSize(SizeOf(size));
    TbTextSetStyle(uint8_t(style));
    *narrow = TbTextMeasureBytes("i", 0, 1);
    *wide = TbTextMeasureBytes("M", 0, 1);
}

} // namespace

// Characters that fill a width: by the average of "i" and "M" in the web form font.
int32_t CharactersForWidth(int32_t pixels)
{
    // With widths of 4 and 10 the average is 7, so 100 pixels hold 14 characters. The same 7 is
    // used when nothing could be measured, and even a very narrow object gets 1 character.
    int32_t narrow = 0, wide = 0;
    NarrowAndWide(kWebFormFont, kWebFormSize, 0, &narrow, &wide);
    const int32_t average = (narrow + wide) / 2 > 0 ? (narrow + wide) / 2 : 7;
    return std::max<int32_t>(1, pixels / average);
}

// A font whose "i" is as wide as its "M" is written as typewriter text; never while the
// pages go out in another character set.
bool FontIsMonospaced(int16_t font, int16_t size, int16_t style)
{
    if (TheWebSettings().characterSet != 0)
        return false;
    int32_t narrow = 0, wide = 0;
    NarrowAndWide(font, size, style, &narrow, &wide);
    // The test for more than 0 keeps a font that could not be measured, with both widths 0, from
    // passing as monospaced.
    return narrow > 0 && narrow == wide;
}

InputSizes InputSizesForType(uint8_t type, int32_t alphaLength)
{
    switch (type) {
    case kLvAlpha:
        // An alpha value takes its defined length for both sizes. A length of 0 counts as 1, so
        // that the input can still be typed in.
        return { std::max<int32_t>(1, alphaLength), std::max<int32_t>(1, alphaLength) };
    case kLvText:
    case kLvUndefined:
        return { 32700, 30 };
    case kLvDate:
    case kLvTime:
        return { 80, 10 };
    default:
        return { 80, 15 };
    }
}

namespace {

std::string StyleOpen(uint8_t style)
{
    std::string s;
    if (style & 4)
        s += "<U>";
    if (style & 1)
        s += "<B>";
    if (style & 2)
        s += "<I>";
    return s;
}

std::string StyleClose(uint8_t style)
{
    std::string s;
    if (style & 2)
        s += "</I>";
    if (style & 1)
        s += "</B>";
    if (style & 4)
        s += "</U>";
    return s;
}

// A text colour as a FONT element around what an object writes: none for black and
// for the look's own colours (-1, -2).
bool Coloured(int32_t colour) { return colour != 0 && colour != -1 && colour != -2; }

} // namespace

std::string WriteFontColor(int32_t colour)
{
    // FontColorClose makes the same test, so an element is closed exactly when one was opened, as
    // long as both get the same colour.
    if (!Coloured(colour))
        return {};
    char text[32];
    // The mask keeps the low 24 bits, so the text is six digits long whatever the upper byte
    // holds.
    std::snprintf(text, sizeof text, "<FONT color=\"#%06X\">", unsigned(colour) & 0xFFFFFFu);
    return text;
}

namespace {

std::string FontColorOpen(int32_t colour) { return WriteFontColor(colour); }
std::string FontColorClose(int32_t colour) { return Coloured(colour) ? "</FONT>" : ""; }

int32_t ControlTextColor(VFormObject_Control& control)
{
    return int32_t(formrec::Long(control.Record(), control.Offsets().fore));
}

// A static text's colours are a pair of the palette's.
int32_t StaticTextColor(Handle record)
{
    // The two halves of the long are palette indexes, the upper one for the text and the lower one
    // for the ground behind it. The presets -1 and -2 stand for the look's own colours, for which
    // no FONT element is written.
    const uint32_t pair = formrec::Long(record, formrec::kTextColorsOffset);
    int32_t fore = -1, back = -2;
    ColorPairByIndex(int16_t(pair >> 16), int16_t(pair & 0xFFFF), &fore, &back);
    return fore;
}

// A displayed text line by line: each CR-ended line HTML-encoded and followed by
// "<BR>" (with `breaks`) and a line end; the last piece gets neither.
std::string TextLines(const std::string& text, bool breaks)
{
    std::string out;
    size_t from = 0;
    for (;;) {
        // Only a CR ends a line here. A line feed right after it is skipped below, so "a", CR, LF,
        // "b" gives two lines and not three, while a line feed on its own stays in the text.
        const size_t cr = text.find('\r', from);
        if (cr == std::string::npos) {
            out += Escaped(text.substr(from));
            return out;
        }
        out += Escaped(text.substr(from, cr - from));
        out += breaks ? "<BR>\r\n" : "\r\n";
        from = cr + 1;
        if (from < text.size() && text[from] == '\n')
            ++from;
    }
}

// A text "{name}" is the body of that page of the web folder, read as the page reader
// reads an included page; a page that cannot be read is a line of hyphens.
std::string IncludedPage(const std::string& name)
{
    // The page reader fills the buffer; its handle belongs to this function, which copies the
    // bytes before it disposes of it. The path handle is freed here too, whether or not the
    // reading succeeded.
    TextBuffer buffer;
    TextBufferInit(&buffer, false, false);
    Handle path = HandleOfBytes(name);
    // Three things must hold for the page to be used: the path could be made, the reader returned
    // 0, and the buffer met no error while it grew.
    const bool read = path && ProcessPageText(&buffer, path, false, nullptr) == 0 && buffer.error == noErr;
    std::string out = read && buffer.handle ? std::string(*buffer.handle, size_t(buffer.length)) : std::string(24, '-');
    if (path)
        TbHandleDispose(path);
    if (buffer.handle)
        TbHandleDispose(buffer.handle);
    return out + "\r\n";
}

std::string StaticText(VFormObject* object)
{
    Handle record = object->Record();
    Handle text = formrec::HandleInRecord(record, formrec::kTextHandleOffset, 0);
    if (text == nullptr)
        return {};
    const std::string t(*text, size_t(TbHandleGetSize(text)));
    // The name is what stands between the braces: "{menu.html}" gives "menu.html". Without a
    // closing brace the rest of the text is the name, and text after a closing brace is not shown.
    if (!t.empty() && t[0] == '{')
        return IncludedPage(t.substr(1, t.find('}') == std::string::npos ? std::string::npos : t.find('}') - 1));
    const uint8_t style = uint8_t(formrec::Word(record, formrec::kTextStyleOffset));
    const bool typewriter = FontIsMonospaced(formrec::Word(record, formrec::kTextFontOffset),
                                             formrec::Word(record, formrec::kTextSizeOffset), style);
    const int32_t colour = StaticTextColor(record);
    return StyleOpen(style) + (typewriter ? "<TT>" : "") + FontColorOpen(colour) + TextLines(t, true) +
           (typewriter ? "</TT>" : "") + StyleClose(style) + FontColorClose(colour) + "\r\n";
}

// A text inside a JavaScript string between double quotes.
std::string ScriptText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // A quote or a backslash gets a backslash in front, otherwise it would end the string or
        // change the character after it.
        if (c == '"' || c == '\\')
            out += '\\';
        // A raw line end would break the string literal, so it is written as an escape.
        if (c == '\r' || c == '\n')
            out += "\\n";
        else if (c == '<')
            out += "\\x3C"; // no "</SCRIPT>" can end the script early
        else
            out += c;
    }
    return out;
}

// A limit's text up to its value's place.
std::string BeforePlaceholder(const std::string& text) { return text.substr(0, text.find('^')); }

} // namespace

// The entry checks of the browser: the script of the three check functions.
std::string WriteJavaScriptChecks()
{
    // The messages are fixed when the page is written, cut before the place of the limit, and the
    // script adds the limit it was called with. The functions only warn: the browser still sends
    // the value, and CheckedText decides about it on the server.
    const std::string minimum = ScriptText(BeforePlaceholder(IndexedText(kLimitMessages, kBelowMinimumItem)));
    const std::string maximum = ScriptText(BeforePlaceholder(IndexedText(kLimitMessages, kAboveMaximumItem)));
    const std::string mandatory = ScriptText(IndexedText(kMandatoryTexts, 1) + IndexedText(kMandatoryTexts, 5));
    return "<SCRIPT LANGUAGE=\"JAVASCRIPT\">\r\n"
           "function check_min_num(obj,min)\r\n{\r\n\tif (parseFloat(obj.value) < min)\r\n\t{\r\n"
           "\t\talert(\"" + minimum + "\" + String(min));\r\n\t}\r\n}\r\n"
           "function check_max_num(obj,max)\r\n{\r\n\tif (parseFloat(obj.value) > max)\r\n\t{\r\n"
           "\t\talert(\"" + maximum + "\" + String(max));\r\n\t}\r\n}\r\n"
           "function check_null(obj)\r\n{\r\n\tif (obj.value == \"\")\r\n\t{\r\n"
           "\t\talert(\"" + mandatory + "\");\r\n\t}\r\n}\r\n"
           "</SCRIPT>\r\n";
}

namespace {

bool ScriptChecksOn(const saisierec& context)
{
    return context.entryEnabled_ && TheWebSettings().javaScriptChecks != 0;
}

// A limit inside the script: digits, a point and an exponent only, whatever the
// system's number format, so that it can never end the attribute or the call.
std::string ScriptNumber(double number)
{
    if (!std::isfinite(number))
        return "0";
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", number);
    std::string out(text);
    // The number is printed in the system's format, which may use a comma as decimal point; in the
    // call "1,5" would be read as two arguments.
    for (char& c : out)
        if (c == ',')
            c = '.';
    return out;
}

// The onBlur attribute of an entry area: its number limits and, for a mandatory
// field, the check that it is not left empty; empty when none applies.
std::string CheckAttributes(VFormObject_Control& control, uint8_t type, bool mandatory)
{
    if (type == kLvUndefined)
        return {};
    std::string checks;
    EntryTextSettings settings;
    const bool number = type == kLvReal || type == kLvInteger || type == kLvLong;
    // The settings come through a service that may not be installed, hence the test before the
    // call. Limits are asked for number types only.
    if (number && TheValueCheckServices().TextSettings && TheValueCheckServices().TextSettings(control, settings)) {
        // Only a limit that is a plain number can be checked in the browser. A minimum of 1 and a
        // maximum of 10 give both calls, one after the other, in the same attribute.
        if (settings.minimumKind == kLimitNumber)
            checks += "check_min_num(this," + ScriptNumber(settings.minimum) + ");";
        if (settings.maximumKind == kLimitNumber)
            checks += " check_max_num(this," + ScriptNumber(settings.maximum) + ");";
    }
    if (mandatory)
        checks += " check_null(this);";
    return checks.empty() ? std::string() : " onBlur=\"" + checks + "\"";
}

// A value shown, not entered: in the object's style, as typewriter text in a
// monospaced font.
std::string ShownText(VFormObject_Control& control, const std::string& text)
{
    // The object's own font decides about typewriter text. The colour is written here as well, so
    // callers must not wrap the result in a FONT element again.
    const uint8_t style = control.FontStyle();
    const bool typewriter = FontIsMonospaced(control.FontNumber(), control.FontSize(), style);
    const int32_t colour = ControlTextColor(control);
    return FontColorOpen(colour) + StyleOpen(style) + (typewriter ? "<TT>" : "") + TextLines(text, true) +
           (typewriter ? "</TT>" : "") + StyleClose(style) + FontColorClose(colour) + "\r\n";
}

std::string InputOrArea(const std::string& name, const std::string& value, uint8_t type, int32_t alphaLength,
                        const TbRect& r, int16_t font, int16_t fontSize, const std::string& checks = {})
{
    // Whole lines that fit: 60 pixels at a line height of 16 give 3 rows.
    const int32_t rows = (r.bottom - r.top) / LineHeight(font, fontSize);
    const int32_t width = gFlowPage ? std::max(1, (r.right - r.left) / 7) : CharactersForWidth(r.right - r.left);
    // Only text and values without a type become a text area, and only from two rows on. A text
    // area has no greatest length, and its content goes between the tags with plain line ends, not
    // break elements.
    if ((type == kLvText || type == kLvUndefined) && rows >= 2)
        return "<TEXTAREA Name=\"" + Escaped(name) + "\" rows=" + std::to_string(rows) + " cols=" + std::to_string(width) +
               checks + ">\r\n" + TextLines(value, false) + "</TEXTAREA>\r\n";
    const InputSizes sizes = InputSizesForType(type, alphaLength);
    std::string out = "<INPUT Type=\"text\" Name=\"" + Escaped(name) + "\"";
    // A value without a type gets no Value attribute at all, so the input starts empty.
    if (type != kLvUndefined)
        out += " Value=\"" + Escaped(value) + "\"";
    // Outside a flowing page the visible size is the smaller of the type's usual size and what
    // fits the rectangle, while the greatest length stays the type's. An alpha of length 30 in 70
    // pixels at 7 a character shows 10 and accepts 30.
    out += " Size=\"" + std::to_string(gFlowPage ? sizes.size : std::min(sizes.size, width)) + "\" Maxlength=\"" +
           std::to_string(sizes.maximum) + "\"" + checks + ">\r\n";
    return out;
}

// An image's alignment with its neighbour, the next object shown (the last one's the
// one before): "top" when their tops lie within 2 pixels, "bottom" when their bottoms
// do, else "middle". Nothing for an object alone on the page.
std::string AlignAttribute(saisierec& context, VFormObject* object)
{
    // One pass over the objects in form order: the last one before the object is kept as previous,
    // and the first one after it ends the search. Hidden objects and those of other pages do not
    // count as neighbours.
    VFormObject *previous = nullptr, *next = nullptr;
    bool seen = false;
    for (VFormObject* o : context.Objects()) {
        if (!OnPage(o))
            continue;
        if (o == object)
            seen = true;
        else if (seen) {
            next = o;
            break;
        } else
            previous = o;
    }
    VFormObject* other = next ? next : previous;
    if (other == nullptr || !seen)
        return {};
    const TbRect a = object->GetRecordRect(), b = other->GetRecordRect();
    // The tops are compared first, so two objects of equal height side by side get "top". Tops of
    // 10 and 12 still count as level, 10 and 13 do not.
    const char* word = std::abs(a.top - b.top) <= 2 ? "top" : std::abs(a.bottom - b.bottom) <= 2 ? "bottom" : "middle";
    return std::string(" Align=\"") + word + "\"";
}

std::string FieldObject(saisierec& context, VFormObject_Control& control, int32_t contextNumber)
{
    int16_t table = 0, field = 0;
    // An object bound to no field writes nothing, and so do subtables and BLOBs below, which have
    // no form in HTML.
    if (!control.GetFieldSource(&table, &field, nullptr))
        return {};
    Handle fields = TableFieldArrayOf(table);
    const uint8_t type = FieldArrayType(fields, field);
    if (type == kFieldSubtable || type == kFieldBlob)
        return {};
    LanguageValueRecord value;
    if (ReadFieldOperand(FieldOperand { table, field }, value) != noErr)
        return {};
    const std::string name = MakeFieldInputName(table, field);
    std::string out;
    if (type == kFieldPicture) {
        // The record is not kept loaded between requests: the image names the stored
        // record it is read from. A record not stored yet has no image to send.
        const int32_t record = TableState(table).currentRecord;
        const bool shown = value.type == kLvPicture && value.DataSize() > 0 && record >= 0;
        // The value only served to tell whether there is a picture, so it is released before
        // either way out.
        ClearValue(value);
        if (!shown)
            return {};
        // Each image gets a new number in its URL, so a browser does not show a picture it kept
        // from an earlier page. The count runs on from page to page.
        static uint32_t unique = 0;
        return "<IMG Src=\"" + Root("/7Qimg/") + Escaped(name) + "*" + std::to_string(record) +
               MarkerOf(contextNumber) + "/" + std::to_string(++unique) + "0\"" + AlignAttribute(context, &control) +
               ">\r\n";
    }
    if (type == kLvBoolean) {
        uint8_t format[256] = {};
        control.GetTextP(format);
        const std::string f = PascalText(format);
        const bool on = value.type == kLvBoolean && value.Boolean();
        // A box the user cannot change is shown, never taken back from the answer.
        out = WriteBooleanInput(name, f, on, !context.entryEnabled_ || !control.IsEnterable(-1));
    } else if (!context.entryEnabled_ || !control.IsEnterable(-1)) {
        out = ShownText(control, ValueText(value));
    } else {
        // Without a descriptor the length stays 0, which the input sizes raise to 1. The length is
        // copied byte by byte because the descriptor is a plain byte table without alignment.
        const uint8_t* d = FieldDescriptorAt(fields, field);
        int16_t length = 0;
        if (d)
            std::memcpy(&length, d + kFdAlphaLength, 2);
        // The checks are added only when entry and the script setting are on, the same test that
        // puts the functions into the page, so no attribute calls a function that is not there.
        const std::string checks = ScriptChecksOn(context) ? WriteFieldCheckAttributes(context, &control) : std::string();
        out = FontColorOpen(ControlTextColor(control)) +
              InputOrArea(name, ValueText(value), type, length, control.GetRecordRect(), control.FontNumber(),
                          control.FontSize(), checks) +
              FontColorClose(ControlTextColor(control));
    }
    ClearValue(value);
    return out;
}

// An active object's input name from its record: areas have no control of their own.
std::string RecordInputName(Handle record)
{
    // Gives the same name VariableInputName would, but from the record alone, so it also works for
    // an object that ControlOf returns null for.
    uint8_t name[256] = {};
    formrec::Name(record, formrec::kActiveVariableOffset, name);
    return MakePostedVariableName(PascalText(name), formrec::Byte(record, formrec::kActiveScopeOffset) != 0);
}

bool IsAreaObject(VFormObject* object)
{
    if (object->Kind() != formrec::kKindActive)
        return false;
    const uint8_t subtype = formrec::Byte(object->Record(), formrec::kActiveSubtypeOffset);
    return subtype == kCtlPluginArea || subtype == kCtlExternalArea;
}

// The image of an area or a picture variable: named by the variable and a fresh
// number, so that no cache keeps an old one.
std::string AreaImageURL(Handle record, int32_t contextNumber, int32_t number)
{
    return Root("/7Qimg/") + Escaped(RecordInputName(record)) + MarkerOf(contextNumber) + "/" +
           std::to_string(number) + "0";
}

// A chart area is the chart's picture, numbered by the chart plug-in. A plug-in area
// writes itself: asked with event 128, it answers its HTML (given back with event 130),
// a picture, or a picture whose clicks it takes; else nothing.
std::string AreaObject(saisierec& context, VFormObject& area, int32_t contextNumber)
{
    const std::string align = AlignAttribute(context, &area);
    Handle record = area.Record();
    // For a chart the variable's long value is the reference; a missing value or one of another
    // type gives 0. ChartPictureID then supplies the number that ends the image's URL.
    if (formrec::Byte(record, formrec::kActiveSubtypeOffset) == kCtlPluginArea) {
        LanguageValueRecord value;
        const bool has = area.GetValue(value, nullptr, false);
        const int32_t chart = has && value.type == kLvLong ? value.Long() : 0;
        ClearValue(value);
        return "<IMG Src=\"" + AreaImageURL(record, contextNumber, ChartPictureID(chart)) + "\"" + align + ">\r\n";
    }
    PluginAreaEventRecord event;
    event.what = kAreaWebForm;
    // The tick count stamps the event and then also goes into the image's URL, which makes the URL
    // differ from one page to the next.
    event.when = TbTicksGet();
    const int32_t answer = TheEventEnablingServices().SendPluginAreaEvent(record, event);
    const std::string name = Escaped(RecordInputName(record));
    const std::string ticks = std::to_string(event.when);
    // The end of the URL is built here and not by MarkerOf, because the relative form needs a "0"
    // after the ticks where MarkerOf would give nothing.
    const std::string after = gRelativePage ? std::string("0") : "/%23%23" + std::to_string(contextNumber) + ".0";
    const std::string image = Root("/7Qimg/") + name + "/" + ticks + after;
    switch (answer) {
    case 1: {
        // The answer is HTML already and goes out without encoding. It is copied before the
        // give-back event, since the text is the plug-in's and may be gone afterwards.
        std::string out;
        if (event.text && event.textLength > 0)
            out.assign(event.text, size_t(event.textLength));
        PluginAreaEventRecord back = event;
        back.what = kAreaGiveBack;
        TheEventEnablingServices().SendPluginAreaEvent(record, back);
        return out;
    }
    case 2:
        // The alignment starts with a space and one is already written before it, so the first
        // character is dropped. The test for empty is needed because substr(1) of an empty string
        // throws.
        return "<IMG Src=\"" + image + "\" " + align.substr(align.empty() ? 0 : 1) + ">\r\n";
    case 3:
        // ISMAP makes the browser add the clicked coordinates to the link's address;
        // WebFormAreaClick passes such a click on to the plug-in.
        return "<A HREF=\"" + Root("/7Qmap/") + name + "/" + ticks + (gRelativePage ? std::string("/0") : after) +
               "/\"><IMG ISMAP Src=\"" + image + "\" " + align.substr(align.empty() ? 0 : 1) + "></A>\r\n";
    default:
        return {};
    }
}

std::string ActiveObject(saisierec& context, VFormObject_Control& control, int32_t contextNumber)
{
    const uint8_t subtype = control.Subtype();
    uint8_t title[256] = {};
    control.GetTextP(title);
    LanguageValueRecord value;
    // False when the object's variable could not be read. The cases below then write an input
    // without a value, or nothing where an array is needed, and the value is released once at the
    // end.
    const bool has = control.GetValue(value, nullptr, false);
    // Buttons, radio buttons and check boxes count as on when their number is not 0, whichever of
    // the three number types the variable has.
    const bool on = has && ((value.type == kLvLong && value.Long() != 0) ||
                            (value.type == kLvReal && value.Real() != 0) ||
                            (value.type == kLvInteger && value.Integer() != 0));
    std::string out;
    switch (subtype) {
    case kCtlEnterable:
    case kCtlNonEnterable: {
        if (has && value.type == kLvPicture) {
            // A picture variable is its picture, read from the context when the page asks.
            out = "<IMG Src=\"" + AreaImageURL(control.Record(), contextNumber, NextUniqueID()) + "\"" +
                  AlignAttribute(context, &control) + ">\r\n";
            break;
        }
        const std::string text = has ? ValueText(value) : std::string();
        // Two reasons lead to plain text: the object is never enterable, or the whole context only
        // shows. Neither writes an input name, so nothing comes back for the object.
        if (subtype == kCtlNonEnterable || !context.entryEnabled_) {
            out = ShownText(control, text);
        } else {
            // A variable that could not be read counts as having no type, which gives it an input
            // without a Value attribute, or a text area when it is high enough.
            const uint8_t type = has ? value.type : uint8_t(kLvUndefined);
            // The 20 is the length for an alpha value, since a variable brings no field definition
            // with it; for the other types it has no effect.
            out = InputOrArea(VariableInputName(control), text, type, 20, control.GetRecordRect(), control.FontNumber(),
                              control.FontSize(),
                              ScriptChecksOn(context) ? WriteFieldCheckAttributes(context, &control) : std::string());
        }
        break;
    }
    case kCtlButton:
    case kCtlDefaultButton:
        out = "<INPUT Type=\"submit\" Name=\"" + Escaped(VariableInputName(control)) + "\" Value=\"" +
              Escaped(PascalText(title)) + "\"";
        // A delete is asked in the browser before it is sent.
        if (control.AutomaticAction() == kEntryDeleted)
            out += " onClick=\"return confirm('" + Escaped(IndexedText(kButtonTitles, kDeleteQuestionItem)) + "');\"";
        out += ">\r\n";
        break;
    case kCtlRadio:
        // The value is the variable's name because the input's name is shared by the whole group;
        // the posting side looks the button up by it.
        out = "<INPUT Type=\"radio\" Name=\"" + Escaped(RadioInputName(control)) + "\" Value=\"" +
              Escaped(VariableName(control)) + "\"" + (on ? " checked" : "") + ">" + Escaped(PascalText(title)) +
              "\r\n";
        break;
    case kCtlCheckBox:
        // A browser sends nothing for a box that is off. PostWebFormValues therefore sets it to 0
        // first and back to 1 when the name arrives.
        out = "<INPUT Type=\"checkbox\" Name=\"" + Escaped(VariableInputName(control)) + "\" Value=\"on\"" +
              (on ? " checked" : "") + ">" + Escaped(PascalText(title)) + "\r\n";
        break;
    case kCtlTabControl: {
        // Its labels: the array's elements, else the object's own list of strings.
        std::vector<std::string> labels;
        if (has && IsArrayType(value.type)) {
            for (int32_t i = 1; i <= value.ArrayCount(); ++i) {
                uint8_t element[256] = {};
                // The limit of 255 characters leaves room for the length byte in the 256-byte
                // buffer.
                ArrayElementToText(value, i, element, 255, 0);
                labels.push_back(PascalText(element));
            }
        } else if (Handle strings =
                       formrec::HandleInRecord(control.Record(), formrec::kActiveDefaultStringsOffset, 6)) {
            const int32_t size = TbHandleGetSize(strings);
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*strings);
            OSType tag = 0;
            int16_t count = 0;
            // The list starts with a four-byte tag and a two-byte count, followed by the strings,
            // each after its own length byte; hence the start at 6 below.
            std::memcpy(&tag, bytes, 4);
            std::memcpy(&count, bytes + 4, 2);
            const bool list = tag == MakeOSType('S', 'T', 'R', '#');
            for (int32_t at = 6; list && int32_t(labels.size()) < count && at < size;) {
                // A length byte that reaches past the end is cut to what is left: at offset 10 of
                // 12 bytes, a length of 5 becomes 1. The loop also ends when the data run out
                // before the count is reached.
                const int32_t n = std::min<int32_t>(bytes[at], size - at - 1);
                labels.emplace_back(reinterpret_cast<const char*>(bytes + at + 1), size_t(n));
                at += n + 1;
            }
        }
        if (labels.empty())
            break;
        for (size_t i = 1; i <= labels.size(); ++i) {
            // An empty label is replaced by its number, otherwise the link would have nothing to
            // click on.
            const std::string label = labels[i - 1].empty() ? std::to_string(i) : TextLines(labels[i - 1], false);
            // Label i stands for page i of the form: the label of the current page is plain text,
            // the others are links that carry their number.
            if (int32_t(i) == context.CurrentPage())
                out += label + "  ";
            else
                out += "<A HREF=\"" + Root("/7QTAB/") + Escaped(VariableInputName(control)) + "=" + std::to_string(i) +
                       MarkerOf(contextNumber) + "\">" + label + "</A>  ";
        }
        out += "<BR><HR><BR>\r\n";
        break;
    }
    default:
        // Without an array behind it a list object writes nothing, not even an empty list. The
        // same holds for the subtypes that no case above names, such as the picture buttons.
        if (IsArrayList(subtype) && has && IsArrayType(value.type)) {
            out = "<SELECT Name=\"" + Escaped(VariableInputName(control)) + "\"";
            if (subtype == kCtlScrollArea) {
                const TbRect r = control.GetRecordRect();
                // At least 2 lines, because a browser shows a list of size 1 as a pop-up. An area
                // 62 pixels high with lines of 16 gets (62 + 2) / 16 = 4.
                const int32_t lines =
                    std::max<int32_t>(2, (r.bottom - r.top + 2) / LineHeight(control.FontNumber(), control.FontSize()));
                out += " Size=\"" + std::to_string(lines) + "\"";
            }
            out += ">\r\n";
            const int32_t count = value.ArrayCount();
            // Elements count from 1; element 0 is not offered. Each option's value is the
            // element's number, which ChooseElement takes when the page comes back, so equal texts
            // stay distinct.
            for (int32_t i = 1; i <= count; ++i) {
                uint8_t element[256] = {};
                ArrayElementToText(value, i, element, 255, 0);
                out += std::string(i == value.ArrayCurrent() ? "<OPTION Selected Value=\"" : "<OPTION Value=\"") +
                       std::to_string(i) + "\">" + TextLines(PascalText(element), false) + "\r\n";
            }
            out += "</SELECT>\r\n";
        }
        break;
    }
    // Inputs, buttons and lists in the object's text colour; pictures and tabs have none.
    const bool picture = (subtype == kCtlEnterable || subtype == kCtlNonEnterable) && has && value.type == kLvPicture;
    // ShownText has put its own colour around these already, and wrapping them again would write a
    // second FONT element.
    const bool shown = (subtype == kCtlNonEnterable || !context.entryEnabled_) &&
                       (subtype == kCtlEnterable || subtype == kCtlNonEnterable);
    if (!out.empty() && !picture && !shown && subtype != kCtlTabControl)
        out = FontColorOpen(ControlTextColor(control)) + out + FontColorClose(ControlTextColor(control));
    ClearValue(value);
    return out;
}

// A form picture lying under a picture button is the button's image input: its name is
// the picture's object number, which the browser posts with ".x" and ".y".
std::string PictureObject(saisierec& context, VFormObject* picture, int32_t number, int32_t contextNumber)
{
    // One picture button that overlaps the picture anywhere is enough to make the whole picture
    // clickable. Which button was meant is settled only when the click comes back.
    const bool clickable = FindOverlappingPictureVariable(picture, context.Objects()) != nullptr;
    const std::string n = std::to_string(number);
    // A library picture is the library's, the same for every context; a form's own
    // picture is found through the context showing the form.
    const std::string url =
        picture->Kind() == formrec::kKindLibraryPicture
            ? Root("/7Qimg/7Qstatic/") + std::to_string(formrec::Word(picture->Record(), formrec::kLibraryPictureIdOffset)) +
                  "." + n
            : Root("/7Qimg/7Qlayout/") + n + MarkerOf(contextNumber, n);
    // The size is written out so that the picture takes the form's rectangle, and not its own
    // size, on the page.
    const TbRect r = picture->GetRecordRect();
    const std::string size =
        " Width=\"" + std::to_string(r.right - r.left) + "\" Height=\"" + std::to_string(r.bottom - r.top) + "\"";
    const std::string align = AlignAttribute(context, picture);
    if (clickable)
        return "<INPUT Type=\"image\" Src=\"" + url + "\" Name=\"" + n + "\" Border=\"0\"" + size + align + ">\r\n";
    return "<IMG Src=\"" + url + "\"" + size + align + ">\r\n";
}

std::string ObjectHTML(saisierec& context, VFormObject* object, int32_t number, int32_t contextNumber)
{
    switch (object->Kind()) {
    case formrec::kKindStaticText:
    case formrec::kKindGroupBox:
        // A group box writes its title.
        return StaticText(object);
    case formrec::kKindRect:
    case formrec::kKindRoundRect:
    case formrec::kKindOval:
        // The block's border and background draw it.
        return gPositionedPage ? "<B></B>" : std::string();
    case formrec::kKindLine: {
        const TbRect r = object->GetRecordRect();
        // Only a line less than 5 pixels high becomes a rule. An upright line writes nothing; in a
        // list it still has an effect, as it splits the boxes of the areas.
        return r.bottom - r.top < 5 ? "<HR>\r\n" : std::string();
    }
    case formrec::kKindPicture:
        // A picture object without picture data writes nothing, since an image element would ask
        // the server for something that is not there.
        return formrec::HandleInRecord(object->Record(), formrec::kPictureHandleOffset, 10)
                   ? PictureObject(context, object, number, contextNumber)
                   : std::string();
    case formrec::kKindLibraryPicture:
        return PictureObject(context, object, number, contextNumber);
    case formrec::kKindField:
        if (VFormObject_Control* c = ControlOf(object))
            return FieldObject(context, *c, contextNumber);
        return {};
    case formrec::kKindActive:
        // Areas are tested before the cast to a control, because an area may come without one and
        // would then be lost.
        if (IsAreaObject(object))
            return AreaObject(context, *object, contextNumber);
        if (VFormObject_Control* c = ControlOf(object))
            return ActiveObject(context, *c, contextNumber);
        return {};
    default:
        return {};
    }
}

// ---- Posting

VFormObject_Control* FindByVariable(saisierec& context, const std::string& name, bool interprocess)
{
    // The name must be found at the start and have the same length: without the length test a
    // posted "vTotal" would also find an object named "vTotals". Objects hidden or on another page
    // are passed over, so a posted name cannot change them.
    for (VFormObject* object : context.Objects())
        if (VFormObject_Control* c = ControlOf(object))
            if (!c->IsField() && OnPage(object) && Interprocess(*c) == interprocess &&
                FindTextIn(VariableName(*c), name.c_str()) == 0 && VariableName(*c).size() == name.size())
                return c;
    return nullptr;
}

VFormObject_Control* FindField(saisierec& context, int16_t table, int16_t field)
{
    // Works like FindByVariable but by table and field number: the first matching field on the
    // shown page wins, and a field that is only on another page is not found.
    for (VFormObject* object : context.Objects())
        if (VFormObject_Control* c = ControlOf(object)) {
            int16_t t = 0, f = 0;
            if (c->IsField() && OnPage(object) && c->GetFieldSource(&t, &f, nullptr) && t == table && f == field)
                return c;
        }
    return nullptr;
}

// The entry checks of a posted text, their alert caught for the page.
bool CheckedText(VFormObject_Control& control, const std::string& text, WebFormAnswer& answer)
{
    ValueCheckServices& checks = TheValueCheckServices();
    // The alert service is shared, so it is kept aside, replaced for this one check and put back
    // right after it. The replacement refers to the local text and must not stay installed once
    // this function returns.
    auto alert = checks.Alert;
    std::string told;
    checks.Alert = [&](ConstStringPtr message) { told = PascalText(message); };
    bool ok = true;
    // When no accepting service is installed the text passes as it is.
    if (const auto& accept = TheControlServices().AcceptEnteredText)
        ok = accept(control, false, text);
    checks.Alert = alert;
    // The first refusal of an answer keeps its message; later ones do not overwrite it. A check
    // that refused without an alert gets a general sentence with the value in it.
    if (!ok && answer.message.empty())
        answer.message = told.empty() ? "The value \"" + text + "\" is refused." : told;
    return ok;
}

void SetOn(VFormObject_Control& control, bool on)
{
    LanguageValueRecord value;
    // A long variable stays a long; a value of another type, or one that cannot be read, becomes a
    // real of 1 or 0.
    const bool isLong = control.GetValue(value, nullptr, false) && value.type == kLvLong;
    ClearValue(value);
    control.SetValue(isLong ? MakeLong(on ? 1 : 0) : MakeReal(on ? 1 : 0));
}

// Whether a posted text is the value the field holds already: it is then left alone,
// and the record's changed-field mask with it.
bool SameAsStored(int16_t table, int16_t field, const std::string& text)
{
    LanguageValueRecord stored;
    if (ReadFieldOperand(FieldOperand { table, field }, stored) != noErr)
        return false;
    bool same = false;
    LanguageValueRecord posted;
    // The copy gives the posted text the type of the stored value to be converted into. Both are
    // then compared as texts written by the same function, so another spelling of the same value
    // counts as unchanged. If the copy fails the answer is false, and the text is treated as a
    // change.
    if (DuplicateValue(stored, posted)) {
        if (Handle h = HandleOfBytes(text)) {
            AssignValueFromText(h, posted);
            TbHandleDispose(h);
            same = ValueText(posted) == ValueText(stored);
        }
        ClearValue(posted);
    }
    ClearValue(stored);
    return same;
}

bool StoredBoolean(int16_t table, int16_t field)
{
    LanguageValueRecord stored;
    // A field that cannot be read, or holds no Boolean, counts as false.
    const bool on = ReadFieldOperand(FieldOperand { table, field }, stored) == noErr && stored.type == kLvBoolean &&
                    stored.Boolean();
    ClearValue(stored);
    return on;
}

void GoToPage(saisierec& context, int32_t page)
{
    // A page outside 1 to the page count is ignored and the current page stays, so "next" on the
    // last page and "previous" on the first do nothing. Without a form there is one page.
    const int32_t count = context.Form() ? formrec::PageCount(context.Form()) : 1;
    if (page >= 1 && page <= count)
        context.SetCurrentPage(page);
}

// A clicked object's automatic action, then its method, the table's and the form's
// (event 4).
void RunObjectAction(saisierec& context, VFormObject_Control& control, WebFormAnswer& answer)
{
    // Actions that leave the record are only noted in the answer, for the caller to carry out.
    // Page changes are made at once on the context.
    const uint8_t action = control.AutomaticAction();
    const int32_t page = context.CurrentPage();
    const int32_t pages = context.Form() ? formrec::PageCount(context.Form()) : 1;
    switch (action) {
    case kEntryCancelled:
        answer.action = kEntryCancelled;
        break;
    case kEntryAccepted:
    case kEntryNext:
    case kEntryPrevious:
    case kEntryFirst:
    case kEntryLast:
        answer.action = action;
        break;
    case kEntryDeleted:
        // The browser asked before it sent the click.
        answer.action = kEntryDeleted;
        break;
    case 8:
        GoToPage(context, page + 1);
        break;
    case 9:
        GoToPage(context, page - 1);
        break;
    case 10:
        GoToPage(context, 1);
        break;
    case 11:
        GoToPage(context, pages);
        break;
    case 15: {
        // The page comes from the object's own value: a number as it is, or an array's chosen
        // element, which is how a tab control picks its page. GoToPage drops what is out of range.
        LanguageValueRecord value;
        if (control.GetValue(value, nullptr, false)) {
            if (value.type == kLvLong)
                GoToPage(context, value.Long());
            else if (value.type == kLvReal)
                GoToPage(context, int32_t(value.Real()));
            else if (value.type == kLvInteger)
                GoToPage(context, value.Integer());
            else if (IsArrayType(value.type))
                GoToPage(context, value.ArrayCurrent());
        }
        ClearValue(value);
        break;
    }
    default:
        break;
    }
    // The method runs after the action, so it already sees the new page.
    context.ExecuteEvent(kFormEventClicked, 0, &control, nullptr, false);
}

} // namespace

Handle WebFormPicture(saisierec& context, int32_t number)
{
    // The number may be anything a URL carried: one without an object, or an object of another
    // kind, gives null.
    VFormObject* object = WebFormObject(context, number);
    if (object == nullptr || object->Kind() != formrec::kKindPicture)
        return nullptr;
    Handle picture = formrec::HandleInRecord(object->Record(), formrec::kPictureHandleOffset, 10);
    // The caller gets a copy of its own and must dispose of it; the form keeps its handle.
    return picture ? HandleOfBytes(HandleBytes(picture)) : nullptr;
}

std::string WebFormRefusedText()
{
    return IndexedText(kAccessList, kAccessRefusedItem) + " " + IndexedText(kAccessList, kFormRefusedItem);
}

WebEntryForm LoadWebEntryForm(saisierec& context, int16_t table, int32_t record, bool modifiable)
{
    // A positive result is a loaded form, a negative one a refusal, and 0 means there is no form
    // to load.
    const int16_t loaded = LoadInputFormWithoutWindow(context, table, record, modifiable);
    return loaded > 0 ? WebEntryForm::kLoaded : loaded < 0 ? WebEntryForm::kRefused : WebEntryForm::kNone;
}

WebEntryForm LoadWebListForm(saisierec& context, int16_t table, int16_t* header, int16_t* detail)
{
    Handle list = TheFormResourceServices().TableFormList(table);
    const int16_t count = FormListCount(list);
    auto lines = [&](int16_t index, int16_t* h, int16_t* d) {
        int16_t l[4] = {};
        // The block holds four 16-bit numbers; the second is the header line and the third the
        // detail line. A form with neither above 0 is no list form.
        std::memcpy(l, FormListEntry(list, index) + kFormEntryListBlockOffset, sizeof l);
        *h = l[1];
        *d = l[2];
        return l[1] > 0 || l[2] > 0;
    };
    const FormRef& output = TableOutputForm(table);
    // The table's output form counts only when it belongs to the list just fetched; its index
    // would otherwise point into another list.
    int16_t index = output.FormList() == list ? output.GetIndex() : 0;
    int16_t h = 0, d = 0;
    // When the output form has no list lines, the first form of the table that has some is taken.
    // h and d are filled by the last call of lines, which is the one for the chosen index.
    if (index <= 0 || index > count || !lines(index, &h, &d)) {
        index = 0;
        for (int16_t i = 1; i <= count && index == 0; ++i)
            if (lines(i, &h, &d))
                index = i;
    }
    if (index <= 0)
        return WebEntryForm::kNone;
    int16_t group = 0;
    std::memcpy(&group, FormListEntry(list, index) + kFormEntryAccessOffset, 2);
    // Group 0 asks for no membership. The test comes before anything is set in the context, so a
    // refusal leaves it as it was.
    if (group != 0 && !UserInGroup(group, nullptr))
        return WebEntryForm::kRefused;
    context.entryTable_ = table;
    // With entry off, fields and variables are written as text and posted field texts are not
    // taken.
    context.entryEnabled_ = 0;
    FormRef reference;
    reference.Init(list);
    reference.SetByIndex(index, FormListEntry(list, index));
    if (!context.LoadForm(reference, true))
        return WebEntryForm::kNone;
    context.formNumber_ = index;
    // The header and detail lines go back to the caller only from here on; after a refusal or
    // failure the caller's variables are untouched.
    context.SetCurrentPage(1);
    *header = h;
    *detail = d;
    return WebEntryForm::kLoaded;
}

VFormObject* WebFormObject(saisierec& context, int32_t number)
{
    const auto& objects = context.Objects();
    // Numbers count from 1 and come from URLs and posted names, so 0, negative numbers and those
    // past the end give null.
    return number >= 1 && size_t(number) <= objects.size() ? objects[size_t(number - 1)] : nullptr;
}

namespace {

// A picture's display mode that repeats it over its frame.
constexpr int16_t kTiledPlacement = 2;

// The URL of the form's background: the first form or library picture placed at the
// form's corner and tiled; empty when none. `at` gets its place in the list.
std::string BackgroundPictureURL(const std::vector<VFormObject*>& objects, int32_t contextNumber, size_t* at)
{
    *at = objects.size();
    for (size_t i = 0; i < objects.size(); ++i) {
        VFormObject* o = objects[i];
        const uint8_t kind = o->Kind();
        const TbRect r = o->GetRecordRect();
        if (!OnPage(o) || (kind != formrec::kKindPicture && kind != formrec::kKindLibraryPicture) || r.top != 0 ||
            r.left != 0 || formrec::Word(o->Record(), formrec::kPicturePlacementOffset) != kTiledPlacement)
            continue;
        // A picture object without data is passed over, so that a later tiled picture can still
        // become the background.
        if (kind == formrec::kKindPicture && !formrec::HandleInRecord(o->Record(), formrec::kPictureHandleOffset, 10))
            continue;
        // The number is the place in the form's order counted from 1, the one WebFormObject finds
        // the picture by when the browser asks for it.
        const std::string n = std::to_string(i + 1);
        *at = i;
        return kind == formrec::kKindLibraryPicture
                   ? Root("/7Qimg/7Qstatic/") +
                         std::to_string(formrec::Word(o->Record(), formrec::kLibraryPictureIdOffset)) + "." + n
                   : Root("/7Qimg/7Qlayout/") + n + MarkerOf(contextNumber, n);
    }
    return {};
}

// One object with the HTML written for it. The number stays its place in the whole form, although
// objects without output leave gaps in the list; the style classes are named by it.
struct WrittenObject {
    int32_t number;
    VFormObject* object;
    std::string html;
};

// Browsers that place blocks absolutely get the positioned page.
bool PositionedBrowser()
{
    Handle agent = GetUserAgent();
    const std::string a = agent ? HandleBytes(agent) : std::string();
    if (agent)
        TbHandleDispose(agent);
    // A request without a user agent gives an empty text and counts as a browser that cannot place
    // blocks.
    return FindTextIn(a, "Mozilla/4") != std::string::npos || FindTextIn(a, "Mozilla/5") != std::string::npos;
}

int16_t ObjectFontSize(VFormObject* object)
{
    if (VFormObject_Control* c = ControlOf(object))
        return c->FontSize();
    if (object->Kind() == formrec::kKindStaticText || object->Kind() == formrec::kKindGroupBox)
        return formrec::Word(object->Record(), formrec::kTextSizeOffset);
    // 0 means that the object has no font of its own; the page then writes no font size for it.
    return 0;
}

std::string Hex(int32_t n)
{
    // Used for the style class names: object 26 gets the class x1A, both in the style sheet and on
    // its block.
    char text[16];
    std::snprintf(text, sizeof text, "%X", unsigned(n));
    return text;
}

// At 5 pixels a cell this is a form of about 2500 by 2500 pixels.
constexpr int64_t kMostGridCells = 250000;
// The most of a message a page of positioned blocks shows.
constexpr size_t kMostMessage = 255;

} // namespace

// A colour as CSS: its name when it has one, else "#RRGGBB"; nothing for the look's
// own colours.
std::string WriteCssColor(int32_t colour)
{
    if (colour == -1 || colour == -2)
        return {};
    static const std::pair<int32_t, const char*> kNames[] = {
        { 0x000000, "black" }, { 0xC0C0C0, "silver" }, { 0x808080, "gray" },   { 0xFFFFFF, "white" },
        { 0x800000, "maroon" }, { 0xFF0000, "red" },   { 0x800080, "purple" }, { 0xFF00FF, "fuchsia" },
        { 0x008000, "green" }, { 0x00FF00, "lime" },   { 0x808000, "olive" },  { 0xFFFF00, "yellow" },
        { 0x000080, "navy" },  { 0x0000FF, "blue" },   { 0x008080, "teal" },   { 0x00FFFF, "aqua" },
    };
    // Only the low 24 bits are compared: 0xFF0000 gives "red", while 0x123456 has no name and is
    // written as "#123456".
    for (const auto& [value, name] : kNames)
        if ((colour & 0xFFFFFF) == value)
            return name;
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", unsigned(colour) & 0xFFFFFFu);
    return text;
}

namespace {

std::string CssColor(int32_t colour) { return WriteCssColor(colour); }

// A shape's block: a thin one is its one drawn edge, else a border all round, filled
// with the background colour.
std::string ShapeStyle(VFormObject& shape)
{
    Handle h = shape.Record();
    const uint32_t pair = formrec::Long(h, formrec::kShapeColorsOffset);
    int32_t fore = -1, back = -2;
    // The shape keeps its two colours as palette indexes in one long. A colour that stays negative
    // is the look's own: the border then names no colour, and the shape is not filled.
    ColorPairByIndex(int16_t(pair >> 16), int16_t(pair & 0xFFFF), &fore, &back);
    const std::string frame = fore < 0 ? std::string() : CssColor(fore);
    const int32_t penWidth = formrec::Word(h, formrec::kShapePenWidthOffset);
    const int32_t penHeight = formrec::Word(h, formrec::kShapePenHeightOffset);
    const TbRect r = shape.GetRecordRect();
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    std::string out = "border: solid " + frame + "; ";
    // A shape at most one pixel wide is drawn by its left edge alone, one at most one pixel high
    // by its top edge alone. With a border all round, both edges would lie side by side and double
    // the line.
    if (width <= 1)
        out += "border-left-width: " + std::to_string(penWidth) +
               "px; border-top-width: 0px; border-bottom-width: 0px; border-right-width: 0px; ";
    else if (height <= 1)
        out += "border-top-width: " + std::to_string(penHeight) +
               "px; border-left-width: 0px; border-bottom-width: 0px; border-right-width: 0px; ";
    else {
        // CSS gets one width for all sides, so the two pen sizes are averaged: 1 and 3 give 2.
        out += "border-width: " + std::to_string((penWidth + penHeight) / 2) + "px; ";
        if (formrec::Byte(h, formrec::kShapeFilledOffset) != 0 && back >= 0)
            out += "background: " + CssColor(back) + "; ";
    }
    return out;
}

// A posted number, kept within 16 bits.
int32_t PostedNumber(const std::string& text)
{
    // Text without leading digits gives 0, and "70000" gives 32767, so the number can be stored in
    // 16 bits without wrapping.
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return int32_t(std::clamp<long>(v, -32768, 32767));
}

} // namespace

// Rounds to the nearest multiple, for a grid of 5: 12 becomes 5 * (14 / 5) = 10 and 13 becomes 15.
// A grid of 0 or less returns the value as it is.
int32_t RoundToGrid(int32_t grid, int32_t value) { return grid > 0 ? grid * ((value + grid / 2) / grid) : value; }

namespace {

// Where an object's writing goes: a tab control and a group box's title are one line
// (`line` pixels) high, not the height of what they frame.
TbRect WrittenRect(VFormObject* object, int16_t line)
{
    TbRect r = object->GetRecordRect();
    const bool tabs = object->Kind() == formrec::kKindActive &&
                      formrec::Byte(object->Record(), formrec::kActiveSubtypeOffset) == kCtlTabControl;
    // Without this a tab control or group box would span all the cells of what it frames, and the
    // objects inside it would get none of their own.
    if (tabs || object->Kind() == formrec::kKindGroupBox)
        r.bottom = int16_t(std::min<int32_t>(r.bottom, r.top + line));
    return r;
}

// The objects laid out in a table of 5-pixel cells: each object in the cell of its
// top-left corner, spanning the cells of its size.
std::string GridLayout(const std::vector<WrittenObject>& written)
{
    constexpr int32_t kCell = 5;
    int32_t right = 0, bottom = 0;
    for (const WrittenObject& w : written) {
        const TbRect r = WrittenRect(w.object, kCell);
        right = std::max<int32_t>(right, r.right);
        bottom = std::max<int32_t>(bottom, r.bottom);
    }
    // One more than the division gives, so that an object whose corner lies on the right or bottom
    // edge still has a cell.
    const int32_t columns = right / kCell + 1, rows = bottom / kCell + 1;
    // A form too large for a grid of its own flows instead.
    if (int64_t(columns) * rows > kMostGridCells)
        return {};
    struct Cell {
        std::string html;
        int32_t width = 0, height = 0; // in pixels, the union of its objects
        bool used = false;
    };
    // One cell for each 5 by 5 square, kept row by row; the lambda below turns a row and a column
    // into the place in this list.
    std::vector<Cell> cells(size_t(columns) * size_t(rows));
    auto at = [&](int32_t row, int32_t column) -> Cell& {
        return cells[size_t(row) * size_t(columns) + size_t(column)];
    };
    for (const WrittenObject& w : written) {
        const TbRect r = WrittenRect(w.object, kCell);
        // A position left of or above the form counts as 0.
        const int32_t top = RoundToGrid(kCell, std::max<int16_t>(r.top, 0)),
                      left = RoundToGrid(kCell, std::max<int16_t>(r.left, 0));
        // Rounding up can lead past the last cell: with a right side of 13 there are 3 columns,
        // and a left of 13 rounds to 15, which is column 3; it is put into column 2 instead.
        const int32_t row = std::min(rows - 1, top / kCell), column = std::min(columns - 1, left / kCell);
        Cell& cell = at(row, column);
        // Objects that fall into the same cell follow each other in form order, and the cell grows
        // to the largest extent among them, measured from its own corner.
        cell.html += w.html;
        cell.used = true;
        cell.width = std::max(cell.width, RoundToGrid(kCell, r.right) - column * kCell);
        cell.height = std::max(cell.height, RoundToGrid(kCell, r.bottom) - row * kCell);
    }
    // The cells a row span from above covers.
    std::vector<uint8_t> covered(cells.size(), 0);
    std::string out = "<TABLE BORDER=\"0\" CELLPADDING=\"0\" CELLSPACING=\"0\" WIDTH=\"" + std::to_string(right) +
                      "\">\r\n";
    for (int32_t row = 0; row < rows; ++row) {
        out += "<TR>\r\n";
        for (int32_t column = 0; column < columns;) {
            if (covered[size_t(row) * size_t(columns) + size_t(column)]) {
                ++column;
                continue;
            }
            const Cell& cell = at(row, column);
            int32_t span = 1;
            // An empty cell may stretch to the end of the row, which joins a run of empty cells
            // into one. A used cell stretches over the width of its objects only.
            const int32_t most = cell.used ? std::max(1, cell.width / kCell) : columns;
            // A span stops before a used cell or one covered from above. An object that needs 10
            // cells but has a neighbour 6 cells to its right gets 6.
            while (span < most && column + span < columns && !at(row, column + span).used &&
                   !covered[size_t(row) * size_t(columns) + size_t(column + span)])
                ++span;
            int32_t rowSpan = 1;
            if (cell.used) {
                // A span ends above the next cell of its columns that holds objects.
                const int32_t wanted = std::max(1, cell.height / kCell);
                // All columns of the span must be free in the next row, otherwise the cell below
                // would lose its place in the table.
                while (rowSpan < wanted && row + rowSpan < rows) {
                    bool free = true;
                    for (int32_t c = column; c < column + span && free; ++c)
                        free = !at(row + rowSpan, c).used;
                    if (!free)
                        break;
                    ++rowSpan;
                }
                // The rows below must skip these places: an extra cell written there would push
                // the rest of its row to the right.
                for (int32_t r = row + 1; r < row + rowSpan; ++r)
                    for (int32_t c = column; c < column + span; ++c)
                        covered[size_t(r) * size_t(columns) + size_t(c)] = 1;
            }
            out += cell.used ? "<TD VALIGN=\"TOP\"" : "<TD HEIGHT=\"5\"";
            if (span > 1)
                out += " COLSPAN=\"" + std::to_string(span) + "\"";
            if (rowSpan > 1)
                out += " ROWSPAN=\"" + std::to_string(rowSpan) + "\"";
            out += ">" + cell.html + "</TD>\r\n";
            // Moves past the whole span; the cells in it are empty and are not written themselves.
            column += span;
        }
        out += "</TR>\r\n";
    }
    out += "</TABLE>\r\n";
    return out;
}

} // namespace

bool IsObjectOnWebPage(VFormObject* object, bool withoutContext, bool positioned)
{
    // Only hidden objects are refused here. Whether an object is on the page shown is not tested,
    // so callers check that as well.
    if (object->IsHidden())
        return false;
    switch (object->Kind()) {
    case formrec::kKindStaticText:
        return true;
    case formrec::kKindGroupBox:
    case formrec::kKindField:
    case formrec::kKindPicture:
    case formrec::kKindLibraryPicture:
        return !withoutContext;
    case formrec::kKindRect:
    case formrec::kKindRoundRect:
    case formrec::kKindOval:
        // Shapes exist only as the border and ground of a positioned block; in the other layouts
        // there is nothing to draw them with.
        return positioned;
    case formrec::kKindLine: {
        const TbRect r = object->GetRecordRect();
        return !withoutContext && r.bottom - r.top < 5;
    }
    case formrec::kKindActive: {
        const uint8_t subtype = formrec::Byte(object->Record(), formrec::kActiveSubtypeOffset);
        // Without a context, only static texts and non-enterable variables are left, beside the
        // shapes of a positioned page: images and input names could not be traced back to a form.
        if (withoutContext)
            return subtype == kCtlNonEnterable;
        // The first test is a range and takes in all subtypes numbered up to the scroll area;
        // those above it are named one by one.
        return subtype <= kCtlScrollArea || subtype == kCtlPluginArea || subtype == kCtlExternalArea ||
               subtype == kCtlTabControl || subtype == kCtlBevelButton || subtype == kCtlDropDown ||
               subtype == kCtlComboBox || subtype == kCtlPopupMenu || subtype == kCtlDefaultButton;
    }
    default:
        return false;
    }
}

WebPageHead CurrentWebPageHead(int32_t contextNumber, int32_t refreshTicks)
{
    WebPageHead head;
    head.contextNumber = contextNumber;
    head.refreshTicks = refreshTicks;
    head.positionedBrowser = PositionedBrowser();
    WebProcess* web = CurrentWebProcess();
    // Outside a web process only the context number, the refresh time and the browser are known;
    // the rest keeps its defaults.
    if (web == nullptr)
        return head;
    head.plainLinks = web->plainLinks != 0;
    // A mode outside 0 to 3 counts as 2.
    head.layoutMode = web->pageLayoutMode >= 0 && web->pageLayoutMode <= 3 ? web->pageLayoutMode : int16_t(2);
    if (const taskuser* process = CurrentTaskUser())
        head.withoutContext = process->webOption != 0;
    // Fetching the number uses it up, as it is cleared just below. The head must therefore be made
    // once per page and passed on; a second call would find no window to open.
    head.newWindowProcess = web->newWindowProcess;
    // The window is opened by this page only.
    web->newWindowProcess = 0;
    if (web->context != nullptr) {
        web->context->GetHeader("Host", head.host);
        head.secure = web->context->IsSecureConnection();
    }
    taskuser* process = CurrentTaskUser();
    head.relative = process != nullptr && process->webSettings[2] != 0;
    // Without a host there is no BASE to be relative to.
    if (head.host.empty() && process != nullptr)
        process->webSettings[2] = 0;
    if (head.host.empty())
        head.relative = false;
    return head;
}

std::string WriteWebHeadSection(const WebPageHead& head)
{
    // The section is left open: the caller adds its title and styles and writes the closing tag.
    // The address in BASE ends with "/", so a relative "7Qimg/..." is resolved behind the context
    // marker.
    std::string out = "<HEAD>\r\n";
    // The host is the browser's: nothing in it may close the attribute.
    if (!head.host.empty() && head.relative && !head.plainLinks &&
        head.host.find_first_of("\"<>\r\n ") == std::string::npos)
        out += "<BASE HREF=\"" + std::string(head.secure ? "https://" : "http://") + head.host + "/%23%23" +
               std::to_string(head.contextNumber) + ".0/\">\r\n";
    // The function is only defined here. The body tag calls it on loading, so both must be written
    // from the same head.
    if (head.newWindowProcess != 0)
        out += "<script language=\"JavaScript\">function loadtwo() {\r\nsx = \"/7QProcess/%23%23" +
               std::to_string(head.newWindowProcess) +
               "\"\r\nnewwind = window.open(sx)\r\nnewwind.location.href = sx\r\n}\r\n</script>\r\n";
    return out;
}

std::string WriteWebBodyTag(const WebPageHead& head, const std::string& background, const std::string& colour)
{
    // Ticks are sixtieths of a second: 120 give 2000 milliseconds. The product is made in 64 bits
    // so that a long period does not overflow; 0 means no refresh.
    const int64_t ms = head.refreshTicks > 0 ? int64_t(head.refreshTicks) * 1000 / 60 : 0;
    const std::string timer = "wtimer=window.setTimeout('fdrefresh()'," + std::to_string(ms) + ")";
    std::string out = "<BODY";
    std::string looks;
    if (!background.empty())
        looks += " BACKGROUND =\"" + background + "\"";
    if (!colour.empty())
        looks += " BGCOLOR=\"" + colour + "\"";
    // Opening the window and starting the timer share one onload attribute, because a browser
    // takes only the first of two with the same name.
    if (head.newWindowProcess != 0)
        out += " onload=\"loadtwo();" + (ms > 0 ? " " + timer : std::string()) + "\"" + looks;
    else
        out += looks + (ms > 0 ? " onload=\"" + timer + "\"" : std::string());
    out += ">\r\n";
    // The function loads the refresh address and sets the timer again, so that the page tries once
    // more if the first attempt leads nowhere.
    if (ms > 0)
        out += "<script language=\"JavaScript\">\r\nwindow.onerror = null;\r\nfunction fdrefresh()\r\n{\r\n"
               "\tlocation.href=\"" +
               std::string(head.relative ? "7QREFRESH" : "/7QREFRESH/%23%23" + std::to_string(head.contextNumber) + ".0") +
               "\";\r\n\t" + timer + ";\r\n}\r\n</script>\r\n";
    return out;
}

std::string WriteWebFormPage(saisierec& context, int32_t contextNumber, const std::string& message,
                             const std::string& links)
{
    // A short form for callers without a prepared head: the links stay absolute and no window is
    // opened, as far as the defaults of the head go, and the refresh follows the context's timer.
    WebPageHead head;
    head.contextNumber = contextNumber;
    head.refreshTicks = context.timerPeriod_;
    head.positionedBrowser = PositionedBrowser();
    return WriteWebFormPage(context, head, message, links);
}

std::string WriteWebFormPage(saisierec& context, const WebPageHead& head, const std::string& message,
                             const std::string& links)
{
    const int32_t contextNumber = head.contextNumber;
    // Opened for the whole page, so that the many measurements below share one port and do not
    // open one each.
    MeasurePort measuring;
    // The objects' URLs follow the page's mode.
    struct Modes {
        Modes(bool relative, bool positioned)
        {
            gRelativePage = relative;
            gPositionedPage = positioned;
        }
        ~Modes() { gRelativePage = gPositionedPage = false; }
    };
    // A form shown only is written as text whatever the mode.
    const int16_t mode = head.layoutMode >= 0 && head.layoutMode <= 3 ? head.layoutMode : int16_t(2);
    // Mode 3 asks for positioned blocks outright, mode 0 leaves it to the browser, and without
    // entry neither applies.
    const bool positioned = context.entryEnabled_ && (mode == 3 || (mode == 0 && head.positionedBrowser));
    FlowPage flow(mode == 1);
    // Must come before the first URL is made, and that is the background's: Root and MarkerOf read
    // the flag. Relative URLs need the BASE element, hence the tests for a host and plain links.
    // The destructor resets both flags on every way out.
    Modes modes(head.relative && !head.host.empty() && !head.plainLinks, positioned);
    std::vector<WrittenObject> written;
    const auto& objects = context.Objects();
    // The first picture tiled from the form's corner is the page's background.
    size_t backgroundAt = objects.size();
    const std::string background = BackgroundPictureURL(objects, contextNumber, &backgroundAt);
    // The number passed on is the place in the form, counted over all objects, since the server
    // finds the object by it when a picture is fetched or clicked. Objects that write nothing are
    // left out, so they take no room in the layout.
    for (size_t i = 0; i < objects.size(); ++i)
        if (OnPage(objects[i]) && i != backgroundAt && IsObjectOnWebPage(objects[i], head.withoutContext, positioned))
            if (std::string html = ObjectHTML(context, objects[i], int32_t(i + 1), contextNumber); !html.empty())
                written.push_back({ int32_t(i + 1), objects[i], std::move(html) });
    // A form shown only is written as text: its page flows (see `positioned`).
    // A detail without a button of its own gets the one that sends the page back; it
    // goes below the objects.
    std::string after;
    // Only the question whether a button must be added is answered by the areas here; the layout
    // below places the objects by itself.
    const WebFormAreas areas = PrepareWebFormAreas(objects, WebFormBands {}, positioned, head.withoutContext);
    if (areas.addedButton)
        after += "<INPUT Type=\"submit\" Name=\"7QVar." + std::string(kDoneName) + "\" Value=\"" +
                 Escaped(areas.addedTitle) + "\">\r\n";
    std::string page = std::string("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML ") +
                       (positioned ? "4.0" : "3.2") + " Final//EN\">\r\n<HTML>\r\n" + WriteWebHeadSection(head);
    page += "<META NAME=\"GENERATOR\" CONTENT=\"Sevquor - 7Q\">\r\n";
    if (context.GetDialog())
        page += "<TITLE>7Q Dialog</TITLE>\r\n";
    else
        page += "<TITLE>Data Entry: " + Escaped(PascalText(context.FormName())) + "</TITLE>\r\n";
    std::vector<VFormObject*> shown;
    for (const WrittenObject& w : written)
        shown.push_back(w.object);
    // What follows the objects goes below all of them.
    const int32_t bottom = ShownObjectsBounds(shown).bounds.bottom;
    if (positioned) {
        page += "<STYLE TYPE=\"text/css\">\r\n";
        for (const WrittenObject& w : written) {
            // Height and width are at least 1 in the style, since a block without extent would
            // hide what it holds.
            const TbRect r = ObjectGridRect(w.object);
            page += "DIV.x" + Hex(w.number) + " { position: absolute; top: " + std::to_string(r.top) +
                    "px; left: " + std::to_string(r.left) +
                    "px; height: " + std::to_string(std::max(1, r.bottom - r.top)) +
                    "px; width: " + std::to_string(std::max(1, r.right - r.left)) + "px; ";
            if (const int16_t size = ObjectFontSize(w.object); size > 0)
                page += "font-size: " + std::to_string(size) + "pt; ";
            if (IsShape(w.object->Kind()))
                page += ShapeStyle(*w.object);
            // A picture fills its block from the top: no line around it pushes it down
            // past the block's end, which would cut it off.
            if (w.object->Kind() == formrec::kKindPicture || w.object->Kind() == formrec::kKindLibraryPicture)
                page += "line-height: 0px; ";
            // Inputs and lists may come out larger in the browser than their rectangle in the
            // form, so their blocks let them overflow; a shown text is cut at its block's edge
            // unless it has a scroll bar.
            const VFormObject_Control* c = ControlOf(w.object);
            const bool visible = c && (c->IsField() || c->Subtype() == kCtlEnterable || IsArrayList(c->Subtype()) ||
                                       (c->Subtype() >= kCtlButton && c->Subtype() <= kCtlCheckBox) ||
                                       c->Subtype() == kCtlDefaultButton);
            // A shown value with a scroll bar scrolls in its block.
            const bool scrolls = c && !c->IsField() && c->Subtype() == kCtlNonEnterable &&
                                 (c->HasVerticalBar() || c->HasHorizontalBar());
            page += std::string(visible || IsShape(w.object->Kind()) ? "overflow: visible; "
                                : scrolls                           ? "overflow: scroll; "
                                                                    : "overflow: hidden; ") +
                    "}\r\n";
        }
        // What follows the form's objects goes below them.
        page += "DIV.xEND { position: absolute; top: " + std::to_string(bottom + 10) + "px; left: 0px; }\r\n";
        page += "</STYLE>\r\n";
    }
    page += "</HEAD>\r\n" + WriteWebBodyTag(head, background);
    if (ScriptChecksOn(context))
        page += WriteJavaScriptChecks();
    // Positioned blocks would cover it above the form: it goes below the objects there.
    if (!message.empty() && !positioned)
        page += "<P><B>" + TextLines(message, true) + "</B></P>\r\n";
    // MarkerOf begins with a "/" that is already written here, so it is cut off; in the relative
    // mode the marker is empty and nothing may be cut. Table 3, form 2 and context 12 give a path
    // that begins with "/7Qdataentry/3/2/" and ends in "12.0".
    page += "<FORM Method=\"POST\" Action=\"" + Root("/7Qdataentry/") + std::to_string(context.TableNumber()) +
            "/" + std::to_string(context.FormNumber()) + "/" + MarkerOf(contextNumber).substr(gRelativePage ? 0 : 1) +
            "\">\r\n";
    // The blocks are written in form order, so where two overlap the later object lies on top.
    if (positioned) {
        for (const WrittenObject& w : written)
            page += "<DIV CLASS=x" + Hex(w.number) + ">\r\n" + w.html + "</DIV>\r\n";
        page += "<DIV CLASS=xEND>\r\n";
        if (!message.empty())
            page += "<B>\r\n" + TextLines(message.substr(0, kMostMessage), true) + "\r\n</B>\r\n";
        // One block below the objects, so that its parts do not cover each other.
        page += after + "<BR><BR>\r\n" + links + "</DIV>\r\n</FORM>\r\n</BODY>\r\n</HTML>\r\n";
        return page;
    }
    // A single object needs no grid, and mode 1 asks for flowing text. GridLayout answers with an
    // empty string for a form too large, which leads to the flowing text as well.
    const std::string grid = written.size() >= 2 && mode != 1 ? GridLayout(written) : std::string();
    if (!grid.empty()) {
        page += grid;
        if (!after.empty())
            page += "<BR>\r\n" + after;
        page += "</FORM>\r\n" + links + "</BODY>\r\n</HTML>\r\n";
        return page;
    }
    // Flowing text: breaks for the room between an object and the line above it.
    int32_t lineBottom = 0, lineHeight = 12;
    bool first = true;
    for (const WrittenObject& w : written) {
        const TbRect r = w.object->GetRecordRect();
        // An object whose top lies above the bottom of the current line stays on that line; one at
        // or below it starts a new one.
        if (first || r.top >= lineBottom) {
            // Counts the line heights in the gap, rounded, plus the break that ends the line: from
            // a bottom of 40 to a top of 64 with lines of 12, (24 + 6) / 12 + 1 gives 3 breaks.
            const int32_t breaks = first ? 0 : (r.top - lineBottom + lineHeight / 2) / lineHeight + 1;
            for (int32_t n = 0; n < breaks; ++n)
                page += "<BR>\r\n";
            lineBottom = r.bottom;
        } else {
            // The line is as deep as its deepest object.
            lineBottom = std::max<int32_t>(lineBottom, r.bottom);
        }
        // The height is that of the latest object with a font and serves for the next gap; a
        // picture or a rule keeps the former one.
        if (VFormObject_Control* c = ControlOf(w.object))
            lineHeight = LineHeight(c->FontNumber(), c->FontSize());
        else if (w.object->Kind() == formrec::kKindStaticText)
            lineHeight = LineHeight(formrec::Word(w.object->Record(), formrec::kTextFontOffset),
                                    formrec::Word(w.object->Record(), formrec::kTextSizeOffset));
        page += w.html;
        first = false;
    }
    if (!after.empty())
        page += "<BR>\r\n" + after;
    page += "</FORM>\r\n" + links + "</BODY>\r\n</HTML>\r\n";
    return page;
}

namespace {

// The list form's method for the page's header (5) and for each row shown (8), when
// the form takes that event; an error it meets ends the method, not the page.
constexpr int16_t kListHeaderEvent = 5, kListRowEvent = 8;
void RunListFormEvent(saisierec& context, int16_t event)
{
    uint8_t eventByte = 0;
    // Besides telling whether the form takes the event, the test fills eventByte, which the method
    // is then run with.
    if (!context.Form() ||
        !IsEventInSet(formrec::Events(context.Form(), formrec::kFormEventsOffset), event, &eventByte))
        return;
    LanguageProcessState& process = CurrentLanguageProcess();
    // The stop code is cleared so that the method runs even if one was set, and put back
    // afterwards, so that a stop inside it does not end the writing of the page.
    const int16_t saved = process.stopCode;
    process.stopCode = 0;
    context.RunFormMethod(eventByte, -1, 0);
    process.stopCode = saved;
}

} // namespace

std::string WriteWebListPage(saisierec& context, int32_t contextNumber, int16_t header, int16_t detail,
                             const std::vector<int32_t>& records, int32_t first, int32_t last,
                             const std::string& after, const std::string& rowMark, const WebPageHead* head)
{
    // A given head decides about the mode, else the web process, else it is 0. It affects only the
    // HTML version named at the top, as the list is a table in every mode.
    int16_t mode = 0;
    if (head != nullptr) {
        mode = head->layoutMode;
    } else if (const WebProcess* web = CurrentWebProcess()) {
        mode = web->pageLayoutMode;
    }
    if (mode < 0 || mode > 3)
        mode = 2;
    const bool html40 = mode == 3 || (mode == 0 && (head ? head->positionedBrowser : PositionedBrowser()));
    MeasurePort measuring;
    const int16_t table = context.TableNumber();
    // Built in full and without MarkerOf: the links of a list page are absolute.
    const std::string marker = "/%23%23" + std::to_string(contextNumber) + ".0";
    std::vector<VFormObject*> above, columns;
    const auto& objects = context.Objects();
    // Shown only: never positioned, so no shapes. The header's objects come above the
    // rows, the detail's are the columns.
    const WebFormAreas areas = PrepareWebFormAreas(objects, WebListFormBands(header, detail), false,
                                                   head != nullptr && head->withoutContext);
    // The header's background is the page's.
    size_t backgroundAt = objects.size();
    const std::string background = BackgroundPictureURL(objects, contextNumber, &backgroundAt);
    // Null when the form has none, which the comparisons below then never match.
    VFormObject* backgroundObject = backgroundAt < objects.size() ? objects[backgroundAt] : nullptr;
    for (const WebAreaBox& box : areas.header.boxes)
        for (const WebAreaObject& o : box.objects)
            if (o.object != nullptr && o.object != backgroundObject)
                above.push_back(o.object);
    for (const WebAreaBox& box : areas.detail.boxes)
        for (const WebAreaObject& o : box.objects)
            if (o.object != nullptr && o.object != backgroundObject)
                columns.push_back(o.object);
    // Columns run from left to right. The sort is stable, so objects with the same left side stay
    // in the order the boxes gave them.
    std::stable_sort(columns.begin(), columns.end(), [](VFormObject* a, VFormObject* b) {
        return a->GetRecordRect().left < b->GetRecordRect().left;
    });
    auto number = [&](VFormObject* object) {
        // The objects come from this same list, so the search finds them; the number is again the
        // place in the whole form, counted from 1.
        return int32_t(std::find(objects.begin(), objects.end(), object) - objects.begin()) + 1;
    };
    // Runs before any header object is written, so that values the method sets appear on the page.
    RunListFormEvent(context, kListHeaderEvent);
    // A header object over a column heads it; the others come above the table.
    std::vector<std::string> heads(columns.size());
    std::string top;
    for (VFormObject* object : above) {
        const TbRect r = object->GetRecordRect();
        // The middle decides: a header object from 100 to 160 has its middle at 130 and heads a
        // column from 120 to 200. If several columns hold it, the leftmost one takes it.
        const int32_t middle = (r.left + r.right) / 2;
        size_t column = columns.size();
        for (size_t c = 0; c < columns.size() && column == columns.size(); ++c)
            if (middle >= columns[c]->GetRecordRect().left && middle < columns[c]->GetRecordRect().right)
                column = c;
        const std::string html = ObjectHTML(context, object, number(object), contextNumber);
        if (column < columns.size())
            heads[column] += html;
        else
            top += html;
    }
    std::string page = std::string("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML ") + (html40 ? "4.0" : "3.2") +
                       " Final//EN\">\r\n<HTML>\r\n<HEAD>\r\n";
    page += "<META NAME=\"GENERATOR\" CONTENT=\"Sevquor - 7Q\">\r\n";
    page += "<TITLE>Display Selection: " + Escaped(PascalText(context.FormName())) + "</TITLE>\r\n</HEAD>\r\n" +
            WriteWebBodyTag(head ? *head : WebPageHead {}, background);
    if (!top.empty()) {
        // Objects above the rows that take input send them in a form of their own.
        if (!HasNoEnterableChecks(context, above))
            top = "<FORM Method=\"POST\" Action=\"/7Qdataentry/" + std::to_string(table) + "/" +
                  std::to_string(context.FormNumber()) + marker + "\">\r\n" + top + "</FORM>\r\n";
        page += top + "<BR><BR>\r\n\r\n";
    }
    // The empty first heading stands over the column of row marks.
    page += "<TABLE Border Cellpadding=\"10\">\r\n<TR>\r\n<TH>\r\n</TH>\r\n";
    for (const std::string& head : heads)
        page += "<TH>" + head + "</TH>\r\n";
    page += "</TR>\r\n";
    // Positions count from 1 within the selection. The loop ends at the last record even if the
    // caller asks for more, and writes no row when first is below 1.
    for (int32_t n = first; n <= last && n >= 1 && size_t(n) <= records.size(); ++n) {
        const std::string position = std::to_string(n);
        // The link carries the position in the selection, not the number of the record.
        page += "<TR>\r\n<TD><A Href=\"/7Qdisprec/" + position + marker + "\">" + rowMark + "</A>\r\n</TD>\r\n";
        // Each row is read without keeping its record.
        const bool loaded = GotoRecord(records[size_t(n - 1)], table);
        // The method runs once the record is there and before the cells are written, so variables
        // it computes show this row's values.
        if (loaded)
            RunListFormEvent(context, kListRowEvent);
        // A record that could not be read still gets its empty cells, which keeps the columns of
        // the table in line.
        for (VFormObject* object : columns)
            page += "<TD>" + (loaded ? ObjectHTML(context, object, number(object), contextNumber) : std::string()) +
                    "</TD>\r\n";
        // Only after the cells are written, as they read the fields of the loaded record.
        UnloadRecord(table);
        page += "</TR>\r\n";
    }
    page += "</TABLE>\r\n\r\n" + after + "</BODY>\r\n</HTML>\r\n";
    return page;
}

void PostWebFormValues(saisierec& context, const std::string& body, const std::string& boundary,
                       WebFormAnswer& answer, bool wholePage)
{
    // What HTML does not send when off: buttons, check boxes and radio buttons are 0,
    // Boolean fields false. A Boolean field the user can change takes its state once the
    // whole answer is read, so that one sent as it was stays unchanged.
    std::map<VFormObject_Control*, bool> booleans;
    // The reset covers the objects on the shown page only, since the browser never had the others.
    // An answer that is not a whole page resets nothing, because a missing name then does not mean
    // "off".
    for (VFormObject* object : context.Objects()) {
        VFormObject_Control* c = ControlOf(object);
        if (!c || !OnPage(object) || !wholePage)
            continue;
        if (c->IsField()) {
            int16_t t = 0, f = 0;
            // Noted as false for now; a name that arrives with "on" turns it true. Fields of
            // another table, or ones the user cannot change, are not noted, so a missing name does
            // not clear them.
            if (context.entryEnabled_ && c->IsEnterable(-1) && c->GetFieldSource(&t, &f, nullptr) &&
                FieldArrayType(TableFieldArrayOf(t), f) == kLvBoolean && t == context.TableNumber())
                booleans[c] = false;
        } else if (IsPushButton(c->Subtype()) || c->Subtype() == kCtlCheckBox || c->Subtype() == kCtlRadio ||
                   IsPictureButton(c->Subtype())) {
            // Clears last time's click as well, so a button's variable is 1 only if it is the one
            // sent now.
            SetOn(*c, false);
        } else if (IsArrayList(c->Subtype())) {
            ChooseElement(*c, 0);
        }
    }
    // Filled while the names are read and acted on at the end. When several names could count as a
    // click, the last one does.
    VFormObject_Control* clicked = nullptr;
    VFormObject* picture = nullptr;
    int32_t clickX = 0, clickY = 0;
    bool accept = false, cancel = false;
    ForEachPostedName(body, boundary, [&](const std::string& name, const std::string& value, bool file) {
        // The word may stand anywhere in a name, also in one that is handled further below or in
        // that of a file, which is otherwise skipped.
        accept = accept || FindTextIn(name, "accept") != std::string::npos;
        cancel = cancel || FindTextIn(name, "cancel") != std::string::npos;
        if (file)
            return;
        // A name without "-" or "." has none of the server's prefixes and is stored as a plain
        // variable.
        if (name.find_first_of("-.") == std::string::npos) {
            StorePostedVariable(name, value);
            return;
        }
        const bool var = TextAt(name, "7Qvar"), radio = TextAt(name, "7Qradio");
        if (var || radio) {
            // 5 and 7 are the lengths of the two prefixes. The character after them must be one of
            // the two separators: "-" for an interprocess variable and "." for the others, as
            // MakePostedVariableName writes them.
            const size_t at = var ? 5 : 7;
            if (name.size() <= at || (name[at] != '-' && name[at] != '.'))
                return;
            const bool interprocess = name[at] == '-';
            // A radio button's name holds only its group, so its variable is taken from the value.
            std::string looked = var ? name.substr(at + 1) : value;
            // A compiled database's page names its variables in hexadecimal pairs.
            if (TextAt(looked, "0x") && looked.size() <= 255) {
                // The decoder takes a string with a length byte in front; the test for 255 above
                // keeps the length within that byte.
                uint8_t written[256] = { uint8_t(looked.size()) };
                std::memcpy(written + 1, looked.data(), looked.size());
                uint8_t decoded[256] = {};
                DecodeHexName(written, decoded);
                looked.assign(reinterpret_cast<const char*>(decoded + 1), decoded[0]);
            }
            if (looked == kDoneName) {
                accept = true;
                return;
            }
            VFormObject_Control* c = FindByVariable(context, looked, interprocess);
            // A name that no object on the shown page has is dropped, so only variables the form
            // shows can be set this way.
            if (c == nullptr)
                return;
            const uint8_t subtype = c->Subtype();
            if (subtype == kCtlEnterable && var) {
                // A variable the form shows only keeps its value.
                if (context.entryEnabled_ && c->IsEnterable(-1))
                    CheckedText(*c, value, answer);
            } else if (IsArrayList(subtype) && var) {
                ChooseElement(*c, PostedNumber(value));
            } else if (subtype == kCtlTabControl && var) {
                // The tab chosen: its array's element, else the number itself.
                if (!ChooseElement(*c, PostedNumber(value)))
                    c->SetValue(MakeLong(PostedNumber(value)));
                // The tab counts as a click, so its automatic action and its method run once the
                // whole answer is read.
                clicked = c;
            } else if (IsPushButton(subtype) || subtype == kCtlCheckBox || subtype == kCtlRadio) {
                // A check box is only turned on. Buttons and radio buttons are also remembered as
                // the click whose method will run.
                SetOn(*c, true);
                if (IsPushButton(subtype) || subtype == kCtlRadio)
                    clicked = c;
            }
            return;
        }
        if (TextAt(name, "7Qfield")) {
            int table = 0, field = 0;
            char rest = 0;
            // The third item catches anything after the second number: "7QField-3-5" gives 2 and
            // is taken, "7QField-3-5x" gives 3 and is refused.
            if (name.size() < 8 || (name[7] != '-' && name[7] != '.') ||
                std::sscanf(name.c_str() + 8, "%d-%d%c", &table, &field, &rest) != 2)
                return;
            // Table 0 stands for the form's own table.
            if (table == 0)
                table = context.TableNumber();
            // Only the fields the form offers, of its own table, take posted texts.
            VFormObject_Control* c = table == context.TableNumber() && context.entryEnabled_
                                         ? FindField(context, int16_t(table), int16_t(field))
                                         : nullptr;
            const uint8_t type = FieldArrayType(TableFieldArrayOf(int16_t(table)), int16_t(field));
            // The page offers no input for these, nor for a field it shows only: a text
            // posted to one is dropped.
            if (c == nullptr || !c->IsEnterable(-1) || type == kFieldPicture || type == kFieldSubtable ||
                type == kFieldBlob)
                return;
            if (type == kLvBoolean) {
                // Only noted, not stored: the state is applied after all names are read. In an
                // answer that is not a whole page the field was not noted before, so it is added
                // here.
                if (auto b = booleans.find(c); b != booleans.end())
                    b->second = value == "on";
                else if (!wholePage) {
                    booleans[c] = value == "on";
                }
            } else if (SameAsStored(int16_t(table), int16_t(field), value)) {
                // Sent back as it was: nothing changes.
            } else if (CheckedText(*c, value, answer)) {
                // The accepted text is kept under its field number, so the caller can tell which
                // fields the answer changed. A refused text leaves no entry, only the message.
                answer.fields[int16_t(field)] = value;
            }
            return;
        }
        // A picture's click: its object number, "." and the coordinate.
        const size_t dot = name.rfind('.');
        int number = 0;
        char rest = 0;
        // The form is digits, a dot and one letter, such as "12.x". The second item of the scan
        // must not match, so "12a.x" is no picture.
        if (dot != std::string::npos && dot + 2 == name.size() &&
            std::sscanf(name.substr(0, dot).c_str(), "%d%c", &number, &rest) == 1) {
            VFormObject* object = WebFormObject(context, number);
            // The number must belong to a picture of this form; otherwise the name goes on to the
            // plain variables below.
            if (object && (object->Kind() == formrec::kKindPicture || object->Kind() == formrec::kKindLibraryPicture)) {
                picture = object;
                const int32_t v = PostedNumber(value);
                if (name[dot + 1] == 'x' || name[dot + 1] == 'X')
                    clickX = v;
                else
                    clickY = v;
                return;
            }
        }
        std::string plain = name;
        // A name that fits none of the patterns is stored as well, with its dots turned into
        // underscores: "order.size" becomes "order_size".
        std::replace(plain.begin(), plain.end(), '.', '_');
        StorePostedVariable(plain, value);
    });
    for (const auto& [c, on] : booleans) {
        int16_t t = 0, f = 0;
        if (!c->GetFieldSource(&t, &f, nullptr))
            continue;
        // Setting the field only on a real change keeps an untouched record unchanged. The entry
        // in the answer is written in both cases, "true" or an empty text.
        if (StoredBoolean(t, f) != on)
            c->SetValue(MakeBoolean(on));
        answer.fields[f] = on ? "true" : "";
    }
    if (cancel)
        answer.action = kEntryCancelled;
    // Tested last, so an answer with both words counts as accepted. A clicked object's automatic
    // action can still replace this further below.
    if (accept)
        answer.action = kEntryAccepted;
    if (picture) {
        // The button under the click, in form coordinates from the picture's corner.
        const TbRect p = picture->GetRecordRect();
        // The browser sends the click relative to the picture: x 10 and y 5 in a picture at left
        // 50 and top 100 are h 60 and v 105 in the form.
        const int32_t v = p.top + clickY, h = p.left + clickX;
        for (VFormObject* object : context.Objects()) {
            VFormObject_Control* c = ControlOf(object);
            if (!c || c->IsField() || !OnPage(object) || !IsPictureButton(c->Subtype()) ||
                !Holds(object->GetRecordRect(), v, h))
                continue;
            // The first picture button under the point takes the click. If none lies there, the
            // picture was hit beside its buttons and nothing runs for it.
            SetOn(*c, true);
            clicked = c;
            break;
        }
    }
    // Comes last on purpose: the method must see all the posted values, and its page change must
    // not disturb the search for objects on the page that was sent.
    if (clicked) {
        uint8_t name[32] = {};
        formrec::Name(clicked->Record(), formrec::kNameOffset, name);
        answer.clicked.assign(reinterpret_cast<const char*>(name + 1), std::min<uint8_t>(name[0], 31));
        RunObjectAction(context, *clicked, answer);
    }
}

std::string WebMandatoryRefusal(saisierec& context)
{
    const int16_t table = context.TableNumber();
    Handle fields = TableFieldArrayOf(table);
    const int16_t count = FieldArrayCount(fields);
    // Ends at the first mandatory field that is empty, in field order, so the user is told of one
    // field at a time. An empty result means that none is missing.
    for (int16_t f = 1; f <= count; ++f) {
        const uint8_t* d = FieldDescriptorAt(fields, f);
        uint16_t flags = 0;
        std::memcpy(&flags, d + kFdFlags, 2);
        if (d[kFdType] == kLvSubtable || !(flags & kFieldFlagMandatory))
            continue;
        LanguageValueRecord v;
        const bool read = ReadFieldOperand(FieldOperand { table, f }, v) == noErr;
        // A field that cannot be read does not count as empty.
        const bool empty = read && FieldValueIsEmpty(d[kFdType], v);
        ClearValue(v);
        if (!empty)
            continue;
        uint8_t name[32] = {};
        // Copies the length byte and at most 31 characters, which fills the array exactly.
        std::memcpy(name, d + kFdName, size_t(std::min<int>(d[kFdName], 31)) + 1);
        uint8_t tableName[256] = {};
        EngineTableName(table, tableName);
        uint8_t text[256] = {};
        MandatoryAlertText(name, tableName, true, text);
        return PascalText(text);
    }
    return {};
}

std::string WebRowMark(bool own, int16_t id)
{
    constexpr ResType kPict = 0x50494354; // 'PICT'
    constexpr int16_t kRowPicture = 996;
    Handle picture = nullptr;
    // Both ways end with a handle this function owns: GetResourceCopy makes a copy, and the shared
    // resource is copied here. That is why it can be disposed of at the end without harm to the
    // resource.
    if (own) {
        if (GetResourceCopy(kPict, id, &picture, true) != noErr)
            picture = nullptr;
    } else if (Handle h = TbResourceGet(kPict, kRowPicture)) {
        picture = HandleOfBytes(HandleBytes(h));
    }
    std::string mark = "<IMG Src=\"" + (own ? "/7Qimg/7qres/" + std::to_string(id) : std::string("/7Qimg/7Qtrueres/996")) +
                       "\"";
    int32_t width = 0, height = 0;
    PictureHeaderToHost(picture, &width, &height);
    // Without a size, as when no picture was found, the attributes are left out and the browser
    // uses the image's own.
    if (width > 0 && height > 0)
        mark += " Width=\"" + std::to_string(width) + "\" Height=\"" + std::to_string(height) + "\"";
    if (picture)
        TbHandleDispose(picture);
    return mark + " Border=\"0\">";
}

std::string WebPageLinks(int32_t count, int32_t rows, int32_t first, int32_t most, const std::string& marker)
{
    // Everything fits on one page, so there is nothing to link to.
    if (rows <= 0 || count <= rows)
        return {};
    // Rounded up: 45 records at 20 rows make 3 pages, limited to the most allowed; a negative
    // limit counts as 0. The sum is made in 64 bits so that a huge count does not overflow.
    const int64_t pages = std::min<int64_t>((int64_t(count) + rows - 1) / rows, std::max(0, most));
    // A first of 21 at 20 rows gives page 2, which is written as a plain number, while the others
    // are links.
    const int64_t current = first / rows + 1;
    std::string out;
    for (int64_t i = 1; i <= pages; ++i) {
        const std::string n = std::to_string(i);
        out += i == current ? n + " " : "<A Href=\"/7QDisplaySel/" + n + marker + "\">" + n + "</A> ";
    }
    return out;
}

WebAreaPicture WebFormAreaPicture(saisierec& context, const std::string& segment)
{
    WebAreaPicture answer;
    // The object on the page bound to the variable the segment names.
    VFormObject* found = PictureVariableValue(context, segment, nullptr);
    // The lookup goes over all pages of the form, so the page is tested here.
    if (found == nullptr || !OnPage(found))
        return answer;
    Handle record = found->Record();
    const uint8_t subtype = formrec::Byte(record, formrec::kActiveSubtypeOffset);
    LanguageValueRecord value;
    const bool has = found->GetValue(value, nullptr, false);
    if (subtype == kCtlPluginArea) {
        // A chart is answered by its reference alone; no picture is copied for it here.
        answer.chartReference = has && value.type == kLvLong ? value.Long() : 0;
    } else if (subtype == kCtlExternalArea) {
        PluginAreaEventRecord event;
        event.what = kAreaPicture;
        event.when = TbTicksGet();
        if (TheEventEnablingServices().SendPluginAreaEvent(record, event) != 0 && event.picture) {
            // A copy that the caller must dispose of. It has to be made before the give-back event
            // below, after which the plug-in may free its own.
            answer.picture = HandleOfBytes(HandleBytes(event.picture));
            answer.kind = event.pictureKind == 1 ? 0x47494620u : event.pictureKind == 2 ? 0x4A504547u : 0x50494354u;
        }
        // Sent whenever there is a picture, even if the answer was 0 and the picture was not used,
        // so that the plug-in gets back what it handed out.
        if (event.picture) {
            PluginAreaEventRecord back = event;
            back.what = kAreaGiveBack;
            TheEventEnablingServices().SendPluginAreaEvent(record, back);
        }
    } else if ((subtype == kCtlEnterable || subtype == kCtlNonEnterable) && has && value.type == kLvPicture &&
               value.DataHandle() != nullptr) {
        // The value is released below, so the picture is copied first; the caller disposes of the
        // copy.
        answer.picture = HandleOfBytes(HandleBytes(value.DataHandle()));
        answer.kind = 0x50494354u;
    }
    ClearValue(value);
    return answer;
}

bool WebFormAreaClick(saisierec& context, const std::string& name, int32_t h, int32_t v)
{
    if (VFormObject* object = PictureVariableValue(context, name, nullptr))
        if (IsAreaObject(object) && OnPage(object) &&
            formrec::Byte(object->Record(), formrec::kActiveSubtypeOffset) == kCtlExternalArea) {
            PluginAreaEventRecord event;
            event.what = kAreaClick;
            event.when = TbTicksGet();
            // Limited before it is narrowed to 16 bits; otherwise 40000 would turn into -25536.
            event.whereH = int16_t(std::clamp<int32_t>(h, -32768, 32767));
            event.whereV = int16_t(std::clamp<int32_t>(v, -32768, 32767));
            TheEventEnablingServices().SendPluginAreaEvent(object->Record(), event);
            // True means that the click reached an area, whatever the plug-in answered. False
            // means there was no such area on the page.
            return true;
        }
    return false;
}

std::string WriteFieldCheckAttributes(saisierec& context, VFormObject* object)
{
    (void)context;
    VFormObject_Control* control = object ? ControlOf(object) : nullptr;
    if (control == nullptr)
        return {};
    if (control->IsField()) {
        int16_t table = 0, field = 0;
        if (!control->GetFieldSource(&table, &field, nullptr))
            return {};
        const uint8_t* d = FieldDescriptorAt(TableFieldArrayOf(table), field);
        if (d == nullptr)
            return {};
        // A field's checks follow its definition, not the value it holds now, so an empty field is
        // checked too.
        const uint8_t type = d[kFdType];
        uint16_t flags = 0;
        std::memcpy(&flags, d + kFdFlags, 2);
        // Alpha and number fields take their own mandatory attribute.
        const bool mandatory = (flags & kFieldFlagMandatory) &&
                               (type == kLvAlpha || type == kLvReal || type == kLvInteger || type == kLvLong);
        return CheckAttributes(*control, type, mandatory);
    }
    // A variable has no mandatory flag, so below it can only get limit checks.
    if (control->Kind() != formrec::kKindActive)
        return {};
    // A variable's checks follow the type its value has now.
    LanguageValueRecord value;
    const uint8_t type = control->GetValue(value, nullptr, false) ? value.type : uint8_t(kLvUndefined);
    ClearValue(value);
    return CheckAttributes(*control, type, false);
}

std::string WriteBooleanInput(const std::string& name, const std::string& format, bool value, bool disabled)
{
    const std::string n = Escaped(name);
    const std::string off = disabled ? " disabled" : "";
    const size_t semi = format.find(';');
    // A format without ";" is the label of one check box. It has no Value attribute, and browsers
    // then send "on", the text the posting side tests for.
    if (semi == std::string::npos)
        return "<INPUT Type=\"checkbox\" Name=\"" + n + "\"" + (value ? " checked" : "") + off + ">" +
               Escaped(format) + "\r\n";
    // A format such as "Yes;No" gives two radio buttons under one name, labelled by the parts
    // before and after the ";". Exactly one is checked, so the field's state is visible either
    // way.
    return "<INPUT Type=\"radio\" Name=\"" + n + "\" Value=\"on\"" + (value ? " checked" : "") + off + ">" +
           Escaped(format.substr(0, semi)) + "\r\n" + "<INPUT Type=\"radio\" Name=\"" + n + "\" Value=\"off\"" +
           (value ? "" : " checked") + off + ">" + Escaped(format.substr(semi + 1)) + "\r\n";
}

std::string MakePostedVariableName(const std::string& name, bool interprocess, bool raw)
{
    std::string text = name;
    // A compiled database names its variables by a 5-byte reference: it goes out as
    // "0x" and its bytes in hexadecimal pairs, which the posting side decodes.
    if (name.size() == 5 && uint8_t(name[0]) < 10) {
        static const char kDigits[] = "0123456789ABCDEF";
        text = "0x";
        for (unsigned char c : name) {
            text += kDigits[c >> 4];
            text += kDigits[c & 15];
        }
    }
    // The raw form has no prefix and is cut to 80 characters.
    if (raw)
        return text.substr(0, 80);
    return (interprocess ? "7QVar-" : "7QVar.") + text;
}

std::string MakeFieldInputName(int16_t table, int16_t field)
{
    // Table 3 and field 5 give "7QField-3-5". PostWebFormValues scans exactly this form, so the
    // two must be changed together.
    return "7QField-" + std::to_string(table) + "-" + std::to_string(field);
}

std::string NextUpperToken(const std::string& text, size_t& position)
{
    // The position is left after the token, so repeated calls walk the text: "a1 = b" gives "A1",
    // "=", "B" and then an empty string, which is the sign for the end.
    while (position < text.size() &&
           (text[position] == ' ' || text[position] == '\t' || text[position] == '\r' || text[position] == '\n'))
        ++position;
    if (position >= text.size())
        return {};
    std::string token;
    auto word = [](unsigned char c) { return std::isalnum(c) != 0; };
    if (!word(uint8_t(text[position]))) {
        token = text.substr(position++, 1);
    } else {
        while (position < text.size() && word(uint8_t(text[position]))) {
            // A token keeps at most 255 characters, but the position moves past the whole word, so
            // that its rest is not taken for the next token.
            if (token.size() < 255)
                token += text[position];
            ++position;
        }
    }
    for (char& c : token)
        c = char(std::toupper(uint8_t(c)));
    return token;
}

bool NameEqualsCString(ConstStringPtr name, const char* text)
{
    if (name == nullptr || text == nullptr)
        return false;
    const std::string a(reinterpret_cast<const char*>(name + 1), name[0]);
    // The length test makes it a comparison of whole names, where the search alone would accept a
    // text the name merely begins with.
    return a.size() == std::strlen(text) && FindTextIn(a, text) == 0;
}

TbRect ObjectGridRect(VFormObject* object)
{
    TbRect r = object->GetRecordRect();
    const bool tabs = object->Kind() == formrec::kKindActive &&
                      formrec::Byte(object->Record(), formrec::kActiveSubtypeOffset) == kCtlTabControl;
    // A tab control or group box gets a block of at most 20 pixels, enough for its line; a block
    // of full height would lie over the objects it frames.
    if (tabs || object->Kind() == formrec::kKindGroupBox)
        r.bottom = int16_t(std::min<int32_t>(r.bottom, r.top + 20));
    // A line has no thickness of its own: it takes one pixel.
    if (r.bottom <= r.top)
        r.bottom = int16_t(r.top + 1);
    if (r.right <= r.left)
        r.right = int16_t(r.left + 1);
    return r;
}

VFormObject* FindOverlappingPictureVariable(VFormObject* object, const std::vector<VFormObject*>& objects)
{
    if (object == nullptr)
        return nullptr;
    const TbRect r = object->GetRecordRect();
    for (VFormObject* o : objects) {
        VFormObject_Control* c = ControlOf(o);
        if (o == object || c == nullptr || c->IsField() || !OnPage(o))
            continue;
        // The first picture button in form order that overlaps is returned. Edges that only touch
        // do not count.
        if (IsPictureButton(c->Subtype()) && Intersect(o->GetRecordRect(), r))
            return o;
    }
    return nullptr;
}

bool IsModernBrowser() { return PositionedBrowser(); }

VFormObject* FindFormObjectByVariable(saisierec& context, const std::string& name, bool interprocess)
{
    // Reads the name from the record, so it finds areas that are no controls, and looks on every
    // page of the form, hidden objects included. Callers that need the object shown test that
    // themselves.
    for (VFormObject* object : context.Objects()) {
        if (object->Kind() != formrec::kKindActive)
            continue;
        uint8_t n[256] = {};
        formrec::Name(object->Record(), formrec::kActiveVariableOffset, n);
        const bool scope = formrec::Byte(object->Record(), formrec::kActiveScopeOffset) != 0;
        if (scope == interprocess && n[0] == name.size() && FindTextIn(PascalText(n), name.c_str()) == 0)
            return object;
    }
    return nullptr;
}

VFormObject* PictureVariableValue(saisierec& context, const std::string& segment, LanguageValueRecord* value)
{
    const size_t var = FindTextIn(segment, "7Qvar");
    const size_t dash = segment.find('-');
    // A "-" anywhere in the segment is taken before a ".", and it marks an interprocess variable:
    // "7QVar-vPhoto" is one, "7QVar.vPhoto" is not.
    const size_t separator = dash != std::string::npos ? dash : segment.find('.');
    if (var == std::string::npos || separator == std::string::npos || separator < var)
        return nullptr;
    const bool interprocess = dash != std::string::npos;
    // Cut to 31 characters, which with the length byte fills the 32-byte array below. Names in
    // hexadecimal pairs take 12 characters and fit.
    const std::string written = segment.substr(separator + 1, 31);
    uint8_t pascal[32] = { uint8_t(written.size()) };
    std::memcpy(pascal + 1, written.data(), written.size());
    uint8_t decoded[256] = {};
    DecodeHexName(pascal, decoded);
    const std::string name(reinterpret_cast<const char*>(decoded + 1), std::min<uint8_t>(decoded[0], 31));
    if (name.empty())
        return nullptr;
    // The value is optional; with null only the object is looked for.
    if (value != nullptr) {
        uint8_t n[32] = { uint8_t(name.size()) };
        std::memcpy(n + 1, name.data(), name.size());
        const VariableRef ref = MakeVariableRef(n, -1, interprocess ? 2 : 1, 0);
        LanguageValueRecord read;
        if (GetVariableRefValue(ref, read))
            DuplicateValue(read, *value);
        ReleaseFetchedValue(ref, read);
    }
    return FindFormObjectByVariable(context, name, interprocess);
}
