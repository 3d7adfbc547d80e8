/*
 * Runs a form as a dialog whose values and object states are texts in one map, fVariables.
 * OpenModeless calls the opening hooks, and each RunRound hands the map to RunFormDialog and turns
 * the answer into a cancel, OnAccept or OnObjectEvent. DoModal repeats the rounds until End is
 * called. An object's state is stored under its name with a suffix such as .enabled, so the form
 * sees it in the same map as the values.
 */
#include "engine/database/VDial7Q.h"

#include "app/DialogArrays.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t kShortTextLimit = 255;

std::string Key(const std::string& name, const char* suffix) { return name + suffix; }

} // namespace

bool DialogsUnattended() { return DialogProviderInUse().Unattended(); }

VDial7Q::VDial7Q(VObject* owner, const char* formName, int16_t /*flag*/)
    : fOwner(owner), fFormName(formName != nullptr ? formName : "")
{
}

VDial7Q::~VDial7Q() = default;

bool VDial7Q::IsAcceptingObject(const std::string& object) const
{
    return object == "OK" || object == "bOK" || object == "bAccept";
}

bool VDial7Q::OpenModeless()
{
    if (fFormName.empty())
        return false;
    // Cleared before the hooks run, so an End called in OnPreOpen or OnOpen holds and the first
    // round returns without showing the form.
    fEnded = false;
    fResult = 0;
    OnPreOpen();
    fOpen = true;
    OnOpen();
    return true;
}

// True means that another round is due. Accepting does not end the dialog by itself: unless
// OnAccept calls End, the form is shown again.
bool VDial7Q::RunRound()
{
    if (!fOpen || fEnded)
        return false;
    if (fTimer > 0)
        OnTimer();
    // The timer hook may have called End.
    if (fEnded)
        return false;
    const FormDialogAnswer answer = RunFormDialog(fFormName, fVariables);
    if (!answer.accepted) {
        End(0);
    } else if (IsAcceptingObject(answer.button)) {
        OnAccept();
    } else {
        OnObjectEvent(answer.button, 1);
    }
    return !fEnded;
}

int32_t VDial7Q::DoModal(int16_t, int16_t)
{
    if (!OpenModeless())
        return 0;
    while (RunRound()) {
    }
    fOpen = false;
    return fResult;
}

// Records the result and lets the current round finish; the loop in DoModal stops after it.
void VDial7Q::End(int32_t result)
{
    fResult = result;
    fEnded = true;
}

void VDial7Q::SetLong(const std::string& name, int32_t value) { fVariables[name] = std::to_string(value); }

int32_t VDial7Q::GetLong(const std::string& name) const
{
    auto it = fVariables.find(name);
    // A variable that is missing or does not start with a number reads as 0.
    return it == fVariables.end() ? 0 : int32_t(std::strtol(it->second.c_str(), nullptr, 10));
}

void VDial7Q::SetText(const std::string& name, const std::string& text)
{
    // Cuts to 255 bytes; SetLongText stores the text in full.
    fVariables[name] = text.substr(0, kShortTextLimit);
}

void VDial7Q::SetLongText(const std::string& name, const std::string& text) { fVariables[name] = text; }

std::string VDial7Q::GetText(const std::string& name) const
{
    auto it = fVariables.find(name);
    return it == fVariables.end() ? std::string() : it->second;
}

void VDial7Q::SetDate(const std::string& name, int16_t day, int16_t month, int16_t year)
{
    if (day == 0 || month == 0 || year == 0) {
        // A zero in any part makes an empty date. Otherwise day 5, month 3, year 1999 is stored as
        // 1999-03-05.
        fVariables[name].clear();
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(year), int(month), int(day));
    fVariables[name] = text;
}

void VDial7Q::EnableObject(const std::string& name, bool on) { fVariables[Key(name, ".enabled")] = on ? "1" : "0"; }

bool VDial7Q::IsEnabled(const std::string& name) const
{
    auto it = fVariables.find(Key(name, ".enabled"));
    // A setting for the object itself goes before a pattern, and an object with neither is
    // enabled.
    if (it != fVariables.end())
        return it->second != "0";
    // A pattern set for a group of objects.
    for (const auto& [key, value] : fVariables) {
        // The 9 is the length of the searched ending. Btn@.enabled has it at 3, and 3 + 9 is its
        // full length, so it covers Btn1 and any other name that starts with Btn.
        const size_t at = key.find("@.enabled");
        if (at != std::string::npos && at + 9 == key.size() && name.compare(0, at, key, 0, at) == 0)
            return value != "0";
    }
    return true;
}

void VDial7Q::ShowObject(const std::string& name, bool shown) { fVariables[Key(name, ".visible")] = shown ? "1" : "0"; }

bool VDial7Q::IsShown(const std::string& name) const
{
    auto it = fVariables.find(Key(name, ".visible"));
    return it == fVariables.end() || it->second != "0";
}

void VDial7Q::GotoPage(int16_t page) { fVariables["_page"] = std::to_string(page); }

int16_t VDial7Q::CurrentPage() const
{
    const int32_t page = GetLong("_page");
    return page < 1 ? int16_t(1) : int16_t(page);
}

void VDial7Q::ClearStringArray(const std::string& name)
{
    fVariables[Key(name, ".items")].clear();
    // The count is kept under the plain name and the entries under .items; both are reset
    // together.
    fVariables[name] = "0";
}

void VDial7Q::ClearPictureArray(const std::string& name) { ClearStringArray(name); }

void VDial7Q::Redraw(const std::string& name)
{
    std::string& count = fRedraws[name];
    // A new entry is an empty text, which reads as 0, so the first call stores 1.
    count = std::to_string(std::strtol(count.c_str(), nullptr, 10) + 1);
}

int32_t VDial7Q::RedrawCount(const std::string& name) const
{
    auto it = fRedraws.find(name);
    return it == fRedraws.end() ? 0 : int32_t(std::strtol(it->second.c_str(), nullptr, 10));
}
