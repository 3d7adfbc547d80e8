/*
 * Checks the table that keeps variables: entries sorted by name, each one a handle with the name,
 * a change counter and the value's bytes. The first tests drive a table of their own through its
 * setters, GetValue and Remove. The later ones go through the functions that pick a table by
 * scope, including a debugger frame's, and through those that publish OK and ERROR. Values read
 * out share handles with their entry, so the tests clear just the values they own, and the handle
 * count in TearDown catches a slip.
 */
#include "language/runtime/Variables.h"

#include "app/ProcessGlobals.h"
#include "language/runtime/Arrays.h"
#include "app/ProcessTable.h"
#include "language/runtime/LanguageProcess.h"
#include "language/services/DebuggerFrameServices.h"
#include "framework/text/TextCompare.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class VariablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildDefaultCompareTables(); // made once, on first use
        fLive = TbHandleCountLive();
    }
    void TearDown() override
    {
        // The tables go before the count, since they own the payloads stored in them. The frame
        // service is reset because one test leaves a function there that refers to its own frame.
        fTable->Release();
        ReleaseLanguageGlobals();
        gDebuggerFrameServices = DebuggerFrameServices{};
        EXPECT_EQ(TbHandleCountLive(), fLive);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        // Entries are numbered from 1, and a name takes up to 32 bytes, its length and 31
        // characters.
        for (int32_t i = 1; i <= fTable->Count(); ++i) {
            uint8_t name[32];
            EntryName(fTable->EntryAt(i), name);
            out.emplace_back(reinterpret_cast<char*>(name + 1), name[0]);
        }
        return out;
    }
    uint32_t Counter(const char* name) { return EntryCounter(fTable->FindEntry(PString(name))); }

    // Made before SetUp takes its count, so the balance in TearDown relies on a new table holding
    // no handles.
    V7QVariables* fTable = new V7QVariables;
    uint32_t fLive = 0;
};

TEST_F(VariablesTest, EntriesKeepNameOrder)
{
    int32_t index = -1;
    EXPECT_FALSE(fTable->Find(PString("x"), &index));
    EXPECT_EQ(index, 1) << "an empty table inserts at 1";
    // Added out of order and in mixed case: B2 lands after b and before c, so case does not decide
    // the order.
    for (const char* n : {"b", "a", "c", "B2", "vLong"}) {
        LanguageValueRecord v = MakeLong(1);
        ASSERT_TRUE(fTable->SetValue(PString(n), &v));
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "B2", "c", "vLong"}));
    EXPECT_TRUE(fTable->Find(PString("c"), &index));
    EXPECT_EQ(index, 4);
    // A failed search gives the place for an insert: bb would go between B2 at 3 and c at 4, so 4.
    EXPECT_FALSE(fTable->Find(PString("bb"), &index));
    EXPECT_EQ(index, 4) << "after B2: digits sort before letters";
    fTable->Remove(PString("b"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "B2", "c", "vLong"}));
}

TEST_F(VariablesTest, ManyEntriesGrowTheArrayAndStaySorted)
{
    // Counting down puts each new name at the front, so the entries already there have to shift.
    // Adding 1000 keeps the names at four digits, where name order and number order agree.
    for (int i = 199; i >= 0; --i) {
        LanguageValueRecord v = MakeLong(i);
        ASSERT_TRUE(fTable->SetValue(PString("v" + std::to_string(1000 + i)), &v));
    }
    ASSERT_EQ(fTable->Count(), 200);
    for (int i = 0; i < 200; i += 37) {
        LanguageValueRecord out;
        ASSERT_TRUE(fTable->GetValue(PString("v" + std::to_string(1000 + i)), out));
        EXPECT_EQ(out.Long(), i);
    }
}

