#include "language/code/ResourceListeners.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessTable.h"
#include "engine/records/RecordImage.h"
#include "framework/text/TextCompare.h"
#include "language/code/FieldReferences.h"
#include "language/services/MethodCodeServices.h"
#include "support/resources/FormResources.h"

#include <cstring>
#include <map>
#include <memory>

namespace {

template <typename T>
T LoadAt(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::map<int16_t, std::unique_ptr<IPResMessageArray>>& Queues()
{
    static std::map<int16_t, std::unique_ptr<IPResMessageArray>> queues;
    return queues;
}

// The text comparison answers 0 equal, 1 after, 2 before.
int32_t Order(int16_t intl) { return intl == 1 ? 1 : (intl == 2 ? -1 : 0); }

} // namespace

ResourceListenerEntry VResListenerArray::At(int32_t i) const
{
    ResourceListenerEntry e;
    GetAt(i, &e);
    return e;
}

void VResListenerArray::Put(int32_t i, const ResourceListenerEntry& e)
{
    std::memcpy(ElementAddress(i), &e, sizeof e);
}

ResourceMessageEntry IPResMessageArray::At(int32_t i) const
{
    ResourceMessageEntry e;
    GetAt(i, &e);
    return e;
}

namespace {
VResListenerArray* gListeners = nullptr;
}

VResListenerArray& ResourceListeners()
{
    if (gListeners == nullptr)
        gListeners = new VResListenerArray;
    return *gListeners;
}

IPResMessageArray* ProcessResourceMessages(int16_t process)
{
    auto it = Queues().find(process);
    return it == Queues().end() ? nullptr : it->second.get();
}

void AddResourceListener(uint32_t key, ResourceListenerProc callback)
{
    VResListenerArray& a = ResourceListeners();
    const int16_t process = CurrentProcessNumber();
    for (int32_t i = a.GetCount() - 1; i >= 0; --i) {
        ResourceListenerEntry e = a.At(i);
        if (e.key == key && e.callback == callback) {
            e.process = process;
            a.Put(i, e);
            return;
        }
    }
    ResourceListenerEntry e{};
    e.key = key;
    e.callback = callback;
    e.process = process;
    a.Append(&e);
}

void RemoveResourceListener(uint32_t key, ResourceListenerProc callback)
{
    VResListenerArray& a = ResourceListeners();
    for (int32_t i = a.GetCount() - 1; i >= 0; --i) {
        const ResourceListenerEntry e = a.At(i);
        if (e.key == key && e.callback == callback) {
            a.RemoveAt(i);
            return;
        }
    }
}

void RemoveResourceListenersOf(int16_t process)
{
    Queues().erase(process);
    // A process that ends before anyone listened has nothing to take away.
    if (gListeners == nullptr)
        return;
    VResListenerArray& a = *gListeners;
    for (int32_t i = a.GetCount() - 1; i >= 0; --i)
        if (a.At(i).process == process)
            a.RemoveAt(i);
}

void RemoveProcessResourceListeners() { RemoveResourceListenersOf(CurrentProcessNumber()); }

void PostResourceMessage(int16_t process, ResourceListenerProc callback, uint32_t user, uint32_t message)
{
    if (process < 1 || process > ProcessCount())
        return;
    const ProcessEntry* entry = ProcessEntryOf(process);
    if (entry == nullptr || !entry->alive)
        return;
    std::unique_ptr<IPResMessageArray>& q = Queues()[process];
    if (!q)
        q = std::make_unique<IPResMessageArray>();
    ResourceMessageEntry e{callback, user, message};
    q->Append(&e);
}

void DeliverResourceMessages()
{
    const int16_t process = CurrentProcessNumber();
    for (;;) {
        // Looked up each round: a callback may end the queue's process or post more.
        IPResMessageArray* q = ProcessResourceMessages(process);
        if (q == nullptr || q->GetCount() == 0)
            return;
        const ResourceMessageEntry e = q->At(0);
        q->RemoveAt(0);
        if (e.callback)
            e.callback(e.message >> 16, e.user, e.message);
    }
}

namespace {

AHandleRegistrator*& FormRegistry()
{
    static AHandleRegistrator* registry = nullptr;
    return registry;
}

} // namespace

AHandleRegistrator& FormHandleRegistry()
{
    AHandleRegistrator*& registry = FormRegistry();
    if (registry == nullptr)
        registry = new AHandleRegistrator;
    return *registry;
}

void StartResourceListeners()
{
    RegisterProcessEndSlot("resource listeners", RemoveResourceListenersOf);
    gMethodCodeServices.RegisteredFormId = [](Handle form) {
        int16_t number = 0;
        return (FormHandleRegistry().FindNumber(form, &number) & 1) ? number : int16_t(0);
    };
    // Every loaded form is known by its number until it is disposed. A handle loaded
    // again is a new form: an entry left by a handle freed some other way goes.
    TheFormResourceServices().RegisterLoadedForm = [](int16_t id, Handle form) {
        FormHandleRegistry().RemoveHandle(form);
        FormHandleRegistry().Register(id, form);
    };
    TheFormResourceServices().ForgetLoadedForm = [](Handle form) {
        if (AHandleRegistrator* registry = FormRegistry())
            registry->RemoveHandle(form);
    };
}

// --- Handle registry --------------------------------------------------------------------

int32_t AHandleRegistrator::CompareElements(const void* a, const void* b) const
{
    const uintptr_t x = reinterpret_cast<uintptr_t>(LoadAt<RegisteredHandle>(a).handle);
    const uintptr_t y = reinterpret_cast<uintptr_t>(LoadAt<RegisteredHandle>(b).handle);
    return x > y ? 1 : (x < y ? -1 : 0);
}

RegisteredHandle AHandleRegistrator::At(int32_t i) const
{
    RegisteredHandle e;
    GetAt(i, &e);
    return e;
}

int32_t AHandleRegistrator::FindNumber(Handle handle, int16_t* number)
{
    RegisteredHandle key{handle, 0};
    int32_t index = 0;
    const bool found = FindSorted(&key, &index);
    if (number)
        *number = found ? At(index).number : int16_t(0);
    return (index << 8) | (found ? 1 : 0);
}

bool AHandleRegistrator::FindNextHandle(int16_t number, int32_t* position, Handle* handle) const
{
    for (int32_t i = std::max(*position, int32_t(0)); i < GetCount(); ++i) {
        const RegisteredHandle e = At(i);
        if (e.number == number) {
            *position = i;
            *handle = e.handle;
            return true;
        }
    }
    return false;
}

int32_t AHandleRegistrator::Register(int16_t number, Handle handle)
{
    const int32_t found = FindNumber(handle, nullptr);
    if (found & 1)
        return found >> 8;
    RegisteredHandle e{handle, number};
    return AddElement(&e);
}

int16_t AHandleRegistrator::RegisterLike(Handle known, Handle handle)
{
    if (known == nullptr || handle == nullptr)
        return 0;
    int16_t number = 0;
    if (!(FindNumber(known, &number) & 1))
        return 0;
    Register(number, handle);
    return number;
}

int32_t AHandleRegistrator::RemoveHandle(Handle handle)
{
    int16_t number = 0;
    const int32_t found = FindNumber(handle, &number);
    if (!(found & 1))
        return 0;
    RemoveAt(found >> 8);
    return uint16_t(number);
}

// --- Number arrays ----------------------------------------------------------------------

int32_t AFieldNumberArray::CompareElements(const void* a, const void* b) const
{
    Handle fields = TableFieldArrayOf(fTable);
    uint8_t x[256], y[256];
    FieldArrayFieldName(fields, LoadAt<int16_t>(a), x);
    FieldArrayFieldName(fields, LoadAt<int16_t>(b), y);
    return Order(ComparePStringsIntl(x, y, kCompareOrder));
}

void AFieldNumberArray::FillAll(int16_t table)
{
    fTable = table;
    RemoveAll();
    Handle fields = TableFieldArrayOf(table);
    const int16_t n = fields ? FieldArrayCount(fields) : 0;
    for (int16_t f = 1; f <= n; ++f)
        Append(&f);
    Sort(true);
}

void AFieldNumberArray::AddFieldsOfKinds(Handle fieldArray, const uint8_t* kinds)
{
    const int16_t n = fieldArray ? FieldArrayCount(fieldArray) : 0;
    for (int16_t f = 1; f <= n; ++f) {
        bool take = kinds == nullptr;
        for (const uint8_t* k = kinds; k && *k != 0xFF && !take; ++k)
            take = *k == FieldArrayType(fieldArray, f);
        if (take)
            Append(&f);
    }
}

int16_t AFieldNumberArray::Get(int32_t i) const { return LoadAt<int16_t>(ElementAddress(i)); }

int32_t AFileNumberArray::CompareElements(const void* a, const void* b) const
{
    uint8_t x[256], y[256];
    CodeTableName(LoadAt<int16_t>(a), x);
    CodeTableName(LoadAt<int16_t>(b), y);
    return Order(ComparePStringsIntl(x, y, kCompareOrder));
}

void AFileNumberArray::FillAll()
{
    RemoveAll();
    const int16_t n = CodeTableCount();
    for (int16_t t = 1; t <= n; ++t)
        Append(&t);
    Sort(true);
}

int16_t AFileNumberArray::Get(int32_t i) const { return LoadAt<int16_t>(ElementAddress(i)); }

int32_t AFieldDescArray::CompareElements(const void* a, const void* b) const
{
    const uint32_t x = LoadAt<uint32_t>(a), y = LoadAt<uint32_t>(b);
    return x > y ? 1 : (x < y ? -1 : 0);
}

int32_t listeners::AFieldGroup::Add(int16_t table, int16_t field)
{
    const uint32_t v = uint32_t(uint16_t(table)) << 16 | uint16_t(field);
    return Append(&v);
}

void listeners::AFieldGroup::Get(int32_t i, int16_t* field, int16_t* table) const
{
    const uint32_t v = LoadAt<uint32_t>(ElementAddress(i));
    *field = int16_t(v & 0xFFFF);
    *table = int16_t(v >> 16);
}
