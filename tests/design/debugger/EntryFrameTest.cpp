// Code that record entry runs stands once on the call chain: the project method of a
// form event in the one frame its run pushes, under the method that showed the form (so
// a step out of it stops there), and a method called by name after an event in a frame
// of its own. A loaded form is known to the debugger by its number.
#include "tests/design/debugger/DebuggerFixture.h"
#include "tests/forms/entry/EntryFixture.h"

#include "language/code/ResourceListeners.h"
#include "language/services/MethodCodeServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using debugtest::ProjectSource;

constexpr int16_t kEventMethod = 70;
constexpr int32_t kRoutineSize = 76;

saisierec* gShown = nullptr;
Handle gRoutines = nullptr;

class EntryFrameTest : public entrytest::EntryFixture, public debugtest::DebuggerInPlace {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        StartDebugging();
        StartResourceListeners();
    }
    void TearDown() override
    {
        gShown = nullptr;
        if (gRoutines)
            TbHandleDispose(gRoutines);
        gRoutines = nullptr;
        TheFormResourceServices().RegisterLoadedForm = FormResourceServices {}.RegisterLoadedForm;
        TheFormResourceServices().ForgetLoadedForm = FormResourceServices {}.ForgetLoadedForm;
        StopDebugging();
        EntryFixture::TearDown();
    }

    // Form 1, shown in its window; nothing on it enables event 44.
    saisierec& ShowForm()
    {
        AddForm(1, [] { return formtest::MakeForm({ {}, { { .kind = 2, .name = "r" } } }, 0); });
        return Show(1);
    }

    // A project method stored as the structure's code `number` and listed by name.
    void AddProjectMethod(const std::string& name, int16_t number, std::vector<Handle> lines)
    {
        MethodCodeBuilder stored;
        for (Handle line : lines) {
            Handle copy = TbHandleNew(TbHandleGetSize(line));
            std::memcpy(*copy, *line, size_t(TbHandleGetSize(line)));
            stored.AddLine(copy);
        }
        FormFixture::AddMethod(number, stored.Take(true));
        InterpreterFixture::AddMethod(name, std::move(lines));
        fMethods.back().resource = number;
        RebuildRecords();
    }

    // The routine "ShowEvent" runs event 44 with the project method in the shown form,
    // as a command that shows a form runs its events.
    static void InstallShowEvent()
    {
        gRoutines = TbHandleNewZeroed(kRoutineSize);
        uint8_t* d = reinterpret_cast<uint8_t*>(*gRoutines);
        d[0] = 9;
        std::memcpy(d + 1, "ShowEvent", 9);
        const int16_t number = 1;
        std::memcpy(d + 40, &number, 2);
        gInterpreterServices.ExternalRoutines = [](int32_t* count) {
            *count = 1;
            return gRoutines;
        };
        gInterpreterServices.CallRoutine = [](int32_t, int16_t, void**, int16_t, void*, bool) {
            gShown->ExecuteEvent(44, kEventMethod, nullptr, nullptr, true);
        };
    }
};

Handle SetLine(const char* name, int32_t value)
{
    return TokenLineBuilder().Named(kTokProcessVariable, name).Kind(kTokAssign).Long(value).Take();
}

TEST_F(EntryFrameTest, AnEventsProjectMethodStandsOnceAndAStepOutStopsInTheMethodThatShowedTheForm)
{
    AddProjectMethod("Event", kEventMethod, { SetLine("vA", 1), SetLine("vB", 2) });
    InterpreterFixture::AddMethod("Outer", { TokenLineBuilder().Named(kTokExternalCall, "ShowEvent").Take(),
                                             SetLine("vD", 4), SetLine("vE", 5) });
    const int16_t outer = fMethods.back().resource;
    Manager().RegisterCode(outer, fMethods.back().code.lines);
    gShown = &ShowForm();
    InstallShowEvent();
    ProjectSource source(kEventMethod);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    onStop = [&] { answer = stops.size() == 1 ? kDebugStepOut : kDebugRun; };

    PushMethodCallFrame(outer, true);
    Run("Outer");
    PopCallFrame();
    ASSERT_EQ(stops.size(), 2u) << "the break planted in the code the event loaded, then the step out";
    EXPECT_EQ(stops[0].line, 1);
    EXPECT_EQ(stops[0].frameCodes, (std::vector<int16_t> { outer, kEventMethod }));
    EXPECT_EQ(stops[1].line, 2);
    EXPECT_EQ(stops[1].frameCodes, (std::vector<int16_t> { outer }));
    EXPECT_EQ(Var(kScopeProcess, "vB").Long(), 2);
    EXPECT_EQ(Var(kScopeProcess, "vE").Long(), 5);
    EXPECT_EQ(CurrentCallChain()->Count(), 0);
}

TEST_F(EntryFrameTest, AMethodCalledByNameAfterAnEventRunsInAFrameOfItsOwn)
{
    InterpreterFixture::AddMethod("Pending", { SetLine("vP", 1) });
    const int16_t pending = fMethods.back().resource;
    Manager().RegisterCode(pending, fMethods.back().code.lines);
    ProjectSource source(pending);
    ASSERT_GT(Manager().AddBreak(source, 1, true), 0);
    saisierec& context = ShowForm();
    EntryProcessGlobals& process = CurrentEntryProcess();
    process.pendingCallCode = 9;
    process.pendingCallName[0] = 7;
    std::memcpy(process.pendingCallName + 1, "Pending", 7);
    Dispatch(context, entrytest::KindEvent(kEntryRefresh));
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].frameCodes, (std::vector<int16_t> { pending }));
    EXPECT_EQ(Var(kScopeProcess, "vP").Long(), 1);
    EXPECT_EQ(CurrentCallChain()->Count(), 0);
}

TEST_F(EntryFrameTest, ALoadedFormIsKnownByItsNumberUntilItIsDisposed)
{
    saisierec& context = ShowForm();
    Handle form = context.Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(gMethodCodeServices.RegisteredFormId(form), 1);
    // A form method's descriptor names its form through it.
    std::unique_ptr<ALayoutDesc> descriptor(ALayoutDesc::ForFormHandle(fTable, form));
    EXPECT_EQ(descriptor->FormId(), 1);
    contexts_.clear();
    EXPECT_EQ(gMethodCodeServices.RegisteredFormId(form), 0) << "a disposed form leaves the registry";
}

} // namespace