// Names found in turn (more of them than the table remembers) keep their entries while
// inserts and removals move the others; a name in another case finds the same entry.
TEST_F(VariablesTest, NamesFoundByTurnsStayRightAsEntriesMove)
{
    auto set = [&](const std::string& name, int32_t value) {
        LanguageValueRecord v = MakeLong(value);
        ASSERT_TRUE(fTable->SetValue(PString(name), &v));
    };
    // -1 means missing; the values stored in this test are 0 to 5 and 100 to 102, so the two
    // cannot be confused.
    auto read = [&](const std::string& name) {
        LanguageValueRecord out;
        return fTable->GetValue(PString(name), out) ? out.Long() : -1;
    };
    const std::vector<std::string> names = { "vText", "OK", "vKind", "vName", "vValue", "vCount" };
    for (size_t i = 0; i < names.size(); ++i)
        set(names[i], int32_t(i));
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(read(names[i]), int32_t(i)) << names[i] << " round " << round;
            // OK is read after each of the names, so a remembered place for it is put to use
            // between other lookups.
            EXPECT_EQ(read("OK"), 1) << "after " << names[i];
        }
        // An entry before all of them, then one between: every index moves.
        set(round == 0 ? "a" : round == 1 ? "vL" : "zz", 100 + round);
    }
    EXPECT_EQ(read("VTEXT"), 0);
    EXPECT_EQ(read("vtext"), 0);
    // A removal shifts the later entries down: the name itself must be forgotten and the rest
    // still found at their new places.
    fTable->Remove(PString("vKind"));
    EXPECT_EQ(read("vKind"), -1);
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != "vKind") {
            EXPECT_EQ(read(names[i]), int32_t(i)) << names[i] << " after the removal";
        }
    }
    EXPECT_EQ(read("a"), 100);
    EXPECT_EQ(read("vL"), 101);
    EXPECT_EQ(read("zz"), 102);
}

TEST_F(VariablesTest, NamesAreCutAndEntriesSizedByTheirValue)
{
    std::string forty(40, 'q');
    LanguageValueRecord alpha = MakeAlpha(PString("hello"));
    // The 40 characters are cut to 31 on the way in, and lookups with the long name are cut alike,
    // so the later calls find this one entry.
    ASSERT_TRUE(fTable->SetValue(PString(forty), &alpha));
    EXPECT_EQ(Names(), (std::vector<std::string>{std::string(31, 'q')}));
    Handle entry = fTable->EntryAt(1);
    // An entry takes the room its value needs: 38 bytes ahead of it, then 3 + 5 for the alpha
    // hello. The real that replaces it needs 10.
    EXPECT_EQ(TbHandleGetSize(entry), 38 + 3 + 5);
    LanguageValueRecord real = MakeReal(1.5);
    ASSERT_TRUE(fTable->SetValue(PString(forty), &real));
    EXPECT_EQ(TbHandleGetSize(fTable->EntryAt(1)), 38 + 10);
    LanguageValueRecord integer = MakeInteger(-7);
    ASSERT_TRUE(fTable->SetValue(PString(forty), &integer));
    LanguageValueRecord out;
    ASSERT_TRUE(fTable->GetValue(PString(forty), out));
    EXPECT_EQ(out.type, kLvInteger);
    EXPECT_EQ(out.Integer(), -7) << "an integer keeps its two payload bytes";
}

