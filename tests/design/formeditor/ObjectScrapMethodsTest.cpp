// Copied objects carry their methods: the object scrap holds each variable's method
// code in a 'CC7Q' chunk right after its own chunks, a paste into another form of the
// open structure makes a method of its own from it, and a paste whose source file is no
// longer open copies nothing and says so. A failed copy does not keep the next from
// trying.
#include "tests/design/formeditor/EditingPage.h"

#include "app/ProgramMain.h"
#include "design/formeditor/ObjectScrap.h"
#include "design/explorer/ExplorerWindow.h"
#include "support/services/ToolboxEditorServices.h"
#include "design/formobjects/VarObject.h"
#include "host/DialogProvider.h"
#include "storage/PseudoResources.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"

#include <string>

namespace {

using namespace editingpage;

// Copies one scrap type into a temporary handle and returns it as plain bytes, so callers need not
// manage a handle. A count of zero or less gives an empty string. The string has to be built
// before the handle is disposed, since it copies from the handle's memory.
std::string ScrapBytes(ResType type)
{
    Handle h = TbHandleNew(0);
    const int32_t n = TbScrapGet(h, type, nullptr);
    std::string out = n > 0 ? std::string(*h, size_t(n)) : std::string();
    TbHandleDispose(h);
    return out;
}

// Fetches a method's code by resource id. A missing resource reads as "(none)", so a failed lookup
// cannot pass for the ten zero bytes the test compares it with.
std::string MethodBytes(int16_t id)
{
    Handle h = PseudoGetResource(MakeOSType('C', 'C', '7', 'Q'), id, true);
    return h && *h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string("(none)");
}

class ObjectScrapMethodsRunTest : public dbrun::DatabaseRunFixture {};

// All the work happens in the child process, which reports each result under a name; the parent
// then checks those names. The lambda captures nothing, so the code, the pages and the method
// number are all made inside it.
TEST_F(ObjectScrapMethodsRunTest, CopiedVariablesCarryTheirMethodsIntoAnotherForm)
{
    newDatabase = true;
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // A method of no lines, as the method store keeps it.
            const std::string code(10, '\0');
            const int16_t method = PseudoUnique1ID(MakeOSType('C', 'C', '7', 'Q'));
            PseudoWriteResource(code.data(), int32_t(code.size()), MakeOSType('C', 'C', '7', 'Q'), method, 0);
            TbScrapClear();
            Page source;
            // The last argument selects the object. Both variables are selected, so CopySelection
            // takes both and the scrap holds one object with a method beside one without.
            auto* v = source.Add<VarObject>("vWithMethod", { 10, 10, 30, 90 }, true);
            v->SetMethodNumber(method);
            source.Add<VarObject>("vPlain", { 40, 10, 60, 90 }, true);
            testsupport::ChildReport("copied", source.editor->CopySelection());
            const std::string scrap = ScrapBytes(kObjectsScrapType);
            testsupport::ChildReport("scrapSize", int64_t(scrap.size()));
            // One 'CC7Q', after the first variable's chunks and before the second's.
            // Chunk ids are stored as 32-bit words in the stream's order.
            const uint32_t id = MakeOSType('C', 'C', '7', 'Q');
            // The search uses the bytes of the integer as this machine holds it, not the text
            // "CC7Q", so it follows the machine's byte order.
            const std::string ccId(reinterpret_cast<const char*>(&id), 4);
            // The names stand as plain text in the scrap, so their offsets show where each
            // variable's data lies. The expected order is vWithMethod, the code chunk, vPlain.
            const size_t first = scrap.find("vWithMethod"), cc = scrap.find(ccId), second = scrap.find("vPlain");
            testsupport::ChildReport("ccAfterItsObject", cc != std::string::npos && first < cc && cc < second);
            testsupport::ChildReport("oneChunk", scrap.find(ccId, cc + 1) == std::string::npos);
            testsupport::ChildReport("originSize", int64_t(ScrapBytes(kObjectSourceScrapType).size()));

            Page target;
            testsupport::ChildReport("pasted", target.editor->PasteObjects(true));
            const LayoutObject* pasted = target.Find("vWithMethod");
            // If the variable did not arrive, the number stays 0. That makes madeOwn false and
            // lets the child go on to its other reports instead of following a null pointer.
            const int16_t made = pasted ? pasted->GetMethodNumber() : 0;
            // Two things must hold: the copy has a method at all, and its number is not the
            // source's. Sharing the number would tie both variables to one piece of code.
            testsupport::ChildReport("madeOwn", made != 0 && made != method);
            testsupport::ChildReport("sameCode", MethodBytes(made) == code);
            testsupport::ChildReport("plainHasNone", target.Find("vPlain") && target.Find("vPlain")->GetMethodNumber() == 0);

            // The source form's file closed: the copy's origin is unknown now.
            ForgetObjectSourceFile(source.editor->fResourceFile);
            // The scrap still holds the bytes that pasted well a moment ago; only the source file
            // has been forgotten. The object z gives the page a known chain, so anything pasted
            // would show up beside it.
            Page late;
            late.Add("z", { 0, 0, 5, 5 });
            // Counted before the paste, so that a refused paste which had already written a method
            // resource would be noticed.
            const int16_t before = PseudoCount1Resources(MakeOSType('C', 'C', '7', 'Q'), true);
            testsupport::ChildReport("latePasted", late.editor->PasteObjects(true));
            testsupport::ChildReport("lateChain", late.Chain());
            testsupport::ChildReport("lateUndo", late.editor->Undo().CanUndo());
            std::string told;
            // The values of the last dialog are joined into one string, so the check for the
            // message does not depend on which variable carries it.
            for (const auto& [name, value] : DialogScript().LastFormVariables())
                told += value + " ";
            testsupport::ChildReport("told", told);
            testsupport::ChildReport("noNewMethods", PseudoCount1Resources(MakeOSType('C', 'C', '7', 'Q'), true) == before);
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("copied"));
    EXPECT_NE(out.Text("scrapSize"), "0");
    EXPECT_TRUE(out.Bool("ccAfterItsObject")) << "the method's code follows its object ";
    EXPECT_TRUE(out.Bool("oneChunk"));
    EXPECT_EQ(out.Text("originSize"), "16");
    EXPECT_TRUE(out.Bool("pasted"));
    EXPECT_TRUE(out.Bool("madeOwn")) << "the pasted variable has a method of its own";
    EXPECT_TRUE(out.Bool("sameCode"));
    EXPECT_TRUE(out.Bool("plainHasNone"));
    EXPECT_FALSE(out.Bool("latePasted"));
    EXPECT_EQ(out.Text("lateChain"), "z") << "nothing was pasted";
    EXPECT_FALSE(out.Bool("lateUndo"));
    EXPECT_TRUE(out.Bool("noNewMethods"));
    EXPECT_NE(out.Text("told").find("no longer open"), std::string::npos) << out.Text("told");
}

