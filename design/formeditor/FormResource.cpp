// Writing and reading the 'FO7Q' form resource for the editor and the form runtime.
#include "design/formeditor/FormResource.h"
#include "design/formeditor/FormMethodImport.h"
#include "design/formobjects/SubformObject.h"

#include "forms/runtime/StyleSheets.h"
#include "design/formobjects/LayoutFrame.h"

#include "design/formobjects/EditableObject.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/StyleSheets.h"
#include "framework/files/VRecordStream.h"
#include "framework/memory/HandleWrappers.h"
#include "framework/memory/LastError.h"
#include "framework/services/CacheServices.h"
#include "framework/services/StorageServices.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/TokenisedCode.h"
#include "storage/ResourceByteOrder.h"
#include "support/drawing/ObjectColors.h"
#include "support/resources/FormResources.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstdio>
#include <cstring>
#include <functional>

// Converts forms between their chunked resource and either the editor's page table of objects or
// the runtime's chains of records, and reads the older unchunked stream into the same two shapes.
// Writer and readers share a FormChunkState, which holds the open page's chain, the running
// drawing and text attributes and the object read last. Chunk order therefore matters: 'Vers'
// precedes 'FLAG', 'PAG#' precedes the first 'PAGE', and chunks that belong to an object follow
// it. 'PAGE' closes a page, and fonts are renumbered after the whole parse. ReadChunks and
// ReadGroupChildren call each other for nested groups.
int32_t ReadChunks(IFFContext* inside, FormChunkState* s, bool runtime);

