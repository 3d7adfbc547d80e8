// Importing the object methods of a form from a second resource file into a real
// structure: a free number is kept and the form left as stored, a taken one is replaced
// by a fresh number the saved form names (for an object inside a group too), method 0
// is skipped, code without a comment is copied alone, and a save that fails takes the
// renumbered copies away again. A form exported to a design-object file and imported
// again through the plug-in selectors brings its objects' methods (a list box's too)
// under fresh numbers, and the form as the runtime reads it runs the list box's method
// under its new number. A new process reopens the structure and reads the form and the
// methods back.
#include "design/formeditor/FormMethodImport.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/ListBoxObject.h"
#include "design/formobjects/VarObject.h"

#include "tests/design/formeditor/DemoFormFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "forms/runtime/FormRecords.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "language/services/MethodCodeServices.h"
#include "host/DialogProvider.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginDesignObjects.h"
#include "plugins/services/MethodEditorServices.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "storage/PseudoResources.h"
#include "support/resources/CommentRecord.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using namespace dbrun;
using demoform::FirstFormId;

// Writes into whichever resource file is current, so a caller picks the file with PseudoUseResFile
// first and calls PseudoUpdateResFile once its additions are done. The handle is passed to
// PseudoAddResource and not disposed here.
void AddBytes(ResType type, int16_t id, const std::string& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    PseudoAddResource(h, type, id);
}

// A missing resource reads as "-", which lets a test tell code stored without a comment ("C/-")
// from code stored with one ("A/a").
std::string Bytes(ResType type, int16_t id)
{
    Handle h = PseudoGet1Resource(type, id);
    return h && *h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string("-");
}

// fName is a Pascal string: byte 0 holds the length and the characters start at byte 1.
std::string NameOf(const LayoutObject* o) { return std::string(reinterpret_cast<const char*>(o->fName + 1), o->fName[0]); }

// The objects of the form's page 1 (into groups) as "name=number" and each number's code
// and comment in the structure.
std::string Stored(int16_t id)
{
    // A new editor loads the form from its stored resource, so the result shows what was saved and
    // not the state of an editor that changed it. Page 1 is pages[1], hence the demand for at
    // least two pages before it is indexed.
    LayoutEditor e(id, uint16_t(id), -1);
    e.SetTable(1);
    if (!e.LoadForm() || e.fPages.pages.size() < 2)
        return "(unreadable)";
    std::string out;
    // Held in a std::function because the lambda calls itself for the children; a lambda declared
    // with auto could not name itself in its own body.
    std::function<void(LayoutObject*)> walk = [&](LayoutObject* o) {
        for (; o; o = o->GetNext()) {
            if (o->HasName() && !o->IsGroup()) {
                const int16_t m = o->GetMethodNumber();
                // Prints the code and comment found under the number, not the number itself, since
                // a test cannot know which fresh number an import picks. Method 0 means no method
                // and is not looked up. The closing space ends the entry, so a search for
                // "bare=C/- " cannot match a longer comment.
                out += NameOf(o) + "=" + (m == 0 ? "0" : Bytes(kMethodType, m) + "/" + Bytes(kMethodCommentType, m)) + " ";
            }
            // Stands outside the test above, so the children of an unnamed group are still visited
            // although the group itself prints nothing. A null first child ends the inner loop at
            // once.
            walk(o->GetFirstChild());
        }
    };
    walk(e.fPages.pages[1].first);
    return out;
}

// vRan:=600, tokenised as typed.
std::string RanCode()
{
    MethodCodeBuilder method;
    const std::string text = "vRan:=600";
    Handle line = NewTokenLine();
    // The stored bytes are later compared with those of a new call, in this process and in the
    // next one, so the same text must tokenise to the same bytes each time.
    TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
    method.AddLine(line);
    MethodCode code = method.Take(true);
    // The stored form is a handle of its own: the method code is disposed first, then the bytes
    // are copied out of the handle and the handle is disposed here. A null handle gives an empty
    // string.
    Handle h = StoredMethodCode(code, false);
    DisposeMethodCode(&code);
    std::string bytes = h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
    if (h)
        TbHandleDispose(h);
    return bytes;
}

