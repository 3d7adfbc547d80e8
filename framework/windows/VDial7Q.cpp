#include "framework/windows/VDial7Q.h"

#include "framework/core/VEngine.h"
#include "framework/core/VString.h"
#include "framework/services/DialogFormServices.h"
#include "framework/services/GatewayAddressServices.h"
#include "framework/windows/VFrame.h"
#include "framework/windows/VPlugIn.h"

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

// The gateway's dialog selectors the class reaches through the engine (negated).
constexpr int16_t kNewDialogContext = 200;
constexpr int16_t kDisposeDialog = 202;
constexpr int16_t kSetDialogOwner = 258;
constexpr int16_t kGetDialogOwner = 259;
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
// "6565" at 304: the open call reads its option byte at 9 (1 keeps the window hidden).
constexpr int32_t kOpenOptionMarker = 0x36353635;

// The name at 310 of a dialog selector's block, cut as the selectors cut it.
void PutName(PluginParamBlock& block, const std::string& name)
{
    const std::string cut = name.substr(0, 31);
    std::memcpy(block.bytes + kPbText2, cut.c_str(), cut.size() + 1);
}

// The live dialogs by serial number (the owner value their context keeps).
std::map<uint32_t, VDial7Q*>& LiveDialogs()
{
    static std::map<uint32_t, VDial7Q*> live;
    return live;
}
uint32_t gNextSerial = 0;

} // namespace

VDial7Q::VDial7Q(VObject* owner, const char* formName, int16_t flag)
    : fOwner(owner), fFormName(formName != nullptr ? formName : "")
{
    fSerial = ++gNextSerial;
    if (fSerial == 0)
        fSerial = ++gNextSerial;
    LiveDialogs()[fSerial] = this;
    PluginParamBlock block;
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
    block.Set<uint32_t>(kPbHandle, uint32_t(index + 1));
    // A gateway that does not know the routine any more (restarted): a new one.
    if (CallEngine(-kSetDialogAreaProc, block) != 0 || block.GetInt16(kPbError) != 0) {
        routine = gGatewayAddressServices.RegisterRoutine(reinterpret_cast<void*>(&VDial7Q::AreaRoutine));
        block.SetInt16(kPbError, 0);
        block.Set<uint32_t>(kPbLong, routine);
        if (routine == 0 || CallEngine(-kSetDialogAreaProc, block) != 0 || block.GetInt16(kPbError) != 0)
            return false;
    }
    return true;
}

VPlugIn* VDial7Q::CreatePlugIn(const VString&) { return nullptr; }

VPlugIn* VDial7Q::PlugInOf(const std::string& area) const
{
    auto it = fPlugIns.find(area);
    return it == fPlugIns.end() ? nullptr : it->second;
}

int32_t VDial7Q::AreaRoutine(uint32_t context, int32_t message, intptr_t data)
{
    VDial7Q* dialog = OfContext(context);
    if (!dialog || data < 1 || size_t(data) > dialog->fAreas.size())
        return 0;
    const std::string& area = dialog->fAreas[size_t(data - 1)];
    VPlugIn*& view = dialog->fPlugIns[area];
    if ((message == kAreaInitMessage || message == kAreaInitMessage2) && view == nullptr) {
        VStr<40> name;
        name.FromAnsiCString(area.c_str());
        view = dialog->CreatePlugIn(name);
        return view != nullptr ? 1 : 0;
    }
    if (message == kAreaCloseMessage) {
        delete view;
        view = nullptr;
        dialog->fPlugIns.erase(area);
        return 1;
    }
    return 0;
}

VDial7Q* VDial7Q::OfContext(uint32_t context)
{
    if (context == 0)
        return nullptr;
    PluginParamBlock block;
    block.Set<uint32_t>(kPbArg1, context);
    if (CallEngine(-kGetDialogOwner, block) != 0 || block.GetInt16(kPbError) != 0)
        return nullptr;
    auto it = LiveDialogs().find(block.Get<uint32_t>(kPbArg2));
    return it != LiveDialogs().end() && it->second->fContext == context ? it->second : nullptr;
}

