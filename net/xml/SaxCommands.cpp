/*
 * Writes and reads XML documents piece by piece for language commands, parameter 1 naming the
 * document. On the writing side a start tag is left without its ">" until the next command shows
 * whether content follows; the writer keeps the open elements, the depth and the line state
 * between commands. On the reading side the next-event command parses in steps into a queue and
 * reports an event's kind, after which the matching get command takes that event from the queue.
 * Closing a document first ends the elements still open, then releases its writer or reader.
 */
#include "net/xml/SaxCommands.h"

#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/services/DocumentCloseServices.h"
#include "net/xml/XMLMgr.h"
#include "net/xml/XmlCommandSupport.h"
#include "net/xml/XmlText.h"
#include "net/xml/XmlWriteOptions.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"

#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLException.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace xc = xercesc;

namespace {

// --- Parameters ------------------------------------------------------------------------

bool Present(const CommandCall& call, int16_t n) { return n >= 1 && n <= call.count && call.params[n - 1] != nullptr; }

// A variable operand is refused because its type describes the reference and not the content;
// IsTextParam is the test that looks through a variable.
bool IsTextValue(const LanguageValue& v)
{
    return !IsVariableOperand(v) && (v.type == kLvText || v.type == kLvFixedString || v.type == kLvAlpha);
}

// The kind of what is passed at n (a variable's own kind).
uint8_t KindOf(CommandCall& call, int16_t n) { return Present(call, n) ? GetOutParamKind(call, n) : uint8_t(kLvUndefined); }

bool IsTextArray(CommandCall& call, int16_t n)
{
    if (!Present(call, n) || !IsVariableOperand(call.Param(n)))
        return false;
    const uint8_t kind = KindOf(call, n);
    return kind == kLvTextArray || kind == kLvStringArray;
}

// Parameter n's value: the variable's content when a variable is passed (read into
// the command's variable copy, good until the next read).
const LanguageValue& ValueOf(CommandCall& call, int16_t n)
{
    // The order matters: GetVarParamRef does the reading that fills VariableCopy. An array, or a
    // variable that cannot be read, falls through to the operand itself.
    if (IsVariableOperand(call.Param(n)) && !IsTextArray(call, n) && GetVarParamRef(call, n) != nullptr)
        return VariableCopy();
    return call.Param(n);
}

bool IsTextParam(CommandCall& call, int16_t n)
{
    if (!Present(call, n))
        return false;
    const uint8_t kind = KindOf(call, n);
    return kind == kLvText || kind == kLvFixedString || kind == kLvAlpha;
}

// Parameter n as a text (any kind in its display form); empty when absent.
std::u16string ValueChars(CommandCall& call, int16_t n)
{
    if (!Present(call, n))
        return std::u16string();
    const LanguageValue& v = ValueOf(call, n);
    // A text gives its characters directly; other kinds pass through a Mac Roman display text
    // first.
    if (IsTextValue(v))
        return CharsOf(v);
    const std::string mac = XmlValueText(v);
    return XmlFromMacRoman(mac.data(), mac.size());
}

std::u16string MacChars(const uint8_t* pascal) { return XmlFromMacRoman(pascal + 1, pascal[0]); }

bool ValidXmlName(std::u16string_view name)
{
    // The XML 1.0 rule for names: "a1" passes, "1a" does not. The empty name is refused before the
    // library is asked.
    return !name.empty() && xc::XMLChar1_0::isValidName(reinterpret_cast<const XMLCh*>(name.data()), name.size());
}

// Every body: the library's exceptions caught with OK 0.
template <typename Body> void Guarded(Body body)
{
    // Without XML support the body does not run at all.
    if (!CheckXmlSupport())
        return;
    try {
        body();
    } catch (...) {
        SetOK(false);
    }
}

// --- The writer --------------------------------------------------------------------------

// One piece of what a command writes: markup as it stands, or a value escaped.
enum class Escape { None, Attribute, Content };

void Write(XML7QSaxWriter& w, std::u16string_view text, Escape escape = Escape::None)
{
    // LineStart is 1 just between a line break and the next write, however short that write is.
    // CloseElement relies on it to decide whether to indent.
    w.LineStart() = 0;
    switch (escape) {
    case Escape::None: w.Write(text); break;
    case Escape::Content: w.WriteEscaped(text, xc::XMLFormatter::CharEscapes); break;
    case Escape::Attribute: {
        // A line break, a return or a tab would come back as a space: references keep them.
        size_t from = 0;
        // The loop runs one step past the end so that the last run is written as well. "a", tab,
        // "b" goes out as the run "a", then "&#9;", then the run "b".
        for (size_t i = 0; i <= text.size(); ++i) {
            const char16_t c = i < text.size() ? text[i] : 0;
            if (i < text.size() && c != u'\n' && c != u'\r' && c != u'\t')
                continue;
            w.WriteEscaped(text.substr(from, i - from), xc::XMLFormatter::AttrEscapes);
            if (i < text.size())
                w.Write(c == u'\n' ? u"&#10;" : c == u'\r' ? u"&#13;" : u"&#9;");
            from = i + 1;
        }
        break;
    }
    }
}

void LineBreak(XML7QSaxWriter& w)
{
    if (w.Indent() == 0)
        return;
    // Uses the writer's own Write, since the local one would mark the line as already begun. With
    // indenting off no break is written, and the markup stays on one line.
    w.Write(u"\r\n");
    w.LineStart() = 1;
}

void Indentation(XML7QSaxWriter& w)
{
    // OpenElement raises the depth just while indenting is on, so this needs no test of its own.
    for (int32_t i = 0; i < w.Depth(); ++i)
        Write(w, w.IndentationUnit());
}

// Completes a start tag left open by OpenElement; does nothing when none is pending. Text and
// CDATA pass false for withBreak, because a line break after the ">" would become part of the
// element's content.
void ClosePendingTag(XML7QSaxWriter& w, bool withBreak)
{
    if (w.TagOpen() == 0)
        return;
    w.TagOpen() = 0;
    Write(w, u">");
    if (withBreak)
        LineBreak(w);
}

// Needs at least one open element, as back() of an empty list is undefined; both callers test this
// first. The name is popped before anything is written.
void CloseElement(XML7QSaxWriter& w)
{
    const std::u16string name = w.OpenElements().back();
    w.OpenElements().pop_back();
    // Lowered before the end tag is written, so that it lines up with its start tag.
    if (w.Indent() != 0 && w.Depth() > 0)
        w.SetDepth(w.Depth() - 1);
    // The start tag is still pending, so the element has no content and closes as "<a/>".
    if (w.TagOpen() != 0) {
        Write(w, u"/>");
        w.TagOpen() = 0;
    } else {
        // After child elements the line is fresh and the end tag is indented. After text it is
        // not, so "<a>x</a>" stays together and gains no spaces.
        if (w.LineStart() != 0)
            Indentation(w);
        Write(w, u"</" + name + u">");
    }
    LineBreak(w);
}

// Parameter 1's writer (made, with its declaration, at the first write); null with the
// error raised.
XML7QSaxWriter* Writer(CommandCall& call)
{
    int16_t error = 0;
    XML7QSaxWriter* w = XmlManager().GetSaxWriter(call, error);
    // A null writer without an error code is reported as a missing SAX document. Callers therefore
    // just return on null.
    if (w == nullptr)
        RaiseXmlCodeError(error != 0 ? error : int16_t(kXmlErrNoSaxDocument));
    return w;
}

// A comment's text that cannot end it early or hold "--".
std::u16string CommentText(std::u16string text)
{
    // The search resumes at the same place, as the replacement can form a new pair with what
    // follows: "a---b" becomes "a- --b" and then "a- - -b".
    for (size_t at = text.find(u"--"); at != std::u16string::npos; at = text.find(u"--", at))
        text.replace(at, 2, u"- -");
    // The caller writes "-->" directly behind this text, so a final "-" would form the forbidden
    // "--" with it.
    if (!text.empty() && text.back() == u'-')
        text += u' ';
    return text;
}

void SaxSetDeclarationBody(CommandCall& call)
{
    Guarded([&] {
        int32_t position = 0;
        const int16_t ref = int16_t(GetLongParam(call, 1));
        // Asking for the position serves as the test that the file is open; the position itself is
        // not used.
        if (ref == 0 || TbFileGetPosition(ref, &position) != 0) {
            RaiseXmlCodeError(kXmlErrFileNotOpen);
            return;
        }
        bool failed = false;
        const std::u16string encoding = ValueChars(call, 2);
        if (isSupportedEncoding(encoding) && SetXmlWriteEncoding(XmlToUtf8(encoding))) {
            SetOK(true);
        } else {
            RaiseXmlCodeError(kXmlErrEncoding);
            // The command goes on after a refused encoding, so the writer is still made; the flag
            // keeps the last step from setting OK.
            failed = true;
        }
        // The options must be in place before Writer is called, because making the writer is what
        // writes the declaration. A missing parameter leaves its option as it stands.
        XmlWriteOptions& options = CurrentXmlWriteOptions();
        if (call.count > 2 && Present(call, 3))
            options.standalone = GetBooleanParam(call, 3) != 0 ? 1 : 0;
        if (call.count > 3 && Present(call, 4))
            options.indent = GetBooleanParam(call, 4) != 0 ? 1 : 0;
        if (Writer(call) == nullptr)
            failed = true;
        // Reset on success and failure alike, so these options do not reach the next document
        // made.
        ResetXmlWriteOptions();
        if (!failed)
            SetOK(true);
    });
}

void SaxAddDoctypeBody(CommandCall& call)
{
    Guarded([&] {
        XML7QSaxWriter* w = Writer(call);
        if (w == nullptr)
            return;
        ClosePendingTag(*w, true);
        // The text is written as given, as the declaration may hold quotes and brackets that
        // escaping would spoil.
        Write(*w, u"<!DOCTYPE " + ValueChars(call, 2) + u">");
        LineBreak(*w);
        SetOK(true);
    });
}

void SaxAddCommentBody(CommandCall& call)
{
    Guarded([&] {
        XML7QSaxWriter* w = Writer(call);
        if (w == nullptr)
            return;
        ClosePendingTag(*w, true);
        Write(*w, u"<!-- " + CommentText(ValueChars(call, 2)) + u"-->");
        LineBreak(*w);
        SetOK(true);
    });
}

void SaxAddProcessingInstructionBody(CommandCall& call)
{
    Guarded([&] {
        XML7QSaxWriter* w = Writer(call);
        if (w == nullptr)
            return;
        ClosePendingTag(*w, true);
        // Target and data arrive as one text, for example "target a=1", and are not escaped.
        Write(*w, u"<?" + ValueChars(call, 2) + u"?>");
        LineBreak(*w);
        SetOK(true);
    });
}

// The pieces of a start tag, written in one go once its attributes are all known.
struct Piece {
    // Kept unescaped; the escaping named beside it is applied when the piece is written.
    std::u16string text;
    Escape escape;
};

// " name="value"" into the tag; false (9918 raised) for a name no document may hold.
bool AddAttribute(std::vector<Piece>& tag, const std::u16string& name, const std::u16string& value)
{
    // Checked before the first piece is added, so a refused attribute leaves no fragment in the
    // tag.
    if (!ValidXmlName(name)) {
        RaiseXmlCodeError(kXmlErrInvalidName);
        return false;
    }
    // Three pieces, because the value alone is to be escaped: escaping the whole would also
    // replace the quotes around it.
    tag.push_back({ u" " + name + u"=\"", Escape::None });
    tag.push_back({ value, Escape::Attribute });
    tag.push_back({ u"\"", Escape::None });
    return true;
}

// A (text name, value) pair of 853; false when it failed (the pairs stop).
bool AddTextPair(CommandCall& call, int16_t n, std::vector<Piece>& tag)
{
    const std::u16string name = ValueChars(call, n);
    if (name.empty()) {
        RaiseXmlCodeError(kXmlErrEmptyAttributeName);
        return false;
    }
    return AddAttribute(tag, name, ValueChars(call, int16_t(n + 1)));
}

std::vector<std::u16string> TextArray(CommandCall& call, int16_t n)
{
    std::vector<std::u16string> items;
    // GetTextArrayElement names no parameter, so the size call for this array has to come directly
    // before the loop. Elements count from 1 and arrive as Pascal strings of at most 255 bytes.
    const int32_t size = GetTextArrayParamSize(call, n);
    for (int32_t j = 1; j <= size; ++j) {
        uint8_t s[256] = {};
        GetTextArrayElement(j, s);
        items.push_back(MacChars(s));
    }
    return items;
}

// Serves both forms of the command; the flag tells whether attribute names and values may also
// come as pairs of text arrays. Attributes are collected before the tag is written, so their
// errors are known by then.
void OpenElement(CommandCall& call, bool arrays)
{
    Guarded([&] {
        XML7QSaxWriter* w = Writer(call);
        if (w == nullptr)
            return;
        ClosePendingTag(*w, true);
        const std::u16string name = ValueChars(call, 2);
        // A refused name returns before the push, so no element is recorded that was not written.
        // A pending parent tag has already been completed by then.
        if (!IsTextParam(call, 2) || !ValidXmlName(name)) {
            RaiseXmlCodeError(kXmlErrInvalidName);
            return;
        }
        w->OpenElements().push_back(name);
        Indentation(*w);
        std::vector<Piece> tag { { u"<" + name, Escape::None } };
        bool failed = false;
        // Pairs begin at parameter 3. A name without a value parameter at the end is not looked
        // at, and a pair with an absent half is passed over.
        for (int16_t n = 3; n + 1 <= call.count && !failed; n += 2) {
            if (!Present(call, n) || !Present(call, int16_t(n + 1)))
                continue;
            if (arrays && IsTextArray(call, n) && IsTextArray(call, int16_t(n + 1))) {
                const std::vector<std::u16string> names = TextArray(call, n);
                const std::vector<std::u16string> values = TextArray(call, int16_t(n + 1));
                // The names set the count. Names "a", "b" with the single value "1" give a="1"
                // b="", and surplus values are ignored.
                for (size_t j = 0; j < names.size(); ++j) {
                    if (names[j].empty()) {
                        RaiseXmlCodeError(kXmlErrEmptyAttributeName);
                        failed = true;
                        // A bad name drops its own attribute and the rest of this array is still
                        // added, but the failed flag stops the later pairs.
                        continue;
                    }
                    if (!AddAttribute(tag, names[j], j < values.size() ? values[j] : std::u16string()))
                        failed = true;
                }
            } else if (IsTextParam(call, n) && (!arrays || !IsTextArray(call, int16_t(n + 1)))) {
                failed = !AddTextPair(call, n, tag);
            } else if (arrays) {
                // Reached when arrays are allowed and the pair is neither two arrays nor a text
                // name with a single value, for example a text name with an array of values.
                RaiseXmlCodeError(kXmlErrParameterKind);
                failed = true;
            }
        }
        // The tag is written even after a failed pair, with the attributes gathered so far: its
        // name is already on the stack, and a later close will end it.
        w->TagOpen() = 1;
        for (const Piece& p : tag)
            Write(*w, p.text, p.escape);
        // Raised after the tag, so the element's children are indented one unit further than the
        // element itself.
        if (w->Indent() != 0)
            w->SetDepth(w->Depth() + 1);
        if (!failed)
            SetOK(true);
    });
}

void SaxOpenElementBody(CommandCall& call) { OpenElement(call, false); }
void SaxOpenElementArraysBody(CommandCall& call) { OpenElement(call, true); }

void SaxCloseElementBody(CommandCall& call)
{
    Guarded([&] {
        XML7QSaxWriter* w = Writer(call);
        if (w == nullptr)
            return;
        // CloseElement may not be called with an empty stack, so the command raises an error here.
        if (w->OpenElements().empty()) {
            RaiseXmlCodeError(kXmlErrNoOpenElement);
            return;
        }
        CloseElement(*w);
        SetOK(true);
    });
}

void SaxAddValueBody(CommandCall& call)
{
    Guarded([&] {
        XML7QSaxWriter* w = Writer(call);
        if (w == nullptr)
            return;
        ClosePendingTag(*w, false);
        // Escaped as content: "a<b" goes out as "a&lt;b".
        Write(*w, ValueChars(call, 2), Escape::Content);
        SetOK(true);
    });
}

void SaxAddCDataBody(CommandCall& call)
{
    Guarded([&] {
        XML7QSaxWriter* w = Writer(call);
        if (w == nullptr)
            return;
        ClosePendingTag(*w, false);
        // "]]>" would end the section: its ">" goes into a second one.
        std::u16string value = ValueChars(call, 2);
        // "a]]>b" is split into one section holding "a]]" and another holding ">b", which a parser
        // reads back as the original text. The replacement is 15 characters long, so the search
        // resumes just behind it.
        for (size_t at = value.find(u"]]>"); at != std::u16string::npos; at = value.find(u"]]>", at + 15))
            value.replace(at, 3, u"]]]]><![CDATA[>");
        Write(*w, u"<![CDATA[" + value + u"]]>");
        SetOK(true);
    });
}

// --- The reader --------------------------------------------------------------------------

XML7QSaxReader* Reader(CommandCall& call)
{
    XML7QSaxReader* r = XmlManager().GetSaxReader(call);
    if (r == nullptr)
        RaiseXmlCodeError(kXmlErrNoSaxDocument);
    return r;
}

// One step of the progressive parse; false once the document is read or the parse
// cannot go on (and from then on).
bool ReadNextEvents(XML7QSaxReader& r)
{
    // The flag stays set in the reader, so a parse that has ended or failed is not entered again.
    if (r.Ended())
        return false;
    bool more = false;
    try {
        // A missing token marks the first step, where parseFirst starts the progressive scan. The
        // reader keeps the token because parseNext must get the same one on each later step.
        if (r.ScanToken() == nullptr) {
            r.ScanToken().reset(new xc::XMLPScanToken);
            more = r.Parser()->parseFirst(*r.Source(), *r.ScanToken());
        } else {
            more = r.Parser()->parseNext(*r.ScanToken());
        }
    } catch (const xc::XMLException& e) {
        RaiseXmlCodeError(kXmlErrSaxException, XmlToMacRoman(XmlChars(e.getMessage())));
        more = false;
    } catch (const XmlTooDeep&) {
        // A damaged document: the parse ends, the events before it stay to be read.
        RaiseXmlCodeError(kXmlErrSaxFatal, XmlTooDeepMessage());
        more = false;
    } catch (...) {
        RaiseXmlCodeError(kXmlErrSaxException);
        more = false;
    }
    // A normal end and the failures caught above arrive here alike with more false.
    if (!more)
        r.Ended() = true;
    return more;
}

void SaxNextEventBody(CommandCall& call)
{
    // Set before anything can fail, so a call without XML support or without a reader answers -1.
    SetNumericResult(*call.result, -1);
    Guarded([&] {
        XML7QSaxReader* r = Reader(call);
        if (r == nullptr)
            return;
        SaxEventQueue& events = r->Events();
        // Only the first events are ever marked as told.
        while (!events.empty() && events.front().consumed)
            events.pop_front();
        for (;;) {
            if (!events.empty()) {
                // The event is marked and left in the queue, so that a get command can still fetch
                // its values. If none does, the next call removes it above.
                events.front().consumed = true;
                SetNumericResult(*call.result, events.front().kind);
                return;
            }
            // A step may succeed without adding an event, in which case the loop parses on.
            if (!ReadNextEvents(*r)) {
                // The events of a step that ended the parse are still there to tell.
                if (!events.empty())
                    continue;
                // The answer once the parse has ended and the queue is empty; later calls give it
                // again.
                SetNumericResult(*call.result, 9);
                return;
            }
        }
    });
}

bool IsArrayParam(CommandCall& call, int16_t n)
{
    // Unlike IsTextArray this does not test for presence, so callers check that first.
    const uint8_t kind = GetOutParamKind(call, n);
    return kind == kLvTextArray || kind == kLvStringArray;
}

void ReadEvent(CommandCall& call, int32_t asked)
{
    Guarded([&] {
        XML7QSaxReader* r = Reader(call);
        if (r == nullptr)
            return;
        SaxEventQueue& events = r->Events();
        // Events of other kinds in front are discarded on the way: with 6 then 4 in the queue,
        // asking for 4 drops the 6. Kind 5, the end of an element, counts as 4, so the element
        // command reads both starts and ends.
        while (!events.empty() && (events.front().kind == 5 ? 4 : events.front().kind) != asked)
            events.pop_front();
        // Nothing is parsed here. An event must already have been queued by the next-event
        // command, and a missing one is an error.
        if (events.empty()) {
            RaiseXmlCodeError(kXmlErrNoSaxEvent);
            return;
        }
        // The values are stored from the queue's pool, then the event goes (also when a
        // store throws).
        struct PopFront {
            SaxEventQueue& queue;
            ~PopFront() { queue.pop_front(); }
        } pop { events };
        const SAX7QNode& node = events.front();
        if (Present(call, 2))
            StoreTextInParam(events.Value(node, 0), call, 2);
        // These kinds carry up to three texts, for parameters 2 to 4. For kind 1 the third becomes
        // a Boolean, true for exactly "yes".
        if (node.kind == 1 || node.kind == 3 || node.kind == 5) {
            if (call.count > 2 && Present(call, 3))
                StoreTextInParam(events.Value(node, 1), call, 3);
            if (call.count >= 4 && Present(call, 4)) {
                if (node.kind == 1)
                    SetBooleanOutParam(call, 4, events.Value(node, 2) == u"yes");
                else if (node.kind == 5 && IsArrayParam(call, 4) && call.count >= 5)
                    StoreAttributeArrays(4, {}, {}, call); // an end has no attributes
                else
                    StoreTextInParam(events.Value(node, 2), call, 4);
            }
        } else if (node.kind == 4) {
            if (call.count > 2 && Present(call, 3))
                StoreTextInParam(events.Value(node, 1), call, 3);
            if (call.count > 3 && Present(call, 4)) {
                // The arrays need complete lists, so names and values are copied out of the
                // queue's pool first, index j pairing a name with its value.
                std::vector<std::u16string> names, values;
                names.reserve(node.attributeCount);
                values.reserve(node.attributeCount);
                for (uint32_t j = 0; j < node.attributeCount; ++j) {
                    names.emplace_back(events.AttributeName(node, j));
                    values.emplace_back(events.AttributeValue(node, j));
                }
                StoreAttributeArrays(4, names, values, call);
            }
        }
        // A store can raise a language error without throwing, so reaching this point is not
        // enough to report success.
        if (!CommandErrorPending())
            SetOK(true);
    });
}

// The number is the event kind as the next-event command reports it; 4 also covers ends of
// elements, as ReadEvent treats 5 as 4.
void SaxGetDeclarationBody(CommandCall& call) { ReadEvent(call, 1); }
void SaxGetCommentBody(CommandCall& call) { ReadEvent(call, 2); }
void SaxGetProcessingInstructionBody(CommandCall& call) { ReadEvent(call, 3); }
void SaxGetElementBody(CommandCall& call) { ReadEvent(call, 4); }
void SaxGetCharactersBody(CommandCall& call) { ReadEvent(call, 6); }
void SaxGetCDataBody(CommandCall& call) { ReadEvent(call, 7); }
void SaxGetKind8Body(CommandCall& call) { ReadEvent(call, 8); }

struct Row {
    int16_t number;
    CommandBody body;
};

// Read by both registering and unregistering, so the two stay in step.
const Row kBodies[] = {
    { kCmdSaxAddDoctype, SaxAddDoctypeBody },
    { kCmdSaxAddComment, SaxAddCommentBody },
    { kCmdSaxOpenElement, SaxOpenElementBody },
    { kCmdSaxCloseElement, SaxCloseElementBody },
    { kCmdSaxAddValue, SaxAddValueBody },
    { kCmdSaxAddCData, SaxAddCDataBody },
    { kCmdSaxAddProcessingInstruction, SaxAddProcessingInstructionBody },
    { kCmdSaxSetDeclaration, SaxSetDeclarationBody },
    { kCmdSaxNextEvent, SaxNextEventBody },
    { kCmdSaxGetDeclaration, SaxGetDeclarationBody },
    { kCmdSaxGetComment, SaxGetCommentBody },
    { kCmdSaxGetProcessingInstruction, SaxGetProcessingInstructionBody },
    { kCmdSaxGetElement, SaxGetElementBody },
    { kCmdSaxGetCharacters, SaxGetCharactersBody },
    { kCmdSaxGetCData, SaxGetCDataBody },
    { kCmdSaxGetKind8, SaxGetKind8Body },
    { kCmdSaxOpenElementArrays, SaxOpenElementArraysBody },
};

bool TakeCloseIsOurs()
{
    // target gives null when the service is empty or holds a callable of another type, so the
    // pointer is read just when a plain function of this signature is installed.
    auto* take = TheDocumentCloseServices().TakeClose.target<bool (*)(int16_t)>();
    return take != nullptr && *take == TakeDocumentClose;
}

} // namespace

