// Watches: every kind made, written and read back in its little-endian stream form, the
// refused kinds, the item references that name rows, the watches texts and tokens
// make, array and BLOB expansion, values edited, expressions that fail, and the task
// switcher that lets one process read another's variables.
#include "design/debugger/LanguageWatches.h"
#include "design/debugger/TaskSwitcher.h"
#include "design/debugger/Watches.h"
#include "tests/design/debugger/DebuggerFixture.h"

#include "app/ProcessGlobals.h"
#include "forms/windows/TreeViews.h"
#include "framework/core/VHandleStreamVIT.h"
#include "framework/core/VMemoryMgr.h"
#include "language/commands/PointerValues.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "tests/app/SchedulerFixture.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using debugtest::DebuggerFixture;

// The text is in Pascal form, a length byte and then the characters, so the count comes from p[0]
// and not from a terminator. A NUL inside the text would be kept, and the longest result is 255
// characters.
std::string Str(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Empties the stream: the handle is detached from it, its bytes are copied out and the handle is
// disposed of here. The stream must not be expected to hold its contents afterwards.
std::vector<uint8_t> Bytes(VHandleStreamVIT& s)
{
    Handle h = nullptr;
    s.DetachHandle(&h);
    std::vector<uint8_t> out;
    // A stream that gives no handle counts as one with no bytes.
    if (h) {
        out.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
        TbHandleDispose(h);
    }
    return out;
}

// A failed write is recorded but does not end the test, so callers still get whatever bytes the
// stream holds and compare those.
std::vector<uint8_t> Written(AWatch& w)
{
    VHandleStreamVIT s;
    EXPECT_EQ(WriteWatchToStream(w, s), 0);
    return Bytes(s);
}

// The inverse of Written. The handle is exactly as long as the bytes, so a cut stream really ends
// where the test cut it. The caller deletes the watch that comes back, and a refused stream gives
// null.
AWatch* ReadBack(const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for a
    // length of zero.
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    VHandleStreamVIT s;
    s.SetHandle(h);
    return ReadWatchFromStream(s);
}

// A pane that only records what the watches insert.
struct RecordingPane : AWatchPane {
    struct Row {
        int32_t parent;
        std::string label;
        int32_t index;
        int32_t subIndex;
    };
    std::vector<Row> rows;
    // Answers ShownFrame and HasFrameContext and is handed to GetLabel. Left null, the pane
    // reports that it has no frame context.
    const RunContext* frame = nullptr;
    // The result is the row's position in the list, 0 for the first, and serves as the item
    // number. The label is taken at once, so a row stays readable after its watch is gone.
    int32_t InsertWatchItem(int32_t parent, int32_t, AWatch& w) override
    {
        uint8_t label[256];
        w.GetLabel(label, 256, frame, 0);
        // -9 marks a watch that carries no indices at all. It has to differ from -1, which an
        // indexable watch gives when no index is set.
        auto* ix = dynamic_cast<AWatchIndexable*>(&w);
        rows.push_back({parent, Str(label), ix ? ix->GetIndex() : -9, ix ? ix->GetSubIndex() : -9});
        return int32_t(rows.size()) - 1;
    }
    // Drops the whole list whichever row is named, so a pane here serves for one expanded watch at
    // a time.
    void DeleteRowChildren(int32_t) override { rows.clear(); }
    void CollapseRow(int32_t) override {}
    void CollapseChildren(int32_t) override {}
    const RunContext* ShownFrame() const override { return frame; }
    uint8_t Options() const override { return 0; }
    bool HasFrameContext() const override { return frame != nullptr; }
    void SuspendDrawing(bool) override {}
};

class WatchTest : public DebuggerFixture {
protected:
    void SetUp() override
    {
        DebuggerFixture::SetUp();
        // Noted before the manager is created, because afterwards the pointer no longer tells
        // whether this fixture made it. TearDown destroys only a manager made here.
        fMadeMemory = gMemoryMgr == nullptr;
        CreateMemoryMgr();
    }
    void TearDown() override
    {
        // Counted for each test in the class, so a reference that a test made and never released
        // fails that test and not a later one.
        EXPECT_EQ(LiveWatchReferences(), 0u) << "every counted watch was given back";
        DebuggerFixture::TearDown();
        if (fMadeMemory)
            DestroyMemoryMgr();
    }
    bool fMadeMemory = false;
    // Stores a duplicate, so the record the caller passed is not the one handed to the variables.
    // A failed ASSERT leaves only this helper; the test that called it runs on.
    static void SetProcessVariable(const char* name, const LanguageValueRecord& v)
    {
        LanguageValueRecord copy;
        ASSERT_TRUE(DuplicateValue(v, copy));
        ASSERT_TRUE(ProcessVariables()->SetValue(PString(name), &copy));
    }
    // Options of 0 give the plain form, so a long of 42 reads "42". The buffer's 256 bytes are the
    // length byte and up to 255 characters.
    static std::string ValueOf(AWatch& w, const RunContext* frame = nullptr)
    {
        uint8_t text[256];
        w.GetValueText(text, 256, frame, 0);
        return Str(text);
    }
    static std::string LabelOf(AWatch& w, const RunContext* frame = nullptr)
    {
        uint8_t text[256];
        w.GetLabel(text, 256, frame, 0);
        return Str(text);
    }
};

TEST_F(WatchTest, EveryKindIsMadeWrittenAndReadBackAsItsOwnClass)
{
    // Pairs of kind and category type. The kinds run from 1 to 51 without 42 to 44, which is 48.
    // The category stands for 28 pairs and each of the other 47 kinds for one, so 75 watches go
    // through the loop below.
    std::vector<std::pair<int32_t, int32_t>> codes;
    for (int32_t kind = 1; kind <= 51; ++kind) {
        // These three numbers lie inside the range but name no watch; MakeWatchOfKind must give
        // null for them, as checked further down.
        if (kind >= 42 && kind <= 44)
            continue;
        if (kind == kWatchCategory)
            for (int32_t type = 1; type <= 28; ++type)
                codes.push_back({kind, type});
        else
            codes.push_back({kind, 0});
    }
    for (auto [kind, type] : codes) {
        SCOPED_TRACE("kind " + std::to_string(kind) + " type " + std::to_string(type));
        AWatch* made = MakeWatchOfKind(kind, type);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Kind(), kind);
        const std::vector<uint8_t> bytes = Written(*made);
        ASSERT_GE(bytes.size(), 4u);
        // The kind takes four bytes, but no kind here exceeds 51, so the lowest byte alone
        // identifies it.
        EXPECT_EQ(bytes[0], uint8_t(kind)) << "the kind leads, low byte first";
        AWatch* back = ReadBack(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Kind(), kind);
        // typeid on the dereferenced pointers compares the dynamic classes. Several kinds may
        // share a class, which is why Kind() is compared separately.
        EXPECT_EQ(typeid(*back), typeid(*made));
        EXPECT_TRUE(back->IsSameWatch(*made));
        // A second writing has to give the same bytes, which would show a member that is lost in
        // reading even if IsSameWatch does not look at it.
        EXPECT_EQ(Written(*back), bytes);
        delete back;
        delete made;
    }
    // 0 and 52 lie just outside the valid range, 42 to 44 are the gap in it, and -1 and 1000 are
    // far off at either side.
    for (int32_t kind : {0, -1, 42, 43, 44, 52, 1000})
        EXPECT_EQ(MakeWatchOfKind(kind, 0), nullptr) << kind;

    // Neighbouring kinds of one table never pass for each other.
    AWatch* a = MakeWatchOfKind(33, 0);
    AWatch* b = MakeWatchOfKind(32, 0);
    AWatch* c = MakeWatchOfKind(51, 0);
    AWatch* d = MakeWatchOfKind(49, 0);
    EXPECT_FALSE(a->IsSameWatch(*b));
    EXPECT_FALSE(c->IsSameWatch(*d));
    delete a;
    delete b;
    delete c;
    delete d;
}

