// The form context: loading a form by its reference, the class of each object's
// runtime object, refused records, list lines, and the methods of an event in their
// order with their skips, the stop flag and the stack check.
#include "tests/forms/runtime/FormFixture.h"

#include "forms/runtime/VFormObject_Control.h"

#include "forms/runtime/MethodRuns.h"
#include "engine/services/EngineServices.h"
#include "language/code/CodeDescriptors.h"
#include "support/services/FormServices.h"
#include "language/services/MethodCodeServices.h"
#include "language/runtime/FieldConversion.h"
#include "engine/records/EngineProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace formtest;

// Tags a runtime object with the class the table chose.
class TaggedObject : public VFormObject {
public:
    TaggedObject(VFormContext* c, Handle r, int32_t p, std::string tag) : VFormObject(c, r, p), tag(std::move(tag)) {}
    // The registered factory's tag, read back by the test to see which registration made the
    // object. Objects of the base class have none.
    std::string tag;
};

// Stops the chain of an event's object methods after its own method ran.
class StoppingObject : public VFormObject {
public:
    using VFormObject::VFormObject;
    // The base runs first, so this object's own method still takes place; only the objects after
    // it are held back. The flag is set whether or not a method ran.
    bool RunMethod(int16_t event, int32_t* result) override
    {
        const bool ran = VFormObject::RunMethod(event, result);
        CurrentFormProcess().stopMethodChain = true;
        return ran;
    }
};

// A context of an internal dialog.
class DialogContext : public VFormContext {
public:
    using VFormContext::VFormContext;
    // The non-null answer is what makes the context a dialog: its events leave out the table
    // method, and its local variables are not those of the process.
    void* GetDialog() const override { return const_cast<DialogContext*>(this); }
};

class VFormContextTest : public FormFixture {
protected:
    // A three-page form whose objects log their names; the table's method 20 logs "T",
    // the form method 50 logs "F". Method 1 has the table's number and is no method of
    // the table.
    void AddLoggingForm(int16_t id)
    {
        // The enabled events as a bit set. The same set goes to the objects and to the form,
        // because an event runs an object's method only when both enable it.
        const uint64_t e = Events({ 1, 3, 4 });
        // Called when the form is read, so each load gets a record of its own. It captures the set
        // by value because it runs after this function has returned.
        AddForm(id, [e] {
            // The first list is the background page, page 0, and the others are pages 1 to 3.
            // "shape" is of kind 2 and has no method, so it adds nothing to the log.
            return MakeForm({ { { 9, "b", 31, e } },
                              { { 1, "p1", 32, e }, { 2, "shape" } },
                              { { 9, "p2", 33, e } },
                              { { 1, "p3", 34, e } } },
                            Events({ 1, 3, 4 }));
        });
        AddLogMethod(31, "b");
        AddLogMethod(32, "1");
        AddLogMethod(33, "2");
        AddLogMethod(34, "3");
        SetTableMethod(20);
        AddLogMethod(20, "T");
        AddLogMethod(1, "x");
        AddLogMethod(50, "F");
    }
};

TEST_F(VFormContextTest, LoadsTheFormOfItsReferenceWithItsObjectsAndMethods)
{
    AddLoggingForm(7);
    VFormContext context(fTable, false);
    FormRef ref = RefTo(7, 50);
    ASSERT_TRUE(context.LoadForm(ref, true));
    EXPECT_EQ(context.CurrentPage(), 1);
    EXPECT_EQ(context.FormNumber(), 7);
    EXPECT_EQ(context.FormMethodNumber(), 50);
    EXPECT_EQ(context.TableNumber(), 1);
    // The name is a Pascal string, and its first byte is the length.
    EXPECT_EQ(context.FormName()[0], 5);
    // The chain of a page begins with the background objects, so "b" stands before the two of page
    // 1.
    EXPECT_EQ(ChainNames(context.CurrentPageChain()), "b|p1|shape");
    // One runtime object per record of every page, each kept in its record.
    ASSERT_EQ(context.Objects().size(), 5u);
    std::string pages;
    // Goes through the records of all pages with the background first. Returning true continues
    // the walk, so a failed check does not end it.
    formrec::ForEachObject(context.Form(), [&](Handle record, int32_t page) {
        VFormObject* object = RuntimeObjectOf(record);
        EXPECT_NE(object, nullptr);
        if (object) {
            EXPECT_EQ(object->Record(), record);
            EXPECT_EQ(object->Page(), page);
            pages += std::to_string(object->Page());
        }
        return true;
    });
    // One digit per object: one on the background, two on page 1, one each on pages 2 and 3.
    EXPECT_EQ(pages, "01123");
    context.SetCurrentPage(3);
    EXPECT_EQ(ChainNames(context.CurrentPageChain()), "b|p3");
    // Loaded once: a second load keeps the form.
    Handle form = context.Form();
    EXPECT_TRUE(context.LoadForm(RefTo(7), true));
    EXPECT_EQ(context.Form(), form);
    uint8_t entry[kFormListEntrySize];
    ASSERT_TRUE(context.GetFormListEntry(entry));
    // The list entry starts with the form's name, so its first byte is again the length 5.
    EXPECT_EQ(entry[0], 5);
    // A reload reads the form again.
    EXPECT_TRUE(context.ReloadForm());
    // Only the presence of a form is checked: the new record may lie at the same address as the
    // old one or at another.
    EXPECT_NE(context.Form(), nullptr);
    EXPECT_EQ(context.Objects().size(), 5u);
}

