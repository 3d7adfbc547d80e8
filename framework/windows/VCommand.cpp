/*
 * Holds the state of one command and passes changes on to the controls, menus and menu bars
 * registered with it. SetLong, SetString and SetEnabled drop equal input, then store the new state
 * and call NotifyUsers. Radio groups run through SetValue, which keeps leader and members in step
 * with StoreLong, a write that tells nobody. Users, leader and members are plain pointers to
 * objects the command does not own, so the destructor has to undo those links.
 */
#include "framework/windows/VCommand.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VScalars.h"
#include "framework/core/VValue.h"
#include "framework/windows/VControl.h"

#include <algorithm>

namespace {

// Character for character: a command's text that differs only in case is a change.
bool SameText(const VString& a, const VString& b)
{
    if (a.GetLength() != b.GetLength())
        return false;
    // Character positions run from 1 up to and including the length.
    for (int32_t i = 1; i <= a.GetLength(); ++i)
        if (a.GetUniCharAt(i) != b.GetUniCharAt(i))
            return false;
    return true;
}

template <typename T>
void AddOnce(std::vector<T*>& list, T* item)
{
    if (item != nullptr && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

template <typename T>
void RemoveFrom(std::vector<T*>& list, T* item)
{
    // An item that is not in the list leaves it unchanged, so a repeated removal has no effect.
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

bool IsLongValue(const VValue* value) { return value != nullptr && value->GetKind() == kValueLong; }

} // namespace

VCommand::VCommand(int32_t id, const VString& title, bool isGroup)
    : fId(id), fTitle(std::make_unique<VStr<255>>()), fGroup(isGroup)
{
    // A command built from an id alone has no title object until SetTitle or CopyFrom makes one,
    // hence the null checks on fTitle elsewhere.
    fTitle->FromString(title);
}

VCommand::~VCommand()
{
    // Copies, since a user that forgets the command may take itself off the lists.
    for (VControl* control : std::vector<VControl*>(fControls))
        control->ForgetCommand(this);
    for (VCommandUser* menu : std::vector<VCommandUser*>(fMenus))
        menu->CommandGone(*this);
    for (VCommandUser* bar : std::vector<VCommandUser*>(fMenuBars))
        bar->CommandGone(*this);
    // This reads the leader, so fLeader must still be alive or already null. A leader that goes
    // first nulls the pointers of its members in the next loop, which lets leader and members be
    // deleted in either order.
    if (fLeader != nullptr)
        RemoveFrom(fLeader->fMembers, this);
    // AddMember and SetLeader are separate calls, so a listed member may point to another leader;
    // that pointer is left alone.
    for (VCommand* member : fMembers)
        if (member->fLeader == this)
            member->fLeader = nullptr;
    if (!fChoicesNotOwned)
        delete fChoices;
}

void VCommand::AddMember(VCommand* member)
{
    // Without the test for itself, a leader in its own list would have its value overwritten when
    // SetValue walks the members. The member's back pointer is not set here; the caller also has
    // to call SetLeader.
    if (fGroup && member != nullptr && member != this)
        AddOnce(fMembers, member);
}

void VCommand::AddControl(VControl* control) { AddOnce(fControls, control); }
void VCommand::RemoveControl(VControl* control) { RemoveFrom(fControls, control); }
void VCommand::AddMenu(VCommandUser* menu) { AddOnce(fMenus, menu); }
void VCommand::RemoveMenu(VCommandUser* menu) { RemoveFrom(fMenus, menu); }
void VCommand::AddMenuBar(VCommandUser* bar) { AddOnce(fMenuBars, bar); }
void VCommand::RemoveMenuBar(VCommandUser* bar) { RemoveFrom(fMenuBars, bar); }

void VCommand::NotifyUsers(VObject* exceptControl, bool notify)
{
    // Counts even when notify is false or there are no users.
    ++fChanges;
    // Each loop walks a copy, so a user that registers or removes itself during its call does not
    // upset the iteration.
    for (VControl* control : std::vector<VControl*>(fControls))
        if (control != exceptControl)
            control->CommandChanged(notify ? kInvalDeferred : kInvalNone);
    for (VCommandUser* menu : std::vector<VCommandUser*>(fMenus))
        menu->CommandUpdated(*this);
    for (VCommandUser* bar : std::vector<VCommandUser*>(fMenuBars))
        bar->CommandUpdated(*this);
}

void VCommand::SetEnabled(bool on, bool notify)
{
    if (on == fEnabled)
        return;
    // Stored before the calls, so a user that asks IsEnabled meanwhile gets the new state.
    // Controls are called twice: SetEnabled updates their own copy of the flag, then
    // CommandChanged arrives through NotifyUsers.
    fEnabled = on;
    for (VControl* control : std::vector<VControl*>(fControls))
        control->SetEnabled(on, notify ? kInvalDeferred : kInvalNone);
    NotifyUsers(nullptr, notify);
}

bool VCommand::IsValueNull() const { return fValue == nullptr || fValue->IsNull(); }

void VCommand::StoreLong(int32_t value)
{
    // A value of another kind, or none, is replaced by a long first, so that FromLong always works
    // on a long.
    if (!IsLongValue(fValue.get()))
        fValue = std::make_unique<VLong>(0);
    fValue->FromLong(value);
}

void VCommand::SetValue(VObject* sender, VValue* value, bool adopt, bool notify)
{
    (void)sender;
    NotifyUsers(nullptr, notify);
    const int32_t n = value != nullptr ? value->GetLong() : 0;
    if (fGroup) {
        // With members 11, 12 and 13, a value of 12 stores 0, 1, 0 in them, and -97 stores 2 in
        // all three. A null value counts as 0.
        for (VCommand* member : fMembers)
            member->StoreLong(n == kCommandMixed ? 2 : (n == member->fId ? 1 : 0));
    } else if (fLeader != nullptr && value != nullptr && n != 0) {
        // Any nonzero value selects this member, so the caller's own object is rewritten to 1
        // before it is stored or cloned. Zero skips this branch: the siblings and the leader then
        // keep what they have.
        value->FromLong(1);
        for (VCommand* other : fLeader->fMembers)
            if (other != this) {
                other->StoreLong(0);
                other->NotifyUsers(nullptr, true);
            }
        // The leader's value names the selected member by id, so choosing member 12 leaves 12 in
        // the leader.
        fLeader->StoreLong(fId);
    }
    // When the caller passes the object already held, resetting the pointer would delete the value
    // and keep its dead address.
    if (value != fValue.get()) {
        if (adopt)
            fValue.reset(value);
        else
            fValue.reset(value != nullptr ? value->Clone() : nullptr);
        if (notify)
            NotifyUsers(nullptr, notify);
    }
}

int32_t VCommand::SetLong(VObject* sender, int32_t value, bool notify)
{
    // Leaders and members need the group handling of SetValue. The local long dies on return, so
    // it is passed with adopt false and a clone is kept. A member given 5 ends up holding 1.
    if (fGroup || fLeader != nullptr) {
        if (IsLongValue(fValue.get()) && !fValue->IsNull() && fValue->GetLong() == value)
            return 0;
        VLong v(value);
        SetValue(sender, &v, false, notify);
        return 1;
    }
    // Dropping a value of another kind first means its number is not compared: a string that reads
    // as 7 still changes when 7 is set.
    if (fValue != nullptr && fValue->GetKind() != kValueLong)
        fValue.reset();
    if (fValue != nullptr && !fValue->IsNull() && fValue->GetLong() == value)
        return 0;
    if (fValue == nullptr)
        fValue = std::make_unique<VLong>(value);
    else
        fValue->FromLong(value);
    NotifyUsers(sender, notify);
    return 1;
}

int32_t VCommand::GetLong() const { return fValue != nullptr ? fValue->GetLong() : 0; }

int32_t VCommand::SetString(VObject* sender, const VString& text, bool notify)
{
    auto* current = dynamic_cast<VString*>(fValue.get());
    // A string with too little capacity is replaced as well as a value of another kind. A null
    // string counts as different even from an equal text.
    if (current == nullptr || current->GetCapacity() < text.GetLength()) {
        fValue = std::make_unique<VStr<255>>();
        current = static_cast<VString*>(fValue.get());
    } else if (!current->IsNull() && SameText(*current, text)) {
        return 0;
    }
    current->FromString(text);
    NotifyUsers(sender, notify);
    return 1;
}

void VCommand::SetTitle(const VString& text)
{
    if (fTitle != nullptr && SameText(*fTitle, text))
        return;
    if (fTitle == nullptr)
        fTitle = std::make_unique<VStr<255>>();
    fTitle->FromString(text);
    ++fChanges;
    for (VCommandUser* menu : std::vector<VCommandUser*>(fMenus))
        menu->CommandUpdated(*this);
    for (VCommandUser* bar : std::vector<VCommandUser*>(fMenuBars))
        bar->CommandUpdated(*this);
}

void VCommand::GetTitle(VString& text) const
{
    if (fTitle != nullptr)
        text.FromString(*fTitle);
    else
        text.ClearText(false);
}

void VCommand::GetValueText(VString& text) const
{
    if (fValue == nullptr) {
        text.ClearText(false);
        return;
    }
    fValue->FormatInto(text, nullptr);
}

void VCommand::SetChoices(VArrayValue* choices, bool notOwned)
{
    // Passing the array already held only changes who owns it; deleting it here would leave
    // fChoices pointing at freed memory.
    if (fChoices != choices && !fChoicesNotOwned)
        delete fChoices;
    fChoices = choices;
    fChoicesNotOwned = notOwned;
}

void VCommand::SelectChoice(VObject* sender, int32_t index, bool notify)
{
    if (fChoices == nullptr)
        return;
    const int32_t kind = fChoices->GetElementKind();
    // The value must have the kind of the array's elements before ConvertInto writes into it, so a
    // long gives way to a string when the choices are strings.
    if (fValue == nullptr || fValue->GetKind() != kind)
        fValue.reset(NewValueOfKind(kind));
    if (fValue == nullptr)
        return;
    // An index outside 1 to the count converts nothing, but the users are still told.
    if (index >= 1 && index <= fChoices->GetCount())
        fChoices->ConvertInto(*fValue, index);
    NotifyUsers(sender, notify);
}

void VCommand::ClearValue(VObject* sender, bool notify)
{
    if (fValue == nullptr || fValue->IsNull())
        return;
    // The object stays and is only marked null, so its kind survives and GetValue still returns
    // it.
    fValue->SetNull(true);
    NotifyUsers(sender, notify);
}

int32_t VCommand::FindChoice(const VValue* value) const
{
    if (value == nullptr)
        value = fValue.get();
    if (fChoices == nullptr || value == nullptr)
        return 0;
    const int32_t found = fChoices->FindValue(*value, 1, true, kFindEqual);
    return found > 0 ? found : 0;
}

void VCommand::CopyFrom(const VCommand& other)
{
    fId = other.fId;
    if (other.fTitle != nullptr) {
        if (fTitle == nullptr)
            fTitle = std::make_unique<VStr<255>>();
        fTitle->FromString(*other.fTitle);
    }
    fEnabled = other.fEnabled;
    fGroup = other.fGroup;
    // The value is cloned because each command deletes its own. The same holds for owned choices
    // below, while choices the source does not own are shared by pointer.
    fValue.reset(other.fValue != nullptr ? other.fValue->Clone() : nullptr);
    if (other.fChoicesNotOwned || other.fChoices == nullptr)
        SetChoices(other.fChoices, other.fChoicesNotOwned);
    else
        SetChoices(static_cast<VArrayValue*>(other.fChoices->Clone()), false);
    fLeader = other.fLeader;
    // The leader has to list the copy too, or a new selection in the group would not reach it.
    // Users are not copied.
    if (fLeader != nullptr)
        fLeader->AddMember(this);
}
