// Record entry's tests: entry contexts over forms held in memory, shown in a window
// of their own, with runtime objects that stand in for the control object (fields that
// take entry and keys, buttons that are clicked, a plug-in area that answers keys) and
// log what they are asked into one call log beside the methods' vLog.
#pragma once

#include "tests/forms/runtime/FormFixture.h"

#include "forms/entry/EntryDispatcher.h"
#include "forms/entry/EntryHandlers.h"
#include "forms/entry/EntryKeys.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/EventEnabling.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/services/EntryServices.h"
#include "app/ProcessWindows.h"
#include "engine/records/CurrentRecord.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/windows/VFrame.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"
#include "tests/framework/views/ViewWorld.h"

#include <memory>
#include <string>
#include <vector>

namespace entrytest {

using namespace formtest;

// Every file that includes this header shares one vector, because a static local of an inline
// function exists once in the program. EntryFixture::SetUp empties it once per test, and a test
// that compares the whole list clears it again just before the step it checks.
inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// The name comes back with its length in name[0] and its text from name + 1. A button called "ok"
// gives the bytes 2, 'o', 'k' and so the string "ok". The buffer has room for the length and 31
// characters.
inline std::string ObjectName(Handle record)
{
    uint8_t name[32];
    formrec::Name(record, formrec::kNameOffset, name);
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

// A field: takes entry and keys; refuses to let the focus go while `invalid`.
class EntryField : public VFormObject {
public:
    using VFormObject::VFormObject;
    bool IsEnterable(int32_t) const override { return true; }
    bool IsTextControl() const override { return true; }
    bool HoldsMultiLineText() const override { return multiLine; }
    bool Validate(int16_t) override { return !invalid; }
    // The character is the low byte of the message, so Return is logged as "KeyPress:a:13". The
    // mask drops the key code held in the next byte.
    int16_t KeyPress(const TbEventRecord& event) override
    {
        Calls().push_back("KeyPress:" + ObjectName(Record()) + ":" + std::to_string(event.message & 0xFF));
        return 0;
    }
    // The line is logged before the base class runs, so it stands ahead of anything the base
    // causes to be logged. The last number is the `how` given by the caller.
    void BeginEntry(int16_t how) override
    {
        Calls().push_back("Begin:" + ObjectName(Record()) + ":" + std::to_string(how));
        VFormObject::BeginEntry(how);
    }
    // The call is logged whatever the base class answers, and that answer is passed on unchanged.
    bool EndEntry(bool notify) override
    {
        Calls().push_back("End:" + ObjectName(Record()));
        return VFormObject::EndEntry(notify);
    }
    // Logged only: the base class is not called, so the requested selection is not applied.
    void SetSelection(int16_t start, int16_t end) override
    {
        Calls().push_back("Select:" + ObjectName(Record()) + ":" + std::to_string(start) + "-" + std::to_string(end));
    }
    // Counted apart from Calls(), so that idle passes do not upset tests that compare the whole
    // call log.
    void Idle() override { ++idles; }
    bool invalid = false;
    bool multiLine = false;
    int idles = 0;
};

// A button: clicked, never entered, not reached by Tab.
class EntryButton : public VFormObject {
public:
    using VFormObject::VFormObject;
    // In a form ordered a, ok, b, Tab therefore goes from a straight to b.
    bool CanTabInto(int16_t) const override { return false; }
    // The click is logged first and the clicked event sent after it, so whatever the event sets
    // off comes later in the logs.
    void PerformClick(const TbEventRecord*) override
    {
        Calls().push_back("Click:" + ObjectName(Record()));
        SendEntryEvent(kFormEventClicked);
    }
    bool IsActionObject() const override { return true; }
};

// A plug-in area: entered, answers keys with `answer`.
class EntryArea : public VFormObject {
public:
    using VFormObject::VFormObject;
    bool IsEnterable(int32_t) const override { return true; }
    // The answer is read at the moment of the key, so a test sets `answer` before it sends one.
    // With 110 the focus goes on to the next object, with 111 back to the previous one.
    int16_t KeyPress(const TbEventRecord& event) override
    {
        Calls().push_back("AreaKey:" + std::to_string(event.message & 0xFF));
        return answer;
    }
    int16_t answer = 0;
};

// For active objects, 10 picks the plug-in area, while -1 serves the subtypes without a class of
// their own, such as the default button.
inline void RegisterEntryClasses()
{
    RegisterFormObjectClass(formrec::kKindField, -1,
                            [](VFormContext* c, Handle r, int32_t p) -> VFormObject* { return new EntryField(c, r, p); });
    RegisterFormObjectClass(formrec::kKindActive, -1,
                            [](VFormContext* c, Handle r, int32_t p) -> VFormObject* { return new EntryButton(c, r, p); });
    RegisterFormObjectClass(formrec::kKindActive, 10,
                            [](VFormContext* c, Handle r, int32_t p) -> VFormObject* { return new EntryArea(c, r, p); });
}

// The character fills bits 0 to 7 of the message and the key code bits 8 to 15: character 107 with
// key code 2 gives 0x026B. Fields not set here are zero.
inline TbEventRecord KeyEvent(uint8_t character, uint16_t modifiers = 0, uint8_t keyCode = 0)
{
    TbEventRecord e {};
    e.what = kEventKeyDown;
    e.message = uint32_t(character) | uint32_t(keyCode) << 8;
    e.modifiers = modifiers;
    return e;
}

inline TbEventRecord KindEvent(uint16_t kind, uint32_t message = 0)
{
    TbEventRecord e {};
    e.what = kind;
    e.message = message;
    return e;
}

class EntryFixture : public FormFixture {
public:
    void SetUp() override
    {
        FormFixture::SetUp();
        world_.Make();
        EmptyUpdateList();
        TableEntries().push_back(TableEntry { fTable, nullptr, 0 });
        ResetEntryHandlers();
        // The services are reached through references that a test may write to, so copies are kept
        // for TearDown to put back.
        savedServices_ = TheEntryServices();
        savedEnabling_ = TheEventEnablingServices();
        CurrentEntryProcess() = EntryProcessGlobals {};
        TheEntryStopRequests() = EntryStopRequests {};
        // A derived fixture that wants its own class for one of these kinds must register it after
        // this SetUp has run.
        RegisterEntryClasses();
        Calls().clear();
    }

    void TearDown() override
    {
        // The contexts go first, so that their destruction still finds the handlers, services,
        // table entries and windows they were made with.
        contexts_.clear();
        ResetEntryHandlers();
        TheEntryServices() = savedServices_;
        TheEventEnablingServices() = savedEnabling_;
        CurrentEntryProcess() = EntryProcessGlobals {};
        TheEntryStopRequests() = EntryStopRequests {};
        TableEntries().clear();
        EmptyUpdateList();
        world_.End();
        FormFixture::TearDown();
    }

    // A context over form `id` (form method `method`), shown in a window in front.
    saisierec& Show(int16_t id, int16_t method = 0, bool withWindow = true)
    {
        auto context = std::make_unique<saisierec>(nullptr, true, fTable);
        if (withWindow) {
            auto* window = new VFormWindow(nullptr, 5, false, false, false);
            window->SetPosition(40, 60, 0);
            window->SetSize(400, 300, 0);
            window->SetShown(true);
            context->SetWindow(window);
        }
        // A fatal assertion cannot be used in a function that returns a value, so a failed load is
        // reported and the context is still returned.
        EXPECT_TRUE(context->LoadForm(RefTo(id, method), true));
        // The vector holds pointers, so a reference returned earlier stays valid when another Show
        // makes the vector grow.
        contexts_.push_back(std::move(context));
        return *contexts_.back();
    }

    // Empty slots are skipped, and the first object wins if two share a name. The result is null
    // for an unknown name, and the tests use it unchecked, so they must name objects the form
    // really has.
    static VFormObject* Named(saisierec& context, const std::string& name)
    {
        for (VFormObject* o : context.Objects())
            if (o && ObjectName(o->Record()) == name)
                return o;
        return nullptr;
    }
    static std::string Focus(saisierec& context)
    {
        Handle h = context.CurrentObjectRecord();
        return h ? ObjectName(h) : std::string("-");
    }
    // The event is taken by value, so a temporary can be passed and changes made during the
    // dispatch stay in this copy.
    static void Dispatch(saisierec& context, TbEventRecord event) { DispatchEntryEvent(context, event); }

    std::vector<std::unique_ptr<saisierec>> contexts_;
    EntryServices savedServices_;
    EventEnablingServices savedEnabling_;
    ViewWorld world_;
};

} // namespace entrytest
