// The form object base: event enabling, the object's own method, bounds by border,
// band filters, values of variables, and the per-line value cache.
#include "tests/forms/runtime/FormFixture.h"

#include "forms/runtime/VCVCache.h"
#include "language/commands/PointerValues.h"
#include "language/runtime/LanguageProcess.h"
#include "toolbox/Memory.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

using namespace formtest;

// Loads small forms built in memory into a form context, finds their runtime objects by name, and
// checks how these answer events, language variables, borders, band filters, pages and redraw
// requests. The form and its methods go into the fixture first and LoadForm follows, since the
// runtime objects are looked up in the loaded form. Method runs are observed through a log string,
// a result or a replaced runtime service, and invalidation through a context subclass that records
// rectangles. The per-line value cache needs no form and is tested alone, with records made by
// small helpers. The process's object pointer outlives a test, so the test that writes it zeroes
// it at the end.
TEST(EventSets, TheOneRuleOfEventEnabling)
{
    struct Case {
        uint64_t set;
        int16_t event;
        bool enabled;
        // The event code the rule settled on, which is reported for refusals too. With the set { 1
        // }, event 13 falls back to 4, 4 is not in the set, and the answer is false with byte 4.
        // The code is cut to eight bits, so -1 reads back as 255.
        uint8_t byte;
    } const cases[] = {
        { 0, 0, true, 0 },
        { 0, 2, true, 2 },
        { 0, 1, false, 1 },
        { Events({ 4 }), 13, true, 4 },   // a double click falls back to a click
        { Events({ 13 }), 13, true, 13 },
        { Events({ 1 }), 13, false, 4 },
        { ~uint64_t(0), 64, false, 64 },  // codes of 64 and above never
        { ~uint64_t(0), -1, false, 255 },
        { Events({ 63 }), 63, true, 63 },
    };
    for (const Case& c : cases) {
        // Starts at 0, so a row such as set 0 with event 1, which expects byte 1, fails if the
        // function leaves the byte alone when it refuses an event.
        uint8_t byte = 0;
        EXPECT_EQ(IsEventInSet(c.set, c.event, &byte), c.enabled) << c.event;
        EXPECT_EQ(byte, c.byte) << c.event;
    }
}

class VFormObjectTest : public FormFixture {
protected:
    // Goes from the name to the form's object and from there to its runtime object. The context
    // must have its form loaded. Objects of a page other than the current one are found as well,
    // which the page test relies on.
    VFormObject* Object(VFormContext& context, const char* name)
    {
        return RuntimeObjectOf(FindObjectByName(context.Form(), PString(name)));
    }
};

TEST_F(VFormObjectTest, AnObjectRunsItsMethodForTheEventsItEnables)
{
    // The first list given to MakeForm is the background page and the second is page 1. The form
    // enables all events while the objects differ in theirs, so the refusals below come from the
    // objects' own sets.
    AddForm(5, [] {
        ObjectDesc click { 9, "click", 40, Events({ 4 }) };
        ObjectDesc none { 9, "none", 41, 0 };
        ObjectDesc shape { 2, "shape" };
        return MakeForm({ {}, { click, none, shape } }, ~uint64_t(0));
    });
    AddLogMethod(40, "c");
    AddLogMethod(41, "n");
    VFormContext context(fTable, false);
    ASSERT_TRUE(context.LoadForm(RefTo(5), false));
    VFormObject* click = Object(context, "click");
    VFormObject* none = Object(context, "none");
    VFormObject* shape = Object(context, "shape");
    ASSERT_TRUE(click && none && shape);
    EXPECT_EQ(click->GetMethodNumber(), 40);
    EXPECT_EQ(shape->GetMethodNumber(), 0);
    // Emptied after loading, so the string compared below holds just the runs this test asks for:
    // one of "c" and two of "n".
    ClearLog();
    EXPECT_TRUE(click->RunMethod(13, nullptr)) << "13 runs as 4";
    EXPECT_FALSE(click->RunMethod(1, nullptr));
    EXPECT_TRUE(none->RunMethod(0, nullptr)) << "0 and 2 are enabled for every object";
    EXPECT_TRUE(none->RunMethod(2, nullptr));
    EXPECT_FALSE(none->RunMethod(4, nullptr));
    EXPECT_FALSE(shape->RunMethod(0, nullptr)) << "no method, nothing runs";
    EXPECT_EQ(Log(), "cnn");
    EXPECT_EQ(CurrentFormProcess().currentObject, nullptr) << "the current object comes back after each run";
    EXPECT_TRUE(click->HasLoadedCode());
    // From here on the service answers that no method code is to stay loaded. The line before
    // shows that without this answer the code was still there after a run.
    TheFormRuntimeServices().KeepNoMethodCodeLoaded = [] { return true; };
    click->RunMethod(4, nullptr);
    EXPECT_FALSE(click->HasLoadedCode()) << "the code goes after the outermost run";
    // The code was dropped by the previous run, so this one has to load it again. The second "c"
    // in the log proves that it did run.
    click->RunMethod(4, nullptr);
    EXPECT_EQ(Log(), "cnncc");
}