namespace {

// The parameter type takes four characters plus the terminator, so a shorter literal does not
// compile; this is why "VAR " carries a trailing blank.
constexpr OSType Id(const char (&s)[5]) { return MakeOSType(s[0], s[1], s[2], s[3]); }

constexpr OSType kLayo = Id("LAYO");
constexpr OSType kObjs = Id("OBJS");
constexpr OSType kObjg = Id("OBJG");

constexpr int16_t kDefaultNamesList = 803;
constexpr int16_t kLayerNamesList = 374;
constexpr int16_t kLayerNameItem = 88;

// The palette conversion of an older 'DRAW' colour index.
int32_t ColorFromIndex(int16_t index, bool back)
{
    // One side of the pair is wanted, so the other index is passed as 0 and its colour dropped:
    // fore index 3 asks for the pair (3, 0) and returns the first colour.
    int32_t fore = 0, backColor = 0;
    if (back)
        ColorPairByIndex(0, index, &fore, &backColor);
    else
        ColorPairByIndex(index, 0, &fore, &backColor);
    return back ? backColor : fore;
}

// Forgets the chain without freeing it. The objects must already have been handed to a page, be
// remembered by the caller as in ReadGroupChildren, or be deleted.
void EmptyChain(FormChunkState* s)
{
    s->first = s->last = nullptr;
}

void DeleteChain(LayoutObject* first)
{
    while (first) {
        // The successor is fetched before the delete, because the object that knows it is gone
        // afterwards.
        LayoutObject* next = first->GetNext();
        delete first;
        first = next;
    }
}

// Frees records that no page has taken. ClosePage clears the state's chain when it hands records
// to the runtime form, so calling this after a complete parse frees nothing that the form owns.
void DeleteRecordChain(Handle first)
{
    while (first) {
        Handle next = formrec::Next(first);
        formrec::DisposeObjectRecord(first);
        first = next;
    }
}

// ---- Form-level chunks

int32_t WriteFormLayers(IFFContext* c, const FormProperties& p)
{
    // The size is left open because the layer names vary in length. The order here (count, current
    // layer, then two flag bytes and a name per layer) is the order ReadFormLayers relies on.
    int32_t r = IFFBeginChunk(c, Id("Layr"), kIFFSizeUnknown);
    if (r == 0)
        r = IFFWrite16(c, kLayerCount);
    if (r == 0)
        r = IFFWrite8(c, p.currentLayer);
    for (int i = 0; r == 0 && i < kLayerCount; ++i) {
        r = IFFWrite8(c, p.layerVisible[i] ? 1 : 0);
        if (r == 0)
            r = IFFWrite8(c, p.layerSelectable[i] ? 1 : 0);
        if (r == 0)
            r = IFFWritePStringExact(c, p.layerNames[i]);
    }
    if (r == 0)
        r = IFFEndChunk(c);
    return r;
}

int32_t ReadFormLayers(IFFContext* c, FormProperties* p)
{
    int16_t count = 0;
    int32_t r = IFFReadWords(c, &count, 2);
    if (r == 0)
        r = IFFReadBytes(c, &p->currentLayer, 1);
    if (r != 0)
        return r;
    // The byte comes straight from the resource. Values 0 to 9 are kept, and 10 or more falls back
    // to 0.
    if (p->currentLayer > 9)
        p->currentLayer = 0;
    for (int i = 0; i < kLayerCount; ++i) {
        uint8_t flags[2];
        if ((r = IFFReadBytes(c, flags, 2)) != 0)
            return r;
        p->layerVisible[i] = flags[0] != 0;
        p->layerSelectable[i] = flags[1] != 0;
        if ((r = IFFReadPStringCut(c, p->layerNames[i], 31)) != 0)
            return r;
    }
    return 0;
}

// Writes the fields in the order in which ReadFlag tests for the end of the chunk, so a new field
// can only go at the end. The low flag word goes out twice: here near the start, and again in the
// counted pair at the end.
int32_t WriteFlag(IFFContext* c, const FormProperties& p)
{
    int32_t r = IFFBeginChunk(c, Id("FLAG"), kIFFSizeUnknown);
    // Keeps the first nonzero result. The call given as the argument has already run by then, so
    // later writes are still attempted after an error, but their results are ignored.
    auto go = [&](int32_t v) {
        if (r == 0)
            r = v;
    };
    go(IFFWrite8(c, p.formValueA));
    go(IFFWrite32(c, int32_t(p.formFlags[0])));
    const int16_t sizes[6] = { p.minWidth, p.maxWidth, p.minHeight, p.maxHeight, p.width, p.height };
    for (int16_t v : sizes)
        go(IFFWrite16(c, v));
    // 2 and 1 are the values for on and off. ReadFlag gives 0 a meaning of its own, a form fixed
    // in both directions, so off must not be written as 0.
    go(IFFWrite8(c, p.applyFormSize ? 2 : 1));
    go(IFFWrite8(c, p.fixedWidth ? 1 : 0));
    go(IFFWrite8(c, p.fixedHeight ? 1 : 0));
    go(IFFWritePStringExact(c, p.sizeObjectName));
    go(IFFWritePStringExact(c, p.windowTitle));
    go(IFFWrite32(c, p.look));
    go(IFFWrite16(c, p.inheritedTable));
    go(IFFWritePStringExact(c, p.inheritedFormName));
    // The byte count of the flag block that follows. ReadFlag uses it to take in shorter and
    // longer blocks.
    go(IFFWrite32(c, 8));
    go(IFFWriteBytes(c, p.formFlags, 8));
    go(IFFEndChunk(c));
    return r;
}

// 'FLAG'; `runtime` gives the runtime reader's answers for short chunks.
int32_t ReadFlag(IFFContext* c, FormChunkState* s, bool runtime)
{
    // The chunk may end after several of its parts. At each such point ChunkBytesLeft is tested,
    // and the values set up to then stand, so defaults have to be in place before the test that
    // can return.
    FormProperties& p = s->properties;
    int32_t r = IFFReadBytes(c, &p.formValueA, 1);
    if (r != 0)
        return r;
    p.formFlags[0] = p.formFlags[1] = 0;
    if ((r = IFFReadLongs(c, &p.formFlags[0], 4)) != 0)
        return r;
    // Needs the version, hence 'Vers' has to be read before 'FLAG'. The mask touches the word read
    // above; a flag block later in the chunk replaces the masked value.
    if (s->version < 2) {
        const uint32_t mask[2] = { kDefaultFormFlagsLow, kDefaultFormFlagsHigh };
        MaskOldFormFlags(p.formFlags, mask);
    }
    p.inheritedTable = 0;
    p.inheritedFormName[0] = 0;
    p.look = 0;
    // A chunk that ends after the first flag word has no sizes. The maxima become 32767, and the
    // minima and the size become 0 for the editor but -5 for the runtime, so the two readers
    // differ here on purpose of the runtime parameter.
    if (ChunkBytesLeft(c) <= 0) {
        const int16_t open = runtime ? -5 : 0;
        p.minWidth = runtime ? -5 : 0;
        p.maxWidth = 32767;
        p.minHeight = runtime ? -5 : 0;
        p.maxHeight = 32767;
        p.width = open;
        p.height = open;
        p.applyFormSize = p.fixedWidth = p.fixedHeight = false;
        p.sizeObjectName[0] = 0;
        p.windowTitle[0] = 0;
        return 0;
    }
    int16_t sizes[6];
    if ((r = IFFReadWords(c, sizes, 12)) != 0)
        return r;
    p.minWidth = sizes[0];
    p.maxWidth = sizes[1];
    p.minHeight = sizes[2];
    p.maxHeight = sizes[3];
    p.width = sizes[4];
    p.height = sizes[5];
    uint8_t bytes[3];
    if ((r = IFFReadBytes(c, bytes, 3)) != 0)
        return r;
    p.fixedWidth = bytes[1] != 0;
    p.fixedHeight = bytes[2] != 0;
    // A first byte of 0 overrides the two fixed bytes just read: the form is fixed both ways and
    // does not apply the form size. Otherwise 2 means apply and any other value means do not.
    if (bytes[0] == 0) {
        p.fixedWidth = p.fixedHeight = true;
        p.applyFormSize = false;
    } else {
        p.applyFormSize = bytes[0] == 2;
    }
    uint8_t length = 0;
    if ((r = IFFReadBytes(c, &length, 1)) != 0)
        return r;
    if (length > 31) {
        // A damaged name: the rest of the chunk is not read.
        p.sizeObjectName[0] = 0;
        if (runtime)
            p.windowTitle[0] = 0;
        return 0;
    }
    // The length fits the 32-byte field but may still exceed what the chunk holds: a length of 20
    // with 12 bytes left is reported as a short chunk instead of being read.
    if (length > ChunkBytesLeft(c))
        return kIFFShortChunk;
    // The whole field is cleared first, because FormProperties compares all 32 bytes and not just
    // the characters in use.
    std::memset(p.sizeObjectName, 0, 32);
    if ((r = IFFReadBytes(c, p.sizeObjectName + 1, length)) != 0)
        return r;
    p.sizeObjectName[0] = length;
    if (ChunkBytesLeft(c) <= 0) {
        if (runtime)
            p.windowTitle[0] = 0;
        return 0;
    }
    if ((r = IFFReadPStringCut(c, p.windowTitle, 31)) != 0 || ChunkBytesLeft(c) <= 0)
        return r;
    int32_t look = 0;
    if ((r = IFFReadLongs(c, &look, 4)) != 0)
        return r;
    // Four bytes are stored but the low 16 bits count, taken as signed: 0x0000FFFF becomes -1.
    p.look = int16_t(look & 0xFFFF);
    if (ChunkBytesLeft(c) <= 0)
        return 0;
    if ((r = IFFReadWords(c, &p.inheritedTable, 2)) != 0)
        return r;
    if (ChunkBytesLeft(c) <= 0)
        return 0;
    if ((r = IFFReadPStringCut(c, p.inheritedFormName, 31)) != 0 || ChunkBytesLeft(c) <= 0)
        return r;
    uint32_t count = 0;
    if ((r = IFFReadLongs(c, &count, 4)) != 0)
        return r;
    if (int64_t(count) > ChunkBytesLeft(c))
        return kIFFShortChunk;
    // At most 8 bytes are used. A count of 12 reads both words and leaves 4 bytes; 6 reads the low
    // word, skips 2 and keeps the high word 0; 3 skips 3 and keeps the low word read at the start
    // of the chunk.
    const int32_t kept = count < 8 ? int32_t(count) : 8;
    uint32_t flags[2] { p.formFlags[0], p.formFlags[1] };
    if (kept == 8) {
        if ((r = IFFReadLongs(c, flags, 8)) != 0)
            return r;
    } else if (kept >= 4) {
        if ((r = IFFReadLongs(c, flags, 4)) != 0 || (r = IFFSkip(c, kept - 4)) != 0)
            return r;
        // The skipped bytes are added to the chunk's progress by hand. ChunkBytesLeft and the step
        // to the next chunk depend on this count being right.
        c->bytesDone += kept - 4;
    } else if (kept > 0) {
        if ((r = IFFSkip(c, kept)) != 0)
            return r;
        c->bytesDone += kept;
    }
    p.formFlags[0] = flags[0];
    p.formFlags[1] = flags[1];
    return 0;
}

int32_t ReadDrawingAttributes(IFFContext* c, DrawingAttributes* a)
{
    // The size tells the two layouts apart: 16 bytes of pattern, 4 of pen, 8 of colours and 4 of
    // trailing values make 32. Any other size is taken as the layout with two colour indexes.
    const int32_t size = c->chunkSize;
    DrawingAttributes d {};
    int32_t r = IFFReadBytes(c, d.fillPattern, 16);
    if (r == 0)
        r = IFFReadWords(c, &d.penWidth, 4);
    if (r != 0)
        return r;
    if (size == 32) {
        if ((r = IFFReadLongs(c, &d.foreColor, 8)) != 0)
            return r;
    } else {
        // The older layout: two colour indexes.
        int16_t index[2];
        if ((r = IFFReadWords(c, index, 4)) != 0)
            return r;
        d.foreColor = ColorFromIndex(index[0], false);
        d.backColor = ColorFromIndex(index[1], true);
    }
    // The older layout can end one byte sooner. With 3 bytes left the fourth value stays 0 from
    // the initialiser. The caller's attributes are replaced after the last read, so a failed chunk
    // leaves the running ones alone.
    if ((r = IFFReadBytes(c, &d.filled, ChunkBytesLeft(c) >= 4 ? 4 : 3)) != 0)
        return r;
    if (d.foreColor == -65281)
        d.foreColor = 0xFFFFFF;
    if (d.backColor == -65281)
        d.backColor = 0xFFFFFF;
    *a = d;
    return 0;
}

int32_t ReadTextAttributes(IFFContext* c, TextAttributes* t)
{
    const int32_t size = c->chunkSize;
    TextAttributes a {};
    int32_t r = IFFReadWords(c, &a, 8);
    if (r != 0)
        return r;
    // -1 stands for no style sheet. An 8-byte chunk ends here and keeps that value with a line
    // height of 0; a longer one supplies both words.
    a.styleSheet = -1;
    if (size > 8 && (r = IFFReadWords(c, &a.styleSheet, 4)) != 0)
        return r;
    *t = a;
    return 0;
}

// ---- Fonts

void LoadFontNameTable(FontNameTable* table, IFFContext* c)
{
    // Errors are not reported: the table keeps the entries completed before the trouble, and the
    // form still loads with those fonts mapped.
    table->clear();
    int16_t count = 0;
    if (IFFReadWords(c, &count, 2) != 0 || count < 0)
        return;
    for (int16_t i = 0; i < count; ++i) {
        FontNameEntry e;
        uint8_t length = 0;
        if (IFFReadWords(c, &e.number, 2) != 0 || IFFReadBytes(c, &length, 1) != 0 || length > ChunkBytesLeft(c))
            return;
        uint8_t name[256];
        if (IFFReadBytes(c, name, length) != 0)
            return;
        // Each entry is padded to an even length.
        if ((length & 1) == 0 && ChunkBytesLeft(c) > 0) {
            // Number and length byte take 3 bytes, so an even name length makes the entry odd: a
            // name of 4 gives 7 bytes and one pad byte, a name of 5 gives 8 and none.
            uint8_t pad;
            if (IFFReadBytes(c, &pad, 1) != 0)
                return;
        }
        const uint8_t kept = length > 59 ? 59 : length;
        e.name[0] = kept;
        std::memcpy(e.name + 1, name, kept);
        // The stored number is the starting value for the local one, so an entry whose name is
        // empty maps to itself.
        e.local = e.number;
        // A font without a name (the password font) keeps its number.
        if (kept > 0)
            TbFontGetNumberByName(e.name, &e.local);
        table->push_back(e);
    }
}

std::vector<std::pair<int16_t, int16_t>> FontMap(const FontNameTable& table)
{
    std::vector<std::pair<int16_t, int16_t>> map;
    for (const FontNameEntry& e : table)
        map.emplace_back(e.number, e.local);
    return map;
}

// Walks siblings in the loop and children by recursion. The depth bound stops the descent below
// kMaxGroupDepth, the same limit the group readers enforce.
void RenumberObjectFonts(LayoutObject* first, const std::vector<std::pair<int16_t, int16_t>>& map, int depth)
{
    for (LayoutObject* o = first; o && depth <= kMaxGroupDepth; o = o->GetNext()) {
        o->RenumberFonts(map);
        RenumberObjectFonts(o->GetFirstChild(), map, depth + 1);
    }
}

void RemapFormFonts(FormPageTable* pages, const FontNameTable& table)
{
    const auto map = FontMap(table);
    for (size_t i = pages->pages.size(); i > 0; --i)
        RenumberObjectFonts(pages->pages[i - 1].first, map, 0);
}

// The runtime counterpart of RemapFormFonts, working on bytes in the records. An offset of 0 marks
// a kind without a font, and the size test keeps the two-byte access inside the record.
void RemapRecordFonts(Handle form, const FontNameTable& table)
{
    const auto map = FontMap(table);
    formrec::ForEachObject(form, [&](Handle h, int32_t) {
        const int32_t offset = formrec::FontOffset(formrec::Kind(h));
        if (offset != 0 && offset + 2 <= formrec::Size(h)) {
            const int16_t stored = formrec::Word(h, offset);
            for (const auto& [from, to] : map)
                if (from == stored) {
                    formrec::SetWord(h, offset, to);
                    // The first match ends the search, so a number is mapped once. With pairs 3 to
                    // 7 and 7 to 9, a stored 3 becomes 7 and is not carried on to 9.
                    break;
                }
        }
        return true;
    });
}

// Must mirror LoadFontNameTable, including the pad byte after a name of even length; without it
// the next entry would be read one byte off.
int32_t WriteFontNameTable(IFFContext* c, const FontNameTable& table)
{
    int32_t r = IFFBeginChunk(c, Id("FON#"), kIFFSizeUnknown);
    if (r == 0)
        r = IFFWrite16(c, int16_t(table.size()));
    for (const FontNameEntry& e : table) {
        if (r == 0)
            r = IFFWrite16(c, e.number);
        if (r == 0)
            r = IFFWritePStringExact(c, e.name);
        if (r == 0 && (e.name[0] & 1) == 0)
            r = IFFWrite8(c, 0);
    }
    if (r == 0)
        r = IFFEndChunk(c);
    return r;
}

// ---- Methods

// A 'CC7Q' chunk: a new method resource of the form's file under a fresh number.
int32_t ReadMethodChunk(IFFContext* c, FormChunkState* s)
{
    // The chunk is read in full before anything is decided. Code that cannot be converted or
    // parsed ends with 0, so the form goes on loading and the object simply gets no method from
    // this chunk.
    std::vector<uint8_t> body(size_t(c->chunkSize));
    int32_t r = IFFReadBytes(c, body.data(), c->chunkSize);
    if (r != 0)
        return r;
    // Method code of the other byte order goes through the storage's swapper.
    if (c->swap && !ConvertResourceFromFileOrder(true, kMethodType, int32_t(body.size()), body.data()))
        return 0;
    // An editor that does not take methods still learns how many there were, through its counter.
    if (s->editor && !s->editor->takeMethodChunks) {
        ++s->editor->methodChunksSkipped;
        return 0;
    }
    // Only code the method loader takes becomes a method.
    MethodCode code;
    if (ParseMethodCode(body.data(), int32_t(body.size()), &code) != noErr)
        return 0;
    // The parse served as a test. What gets stored is the byte image in body, not the parsed form.
    DisposeMethodCode(&code);
    // A number of 0 is treated as none to be had, and the method is left out without failing the
    // form.
    const int16_t number = gStorageServices.PseudoUnique1ID(kMethodType);
    if (number == 0)
        return 0;
    Handle h = TbHandleNew(int32_t(body.size()));
    if (!h)
        return kFormOutOfMemory;
    std::memcpy(*h, body.data(), body.size());
    gStorageServices.PseudoAddResource(h, kMethodType, number);
    // The editor's list records the new numbers even when no object ends up carrying the method.
    if (s->editor)
        s->editor->methodsTaken.push_back(number);
    // Only an editable object read just before takes the method.
    if (s->lastObject && s->lastObject->IsEditable())
        s->lastObject->SetMethodNumber(number);
    return 0;
}

// ---- Reading

int32_t HandleFormGroup(IFFContext* context, bool runtime);

// The IFF parser calls back with a context alone, so the choice between editor and runtime is
// fixed by which of these two functions sits in the frame.
int32_t EditorFormHandler(IFFContext* context) { return HandleFormGroup(context, false); }
int32_t RuntimeFormHandler(IFFContext* context) { return HandleFormGroup(context, true); }
int32_t IgnoreGroup(IFFContext*) { return 0; }
// Serves both readers: the list is read with the frame already in the context, so whichever form
// handler is installed there runs for the forms inside.
int32_t EditorListHandler(IFFContext* context) { return IFFReadList(context, context->frame); }

// The runtime form record's size for pages 0..n with the editor's fields after them.
int32_t RuntimeFormSize(int32_t n)
{
    // The editor's fields lie after the page entries, so their offset grows with n. The record is
    // never smaller than kFormRecordSize, even when few pages would need less.
    const int32_t needed = formrec::EditorFieldsOffset(n) + formrec::kEditorFieldsSize;
    return needed > kFormRecordSize ? needed : kFormRecordSize;
}

int32_t StartPages(IFFContext* c, FormChunkState* s, bool runtime)
{
    int16_t n = 0;
    int32_t r = IFFReadWords(c, &n, 2);
    if (r != 0)
        return r;
    // The count is accepted once and not below 0. A second 'PAG#' would drop the objects already
    // hung on the first table.
    if (n < 0 || s->pageTableMade)
        return kIFFBadFile;
    s->pageTableMade = true;
    s->page = 0;
    if (runtime) {
        Handle form = TbHandleNewZeroed(RuntimeFormSize(n));
        if (!form)
            return kFormOutOfMemory;
        // The kind byte and the page count go in first, because ClosePage asks the record for its
        // page count.
        formrec::SetByte(form, formrec::kKindOffset, formrec::kKindForm);
        formrec::SetWord(form, kFormPageCountOffset, n);
        s->runtimeForm = form;
        return 0;
    }
    s->pageTable->lastPage = n;
    // n is the number of the last page, not a count: n = 2 makes three entries, pages 0, 1 and 2.
    s->pageTable->pages.assign(size_t(n) + 1, { nullptr, nullptr });
    return 0;
}

// Moves the chain gathered since the last 'PAGE' into the entry for s->page, then empties the
// state. After the move the page owns the objects, and the clean-up after parsing must not find
// them again.
int32_t ClosePage(FormChunkState* s, bool runtime)
{
    if (!s->pageTableMade)
        return kIFFBadFile;
    if (runtime) {
        // One 'PAGE' more than announced is damage: with a last page of 2, a fourth one arrives
        // when s->page is 3.
        if (s->page > formrec::PageCount(s->runtimeForm))
            return kIFFBadFile;
        formrec::SetPageFirst(s->runtimeForm, s->page, s->runtimeFirst);
        s->runtimeFirst = s->runtimeLast = nullptr;
    } else {
        if (s->page > s->pageTable->lastPage)
            return kIFFBadFile;
        s->pageTable->pages[size_t(s->page)] = { s->first, s->last };
        EmptyChain(s);
    }
    ++s->page;
    // Cleared so that a method, theme or drag chunk after the page mark cannot attach to an object
    // of the closed page.
    s->lastObject = nullptr;
    s->lastRuntimeKind = 0;
    return 0;
}

// Links at the tail in both directions. An empty chain has a null last, in which case the object
// becomes the first as well.
void Append(FormChunkState* s, LayoutObject* o)
{
    o->SetPrevious(s->last);
    if (s->last)
        s->last->SetNext(o);
    else
        s->first = o;
    s->last = o;
}

int32_t ReadObject(IFFContext* c, FormChunkState* s, LayoutObjectFactory factory, bool runtime)
{
    // The runtime builds its objects without an editor; they live just long enough to produce a
    // record.
    LayoutObject* o = factory(runtime ? nullptr : s->editor);
    if (!o)
        return kFormOutOfMemory;
    int32_t r = o->ReadChunk(s, c);
    if (r < 0 && !runtime && o->KeepsWhatItRead()) {
        // A partly read object that wants to be kept joins the chain although the error is passed
        // on. ReadFormPages then closes the damaged page and so preserves it.
        Append(s, o);
        s->lastObject = nullptr;
        return r;
    }
    // A negative result ends the parse, while a positive one drops this object and lets the form
    // continue. Either way nothing may attach to it afterwards.
    if (r != 0) {
        delete o;
        s->lastObject = nullptr;
        s->lastRuntimeKind = 0;
        return r < 0 ? r : 0;
    }
    o->SetVersion(s->version);
    if (!runtime) {
        Append(s, o);
        s->lastObject = o;
        // Runs after ReadChunk, so a name stored in the form wins and a default is made just for
        // an object that came without one.
        AssignDefaultObjectName(uint8_t(o->GetClassKind()), o, s->counters, s->pageTable);
        return 0;
    }
    // The object's look 0 is the form's look.
    if (o->LookNumber() == 0 && s->properties.look != 0)
        o->SetLook(int16_t(s->properties.look));
    // The look has to be settled before this, as the record is made from the object and the object
    // is deleted right after. This also means 'FLAG' must come before the objects.
    Handle record = o->MakeRuntimeRecord();
    delete o;
    if (!record)
        return kFormOutOfMemory;
    if (s->runtimeLast)
        formrec::SetNext(s->runtimeLast, record);
    else
        s->runtimeFirst = record;
    s->runtimeLast = record;
    // There is no object left to point at in the runtime; chunks that follow find their target
    // through runtimeLast and this kind.
    s->lastObject = nullptr;
    s->lastRuntimeKind = formrec::Kind(record);
    return 0;
}

// Main chunk ids of kinds this reader does not build: the object they stand for is
// skipped, so nothing after it attaches to the object read before.
bool IsObjectChunkId(OSType id)
{
    static const OSType ids[] = { Id("FILD"), Id("RECT"), Id("RRCT"), Id("OVAL"), Id("TEXT"), Id("LINE"),
        Id("VAR "), Id("PICT"), Id("SPIC"), Id("MULT"), Id("GRUP"), Id("GRID"), Id("GRPB"), Id("GDTL") };
    for (OSType o : ids)
        if (o == id)
            return true;
    return false;
}

// 'DfSt': a string-list image for the variable read just before.
int32_t ReadDefaultStrings(IFFContext* c, FormChunkState* s, bool runtime)
{
    const int32_t n = c->chunkSize;
    // The runtime knows its target by record kind, the editor by the object. Fewer than 6 bytes
    // cannot hold the four-byte tag and the two-byte item count.
    const bool toVariable = runtime ? s->lastRuntimeKind == formrec::kKindActive
                                    : s->lastObject && s->lastObject->IsVariable();
    if (!toVariable || n < 6)
        return 0;
    Handle h = TbHandleNew(n);
    if (!h)
        return kFormOutOfMemory;
    int32_t r = IFFReadBytes(c, *h, n);
    if (r != 0) {
        TbHandleDispose(h);
        return r;
    }
    // A tag of the other byte order is rewritten in ours, with its item count.
    if (std::memcmp(*h, "STR#", 4) == 0) {
        const OSType tag = MakeOSType('S', 'T', 'R', '#');
        std::memcpy(*h, &tag, 4);
        TbSwap16InPlace(*h + 4);
    }
    if (runtime) {
        // A second image for the same variable replaces the first, so the handle already in the
        // record is released before its slot is overwritten.
        if (Handle old = formrec::HandleInRecord(s->runtimeLast, formrec::kActiveDefaultStringsOffset, 0))
            TbHandleDispose(old);
        formrec::SetLong(s->runtimeLast, formrec::kActiveDefaultStringsOffset, TbHandleTo32(h));
    } else {
        static_cast<VarObject*>(s->lastObject)->SetDefaultStrings(h);
    }
    return 0;
}

// 'DrDp': the drag settings of the field or variable read just before.
int32_t ReadDragSettings(IFFContext* c, FormChunkState* s, bool runtime)
{
    const int32_t n = c->chunkSize;
    const uint8_t kind = s->lastRuntimeKind;
    auto* editable = runtime ? nullptr : dynamic_cast<EditableObject*>(s->lastObject);
    // In the editor the cast yields null both when there is no last object and when it is not
    // editable. In the runtime two record kinds qualify, and the kind later picks the slot.
    const bool taken = runtime ? kind == formrec::kKindField || kind == formrec::kKindActive : editable != nullptr;
    if (!taken || n <= 0)
        return 0;
    std::vector<uint8_t> block(static_cast<size_t>(n));
    int32_t r = IFFReadBytes(c, block.data(), n);
    if (r != 0)
        return r;
    if (runtime)
        PutDragSettingsInRecord(s->runtimeLast, kind == formrec::kKindField ? formrec::kFieldDragSlot
                                                                            : formrec::kActiveDragSlot, block);
    else
        editable->fDragSettings = std::move(block);
    return 0;
}

// The button groups of a group's records: radio buttons point back to the group's
// first record, which makes them one group at run time.
void GroupRuntimeButtons(Handle first)
{
    using namespace formrec;
    for (Handle h = first; h; h = Next(h)) {
        if (Kind(h) != kKindActive)
            continue;
        // Three subtypes of active record get the link; other records in the chain are passed over
        // unchanged.
        const uint8_t subtype = Byte(h, kActiveSubtypeOffset);
        if (subtype == 3 || subtype == 9 || subtype == 20)
            SetLong(h, kActiveGroupOffset, TbHandleTo32(first));
    }
}

// The runtime has no group records of its own: the children of a group join the
// page's chain, and their buttons are grouped.
int32_t ReadRuntimeGroup(IFFContext* group, FormChunkState* s)
{
    if (s->depth >= kMaxGroupDepth)
        return kIFFBadFile;
    // The last record before the group is remembered so that the first one added by it can be
    // found: it is the successor of this one, or the head of the chain when the page was still
    // empty.
    Handle before = s->runtimeLast;
    ++s->depth;
    IFFContext inside;
    int32_t r = IFFEnterGroup(group, &inside);
    if (r == 0)
        r = ReadChunks(&inside, s, true);
    IFFLeaveGroup(&inside);
    // The depth is taken back on failure too, which keeps the count matched to the nesting.
    --s->depth;
    Handle first = before ? formrec::Next(before) : s->runtimeFirst;
    if (r == 0 && first)
        GroupRuntimeButtons(first);
    // The group is finished, so a chunk after it must not attach to the group's last child.
    s->lastRuntimeKind = 0;
    return r;
}

int32_t ReadGroupChildren(IFFContext* group, FormChunkState* s, bool runtime)
{
    if (runtime)
        return ReadRuntimeGroup(group, s);
    // Only a group just read takes children; others are skipped with their objects.
    LayoutObject* parent = s->last;
    if (!parent || !parent->IsGroup() || parent->GetFirstChild())
        return 0;
    if (s->depth >= kMaxGroupDepth)
        return kIFFBadFile;
    // The state has a single chain, so the outer one is set aside while the children are
    // collected. Its tail needs no copy, since it is the parent itself.
    LayoutObject* outerFirst = s->first;
    LayoutObject* outerParent = s->parent;
    s->parent = parent;
    EmptyChain(s);
    ++s->depth;
    IFFContext inside;
    int32_t r = IFFEnterGroup(group, &inside);
    if (r == 0)
        r = ReadChunks(&inside, s, runtime);
    IFFLeaveGroup(&inside);
    --s->depth;
    // Done even when the read failed: the children read so far hang on the parent, so they are
    // neither lost nor left in the state.
    parent->SetFirstChild(s->first);
    s->first = outerFirst;
    s->last = parent;
    s->parent = outerParent;
    // The group is again the object read last. WriteForm puts an object's themes after its other
    // chunks, so a 'Thm#' that follows the children belongs to the group.
    s->lastObject = parent;
    return r;
}

} // namespace

