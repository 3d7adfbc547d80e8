// Generated forms saved into the structure: the next run reads them from the file,
// as the editor and the form runtime do, and enters a record through the generated
// input form the way a user does (clicks, keys, the accept button).
#include "tests/design/formwizard/WizardFixture.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/SettledSteps.h"

#include "app/ProgramMain.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formwizard/WizardForms.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordSave.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "forms/entry/RecordEntry.h"
#include "forms/services/EntryServices.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormWindow.h"
#include "language/runtime/FieldConversion.h"
#include "language/services/DispatcherServices.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "support/resources/StructureFile.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>

namespace {

using namespace wizardtest;

// Generates forms with the wizard's sample classes in child processes and checks what the
// structure holds of them afterwards. Typically one process saves a form through Generate or
// GenerateAndSave, and a later process finds it in table 1's form list, loads it with LoadStored
// and then compares it, enters a record through it or lists records in it. Results come back to
// the parent as named reports, and values a later process needs pass through statics which the
// parent sets before starting it, so the order of the processes matters. Input is injected before
// the modal call that reads it, or from a settled phase while that call runs.
class GenerateAndSaveRunTest : public WizardFixture {};

// Five fields make 25 numbers in FieldPlaces, the count the first test expects. Field 1 must stay
// in the list, since the record entry test types into it.
const std::vector<int16_t> kFiveFields { 1, 4, 5, 6, 2 }; // alpha, long, date, boolean, text

// field, top, left, bottom, right of each field object of the chain.
std::vector<int32_t> FieldPlaces(const std::vector<LayoutObject*>& objects)
{
    // The list is flat, five numbers for a field, so that a child can report it as plain integers
    // and the parent can compare two forms with a single equality. Order counts: the same fields
    // in another chain order give a different list.
    std::vector<int32_t> out;
    for (LayoutObject* o : objects)
        if (o->IsField()) {
            // The rectangle goes in as top, left, bottom, right, the order in which the runtime
            // form record stores it, so both readings can be compared directly.
            const TbRect& r = o->fBounds;
            out.insert(out.end(), { static_cast<FieldObject*>(o)->fFieldNumber, r.top, r.left, r.bottom, r.right });
        }
    return out;
}

// Joins the pages' objects in page order, starting with page 0. The generated buttons are looked
// up through this function too, so leaving out page 0 could lose objects the tests search for.
std::vector<LayoutObject*> AllObjects(const LayoutEditor& e)
{
    std::vector<LayoutObject*> out;
    for (size_t p = 0; p < e.fPages.pages.size(); ++p)
        for (LayoutObject* o : PageObjects(e, p))
            out.push_back(o);
    return out;
}

// Form `n` of table 1's list, loaded as the editor loads it.
bool LoadStored(int16_t n, LayoutEditor* editor, Handle* resource = nullptr)
{
    // Form lists are indexed by table number less one, so table 1 is at 0, while form numbers
    // start at 1. A null entry means the list has no form of that number.
    const uint8_t* e = FormListEntry(TheDatabaseContext().formLists.at(0), n);
    if (!e)
        return false;
    int16_t id = 0;
    // The entry is a run of bytes, so the resource id is copied out instead of being read through
    // a cast pointer that might be misaligned.
    std::memcpy(&id, e + kFormEntryIdOffset, 2);
    Handle h = nullptr;
    // The form is looked up with the structure's resource file in use. The lambda fills h by
    // reference, and h stays null when there is no such form.
    CallWithStructureResFile([&] { h = PseudoGet1Resource(kFormType, id); });
    if (!h)
        return false;
    // Handed out before loading, so a caller that wants to read the same resource again through
    // the runtime has it even if LoadForm fails.
    if (resource)
        *resource = h;
    RegisterLayoutObjectKinds();
    // A negative result means the load failed; zero counts as loaded, which the test of the empty
    // form relies on.
    return editor->LoadForm(h) >= 0;
}

// Opens a sample of table 1, saves its form and returns the new form's number. The result is -1 if
// the sample could not be opened, which differs from the 0 that GenerateAndSave gives when the
// form could not be added.
int16_t Generate(int16_t kind, int16_t number, const std::vector<int16_t>& fields, const std::string& name,
                 std::vector<int32_t>* places = nullptr, std::vector<std::string>* buttons = nullptr,
                 int16_t menuBar = 0)
{
    AFieldGroupArray groups = LooseFields(fields);
    LayoutEditor editor;
    // The sample is given the addresses of groups and editor, so both are declared before it and
    // are destroyed after it.
    std::unique_ptr<AFormSample> sample = OpenSample(kind, number, 1, &groups, &editor, &name);
    if (!sample)
        return -1;
    // Zero leaves the sample's own setting alone. A test passes -7 to choose bar 7 shown with the
    // form.
    if (menuBar != 0)
        sample->SetSetting(16, menuBar);
    const int16_t made = sample->GenerateAndSave(0);
    // Both outputs are taken from the editor after the save, so they describe the objects as
    // generated and not as read back from the file.
    if (places)
        *places = FieldPlaces(AllObjects(editor));
    // Variables are taken for buttons here, and names are appended, so the caller starts with an
    // empty list.
    if (buttons)
        for (LayoutObject* o : AllObjects(editor))
            if (o->IsVariable())
                buttons->push_back(NameOf(o));
    return made;
}

TEST_F(GenerateAndSaveRunTest, PageAndListFormsOfATableAreStoredAndReadBackByTheNextRun)
{
    // The name is given with blanks around it, and the next run expects plain "Entry": the blanks
    // must be gone by the time the name is stored.
    testsupport::ChildOutcome first = RunInNewProcess([] {
        std::vector<int32_t> page, list;
        std::vector<std::string> buttons;
        EXPECT_EQ(1, Generate(1, 863, kFiveFields, "  Entry  ", &page, &buttons, -7));
        EXPECT_EQ(2, Generate(2, 861, kFiveFields, "Listing", &list));
        // A second page form does not replace the table's input form.
        EXPECT_EQ(3, Generate(1, 863, { 1 }, "Other"));
        EXPECT_EQ(1, TableInputForm(1).GetIndex());
        EXPECT_EQ(2, TableOutputForm(1).GetIndex());
        // Five fields of five numbers make 25. A missing or doubled field shows here, before the
        // places are compared with the stored ones.
        EXPECT_EQ(kFiveFields.size() * 5, page.size());
        EXPECT_EQ(kFiveFields.size() * 5, list.size());
        EXPECT_EQ((std::vector<std::string> { "bAccept", "bCancel", "bDelete" }), buttons);
        testsupport::ChildReport("page", page);
        testsupport::ChildReport("list", list);
    });
    ASSERT_EQ(0, first.Int("code"));
    // These are statics because the next child's lambda captures nothing. They must be filled
    // before that process is started.
    static std::vector<int32_t> sPage, sList;
    sPage = first.Ints("page");
    sList = first.Ints("list");

    testsupport::ChildOutcome next = RunInNewProcess([] {
        Handle formList = TheDatabaseContext().formLists.at(0);
        ASSERT_EQ(3, FormListCount(formList));
        int16_t head[3] = {};
        // The list begins with 16-bit words ahead of its entries; the second is the input form's
        // number and the third the output form's.
        std::memcpy(head, *formList, sizeof head);
        EXPECT_EQ(1, head[1]) << "the input form";
        EXPECT_EQ(2, head[2]) << "the output form";
        const uint8_t* entry = FormListEntry(formList, 1);
        // The stored name starts with its length byte, so "Entry" is a 5 followed by five letters.
        EXPECT_EQ("Entry", std::string(reinterpret_cast<const char*>(entry + 1), entry[0]));
        // The page form's method holds a line per field of the form.
        int16_t method = 0;
        std::memcpy(&method, entry + kFormEntryMethodOffset, 2);
        EXPECT_GT(method, 0);
        // A number in the entry is not enough: the method resource itself must have reached the
        // file as well.
        CallWithStructureResFile([&] { EXPECT_NE(nullptr, PseudoGet1Resource(kMethodType, method)); });
        // What the record says of each form: its kind, the menu bar of a screen page
        // form (negative: shown with it), the version word that makes its help value
        // count, and the flag byte of a form with objects.
        struct Stored {
            int16_t kind, menuBar, version;
            uint8_t flags;
        };
        // The rows follow the order of saving. The third form is a page form like the first, but
        // was generated without a menu bar, so it stores 0 where the first stores -7.
        const Stored expected[] = { { 1, -7, 2004, 167 }, { 2, 0, 2004, 167 }, { 1, 0, 2004, 167 } };
        for (int16_t n = 1; n <= 3; ++n) {
            const uint8_t* e = FormListEntry(formList, n);
            Stored s {};
            std::memcpy(&s.kind, e + kFormEntryKindOffset, 2);
            std::memcpy(&s.menuBar, e + kFormEntryMenuBarOffset, 2);
            std::memcpy(&s.version, e + kFormEntryVersionOffset, 2);
            s.flags = e[kFormEntryFormFlagsOffset];
            // Form numbers start at 1 and the table of expected rows at 0.
            const Stored& x = expected[n - 1];
            EXPECT_EQ(x.kind, s.kind) << "form " << n;
            EXPECT_EQ(x.menuBar, s.menuBar) << "form " << n;
            EXPECT_EQ(x.version, s.version) << "form " << n;
            EXPECT_EQ(x.flags, s.flags) << "form " << n;
        }
        // The list's limits are in its entry: end, header, detail, break.
        int16_t lines[4] = {};
        // Four 16-bit limits lie together in the entry. With the header at index 1 and the detail
        // at index 2, the checks ask for a header below the top and a detail limit below the
        // header.
        std::memcpy(lines, FormListEntry(formList, 2) + kFormEntryListBlockOffset, sizeof lines);
        EXPECT_GT(lines[1], 0);
        EXPECT_GT(lines[2], lines[1]);

        // One page form and one list form are enough to cover both kinds. Each is read twice,
        // first by the editor and then by the runtime.
        for (int16_t n : { 1, 2 }) {
            LayoutEditor editor;
            Handle resource = nullptr;
            ASSERT_TRUE(LoadStored(n, &editor, &resource)) << "form " << n;
            EXPECT_EQ(n == 1 ? sPage : sList, FieldPlaces(AllObjects(editor))) << "form " << n;
            // The runtime reads the same fields at the same places.
            int32_t result = 0;
            Handle form = ReadFormForRuntime(resource, false, &result);
            // The result code is printed when no form comes back, as it is the sole hint of the
            // cause.
            ASSERT_NE(nullptr, form) << result;
            std::vector<int32_t> runtime;
            formrec::ForEachObject(form, [&](Handle h, int32_t) {
                const uint8_t* r = reinterpret_cast<const uint8_t*>(*h);
                // Objects are bytes in the runtime record, so the kind is tested first; the field
                // number and rectangle are read from field objects alone.
                if (r[formrec::kKindOffset] == kLayoutKindField) {
                    int16_t field = 0, rect[4] = {};
                    std::memcpy(&field, r + formrec::kFieldNumberOffset, 2);
                    std::memcpy(rect, r + formrec::kRectOffset, 8);
                    runtime.insert(runtime.end(), { field, rect[0], rect[1], rect[2], rect[3] });
                }
                return true;
            });
            EXPECT_EQ(n == 1 ? sPage : sList, runtime) << "form " << n;
        }
    });
    EXPECT_EQ(0, next.Int("code"));
}

TEST_F(GenerateAndSaveRunTest, AnEmptyFormKeepsOnePageAndAFailedAdditionLeavesNothingBehind)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // No fields: one empty page is stored.
        const int16_t empty = Generate(1, 863, {}, "Empty");
        // The structure starts without forms, so the empty form is number 1. The rest of the test
        // reads that entry, hence the assertion.
        ASSERT_EQ(1, empty);
        LayoutEditor editor;
        ASSERT_TRUE(LoadStored(1, &editor));
        // Having no objects is not the same as having no pages: the last page is 1 while the
        // chains are empty.
        EXPECT_EQ(1, editor.fPages.lastPage);
        EXPECT_TRUE(AllObjects(editor).empty());
        // A form with objects has 167 in this byte and the empty one 135. The difference is 32, a
        // single bit that stays clear when there are no objects.
        EXPECT_EQ(135, FormListEntry(TheDatabaseContext().formLists.at(0), 1)[kFormEntryFormFlagsOffset]);