// The form as the runtime reads it: its list box's method number, whose code is run;
// "-1" when the form has no list box, else the number and vRan afterwards.
std::string RunListBoxMethodOfForm(int16_t id)
{
    Handle form = gMethodCodeServices.LoadFormResource(1, id);
    if (!form)
        return "(no form)";
    // Stays -1 unless a list box is found; with several list boxes the last one would win. The
    // number is copied with memcpy because it lies at a byte offset inside the record, and it must
    // be taken before ReleaseForm since the record belongs to the form.
    int16_t method = -1;
    for (int32_t i = 0; i < gMethodCodeServices.FormObjectCount(form); ++i) {
        const uint8_t* o = gMethodCodeServices.FormObjectAt(form, i);
        if (o && o[formrec::kKindOffset] == formrec::kKindListBox)
            std::memcpy(&method, o + formrec::kListBoxMethodOffset, 2);
    }
    gMethodCodeServices.ReleaseForm(form);
    // Covers both no list box (-1) and a list box without a method (0); nothing is run for either.
    if (method <= 0)
        return std::to_string(method);
    // The method is fetched through the current file, so the structure is selected first, whatever
    // file was current before the call.
    PseudoUseResFile(TheDatabaseContext().structureRef);
    Handle code = PseudoGet1Resource(kMethodType, method);
    MethodCode parsed;
    if (!code || ParseMethodCode(*code, TbHandleGetSize(code), &parsed) != noErr)
        return std::to_string(method) + " unreadable";
    // The lines are executed singly and in order, with no flow of control between them. That is
    // enough for the one assignment RanCode makes, but a method with branches or loops could not
    // be run this way.
    for (int32_t i = 0; i < MethodLineCount(parsed); ++i) {
        LanguageValueRecord out;
        ExecuteTokens(nullptr, 0, MethodLine(parsed, i), kStatementMode, out, 0, 0, 0, 0, nullptr, nullptr);
    }
    DisposeMethodCode(&parsed);
    LanguageValueRecord v;
    GetVariable(kScopeProcess, reinterpret_cast<ConstStringPtr>("\004vRan"), v, 0);
    // The number may come back as a long or as a real, and both are accepted. Any other type, such
    // as a variable never assigned, gives -1, so a method that did not run shows as "ran -1" and
    // not as "ran 600".
    const int64_t ran = v.type == kLvLong ? v.Long() : v.type == kLvReal ? int64_t(v.Real()) : -1;
    return std::to_string(method) + " ran " + std::to_string(ran);
}

// The path of the source file is set again before each test, from that test's own home directory.
// The tests copy it into a local variable, which the lambda for the new process then captures by
// value.
class FormMethodImportTest : public demoform::DemoDatabaseFixture {
protected:
    void SetUp() override
    {
        DemoDatabaseFixture::SetUp();
        sSource = (home.path() / "Other.7QR").string();
    }
    static std::string sSource;
};
std::string FormMethodImportTest::sSource;

// Builds the form (free 500, taken 501 and 503 in a group, 0, 502 without a comment)
// and the source file, then imports; `failSave` makes the renumbered form's save fail.
void ImportIntoTheDemo(const std::string& source, bool failSave)
{
    // Runs in the new process, so it asserts nothing itself: the outcomes go back under names
    // through ChildReport, and the test that started the process checks them.
    const int16_t id = FirstFormId();
    testsupport::ChildReport("id", int64_t(id));
    const int16_t structure = TheDatabaseContext().structureRef;
    {
        // The block ends the editor's life before the import starts, so the import meets the form
        // only as it was saved.
        LayoutEditor e(id, uint16_t(id), -1);
        e.SetTable(1);
        e.LoadForm();
        demoform::EmptyToOnePage(e);
        auto var = [&](const char* name, int16_t method, int16_t top) {
            auto* v = new VarObject(&e);
            // Room for the length byte and up to 31 characters.
            uint8_t n[32] = { uint8_t(std::strlen(name)) };
            std::memcpy(n + 1, name, n[0]);
            v->SetName(n);
            // The rectangle is given as top, left, bottom, right: a top of 10 makes { 10, 10, 30,
            // 100 }, a row 20 high.
            v->fBounds = TbRect { top, 10, int16_t(top + 20), 100 };
            v->SetMethodNumber(method);
            return v;
        };
        e.InsertObjectAfter(var("free", 500, 10), kAfterLastObject);
        e.InsertObjectAfter(var("taken", 501, 40), kAfterLastObject);
        e.InsertObjectAfter(var("none", 0, 70), kAfterLastObject);
        e.InsertObjectAfter(var("bare", 502, 100), kAfterLastObject);
        auto* group = new GroupObject(&e);
        // Parent and child are linked in both directions by hand. Stored reaches the inner
        // variable through the group's first child, and only the group is inserted into the page.
        LayoutObject* inner = var("inner", 503, 130);
        inner->SetParent(group);
        group->SetFirstChild(inner);
        group->fBounds = inner->fBounds;
        e.InsertObjectAfter(group, kAfterLastObject);
        e.modified = true;
        testsupport::ChildReport("saved", e.SaveForm());
    }
    PseudoUseResFile(structure);
    // These make 501 and 503 taken, while 500 and 502 are not added to the structure. Their text
    // differs from the source file's "B" and "D", so a form still naming the old numbers is told
    // at once from a renumbered one.
    AddBytes(kMethodType, 501, "structure's 501");
    AddBytes(kMethodType, 503, "structure's 503");
    PseudoUpdateResFile(structure);
    const int16_t other = PseudoCreateResFileByPath(source.c_str(), MakeOSType('7', 'Q', 'R', 'S'), MakeOSType('7', 'Q', '7', 'Q'));
    testsupport::ChildReport("other", int64_t(other));
    PseudoUseResFile(other);
    // Capitals are code and small letters are comments, one letter to a number, so "taken=B/b"
    // proves that both parts came from the source's 501. Number 502 is given no comment on
    // purpose.
    AddBytes(kMethodType, 500, "A");
    AddBytes(kMethodCommentType, 500, "a");
    AddBytes(kMethodType, 501, "B");
    AddBytes(kMethodCommentType, 501, "b");
    AddBytes(kMethodType, 502, "C");
    AddBytes(kMethodType, 503, "D");
    AddBytes(kMethodCommentType, 503, "d");
    PseudoUpdateResFile(other);
    PseudoUseResFile(structure);
    // The replacement reports failure without saving anything. It is installed only after the form
    // was built and saved, and taken out straight after the import so that later saves are the
    // normal ones.
    if (failSave)
        TheFormMethodImportSave() = [](LayoutEditor&) { return false; };
    ImportFormMethods(id, other, structure);
    TheFormMethodImportSave() = nullptr;
    // Asked before Stored opens another editor, so the answer tells which file the import itself
    // left current.
    testsupport::ChildReport("current", PseudoCurResFile() == structure);
    testsupport::ChildReport("stored", Stored(id));
    testsupport::ChildReport("structure501", Bytes(kMethodType, 501));
    PseudoCloseResFile(other, true);
}

