/*
 * Offers completions for typed code, diagnoses a parsed line and runs the one tip window.
 * Completion works in Mac text and converts at its borders to and from UTF-16; it matches names
 * against the typed text with a wildcard at its end. The tip window has a single shared state:
 * engine requests and the tool bar lead to a tip, and the event filter times, hides and redraws
 * it. InstallCommandTips puts a handler and a filter in front of the previous ones, and
 * ReleaseCommandTips takes them out and closes the syntax file.
 */
#include "language/code/CommandTips.h"

#include "app/EngineDispatch.h"
#include "app/Scheduler.h"
#include "app/ToolboxStart.h"
#include "engine/records/CurrentRecord.h"
#include "framework/core/VEngine.h"
#include "framework/text/TextCompare.h"
#include "framework/windows/VCursor.h"
#include "language/code/CodePairs.h"
#include "language/code/CodeWords.h"
#include "language/code/MethodParser.h"
#include "language/code/StructureHelpers.h"
#include "language/code/TokensToText.h"
#include "engine/records/RecordImage.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/Variables.h"
#include "language/services/CodeHelpServices.h"
#include "language/services/InterpreterServices.h"
#include "language/services/MethodCodeServices.h"
#include "support/services/FormServices.h"
#include "toolbox/Events.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// --- Text helpers ------------------------------------------------------------------------

std::string MacOf(const std::u16string& text) { return MacTextOf(text); }
std::u16string WideOf(const std::string& mac) { return WideTextOf(mac); }

std::string Str(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); }


std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    return s.substr(a, b - a);
}

// An empty name never matches, so a bare wildcard does not bring up nameless entries.
bool Matches(const std::string& name, const std::string& pattern)
{
    return !name.empty() &&
           CompareTextIntl(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()),
                           reinterpret_cast<const uint8_t*>(pattern.data()), int32_t(pattern.size()),
                           kCompareMatch) == 0;
}

std::string Wildcard() { return std::string(1, char(WildcardCharacter())); }

// The typed text prepared for matching: the wildcard at its end, a "]" after an open
// "[", blanks trimmed.
std::string Prepare(std::string text)
{
    const std::string w = Wildcard();
    // The wildcard goes on before the bracket, so with '@' as the wildcard "[Cust" becomes
    // "[Cust@]" and the wildcard belongs to the table name.
    if (text.empty() || text.back() != w[0])
        text += w;
    if (text.find('[') != std::string::npos && text.find(']') == std::string::npos)
        text += "]";
    // The text now ends in the wildcard or a "]", so only leading blanks can go.
    return Trim(text);
}

// Text that begins with a backquote or a double quote gets no completion.
bool StartsRefused(const std::string& text) { return !text.empty() && (text[0] == '`' || text[0] == '"'); }

std::string TableName(int16_t table)
{
    uint8_t name[256];
    gInterpreterServices.TableName(table, name);
    return Str(name);
}

Handle TableFields(int16_t table)
{
    const TableEntry* entry = TableEntryOf(table);
    return entry ? entry->fieldArray : nullptr;
}

// The 44-byte method records: the name at 0, the code's resource at 32, a flags byte
// at 36 (16: hidden from completion).
constexpr int32_t kMethodRecordSize = 44;
constexpr int32_t kMethodResourceAt = 32;
constexpr int32_t kMethodFlagsAt = 36;
constexpr uint8_t kMethodHiddenFromCompletion = 0x10;
constexpr int32_t kRoutineRecordSize = 76;

// A copy of what completion needs from a record, so that the handle's data is not touched after
// the walk.
struct MethodName {
    std::string name;
    int16_t resource = 0;
    uint8_t flags = 0;
};

std::vector<MethodName> ProjectMethods()
{
    std::vector<MethodName> out;
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    if (records == nullptr || *records == nullptr || count <= 0)
        return out;
    // The count is cut to the whole records the handle holds: 100 bytes hold two of 44.
    count = std::min(count, TbHandleGetSize(records) / kMethodRecordSize);
    for (int32_t i = 0; i < count; ++i) {
        // The handle is dereferenced anew on each pass, because its block may move when memory is
        // allocated.
        const uint8_t* r = reinterpret_cast<const uint8_t*>(*records) + i * kMethodRecordSize;
        MethodName m;
        // At most 31 characters after the length byte, so the name ends just before the resource
        // number at 32.
        m.name.assign(reinterpret_cast<const char*>(r + 1), std::min<uint8_t>(r[0], 31));
        std::memcpy(&m.resource, r + kMethodResourceAt, 2);
        m.flags = r[kMethodFlagsAt];
        out.push_back(m);
    }
    return out;
}