int32_t ReadChunks(IFFContext* inside, FormChunkState* s, bool runtime)
{
    int32_t r = 0;
    // The header call also moves past whatever a branch left unread, which is why branches may
    // ignore a chunk or stop early in it. A result of 0 or less is the end or an error.
    for (;;) {
        r = IFFGetFormChunkHeader(inside);
        if (r <= 0)
            break;
        const OSType id = OSType(r);
        r = 0;
        if (id == kIFFForm) {
            // Group children arrive as a nested FORM; other nested forms are passed over.
            if (uint32_t(inside->subtype) == kObjg)
                r = ReadGroupChildren(inside, s, runtime);
        } else if (id == kIFFList || id == kIFFCat) {
            // skipped
        } else if (id == Id("Vers")) {
            if ((r = IFFReadWords(inside, &s->version, 2)) == 0) {
                // The identity is cleared before the test for its four bytes, so a chunk holding
                // just the version gives 0 and not a value left over from the properties passed
                // in.
                s->properties.userEditableId = 0;
                if (ChunkBytesLeft(inside) >= 4)
                    r = IFFReadLongs(inside, &s->properties.userEditableId, 4);
            }
        } else if (id == Id("KhPr")) {
            if (runtime)
                continue;
            FormProperties& p = s->properties;
            if ((r = IFFReadWords(inside, &p.printMetricB, 2)) == 0 && (r = IFFReadWords(inside, &p.printMetricA, 2)) == 0)
                r = IFFReadWords(inside, &p.printRect, 8);
        } else if (id == Id("Layr")) {
            if (!runtime)
                r = ReadFormLayers(inside, &s->properties);
        } else if (id == Id("Nam#")) {
            if (!runtime && s->counters) {
                // 84 bytes are 21 counters of 4. A shorter chunk is rounded down to whole
                // counters, so 50 bytes read 48, the first 12; a longer one is cut to 84.
                const int32_t n = inside->chunkSize < 84 ? inside->chunkSize & ~3 : 84;
                r = IFFReadLongs(inside, s->counters->counts, n);
            }
        } else if (id == Id("DRAW")) {
            r = ReadDrawingAttributes(inside, &s->drawing);
        } else if (id == Id("FONT")) {
            r = ReadTextAttributes(inside, &s->text);
        } else if (id == Id("FLAG")) {
            r = ReadFlag(inside, s, runtime);
            // Overrides the stored look before any later object is read, since ReadObject gives
            // this look to objects whose own is 0.
            if (runtime && s->internalForm)
                s->properties.look = 6;
        } else if (id == Id("PAG#")) {
            r = StartPages(inside, s, runtime);
        } else if (id == Id("PAGE")) {
            // The page number stored in the chunk is not consulted; pages are numbered by the
            // order in which they are closed.
            r = ClosePage(s, runtime);
        } else if (id == Id("FON#")) {
            if (s->fonts)
                LoadFontNameTable(s->fonts, inside);
        } else if (id == Id("SATT")) {
            // Kept for the next editable object, which adopts it.
            if (s->pendingAttributes)
                TbHandleDispose(s->pendingAttributes);
            s->pendingAttributes = ReadObjectAttributesChunk(inside, &r);
        } else if (id == Id("Thm#")) {
            if (!runtime && s->lastObject)
                r = s->lastObject->Themes().Read(inside);
        } else if (id == Id("CC7Q")) {
            if (!runtime)
                r = ReadMethodChunk(inside, s);
        } else if (id == Id("DfSt")) {
            r = ReadDefaultStrings(inside, s, runtime);
        } else if (id == Id("DrDp")) {
            r = ReadDragSettings(inside, s, runtime);
        } else if (LayoutObjectFactory factory = ObjectFactoryFor(id)) {
            r = ReadObject(inside, s, factory, runtime);
        } else if (IsObjectChunkId(id)) {
            s->lastObject = nullptr;
            s->lastRuntimeKind = 0;
        }
        if (r != 0)
            break;
    }
    // The end mark is the normal way out of the loop and counts as success; other codes go to the
    // caller as they are.
    return r == kIFFEndMark ? 0 : r;
}