TEST_F(FormMethodImportTest, TakenNumbersAreRenumberedFreeOnesKeptAndTheNextRunReadsThemBack)
{
    const std::string source = sSource;
    testsupport::ChildOutcome made = RunInNewProcess([source] { ImportIntoTheDemo(source, false); }, ProgramLayers());
    ASSERT_TRUE(made.Bool("saved"));
    ASSERT_GT(made.Int("other"), 0);
    EXPECT_TRUE(made.Bool("current")) << "the file asked for is current afterwards";
    EXPECT_EQ(made.Text("structure501"), "structure's 501") << "the structure's own method is untouched";
    const std::string stored = made.Text("stored");
    EXPECT_NE(stored.find("free=A/a "), std::string::npos) << stored;
    EXPECT_NE(stored.find("taken=B/b "), std::string::npos) << "renumbered: " << stored;
    EXPECT_NE(stored.find("none=0 "), std::string::npos) << stored;
    EXPECT_NE(stored.find("bare=C/- "), std::string::npos) << "code without a comment: " << stored;
    EXPECT_NE(stored.find("inner=D/d "), std::string::npos) << "inside a group: " << stored;

    // The second process opens the database the first one left behind instead of starting with a
    // new one.
    newDatabase = false;
    const int16_t id = int16_t(made.Int("id"));
    testsupport::ChildOutcome next = RunInNewProcess([id] { testsupport::ChildReport("stored", Stored(id)); }, ProgramLayers());
    // The whole strings are compared, so a lost object, a changed order or a different code or
    // comment would all show.
    EXPECT_EQ(next.Text("stored"), stored) << "the next run reads the same form and methods";
}

TEST_F(FormMethodImportTest, AFailingSaveLeavesNoRenumberedCopies)
{
    const std::string source = sSource;
    testsupport::ChildOutcome made = RunInNewProcess([source] { ImportIntoTheDemo(source, true); }, ProgramLayers());
    // This is the save that built the form, done before the failing one was installed, so it must
    // succeed here too.
    ASSERT_TRUE(made.Bool("saved"));
    const std::string stored = made.Text("stored");
    // The structure's own 501 was added without a comment, hence the "-". Had the form been saved
    // with a fresh number, this entry would read "taken=B/b".
    EXPECT_NE(stored.find("taken=structure's 501/- "), std::string::npos)
        << "the stored form still names 501, the structure's own: " << stored;
    EXPECT_NE(stored.find("inner=structure's 503/- "), std::string::npos) << stored;
    EXPECT_NE(stored.find("free=A/a "), std::string::npos) << "a free number needs no save: " << stored;
}