TEST_F(VFormObjectTest, AMethodResultAndTheCurrentObjectDuringTheRun)
{
    AddForm(5, [] { return MakeForm({ {}, { { 9, "button", 42, Events({ 4, 24 }) } } }, 0); });
    // $0 := 42
    MethodCodeBuilder builder;
    // One line is the whole method: it assigns 42 to parameter 0, and that parameter is what
    // RunMethod hands back as the result.
    TokenLineBuilder line;
    line.Parameter(0).Kind(kTokAssign).Long(42);
    builder.AddLine(line);
    AddMethod(42, builder.Take(true));
    VFormContext context(fTable, false);
    ASSERT_TRUE(context.LoadForm(RefTo(5), false));
    VFormObject* button = Object(context, "button");
    // A value neither run can produce. After the first run it holds 42, so the 0 expected after
    // event 24 must have been written by RunMethod and is not a leftover.
    int32_t result = -1;
    EXPECT_TRUE(button->RunMethod(4, &result));
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(button->RunMethod(24, &result));
    EXPECT_EQ(result, 0) << "event 24 runs without a result";
    EXPECT_EQ(Stop(), 0);
}

// While an object's method runs, the process's object pointer designates the object's
// variable (none for an object without one); the pointer of the run around it comes
// back after.
TEST_F(VFormObjectTest, TheObjectPointerDesignatesTheVariableWhileTheMethodRuns)
{
    ObjectDesc named { 9, "named", 40, Events({ 4 }) };
    named.variable = "bGo";
    ObjectDesc unnamed { 9, "unnamed", 41, Events({ 4 }) };
    AddForm(5, [=] { return MakeForm({ {}, { named, unnamed } }, 0); });
    AddLogMethod(40, "n");
    AddLogMethod(41, "u");
    // Static so that the service lambda can reach it without a capture. It points at the local
    // vector below and must be reset before that vector goes out of scope.
    static std::vector<PointerTarget>* seen;
    std::vector<PointerTarget> targets;
    seen = &targets;
    TheFormRuntimeServices().PushCallDescriptor = [](ACodeDesc* d) {
        // The descriptor belongs to this replacement once it is passed in, so it is deleted before
        // the early return and goes away even when nothing is being recorded.
        delete d;
        if (seen == nullptr)
            return;
        LanguageValueRecord v = MakeUndefined();
        v.type = kLvPointer;
        // ReadPointer takes a language value, while the process keeps a bare block. The block is
        // therefore copied into a new handle inside a pointer value, and ClearValue gets rid of
        // that copy without touching the process's own block.
        Handle block = TbHandleNewZeroed(kPointerBlockSize);
        std::memcpy(*block, CurrentLanguageProcess().objectPointer, kPointerBlockSize);
        v.SetHandle(kLvPayload, block);
        seen->push_back(ReadPointer(v));
        ClearValue(v);
    };
    VFormContext context(fTable, false);
    ASSERT_TRUE(context.LoadForm(RefTo(5), false));
    // A recognisable pointer standing for the run around these two. The bytes after the name are
    // zero by the rules of array initialisation, so the whole block can be compared later.
    uint8_t outer[kPointerBlockSize] = { 1, 1, 5, 'o', 'u', 't', 'e', 'r' };
    std::memcpy(CurrentLanguageProcess().objectPointer, outer, kPointerBlockSize);
    ASSERT_TRUE(Object(context, "named")->RunMethod(4, nullptr));
    ASSERT_TRUE(Object(context, "unnamed")->RunMethod(4, nullptr));
    // The service was called once per run. The count has to be asserted before the two elements
    // are read.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_TRUE(targets[0].variable);
    EXPECT_EQ(targets[0].name, "bGo");
    EXPECT_EQ(targets[0].scope, 1) << "a process variable";
    EXPECT_TRUE(IsNilPointer(targets[1])) << "an object without a variable";
    // Compared byte for byte after both runs, so neither the object with a variable nor the one
    // without may leave its own pointer behind.
    EXPECT_EQ(std::memcmp(CurrentLanguageProcess().objectPointer, outer, kPointerBlockSize), 0);
    // The block belongs to the process and not to this test, so the "outer" pointer is wiped.
    std::memset(CurrentLanguageProcess().objectPointer, 0, kPointerBlockSize);
    // The lambda may be called again after the vector is gone; with null here it only deletes the
    // descriptor.
    seen = nullptr;
}