namespace {

int32_t HandleFormGroup(IFFContext* context, bool runtime)
{
    const uint32_t type = uint32_t(context->subtype);
    if (type != kLayo && type != kObjs)
        return 0; // other groups are skipped
    // The state is the one given to Parse, so a file with several accepted groups goes on filling
    // the same page table.
    FormChunkState* s = StateOf(context);
    IFFContext inside;
    int32_t r = IFFEnterGroup(context, &inside);
    if (r == 0)
        r = ReadChunks(&inside, s, runtime);
    IFFLeaveGroup(&inside);
    return r;
}

void InitState(FormChunkState* s, bool runtime)
{
    // Lists are entered, property and cat groups are passed over. The form handler is the one
    // entry that differs between the two readers.
    s->frame.list = EditorListHandler;
    s->frame.prop = IgnoreGroup;
    s->frame.cat = IgnoreGroup;
    s->frame.form = runtime ? RuntimeFormHandler : EditorFormHandler;
}

int32_t Parse(Handle h, FormChunkState* s)
{
    // The kinds built here read their chunks in every reader.
    RegisterLayoutObjectKinds();
    if (!h || !*h)
        return kIFFNotIFF;
    RTPBStream* stream = RTPBStreamOpenOnHandle(h, 0);
    if (!stream)
        return kFormOutOfMemory;
    int32_t r = IFFParseFile(stream, &s->frame);
    RTPBStreamRelease(stream);
    return r;
}

} // namespace

