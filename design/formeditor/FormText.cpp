// Compiling form text into 'FO7Q' bodies through the form resource's writer.
#include "design/formeditor/FormText.h"

#include "forms/entry/DragFrames.h"
#include "framework/windows/VDragDrop.h"

#include "design/formobjects/ListBoxObject.h"
#include "forms/listbox/VGridView.h"

#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"

#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

// Turns a text description of forms into saved form bodies, all or nothing: CompileFormText hands
// its results over once the whole text has been read without an error. One FormTextReader cuts the
// text into tokens and is passed by reference to the other readers, so they share its position,
// its line count and its first error. ReadForm fills a LayoutEditor with settings, ReadPage looks
// up each object keyword in a registry and chains the objects that come back, and the editor's
// Save then yields the bytes. The built-in object readers take a name, bounds and fixed values,
// then options up to the first word they do not know, which stays unread for ReadPage. An object
// keyword has to be registered before a text using it is compiled.
FormTextReader::FormTextReader(const std::string& text, const std::string& file) : fText(text), fFile(file) {}

// Passes over blanks, newlines and # comments and stops at the first character of a token or at
// the end. Lines are counted here alone, so whatever else moves fAt must leave a newline unread
// for this loop to count.
void FormTextReader::SkipSpace()
{
    while (fAt < fText.size()) {
        const char c = fText[fAt];
        if (c == '\n') {
            ++fLine;
            ++fAt;
        } else if (c == '#') {
            // Stops on the newline instead of behind it, so that the next round counts the line.
            while (fAt < fText.size() && fText[fAt] != '\n')
                ++fAt;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++fAt;
        } else {
            break;
        }
    }
}

bool FormTextReader::AtEnd()
{
    // Skipping first keeps trailing blanks or a closing comment from looking like one more form to
    // CompileFormText.
    SkipSpace();
    return fAt >= fText.size();
}

std::string FormTextReader::Peek()
{
    // Reads a token through Next and then puts position and line back, so the same token can be
    // read again. fTokenLine is not put back: a Fail straight after a Peek names the line of the
    // token peeked at.
    const size_t at = fAt;
    const int line = fLine;
    std::string t = Next();
    fAt = at;
    fLine = line;
    return t;
}

// Gives the next token: a single brace, a quoted text with its quotes still on, or a bare word. An
// empty string means the end of the text and nothing else, since even an empty quoted text comes
// back as its two quotes. Callers rely on that to tell a missing value from a wrong one.
std::string FormTextReader::Next()
{
    SkipSpace();
    fTokenLine = fLine;
    if (fAt >= fText.size())
        return {};
    const char c = fText[fAt];
    if (c == '{' || c == '}') {
        ++fAt;
        return std::string(1, c);
    }
    if (c == '"') {
        // A quoted text ends at its closing quote or at the end of the line, and knows no escapes.
        // If the line ends first, the token comes back without a closing quote, which Text
        // refuses, and the newline stays unread so that it is still counted. A # inside the quotes
        // is ordinary text.
        size_t end = fAt + 1;
        while (end < fText.size() && fText[end] != '"' && fText[end] != '\n')
            ++end;
        std::string t = fText.substr(fAt, end - fAt + (end < fText.size() && fText[end] == '"' ? 1 : 0));
        fAt = end < fText.size() && fText[end] == '"' ? end + 1 : end;
        return t;
    }
    // A bare word also ends at a brace, a quote or a #, so page 1{ gives 1 and then the brace,
    // with no blank needed between them. At least one character is taken, because SkipSpace and
    // the cases above have dealt with those that would end the word at once.
    size_t end = fAt;
    while (end < fText.size() && !std::isspace(static_cast<unsigned char>(fText[end])) && fText[end] != '{' &&
           fText[end] != '}' && fText[end] != '"' && fText[end] != '#')
        ++end;
    std::string t = fText.substr(fAt, end - fAt);
    fAt = end;
    return t;
}

// Keeps the first message and drops later ones, so the innermost, most exact error survives while
// callers add their more general ones on the way out. The result is false in either case, which
// lets a caller write return r.Fail(...) or put it behind an ||.
bool FormTextReader::Fail(const std::string& message)
{
    if (fError.empty())
        fError = fFile + ":" + std::to_string(fTokenLine) + ": " + message;
    return false;
}

bool FormTextReader::Expect(const std::string& token)
{
    const std::string t = Next();
    return t == token ? true : Fail("expected " + token + (t.empty() ? " before the end" : ", found " + t));
}

// Reads a whole number and stores it only when it lies within low and high, both included. Callers
// choose bounds that fit the type they cast to afterwards, so a bound widened here must be checked
// against that cast.
bool FormTextReader::Number(int64_t low, int64_t high, int64_t* out)
{
    const std::string t = Next();
    // Tested apart, because strtoll on an empty string gives 0 with nothing left over, and a
    // missing number would pass as 0.
    if (t.empty())
        return Fail("a number is missing");
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old value would look like a
    // failure.
    errno = 0;
    // Base 0 takes the base from the prefix: 0x10 is 16, 10 is 10 and 010 is octal 8. Anything
    // left behind the digits, as in 12ab or a number in quotes, is refused by the test of *end.
    const long long v = std::strtoll(t.c_str(), &end, 0);
    if (errno != 0 || !end || *end != 0)
        return Fail("not a number: " + t);
    if (v < low || v > high)
        return Fail("out of range (" + std::to_string(low) + " to " + std::to_string(high) + "): " + t);
    *out = v;
    return true;
}

