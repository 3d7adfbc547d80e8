#include "forms/runtime/VFormFrame.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/MethodRuns.h"
#include "forms/runtime/V7QPointer.h"
#include "framework/core/VPointerValue.h"
#include "forms/runtime/VFormContext.h"
#include "forms/services/FormRuntimeServices.h"
#include "language/code/CodeDescriptors.h"
#include "language/runtime/LanguageProcess.h"
#include "support/resources/FormResources.h"
#include "toolbox/IdTable.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

TbTypedIdTable<VSubObjectScriptRef>& SubObjectIds()
{
    // Kept to the end: a sub-object that goes late at the program's exit still finds it.
    static auto* ids = new TbTypedIdTable<VSubObjectScriptRef>(kSubObjectIdKind);
    return *ids;
}

} // namespace

VPointer* NewVariablePointer(ConstStringPtr name, uint8_t scope)
{
    // The name as given: nothing is looked up.
    uint8_t record[kPointerRecordSize] = {};
    record[kPointerIsVariable] = 1;
    record[kPointerScope] = scope;
    const uint8_t n = name ? std::min<uint8_t>(name[0], kPointerNameCapacity) : 0;
    record[kPointerName] = n;
    if (n)
        std::memcpy(record + kPointerName + 1, name + 1, n);
    const int32_t element = -1;
    std::memcpy(record + kPointerElement, &element, 4);
    return new VPointer(record);
}

// ---- VFrameScriptContext

VFrameScriptContext::VFrameScriptContext(uint8_t event, const VPointer* value, uint8_t scope, int16_t number)
    : fEvent(event), fValue(value ? std::make_unique<VPointer>(*value) : nullptr), fNumber(number), fScope(scope)
{
}

VFrameScriptContext::VFrameScriptContext(const VFrameScriptContext& other)
    : VObject(), fEvent(other.fEvent), fValue(other.fValue ? std::make_unique<VPointer>(*other.fValue) : nullptr),
      fNumber(other.fNumber), fScope(other.fScope)
{
}

VFrameScriptContext::~VFrameScriptContext() = default;

bool VFrameScriptContext::Claim(int32_t serial)
{
    if (fActive)
        return false;
    fSerial = serial;
    fActive = 1;
    return true;
}

bool VFrameScriptContext::Release(int32_t serial)
{
    if (!IsClaimedBy(serial))
        return false;
    fActive = 0;
    return true;
}

bool VFrameScriptContext::AppliesTo(int32_t serial, int16_t number) const
{
    return IsClaimedBy(serial) && (fScope == kAllSubObjects || (fScope == kOneSubObject && fNumber == number));
}

// ---- VSubObjectScriptRef

VSubObjectScriptRef::VSubObjectScriptRef(ConstStringPtr name, int16_t number, uint32_t eventsLow, uint32_t eventsHigh,
                                         VPointer* value)
    : fNumber(number), fEvents { eventsLow, eventsHigh }, fValue(value)
{
    if (name)
        std::memcpy(fName, name, size_t(std::min<uint8_t>(name[0], 31)) + 1);
    fName[0] = std::min<uint8_t>(fName[0], 31);
    fId = SubObjectIds().Register(this);
}

VSubObjectScriptRef::~VSubObjectScriptRef()
{
    if (fId != 0)
        SubObjectIds().Retire(fId);
    DisposeMethodCode(&fCode);
}

VSubObjectScriptRef* VSubObjectScriptRef::FromId(uint32_t id) { return id ? SubObjectIds().Lookup(id) : nullptr; }

void VSubObjectScriptRef::GetPointer(uint8_t* record, int16_t) const
{
    std::memset(record, 0, kPointerRecordSize);
    if (fValue && fValue->GetRecord())
        std::memcpy(record, fValue->GetRecord(), kPointerRecordSize);
}

bool VSubObjectScriptRef::IsEventEnabled(int16_t event, int16_t* out) const
{
    auto has = [&](int16_t e) { return e >= 0 && e < 64 && (fEvents[e / 32] >> (e % 32) & 1) != 0; };
    if (out)
        *out = event;
    if (has(event))
        return true;
    if (event == 13 && has(4)) {
        if (out)
            *out = 4;
        return true;
    }
    return false;
}