// ---- FormProperties and counters

bool FormProperties::operator==(const FormProperties& o) const
{
    // Names are compared over their full buffers, so bytes after the stored length count too. Code
    // that fills a name has to clear the rest, or two equal names can compare as different.
    return std::memcmp(formFlags, o.formFlags, 8) == 0 && minWidth == o.minWidth && maxWidth == o.maxWidth &&
           minHeight == o.minHeight && maxHeight == o.maxHeight && width == o.width && height == o.height &&
           formValueA == o.formValueA && applyFormSize == o.applyFormSize && fixedWidth == o.fixedWidth &&
           fixedHeight == o.fixedHeight && std::memcmp(sizeObjectName, o.sizeObjectName, 32) == 0 &&
           std::memcmp(windowTitle, o.windowTitle, 32) == 0 && look == o.look && userEditableId == o.userEditableId &&
           printMetricA == o.printMetricA && printMetricB == o.printMetricB &&
           std::memcmp(&printRect, &o.printRect, 8) == 0 && inheritedTable == o.inheritedTable &&
           std::memcmp(inheritedFormName, o.inheritedFormName, 32) == 0 &&
           std::memcmp(layerNames, o.layerNames, sizeof layerNames) == 0 && currentLayer == o.currentLayer &&
           std::memcmp(layerSelectable, o.layerSelectable, sizeof layerSelectable) == 0 &&
           std::memcmp(layerVisible, o.layerVisible, sizeof layerVisible) == 0;
}

// One set of counters for the whole process, made on first use. It is the fallback wherever no
// counters are passed, and ReadFormPages works on it directly.
ObjectNameCounters& SharedNameCounters()
{
    static ObjectNameCounters counters;
    return counters;
}

void ResetObjectNameCounters() { SharedNameCounters() = ObjectNameCounters {}; }

void MaskOldFormFlags(uint32_t flags[2], const uint32_t mask[2])
{
    flags[0] &= mask[0];
    flags[1] &= mask[1];
}

void InitFormLayers(FormProperties* p)
{
    uint8_t pattern[256];
    GetIndexedString(pattern, kLayerNamesList, kLayerNameItem);
    for (int i = 0; i < kLayerCount; ++i) {
        std::string text(reinterpret_cast<const char*>(pattern + 1), pattern[0]);
        const std::string number = std::to_string(i + 1);
        // The first "^0" is replaced by the layer number, counted from 1: "Layer ^0" gives "Layer
        // 3" for i = 2. A text without the mark gets the number appended.
        const size_t at = text.find("^0");
        if (at != std::string::npos)
            text.replace(at, 2, number);
        else
            text += number;
        // 31 characters and the length byte fill the 32-byte field.
        if (text.size() > 31)
            text.resize(31);
        std::memset(p->layerNames[i], 0, 32);
        p->layerNames[i][0] = uint8_t(text.size());
        std::memcpy(p->layerNames[i] + 1, text.data(), text.size());
        p->layerSelectable[i] = p->layerVisible[i] = true;
    }
}

void AssignDefaultObjectName(uint8_t classKind, LayoutObject* object, ObjectNameCounters* counters, FormPageTable*)
{
    // An object that already has a name leaves the counters untouched, so no number is used up for
    // it.
    if (!object || object->HasName())
        return;
    const int16_t item = DefaultNameItem(classKind);
    // A list box has no base name: its counter is the variables' (kind 13 and up
    // share 20), so it is still named.
    const int counterIndex = classKind <= 20 ? classKind : 20;
    ObjectNameCounters& table = counters ? *counters : SharedNameCounters();
    // Kinds 0 to 20 have a slot of their own and higher ones share slot 20, the last of the 21
    // that 'Nam#' stores. The counter is raised before use, so a slot at 0 gives the number 1.
    uint32_t& counter = table.counts[counterIndex];
    ++counter;
    uint8_t base[256] = { 0 };
    if (item != 0)
        GetIndexedString(base, kDefaultNamesList, item);
    std::string name(reinterpret_cast<const char*>(base + 1), base[0]);
    name += std::to_string(counter);
    // The cut is made after the number was appended, so with a very long base it is the end of the
    // number that goes.
    if (name.size() > 31)
        name.resize(31);
    uint8_t pascal[32] = { uint8_t(name.size()) };
    std::memcpy(pascal + 1, name.data(), name.size());
    object->SetName(pascal);
}

// ---- Running attributes

int32_t WriteDrawingAttributes(bool force, const DrawingAttributes& a, IFFContext* c)
{
    // Objects with the same attributes share one 'DRAW' chunk: it is written again when a value
    // differs from the running one, or when forced. This works because the reader carries its own
    // running copy from object to object.
    FormChunkState* s = StateOf(c);
    if (!force && s && std::memcmp(&a, &s->drawing, sizeof a) == 0)
        return 0;
    if (s)
        s->drawing = a;
    return IFFPutChunk(c, Id("DRAW"), 32, &a);
}

int32_t WriteTextAttributes(bool force, int16_t font, int16_t size, int16_t style, int16_t justification,
                            int16_t styleSheet, IFFContext* c)
{
    FormChunkState* s = StateOf(c);
    if (!force && s) {
        // With a style sheet, font and size are left out of the comparison: two objects on sheet 4
        // with different fonts need no new chunk. Without one (-1) all five values must agree.
        const TextAttributes& t = s->text;
        if (t.styleSheet == styleSheet && t.style == style && t.justification == justification &&
            (styleSheet != -1 || (t.font == font && t.size == size)))
            return 0;
    }
    // The style sheet's line height as it measures now goes with it, so a reader whose
    // sheet measures otherwise can refit the objects.
    const int16_t lineHeight = styleSheet != -1 ? StyleSheetLineHeight(styleSheet) : int16_t(0);
    TextAttributes t { font, size, justification, style, styleSheet, lineHeight };
    if (s)
        s->text = t;
    return IFFPutChunk(c, Id("FONT"), 12, &t);
}

void AddFontToTable(FormChunkState* s, int16_t font)
{
    if (!s || !s->fonts)
        return;
    // Called while objects are written, so a font used many times is listed once.
    for (const FontNameEntry& e : *s->fonts)
        if (e.number == font)
            return;
    FontNameEntry e;
    e.number = e.local = font;
    uint8_t name[256] = { 0 };
    TbFontGetName(font, name);
    // Names are cut to 59 bytes, the same limit LoadFontNameTable applies.
    const uint8_t n = name[0] > 59 ? 59 : name[0];
    e.name[0] = n;
    std::memcpy(e.name + 1, name + 1, n);
    s->fonts->push_back(e);
}

// ---- The editor document

void LayoutEditor::NoteObjectChanged(bool) { ++fLog.objectChanges; }

