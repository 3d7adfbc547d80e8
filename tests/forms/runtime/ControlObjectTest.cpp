// The control object: enabling, radio groups, the order of automatic actions and
// events, the values reset after an event, clicks, the entry editor's style bits and
// keys, and pasting into an entry area.
#include "tests/forms/runtime/ControlFixture.h"

#include "forms/appearance/ControlProcedures.h"
#include "forms/runtime/VFormObject_Control.h"
#include "tests/support/RecordingPort.h"
#include "toolbox/Scrap.h"
#include "forms/runtime/FormProcess.h"
#include "forms/runtime/InterfaceObjects.h"
#include "framework/views/VFrameTextEdit.h"
#include "language/runtime/Arrays.h"
#include "toolbox/Events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace formtest;
using namespace formrec;

namespace {

using ControlObjects = ControlFixture;

// Whether a variable can be entered is kept in its subtype, 0 for enterable and 1 for not, so
// changing the flag moves the object between the two. A button has no such pair: its flag changes
// and its subtype stays 2.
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

// The program's own dialogs hold many pages of settings in one form: a page's radio
// buttons are a group of their own there; a user's form groups them across pages.
TEST_F(ControlObjects, ADialogsRadioButtonsGroupOnlyWithinTheirPage)
{
    // All four variables begin with w or W, so by name they would form one group. That leaves the
    // page as the only thing that can part a1 from b1.
    LoadPages({ { Active(3, "z0", "wZero") }, { Active(3, "a1", "wFore"), Active(3, "a2", "wBack") },
                { Active(3, "b1", "WebContext") } });
    VFormObject_Control *z0 = Control("z0"), *a1 = Control("a1"), *a2 = Control("a2"), *b1 = Control("b1");
    ASSERT_TRUE(z0 && a1 && a2 && b1);
    EXPECT_TRUE(a1->IsInGroupWith(*b1)) << "a form of the user's";
    // The hook is changed after the form was loaded and the same two objects answer differently,
    // so the question is put at each comparison.
    TheControlServices().IsDialog = [](VFormContext*) { return true; };
    EXPECT_TRUE(a1->IsInGroupWith(*a2));
    EXPECT_FALSE(a1->IsInGroupWith(*b1)) << "another page of a dialog";
    EXPECT_TRUE(z0->IsInGroupWith(*b1)) << "page 0 is on every page";
}

// The two rules are set up to disagree. By first letter r1 goes with r2 (vRadA, VRADB) and not
// with r3; by object group it goes with r3, both in 5, and not with r2 in 6. Each switch of a hook
// must therefore turn the answers round.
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
    // Compared with itself, the check box matches in name and subtype, so the refusal can only
    // come from its subtype not being one that groups.
    EXPECT_FALSE(c1->IsInGroupWith(*c1)) << "check boxes are never grouped";
    EXPECT_FALSE(r1->IsInGroupWith(*h1)) << "only the same subtype";
    TheControlServices().GroupRadiosByObjectGroup = [] { return true; };
    EXPECT_FALSE(r1->IsInGroupWith(*r2));
    EXPECT_TRUE(r1->IsInGroupWith(*r3));
    // The object group hook still answers true here, which shows that the dialog rule comes before
    // it.
    TheControlServices().IsDialog = [](VFormContext*) { return true; };
    EXPECT_TRUE(r1->IsInGroupWith(*r2)) << "a dialog's form groups by names";

    // A click released inside takes 1 and clears the group; released outside, the
    // event still runs and the group is left alone.
    RecordingPort port(600, 600);
    // A click is tracked by the control procedures against the current port, so both are in place
    // before the first one.
    port.MakeCurrent();
    appearance::InstallControlProcedures();
    TheControlServices().GroupRadiosByObjectGroup = [] { return false; };
    // The clicked button starts at 0 and the two others at 1, so it shows which of them the click
    // clears.
    SetVar("vRadA", 0);
    SetVar("VRADB", 1);
    SetVar("xRad", 1);
    // The point is far outside the button, as if the mouse had been dragged away before its
    // release.
    r1->Click(TbPoint { 500, 500 }, false);
    EXPECT_EQ(VarLong("vRadA"), 0);
    EXPECT_EQ(VarLong("VRADB"), 1);
    EXPECT_EQ(order_, std::vector<std::string> { "event 4 r1" });
    r1->Click(TbPoint { 20, 20 }, false);
    EXPECT_EQ(VarLong("vRadA"), 1);
    EXPECT_EQ(VarLong("VRADB"), 0);
    // r3 shares object group 5 with r1, so its untouched value also proves that the click went by
    // names.
    EXPECT_EQ(VarLong("xRad"), 1) << "another group";
}