// Both services must say yes. The completion list leaves out a method that fails here, and
// AutoCompleteText refuses its name.
bool MethodCodeAvailable(const MethodName& m)
{
    return gInterpreterServices.MethodHasCode(m.resource) && gMethodCodeServices.CodeAvailable(m.resource);
}

// --- The tip window's state ---------------------------------------------------------------

struct TipState {
    // Null when no tip is up; the other functions test this to learn whether one is shown.
    TbWindow* window = nullptr;
    uint8_t text[256] = {};
    // In global coordinates; a tip goes away when the mouse leaves this rectangle.
    TbRect anchor {0, 0, 0, 0};
    uint32_t shownTick = 0;
    // A place far from the screen's points, so the next null event counts as a move and starts the
    // rest time anew.
    TbPoint lastMouse {-1000, -1000};
    uint32_t restSince = 0;
    // Ticks the mouse must rest before a tool bar tip; 0 once a tip has been up, until a click or
    // a key.
    uint32_t restDelay = kTipRestTicks;
    // `on` and `heldOff` are separate switches: either one can keep ShowCommandTip from opening a
    // window, and setting one does not change the other.
    bool on = true;
    bool heldOff = false;
    bool suppressed = false; // until the mouse moves
};

TipState& Tip()
{
    static TipState state;
    return state;
}

constexpr RGBColor kTipBackground {64512, 64512, 40960};
constexpr int16_t kTipFontSize = 10;

void SetTipFont()
{
    TbTextSetFont(kTbFontApplication);
    TbTextSetSize(kTipFontSize);
    TbTextSetStyle(0);
}

void DrawTip()
{
    TipState& t = Tip();
    if (t.window == nullptr)
        return;
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&t.window->port);
    // Drawing between begin and end is clipped to the part of the window that needs an update,
    // which is why ShowCommandTip invalidates the window before it draws.
    TbWindowUpdateBegin(t.window);
    TbBackColorSet(kTipBackground);
    TbPenReset();
    // The window's bounds are global; drawing needs the same size counted from 0, 0.
    const TbRect whole {0, 0, int16_t(t.window->bounds.bottom - t.window->bounds.top),
                        int16_t(t.window->bounds.right - t.window->bounds.left)};
    TbRectErase(whole);
    SetTipFont();
    TbRect box = whole;
    TbRectInset(&box, kTipMargin, kTipMargin);
    TheFormServices().DrawTextBox(reinterpret_cast<const char*>(t.text + 1), t.text[0], box, 0);
    TbWindowUpdateEnd(t.window);
    TbPortSetCurrent(saved);
    TbWindowsMarkScreenChanged();
}

// --- The engine's selector -305 ---------------------------------------------------------------

EngineRequestHandler gPreviousHandler;
bool gInstalled = false;
bool (*gPreviousFilter)(TbEventRecord&) = nullptr;
int16_t gSyntaxFile = -1;
bool gSyntaxFileTried = false;

// A plug-in's call (the positive selector): the text at 310, or at 10 when 304 holds
// 'TIPS'; with 'WHER' at 276 the tip goes to the point (h at 280, v at 284, in the
// current port). It stays while the mouse is in the current port; a tip shown already
// gives way to it.
int32_t ServePluginShowTip(PluginParamBlock& block)
{
    block.SetInt16(kPbError, 0);
    const uint8_t* text = block.bytes + (uint32_t(block.GetInt32(kPbLong)) == kTipTextMarker ? kPbText : kPbText2);
    // Must come before ShowCommandTip, which does nothing while a tip is up. For an empty text,
    // hiding is all that happens.
    HideCommandTip(false);
    if (text[0] == 0)
        return 0;
    TbPort* port = TbPortCurrent();
    const TbRect anchor = port ? port->portRect : TbRect {0, 0, 0, 0};
    if (uint32_t(block.GetInt32(kPbArg2)) == kTipPointMarker) {
        TbPoint at {int16_t(block.GetInt32(kPbArg4)), int16_t(block.GetInt32(kPbArg3))};
        TbPortLocalToGlobal(&at);
        ShowCommandTip(text, anchor, &at);
    } else {
        ShowCommandTip(text, anchor, nullptr);
    }
    return 0;
}