// Reads a quoted text into a buffer of capacity + 1 bytes, as a length byte followed by the
// characters. The capacity may be 255 at most, or the length would not fit its byte. On failure
// the buffer is left as it was, so it must not be used unless the result is true.
bool FormTextReader::Text(uint8_t* pascal, int capacity)
{
    const std::string t = Next();
    if (t.size() < 2 || t.front() != '"' || t.back() != '"')
        return Fail(t.empty() ? "a text is missing" : "a text in double quotes is expected, found " + t);
    const std::string body = t.substr(1, t.size() - 2);
    if (int(body.size()) > capacity)
        return Fail("the text is longer than " + std::to_string(capacity) + " characters");
    for (unsigned char ch : body)
        if (ch < 0x20 || ch >= 0x7F)
            return Fail("a text holds ASCII characters only");
    // The rest of the buffer is cleared as well, so no old bytes stay behind the text: "AB" with
    // capacity 31 gives 2, 'A', 'B' and 29 zeros.
    std::memset(pascal, 0, size_t(capacity) + 1);
    pascal[0] = uint8_t(body.size());
    std::memcpy(pascal + 1, body.data(), body.size());
    return true;
}

namespace {

std::map<std::string, FormTextObjectReader>& ObjectReaders()
{
    // Built on first use, so a keyword can be registered even while other static objects are still
    // being set up. The map lasts for the whole run and serves every compile.
    static std::map<std::string, FormTextObjectReader> readers;
    return readers;
}

// The words are matched in lower case only, and *out keeps its value when neither is found.
bool YesNo(FormTextReader& r, bool* out)
{
    const std::string t = r.Next();
    if (t == "yes" || t == "no") {
        *out = t == "yes";
        return true;
    }
    return r.Fail("yes or no expected, found " + t);
}

// Answers two questions apart: the result tells whether the word was one of its options, and *ok
// whether the values behind it were good. An option with a bad value thus gives true with *ok
// false, which ends the caller's loop as a failure, while an unknown word gives false and leaves
// *ok alone.
bool CommonOption(FormTextReader& r, const std::string& t, LayoutObject* o, bool* ok);

LayoutObject* ReadRect(FormTextReader& r, LayoutEditor* editor)
{
    // The object belongs to this function until it is returned. Each failure clears ok and runs on
    // to the single delete below, so the caller gets either a whole object or null with the reason
    // in the reader.
    auto* o = new RectObject(editor);
    uint8_t name[32];
    int64_t v[4];
    bool ok = r.Text(name, 31);
    // Testing ok first stops at the first bad number, so v is used only when all four were read.
    // The int16_t casts below lose nothing within this range.
    for (int i = 0; ok && i < 4; ++i)
        ok = r.Number(-32768, 32767, &v[i]);
    if (ok) {
        o->SetName(name);
        o->fBounds = TbRect { int16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3]) };
        // Equal edges pass, so an empty rectangle is allowed; only reversed ones fail.
        if (o->fBounds.bottom < o->fBounds.top || o->fBounds.right < o->fBounds.left)
            ok = r.Fail("the rectangle's bottom and right lie above or left of its top and left");
    }
    // Options up to the end of the object's line set.
    while (ok) {
        // The word is peeked at and taken only once it is known. One that is no option ends the
        // loop unread and becomes the next object's keyword, or the page's closing brace, in
        // ReadPage. A misspelt option is therefore reported there as an unknown object kind.
        const std::string t = r.Peek();
        if (t == "filled") {
            r.Next();
            o->fDrawing.filled = 1;
            std::memset(o->fDrawing.fillPattern, 0xFF, 8);
        } else if (t == "frameless") {
            r.Next();
            o->fDrawing.framed = 0;
        } else if (t == "pen") {
            r.Next();
            int64_t w = 0, h = 0;
            ok = r.Number(0, 100, &w) && r.Number(0, 100, &h);
            o->fDrawing.penWidth = int16_t(w);
            o->fDrawing.penHeight = int16_t(h);
        } else if (!CommonOption(r, t, o, &ok)) {
            break;
        }
    }
    if (!ok) {
        delete o;
        return nullptr;
    }
    return o;
}


// The name and bounds every object starts with.
bool ReadNameAndBounds(FormTextReader& r, LayoutObject* o)
{
    // The object is touched only after the name and all four numbers were read. False means the
    // reader already holds the error, and the caller deletes the object.
    uint8_t name[32];
    int64_t v[4];
    bool ok = r.Text(name, 31);
    for (int i = 0; ok && i < 4; ++i)
        ok = r.Number(-32768, 32767, &v[i]);
    if (!ok)
        return false;
    o->SetName(name);
    o->fBounds = TbRect { int16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3]) };
    if (o->fBounds.bottom < o->fBounds.top || o->fBounds.right < o->fBounds.left)
        return r.Fail("the object's bottom and right lie above or left of its top and left");
    return true;
}