// The fixture's hooks write actions and events into one list, so the order of the strings is the
// order of the calls. The codes marked true run after the event; the others listed run before it.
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
        // The code is written straight into the record of a loaded object, and the next event
        // already goes by it.
        SetByte(b->Record(), kActiveActionOffset, c.action);
        order_.clear();
        b->RunObjectEvent(4);
        const std::vector<std::string> after = { "event 4 b", "action " + std::to_string(c.action) };
        const std::vector<std::string> before = { "action " + std::to_string(c.action), "event 4 b" };
        EXPECT_EQ(order_, c.after ? after : before) << int(c.action);
    }
    // 34 in the table above is the last code that runs an action; 35 is the first that does not.
    for (uint8_t none : { 0, 35, 200 }) {
        SetByte(b->Record(), kActiveActionOffset, none);
        order_.clear();
        b->RunObjectEvent(4);
        EXPECT_EQ(order_, std::vector<std::string> { "event 4 b" }) << "codes above 34 count as none";
    }
    actionSucceeds_ = false;
    // Code 1 is one that runs before the event, so its failure comes early enough to hold the
    // event back.
    SetByte(b->Record(), kActiveActionOffset, 1);
    order_.clear();
    b->RunObjectEvent(4);
    EXPECT_EQ(order_, std::vector<std::string> { "action 1" }) << "a failed action stops the event";
}

// A button's variable is 1 only while its event runs and then goes back to 0. Subtypes such as 3
// and 4 hold a state the user has chosen, which must outlast the event.
TEST_F(ControlObjects, ButtonsAreResetAfterTheirEventAndOtherSubtypesKeepTheirValue)
{
    struct Case {
        int16_t subtype;
        bool reset;
    } const cases[] = { { 2, true }, { 7, true }, { 8, true }, { 28, true }, { 29, true }, { 3, false }, { 4, false },
        { 9, false }, { 12, false } };
    std::vector<ObjectDesc> specs;
    for (const Case& c : cases)
        specs.push_back(Active(c.subtype, "o" + std::to_string(c.subtype), "v" + std::to_string(c.subtype)));
    Load(specs);
    for (const Case& c : cases) {
        const std::string var = "v" + std::to_string(c.subtype);
        // Starting from 1 makes a reset visible; with 0 both outcomes would look alike.
        SetVar(var.c_str(), 1);
        VFormObject_Control* o = Control(("o" + std::to_string(c.subtype)).c_str());
        ASSERT_NE(o, nullptr) << c.subtype;
        o->RunObjectEvent(4);
        EXPECT_EQ(VarLong(var.c_str()), c.reset ? 0 : 1) << c.subtype;
    }
    // Not while the form is being accepted or cancelled.
    TheControlServices().Leaving = [](VFormContext*) { return true; };
    // The loop has left v2 at 0, so it is set again before the case where it must be kept.
    SetVar("v2", 1);
    Control("o2")->RunObjectEvent(4);
    EXPECT_EQ(VarLong("v2"), 1);
}

// After the click the button's variable reads 0 again, so its 1 can only be observed from inside
// the event. The hook therefore reads the value there.
TEST_F(ControlObjects, AClickedButtonTakesOneForItsEventAndEndsAtZero)
{
    Load({ Active(2, "b", "vB"), Active(4, "c", "vC") });
    SetVar("vB", 0);
    SetVar("vC", 0);
    // Starts at a value the button does not take, so that an event that never ran is not mistaken
    // for one that saw 0 or 1.
    int32_t seen = -1;
    RecordingPort port(200, 100);
    port.MakeCurrent();
    appearance::InstallControlProcedures();
    TheControlServices().RunEvent = [&](VFormObject_Control& o, int16_t) { seen = o.GetValueAsLong(); };
    Control("b")->Click(TbPoint { 20, 20 }, false);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(VarLong("vB"), 0);
    Control("c")->Click(TbPoint { 20, 20 }, false);
    EXPECT_EQ(VarLong("vC"), 1) << "a check box keeps the tracker's value";
    // No point and no tracking are involved here, so the object itself works out the new value,
    // from 1 to 0.
    EXPECT_TRUE(Control("c")->ClickFromProgram());
    EXPECT_EQ(VarLong("vC"), 0) << "clicked from the program it toggles";
}

