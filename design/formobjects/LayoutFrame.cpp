#include "design/formobjects/LayoutFrame.h"

#include "design/formeditor/FormResource.h"
#include "framework/files/VIFFFile.h"
#include "framework/text/IndexedStrings.h"
#include "design/formobjects/PropertyTables.h"

#include <algorithm>
#include <cstring>

namespace {

std::u16string UnitsOf(ConstStringPtr pascal)
{
    std::u16string s;
    for (int i = 1; i <= pascal[0]; ++i)
        s.push_back(char16_t(pascal[i]));
    return s;
}

// Cut to 31 characters of 8 bits (a wider character becomes "?").
void PascalOf(const std::u16string& s, uint8_t out[32])
{
    std::memset(out, 0, 32);
    const size_t n = s.size() < 31 ? s.size() : 31;
    out[0] = uint8_t(n);
    for (size_t i = 0; i < n; ++i)
        out[i + 1] = s[i] < 256 ? uint8_t(s[i]) : uint8_t('?');
}

} // namespace

VLayoutFrame::VLayoutFrame(LayoutEditor* editor) : EditableObject(editor) {}

VLayoutFrame::VLayoutFrame(const VLayoutFrame& other)
    : EditableObject(other), fDataSourceKind(other.fDataSourceKind), fSettings181(other.fSettings181),
      fSettings216(other.fSettings216)
{
    std::memcpy(fDataSource, other.fDataSource, sizeof fDataSource);
}

VLayoutFrame::~VLayoutFrame() = default;

int32_t VLayoutFrame::ReadFramePart(IFFContext* c)
{
    int32_t r = IFFReadWords(c, &fBounds, 8);
    if (r == 0)
        r = ReadName(c);
    if (r == 0)
        r = IFFReadWords(c, &fSettings181, 2);
    if (r == 0)
        r = IFFReadWords(c, &fAppearance, 2);
    if (r == 0)
        r = IFFReadBytes(c, &fSettings216, 1);
    if (r == 0)
        r = IFFReadBytes(c, &fLayer, 1);
    std::u16string source;
    if (r == 0)
        r = IFFReadUniString(c, &source, 255);
    if (r == 0)
        PascalOf(source, fDataSource);
    if (r == 0)
        r = IFFReadBytes(c, &fDataSourceKind, 1);
    if (fDataSourceKind != 1 && fDataSourceKind != 2)
        fDataSourceKind = 1;
    if (fLayer > 9)
        fLayer = 0;
    return r;
}

int32_t VLayoutFrame::WriteFramePart(IFFContext* c) const
{
    int32_t r = IFFWriteBytes(c, &fBounds, 8);
    if (r == 0)
        r = WriteName(c);
    if (r == 0)
        r = IFFWrite16(c, fSettings181);
    if (r == 0)
        r = IFFWrite16(c, fAppearance);
    if (r == 0)
        r = IFFWrite8(c, fSettings216);
    if (r == 0)
        r = IFFWrite8(c, fLayer);
    if (r == 0)
        r = IFFWriteUniString(c, UnitsOf(fDataSource));
    if (r == 0)
        r = IFFWrite8(c, fDataSourceKind);
    return r;
}

void VLayoutFrame::CopyFrom(const LayoutObject& source, int32_t)
{
    fBounds = source.fBounds;
    uint8_t name[32];
    source.GetName(name);
    SetName(name);
    fAppearance = source.fAppearance;
    fLayer = source.fLayer;
    fSetting466 = source.fSetting466;
    fFlag180 = source.fFlag180;
    if (auto* editable = dynamic_cast<const EditableObject*>(&source)) {
        fMethodNumber = editable->fMethodNumber;
        std::memcpy(fScriptFlags, editable->fScriptFlags, sizeof fScriptFlags);
    }
    if (auto* frame = dynamic_cast<const VLayoutFrame*>(&source)) {
        std::memcpy(fDataSource, frame->fDataSource, sizeof fDataSource);
        fDataSourceKind = frame->fDataSourceKind;
        fSettings181 = frame->fSettings181;
        fSettings216 = frame->fSettings216;
    }
    BumpChangeCount();
}

bool VLayoutFrame::GetProperty(int32_t id, LayoutPropertyValue* value)
{
    if (id != 466)
        return EditableObject::GetProperty(id, value);
    value->number = fSetting466 + 1;
    return true;
}

bool VLayoutFrame::SetProperty(int32_t id, const LayoutPropertyValue& value, bool* refreshList, bool* redraw)
{
    if (id != 466)
        return EditableObject::SetProperty(id, value, refreshList, redraw);
    fSetting466 = uint8_t(std::clamp(value.number - 1, 0, 2));
    BumpChangeCount();
    return true;
}

void VLayoutFrame::PageEntered(int32_t)
{
    PlaceView(false);
    BumpChangeCount();
}

void VLayoutFrame::DrawFrame(LayoutEditor*, int16_t, int16_t) {}

void VLayoutFrame::SetDataSource(ConstStringPtr text, uint8_t kindLimit)
{
    std::memset(fDataSource, 0, sizeof fDataSource);
    fDataSourceKind = 1;
    if (!text)
        return;
    int from = 1;
    if (text[0] >= 2 && text[1] == '<' && text[2] == '>')
        from = 3;
    else if (text[0] >= 1 && text[1] == 0xD7) // the interprocess mark
        from = 2;
    if (from > 1 && kindLimit >= 2)
        fDataSourceKind = 2;
    else
        from = 1;
    const int n = std::min(31, text[0] - from + 1);
    fDataSource[0] = uint8_t(n > 0 ? n : 0);
    if (n > 0)
        std::memcpy(fDataSource + 1, text + from, size_t(n));
    BumpChangeCount();
}

