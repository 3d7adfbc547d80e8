/*
 * Answers the dialog calls of plug-ins. A table pairs selectors with services; a service reads its
 * arguments from fixed places in one parameter block, calls the dialog layer and writes the
 * answers back into the same block. Dialogs, scope records and windows cross the block as ids, and
 * plug-in addresses and handles are resolved through the gateway, so a service resolves what it
 * was given before it acts. RegisterDialogApiServices installs the table and also fills the form
 * service hooks. Between calls the code keeps the two flags of the next window kind and the
 * windows handed to plug-ins.
 */
#include "forms/entry/DialogApi.h"

#include "app/AboutBox.h"
#include "app/ProcessWindows.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "framework/text/TextCompare.h"
#include "app/ProcessEvents.h"
#include "toolbox/Ports.h"
#include "support/dialogs/AlertDialogs.h"
#include "app/ProcessTable.h"
#include "language/runtime/DisplayTitles.h"
#include "language/runtime/LanguageProcess.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/runtime/FormRecords.h"
#include "app/ProcessLaunch.h"
#include "forms/entry/DialogArrays.h"
#include "forms/entry/DialogLists.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/EntryResize.h"
#include "forms/entry/saisierec.h"
#include "forms/lists/MenuCommands.h"
#include "forms/windows/SmallRoutines.h"
#include "framework/services/DialogFormServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginHostServices.h"
#include "plugins/gateway/PluginLoader.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Scope records cross the block as ids of their own kind, so that a data id of
// something else can never be freed as one.
constexpr uint32_t kDialogScopeIdKind = 24;

// A zero-terminated string of the block from `offset`; one that is not terminated
// ends at the block's end. Cut to `max` characters.
std::string BlockCString(const PluginParamBlock& block, int32_t offset, size_t max)
{
    // The offset must lie within the block, since the room left is reckoned from it and the scan
    // for the zero stops there. With max 31, a name of 40 characters comes back as its first 31.
    const char* p = reinterpret_cast<const char*>(block.bytes + offset);
    const size_t room = size_t(kPluginParamBlockSize - offset);
    const size_t n = strnlen(p, room);
    return std::string(p, std::min(n, max));
}

// Writes a Pascal string as a zero-terminated one. The field must have max + 1 bytes: all are
// cleared first, so the result is terminated even at full length and no older text stays behind
// it. "OK" with max 31 gives two characters and 30 zeros.
void PutCString(PluginParamBlock& block, int32_t offset, const uint8_t* pascal, size_t max)
{
    const size_t n = std::min<size_t>(pascal[0], max);
    std::memset(block.bytes + offset, 0, max + 1);
    std::memcpy(block.bytes + offset, pascal + 1, n);
}

// A Pascal length is one byte, so longer text is cut to 255 characters. The bytes of out after the
// text are left as they were.
void ToPascal(const std::string& text, uint8_t out[256])
{
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

// The block's Pascal string at `offset`, its length kept within the block.
void BlockPascal(const PluginParamBlock& block, int32_t offset, uint8_t out[256])
{
    // One byte less than what follows the offset, because the length byte itself takes the first
    // place. A length byte that claims more than this is cut, so the copy ends at the block's last
    // byte at the latest.
    const size_t room = size_t(kPluginParamBlockSize - offset - 1);
    const size_t n = std::min<size_t>(block.bytes[offset], room);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, block.bytes + offset + 1, n);
}

// Resolves the dialog id at the offset and sets the block's error when it names no dialog, so a
// caller just returns on null. The id is usually in argument 1; ServeEndDialog reads it from the
// handle field, and ServeOpenDialog takes an optional one from argument 4.
DialogHandle ContextArgument(PluginParamBlock& block, int32_t offset = kPbArg1)
{
    DialogHandle dialog = DialogOfContextId(block.Get<uint32_t>(offset));
    if (!dialog)
        block.SetInt16(kPbError, kApiErrBadHandle);
    return dialog;
}

// The dialog at 272 and the name at 310.
struct Named {
    // Must stay declared before the name: members are initialised in the order of declaration, and
    // the name's initialiser tests the dialog.
    DialogHandle dialog;
    std::string name;
    explicit Named(PluginParamBlock& block)
        : dialog(ContextArgument(block)), name(dialog ? BlockCString(block, kPbText2, 31) : std::string())
    {
    }
    // Tests the dialog alone. An empty name still counts as true and goes on to the function
    // called.
    explicit operator bool() const { return dialog != nullptr; }
    // Points into this object's string, so it is good for as long as the Named lives.
    const char* c() const { return name.c_str(); }
};

// False stands both for a variable that is not found and for one that is no array. The value may
// already be filled in the second case, so callers use it on true alone.
bool ArrayOf(const Named& n, LanguageValueRecord& value)
{
    if (!GetDialogVariable(n.dialog, n.c(), value))
        return false;
    // The type codes taken as arrays are 13 to 22, 26, 29 and 31; an array type outside this set
    // would be answered as no array by all the services that ask here.
    const uint8_t t = value.type;
    return (t >= 13 && t <= 22) || t == 26 || t == 29 || t == 31;
}

// Gives the dialog an id and keeps it in the dialog; 0 means that no id could be had. It does not
// look for an earlier id and would replace it, so for a dialog that may have one the callers test
// apiId first.
uint32_t Register(DialogHandle dialog)
{
    dialog->apiId = GatewayIds().Register(kDialogContextIdKind, dialog);
    return dialog->apiId;
}

// A routine or record address a plug-in passed: 0 is none; an unknown id is -109.
template <typename T>
bool OptionalAddress(PluginParamBlock& block, int32_t offset, int32_t kind, T*& out)
{
    // Null both when no address was given and when the lookup fails. The return value tells the
    // two apart, so a caller must test that and not the pointer.
    out = nullptr;
    if (block.Get<uint32_t>(offset) == 0)
        return true;
    out = static_cast<T*>(ApiAddressArgument(block, offset, kind));
    return out != nullptr;
}

// False means that the address was bad and the service must stop. True with a null callback is the
// valid case of a plug-in that gave no event routine.
bool CallbackArgument(PluginParamBlock& block, EntryDialogCallback& callback)
{
    // Goes through a void pointer because OptionalAddress uses static_cast, which cannot turn a
    // data pointer into a function pointer; the reinterpret_cast below does that step.
    void* routine = nullptr;
    if (!OptionalAddress(block, kPbArg2, kSqAddressRoutine, routine))
        return false;
    callback = reinterpret_cast<EntryDialogCallback>(routine);
    return true;
}

// --- Contexts, opening and the loop ---

void ServeNewContext(PluginParamBlock& block, bool privateVariables)
{
    DialogHandle dialog = NewDialogContext(privateVariables);
    // Without an id the plug-in could not name the context, neither to use it nor to dispose of
    // it, so it is disposed of here and argument 1 answers 0 beside the error.
    if (!Register(dialog)) {
        DisposeDialogHandle(dialog);
        block.SetInt16(kPbError, kApiErrNoMemory);
        block.Set<uint32_t>(kPbArg1, 0);
        return;
    }
    block.Set<uint32_t>(kPbArg1, dialog->apiId);
}

// Checks its arguments before it opens anything, so a bad address or context id leaves no window
// behind. The answer is the dialog's id in argument 1, where 0 means that the dialog did not open.
void ServeOpenDialog(PluginParamBlock& block)
{
    const std::string form = BlockCString(block, kPbText, 247);
    uint8_t title[256];
    BlockPascal(block, kPbText2, title);
    // The title is cut to 80 characters by shortening its length byte; the bytes behind it stay
    // but no longer count.
    title[0] = std::min<uint8_t>(title[0], 80);
    TbRect* rect = nullptr;
    // Address 0 leaves the rectangle null and the opening goes on without one; an address that
    // does not resolve ends the call.
    if (!OptionalAddress(block, kPbArg2, kSqAddressData, rect))
        return;
    DialogHandle given = nullptr;
    // The assignment inside the condition is meant: id 0 skips the lookup and leaves no given
    // context, while any other id has to resolve.
    if (block.Get<uint32_t>(kPbArg4) != 0 && !(given = ContextArgument(block, kPbArg4)))
        return;
    const int16_t windowType = int16_t(block.GetInt32(kPbArg3));
    int16_t kind = block.GetInt16(kPbWord);
    // A kind outside 1 to 3 falls back to 1 without an error; 0 and 7 both open as kind 1.
    if (kind < 1 || kind > 3)
        kind = 1;
    // The second flag counts only when the long field holds the marker. Without the marker the
    // flag's byte is ignored, whatever it holds.
    const bool keepHidden = block.GetInt32(kPbLong) == kOpenDialogOptionMarker && block.GetByte(kPbFlag2) != 0;
    DialogHandle dialog = OpenDialog(form.c_str(), rect, kind, windowType, block.GetByte(kPbFlag1) != 0, given, keepHidden);
    // A failed opening sets no error here; the 0 in argument 1 is the sign of it.
    if (!dialog) {
        block.Set<uint32_t>(kPbArg1, 0);
        return;
    }
    // Set after the opening because the window does not exist before. An empty title leaves the
    // window's title as the opening made it.
    if (title[0] && dialog->context)
        if (TbWindow* window = dialog->context->EntryWindow())
            TbWindowSetTitle(window, title);
    // A dialog that already has an id keeps it, so an id the plug-in got earlier goes on naming
    // it. A new dialog that gets none is closed again, since no later call could reach it.
    if (!dialog->apiId && !Register(dialog)) {
        CloseDialog(dialog, false);
        block.SetInt16(kPbError, kApiErrNoMemory);
        block.Set<uint32_t>(kPbArg1, 0);
        return;
    }
    block.Set<uint32_t>(kPbArg1, dialog->apiId);
}