TEST_F(VFormObjectTest, BoundsGrowByTheBorder)
{
    struct Case {
        uint8_t border;
        // How far each edge moves outwards. Border 5 grows by 4, which turns { 100, 200, 150, 260
        // } into { 96, 196, 154, 264 }. The values 8 and 200 show that a border outside the
        // handled ones leaves the rectangle unchanged.
        int16_t grow;
    } const cases[] = { { 0, 0 }, { 1, 2 }, { 2, 2 }, { 7, 2 }, { 3, 3 }, { 4, 3 }, { 6, 3 }, { 5, 4 }, { 8, 0 }, { 200, 0 } };
    std::vector<ObjectDesc> objects;
    for (const Case& c : cases) {
        // The border number is part of the name, so the second loop finds each object from its
        // case alone. Border values must therefore stay distinct in the table.
        ObjectDesc spec { 2, "b" + std::to_string(c.border) };
        spec.border = c.border;
        spec.rect = { 100, 200, 150, 260 };
        objects.push_back(spec);
    }
    // The lambda holds its own copy of the list, so building the form does not depend on the local
    // vector.
    AddForm(6, [objects] { return MakeForm({ {}, objects }, 0); });
    VFormContext context(fTable, false);
    ASSERT_TRUE(context.LoadForm(RefTo(6), false));
    for (const Case& c : cases) {
        VFormObject* object = Object(context, ("b" + std::to_string(c.border)).c_str());
        ASSERT_NE(object, nullptr);
        const TbRect r = object->GetBounds();
        // The border is printed as int because a uint8_t would be streamed as a character.
        EXPECT_EQ(r.top, 100 - c.grow) << int(c.border);
        EXPECT_EQ(r.left, 200 - c.grow) << int(c.border);
        EXPECT_EQ(r.bottom, 150 + c.grow) << int(c.border);
        EXPECT_EQ(r.right, 260 + c.grow) << int(c.border);
    }
}