// An entry of every kind but the two strings reads back as its bytes up to its kind's
// size and nothing after; one cut shorter than its kind reads undefined.
TEST_F(VariablesTest, EveryKindReadsBackItsOwnBytesOnly)
{
    // A null value still makes the entry; the test then writes the value's bytes straight into its
    // handle.
    ASSERT_TRUE(fTable->SetValue(PString("vRaw"), nullptr));
    Handle entry = fTable->FindEntry(PString("vRaw"));
    for (int type = 0; type <= kLvLastType; ++type) {
        // The size of these two depends on their contents, so a bare kind cannot give it.
        if (type == kLvAlpha || type == kLvFixedString)
            continue;
        LanguageValue kind;
        kind.type = uint8_t(type);
        const int32_t size = ValueStorageSize(kind);
        uint8_t image[kLanguageValueSize];
        // Consecutive byte values from 0xA0 make a shifted or misplaced byte visible.
        for (int i = 0; i < kLanguageValueSize; ++i)
            image[i] = uint8_t(0xA0 + i);
        image[0] = uint8_t(type);
        image[1] = 0;
        // One pass with the kind's full size and one a byte short, which must read as undefined
        // and not as a partial value.
        for (const int32_t stored : {size, size - 1}) {
            SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(stored) + " bytes");
            TbHandleSetSize(entry, kEntryValue + stored);
            // The entry is dereferenced again after the resize, as its block may have moved.
            std::memcpy(*entry + kEntryValue, image, size_t(stored));
            LanguageValueRecord out;
            // With out filled with 0x5A, the bytes past the kind's size match the expected zeros
            // only if the read clears them.
            std::memset(out.Bytes(), 0x5A, kLanguageValueSize);
            ASSERT_TRUE(fTable->GetValue(PString("vRaw"), out));
            uint8_t expected[kLanguageValueSize] = {};
            if (stored == size)
                std::memcpy(expected, image, size_t(size));
            else
                expected[0] = kLvUndefined;
            EXPECT_EQ(std::vector<uint8_t>(out.Bytes(), out.Bytes() + kLanguageValueSize),
                      std::vector<uint8_t>(expected, expected + kLanguageValueSize));
        }
    }
    // Nothing of the patterns is left to free.
    TbHandleSetSize(entry, kEntryValue + 2);
    (*entry)[kEntryValue] = char(kLvUndefined);
}

TEST_F(VariablesTest, CountersCountChanges)
{
    LanguageValueRecord five = MakeLong(5);
    ASSERT_TRUE(fTable->SetValueTyped(PString("n"), five, false, false));
    uint32_t start = Counter("n");
    // SetValueTyped compares before it counts: 5 over 5 leaves the counter alone, 6 over 5 adds
    // one.
    ASSERT_TRUE(fTable->SetValueTyped(PString("n"), five, false, false));
    EXPECT_EQ(Counter("n"), start) << "the same value does not count";
    LanguageValueRecord six = MakeLong(6);
    ASSERT_TRUE(fTable->SetValueTyped(PString("n"), six, false, false));
    EXPECT_EQ(Counter("n"), start + 1);
    ASSERT_TRUE(fTable->SetValue(PString("n"), &six));
    EXPECT_EQ(Counter("n"), start + 2) << "SetValue always counts";
    // A counter given by the caller replaces the running one.
    ASSERT_TRUE(fTable->SetValue(PString("n"), &six, std::nullopt, 77u));
    EXPECT_EQ(Counter("n"), 77u);
}

TEST_F(VariablesTest, TypedAssignmentConvertsOrRefuses)
{
    LanguageValueRecord real = MakeReal(0);
    ASSERT_TRUE(fTable->SetValue(PString("r"), &real));
    // The long 3 becomes 3.0, as the variable keeps its real kind where the value can be
    // converted.
    ASSERT_TRUE(fTable->SetValueTyped(PString("r"), MakeLong(3), false, false));
    LanguageValueRecord out;
    fTable->GetValue(PString("r"), out);
    EXPECT_EQ(out.type, kLvReal);
    EXPECT_EQ(out.Real(), 3.0);

    ASSERT_TRUE(fTable->SetFixedType(PString("r"), true));
    LanguageValueRecord text = MakeText("abc", 3);
    // r has a fixed type now, so a text is refused; free, which has none, changes from a long to a
    // text.
    EXPECT_FALSE(fTable->SetValueTyped(PString("r"), text, false, false));
    bool fixed = false;
    fTable->GetValue(PString("r"), out, &fixed);
    EXPECT_TRUE(fixed);
    EXPECT_EQ(out.Real(), 3.0) << "a fixed-type variable keeps its value";

    LanguageValueRecord longValue = MakeLong(1);
    ASSERT_TRUE(fTable->SetValue(PString("free"), &longValue));
    ASSERT_TRUE(fTable->SetValueTyped(PString("free"), text, false, false));
    fTable->GetValue(PString("free"), out);
    EXPECT_EQ(out.type, kLvText);
    EXPECT_NE(out.TextHandle(), text.TextHandle()) << "a copy is stored";
    // SetValueTyped stored a copy, so text is still the test's own to clear, unlike a value passed
    // to SetValue.
    ClearValue(text);
}