// Options every object knows; false when `t` is none of them (nothing read).
bool CommonOption(FormTextReader& r, const std::string& t, LayoutObject* o, bool* ok)
{
    int64_t v = 0;
    if (t == "layer") {
        r.Next();
        *ok = r.Number(0, 9, &v);
        o->fLayer = uint8_t(v);
    } else if (t == "frame") {
        r.Next();
        *ok = r.Number(0, 32767, &v);
        o->fAppearance = int16_t(v);
    } else if (t == "look") {
        r.Next();
        *ok = r.Number(0, 7, &v);
        o->fLookNumber = int16_t(v);
    } else if (t == "grow" || t == "move") {
        // How the object follows the window's size: "grow" stretches it, "move" keeps
        // its distance to the right (h) or bottom (v) edge.
        r.Next();
        const std::string axes = r.Next();
        // The word and its axes are already taken, so a bad axis has to answer true with *ok
        // false; false would claim that nothing was read.
        if (axes != "h" && axes != "v" && axes != "hv") {
            *ok = r.Fail("h, v or hv expected after " + t + ", found " + axes);
            return true;
        }
        // Bits 1 and 2 are move and grow across, 4 and 8 the same down. "grow hv" sets 2 and 8,
        // making 10; "move h grow v" sets 1 and 8, making 9. Bits are only added, so a later
        // option does not take back an earlier one.
        const bool grow = t == "grow";
        if (axes != "v")
            o->fResizeFlags |= grow ? 2 : 1;
        if (axes != "h")
            o->fResizeFlags |= grow ? 8 : 4;
    } else {
        return false;
    }
    return true;
}

// Text attributes: font, size, style bits and justification (left, right, center).
bool TextOption(FormTextReader& r, const std::string& t, int16_t* font, int16_t* size, int16_t* style,
                int16_t* justification, bool* ok)
{
    // Works on pointers to the four values, because text objects and editable objects each pass
    // their own members. Font and size start at 1, while style may be 0 for no style bits.
    int64_t v = 0;
    if (t == "font" || t == "size" || t == "style") {
        r.Next();
        *ok = r.Number(t == "style" ? 0 : 1, t == "style" ? 0x7F : 32767, &v);
        (t == "font" ? *font : t == "size" ? *size : *style) = int16_t(v);
    } else if (t == "just") {
        r.Next();
        const std::string j = r.Next();
        if (j == "left" || j == "right" || j == "center")
            *justification = j == "left" ? 8 : (j == "right" ? 9 : 11);
        else
            *ok = r.Fail("left, right or center expected, found " + j);
    } else {
        return false;
    }
    return true;
}

LayoutObject* ReadText(FormTextReader& r, LayoutEditor* editor)
{
    auto* o = new TextObject(editor);
    uint8_t text[256];
    // The && leaves the text unread when the name or bounds fail, and the buffer is used below
    // only if ok still holds.
    bool ok = ReadNameAndBounds(r, o) && r.Text(text, 255);
    if (ok)
        ok = o->SetTextFromString(text) == noErr || r.Fail("out of memory");
    while (ok) {
        const std::string t = r.Peek();
        if (t == "filled") {
            r.Next();
            // Handled here because neither TextOption nor CommonOption knows the word. Those two
            // are asked in turn, and the || chain of their refusals ends the loop only when both
            // decline.
            o->fFilled = 1;
        } else if (!TextOption(r, t, &o->fFont, &o->fSize, &o->fStyle, &o->fJustification, &ok) &&
                   !CommonOption(r, t, o, &ok)) {
            break;
        }
    }
    if (!ok) {
        delete o;
        return nullptr;
    }
    return o;
}

// A static picture: the program's 'PICT' of that number, from the resource files open
// while the text compiles; shown scaled unless "centred" or "tiled", over white unless
// "transparent".
LayoutObject* ReadPicture(FormTextReader& r, LayoutEditor* editor)
{
    auto* o = new ImageObject(editor);
    int64_t number = 0;
    bool ok = ReadNameAndBounds(r, o) && r.Number(-32768, 32767, &number);
    if (ok) {
        // The number is looked up while the text compiles, so the result depends on the resource
        // files open at that moment. A handle that is missing or empty counts as size 0 and fails
        // like a picture of under 10 bytes.
        Handle stored = TbResourceGet(MakeOSType('P', 'I', 'C', 'T'), int16_t(number));
        const int32_t size = stored && *stored ? TbHandleGetSize(stored) : 0;
        Handle copy = size >= 10 ? TbHandleNew(size) : nullptr;
        if (copy) {
            // The object gets a copy, so the stored resource itself is not handed over to it.
            std::memcpy(*copy, *stored, size_t(size));
            o->SetPicture(copy);
        } else {
            ok = r.Fail("no picture " + std::to_string(number) + " in the open resource files");
        }
    }
    while (ok) {
        const std::string t = r.Peek();
        if (t == "transparent") {
            r.Next();
            o->fTransparent = 1;
        } else if (t == "centred" || t == "tiled") {
            r.Next();
            // One value holds both choices, so the later of "centred" and "tiled" wins.
            o->fDisplayMode = t == "centred" ? 1 : 2;
        } else if (!CommonOption(r, t, o, &ok)) {
            break;
        }
    }
    if (!ok) {
        delete o;
        return nullptr;
    }
    return o;
}