// Runs the dialog's loop to its end within this one call. The name the loop leaves goes to the
// second text field, flag 1 tells whether it was cancelled and flag 2 whether the dialog has
// ended.
void ServeRunDialogLoop(PluginParamBlock& block)
{
    DialogHandle dialog = ContextArgument(block);
    EntryDialogCallback callback = nullptr;
    if (!dialog || !CallbackArgument(block, callback))
        return;
    uint8_t name[32] = {};
    bool cancelled = false;
    // Without an event routine the loop runs as the process's own, no plug-in's.
    const int16_t slot = ProcessPluginSlot();
    if (!callback)
        SetProcessPluginSlot(0);
    RunDialogLoop(dialog, name, &cancelled, callback);
    // Put back on both paths. With an event routine the slot was not changed above, and the
    // process goes on with the slot it had before the loop.
    SetProcessPluginSlot(slot);
    PutCString(block, kPbText2, name, 31);
    block.SetByte(kPbFlag1, cancelled ? 1 : 0);
    // A resize ends the loop without ending the dialog.
    const bool resized = name[0] == 3 && std::memcmp(name + 1, "+++", 3) == 0;
    // The loop reports a resize by the three-character name "+++". The length is compared as well
    // as the text, so a longer name that begins with these characters still counts as an end.
    block.SetByte(kPbFlag2, resized ? 0 : 1);
}

// Passes one event to the dialog for two selectors that lay out their answers differently. The
// full form also gives the object's name and the cancel state; flag 2 means cancelled there, but
// "the event was for this dialog" in the short form.
void ServeHandleEvent(PluginParamBlock& block, bool full)
{
    DialogHandle dialog = ContextArgument(block);
    EntryDialogCallback callback = nullptr;
    if (!dialog || !CallbackArgument(block, callback))
        return;
    // The event is required, unlike the callback: the service ends here when its address does not
    // resolve, and the answer fields keep what the caller put in them.
    auto* event = static_cast<TbEventRecord*>(ApiAddressArgument(block, kPbArg3, kSqAddressData));
    if (!event)
        return;
    uint8_t name[32] = {};
    bool ended = false;
    const bool forThis = DialogHandleEvent(dialog, event, name, &ended, callback);
    if (full) {
        PutCString(block, kPbText2, name, 31);
        block.SetInt32(kPbLong, forThis ? 1 : 0);
        block.SetInt16(kPbWord, ended ? 1 : 0);
        // Read after the event has been handled, because the handling may be what cancels the
        // dialog. A dialog without a context answers 0.
        block.SetByte(kPbFlag2, dialog->context && dialog->context->cancelled_ ? 1 : 0);
        block.SetByte(kPbFlag1, ended ? 1 : 0);
    } else {
        block.SetByte(kPbFlag1, ended ? 1 : 0);
        block.SetByte(kPbFlag2, forThis ? 1 : 0);
    }
}

void ServeDispose(PluginParamBlock& block)
{
    if (DialogHandle dialog = ContextArgument(block))
        CloseDialog(dialog, false);
}

// Opens the dialog's variable scope across calls. The record is made on the heap because it has to
// live until ServeLeaveScope gets its id back; a scope that is not left keeps its record.
void ServeEnterScope(PluginParamBlock& block)
{
    DialogHandle dialog = ContextArgument(block);
    if (!dialog)
        return;
    auto* record = new DialogScopeRecord;
    // Registered before the scope is entered, so a failure has only the record to delete and no
    // scope to undo.
    const uint32_t id = GatewayIds().Register(kDialogScopeIdKind, record);
    if (!id) {
        delete record;
        block.SetInt16(kPbError, kApiErrNoMemory);
        block.Set<uint32_t>(kPbArg2, 0);
        return;
    }
    EnterDialogScope(dialog, *record);
    block.Set<uint32_t>(kPbArg2, id);
}

// Takes the dialog and the scope id from ServeEnterScope. It needs both to resolve: with a bad
// dialog the record stays registered and the scope can still be left by a later call.
void ServeLeaveScope(PluginParamBlock& block)
{
    DialogHandle dialog = ContextArgument(block);
    if (!dialog)
        return;
    const uint32_t id = block.Get<uint32_t>(kPbArg2);
    auto* record = static_cast<DialogScopeRecord*>(GatewayIds().Lookup(kDialogScopeIdKind, id));
    // The lookup asks for the scope kind, so a dialog's id passed here by mistake is refused
    // before anything is left or freed.
    if (!record) {
        block.SetInt16(kPbError, kApiErrBadHandle);
        return;
    }
    LeaveDialogScope(dialog, *record);
    // Retired before the record is deleted, so the id does not outlive the memory it stands for.
    GatewayIds().Retire(id);
    delete record;
}

// Wraps the general array sort in the dialog's scope, so the arrays it is given by name are looked
// for there.
void ServeSortDialogArrays(PluginParamBlock& block)
{
    DialogHandle dialog = ContextArgument(block);
    if (!dialog)
        return;
    // Can live on the stack, unlike the record of ServeEnterScope, because the scope is entered
    // and left within this one call.
    DialogScopeRecord scope;
    EnterDialogScope(dialog, scope);
    // The block goes on just as it came, with the sort's own arguments in it. What the sort
    // writes, an error included, is what the plug-in gets back.
    GatewayDispatch(kApiSortArrays, block);
    LeaveDialogScope(dialog, scope);
}

// Marks the dialog's context as ended and closes nothing itself. The id comes from the handle
// field because argument 1 holds the choice between cancel and accept.
void ServeEndDialog(PluginParamBlock& block)
{
    DialogHandle dialog = ContextArgument(block, kPbHandle);
    if (!dialog || !dialog->context)
        return;
    saisierec& context = *dialog->context;
    const bool cancel = block.GetInt32(kPbArg1) != 0;
    // Clears the whole name and then makes it the Pascal string "+", length 1, so nothing of the
    // last object's name is left.
    std::memset(context.currentObjectName_, 0, sizeof context.currentObjectName_);
    context.currentObjectName_[0] = 1;
    context.currentObjectName_[1] = '+';
    context.cancelled_ = cancel ? 1 : 0;
    // Cancel gives result 1 and accept gives 2; it has to agree with the cancelled flag set just
    // before.
    context.result_ = cancel ? 1 : 2;
}

// Set by ServeSetNextWindowKind and read through NextWindowFlag. Reading does not clear it, so the
// flags hold until the next valid code.
struct NextWindowFlagsState {
    bool first = false;
    bool second = false;
} gNextWindowFlags;

// A code outside 0 to 11 is ignored without an error, and both the kind and the flags of the call
// before stay in force.
void ServeSetNextWindowKind(PluginParamBlock& block)
{
    // Indexed by the plug-in's code. Code 8 gives kind 7 and sets both flags; code 2 gives kind 2
    // and sets the first flag alone; code 3 gives kind 4 and clears both. The table's length and
    // the range test below must change together.
    static const int32_t kKinds[12] = {0, 1, 2, 4, 4, 4, 5, 3, 7, 8, 6, 9};
    const int32_t code = block.GetInt32(kPbArg1);
    if (code < 0 || code > 11)
        return;
    SetNextWindowKind(kKinds[code]);
    gNextWindowFlags.first = code == 2 || code == 8;
    gNextWindowFlags.second = code == 8;
}

// --- Variables ---