bool LayoutEditor::WriteForm(Handle h, const FormPageTable& pages, const FormProperties& properties,
                             const ObjectNameCounters* counters)
{
    // The handle is emptied before writing, so after a failure its former contents are gone and
    // the caller must not store it.
    if (!h || SetHandleSizeSilent(h, 0) != noErr)
        return false;
    RTPBStream* stream = RTPBStreamOpenOnHandle(h, 0);
    if (!stream)
        return false;
    FormChunkState s;
    FontNameTable fonts;
    s.editor = this;
    s.fonts = &fonts;
    s.embedMethods = embedMethodChunks;
    IFFContext top;
    IFFContext form;
    int32_t r = IFFOpenWrite(stream, &top, kIFFSizeUnknown);
    // Ties the contexts to s: StateOf in the attribute writers reaches the running attributes and
    // the font table through this frame.
    top.frame = &s.frame;
    if (r == 0)
        r = IFFStartGroup(&top, kIFFForm, kIFFSizeUnknown, kLayo, &form);
    auto go = [&](int32_t v) {
        if (r == 0)
            r = v;
    };
    if (r == 0) {
        const FormProperties& p = properties;
        // Sizes given up front must match what follows: 2 bytes of version and 4 of identity here,
        // and 2 + 2 + 8 = 12 for 'KhPr' below.
        go(IFFBeginChunk(&form, Id("Vers"), 6));
        go(IFFWrite16(&form, kFormFormatVersion));
        go(IFFWrite32(&form, int32_t(p.userEditableId)));
        go(IFFEndChunk(&form));
        go(IFFBeginChunk(&form, Id("KhPr"), 12));
        go(IFFWrite16(&form, p.printMetricB));
        go(IFFWrite16(&form, p.printMetricA));
        go(IFFWriteBytes(&form, &p.printRect, 8));
        go(IFFEndChunk(&form));
        go(WriteFormLayers(&form, p));
        const ObjectNameCounters& names = counters ? *counters : SharedNameCounters();
        go(IFFPutChunk(&form, Id("Nam#"), 84, names.counts));
        DrawingAttributes d = fDefaultDrawing;
        d.foreColor = d.backColor = 0;
        TextAttributes t = fDefaultText;
        t.styleSheet = -1;
        t.lineHeight = 0;
        // The starting attributes are both written and made the running ones. If the two differed,
        // an object equal to the state but not to the file would be written without its
        // attributes.
        s.drawing = d;
        s.text = t;
        go(IFFPutChunk(&form, Id("DRAW"), 32, &d));
        go(IFFPutChunk(&form, Id("FONT"), 12, &t));
        go(WriteFlag(&form, p));
        const int16_t n = int16_t(pages.lastPage < 0 ? 0 : pages.lastPage);
        go(IFFPutChunk(&form, Id("PAG#"), 2, &n));
        for (int16_t i = 0; r == 0 && i <= n; ++i) {
            LayoutObject* o = size_t(i) < pages.pages.size() ? pages.pages[size_t(i)].first : nullptr;
            for (; r == 0 && o; o = o->GetNext()) {
                // The object's own chunks come first, then its themes and its method, since the
                // reader attaches those two to the object read last.
                go(o->WriteChunks(&s, &form));
                if (!o->Themes().Empty())
                    go(o->Themes().Write(&form));
                if (s.embedMethods && o->IsEditable() && o->GetMethodNumber() != 0) {
                    // A number whose code is gone carries nothing: the copy gets no method.
                    Handle method = gStorageServices.PseudoGetResource(kMethodType, o->GetMethodNumber());
                    if (method && *method)
                        go(IFFPutChunk(&form, Id("CC7Q"), TbHandleGetSize(method), *method));
                }
            }
            // The mark follows the page's objects and is written for an empty page as well,
            // because the reader wants pages 0 to n closed one by one.
            go(IFFPutChunk(&form, Id("PAGE"), 2, &i));
        }
        // The font table comes last because the objects add to it while they are written. The
        // readers therefore renumber fonts after the parse and not during it.
        if (!fonts.empty())
            go(WriteFontNameTable(&form, fonts));
        go(IFFEndGroup(&form));
    }
    RTPBStreamClose(stream);
    return r == 0;
}

int32_t LayoutEditor::LoadForm(Handle h)
{
    // Everything is read into locals, and the editor's document is replaced at the end. A load
    // that fails returns earlier and leaves the open form as it was.
    FormPageTable pages;
    // Starts from the current properties, so a setting whose chunk is absent, or an older stream
    // that has none, keeps the editor's value.
    FormProperties properties = fProperties;
    ResetObjectNameCounters();
    int32_t r = 0;
    bool ranPastEnd = false;
    bool paged = false;
    if (h && *h && IsOlderFormStream(*h, TbHandleGetSize(h))) {
        std::vector<uint8_t> bytes(size_t(TbHandleGetSize(h)));
        std::memcpy(bytes.data(), *h, bytes.size());
        // A first byte of 13 marks the stream with several pages, the same test ReadOldFormPages
        // makes.
        paged = bytes.size() >= 4 && bytes[0] == 13;
        r = ReadOldFormPages(bytes.data(), int32_t(bytes.size()), this, &pages, true, &ranPastEnd);
    } else {
        r = ReadFormPages(h, this, &pages, &properties);
    }
    // -2 is accepted like 0 throughout the readers; other nonzero results are failures.
    if (r != 0 && r != -2) {
        FreePageTable(&pages);
        return r;
    }
    // The paged stream keeps its fonts in the form's own font table.
    if (paged && !ranPastEnd && formNumber != 0)
        ApplyFormFontTable(&pages, StoredFontTable(int16_t(formNumber), fResourceFile));
    // Page 1 always exists after a load.
    if (pages.lastPage < 1) {
        pages.lastPage = 1;
        pages.pages.resize(2, { nullptr, nullptr });
    }
    // The old objects are freed before the new table is moved in, since assigning over the table
    // would lose the last pointers to them.
    FreePageTable(&fPages);
    fPages = std::move(pages);
    fProperties = properties;
    // Reading counted in the shared counters; the document takes its copy now, before another form
    // is read and changes them.
    fCounters = SharedNameCounters();
    fLook = int16_t(properties.look);
    currentPage = 1;
    loadDamaged = ranPastEnd;
    return 0;
}

bool LayoutEditor::Save(Handle h)
{
    // Brings the page being edited back into fPages first, because both the sorting and the
    // writing work from that table.
    StoreCurrentPage();
    if (!customOrder) {
        const int16_t saved = currentPage;
        // Pages are sorted unless the user's own order is to be kept. Page 0 is included, and
        // currentPage is put back afterwards.
        for (int32_t page = fPages.lastPage; page >= 0; --page)
            SortPageReadingOrder(int16_t(page), false);
        currentPage = saved;
    }
    fProperties.look = fLook;
    return WriteForm(h, fPages, fProperties, &fCounters);
}

int32_t ReadFormPages(Handle h, LayoutEditor* editor, FormPageTable* pages, FormProperties* properties)
{
    FormChunkState s;
    FontNameTable fonts;
    InitState(&s, false);
    s.editor = editor;
    s.pageTable = pages;
    s.properties = *properties;
    s.fonts = &fonts;
    // Default names are counted in the process-wide set, and a 'Nam#' chunk overwrites it. A
    // caller that wants a form's own counters resets them before and copies them after, as
    // LoadForm does.
    s.counters = &SharedNameCounters();
    int32_t r = Parse(h, &s);
    // A damaged form keeps what was read of the page the damage is on.
    if (r != 0 && r != -2 && s.first && s.pageTableMade && s.page <= pages->lastPage)
        ClosePage(&s, false);
    // Objects after the last page belong to none.
    DeleteChain(s.first);
    EmptyChain(&s);
    if (s.pendingAttributes)
        TbHandleDispose(s.pendingAttributes);
    if (r == 0 || r == -2) {
        // A form without pages (the maintenance's safe form) is an empty form of one
        // page; a form whose pages are not all closed is damaged.
        if (!s.pageTableMade) {
            pages->lastPage = 1;
            pages->pages.assign(2, { nullptr, nullptr });
        } else if (s.page <= pages->lastPage) {
            // With a last page of 2, closing pages 0, 1 and 2 leaves s.page at 3; a value of 2 or
            // less shows that at least one page mark was not reached.
            r = kIFFBadFile;
        }
        if (r == 0 || r == -2) {
            // Fonts are renumbered and the properties handed over on success alone. After an error
            // the caller still has its own properties and must free the pages.
            RemapFormFonts(pages, fonts);
            *properties = s.properties;
        }
    }
    return r;
}

void ApplyFormFontTable(FormPageTable* pages, const FontNameTable& table) { RemapFormFonts(pages, table); }

void FreePageTable(FormPageTable* pages)
{
    // Each page's chain is deleted from its first object. The last page becomes -1, which
    // WriteForm and RuntimeFormFromPages treat as 0.
    for (auto& [first, last] : pages->pages)
        DeleteChain(first);
    pages->pages.clear();
    pages->lastPage = -1;
}

void SetRuntimeFormProperties(Handle form, const FormProperties& p)
{
    formrec::EditorFields f {};
    f.fixedWidth = p.fixedWidth;
    f.fixedHeight = p.fixedHeight;
    f.applyFormSize = p.applyFormSize;
    f.look = int16_t(p.look);
    f.inheritedTable = p.inheritedTable;
    std::memcpy(f.inheritedFormName, p.inheritedFormName, 32);
    std::memcpy(f.windowTitle, p.windowTitle, 32);
    std::memcpy(f.sizeObjectName, p.sizeObjectName, 32);
    // The order is that of the 'FLAG' chunk: least and greatest width, least and greatest height,
    // then the size itself.
    const int16_t sizes[6] = { p.minWidth, p.maxWidth, p.minHeight, p.maxHeight, p.width, p.height };
    std::memcpy(f.sizes, sizes, sizeof sizes);
    formrec::SetEditorFields(form, f);
    // The two flag words become one 64-bit set with the first as the low half, so bit 0 of
    // formFlags[1] is event bit 32.
    formrec::SetEvents(form, formrec::kFormEventsOffset, uint64_t(p.formFlags[0]) | (uint64_t(p.formFlags[1]) << 32));
    // The inherited form, for the loader of subforms.
    if (p.inheritedFormName[0] != 0) {
        formrec::SetWord(form, kFormSubformOffset, 1);
        formrec::SetName(form, kFormSubformNameOffset, p.inheritedFormName);
        formrec::SetWord(form, kFormSubformTableOffset, p.inheritedTable);
    }
}