// EntryEditorStyle builds the bits from the height, the entry properties and the record. With a
// line height of 16 an area counts as one line below 1.5 x 16 = 24: 12 is under that and loses the
// bits of 0x80085, 100 is above it and has them.
TEST_F(ControlObjects, TheEntryEditorStyleBitsFollowTheObject)
{
    // The line height of the default font (16 without a port) decides the one-line areas.
    Load({ Active(0, "tall", "vT", TbRect { 0, 0, 100, 200 }), Active(0, "low", "vL", TbRect { 0, 0, 12, 200 }),
        Active(0, "bar", "vV", TbRect { 0, 0, 100, 200 }) });
    VFormObject_Control *tall = Control("tall"), *low = Control("low"), *bar = Control("bar");
    const uint32_t always = 0x400000;
    // Between these two calls only the second argument differs: 0x8000 is set for true, and 0x400
    // takes its place for false.
    EXPECT_EQ(tall->EntryEditorStyle(false, true), always | 0x30000 | 0x40000 | 0x8000 | 0x80085);
    EXPECT_EQ(tall->EntryEditorStyle(false, false), always | 0x30400 | 0x40000 | 0x80085);
    EXPECT_EQ(low->EntryEditorStyle(false, true) & 0x80085, 0u);
    EXPECT_EQ(low->EntryEditorStyle(false, true) & 16, 16u) << "lower than 1.5 lines: one line";
    // Passing true makes the properties block when the object has none yet. The handle is kept
    // because a second flag is set in it further down.
    Handle props = bar->EntryProperties(true);
    ASSERT_NE(props, nullptr);
    (*props)[kEntryVerticalBarOffset] = 1;
    EXPECT_EQ(bar->EntryEditorStyle(false, true) & 0x80087, 0x80087u);
    // Only the two bits that trade places are masked, so the expected value says both that 0x40 is
    // set and that 0x40000 is not.
    EXPECT_EQ(tall->EntryEditorStyle(true, true) & (0x40000 | 0x40), 0x40u) << "offscreen: 0x40 for 0x40000";
    // Three separate fields of the record are changed before one call; the mask below picks out
    // the bit that each of them adds.
    SetByte(tall->Record(), kActiveControl.tabStop, 1);
    SetByte(tall->Record(), kActiveControl.editorOption, 1);
    SetWord(tall->Record(), kActiveFontOffset, 102);
    const uint32_t s = tall->EntryEditorStyle(false, true);
    EXPECT_EQ(s & (0x1000 | 0x40 | 0x200), 0x1000u | 0x40u | 0x200u);
    (*props)[kEntryHorizontalBarOffset] = 1;
    EXPECT_EQ(bar->EntryEditorStyle(false, true) & (0x80000 | 0x98), 0x98u) << "0x80000 replaced by 0x98";
}

// A damaged record's entry properties: a slot that holds no live handle, the record
// itself, or a block shorter than its 519 bytes is read as none (a filter read past a
// short block's end would overrun it), and the block made on first use takes its place.
TEST_F(ControlObjects, EntryPropertiesThatAreNotAWholeBlockReadAsNone)
{
    Load({ Active(0, "entry", "vText") });
    VFormObject_Control* entry = Control("entry");
    // This is a live handle, so a test of validity alone would accept it; only its size of 12
    // gives it away.
    Handle shortBlock = TbHandleNewZeroed(12);
    (*shortBlock)[kEntryVerticalBarOffset] = 1;
    // The three slots are a value that is no handle, the record's own handle, and the short block,
    // each in the 32-bit form in which the record stores handles.
    for (uint32_t slot : { 0x40u, TbHandleTo32(entry->Record()), TbHandleTo32(shortBlock) }) {
        SetLong(entry->Record(), kActiveControl.entryProperties, slot);
        EXPECT_EQ(entry->EntryPropertiesIfAny(), nullptr) << slot;
        // Filled beforehand with a one-character string. A length of 0 afterwards proves that
        // GetFilterText wrote an empty filter and did not just leave the buffer alone.
        uint8_t filter[256] = { 1, 'x' };
        entry->GetFilterText(filter);
        EXPECT_EQ(filter[0], 0) << slot;
        EXPECT_FALSE(entry->HasVerticalBar()) << slot;
    }
    // The slot still holds the short block from the last round, so storing a filter has to make a
    // full block and put it there instead.
    ASSERT_TRUE(entry->SetFilterText(PString("&9")));
    Handle made = entry->EntryPropertiesIfAny();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(TbHandleGetSize(made), kEntryPropertiesSize);
    uint8_t filter[256];
    entry->GetFilterText(filter);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(filter + 1), filter[0]), "&9");
    // The record only pointed at this block. Disposing of it when the slot is replaced would free
    // memory that belongs to someone else, here the test, which releases it itself.
    ASSERT_TRUE(TbHandleIsValid(shortBlock)) << "the short block was not the object's to free";
    EXPECT_EQ(TbHandleGetSize(shortBlock), 12);
    TbHandleDispose(shortBlock);
}

// The keys are a set of 256 bits in 32 bytes, character k in byte k / 8 at bit k % 8. Return, 13,
// is bit 5 of byte 1; Enter, 3, is bit 3 of byte 0.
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
    // The caret goes to the end so that the typed Return adds a second line to "one". The keys
    // asked for before and after it differ only because of that line.
    TbTextEditSetSelection(entry->ClassicEditor(), 3, 3);
    TbTextEditTypeBytes(entry->ClassicEditor(), "\rtwo", 4);
    entry->GetFormKeys(keys);
    EXPECT_TRUE(has(9));
    EXPECT_FALSE(has(13) || has(3)) << "a multi-line area takes Return and Enter";
    entry->EndEntry(false);
}