// Copying a form into another file takes a list box's method too; a method that cannot
// be stored takes the copies already made away again.
TEST_F(FormMethodImportTest, CopyingAFormTakesAListBoxsMethodAndAFailedCopyLeavesNone)
{
    const std::string target = (home.path() / "Copy.RSR").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [target] {
            const int16_t id = FirstFormId();
            const int16_t structure = TheDatabaseContext().structureRef;
            // Builds the same form twice over, emptying it each time. With `withMissing` a
            // variable names method 601, for which no resource is added; the list box is inserted
            // ahead of it, so its method can already be copied when the variable's fails.
            auto build = [&](bool withMissing) {
                LayoutEditor e(id, uint16_t(id), -1);
                e.SetTable(1);
                e.LoadForm();
                demoform::EmptyToOnePage(e);
                auto* list = new ListBoxObject(&e);
                list->fBounds = TbRect { 10, 10, 100, 200 };
                list->AddColumn(u"aNames", u"Name", 80);
                list->SetMethodNumber(600);
                e.InsertObjectAfter(list, kAfterLastObject);
                if (withMissing) {
                    auto* v = new VarObject(&e);
                    v->fBounds = TbRect { 120, 10, 140, 100 };
                    v->SetMethodNumber(601);
                    e.InsertObjectAfter(v, kAfterLastObject);
                }
                e.modified = true;
                return e.SaveForm();
            };
            PseudoUseResFile(structure);
            AddBytes(kMethodType, 600, "list's method");
            PseudoUpdateResFile(structure);
            TbResFileCreateByName(target);
            // The current file is noted before the target is opened and put back afterwards, so
            // that building and copying start from the same current file as before. The same is
            // done around each look into the target below.
            const int16_t saved = TbResFileGetCurrent();
            const int16_t file = TbResFileOpenByName(target);
            TbResFileSetCurrent(saved);
            const uint8_t name[] = "\004Copy";
            testsupport::ChildReport("built", build(true));
            testsupport::ChildReport("failed", int64_t(CopyFormWithMethods(id, 0, 20, file, name)));
            TbResFileSetCurrent(file);
            // The copy is made under number 20, and the list box's method is expected under 21,
            // the number after it. Finding 21 here would mean the failed copy left it behind.
            testsupport::ChildReport("leftAfterFailure", TbResourceGetFromCurrentFile(kMethodType, 21) != nullptr);
            TbResFileSetCurrent(saved);
            testsupport::ChildReport("rebuilt", build(false));
            // Uses the same number and the same file as the failed attempt, so it also shows that
            // the failure does not stand in the way of a later copy.
            testsupport::ChildReport("copied", int64_t(CopyFormWithMethods(id, 0, 20, file, name)));
            TbResFileSetCurrent(file);
            Handle method = TbResourceGetFromCurrentFile(kMethodType, 21);
            testsupport::ChildReport("method", method && *method ? std::string(*method, size_t(TbHandleGetSize(method))) : "-");
            TbResFileSetCurrent(saved);
            TbResFileClose(file);
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("built"));
    EXPECT_NE(out.Int("failed"), 0) << "the variable's method is missing";
    EXPECT_FALSE(out.Bool("leftAfterFailure")) << "the list box's copy went with the failure";
    ASSERT_TRUE(out.Bool("rebuilt"));
    EXPECT_EQ(out.Int("copied"), 0);
    EXPECT_EQ(out.Text("method"), "list's method") << "the list box's method under the next number";
}

