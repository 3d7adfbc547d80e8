// What a plug-in asks of the areas of the form being entered, over an in-process
// plug-in serving a real area object: the area found by its variable, notifiers on a
// variable, a field and a selection told once through selector 65 with the area's
// numbers and removed by number, the errors of bad requests, and the area's drag
// properties set, read back, refused when damaged and removed.
#include "tests/forms/entry/EntryFixture.h"
#include "tests/forms/fixtures/FakeAreaPlugin.h"

#include "engine/database/CurrentSelections.h"
#include "forms/entry/DragFrames.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/PluginAreas.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormObject_Plugin.h"
#include "framework/core/VEngine.h"
#include "framework/windows/VDragDrop.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "plugins/gateway/ExternalWindowSelectors.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLanguage.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace entrytest;
using namespace areatest;

// What the notification routine was given, call by call.
struct Told {
    uint32_t privateData;
    std::vector<int32_t> numbers;
    int32_t value;
};
std::vector<Told>& TheTold()
{
    static std::vector<Told> told;
    return told;
}
void NotifyRoutine(int32_t, uint32_t privateData, const int32_t* numbers, int32_t count, int32_t value)
{
    TheTold().push_back({ privateData, std::vector<int32_t>(numbers, numbers + count), value });
}

class PluginAreaServices : public EntryFixture {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        StartPluginAreas();
        RegisterPluginAreaClass();
        InstallExternalWindowSelectors();
        engineMade_ = gEngine == nullptr;
        if (engineMade_)
            CreateEngine([](int16_t selector, PluginParamBlock* b) { return GatewayDispatch(selector, *b); });
        RegisterPluginLanguageServices();
        routine_ = SevenQRegisterAddress(reinterpret_cast<void*>(&NotifyRoutine), kSqAddressRoutine);
        TheTold().clear();
    }
    void TearDown() override
    {
        SevenQRetireAddress(routine_);
        CurrentEntryProcess().currentEntryContext = nullptr;
        contexts_.clear();
        if (engineMade_)
            DestroyEngine();
        RemoveExternalWindowSelectors();
        StopPluginAreas();
        EntryFixture::TearDown();
    }
    // A form of a field and the area bound to "vArea", loaded for entry and current.
    saisierec& Loaded()
    {
        AddForm(4, [] {
            Handle form = MakeForm({ {},
                                     { { .kind = 1, .name = "x" },
                                       { .kind = 9, .name = "area", .subtype = kCtlExternalArea,
                                         .rect = { 40, 10, 100, 200 }, .variable = "vArea" } } },
                                   0);
            Handle h = FindObjectByName(form, PString("area").s);
            const uint8_t title[] = "\011Fake area";
            std::memcpy(*h + formrec::kActiveControl.text, title, sizeof title - 1);
            return form;
        });
        saisierec& context = Show(4);
        Dispatch(context, KindEvent(kEntryLoad));
        CurrentEntryProcess().currentEntryContext = &context;
        return context;
    }
    // The reference 536 answers for a variable descriptor.
    uint32_t FindByVariable(const char* name, uint8_t scope, int16_t* error)
    {
        uint8_t descriptor[40] = { 1, scope, uint8_t(std::strlen(name)) };
        std::memcpy(descriptor + 3, name, std::strlen(name));
        const uint32_t id = SevenQRegisterAddress(descriptor, kSqAddressData);
        PluginParamBlock b;
        b.Set<uint32_t>(kPbHandle, id);
        *error = int16_t(GatewayDispatch(kSqFindArea, b));
        SevenQRetireAddress(id);
        return b.Get<uint32_t>(kPbHandle);
    }
    static PluginParamBlock Request(uint32_t area, int32_t number, uint32_t routine, int32_t value)
    {
        PluginParamBlock b;
        b.Set<uint32_t>(kPbHandle, area);
        b.SetInt32(kPbArg1, number);
        b.Set<uint32_t>(kPbArg2, routine);
        b.SetInt32(kPbArg3, value);
        return b;
    }
    static void Notify()
    {
        PluginParamBlock b;
        GatewayDispatch(kApiNotifyArea, b);
    }
    FakePlugin plugin;
    uint32_t routine_ = 0;
    bool engineMade_ = false;
};