// An included subform: its table reference (a subtable field of the form's table, or
// a related table's number negated) and list form, then "detail" and the form its
// records open in, "vbar" and "hbar" (its scroll bars), "tab" (Tab enters it),
// "enter" and "delete" (its records may be entered, deleted), "select n" (0 none,
// 1 one line, 2 several) and "border n" (its frame style).
LayoutObject* ReadSubform(FormTextReader& r, LayoutEditor* editor)
{
    auto* o = new SubFormObject(editor);
    int64_t reference = 0, v = 0;
    // The range stops at -32767, so that a negated table number can be turned positive again in 16
    // bits: 3 names subtable field 3, -5 the related table 5. The list form's name goes straight
    // into the object's own buffer.
    bool ok = ReadNameAndBounds(r, o) && r.Number(-32767, 32767, &reference) && r.Text(o->fListForm, 31);
    o->fTable = int16_t(reference);
    if (ok && reference == 0)
        ok = r.Fail("a subform names a subtable field or a related table (negated), not 0");
    while (ok) {
        const std::string t = r.Peek();
        static const std::pair<const char*, uint16_t> kBits[] = {
            { "vbar", 0x0200 }, { "hbar", 0x0400 }, { "tab", 0x0800 }, { "enter", 0x1000 }, { "delete", 0x0100 },
        };
        // Needed because a continue inside the inner loop would only go on to the next table
        // entry; the flag carries the match out to the option loop.
        bool bit = false;
        for (const auto& [word, mask] : kBits)
            if (t == word) {
                r.Next();
                o->fFlags |= mask;
                bit = true;
            }
        if (bit)
            continue;
        if (t == "detail") {
            r.Next();
            ok = r.Text(o->fDetailForm, 31);
        } else if (t == "select") {
            r.Next();
            ok = r.Number(0, 2, &v);
            o->fSelectionValue = int32_t(v);
        } else if (t == "border") {
            r.Next();
            ok = r.Number(0, 0x7FFFFFFF, &v);
            // Large numbers are accepted but held at 32767. A plain cast would wrap, turning 40000
            // into -25536.
            o->fAppearance = int16_t(std::min<int64_t>(v, 32767));
        } else if (!CommonOption(r, t, o, &ok)) {
            break;
        }
    }
    if (!ok) {
        delete o;
        return nullptr;
    }
    return o;
}

// Options of fields and variables.
bool EditableOption(FormTextReader& r, const std::string& t, EditableObject* o, bool* ok)
{
    // Answers like CommonOption: true for a word of its own, even if its value was bad, with *ok
    // telling which. It tries its own words first and then passes the rest to TextOption and
    // CommonOption, so one call covers all that a field may be given.
    if (t == "format") {
        r.Next();
        uint8_t format[256];
        *ok = r.Text(format, 255);
        if (*ok)
            o->SetDisplayFormat(std::string(reinterpret_cast<char*>(format + 1), format[0]));
        return true;
    }
    if (t == "method") {
        r.Next();
        int64_t v = 0;
        *ok = r.Number(0, 32767, &v);
        o->fMethodNumber = int16_t(v);
        return true;
    }
    if (t == "events") {
        // The 64-bit event set, its low word first.
        r.Next();
        int64_t low = 0, high = 0;
        *ok = r.Number(0, 0xFFFFFFFFll, &low) && r.Number(0, 0xFFFFFFFFll, &high);
        // "events 1 2" gives 0x0000000200000001: the first number fills bits 0 to 31, the second
        // bits 32 to 63. Each half is read as up to 0xFFFFFFFF, so neither can reach into the
        // other.
        o->SetScriptFlags(uint64_t(low) | (uint64_t(high) << 32));
        return true;
    }
    if (t == "transparent") {
        r.Next();
        o->fTransparent = 1;
        return true;
    }
    if (t == "nofocus") {
        // Neither focused nor reached by Tab: a value only shown.
        r.Next();
        o->fEntryA = o->fEntryB = 0;
        return true;
    }
    if (t == "drag" || t == "drop") {
        // The program's own flavour, dragged from the object or dropped on it.
        r.Next();
        // Starts from the settings the object already has, so "drag" followed by "drop" keeps
        // both; a fresh block each time would lose the first. An object without settings skips the
        // load and begins with an empty set.
        VDragDropProperties settings;
        if (!o->fDragSettings.empty() && !settings.LoadBlock(o->fDragSettings.data(), o->fDragSettings.size())) {
            *ok = r.Fail("the object's drag settings are damaged");
            return true;
        }
        settings.AddActions(1);
        if (!settings.AddFlavor(t == "drag" ? 1 : 0, t == "drop" ? 1 : 0, kObjectDragFlavor)) {
            *ok = r.Fail("out of memory");
            return true;
        }
        o->fDragSettings = settings.Block();
        return true;
    }
    if (t == "filter" || t == "default" || t == "minimum" || t == "maximum") {
        // The entry settings: a filter, a default value, and bounds as their text.
        r.Next();
        uint8_t text[256];
        // A default value may have 30 characters, the other three 255. The setters run only after
        // a good read, since a failed one leaves the buffer unset.
        if (!(*ok = r.Text(text, t == "default" ? 30 : 255)))
            return true;
        if (t == "filter")
            o->SetEntryFilter(text);
        else if (t == "default")
            o->SetDefaultValueText(text);
        else if (t == "minimum")
            o->SetMinimumText(text);
        else
            o->SetMaximumText(text);
        o->DropDefaultEntryAttributes();
        return true;
    }
    if (t == "choices" || t == "required" || t == "excluded") {
        // A list by its number.
        r.Next();
        int64_t n = 0;
        // Lists count from 1 here, so 0 cannot be used to take a list away again.
        if (!(*ok = r.Number(1, 32767, &n)))
            return true;
        if (t == "choices")
            o->SetChoiceList(int16_t(n));
        else if (t == "required")
            o->SetRequiredList(int16_t(n));
        else
            o->SetExcludedList(int16_t(n));
        return true;
    }
    if (t == "readonly") {
        // Shown, never typed into.
        r.Next();
        // A variable of sub-kind 0, "enterable", also becomes sub-kind 1, "nonenterable"; a field
        // only has its byte changed. The casts hold because IsVariable is asked first.
        o->SetEnterableByte(false);
        if (o->IsVariable() && static_cast<VarObject*>(o)->fSubKind == 0)
            static_cast<VarObject*>(o)->SetDataType(1, false);
        return true;
    }
    return TextOption(r, t, &o->fFont, &o->fSize, &o->fStyle, &o->fJustification, ok) || CommonOption(r, t, o, ok);
}