// The first form of the demo, given a named list box with method 600 and a variable
// with 601 (and a comment), is exported through the plug-in selector; then the
// structure's 600 becomes another method's, and the file is imported over the form.
void ExportAndImportTheFirstForm(const std::string& file)
{
    const int16_t id = FirstFormId();
    const int16_t structure = TheDatabaseContext().structureRef;
    {
        LayoutEditor e(id, uint16_t(id), -1);
        e.SetTable(1);
        e.LoadForm();
        demoform::EmptyToOnePage(e);
        auto* list = new ListBoxObject(&e);
        list->fBounds = TbRect { 10, 10, 100, 200 };
        list->AddColumn(u"aNames", u"Name", 80);
        const uint8_t listName[] = "\004rows";
        list->SetName(listName);
        list->SetMethodNumber(600);
        e.InsertObjectAfter(list, kAfterLastObject);
        auto* v = new VarObject(&e);
        v->fBounds = TbRect { 120, 10, 140, 100 };
        const uint8_t varName[] = "\005total";
        v->SetName(varName);
        v->SetMethodNumber(601);
        e.InsertObjectAfter(v, kAfterLastObject);
        e.modified = true;
        testsupport::ChildReport("saved", e.SaveForm());
    }
    PseudoUseResFile(structure);
    // Real tokenised code, unlike the plain text used for 601, because RunListBoxMethodOfForm
    // parses and executes it.
    AddBytes(kMethodType, 600, RanCode());
    AddBytes(kMethodType, 601, "total's method");
    PseudoAddResource(MakeCommentResource("t", kMethodCommentTag), kMethodCommentType, 601);
    PseudoUpdateResFile(structure);
    // Taken from the structure before the export, as the bytes the imported comment must equal.
    const std::string comment = Bytes(kMethodCommentType, 601);

    // The answer to the save dialog is queued before the selector is called, since the export asks
    // for its file while it runs.
    DialogScript().Push(DialogScriptStep::Save(file));
    PluginParamBlock out;
    // For this selector the kind of design object goes into kPbCriteriaCount and its number into
    // kPbArg1.
    out.SetInt16(kPbCriteriaCount, kDesignObjectForm);
    out.SetInt32(kPbArg1, id);
    testsupport::ChildReport("exported", int64_t(GatewayDispatch(kApiExportDesignObject, out)));

    PseudoUseResFile(structure);
    // The old 600 is removed before the new one is added, so that the number names one resource
    // only. From here on a list box that kept 600 would show "structure's 600" in place of its own
    // code, and the listKept check would fail.
    PseudoRemoveResource(PseudoGet1Resource(kMethodType, 600));
    AddBytes(kMethodType, 600, "structure's 600");
    PseudoUpdateResFile(structure);

    PluginParamBlock in;
    // The path is passed as a Pascal string, its length in one byte, so it must not exceed 255
    // bytes.
    in.bytes[kPbText] = uint8_t(file.size());
    std::memcpy(in.bytes + kPbText + 1, file.data(), file.size());
    testsupport::ChildReport("imported", int64_t(GatewayDispatch(kApiImportDesignObject, in)));
    // The form is looked up again after the import and not assumed to have kept its number; the
    // next process is given this one.
    const int16_t now = FirstFormId();
    testsupport::ChildReport("now", int64_t(now));
    PseudoUseResFile(structure);
    const std::string stored = Stored(now);
    // Compared here, where the tokeniser is at hand, so only a yes or no has to be sent back and
    // not the code's raw bytes.
    testsupport::ChildReport("listKept", stored.find("rows=" + RanCode() + "/- ") != std::string::npos);
    testsupport::ChildReport("run", RunListBoxMethodOfForm(now));
    testsupport::ChildReport("structure600", Bytes(kMethodType, 600));
    testsupport::ChildReport("commentKept", Stored(now).find("total=total's method/" + comment + " ") != std::string::npos);
}

TEST_F(FormMethodImportTest, AFormImportedThroughThePluginSelectorsBringsItsObjectsMethodsUnderFreshNumbers)
{
    const std::string file = (home.path() / "Input.7QTR").string();
    testsupport::ChildOutcome made = RunInNewProcess([file] { ExportAndImportTheFirstForm(file); }, ProgramLayers());
    ASSERT_TRUE(made.Bool("saved"));
    ASSERT_EQ(made.Int("exported"), 0);
    ASSERT_EQ(made.Int("imported"), 0);
    EXPECT_TRUE(made.Bool("listKept")) << "the list box names the method it was exported with";
    EXPECT_TRUE(made.Bool("commentKept")) << "the variable's method with its comment";
    EXPECT_EQ(made.Text("structure600"), "structure's 600") << "the structure's own 600 is untouched";
    const std::string run = made.Text("run");
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with "600 ". A result of "602 ran 600" passes, while "600 ran 600" fails.
    EXPECT_NE(run.rfind("600 ", 0), 0u) << "a fresh number: " << run;
    EXPECT_NE(run.find(" ran 600"), std::string::npos) << "the runtime form's list box runs its method: " << run;

    newDatabase = false;
    const int16_t id = int16_t(made.Int("now"));
    testsupport::ChildOutcome next = RunInNewProcess(
        [id] {
            testsupport::ChildReport("listKept", Stored(id).find("rows=" + RanCode() + "/- ") != std::string::npos);
            testsupport::ChildReport("run", RunListBoxMethodOfForm(id));
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("listKept")) << "the next run reads the imported form and its list box's method";
    // The text holds the method number as well as the value of vRan, so equality means the number
    // was stored with the form and the code under it still runs.
    EXPECT_EQ(next.Text("run"), run) << "and runs it from the form under the same number";
}

} // namespace