TEST_F(VFormContextTest, TheClassTableChoosesByKindAndSubtype)
{
    // The expected choice for each kind and subtype. An empty tag means that nothing is registered
    // for the kind and the object is of the base class, as with kinds 20 and 2.
    struct Case {
        uint8_t kind;
        int16_t subtype;
        const char* tag;
    } const cases[] = {
        { 9, 10, "Plugin" }, { 9, 11, "Plugin" }, { 9, 6, "Array" }, { 9, 17, "PictureMenu" },
        { 9, 18, "BevelButton" }, { 9, 19, "BevelButton" }, { 9, 20, "BevelButton" }, { 9, 23, "List" },
        { 9, 27, "PictureButton" }, { 9, 25, "Control" }, { 9, 3, "Control" }, { 1, 0, "Control" },
        { 11, 0, "Subform" }, { 22, 0, "Grid" }, { 20, 0, "" }, { 2, 0, "" },
    };
    // The factory keeps only the pointer to the tag, which is enough since the tags are string
    // literals.
    auto reg = [](uint8_t kind, int16_t subtype, const char* tag) {
        RegisterFormObjectClass(kind, subtype, [tag](VFormContext* c, Handle r, int32_t p) -> VFormObject* {
            return new TaggedObject(c, r, p, tag);
        });
    };
    reg(9, 10, "Plugin");
    reg(9, 11, "Plugin");
    reg(9, 6, "Array");
    reg(9, 17, "PictureMenu");
    for (int16_t s : { 18, 19, 20 })
        reg(9, s, "BevelButton");
    reg(9, 23, "List");
    reg(9, 27, "PictureButton");
    // Subtype -1 takes the subtypes of the kind that have no entry of their own, here 25 and 3. It
    // is registered after the exact ones and still does not replace them.
    reg(9, -1, "Control");
    reg(1, -1, "Control");
    reg(11, -1, "Subform");
    reg(22, -1, "Grid");
    std::vector<ObjectDesc> objects;
    for (const Case& c : cases) {
        // The name holds kind and subtype, such as "9/10", so a failure tells which row it belongs
        // to.
        ObjectDesc spec { c.kind, std::to_string(c.kind) + "/" + std::to_string(c.subtype) };
        spec.subtype = c.subtype;
        objects.push_back(spec);
    }
    // The background stays empty and all objects stand on page 1, so the walk meets them in the
    // order of the table and a plain index pairs them.
    AddForm(3, [objects] { return MakeForm({ {}, objects }, 0); });
    VFormContext context(fTable, false);
    ASSERT_TRUE(context.LoadForm(RefTo(3), false));
    size_t i = 0;
    formrec::ForEachObject(context.Form(), [&](Handle record, int32_t) {
        VFormObject* object = RuntimeObjectOf(record);
        auto* tagged = dynamic_cast<TaggedObject*>(object);
        // The cast gives null for a base object, which is compared as the empty tag; the check
        // below tells this apart from an object that is missing.
        EXPECT_EQ(tagged ? tagged->tag : std::string(), cases[i].tag) << NameOf(record);
        EXPECT_NE(object, nullptr);
        ++i;
        return true;
    });
    // Without this count a walk that ended early would pass with rows unchecked.
    EXPECT_EQ(i, std::size(cases));
}