// A paste replaces the selection and is cut so that the whole text fits the limit. Of "0123456789"
// the characters 2 to 5 are selected, so "01" and "6789" stay and the 40000 pasted characters are
// cut to the limit less 6.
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
    // The tail must survive: cutting the joined text at its end, and not the pasted part, would
    // lose these four characters.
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
    // A refused paste must leave the area as it was, so the three digits are still counted below.
    EXPECT_FALSE(entry->Paste());
    EXPECT_EQ(TbHandleGetSize(te->text), 3);
    entry->EndEntry(false);
}

} // namespace

namespace {

// A key press that carries only its character; the other fields of the event stay zero.
TbEventRecord Key(uint8_t c)
{
    TbEventRecord e {};
    e.what = kEventKeyDown;
    e.message = c;
    return e;
}

// Four keys go to the buttons and only two give an event. Space clicks a plain button and Return
// the default one, while 'x' on a button and Return on a check box do nothing. In an entry area
// event 17 comes before the editor takes the key and event 28 after it.
TEST_F(ControlObjects, KeysClickButtonsAndTypeIntoEntryAreasBetweenTheKeystrokeEvents)
{
    Load({ Active(2, "b", "vB"), Active(28, "ok", "vOK"), Active(4, "c", "vC"), Active(0, "entry", "vText") });
    SetVar("vB", 0);
    SetVar("vOK", 0);
    SetVar("vC", 0);
    Control("b")->KeyPress(Key(32));
    Control("b")->KeyPress(Key('x'));
    Control("ok")->KeyPress(Key(13));
    Control("c")->KeyPress(Key(13));
    EXPECT_EQ(order_, (std::vector<std::string> { "event 4 b", "event 4 ok" })) << "space and Return click";
    // Space is the key for a check box: vC goes from 0 to 1, where Return had left it.
    Control("c")->KeyPress(Key(32));
    EXPECT_EQ(VarLong("vC"), 1);

    SetText("vText", "ab");
    VFormObject_Control* entry = Control("entry");
    entry->BeginEntry(0);
    TbTextEditSetSelection(entry->ClassicEditor(), 2, 2);
    order_.clear();
    entry->KeyPress(Key('c'));
    EXPECT_EQ(order_, (std::vector<std::string> { "event 17 entry", "event 28 entry" }));
    EXPECT_EQ(std::string(*entry->ClassicEditor()->text, 3), "abc");
    EXPECT_EQ(interptest::TextOf(Var(kScopeProcess, "vText")), "abc") << "the value follows the editor";
    // A keystroke method that clears the key drops it; the area still counts as changed.
    TheControlServices().RunEvent = [](VFormObject_Control&, int16_t event) {
        // The event runs before the editor is given the key, so it can still take it away by
        // setting the current key to 0.
        if (event == 17)
            CurrentFormProcess().currentKey = 0;
    };
    // The flag is still set from typing 'c'; cleared here, it can only come back through the
    // dropped key.
    entry->SetModified(false);
    entry->KeyPress(Key('d'));
    EXPECT_EQ(TbHandleGetSize(entry->ClassicEditor()->text), 3);
    EXPECT_TRUE(entry->Modified());
    // Moving the caret changes nothing.
    TheControlServices().RunEvent = [](VFormObject_Control&, int16_t) {};
    entry->SetModified(false);
    // This key moves the caret back by one, from 3 behind "abc" to 2. It goes the same way as
    // typed characters, yet must not mark the area as changed.
    entry->KeyPress(Key(28));
    EXPECT_FALSE(entry->Modified());
    EXPECT_EQ(entry->ClassicEditor()->selStart, 2);
    entry->EndEntry(false);
}

// EndEntry is called twice on purpose. The second call finds no entry in progress and must not
// repeat event 14. The default button and the pop-up menu are both tried.
TEST_F(ControlObjects, EndingTheEntryOfADefaultButtonRunsItsLosingFocusEventOnce)
{
    Load({ Active(28, "ok", "vOK"), Active(26, "menu", "vMenu") });
    for (const char* name : { "ok", "menu" }) {
        order_.clear();
        VFormObject_Control* o = Control(name);
        o->BeginEntry(0);
        o->EndEntry(true);
        o->EndEntry(true);
        EXPECT_EQ(order_, (std::vector<std::string> { std::string("event 15 ") + name, std::string("event 14 ") + name }))
            << name;
    }
}

TEST_F(ControlObjects, TheEditMenuTheWheelAndTheTextSettings)
{
    Load({ Active(0, "entry", "vText"), Active(26, "menu", "aMenu"), Active(2, "b", "vB") });
    VFormObject_Control* entry = Control("entry");
    SetText("vText", "hello");
    entry->BeginEntry(0);
    // The scrap is shared by all tests, so it is emptied before the answer that depends on it.
    TbScrapClear();
    EXPECT_EQ(entry->DescribeEntry(), 2 | 4 | 16 | 32) << "all selected, nothing to paste";
    TbScrapPut(1, "TEXT"_os, "x");
    entry->SetSelection(1, 1);
    // Collapsing the selection takes away 2 and 4, and a character on the scrap adds 8; 16 and 32
    // stay as they were.
    EXPECT_EQ(entry->DescribeEntry(), 8 | 16 | 32);
    entry->EndEntry(false);

    // An array of three shown as a pop-up menu: the wheel steps, never past an end.
    LanguageValueRecord array {};
    ASSERT_TRUE(DeclareArray(array, kLvLong, 3, true, 0, true));
    // The array starts on its last element, so one step either way shows both the limit and a
    // normal move.
    array.Set<int16_t>(kLvArrayCurrent, 3);
    ASSERT_TRUE(SetVariable(kScopeProcess, array, PString("aMenu"), 0));
    // The variable goes on working after this, as the reads below show, so the test's own record
    // can be emptied at once.
    ClearValue(array);
    VFormObject_Control* menu = Control("menu");
    order_.clear();
    menu->MouseWheel(-1);
    EXPECT_EQ(Var(kScopeProcess, "aMenu").ArrayCurrent(), 3) << "no item past the last";
    // A step that changes nothing must not run an event either; otherwise a method would be told
    // of a choice that was not made.
    EXPECT_TRUE(order_.empty());
    menu->MouseWheel(1);
    EXPECT_EQ(Var(kScopeProcess, "aMenu").ArrayCurrent(), 2);
    EXPECT_EQ(order_, std::vector<std::string> { "event 4 menu" });

    // Alignment is kept by entry areas and pop-up menus, not by buttons.
    entry->SetAlignment(9);
    EXPECT_EQ(entry->GetAlignment(), 9);
    Control("b")->SetAlignment(9);
    EXPECT_EQ(Control("b")->GetAlignment(), 0);
    EXPECT_EQ(Control("b")->ScrollInsetX(), 10);
    EXPECT_EQ(entry->VerticalBarWidth(), 0);
}

// The same entry area can have its editor made for drawing offscreen. The first argument chooses
// that, and the editor then carries the offscreen visible style in place of the ordinary one.
TEST_F(ControlObjects, AnOffscreenEntryEditorIsMadeWithTheObjectsStyleAndRectangle)
{
    Load({ Active(0, "entry", "vText", TbRect { 10, 20, 110, 220 }) });
    VFormObject_Control* entry = Control("entry");
    VFrameTextEdit* editor = entry->CreateEntryEditor(true, nullptr);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetWidth(), entry->GetBounds().right - entry->GetBounds().left);
    EXPECT_TRUE(editor->HasStyle(kEditorOffscreenVisible));
    EXPECT_FALSE(editor->HasStyle(kEditorVisible));
    // From here the object holds the editor and FreeNativeEditor releases it, so the local pointer
    // is not used after that call.
    entry->SetNativeEditor(editor);
    EXPECT_TRUE(entry->WantsPainter()) << "an object with an editor draws through the painter";
    // Making the object non-enterable also has to reach an editor that already exists, not only
    // the subtype.
    entry->SetEntryFlag(false);
    EXPECT_TRUE(editor->HasStyle(kEditorReadOnly));
    entry->FreeNativeEditor();
    EXPECT_FALSE(entry->WantsPainter());
}

} // namespace