Handle ReadFormForRuntime(Handle h, bool internalForm, int32_t* result)
{
    FormChunkState s;
    FontNameTable fonts;
    InitState(&s, true);
    s.internalForm = internalForm;
    s.fonts = &fonts;
    s.properties.look = 0;
    int32_t r = Parse(h, &s);
    // Records still in the state belong to no closed page. They are freed here because freeing the
    // form would not reach them.
    DeleteRecordChain(s.runtimeFirst);
    if (s.pendingAttributes)
        TbHandleDispose(s.pendingAttributes);
    // Stricter than ReadFormPages: a form without a page count is refused, since there is then no
    // form record to return.
    if ((r == 0 || r == -2) && (!s.runtimeForm || s.page <= formrec::PageCount(s.runtimeForm)))
        r = kIFFBadFile;
    if (r != 0 && r != -2) {
        if (s.runtimeForm)
            formrec::FreeForm(s.runtimeForm, nullptr);
        if (result)
            *result = r;
        return nullptr;
    }
    Handle form = s.runtimeForm;
    SetRuntimeFormProperties(form, s.properties);
    // Waits until the parse is over, when the records hang on their pages and the font table is
    // known.
    if (!fonts.empty())
        RemapRecordFonts(form, fonts);
    if (result)
        *result = r;
    return form;
}

Handle ReadFormForRuntime(Handle h)
{
    int32_t r = 0;
    Handle form = ReadFormForRuntime(h, false, &r);
    // -2 comes with a usable form, so it is reported to the language side as no error.
    SetLastError(OSErr(r == -2 ? 0 : r));
    return form;
}

uint32_t ReadFormUserEditableId(Handle h)
{
    FormPageTable pages;
    FormProperties p;
    // Cleared because ReadFormPages starts from the properties it is given; a form without a
    // 'Vers' chunk then answers 0.
    p.userEditableId = 0;
    // The whole read stays cheap: forms are small.
    const int32_t r = ReadFormPages(h, nullptr, &pages, &p);
    FreePageTable(&pages);
    return r == 0 ? p.userEditableId : 0;
}

// Takes over the handle whatever happens: it is disposed when adding fails and released after
// writing otherwise. The caller must not touch it again. The resource goes to the current file,
// which the caller has to set.
bool StoreResource(Handle h, ResType type, int16_t number, ConstStringPtr name)
{
    TbResourceAdd(h, type, number, name);
    if (TbResErrorGet() != noErr) {
        TbHandleDispose(h);
        return false;
    }
    TbResourceWrite(h);
    bool ok = TbResErrorGet() == noErr;
    if (ok) {
        TbResFileUpdate(TbResFileGetCurrent());
        ok = TbResErrorGet() == noErr;
    }
    TbResourceRelease(h);
    return ok;
}

int16_t CopyFormWithMethods(int16_t formNumber, int16_t formMethodNumber, int16_t newNumber, int16_t destinationFile,
                            ConstStringPtr destinationName)
{
    if (newNumber == 0)
        newNumber = 1;
    Handle stored = gStorageServices.PseudoGetResource(kFormType, formNumber);
    if (!stored || !*stored)
        return OSErr(kResErrNotFound);
    FormPageTable pages;
    FormProperties p;
    ResetObjectNameCounters();
    int32_t r = ReadFormPages(stored, nullptr, &pages, &p);
    // The stored handle is not used after this point; the copy is made from the objects just read.
    gStorageServices.PseudoSetResourcePurgeFlag(stored);
    if (r != 0 && r != -2) {
        FreePageTable(&pages);
        return int16_t(r);
    }
    const int16_t saved = TbResFileGetCurrent();
    TbResFileSetCurrent(destinationFile);
    int16_t err = 0;
    // The methods of objects are numbered from newNumber + 1, because newNumber itself is for the
    // form's own method. A new form 10 gets object methods 11, 12 and so on, and form method 10.
    int16_t next = newNumber;
    std::vector<int16_t> made;
    auto copyMethod = [&](LayoutObject* o) {
        Handle method = gStorageServices.PseudoGetResource(kMethodType, o->GetMethodNumber());
        Handle copy = method && *method ? TbHandleNew(TbHandleGetSize(method)) : nullptr;
        if (copy)
            std::memcpy(*copy, *method, size_t(TbHandleGetSize(method)));
        uint8_t name[32];
        o->GetName(name);
        ++next;
        if (!copy || !StoreResource(copy, kMethodType, next, name)) {
            uint8_t message[256];
            GetIndexedString(message, 91, 15);
            std::fprintf(stderr, "7q: %.*s %.*s\n", int(message[0]), reinterpret_cast<char*>(message + 1),
                         int(name[0]), reinterpret_cast<char*>(name + 1));
            err = int16_t(kResErrNotFound);
            return false;
        }
        // Remembered so that a later failure can take the stored methods back out of the
        // destination.
        made.push_back(next);
        // The object must carry the new number before WriteForm runs, as the written form names
        // its methods by it.
        o->SetMethodNumber(next);
        return true;
    };
    // All object methods are copied before the form is written; the first failure ends the loop
    // over the pages.
    for (size_t i = pages.pages.size(); i > 0 && err == 0; --i)
        ForEachObjectWithMethod(pages.pages[i - 1].first, copyMethod);
    LayoutEditor writer;
    Handle out = TbHandleNew(0);
    ObjectNameCounters counters = SharedNameCounters();
    if (err == 0 && (!out || !writer.WriteForm(out, pages, p, &counters)))
        err = int16_t(memFullErr);
    FreePageTable(&pages);
    if (err == 0) {
        if (!StoreResource(out, kFormType, newNumber, destinationName))
            err = TbResErrorGet() ? TbResErrorGet() : int16_t(kResErrNotFound);
        // StoreResource has used up the handle, so the pointer is cleared to keep the disposal at
        // the end from freeing it twice.
        out = nullptr;
        Handle method = formMethodNumber ? gStorageServices.PseudoGetResource(kMethodType, formMethodNumber) : nullptr;
        if (err == 0 && method && *method) {
            Handle copy = TbHandleNew(TbHandleGetSize(method));
            if (copy) {
                std::memcpy(*copy, *method, size_t(TbHandleGetSize(method)));
                if (!StoreResource(copy, kMethodType, newNumber, destinationName))
                    err = TbResErrorGet();
            }
        }
    }
    if (out)
        TbHandleDispose(out);
    if (err != 0 && !made.empty()) {
        // A copy that failed leaves no methods behind that no stored form names.
        for (int16_t m : made)
            if (Handle h = TbResourceGetFromCurrentFile(kMethodType, m))
                TbResourceRemove(h);
        TbResFileUpdate(destinationFile);
    }
    // The caller's current file is put back on success and on failure alike, once the clean-up in
    // the destination is done.
    TbResFileSetCurrent(saved);
    return err;
}

// ---- The older stream format

namespace {

constexpr int16_t kDroppedFieldItem = 70;

int32_t ReadOldRecordOf(LayoutObject* o, const uint8_t* p, int32_t n)
{
    // Answers the number of bytes the record took, or a negative value for one that cannot be
    // read. Each cast relies on GetKind matching the class NewOldKind created.
    switch (o->GetKind()) {
    case kLayoutKindField: return static_cast<FieldObject*>(o)->ReadOldRecord(p, n);
    case kLayoutKindRect:
    case kLayoutKindRoundRect:
    case kLayoutKindLine:
    case kLayoutKindMatrix: return static_cast<DrawingObject*>(o)->ReadOldRecord(p, n);
    case kLayoutKindText:
    case kLayoutKindGroupBox: return static_cast<TextObject*>(o)->ReadOldRecord(p, n);
    case kLayoutKindVariable: return static_cast<VarObject*>(o)->ReadOldRecord(p, n);
    case kLayoutKindSubform: return static_cast<SubFormObject*>(o)->ReadOldRecord(p, n);
    case kLayoutKindGroup: return static_cast<GroupObject*>(o)->ReadOldRecord(p, n);
    default: return -1;
    }
}

LayoutObject* NewOldKind(uint8_t kind, LayoutEditor* editor)
{
    switch (kind) {
    case 1: return new (std::nothrow) FieldObject(editor);
    case 2: return new (std::nothrow) RectObject(editor);
    case 3: return new (std::nothrow) RoundRectObject(editor);
    case 4: return new (std::nothrow) OvalObject(editor);
    case 6: return new (std::nothrow) LineObject(editor);
    case 19: return new (std::nothrow) MatrixObject(editor);
    case 5: return new (std::nothrow) TextObject(editor);
    case 9: return new (std::nothrow) VarObject(editor);
    case 20: return new (std::nothrow) GroupBoxObj(editor);
    case 11: return new (std::nothrow) SubFormObject(editor);
    case 18: return new (std::nothrow) GroupObject(editor);
    default: return nullptr; // not built, or not a kind: the chain ends
    }
}

bool FieldIsInStructure(const FieldObject* f)
{
    const int16_t tables = gCacheServices.TableCount();
    if (tables <= 0)
        return true; // nothing to check against
    // Table 0 passes without a look at the field number. With 5 tables, table 6 fails, and so does
    // field 9 of a table that has 8 fields.
    return f->fTableNumber >= 0 && f->fTableNumber <= tables &&
           (f->fTableNumber == 0 || f->fFieldNumber <= gCacheServices.FieldCount(f->fTableNumber));
}

} // namespace