// A handle of someone else's that a damaged chain leads into: no object's kind.
Handle gForeign = nullptr;

// Each case builds a sound form and then damages one thing in it. Loading must refuse it, leave
// the context empty, and release what the form owns once and nothing else.
TEST_F(VFormContextTest, ARecordThatDoesNotHoldTogetherIsRefused)
{
    gForeign = TbHandleNewZeroed(200);
    // A pattern in bytes 16 to 115 that is counted again at the end, so that a write into this
    // handle by the loader or its clean-up shows.
    std::memset(*gForeign + 16, 0x5A, 100);
    struct Case {
        const char* what;
        std::function<Handle()> build;
    } const cases[] = {
        { "not a form", [] {
              Handle h = MakeForm({ { { 2, "a" } }, { { 2, "b" } } }, 0);
              formrec::SetByte(h, formrec::kKindOffset, 18);
              return h;
          } },
        { "pages past the record", [] {
              Handle h = MakeForm({ { { 2, "a" } }, { { 2, "b" } } }, 0);
              // The record was made for two pages and now claims 40, so the page entries would run
              // past its end.
              formrec::SetWord(h, kFormPageCountOffset, 40);
              return h;
          } },
        { "a link to no record", [] {
              Handle h = MakeForm({ { { 2, "a" } }, { { 2, "b" } } }, 0);
              formrec::SetLong(formrec::PageFirst(h, 1), formrec::kNextOffset, 0x40);
              return h;
          } },
        { "a chain that runs in a circle", [] {
              Handle h = MakeForm({ {}, { { 2, "a" }, { 2, "b" } } }, 0);
              Handle first = formrec::PageFirst(h, 1);
              // "a" leads to "b" and "b" back to "a", so a walk without a check would not end.
              formrec::SetNext(formrec::Next(first), first);
              return h;
          } },
        { "a field too short for its fields", [] {
              Handle h = MakeForm({ {}, { { 2, "a" }, { 1, "f" } } }, 0);
              // The second object, of kind 1, is cut to 70 bytes, too few for the fields its kind
              // has.
              TbHandleSetSize(formrec::Next(formrec::PageFirst(h, 1)), 70);
              return h;
          } },
        // Under the address sanitizer a form freed twice, or a handle freed that the
        // form never owned, ends the run.
        { "a chain that leads back to the form record", [] {
              Handle h = MakeForm({ { { 2, "a" } }, { { 2, "b" }, { 2, "c" } } }, 0);
              // The last object of page 1 links to the form's own record. Freeing the chain as it
              // stands would free the form through its object and then once more.
              formrec::SetNext(formrec::Next(formrec::PageFirst(h, 1)), h);
              return h;
          } },
        { "a page that starts with the form record", [] {
              Handle h = MakeForm({ {}, { { 2, "a" } }, { { 2, "b" } } }, 0);
              // The page's real first record is fetched before its link is replaced and then
              // disposed here, since nothing in the form leads to it any more.
              Handle own = formrec::PageFirst(h, 2);
              formrec::SetPageFirst(h, 2, h);
              TbHandleDispose(own);
              return h;
          } },
        { "a chain through a handle that holds no object", [] {
              Handle h = MakeForm({ {}, { { 2, "a" } } }, 0);
              formrec::SetNext(formrec::PageFirst(h, 1), gForeign);
              return h;
          } },
        { "a page that starts with such a handle", [] {
              Handle h = MakeForm({ { { 2, "a" } }, {} }, 0);
              formrec::SetPageFirst(h, 1, gForeign);
              return h;
          } },
    };
    int16_t id = 100;
    for (const Case& c : cases) {
        AddForm(id, c.build);
        // Created inside the loop, so that its destructor runs for each case and the clean-up
        // after a refused form is tested as well.
        VFormContext context(fTable, false);
        EXPECT_FALSE(context.LoadForm(RefTo(id), true)) << c.what;
        EXPECT_EQ(context.Form(), nullptr) << c.what;
        EXPECT_EQ(context.CurrentPageChain(), nullptr) << c.what;
        // The context stays usable: nothing to draw or run.
        EXPECT_EQ(context.RunEventMethods(1, false), 0) << c.what;
        context.SetCurrentPage(2);
        context.RefreshObjects();
        ++id;
    }
    // What the chains led into and the form did not own is left as it was.
    ASSERT_TRUE(TbHandleIsValid(gForeign));
    // First the handle must still be valid and of its old size; only then can its bytes be
    // counted.
    ASSERT_EQ(TbHandleGetSize(gForeign), 200);
    EXPECT_EQ(std::count(*gForeign + 16, *gForeign + 116, char(0x5A)), 100);
    TbHandleDispose(gForeign);
    gForeign = nullptr;
    // A reader that answers success without a record: the loader's last form (another
    // context's) is never taken for it.
    AddLoggingForm(7);
    // Keeps a good form loaded while the other context fails, so there is a last form that could
    // be mistaken for the result.
    VFormContext holder(fTable, false);
    ASSERT_TRUE(holder.LoadForm(RefTo(7), false));
    AddForm(id, [] () -> Handle { return nullptr; });
    TheFormEditorServices().ReadFormFromIFF = [](Handle, Handle* form) -> OSErr {
        *form = nullptr;
        return noErr;
    };
    {
        VFormContext other(fTable, false);
        // The reader reports noErr but leaves the form null. The load has to judge by the record
        // and not by the error code.
        EXPECT_FALSE(other.LoadForm(RefTo(id), false));
        EXPECT_EQ(other.Form(), nullptr);
    }
    // Checked after the other context is gone, so neither its failed load nor its destructor may
    // have touched this form.
    EXPECT_EQ(ChainNames(holder.CurrentPageChain()), "b|p1|shape");
    // A reference whose form is not in its list loads nothing.
    VFormContext context(fTable, false);
    FormRef ref = RefTo(7);
    // Moves the reference to number 99, which the list does not contain, so the load fails before
    // any form is read.
    ref.SetById(99, nullptr);
    EXPECT_FALSE(context.LoadForm(ref, true));
    EXPECT_EQ(context.Form(), nullptr);
}