namespace {

// GetBounds widens the object's rectangle by a margin that depends on look and subtype together.
// For look 1, subtype 28 grows by 4, so 50 becomes 46 on the left and 70 becomes 74 at the bottom;
// subtype 2 does not grow. With looks 2 and 3 both grow by 1.
TEST_F(ControlObjects, TheBoundsGrowByTheMarginOfTheObjectsLook)
{
    struct Case {
        int16_t look, subtype, grow;
    } const cases[] = {
        { 1, 0, 3 }, { 4, 0, 3 }, { 5, 3, 2 }, { 1, 4, 2 }, { 4, 5, 1 }, { 5, 25, 1 }, { 1, 28, 4 }, { 1, 2, 0 },
        { 2, 3, 2 }, { 3, 4, 2 }, { 2, 2, 1 }, { 3, 28, 1 },
        { 6, 0, 0 }, { 7, 28, 0 },
    };
    std::vector<ObjectDesc> specs;
    for (size_t i = 0; i < std::size(cases); ++i)
        specs.push_back(Active(cases[i].subtype, "o" + std::to_string(i), "v", TbRect { 50, 50, 70, 150 }));
    Load(specs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        VFormObject_Control* o = Control(("o" + std::to_string(i)).c_str());
        ASSERT_NE(o, nullptr) << i;
        // The look is written after loading; GetBounds reads it from the record when it is called.
        SetWord(o->Record(), kActiveLookOffset, cases[i].look);
        const TbRect b = o->GetBounds();
        EXPECT_EQ(50 - b.left, cases[i].grow) << "look " << cases[i].look << " subtype " << cases[i].subtype;
        EXPECT_EQ(b.bottom - 70, cases[i].grow) << "look " << cases[i].look << " subtype " << cases[i].subtype;
    }
}

// Validate goes by the modified flag and does not compare texts. That is why the flag is set and
// cleared by hand around it here.
TEST_F(ControlObjects, ValidatingAChangedAreaStoresItsTextAndRunsTheDataChangeEvent)
{
    Load({ Active(0, "entry", "vText") });
    VFormObject_Control* entry = Control("entry");
    SetText("vText", "old");
    EXPECT_TRUE(entry->Validate(1)) << "nothing to check without an editor";
    entry->BeginEntry(0);
    // Typing straight into the editor passes by the object's KeyPress, so the text is already
    // "new" while the object still counts as unchanged.
    TbTextEditTypeBytes(entry->ClassicEditor(), "new", 3);
    order_.clear();
    EXPECT_TRUE(entry->Validate(1));
    EXPECT_TRUE(order_.empty()) << "unchanged: nothing stored or run";
    EXPECT_EQ(interptest::TextOf(Var(kScopeProcess, "vText")), "old");
    entry->SetModified(true);
    EXPECT_TRUE(entry->Validate(1));
    EXPECT_EQ(interptest::TextOf(Var(kScopeProcess, "vText")), "new");
    EXPECT_FALSE(entry->Modified());
    entry->EndEntry(false);
}

// The value -1 means mixed only if the caller allows it. Then the look is sent value 2 with the
// mixed bit; otherwise the bit stays off. In both cases -1 is returned unchanged.
TEST(BooleanDrawing, TheStandardControlDrawsTheMixedValueWhenAllowed)
{
    std::vector<IObjDrawRequest> drawn;
    // This test has no fixture, so it keeps the shared handler itself and restores it at the end;
    // the recorder refers to a local vector.
    const InterfaceObjectHandler saved = TheInterfaceObjectHandler();
    TheInterfaceObjectHandler() = [&](IObjDrawRequest& o, VLookHandler*) {
        drawn.push_back(o);
        return true;
    };
    bool handled = false;
    const uint8_t title[] = { 5, 'Y', 'e', 's', ';', 'N' };
    EXPECT_EQ(DrawStandardControl(1, 0, TbRect { 0, 0, 20, 80 }, -1, title, nullptr, true, &handled), -1);
    EXPECT_TRUE(handled);
    EXPECT_EQ(DrawStandardControl(1, 0, TbRect { 0, 0, 20, 80 }, -1, title, nullptr, false, &handled), -1);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].kind, kIObjCheckBox);
    EXPECT_EQ(drawn[0].value, 2);
    EXPECT_TRUE(drawn[0].stateBits & kIObjStateMixed);
    EXPECT_FALSE(drawn[1].stateBits & kIObjStateMixed) << "without the mixed flag -1 is not mixed";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(drawn[0].title + 1), drawn[0].title[0]), "Yes;N");
    TheInterfaceObjectHandler() = saved;
}

} // namespace