TEST_F(VFormObjectTest, BandFiltersAndHiding)
{
    AddForm(6, [] {
        ObjectDesc header { 2, "header" }, detail { 2, "detail" }, across { 9, "across" };
        header.rect = { 0, 0, 10, 10 };
        detail.rect = { 25, 0, 35, 10 };
        // Runs from 5 to 60, across the lines at 20 and 40. Filter 1 takes it, filter 2 leaves it
        // out although it covers 20 to 40, and adding 32 to filter 2 brings it in.
        across.rect = { 5, 0, 60, 10 };
        return MakeForm({ {}, { header, detail, across } }, 0);
    });
    VFormContext context(fTable, true);
    ASSERT_TRUE(context.LoadForm(RefTo(6), false));
    // The band filters depend on these lines, so they are set before the first match. "header"
    // ends at 10, before the line at 20, and "detail" lies between 20 and 40.
    context.SetListLines({ 100, 20, 40, 60 });
    struct Case {
        // A combination of bits. 16 turns the choice round: 2 gives "detail", and 2 | 16 gives the
        // other two. By itself 16 excludes nothing, so all three match.
        int32_t filter;
        const char* matching;
    } const cases[] = {
        { -1, "header detail across" },
        { 15, "header detail across" },
        { 16, "header detail across" },
        { 1, "header across" },
        { 2, "detail" },
        { 2 | 32, "detail across" },
        { 2 | 16, "header across" },
        { 4, "" },
        { 4 | 128, "across" },   // opaque: active objects always
        { 1 | 64, "header" },    // plug-in areas excluded: "across" is subtype 0, kept below
    };
    for (const Case& c : cases) {
        std::string matching;
        // The names are tried in a fixed order and joined by single blanks, so one string
        // comparison covers both missing and surplus objects.
        for (const char* name : { "header", "detail", "across" })
            if (Object(context, name)->MatchesBandFilter(c.filter))
                matching += (matching.empty() ? "" : " ") + std::string(name);
        if (c.filter == (1 | 64))
            EXPECT_EQ(matching, "header across") << c.filter;
        else
            EXPECT_EQ(matching, c.matching) << c.filter;
    }
    // State flags in the high half must all be set.
    VFormObject* header = Object(context, "header");
    header->SetStateFlags(0x5);
    // The object holds 0x5. Asking for 0x5 finds both bits; asking for 0x7 in the next line also
    // wants 0x2, which is not set, and one missing bit is enough to refuse.
    EXPECT_TRUE(header->MatchesBandFilter(int32_t((0x5u << 16) | 256 | 1)));
    EXPECT_FALSE(header->MatchesBandFilter(int32_t((0x7u << 16) | 256 | 1)));
    // An object across the detail band of a list form never marks itself for redraw.
    VFormObject* across = Object(context, "across");
    across->SetNeedsRedraw(true);
    EXPECT_FALSE(across->NeedsRedraw());
    header->SetHidden(true, false, 0);
    EXPECT_TRUE(header->IsHidden());
    EXPECT_TRUE(header->NeedsRedraw());
    header->SetHidden(false, true, 0);
    EXPECT_FALSE(header->IsHidden());
}

TEST_F(VFormObjectTest, ValuesOfVariablesAsLongRealAndBoolean)
{
    AddForm(6, [] {
        ObjectDesc v { 9, "v" };
        v.variable = "vValue";
        ObjectDesc unnamed { 9, "unnamed" };
        return MakeForm({ {}, { v, unnamed, { 2, "shape" } } }, 0);
    });
    VFormContext context(fTable, false);
    ASSERT_TRUE(context.LoadForm(RefTo(6), false));
    VFormObject* v = Object(context, "v");
    struct Case {
        double real;
        // Halves round away from zero: -0.5 becomes -1 and 2.5 becomes 3. A real beyond the range
        // of a long stops at the limit, so 1e12 gives INT32_MAX and does not wrap.
        int32_t asLong;
        bool asBoolean;
    } const cases[] = { { 0.0, 0, false }, { -0.5, -1, true }, { 2.5, 3, true }, { 1e12, INT32_MAX, true } };
    for (const Case& c : cases) {
        LanguageValueRecord value;
        value.type = kLvReal;
        value.Set<double>(kLvPayload, c.real);
        ASSERT_TRUE(v->SetValue(value));
        EXPECT_EQ(v->GetValueType(), kLvReal);
        EXPECT_DOUBLE_EQ(v->GetValueAsReal(), c.real);
        EXPECT_EQ(v->GetValueAsLong(), c.asLong) << c.real;
        EXPECT_EQ(v->GetValueAsBoolean(), c.asBoolean) << c.real;
    }
    // The variable holds a real from the loop above. The long 7 is converted to 7.0 on the way in,
    // and the checks below read the variable directly to see that its type survived.
    EXPECT_TRUE(v->SetLong(7));
    EXPECT_EQ(v->GetValueAsLong(), 7);
    const LanguageValueRecord held = Var(kScopeProcess, "vValue");
    ASSERT_EQ(held.type, kLvReal) << "the variable keeps its type";
    EXPECT_EQ(held.Real(), 7.0) << "the variable itself holds what the object set";
    // Shared by both failing reads. Its type is checked afterwards to show that neither left a
    // half-filled value.
    LanguageValueRecord out;
    EXPECT_FALSE(Object(context, "unnamed")->GetValue(out, nullptr, false));
    EXPECT_FALSE(Object(context, "shape")->GetValue(out, nullptr, false));
    EXPECT_EQ(out.type, kLvUndefined);
}