// ---- IFrameOwner

IFrameOwner::~IFrameOwner() = default;

void IFrameOwner::AddSubObject(VSubObjectScriptRef* sub)
{
    if (sub)
        fSubObjects.emplace_back(sub);
}

void IFrameOwner::SetScriptContext(VFrameScriptContext* context) { fContext.reset(context); }

// ---- VFormFrame

VFormFrame::VFormFrame(VFormContext* context, Handle record, int32_t page) : VFormObject(context, record, page) {}

VFormFrame::~VFormFrame()
{
    // The record no longer names a sub-object that goes now.
    const int32_t at = RunningSubObjectOffset();
    if (at >= 0 && record_ && TbHandleGetSize(record_) >= at + 4)
        std::memset(*record_ + at, 0, 4);
}

int32_t VFormFrame::RunObjectEvent(int16_t event)
{
    if (EntryContext() != nullptr)
        return SendEntryEvent(event);
    int32_t result = 0;
    if (IsEventEnabled(event, nullptr))
        RunMethod(event, &result);
    return result;
}

int32_t VFormFrame::RunFrameEvent(uint8_t event)
{
    const int32_t serial = ++fSerial;
    int32_t result = 0;
    bool claimedNow = false;
    int16_t run = event;
    const int32_t outerSubResult = fSubResult;
    fSubResult = 0;
    if (fContext && !fContext->IsActive()) {
        claimedNow = fContext->Claim(serial);
        if (fContext->EventFor(serial) != 255)
            run = fContext->EventFor(serial);
        if (run != 255)
            result = RunObjectEvent(run);
    } else if (!fSuppress && event != 255) {
        result = RunObjectEvent(run);
    }
    fLastSubResult = fSubResult;
    fSubResult = outerSubResult;
    ResetSubObjectResults();
    if (claimedNow && fContext && fContext->IsClaimedBy(serial)) {
        fContext->Release(serial);
        fContext.reset();
    }
    --fSerial;
    return result;
}

int32_t VFormFrame::RunFrameEventWith(VFrameScriptContext* context, uint8_t event)
{
    std::unique_ptr<VFrameScriptContext> outer;
    if (fContext && fContext->IsActive())
        outer = std::move(fContext);
    SetScriptContext(context);
    const int32_t result = RunFrameEvent(event);
    if (outer)
        fContext = std::move(outer);
    return result;
}

void VFormFrame::BeginEntry(int16_t)
{
    RunFrameEventWith(new VFrameScriptContext(255, nullptr, VFrameScriptContext::kNoSubObject, 0), 15);
    InvalidateBounds(false);
}

bool VFormFrame::EndEntry(bool notify)
{
    if (notify)
        RunFrameEventWith(new VFrameScriptContext(255, nullptr, VFrameScriptContext::kNoSubObject, 0), 14);
    InvalidateBounds(false);
    return true;
}