TEST_F(WatchTest, TheStreamIsLittleEndianAndADamagedOneGivesNoWatch)
{
    AWatchParameter p(7);
    p.SetIndex(3);
    // Kind 5 in four bytes, index 3 in four, the unset sub-index as -1 in four, then parameter
    // number 7 in two: 14 bytes in all.
    EXPECT_EQ(Written(p), (std::vector<uint8_t>{5, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0}));
    AWatchVariable v(kWatchInterprocessVariable, PString("gCount"));
    // After the kind and two unset indices comes a 16-bit length of 6 and then the characters,
    // with no terminator: 4 + 8 + 2 + 6 = 20 bytes.
    EXPECT_EQ(Written(v), (std::vector<uint8_t>{2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 6, 0,
                                                'g', 'C', 'o', 'u', 'n', 't'}));

    // Each stream breaks at a different point of the reading. Some end too early; others are long
    // enough but hold a number that cannot be believed, such as a name of 40 characters with one
    // present or 0x40 bytes of tokens with none following.
    struct Damaged {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"a cut kind", {5, 0}},
        {"an unknown kind", {43, 0, 0, 0}},
        {"a category without its type", {1, 0, 0, 0}},
        {"a parameter cut in its indices", {5, 0, 0, 0, 3, 0}},
        {"a name longer than the stream", {3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 40, 0, 'v'}},
        {"a field reference of table 0", {9, 0, 0, 0, 0, 0}},
        {"a field reference too deep", {9, 0, 0, 0, 1, 0, 2, 0, 9, 0}},
        {"expression tokens beyond the stream", {10, 0, 0, 0, 0, 0, 0x40, 0, 0, 0}},
    };
    // Nothing is deleted in this loop, because a refused stream must give null and not a half-read
    // watch.
    for (const Damaged& c : cases)
        EXPECT_EQ(ReadBack(c.bytes), nullptr) << c.what;

    // A name holding a NUL reads as no name.
    AWatch* w = ReadBack({3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 'a', 0, 'b'});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(LabelOf(*w), "");
    delete w;

    // Type 99 is beyond the 28 known ones. The watch can still be built directly, so its label
    // needs an answer that is not a table entry.
    AWatchCategory unknown(99);
    EXPECT_EQ(LabelOf(unknown), "??");
    AWatchCategory locals(kCatLocals);
    EXPECT_EQ(LabelOf(locals), "Locals");
}