namespace {

// Refresh answers whether the object was drawn again. It remembers the value last shown, so the
// sequence of calls matters: the first after a change is true, the next one false, and the
// argument forces a redraw all the same.
TEST_F(ControlObjects, RefreshRedrawsOnlyAChangedValueAndNeverAHiddenList)
{
    Load({ Active(1, "shown", "vShown"), Active(5, "list", "vList") });
    VFormObject_Control *shown = Control("shown"), *list = Control("list");
    EXPECT_FALSE(shown->Refresh(true)) << "a missing variable: nothing";
    SetVar("vShown", 1);
    EXPECT_TRUE(shown->Refresh(false));
    EXPECT_FALSE(shown->Refresh(false)) << "unchanged since it was shown";
    EXPECT_TRUE(shown->Refresh(true)) << "unless forced";
    SetVar("vShown", 2);
    EXPECT_TRUE(shown->Refresh(false));
    // The variable is given a value so that a missing one cannot be the reason for the refusal
    // below.
    SetVar("vList", 1);
    list->SetTextP(PString("!"));
    EXPECT_FALSE(list->Refresh(true)) << "a pop-up list whose format is ! is never refreshed";
}

} // namespace

namespace {

// AdjustCursor answers with the number of a cursor, 0 where the object asks for none of its own.
// For a splitter the shape decides: 100 high and 6 wide gives 500, 6 high and 200 wide gives 352.
TEST_F(ControlObjects, TheCursorIsTheTextCursorOverEntryAreasAndTheResizeCursorOverSplitters)
{
    Load({ Active(0, "entry", "vText"), Active(0, "picture", "vMissing"), Active(29, "split", "vSplit",
                                                                             TbRect { 0, 200, 100, 206 }),
        Active(2, "bar", "vBar", TbRect { 120, 0, 126, 200 }), Active(2, "button", "vButton") });
    SetText("vText", "abc");
    SetVar("vSplit", 0);
    SetVar("vBar", 0);
    SetVar("vButton", 0);
    // The automatic action alone turns this subtype 2 button into a splitter; the one called
    // "button" is the same without it.
    SetByte(Control("bar")->Record(), kActiveActionOffset, 16);
    EXPECT_EQ(Control("entry")->AdjustCursor(TbPoint { 20, 20 }), 1);
    EXPECT_EQ(Control("picture")->AdjustCursor(TbPoint { 20, 20 }), 0) << "no variable, no text cursor";
    EXPECT_EQ(Control("split")->AdjustCursor(TbPoint { 50, 202 }), 500) << "a tall splitter moves sideways";
    EXPECT_EQ(Control("bar")->AdjustCursor(TbPoint { 122, 50 }), 352) << "a button with action 16 is a splitter";
    EXPECT_EQ(Control("button")->AdjustCursor(TbPoint { 20, 20 }), 0);
    EXPECT_FALSE(Control("button")->ActsAsSplitter());
}

} // namespace