TEST_F(PluginAreaServices, TheAreaOfAVariableIsFoundAndToldOfWhatItWatchesOnce)
{
    ScopedFakePlugin registered(plugin);
    saisierec& context = Loaded();
    ASSERT_TRUE(dynamic_cast<VFormObject_Plugin*>(Named(context, "area"))->Initialised());
    int16_t error = 0;
    EXPECT_EQ(FindByVariable("vArea", 2, &error), 0u) << "an interprocess variable of that name is another";
    EXPECT_EQ(error, -1);
    EXPECT_EQ(FindByVariable("vNone", 1, &error), 0u);
    EXPECT_EQ(error, -1);
    const uint32_t area = FindByVariable("vArea", 1, &error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(area, 0u);
    EXPECT_EQ(FindByVariable("vArea", 1, &error), area) << "the same area keeps its reference";

    LanguageValueRecord one = MakeLong(1);
    ASSERT_TRUE(SetVariable(kScopeProcess, one, PString("vWatched"), 0));
    PluginParamBlock watch = Request(area, 10, routine_, 55);
    std::memcpy(watch.bytes + kPbText, "\010vWatched", 9);
    ASSERT_EQ(0, GatewayDispatch(kSqNotifyVariableChange, watch));
    ASSERT_EQ(0, GatewayDispatch(kSqNotifyVariableChange, watch)) << "a second notifier of the same number";
    PluginParamBlock never = Request(area, 20, routine_, 55);
    std::memcpy(never.bytes + kPbText, "\012vNeverMade", 11);
    ASSERT_EQ(0, GatewayDispatch(kSqNotifyVariableChange, never));
    PluginParamBlock field = Request(area, 30, routine_, 55);
    field.SetInt16(kPbTable, 1);
    field.SetInt16(kPbField, 1);
    ASSERT_EQ(0, GatewayDispatch(kSqNotifyFieldChange, field));
    ASSERT_NE(SelectionOf(1), nullptr);
    uint32_t seen = SelectionOf(1)->changeCounter + 1; // differs from the table's: told at the first check
    const uint32_t counter = SevenQRegisterAddress(&seen, kSqAddressData);
    PluginParamBlock selection = Request(area, 40, routine_, int32_t(counter));
    selection.SetInt16(kPbTable, 1);
    ASSERT_EQ(0, GatewayDispatch(kSqNotifySelectionChange, selection));

    Notify();
    ASSERT_EQ(TheTold().size(), 1u);
    EXPECT_EQ(TheTold()[0].numbers, (std::vector<int32_t> { 10, 10, 40 }))
        << "every fired notifier, in their order; never the missing variable nor the unchanged field";
    EXPECT_EQ(seen, SelectionOf(1)->changeCounter) << "the plug-in's counter keeps what was seen";
    EXPECT_EQ(TheTold()[0].value, int32_t(counter)) << "the latest registration's value";
    Notify();
    EXPECT_EQ(TheTold().size(), 1u) << "a change is told once";

    LanguageValueRecord two = MakeLong(2);
    ASSERT_TRUE(SetVariable(kScopeProcess, two, PString("vWatched"), 0));
    PluginParamBlock remove = Request(area, 10, 0, 0);
    ASSERT_EQ(0, GatewayDispatch(kSqRemoveNotifier, remove));
    Notify();
    EXPECT_EQ(TheTold().size(), 1u) << "the notifiers of number 10 are gone";
    SevenQRetireAddress(counter);

    // The area's end takes its notifiers with it.
    PluginParamBlock again = Request(area, 60, routine_, 0);
    std::memcpy(again.bytes + kPbText, "vWatched", 9);
    ASSERT_EQ(0, GatewayDispatch(kSqNotifyVariableChange, again));
    Dispatch(context, KindEvent(kEntryClose));
    ASSERT_TRUE(SetVariable(kScopeProcess, one, PString("vWatched"), 0));
    Notify();
    EXPECT_EQ(TheTold().size(), 1u);
}

TEST_F(PluginAreaServices, BadRequestsRegisterNothing)
{
    ScopedFakePlugin registered(plugin);
    Loaded();
    int16_t error = 0;
    const uint32_t area = FindByVariable("vArea", 1, &error);
    ASSERT_NE(area, 0u);
    const uint32_t unknown = routine_ + 1000;
    struct Case {
        const char* what;
        int16_t selector;
        uint32_t area, routine;
        int16_t table, field;
        int16_t error;
    };
    for (const Case& c : {
             Case { "an area the host does not know", kSqNotifyVariableChange, area + 1000, routine_, 0, 0, -1 },
             Case { "no routine", kSqNotifyVariableChange, area, 0, 0, 0, -50 },
             Case { "a routine the plug-in did not register", kSqNotifyVariableChange, area, unknown, 0, 0, -109 },
             Case { "a bad table", kSqNotifyFieldChange, area, routine_, 99, 1, 4001 },
             Case { "a bad field", kSqNotifyFieldChange, area, routine_, 1, 999, 4003 },
             Case { "a selection without its counter", kSqNotifySelectionChange, area, routine_, 1, 0, -109 },
         }) {
        SCOPED_TRACE(c.what);
        PluginParamBlock b = Request(c.area, 70, c.routine, int32_t(unknown));
        std::memcpy(b.bytes + kPbText, "\002vX", 3);
        b.SetInt16(kPbTable, c.table);
        b.SetInt16(kPbField, c.field);
        EXPECT_EQ(c.error, GatewayDispatch(c.selector, b));
    }
    LanguageValueRecord v = MakeLong(3);
    ASSERT_TRUE(SetVariable(kScopeProcess, v, PString("vX"), 0));
    Notify();
    EXPECT_TRUE(TheTold().empty()) << "no notifier was registered";
    uint8_t fieldDescriptor[6] = { 0, 0, 1, 0, 1, 0 };
    const uint32_t id = SevenQRegisterAddress(fieldDescriptor, kSqAddressData);
    PluginParamBlock b;
    b.Set<uint32_t>(kPbHandle, id);
    EXPECT_EQ(-1, GatewayDispatch(kSqFindArea, b)) << "no area shows field 1";
    SevenQRetireAddress(id);
}

TEST_F(PluginAreaServices, AnAreasDragPropertiesAreSetReadBackAndRemoved)
{
    ScopedFakePlugin registered(plugin);
    saisierec& context = Loaded();
    int16_t error = 0;
    const uint32_t area = FindByVariable("vArea", 1, &error);
    ASSERT_NE(area, 0u);
    auto get = [](uint32_t which, int16_t* err) {
        PluginParamBlock b;
        b.Set<uint32_t>(kPbArg1, which);
        *err = int16_t(GatewayDispatch(kSqGetAreaDragProperties, b));
        return b.Get<uint32_t>(kPbHandle);
    };
    EXPECT_EQ(get(area, &error), 0u) << "none yet";
    EXPECT_EQ(error, 0);
    EXPECT_EQ(get(area + 1000, &error), 0u);
    EXPECT_EQ(error, -1) << "an unknown area";

    VDragDropProperties table;
    ASSERT_TRUE(table.AddFlavor(1, 2, u"TEXT"));
    const std::vector<uint8_t>& bytes = table.Block();
    Handle given = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*given, bytes.data(), bytes.size());
    PluginParamBlock set;
    set.Set<uint32_t>(kPbArg1, area);
    set.SetHandle(kPbHandle, given);
    ASSERT_EQ(0, GatewayDispatch(kSqSetAreaDragProperties, set));
    VDragDropProperties kept;
    ASSERT_TRUE(GetDragSettings(Named(context, "area")->Record(), &kept));
    EXPECT_EQ(kept.GetDropFlags(u"TEXT"), 2) << "the area's own settings";
    const uint32_t copy = get(area, &error);
    ASSERT_NE(copy, 0u);
    Handle h = TbHandleFrom32(copy);
    ASSERT_EQ(TbHandleGetSize(h), int32_t(bytes.size()));
    EXPECT_EQ(0, std::memcmp(*h, bytes.data(), bytes.size()));
    EXPECT_NE(h, given) << "a copy the caller owns";
    TbHandleDispose(h);

    (*given)[0] = 2; // not a table of this kind
    EXPECT_EQ(-50, GatewayDispatch(kSqSetAreaDragProperties, set));
    ASSERT_TRUE(GetDragSettings(Named(context, "area")->Record(), &kept));
    EXPECT_EQ(kept.GetDropFlags(u"TEXT"), 2) << "a refused table changes nothing";
    TbHandleDispose(given);

    PluginParamBlock clear;
    clear.Set<uint32_t>(kPbArg1, area);
    ASSERT_EQ(0, GatewayDispatch(kSqSetAreaDragProperties, clear));
    EXPECT_EQ(get(area, &error), 0u) << "removed";
    EXPECT_FALSE(GetDragSettings(Named(context, "area")->Record(), &kept));
}

} // namespace