// Builds a text whose characters live in a handle of exactly their length, with the count in the
// record and no terminator. The count is an int16_t, so the string may have at most 32767
// characters. The caller clears the value to free the handle.
LanguageValueRecord Text(const std::string& s)
{
    LanguageValueRecord v;
    v.type = kLvText;
    Handle h = TbHandleNew(int32_t(s.size()));
    std::memcpy(*h, s.data(), s.size());
    v.Set<int16_t>(kLvTextCount, int16_t(s.size()));
    v.SetHandle(kLvTextHandle, h);
    return v;
}

// Builds an alpha, whose characters sit in the record itself behind a length byte. The string may
// therefore have at most 255 characters, and there is no handle to free.
LanguageValueRecord Alpha(const std::string& s)
{
    LanguageValueRecord v;
    v.type = kLvAlpha;
    v.Alpha()[0] = uint8_t(s.size());
    std::memcpy(v.Alpha() + 1, s.data(), s.size());
    return v;
}

LanguageValueRecord Long(int32_t n)
{
    LanguageValueRecord v;
    v.type = kLvLong;
    v.Set<int32_t>(kLvPayload, n);
    return v;
}

TEST(VCVCacheTest, LinesAndFlags)
{
    VCVCache cache;
    EXPECT_EQ(cache.BaseLine(), -1);
    LanguageValueRecord five = Long(5);
    cache.StoreLineValue(-1, &five, nullptr);
    EXPECT_EQ(cache.ValueCount(), 1) << "line -1 is index 0";
    LanguageValueRecord out;
    EXPECT_TRUE(cache.GetLineValue(-1, &out, nullptr));
    EXPECT_EQ(out.Long(), 5);
    // Growth in steps of 20.
    cache.StoreLineValue(3, &five, nullptr);
    EXPECT_EQ(cache.ValueCount(), 20);
    cache.StoreLineValue(19, &five, nullptr);
    EXPECT_EQ(cache.ValueCount(), 40);
    EXPECT_FALSE(cache.GetLineValue(7, &out, nullptr));
    EXPECT_EQ(out.type, kLvUndefined);
    EXPECT_FALSE(cache.GetLineValue(500, &out, nullptr));
    // A flag 0 beyond the flags allocates nothing and reads back 0.
    uint8_t zero = 0, one = 1, flag = 9;
    cache.StoreLineValue(30, nullptr, &zero);
    EXPECT_EQ(cache.FlagCount(), 0);
    // No value is asked for, so the answer is true although nothing was stored for the line.
    EXPECT_TRUE(cache.GetLineValue(30, nullptr, &flag));
    EXPECT_EQ(flag, 0);
    cache.StoreLineValue(2, nullptr, &one);
    EXPECT_EQ(cache.FlagCount(), 20);
    cache.GetLineValue(2, nullptr, &flag);
    EXPECT_EQ(flag, 1);
    // A line below the base line starts the cache again from it.
    cache.StoreLineValue(-5, &five, nullptr);
    EXPECT_EQ(cache.BaseLine(), -5);
    EXPECT_FALSE(cache.GetLineValue(3, &out, nullptr)) << "the earlier lines are gone";
    EXPECT_TRUE(cache.GetLineValue(-5, &out, nullptr));
}

