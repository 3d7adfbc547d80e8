/*
 * Runs a form as a dialog, either modal with its own rounds or modeless with events handed in one
 * by one, by calling numbered engine selectors. fVariables holds the dialog's values as text: it
 * is loaded into the open form before the user acts, read back when an object ends a turn, and
 * handed to the provider when the engine has no form open. The engine reaches the C++ object
 * through a serial number kept as the context's owner and looked up among the live dialogs.
 * Opening leads to handler calls, a result set by End, and Close.
 */
#include "framework/windows/VDial7Q.h"

#include "framework/core/VEngine.h"
#include "framework/core/VString.h"
#include "framework/files/VDesignResFile.h"
#include "framework/services/DialogFormServices.h"
#include "framework/services/GatewayAddressServices.h"
#include "framework/windows/VFrame.h"
#include "framework/windows/VPlugIn.h"
#include "host/DialogArrays.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

constexpr size_t kShortTextLimit = 255;

std::string Key(const std::string& name, const char* suffix) { return name + suffix; }

} // namespace

bool DialogsUnattended() { return DialogProviderInUse().Unattended(); }

namespace {
// One pair serves the whole process, so a later choice replaces an earlier one.
int16_t gPendingMenu = 0, gPendingItem = 0;
}

void VDial7Q::SetPendingMenuChoice(int16_t menu, int16_t item)
{
    gPendingMenu = menu;
    gPendingItem = item;
}

// Either pointer may be null. Reading does not clear the pair, so a second call gives the same
// answer.
void VDial7Q::PendingMenuChoice(int16_t* menu, int16_t* item)
{
    if (menu)
        *menu = gPendingMenu;
    if (item)
        *item = gPendingItem;
}

namespace {

// The gateway's dialog selectors the class reaches through the engine (negated).
constexpr int16_t kNewDialogContext = 200;
constexpr int16_t kDisposeDialog = 202;
constexpr int16_t kSetDialogOwner = 258;
constexpr int16_t kGetDialogOwner = 259;
constexpr int16_t kDialogHandleEvent = 385;
constexpr int16_t kNewSharedDialogContext = 449;
constexpr int16_t kSetDialogAreaProc = 221;
constexpr int32_t kAreaDataMarker = 6642;
constexpr int16_t kOpenDialog = 201;
constexpr int16_t kRunDialogLoop = 203;
constexpr int16_t kEnableDialogVariable = 204;
constexpr int16_t kSetDialogLong = 208;
constexpr int16_t kSetDialogText = 212;
constexpr int16_t kBeginDialogUpdate = 226;
constexpr int16_t kEndDialogUpdate = 227;
constexpr int16_t kClearDialogStringArray = 228;
constexpr int16_t kShowDialogObject = 232;
constexpr int16_t kGotoDialogPage = 233;
constexpr int16_t kGetDialogPage = 234;
constexpr int16_t kRedrawDialogObject = 244;
constexpr int16_t kEnableDialogObjects = 251;
constexpr int16_t kShowDialogStaticObject = 337;
constexpr int16_t kCloseDialogWindow = 363;
constexpr int16_t kRetagWindows = 408;
constexpr int16_t kFillFromResource = 223;
constexpr int16_t kFillWithTables = 224;
constexpr int16_t kFillWithFields = 225;
constexpr int16_t kFillTableFieldList = 235;
constexpr int16_t kDisposeList = 236;
constexpr int16_t kGetDropInfo = 237;
constexpr int16_t kGetListField = 238;
constexpr int16_t kNewLongArray = 239;
constexpr int16_t kFillFromText = 241;
constexpr int16_t kGetArraySize = 242;
constexpr int16_t kPutArrayPicture = 246;
constexpr int16_t kSetDialogPicture = 213;
constexpr int16_t kAppendPictures = 247;
constexpr int16_t kSetUpperBound = 252;
constexpr int16_t kSetLowerBound = 253;
constexpr int16_t kSetObjectOption = 260;
constexpr int16_t kSelectListField = 263;
constexpr int16_t kGetObjectRect = 222;
constexpr int16_t kEnterScope = 215;
constexpr int16_t kLeaveScope = 216;
constexpr int16_t kNewRealArray = 327;
constexpr int16_t kSetObjectText = 330;
constexpr int16_t kNewTextArray = 331;
constexpr int16_t kPutArrayTextHandle = 332;
constexpr int16_t kGetArrayTextHandle = 333;
constexpr int16_t kSetObjectTitle = 340;
constexpr int16_t kResizeWindow = 397;
constexpr int16_t kFindArrayLong = 398;
constexpr int16_t kFindArrayReal = 399;
constexpr int16_t kGetFocusObject = 405;
constexpr int16_t kSetObjectPair = 406;
constexpr int16_t kSetTimer = 409;
constexpr int16_t kGotoObject = 416;
constexpr int16_t kVariableEnabled = 447;
constexpr int16_t kFindArrayText = 516;
constexpr int16_t kGetListCount = 517;
constexpr int16_t kGetListSelection = 528;
constexpr int16_t kSetListSelection = 529;
constexpr int16_t kNewDateArray = 587;
constexpr int16_t kEndDialog = 425;
constexpr int16_t kWindowOfDialog = 262;
constexpr int16_t kSetNextWindowKind = 357;
// The next window kind's code for a document window (0: the window's own kind again).
constexpr int32_t kDocumentWindowCode = 1;

// This block carries no dialog context: the code is engine state that applies to the next window
// made. Whoever sets it must send 0 afterwards, as OpenInEngine does.
void SetNextWindowKindCode(int32_t code)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, code);
    CallEngine(-kSetNextWindowKind, block);
}
// "6565" at 304: the open call reads its option byte at 9 (1 keeps the window hidden).
constexpr int32_t kOpenOptionMarker = 0x36353635;

// The name at 310 of a dialog selector's block, cut as the selectors cut it.
void PutName(PluginParamBlock& block, const std::string& name)
{
    // With its closing zero the name takes at most 32 bytes. Names that agree in their first 31
    // characters are therefore one object to the engine, while fVariables still keeps them apart.
    const std::string cut = name.substr(0, 31);
    std::memcpy(block.bytes + kPbText2, cut.c_str(), cut.size() + 1);
}

// The live dialogs by serial number (the owner value their context keeps).
std::map<uint32_t, VDial7Q*>& LiveDialogs()
{
    // A static inside the function is built on first use, so the map exists whenever a dialog is
    // made, even during static initialisation.
    static std::map<uint32_t, VDial7Q*> live;
    return live;
}
uint32_t gNextSerial = 0;

// The dialog whose form's loop runs open now (its events reach it).
VDial7Q* gLooping = nullptr;

// The first byte is the length: 3, 'a', 'b', 'c' gives "abc". The string is built by count, so a
// zero byte in the text does not end it.
std::string PascalText(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// A handle of the text's characters (null for none).
Handle TextHandle(const std::string& text)
{
    // The caller owns the handle and disposes it after the engine call. An empty text gives a
    // handle of size 0, not null, and copies nothing.
    Handle h = TbHandleNew(int32_t(text.size()));
    if (h != nullptr && !text.empty())
        std::memcpy(*h, text.data(), text.size());
    return h;
}

// The name passes through a Pascal string in the Mac character set, the form the dialog texts here
// are kept in. Without an engine the answer is an empty name.
std::string TableName(int16_t table)
{
    if (gEngine == nullptr)
        return {};
    VStr<255> name;
    gEngine->GetTableName(name, table, false);
    uint8_t p[256];
    name.ToPString(p, 255, kCharSetMac);
    return PascalText(p);
}

std::string FieldName(int16_t table, int16_t field)
{
    if (gEngine == nullptr)
        return {};
    VStr<255> name;
    gEngine->GetFieldName(name, table, field, false);
    uint8_t p[256];
    name.ToPString(p, 255, kCharSetMac);
    return PascalText(p);
}

} // namespace

VDial7Q::VDial7Q(VObject* owner, const char* formName, int16_t flag)
    : fOwner(owner), fFormName(formName != nullptr ? formName : "")
{
    // When the counter wraps from 4294967295 to 0, the next number is taken, so 0 is never a
    // dialog's serial.
    fSerial = ++gNextSerial;
    if (fSerial == 0)
        fSerial = ++gNextSerial;
    // The dialog is entered in the map before the engine learns its serial, so a lookup by that
    // serial finds it from the start.
    LiveDialogs()[fSerial] = this;
    PluginParamBlock block;
    // Success needs two zeros: the call's own result and the error field the engine writes into
    // the block. Only then is the context taken and the serial stored in it as owner.
    if (CallEngine(int16_t(-(flag != 0 ? kNewDialogContext : kNewSharedDialogContext)), block) == 0 &&
        block.GetInt16(kPbError) == 0) {
        fContext = block.Get<uint32_t>(kPbArg1);
        PluginParamBlock owned;
        owned.Set<uint32_t>(kPbArg1, fContext);
        owned.Set<uint32_t>(kPbArg2, fSerial);
        CallEngine(-kSetDialogOwner, owned);
    }
}

