// Forms of fields and active objects shown by the control object, with the entry
// context's side recorded: each event and automatic action appends to order_.
#pragma once

#include "tests/forms/runtime/FormFixture.h"

#include "forms/runtime/VFormObject_Control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace formtest {

using namespace formrec;

// Base of the control tests. SetUp replaces two hooks of the shared control services by recorders,
// Load or LoadPages then builds a form and shows its page 1, and Control fetches the runtime
// objects by name. Tests may replace further hooks freely, because TearDown restores the whole
// set.
class ControlFixture : public FormFixture {
public:
    void SetUp() override
    {
        FormFixture::SetUp();
        saved_ = TheControlServices();
        RegisterControlObjectClass();
        TheControlServices().RunEvent = [this](VFormObject_Control& o, int16_t event) {
            uint8_t name[32];
            // The name is taken from the object's record as a Pascal string; the buffer has room
            // for 31 characters after the length byte.
            Name(o.Record(), kNameOffset, name);
            order_.push_back("event " + std::to_string(event) + " " +
                             std::string(reinterpret_cast<char*>(name + 1), name[0]));
        };
        TheControlServices().RunAutomaticAction = [this](VFormObject_Control&, uint8_t action) {
            order_.push_back("action " + std::to_string(action));
            return actionSucceeds_;
        };
    }
    void TearDown() override
    {
        // Hooks set by a test may refer to its locals, which are gone by now, so they are removed
        // before the context and its objects are destroyed.
        TheControlServices() = saved_;
        context_.reset();
        FormFixture::TearDown();
    }

    // A form of active objects (subtype, name, variable) shown in a context without window.
    void Load(const std::vector<ObjectDesc>& specs, std::function<void(Handle form)> adjust = nullptr)
    {
        // Page 0 stays empty and the objects go on page 1.
        LoadPages({ {}, specs }, std::move(adjust));
    }
    // The same with objects on several pages (page 0 first).
    void LoadPages(const std::vector<std::vector<ObjectDesc>>& pages, std::function<void(Handle form)> adjust = nullptr)
    {
        // Both arguments are captured by copy, so the builder does not depend on how long the
        // caller's live. The adjustment edits the raw form before it is loaded.
        AddForm(7, [pages, adjust] {
            Handle form = MakeForm(pages, ~uint64_t(0));
            if (adjust)
                adjust(form);
            return form;
        });
        context_ = std::make_unique<VFormContext>(fTable, false);
        ASSERT_TRUE(context_->LoadForm(RefTo(7), false));
        context_->SetCurrentPage(1);
    }
    // The default rectangle is 20 high and 100 wide, so the point { 20, 20 } used for clicks lies
    // inside it.
    static ObjectDesc Active(int16_t subtype, const std::string& name, const std::string& variable,
        TbRect rect = TbRect { 10, 10, 30, 110 })
    {
        ObjectDesc s;
        s.kind = kKindActive;
        s.name = name;
        s.subtype = subtype;
        s.variable = variable;
        s.rect = rect;
        return s;
    }
    // Gives null when the runtime object is of another class.
    VFormObject_Control* Control(const char* name)
    {
        return dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(FindObjectByName(context_->Form(), PString(name))));
    }
    void SetVar(const char* name, int32_t value)
    {
        LanguageValueRecord v = MakeLong(value);
        ASSERT_TRUE(SetVariable(kScopeProcess, v, PString(name), 0));
    }
    // Assigns by running a token line, as a method would, and not by storing a value directly.
    void SetText(const char* name, const char* text)
    {
        TokenLineBuilder line;
        line.Named(kTokProcessVariable, name).Kind(kTokAssign).Alpha(text);
        Exec(line);
        ASSERT_EQ(Var(kScopeProcess, name).type, kLvText);
    }
    // Reals are cut to whole numbers; -999 stands for a variable of any other type.
    int32_t VarLong(const char* name)
    {
        LanguageValueRecord v = Var(kScopeProcess, name);
        return v.type == kLvLong ? v.Long() : v.type == kLvReal ? int32_t(v.Real()) : -999;
    }

    std::unique_ptr<VFormContext> context_;
    std::vector<std::string> order_;
    // What the recorded action reports back; set it to false to see how a failure is handled.
    bool actionSucceeds_ = true;
    ControlServices saved_;
};

} // namespace formtest
