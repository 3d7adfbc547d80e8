#include "design/formobjects/ListBoxObject.h"

#include "forms/listbox/VGridView.h"
#include "forms/runtime/FormRecords.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VIFFFile.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <new>

namespace {

constexpr OSType kListBoxChunk = MakeOSType('G', 'D', 'T', 'L');

std::u16string UnitsOf(ConstStringPtr pascal)
{
    std::u16string s;
    for (int i = 1; i <= pascal[0]; ++i)
        s.push_back(char16_t(pascal[i]));
    return s;
}

// A name read from the chunk, cut to 31 characters of 8 bits (a wider character
// becomes "?").
void PascalOf(const std::u16string& s, uint8_t out[32])
{
    const size_t n = s.size() < 31 ? s.size() : 31;
    out[0] = uint8_t(n);
    for (size_t i = 0; i < n; ++i)
        out[i + 1] = s[i] < 256 ? uint8_t(s[i]) : uint8_t('?');
}

} // namespace

ListBoxObject::ListBoxObject(LayoutEditor* editor) : LayoutObject(editor), fView(std::make_unique<VGridView>(nullptr, nullptr))
{
}

ListBoxObject::ListBoxObject(const ListBoxObject& other)
    : LayoutObject(other), fVariableKind(other.fVariableKind), fSettings216(other.fSettings216),
      fSettings181(other.fSettings181), fOption249(other.fOption249), fOption250(other.fOption250),
      fMethodNumber(other.fMethodNumber), fView(std::make_unique<VGridView>(nullptr, nullptr))
{
    std::memcpy(fVariable, other.fVariable, sizeof fVariable);
    std::memcpy(fEvents, other.fEvents, sizeof fEvents);
    // The copy's view is the original's read back from its stream.
    Handle h = TbHandleNew(0);
    if (!h)
        return;
    {
        VHandleStream out(&h);
        out.OpenWriting();
        other.fView->WriteToStream(&out, 0);
        out.CloseWriting(true);
    }
    {
        VHandleStream in(h);
        in.OpenReading();
        fView->ReadFromStream(&in, 0);
        in.CloseReading();
    }
    TbHandleDispose(h);
}

ListBoxObject::~ListBoxObject() = default;

void ListBoxObject::AddColumn(const std::u16string& arrayName, const std::u16string& title, int16_t width)
{
    const int32_t at = fView->GetColumnCount() + 1;
    fView->InsertColumns(at, 1);
    VGridColumn* g = fView->GetColumn(at);
    if (g == nullptr)
        return;
    VText name;
    GridUnitsToString(arrayName, name);
    g->SetName(arrayName);
    g->SetData(new VGridVarData(name, kGridScopeNotGiven), true);
    if (VGridHeader* h = g->GetHeader())
        h->SetTitle(title);
    fView->SetColumnOwnWidth(at, width);
}

int32_t ListBoxObject::ReadChunk(FormChunkState*, IFFContext* c)
{
    // The frame part.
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
        PascalOf(source, fVariable);
    if (r == 0)
        r = IFFReadBytes(c, &fVariableKind, 1);
    if (fVariableKind != 1 && fVariableKind != 2)
        fVariableKind = 1;
    // The options; a chunk may end after each group.
    if (r == 0)
        r = IFFReadBytes(c, &fOption249, 1);
    if (r == 0)
        r = IFFReadBytes(c, &fOption250, 1);
    if (r == 0 && ChunkBytesLeft(c) > 0)
        r = IFFReadBytes(c, &fSetting466, 1);
    if (r == 0 && ChunkBytesLeft(c) > 0) {
        int32_t length = 0;
        r = IFFReadLongs(c, &length, 4);
        if (r == 0 && (length < 0 || length > ChunkBytesLeft(c)))
            r = kIFFBadFile;
        // Never more than the 8 bytes of the set; the rest is skipped.
        if (r == 0)
            r = IFFReadLongs(c, fEvents, length < 8 ? length & ~3 : 8);
        if (r == 0 && length > 8)
            r = IFFSkip(c, length - 8);
        if (r == 0)
            r = IFFReadWords(c, &fMethodNumber, 2);
    }
    if (r == 0 && ChunkBytesLeft(c) > 0)
        r = IFFReadBytes(c, &fFlag180, 1);
    if (r != 0)
        return r < 0 ? r : kIFFBadFile;
    // The view's chunks follow the object's own.
    r = fView->ReadLayout(c);
    return r;
}

int32_t ListBoxObject::WriteChunks(FormChunkState*, IFFContext* c)
{
    int32_t r = IFFBeginChunk(c, kListBoxChunk, kIFFSizeUnknown);
    auto bytes = [&](const void* p, int32_t n) {
        if (r == 0)
            r = IFFWriteBytes(c, p, n);
    };
    bytes(&fBounds, 8);
    if (r == 0)
        r = WriteName(c);
    bytes(&fSettings181, 2);
    bytes(&fAppearance, 2);
    bytes(&fSettings216, 1);
    bytes(&fLayer, 1);
    if (r == 0)
        r = IFFWriteUniString(c, UnitsOf(fVariable));
    bytes(&fVariableKind, 1);
    bytes(&fOption249, 1);
    bytes(&fOption250, 1);
    bytes(&fSetting466, 1);
    const int32_t length = 8;
    bytes(&length, 4);
    bytes(fEvents, 8);
    bytes(&fMethodNumber, 2);
    bytes(&fFlag180, 1);
    if (r == 0)
        r = IFFEndChunk(c);
    if (r == 0)
        r = fView->WriteLayout(c);
    return r;
}

Handle ListBoxObject::MakeRuntimeRecord()
{
    using namespace formrec;
    Handle description = TbHandleNew(0);
    if (!description)
        return nullptr;
    {
        VHandleStream out(&description);
        out.OpenWriting();
        fView->WriteToStream(&out, 0);
        out.CloseWriting(true);
    }
    Handle h = NewRecord(kKindListBox, kListBoxRecordSize);
    if (!h) {
        TbHandleDispose(description);
        return nullptr;
    }
    std::memcpy(*h + kListBoxVariableOffset, fVariable, 32);
    SetByte(h, kListBoxScopeOffset, fVariableKind == 2 ? 2 : 0);
    SetWord(h, kListBoxMethodOffset, fMethodNumber);
    std::memcpy(*h + kListBoxEventsOffset, fEvents, 8);
    SetLong(h, kListBoxDescriptionOffset, TbHandleTo32(description));
    return h;
}

void RegisterListBoxObject()
{
    RegisterObjectChunk(kListBoxChunk, [](LayoutEditor* e) -> LayoutObject* { return new (std::nothrow) ListBoxObject(e); });
}