VDial7Q::~VDial7Q()
{
    // The views are deleted and the map emptied before the context is disposed. A close message
    // sent during the disposal then finds no view and cannot delete one twice. The serial leaves
    // the live map last, so such a message still finds its dialog.
    for (auto& [area, view] : fPlugIns)
        delete view;
    fPlugIns.clear();
    if (fContext != 0) {
        PluginParamBlock block;
        block.Set<uint32_t>(kPbArg1, fContext);
        CallEngine(-kDisposeDialog, block);
    }
    LiveDialogs().erase(fSerial);
}

bool VDial7Q::SetObjectHandler(const std::string& area)
{
    // One registered address serves all dialogs and areas, because AreaRoutine is told the context
    // and the area's number with its call.
    static uint32_t routine = 0;
    if (fContext == 0 || !gGatewayAddressServices.RegisterRoutine)
        return false;
    if (routine == 0)
        routine = gGatewayAddressServices.RegisterRoutine(reinterpret_cast<void*>(&VDial7Q::AreaRoutine));
    if (routine == 0)
        return false;
    size_t index = 0;
    while (index < fAreas.size() && fAreas[index] != area)
        ++index;
    if (index == fAreas.size())
        fAreas.push_back(area.substr(0, 30));
    PluginParamBlock block;
    block.Set<uint32_t>(kPbArg1, fContext);
    const std::string name = area.substr(0, 30);
    std::memcpy(block.bytes + kPbText2, name.c_str(), name.size() + 1);
    block.Set<uint32_t>(kPbLong, routine);
    block.SetInt32(kPbArg2, kAreaDataMarker);
    // The engine hands this number back as data. It is the area's place in fAreas counted from 1,
    // so the first area is 1 and AreaRoutine reads fAreas[0] for it. Entries must keep their
    // places for as long as the engine holds the number.
    block.Set<uint32_t>(kPbHandle, uint32_t(index + 1));
    // A gateway that does not know the routine any more (restarted): a new one.
    if (CallEngine(-kSetDialogAreaProc, block) != 0 || block.GetInt16(kPbError) != 0) {
        routine = gGatewayAddressServices.RegisterRoutine(reinterpret_cast<void*>(&VDial7Q::AreaRoutine));
        // The same block is sent again, so the old error is cleared first; otherwise a successful
        // second call could be read as failed. There is one retry, then the method gives up.
        block.SetInt16(kPbError, 0);
        block.Set<uint32_t>(kPbLong, routine);
        if (routine == 0 || CallEngine(-kSetDialogAreaProc, block) != 0 || block.GetInt16(kPbError) != 0)
            return false;
    }
    return true;
}

// A null answer makes AreaRoutine reply 0 to the init message. The area's slot stays null, so a
// later init message asks again.
VPlugIn* VDial7Q::CreatePlugIn(const VString&) { return nullptr; }

int32_t VDial7Q::AreaMessage(const std::string&, int32_t, intptr_t) { return 0; }

// Null means either that the area had no init message yet or that its view could not be made. The
// lookup uses find, so asking adds no entry.
VPlugIn* VDial7Q::PlugInOf(const std::string& area) const
{
    auto it = fPlugIns.find(area);
    return it == fPlugIns.end() ? nullptr : it->second;
}

namespace {

// The structure's resource file is current while an area's object handler runs, so the
// handler finds the structure's resources. The files are asked for each time: the
// structure open now may not be the one of an earlier call.
class StructureFileAccess {
public:
    StructureFileAccess()
    {
        if (gEngine != nullptr)
            fFile.BeginAccess();
    }
    ~StructureFileAccess()
    {
        if (gEngine != nullptr)
            fFile.EndAccess();
    }
    // A copy would end the access a second time in its own destructor.
    StructureFileAccess(const StructureFileAccess&) = delete;
    StructureFileAccess& operator=(const StructureFileAccess&) = delete;

private:
    VDesignResFile fFile;
};

} // namespace

// The engine calls this static method for every registered area; the context leads to the dialog
// and data to the area. A context whose dialog is gone is answered with 0.
int32_t VDial7Q::AreaRoutine(uint32_t context, int32_t message, intptr_t data)
{
    // Declared first, so the access covers the whole handler and ends on each return path.
    StructureFileAccess access;
    VDial7Q* dialog = OfContext(context);
    if (!dialog)
        return 0;
    const bool numbered = data >= 1 && size_t(data) <= dialog->fAreas.size();
    const bool init = message == kAreaInitMessage || message == kAreaInitMessage2;
    if (init || message == kAreaCloseMessage) {
        if (!numbered)
            return 0;
        const std::string& area = dialog->fAreas[size_t(data - 1)];
        // The subscript makes a null slot on first sight of the area. A reference into a std::map
        // stays valid while other entries are added, so the slot can still be written after
        // CreatePlugIn returns.
        VPlugIn*& view = dialog->fPlugIns[area];
        // A repeated init message for an area that has its view makes no second one and falls
        // through to the answer 0.
        if (init && view == nullptr) {
            VStr<40> name;
            name.FromAnsiCString(area.c_str());
            view = dialog->CreatePlugIn(name);
            return view != nullptr ? 1 : 0;
        }
        if (message == kAreaCloseMessage) {
            // Deleting null does nothing, so closing an area without a view also answers 1. The
            // slot is not touched after the erase, which ends the reference.
            delete view;
            view = nullptr;
            dialog->fPlugIns.erase(area);
            return 1;
        }
        return 0;
    }
    // The dialog layer's own messages (a press, a drawing) may carry their record in
    // place of the area's number: then they are the only area's.
    if (!numbered && dialog->fAreas.size() != 1)
        return 0;
    // With three areas, data 2 picks fAreas[1]. With a single area, data that is no valid number
    // still picks fAreas[0].
    const std::string& area = dialog->fAreas[numbered ? size_t(data - 1) : 0];
    return dialog->AreaMessage(area, message, data);
}

// Turns an engine context into the live object, or null. Callers use it again after engine calls,
// because a dialog may be deleted while the engine runs.
VDial7Q* VDial7Q::OfContext(uint32_t context)
{
    if (context == 0)
        return nullptr;
    PluginParamBlock block;
    block.Set<uint32_t>(kPbArg1, context);
    if (CallEngine(-kGetDialogOwner, block) != 0 || block.GetInt16(kPbError) != 0)
        return nullptr;
    // The owner value is looked up as a number and not used as a pointer, so a dialog that is gone
    // gives no match. Comparing fContext also rejects an owner value that leads to a dialog of
    // another context.
    auto it = LiveDialogs().find(block.Get<uint32_t>(kPbArg2));
    return it != LiveDialogs().end() && it->second->fContext == context ? it->second : nullptr;
}