TEST_F(VFormContextTest, AFormOfOnlyTheBackgroundPage)
{
    // The form has a background page and no page 1. The current page is 1 all the same, and its
    // chain is just the background objects.
    AddForm(4, [] { return MakeForm({ { { 2, "bg" } } }, 0); });
    VFormContext context(fTable, false);
    EXPECT_TRUE(context.LoadForm(RefTo(4), false));
    EXPECT_EQ(context.CurrentPage(), 1);
    EXPECT_EQ(ChainNames(context.CurrentPageChain()), "bg");
}

// A negative second value becomes 0, and values below the second are raised to one more than it:
// with 10 in second place 0, 5 and 2 become 11. A third value equal to the second stays, and the
// fourth ends no lower than the third.
TEST_F(VFormContextTest, ListLinesAreNormalised)
{
    struct Case {
        ListLines in, out;
    } const cases[] = {
        { { 5, -3, -2, 0 }, { 5, 0, 1, 1 } },
        { { 100, 10, 40, 60 }, { 100, 10, 40, 60 } },
        { { 0, 10, 5, 2 }, { 11, 10, 11, 11 } },
        { { 30, 20, 20, 25 }, { 30, 20, 20, 25 } },  // a zero line height stays
    };
    // No form is loaded; the lines are adjusted from their own values alone.
    VFormContext context(fTable, true);
    for (const Case& c : cases) {
        ListLines lines = c.in;
        context.NormalizeListLines(lines);
        EXPECT_EQ(lines.header, c.out.header);
        EXPECT_EQ(lines.detail, c.out.detail);
        EXPECT_EQ(lines.breakLine, c.out.breakLine);
        EXPECT_EQ(lines.end, c.out.end);
    }
}

TEST_F(VFormContextTest, AnEventRunsObjectsPageByPageThenTheTableAndTheFormMethod)
{
    AddLoggingForm(7);
    VFormContext context(fTable, false);
    ASSERT_TRUE(context.LoadForm(RefTo(7, 50), true));
    ClearLog();
    EXPECT_EQ(context.RunEventMethods(1, false), 0);
    // Objects of all pages run, not just those of the current page 1: background, pages 1 to 3,
    // then table and form. "shape" has no method and leaves no mark.
    EXPECT_EQ(Log(), "b123TF");
    EXPECT_EQ(Stop(), 0);
    // Object, object, object, object, table, form descriptors, in that order.
    EXPECT_EQ(fDescriptors, (std::vector<int16_t> { kCodeObject, kCodeObject, kCodeObject, kCodeObject, kCodeTable,
                                                    kCodeForm }));
    // An event the form does not enable runs nothing.
    ClearLog();
    context.RunEventMethods(9, false);
    EXPECT_EQ(Log(), "");
    // Event 2 is always enabled, but no object enables it for its own method... except
    // that 0 and 2 always are: every method runs.
    ClearLog();
    context.RunEventMethods(2, false);
    EXPECT_EQ(Log(), "b123TF");
}