LayoutObject* ReadField(FormTextReader& r, LayoutEditor* editor)
{
    auto* o = new FieldObject(editor);
    int64_t table = 0, field = 0;
    // A field number starts at 1, while the table may be given as 0.
    bool ok = ReadNameAndBounds(r, o) && r.Number(0, 32767, &table) && r.Number(1, 32767, &field);
    o->fTableNumber = int16_t(table);
    o->fFieldNumber = int16_t(field);
    // Set ahead of the options, so that "font" and "size" in the text replace these defaults.
    o->fFont = 1;
    o->fSize = 9;
    // The condition does all the work: each call takes one option, and the loop ends at a word
    // that is none or at a bad value. ok tells the two apart afterwards.
    while (ok && EditableOption(r, r.Peek(), o, &ok)) {
    }
    if (!ok) {
        delete o;
        return nullptr;
    }
    return o;
}

// Shared by the variable keyword and the control keywords. A fixedKind of 0 or more is the
// sub-kind itself, and none is read from the text; a negative one means that the text gives it
// after the bounds.
LayoutObject* ReadVariableOf(FormTextReader& r, LayoutEditor* editor, int32_t fixedKind);

// A variable: its sub-kind by name or number, its variable name, then options.
LayoutObject* ReadVariable(FormTextReader& r, LayoutEditor* editor) { return ReadVariableOf(r, editor, -1); }

// The controls by their own keyword: no sub-kind is given, and a range takes the
// parameters of a new one.
LayoutObject* ReadCheckBox(FormTextReader& r, LayoutEditor* editor) { return ReadVariableOf(r, editor, 4); }
LayoutObject* ReadRadioButton(FormTextReader& r, LayoutEditor* editor) { return ReadVariableOf(r, editor, 3); }
LayoutObject* ReadPopup(FormTextReader& r, LayoutEditor* editor) { return ReadVariableOf(r, editor, 5); }
LayoutObject* ReadRange(FormTextReader& r, LayoutEditor* editor) { return ReadVariableOf(r, editor, 12); }

// A string-list image of the items: the tag and count in host order, then the strings.
Handle StringListImage(const std::vector<std::string>& items)
{
    // Six bytes of head, four of tag and two of count, then each string as a length byte and its
    // characters. The items "A" and "BC" make 6 + 2 + 3 = 11 bytes. Items may have 255 characters
    // at most, which the caller ensures by reading them through Text. A failed allocation returns
    // null.
    std::vector<uint8_t> b(6, 0);
    const OSType tag = MakeOSType('S', 'T', 'R', '#');
    const int16_t n = int16_t(items.size());
    std::memcpy(b.data(), &tag, 4);
    std::memcpy(b.data() + 4, &n, 2);
    for (const std::string& item : items) {
        b.push_back(uint8_t(item.size()));
        b.insert(b.end(), item.begin(), item.end());
    }
    Handle h = TbHandleNew(int32_t(b.size()));
    if (h)
        std::memcpy(*h, b.data(), b.size());
    return h;
}

