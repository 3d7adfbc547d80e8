// Dialog handles, the dialog scope, and a dialog's variables by name.
#include "forms/entry/DialogContext.h"

#include "forms/entry/DialogArrays.h"
#include "forms/entry/saisierec.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "toolbox/Memory.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Text(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// A hook that finds no variable. The tests need it mostly for its address, to see whether the
// process's hook has been put aside and put back.
bool AnswerNothing(uint8_t, const unsigned char*, LanguageValue&) { return false; }

// Gives each test a new dialog with a variable set of its own, so names used by one test are not
// found by the next. The helpers read through the same dialog functions that are being tested.
class DialogVariables : public ::testing::Test {
protected:
    void SetUp() override { dialog_ = NewDialogContext(true); }
    void TearDown() override { DisposeDialogHandle(dialog_); }

    std::string TextOf(const char* name)
    {
        uint8_t s[256];
        GetDialogText(dialog_, name, s);
        return Text(s);
    }
    // A missing variable and an array without elements both give an empty list, so a test that
    // must tell them apart has to ask GetDialogVariable itself.
    std::vector<std::string> Texts(const char* name)
    {
        LanguageValueRecord v;
        std::vector<std::string> out;
        if (!GetDialogVariable(dialog_, name, v))
            return out;
        for (int32_t n = 1; n <= v.ArrayCount(); ++n) {
            uint8_t s[256];
            GetArrayElementText(v, n, s, 255);
            out.push_back(Text(s));
        }
        return out;
    }
    // The handle is disposed right after the call, so the dialog must hold a text of its own by
    // then. The size carries no length byte and is therefore not bound to 255.
    void SetText(const char* name, const std::string& text)
    {
        Handle h = TbHandleNew(int32_t(text.size()));
        std::memcpy(*h, text.data(), text.size());
        SetDialogTextHandle(dialog_, name, h);
        TbHandleDispose(h);
    }

    DialogHandle dialog_ = nullptr;
};