        // A table the structure does not have: the form's method goes again, nothing
        // is added.
        int16_t methods = 0, forms = 0;
        // Counted before the attempt, within the structure's own resource file, so that a method
        // or form left over from the failed addition would raise one of the numbers.
        CallWithStructureResFile([&] {
            methods = PseudoCount1Resources(kMethodType, true);
            forms = PseudoCount1Resources(kFormType, true);
        });
        AFieldGroupArray groups = LooseFields({ 1, 4 });
        LayoutEditor other;
        // The sample is opened on table 1, which exists, and is moved to table 5 afterwards. The
        // failure therefore comes in saving, not in opening.
        auto sample = OpenSample(1, 863, 1, &groups, &other, nullptr);
        ASSERT_NE(nullptr, sample);
        sample->SetTable(5);
        // Zero is no form number, since forms count from 1; it tells that nothing was added.
        EXPECT_EQ(0, sample->GenerateAndSave(0));
        CallWithStructureResFile([&] {
            EXPECT_EQ(methods, PseudoCount1Resources(kMethodType, true));
            EXPECT_EQ(forms, PseudoCount1Resources(kFormType, true));
        });
        // The one form left is the empty one saved at the start of this test.
        EXPECT_EQ(1, FormListCount(TheDatabaseContext().formLists.at(0)));
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(GenerateAndSaveRunTest, APreviewGivesItsButtonsNoMethodAndCountsThoseLeftOut)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields(kFiveFields);
        LayoutEditor editor;
        auto sample = OpenSample(1, 863, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, sample);
        // MakePreview returns the number of buttons left out, so 0 means the whole bar was placed.
        EXPECT_EQ(0, sample->MakePreview()) << "every button fitted";
        int buttons = 0;
        for (LayoutObject* o : AllObjects(editor))
            if (o->IsVariable()) {
                ++buttons;
                EXPECT_EQ(0, o->GetMethodNumber());
            }
        EXPECT_EQ(3, buttons);
        // A bar too narrow for its buttons: the preview tells how many are left out.
        sample->SetSetting(12, 250);
        // Settings 12 and 14 are the page's width and height, so the page is now 250 by 300.
        sample->SetSetting(14, 300);
        Handle record = nullptr;
        sample->GetButtonFamily(&record);
        ASSERT_NE(nullptr, record);
        for (int i = 0; i < 3; ++i) {
            // The handle is dereferenced anew for each entry. In an entry the word at 2 marks a
            // custom label and the Pascal string at 4 holds it; the label's 33 characters fit the
            // limit of 63 uncut.
            uint8_t* e = reinterpret_cast<uint8_t*>(*record) + kButtonRecordHead + kButtonEntrySize * i;
            Write16(e + 2, 1);
            SetPascal(e + 4, "A label far too long for this bar", 63);
        }
        // Of the three buttons one still finds room, so two are reported as left out.
        EXPECT_EQ(2, sample->MakePreview());
        EXPECT_EQ(0, FormListCount(TheDatabaseContext().formLists.at(0))) << "a preview is never saved";
    });
    EXPECT_EQ(0, out.Int("code"));
}