TEST_F(VFormContextTest, TheTableMethodIsSkippedWhereItDoesNotBelong)
{
    AddLoggingForm(7);
    // log is what event 3 leaves. Each row but the first changes one condition, and each of the
    // four alone is enough to drop the "T"; the objects and the form method run in all rows.
    struct Case {
        const char* what;
        bool listMode, dialog, skip, fromForms;
        const char* log;
    } const cases[] = {
        { "plain", false, false, false, true, "b123TF" },
        { "list mode", true, false, false, true, "b123F" },
        { "a dialog", false, true, false, true, "b123F" },
        { "skip asked", false, false, true, true, "b123F" },
        { "table methods not run from forms", false, false, false, false, "b123F" },
    };
    for (const Case& c : cases) {
        // Replaced in each round, before the context is made, so that the event below sees this
        // row's answer.
        TheFormRuntimeServices().RunTableMethodsFromForms = [&c] { return c.fromForms; };
        std::unique_ptr<VFormContext> context = c.dialog ? std::make_unique<DialogContext>(fTable, c.listMode)
                                                         : std::make_unique<VFormContext>(fTable, c.listMode);
        ASSERT_TRUE(context->LoadForm(RefTo(7, 50), true)) << c.what;
        ClearLog();
        context->RunEventMethods(3, c.skip);
        EXPECT_EQ(Log(), c.log) << c.what;
    }
}

TEST_F(VFormContextTest, AStopFlagEndsTheObjectsButNotTheTableAndFormMethods)
{
    AddLoggingForm(7);
    // Takes all objects of kind 9 and must be registered before the load, which creates the
    // objects. "b" is of this kind and first in the order, so it sets the flag before the others
    // get their turn.
    RegisterFormObjectClass(9, -1, [](VFormContext* c, Handle r, int32_t p) -> VFormObject* {
        return new StoppingObject(c, r, p);
    });
    VFormContext context(fTable, false);
    ASSERT_TRUE(context.LoadForm(RefTo(7, 50), true));
    ClearLog();
    context.RunEventMethods(1, false);
    // "b" runs and sets the flag, which drops "1", "2" and "3". Table and form method are outside
    // the object chain and still run.
    EXPECT_EQ(Log(), "bTF");
    // The next event starts with the flag cleared.
    ClearLog();
    // Runs the objects alone, without table and form method. With the flag left over from the last
    // event not even "b" would appear.
    context.RunObjectMethodsFiltered(1, -1);
    EXPECT_EQ(Log(), "b");
}

TEST_F(VFormContextTest, TooLittleStackRunsNothingAndRaisesTheStackError)
{
    AddLoggingForm(7);
    VFormContext context(fTable, false);
    ASSERT_TRUE(context.LoadForm(RefTo(7, 50), true));
    ClearLog();
    DialogScript().Reset();
    // One byte below the reserve is too little, while exactly the reserve is enough further down,
    // so the limit itself counts as sufficient.
    gFormStackProbe = [] { return intptr_t(kMethodStackReserve - 1); };
    context.RunEventMethods(1, false);
    EXPECT_EQ(Stop(), kStopStackOverflow);
    // Takes back the error, since a stop code left set would also stand in the way of the second
    // run.
    CurrentLanguageProcess().stopCode = 0;
    EXPECT_EQ(Log(), "");
    // Descriptors are pushed and popped around every refused run alike.
    EXPECT_EQ(fDescriptors.size(), 6u);
    // Enough stack: they run.
    gFormStackProbe = [] { return intptr_t(kMethodStackReserve); };
    context.RunEventMethods(1, false);
    EXPECT_EQ(Log(), "b123TF");
}