// The anchor comes as left, top, right, bottom in kPbArg1 .. kPbArg4, the point as h in kPbTable
// and v in kPbField, all local to the current port. Unlike ServePluginShowTip, a request with text
// leaves a tip that is already up as it is; an empty text hides it.
int32_t ServeShowTip(PluginParamBlock& block)
{
    block.SetInt16(kPbError, 0);
    const uint8_t* text = block.bytes + kPbText;
    if (text[0] == 0) {
        HideCommandTip(false);
        return 0;
    }
    const TbRect anchor {int16_t(block.GetInt32(kPbArg2)), int16_t(block.GetInt32(kPbArg1)),
                         int16_t(block.GetInt32(kPbArg4)), int16_t(block.GetInt32(kPbArg3))};
    if (uint32_t(block.GetInt32(kPbLong)) == kTipPointMarker) {
        TbPoint at {block.GetInt16(kPbField), block.GetInt16(kPbTable)};
        TbPortLocalToGlobal(&at);
        ShowCommandTip(text, anchor, &at);
    } else {
        ShowCommandTip(text, anchor, nullptr);
    }
    return 0;
}

// True means that the event is used up. The previous filter goes first and may use it up; after
// that only an event that TipWindowEventFilter turns into a null event counts, as it does with the
// tip window's own update. An event that arrives as null gives false here.
bool FilterForScheduler(TbEventRecord& event)
{
    if (gPreviousFilter && gPreviousFilter(event))
        return true;
    if (event.what >= 40)
        return false;
    const uint16_t before = event.what;
    TipWindowEventFilter(event);
    return before != kEventNull && event.what == kEventNull;
}

int16_t SyntaxFile()
{
    if (!gSyntaxFileTried) {
        // Set before the attempt, so a file that cannot be opened is not tried again at each call;
        // ReleaseCommandTips clears the flag.
        gSyntaxFileTried = true;
        const int16_t saved = TbResFileGetCurrent();
        gSyntaxFile = TbResFileOpenByName(ProgramShareFolder() + "/" + kCommandSyntaxFileName, kTbResPermRead);
        // Opening a resource file makes it the current one, so the caller's file is put back.
        if (saved >= 0)
            TbResFileSetCurrent(saved);
    }
    return gSyntaxFile;
}

// --- Completion groups ------------------------------------------------------------------------

void AddGroup(CTipInfoArray& list, std::vector<std::string> names, int16_t kind)
{
    if (names.empty())
        return;
    // A separator stands only between two groups: not at the top of the list, not twice in a row
    // and not for an empty group. It carries the kind of the group that follows.
    if (list.Count() > 0 && !list.EndsWithSeparator()) {
        auto* separator = new CTipInfo;
        separator->separator = true;
        separator->kind = kind;
        list.AddTip(separator);
    }
    const int32_t first = list.Count();
    for (const std::string& n : names) {
        auto* tip = new CTipInfo;
        tip->text = WideOf(n);
        tip->kind = kind;
        list.AddTip(tip);
    }
    // Sorts only the tips just added, so the groups keep their order in the list.
    list.SortFrom(first);
}

} // namespace

std::string MacTextOf(const std::u16string& text)
{
    std::string out;
    // One byte for each UTF-16 unit, so a text has the same length in both forms.
    for (char16_t c : text)
        out += char(MacCharacterOf(c));
    return out;
}

std::u16string WideTextOf(const std::string& mac)
{
    std::u16string out;
    for (unsigned char c : mac)
        out += UnicodeOfMac(c);
    return out;
}

// --- CTipInfoArray -----------------------------------------------------------------------------

CTipInfoArray::CTipInfoArray() : VArray(int16_t(sizeof(CTipInfo*)), 16, 0) {}

// The array holds bare pointers and owns the tips, so they are deleted here before the base class
// gives up its storage.
CTipInfoArray::~CTipInfoArray()
{
    for (int32_t i = 0; i < Count(); ++i)
        delete TipAt(i);
}

// Refuses the general way in; tips are added through AddTip, which settles who owns them.
int32_t CTipInfoArray::AddElement(const void*) { return -1; }

int32_t CTipInfoArray::CompareElements(const void* a, const void* b) const
{
    const CTipInfo* x = *static_cast<CTipInfo* const*>(a);
    const CTipInfo* y = *static_cast<CTipInfo* const*>(b);
    const std::string ma = MacOf(x->text), mb = MacOf(y->text);
    const int16_t order = CompareTextIntl(reinterpret_cast<const uint8_t*>(ma.data()), int32_t(ma.size()),
                                          reinterpret_cast<const uint8_t*>(mb.data()), int32_t(mb.size()),
                                          kCompareOrder);
    // CompareTextIntl answers 1 for greater and 2 for less; callers here expect a sign.
    return order == 1 ? 1 : order == 2 ? -1 : 0;
}

