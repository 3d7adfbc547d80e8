// Forms for the form runtime's tests: object records and form records built in the
// loader's record layout, a structure's 'FO7Q' and 'CC7Q' resources held in memory (the
// chunk form read by a fake of the editor's reader), and object, table and form methods
// that append their names to the process variable vLog.
#pragma once

#include "tests/language/runtime/InterpreterFixture.h"

#include "forms/runtime/FormProcess.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/MethodRuns.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"
#include "forms/services/FormRuntimeServices.h"
#include "engine/records/RecordImage.h"
#include "framework/services/StorageServices.h"
#include "support/resources/FormResources.h"
#include "support/services/FormEditorServices.h"
#include "toolbox/System.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace formtest {

// Builds form and object records byte by byte in memory and lets the form runtime load them
// through replaced services. AddForm stores a builder under an id together with an eight-byte
// resource; the resource fake finds that handle, and the reader fake takes the id out of its bytes
// and calls the builder. Methods added by AddLogMethod append a tag to vLog, so Log() shows which
// methods ran and in what order. The fakes reach the running test through sForms, so SetUp must
// set it before a form is loaded and TearDown puts the services back before clearing it.
struct ObjectDesc {
    uint8_t kind = 2;
    std::string name;
    int16_t method = 0;        // fields and active objects
    // Bit n enables event n, as Events() builds it.
    uint64_t events = 0;
    int16_t subtype = 0;       // active objects
    // The order is top, left, bottom, right.
    TbRect rect { 10, 10, 20, 20 };
    uint8_t border = 0;
    std::string variable {};   // active objects
};

// Event e becomes bit e, so Events({ 4, 31 }) is 0x80000010. Codes must lie in 0 to 63, since a
// wider shift of a 64-bit value is undefined.
inline uint64_t Events(std::initializer_list<int> events)
{
    uint64_t set = 0;
    for (int e : events)
        set |= uint64_t(1) << e;
    return set;
}

// The caller owns the handle. The record starts zeroed, so whatever the description leaves out
// reads as 0, and the method, events and variable are written for just the two kinds that have
// them below.
inline Handle MakeObject(const ObjectDesc& spec)
{
    using namespace formrec;
    int32_t size = FormObjectSize(spec.kind);
    // Kinds with a smaller record still get 132 bytes.
    if (size < 132)
        size = 132;
    Handle h = TbHandleNewZeroed(size);
    SetByte(h, kKindOffset, spec.kind);
    // A Pascal string: the length byte, then the characters. The buffer leaves room for 31, so a
    // longer name must not be passed.
    uint8_t name[32] = { uint8_t(spec.name.size()) };
    std::memcpy(name + 1, spec.name.data(), spec.name.size());
    SetName(h, kNameOffset, name);
    std::memcpy(*h + kRectOffset, &spec.rect, 8);
    SetByte(h, kBorderOffset, spec.border);
    // For a kind that is neither of these two, the description's method and events are ignored.
    if (spec.kind == kKindField) {
        SetWord(h, kFieldMethodOffset, spec.method);
        SetEvents(h, kFieldEventsOffset, spec.events);
    } else if (spec.kind == kKindActive) {
        SetByte(h, kActiveSubtypeOffset, uint8_t(spec.subtype));
        SetWord(h, kActiveMethodOffset, spec.method);
        SetEvents(h, kActiveEventsOffset, spec.events);
        uint8_t variable[32] = { uint8_t(spec.variable.size()) };
        std::memcpy(variable + 1, spec.variable.data(), spec.variable.size());
        SetName(h, kActiveVariableOffset, variable);
    }
    return h;
}

// A form record: pages[0] is the background page.
inline Handle MakeForm(const std::vector<std::vector<ObjectDesc>>& pages, uint64_t formEvents)
{
    using namespace formrec;
    // The background page is not counted: { background, page 1, page 2 } gives 2. The outer vector
    // therefore needs at least the background entry, even if that is empty.
    const int16_t count = int16_t(pages.size() - 1);
    // The page table has eight bytes for each page, background included, and two bytes follow it.
    // With two pages that is 8 * 3 + 2 = 26 bytes past the table's offset, unless the plain record
    // size is larger.
    Handle form = TbHandleNewZeroed(std::max<int32_t>(kFormRecordSize, kFormPageTableOffset + 8 * (count + 1) + 2));
    SetByte(form, kKindOffset, kKindForm);
    SetWord(form, kFormPageCountOffset, count);
    SetEvents(form, kFormEventsOffset, formEvents);
    for (size_t p = 0; p < pages.size(); ++p) {
        // Starting afresh for each page keeps the chains apart; an empty page keeps the null first
        // handle of the zeroed record.
        Handle previous = nullptr;
        for (const ObjectDesc& spec : pages[p]) {
            Handle h = MakeObject(spec);
            if (previous)
                SetNext(previous, h);
            else
                SetPageFirst(form, int32_t(p), h);
            previous = h;
        }
    }
    return form;
}