namespace {

// Like Key, it fills in only the character of the press.
TbEventRecord TypedKey(uint8_t c)
{
    TbEventRecord e {};
    e.what = kEventKeyDown;
    e.message = c;
    return e;
}

// Follows one native editor through its life: made by the first Refresh, updated from the
// variable, used by the entry, kept after it, hidden, freed and made anew. The editor and the
// variable must agree at each stage, whichever of the two changed first.
TEST_F(ControlObjects, AShownEntryAreaKeepsAnEditorInStepWithItsValue)
{
    Load({ Active(0, "entry", "vText"), Active(1, "shown", "vShown", TbRect { 40, 10, 60, 110 }),
        Active(0, "flag", "vFlag", TbRect { 70, 10, 90, 110 }), Active(0, "none", "vMissing", TbRect { 100, 10, 120, 110 }) });
    SetText("vText", "one");
    SetText("vShown", "shown");
    LanguageValueRecord flag = MakeBoolean(true);
    ASSERT_TRUE(SetVariable(kScopeProcess, flag, PString("vFlag"), 0));
    VFormObject_Control* entry = Control("entry");
    VFormObject_Control* shown = Control("shown");
    // Refresh makes the editors, and only for objects whose variable exists and holds something to
    // edit as text.
    for (const char* name : { "entry", "shown", "flag", "none" })
        Control(name)->Refresh(false);
    ASSERT_NE(entry->KeptEditor(), nullptr);
    EXPECT_EQ(entry->EditorText(), "one");
    EXPECT_FALSE(entry->KeptEditor()->HasStyle(kEditorReadOnly));
    EXPECT_TRUE(entry->KeptEditor()->HasStyle(kEditorVisible));
    ASSERT_NE(shown->KeptEditor(), nullptr);
    EXPECT_TRUE(shown->KeptEditor()->HasStyle(kEditorReadOnly)) << "a non-enterable variable shows its text read-only";
    EXPECT_EQ(Control("flag")->KeptEditor(), nullptr) << "a boolean is no text to edit";
    EXPECT_EQ(Control("none")->KeptEditor(), nullptr) << "no variable, no editor";

    // A value changed elsewhere reaches the editor at the next refresh.
    SetText("vText", "two");
    EXPECT_TRUE(entry->Refresh(false));
    EXPECT_EQ(entry->EditorText(), "two");
    EXPECT_FALSE(entry->Refresh(false)) << "unchanged: nothing to do";

    // Entry takes the kept editor: all of it selected, typing replaces it, the value follows.
    entry->BeginEntry(0);
    // No classic editor is made when a kept one is there. Code that reaches for ClassicEditor
    // during an entry must be ready for null.
    EXPECT_EQ(entry->ClassicEditor(), nullptr);
    order_.clear();
    entry->KeyPress(TypedKey('x'));
    entry->KeyPress(TypedKey('y'));
    // The first key replaces the selected "two" and the second is added to it; a lost selection
    // would give "twoxy".
    EXPECT_EQ(entry->EditorText(), "xy");
    EXPECT_EQ(interptest::TextOf(Var(kScopeProcess, "vText")), "xy");
    EXPECT_EQ(order_, (std::vector<std::string> { "event 17 entry", "event 28 entry", "event 17 entry", "event 28 entry" }));
    EXPECT_TRUE(entry->Modified());
    // Typing has already stored "xy" in the variable. If it were not noted as shown, each refresh
    // would load the text again in the middle of the entry.
    EXPECT_FALSE(entry->Refresh(false)) << "its own typing is no change to show again";
    uint8_t can = entry->DescribeEntry();
    // The mask leaves out 8, which depends on the scrap, because this test does not set the scrap.
    EXPECT_EQ(can & (1 | 2 | 4 | 16 | 32), 1 | 16 | 32) << "undo after typing; nothing selected to cut or copy";
    entry->SelectAll();
    EXPECT_EQ(entry->DescribeEntry() & (2 | 4), 2 | 4);
    // A method's change during entry is shown.
    SetText("vText", "set");
    // Unlike typing, an assignment from a method differs from what was last shown, so it replaces
    // the text even while the entry goes on.
    EXPECT_TRUE(entry->Refresh(false));
    EXPECT_EQ(entry->EditorText(), "set");
    EXPECT_TRUE(entry->Validate(1));
    EXPECT_FALSE(entry->Modified());
    entry->EndEntry(false);
    EXPECT_EQ(entry->KeptEditor(), entry->NativeEditor()) << "the editor stays after the entry";
    EXPECT_EQ(entry->EditorText(), "set");

    // Hidden and shown again: the editor follows, and one is made when there is none.
    entry->SetHidden(true, false, 0);
    EXPECT_FALSE(entry->KeptEditor()->HasStyle(kEditorVisible));
    entry->SetHidden(false, false, 0);
    EXPECT_TRUE(entry->KeptEditor()->HasStyle(kEditorVisible));
    entry->Hide(0);
    EXPECT_EQ(entry->KeptEditor(), nullptr);
    EXPECT_FALSE(entry->WantsPainter());
    // The object has no editor at this point, so showing it again has to make one and fill it from
    // the variable.
    entry->SetHidden(true, false, 0);
    entry->SetHidden(false, false, 0);
    ASSERT_NE(entry->KeptEditor(), nullptr) << "shown again, it gets an editor";
    EXPECT_TRUE(entry->KeptEditor()->HasStyle(kEditorVisible));
    EXPECT_EQ(entry->EditorText(), "set");
    entry->Hide(0);
    entry->Show(0);
    EXPECT_NE(entry->KeptEditor(), nullptr);
}

// Twelve lines cannot fit in an area 40 high, so there is something to scroll. Moving the object
// by 50 down and 10 to the right has to move the editor as well.
TEST_F(ControlObjects, TheKeptEditorMovesWithTheObjectAndTheWheelScrollsItsLines)
{
    Load({ Active(0, "entry", "vText", TbRect { 10, 20, 50, 220 }) });
    VFormObject_Control* entry = Control("entry");
    SetText("vText", "1\r2\r3\r4\r5\r6\r7\r8\r9\r10\r11\r12");
    entry->Refresh(false);
    // The pointer is fetched once and used again after the move, so the test also shows that the
    // same editor is moved and not replaced.
    VFrameTextEdit* editor = entry->KeptEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetX(), entry->GetRectInWindow().left);
    EXPECT_EQ(editor->GetY(), entry->GetRectInWindow().top);
    entry->SetBounds(TbRect { 60, 30, 100, 230 }, false);
    EXPECT_EQ(editor->GetX(), entry->GetRectInWindow().left);
    EXPECT_EQ(editor->GetY(), entry->GetRectInWindow().top);
    EXPECT_EQ(entry->GetRectInWindow().top, 60) << entry->GetRectInWindow().top;