// Gives one event to the engine for an open dialog and then does what a round of the modal loop
// does. True means the engine took the event; false leaves it to the caller.
bool VDial7Q::DialogWindowEventProc(uint32_t context, uint32_t event)
{
    VDial7Q* dialog = OfContext(context);
    if (!dialog || !dialog->IsOpen())
        return false;
    // The address is registered on the first event and then reused for all dialogs, since
    // EventRoutine finds the dialog itself.
    static uint32_t routine = 0;
    if (routine == 0 && gGatewayAddressServices.RegisterRoutine)
        routine = gGatewayAddressServices.RegisterRoutine(reinterpret_cast<void*>(&VDial7Q::EventRoutine));
    PluginParamBlock block;
    block.Set<uint32_t>(kPbArg1, context);
    block.Set<uint32_t>(kPbArg2, routine);
    block.Set<uint32_t>(kPbArg3, event);
    // A handler may open another dialog, so the former value is saved and put back. While gLooping
    // is this dialog, End called from a form event also tells the engine to end.
    VDial7Q* outer = gLooping;
    gLooping = dialog;
    CallEngine(-kDialogHandleEvent, block);
    gLooping = outer;
    // The dialog may have gone while the engine served the event.
    if (OfContext(context) != dialog || block.GetInt16(kPbError) != 0 || block.GetInt32(kPbLong) == 0)
        return false;
    const int16_t page = dialog->GetPage();
    const char* p = reinterpret_cast<const char*>(block.bytes + kPbText2);
    // At most 31 characters are read, even when no zero byte comes earlier.
    const std::string name(p, strnlen(p, 31));
    const bool ended = block.GetInt16(kPbWord) != 0 || block.GetByte(kPbFlag1) != 0;
    // An event that ended on an object is a turn as the modal loop's: what was entered
    // is read first, the object acts, and what it changed reaches the form.
    if (ended && !dialog->fEnded) {
        // The page is stored before the handlers run, so CurrentPage answers for the page of the
        // event.
        dialog->fVariables["_page"] = std::to_string(page);
        // The first case that fits wins: cancel, then no object, then an accepting object, then a
        // drop, then an ordinary object event. A cancel goes through only if OnCancel answers
        // true.
        if (block.GetByte(kPbFlag2) != 0) {
            if (dialog->OnCancel(name, page))
                dialog->End(0);
        } else if (name.empty()) {
            // Ended with no object (the process is told to stop): the dialog goes.
            dialog->End(0);
        } else {
            if (dialog->fOpenInEngine)
                gDialogFormServices.Read(context, dialog->fVariables);
            if (name[0] == '+' || dialog->IsAcceptingObject(name)) {
                dialog->OnAccept();
            } else if (auto drop = dialog->fVariables.find(kFormDropSource); drop != dialog->fVariables.end()) {
                // The source is copied before the erase, which destroys the entry. Erasing it
                // keeps the next turn from being taken for a drop.
                const std::string source = drop->second;
                dialog->fVariables.erase(drop);
                dialog->OnDrop(name, source);
            } else {
                dialog->OnObjectEvent(name, page);
            }
        }
        // Closes an update that a handler's setters opened, and does nothing if there was none.
        // PushVariables opens an update of its own, so this one has to end first.
        dialog->EndUpdate();
        if (!dialog->fEnded && dialog->fOpenInEngine)
            dialog->PushVariables();
    }
    // OnAccepted runs while the form is still open and can ask it for values. OnModelessEnded
    // comes last: neither this method nor ServeModelessEvent touches the dialog after it.
    if (dialog->fEnded) {
        if (dialog->fResult == 1)
            dialog->OnAccepted();
        dialog->CloseModeless();
        dialog->OnModelessEnded();
    }
    return true;
}

namespace {

// The dialog opened without a loop whose form's window this is (null for none).
VDial7Q* ModelessDialogOfWindow(const TbWindow* window)
{
    if (window == nullptr)
        return nullptr;
    // Each modeless dialog is asked for its window in turn, and one that has none is passed over
    // before its id is turned into a window.
    for (const auto& [serial, dialog] : LiveDialogs())
        if (dialog->ServedModeless() && dialog->GetWindow() != 0 && TbWindowFromId(dialog->GetWindow()) == window)
            return dialog;
    return nullptr;
}

// The dialog a press went to: its release goes there too, wherever the mouse is then.
uint32_t gPressedContext = 0;

} // namespace

// Finds the dialog an event belongs to: a press by the window under the mouse, a release by the
// earlier press, a key by the front window, and update or activate by the window id in the
// message. Without such a dialog the answer is false and the event remains the caller's.
bool VDial7Q::ServeModelessEvent(const TbEventRecord& event)
{
    VDial7Q* dialog = nullptr;
    switch (event.what) {
    case kEventMouseDown: {
        TbWindow* window = nullptr;
        TbWindowFindAtPoint(event.where, &window);
        dialog = ModelessDialogOfWindow(window);
        gPressedContext = dialog != nullptr ? dialog->fContext : 0;
        break;
    }
    case kEventMouseUp: {
        // The press is remembered as a context, not a pointer. If the dialog was deleted before
        // the release, OfContext gives null; context 0, for a press elsewhere, does the same.
        dialog = OfContext(gPressedContext);
        gPressedContext = 0;
        if (dialog != nullptr && !dialog->ServedModeless())
            dialog = nullptr;
        break;
    }
    case kEventKeyDown:
    case kEventAutoKey:
    case kEventKeyUp:
        // Keys with the Command modifier are not offered to the dialog, so the caller gets false
        // and can use them as menu shortcuts.
        if ((event.modifiers & kModifierCommand) == 0)
            dialog = ModelessDialogOfWindow(TbWindowGetFront());
        break;
    case kEventUpdate:
    case kEventActivate: dialog = ModelessDialogOfWindow(TbWindowFromId(event.message)); break;
    default: break;
    }
    if (dialog == nullptr || !gGatewayAddressServices.Installed())
        return false;
    // The engine reads the event through an id of a copy the dialog may change.
    Ptr copy = TbPtrNewZeroed(int32_t(sizeof(TbEventRecord)));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, &event, sizeof event);
    const uint32_t id = gGatewayAddressServices.Register(copy);
    const uint32_t context = dialog->fContext;
    const bool taken = id != 0 && DialogWindowEventProc(context, id);
    // The id is retired before the copy is disposed, so it never names freed memory. The event
    // record passed in stays unchanged whatever the dialog does to the copy.
    if (id != 0)
        gGatewayAddressServices.Retire(id);
    TbPtrDispose(copy);
    return taken;
}

// The comparison is exact, so "ok" is an ordinary object and reaches OnObjectEvent.
bool VDial7Q::IsAcceptingObject(const std::string& object) const
{
    return object == "OK" || object == "bOK" || object == "bAccept";
}

void VDial7Q::SetWindowKind(int16_t kind)
{
    // The kind is read when the window is made, so a change counts only in state 0. Even in
    // OnPreOpen, where the state is 1, it is ignored.
    if (fState == 0)
        fWindowKind = kind;
}

void VDial7Q::BeginUpdate()
{
    // States: 0 is closed, 1 is inside OnPreOpen, 2 is open, 3 is open with an update begun.
    // Setters call this freely: the first one in a turn moves 2 to 3 and tells the engine, and
    // later ones do nothing.
    if (fState != 2)
        return;
    fState = 3;
    if (fOpenInEngine) {
        PluginParamBlock block;
        CallDialog(kBeginDialogUpdate, block);
    }
}

void VDial7Q::EndUpdate()
{
    // Only state 3 has an update to end, so the call may be repeated. It matches one begin with
    // one end however many setters ran between them.
    if (fState != 3)
        return;
    fState = 2;
    if (fOpenInEngine) {
        PluginParamBlock block;
        CallDialog(kEndDialogUpdate, block);
    }
}

bool VDial7Q::TellOwner(int32_t code)
{
    // A frame that answers false to a code it does not know would refuse every dialog:
    // the owner refuses by ending the dialog while it is told.
    if (auto* frame = dynamic_cast<VFrame*>(fOwner)) {
        // The flag doubles as the owner's refusal. It is cleared so that an End during the notice
        // can be seen, then combined with the old value: a dialog that had ended before stays
        // ended without counting as refused.
        const bool ended = fEnded;
        fEnded = false;
        frame->Notify(nullptr, code, reinterpret_cast<intptr_t>(this));
        const bool refused = fEnded;
        fEnded = fEnded || ended;
        return !refused;
    }
    // An owner that is no frame, or no owner at all, cannot refuse.
    return true;
}

int32_t VDial7Q::CallDialog(int16_t selector, PluginParamBlock& block) const
{
    // kPbArg1 is overwritten here with the context, so callers put their own values in other
    // fields. The result is -1 when the call itself failed, else the block's error; 0 is success.
    block.Set<uint32_t>(kPbArg1, fContext);
    if (CallEngine(int16_t(-selector), block) != 0)
        return -1;
    return block.GetInt16(kPbError);
}

void VDial7Q::CallNamed(int16_t selector, const std::string& name, int32_t value, int32_t at)
{
    if (!fOpenInEngine)
        return;
    PluginParamBlock block;
    PutName(block, name);
    // The flag field is a single byte, and a 32-bit write there would run over its neighbours.
    // Other places take the whole value.
    if (at == kPbFlag1)
        block.SetByte(kPbFlag1, uint8_t(value != 0 ? 1 : 0));
    else
        block.SetInt32(at, value);
    CallDialog(selector, block);
}

