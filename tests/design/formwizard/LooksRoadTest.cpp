// Every look on the demo's "Contacts": its input form's fields generated in each look
// (the sample's look chosen, then the wizard's generate-and-save), stored in the
// structure file; the next run opens each through record entry, saves the screen and
// finds every field inside the page, clear of the button bar and drawn where the
// stored form puts it, as the demo's own input form has them. A list form in each look
// lists the records under its header.
#include "tests/design/formwizard/WizardFixture.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/SettledSteps.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "design/formobjects/FieldObject.h"
#include "design/formwizard/Looks.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordSave.h"
#include "engine/database/CurrentSelections.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "forms/runtime/FormRef.h"
#include "language/services/DispatcherServices.h"
#include "storage/PseudoResources.h"
#include "support/resources/StructureFile.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <set>

namespace {

using namespace wizardtest;
namespace fs = std::filesystem;

// Each test runs in two child processes that share the structure file on disk. The first generates
// one form for each look and reports the form numbers; the second loads those forms back, shows
// them and checks what is drawn. The lambdas given to the children capture nothing, so the parent
// hands values to the second child through static variables, filled from the first child's reports
// before the second one starts. Form n in the reported list belongs to the look at the same index
// in kLooks.
class LooksRoadTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
    }
};

// Number 9 is left out because it makes no decorator. Both children walk this array in the same
// order, since the form numbers are matched to looks by index alone.
const int16_t kLooks[] = { 1, 2, 3, 4, 5, 6, 7, 8, 10, 11 };

// The field pointers refer to objects on the pages of the editor member, so they are usable only
// while this struct is kept. The rectangles beside them are copies taken at load time.
struct StoredForm {
    bool loaded = false;
    TbRect page {};
    std::vector<std::pair<FieldObject*, TbRect>> fields;
    std::vector<TbRect> buttons;
    LayoutEditor editor;
};

// Form n of table 1 as the editor reads it from the structure.
void LoadForm(int16_t n, StoredForm* out)
{
    // A form number without an entry leaves loaded false, as do a missing resource and a negative
    // result from the editor. Callers have to assert loaded before they use the lists.
    const uint8_t* e = FormListEntry(TheDatabaseContext().formLists.at(0), n);
    if (!e)
        return;
    int16_t id = 0;
    // The id sits at a byte offset in a raw entry, so it is copied out rather than read through a
    // cast pointer that might be misaligned.
    std::memcpy(&id, e + kFormEntryIdOffset, 2);
    Handle h = nullptr;
    CallWithStructureResFile([&] { h = PseudoGet1Resource(kFormType, id); });
    RegisterLayoutObjectKinds();
    if (!h || out->editor.LoadForm(h) < 0)
        return;
    out->loaded = true;
    // The window the stored size gives: a fixed size, or the objects' extent and the
    // look's margins.
    const TbPoint size = out->editor.ComputeFormSize();
    // A rectangle is written top, left, bottom, right, so the vertical size goes third and the
    // horizontal size last.
    out->page = TbRect { 0, 0, size.v, size.h };
    for (size_t p = 0; p < out->editor.fPages.pages.size(); ++p)
        for (LayoutObject* o : PageObjects(out->editor, p)) {
            // Fields are collected page by page in object order, which is the order FieldList
            // later compares. A variable outside layer 2 goes into neither list.
            if (o->IsField())
                out->fields.emplace_back(static_cast<FieldObject*>(o), o->fBounds);
            else if (o->IsVariable() && o->Layer() == 2)
                out->buttons.push_back(o->fBounds); // the button bar's layer
        }
}

bool Inside(const TbRect& in, const TbRect& r)
{
    // Shared edges count as inside: a field whose right edge equals the page's right edge passes.
    return r.top >= in.top && r.left >= in.left && r.bottom <= in.bottom && r.right <= in.right;
}