TEST_F(VFormContextTest, ObjectMethodsOfABandAndOfAFilter)
{
    const uint64_t e = Events({ 1 });
    AddForm(8, [e] {
        // Top to bottom the objects reach from 0 to 10, from 20 to 30 and from 50 to 60, with gaps
        // between them.
        ObjectDesc top { 9, "top", 31, e }, mid { 9, "mid", 32, e }, low { 9, "low", 33, e };
        top.rect = { 0, 0, 10, 10 };
        mid.rect = { 20, 0, 30, 10 };
        low.rect = { 50, 0, 60, 10 };
        return MakeForm({ {}, { top, mid, low } }, e);
    });
    AddLogMethod(31, "t");
    AddLogMethod(32, "m");
    AddLogMethod(33, "l");
    VFormContext context(fTable, false);
    ASSERT_TRUE(context.LoadForm(RefTo(8), false));
    ClearLog();
    // The band from 10 to 25 touches "top" at its bottom edge 10, which is enough, and overlaps
    // "mid". "low" starts at 50 and is left out.
    context.RunObjectMethodsInBand(1, 10, 25);
    EXPECT_EQ(Log(), "tm") << "an object meets the band when its top is at most its bottom and the reverse";
    ClearLog();
    context.RunObjectMethodsFiltered(1, 16);
    EXPECT_EQ(Log(), "tml") << "16 alone inverts a band test that nothing passes";
}

} // namespace

namespace {

using namespace formtest;

TEST_F(VFormContextTest, ADialogFormByNumberWithItsMethod)
{
    // The button has neither a method nor enabled events, so the log can hold only what the form
    // method writes.
    AddForm(12, [] { return MakeForm({ { { 2, "bg" } }, { { 9, "ok", 0, 0 } } }, Events({ 1 })); });
    AddLogMethod(60, "D");
    struct Case {
        int16_t form, method;
        bool loaded;
        int16_t methodAfter;
        OSErr result;
    } const cases[] = {
        { 12, 60, true, 60, noErr },
        { 12, 61, true, 0, noErr },  // no code: no form method
        { 13, 60, false, 60, OSErr(kResErrNotFound) },
    };
    for (const Case& c : cases) {
        // There is no table here. The form is found by its resource number alone, and FormNumber
        // stays 0 even after a load.
        DialogContext context(nullptr, false);
        // Starts at a value no row expects, so success must be written as noErr and not merely
        // left alone.
        int16_t result = 1;
        EXPECT_EQ(context.LoadFormByNumber(c.form, c.method, &result), c.loaded) << c.form << "/" << c.method;
        EXPECT_EQ(result, c.result) << c.form;
        EXPECT_EQ(context.FormMethodNumber(), c.methodAfter) << c.method;
        EXPECT_EQ(context.FormNumber(), 0);
        if (c.loaded) {
            EXPECT_EQ(ChainNames(context.CurrentPageChain()), "bg|ok");
            ClearLog();
            context.RunEventMethods(1, false);
            EXPECT_EQ(Log(), c.methodAfter ? "D" : "");
            // A form loaded by number can be read again too, although the context has no table
            // reference for it.
            EXPECT_TRUE(context.ReloadForm());
            EXPECT_EQ(context.Objects().size(), 2u);
        }
    }
}

TEST_F(VFormContextTest, TheStartFillsWhatTheLowerLayersCall)
{
    AddLoggingForm(7);
    // Comes before the load because it registers the object classes, and a form's runtime objects
    // are made while it loads.
    StartFormRuntime();
    VFormContext context(fTable, false);
    ASSERT_TRUE(context.LoadForm(RefTo(7, 50), true));
    // Fields and variable objects are control objects; the shape keeps the base.
    EXPECT_NE(dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(FindObjectByName(context.Form(), PString("b")))),
        nullptr);
    EXPECT_NE(dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(FindObjectByName(context.Form(), PString("p1")))),
        nullptr);
    EXPECT_EQ(dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(FindObjectByName(context.Form(), PString("shape")))),
        nullptr);
    {
        // The lower layers' text box wraps now.
        static int runs;
        // The routine has no captures and can count only in a static variable. A static is
        // initialised once, so it is set to 0 here for each run of the test.
        runs = 0;
        TbPort port;
        TbPortOpenSized(&port, 200, 100);
        TbDrawingRoutines table;
        TbDrawingRoutinesDefault(&table);
        table.text = [](const char*, int16_t) { ++runs; };
        port.routines = &table;
        TheFormServices().DrawTextBox("alpha beta gamma delta", 22, TbRect { 0, 0, 90, 40 }, -2);
        // The port uses its real font here and not the fixed 7 pixels, so only the wrapping is
        // checked and not an exact number of lines.
        EXPECT_GT(runs, 1);
        TbPortClose(&port);
    }
    ClearLog();
    EXPECT_EQ(TheFormServices().RunEventMethods(&context, 1), 0);
    EXPECT_EQ(Log(), "b123TF");
    ClearLog();
    // A second way in for the engine layer, with event 3, which the form and its objects also
    // enable. It must run the same methods in the same order.
    gEngineSave.RunFormEventMethods(&context, 3);
    EXPECT_EQ(Log(), "b123TF");
    // A table's current forms.
    TableInputForm(1).Init(List({ { "A", 21, 0 }, { "B", 22, 0 } }));
    // The index counts from 1, so 2 selects "B" with number 22.
    TableInputForm(1).SetByIndex(2, nullptr);
    int32_t input = -1, output = -1;
    TheFormServices().TableForms(1, &input, &output);
    EXPECT_EQ(input, 22);
    // No output form was chosen for the table, which is reported as 0 and not left at -1.
    EXPECT_EQ(output, 0);
    // The font walk of one page chain renumbers text objects only.
    Handle page = formrec::PageFirst(context.Form(), 1);
    formrec::SetWord(page, formrec::kFieldFontOffset, 3);
    Handle shape = formrec::Next(page);
    // The same number 3 is put into the shape at the place where a text object keeps its font. The
    // walk must go by the kind of the object, or it would change bytes that mean something else
    // there.
    formrec::SetWord(shape, formrec::kTextFontOffset, 3);
    TheFormResourceServices().RenumberChainFonts(page, [](int16_t n) { return int16_t(n == 3 ? 9 : n); });
    EXPECT_EQ(formrec::Word(page, formrec::kFieldFontOffset), 9);
    EXPECT_EQ(formrec::Word(shape, formrec::kTextFontOffset), 3);
    // The method code finds the object of a method by walking a form's records.
    Handle loaded = gMethodCodeServices.LoadFormResource(1, 7);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(gMethodCodeServices.FormObjectCount(loaded), 5);
    // The index counts from 0 over all pages: "b" is 0, "p1" is 1 and the shape is 2. Index 5 lies
    // behind the last of the five and gives null.
    const uint8_t* third = gMethodCodeServices.FormObjectAt(loaded, 2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third[formrec::kKindOffset], 2) << "page 1's second record, the shape";
    EXPECT_EQ(gMethodCodeServices.FormObjectAt(loaded, 5), nullptr);
    // The loaded form belongs to the caller, who hands it back here; the context's own form is not
    // affected.
    gMethodCodeServices.ReleaseForm(loaded);
    EXPECT_EQ(gMethodCodeServices.LoadFormResource(1, 99), nullptr);
    StopFormRuntime();
    ForgetTableForms();
    // After the stop the service no longer reaches the form runtime and answers 0, even for a
    // context whose form is still loaded.
    EXPECT_EQ(TheFormServices().RunEventMethods(&context, 1), 0);
}

} // namespace