// ---- The walk over object chains

LayoutObjectIterator::LayoutObjectIterator(LayoutObject* start, bool selectedOnly, bool intoGroups,
                                           bool intoContainers)
    : fStart(start), fCurrent(start), fSelectedOnly(selectedOnly), fIntoGroups(intoGroups),
      fIntoContainers(intoContainers)
{
    Next();
    if (fSelectedOnly && fCurrent && !fCurrent->fSelected) {
        fCurrent = fNext;
        Next();
    }
}

LayoutObject* LayoutObjectIterator::Advance()
{
    fCurrent = fNext;
    Next();
    return fCurrent;
}

void LayoutObjectIterator::Restart()
{
    fDepth = 0;
    fCurrent = fStart;
    Next();
    if (fSelectedOnly && fStart && !fStart->fSelected) {
        fCurrent = fNext;
        Next();
    }
}

void LayoutObjectIterator::Restart(LayoutObject* object)
{
    fStart = object;
    Restart();
}

void LayoutObjectIterator::Next() { fNext = fCurrent ? Step(fCurrent) : nullptr; }

LayoutObject* LayoutObjectIterator::Step(LayoutObject* o)
{
    for (;;) {
        LayoutObject* candidate = o->GetNext();
        const bool descend = (fIntoGroups && o->IsGroup()) || (fIntoContainers && o->HasSubObjects());
        if (descend && o->GetFirstChild() && fDepth < kMaxWalkDepth) {
            if (candidate)
                fStack[fDepth++] = candidate;
            candidate = o->GetFirstChild();
        }
        while (!candidate) {
            if (fDepth == 0)
                return nullptr;
            candidate = fStack[--fDepth];
        }
        if (!fSelectedOnly || candidate->fSelected)
            return candidate;
        o = candidate;
    }
}

LayoutGroupIterator::LayoutGroupIterator(LayoutObject* group, bool intoGroups)
    : LayoutObjectIterator(group ? group->GetFirstChild() : nullptr, false, intoGroups, false),
      fStop(group ? group->GetNext() : nullptr)
{
    // The base computed next without the stop; compute it again.
    Restart();
}

void LayoutGroupIterator::Next()
{
    LayoutObjectIterator::Next();
    if (fNext && fNext == fStop)
        fNext = nullptr;
}

LayoutObject* FirstSelectedInTree(LayoutObject* object)
{
    if (!object || object->fSelected)
        return object;
    return NextSelectedInTree(object);
}

LayoutObject* NextSelectedInTree(LayoutObject* object)
{
    LayoutObject* o = object;
    while (o) {
        LayoutObject* parent = o->GetParent();
        // A selected group stands for its children: the walk does not enter it.
        if (o->GetFirstChild() && (o->fBuilding || (o->IsGroup() && !o->fSelected)))
            o = o->GetFirstChild();
        else
            o = o->GetNext();
        while (!o) {
            if (!parent)
                return nullptr;
            o = parent->GetNext();
            parent = parent->GetParent();
        }
        if (o->fSelected)
            return o;
    }
    return nullptr;
}

// ---- Property tables

// Read from 'XPRO' 2201 and 2202 of the program's resources.
bool IsListBoxColumnProperty(int32_t id) { return SubObjectHasProperty(1, id); }

bool IsListBoxHeaderProperty(int32_t id) { return SubObjectHasProperty(2, id); }

// ---- The editor's services

FormObjectServiceLog& FormObjectServices()
{
    static FormObjectServiceLog log;
    return log;
}

void MakeDefaultObjectName(LayoutObject* object)
{
    if (!object || object->HasName())
        return;
    // A column or a header: its kind's base name and the first number no other
    // sub-object of its kind in the list box has.
    if (object->IsGridSubObject()) {
        uint8_t base[256] = { 0 };
        GetIndexedString(base, 803, object->GetSubObjectKind() == 1 ? 45 : 46);
        const std::string stem(reinterpret_cast<const char*>(base + 1), base[0]);
        for (int n = 1; n < 10000; ++n) {
            std::string name = stem + std::to_string(n);
            if (name.size() > 31)
                name.resize(31);
            uint8_t pascal[32] = { uint8_t(name.size()) };
            std::memcpy(pascal + 1, name.data(), name.size());
            bool taken = false;
            LayoutObject* parent = object->GetParent();
            for (LayoutObject* o = parent ? parent->GetFirstChild() : nullptr; o && !taken; o = o->GetNext()) {
                uint8_t other[32];
                o->GetName(other);
                taken = o != object && o->GetSubObjectKind() == object->GetSubObjectKind() &&
                        std::memcmp(other, pascal, size_t(pascal[0]) + 1) == 0;
            }
            if (!taken) {
                object->SetName(pascal);
                return;
            }
        }
        return;
    }
    ObjectNameCounters* counters = object->fEditor ? &object->fEditor->fCounters : nullptr;
    AssignDefaultObjectName(uint8_t(object->GetClassKind()), object, counters, nullptr);
}

int16_t DuplicateObjectMethod(int16_t methodId)
{
    if (methodId == 0)
        return 0;
    FormObjectServiceLog& log = FormObjectServices();
    const int16_t copy = ++log.lastMethodId;
    log.methodCopies.emplace_back(methodId, copy);
    return copy;
}

void DrawObjectMarker(LayoutObject* object, int16_t marker, const TbRect&)
{
    FormObjectServices().markers.emplace_back(object, marker);
}