bool VFormFrame::RunSubObject(VSubObjectScriptRef& sub, int16_t event)
{
    if (!sub.fCode.lines && sub.fNumber != 0) {
        int16_t count = 0;
        if (Handle lines = LoadComponentResource(sub.fNumber, &count, nullptr)) {
            sub.fCode.lines = lines;
            sub.fCode.count = count;
        }
    }
    int16_t runEvent = event;
    if (!sub.fCode.lines || !sub.IsEventEnabled(event, &runEvent))
        return false;
    ++sub.fNesting;
    // The record names the running sub-object; the method sees it as its object.
    const int32_t at = RunningSubObjectOffset();
    uint32_t outerId = 0;
    const bool named = at >= 0 && record_ && TbHandleGetSize(record_) >= at + 4;
    if (named) {
        std::memcpy(&outerId, *record_ + at, 4);
        const uint32_t id = sub.fId;
        std::memcpy(*record_ + at, &id, 4);
    }
    uint8_t* object = CurrentLanguageProcess().objectPointer;
    uint8_t outerPointer[sizeof LanguageProcessState::objectPointer];
    std::memcpy(outerPointer, object, sizeof outerPointer);
    uint8_t pointer[kPointerRecordSize];
    sub.GetPointer(pointer, event);
    std::memset(object, 0, sizeof outerPointer);
    std::memcpy(object, pointer, std::min(sizeof outerPointer, size_t(kPointerRecordSize)));
    uint8_t formName[32] = {};
    if (context_)
        std::memcpy(formName, context_->FormName(), 32);
    auto* descriptor = new AScriptDynaDesc(context_ ? context_->Table() : nullptr,
                                           context_ ? context_->FormNumber() : int16_t(0), sub.fNumber, formName,
                                           sub.fName);
    const bool withResult = !(runEvent == 1 || runEvent == 3 || runEvent == 24);
    int32_t result = 0;
    const bool ran = RunFormCode(sub.fCode, context_ ? context_->TableNumber() : int16_t(0), sub.fNumber,
                                 uint8_t(runEvent), descriptor, withResult, &result);
    if (withResult) {
        sub.fResult = result;
        if (result != 0)
            fSubResult = result;
    }
    std::memcpy(CurrentLanguageProcess().objectPointer, outerPointer, sizeof outerPointer);
    if (named && record_ && TbHandleGetSize(record_) >= at + 4)
        std::memcpy(*record_ + at, &outerId, 4);
    --sub.fNesting;
    if (sub.fNesting == 0 && TheFormRuntimeServices().KeepNoMethodCodeLoaded() && context_ && !context_->GetDialog())
        DisposeMethodCode(&sub.fCode);
    return ran;
}

bool VFormFrame::RunMethod(int16_t event, int32_t* result)
{
    if (result)
        *result = 0;
    const int32_t serial = fSerial;
    bool ran = false;
    // A copy of the list: a method may change the sub-objects.
    std::vector<VSubObjectScriptRef*> subs;
    for (const auto& s : fSubObjects)
        subs.push_back(s.get());
    for (VSubObjectScriptRef* sub : subs) {
        const bool takesPart = !fContext || fContext->AppliesTo(serial, sub->Number());
        if (!takesPart)
            continue;
        bool still = false;
        for (const auto& s : fSubObjects)
            still = still || s.get() == sub;
        if (still)
            ran = RunSubObject(*sub, event) || ran;
    }
    if (VFormObject::IsEventEnabled(event, nullptr))
        ran = VFormObject::RunMethod(event, result) || ran;
    return ran;
}

bool VFormFrame::IsEventEnabled(int16_t event, uint8_t* eventByte) const
{
    if (VFormObject::IsEventEnabled(event, eventByte))
        return true;
    for (const auto& s : fSubObjects) {
        int16_t out = event;
        if (s->IsEventEnabled(event, &out)) {
            if (eventByte)
                *eventByte = uint8_t(out);
            return true;
        }
    }
    return false;
}

void VFormFrame::GetPointer(V7QPointer& out) const
{
    if (fContext && fSerial > 0)
        if (const VPointer* p = fContext->PointerFor(fSerial)) {
            out.Assign(*p);
            return;
        }
    VFormObject::GetPointer(out);
}

bool VFormFrame::FindScriptRefValue(int16_t number, int32_t* result) const
{
    *result = 0;
    for (const auto& s : fSubObjects)
        if (s->Number() == number) {
            *result = s->Result();
            return true;
        }
    return false;
}

void VFormFrame::ResetSubObjectResults()
{
    for (const auto& s : fSubObjects)
        s->SetResult(0);
    fSuppress = 0;
}

VSubObjectScriptRef* VFormFrame::RunningSubObject() const
{
    const int32_t at = RunningSubObjectOffset();
    if (at < 0 || !record_ || TbHandleGetSize(record_) < at + 4)
        return nullptr;
    uint32_t id = 0;
    std::memcpy(&id, *record_ + at, 4);
    return VSubObjectScriptRef::FromId(id);
}