bool VDial7Q::OpenInEngine()
{
    // Cleared first, so each early return leaves the dialog marked as not open in the engine.
    // NextAnswer then runs the form through the provider.
    fOpenInEngine = false;
    if (!fKeepFormOpen || fContext == 0 || !gDialogFormServices.Installed() || !gDialogFormServices.RunsOpen())
        return false;
    // The values are loaded before the form opens and shown once it is open. A failed load gives
    // up before a window is made.
    if (!gDialogFormServices.Load(fContext, fFormName, fVariables))
        return false;
    PluginParamBlock block;
    const std::string form = fFormName.substr(0, 247);
    std::memcpy(block.bytes + kPbText, form.c_str(), form.size() + 1);
    // The form name above is zero-ended, but the title is a Pascal string: "Setup" is stored as
    // the byte 5 and five characters. It is cut to 80.
    const std::string title = fTitle.substr(0, 80);
    block.SetByte(kPbText2, uint8_t(title.size()));
    std::memcpy(block.bytes + kPbText2 + 1, title.data(), title.size());
    block.SetInt32(kPbArg3, WindowKind());
    block.SetInt16(kPbWord, fModalMode);
    block.SetByte(kPbFlag1, 1);
    block.Set<uint32_t>(kPbArg4, fContext);
    block.SetInt32(kPbLong, kOpenOptionMarker);
    block.SetByte(kPbFlag2, 0);
    // A window without a loop of its own is a document window among the others, not a
    // modal one that keeps the front.
    if (fModeless)
        SetNextWindowKindCode(kDocumentWindowCode);
    // The place chosen goes by the id of a copy of its rectangle.
    Ptr place = nullptr;
    uint32_t placeId = 0;
    // A rectangle without height or width is not sent. The allocation is tested last, so memory is
    // taken only when the rectangle will be registered.
    if (fPlace.bottom > fPlace.top && fPlace.right > fPlace.left && gGatewayAddressServices.Installed()
        && (place = TbPtrNewZeroed(int32_t(sizeof(TbRect)))) != nullptr) {
        std::memcpy(place, &fPlace, sizeof fPlace);
        placeId = gGatewayAddressServices.Register(place);
        block.Set<uint32_t>(kPbArg2, placeId);
    }
    // Opened means error 0 and this dialog's own context in the answer. The rectangle is needed
    // only during the call, so its id and copy go right after it, on failure too.
    const bool opened = CallDialog(kOpenDialog, block) == 0 && block.Get<uint32_t>(kPbArg1) == fContext;
    if (placeId != 0)
        gGatewayAddressServices.Retire(placeId);
    if (place != nullptr)
        TbPtrDispose(place);
    // The window kind code is reset even when the open failed, or the next window made elsewhere
    // would take it.
    if (fModeless)
        SetNextWindowKindCode(0);
    if (!opened)
        return false;
    fOpenInEngine = true;
    gDialogFormServices.Show(fContext, fVariables);
    return true;
}

// The owner is told first and may refuse, then OnPreOpen may refuse by calling End. A form the
// engine could not open still counts as open here, so OnOpen runs in both cases. False means a
// refusal or an empty form name.
bool VDial7Q::Open()
{
    fEnded = false;
    fResult = 0;
    bool go = TellOwner(-998);
    fState = 1;
    if (go) {
        OnPreOpen();
        go = !fEnded;
    }
    // The state goes back to 0 before the test, so a refused dialog is left as closed.
    fState = 0;
    if (!go || fFormName.empty())
        return false;
    fEnded = false;
    // A form the engine cannot open runs through the provider, which tells the user.
    OpenInEngine();
    // State 2 is set before OnOpen, so setters called there are gathered into one update, which
    // EndUpdate finishes.
    fState = 2;
    OnOpen();
    EndUpdate();
    return true;
}

void VDial7Q::Close()
{
    // OnClose and the disposal of lists come while the form is still open, because named calls do
    // nothing once fOpenInEngine is false. DoModal and OpenModeless also call Close after a
    // refused open, so OnClose must cope with a form that never appeared.
    OnClose();
    for (const std::string& list : fListsToDispose) {
        PluginParamBlock block;
        CallNamedBlock(kDisposeList, list, block);
    }
    fListsToDispose.clear();
    if (fOpenInEngine) {
        PluginParamBlock block;
        CallDialog(kCloseDialogWindow, block);
        fOpenInEngine = false;
    }
    fState = 0;
    fModeless = false;
    TellOwner(-997);
}

bool VDial7Q::OpenModeless()
{
    // Set before Open because OpenInEngine chooses the window kind by it. Close clears it again,
    // also after a refusal.
    fModeless = true;
    if (Open())
        return true;
    Close();
    return false;
}

void VDial7Q::CloseModeless()
{
    // A closed dialog is left alone, so OnClose and the owner's notice do not run twice.
    if (fState != 0)
        Close();
}

void VDial7Q::PushVariables()
{
    // The changes made since the last turn (by the accessors or in Variables()) reach
    // the open form before the user acts again.
    PluginParamBlock update;
    // The update bracket makes the engine take the whole load as one change. This call bypasses
    // BeginUpdate, so fState is left as it is.
    CallDialog(kBeginDialogUpdate, update);
    gDialogFormServices.Load(fContext, fFormName, fVariables);
    gDialogFormServices.Show(fContext, fVariables);
    PluginParamBlock updated;
    CallDialog(kEndDialogUpdate, updated);
}

bool VDial7Q::NextAnswer(FormDialogAnswer& answer)
{
    // With no form in the engine the provider runs the form for one answer and returns, and each
    // round calls it anew with the current values.
    if (!fOpenInEngine) {
        answer = RunFormDialog(fFormName, fVariables);
        return true;
    }
    PushVariables();
    static uint32_t routine = 0;
    if (routine == 0 && gGatewayAddressServices.RegisterRoutine)
        routine = gGatewayAddressServices.RegisterRoutine(reinterpret_cast<void*>(&VDial7Q::EventRoutine));
    for (;;) {
        PluginParamBlock block;
        block.Set<uint32_t>(kPbArg2, routine);
        VDial7Q* outer = gLooping;
        gLooping = this;
        // The engine's loop runs until an object, a cancel or End stops it; meanwhile events
        // arrive through EventRoutine. A failure here returns false, which RunRound turns into
        // End(0).
        const int32_t looped = CallDialog(kRunDialogLoop, block);
        gLooping = outer;
        if (looped != 0)
            return false;
        const char* p = reinterpret_cast<const char*>(block.bytes + kPbText2);
        const std::string name(p, strnlen(p, 31));
        const bool cancelled = block.GetByte(kPbFlag1) != 0;
        // A resize ends the loop without ending the dialog.
        if (!cancelled && name == "+++")
            continue;
        answer.accepted = !cancelled;
        answer.button = cancelled ? std::string() : name;
        // On a cancel the entered values are not read back, so fVariables keeps what it held
        // before.
        if (answer.accepted)
            gDialogFormServices.Read(fContext, fVariables);
        PluginParamBlock page;
        if (CallDialog(kGetDialogPage, page) == 0 && page.GetInt32(kPbArg2) >= 1)
            fVariables["_page"] = std::to_string(page.GetInt32(kPbArg2));
        return true;
    }
}

// One turn of a modal dialog: timer, answer, one handler, end of update. True asks for another
// turn. The case order is that of DialogWindowEventProc, so handlers see the same rules with or
// without a loop.
bool VDial7Q::RunRound()
{
    if (!IsOpen() || fEnded)
        return false;
    // With a timer set, OnTimer runs once at the start of each round. It may end the dialog, so
    // fEnded is tested again before the form waits for the user.
    if (fTimer > 0)
        OnTimer();
    if (fEnded)
        return false;
    FormDialogAnswer answer;
    if (!NextAnswer(answer)) {
        End(0);
    } else if (!answer.accepted) {
        // OnCancel can answer false to keep the dialog open; the next round then runs the form
        // again.
        if (OnCancel(answer.button, CurrentPage()))
            End(0);
    } else if (IsAcceptingObject(answer.button) || (!answer.button.empty() && answer.button[0] == '+')) {
        // "+" is the loop ended from code (selector 425), never an object's event.
        OnAccept();
    } else if (auto drop = fVariables.find(kFormDropSource); drop != fVariables.end()) {
        // Copied before the erase, since the entry holds the string. With the entry gone, the next
        // round is not read as another drop.
        const std::string source = drop->second;
        fVariables.erase(drop);
        OnDrop(answer.button, source);
    } else {
        OnObjectEvent(answer.button, 1);
    }
    EndUpdate();
    return !fEnded;
}

// DoModal calls this with direction 0 before opening and with 1 after closing to undo it. The
// answer 1 tells it that there is something to undo.
int32_t VDial7Q::Retag(int16_t ownerValue, int16_t direction)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, ownerValue);
    block.SetInt32(kPbArg2, kFormDialogWindowsOwner);
    block.SetByte(kPbFlag1, uint8_t(direction));
    if (CallEngine(-kRetagWindows, block) != 0 || block.GetInt16(kPbError) != 0)
        return 0;
    return 1;
}