// 252 and 253: the kind at 276; a number or time at 288, a date at 298.
void ServeEntryBound(PluginParamBlock& block, bool upper)
{
    Named n {block};
    if (!n)
        return;
    // Both the date and the number are read whatever the kind is, and the kind passed along with
    // them tells which one counts.
    const int16_t date[3] = {block.GetInt16(kPbDate), block.GetInt16(kPbDate + 2), block.GetInt16(kPbDate + 4)};
    double number = 0;
    // Copied byte by byte, which works at any alignment and breaks no aliasing rule.
    std::memcpy(&number, block.bytes + kPbReal, 8);
    SetDialogEntryBound(n.dialog, n.c(), upper, block.GetInt16(kPbArg2), number, date);
}

// A Pascal text read within a handle the block names (false for a forged one).
bool HandleText(PluginParamBlock& block, int32_t offset, uint8_t out[256])
{
    // Emptied first, so a caller that goes on after a failure finds an empty text and not stray
    // bytes.
    out[0] = 0;
    Handle h = ApiHandleArgument(block, offset);
    if (!h)
        return false;
    const int32_t size = TbHandleGetSize(h);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    // The length byte is held to what the handle really contains behind it: a length of 200 in a
    // handle of 11 bytes gives 10 characters. A handle of size 0 gives an empty text and still
    // counts as read.
    const int32_t n = size > 0 ? std::min<int32_t>(p[0], size - 1) : 0;
    out[0] = uint8_t(n);
    std::memcpy(out + 1, p + 1, size_t(n));
    return true;
}

// The windows 379 made and those 448 left to the caller, the only ones 380 disposes;
// a window a dialog let go of keeps the form window that holds it.
std::map<uint32_t, VFormWindow*>& PlugInWindows()
{
    // Keyed by toolbox window id. The value is null for a window made by kApiNewWindow and the
    // form window that owns it for one left by kApiCloseDialogWindow; kApiDisposeWindow chooses by
    // it what to free.
    static std::map<uint32_t, VFormWindow*> windows;
    return windows;
}

// The entry is null both for an id that names no window and for a window without a process entry.
// No error is set here, so the callers that need one set it.
TbWindow* EntryWindow(PluginParamBlock& block, ProcessWindowEntry** entry)
{
    TbWindow* w = TbWindowFromId(block.Get<uint32_t>(kPbHandle));
    *entry = w ? GetProcessWindowEntry(w, false) : nullptr;
    return w;
}

void ServeFindText(PluginParamBlock& block)
{
    Named n(block);
    LanguageValueRecord v;
    if (!n)
        return;
    uint8_t text[256];
    BlockPascal(block, kPbText, text);
    // Argument 2 is the start on the way in and the element found on the way out; it is read
    // before it is written. -1 also answers a name that is no array.
    block.SetInt32(kPbArg2, ArrayOf(n, v) ? FindTextInArray(v, text, block.GetInt32(kPbArg2)) : -1);
}

// The field types a handle in argument 2 names (its size bounds the read), 0 for no
// filter; false for a handle that is not one.
bool TypeFilterArgument(PluginParamBlock& b, bool& filtered, std::string& types)
{
    // Tells "no filter" from a filter that names no type: both leave the string empty, and this
    // flag is the sole difference.
    filtered = b.Get<uint32_t>(kPbArg2) != 0;
    if (!filtered)
        return true;
    Handle h = ApiHandleArgument(b, kPbArg2);
    if (!h)
        return false;
    types.assign(*h, size_t(TbHandleGetSize(h)));
    // The types end at the first zero, or at the handle's end when there is none. A handle with
    // "NT", a zero and three more bytes gives "NT".
    types = types.substr(0, types.find('\0'));
    return true;
}

// With 911 at 284 the lists number tables and fields by their custom titles' order: a
// table's place among the tables' titles, a field's among its table's; a level without
// titles keeps the stored numbers. 0: not in the titles.
bool CustomTitlePositions(const PluginParamBlock& b) { return b.GetInt32(kPbArg4) == kListCustomTitles; }

// Level 0 stands for the tables and any other level for the fields of the table with that number.
// With titles for the numbers 5, 2 and 9, number 9 gives position 3 and number 4 gives 0.
int16_t TitlePosition(int16_t level, int16_t number)
{
    const DisplayTitleList& titles = DisplayTitlesOf(level);
    if (titles.empty())
        return number;
    for (size_t i = 0; i < titles.size(); ++i)
        if (titles[i].first == number)
            return int16_t(i + 1);
    return 0;
}

// The inverse of TitlePosition, with positions that count from 1. For titles with the numbers 5, 2
// and 9, position 3 gives 9, while positions 0 and 4 give 0.
int16_t TitledNumber(int16_t level, int16_t position)
{
    const DisplayTitleList& titles = DisplayTitlesOf(level);
    if (titles.empty())
        return position;
    return position >= 1 && size_t(position) <= titles.size() ? titles[size_t(position - 1)].first : int16_t(0);
}

struct Row {
    int16_t selector;
    ApiService service;
};