// A slot is as large as its contents have needed so far: it grows when an alpha follows a number
// and keeps its size in the opposite case. Whoever changes this must keep the larger slot, or
// decide by its size before writing an alpha.
TEST(VCVCacheTest, SlotsAreReusedAndCopiesAreTheCallersOwn)
{
    VCVCache cache;
    LanguageValueRecord alpha = Alpha("Smith");
    cache.StoreLineValue(0, &alpha, nullptr);
    EXPECT_EQ(cache.SlotSize(0), kLanguageRecordSize);
    LanguageValueRecord number = Long(12);
    cache.StoreLineValue(0, &number, nullptr);
    EXPECT_EQ(cache.SlotSize(0), kLanguageRecordSize) << "a number after a text reuses the 260-byte record";
    cache.StoreLineValue(1, &number, nullptr);
    EXPECT_EQ(cache.SlotSize(1), kLanguageValueSize);
    cache.StoreLineValue(1, &alpha, nullptr);
    EXPECT_EQ(cache.SlotSize(1), kLanguageRecordSize) << "a text after a number takes a full record";
    LanguageValueRecord out;
    ASSERT_TRUE(cache.GetLineValue(1, &out, nullptr));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.Alpha() + 1), out.Alpha()[0]), "Smith");

    // A text: what the caller gets and clears is its own copy.
    LanguageValueRecord text = Text("a long text");
    cache.StoreLineValue(2, &text, nullptr);
    // The text is cleared straight after it is stored. The reads below work only if the cache
    // copied the characters and did not keep the caller's handle.
    ClearValue(text);
    // Read twice on purpose. The first pass clears what it got, and the second finds the text
    // whole only if that was not the cache's own handle.
    for (int i = 0; i < 2; ++i) {
        LanguageValueRecord got;
        ASSERT_TRUE(cache.GetLineValue(2, &got, nullptr));
        ASSERT_EQ(got.type, kLvText);
        EXPECT_EQ(std::string(*got.TextHandle(), size_t(got.TextCount())), "a long text");
        ClearValue(got);
    }
    cache.Clear();
    EXPECT_EQ(cache.ValueCount(), 0);
    EXPECT_FALSE(cache.GetLineValue(2, &out, nullptr));
}

} // namespace

namespace {

using namespace formtest;

// A look that has reported a change is followed by false until the next assignment. What counts is
// who assigns, not whether the value differs.
TEST_F(VFormObjectTest, AVariableChangedByOthersButNotByTheObjectItself)
{
    AddForm(6, [] {
        ObjectDesc v { 9, "v" };
        v.variable = "vShown";
        return MakeForm({ {}, { v } }, 0);
    });
    VFormContext context(fTable, false);
    ASSERT_TRUE(context.LoadForm(RefTo(6), false));
    VFormObject* v = Object(context, "v");
    Exec(TokenLineBuilder().Named(kTokProcessVariable, "vShown").Kind(kTokAssign).Long(1));
    EXPECT_TRUE(v->ValueChanged(true)) << "first look";
    EXPECT_FALSE(v->ValueChanged(false));
    LanguageValue two;
    ValueFromLong(2, two);
    EXPECT_TRUE(v->SetValue(two, true));
    EXPECT_FALSE(v->ValueChanged(false)) << "its own marked assignment is no change";
    // Assigns the same 2 again, this time unmarked. Comparing values would find no difference, yet
    // the object must report a change.
    EXPECT_TRUE(v->SetValue(two, false));
    EXPECT_TRUE(v->ValueChanged(true));
    Exec(TokenLineBuilder().Named(kTokProcessVariable, "vShown").Kind(kTokAssign).Long(3));
    EXPECT_TRUE(v->ValueChanged(true)) << "a method's assignment is";
    EXPECT_FALSE(Object(context, "v")->ValueChanged(false));
}

} // namespace