TEST_F(DialogVariables, LongsReadEveryNumberAndArraysGiveTheirCurrentElement)
{
    SetDialogReal(dialog_, "vUp", 2.9);
    SetDialogReal(dialog_, "vDown", -2.9);
    SetDialogLong(dialog_, "vLong", 77);
    SetDialogText(dialog_, "vText", "12");
    ClearDialogLongArray(dialog_, "aList");
    // An index of -1 appends, so the array grows to 5, 6, 7 without the caller tracking its size.
    for (int32_t x : {5, 6, 7})
        SetDialogLongArrayElement(dialog_, "aList", -1, x);
    // On an array variable a long sets the current element's number and does not replace the
    // array. Reading it back therefore gives the position 3, not the element's value 7.
    SetDialogLong(dialog_, "aList", 3);
    const struct {
        const char* name;
        int32_t value;
    } cases[] = {{"vUp", 2}, {"vDown", -2}, {"vLong", 77}, {"vText", 0}, {"aList", 3}, {"vMissing", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetDialogLong(dialog_, c.name), c.value) << c.name;
    LanguageValueRecord v;
    ASSERT_TRUE(GetDialogVariable(dialog_, "aList", v));
    EXPECT_EQ(v.type, kLvLongArray);
    EXPECT_EQ(v.ArrayCount(), 3);
    // Unlike an array, a text variable is replaced, and its type changes to long.
    SetDialogLong(dialog_, "vText", 4);
    ASSERT_TRUE(GetDialogVariable(dialog_, "vText", v));
    EXPECT_EQ(v.type, kLvLong);
    // Started at -1 so that the reads are seen to write: a missing variable must store 0.0 and not
    // leave the old number.
    double r = -1;
    GetDialogReal(dialog_, "vLong", &r);
    EXPECT_EQ(r, 77.0);
    GetDialogReal(dialog_, "vMissing", &r);
    EXPECT_EQ(r, 0.0);
}

TEST_F(DialogVariables, TextsComeFromTextsStringsAndTheCurrentElement)
{
    SetText("vText", "hello");
    SetDialogLong(dialog_, "vNumber", 5);
    // An element size of 10 leaves nine characters, which is why "second entry" is read back as
    // "second en".
    ClearDialogStringArray(dialog_, "aNames", 10);
    SetDialogTextArrayElement(dialog_, "aNames", -1, PString("first"));
    // Index 0 fills element 0 and leaves the count at 1. Index 9 lies past the end, so its text is
    // appended as element 2 and no gap is made.
    SetDialogTextArrayElement(dialog_, "aNames", 0, PString("none"));
    SetDialogTextArrayElement(dialog_, "aNames", 9, PString("second entry"));
    SetDialogLong(dialog_, "aNames", 2);
    const struct {
        const char* name;
        const char* text;
    } cases[] = {{"vText", "hello"}, {"vNumber", ""}, {"vMissing", ""}, {"aNames", "second en"}};
    for (const auto& c : cases) {
        EXPECT_EQ(TextOf(c.name), c.text) << c.name;
        Handle h = GetDialogTextHandle(dialog_, c.name);
        // A variable without text may give a null handle, which counts as empty here. A handle
        // that is returned belongs to the caller and has to be disposed.
        EXPECT_EQ(h ? std::string(*h, TbHandleGetSize(h)) : std::string(), c.text) << c.name;
        if (h)
            TbHandleDispose(h);
    }
    // An answer of 1 means refused: the variable is no text array, or in the second case no number
    // array. The old number and the old texts must still be there afterwards.
    EXPECT_EQ(SetDialogTextArrayElement(dialog_, "vNumber", 1, PString("x")), 1);
    EXPECT_EQ(GetDialogLong(dialog_, "vNumber"), 5);
    EXPECT_EQ(SetDialogLongArrayElement(dialog_, "aNames", 1, 4), 1);
    EXPECT_EQ(Texts("aNames"), (std::vector<std::string>{"first", "second en"}));
}

// A fixed string is the exception to the rule that setting a text changes the variable's type: it
// stays a fixed string and cuts the new text to its 4 characters. The number variable does become
// a text.
TEST_F(DialogVariables, SetTextKeepsAFixedStringItsTypeAndLength)
{
    ASSERT_TRUE(SetDialogVariable(dialog_, "sCode", MakeFixedString(4, PString("ab").s), false));
    SetDialogText(dialog_, "sCode", "abcdefgh");
    SetDialogLong(dialog_, "vNumber", 5);
    SetDialogText(dialog_, "vNumber", "12");
    LanguageValueRecord v;
    ASSERT_TRUE(GetDialogVariable(dialog_, "sCode", v));
    EXPECT_EQ(v.type, kLvFixedString);
    EXPECT_EQ(TextOf("sCode"), "abcd") << "cut to the string's length";
    ASSERT_TRUE(GetDialogVariable(dialog_, "vNumber", v));
    EXPECT_EQ(v.type, kLvText);
    EXPECT_EQ(TextOf("vNumber"), "12");
}

TEST_F(DialogVariables, DatesTimesAndPictures)
{
    const uint8_t date[6] = {1, 0, 2, 0, 0xE3, 0x07};
    SetDialogDate(dialog_, "vDate", date);
    SetDialogTime(dialog_, "vTime", 3600);
    uint8_t back[6];
    GetDialogDate(dialog_, "vDate", back);
    EXPECT_EQ(std::memcmp(back, date, 6), 0);
    // Reading with the wrong type does not convert. A time read as a date gives six zero bytes,
    // and a date read as a time gives 0.
    GetDialogDate(dialog_, "vTime", back);
    EXPECT_EQ(std::memcmp(back, "\0\0\0\0\0\0", 6), 0);
    EXPECT_EQ(GetDialogTime(dialog_, "vTime"), 3600);
    EXPECT_EQ(GetDialogTime(dialog_, "vDate"), 0);
    Handle picture = TbHandleNewZeroed(40);
    SetDialogPicture(dialog_, "vPicture", picture);
    // Disposed before the variable is read, so the 40 bytes found below cannot come from the
    // caller's handle.
    TbHandleDispose(picture);
    LanguageValueRecord v;
    ASSERT_TRUE(GetDialogVariable(dialog_, "vPicture", v));
    EXPECT_EQ(v.type, kLvPicture);
    EXPECT_EQ(v.DataSize(), 40);
}

TEST_F(DialogVariables, EnablingTheSameWayTwiceChangesNothing)
{
    // Enabling or disabling does not create a variable: a missing one answers false and also reads
    // as not enabled.
    EXPECT_FALSE(EnableDialogVariable(dialog_, "vMissing", false));
    EXPECT_FALSE(IsDialogVariableEnabled(dialog_, "vMissing"));
    SetDialogLong(dialog_, "vChoice", 1);
    V7QVariables* set = dialog_->variables;
    // Looks the entry up again on each call and does not hold on to it across the changes in
    // between.
    auto counter = [&] { return EntryCounter(set->FindEntry(PString("vChoice"))); };
    const uint32_t before = counter();
    // A new variable is already enabled, so this succeeds without moving the counter. The counter
    // goes up by one only when the state really changes, which is what the second disabling
    // checks.
    EXPECT_TRUE(EnableDialogVariable(dialog_, "vChoice", true));
    EXPECT_EQ(counter(), before);
    EXPECT_TRUE(IsDialogVariableEnabled(dialog_, "vChoice"));
    EXPECT_TRUE(EnableDialogVariable(dialog_, "vChoice", false));
    EXPECT_EQ(counter(), before + 1);
    EXPECT_FALSE(IsDialogVariableEnabled(dialog_, "vChoice"));
    EXPECT_TRUE(EntryFlags(set->FindEntry(PString("vChoice"))) & kVariableChangedFlag);
    EXPECT_TRUE(EnableDialogVariable(dialog_, "vChoice", false));
    EXPECT_EQ(counter(), before + 1);
    // The mark is separate from the value and comes back through the last argument of GetValue.
    MarkDialogVariable(dialog_, "vChoice");
    bool mark = false;
    LanguageValueRecord v;
    set->GetValue(PString("vChoice"), v, nullptr, &mark);
    EXPECT_TRUE(mark);
}

// Entering a dialog's scope swaps the process's table, hooks and flags. Whatever is not put back
// would make later lookups by the process land in the dialog's variables.
TEST_F(DialogVariables, TheScopePutsTheProcessBackOnEveryPath)
{
    LanguageProcessState& p = CurrentLanguageProcess();
    V7QVariables* own = ProcessVariables();
    // The same name holds -1 in the process's set and 9 in the dialog's, so a write to the wrong
    // set shows. The temporary lives until the end of this statement, which is as long as its
    // address may be used.
    own->SetValue(PString("vChoice"), &static_cast<const LanguageValue&>(MakeLong(-1)));
    p.compiledHooks.get = AnswerNothing;
    const int16_t file = TbResFileGetCurrent();

    // No scope is opened here: the setter enters and leaves it by itself, so the checks below look
    // at the state after a complete round.
    SetDialogLong(dialog_, "vChoice", 9);
    EXPECT_EQ(p.processTable, own);
    EXPECT_EQ(p.compiledHooks.get, &AnswerNothing);
    EXPECT_FALSE(p.internalDialogs || p.dialogSetCurrent || p.dialogForceSwitch);
    EXPECT_EQ(TbResFileGetCurrent(), file);
    EXPECT_EQ(dialog_->scopeChain, nullptr);
    LanguageValueRecord v;
    ASSERT_TRUE(own->GetValue(PString("vChoice"), v));
    EXPECT_EQ(v.Long(), -1);
    {
        // Inside the guard the dialog's table is current, the hook is null so that it cannot
        // answer for the dialog's variables, and the process's own table is kept as the outer one.
        DialogScope scope(dialog_);
        EXPECT_EQ(p.processTable, dialog_->variables);
        EXPECT_EQ(p.compiledHooks.get, nullptr);
        EXPECT_TRUE(p.internalDialogs && p.dialogSetCurrent && !p.dialogForceSwitch);
        EXPECT_EQ(p.outerTable, own);
    }
    EXPECT_EQ(p.processTable, own);
    // The process state outlives the test, so the hook and the variable set above are taken out
    // again.
    p.compiledHooks = CompiledVariableHooks{};
    own->Remove(PString("vChoice"));
}

TEST_F(DialogVariables, NestedDialogsSwitchToTheOuterAndBack)
{
    LanguageProcessState& p = CurrentLanguageProcess();
    V7QVariables* own = ProcessVariables();
    DialogHandle inner = NewDialogContext(true);
    SetDialogLong(dialog_, "vWho", 1);
    SetDialogLong(inner, "vWho", 2);
    {
        DialogScope innerScope(inner);
        // Reading the outer dialog while the inner one is current switches to it for this one
        // call. The next check shows that the inner table is back afterwards.
        EXPECT_EQ(GetDialogLong(dialog_, "vWho"), 1);
        EXPECT_EQ(p.processTable, inner->variables);
        EXPECT_EQ(GetDialogLong(inner, "vWho"), 2);
        // A write switches in the same way and has to land in the outer set alone; after the guard
        // is gone, the inner dialog reads 0 for this name and the outer one 3.
        SetDialogLong(dialog_, "vOuterOnly", 3);
        EXPECT_EQ(p.processTable, inner->variables);
        EXPECT_TRUE(p.dialogSetCurrent);
        // The outer table is still the process's own set, not that of the other dialog, even after
        // the switches back and forth.
        EXPECT_EQ(p.outerTable, own);
        // The inner dialog's own scope again: nothing to switch.
        DialogScopeRecord again;
        // Entering a scope that is already current still links a record into the chain, although
        // nothing is switched. It therefore needs its matching leave, or the chain would go on
        // pointing to a local record.
        EnterDialogScope(inner, again);
        EXPECT_FALSE(again.switched);
        LeaveDialogScope(inner, again);
        ASSERT_NE(inner->scopeChain, nullptr);
        EXPECT_EQ(inner->scopeChain->next, nullptr) << "only the guard's record is left";
    }
    EXPECT_EQ(inner->scopeChain, nullptr);
    EXPECT_EQ(p.processTable, own);
    EXPECT_EQ(GetDialogLong(inner, "vOuterOnly"), 0);
    EXPECT_EQ(GetDialogLong(dialog_, "vOuterOnly"), 3);
    DisposeDialogHandle(inner);
}

// Each switch saves the state in its own record, and the restores must run in reverse order with
// the same pair of contexts and the same record.
TEST_F(DialogVariables, MethodsOfAnotherContextRunOutsideTheDialogScopeAndComeBack)
{
    LanguageProcessState& p = CurrentLanguageProcess();
    V7QVariables* own = ProcessVariables();
    p.compiledHooks.get = AnswerNothing;
    // A context that belongs to no dialog, so switching to it means going back to the process's
    // own set.
    saisierec plain(Handle(nullptr), true);
    {
        DialogScope scope(dialog_);
        // From the dialog's context to a context of no dialog: the outer set and hooks.
        DialogScopeRecord toPlain;
        SwitchDialogScopeForContexts(dialog_->context, &plain, toPlain);
        EXPECT_EQ(p.processTable, own);
        EXPECT_EQ(p.compiledHooks.get, &AnswerNothing);
        EXPECT_FALSE(p.internalDialogs || p.dialogSetCurrent || p.dialogForceSwitch);
        // And from there into the dialog's again.
        DialogScopeRecord back;
        // The second switch is nested in the first. Undoing it must lead to the outer set, and
        // only undoing the first brings back the dialog's table, flags and empty hook.
        SwitchDialogScopeForContexts(&plain, dialog_->context, back);
        EXPECT_EQ(p.processTable, dialog_->variables);
        RestoreDialogScopeForContexts(&plain, dialog_->context, back);
        EXPECT_EQ(p.processTable, own);
        RestoreDialogScopeForContexts(dialog_->context, &plain, toPlain);
        EXPECT_EQ(p.processTable, dialog_->variables);
        EXPECT_EQ(p.compiledHooks.get, nullptr);
        EXPECT_TRUE(p.internalDialogs && p.dialogSetCurrent && !p.dialogForceSwitch);
        // Between two contexts of no dialog nothing changes.
        DialogScopeRecord none;
        // The dialog's table is current at this point and stays so: with no dialog on either side,
        // neither the switch nor its restore touches the state.
        SwitchDialogScopeForContexts(&plain, &plain, none);
        EXPECT_EQ(p.processTable, dialog_->variables);
        RestoreDialogScopeForContexts(&plain, &plain, none);
    }
    EXPECT_EQ(p.processTable, own);
    EXPECT_EQ(dialog_->scopeChain, nullptr);
    p.compiledHooks = CompiledVariableHooks{};
}

// With false the dialog gets no set of its own and works on the process's. What it stores is
// visible there at once and outlives the dialog.
TEST_F(DialogVariables, ADialogOnTheProcessSetSharesItsVariables)
{
    DialogHandle shared = NewDialogContext(false);
    SetDialogLong(shared, "vShared", 12);
    LanguageValueRecord v;
    ASSERT_TRUE(ProcessVariables()->GetValue(PString("vShared"), v));
    EXPECT_EQ(v.Long(), 12);
    // Disposing the dialog would not remove the variable from the shared set, so it is taken out
    // by hand to keep it from later tests.
    ProcessVariables()->Remove(PString("vShared"));
    DisposeDialogHandle(shared);
    EXPECT_NE(ProcessVariables(), nullptr);
}

// Setting and reading cut the 600 characters in the same way, so both reach the same variable. Two
// long names that differ only behind the cut would share one. A null name reads as 0.
TEST_F(DialogVariables, LongNamesAreCutNotCopiedPastTheBuffer)
{
    const std::string name(600, 'n');
    SetDialogLong(dialog_, name.c_str(), 8);
    EXPECT_EQ(GetDialogLong(dialog_, name.c_str()), 8);
    EXPECT_EQ(GetDialogLong(dialog_, nullptr), 0);
}

TEST_F(DialogVariables, ArraysAreClearedSortedAndCut)
{
    ClearDialogRealArray(dialog_, "aReal");
    for (double x : {3.5, 1.25, 2.0})
        SetDialogNumberArrayElement(dialog_, "aReal", -1, x);
    // Replaces the second of 3.5, 1.25, 2.0, so sorting 3.5, 9.0, 2.0 upward gives 2.0, 3.5, 9.0.
    SetDialogNumberArrayElement(dialog_, "aReal", 2, 9.0);
    SortDialogArray(dialog_, "aReal", 1);
    LanguageValueRecord v;
    ASSERT_TRUE(GetDialogVariable(dialog_, "aReal", v));
    ASSERT_EQ(v.ArrayCount(), 3);
    EXPECT_EQ(GetArrayReal(v, 1), 2.0);
    EXPECT_EQ(GetArrayReal(v, 3), 9.0);
    // A start of 0 counts as the first element, so one of the three goes.
    DeleteDialogArrayElements(dialog_, "aReal", 0, 1);
    ASSERT_TRUE(GetDialogVariable(dialog_, "aReal", v));
    EXPECT_EQ(v.ArrayCount(), 2);
    // Clearing as another kind changes the type of the existing variable: the real array becomes
    // an empty boolean one.
    ClearDialogBooleanArray(dialog_, "aReal");
    // Index 0 sets element 0 without raising the count. Index 5 is past the end of the still empty
    // array, so its value becomes element 1, not element 5.
    SetDialogBooleanArrayElement(dialog_, "aReal", 0, true);
    SetDialogBooleanArrayElement(dialog_, "aReal", 5, true);
    ASSERT_TRUE(GetDialogVariable(dialog_, "aReal", v));
    EXPECT_EQ(v.type, kLvBooleanArray);
    EXPECT_EQ(v.ArrayCount(), 1);
    EXPECT_TRUE(GetBooleanArrayElement(v, 0) && GetBooleanArrayElement(v, 1));
}

TEST_F(DialogVariables, PictureDateAndHandleElementsAppendOrSet)
{
    ClearDialogDateArray(dialog_, "aDates");
    const uint8_t first[6] = {1, 0, 2, 0, 0xE3, 0x07}, second[6] = {3, 0, 4, 0, 0xE4, 0x07};
    // The three index cases in turn: -1 appends, 5 is past the end and appends as well, and 1
    // replaces. The array ends as the second date followed by the first.
    EXPECT_EQ(SetDialogDateArrayElement(dialog_, "aDates", -1, first), 0);
    EXPECT_EQ(SetDialogDateArrayElement(dialog_, "aDates", 5, first), 0);
    EXPECT_EQ(SetDialogDateArrayElement(dialog_, "aDates", 1, second), 0);
    LanguageValueRecord v;
    ASSERT_TRUE(GetDialogVariable(dialog_, "aDates", v));
    ASSERT_EQ(v.ArrayCount(), 2);
    uint8_t date[6];
    GetDateArrayElement(v, 1, date);
    EXPECT_EQ(std::memcmp(date, second, 6), 0);
    GetDateArrayElement(v, 2, date);
    EXPECT_EQ(std::memcmp(date, first, 6), 0);

    ClearDialogPictureArray(dialog_, "aPictures");
    Handle picture = TbHandleNew(4);
    std::memcpy(*picture, "PICT", 4);
    EXPECT_EQ(SetDialogPictureArrayElement(dialog_, "aPictures", -1, picture), 0);
    EXPECT_EQ(SetDialogPictureArrayElement(dialog_, "aDates", -1, picture), 1) << "another array type";
    // The caller's handle is gone before the element is read, so the four bytes found below must
    // belong to the array's duplicate.
    TbHandleDispose(picture);
    ASSERT_TRUE(GetDialogVariable(dialog_, "aPictures", v));
    ASSERT_EQ(v.ArrayCount(), 1);
    Handle kept = GetPictureArrayElement(v, 1);
    ASSERT_NE(kept, nullptr) << "a duplicate is kept, not the caller's handle";
    EXPECT_EQ(std::string(*kept, 4), "PICT");

    ClearDialogTextArray(dialog_, "aTexts");
    Handle text = TbHandleNew(3);
    std::memcpy(*text, "abc", 3);
    SetDialogTextArrayElementHandle(dialog_, "aTexts", -1, text);
    std::memcpy(*text, "xyz", 3);
    // The index exists, so this replaces "abc" and the array still has one element.
    SetDialogTextArrayElementHandle(dialog_, "aTexts", 1, text);
    TbHandleDispose(text);
    EXPECT_EQ(Texts("aTexts"), (std::vector<std::string>{"xyz"}));
}

// Mode 0 takes whole lines, leaving out empty ones; mode 1 the first cell of each line; mode 2 one
// element for each column, with a tab behind every cell; and mode 3 the cells of the first line
// only, so the "d" on the second line is ignored.
TEST_F(DialogVariables, TextArraysFromAText)
{
    const struct {
        const char* text;
        int16_t mode;
        std::vector<std::string> elements;
    } cases[] = {
        {"a\r\rb", 0, {"a", "b"}},
        {"a\tb\rc\td\r", 0, {"a\tb", "c\td"}},
        {"a\tb\rc\td", 1, {"a", "c"}},
        {"a\tb\rc\td", 2, {"a\tc\t", "b\td\t"}},
        {"a\tb\tc\rd", 3, {"a", "b", "c"}},
        {"", 0, {}},
    };
    for (const auto& c : cases) {
        // The handle holds the characters without the terminating zero, and for the empty text it
        // has size 0. The same variable is filled every time, so elements left from an earlier
        // case would show up in the next.
        Handle h = TbHandleNew(int32_t(std::strlen(c.text)));
        std::memcpy(*h, c.text, std::strlen(c.text));
        FillDialogTextArrayFromText(dialog_, "aLines", h, c.mode);
        TbHandleDispose(h);
        EXPECT_EQ(Texts("aLines"), c.elements) << c.mode << " " << c.text;
    }
}

TEST_F(DialogVariables, TextArraysFromResources)
{
    // mkdtemp writes the final name into this array, so it has to be writable and not a pointer to
    // a literal.
    char dir[] = "/tmp/dialogvarsXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/Lists.rsrc";
    TbResFileCreateByName(path);
    // The current resource file is process-wide state and is put back at the end, after the test's
    // own file has been closed.
    const int16_t saved = TbResFileGetCurrent();
    const int16_t file = TbResFileOpenByName(path);
    ASSERT_GT(file, 0);
    auto add = [](int16_t id, const std::string& bytes) {
        Handle h = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        TbResourceAdd(h, MakeOSType('T', 'X', 'T', '#'), id, nullptr);
    };
    // The bytes begin with a two-byte count, high byte first, followed by texts that end in zero.
    // The explicit length is needed because the zeros inside would otherwise end the std::string
    // at once.
    add(300, std::string("\0\5one\0two\0", 10));     // five announced, two present
    add(301, std::string("\0\2x\0y", 6));            // the last text runs to the end
    add(302, std::string("\0", 1));                  // too short for its count
    const struct {
        int16_t id;
        std::vector<std::string> elements;
    } cases[] = {{300, {"one", "two"}}, {301, {"x", "y"}}, {302, {}}};
    for (const auto& c : cases) {
        // Each fill replaces the list of the case before. The resource that is too short thus
        // empties the array, where "x" and "y" stood.
        FillDialogTextArrayFromTextList(dialog_, "aList", c.id);
        EXPECT_EQ(Texts("aList"), c.elements) << c.id;
    }
    SetDialogLong(dialog_, "aKept", 1);
    // No resource has this number, and unlike a damaged one it leaves the variable as it was, here
    // the long 1.
    FillDialogTextArrayFromTextList(dialog_, "aKept", 399);
    EXPECT_EQ(GetDialogLong(dialog_, "aKept"), 1);
    // The names of a type's resources, the unnamed ones left out.
    const ResType kind = MakeOSType('z', 'Q', '7', 'n');
    for (const auto& [id, name] : std::vector<std::pair<int16_t, std::string>>{{1, "first"}, {2, ""}, {3, "third"}}) {
        Handle h = TbHandleNew(1);
        TbResourceAdd(h, kind, id, name.empty() ? nullptr : PString(name).s);
    }
    // Leaving out the unnamed resource moves the later names up: "third" becomes element 2
    // although its number is 3, so a position in the array is not a resource number.
    FillDialogTextArrayFromResourceNames(dialog_, "aNames", kind);
    EXPECT_EQ(Texts("aNames"), (std::vector<std::string>{"first", "third"}));
    TbResFileClose(file);
    TbResFileSetCurrent(saved);
    std::remove(path.c_str());
    rmdir(dir);
}

// Case does not matter but the whole name does: "bSave" is not taken for "bSave2" just because it
// begins the same way.
TEST(DialogNames, EndingNamesCompareAsObjectNames)
{
    EXPECT_TRUE(MatchObjectName(PString("bDontSave"), "bdontsave"));
    EXPECT_FALSE(MatchObjectName(PString("bSave"), "bSave2"));
}

}  // namespace