// Takes over the tip even on failure: if the append fails, the tip is deleted and the negative
// index returned, so the caller must not touch the pointer after that.
int32_t CTipInfoArray::AddTip(CTipInfo* tip)
{
    const int32_t index = Append(&tip);
    if (index < 0)
        delete tip;
    return index;
}

CTipInfo* CTipInfoArray::TipAt(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    CTipInfo* tip = nullptr;
    GetAt(index, &tip);
    return tip;
}

void CTipInfoArray::SortFrom(int32_t first)
{
    // A stable insertion sort of the tail: groups are short.
    for (int32_t i = first + 1; i < Count(); ++i) {
        for (int32_t j = i; j > first; --j) {
            CTipInfo* a = TipAt(j - 1);
            CTipInfo* b = TipAt(j);
            // Stopping at equal names too leaves them in the order in which they were added.
            if (CompareElements(&a, &b) <= 0)
                break;
            Swap(ElementAddress(j - 1), ElementAddress(j));
        }
    }
}

// --- Completion ----------------------------------------------------------------------------------

std::unique_ptr<CTipInfoArray> CompletionListFor(const std::u16string& typed, int16_t defaultTable)
{
    const std::string raw = MacOf(typed);
    if (raw.empty())
        return nullptr;
    const std::string text = Prepare(raw);
    // The wildcard is already in the text, so a single letter makes two characters and passes,
    // while blanks alone shrink to the bare wildcard and give null.
    if (text.size() < 2 || StartsRefused(text))
        return nullptr;
    auto list = std::make_unique<CTipInfoArray>();
    const std::string w = Wildcard();
    // Takes off a wildcard at the end so that `prefix + w` holds it once there: "ab" is "ab@" in
    // `text`, "ab" here and "ab@" again in the match.
    const std::string prefix = text.back() == w[0] ? text.substr(0, text.size() - 1) : text;

    // 1. Macros whose names begin with the text, in macro order.
    const int32_t macros = gCodeHelpServices.MacroCount();
    for (int32_t i = 0; i < macros; ++i) {
        CodeMacro m;
        if (!gCodeHelpServices.Macro(i, m) || m.disabled || !Matches(m.name, prefix + w))
            continue;
        // Added directly, since AddGroup would sort the macros and they are to stay in macro
        // order.
        auto* tip = new CTipInfo;
        tip->text = WideOf(m.name);
        tip->value = i;
        tip->kind = kMacroTipKind;
        list->AddTip(tip);
    }

    // 2. Tables and fields.
    const int16_t tables = int16_t(std::min<size_t>(TableEntries().size(), 32767));
    if (text[0] == '[') {
        // Prepare has seen to the "]", so `close` is always found. "[Cust" gives the table pattern
        // "Cust@" and no field pattern; "[Customers]Na" gives "Customers" and "Na@"; "[Customers]"
        // gives the field pattern "@", which lists the table's fields.
        const size_t close = text.find(']');
        const std::string tablePattern = text.substr(1, close - 1);
        const std::string fieldPattern = close + 1 < text.size() ? text.substr(close + 1) : std::string();
        std::vector<std::string> names;
        int16_t lastTable = 0;
        for (int16_t t = 1; t <= tables; ++t) {
            const std::string name = TableName(t);
            if (Matches(name, tablePattern)) {
                names.push_back("[" + name + "]");
                // When several tables match, the fields offered are those of the last one, just as
                // FindTableByName keeps the last match.
                lastTable = t;
            }
        }
        AddGroup(*list, names, kStyleTable);
        if (!fieldPattern.empty() && lastTable != 0) {
            std::vector<std::string> fields;
            const std::string tableName = TableName(lastTable);
            for (int16_t f = 1; f <= FieldArrayCount(TableFields(lastTable)); ++f)
                if (const std::string n = FieldName(lastTable, f); Matches(n, fieldPattern))
                    fields.push_back("[" + tableName + "]" + n);
            AddGroup(*list, fields, kStyleField);
        }
    } else if (defaultTable > 0) {
        // Text without a bracket can only mean fields of the default table, which are offered by
        // their bare names.
        std::vector<std::string> fields;
        for (int16_t f = 1; f <= FieldArrayCount(TableFields(defaultTable)); ++f)
            if (const std::string n = FieldName(defaultTable, f); Matches(n, text))
                fields.push_back(n);
        AddGroup(*list, fields, kStyleField);
    }

    // 3. Commands, methods, routines, keywords and constants.
    if (text.size() < 256) {
        std::vector<std::string> names;
        for (int16_t c = 1; c <= 922; ++c) {
            uint8_t name[256];
            CommandName(c, name);
            const std::string n = Str(name);
            // A leading '@' marks a command that cannot be typed; FindCommandByName passes over
            // such names as well when it walks the list.
            if (!n.empty() && n[0] != '@' && Matches(n, text))
                names.push_back(n);
        }
        AddGroup(*list, names, kStyleCommand);
        names.clear();
        for (const MethodName& m : ProjectMethods())
            if (!(m.flags & kMethodHiddenFromCompletion) && MethodCodeAvailable(m) && Matches(m.name, text))
                names.push_back(m.name);
        AddGroup(*list, names, kStyleMethod);
        names.clear();
        int32_t count = 0;
        if (Handle routines = gInterpreterServices.ExternalRoutines(&count); routines && *routines) {
            // As with the method records, the count is held to the whole records in the handle.
            count = std::min(count, TbHandleGetSize(routines) / kRoutineRecordSize);
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* r = reinterpret_cast<const uint8_t*>(*routines) + i * kRoutineRecordSize;
                const std::string n(reinterpret_cast<const char*>(r + 1), std::min<uint8_t>(r[0], 31));
                if (Matches(n, text))
                    names.push_back(n);
            }
        }
        AddGroup(*list, names, kStyleExternal);
        names.clear();
        for (int16_t item = 1; item <= 12; ++item) {
            uint8_t name[256];
            KeywordText(KeywordKind(item), name);
            if (Matches(Str(name), text))
                names.push_back(Str(name));
        }
        AddGroup(*list, names, kStyleKeyword);
        names.clear();
        if (V7QVariables* constants = NamedConstantsTable()) {
            for (int32_t i = 1; i <= constants->Count(); ++i) {
                uint8_t name[256];
                EntryName(constants->EntryAt(i), name);
                const std::string n = Str(name).substr(0, 31);
                if (Matches(n, text))
                    names.push_back(n);
            }
        }
        AddGroup(*list, names, kStyleConstant);
    }
    return list;
}

