// Keys in record entry: Tab and Shift-Tab around the entry objects, Return for the
// default button or the text, the accept and cancel shortcuts of the user environment,
// the keys a plug-in area turns into Tab, and a method's focus request applied after
// the key's event.
#include "tests/forms/entry/EntryFixture.h"

#include "forms/runtime/VFormObjectRef.h"
#include "app/DatabaseSettings.h"
#include "support/resources/ElementLists.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace entrytest;

constexpr uint8_t kTab = 9, kReturn = 13, kEnter = 3, kEscape = 27;

// A field whose text holds several lines: Return is one of its keys, not a focus key.
class MultiLineField : public EntryField {
public:
    using EntryField::EntryField;
    // The 32 bytes are a set of 256 bits, one per character. Return is 13, so its bit is number 5
    // of byte 1, and the mask 0xDF clears it alone. The base class fills the set, so it has to run
    // first.
    void GetFormKeys(uint8_t keys[32]) const override
    {
        VFormObject::GetFormKeys(keys);
        if (multiLine)
            keys[kReturn / 8] &= uint8_t(~(1u << (kReturn % 8)));
    }
};

// A field that names another object to focus when it loses the focus.
class RequestingField : public MultiLineField {
public:
    using MultiLineField::MultiLineField;
    // The request reaches the context before the entry ends, so it is already pending when the
    // focus change goes on. The handle is cleared so that a later end of entry does not ask again,
    // and Release gives up the reference created here. The field must belong to a saisierec.
    bool EndEntry(bool notify) override
    {
        if (requestFocusOf) {
            auto* reference = new VFormObjectRef(requestFocusOf);
            dynamic_cast<saisierec*>(EntryContext())->SetObjectToFocus(reference);
            reference->Release();
            requestFocusOf = nullptr;
        }
        return MultiLineField::EndEntry(notify);
    }
    Handle requestFocusOf = nullptr;
};

// Form 1 has three fields with methods and a default button after the first, form 2 a plug-in area
// between two fields, and form 3 just two fields. The tests rely on this object order for where
// Tab leads.
class EntryKeysTest : public EntryFixture {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        // This has to follow the base SetUp, which registers EntryField for the same kind. Field()
        // casts without a check and depends on this class being the one created.
        RegisterFormObjectClass(formrec::kKindField, -1,
                                [](VFormContext* c, Handle r, int32_t p) -> VFormObject* { return new RequestingField(c, r, p); });
        // Each method logs its own letter, and the form method logs F. The fields and the form all
        // ask for events 14 and 15, so one focus event on a reads "aF" in the log.
        for (auto [id, tag] : { std::pair { 51, "a" }, { 52, "b" }, { 53, "c" } })
            AddLogMethod(int16_t(id), tag);
        AddLogMethod(60, "F");
        const uint64_t focus = Events({ 14, 15 });
        AddForm(1, [focus] {
            return MakeForm({ {},
                              { { .kind = 1, .name = "a", .method = 51, .events = focus },
                                { .kind = 9, .name = "ok", .subtype = formrec::kSubtypeDefaultButton },
                                { .kind = 1, .name = "b", .method = 52, .events = focus },
                                { .kind = 1, .name = "c", .method = 53, .events = focus } } },
                            focus);
        });
        AddForm(2, [] {
            return MakeForm({ {},
                              { { .kind = 1, .name = "x" }, { .kind = 9, .name = "plug", .subtype = 10 },
                                { .kind = 1, .name = "y" } } },
                            0);
        });
        AddForm(3, [] { return MakeForm({ {}, { { .kind = 1, .name = "x" }, { .kind = 1, .name = "y" } } }, 0); });
    }
    void TearDown() override
    {
        // The forced modal window may belong to a context that the base TearDown destroys, so it
        // is cleared first. The preferences block goes too, or its shortcuts would reach the next
        // test.
        SetForcedModalWindow(nullptr);
        DisposePreferencesBlock();
        EntryFixture::TearDown();
    }

    // Show only builds the context; the load event then gives the first entry object the focus.
    // The log is cleared between the two, so it starts with what the load does. Earlier contexts
    // stay open until TearDown, so a test may hold several.
    saisierec& Loaded(int16_t id)
    {
        saisierec& context = Show(id, id == 1 ? 60 : 0);
        ClearLog();
        Dispatch(context, KindEvent(kEntryLoad));
        return context;
    }
    static void Key(saisierec& context, uint8_t c, uint16_t modifiers = 0) { Dispatch(context, KeyEvent(c, modifiers)); }
    static RequestingField* Field(saisierec& context, const char* name)
    {
        return static_cast<RequestingField*>(Named(context, name));
    }
};