namespace {

using namespace formtest;

// Records the rectangles its objects invalidate.
class MarkingContext : public VFormContext {
public:
    using VFormContext::VFormContext;
    // Replaces the inherited behaviour completely: the rectangle is only noted, so a test can
    // count the requests and look at their coordinates.
    void InvalidateRect(const TbRect& r) override { marked.push_back(r); }
    std::vector<TbRect> marked;
};

// Counts the steps a refresh gives it.
class CountingObject : public VFormObject {
public:
    using VFormObject::VFormObject;
    bool Refresh(bool) override
    {
        ++refreshes;
        return false;
    }
    void DrawOffPage() override { ++offPage; }
    // Keeps the new rectangle and drops the old one; the newest move is at the back.
    void Moved(const TbRect&, const TbRect& now) override { moves.push_back(now); }
    int refreshes = 0, offPage = 0;
    std::vector<TbRect> moves;
};

TEST_F(VFormObjectTest, AnObjectOfAnotherPageIsNotShownHitEnabledOrInvalidated)
{
    // Has to come before the form is loaded. It makes the objects of type 9 CountingObjects, and
    // the unchecked casts below depend on that.
    RegisterFormObjectClass(9, -1, [](VFormContext* c, Handle r, int32_t p) -> VFormObject* {
        return new CountingObject(c, r, p);
    });
    AddForm(6, [] {
        ObjectDesc bg { 9, "bg" }, one { 9, "one" }, two { 9, "two" };
        bg.rect = { 0, 0, 10, 10 };
        one.rect = { 20, 0, 30, 10 };
        // The same rectangle as "one", so a single point tests both and only the page can make the
        // answers differ.
        two.rect = { 20, 0, 30, 10 };
        return MakeForm({ { bg }, { one }, { two } }, 0);
    });
    MarkingContext context(fTable, false);
    ASSERT_TRUE(context.LoadForm(RefTo(6), false));
    auto* bg = static_cast<CountingObject*>(Object(context, "bg"));
    auto* one = static_cast<CountingObject*>(Object(context, "one"));
    auto* two = static_cast<CountingObject*>(Object(context, "two"));
    const TbPoint inside { 25, 5 };  // v, h
    struct Expect {
        bool visible, hit, enabled;
    };
    // The background object is tested at { 5, 5 }, inside its own rectangle, and the others at the
    // point they share. A false hit is therefore a matter of the page and not of the position.
    auto check = [&](CountingObject* o, Expect e, const char* what) {
        EXPECT_EQ(o->IsVisibleNow(), e.visible) << what;
        EXPECT_EQ(o->HitTestVisible(o == bg ? TbPoint { 5, 5 } : inside, -1), e.hit) << what;
        EXPECT_EQ(o->IsEnabled(-1), e.enabled) << what;
    };
    check(bg, { true, true, true }, "background on page 1");
    check(one, { true, true, true }, "page 1 on page 1");
    check(two, { false, false, false }, "page 2 on page 1");
    // The requests are forced, and still only two of three rectangles arrive: being on another
    // page outweighs the force.
    for (CountingObject* o : { bg, one, two })
        o->InvalidateBounds(true);
    ASSERT_EQ(context.marked.size(), 2u) << "the object of page 2 marks nothing";
    context.SetCurrentPage(2);
    check(bg, { true, true, true }, "background on page 2");
    check(one, { false, false, false }, "page 1 on page 2");
    check(two, { true, true, true }, "page 2 on page 2");
    // A refresh: objects of the page get their step, the others their off-page step;
    // a redraw request ends as an invalidated rectangle.
    context.marked.clear();
    // The argument does not withdraw the request. The refresh that follows invalidates the
    // rectangle with top 20, which is this object's, and clears the request.
    two->SetNeedsRedraw(false);
    context.RefreshObjects();
    EXPECT_EQ(bg->refreshes, 1);
    EXPECT_EQ(two->refreshes, 1);
    EXPECT_EQ(one->refreshes, 0);
    EXPECT_EQ(one->offPage, 1);
    ASSERT_EQ(context.marked.size(), 1u);
    EXPECT_EQ(context.marked[0].top, 20);
    EXPECT_FALSE(two->NeedsRedraw());
    // Hidden: only a forced request marks it.
    two->SetHidden(true, true, 0);
    // Emptied after the hiding, so the check sees only what InvalidateBounds adds.
    context.marked.clear();
    two->InvalidateBounds(false);
    EXPECT_TRUE(context.marked.empty());
    EXPECT_FALSE(two->HitTestVisible(inside, -1));
    // New bounds: the object hears of the move, the extent is computed again.
    two->SetHidden(false, true, 0);
    two->SetBounds({ 40, 0, 90, 10 }, true);
    ASSERT_FALSE(two->moves.empty());
    EXPECT_EQ(two->moves.back().bottom, 90);
    // The height is read after a refresh has followed the move. It is the lowest bottom edge on
    // the form: 90, against 10 and 30 for the other two.
    context.RefreshObjects();
    EXPECT_EQ(context.ContentHeight(), 90);
}

} // namespace
