// The control object: enabling, radio groups, the order of automatic actions and
// events, the values reset after an event, clicks, the entry editor's style bits and
// keys, and pasting into an entry area.
#include "tests/forms/runtime/ControlFixture.h"

#include "forms/runtime/VFormObject_Control.h"
#include "toolbox/Scrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace formtest;
using namespace formrec;

namespace {

using ControlObjects = ControlFixture;

TEST_F(ControlObjects, DisablingAnEnterableVariableMakesItNonEnterableAndEnablingMakesItEnterable)
{
    Load({ Active(0, "entry", "vEntry"), Active(1, "shown", "vShown"), Active(2, "button", "vButton") });
    VFormObject_Control* entry = Control("entry");
    VFormObject_Control* shown = Control("shown");
    VFormObject_Control* button = Control("button");
    ASSERT_TRUE(entry && shown && button);
    EXPECT_TRUE(entry->GetEntryFlag());
    entry->SetEntryFlag(false);
    EXPECT_EQ(entry->Subtype(), 1);
    EXPECT_FALSE(entry->GetEntryFlag());
    entry->SetEntryFlag(true);
    EXPECT_EQ(entry->Subtype(), 0);
    shown->SetEntryFlag(true);
    EXPECT_EQ(shown->Subtype(), 0) << "also one placed as non-enterable";
    button->SetEntryFlag(false);
    EXPECT_EQ(button->Subtype(), 2) << "other subtypes keep theirs";
    EXPECT_FALSE(button->GetEntryFlag());
}

TEST_F(ControlObjects, RadioButtonsGroupByTheFirstLetterOfTheirNamesOrByObjectGroup)
{
    Load({ Active(3, "r1", "vRadA"), Active(3, "r2", "VRADB"), Active(3, "r3", "xRad"), Active(4, "c1", "vCheck"),
             Active(9, "h1", "vHigh") },
        [](Handle form) {
            // Object groups: r1 and r3 in group 5, r2 in group 6.
            Handle r1 = FindObjectByName(form, PString("r1")), r2 = FindObjectByName(form, PString("r2")),
                   r3 = FindObjectByName(form, PString("r3"));
            SetLong(r1, kActiveGroupOffset, 5);
            SetLong(r2, kActiveGroupOffset, 6);
            SetLong(r3, kActiveGroupOffset, 5);
        });
    VFormObject_Control *r1 = Control("r1"), *r2 = Control("r2"), *r3 = Control("r3"), *c1 = Control("c1"),
                        *h1 = Control("h1");
    EXPECT_TRUE(r1->IsInGroupWith(*r2)) << "v and V compare without case";
    EXPECT_FALSE(r1->IsInGroupWith(*r3));
    EXPECT_FALSE(c1->IsInGroupWith(*c1)) << "check boxes are never grouped";
    EXPECT_FALSE(r1->IsInGroupWith(*h1)) << "only the same subtype";
    TheControlServices().GroupRadiosByObjectGroup = [] { return true; };
    EXPECT_FALSE(r1->IsInGroupWith(*r2));
    EXPECT_TRUE(r1->IsInGroupWith(*r3));
    TheControlServices().IsDialog = [](VFormContext*) { return true; };
    EXPECT_TRUE(r1->IsInGroupWith(*r2)) << "a dialog's form groups by names";

    // A click released inside takes 1 and clears the group; released outside, the
    // event still runs and the group is left alone.
    TheControlServices().GroupRadiosByObjectGroup = [] { return false; };
    SetVar("vRadA", 0);
    SetVar("VRADB", 1);
    SetVar("xRad", 1);
    r1->Click(TbPoint { 500, 500 }, false);
    EXPECT_EQ(VarLong("vRadA"), 0);
    EXPECT_EQ(VarLong("VRADB"), 1);
    EXPECT_EQ(order_, std::vector<std::string> { "event 4 r1" });
    r1->Click(TbPoint { 20, 20 }, false);
    EXPECT_EQ(VarLong("vRadA"), 1);
    EXPECT_EQ(VarLong("VRADB"), 0);
    EXPECT_EQ(VarLong("xRad"), 1) << "another group";
}

TEST_F(ControlObjects, AutomaticActionsRunBeforeOrAfterTheObjectEvent)
{
    Load({ Active(2, "b", "vB") });
    VFormObject_Control* b = Control("b");
    SetVar("vB", 0);
    struct Case {
        uint8_t action;
        bool after;
    } const cases[] = {
        { 8, true }, { 11, true }, { 14, true }, { 28, true }, { 30, true }, { 33, true },
        { 1, false }, { 7, false }, { 15, false }, { 16, false }, { 27, false }, { 31, false }, { 34, false },
    };
    for (const Case& c : cases) {
        SetByte(b->Record(), kActiveActionOffset, c.action);
        order_.clear();
        b->RunObjectEvent(4);
        const std::vector<std::string> after = { "event 4 b", "action " + std::to_string(c.action) };
        const std::vector<std::string> before = { "action " + std::to_string(c.action), "event 4 b" };
        EXPECT_EQ(order_, c.after ? after : before) << int(c.action);
    }
    for (uint8_t none : { 0, 35, 200 }) {
        SetByte(b->Record(), kActiveActionOffset, none);
        order_.clear();
        b->RunObjectEvent(4);
        EXPECT_EQ(order_, std::vector<std::string> { "event 4 b" }) << "codes above 34 count as none";
    }
    actionSucceeds_ = false;
    SetByte(b->Record(), kActiveActionOffset, 1);
    order_.clear();
    b->RunObjectEvent(4);
    EXPECT_EQ(order_, std::vector<std::string> { "action 1" }) << "a failed action stops the event";
}

TEST_F(ControlObjects, ButtonsAreResetAfterTheirEventAndOtherSubtypesKeepTheirValue)
{
    struct Case {
        int16_t subtype;
        bool reset;
    } const cases[] = { { 2, true }, { 7, true }, { 8, true }, { 28, true }, { 29, true }, { 3, false }, { 4, false },
        { 9, false }, { 12, false } };
    std::vector<ObjectSpec> specs;
    for (const Case& c : cases)
        specs.push_back(Active(c.subtype, "o" + std::to_string(c.subtype), "v" + std::to_string(c.subtype)));
    Load(specs);
    for (const Case& c : cases) {
        const std::string var = "v" + std::to_string(c.subtype);
        SetVar(var.c_str(), 1);
        VFormObject_Control* o = Control(("o" + std::to_string(c.subtype)).c_str());
        ASSERT_NE(o, nullptr) << c.subtype;
        o->RunObjectEvent(4);
        EXPECT_EQ(VarLong(var.c_str()), c.reset ? 0 : 1) << c.subtype;
    }
    // Not while the form is being accepted or cancelled.
    TheControlServices().Leaving = [](VFormContext*) { return true; };
    SetVar("v2", 1);
    Control("o2")->RunObjectEvent(4);
    EXPECT_EQ(VarLong("v2"), 1);
}

TEST_F(ControlObjects, AClickedButtonTakesOneForItsEventAndEndsAtZero)
{
    Load({ Active(2, "b", "vB"), Active(4, "c", "vC") });
    SetVar("vB", 0);
    SetVar("vC", 0);
    int32_t seen = -1;
    TheControlServices().RunEvent = [&](VFormObject_Control& o, int16_t) { seen = o.GetValueAsLong(); };
    Control("b")->Click(TbPoint { 20, 20 }, false);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(VarLong("vB"), 0);
    Control("c")->Click(TbPoint { 20, 20 }, false);
    EXPECT_EQ(VarLong("vC"), 1) << "a check box keeps the tracker's value";
    EXPECT_TRUE(Control("c")->ClickFromProgram());
    EXPECT_EQ(VarLong("vC"), 0) << "clicked from the program it toggles";
}

TEST_F(ControlObjects, TheEntryEditorStyleBitsFollowTheObject)
{
    // The line height of the default font (16 without a port) decides the one-line areas.
    Load({ Active(0, "tall", "vT", TbRect { 0, 0, 100, 200 }), Active(0, "low", "vL", TbRect { 0, 0, 12, 200 }),
        Active(0, "bar", "vV", TbRect { 0, 0, 100, 200 }) });
    VFormObject_Control *tall = Control("tall"), *low = Control("low"), *bar = Control("bar");
    const uint32_t always = 0x400000;
    EXPECT_EQ(tall->EntryEditorStyle(false, true), always | 0x30000 | 0x40000 | 0x8000 | 0x80085);
    EXPECT_EQ(tall->EntryEditorStyle(false, false), always | 0x30400 | 0x40000 | 0x80085);
    EXPECT_EQ(low->EntryEditorStyle(false, true) & 0x80085, 0u);
    EXPECT_EQ(low->EntryEditorStyle(false, true) & 16, 16u) << "lower than 1.5 lines: one line";
    Handle props = bar->EntryProperties(true);
    ASSERT_NE(props, nullptr);
    (*props)[kEntryVerticalBarOffset] = 1;
    EXPECT_EQ(bar->EntryEditorStyle(false, true) & 0x80087, 0x80087u);
    EXPECT_EQ(tall->EntryEditorStyle(true, true) & (0x40000 | 0x40), 0x40u) << "offscreen: 0x40 for 0x40000";
    SetByte(tall->Record(), kActiveControl.tabStop, 1);
    SetByte(tall->Record(), kActiveControl.editorOption, 1);
    SetWord(tall->Record(), kActiveFontOffset, 102);
    const uint32_t s = tall->EntryEditorStyle(false, true);
    EXPECT_EQ(s & (0x1000 | 0x40 | 0x200), 0x1000u | 0x40u | 0x200u);
    (*props)[kEntryHorizontalBarOffset] = 1;
    EXPECT_EQ(bar->EntryEditorStyle(false, true) & (0x80000 | 0x98), 0x98u) << "0x80000 replaced by 0x98";
}

TEST_F(ControlObjects, TheFormKeepsTabReturnAndEnterUnlessTheAreaHoldsSeveralLines)
{
    Load({ Active(0, "entry", "vText") });
    VFormObject_Control* entry = Control("entry");
    SetText("vText", "one");
    uint8_t keys[32];
    auto has = [&](int k) { return (keys[k / 8] >> (k % 8)) & 1; };
    entry->GetFormKeys(keys);
    EXPECT_TRUE(has(9) && has(13) && has(3));
    EXPECT_FALSE(has(32));
    entry->BeginEntry(0);
    ASSERT_NE(entry->ClassicEditor(), nullptr);
    TbTextEditSetSelection(entry->ClassicEditor(), 3, 3);
    TbTextEditTypeBytes(entry->ClassicEditor(), "\rtwo", 4);
    entry->GetFormKeys(keys);
    EXPECT_TRUE(has(9));
    EXPECT_FALSE(has(13) || has(3)) << "a multi-line area takes Return and Enter";
    entry->EndEntry(false);
}

TEST_F(ControlObjects, APasteKeepsTheAreaWithinItsLimitAndFollowsTheEntryFilter)
{
    Load({ Active(0, "entry", "vText") });
    VFormObject_Control* entry = Control("entry");
    SetText("vText", "0123456789");
    entry->BeginEntry(0);
    TbTextEdit* te = entry->ClassicEditor();
    ASSERT_NE(te, nullptr);
    ASSERT_EQ(TbHandleGetSize(te->text), 10) << int(entry->GetValueType());
    // Four of the ten characters are selected: six stay.
    TbTextEditSetSelection(te, 2, 6);
    const std::string big(40000, 'x');
    TbScrapClear();
    ASSERT_EQ(TbScrapPut(int32_t(big.size()), "TEXT"_os, big.data()), noErr);
    EXPECT_TRUE(entry->Paste());
    EXPECT_EQ(TbHandleGetSize(te->text), kEntryTextLimit);
    EXPECT_EQ(std::string(*te->text, 2), "01");
    EXPECT_EQ(std::string(*te->text + kEntryTextLimit - 4, 4), "6789");
    EXPECT_TRUE(entry->Modified());

    // A character-set filter keeps its characters; a masked one refuses the paste.
    entry->SelectAll();
    TbScrapClear();
    TbScrapPut(6, "TEXT"_os, "a1b2c3");
    EXPECT_TRUE(entry->SetFilterText(PString("&9")));
    EXPECT_TRUE(entry->Paste());
    EXPECT_EQ(std::string(*te->text, size_t(TbHandleGetSize(te->text))), "123");
    entry->SetFilterText(PString("(###) ###-####"));
    EXPECT_FALSE(entry->Paste());
    EXPECT_EQ(TbHandleGetSize(te->text), 3);
    entry->EndEntry(false);
}

} // namespace