TEST_F(EntryKeysTest, TabMovesTheFocusAroundTheEntryObjectsAndWraps)
{
    saisierec& context = Loaded(1);
    EXPECT_EQ(Focus(context), "a") << "the first entry object has the focus when the form is shown";
    // The load has already logged events for the first focus, and the comparison below is to hold
    // the five moves alone.
    ClearLog();
    const std::pair<uint16_t, const char*> moves[] = {
        { 0, "b" }, { 0, "c" }, { 0, "a" }, { kModifierShift, "c" }, { kModifierShift, "b" },
    };
    for (auto [modifiers, expected] : moves) {
        Key(context, kTab, modifiers);
        EXPECT_EQ(Focus(context), expected);
    }
    // Letters come in pairs, the object's method first and the form's after it. The first Tab
    // gives "aF" as a is left and "bF" as b is entered, so five moves make twenty letters.
    EXPECT_EQ(Log(), "aFbF" "bFcF" "cFaF" "aFcF" "cFbF") << "each move: 14 for the one left, 15 for the one entered";
    EXPECT_EQ(context.leaveRequested_, 0);
}

TEST_F(EntryKeysTest, ReturnPressesTheDefaultButtonUnlessTheTextHoldsLines)
{
    saisierec& context = Loaded(1);
    SetForcedModalWindow(context.EntryWindow());
    Calls().clear();
    Key(context, kReturn);
    EXPECT_EQ(Calls(), (std::vector<std::string> { "Click:ok" }));
    EXPECT_EQ(Focus(context), "a") << "the button takes no entry: the focus stays";

    // GetFormKeys now leaves Return out of the set, so the key reaches KeyPress and the default
    // button is not clicked.
    Field(context, "a")->multiLine = true;
    Calls().clear();
    Key(context, kReturn);
    EXPECT_EQ(Calls(), (std::vector<std::string> { "KeyPress:a:13" })) << "Return goes into the text";
    EXPECT_EQ(Focus(context), "a");

    // Without a default button, Return of a one-line field moves the focus.
    saisierec& plain = Loaded(2);
    // The setting still names the first form's window and has to move to this one.
    SetForcedModalWindow(plain.EntryWindow());
    Key(plain, kReturn);
    EXPECT_EQ(Focus(plain), "plug");
    // Cleared before the focus is set, so the list includes the Begin of y. The plug-in area that
    // loses the focus does not log its end, so no End line is expected.
    Calls().clear();
    SetEntryFocus(plain, Named(plain, "y"), kFocusShortcut);
    Key(plain, 'q');
    EXPECT_EQ(Calls(), (std::vector<std::string> { "Begin:y:1", "KeyPress:y:113" })) << "other keys go to the current object";
}

TEST_F(EntryKeysTest, AcceptNeedsAValidObjectAndCancelDoesNot)
{
    saisierec& context = Loaded(3);
    Field(context, "x")->invalid = true;
    ClearLog();
    Key(context, kEnter);
    EXPECT_EQ(context.leaveRequested_, 0) << "the current object refuses its value: no accept";
    EXPECT_EQ(Focus(context), "x");
    // The object is still invalid here, which shows that cancel does not wait for Validate.
    Key(context, kEscape);
    EXPECT_EQ(context.leaveRequested_, 1);
    EXPECT_EQ(context.cancelled_, 1);
    EXPECT_EQ(context.result_, kEntryCancelled);

    // A new context is needed, as the first one already carries its leave request and its
    // cancelled mark.
    saisierec& second = Loaded(3);
    Key(second, kEnter);
    EXPECT_EQ(second.leaveRequested_, 1);
    EXPECT_EQ(second.cancelled_, 0);
    EXPECT_EQ(second.result_, kEntryAccepted);
    EXPECT_EQ(Focus(second), "-") << "the object accepted and ended its entry";
}

