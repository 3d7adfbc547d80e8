// Form references and page chains.
#include "forms/runtime/FormRef.h"

#include "forms/runtime/FormRecords.h"
#include "framework/text/TextCompare.h"
#include "toolbox/Memory.h"
#include "toolbox/System.h"

#include <cstring>
#include <functional>
#include <map>
#include <set>

// Reads a table's packed form list, keeps references to its forms, and links and searches the
// object chains of loaded forms. List positions are checked against FormListCount before
// FormListEntry hands out an address. A FormRef holds the form's id rather than its position, so
// GetIndex searches the list again on each call. Both object searches share FindInChains and
// differ only in their match test. One static map keeps an input and an output reference per table
// until ForgetTableForms clears it.
int16_t FormListCount(Handle list)
{
    if (!list || !*list || TbHandleGetSize(list) < kFormListHead)
        return 0;
    int16_t count;
    std::memcpy(&count, *list, 2);
    if (count <= 0)
        return 0;
    // Only whole entries count: a handle of 600 bytes has room for (600 - 6) / 270 = 2, so a
    // stored count of 5 comes back as 2.
    const int32_t room = (TbHandleGetSize(list) - kFormListHead) / kFormListEntrySize;
    return int16_t(count < room ? count : room);
}

namespace {

int16_t HeadNumber(Handle list, int32_t at)
{
    const int16_t count = FormListCount(list);
    if (count <= 0)
        return 0;
    int16_t n = 0;
    std::memcpy(&n, *list + at, 2);
    return n >= 1 && n <= count ? n : int16_t(0);
}

} // namespace

int16_t FormListInputNumber(Handle list) { return HeadNumber(list, kFormListInputAt); }
int16_t FormListOutputNumber(Handle list) { return HeadNumber(list, kFormListOutputAt); }

// The positions are stored unchecked; HeadNumber turns one outside the list into 0 when it is read
// back.
void SetFormListHeadNumbers(Handle list, int16_t input, int16_t output)
{
    if (!list || !*list || TbHandleGetSize(list) < kFormListHead)
        return;
    std::memcpy(*list + kFormListInputAt, &input, 2);
    std::memcpy(*list + kFormListOutputAt, &output, 2);
}

const uint8_t* FormListEntry(Handle list, int16_t n)
{
    if (n < 1 || n > FormListCount(list))
        return nullptr;
    return reinterpret_cast<const uint8_t*>(*list) + kFormListHead + int32_t(n - 1) * kFormListEntrySize;
}

// Only copy construction draws a new stamp; the defaulted assignment takes over the other
// reference's stamp with the rest.
FormRef::FormRef(const FormRef& other) : formList_(other.formList_), formId_(other.formId_)
{
    std::memcpy(name_, other.name_, sizeof name_);
    const int32_t a = TbRandomNext();
    const int32_t b = TbRandomNext();
    // The mask keeps 30 bits, so a copy's stamp is never negative.
    stamp_ = int32_t(uint32_t(a * b) & 0x3FFFFFFFu);
}

void FormRef::Init(Handle formList)
{
    stamp_ = 0;
    formId_ = 0;
    name_[0] = 0;
    formList_ = formList;
}

void FormRef::Clear()
{
    Init(nullptr);
}

void FormRef::SetName(ConstStringPtr name)
{
    std::memset(name_, 0, sizeof name_);
    if (!name)
        return;
    // The field is a length byte and 31 characters; a name of 40 keeps its first 31.
    const uint8_t n = name[0] > 31 ? 31 : name[0];
    name_[0] = n;
    std::memcpy(name_ + 1, name + 1, n);
}