    host::TextEngine& engine = editor->GetNative()->engine;
    // A negative step scrolls on through the text and a positive one back: two on, one back leaves
    // the offset between 0 and the first result, and ten back stops at 0.
    entry->MouseWheel(-2);
    const int32_t down = engine.Scroll();
    EXPECT_GT(down, 0) << "towards the user the text moves up";
    entry->MouseWheel(1);
    EXPECT_GT(engine.Scroll(), 0);
    EXPECT_LT(engine.Scroll(), down);
    entry->MouseWheel(10);
    EXPECT_EQ(engine.Scroll(), 0) << "never above the first line";
}

} // namespace

namespace {

// Points are given as row, then column. The area covers columns 20 to 219, so 218 lies far to the
// right of the text and 21 just before its first letter.
TEST_F(ControlObjects, AClickInAKeptEditorPlacesItsCaretAndOneOutsideItIsNotTaken)
{
    Load({ Active(0, "entry", "vText", TbRect { 10, 20, 30, 220 }) });
    VFormObject_Control* entry = Control("entry");
    SetText("vText", "hello world");
    entry->Refresh(false);
    VFrameTextEdit* editor = entry->KeptEditor();
    ASSERT_NE(editor, nullptr);
    // Both start at -1, so the numbers checked must have come from GetSelection.
    int32_t start = -1, end = -1;
    entry->Click(TbPoint { 20, 218 }, false);
    editor->GetSelection(&start, &end);
    EXPECT_EQ(start, 11) << "right of the text: the caret at its end";
    EXPECT_EQ(end, 11);
    entry->Click(TbPoint { 20, 21 }, false);
    editor->GetSelection(&start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    // The second argument marks a double click. Column 23 lies within "hello", whose five letters
    // are the expected selection.
    entry->Click(TbPoint { 20, 23 }, true);
    editor->GetSelection(&start, &end);
    EXPECT_EQ(end - start, 5) << "a double click takes the word";
    // Row 40 is past the bottom edge at 30. False tells the caller that the editor did not take
    // the click.
    EXPECT_FALSE(entry->ClickInEditor(TbPoint { 40, 100 }, false)) << "below the area";
}

} // namespace