// The global point at the middle of a rectangle of the entry window.
TbPoint GlobalCentre(const TbRect& r)
{
    // The window exists just long enough to translate the point. Form coordinates are relative to
    // the window, while injected clicks need the global ones, and the entry window is not open yet
    // when the clicks are prepared.
    VFormWindow* window = NewEntryWindow();
    // The vertical coordinate comes first in the point. A rectangle with top 10, left 20, bottom
    // 30 and right 100 gives v 20 and h 60.
    TbPoint p { int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2) };
    {
        // The setter has a block of its own so that it ends before the window, and the port in it,
        // is deleted.
        PortSetter port(&window->GetToolboxWindow()->port);
        TbPortLocalToGlobal(&p);
    }
    delete window;
    return p;
}

// InjectClick takes the horizontal coordinate first, the reverse of the order in which a point is
// filled.
void ClickAt(const TbRect& r)
{
    const TbPoint p = GlobalCentre(r);
    testsupport::InjectClick(p.h, p.v);
}

TEST_F(GenerateAndSaveRunTest, ARecordIsEnteredThroughTheGeneratedInputFormOfTheNextRun)
{
    // The form is made in a process that ends before entry begins, so the second process can know
    // it from the structure alone.
    testsupport::ChildOutcome made = RunInNewProcess([] { EXPECT_EQ(1, Generate(1, 863, kFiveFields, "Entry")); });
    ASSERT_EQ(0, made.Int("code"));

    testsupport::ChildOutcome entered = RunInNewProcess(
        [] {
            // The provider is installed by its address and is static so that it outlives the
            // lambda's own variables.
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            // Where the generated name field and accept button are, read from the file.
            LayoutEditor editor;
            ASSERT_TRUE(LoadStored(1, &editor));
            TbRect name {}, accept {};
            // Rectangles that are not found stay empty with width 0, which the two assertions
            // below turn into a clear stop instead of a click at the origin.
            for (LayoutObject* o : AllObjects(editor)) {
                if (o->IsField() && static_cast<FieldObject*>(o)->fFieldNumber == 1)
                    name = o->fBounds;
                if (NameOf(o) == "bAccept")
                    accept = o->fBounds;
            }
            ASSERT_GT(W(name), 0);
            ASSERT_GT(W(accept), 0);
            // The whole session is injected before entry starts, because RunRecordEntry does not
            // return until it is over. The order is that of a user: click the field, type, click
            // accept, then Escape.
            ClickAt(name);
            for (char c : std::string("ada")) {
                // A key press carries its text as a terminated string of one character beside the
                // key code; the release needs the code alone.
                const char s[2] = { c, 0 };
                testsupport::InjectKey(SDL_KEYDOWN, SDL_Keycode(c), s);
                testsupport::InjectKey(SDL_KEYUP, SDL_Keycode(c));
            }
            ClickAt(accept);
            // Escape comes after the accept click, so it cannot cancel the typed record; it ends
            // the entry that would otherwise wait for more input.
            testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
            testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            testsupport::ChildReport("accepted", gDispatcherServices.RunRecordEntry(1, true));
            // The record number is read while the record is still current, before UnloadRecord.
            testsupport::ChildReport("record", int64_t(TableState(1).currentRecord));
            UnloadRecord(1);
        },
        ProgramLayers());
    EXPECT_TRUE(entered.Bool("accepted")) << entered.Text("alert");
    const int32_t record = int32_t(entered.Int("record"));
    // Zero passes as a record number; a negative one would mean that no saved record was current.
    ASSERT_GE(record, 0);

    static int32_t sRecord;
    sRecord = record;
    testsupport::ChildOutcome read = RunInNewProcess([] {
        // A third process reads the record, so the name must come from the data file and not from
        // memory left by the entry.
        ASSERT_TRUE(GotoRecord(sRecord, 1));
        LanguageValueRecord v;
        ASSERT_EQ(0, ReadFieldOperand(FieldOperand { 1, 1 }, v));
        // The value may arrive as an alpha, with a length byte before its characters, or as a text
        // handle with a separate count. Either way it is copied into a string before ClearValue
        // releases it.
        if (v.type == kLvAlpha)
            testsupport::ChildReport("name", std::string(reinterpret_cast<const char*>(v.Alpha() + 1), v.Alpha()[0]));
        else if (v.type == kLvText && v.TextHandle())
            testsupport::ChildReport("name", std::string(*v.TextHandle(), size_t(v.TextCount())));
        ClearValue(v);
        UnloadRecord(1);
    });
    // The letters must come back just as typed, in lower case and with nothing before or after
    // them.
    EXPECT_EQ("ada", read.Text("name"));
}