// The services capture nothing: what they need comes in the block or from the state above. Short
// ones stand in their row. A new service needs a row here, since RegisterDialogApiServices
// registers what it finds in this table.
const Row kRows[] = {
    {kApiNewDialogContext, [](PluginParamBlock& b) { ServeNewContext(b, true); }},
    {kApiNewSharedDialogContext, [](PluginParamBlock& b) { ServeNewContext(b, false); }},
    {kApiOpenDialog, ServeOpenDialog},
    {kApiRunDialogLoop, ServeRunDialogLoop},
    {kApiDialogHandleEvent, [](PluginParamBlock& b) { ServeHandleEvent(b, true); }},
    {kApiDialogHandleEventSimple, [](PluginParamBlock& b) { ServeHandleEvent(b, false); }},
    {kApiHandleEventOutsideDialog,
     [](PluginParamBlock& b) {
         if (auto* event = static_cast<TbEventRecord*>(ApiAddressArgument(b, kPbHandle, kSqAddressData)))
             b.SetInt32(kPbArg2, HandleEventOutsideDialog(event) ? 1 : 0);
     }},
    {kApiDisposeDialog, ServeDispose},
    {kApiDisposeDialog2, ServeDispose},
    {kApiCloseModelessDialog,
     [](PluginParamBlock& b) {
         if (DialogHandle d = ContextArgument(b)) {
             // Undoes kApiRegisterModelessDialog before the window goes. kApiHideDialogWindow
             // below does the same unloading but leaves the dialog registered.
             UnregisterDialog(d);
             UnloadAndCloseWindow(d);
         }
     }},
    {kApiRegisterModelessDialog,
     [](PluginParamBlock& b) {
         DialogHandle d = ContextArgument(b);
         void* routine = nullptr;
         // A routine of 0 registers the dialog without a filter; an address that does not resolve
         // leaves it unregistered.
         if (!d || !OptionalAddress(b, kPbArg2, kSqAddressRoutine, routine))
             return;
         RegisterDialog(d, reinterpret_cast<DialogEventFilter>(routine));
     }},
    {kApiHideDialogWindow,
     [](PluginParamBlock& b) {
         if (DialogHandle d = ContextArgument(b))
             UnloadAndCloseWindow(d);
     }},
    // As 359, but the window stays as it is and becomes the caller's (380 disposes it).
    {kApiCloseDialogWindow,
     [](PluginParamBlock& b) {
         DialogHandle d = ContextArgument(b);
         if (!d)
             return;
         UnregisterDialog(d);
         UnloadDialog(d);
         // The context gives up its form window, so from here on somebody else must free it. It is
         // recorded under its toolbox id for kApiDisposeWindow; one without a toolbox window has
         // no id to be named by and is deleted at once.
         if (VFormWindow* window = d->context ? d->context->ReleaseWindow() : nullptr) {
             if (TbWindow* w = window->GetToolboxWindow())
                 PlugInWindows()[w->id] = window;
             else
                 delete window;
         }
     }},
    {kApiBeginDialogUpdate,
     [](PluginParamBlock& b) {
         if (DialogHandle d = ContextArgument(b))
             BeginDialogUpdate(d);
     }},
    {kApiEndDialogUpdate,
     [](PluginParamBlock& b) {
         if (DialogHandle d = ContextArgument(b))
             EndDialogUpdate(d);
     }},
    {kApiEnterDialogScope, ServeEnterScope},
    {kApiLeaveDialogScope, ServeLeaveScope},
    {kApiSortDialogArrays, ServeSortDialogArrays},
    {kApiGotoDialogPage,
     [](PluginParamBlock& b) {
         if (DialogHandle d = ContextArgument(b))
             GotoDialogPage(d, int16_t(b.GetInt32(kPbArg2)));
     }},
    {kApiGetDialogPage,
     [](PluginParamBlock& b) {
         // Before the opening, the page asked for.
         if (DialogHandle d = ContextArgument(b))
             b.SetInt32(kPbArg2, d->closed && d->context ? d->context->page_ : GetDialogPage(d));
     }},
    {kApiSetDialogTimer,
     [](PluginParamBlock& b) {
         if (DialogHandle d = ContextArgument(b))
             SetDialogTimer(d, b.GetInt32(kPbArg2), b.Get<uint32_t>(kPbArg3));
     }},
    {kApiSetDialogOwner,
     [](PluginParamBlock& b) {
         if (DialogHandle d = ContextArgument(b))
             d->ownerValue = b.GetInt32(kPbArg2);
     }},
    {kApiGetDialogOwner,
     [](PluginParamBlock& b) {
         if (DialogHandle d = ContextArgument(b))
             b.SetInt32(kPbArg2, d->ownerValue);
     }},
    {kApiEndDialog, ServeEndDialog},
    {kApiSetNextWindowKind, ServeSetNextWindowKind},

    // Variables by name.
    {kApiGetDialogLong,
     [](PluginParamBlock& b) {
         // The answer is written only for a known dialog. Otherwise the field keeps what the
         // caller put there and the error is the sign; the other services by name work the same
         // way.
         if (Named n {b})
             b.SetInt32(kPbLong, GetDialogLong(n.dialog, n.c()));
     }},
    {kApiSetDialogLong,
     [](PluginParamBlock& b) {
         if (Named n {b})
             SetDialogLong(n.dialog, n.c(), b.GetInt32(kPbLong));
     }},
    {kApiGetDialogReal,
     [](PluginParamBlock& b) {
         if (Named n {b}) {
             // Starts at 0, so the plug-in gets a defined number even when the variable yields
             // none.
             double x = 0;
             GetDialogReal(n.dialog, n.c(), &x);
             b.SetReal(kPbReal, x);
         }
     }},
    {kApiSetDialogReal,
     [](PluginParamBlock& b) {
         if (Named n {b})
             SetDialogReal(n.dialog, n.c(), b.GetReal(kPbReal));
     }},
    {kApiGetDialogText,
     [](PluginParamBlock& b) {
         if (Named n {b}) {
             uint8_t s[256];
             GetDialogText(n.dialog, n.c(), s);
             // Cut to 247 characters, the same limit at which kApiSetDialogText reads.
             b.SetPString(kPbText, s, 247);
         }
     }},
    {kApiSetDialogText,
     [](PluginParamBlock& b) {
         // The temporary string lives until the end of this statement, so its characters are good
         // for the length of the call and no longer.
         if (Named n {b})
             SetDialogText(n.dialog, n.c(), BlockCString(b, kPbText, 247).c_str());
     }},
    {kApiSetDialogTextHandle,
     [](PluginParamBlock& b) {
         Named n {b};
         if (!n)
             return;
         // Handle 0 is passed on as null. A handle that is not 0 but does not resolve ends the
         // call before the variable is touched.
         Handle h = nullptr;
         if (b.Get<uint32_t>(kPbHandle) != 0 && !(h = ApiHandleArgument(b, kPbHandle)))
             return;
         SetDialogTextHandle(n.dialog, n.c(), h);
     }},
    {kApiGetDialogTextHandle,
     [](PluginParamBlock& b) {
         if (Named n {b})
             b.SetHandle(kPbHandle, GetDialogTextHandle(n.dialog, n.c()));
     }},
    {kApiSetDialogDate,
     [](PluginParamBlock& b) {
         // Passes the date as the block's own bytes, the same three 16-bit words that
         // ServeEntryBound reads.
         if (Named n {b})
             SetDialogDate(n.dialog, n.c(), b.bytes + kPbDate);
     }},
    {kApiGetDialogDate,
     [](PluginParamBlock& b) {
         if (Named n {b})
             GetDialogDate(n.dialog, n.c(), b.bytes + kPbDate);
     }},
    {kApiSetDialogTime,
     [](PluginParamBlock& b) {
         if (Named n {b})
             SetDialogTime(n.dialog, n.c(), b.GetInt32(kPbLong));
     }},
    {kApiGetDialogTime,
     [](PluginParamBlock& b) {
         if (Named n {b})
             b.SetInt32(kPbLong, GetDialogTime(n.dialog, n.c()));
     }},
    {kApiEnableDialogVariable,
     [](PluginParamBlock& b) {
         if (Named n {b})
             EnableDialogVariable(n.dialog, n.c(), b.GetByte(kPbFlag1) != 0);
     }},
    {kApiIsDialogVariableEnabled,
     [](PluginParamBlock& b) {
         if (Named n {b})
             b.SetByte(kPbFlag1, IsDialogVariableEnabled(n.dialog, n.c()) ? 1 : 0);
     }},

    // Arrays by name.
    {kApiNewDialogTextArray,
     [](PluginParamBlock& b) {
         if (Named n {b})
             ClearDialogTextArray(n.dialog, n.c());
     }},
    {kApiNewDialogStringArray,
     [](PluginParamBlock& b) {
         if (Named n {b})
             ClearDialogStringArray(n.dialog, n.c(), 81);
     }},
    {kApiNewDialogLongArray,
     [](PluginParamBlock& b) {
         if (Named n {b})
             ClearDialogLongArray(n.dialog, n.c());
     }},
    {kApiNewDialogRealArray,
     [](PluginParamBlock& b) {
         if (Named n {b})
             ClearDialogRealArray(n.dialog, n.c());
     }},
    {kApiNewDialogPictureArray,
     [](PluginParamBlock& b) {
         if (Named n {b})
             ClearDialogPictureArray(n.dialog, n.c());
     }},
    {kApiNewDialogDateArray,
     [](PluginParamBlock& b) {
         if (Named n {b})
             ClearDialogDateArray(n.dialog, n.c());
     }},
    {kApiNewDialogBooleanArray,
     [](PluginParamBlock& b) {
         if (Named n {b})
             ClearDialogBooleanArray(n.dialog, n.c());
     }},
    {kApiGetDialogArraySize,
     [](PluginParamBlock& b) {
         Named n {b};
         LanguageValueRecord v;
         // -1 marks a name that is no array and so sets it apart from an array without elements.
         if (n)
             b.SetInt32(kPbArg2, ArrayOf(n, v) ? v.ArrayCount() : -1);
     }},
    {kApiGetDialogArrayReal,
     [](PluginParamBlock& b) {
         Named n {b};
         LanguageValueRecord v;
         // 0 also answers for a name that is no array; a plug-in that must know the difference can
         // ask kApiGetDialogArraySize first.
         if (n)
             b.SetReal(kPbReal, ArrayOf(n, v) ? GetArrayReal(v, b.GetInt32(kPbArg2)) : 0.0);
     }},
    {kApiGetDialogArrayText,
     [](PluginParamBlock& b) {
         Named n {b};
         LanguageValueRecord v;
         if (!n)
             return;
         // Zeroed, so a name that is no array gives back an empty text.
         uint8_t s[256] = {};
         if (ArrayOf(n, v))
             GetArrayElementText(v, b.GetInt32(kPbArg2), s, 80);
         b.SetPString(kPbText, s, 80);
     }},
    {kApiGetDialogArrayNumber,
     [](PluginParamBlock& b) {
         Named n {b};
         LanguageValueRecord v;
         if (n)
             b.SetInt32(kPbArg3, ArrayOf(n, v) ? GetArrayNumber(v, b.GetInt32(kPbArg2)) : 0);
     }},
    {kApiPutDialogArrayText,
     [](PluginParamBlock& b) {
         if (Named n {b}) {
             uint8_t s[256];
             ToPascal(BlockCString(b, kPbText, 247), s);
             SetDialogTextArrayElement(n.dialog, n.c(), b.GetInt16(kPbArg2), s);
         }
     }},
    {kApiGetDialogArrayTextHandle,
     [](PluginParamBlock& b) {
         Named n {b};
         if (!n)
             return;
         // The caller owns this handle and has it filled in place. When the name is no array it is
         // cut to size 0, so its old content is not taken for the element's text.
         Handle h = ApiHandleArgument(b, kPbHandle);
         LanguageValueRecord v;
         if (!h)
             return;
         if (ArrayOf(n, v))
             GetTextArrayElementHandle(v, b.GetInt32(kPbArg2), h);
         else
             TbHandleSetSize(h, 0);
     }},
    {kApiPutDialogArrayPicture,
     [](PluginParamBlock& b) {
         Named n {b};
         if (!n)
             return;
         if (Handle picture = ApiHandleArgument(b, kPbHandle))
             SetDialogPictureArrayElement(n.dialog, n.c(), b.GetInt16(kPbArg2), picture);
     }},
    {kApiPutDialogArrayLong,
     [](PluginParamBlock& b) {
         if (Named n {b})
             SetDialogLongArrayElement(n.dialog, n.c(), b.GetInt16(kPbArg2), b.GetInt32(kPbArg3));
     }},
    {kApiPutDialogArrayReal,
     [](PluginParamBlock& b) {
         if (Named n {b})
             SetDialogNumberArrayElement(n.dialog, n.c(), b.GetInt16(kPbArg2), b.GetReal(kPbReal));
     }},
    {kApiPutDialogArrayDate,
     [](PluginParamBlock& b) {
         if (Named n {b})
             SetDialogDateArrayElement(n.dialog, n.c(), b.GetInt16(kPbArg2), b.bytes + kPbDate);
     }},
    {kApiPutDialogArrayBoolean,
     [](PluginParamBlock& b) {
         if (Named n {b})
             SetDialogBooleanArrayElement(n.dialog, n.c(), b.GetInt16(kPbArg2), b.GetByte(kPbClearOption) != 0);
     }},
    {kApiDeleteDialogArrayElements,
     [](PluginParamBlock& b) {
         if (Named n {b})
             DeleteDialogArrayElements(n.dialog, n.c(), b.GetInt32(kPbArg2), b.GetInt32(kPbArg3));
     }},
    {kApiFindInDialogArrayLong,
     [](PluginParamBlock& b) {
         Named n {b};
         LanguageValueRecord v;
         if (n)
             b.SetInt32(kPbArg2, ArrayOf(n, v) ? FindLongInArray(v, b.GetInt32(kPbLong), b.GetInt32(kPbArg2)) : -1);
     }},
    {kApiFindInDialogArrayReal,
     [](PluginParamBlock& b) {
         Named n {b};
         LanguageValueRecord v;
         if (n)
             b.SetInt32(kPbArg2, ArrayOf(n, v) ? FindRealInArray(v, b.GetReal(kPbReal), b.GetInt32(kPbArg2)) : -1);
     }},
    {kApiFindInDialogArrayText, ServeFindText},
    {kApiFillDialogArrayFromText,
     [](PluginParamBlock& b) {
         Named n {b};
         if (!n)
             return;
         if (Handle text = ApiHandleArgument(b, kPbHandle))
             FillDialogTextArrayFromText(n.dialog, n.c(), text, int16_t(b.GetInt32(kPbArg2)));
     }},
    {kApiFillDialogArrayFromResource,
     [](PluginParamBlock& b) {
         Named n {b};
         if (!n)
             return;
         // The resource type is a four-character code. Any other type than these three leaves the
         // array as it is and sets no error.
         const uint32_t kind = b.Get<uint32_t>(kPbArg2);
         const int16_t number = int16_t(b.GetInt32(kPbArg3));
         if (kind == "STR#"_os)
             FillDialogTextArrayFromStringList(n.dialog, n.c(), number);
         else if (kind == "TXT#"_os)
             FillDialogTextArrayFromTextList(n.dialog, n.c(), number);
         else if (kind == "MENU"_os)
             FillDialogTextArrayFromMenu(n.dialog, n.c(), number);
     }},
    // The tables the user may see (there are no custom titles).
    {kApiFillDialogArrayWithTables,
     [](PluginParamBlock& b) {
         if (Named n {b})
             FillDialogTextArrayWithTables(n.dialog, n.c(), true);
     }},
    // The field types come in a handle (its size bounds the read), 0 for none.
    {kApiFillDialogArrayWithFields,
     [](PluginParamBlock& b) {
         Named n {b};
         if (!n)
             return;
         std::string types;
         bool filtered = false;
         if (!TypeFilterArgument(b, filtered, types))
             return;
         // Null means no filter, while a pointer to an empty string is a filter without types. The
         // string is local, so the pointer is good for this call alone.
         FillDialogTextArrayWithFields(n.dialog, n.c(), int16_t(b.GetByte(kPbTable)), false, filtered ? &types : nullptr);
     }},
    // The resource numbers come in a handle of at least two bytes each.
    {kApiAppendDialogPictureResources,
     [](PluginParamBlock& b) {
         Named n {b};
         if (!n)
             return;
         const int32_t count = b.GetInt32(kPbArg2);
         Handle ids = count > 0 ? ApiHandleArgument(b, kPbHandle) : nullptr;
         if (!ids || TbHandleGetSize(ids) < 2 * count || count > 32767)
             return;
         // The numbers are copied out of the handle, two bytes each, so the append works on memory
         // that stays in place even if the handle's block is moved.
         std::vector<int16_t> numbers(static_cast<size_t>(count), int16_t(0));
         std::memcpy(numbers.data(), *ids, size_t(count) * 2);
         AppendPicturesToDialogArray(n.dialog, n.c(), int16_t(count), numbers.data());
     }},
    {kApiGetDialogDropInfo,
     [](PluginParamBlock& b) {
         DialogHandle d = ContextArgument(b);
         if (!d)
             return;
         DialogDropInfo info;
         GetDialogDropInfo(d, &info);
         PutCString(b, kPbText2, info.objectName, 31);
         PutCString(b, kPbText, info.sourceName, 31);
         b.SetInt32(kPbArg2, info.element);
         b.SetInt32(kPbArg3, info.onArea ? 1 : 0);
         b.SetInt32(kPbLong, info.sourceElement);
         // The dialog the drag came from is given as its id; 0 when there is none or when it has
         // not been given an id.
         b.Set<uint32_t>(kPbArg4, DialogContextId(info.sourceDialog));
     }},
    {kApiSetDialogObjectOption,
     [](PluginParamBlock& b) {
         if (Named n {b})
             SetDialogObjectOption(n.dialog, n.c(), b.GetByte(kPbArg2));
     }},
    {kApiNextProcessEvent,
     [](PluginParamBlock& b) {
         Handle record = ApiHandleArgument(b, kPbHandle);
         if (!record)
             return;
         // The record must hold a whole event, because the copy below writes all of it.
         if (TbHandleGetSize(record) < int32_t(sizeof(TbEventRecord))) {
             b.SetInt16(kPbError, kApiErrBadHandle);
             return;
         }
         // The event is received in a local and copied afterwards: the handle's block may move
         // while the call waits, so the handle is followed only once the event is there. Zeroed,
         // so the record gets defined bytes even when no event came.
         TbEventRecord event {};
         // Just the low 16 bits of the mask count, and a negative wait becomes 0 before it is made
         // unsigned; -5 would otherwise turn into a very long wait.
         const bool got = NextProcessEvent(uint16_t(b.GetInt32(kPbArg1) & 0xFFFF), &event,
                                           uint32_t(std::max<int32_t>(b.GetInt32(kPbArg2), 0))) == 257;
         std::memcpy(*record, &event, sizeof event);
         b.SetInt32(kPbArg4, got ? 1 : 0);
     }},
    // The record at 266 may be 0 (the event is taken and dropped).
    {kApiTakeQueuedEvent,
     [](PluginParamBlock& b) {
         Handle record = nullptr;
         // Tested before the lookup, so that 0 can mean "drop the event" while a handle that does
         // not resolve ends the call with the event still in the queue.
         if (b.Get<uint32_t>(kPbHandle) != 0) {
             record = ApiHandleArgument(b, kPbHandle);
             if (!record)
                 return;
             if (TbHandleGetSize(record) < int32_t(sizeof(TbEventRecord))) {
                 b.SetInt16(kPbError, kApiErrBadHandle);
                 return;
             }
         }
         const uint16_t mask = uint16_t(b.GetInt32(kPbArg1) & 0xFFFF);
         TbEventRecord event {};
         const bool got = GetNextProcessEvent(mask, &event) == 257;
         if (record)
             std::memcpy(*record, &event, sizeof event);
         b.SetByte(kPbFlag1, got ? 1 : 0);
     }},
    {kApiRunDialogObjectMethod,
     [](PluginParamBlock& b) {
         Named n {b};
         // A closed dialog is left alone although its id still resolves: the methods belong to the
         // objects of an open one.
         if (!n || !n.dialog->context || n.dialog->closed)
             return;
         uint8_t wanted[256];
         CStringToPascal(n.c(), wanted);
         for (VFormObject* o : n.dialog->context->Objects()) {
             uint8_t name[32];
             formrec::Name(o->Record(), formrec::kNameOffset, name);
             // Objects without a name are passed over, so an empty wanted name does not run the
             // first unnamed object.
             if (name[0] != 0 && CompareObjectNames(name, wanted) == 0) {
                 // The method runs inside the dialog's scope, held by this local until the return
                 // below.
                 DialogScope scope(n.dialog);
                 int32_t result = 0;
                 o->RunMethod(b.GetInt16(kPbArg2), &result);
                 // The first object of that name is the one that runs. Returning at once also
                 // keeps the loop from going on over a list that the method may have changed.
                 return;
             }
         }
     }},
    {kApiSetFormResizableH,
     [](PluginParamBlock& b) {
         // The sense turns round: the plug-in says resizable, the context stores fixed, so
         // argument 0 fixes the width.
         if (DialogHandle d = ContextArgument(b); d && d->context)
             SetHorizontalFixed(*d->context, b.GetInt32(kPbArg2) == 0);
     }},
    {kApiSetFormResizableV,
     [](PluginParamBlock& b) {
         if (DialogHandle d = ContextArgument(b); d && d->context)
             SetVerticalFixed(*d->context, b.GetInt32(kPbArg2) == 0);
     }},
    {kApiGetFormSizeLimits,
     [](PluginParamBlock& b) {
         int16_t limits[4] = {};
         // Id 0 answers four zeros without an error. A bad id answers the same zeros, but with the
         // error set by ContextArgument.
         if (b.Get<uint32_t>(kPbArg1) != 0)
             if (DialogHandle d = ContextArgument(b); d && d->context) {
                 GetHorizontalResizing(*d->context, &limits[0], &limits[1]);
                 GetVerticalResizing(*d->context, &limits[2], &limits[3]);
             }
         // The answers take all four arguments, so the dialog's id in argument 1 is overwritten; a
         // plug-in must set it again before its next call with this block.
         b.SetInt32(kPbArg1, limits[0]);
         b.SetInt32(kPbArg2, limits[1]);
         b.SetInt32(kPbArg3, limits[2]);
         b.SetInt32(kPbArg4, limits[3]);
     }},
    {kApiResizeDialogWindow,
     [](PluginParamBlock& b) {
         if (b.Get<uint32_t>(kPbArg1) == 0)
             return;
         DialogHandle d = ContextArgument(b);
         if (!d || !d->context || !d->context->GetToolboxWindow())
             return;
         // Held to 1 to 32767 before the cast to 16 bits: 40000 becomes 32767, where the cast
         // alone would give -25536.
         const int32_t width = std::clamp(b.GetInt32(kPbArg2), 1, 32767);
         const int32_t height = std::clamp(b.GetInt32(kPbArg3), 1, 32767);
         // The window gets its new size first, so that the resize handling after it works from
         // that size.
         ResizeEntryWindow(*d->context, int16_t(width), int16_t(height));
         HandleWindowResize(*d->context, true, true);
     }},
    {kApiSetTextSelection,
     [](PluginParamBlock& b) {
         if (DialogHandle d = ContextArgument(b))
             SelectDialogText(d, b.GetInt16(kPbArg2), b.GetInt16(kPbArg3));
     }},
    {kApiCheckStackSpace,
     [](PluginParamBlock& b) {
         const intptr_t left = RemainingStackSpace();
         // The answer is held between 0 and the largest 32-bit number, but the test below uses the
         // unclamped value. With 60000 bytes left and 100000 asked for, argument 2 is 60000 and
         // the alert and the error follow.
         b.SetInt32(kPbArg2, int32_t(std::clamp<intptr_t>(left, 0, INT32_MAX)));
         if (left < b.GetInt32(kPbArg1)) {
             AlertDialog999();
             b.SetInt16(kPbError, kFixedAlertError);
         }
     }},
    // The program's About box, run to its end (one already showing is left as it is).
    {kApiAboutDialog, [](PluginParamBlock&) { ShowAboutDialog(); }},
    {kApiAlert,
     [](PluginParamBlock& b) {
         uint8_t message[256];
         if (HandleText(b, kPbArg1, message))
             AlertDialog(message);
     }},
    {kApiConfirm,
     [](PluginParamBlock& b) {
         uint8_t message[256];
         if (HandleText(b, kPbArg1, message))
             b.SetInt32(kPbArg2, ConfirmDialog(nullptr, message) ? 1 : 0);
     }},
    {kApiRequest,
     [](PluginParamBlock& b) {
         uint8_t message[256], answer[256], accept[256] = {}, cancel[256] = {};
         // Argument 2 serves both ways: its text is the answer proposed, and the user's answer is
         // written back into the same handle.
         Handle answerHandle = ApiHandleArgument(b, kPbArg2);
         if (!answerHandle || !HandleText(b, kPbArg1, message) || !HandleText(b, kPbArg2, answer))
             return;
         // The two button titles are optional (0: the form's own).
         if ((b.Get<uint32_t>(kPbArg3) != 0 && !HandleText(b, kPbArg3, accept))
             || (b.Get<uint32_t>(kPbArg4) != 0 && !HandleText(b, kPbArg4, cancel)))
             return;
         // Without any button title the standard request runs. One title is enough to take the
         // other form, and the title not given is then passed as an empty text.
         if (accept[0] == 0 && cancel[0] == 0) {
             RequestDialog(message, answer, nullptr);
             b.SetByte(kPbFlag1, DialogCancelled ? 0 : 1);
         } else {
             // Takes the length from the first byte, so the text need not end with a zero.
             auto text = [](const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); };
             DialogVariables variables {{"mess0", text(message)}, {"Ent0", text(answer)}};
             const bool accepted = RunFormWithTitles("Ask2", variables, text(accept), text(cancel),
                                                     [] { return CurrentLanguageProcess().abortRequested; })
                                       .accepted;
             // Kept in step with the other branch, where DialogCancelled is read after
             // RequestDialog, so code that reads it later finds the same meaning whichever form
             // ran.
             DialogCancelled = accepted ? 0 : 1;
             b.SetByte(kPbFlag1, accepted ? 1 : 0);
             // Taken back whether or not the form was accepted, and cut to 255 characters to fit a
             // Pascal string.
             ToPascal(variables["Ent0"], answer);
         }
         // The handle gets exactly the length byte and the text: "Anna" needs 5 bytes.
         TbHandleSetSize(answerHandle, int32_t(answer[0]) + 1);
         // The resize can fail, so the copy is made only when the new size has taken hold. The
         // handle is followed anew here because the resize may have moved its block.
         if (TbMemErrorGet() == noErr && TbHandleGetSize(answerHandle) == int32_t(answer[0]) + 1)
             std::memcpy(*answerHandle, answer, size_t(answer[0]) + 1);
     }},
    {kApiNewWindow,
     [](PluginParamBlock& b) {
         Handle boundsHandle = ApiHandleArgument(b, kPbArg1);
         if (!boundsHandle || TbHandleGetSize(boundsHandle) < int32_t(sizeof(TbRect)))
             return;
         TbRect bounds;
         // Copied out of the handle, so the bounds stay good while the window is being made.
         std::memcpy(&bounds, *boundsHandle, sizeof bounds);
         uint8_t title[256];
         BlockPascal(b, kPbText, title);
         TbWindow* w = TbWindowNew(bounds, title, true, b.GetByte(kPbArg3) != 0, false, b.GetInt32(kPbArg4), true);
         if (w) {
             TbPortSetCurrent(&w->port);
             // Null records that no form window owns this one, so kApiDisposeWindow disposes of
             // the toolbox window itself.
             PlugInWindows()[w->id] = nullptr;
         }
         b.Set<uint32_t>(kPbHandle, w ? w->id : 0);
     }},
    {kApiDisposeWindow,
     [](PluginParamBlock& b) {
         const uint32_t id = b.Get<uint32_t>(kPbHandle);
         auto known = PlugInWindows().find(id);
         TbWindow* w = known != PlugInWindows().end() ? TbWindowFromId(id) : nullptr;
         // The window must be one that was handed to a plug-in and must still exist. A recorded
         // form window must also still hold this very toolbox window, or the entry no longer
         // describes it.
         if (!w || (known->second && known->second->GetToolboxWindow() != w)) {
             b.SetInt16(kPbError, kApiErrBadHandle);
             return;
         }
         // Read out before the erase, which makes the iterator invalid.
         VFormWindow* form = known->second;
         PlugInWindows().erase(known);
         TbWindowHide(w);
         if (form)
             delete form;
         else
             TbWindowDispose(w);
     }},
    {kApiSetWindowModal,
     [](PluginParamBlock& b) {
         ProcessWindowEntry* entry = nullptr;
         TbWindow* w = EntryWindow(b, &entry);
         if (!w || !entry)
             return;
         const bool modal = b.GetByte(kPbFlag1) != 0;
         SetWindowStackModal(w, modal);
         // A window no longer modal may leave the front one to be the active one.
         if (!modal) {
             if (TbWindow* front = FrontDocumentWindow(); front && front != ActiveProcessWindow())
                 ActivateProcessWindow(front, false, false);
             UpdateWindowHighlights();
         }
     }},
    // Lends every window of an owner to a code, remembering the owner (8 = 0), or gives
    // the lent ones back (8 = 1). Owner 0 stands for "not lent" and is never lent.
    {kApiRetagWindowRegistry,
     [](PluginParamBlock& b) {
         const int32_t owner = b.GetInt32(kPbArg1);
         const uint8_t direction = b.GetByte(kPbFlag1);
         if (owner == 0 || direction > 1)
             return;
         ReassignWindowOwner(owner, b.GetInt32(kPbArg2), direction == 1);
         ForgetFrontWindow();
     }},
    {kApiFrontModalWindow,
     [](PluginParamBlock& b) {
         uint32_t found = 0;
         // Stops at the first visible window that has a process entry and is modal. The found id
         // doubles as the stop sign, and 0 is the answer when there is none.
         for (TbWindow* w = TbWindowGetFirst(); w && !found; w = w->next)
             if (w->visible && GetProcessWindowEntry(w, false) && IsWindowStackModal(w))
                 found = w->id;
         b.Set<uint32_t>(kPbHandle, found);
     }},
    // The active-window test runs on the window; its answer is not stored.
    {kApiIsActiveWindow,
     [](PluginParamBlock& b) {
         ProcessWindowEntry* entry = nullptr;
         IsActiveWindowOfProcess(EntryWindow(b, &entry));
     }},
    {kApiWindowEntryFlagA,
     [](PluginParamBlock& b) {
         ProcessWindowEntry* entry = nullptr;
         EntryWindow(b, &entry);
         // A window without an entry is an error of -1, and the flag keeps the caller's byte.
         if (!entry)
             b.SetInt16(kPbError, -1);
         else
             b.SetByte(kPbFlag1, entry->stackModal);
     }},
    {kApiWindowEntryFlagB,
     [](PluginParamBlock& b) {
         ProcessWindowEntry* entry = nullptr;
         EntryWindow(b, &entry);
         if (!entry)
             b.SetInt16(kPbError, -1);
         else
             b.SetByte(kPbFlag1, entry->activatable);
     }},
    {kApiSetDialogAreaProc,
     [](PluginParamBlock& b) {
         Named n {b};
         void* address = nullptr;
         if (!n || !OptionalAddress(b, kPbLong, kSqAddressRoutine, address))
             return;
         // The data counts only with the marker in argument 2 and is 0 otherwise. It is passed on
         // as a bare number, without a lookup as a handle, because it is the plug-in's own.
         const intptr_t data = b.GetInt32(kPbArg2) == kAreaProcDataMarker ? intptr_t(b.Get<uint32_t>(kPbHandle)) : 0;
         // Stays empty when the address is 0, and the empty routine is what SetDialogAreaProc then
         // gets.
         DialogAreaRoutine routine;
         if (address) {
             auto plugIn = reinterpret_cast<ApiDialogAreaRoutine>(address);
             // Turns the dialog into its id at each call, since a plug-in knows dialogs by id. The
             // address is captured by value because the routine is used after this service has
             // returned.
             routine = [plugIn](DialogHandle dialog, int32_t message, intptr_t given) {
                 return plugIn(DialogContextId(dialog), message, given);
             };
         }
         SetDialogAreaProc(n.dialog, n.c(), std::move(routine), data);
     }},
    {kApiSetDialogPicture,
     [](PluginParamBlock& b) {
         Named n {b};
         if (!n)
             return;
         Handle picture = b.Get<uint32_t>(kPbHandle) != 0 ? ApiHandleArgument(b, kPbHandle) : nullptr;
         // Null is passed on only when the plug-in gave 0. A handle that did not resolve is also
         // null, and this test keeps it from being taken for that.
         if (picture || b.Get<uint32_t>(kPbHandle) == 0)
             SetDialogPicture(n.dialog, n.c(), picture);
     }},
    {kApiPutDialogArrayTextHandle,
     [](PluginParamBlock& b) {
         Named n {b};
         if (!n)
             return;
         Handle text = b.Get<uint32_t>(kPbHandle) != 0 ? ApiHandleArgument(b, kPbHandle) : nullptr;
         if (text || b.Get<uint32_t>(kPbHandle) == 0)
             SetDialogTextArrayElementHandle(n.dialog, n.c(), b.GetInt16(kPbArg2), text);
     }},
    // Windows cross the block as their toolbox ids.
    {kApiDialogOfWindow,
     [](PluginParamBlock& b) {
         DialogHandle d = DialogOfWindow(TbWindowFromId(b.Get<uint32_t>(kPbArg2)));
         // A dialog that was not opened through these services gets its id here, at the first time
         // a plug-in asks for it. Without a dialog, or without a free id, the answer is 0.
         if (d && !d->apiId)
             Register(d);
         b.Set<uint32_t>(kPbArg1, DialogContextId(d));
     }},
    {kApiWindowOfDialog,
     [](PluginParamBlock& b) {
         if (DialogHandle d = ContextArgument(b)) {
             TbWindow* w = d->context ? d->context->GetToolboxWindow() : nullptr;
             b.Set<uint32_t>(kPbArg2, w ? w->id : 0);
         }
     }},
    {kApiDialogReserved341, [](PluginParamBlock& b) { Named n {b}; }},
    // The dialog's entry record is its context here.
    {kApiGetFocusObjectName,
     [](PluginParamBlock& b) {
         DialogHandle d = ContextArgument(b);
         if (!d)
             return;
         uint8_t name[32] = {};
         // A dialog that is closed or has no entry object in focus answers an empty name.
         if (d->context && !d->closed)
             if (VFormObject* focus = d->context->CurrentEntryObject()) {
                 formrec::Name(focus->Record(), formrec::kNameOffset, name);
                 if (name[0] > 31)
                     name[0] = 31;
             }
         // 33 bytes take the length, up to 31 characters and a closing zero, so the name can be
         // read as a Pascal string or, one byte further on, as a zero-terminated one.
         std::memset(b.bytes + kPbText, 0, 33);
         std::memcpy(b.bytes + kPbText, name, size_t(name[0]) + 1);
     }},
    {kApiProcessAbortRequested,
     [](PluginParamBlock& b) {
         const int32_t n = b.GetInt32(kPbArg1);
         // 0 stands for the current process. The range is tested before the cast to 16 bits, so
         // 65537 cannot pass for process 1; numbers out of range or without a live process answer
         // 0.
         const taskuser* t = n >= 0 && n <= 32767 ? LiveTaskUser(n == 0 ? CurrentProcessNumber() : int16_t(n)) : nullptr;
         b.SetByte(kPbFlag1, t && t->abortRequested ? 1 : 0);
     }},
    // Lists: the dialog's list box of that variable name stands for the list.
    {kApiFillDialogTableFieldList,
     [](PluginParamBlock& b) {
         Named n {b};
         if (!n)
             return;
         std::string types;
         bool filtered = false;
         if (!TypeFilterArgument(b, filtered, types))
             return;
         TableFieldListOptions options;
         options.fieldTypes = filtered ? &types : nullptr;
         options.keepOrder = b.GetInt32(kPbArg3) != 0;
         // A field number above 0 serves as a switch here and not as a field.
         options.subrecords = b.GetInt16(kPbField) > 0;
         options.customTitles = b.GetInt32(kPbArg4) == kListCustomTitles;
         FillDialogTableFieldList(n.dialog, n.c(), b.GetInt16(kPbTable), options);
     }},
    {kApiDisposeDialogList,
     [](PluginParamBlock& b) {
         if (Named n {b})
             DisposeDialogList(n.dialog, n.c());
     }},
    {kApiGetDialogListField,
     [](PluginParamBlock& b) {
         Named n {b};
         if (!n)
             return;
         DialogListItem item;
         int32_t row = 0;
         const bool chosen = GetDialogListItem(n.dialog, n.c(), &item, &row);
         // A table's own row: -1, and the item (its row) in place of a field. A subfield's:
         // the table, the subfield and the subtable's field array at 266, as the structure
         // selectors take a subtable.
         const bool titled = chosen && item.field != 0 && CustomTitlePositions(b);
         // Nothing chosen gives table 0 and field 0. The table's own row, say row 3, gives -1 and
         // 3. With custom titles for the tables 5, 2 and 9, a field of table 9 gives table 3.
         b.SetInt16(kPbTable, !chosen ? int16_t(0)
                              : item.field == 0 ? int16_t(-1)
                              : titled ? TitlePosition(0, item.table) : item.table);
         // The row is held to 32767 because the field's place in the block has 16 bits. A subfield
         // keeps its stored number even with custom titles, though the table beside it is given as
         // a position.
         b.SetInt16(kPbField, !chosen ? int16_t(0)
                              : item.field == 0 ? int16_t(std::min(row, 32767))
                              : item.subfield != 0 ? item.subfield
                              : titled ? TitlePosition(item.table, item.field) : item.field);
         // Stays null, and goes out as 0, when the row is no subfield or its table has no entry.
         Handle sub = nullptr;
         if (chosen && item.subfield != 0)
             if (const TableEntry* entry = TableEntryOf(item.table))
                 sub = FieldArraySubtable(entry->fieldArray, item.field);
         b.Set<uint32_t>(kPbHandle, sub ? TbHandleTo32(sub) : 0);
     }},
    {kApiSelectDialogListField,
     [](PluginParamBlock& b) {
         Named n {b};
         if (!n)
             return;
         int16_t table = b.GetInt16(kPbTable), field = b.GetInt16(kPbField);
         if (CustomTitlePositions(b)) {
             // The way back from kApiGetDialogListField: positions among the titles become stored
             // numbers, and the table comes first because the field's titles depend on it.
             table = TitledNumber(0, table);
             // Field 0, the table's own row, is no position and passes unchanged. So does the
             // field when the table's position is not in the titles; the table is then 0 and is
             // left to SelectDialogListField.
             const int16_t stored = field != 0 && table > 0 ? TitledNumber(table, field) : field;
             if (table > 0 && field != 0 && stored == 0) {
                 b.SetInt16(kPbError, 4003);
                 return;
             }
             field = stored;
         }
         // The result is written as the block's error in any case, so it also replaces an error
         // set before.
         b.SetInt16(kPbError, SelectDialogListField(n.dialog, n.c(), table, field));
     }},
    {kApiGetDialogListCount,
     [](PluginParamBlock& b) {
         if (Named n {b})
             b.SetInt32(kPbArg2, GetDialogListCount(n.dialog, n.c()));
     }},
    {kApiGetDialogListSelection,
     [](PluginParamBlock& b) {
         if (Named n {b})
             b.SetInt32(kPbArg2, GetDialogListChosenRow(n.dialog, n.c()));
     }},
    {kApiSetDialogListSelection,
     [](PluginParamBlock& b) {
         if (Named n {b})
             SetDialogListChosenRow(n.dialog, n.c(), b.GetInt32(kPbArg2));
     }},
    {kApiSetDialogObjectPair,
     [](PluginParamBlock& b) {
         if (Named n {b})
             SetDialogObjectRange(n.dialog->context, n.c(), b.GetInt16(kPbArg2), b.GetInt16(kPbArg3));
     }},
    {kApiSetDialogEntryFilter,
     [](PluginParamBlock& b) {
         if (Named n {b}) {
             uint8_t filter[256];
             BlockPascal(b, kPbText, filter);
             SetDialogEntryFilter(n.dialog, n.c(), filter);
         }
     }},
    {kApiSetDialogUpperBound, [](PluginParamBlock& b) { ServeEntryBound(b, true); }},
    {kApiSetDialogLowerBound, [](PluginParamBlock& b) { ServeEntryBound(b, false); }},
    {kApiSetDialogObjectText,
     [](PluginParamBlock& b) {
         if (Named n {b}) {
             uint8_t title[256];
             BlockPascal(b, kPbText, title);
             SetDialogObjectTitleQuiet(n.dialog->context, n.c(), title);
         }
     }},

    // Objects by name.
    {kApiEnableDialogObject,
     [](PluginParamBlock& b) {
         if (Named n {b})
             EnableDialogObject(n.dialog, n.c(), b.GetByte(kPbFlag1) != 0);
     }},
    {kApiShowDialogObject,
     [](PluginParamBlock& b) {
         if (Named n {b})
             HideDialogObject(n.dialog, n.c(), b.GetInt32(kPbArg2) != 0);
     }},
    {kApiShowDialogStaticObject,
     [](PluginParamBlock& b) {
         if (Named n {b})
             HideDialogObjectByName(n.dialog, n.c(), b.GetInt32(kPbArg2) != 0);
     }},
    {kApiSetDialogObjectTitle,
     [](PluginParamBlock& b) {
         if (Named n {b}) {
             uint8_t title[256];
             BlockPascal(b, kPbText, title);
             SetDialogObjectTitle(n.dialog, n.c(), b.GetByte(kPbFlag1) != 0, title);
         }
     }},
    {kApiGetDialogObjectRect,
     [](PluginParamBlock& b) {
         Named n {b};
         if (!n)
             return;
         auto* out = static_cast<TbRect*>(ApiAddressArgument(b, kPbArg2, kSqAddressData));
         if (!out)
             return;
         // Starts empty, and an empty rectangle is the sign that the object gave none; the
         // rectangle found through the variable is then tried. When that fails too, the plug-in
         // gets an empty rectangle.
         TbRect r {};
         GetDialogObjectRect(n.dialog, n.c(), &r);
         if (r.bottom <= r.top || r.right <= r.left)
             GetDialogVariableRect(n.dialog, n.c(), &r);
         *out = r;
     }},
    {kApiRedrawDialogObject,
     [](PluginParamBlock& b) {
         Named n {b};
         if (!n || !n.dialog->context)
             return;
         TbRect r {};
         GetDialogObjectRect(n.dialog, n.c(), &r);
         // An object without area has nothing to redraw. The others are marked invalid and not
         // drawn within this call.
         if (TbWindow* w = n.dialog->context->EntryWindow(); w && r.bottom > r.top && r.right > r.left)
             InvalidateWindowRect(w, r);
     }},
    {kApiGotoDialogObject,
     [](PluginParamBlock& b) {
         if (Named n {b})
             GotoDialogObject(n.dialog, n.c());
     }},
    {kApiMatchObjectName,
     [](PluginParamBlock& b) {
         uint8_t name[256];
         BlockPascal(b, kPbText, name);
         b.SetByte(kPbFlag1, MatchObjectName(name, BlockCString(b, kPbText2, 31).c_str()) ? 1 : 0);
     }},
};

} // namespace