LayoutObject* ReadVariableOf(FormTextReader& r, LayoutEditor* editor, int32_t fixedKind)
{
    static const std::map<std::string, int32_t> kinds { { "enterable", 0 }, { "nonenterable", 1 }, { "button", 2 },
        { "radio", 3 }, { "check", 4 }, { "popup", 5 }, { "area", 6 }, { "thermometer", 12 }, { "ruler", 13 },
        { "dial", 14 }, { "tabs", 16 }, { "dropdown", 21 }, { "combo", 25 }, { "popupmenu", 26 }, { "default", 28 } };
    auto* o = new VarObject(editor);
    bool ok = ReadNameAndBounds(r, o);
    int64_t subKind = fixedKind < 0 ? 0 : fixedKind;
    if (ok && fixedKind < 0) {
        // A known word is taken and mapped; anything else is left for Number, which reads a plain
        // sub-kind from 0 to 30 or reports the word. Kinds without a word, such as 7, can be given
        // that way.
        const std::string k = r.Peek();
        auto it = kinds.find(k);
        if (it != kinds.end()) {
            r.Next();
            subKind = it->second;
        } else {
            ok = r.Number(0, 30, &subKind);
        }
    }
    uint8_t variable[32];
    if (ok && (ok = r.Text(variable, 31)))
        o->SetVariableName(variable);
    // Comes before the options, since "readonly" and "limits" look at what kind of object they are
    // applied to. The font defaults stand here for the same reason: options given in the text must
    // come later to win.
    o->SetDataType(int32_t(subKind), true);
    o->fFont = 1;
    o->fSize = 9;
    // Only the range keyword gets these parameters; "variable" with "thermometer" does not. A
    // later "format" or "title" replaces the whole string.
    if (fixedKind == 12)
        o->SetDisplayFormat("0;100;10;10;18;### ##0");
    while (ok) {
        const std::string t = r.Peek();
        if (t == "items") {
            // The fixed items of a pop-up or list: quoted texts to the end of the list.
            r.Next();
            std::vector<std::string> items;
            // Takes quoted texts until some other token or the end comes up, and that token stays
            // unread for the option loop. Quotes are still on the token, so an option word cannot
            // be mistaken for an item.
            while (ok && !r.Peek().empty() && r.Peek()[0] == '"') {
                uint8_t item[256];
                if ((ok = r.Text(item, 255)))
                    items.emplace_back(reinterpret_cast<char*>(item + 1), item[0]);
            }
            if (ok && items.empty())
                ok = r.Fail("items needs at least one text");
            if (ok) {
                Handle strings = StringListImage(items);
                if (!strings)
                    ok = r.Fail("out of memory");
                else
                    o->SetDefaultStrings(strings);
            }
        } else if (t == "limits" && o->GetClassKind() >= 32 && o->GetClassKind() <= 34) {
            // A range's minimum and maximum.
            r.Next();
            // For kinds outside 32 to 34 the word is not an option at all: it ends the object and
            // ReadPage reports it as an unknown kind.
            int64_t low = 0, high = 0;
            ok = r.Number(-2147483647ll, 2147483647ll, &low) && r.Number(-2147483647ll, 2147483647ll, &high);
            // Equal bounds are refused too, so a range spans at least 1.
            if (ok && low >= high)
                ok = r.Fail("a range's minimum must be below its maximum");
            if (ok) {
                o->SetPropertyItemNumber(int32_t(low), 1, 6);
                o->SetPropertyItemNumber(int32_t(high), 2, 6);
            }
        } else if (t == "title") {
            // Stored as the display format, so "title" and "format" set the same string and the
            // later one wins.
            r.Next();
            uint8_t title[256];
            ok = r.Text(title, 255);
            if (ok)
                o->SetDisplayFormat(std::string(reinterpret_cast<char*>(title + 1), title[0]));
        } else if (t == "action") {
            // The automatic action: "cancel", "accept" or its number.
            r.Next();
            static const std::map<std::string, int32_t> actions { { "cancel", 1 }, { "accept", 2 } };
            int64_t action = 0;
            // Peeked at first, so that a word not in the table is still there for Number to read
            // as 0 to 34 or to report.
            auto it = actions.find(r.Peek());
            if (it != actions.end()) {
                r.Next();
                action = it->second;
            } else {
                ok = r.Number(0, 34, &action);
            }
            o->fSubSubtype = int32_t(action);
        } else if (!EditableOption(r, t, o, &ok)) {
            break;
        }
    }
    if (!ok) {
        delete o;
        return nullptr;
    }
    return o;
}