// Tries the macros first: the first enabled one in macro order whose name begins with the typed
// text gives its first line and its index. Otherwise the text must parse as a single token, and
// that token's full name or its syntax line is the completion. On false, `completion` is empty and
// `*macroIndex` is -1.
bool AutoCompleteText(const std::u16string& typed, int16_t defaultTable, std::u16string& completion,
                      int32_t* macroIndex)
{
    completion.clear();
    *macroIndex = -1;
    const std::string raw = MacOf(typed);
    const std::string w = Wildcard();
    // A macro needs at least two typed characters. They are matched as typed, with no blanks
    // trimmed.
    if (raw.size() > 1) {
        const int32_t macros = gCodeHelpServices.MacroCount();
        for (int32_t i = 0; i < macros; ++i) {
            CodeMacro m;
            if (!gCodeHelpServices.Macro(i, m) || m.disabled || !Matches(m.name, raw + w))
                continue;
            const size_t cr = m.text.find_first_of("\r\n");
            completion = WideOf(cr == std::string::npos ? m.text : m.text.substr(0, cr));
            *macroIndex = i;
            return true;
        }
    }
    const std::string text = Prepare(raw);
    // Counted without the blanks and the added wildcard, so one letter is not enough here,
    // although it is for CompletionListFor.
    if (Trim(raw).size() < 2 || StartsRefused(text))
        return false;
    CParser parser(false);
    parser.ParseLine(TableFields(defaultTable), WideOf(text), nullptr);
    // Only a text that is one token can be completed as one name.
    if (parser.TokenCount() != 1)
        return false;
    std::u16string regenerated;
    parser.TokensToText(regenerated, nullptr, true);
    // The token is written back as text, which spells out the name the parser settled on; the
    // markers have to go before it can be compared with plain names.
    const std::string candidate = Trim(MacOf(WithoutMarkers(regenerated)));
    for (const MethodName& m : ProjectMethods())
        if (m.name == candidate && !MethodCodeAvailable(m))
            return false;
    // A wildcard still in the text means that no name was found for it. The name must also be
    // longer than what was typed: "ALE" can grow to "ALERT", while a typed "ALERT" stops here.
    if (candidate.find(w) != std::string::npos || raw.size() >= candidate.size())
        return false;
    const CToken* token = parser.TokenAt(0);
    if (token->Kind() == kTokCommand) {
        int16_t command = 0;
        // The command's number lies two bytes into the token's record.
        std::memcpy(&command, token->record + 2, 2);
        uint8_t syntax[256];
        GetCommandSyntax(command, syntax);
        // A command that has a syntax line is completed with that line; without one, its bare name
        // serves.
        if (syntax[0] != 0) {
            completion = WideOf(Str(syntax));
            return true;
        }
    }
    completion = WideOf(candidate);
    return true;
}