// Runs one line of source as a method of its own: the text is tokenised into a line, the builder
// turns that line into code, and the interpreter runs it. The stop code of the run is the result,
// 0 if nothing stopped it.
int16_t RunTyped(const std::string& text)
{
    Handle line = NewTokenLine();
    TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
    MethodCodeBuilder method;
    method.AddLine(line);
    MethodCode code = method.Take(true);
    // Cleared first, so that the value returned belongs to this run and not to an earlier one.
    CurrentLanguageProcess().stopCode = 0;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    DisposeMethodCode(&code);
    return CurrentLanguageProcess().stopCode;
}

// Dark pixels of the screen inside a rectangle of the entry window.
int32_t InkIn(cairo_surface_t* screen, const TbRect& r)
{
    // Counts pixel by pixel over H rows of W pixels, with the bottom and right edges left out. An
    // empty rectangle gives 0, so a caller expecting blank space must pass one that has an area.
    int32_t ink = 0;
    const TbPoint from = listroad::Global(r.top, r.left);
    for (int y = from.v; y < from.v + H(r); ++y)
        for (int x = from.h; x < from.h + W(r); ++x)
            ink += listroad::Dark(testsupport::PixelAt(screen, x, y)) ? 1 : 0;
    return ink;
}

TEST_F(GenerateAndSaveRunTest, TheMenuBarChosenForAPageFormJoinsTheMenusWhenTheNextRunEntersThroughIt)
{
    // The last argument asks for bar 7 as a negative number, the stored form that means it is
    // shown with the form.
    testsupport::ChildOutcome made =
        RunInNewProcess([] { EXPECT_EQ(1, Generate(1, 863, kFiveFields, "Entry", nullptr, nullptr, -7)); });
    ASSERT_EQ(0, made.Int("code"));

    testsupport::ChildOutcome entered = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            static std::function<void(int16_t)> sInstall;
            static std::vector<int32_t> sBars;
            // The existing service is kept before it is replaced. Taken afterwards, sInstall would
            // hold the wrapper itself and the wrapper would call itself without end.
            sInstall = TheEntryServices().InstallMenuBar;
            TheEntryServices().InstallMenuBar = [](int16_t bar) {
                // The number is noted and the call passed on, so the bar is still installed and
                // entry runs as usual.
                sBars.push_back(bar);
                if (sInstall)
                    sInstall(bar);
            };
            // Escape is the only input here: the form has to open and install its menus, not save
            // a record.
            testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
            testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            gDispatcherServices.RunRecordEntry(1, true);
            testsupport::ChildReport("bars", sBars);
        },
        ProgramLayers());
    ASSERT_EQ(0, entered.Int("code"));
    const std::vector<int32_t> bars = entered.Ints("bars");
    // Asserted because front() on an empty vector is undefined.
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(7, bars.front()) << "the form's bar, whatever its sign";
}