int32_t VDial7Q::DoModal(int16_t ownerValue, int16_t modalMode)
{
    fModalMode = ClampModalMode(modalMode);
    int32_t retagged = 0;
    if (ownerValue != 0)
        retagged = Retag(ownerValue, 0);
    // Rounds run until one answers false. A dialog that did not open has result 0, whatever was
    // set while it was refused.
    if (Open()) {
        while (RunRound()) {
        }
    } else {
        fResult = 0;
    }
    // OnAccepted needs a result of exactly 1 and runs before Close, while the form's values can
    // still be asked for.
    if (fResult == 1)
        OnAccepted();
    Close();
    if (retagged != 0)
        Retag(ownerValue, 1);
    return fResult;
}

void VDial7Q::End(int32_t result)
{
    fResult = result;
    fEnded = true;
    // From an event of the form's open loop: the loop ends too (425, the context at 266,
    // 272 cancelled or not), its answer ending the dialog as the user's would.
    if (fOpenInEngine && gLooping == this) {
        PluginParamBlock block;
        // CallDialog is not used because it would write the context into kPbArg1, where this
        // selector takes the cancelled flag. End(0) sends 1 there and End(1) sends 0.
        block.Set<uint32_t>(kPbHandle, fContext);
        block.SetInt32(kPbArg1, result == 0 ? 1 : 0);
        CallEngine(-kEndDialog, block);
    }
}

// The pattern of the setters: begin an update, store the text in fVariables, then tell the engine.
// When no form is open the last step does nothing, and the stored value goes in with the next
// load.
void VDial7Q::SetLong(const std::string& name, int32_t value)
{
    BeginUpdate();
    fVariables[name] = std::to_string(value);
    CallNamed(kSetDialogLong, name, value, kPbLong);
}

int32_t VDial7Q::GetLong(const std::string& name) const
{
    // A name never set gives 0, and so does text that does not start with a number; "12abc" gives
    // 12.
    auto it = fVariables.find(name);
    return it == fVariables.end() ? 0 : int32_t(std::strtol(it->second.c_str(), nullptr, 10));
}

void VDial7Q::SetText(const std::string& name, const std::string& text)
{
    BeginUpdate();
    // The stored limit is wider than what PutText can send at once: 300 characters are stored as
    // 255, and these wait for the next turn because they exceed 247.
    fVariables[name] = text.substr(0, kShortTextLimit);
    PutText(name);
}

void VDial7Q::SetLongText(const std::string& name, const std::string& text)
{
    BeginUpdate();
    fVariables[name] = text;
    PutText(name);
}

void VDial7Q::PutText(const std::string& name)
{
    // A combo box's text is element 0 of its array: the next turn carries both.
    if (!fOpenInEngine || fVariables.count(name + kFormChoicesSuffix) != 0)
        return;
    const std::string& text = fVariables[name];
    // Longer than the block carries: the next turn brings it with the rest.
    if (text.size() > 247)
        return;
    PluginParamBlock block;
    PutName(block, name);
    std::memcpy(block.bytes + kPbText, text.c_str(), text.size() + 1);
    CallDialog(kSetDialogText, block);
}

std::string VDial7Q::GetText(const std::string& name) const
{
    auto it = fVariables.find(name);
    return it == fVariables.end() ? std::string() : it->second;
}

void VDial7Q::SetDate(const std::string& name, int16_t day, int16_t month, int16_t year)
{
    BeginUpdate();
    // One zero part is enough to store an empty date. Day 5, month 3, year 2024 is stored as
    // "2024-03-05", year first.
    if (day == 0 || month == 0 || year == 0) {
        fVariables[name].clear();
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(year), int(month), int(day));
        fVariables[name] = text;
    }
    PutText(name);
}

void VDial7Q::EnableObject(const std::string& name, bool on)
{
    BeginUpdate();
    fVariables[Key(name, ".enabled")] = on ? "1" : "0";
    CallNamed(kEnableDialogObjects, name, on ? 1 : 0, kPbFlag1);
    // A name with '@' stands for a group of objects, and the selector for a single variable is
    // left out for it.
    if (name.find('@') == std::string::npos)
        CallNamed(kEnableDialogVariable, name, on ? 1 : 0, kPbFlag1);
}

bool VDial7Q::IsEnabled(const std::string& name) const
{
    // A setting for the exact name wins over a group pattern.
    auto it = fVariables.find(Key(name, ".enabled"));
    if (it != fVariables.end())
        return it->second != "0";
    // A pattern set for a group of objects.
    for (const auto& [key, value] : fVariables) {
        // The key must end in "@.enabled", nine characters. For "btn@.enabled", 12 long, the '@'
        // is at 3 and 3 + 9 is 12, so a name starting with "btn", such as "btnOK", takes its
        // value. The first pattern that matches decides.
        const size_t at = key.find("@.enabled");
        if (at != std::string::npos && at + 9 == key.size() && name.compare(0, at, key, 0, at) == 0)
            return value != "0";
    }
    return true;
}

void VDial7Q::ShowObject(const std::string& name, bool shown)
{
    BeginUpdate();
    fVariables[Key(name, ".visible")] = shown ? "1" : "0";
    // Ordinary and static objects have separate selectors. Both are sent because the name does not
    // tell which kind it is, and their errors are ignored.
    CallNamed(kShowDialogObject, name, shown ? 1 : 0, kPbArg2);
    CallNamed(kShowDialogStaticObject, name, shown ? 1 : 0, kPbArg2);
}

bool VDial7Q::IsShown(const std::string& name) const
{
    auto it = fVariables.find(Key(name, ".visible"));
    return it == fVariables.end() || it->second != "0";
}

void VDial7Q::GotoPage(int16_t page)
{
    BeginUpdate();
    // Stored as well as sent, so the page also holds when the provider runs the form or the form
    // is not open yet.
    fVariables["_page"] = std::to_string(page);
    if (fOpenInEngine) {
        PluginParamBlock block;
        block.SetInt32(kPbArg2, page);
        CallDialog(kGotoDialogPage, block);
    }
}

int16_t VDial7Q::CurrentPage() const
{
    // An unset, zero or negative page reads as 1.
    const int32_t page = GetLong("_page");
    return page < 1 ? int16_t(1) : int16_t(page);
}

void VDial7Q::ClearStringArray(const std::string& name)
{
    BeginUpdate();
    // The elements are emptied and the chosen row goes back to 0, so no row number points into the
    // old content.
    fVariables[Key(name, ".items")].clear();
    fVariables[name] = "0";
    CallNamed(kClearDialogStringArray, name, 0, kPbArg2);
}

void VDial7Q::ClearPictureArray(const std::string& name) { ClearStringArray(name); }

void VDial7Q::Redraw(const std::string& name)
{
    std::string& count = fRedraws[name];
    // A new entry is an empty string, which strtol reads as 0, so the first redraw stores "1". The
    // count grows even when no form is open.
    count = std::to_string(std::strtol(count.c_str(), nullptr, 10) + 1);
    CallNamed(kRedrawDialogObject, name, 0, kPbArg2);
}

int32_t VDial7Q::RedrawCount(const std::string& name) const
{
    auto it = fRedraws.find(name);
    return it == fRedraws.end() ? 0 : int32_t(std::strtol(it->second.c_str(), nullptr, 10));
}

// --- Form events ----------------------------------------------------------------------------

void VDial7Q::EventRoutine(void* engineDialog, EventRecord* record, ConstStringPtr object, int32_t event, bool)
{
    // The engine names its dialog record: its context finds the dialog (none when it is
    // gone), whichever dialog's loop runs now.
    VDial7Q* dialog = gLooping;
    if (gDialogFormServices.ContextOfDialogRecord != nullptr && engineDialog != nullptr)
        dialog = OfContext(gDialogFormServices.ContextOfDialogRecord(engineDialog));
    if (dialog == nullptr)
        return;
    const std::string name = object != nullptr ? PascalText(object) : std::string();
    // A null object gives an empty name and a null record gives command 0, which the menu case
    // ignores.
    dialog->DispatchFormEvent(event, name, record != nullptr ? record->actionCode : 0);
}