bool Overlap(const TbRect& a, const TbRect& b)
{
    // The comparisons are strict, so rectangles that merely touch do not overlap. With a ending at
    // 100 and b starting at 100, b.left < a.right is false.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The fields of the form (table, field, enterable), in order.
std::vector<int32_t> FieldList(const StoredForm& f)
{
    std::vector<int32_t> out;
    // Three numbers go in for each field in one flat list, so field 4 of table 1, enterable, adds
    // 1, 4, 1. A single comparison of two such lists then catches a missing field, a changed order
    // and a changed enterable state.
    for (const auto& [o, r] : f.fields)
        out.insert(out.end(), { o->fTableNumber, o->fFieldNumber, o->GetEnterableByte() ? 1 : 0 });
    return out;
}

// The colours shown inside a rectangle of the entry window: one for a blank area,
// more where a value or a check box is drawn.
size_t ColoursIn(cairo_surface_t* screen, const TbRect& r)
{
    // The rectangle is in form coordinates while the picture covers the screen, so its corner is
    // converted first. One pixel is skipped along each edge to keep a border from counting as
    // content: a rectangle 20 wide and 10 high is read as 18 by 8. The mask drops the top byte,
    // leaving the colour without alpha.
    const TbPoint from = listroad::Global(r.top, r.left);
    std::set<uint32_t> colours;
    for (int y = from.v + 1; y < from.v + H(r) - 1; ++y)
        for (int x = from.h + 1; x < from.h + W(r) - 1; ++x)
            colours.insert(testsupport::PixelAt(screen, x, y) & 0xFFFFFF);
    return colours.size();
}

TEST_F(LooksRoadTest, ThePageFormInEveryLookKeepsItsFieldsInsideThePageAndClearOfTheButtons)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            StoredForm own;
            // The demo's own form is the reference for the generated ones, so it has to load, have
            // fields and keep them inside its page before anything is compared with it.
            LoadForm(1, &own);
            ASSERT_TRUE(own.loaded);
            ASSERT_FALSE(own.fields.empty()) << "the demo's input form";
            for (const auto& [o, r] : own.fields)
                EXPECT_TRUE(Inside(own.page, r)) << "the demo's own field " << o->fFieldNumber;
            std::vector<int16_t> fields;
            for (const auto& [o, r] : own.fields)
                fields.push_back(o->fFieldNumber);
            std::vector<int32_t> numbers;
            for (int16_t look : kLooks) {
                // The sample is given the addresses of the groups and the editor. Both are
                // declared before it so that they are destroyed after it.
                AFieldGroupArray groups = LooseFields(fields);
                LayoutEditor editor;
                const std::string name = "Look " + std::to_string(look);
                std::unique_ptr<AFormSample> sample = OpenSample(1, 863, 1, &groups, &editor, &name);
                ASSERT_NE(nullptr, sample);
                sample->SetLookNumber(look);
                // The title flag is added to the options the sample already has, so its other
                // options stay as they were.
                sample->SetOptions(uint16_t(sample->Options() | kOptTitle));
                // The returned number is what the second child passes to LoadForm and SetByIndex
                // to find this form again.
                numbers.push_back(sample->GenerateAndSave(0));
            }
            testsupport::ChildReport("forms", numbers);
            // A record whose values the forms show: "WWWW" in each alpha field, a
            // boolean field takes none.
            ASSERT_TRUE(GotoRecord(kRecordNew, 1));
            // The first byte is the length, 4, and the characters follow it.
            uint8_t text[8] = { 4, 'W', 'W', 'W', 'W' };
            for (int16_t f : fields)
                (void)AssignFieldOperand(FieldOperand { 1, f }, MakeAlpha(text));
            SaveRecord(1, nullptr, false);
            // The record number is read after the save and before the record is unloaded, while
            // the table still has the new record as its current one.
            testsupport::ChildReport("record", int64_t(TableState(1).currentRecord));
            UnloadRecord(1);
            testsupport::ChildReport("own", FieldList(own));
        },
        ProgramLayers());
    // An ASSERT in a child's lambda returns from that lambda alone. The exit code is checked here
    // before the reports are used, because a child that stopped early may not have made them.
    ASSERT_EQ(0, made.Int("code"));
    static std::vector<int32_t> sForms, sOwn;
    static int32_t sRecord;
    sRecord = int32_t(made.Int("record"));
    ASSERT_GE(sRecord, 0);
    sForms = made.Ints("forms");
    sOwn = made.Ints("own");
    ASSERT_EQ(std::size(kLooks), sForms.size());
    static fs::path sDir;
    sDir = home.path();

    testsupport::ChildOutcome shown = RunInNewProcess(
        [] {
            // The spy is static so that it still exists after the lambda returns. An alert raised
            // during the run is looked for under "alert" at the end of the test.
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            for (size_t i = 0; i < sForms.size(); ++i) {
                const int16_t look = kLooks[i];
                StoredForm form;
                LoadForm(int16_t(sForms[i]), &form);
                ASSERT_TRUE(form.loaded) << look;
                EXPECT_EQ(sOwn, FieldList(form)) << "look " << look << ": the demo form's fields, enterable alike";
                // Without this check a form that lost its button bar would pass the overlap loop
                // below, which would have nothing to compare.
                EXPECT_FALSE(form.buttons.empty()) << look;
                for (const auto& [o, r] : form.fields) {
                    EXPECT_TRUE(Inside(form.page, r)) << "look " << look << " field " << o->fFieldNumber;
                    for (const TbRect& b : form.buttons)
                        EXPECT_FALSE(Overlap(r, b)) << "look " << look << " field " << o->fFieldNumber;
                }
                // The form in record entry, its screen saved once it settles.
                static fs::path sPng;
                // The path is static because the phase lambda captures nothing, and it is set anew
                // for each look before the phase can run.
                sPng = sDir / ("look" + std::to_string(look) + ".png");
                const Handle list = TheDatabaseContext().formLists.at(0);
                FormRef& input = TableInputForm(1);
                input.Init(list);
                input.SetByIndex(int16_t(sForms[i]), FormListEntry(list, int16_t(sForms[i])));
                // The phase has to be in place before RunRecordEntry is called, since it supplies
                // the Escape key that ends the entry. The screen is saved first, while the form is
                // still shown.
                settled::sPhases = { [] {
                    testsupport::ChildReport("saved", testsupport::SaveScreenPng(sPng));
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
                } };
                // These are shared variables that keep their values from the previous look, so the
                // phase counter and the settled screens are reset for each one.
                settled::sNext = 0;
                settled::sSettled.clear();
                testsupport::PresentedScreens screens;
                settled::Begin(screens);
                ASSERT_TRUE(GotoRecord(sRecord, 1));
                gDispatcherServices.RunRecordEntry(1, false);
                settled::End();
                UnloadRecord(1);
                // A count of 1 proves that the phase ran, and so that the picture read next was
                // meant to be written for this look.
                ASSERT_EQ(1u, settled::sNext) << look;
                cairo_surface_t* png = testsupport::LoadPngArgb(sPng);
                ASSERT_NE(nullptr, png) << sPng;
                for (const auto& [o, r] : form.fields)
                    EXPECT_GT(ColoursIn(png, r), 1u) << "look " << look << " field " << o->fFieldNumber << " " << sPng;
                cairo_surface_destroy(png);
            }
        },
        ProgramLayers());
    EXPECT_EQ(0, shown.Int("code"));
    EXPECT_FALSE(shown.Has("alert")) << shown.Text("alert");
}