TEST_F(GenerateAndSaveRunTest, TheSelectionIsListedInTheGeneratedOutputFormOfTheNextRun)
{
    testsupport::ChildOutcome made = RunInNewProcess([] {
        for (const char* name : { "WWWW", "MMMM" }) {
            // A Pascal string built by hand: the 4 is its length and the letters go to bytes 1 to
            // 4.
            uint8_t text[8] = { 4 };
            std::memcpy(text + 1, name, 4);
            // Each name gets a new record, which is saved and unloaded before the next one is
            // begun.
            ASSERT_TRUE(GotoRecord(kRecordNew, 1));
            ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(text)));
            SaveRecord(1, nullptr, false);
            UnloadRecord(1);
        }
        EXPECT_EQ(1, Generate(2, 861, { 1, 4 }, "Listing"));
        // The first list form of a table becomes its output form, which is what the listing in the
        // next run depends on.
        EXPECT_EQ(1, TableOutputForm(1).GetIndex());
    });
    ASSERT_EQ(0, made.Int("code"));

    static std::string sPng;
    sPng = (home.path() / "listed.png").string();
    testsupport::ChildOutcome listed = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            LayoutEditor editor;
            ASSERT_TRUE(LoadStored(1, &editor));
            TbRect name {}, count {};
            // The form has two fields, 1 and 4, so whatever is not field 1 is the count column.
            for (LayoutObject* o : AllObjects(editor))
                if (o->IsField())
                    (static_cast<FieldObject*>(o)->fFieldNumber == 1 ? name : count) = o->fBounds;
            ASSERT_GT(W(name), 0);
            // The command lists the current selection, so both records are selected before it
            // runs.
            SelectAllRecords(1);
            // The list as it settles on the screen, then Escape ends it.
            settled::sPhases = { [] {
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            } };
            testsupport::PresentedScreens screens;
            // Begin and End enclose the modal command. The single phase runs once the list has
            // settled and injects the Escape, so exactly one settled screen is expected
            // afterwards.
            settled::Begin(screens);
            testsupport::ChildReport("stop", int64_t(RunTyped("DISPLAY SELECTION([T])")));
            settled::End();
            ASSERT_EQ(1u, settled::sSettled.size());
            cairo_surface_t* shown = settled::sSettled[0];
            ASSERT_NE(nullptr, shown);
            // The screen is saved whether or not the checks hold, and its path is printed with the
            // ink checks that fail.
            testsupport::ChildReport("png", testsupport::SaveSurfacePng(shown, sPng));
            // The first record's name in the name column's place, and the second
            // record's on the next line; nothing right of the last column.
            const int16_t line = int16_t(H(name) + 5);
            // The second row is looked for one row height down, the field's height plus 5. A field
            // 16 high puts it 21 lower.
            testsupport::ChildReport("first", int64_t(InkIn(shown, name)));
            testsupport::ChildReport("second", int64_t(InkIn(shown, TbRect { int16_t(name.top + line), name.left,
                                                                          int16_t(name.bottom + line), name.right })));
            // This strip is 100 wide and starts 20 past the last column, clear of the column's own
            // edge.
            testsupport::ChildReport("beyond", int64_t(InkIn(shown, TbRect { name.top, int16_t(count.right + 20),
                                                                          name.bottom, int16_t(count.right + 120) })));
        },
        ProgramLayers());
    EXPECT_EQ(0, listed.Int("stop"));
    EXPECT_FALSE(listed.Has("alert")) << listed.Text("alert");
    EXPECT_GT(listed.Int("first"), 0) << sPng;
    EXPECT_GT(listed.Int("second"), 0) << sPng;
    EXPECT_EQ(0, listed.Int("beyond")) << sPng;
}