// A list box: its variable (the selection array), then options and its columns, each
// an array's name, a title and a width.
LayoutObject* ReadListBox(FormTextReader& r, LayoutEditor* editor)
{
    auto* o = new ListBoxObject(editor);
    // Cleared because the name is set below even after a failed read; a length of 0 then gives an
    // empty name instead of stray bytes.
    uint8_t variable[32] = {};
    bool ok = ReadNameAndBounds(r, o) && r.Text(variable, 31);
    o->SetNameFromText(std::u16string(variable + 1, variable + 1 + variable[0]), 1);
    while (ok) {
        const std::string t = r.Peek();
        int64_t a = 0, b = 0;
        if (t == "column") {
            r.Next();
            uint8_t array[32], title[32];
            ok = r.Text(array, 31) && r.Text(title, 31) && r.Number(10, 32000, &a);
            if (ok) {
                // Each byte is widened to one UTF-16 unit, which is right because Text lets only
                // ASCII through.
                std::u16string name(array + 1, array + 1 + array[0]), heading(title + 1, title + 1 + title[0]);
                o->AddColumn(name, heading, int16_t(a));
            }
        } else if (t == "columnmethod" || t == "columnevents" || t == "columnenterable" || t == "columncheckbox" ||
                   t == "columnlist") {
            // The method of the column given last, the events it runs for, whether the
            // user may change its values, a check box for its booleans (three states for
            // its numbers), and the choice list of its cells.
            r.Next();
            // Columns count from 1, so the count itself is the number of the last one. These
            // options act on the column given just before them, so their order in the text
            // matters, and before any column there is nothing to act on.
            VGridColumn* last = o->View().GetColumn(o->View().GetColumnCount());
            if (last == nullptr) {
                ok = r.Fail(t + " before any column");
            } else if (t == "columnenterable") {
                last->SetEnterable(true);
            } else if (t == "columncheckbox") {
                VGridFormat box;
                box.booleanDisplay = 2;
                last->SetFormat(box, kGridFormatBoolean);
                last->SetNumericDisplay(2);
            } else if (t == "columnmethod") {
                ok = r.Number(0, 32767, &a);
                o->SetColumnMethod(o->GetColumnCount(), int16_t(a));
            } else if (t == "columnlist") {
                // The structure's choice list its cells choose from (-1 none).
                ok = r.Number(-1, 32767, &a);
                last->SetChoiceList(int16_t(a));
            } else {
                ok = r.Number(0, 0xFFFFFFFFll, &a) && r.Number(0, 0xFFFFFFFFll, &b);
                last->SetEventSet(uint32_t(a), uint32_t(b));
            }
        } else if (t == "method") {
            r.Next();
            ok = r.Number(0, 32767, &a);
            o->fMethodNumber = int16_t(a);
        } else if (t == "events") {
            r.Next();
            ok = r.Number(0, 0xFFFFFFFFll, &a) && r.Number(0, 0xFFFFFFFFll, &b);
            o->SetScriptFlags(uint64_t(a) | (uint64_t(b) << 32));
        } else if (t == "interprocess") {
            r.Next();
            o->SetNameScope(2);
        } else if (t == "unsortable") {
            r.Next();
            o->View().SetSortable(false);
        } else if (t == "fixedrows") {
            r.Next();
            o->View().SetRowsMovable(false);
        } else if (t == "single") {
            r.Next();
            o->View().SetSelectionMode(1);
        } else if (t == "vscroll") {
            r.Next();
            o->View().ShowVerticalScrollBars(true, false);
        } else if (t == "headers") {
            r.Next();
            o->View().ShowHeaders(true, false);
        } else if (!CommonOption(r, t, o, &ok)) {
            break;
        }
    }
    // Can only be judged after the loop, as columns may stand anywhere among the options. The name
    // is put in the message because the reader has by then moved on to the token after the list
    // box.
    if (ok && o->View().GetColumnCount() == 0) {
        uint8_t name[32];
        o->GetName(name);
        ok = r.Fail("the list box " + std::string(reinterpret_cast<char*>(name + 1), name[0]) + " has no column");
    }
    if (!ok) {
        delete o;
        return nullptr;
    }
    return o;
}

// Reads one page between braces and chains its objects in the order given. The page number must be
// below the size of fPages.pages, which ReadForm ensures by making 256 entries and allowing 0 to
// 255.
bool ReadPage(FormTextReader& r, LayoutEditor& e, int16_t page)
{
    if (!r.Expect("{"))
        return false;
    // These are references into the page table, so the assignments below store the chain's ends
    // straight into the editor.
    auto& [first, last] = e.fPages.pages[size_t(page)];
    if (first)
        return r.Fail("page " + std::to_string(page) + " is given twice");
    for (;;) {
        const std::string t = r.Next();
        if (t == "}")
            return true;
        if (t.empty())
            return r.Fail("the page has no closing }");
        auto it = ObjectReaders().find(t);
        if (it == ObjectReaders().end())
            return r.Fail("unknown object kind: " + t);
        LayoutObject* o = it->second(r, &e);
        // The reader has normally given its own reason already, and Fail keeps that one; this text
        // shows only if a registered reader returned null without any.
        if (!o)
            return r.Fail("the object could not be read");
        // Links both ways: after A and B, A's next is B, B's previous is A, first is A and last is
        // B. The first object gets a null previous, as last is still null then.
        o->SetPrevious(last);
        if (last)
            last->SetNext(o);
        else
            first = o;
        last = o;
    }
}