// --- Diagnosis ------------------------------------------------------------------------------

bool DiagnoseLine(const CParser& parser, std::u16string& message, int32_t caret, bool* syntaxUsed, bool preferSyntax)
{
    message.clear();
    if (syntaxUsed)
        *syntaxUsed = false;
    // A stack of the commands still open at the current token, innermost on top, each with its own
    // count of parentheses. In "A(B(x);y" A reaches depth 1, B is pushed, opened and popped at its
    // ")", and the ";" finds A at depth 1 and leaves it, so y belongs to A.
    CCurrentCommand* top = nullptr;
    auto pop = [&top] {
        CCurrentCommand* below = top->below;
        delete top;
        top = below;
    };
    CodePairs pairs;
    bool unresolved = false, notFirst = false, alone = false;
    int32_t counted = 0; // tokens other than comments
    uint8_t syntax[256] = {0};
    for (int32_t i = 0; i < parser.TokenCount(); ++i) {
        const CToken* token = parser.TokenAt(i);
        const uint8_t kind = token->Kind();
        switch (kind) {
        case kTokCommand: {
            auto* c = new CCurrentCommand;
            c->below = top;
            c->offset = token->start;
            std::memcpy(&c->command, token->record + 2, 2);
            top = c;
            break;
        }
        case kTokOpenParen:
            if (top)
                ++top->depth;
            break;
        case kTokCloseParen:
            if (top && --top->depth <= 0)
                pop();
            break;
        case kTokSeparator:
            // A command at depth 0 has no open parenthesis of its own, so the separator ends it;
            // at a greater depth the separator only parts its arguments.
            if (top && top->depth == 0)
                pop();
            break;
        case kTokAssign:
            // Commands to the left of an assignment are finished, so the right side starts with an
            // empty stack.
            while (top)
                pop();
            break;
        case kTokTextLine: unresolved = true; break;
        default: break;
        }
        pairs.Note(kind);
        const bool keyword = (kind >= kTokWhile && kind <= kTokEndCase) || (kind >= kTokFor && kind <= kTokUntil);
        if (keyword) {
            // `counted` does not yet include this token, so a keyword that opens the line finds 0
            // here. Comments are left out of the count and do not disturb this.
            if (counted > 0)
                notFirst = true;
            if (kind == kTokEndWhile || kind == kTokElse || kind == kTokEndIf || kind == kTokCase ||
                kind == kTokEndCase || kind == kTokEndFor || kind == kTokRepeat)
                alone = true;
        }
        if (kind != kTokComment)
            ++counted;
        if (caret > 0 && token->end >= caret && top != nullptr)
            GetCommandSyntax(top->command, syntax);
    }
    // Frees the entries of commands whose parentheses were not closed by the end of the line.
    while (top)
        pop();
    // A line gets one message at most, chosen in this order: unresolved text, a keyword that has
    // to stand alone, a keyword that is not first, then the pairs. Unresolved text therefore hides
    // whatever else is wrong.
    int16_t item = 0;
    if (unresolved)
        item = 8;
    else if (alone && counted > 2)
        item = 11;
    else if (notFirst)
        item = 12;
    else
        item = pairs.Problem();
    if (item != 0) {
        uint8_t text[256];
        TbStringListGetItem(text, kCodeMessages, item);
        message = WideOf(Str(text));
    }
    // The syntax line takes the place of the diagnosis. If no command was found at the caret, the
    // message is empty and the result false, while `*syntaxUsed` is still set.
    if (preferSyntax) {
        message = WideOf(Str(syntax));
        if (syntaxUsed)
            *syntaxUsed = true;
    }
    return !message.empty();
}

// Gives the first line of the command's text, cut to the 255 characters a Pascal string can hold.
// `out` is empty when the file or the resource cannot be had.
void GetCommandSyntax(int16_t command, StringPtr out)
{
    out[0] = 0;
    const int16_t file = SyntaxFile();
    if (file < 0)
        return;
    const int16_t saved = TbResFileGetCurrent();
    // The lookup searches the current file alone, so the syntax file is made current for it and
    // the caller's file is put back at the end.
    TbResFileSetCurrent(file);
    Handle h = TbResourceGetFromCurrentFile(kCommandSyntaxTextType, command);
    if (h != nullptr && *h != nullptr) {
        const char* data = *h;
        const int32_t size = TbHandleGetSize(h);
        int32_t n = 0;
        while (n < size && n < 255 && data[n] != '\r' && data[n] != '\n')
            ++n;
        out[0] = uint8_t(n);
        std::memcpy(out + 1, data, size_t(n));
    }
    if (saved >= 0)
        TbResFileSetCurrent(saved);
}