// A page form made with the picture buttons: the next run's record entry shows the
// accept button's picture, the library's copy, where the form puts it.
TEST_F(GenerateAndSaveRunTest, APictureButtonShowsItsLibraryPictureInTheNextRunsRecordEntry)
{
    testsupport::ChildOutcome made = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields({ 1, 4 });
        LayoutEditor editor;
        const std::string name = "Pictured";
        std::unique_ptr<AFormSample> sample = OpenSample(1, 863, 1, &groups, &editor, &name);
        ASSERT_NE(nullptr, sample);
        // The family is changed before the save, as the buttons are built while the form is
        // generated.
        sample->SetButtonFamily(2); // "Picture buttons"
        EXPECT_EQ(1, sample->GenerateAndSave(0));
    }, ProgramLayers());
    ASSERT_EQ(0, made.Int("code"));

    static std::string sPng;
    sPng = (home.path() / "pictured.png").string();
    testsupport::ChildOutcome shown = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            LayoutEditor editor;
            ASSERT_TRUE(LoadStored(1, &editor));
            // The picture under the accept button: the one whose rectangle it covers.
            TbRect accept {}, picture {};
            // Pictures are collected first and matched after the loop, because a picture may come
            // before the accept button in the chain.
            std::vector<std::pair<TbRect, int16_t>> pictures;
            int16_t lowest = 0;
            for (LayoutObject* o : AllObjects(editor)) {
                // The lowest bottom edge of all objects is what the form's computed height must
                // reach, labels and pictures included.
                lowest = std::max(lowest, o->fBounds.bottom);
                if (NameOf(o) == "bAccept")
                    accept = o->fBounds;
                if (auto* p = dynamic_cast<LibraryImageObject*>(o))
                    pictures.push_back({ o->fBounds, p->fLibraryId });
            }
            testsupport::ChildReport("covers", int64_t(editor.ComputeFormSize().v >= lowest));
            // Matching goes by the top left corner alone, so button and picture may differ in
            // size.
            for (const auto& [r, id] : pictures)
                if (r.top == accept.top && r.left == accept.left) {
                    picture = r;
                    testsupport::ChildReport("id", int64_t(id));
                }
            // Without a match the rectangle is still empty, and the pixel counts below would say
            // nothing.
            ASSERT_GT(W(picture), 0);
            settled::sPhases = { [] {
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            } };
            testsupport::PresentedScreens screens;
            settled::Begin(screens);
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            gDispatcherServices.RunRecordEntry(1, true);
            settled::End();
            ASSERT_EQ(1u, settled::sSettled.size());
            cairo_surface_t* screen = settled::sSettled[0];
            ASSERT_NE(nullptr, screen);
            testsupport::ChildReport("png", testsupport::SaveSurfacePng(screen, sPng));
            // The picture's green frame (40, 140, 60), inside its rectangle only.
            auto green = [&](const TbRect& r) {
                // Counts pixels near the frame's colour with some tolerance. The colour 0x288C3C
                // splits into 40, 140 and 60 and passes; white fails on red, and black fails on
                // green.
                int32_t n = 0;
                const TbPoint from = listroad::Global(r.top, r.left);
                for (int y = from.v; y < from.v + H(r); ++y)
                    for (int x = from.h; x < from.h + W(r); ++x) {
                        const uint32_t c = testsupport::PixelAt(screen, x, y);
                        const int red = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
                        n += g > 110 && red < 90 && b < 100 ? 1 : 0;
                    }
                return n;
            };
            testsupport::ChildReport("inside", int64_t(green(picture)));
            // A strip 48 wide, starting 150 to the right at the same height, must have no green.
            // This shows that the colour counted comes from the picture and not from the
            // background.
            testsupport::ChildReport("beside", int64_t(green(TbRect { picture.top, int16_t(picture.right + 150),
                                                                     picture.bottom, int16_t(picture.right + 198) })));
            // Its label beneath it, inside the form.
            testsupport::ChildReport("label", int64_t(InkIn(screen, TbRect { int16_t(picture.bottom + 2), int16_t(picture.left - 12),
                                                                           int16_t(picture.bottom + 18), int16_t(picture.right + 12) })));
            UnloadRecord(1);
        },
        ProgramLayers());
    EXPECT_FALSE(shown.Has("alert")) << shown.Text("alert");
    EXPECT_GT(shown.Int("id"), 0) << "the library's copy, not the program's picture";
    EXPECT_GT(shown.Int("inside"), 100) << sPng;
    EXPECT_EQ(0, shown.Int("beside")) << sPng;
    EXPECT_EQ(1, shown.Int("covers")) << "the stored size holds the bar's pictures and labels";
    // The label is sought from 2 to 18 below the picture and 12 beyond it on both sides, as its
    // text may be wider than the picture.
    EXPECT_GT(shown.Int("label"), 0) << sPng;
}