// Which drags an editor takes, by the window they come from; a form that cannot be
// changed takes none.
TEST(FormDropTest, DropsAreTakenByTheirSourceWindow)
{
    using S = FormDropSource;
    // Builds a drag from the explorer. The defaults, kind 0 and no held item, serve the table,
    // form and method rows; the group rows set a kind, and the component rows set whether the line
    // holds an item.
    auto explorer = [](const char* list, int32_t item, int16_t page, int16_t kind = 0, bool holds = false) {
        S s;
        s.window = S::kExplorer;
        s.list = list;
        s.item = item;
        s.explorerPage = page;
        s.itemKind = kind;
        s.lineHoldsItem = holds;
        return s;
    };
    // Builds a drag from the lists window, where the answer turns on two flags: a current line and
    // an item that still exists. Either one missing is enough for a refusal.
    auto lists = [](bool current, bool exists) {
        S s;
        s.window = S::kListsWindow;
        s.list = "leslists";
        s.hasCurrentLine = current;
        s.itemExists = exists;
        return s;
    };
    S pictures;
    pictures.window = S::kPictureLibrary;
    pictures.list = "ext_ListImage";
    S other;
    other.window = S::kOtherWindow;
    struct Case {
        const char* what;
        S source;
        bool taken;
    };
    // Several rows form pairs that differ in one value, so a failure points at the condition
    // behind it. For example, the same group line is taken with kind 24 and refused with kind 2,
    // and a component line is taken when it holds an item and refused when it does not.
    const Case cases[] = {
        { "own window", S {}, true },
        { "explorer tables", explorer("explo_lh_file", 2, kExplorerTablesPage), true },
        { "explorer forms through fl", explorer("fl", 1, kExplorerFormsPage), true },
        { "explorer no item", explorer("explo_lh_file", 0, kExplorerTablesPage), false },
        { "explorer other list", explorer("explo_preview", 3, kExplorerTablesPage), false },
        { "explorer group form", explorer("explo_lh_group", 1, kExplorerGroupsPage, 24), true },
        { "explorer group method", explorer("explo_lh_group", 1, kExplorerGroupsPage, 2), false },
        { "explorer component item", explorer("explo_lh_component", 1, kExplorerComponentsPage, 0, true), true },
        { "explorer component head", explorer("explo_lh_component", 1, kExplorerComponentsPage, 0, false), false },
        { "explorer methods", explorer("explo_lh_method", 1, kExplorerMethodsPage), true },
        { "lists current", lists(true, true), true },
        { "lists no line", lists(false, true), false },
        { "lists gone", lists(true, false), false },
        { "picture library, none current", pictures, false },
        { "no window", other, false },
    };
    Page page;
    for (const Case& c : cases) {
        EXPECT_EQ(page.editor->CanAcceptDrop(c.source), c.taken) << c.what;
        // The lock must win over every row, including those just taken. It is lifted again at the
        // end of the pass, or the next row expected to be taken would fail.
        page.editor->modifiable = false;
        EXPECT_FALSE(page.editor->CanAcceptDrop(c.source)) << c.what << " into a locked form";
        page.editor->modifiable = true;
    }
    // The picture library and the object libraries answer through their services.
    const ToolboxEditorServices saved = gToolboxEditorServices;
    // The services are a global table, so the whole of it was copied first and is put back below.
    // The checks in between are EXPECTs, which do not leave the test early and so cannot skip
    // that.
    gToolboxEditorServices.CurrentLibraryPicture = []() -> int16_t { return 3; };
    EXPECT_TRUE(page.editor->CanAcceptDrop(pictures));
    // Just an address to recognise: the lambda compares the pointer it is given with this one and
    // never looks behind it.
    TbWindow* any = reinterpret_cast<TbWindow*>(&page);
    other.other = any;
    gToolboxEditorServices.IsObjectLibraryWindow = [any](const TbWindow* w) { return w == any; };
    EXPECT_TRUE(page.editor->CanAcceptDrop(other));
    gToolboxEditorServices = saved;
    // The same source is refused again once the service is put back, so the earlier yes came from
    // the service and was not remembered by the editor.
    EXPECT_FALSE(page.editor->CanAcceptDrop(pictures));
}

} // namespace