namespace {

// Points the shared resource file at a path in a new directory, so stored positions do not reach a
// real file or another test. Setup does not create the file, which lets a test check whether a
// call makes it.
class DialogPositions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(dir_), nullptr);
        path_ = std::string(dir_) + "/Prefs.RSR";
        SetSharedResourceFilePath(path_);
    }
    void TearDown() override
    {
        // The path is withdrawn before the file is deleted, and the file goes before the directory
        // because rmdir removes only an empty one.
        SetSharedResourceFilePath({});
        std::remove(path_.c_str());
        rmdir(dir_);
    }
    // What the file on disk holds, read through a fresh open of it.
    std::vector<std::vector<uint8_t>> StoredPositions(const char* form)
    {
        std::vector<std::vector<uint8_t>> out;
        const int16_t saved = TbResFileGetCurrent();
        const int16_t file = TbResFileOpenByName(path_, kTbResPermRead);
        // A file that was never made counts as holding no positions.
        if (file <= 0)
            return out;
        TbResFileSetCurrent(file);
        if (Handle h = TbResourceGetByNameFromCurrentFile(MakeOSType('x', '0', '0', '1'), PString(form)))
            out.emplace_back(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
        // Works out to the number of resources of this type in the file. The form's bytes stay
        // first and further resources become empty entries, so a second resource shows as a size
        // of 2.
        out.resize(out.size() + TbResourceCountInCurrentFile(MakeOSType('x', '0', '0', '1')) - out.size());
        TbResFileClose(file);
        TbResFileSetCurrent(saved);
        return out;
    }

    // The template is changed in place by mkdtemp, and the array has room for it with its
    // terminator.
    char dir_[32] = "/tmp/dialogplaceXXXXXX";
    std::string path_;
};