inline std::string NameOf(Handle record)
{
    uint8_t name[32];
    formrec::Name(record, formrec::kNameOffset, name);
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

// The names along a chain, "|" between them.
inline std::string ChainNames(Handle first)
{
    std::string out;
    // Stops after 100 objects, so a chain linked into a ring fails a comparison instead of hanging
    // the test.
    int guard = 0;
    for (Handle h = first; h && guard < 100; h = formrec::Next(h), ++guard)
        out += (out.empty() ? "" : "|") + NameOf(h);
    return out;
}

// A form list of (name, id, method) entries.
inline Handle MakeFormList(const std::vector<std::tuple<std::string, int16_t, int16_t>>& entries)
{
    Handle list = TbHandleNewZeroed(kFormListHead + kFormListEntrySize * int32_t(entries.size()));
    int16_t count = int16_t(entries.size());
    // The count takes the first two bytes of the list; the fixed-size entries start at
    // kFormListHead.
    std::memcpy(*list, &count, 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t* e = reinterpret_cast<uint8_t*>(*list) + kFormListHead + kFormListEntrySize * i;
        const std::string& name = std::get<0>(entries[i]);
        // The name is a length byte and its characters, and must end before kFormEntryIdOffset or
        // the id written next overwrites its tail.
        e[0] = uint8_t(name.size());
        std::memcpy(e + 1, name.data(), name.size());
        std::memcpy(e + kFormEntryIdOffset, &std::get<1>(entries[i]), 2);
        std::memcpy(e + kFormEntryMethodOffset, &std::get<2>(entries[i]), 2);
    }
    return list;
}

class FormFixture : public interptest::InterpreterFixture {
public:
    // The service fakes capture nothing and find the current test's resources, builders and
    // descriptor log through this pointer.
    static FormFixture* sForms;

    void SetUp() override
    {
        InterpreterFixture::SetUp();
        sForms = this;
        // The three service tables are copied before the first replacement, because TearDown
        // restores from these copies.
        fStorage = gStorageServices;
        fEditor = TheFormEditorServices();
        fRuntime = TheFormRuntimeServices();
        gStorageServices.PseudoGetResource = [](ResType type, int16_t id) -> Handle {
            auto it = sForms->fResources.find({ type, id });
            return it != sForms->fResources.end() ? it->second : nullptr;
        };
        // An absent resource is thus a null handle without an error code.
        gStorageServices.PseudoResError = []() -> OSErr { return 0; };
        gStorageServices.PseudoSetResourcePurgeFlag = [](Handle) {};
        // The chunk form's bytes name the form the test built for it.
        TheFormEditorServices().ReadFormFromIFF = [](Handle resource, Handle* form) -> OSErr {
            int32_t key;
            // Bytes 4 to 7 hold the key that AddForm wrote after the four bytes "FORM".
            std::memcpy(&key, *resource + 4, 4);
            auto it = sForms->fBuilders.find(key);
            *form = it != sForms->fBuilders.end() ? it->second() : nullptr;
            // An unknown key and a builder that returns null both count as a failed read.
            return *form ? OSErr(noErr) : OSErr(9001);
        };
        // Notes the kind, or -1 for a null descriptor, and then deletes it, so the caller must not
        // touch the descriptor afterwards.
        TheFormRuntimeServices().PushCallDescriptor = [](ACodeDesc* d) {
            sForms->fDescriptors.push_back(d ? d->Kind() : -1);
            delete d;
        };
        CurrentFormProcess() = FormProcessGlobals {};
        fTable = NewFieldArray(1, { FieldDesc { kFieldLongValue } });
    }

    void TearDown() override
    {
        for (auto& [key, h] : fResources)
            TbHandleDispose(h);
        fResources.clear();
        if (fTable)
            DisposeFieldArray(fTable);
        for (Handle list : fLists)
            TbHandleDispose(list);
        gStorageServices = fStorage;
        TheFormEditorServices() = fEditor;
        TheFormRuntimeServices() = fRuntime;
        ForgetFormObjectClasses();
        // Undoes a stack probe that a test may have put in place.
        gFormStackProbe = RemainingStackSpace;
        CurrentFormProcess() = FormProcessGlobals {};
        // Cleared after the services are restored, as the fakes dereference it.
        sForms = nullptr;
        InterpreterFixture::TearDown();
    }

    // 'FO7Q' id: a chunk form whose record comes from `build`.
    void AddForm(int16_t id, std::function<Handle()> build)
    {
        // The id is widened to 32 bits to fill the four key bytes. The builder runs anew at each
        // read, so two loads of one id do not share a record unless the builder itself returns the
        // same one.
        const int32_t key = id;
        fBuilders[key] = std::move(build);
        Handle h = TbHandleNew(8);
        std::memcpy(*h, "FORM", 4);
        std::memcpy(*h + 4, &key, 4);
        Replace("FO7Q"_os, id, h);
    }

    // 'CC7Q' id: vLog := vLog + "<tag>".
    void AddLogMethod(int16_t id, const std::string& tag)
    {
        MethodCodeBuilder builder;
        TokenLineBuilder line;
        // Methods tagged "a" and "o" run in that order turn an empty vLog into "ao".
        line.Named(kTokProcessVariable, "vLog").Kind(kTokAssign).Named(kTokProcessVariable, "vLog").Operator(0).Alpha(tag);
        builder.AddLine(line);
        AddMethod(id, builder.Take(true));
    }

    // The table's own method, as its field array names it.
    void SetTableMethod(int16_t id) { std::memcpy(*fTable + kFaTrigger, &id, 2); }

    void AddMethod(int16_t id, MethodCode code)
    {
        // Consumes the code: the stored form is made first, then the original is disposed of, so a
        // caller must not use its MethodCode again.
        Handle stored = StoredMethodCode(code, false);
        DisposeMethodCode(&code);
        Replace("CC7Q"_os, id, stored);
    }

    // Takes ownership of the handle and disposes of the one stored before under the same type and
    // id, so a handle must not be replaced by itself.
    void Replace(ResType type, int16_t id, Handle h)
    {
        auto it = fResources.find({ type, id });
        if (it != fResources.end())
            TbHandleDispose(it->second);
        fResources[{ type, id }] = h;
    }

    // The fixture keeps the list until TearDown, which lets a FormRef point into it for the whole
    // test.
    Handle List(const std::vector<std::tuple<std::string, int16_t, int16_t>>& entries)
    {
        fLists.push_back(MakeFormList(entries));
        return fLists.back();
    }

    // A reference to form `id` of a one-form list.
    FormRef RefTo(int16_t id, int16_t method = 0)
    {
        FormRef ref;
        ref.Init(List({ { "Input", id, method } }));
        // Positions count from 1, and the list has just this one entry.
        ref.SetByIndex(1, reinterpret_cast<ConstStringPtr>("\005Input"));
        return ref;
    }

    std::string Log()
    {
        // The variable's value as it stands (not a copy).
        LanguageValueRecord v = Var(kScopeProcess, "vLog");
        // A variable that holds no text yet reads as an empty log.
        return v.type == kLvText ? interptest::TextOf(v) : std::string();
    }
    void ClearLog()
    {
        // Assigns through the interpreter, so vLog holds an empty text that the log methods can
        // append to.
        TokenLineBuilder line;
        line.Named(kTokProcessVariable, "vLog").Kind(kTokAssign).Alpha("");
        Exec(line);
    }

    std::map<std::pair<ResType, int16_t>, Handle> fResources;
    std::map<int32_t, std::function<Handle()>> fBuilders;
    std::vector<Handle> fLists;
    // The kinds in the order the descriptors were pushed, -1 standing for null.
    std::vector<int16_t> fDescriptors;
    Handle fTable = nullptr;
    StorageServices fStorage;
    FormEditorServices fEditor;
    FormRuntimeServices fRuntime;
};

inline FormFixture* FormFixture::sForms = nullptr;

} // namespace formtest