// Tokenises the text as one line, wraps it in a one-line method and runs it. The stop code is
// cleared first so that a stop left by an earlier call is not taken for this one; a result of 0
// means that the line ran without a stop. The code is held by the language process, so it can
// still be read once the method is disposed of.
int16_t RunTyped(const std::string& text)
{
    Handle line = NewTokenLine();
    TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
    MethodCodeBuilder method;
    method.AddLine(line);
    MethodCode code = method.Take(true);
    CurrentLanguageProcess().stopCode = 0;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    DisposeMethodCode(&code);
    return CurrentLanguageProcess().stopCode;
}

TEST_F(LooksRoadTest, TheListFormInEveryLookShowsTheRecordsUnderItsHeader)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            for (const char* name : { "WWWW", "MMMM" }) {
                uint8_t text[8] = { 4 };
                std::memcpy(text + 1, name, 4);
                ASSERT_TRUE(GotoRecord(kRecordNew, 1));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(text)));
                SaveRecord(1, nullptr, false);
                UnloadRecord(1);
            }
            std::vector<int32_t> numbers;
            for (int16_t look : kLooks) {
                // Two fields are asked for, and the second child relies on that when it expects
                // exactly two on each loaded form.
                AFieldGroupArray groups = LooseFields({ 1, 2 });
                LayoutEditor editor;
                const std::string name = "List " + std::to_string(look);
                std::unique_ptr<AFormSample> sample = OpenSample(2, 861, 1, &groups, &editor, &name);
                ASSERT_NE(nullptr, sample);
                sample->SetLookNumber(look);
                numbers.push_back(sample->GenerateAndSave(0));
            }
            testsupport::ChildReport("forms", numbers);
        },
        ProgramLayers());
    ASSERT_EQ(0, made.Int("code"));
    static std::vector<int32_t> sForms;
    sForms = made.Ints("forms");
    ASSERT_EQ(std::size(kLooks), sForms.size());
    static fs::path sDir;
    sDir = home.path();

    testsupport::ChildOutcome shown = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            for (size_t i = 0; i < sForms.size(); ++i) {
                const int16_t look = kLooks[i];
                StoredForm form;
                LoadForm(int16_t(sForms[i]), &form);
                ASSERT_TRUE(form.loaded) << look;
                ASSERT_EQ(2u, form.fields.size()) << look;
                // The first field on the form is taken as the name column, the one that was filled
                // with "WWWW" and "MMMM".
                const TbRect name = form.fields[0].second;
                for (const auto& [o, r] : form.fields)
                    EXPECT_TRUE(Inside(TbRect { 0, 0, 32767, form.page.right }, r)) << "look " << look;
                const Handle list = TheDatabaseContext().formLists.at(0);
                FormRef& output = TableOutputForm(1);
                output.Init(list);
                output.SetByIndex(int16_t(sForms[i]), FormListEntry(list, int16_t(sForms[i])));
                SelectAllRecords(1);
                // The phase presses Escape without saving anything, because the settled screen is
                // kept in sSettled and read from there. Escape closes the list, which lets
                // RunTyped return.
                settled::sPhases = { [] {
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
                } };
                settled::sNext = 0;
                settled::sSettled.clear();
                testsupport::PresentedScreens screens;
                settled::Begin(screens);
                EXPECT_EQ(0, RunTyped("DISPLAY SELECTION([Contacts])")) << look;
                settled::End();
                ASSERT_EQ(1u, settled::sSettled.size()) << look;
                cairo_surface_t* screen = settled::sSettled[0];
                ASSERT_NE(nullptr, screen) << look;
                // The picture is written before the colour check, so a failure message names a
                // file that can be looked at.
                const fs::path png = sDir / ("list" + std::to_string(look) + ".png");
                testsupport::SaveSurfacePng(screen, png);
                // The first record shown in the name column's place.
                EXPECT_GT(ColoursIn(screen, name), 1u) << "look " << look << " " << png;
            }
        },
        ProgramLayers());
    EXPECT_EQ(0, shown.Int("code"));
    EXPECT_FALSE(shown.Has("alert")) << shown.Text("alert");
}

} // namespace