TEST_F(VariablesTest, ReplacingAValueFreesTheOldPayloadOnce)
{
    // SetValue takes the handle itself, so first, second and read are not cleared here; the table
    // frees the old payload when a different handle replaces it.
    LanguageValueRecord first = MakeText("first", 5);
    ASSERT_TRUE(fTable->SetValue(PString("t"), &first));
    LanguageValueRecord read;
    ASSERT_TRUE(fTable->GetValue(PString("t"), read));
    // Written back as it was read (the same handle): nothing is freed.
    ASSERT_TRUE(fTable->SetValue(PString("t"), &read));
    LanguageValueRecord second = MakeText("second", 6);
    ASSERT_TRUE(fTable->SetValue(PString("t"), &second));
    ASSERT_TRUE(fTable->GetValue(PString("t"), read));
    EXPECT_EQ(read.TextCount(), 6);
}

// An array read, given another current row and written back keeps its elements: the
// record differs, the storage is the same.
TEST_F(VariablesTest, AnArrayWrittenBackWithAnotherCurrentRowKeepsItsElements)
{
    LanguageValueRecord array;
    ASSERT_TRUE(DeclareArray(array, kLvTextArray, 3, true, 0, false));
    LanguageValueRecord two = MakeText("two", 3);
    ASSERT_TRUE(SetArrayElementAt(array, 2, 0, two));
    // The array has its own copy of the element, so two can be cleared before the array is read.
    ClearValue(two);
    ASSERT_TRUE(fTable->SetValue(PString("a"), &array));
    LanguageValueRecord read;
    ASSERT_TRUE(fTable->GetValue(PString("a"), read));
    // The record now differs in its current row yet names the same data handle; freeing the old
    // payload on that difference would take the elements with it.
    read.Set<int16_t>(kLvArrayCurrent, 2);
    ASSERT_TRUE(fTable->SetValue(PString("a"), &read));
    ASSERT_TRUE(fTable->GetValue(PString("a"), read));
    EXPECT_EQ(read.ArrayCurrent(), 2);
    ASSERT_TRUE(TbHandleIsValid(read.DataHandle()));
    LanguageValueRecord element;
    // This fetch gives a copy, cleared below; read still shares the table's storage and is left
    // alone.
    GetArrayElement(read, 2, 0, true, element);
    ASSERT_EQ(element.type, kLvText);
    EXPECT_EQ(std::string(*element.TextHandle(), size_t(element.TextCount())), "two");
    ClearValue(element);
}

TEST_F(VariablesTest, MissingVariablesAndEndedFramesReadUndefined)
{
    // Starts as a long, to show that a failed read resets it.
    LanguageValueRecord out = MakeLong(9);
    EXPECT_FALSE(GetVariable(kScopeProcess, PString("nothing"), out, 0));
    EXPECT_EQ(out.type, kLvUndefined);
    EXPECT_FALSE(GetVariable(kScopeProcess, PString(""), out, 0));

    V7QVariables* frame = new V7QVariables;
    // Frame 12 is the one that exists; other ids get no table.
    gDebuggerFrameServices.GetLocalVariables = [frame](uint32_t id) { return id == 12 ? frame : nullptr; };
    LanguageValueRecord v = MakeLong(4);
    ASSERT_TRUE(SetVariable(kScopeLocal, v, PString("vLocal"), 12));
    ASSERT_TRUE(GetVariable(kScopeLocal, PString("vLocal"), out, 12));
    EXPECT_EQ(out.Long(), 4);
    EXPECT_FALSE(GetVariable(kScopeLocal, PString("vLocal"), out, 13));
    EXPECT_EQ(out.type, kLvUndefined);
    EXPECT_TRUE(CurrentLanguageProcess().lastReadFixedType) << "a missing frame reads as fixed";
    LanguageValueRecord dropped = MakeText("gone", 4);
    // SetVariable takes the text even when there is no frame to store it in: nothing here clears
    // dropped, and the handle count still has to balance.
    EXPECT_FALSE(SetVariable(kScopeLocal, dropped, PString("vLocal"), 13));
    // The test made this table, and the fixture does not know of it.
    frame->Release();
}