TEST_F(WatchTest, ItemReferencesNameTablesFieldsParametersAndCountedWatches)
{
    // References from 32 to 255 are parameters, the number being the reference less 32, so 255
    // gives 223. Above them the two low bits choose the form: 1 is a table or field, with the
    // table from bit 18 and the field from bit 2. Table 3 and field 7 give 786432 + 28 + 1 =
    // 786461. Since parameter numbers use those low bits too, the range decides before the bits
    // do.
    struct Case {
        uint32_t reference;
        int32_t kind;  // 0: no watch
        int16_t table, field, parameter;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {31, 0, 0, 0, 0},
        {32, kWatchParameter, 0, 0, 0},
        {255, kWatchParameter, 0, 0, 223},
        {(3u << 18) | 1u, kWatchFile, 3, 0, 0},
        {(3u << 18) | (7u << 2) | 1u, kWatchField, 3, 7, 0},
        {(5000u << 2), 0, 0, 0, 0},       // an id the table never gave
        {(5000u << 2) | 2u, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        AWatchRef ref;
        // The decoder's answer and the held watch must agree: a refused reference reports false,
        // and the loop then has nothing to look at.
        EXPECT_EQ(DecodeItemReference(c.reference, ref), c.kind != 0) << c.reference;
        if (!c.kind)
            continue;
        ASSERT_NE(ref.Get(), nullptr);
        EXPECT_EQ(ref.Get()->Kind(), c.kind);
        if (auto* f = dynamic_cast<AWatchField*>(ref.Get())) {
            EXPECT_EQ(f->Table(), c.table);
            EXPECT_EQ(f->Field(), c.field);
        }
        if (auto* p = dynamic_cast<AWatchParameter*>(ref.Get())) {
            EXPECT_EQ(p->Number(), c.parameter);
        }
    }
    // Packed watches make packed references; the others a counted clone.
    EXPECT_EQ(AWatchField(3, 7).MakeItemReference(), (3u << 18) | (7u << 2) | 1u);
    EXPECT_EQ(AWatchParameter(0).MakeItemReference(), 32u);
    EXPECT_EQ(LiveWatchReferences(), 0u);

    AWatchConstant stackWatch(PString("Pi"));
    // A constant's name does not fit into 32 bits, so the reference names a counted clone. It
    // starts at 256, clear of the parameters, and has both low bits at 0. Because it is a clone,
    // the original may live on the stack.
    const uint32_t reference = stackWatch.MakeItemReference();
    EXPECT_GE(reference, 256u);
    EXPECT_EQ(reference & 3u, 0u);
    EXPECT_EQ(LiveWatchReferences(), 1u);
    {
        // The inner block gives the hold's count back before the row's is released. With the hold
        // still alive, the release below would not be the last one.
        AWatchRef hold;
        ASSERT_TRUE(DecodeItemReference(reference, hold));
        EXPECT_EQ(hold.Get()->RefCount(), 2) << "the row's count and the hold's";
        EXPECT_TRUE(hold.Get()->IsSameWatch(stackWatch));
        EXPECT_NE(hold.Get(), &stackWatch);
    }
    ReleaseItemReference(reference);
    EXPECT_EQ(LiveWatchReferences(), 0u) << "the row's count was the last";
    AWatchRef gone;
    EXPECT_FALSE(DecodeItemReference(reference, gone)) << "a released reference names nothing again";

    // A resolved process variable keeps its own low bits.
    SetProcessVariable("vWhole", MakeLong(1));
    AWatchVariable v(kWatchProcessVariable, PString("vWhole"));
    const uint32_t packed = v.MakeItemReference();
    // Low bits of 2 mark a process variable. The same number with 3 would mean an interprocess
    // one, and the decoder must refuse that rather than read the wrong table.
    EXPECT_EQ(packed & 3u, 2u);
    AWatchRef vr;
    ASSERT_TRUE(DecodeItemReference(packed, vr));
    EXPECT_EQ(ValueOf(*vr.Get()), "1");
    EXPECT_FALSE(DecodeItemReference((packed & ~3u) | 3u, vr)) << "not an interprocess variable";
    ReleaseItemReference(packed);
}

TEST_F(WatchTest, TokensMakeReferencesWithIndicesAndEverythingElseAnExpression)
{
    using Build = std::function<void(TokenLineBuilder&)>;
    // For the rows of kinds without indices the two last numbers are 0 and are not looked at. For
    // a variable, -1 stands for an index that was not given.
    struct Case {
        const char* what;
        Build build;
        int32_t kind;  // 0: none (references only)
        int32_t index, subIndex;
    } cases[] = {
        {"vA", [](TokenLineBuilder& b) { b.Named(kTokProcessVariable, "vA"); }, kWatchProcessVariable, -1, -1},
        {"vA{3}", [](TokenLineBuilder& b) { b.Named(kTokProcessVariable, "vA").Kind(kTokOpenBrace).Long(3).Kind(kTokCloseBrace); },
         kWatchProcessVariable, 3, -1},
        {"vA{3}{4}",
         [](TokenLineBuilder& b) {
             b.Named(kTokProcessVariable, "vA").Kind(kTokOpenBrace).Long(3).Kind(kTokCloseBrace);
             b.Kind(kTokOpenBrace).Long(4).Kind(kTokCloseBrace);
         },
         kWatchProcessVariable, 3, 4},
        {"vA{3}+1",
         [](TokenLineBuilder& b) {
             // The line begins like an element reference, but an operator follows the closing
             // brace. The tokens left over turn the whole line into an expression; the reference
             // is not cut out of it.
             b.Named(kTokProcessVariable, "vA").Kind(kTokOpenBrace).Long(3).Kind(kTokCloseBrace).Operator(0).Long(1);
         },
         kWatchExpression, 0, 0},
        {"vA{vB}", [](TokenLineBuilder& b) { b.Named(kTokProcessVariable, "vA").Kind(kTokOpenBrace).Named(kTokProcessVariable, "vB").Kind(kTokCloseBrace); },
         kWatchExpression, 0, 0},
        {"<>g", [](TokenLineBuilder& b) { b.Named(kTokInterprocessVariable, "g"); }, kWatchInterprocessVariable, -1, -1},
        {"$x", [](TokenLineBuilder& b) { b.Named(kTokLocalVariable, "x"); }, kWatchLocalVariable, -1, -1},
        {"[2]5", [](TokenLineBuilder& b) { b.Field(5, 2); }, kWatchField, 0, 0},
        {"[2]", [](TokenLineBuilder& b) { b.Field(0, 2); }, kWatchFile, 0, 0},
        {"1+2", [](TokenLineBuilder& b) { b.Long(1).Operator(0).Long(2); }, kWatchExpression, 0, 0},
    };
    // An index counts as such only when it is a literal number. With vB between the braces the
    // element could change between two looks, so the line stays an expression that is evaluated.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TokenLineBuilder b;
        c.build(b);
        Handle line = b.Take();
        AWatch* w = WatchFromTokens(line, nullptr);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Kind(), c.kind);
        if (auto* ix = dynamic_cast<AWatchIndexable*>(w)) {
            EXPECT_EQ(ix->GetIndex(), c.index);
            EXPECT_EQ(ix->GetSubIndex(), c.subIndex);
        }
        // The third argument asks for references only, and an expression then gives null. Deleting
        // that null is allowed. The same line serves both calls, so it is disposed of only at the
        // end of the turn.
        AWatch* strict = WatchFromTokens(line, nullptr, true);
        EXPECT_EQ(strict != nullptr, c.kind != kWatchExpression) << "references only refuse the expression";
        delete strict;
        delete w;
        TbHandleDispose(line);
    }
}