void FormRef::SetByIndex(int16_t index, ConstStringPtr name)
{
    // The stamp moves on every call, even when a missing list leaves the form as it was.
    ++stamp_;
    if (index == 0) {
        formId_ = 0;
        name_[0] = 0;
        return;
    }
    if (!formList_)
        return;
    const int16_t count = FormListCount(formList_);
    // A position outside the list means the last form: with 3 entries, both 7 and -1 give 3. An
    // empty list gives 0, which clears the reference below.
    if (index < 1 || index > count)
        index = count;
    if (index >= 1) {
        // The id comes from the list but the name from the caller; the two are not compared.
        std::memcpy(&formId_, FormListEntry(formList_, index) + kFormEntryIdOffset, 2);
        SetName(name);
    } else {
        formId_ = 0;
        name_[0] = 0;
    }
}

int32_t FormRef::SetById(int16_t formId, ConstStringPtr name)
{
    formId_ = formId;
    SetName(formId != 0 ? name : nullptr);
    return ++stamp_;
}

int16_t FormRef::GetIndex() const
{
    const int16_t count = FormListCount(formList_);
    for (int16_t i = 1; i <= count && formId_ != 0; ++i) {
        int16_t id;
        std::memcpy(&id, FormListEntry(formList_, i) + kFormEntryIdOffset, 2);
        if (id == formId_)
            return i;
    }
    return 0;
}

Handle GetFormPage(Handle formOrChain, int32_t page)
{
    using namespace formrec;
    if (!IsForm(formOrChain))
        return formOrChain;
    Handle background = PageFirst(formOrChain, 0);
    Handle last = background ? PageLast(formOrChain, 0) : nullptr;
    if (page <= 0) {
        // Cuts the link that an earlier call for another page left behind the background.
        if (last)
            SetNext(last, nullptr);
        return background;
    }
    Handle own = PageFirst(formOrChain, page);
    if (!background)
        return own;
    // This relinks the form's own records, so a chain returned earlier changes with the next call
    // for another page. A page without objects leaves the background chain ending here.
    SetNext(last, own);
    return background;
}

namespace {

Handle FindInChains(Handle formOrChain, const std::function<bool(Handle)>& matches)
{
    using namespace formrec;
    Handle found = nullptr;
    if (IsForm(formOrChain)) {
        ForEachObject(formOrChain, [&](Handle h, int32_t) {
            if (matches(h))
                found = h;
            return found == nullptr;
        });
        return found;
    }
    std::set<Handle> seen;
    // The set ends the walk when a damaged link leads back to a record already visited.
    for (Handle h = formOrChain; h && TbHandleIsValid(h) && seen.insert(h).second; h = Next(h))
        if (matches(h))
            return h;
    return nullptr;
}

} // namespace

Handle FindObjectByName(Handle formOrChain, ConstStringPtr name)
{
    return FindInChains(formOrChain, [name](Handle h) {
        uint8_t own[32];
        formrec::Name(h, formrec::kNameOffset, own);
        return CompareObjectNames(name, own) == 0;
    });
}

Handle FindActiveObjectByVariable(Handle formOrChain, ConstStringPtr variable)
{
    return FindInChains(formOrChain, [variable](Handle h) {
        if (formrec::Kind(h) != formrec::kKindActive)
            return false;
        uint8_t own[32];
        formrec::Name(h, formrec::kActiveVariableOffset, own);
        return CompareObjectNames(variable, own) == 0;
    });
}

namespace {

std::map<int16_t, std::pair<FormRef, FormRef>>& TableFormRefs()
{
    static std::map<int16_t, std::pair<FormRef, FormRef>> refs;
    return refs;
}

} // namespace

// Asking for an unknown table adds an empty pair. The reference stays valid while other tables are
// added, until ForgetTableForms.
FormRef& TableInputForm(int16_t table) { return TableFormRefs()[table].first; }
FormRef& TableOutputForm(int16_t table) { return TableFormRefs()[table].second; }

void TableFormIds(int16_t table, int32_t* input, int32_t* output)
{
    // A lookup with find adds no entry for a table that has no forms yet.
    auto it = TableFormRefs().find(table);
    if (input)
        *input = it != TableFormRefs().end() ? it->second.first.FormId() : 0;
    if (output)
        *output = it != TableFormRefs().end() ? it->second.second.FormId() : 0;
}

void ForgetTableForms() { TableFormRefs().clear(); }