// --- The tip window ----------------------------------------------------------------------------

void ShowCommandTip(ConstStringPtr text, const TbRect& anchor, const TbPoint* position)
{
    TipState& t = Tip();
    // A tip that is up is not replaced: a caller who wants a new text must hide the old tip first.
    if (!t.on || t.window != nullptr || t.heldOff || text == nullptr)
        return;
    TbPort* caller = TbPortCurrent();
    std::memcpy(t.text, text, size_t(text[0]) + 1);
    // The anchor comes in the local coordinates of the caller's port, while `position` is already
    // global. The conversion has to happen while that port is still current, before the measuring
    // port is opened.
    TbPoint a {anchor.top, anchor.left}, b {anchor.bottom, anchor.right};
    TbPortLocalToGlobal(&a);
    TbPortLocalToGlobal(&b);
    t.anchor = TbRect {a.v, a.h, b.v, b.h};
    TbPoint at {};
    if (position != nullptr) {
        at = *position;
    } else {
        TbMouseGetGlobal(&at);
        at.h = int16_t(at.h + kTipMouseOffset);
        at.v = int16_t(at.v + kTipMouseOffset);
    }
    // The text's size wrapped at the tip's width, in the tip's font.
    TbPort measure;
    int16_t width = 0, height = 0;
    // A small port of its own takes the tip's font for measuring, so the caller's port keeps its
    // font settings. If it cannot be opened, the size stays 0 and the tip is only as large as its
    // margins.
    if (TbPortOpenSized(&measure, 1, 1) == noErr) {
        SetTipFont();
        TheFormServices().MeasureTextBox(reinterpret_cast<const char*>(t.text + 1), t.text[0], kTipWrapWidth, &width,
                                         &height);
        TbPortClose(&measure);
    }
    TbPortSetCurrent(caller);
    width = int16_t(width + 2 * kTipMargin);
    height = int16_t(height + 2 * kTipMargin);
    // Inside the screen: not past its right or bottom edge nor left of it, and on the
    // main screen not within 20 pixels of its top.
    const TbRect screen = TbDesktopRect();
    int32_t left = at.h, top = at.v;
    // Left and top are corrected last, so a tip too large for the screen still shows its
    // beginning. On a screen 800 wide with its left edge at 0, a tip 200 wide asked for at 700
    // moves to 600.
    left = std::min<int32_t>(left, screen.right - width);
    top = std::min<int32_t>(top, screen.bottom - height);
    left = std::max<int32_t>(left, screen.left);
    top = std::max<int32_t>(top, screen.top + kTipMainScreenTop);
    const TbRect bounds {int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
    uint8_t title[] = {4, 'T', 'i', 'p', 's'};
    t.window = TbWindowNew(bounds, title, false, false, false, 0, true);
    // Put back before the null test, so the caller finds its own port current even when no window
    // could be made.
    TbPortSetCurrent(caller);
    if (t.window == nullptr)
        return;
    t.window->kind = kTipWindowKind;
    t.window->definition = 2; // a plain box: no title bar
    TbWindowShow(t.window);
    TbWindowSelect(t.window);
    t.shownTick = TbTicksGet();
    TbWindowInvalidateRect(t.window, TbRect {0, 0, height, width});
    // Drawn at once, so the tip does not stay blank until an update event comes through.
    DrawTip();
}

void HideCommandTip(bool suppress)
{
    TipState& t = Tip();
    if (t.window != nullptr) {
        TbWindowDispose(t.window);
        t.window = nullptr;
    }
    // With `suppress`, no tool bar tip comes until the mouse moves. Without it, the rest time
    // starts again from now, and the mouse's place is forgotten so that the next null event
    // records it anew.
    if (suppress) {
        t.suppressed = true;
    } else {
        t.lastMouse = TbPoint {-1000, -1000};
        t.restSince = TbTicksGet();
    }
}

// Returns the event's code as it arrived, even when `event.what` has been changed to null;
// FilterForScheduler compares the event itself for that reason.
int16_t TipWindowEventFilter(TbEventRecord& event)
{
    TipState& t = Tip();
    const uint16_t code = event.what;
    if (code >= 40)
        return int16_t(code);
    const uint32_t now = TbTicksGet();
    switch (code) {
    case kEventNull: {
        TbPoint mouse = event.where;
        if (t.window != nullptr) {
            // Once a tip has been up, the next one needs no full rest, so moving along the tool
            // bar shows tip after tip. A click or a key brings back the full delay.
            t.restDelay = 0;
            // The difference is unsigned, so it stays right when the tick counter wraps round.
            if (now - t.shownTick >= kTipLifeTicks) {
                HideCommandTip(true);
                // Notes the mouse's place so that the next null event sees no move. Otherwise the
                // suppression just set would be lifted and the tip would come straight back.
                t.lastMouse = mouse;
            } else if (!TbPointInRect(mouse, t.anchor)) {
                HideCommandTip(false);
            }
            break;
        }
        if (gCodeHelpServices.ToolBarWindow() == nullptr)
            break;
        // A move starts the rest time again and lifts the suppression; the tip itself can come
        // only at a later null event with the mouse in the same place.
        if (mouse.h != t.lastMouse.h || mouse.v != t.lastMouse.v) {
            t.lastMouse = mouse;
            t.restSince = now;
            t.suppressed = false;
            break;
        }
        const TbRect items = gCodeHelpServices.ToolBarItemsRect();
        if (!t.suppressed && now - t.restSince > t.restDelay && mouse.h >= items.left && mouse.h < items.right &&
            gCodeHelpServices.ToolBarKind() == 2) {
            TbWindow* bar = gCodeHelpServices.ToolBarWindow();
            // From global to the tool bar window's own coordinates, with v before h as TbPoint
            // holds them.
            const TbPoint local {int16_t(mouse.v - bar->bounds.top), int16_t(mouse.h - bar->bounds.left)};
            gCodeHelpServices.ShowToolBarTip(local);
        }
        break;
    }
    case kEventMouseDown:
    case kEventKeyDown:
    case kEventAutoKey:
    case kEventOperatingSystem:
    case 39:
        if (t.window != nullptr)
            HideCommandTip(false);
        // Input restarts the waiting even when no tip is up, so none appears in the middle of
        // typing or clicking.
        t.restSince = now;
        t.restDelay = kTipRestTicks;
        break;
    case kEventUpdate:
        // Only the tip window's own update is taken. Turning it into a null event keeps it from
        // being handled again and tells FilterForScheduler that it was used up.
        if (t.window != nullptr && event.message == t.window->id) {
            DrawTip();
            event.what = kEventNull;
        }
        break;
    default: break;
    }
    return int16_t(code);
}

TbWindow* TipWindow() { return Tip().window; }
uint32_t TipShownTick() { return Tip().shownTick; }
// Points into the shared state, so the next tip overwrites the text; a caller who wants to keep it
// must copy it.
ConstStringPtr TipShownText() { return Tip().window ? Tip().text : nullptr; }
void SetTipsOn(bool on) { Tip().on = on; }
bool TipsOn() { return Tip().on; }
void SetTipsHeldOff(bool held) { Tip().heldOff = held; }

void InstallCommandTips()
{
    // A second call must not go on: it would store this code's own handler as the previous one,
    // and an unknown selector would then call itself without end.
    if (gInstalled)
        return;
    gInstalled = true;
    gPreviousHandler = SetEngineRequestHandler([](int16_t selector, PluginParamBlock& block) -> int32_t {
        if (selector == kEngineSelectorShowTip)
            return ServeShowTip(block);
        if (selector == -kEngineSelectorShowTip)
            return ServePluginShowTip(block);
        // Other selectors go on to the handler that was there before. With none, the block gets
        // kEngineNotServed and the result is -1.
        if (gPreviousHandler)
            return gPreviousHandler(selector, block);
        block.SetInt16(kPbError, kEngineNotServed);
        return -1;
    });
    SchedulerHooks& hooks = TheSchedulerHooks();
    // Guards against the filter becoming its own predecessor, which would make it call itself.
    if (hooks.filterEvent != FilterForScheduler) {
        gPreviousFilter = hooks.filterEvent;
        hooks.filterEvent = FilterForScheduler;
    }
}

void ReleaseCommandTips()
{
    // Has to come before the state is reset, or the pointer to an open window would be lost.
    HideCommandTip(false);
    Tip() = TipState {};
    if (gSyntaxFile >= 0)
        TbResFileClose(gSyntaxFile);
    gSyntaxFile = -1;
    gSyntaxFileTried = false;
    if (gInstalled) {
        gInstalled = false;
        SetEngineRequestHandler(std::move(gPreviousHandler));
        gPreviousHandler = nullptr;
        SchedulerHooks& hooks = TheSchedulerHooks();
        // The earlier filter is put back only while this one still holds the hook, so a filter set
        // later by other code is not thrown out.
        if (hooks.filterEvent == FilterForScheduler)
            hooks.filterEvent = gPreviousFilter;
        gPreviousFilter = nullptr;
    }
}