bool VDial7Q::IsAcceptingObject(const std::string& object) const
{
    return object == "OK" || object == "bOK" || object == "bAccept";
}

void VDial7Q::SetWindowKind(int16_t kind)
{
    if (fState == 0)
        fWindowKind = kind;
}

void VDial7Q::BeginUpdate()
{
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
        const bool ended = fEnded;
        fEnded = false;
        frame->Notify(nullptr, code, reinterpret_cast<intptr_t>(this));
        const bool refused = fEnded;
        fEnded = fEnded || ended;
        return !refused;
    }
    return true;
}

int32_t VDial7Q::CallDialog(int16_t selector, PluginParamBlock& block) const
{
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
    if (at == kPbFlag1)
        block.SetByte(kPbFlag1, uint8_t(value != 0 ? 1 : 0));
    else
        block.SetInt32(at, value);
    CallDialog(selector, block);
}

bool VDial7Q::OpenInEngine()
{
    fOpenInEngine = false;
    if (!fKeepFormOpen || fContext == 0 || !gDialogFormServices.Installed() || !gDialogFormServices.RunsOpen())
        return false;
    if (!gDialogFormServices.Load(fContext, fFormName, fVariables))
        return false;
    PluginParamBlock block;
    const std::string form = fFormName.substr(0, 247);
    std::memcpy(block.bytes + kPbText, form.c_str(), form.size() + 1);
    const std::string title = fTitle.substr(0, 80);
    block.SetByte(kPbText2, uint8_t(title.size()));
    std::memcpy(block.bytes + kPbText2 + 1, title.data(), title.size());
    block.SetInt32(kPbArg3, WindowKind());
    block.SetInt16(kPbWord, fModalMode);
    block.SetByte(kPbFlag1, 1);
    block.Set<uint32_t>(kPbArg4, fContext);
    block.SetInt32(kPbLong, kOpenOptionMarker);
    block.SetByte(kPbFlag2, 0);
    if (CallDialog(kOpenDialog, block) != 0 || block.Get<uint32_t>(kPbArg1) != fContext)
        return false;
    fOpenInEngine = true;
    gDialogFormServices.Show(fContext, fVariables);
    return true;
}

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
    fState = 0;
    if (!go || fFormName.empty())
        return false;
    fEnded = false;
    // A form the engine cannot open runs through the provider, which tells the user.
    OpenInEngine();
    fState = 2;
    OnOpen();
    EndUpdate();
    return true;
}

void VDial7Q::Close()
{
    OnClose();
    if (fOpenInEngine) {
        PluginParamBlock block;
        CallDialog(kCloseDialogWindow, block);
        fOpenInEngine = false;
    }
    fState = 0;
    TellOwner(-997);
}

bool VDial7Q::OpenModeless()
{
    if (Open())
        return true;
    Close();
    return false;
}

void VDial7Q::CloseModeless()
{
    if (fState != 0)
        Close();
}

bool VDial7Q::NextAnswer(FormDialogAnswer& answer)
{
    if (!fOpenInEngine) {
        answer = RunFormDialog(fFormName, fVariables);
        return true;
    }
    // The changes made since the last turn (by the accessors or in Variables()) reach
    // the open form before the user acts again.
    PluginParamBlock update;
    CallDialog(kBeginDialogUpdate, update);
    gDialogFormServices.Load(fContext, fFormName, fVariables);
    gDialogFormServices.Show(fContext, fVariables);
    PluginParamBlock updated;
    CallDialog(kEndDialogUpdate, updated);
    for (;;) {
        PluginParamBlock block;
        if (CallDialog(kRunDialogLoop, block) != 0)
            return false;
        const char* p = reinterpret_cast<const char*>(block.bytes + kPbText2);
        const std::string name(p, strnlen(p, 31));
        const bool cancelled = block.GetByte(kPbFlag1) != 0;
        // A resize ends the loop without ending the dialog.
        if (!cancelled && name == "+++")
            continue;
        answer.accepted = !cancelled;
        answer.button = cancelled ? std::string() : name;
        if (answer.accepted)
            gDialogFormServices.Read(fContext, fVariables);
        PluginParamBlock page;
        if (CallDialog(kGetDialogPage, page) == 0 && page.GetInt32(kPbArg2) >= 1)
            fVariables["_page"] = std::to_string(page.GetInt32(kPbArg2));
        return true;
    }
}