void VDial7Q::DispatchFormEvent(int32_t code, const std::string& object, int32_t command, int32_t modifiers)
{
    // The page is asked from the engine once and passed on, so one event is reported with one page
    // even if its handler changes it.
    const int16_t page = GetPage();
    switch (code) {
    case 4:
    case 38: OnClickEvent(object, page, GetObjectRect(object), modifiers); break;
    case 13: OnEvent13(object, page, GetObjectRect(object)); break;
    case 25: OnEvent25(object, page, GetObjectRect(object), command); break;
    case 10: OnEvent10(); break;
    case 11: OnEvent11(); break;
    case 12: OnEvent12(); break;
    case 14: OnEvent14(object, page); break;
    case 15: OnEvent15(object, page); break;
    case 16:
    case 21: {
        // The source is asked for while the drop event is being served; both drop events get the
        // same page for source and target.
        const std::string source = GetDropInfo();
        if (code == 16)
            OnEvent16(object, page, source, page);
        else
            OnEvent21(object, page, source, page);
        break;
    }
    case 17: OnEvent17(object, page, modifiers); break;
    case 28: OnEvent28(object, page, modifiers); break;
    case 18: {
        // The high 16 bits are the menu and the low 16 the item: 0x00020003 is menu 2, item 3. The
        // unsigned cast keeps a negative command from shifting in its sign.
        const int16_t menu = int16_t(uint32_t(command) >> 16), item = int16_t(command & 0xFFFF);
        if (command == 0)
            break;
        if (menu == kDialogCommandMenu) {
            switch (item) {
            // A command with its own handler returns at once and does not reach OnMenuItem as
            // well, but still ends the update. Item 2 and numbers outside this list fall through
            // to OnMenuItem.
            case 1: OnCommand1(); return EndUpdate();
            case 3: OnCommand3(); return EndUpdate();
            case 4: OnCommand4(); return EndUpdate();
            case 5: OnCommand5(); return EndUpdate();
            case 6: OnCommand6(); return EndUpdate();
            case 7: OnCommand7(); return EndUpdate();
            default: break;
            }
        }
        OnMenuItem(menu, item);
        break;
    }
    case 20: OnEvent20(object, page); break;
    case 27: OnEvent27(page); break;
    case 29: OnEvent29(page); break;
    default: break;
    }
    // Reached by the cases that break, including unknown codes, so changes made in a handler do
    // not leave an update open.
    EndUpdate();
}

// --- Arrays and lists ----------------------------------------------------------------------

int32_t VDial7Q::CallNamedBlock(int16_t selector, const std::string& name, PluginParamBlock& block) const
{
    // The -1 has a use: getters take a nonzero result as the sign to answer from fVariables or
    // their own lists. Setters ignore it, having stored their value already.
    if (!fOpenInEngine)
        return -1;
    PutName(block, name);
    return CallDialog(selector, block);
}

void VDial7Q::SetItems(const std::string& name, const std::vector<std::string>& items)
{
    BeginUpdate();
    // The elements are joined into one text under the ".items" key and the row is reset to 0.
    // Nothing is sent here: the caller sends it in its own way, or the next PushVariables carries
    // it.
    fVariables[Key(name, ".items")] = JoinDialogArray(items);
    fVariables[name] = "0";
}

std::vector<std::string> VDial7Q::Items(const std::string& name) const
{
    auto it = fVariables.find(Key(name, ".items"));
    return it == fVariables.end() ? std::vector<std::string>() : SplitDialogArray(it->second);
}

void VDial7Q::SetListReference(const std::string& name, int32_t reference)
{
    // The mark under the list suffix tells that the number stored next is a list reference and not
    // a plain value.
    fVariables[name + kFormListSuffix] = "1";
    SetLong(name, reference);
}

void VDial7Q::SetComboChoices(const std::string& name, const std::vector<std::string>& choices)
{
    BeginUpdate();
    fVariables[name + kFormChoicesSuffix] = JoinDialogArray(choices);
}

std::vector<std::string> VDial7Q::GetComboChoices(const std::string& name) const
{
    auto it = fVariables.find(name + kFormChoicesSuffix);
    return it == fVariables.end() ? std::vector<std::string>() : SplitDialogArray(it->second);
}

void VDial7Q::FillArrayWithTables(const std::string& name)
{
    std::vector<std::string> tables;
    const int16_t count = gEngine != nullptr ? gEngine->CountTables(false) : int16_t(0);
    // Hidden tables are left out, so a row is not a table number: with tables 1 to 3 and table 2
    // hidden, row 2 is table 3.
    for (int16_t t = 1; t <= count; ++t)
        if (gEngine->IsTableVisible(t, false))
            tables.push_back(TableName(t));
    SetItems(name, tables);
    PluginParamBlock block;
    CallNamedBlock(kFillWithTables, name, block);
}

void VDial7Q::FillArrayWithFields(const std::string& name, int16_t table)
{
    std::vector<std::string> fields;
    const int16_t count = gEngine != nullptr ? gEngine->CountFields(table, false) : int16_t(0);
    // Fields are added without a filter, so row n is field n of the table.
    for (int16_t f = 1; f <= count; ++f)
        fields.push_back(FieldName(table, f));
    SetItems(name, fields);
    PluginParamBlock block;
    block.SetByte(kPbTable, uint8_t(table));
    CallNamedBlock(kFillWithFields, name, block);
}

void VDial7Q::FillArrayFromResource(const std::string& name, int16_t list)
{
    std::vector<std::string> items;
    // A string list begins with its count in two big-endian bytes: 0 and 12 mean twelve strings. A
    // resource too short for the count gives an empty array.
    if (Handle h = TbResourceGet("STR#"_os, list); h != nullptr && *h != nullptr && TbHandleGetSize(h) >= 2) {
        const int32_t count = (uint8_t((*h)[0]) << 8) | uint8_t((*h)[1]);
        for (int16_t i = 1; i <= count; ++i) {
            // The buffer starts as zeros, so an item that is not filled in reads as an empty text.
            uint8_t item[256] = {};
            TbStringListGetItem(item, list, i);
            items.push_back(PascalText(item));
        }
    }
    SetItems(name, items);
    PluginParamBlock block;
    block.Set<uint32_t>(kPbArg2, "STR#"_os);
    block.SetInt32(kPbArg3, list);
    CallNamedBlock(kFillFromResource, name, block);
}

void VDial7Q::FillArrayFromText(const std::string& name, const std::string& text)
{
    std::string lines = text;
    std::replace(lines.begin(), lines.end(), '\n', '\r');
    SetItems(name, SplitDialogArray(lines));
    if (!fOpenInEngine)
        return;
    Handle h = TextHandle(text);
    PluginParamBlock block;
    block.SetHandle(kPbHandle, h);
    block.SetInt32(kPbArg2, '\r');
    CallNamedBlock(kFillFromText, name, block);
    // The handle was made for this one call and is still this method's to dispose.
    if (h != nullptr)
        TbHandleDispose(h);
}

void VDial7Q::FillTableFieldList(const std::string& name, int16_t table)
{
    std::vector<std::string> rows;
    // Kept in step with the rows: the pair for row n is at n - 1. GetListField and SelectListField
    // use it when the engine gives no answer.
    std::vector<std::pair<int16_t, int16_t>> fields;
    const int16_t count = gEngine != nullptr ? gEngine->CountFields(table, false) : int16_t(0);
    for (int16_t f = 1; f <= count; ++f) {
        rows.push_back(FieldName(table, f));
        fields.emplace_back(table, f);
    }
    SetItems(name, rows);
    fFieldLists[name] = fields;
    // Each name is listed once however often the list is filled, so Close asks for its disposal
    // once.
    if (std::find(fListsToDispose.begin(), fListsToDispose.end(), name) == fListsToDispose.end())
        fListsToDispose.push_back(name);
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    CallNamedBlock(kFillTableFieldList, name, block);
}

void VDial7Q::AppendPictureResources(const std::string& name, const std::vector<int16_t>& numbers)
{
    std::vector<std::string> items = Items(name);
    for (int16_t n : numbers)
        items.push_back(std::to_string(n));
    BeginUpdate();
    // Written directly and not through SetItems, which would reset the chosen row to 0.
    fVariables[Key(name, ".items")] = JoinDialogArray(items);
    if (!fOpenInEngine || numbers.empty())
        return;
    // The engine gets the numbers as a packed block of two bytes each, so three numbers take 6
    // bytes; the count goes in a field of its own.
    Handle ids = TbHandleNew(int32_t(numbers.size() * 2));
    if (ids == nullptr)
        return;
    std::memcpy(*ids, numbers.data(), numbers.size() * 2);
    PluginParamBlock block;
    block.SetHandle(kPbHandle, ids);
    block.SetInt32(kPbArg2, int32_t(numbers.size()));
    CallNamedBlock(kAppendPictures, name, block);
    TbHandleDispose(ids);
}