// The demo's hand-made forms of "Contacts" and generated ones of the same fields.
class DemoFormsRunTest : public DatabaseRunFixture {
protected:
    // The base set-up runs first, and the structure's path and switches are replaced after it. The
    // examples folder is created here so that the new demo structure has a place to go.
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
    }
};

// The fields of form n of table 1, in order, and whether each may be entered.
std::vector<int32_t> FormFields(int16_t n)
{
    // Three numbers for a field: table, field and 1 or 0 for enterable. A form that cannot be
    // loaded gives an empty list, which the test rejects before using it.
    std::vector<int32_t> out;
    LayoutEditor editor;
    if (!LoadStored(n, &editor))
        return out;
    for (LayoutObject* o : AllObjects(editor))
        if (o->IsField()) {
            auto* f = static_cast<FieldObject*>(o);
            // The byte is reduced to 0 or 1, so that two forms compare equal if both allow entry,
            // whatever the exact value.
            out.insert(out.end(), { f->fTableNumber, f->fFieldNumber, f->GetEnterableByte() ? 1 : 0 });
        }
    return out;
}

TEST_F(DemoFormsRunTest, GeneratedFormsOfTheDemoTableShowTheFieldsOfItsOwnForms)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            const Handle list = TheDatabaseContext().formLists.at(0);
            ASSERT_EQ(2, FormListCount(list)) << "the demo's input and output forms";
            // Form 1 is remade as a page form and form 2 as a list, each with the fields of the
            // demo's own form in the same order.
            for (int16_t n : { 1, 2 }) {
                const std::vector<int32_t> own = FormFields(n);
                ASSERT_FALSE(own.empty());
                std::vector<int16_t> fields;
                // The lists hold triples, so the field numbers are at positions 1, 4, 7 and so on.
                for (size_t i = 0; i < own.size(); i += 3)
                    fields.push_back(int16_t(own[i + 1]));
                testsupport::ChildReport(n == 1 ? "input" : "output", own);
                // Two forms exist already, so the wizard's become 3 and 4, the numbers the next
                // run reads.
                EXPECT_EQ(n + 2, Generate(n == 1 ? 1 : 2, n == 1 ? 863 : 861, fields, n == 1 ? "Wizard input" : "Wizard list"));
            }
        },
        ProgramLayers());
    ASSERT_EQ(0, made.Int("code"));
    static std::vector<int32_t> sInput, sOutput;
    sInput = made.Ints("input");
    sOutput = made.Ints("output");

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            EXPECT_EQ(4, FormListCount(TheDatabaseContext().formLists.at(0)));
            // Equal lists mean the same tables, the same fields in the same order and the same
            // enterable state, not the same places.
            EXPECT_EQ(sInput, FormFields(3));
            EXPECT_EQ(sOutput, FormFields(4));
        },
        ProgramLayers());
    EXPECT_EQ(0, next.Int("code"));
}

} // namespace