bool ReadForm(FormTextReader& r, CompiledForm* out)
{
    int64_t id = 0;
    uint8_t name[256];
    if (!r.Number(-32768, 32767, &id) || !r.Text(name, 255) || !r.Expect("{"))
        return false;
    out->id = int16_t(id);
    out->name.assign(reinterpret_cast<char*>(name + 1), name[0]);
    LayoutEditor e;
    FormProperties& p = e.fProperties;
    // A form given no pages has page 1.
    int16_t lastPage = 0;
    e.fPages.lastPage = 255;
    // Room for every page number in advance, so pages may come in any order and with gaps; the
    // table is cut to size before saving.
    e.fPages.pages.assign(256, { nullptr, nullptr });
    bool ok = true;
    bool anyPage = false;
    for (; ok;) {
        // Settings and pages may be mixed freely up to the closing brace. A setting given again
        // replaces the earlier value.
        const std::string t = r.Next();
        int64_t a = 0, b = 0, c = 0, d = 0;
        if (t == "}")
            break;
        if (t.empty()) {
            ok = r.Fail("the form has no closing }");
        } else if (t == "title") {
            ok = r.Text(p.windowTitle, 31);
        } else if (t == "size") {
            ok = r.Number(-32768, 32767, &a) && r.Number(-32768, 32767, &b);
            p.width = int16_t(a);
            p.height = int16_t(b);
        } else if (t == "limits") {
            // The order in the text is least and greatest width, then least and greatest height. A
            // failed read leaves the remaining values at 0, which does no harm since the form is
            // then dropped.
            ok = r.Number(0, 32767, &a) && r.Number(0, 32767, &b) && r.Number(0, 32767, &c) &&
                 r.Number(0, 32767, &d);
            p.minWidth = int16_t(a);
            p.maxWidth = int16_t(b);
            p.minHeight = int16_t(c);
            p.maxHeight = int16_t(d);
        } else if (t == "fixed") {
            ok = YesNo(r, &p.fixedWidth) && YesNo(r, &p.fixedHeight);
        } else if (t == "apply") {
            ok = YesNo(r, &p.applyFormSize);
        } else if (t == "look") {
            ok = r.Number(0, 7, &a);
            e.fLook = int16_t(a);
        } else if (t == "events") {
            ok = r.Number(0, 0xFFFFFFFFll, &a) && r.Number(0, 0xFFFFFFFFll, &b);
            p.formFlags[0] = uint32_t(a);
            p.formFlags[1] = uint32_t(b);
        } else if (t == "page") {
            ok = r.Number(0, 255, &a) && ReadPage(r, e, int16_t(a));
            anyPage = true;
            if (a > lastPage)
                lastPage = int16_t(a);
        } else {
            ok = r.Fail("unknown form setting: " + t);
        }
    }
    if (!ok)
        return false;
    // The highest page given decides, but never less than 1: pages 0 and 3 keep entries 0 to 3,
    // page 0 alone or no page at all keeps 0 and 1. Numbers skipped stay as empty pages.
    e.fPages.lastPage = anyPage ? (lastPage < 1 ? 1 : lastPage) : 1;
    e.fPages.pages.resize(size_t(e.fPages.lastPage) + 1);
    Handle h = TbHandleNew(0);
    if (!h)
        return r.Fail("out of memory");
    // The bytes are copied out before the handle is disposed, and the handle is disposed whether
    // or not the save worked.
    const bool written = e.Save(h);
    if (written)
        out->bytes.assign(*h, *h + TbHandleGetSize(h));
    TbHandleDispose(h);
    return written ? true : r.Fail("the form could not be written");
}

} // namespace

void RegisterFormTextObject(const std::string& keyword, FormTextObjectReader reader)
{
    // Registering a keyword again replaces its reader.
    ObjectReaders()[keyword] = std::move(reader);
}

bool CompileFormText(const std::string& text, const std::string& file, std::vector<CompiledForm>* forms,
                     std::string* error)
{
    RegisterLayoutObjectKinds();
    // "rect" stands for the whole built-in set: once it is there none is registered again, so a
    // reader that replaced a built-in one after the first compile stays in place.
    if (ObjectReaders().find("rect") == ObjectReaders().end()) {
        RegisterFormTextObject("rect", ReadRect);
        RegisterFormTextObject("text", ReadText);
        RegisterFormTextObject("field", ReadField);
        RegisterFormTextObject("variable", ReadVariable);
        RegisterFormTextObject("checkbox", ReadCheckBox);
        RegisterFormTextObject("radio", ReadRadioButton);
        RegisterFormTextObject("popup", ReadPopup);
        RegisterFormTextObject("range", ReadRange);
        RegisterFormTextObject("listbox", ReadListBox);
        RegisterFormTextObject("picture", ReadPicture);
        RegisterFormTextObject("subform", ReadSubform);
    }
    FormTextReader r(text, file);
    // Forms gather here first, so an error in the last one leaves the caller's list untouched.
    std::vector<CompiledForm> out;
    while (!r.AtEnd()) {
        const std::string t = r.Next();
        CompiledForm form;
        if (t != "form") {
            // Fail's result is not needed: the reader keeps the error, and the test after the loop
            // decides on success for every way out of it.
            r.Fail("expected form, found " + t);
            break;
        }
        if (!ReadForm(r, &form))
            break;
        // Compares only the forms of this text; ids already in the caller's list are not looked
        // at.
        for (const CompiledForm& f : out)
            if (f.id == form.id)
                r.Fail("form " + std::to_string(form.id) + " is defined twice");
        if (!r.Error().empty())
            break;
        out.push_back(std::move(form));
    }
    if (!r.Error().empty()) {
        // The message is optional, so error may be null; forms is used without a test and must not
        // be when the text compiles.
        if (error)
            *error = r.Error();
        return false;
    }
    forms->insert(forms->end(), out.begin(), out.end());
    return true;
}