int32_t VDial7Q::GetListSelection(const std::string& name) const
{
    PluginParamBlock block;
    // The open form knows the user's present choice, so it is asked first; the stored row may date
    // from the last turn.
    if (CallNamedBlock(kGetListSelection, name, block) == 0)
        return block.GetInt32(kPbArg2);
    return GetLong(name);
}

void VDial7Q::SetListSelection(const std::string& name, int32_t row)
{
    BeginUpdate();
    fVariables[name] = std::to_string(row);
    PluginParamBlock block;
    block.SetInt32(kPbArg2, row);
    CallNamedBlock(kSetListSelection, name, block);
}

int32_t VDial7Q::GetListCount(const std::string& name) const
{
    PluginParamBlock block;
    if (CallNamedBlock(kGetListCount, name, block) == 0)
        return block.GetInt32(kPbArg2);
    return int32_t(Items(name).size());
}

bool VDial7Q::GetListField(const std::string& name, int16_t* table, int16_t* field) const
{
    int16_t t = 0, f = 0;
    PluginParamBlock block;
    if (CallNamedBlock(kGetListField, name, block) == 0) {
        t = block.GetInt16(kPbTable);
        f = block.GetInt16(kPbField);
    } else if (auto it = fFieldLists.find(name); it != fFieldLists.end()) {
        const int32_t row = GetLong(name);
        // Rows count from 1. Row 0 or a row past the end leaves both numbers 0, and the method
        // answers false.
        if (row >= 1 && size_t(row) <= it->second.size())
            std::tie(t, f) = it->second[size_t(row - 1)];
    }
    if (table != nullptr)
        *table = t;
    if (field != nullptr)
        *field = f;
    return t != 0;
}

void VDial7Q::SelectListField(const std::string& name, int16_t table, int16_t field)
{
    BeginUpdate();
    if (auto it = fFieldLists.find(name); it != fFieldLists.end()) {
        // A pair found at index 2 is stored as row 3, and a pair not in the list as row 0, no
        // choice.
        const auto row = std::find(it->second.begin(), it->second.end(), std::make_pair(table, field));
        fVariables[name] = std::to_string(row == it->second.end() ? 0 : int32_t(row - it->second.begin()) + 1);
    }
    PluginParamBlock block;
    block.SetInt16(kPbTable, table);
    block.SetInt16(kPbField, field);
    CallNamedBlock(kSelectListField, name, block);
}

int32_t VDial7Q::GetArraySize(const std::string& name) const
{
    PluginParamBlock block;
    if (CallNamedBlock(kGetArraySize, name, block) == 0)
        return block.GetInt32(kPbArg2);
    // An array that was never set gives -1, and one that is set but empty gives 0.
    return fVariables.count(Key(name, ".items")) ? int32_t(Items(name).size()) : -1;
}

int32_t VDial7Q::FindArrayText(const std::string& name, const std::string& text, int32_t start) const
{
    PluginParamBlock block;
    uint8_t p[256];
    // The length must fit one byte and the block's text field, so longer text is cut to 247 before
    // the copy. The search below, used without an engine answer, compares the whole text.
    p[0] = uint8_t(std::min<size_t>(text.size(), 247));
    std::memcpy(p + 1, text.data(), p[0]);
    block.SetPString(kPbText, p, 247);
    block.SetInt32(kPbArg2, start);
    if (CallNamedBlock(kFindArrayText, name, block) == 0)
        return block.GetInt32(kPbArg2);
    // Upper and lower case are treated alike. The unsigned char is needed because tolower is
    // undefined for negative values, which a plain char above 127 may give.
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    const std::vector<std::string> items = Items(name);
    // A start below 1 counts as 1, and start 3 begins at index 2. The answer counts from 1 too,
    // with -1 for not found.
    for (size_t i = size_t(std::max(start, 1) - 1); i < items.size(); ++i)
        if (lower(items[i]) == lower(text))
            return int32_t(i + 1);
    return -1;
}

int32_t VDial7Q::FindArrayLong(const std::string& name, int32_t value, int32_t start) const
{
    PluginParamBlock block;
    block.SetInt32(kPbLong, value);
    block.SetInt32(kPbArg2, start);
    if (CallNamedBlock(kFindArrayLong, name, block) == 0)
        return block.GetInt32(kPbArg2);
    const std::vector<std::string> items = Items(name);
    // Empty elements are skipped, since strtol reads them as 0 and they would match a search for
    // 0.
    for (size_t i = size_t(std::max(start, 1) - 1); i < items.size(); ++i)
        if (!items[i].empty() && std::strtol(items[i].c_str(), nullptr, 10) == value)
            return int32_t(i + 1);
    return -1;
}

int32_t VDial7Q::FindArrayReal(const std::string& name, double value, int32_t start) const
{
    PluginParamBlock block;
    block.SetReal(kPbReal, value);
    block.SetInt32(kPbArg2, start);
    if (CallNamedBlock(kFindArrayReal, name, block) == 0)
        return block.GetInt32(kPbArg2);
    const std::vector<std::string> items = Items(name);
    // The comparison is exact, without a tolerance: "0.5" matches 0.5, but a rounded text does not
    // match the longer number it came from.
    for (size_t i = size_t(std::max(start, 1) - 1); i < items.size(); ++i)
        if (!items[i].empty() && std::strtod(items[i].c_str(), nullptr) == value)
            return int32_t(i + 1);
    return -1;
}

void VDial7Q::ClearTextArray(const std::string& name)
{
    // In fVariables an array is text whatever its kind, so the four Clear methods from here on
    // store the same empty list. They differ in the selector, which tells the engine which type of
    // array to make.
    SetItems(name, {});
    PluginParamBlock block;
    CallNamedBlock(kNewTextArray, name, block);
}

void VDial7Q::ClearLongArray(const std::string& name)
{
    SetItems(name, {});
    PluginParamBlock block;
    CallNamedBlock(kNewLongArray, name, block);
}

void VDial7Q::ClearRealArray(const std::string& name)
{
    SetItems(name, {});
    PluginParamBlock block;
    CallNamedBlock(kNewRealArray, name, block);
}

void VDial7Q::ClearDateArray(const std::string& name)
{
    SetItems(name, {});
    PluginParamBlock block;
    CallNamedBlock(kNewDateArray, name, block);
}

void VDial7Q::SetTextArray(const std::string& name, const std::vector<std::string>& elements)
{
    SetItems(name, elements);
    if (!fOpenInEngine)
        return;
    PluginParamBlock cleared;
    // The engine's array is made new first, so no old elements remain behind a shorter list.
    CallNamedBlock(kNewTextArray, name, cleared);
    // The element number is sent as a signed 16-bit value counted from 1, so 32767 is the last
    // that fits.
    for (size_t i = 0; i < elements.size() && i < 32767; ++i) {
        Handle h = TextHandle(elements[i]);
        PluginParamBlock block;
        block.SetHandle(kPbHandle, h);
        block.SetInt16(kPbArg2, int16_t(i + 1));
        CallNamedBlock(kPutArrayTextHandle, name, block);
        if (h != nullptr)
            TbHandleDispose(h);
    }
}

std::vector<std::string> VDial7Q::GetTextArray(const std::string& name) const { return Items(name); }

void VDial7Q::SetArrayLongText(const std::string& name, int32_t element, const std::string& text)
{
    std::vector<std::string> items = Items(name);
    // An element outside the array is ignored; the array does not grow.
    if (element < 1 || size_t(element) > items.size())
        return;
    BeginUpdate();
    items[size_t(element - 1)] = text;
    fVariables[Key(name, ".items")] = JoinDialogArray(items);
    if (!fOpenInEngine)
        return;
    Handle h = TextHandle(text);
    PluginParamBlock block;
    block.SetHandle(kPbHandle, h);
    block.SetInt16(kPbArg2, int16_t(element));
    CallNamedBlock(kPutArrayTextHandle, name, block);
    if (h != nullptr)
        TbHandleDispose(h);
}