TEST_F(EntryKeysTest, AMethodsRefusalWithdrawsTheLeaveAndDialogModeIgnoresAccept)
{
    // A static can be used in the handler without being captured. It outlives the test, so it is
    // set back to 0 in case the test runs again in the same process.
    static int sLeaves = 0;
    sLeaves = 0;
    saisierec& context = Loaded(3);
    // Returning true reports an empty mandatory field. The handler stays installed for the second
    // half of the test, until TearDown resets the handlers.
    TheEntryHandlers().MandatoryFieldEmpty = [](saisierec&) {
        ++sLeaves;
        return true;
    };
    // The current field is valid, so the accept gets as far as the handler. The count of 1 shows
    // it was asked once, and the request is 0 again afterwards.
    Key(context, kEnter);
    EXPECT_EQ(context.leaveRequested_, 0) << "an empty mandatory field keeps the entry";
    EXPECT_EQ(sLeaves, 1);

    saisierec& dialogMode = Loaded(3);
    // Set after the load, so only the keys that follow are handled in dialog mode.
    CurrentEntryProcess().dialogMode[1] = 1;
    Key(dialogMode, kEnter);
    EXPECT_EQ(dialogMode.leaveRequested_, 0) << "accept is ignored in dialog mode";
    EXPECT_EQ(Focus(dialogMode), "y") << "Enter is then an entry key";
    Key(dialogMode, kEscape);
    EXPECT_EQ(dialogMode.leaveRequested_, 1) << "cancel still works";
    CurrentEntryProcess().dialogMode[1] = 0;
}

TEST_F(EntryKeysTest, TheShortcutsComeFromTheUserEnvironment)
{
    saisierec& context = Loaded(3);
    // The context was loaded before the block is changed and still obeys the new keys, so the
    // shortcuts are looked up when a key arrives and not kept from the load.
    Handle block = EnsurePreferencesBlock();
    ASSERT_NE(block, nullptr);
    // Accept with command-S, cancel left at its default.
    const int16_t words[4] = { int16_t('s' | 0x0100), int16_t(kModifierCommand), 0, 0 };
    // The offset counts 16-bit words, hence the factor 2. The four words are the accept key and
    // its modifiers, then the same pair for cancel; the last two are zero and so change nothing.
    std::memcpy(*block + 2 * (kEnvironmentKeysWord + 2), words, sizeof words);
    Key(context, kEnter);
    EXPECT_EQ(context.leaveRequested_, 0) << "Enter is no longer the accept key";
    EXPECT_EQ(Focus(context), "y");
    Key(context, 's', kModifierCommand);
    EXPECT_EQ(context.result_, kEntryAccepted);
    saisierec& other = Loaded(3);
    Key(other, kEscape);
    EXPECT_EQ(other.result_, kEntryCancelled) << "a key word of 0 keeps the default";
}

TEST_F(EntryKeysTest, APluginAreaTurnsKeysIntoTabAndShiftTab)
{
    saisierec& context = Loaded(2);
    auto* area = static_cast<EntryArea*>(Named(context, "plug"));
    // With the order x, plug, y, answer 110 acts as Tab and 111 as Shift-Tab. The values 5 and 112
    // stand for any other answer, 112 being the one just past the pair.
    const std::pair<int16_t, const char*> cases[] = { { 110, "y" }, { 111, "x" }, { 5, "plug" }, { 112, "plug" } };
    for (auto [answer, expected] : cases) {
        // The first two cases move the focus away, so each round starts by giving it back to the
        // area.
        ASSERT_TRUE(SetEntryFocus(context, area, kFocusShortcut));
        area->answer = answer;
        Calls().clear();
        Key(context, 'k');
        EXPECT_EQ(Focus(context), expected) << answer;
    }
    // The log is emptied in every round, so this list belongs to the last case, answer 112. The
    // key 'k' is character 107.
    EXPECT_EQ(Calls(), (std::vector<std::string> { "AreaKey:107" })) << "a key the area keeps goes nowhere else";
}

TEST_F(EntryKeysTest, AFocusRequestDuringTabIsAppliedAfterTheEvent)
{
    saisierec& context = Loaded(1);
    // Tab alone would lead from a to b. The list below has no Begin for b, so the request replaces
    // that move before it starts.
    Field(context, "a")->requestFocusOf = Named(context, "c")->Record();
    Calls().clear();
    Key(context, kTab);
    EXPECT_EQ(Focus(context), "c") << "the named object, not the next one";
    EXPECT_EQ(Calls(), (std::vector<std::string> { "End:a", "Begin:c:3" }));
    // The request is used up, so it cannot pull the focus back to c at a later event.
    EXPECT_EQ(context.ObjectToFocus(), nullptr);
}

} // namespace