LayoutObject* ReadOldObjectStream(const uint8_t** cursor, int32_t* remaining, LayoutEditor* editor,
                                  LayoutObject** last, OldStreamState* state)
{
    LayoutObject* first = nullptr;
    *last = nullptr;
    // The cursor and the remaining count belong to the caller and move together, so the recursion
    // for groups and the next page go on exactly where this chain stopped.
    while (*remaining >= 2) {
        // The kind is the first of two header bytes and the second is not looked at. Both are
        // consumed even when the kind ends the chain, so the end mark is not read again.
        const uint8_t kind = (*cursor)[0];
        *cursor += 2;
        *remaining -= 2;
        LayoutObject* o = NewOldKind(kind, editor);
        if (!o) {
            // A null object has two meanings: for a kind that NewOldKind builds, memory ran out;
            // for another value the chain is simply over and the result stays 0.
            if (kind == 1 || kind == 2 || kind == 3 || kind == 4 || kind == 5 || kind == 6 || kind == 9 ||
                kind == 11 || kind == 18 || kind == 19 || kind == 20)
                state->result = kFormOutOfMemory;
            break;
        }
        const int32_t used = ReadOldRecordOf(o, *cursor, *remaining);
        // A record that takes 14 bytes when 10 remain ran past the end, which is noted apart from
        // a bad record because ReadOldFormPages answers it with an empty form.
        if (used < 0 || used > *remaining) {
            delete o;
            state->result = used < 0 ? kIFFBadFile : kIFFShortChunk;
            state->ranPastEnd = used > *remaining;
            break;
        }
        *cursor += used;
        *remaining -= used;
        if (auto* group = dynamic_cast<GroupObject*>(o)) {
            // Its children follow as a chain of their own, ended by a kind byte of no
            // object; a group of none is dropped.
            LayoutObject* lastChild = nullptr;
            LayoutObject* firstChild = ReadOldObjectStream(cursor, remaining, editor, &lastChild, state);
            if (firstChild)
                group->SetFirstChild(firstChild);
            if (state->result != 0 || !firstChild) {
                delete o;
                if (state->result != 0)
                    break;
                continue;
            }
            group->RecomputeGroupBounds();
        }
        if (o->IsField() && !FieldIsInStructure(static_cast<FieldObject*>(o))) {
            delete o;
            if (state->messages && !state->toldDroppedField) {
                uint8_t message[256];
                GetIndexedString(message, kDefaultNamesList, kDroppedFieldItem);
                std::fprintf(stderr, "7q: %.*s\n", int(message[0]), reinterpret_cast<char*>(message + 1));
            }
            // Set even when messages are off, and shared through the state, so a form with many
            // such fields tells the user once.
            state->toldDroppedField = true;
            continue;
        }
        o->SetPrevious(*last);
        if (*last)
            (*last)->SetNext(o);
        else
            first = o;
        *last = o;
    }
    return first;
}

bool IsOlderFormStream(const void* data, int32_t size)
{
    // A chunked form is tested for first, as almost any bytes of 4 or more would otherwise pass as
    // the older stream. Of shorter data, "FO" is refused as the beginning of "FORM".
    if (!data || size <= 0 || IsChunkForm(data, size))
        return false;
    // The start of a chunk form cut short is no stream.
    return size >= 4 || (std::memcmp(data, "FORM", size_t(size)) != 0 && std::memcmp(data, "MROF", size_t(size)) != 0);
}

int32_t ReadOldFormPages(const uint8_t* data, int32_t size, LayoutEditor* editor, FormPageTable* pages, bool messages,
                         bool* ranPastEnd)
{
    // The table must be valid on entry, since its objects are freed here. On return the caller
    // owns the new pages, also when the result is an error.
    FreePageTable(pages);
    if (ranPastEnd)
        *ranPastEnd = false;
    if (!IsOlderFormStream(data, size))
        return kIFFNotIFF;
    OldStreamState state;
    state.messages = messages;
    const uint8_t* p = data;
    int32_t left = size;
    // NewOldKind has no kind 13, so this byte cannot begin an object. The header is 4 bytes: the
    // mark, a byte that is not used and the page count.
    if (size >= 4 && data[0] == 13) {
        int16_t count;
        std::memcpy(&count, data + 2, 2);
        if (count < 1)
            count = 1;
        p += 4;
        left -= 4;
        pages->lastPage = count;
        pages->pages.assign(size_t(count) + 1, { nullptr, nullptr });
        // Chains belong to pages 1 to count; page 0 stays empty. Pages for which no bytes are left
        // stay empty as well.
        for (int16_t page = 1; page <= count && left > 0 && state.result == 0; ++page) {
            LayoutObject* last = nullptr;
            LayoutObject* first = ReadOldObjectStream(&p, &left, editor, &last, &state);
            pages->pages[size_t(page)] = { first, last };
        }
        if (state.ranPastEnd) {
            // A stream cut short gives an empty form of one page.
            FreePageTable(pages);
            pages->lastPage = 1;
            pages->pages.assign(2, { nullptr, nullptr });
            if (ranPastEnd)
                *ranPastEnd = true;
            // Success is returned although the contents were dropped; the flag is how the caller
            // learns of it, and LoadForm keeps it in loadDamaged.
            return 0;
        }
    } else {
        // Without the page header the whole stream is one chain, and it becomes page 1.
        pages->lastPage = 1;
        pages->pages.assign(2, { nullptr, nullptr });
        LayoutObject* last = nullptr;
        LayoutObject* first = ReadOldObjectStream(&p, &left, editor, &last, &state);
        pages->pages[1] = { first, last };
    }
    // Bytes after the last chain are damage.
    if (state.result == 0 && left > 0)
        state.result = kIFFBadFile;
    return state.result;
}

// Does for finished pages what ReadObject and ClosePage do during a parse. The result pointer is
// written without a test, so it must not be null, and the pages remain the caller's.
Handle RuntimeFormFromPages(const FormPageTable& pages, const FormProperties& p, int32_t* result)
{
    const int32_t n = pages.lastPage < 0 ? 0 : pages.lastPage;
    Handle form = TbHandleNewZeroed(RuntimeFormSize(n));
    if (!form) {
        *result = kFormOutOfMemory;
        return nullptr;
    }
    formrec::SetByte(form, formrec::kKindOffset, formrec::kKindForm);
    formrec::SetWord(form, kFormPageCountOffset, int16_t(n));
    for (int32_t page = 0; page <= n && size_t(page) < pages.pages.size(); ++page) {
        Handle first = nullptr, last = nullptr;
        for (LayoutObject* o = pages.pages[size_t(page)].first; o; o = o->GetNext()) {
            if (o->LookNumber() == 0 && p.look != 0)
                o->SetLook(int16_t(p.look));
            Handle record = o->MakeRuntimeRecord();
            if (!record) {
                // The records made so far are hung on the page first, so that freeing the form
                // frees them as well.
                formrec::SetPageFirst(form, page, first);
                formrec::FreeForm(form, nullptr);
                *result = kFormOutOfMemory;
                return nullptr;
            }
            if (last)
                formrec::SetNext(last, record);
            else
                first = record;
            // The tail is kept so that each record is linked directly, without walking the chain.
            last = record;
        }
        formrec::SetPageFirst(form, page, first);
    }
    SetRuntimeFormProperties(form, p);
    *result = 0;
    return form;
}

Handle ReadOldFormForRuntime(Handle h, int32_t* result)
{
    if (!h || !*h) {
        *result = kIFFNotIFF;
        return nullptr;
    }
    FormPageTable pages;
    std::vector<uint8_t> bytes(size_t(TbHandleGetSize(h)));
    if (!bytes.empty())
        std::memcpy(bytes.data(), *h, bytes.size());
    // Reads without an editor and without messages. A stream that ran past its end gives 0 here
    // too, and so an empty runtime form.
    int32_t r = ReadOldFormPages(bytes.data(), int32_t(bytes.size()), nullptr, &pages, false);
    Handle form = nullptr;
    if (r == 0) {
        FormProperties p;
        p.look = 0;
        form = RuntimeFormFromPages(pages, p, &r);
    }
    // The objects are freed on both outcomes; the runtime form has records of its own and does not
    // need them.
    FreePageTable(&pages);
    *result = r;
    return form;
}