std::string VDial7Q::GetArrayLongText(const std::string& name, int32_t element) const
{
    if (fOpenInEngine) {
        // The engine fills this empty handle, and its size after the call is the text's length.
        // The pointer is read from the handle only then, since growing it may move the block. If
        // the engine fails, the answer is empty and the stored copy is not used.
        Handle h = TbHandleNew(0);
        PluginParamBlock block;
        block.SetHandle(kPbHandle, h);
        block.SetInt32(kPbArg2, element);
        std::string text;
        if (h != nullptr && CallNamedBlock(kGetArrayTextHandle, name, block) == 0)
            text.assign(*h, size_t(TbHandleGetSize(h)));
        if (h != nullptr)
            TbHandleDispose(h);
        return text;
    }
    const std::vector<std::string> items = Items(name);
    return element >= 1 && size_t(element) <= items.size() ? items[size_t(element - 1)] : std::string();
}

void VDial7Q::SetArrayPicture(const std::string& name, int32_t element, Handle picture)
{
    BeginUpdate();
    PluginParamBlock block;
    // No copy is kept in fVariables, so this reaches only a form already open in the engine.
    block.SetHandle(kPbHandle, picture);
    block.SetInt16(kPbArg2, int16_t(element));
    CallNamedBlock(kPutArrayPicture, name, block);
}

void VDial7Q::SetPicture(const std::string& name, Handle picture)
{
    BeginUpdate();
    // The bytes are turned into text so that the picture can travel with the other values; null
    // stores an empty text and removes the former picture. The handle is not disposed here and
    // stays the caller's.
    fVariables[Key(name, kFormPictureSuffix)] =
        picture != nullptr ? FormPictureText(reinterpret_cast<const uint8_t*>(*picture), size_t(TbHandleGetSize(picture)))
                           : std::string();
    PluginParamBlock block;
    block.SetHandle(kPbHandle, picture);
    CallNamedBlock(kSetDialogPicture, name, block);
}

// --- Objects ---------------------------------------------------------------------------------

void VDial7Q::SetLowerBound(const std::string& name, double value)
{
    // Bounds are not stored in fVariables. They must be set once the form is open, for instance in
    // OnOpen, or they have no effect; the same goes for titles, object texts, options and pairs
    // below.
    BeginUpdate();
    PluginParamBlock block;
    block.SetInt16(kPbArg2, 1);
    block.SetReal(kPbReal, value);
    CallNamedBlock(kSetLowerBound, name, block);
}

void VDial7Q::SetUpperBound(const std::string& name, double value)
{
    BeginUpdate();
    PluginParamBlock block;
    block.SetInt16(kPbArg2, 1);
    block.SetReal(kPbReal, value);
    CallNamedBlock(kSetUpperBound, name, block);
}

TbRect VDial7Q::GetObjectRect(const std::string& name) const
{
    TbRect r {};
    if (!fOpenInEngine || !gGatewayAddressServices.Installed())
        return r;
    // The engine writes the rectangle to memory it knows by a registered id. The id is retired
    // before the memory goes, and a failure at any step leaves the rectangle all zeros.
    Ptr out = TbPtrNewZeroed(int32_t(sizeof(TbRect)));
    const uint32_t id = out != nullptr ? gGatewayAddressServices.Register(out) : 0;
    if (id != 0) {
        PluginParamBlock block;
        block.Set<uint32_t>(kPbArg2, id);
        if (CallNamedBlock(kGetObjectRect, name, block) == 0)
            std::memcpy(&r, out, sizeof r);
        gGatewayAddressServices.Retire(id);
    }
    if (out != nullptr)
        TbPtrDispose(out);
    return r;
}

void VDial7Q::ResizeWindow(int32_t width, int32_t height)
{
    if (!fOpenInEngine)
        return;
    PluginParamBlock block;
    block.SetInt32(kPbArg2, width);
    block.SetInt32(kPbArg3, height);
    CallDialog(kResizeWindow, block);
}

std::string VDial7Q::GetFocusObjectName() const
{
    // The engine's answer is the present focus. The stored name, used otherwise, is what the last
    // turn or GotoObject left.
    if (fOpenInEngine) {
        PluginParamBlock block;
        if (CallDialog(kGetFocusObject, block) == 0)
            return PascalText(block.bytes + kPbText);
    }
    auto it = fVariables.find(kFormFocusObject);
    return it == fVariables.end() ? std::string() : it->second;
}

void VDial7Q::GotoObject(const std::string& name)
{
    // Noted in fVariables first, so the choice also holds when the form is opened or shown later.
    FocusFormObject(fVariables, name);
    PluginParamBlock block;
    CallNamedBlock(kGotoObject, name, block);
}

int16_t VDial7Q::GetPage() const
{
    if (fOpenInEngine) {
        PluginParamBlock block;
        // A page below 1 is not taken as an answer; CurrentPage then gives the stored one.
        if (CallDialog(kGetDialogPage, block) == 0 && block.GetInt32(kPbArg2) >= 1)
            return int16_t(block.GetInt32(kPbArg2));
    }
    return CurrentPage();
}

uint32_t VDial7Q::GetWindow() const
{
    PluginParamBlock block;
    // 0 means no window: the form is not open in the engine or the call failed.
    if (!fOpenInEngine || CallDialog(kWindowOfDialog, block) != 0)
        return 0;
    return block.Get<uint32_t>(kPbArg2);
}

std::string VDial7Q::GetDropInfo(int32_t* element) const
{
    // Cleared first, because the element number comes only from the engine; the stored drop source
    // has a name but no element.
    if (element != nullptr)
        *element = 0;
    if (fOpenInEngine) {
        PluginParamBlock block;
        if (CallDialog(kGetDropInfo, block) == 0) {
            if (element != nullptr)
                *element = block.GetInt32(kPbLong);
            const char* p = reinterpret_cast<const char*>(block.bytes + kPbText);
            return std::string(p, strnlen(p, 31));
        }
    }
    auto it = fVariables.find(kFormDropSource);
    return it == fVariables.end() ? std::string() : it->second;
}

void VDial7Q::SetObjectTitle(const std::string& name, const std::string& title, bool redraw)
{
    BeginUpdate();
    PluginParamBlock block;
    uint8_t p[256];
    p[0] = uint8_t(std::min<size_t>(title.size(), 247));
    std::memcpy(p + 1, title.data(), p[0]);
    block.SetPString(kPbText, p, 247);
    block.SetByte(kPbFlag1, redraw ? 1 : 0);
    CallNamedBlock(kSetObjectTitle, name, block);
}

void VDial7Q::SetObjectText(const std::string& name, const std::string& text)
{
    BeginUpdate();
    PluginParamBlock block;
    uint8_t p[256];
    p[0] = uint8_t(std::min<size_t>(text.size(), 247));
    std::memcpy(p + 1, text.data(), p[0]);
    block.SetPString(kPbText, p, 247);
    CallNamedBlock(kSetObjectText, name, block);
}

void VDial7Q::SetObjectOption(const std::string& name, uint8_t option)
{
    BeginUpdate();
    PluginParamBlock block;
    block.SetByte(kPbArg2, option);
    CallNamedBlock(kSetObjectOption, name, block);
}

void VDial7Q::SetObjectPair(const std::string& name, int16_t first, int16_t second)
{
    BeginUpdate();
    PluginParamBlock block;
    block.SetInt16(kPbArg2, first);
    block.SetInt16(kPbArg3, second);
    CallNamedBlock(kSetObjectPair, name, block);
}

bool VDial7Q::IsVariableEnabled(const std::string& name) const
{
    PluginParamBlock block;
    // The engine knows the variable's real state. Without its answer, the state set by
    // EnableObject is used, group patterns included.
    if (CallNamedBlock(kVariableEnabled, name, block) == 0)
        return block.GetByte(kPbFlag1) != 0;
    return IsEnabled(name);
}

void VDial7Q::EnterScope()
{
    // Scopes do not nest: a second call before LeaveScope does nothing. If the engine refuses,
    // fScope stays 0 and LeaveScope has nothing to undo.
    if (fContext == 0 || fScope != 0)
        return;
    PluginParamBlock block;
    if (CallDialog(kEnterScope, block) == 0)
        fScope = block.Get<uint32_t>(kPbArg2);
}

void VDial7Q::LeaveScope()
{
    if (fScope == 0)
        return;
    PluginParamBlock block;
    // The value the engine gave on entering is handed back, then cleared so that a second call
    // does nothing and a new scope may be entered.
    block.Set<uint32_t>(kPbArg2, fScope);
    CallDialog(kLeaveScope, block);
    fScope = 0;
}

void VDial7Q::SetTimer(int32_t ticks)
{
    // Kept even without an open form, since RunRound tests this value to call OnTimer; 0 or less
    // turns that call off.
    fTimer = ticks;
    if (!fOpenInEngine)
        return;
    PluginParamBlock block;
    block.SetInt32(kPbArg2, ticks);
    CallDialog(kSetTimer, block);
}