bool VDial7Q::RunRound()
{
    if (!IsOpen() || fEnded)
        return false;
    if (fTimer > 0)
        OnTimer();
    if (fEnded)
        return false;
    FormDialogAnswer answer;
    if (!NextAnswer(answer)) {
        End(0);
    } else if (!answer.accepted) {
        End(0);
    } else if (IsAcceptingObject(answer.button) || (!answer.button.empty() && answer.button[0] == '+')) {
        // "+" is the loop ended from code (selector 425), never an object's event.
        OnAccept();
    } else if (auto drop = fVariables.find(kFormDropSource); drop != fVariables.end()) {
        const std::string source = drop->second;
        fVariables.erase(drop);
        OnDrop(answer.button, source);
    } else {
        OnObjectEvent(answer.button, 1);
    }
    EndUpdate();
    return !fEnded;
}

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
    if (Open()) {
        while (RunRound()) {
        }
    } else {
        fResult = 0;
    }
    Close();
    if (retagged != 0)
        Retag(ownerValue, 1);
    return fResult;
}

void VDial7Q::End(int32_t result)
{
    fResult = result;
    fEnded = true;
}

void VDial7Q::SetLong(const std::string& name, int32_t value)
{
    BeginUpdate();
    fVariables[name] = std::to_string(value);
    CallNamed(kSetDialogLong, name, value, kPbLong);
}

int32_t VDial7Q::GetLong(const std::string& name) const
{
    auto it = fVariables.find(name);
    return it == fVariables.end() ? 0 : int32_t(std::strtol(it->second.c_str(), nullptr, 10));
}

void VDial7Q::SetText(const std::string& name, const std::string& text)
{
    BeginUpdate();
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
    if (!fOpenInEngine)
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
    if (name.find('@') == std::string::npos)
        CallNamed(kEnableDialogVariable, name, on ? 1 : 0, kPbFlag1);
}

bool VDial7Q::IsEnabled(const std::string& name) const
{
    auto it = fVariables.find(Key(name, ".enabled"));
    if (it != fVariables.end())
        return it->second != "0";
    // A pattern set for a group of objects.
    for (const auto& [key, value] : fVariables) {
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
    fVariables["_page"] = std::to_string(page);
    if (fOpenInEngine) {
        PluginParamBlock block;
        block.SetInt32(kPbArg2, page);
        CallDialog(kGotoDialogPage, block);
    }
}

int16_t VDial7Q::CurrentPage() const
{
    const int32_t page = GetLong("_page");
    return page < 1 ? int16_t(1) : int16_t(page);
}

void VDial7Q::ClearStringArray(const std::string& name)
{
    BeginUpdate();
    fVariables[Key(name, ".items")].clear();
    fVariables[name] = "0";
    CallNamed(kClearDialogStringArray, name, 0, kPbArg2);
}

void VDial7Q::ClearPictureArray(const std::string& name) { ClearStringArray(name); }

void VDial7Q::Redraw(const std::string& name)
{
    std::string& count = fRedraws[name];
    count = std::to_string(std::strtol(count.c_str(), nullptr, 10) + 1);
    CallNamed(kRedrawDialogObject, name, 0, kPbArg2);
}

int32_t VDial7Q::RedrawCount(const std::string& name) const
{
    auto it = fRedraws.find(name);
    return it == fRedraws.end() ? 0 : int32_t(std::strtol(it->second.c_str(), nullptr, 10));
}