// Sets kind and name by hand. The name is stored with a length byte in front, so form must be
// short enough for that byte and for the field.
DialogHandle Named(const char* form, int16_t kind)
{
    DialogHandle d = NewDialogContext(true);
    d->kind = kind;
    d->formName[0] = uint8_t(std::strlen(form));
    std::memcpy(d->formName + 1, form, d->formName[0]);
    return d;
}

// The form's name is the key: a second store under the same name replaces the first, and another
// dialog with that name reads the place back.
TEST_F(DialogPositions, AKindTwoDialogRemembersItsPlaceInTheSharedFile)
{
    DialogHandle d = Named("Properties", 2);
    const int16_t first[4] = {40, 60, 300, 460};
    const int16_t moved[4] = {-10, 700, 250, 1100};
    ASSERT_TRUE(StoreDialogPosition(d, first));
    ASSERT_TRUE(StoreDialogPosition(d, moved));
    // Each store has let go of the shared file by the time it returns, so no user is left to keep
    // it open.
    EXPECT_EQ(SharedResourceFileUsers(), 0);
    const auto stored = StoredPositions("Properties");
    ASSERT_EQ(stored.size(), 1u) << "the second store rewrites the same resource";
    // The four numbers are stored as 16-bit values with the high byte first, whatever the
    // machine's own order: -10 is FF F6, 700 is 02 BC, 250 is 00 FA and 1100 is 04 4C.
    EXPECT_EQ(stored[0], (std::vector<uint8_t>{0xFF, 0xF6, 0x02, 0xBC, 0x00, 0xFA, 0x04, 0x4C}));
    DisposeDialogHandle(d);
    // A dialog of kind 3 reads what one of kind 2 stored, so the kind is not part of the key.
    DialogHandle again = Named("Properties", 3);
    int16_t back[4] = {};
    ASSERT_TRUE(ReadDialogPosition(again, back));
    EXPECT_EQ(std::vector<int16_t>(back, back + 4), std::vector<int16_t>(moved, moved + 4));
    DisposeDialogHandle(again);
}

// Two separate reasons keep a dialog from storing its place: kind 1, even with a name, and an
// empty name, even with kind 2.
TEST_F(DialogPositions, AKindOneDialogNeverTouchesTheFile)
{
    const int16_t rect[4] = {1, 2, 3, 4};
    const struct {
        const char* form;
        int16_t kind;
    } cases[] = {{"Save", 1}, {"", 2}};
    for (const auto& c : cases) {
        DialogHandle d = Named(c.form, c.kind);
        EXPECT_FALSE(StoreDialogPosition(d, rect));
        // Filled with 9 so that a failed read is seen to leave the caller's rectangle as it was.
        int16_t back[4] = {9, 9, 9, 9};
        EXPECT_FALSE(ReadDialogPosition(d, back));
        EXPECT_EQ(back[0], 9);
        DisposeDialogHandle(d);
    }
    EXPECT_EQ(access(path_.c_str(), F_OK), -1) << "the shared file is not even made";
    // This dialog may have a place, but none was stored under its name, so the read answers false.
    DialogHandle unknown = Named("Never", 2);
    int16_t back[4] = {};
    EXPECT_FALSE(ReadDialogPosition(unknown, back));
    DisposeDialogHandle(unknown);
}

}  // namespace