// Finishes and drops the writer of a document, then its reader. The answer is true just when a
// reader was found; a document that had a writer alone gives false.
bool TakeDocumentClose(int16_t refNum)
{
    XMLMgr* manager = TheXmlManager();
    // Without a manager there can be no writer or reader to finish.
    if (manager == nullptr)
        return false;
    int16_t none = 0;
    if (XML7QSaxWriter* w = manager->FindSaxWriter(refNum, none)) {
        try {
            // Ends the elements from the innermost outward. As CloseElement pops its name first,
            // the list shrinks on each pass and the loop ends.
            while (!w->OpenElements().empty())
                CloseElement(*w);
        } catch (...) {
            SetOK(false);
        }
        // Outside the try block, so the writer is removed even when writing the end tags failed.
        manager->RemoveSaxWriter(refNum);
    }
    if (manager->FindSaxReader(refNum) != nullptr) {
        manager->CloseSaxReader(refNum);
        return true;
    }
    return false;
}

void RegisterSaxCommands()
{
    for (const Row& row : kBodies)
        RegisterCommandBody(row.number, row.body);
    // Installed with the commands, so that closing a document reaches its writer or reader.
    TheDocumentCloseServices().TakeClose = TakeDocumentClose;
}

void UnregisterSaxCommands()
{
    for (const Row& row : kBodies)
        if (RegisteredCommandBody(row.number) == row.body)
            RegisterCommandBody(row.number, nullptr);
    // Cleared just while the close service is still the one set above; one installed by other code
    // stays.
    if (TakeCloseIsOurs())
        TheDocumentCloseServices() = DocumentCloseServices {};
}