TEST_F(WatchTest, ArraysAndBlobsExpandToAtMostAHundredElements)
{
    // An array gives two leading rows and then its elements from 1, at most 100 of them: 150 longs
    // give 2 + 100 rows ending at index 100, and 3 longs give 5 rows ending at 3. A BLOB has no
    // leading rows and counts from 0, so 500 bytes end at 99.
    struct Case {
        const char* what;
        std::function<LanguageValueRecord()> make;
        size_t rows;
        int32_t firstIndex, lastIndex;
    } cases[] = {
        {"150 longs",
         [] {
             LanguageValueRecord v = MakeUndefined();
             EXPECT_TRUE(DeclareArray(v, kLvLongArray, 150, true, 0, true));
             return v;
         },
         102, -2, 100},
        {"3 longs",
         [] {
             LanguageValueRecord v = MakeUndefined();
             EXPECT_TRUE(DeclareArray(v, kLvLongArray, 3, true, 0, true));
             return v;
         },
         5, -2, 3},
        {"a BLOB of 30 bytes",
         [] {
             // The BLOB is laid out by hand: its size as a 32-bit number at offset 2 and the
             // handle of its bytes at offset 6. The two must agree, since the size is what says
             // how many bytes there are.
             LanguageValueRecord v = MakeUndefined();
             v.type = kLvBlob;
             v.Set<int32_t>(2, 30);
             v.SetHandle(6, TbHandleNewZeroed(30));
             return v;
         },
         30, 0, 29},
        {"a BLOB of 500 bytes",
         [] {
             LanguageValueRecord v = MakeUndefined();
             v.type = kLvBlob;
             v.Set<int32_t>(2, 500);
             v.SetHandle(6, TbHandleNewZeroed(500));
             return v;
         },
         100, 0, 99},
        {"a long", [] { return MakeLong(4); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LanguageValueRecord v = c.make();
        // One variable name is used for all the cases, so each turn replaces an array, a BLOB or a
        // plain long with the next value.
        ASSERT_TRUE(ProcessVariables()->SetValue(PString("vArr"), &v));
        AWatchVariable w(kWatchProcessVariable, PString("vArr"));
        // IsExpandable has to agree with what ExpandValue inserts; otherwise a row would offer to
        // open and show nothing.
        EXPECT_EQ(w.IsExpandable(nullptr), c.rows > 0);
        // A new pane for each turn, because the rows of an earlier case would add to the count.
        RecordingPane pane;
        w.ExpandValue(pane, 0);
        ASSERT_EQ(pane.rows.size(), c.rows);
        // front and back are undefined on an empty vector, which is what the plain long leaves.
        if (c.rows) {
            EXPECT_EQ(pane.rows.front().index, c.firstIndex);
            EXPECT_EQ(pane.rows.back().index, c.lastIndex);
        }
    }
    // An element's label carries its index between braces.
    AWatchVariable element(kWatchProcessVariable, PString("vArr"));
    // By now vArr holds the plain long of the last case. The label is made from the name and the
    // index alone, whatever the variable contains.
    element.SetIndex(12);
    EXPECT_EQ(LabelOf(element), "vArr{12}");
}

TEST_F(WatchTest, APointerExpandsToWhatItDesignates)
{
    SetProcessVariable("vTarget", MakeLong(8));
    // The target is found by scope and name. The element of -1 means the variable itself, so the
    // row under the pointer is labelled without braces.
    PointerTarget target;
    target.scope = kScopeProcess;
    target.name = "vTarget";
    target.element = -1;
    LanguageValueRecord p = MakePointerValue(target);
    ASSERT_TRUE(ProcessVariables()->SetValue(PString("vPtr"), &p));
    AWatchVariable ptr(kWatchProcessVariable, PString("vPtr"));
    EXPECT_TRUE(ptr.IsExpandable(nullptr));
    // A pointer's own value text is the name of its target; the 8 belongs to the row that appears
    // under it.
    EXPECT_EQ(ValueOf(ptr), "vTarget");
    RecordingPane pane;
    ptr.ExpandValue(pane, 0);
    ASSERT_EQ(pane.rows.size(), 1u);
    EXPECT_EQ(pane.rows[0].label, "vTarget");

    // A nil pointer has nothing under it; Self without a form object is nothing.
    LanguageValueRecord nil = MakeNilPointer();
    ASSERT_TRUE(ProcessVariables()->SetValue(PString("vPtr"), &nil));
    RecordingPane none;
    // The same watch object is asked again after the variable was changed. It looks the value up
    // at each call, so the earlier target is not remembered.
    ptr.ExpandValue(none, 0);
    EXPECT_TRUE(none.rows.empty());
    AWatchNamedRow self(kWatchSelf);
    EXPECT_EQ(LabelOf(self), "Self");
    EXPECT_EQ(ValueOf(self), "");
}

TEST_F(WatchTest, TypedValuesGoIntoVariablesLocalsAndFieldsAndAFailingExpressionTellsItsError)
{
    SetProcessVariable("vN", MakeLong(5));
    AWatchVariable n(kWatchProcessVariable, PString("vN"));
    EXPECT_TRUE(n.CanEditValue(nullptr));
    EXPECT_TRUE(n.SetValueFromText(PString("42"), nullptr));
    EXPECT_EQ(ValueOf(n), "42");
    uint8_t hex[256];
    // The option changes only the text, not the stored value: 42 is 2 times 16 plus 10, hence 2A.
    n.GetValueText(hex, 256, nullptr, kWatchHexadecimal);
    EXPECT_EQ(Str(hex), "0x2A");

    // An element of an array.
    LanguageValueRecord arr = MakeUndefined();
    ASSERT_TRUE(DeclareArray(arr, kLvLongArray, 4, true, 0, true));
    ASSERT_TRUE(ProcessVariables()->SetValue(PString("vArr"), &arr));
    AWatchVariable e(kWatchProcessVariable, PString("vArr"));
    e.SetIndex(2);
    EXPECT_TRUE(e.SetValueFromText(PString("7"), nullptr));
    EXPECT_EQ(ValueOf(e), "7");
    // An array as a whole has no single value to type in. SetValueFromText refuses by itself, so
    // it does not depend on the caller having asked CanEditValue first.
    AWatchVariable whole(kWatchProcessVariable, PString("vArr"));
    EXPECT_FALSE(whole.CanEditValue(nullptr));
    EXPECT_FALSE(whole.SetValueFromText(PString("7"), nullptr));

    // A variable that does not exist yet shows its name and no value, then its value.
    AWatchVariable later(kWatchProcessVariable, PString("vLater"));
    EXPECT_EQ(LabelOf(later), "vLater");
    EXPECT_EQ(ValueOf(later), "");
    EXPECT_FALSE(later.SetValueFromText(PString("1"), nullptr));
    SetProcessVariable("vLater", MakeLong(9));
    EXPECT_EQ(ValueOf(later), "9");

    // A field of no structure does not exist: refused, nothing stored.
    static int sWrites = 0;
    sWrites = 0;
    // The comma expression counts the call and still returns 0, so a write that did get through
    // would look successful and only the counter would tell.
    gInterpreterServices.WriteField = [](const FieldPath&, const LanguageValue&) -> int16_t { return ++sWrites, 0; };
    AWatchField field(1, 1);
    EXPECT_FALSE(field.SetValueFromText(PString("8"), nullptr));
    EXPECT_EQ(sWrites, 0);

    // A failing expression shows its error number.
    TokenLineBuilder b;
    b.Alpha("a").Operator(6).Long(1);
    Handle line = b.Take();
    AWatchExpression failing(line, 0);
    EXPECT_EQ(ValueOf(failing), "Error 15");
    EXPECT_EQ(CurrentLanguageProcess().stopCode, 0) << "the evaluation leaves no stop behind";
    TbHandleDispose(line);
    TokenLineBuilder ok;
    // Operator 0 is the addition, so the tokens read 2+3.
    ok.Long(2).Operator(0).Long(3);
    line = ok.Take();
    AWatchExpression sum(line, 0);
    EXPECT_EQ(ValueOf(sum), "5");
    // Two expressions are told apart by their tokens. A clone has the same ones and must therefore
    // both compare equal and write the same bytes.
    EXPECT_FALSE(sum.IsSameWatch(failing));
    AWatch* copy = sum.Clone();
    EXPECT_TRUE(copy->IsSameWatch(sum));
    EXPECT_EQ(Written(*copy), Written(sum));
    delete copy;
    TbHandleDispose(line);
}

// --- The task switcher over processes of the scheduler ----------------------------------

std::function<void()> gBody;
// The body runs within the process's first slice; nothing of it stays on the fiber,
// whose stack is dropped unwound when the scheduler shuts down.
void RunBody()
{
    gBody();
    // Returning would end the process and its variables would go with it. The endless yield keeps
    // the process there for the switcher to enter.
    for (;;)
        YieldProcess();
}
// Returns straight after the body, which ends the process. The test uses it for a process number
// that was once valid.
void RunAndEnd() { gBody(); }

class TaskSwitcherTest : public DebuggerFixture {
protected:
    void SetUp() override
    {
        DebuggerFixture::SetUp();
        schedtest::TheLog() = schedtest::Log{};
        TbEntryResetAll();
        // Patched after the reset above, which would otherwise remove the replacement again.
        TbEntryPatchAs<TbWaitNextEventProc>(kTrapWaitNextEvent, schedtest::FakeWaitNextEvent);
        TheSchedulerHooks() = SchedulerHooks{};
        Sched() = SchedulerGlobals{};
        InitScheduler();
        // A copy of the services the base fixture set up. It is put back once the process globals
        // and the language runtime are started, so that whatever those install does not stay in
        // place of the fixture's own.
        const InterpreterServices methods = gInterpreterServices;
        InstallProcessGlobals();
        StartLanguageRuntime();
        gInterpreterServices = methods;
        StartDebugger();
    }
    void TearDown() override
    {
        // The processes' globals are freed while the scheduler still runs; only then is it shut
        // down and its state cleared.
        FreeAllProcessGlobals();
        ClearProcessGlobalSlots();
        ShutDownScheduler();
        TheSchedulerHooks() = SchedulerHooks{};
        TheApplicationHooks() = ApplicationHooks{};
        Sched() = SchedulerGlobals{};
        TbEntryResetAll();
        // Set after the globals were cleared, since the clearing would overwrite it.
        Sched().noYield = true;
        gBody = nullptr;
        DebuggerFixture::TearDown();
    }
    // A process that sets its own vWho and then waits.
    int16_t StartProcess(const char* who, ProcessProcedure procedure = RunBody)
    {
        const std::string name = who;
        // The name is captured by value, so the body does not depend on the caller's text. There
        // is one gBody for all processes: the single scheduler pass below runs it in the new
        // process's first slice, and only then may the next call replace it.
        gBody = [name] {
            LanguageValueRecord v = MakeTextFromPString(PString(name));
            ProcessVariables()->SetValue(PString("vWho"), &v);
        };
        const int16_t n = NewProcess(procedure, 1, 0, true);
        EXPECT_GT(n, 0);
        SchedulerLoop(false);
        return n;
    }
    // The watch is made anew at each call and asked without a frame, so the answer comes from the
    // process that is current at that moment.
    static std::string Who()
    {
        AWatchVariable w(kWatchProcessVariable, PString("vWho"));
        uint8_t text[256];
        w.GetValueText(text, 256, nullptr, 0);
        return Str(text);
    }
};

TEST_F(TaskSwitcherTest, SwitchersNestAndPutBackWhatWasCurrent)
{
    const int16_t a = StartProcess("A");
    const int16_t b = StartProcess("B");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Cleared first, so that the switcher's setting of it can be seen, and its putting back after
    // the block as well.
    Sched().noYield = false;
    EXPECT_EQ(CurrentProcessNumber(), 0);
    EXPECT_EQ(Who(), "");
    {
        ATaskSwitcher toA(a);
        EXPECT_TRUE(toA.Switched());
        EXPECT_EQ(CurrentProcessNumber(), a);
        EXPECT_TRUE(Sched().noYield) << "a switched process cannot yield";
        EXPECT_EQ(Who(), "A");
        {
            ATaskSwitcher toB(b);
            EXPECT_EQ(CurrentProcessNumber(), b);
            EXPECT_EQ(Who(), "B");
            EXPECT_EQ(TaskSwitchCount(), 2);
            // Valid tells that the process exists, Switched that something was changed. Entering
            // the current process is valid without a switch, so this object adds nothing to the
            // count of 2 and its destructor has nothing to undo.
            ATaskSwitcher again(b);
            EXPECT_TRUE(again.Valid());
            EXPECT_FALSE(again.Switched()) << "the current process changes nothing";
        }
        EXPECT_EQ(CurrentProcessNumber(), a);
        EXPECT_EQ(Who(), "A");
    }
    EXPECT_EQ(CurrentProcessNumber(), 0);
    EXPECT_FALSE(Sched().noYield);
    EXPECT_EQ(TaskSwitchCount(), 0);
    EXPECT_EQ(Who(), "");

    // An ended process (and one that never was) switches nothing.
    gBody = [] {};
    const int16_t ended = NewProcess(RunAndEnd, 1, 0, true);
    ASSERT_GT(ended, 0);
    // Several passes, so that the process gets its slice and has ended before its number is tried.
    for (int i = 0; i < 5; ++i)
        SchedulerLoop(false);
    for (int16_t n : {ended, int16_t(999)}) {
        // After a failed switch the current process stays what it was, and variables are read from
        // there. Valid() is therefore what tells a caller whose values it sees.
        ATaskSwitcher none(n);
        EXPECT_FALSE(none.Valid()) << n;
        EXPECT_EQ(CurrentProcessNumber(), 0);
        EXPECT_EQ(Who(), "");
    }
}

}  // namespace
