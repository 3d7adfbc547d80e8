#include "framework/windows/VCommand.h"

#include "framework/core/VScalars.h"
#include "framework/core/VValue.h"

namespace {

// Character for character: a command's text that differs only in case is a change.
bool SameText(const VString& a, const VString& b)
{
    if (a.GetLength() != b.GetLength())
        return false;
    for (int32_t i = 1; i <= a.GetLength(); ++i)
        if (a.GetUniCharAt(i) != b.GetUniCharAt(i))
            return false;
    return true;
}

} // namespace

VCommand::VCommand(int32_t id, const VString& title) : fId(id), fTitle(std::make_unique<VStr<255>>())
{
    fTitle->FromString(title);
}

VCommand::~VCommand() = default;

void VCommand::NotifyUsers(VObject*, bool) { ++fChanges; }

void VCommand::SetEnabled(bool on, bool notify)
{
    if (on == fEnabled)
        return;
    fEnabled = on;
    NotifyUsers(nullptr, notify);
}

bool VCommand::IsValueNull() const { return fValue == nullptr || fValue->IsNull(); }

int32_t VCommand::SetLong(VObject* sender, int32_t value, bool notify)
{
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