namespace {

TEST_F(VFormContextTest, TheVariablesOfItsMethods)
{
    VFormContext context(fTable, false);
    // The selector is 0 for the process's variables, 1 for the local ones of the running method
    // and 2 for the interprocess ones; another value such as 3 gives null.
    EXPECT_EQ(context.GetVariables(0), ProcessVariables());
    EXPECT_EQ(context.GetVariables(2), InterprocessVariables());
    EXPECT_EQ(context.GetVariables(1), CurrentLanguageProcess().localTable);
    EXPECT_EQ(context.GetVariables(3), nullptr);
    DialogContext dialog(fTable, false);
    EXPECT_EQ(dialog.GetVariables(1), nullptr) << "a dialog's own set, none until the dialog API gives one";
}

} // namespace

namespace {

TEST_F(VFormContextTest, AnIncludedSubformRunsItsMethodsOncePerSubrecord)
{
    Handle lines = NewFieldArray(0, { FieldDesc { kFieldLongValue } });
    FieldDesc subtableField { kFieldSubtable };
    // Field 2 of an invoice is a subtable with the layout of lines, and the subform refers to it
    // by that number.
    subtableField.subtable = lines;
    Handle invoices = NewFieldArray(1, { FieldDesc { kFieldLongValue }, subtableField });
    static Handle sLines, sList;
    // The service below is a function without captures, so both handles are static. They are
    // assigned apart from their declaration because a static's initialiser would run just once.
    sLines = lines;
    sList = List({ { "Other", 11, 0 }, { "Lines", 10, 0 } });
    const MethodCodeServices savedCode = gMethodCodeServices;
    gMethodCodeServices.TableFormList = [](Handle table) { return table == sLines ? sList : nullptr; };
    const uint64_t e = Events({ 1 });
    AddForm(9, [e] {
        Handle form = MakeForm({ {}, { { 1, "a", 31, e }, { 11, "included" }, { 1, "z", 34, e } } }, e);
        Handle included = formrec::Next(formrec::PageFirst(form, 1));
        // Ties the subform to field 2, whose subrecords it goes through. Its form is looked up by
        // name in the subtable's list: "lines" finds "Lines", number 10, in spite of the capital.
        formrec::SetWord(included, formrec::kSubformFieldOffset, 2);
        formrec::SetName(included, formrec::kSubformNameOffset, reinterpret_cast<ConstStringPtr>("\005lines"));
        return form;
    });
    AddForm(10, [e] { return MakeForm({ {}, { { 1, "s", 35, e } } }, e); });
    AddLogMethod(31, "a");
    AddLogMethod(34, "z");
    AddLogMethod(35, "s");
    ProcessTableState& state = TableState(1);
    state.image = NewRecordImage(invoices);
    // Marks the image as the table's current record. Further down this value alone is set back to
    // 0, and the subform then runs nothing although the subrecords are still there.
    state.loaded = 1;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(AppendSubrecord(state.image, 2, NewRecordImage(lines)));
    {
        VFormContext context(invoices, false);
        ASSERT_TRUE(context.LoadForm(RefTo(9), true));
        ClearLog();
        context.RunEventMethods(1, false);
        // The subform takes its turn in the page's chain: "a", then "s" for each of the three
        // subrecords, then "z".
        EXPECT_EQ(Log(), "asssz");
        EXPECT_EQ(GetCurrentSubrecord(state.image, 2), nullptr) << "no current subrecord afterwards";
        // No subrecords: the subform runs nothing.
        state.loaded = 0;
        ClearLog();
        context.RunEventMethods(1, false);
        EXPECT_EQ(Log(), "az");
    }
    DisposeRecordBuffer(state.image);
    // Table states are kept per process, so the entry is emptied once its image is disposed;
    // otherwise it would still point to the freed record.
    state = ProcessTableState {};
    gMethodCodeServices = savedCode;
    DisposeFieldArray(invoices);
}

} // namespace