// 0 stands for no dialog and also for one that has no id yet, so 0 does not prove that the dialog
// is missing.
uint32_t DialogContextId(DialogHandle dialog) { return dialog ? dialog->apiId : 0; }

// Asks for the context kind, so an id of another kind does not resolve. Sets no error;
// ContextArgument adds that for the services.
DialogHandle DialogOfContextId(uint32_t id)
{
    return id ? static_cast<DialogHandle>(GatewayIds().Lookup(kDialogContextIdKind, id)) : nullptr;
}

// 0 asks for the first flag, and any other number gives the second.
bool NextWindowFlag(int which) { return which == 0 ? gNextWindowFlags.first : gNextWindowFlags.second; }

// Has to run before a plug-in's dialog call can be served. It also fills the hooks through which
// form code reaches dialogs by id, without knowing the dialog's type.
void RegisterDialogApiServices()
{
    for (const Row& row : kRows)
        RegisterApiService(row.selector, row.service);
    gDialogFormServices.RunsOpen = FormDialogsRunOpen;
    gDialogFormServices.ContextOfDialogRecord = [](void* record) -> uint32_t {
        // The record's own id is looked up again and must lead back to the same record; an id that
        // no longer does gives 0.
        const uint32_t id = record ? static_cast<DialogHandle>(record)->apiId : 0;
        return id != 0 && DialogOfContextId(id) == record ? id : 0;
    };
    // Tells whether the id named a dialog, so the caller learns of one that is gone. Show and Read
    // below do nothing in that case and report nothing.
    gDialogFormServices.Load = [](uint32_t id, const std::string& form, const DialogVariables& variables) {
        DialogHandle dialog = DialogOfContextId(id);
        if (dialog)
            LoadFormVariables(dialog, form, variables);
        return dialog != nullptr;
    };
    gDialogFormServices.Show = [](uint32_t id, const DialogVariables& variables) {
        if (DialogHandle dialog = DialogOfContextId(id))
            ShowFormVariables(dialog, variables);
    };
    gDialogFormServices.Read = [](uint32_t id, DialogVariables& variables) {
        if (DialogHandle dialog = DialogOfContextId(id))
            ReadFormVariables(dialog, variables);
    };
}
