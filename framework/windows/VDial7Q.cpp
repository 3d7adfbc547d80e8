#include "framework/windows/VDial7Q.h"

#include "framework/core/VEngine.h"
#include "framework/core/VString.h"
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
    if (fState == 2)
        fState = 3;
}

void VDial7Q::EndUpdate()
{
    if (fState == 3)
        fState = 2;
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
    fState = 2;
    OnOpen();
    EndUpdate();
    return true;
}

void VDial7Q::Close()
{
    OnClose();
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

bool VDial7Q::RunRound()
{
    if (!IsOpen() || fEnded)
        return false;
    if (fTimer > 0)
        OnTimer();
    if (fEnded)
        return false;
    const FormDialogAnswer answer = RunFormDialog(fFormName, fVariables);
    if (!answer.accepted) {
        End(0);
    } else if (IsAcceptingObject(answer.button) || (!answer.button.empty() && answer.button[0] == '+')) {
        // "+" is the loop ended from code (selector 425), never an object's event.
        OnAccept();
    } else {
        OnObjectEvent(answer.button, 1);
    }
    EndUpdate();
    return !fEnded;
}

int32_t VDial7Q::DoModal(int16_t, int16_t modalMode)
{
    fModalMode = ClampModalMode(modalMode);
    if (Open()) {
        while (RunRound()) {
        }
    } else {
        fResult = 0;
    }
    Close();
    return fResult;
}

void VDial7Q::End(int32_t result)
{
    fResult = result;
    fEnded = true;
}

void VDial7Q::SetLong(const std::string& name, int32_t value) { BeginUpdate(); fVariables[name] = std::to_string(value); }

int32_t VDial7Q::GetLong(const std::string& name) const
{
    auto it = fVariables.find(name);
    return it == fVariables.end() ? 0 : int32_t(std::strtol(it->second.c_str(), nullptr, 10));
}

void VDial7Q::SetText(const std::string& name, const std::string& text)
{
    BeginUpdate();
    fVariables[name] = text.substr(0, kShortTextLimit);
}

void VDial7Q::SetLongText(const std::string& name, const std::string& text) { BeginUpdate(); fVariables[name] = text; }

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
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(year), int(month), int(day));
    fVariables[name] = text;
}

void VDial7Q::EnableObject(const std::string& name, bool on) { BeginUpdate(); fVariables[Key(name, ".enabled")] = on ? "1" : "0"; }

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

void VDial7Q::ShowObject(const std::string& name, bool shown) { BeginUpdate(); fVariables[Key(name, ".visible")] = shown ? "1" : "0"; }

bool VDial7Q::IsShown(const std::string& name) const
{
    auto it = fVariables.find(Key(name, ".visible"));
    return it == fVariables.end() || it->second != "0";
}

void VDial7Q::GotoPage(int16_t page) { BeginUpdate(); fVariables["_page"] = std::to_string(page); }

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
}

void VDial7Q::ClearPictureArray(const std::string& name) { ClearStringArray(name); }

void VDial7Q::Redraw(const std::string& name)
{
    std::string& count = fRedraws[name];
    count = std::to_string(std::strtol(count.c_str(), nullptr, 10) + 1);
}

int32_t VDial7Q::RedrawCount(const std::string& name) const
{
    auto it = fRedraws.find(name);
    return it == fRedraws.end() ? 0 : int32_t(std::strtol(it->second.c_str(), nullptr, 10));
}