namespace {

TEST_F(VFormContextTest, AnObjectThatCannotBeMadeLeavesTheOthers)
{
    // A factory that returns null stands for an object that cannot be made. Only the objects of
    // kind 5 are affected, on the background as well as on page 1.
    RegisterFormObjectClass(5, -1, [](VFormContext*, Handle, int32_t) -> VFormObject* { return nullptr; });
    AddForm(14, [] { return MakeForm({ { { 5, "text" } }, { { 2, "box" }, { 5, "label" }, { 9, "button" } } }, 0); });
    VFormContext context(fTable, false);
    ASSERT_TRUE(context.LoadForm(RefTo(14), false));
    // Two of the four records got an object. The other two stay in the form, as the walk below
    // shows, but without a runtime object.
    EXPECT_EQ(context.Objects().size(), 2u);
    std::string made;
    formrec::ForEachObject(context.Form(), [&](Handle record, int32_t) {
        // "+" marks a record with a runtime object and "-" one without, in page order, so the
        // string shows that the failures did not stop the objects after them.
        made += NameOf(record) + (RuntimeObjectOf(record) ? "+" : "-") + " ";
        return true;
    });
    EXPECT_EQ(made, "text- box+ label- button+ ");
    // Entry moves into what is selectable and enabled.
    VFormObject* button = RuntimeObjectOf(FindObjectByName(context.Form(), reinterpret_cast<ConstStringPtr>("\006button")));
    VFormObject* box = RuntimeObjectOf(FindObjectByName(context.Form(), reinterpret_cast<ConstStringPtr>("\003box")));
    EXPECT_TRUE(button->AcceptsEntry(0, -1));
    EXPECT_FALSE(box->AcceptsEntry(0, -1));
    // Hiding is enough to refuse entry: the same call on the same button answered true just
    // before.
    button->SetHidden(true, true, 0);
    EXPECT_FALSE(button->AcceptsEntry(0, -1));
}

} // namespace