// A code published over a number of each kind keeps the kind, holds the code whole
// (the bytes after it untouched) and counts one change.
TEST_F(VariablesTest, ACodeIsPublishedOverEveryKindOfNumber)
{
    // The long shows why a code must be written at the kind's full width: changing just the low
    // two bytes of 0x12345678 for -32768 would leave 0x12348000.
    struct Case {
        LanguageValueRecord start;
        int16_t code;
    } cases[] = {
        {MakeLong(0x12345678), -32768}, {MakeReal(0.5), 9920}, {MakeInteger(7), -43}, {MakeLong8(int64_t(1) << 40), -1},
    };
    V7QVariables* process = ProcessVariables();
    for (Case& c : cases) {
        SCOPED_TRACE(int(c.start.type));
        const uint8_t type = c.start.type;
        ASSERT_TRUE(SetVariable(kScopeProcess, c.start, PString("ERROR"), 0));
        Handle entry = process->FindEntry(PString("ERROR"));
        const int32_t size = TbHandleGetSize(entry);
        const uint32_t before = EntryCounter(entry);
        SetErrorVariable(c.code);
        EXPECT_EQ(TbHandleGetSize(entry), size);
        EXPECT_EQ(EntryCounter(entry), before + 1);
        LanguageValueRecord out;
        ASSERT_TRUE(GetVariable(kScopeProcess, PString("ERROR"), out, 0));
        ASSERT_EQ(out.type, type);
        switch (type) {
        case kLvLong: EXPECT_EQ(out.Long(), c.code); break;
        case kLvReal: EXPECT_EQ(out.Real(), double(c.code)); break;
        case kLvInteger: EXPECT_EQ(out.Integer(), c.code); break;
        default: EXPECT_EQ(out.Long8(), int64_t(c.code)); break;
        }
    }
}

TEST_F(VariablesTest, OKAndErrorArePublishedInTheirVariablesType)
{
    CurrentLanguageProcess().okCode = 1;
    // OK does not exist yet and is made as a long.
    SetOKVariable();
    LanguageValueRecord out;
    ASSERT_TRUE(GetVariable(kScopeProcess, PString("OK"), out, 0));
    EXPECT_EQ(out.type, kLvLong);
    EXPECT_EQ(out.Long(), 1);
    // Each publication counts as a change, as any assignment does.
    V7QVariables* process = ProcessVariables();
    const uint32_t before = EntryCounter(process->FindEntry(PString("OK")));
    CurrentLanguageProcess().okCode = 0;
    SetOKVariable();
    SetOKVariable();
    // Two publications of 0 add two, though the second brings no new value; SetValueTyped would
    // not count that one.
    EXPECT_EQ(EntryCounter(process->FindEntry(PString("OK"))), before + 2);
    ASSERT_TRUE(GetVariable(kScopeProcess, PString("OK"), out, 0));
    EXPECT_EQ(out.Long(), 0);
    LanguageValueRecord real = MakeReal(0);
    ASSERT_TRUE(SetVariable(kScopeProcess, real, PString("ERROR"), 0));
    // ERROR is a real here, so the code arrives as -43.0.
    SetErrorVariable(-43);
    ASSERT_TRUE(GetVariable(kScopeProcess, PString("ERROR"), out, 0));
    EXPECT_EQ(out.type, kLvReal);
    EXPECT_EQ(out.Real(), -43.0);
    // Over a value of another kind the code comes as a long and the old value goes.
    LanguageValueRecord text = MakeText("not a number", 12);
    // The table owns the text from here on and frees it when the long takes its place; the change
    // of kind still counts once.
    ASSERT_TRUE(SetVariable(kScopeProcess, text, PString("OK"), 0));
    const uint32_t overText = EntryCounter(process->FindEntry(PString("OK")));
    CurrentLanguageProcess().okCode = 1;
    SetOKVariable();
    ASSERT_TRUE(GetVariable(kScopeProcess, PString("OK"), out, 0));
    EXPECT_EQ(out.type, kLvLong);
    EXPECT_EQ(out.Long(), 1);
    EXPECT_EQ(EntryCounter(process->FindEntry(PString("OK"))), overText + 1);
}

} // namespace
