// Form printing runs of a small table in the program's own start, to PDF files: the
// order of areas over groups A, A, B (every band traced as it prints), an empty
// selection, page breaks (a record taller than a page, the print record's last page),
// errors (a print-manager error, a language error in the break headers) and the
// clipping of band objects; then the accumulators themselves: one entry per field,
// level resets, 8-byte sums, the statistics of a whole selection and the commands'
// refusals.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/framework/graphics/PictTestSupport.h"
#include "tests/host/PrintingFixture.h"

#include "app/ProgramEntry.h"
#include "app/ProgramMain.h"
#include "data/print/BreakAccumulation.h"
#include "data/print/FormPrinting.h"
#include "data/print/PrintJobs.h"
#include "data/print/PrinterOwnership.h"
#include "design/formeditor/FormText.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordSave.h"
#include "engine/records/SelectionSort.h"
#include "forms/runtime/FormRef.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "toolbox/Print.h"
#include "toolbox/PrintRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

constexpr int16_t kOutputId = 4;

struct Row {
    const char* group;
    const char* name;
    int32_t amount;
    int64_t big;
    std::string notes = {};
    std::vector<uint8_t> picture = {};
};

int16_t SaveMethod(const std::vector<std::function<void(TokenLineBuilder&)>>& lines)
{
    MethodCodeBuilder method;
    for (const auto& build : lines) {
        TokenLineBuilder line;
        build(line);
        method.AddLine(line);
    }
    MethodCode code = method.Take(true);
    int16_t id = 0;
    EXPECT_EQ(noErr, SaveMethodCode(&id, code));
    DisposeMethodCode(&code);
    return id;
}

// var := Subtotal([T]field)
std::function<void(TokenLineBuilder&)> SubtotalInto(const char* variable, int16_t field)
{
    return [variable, field](TokenLineBuilder& l) {
        l.Named(kTokProcessVariable, variable).Kind(kTokAssign).Command(97).Kind(kTokOpenParen).Field(field, 1).Kind(kTokCloseParen);
    };
}

// vBad := "a" + 1: an error.
void FailingLine(TokenLineBuilder& l) { l.Named(kTokProcessVariable, "vBad").Kind(kTokAssign).Alpha("a").Operator(0).Long(1); }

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

std::vector<Row> sRows;

// The words of a text, one space between.
std::string Words(const std::string& text)
{
    std::string out, word;
    for (char c : text + " ") {
        if (std::isalnum(uint8_t(c))) {
            word += c;
        } else if (!word.empty()) {
            out += (out.empty() ? "" : " ") + word;
            word.clear();
        }
    }
    return out;
}

bool SaveRows()
{
    for (const Row& row : sRows) {
        auto alpha = [](const char* s) {
            uint8_t text[32] = { uint8_t(std::strlen(s)) };
            std::memcpy(text + 1, s, text[0]);
            return MakeAlpha(text);
        };
        if (!GotoRecord(kRecordNew, 1) || AssignFieldOperand(FieldOperand { 1, 1 }, alpha(row.group)) != 0 ||
            AssignFieldOperand(FieldOperand { 1, 2 }, alpha(row.name)) != 0 ||
            AssignFieldOperand(FieldOperand { 1, 3 }, MakeLong(row.amount)) != 0 ||
            AssignFieldOperand(FieldOperand { 1, 4 }, MakeLong8(row.big)) != 0 ||
            (!row.notes.empty() &&
             AssignFieldOperand(FieldOperand { 1, 5 }, MakeText(row.notes.data(), int32_t(row.notes.size()))) != 0))
            return false;
        if (!row.picture.empty()) {
            LanguageValueRecord picture;
            picture.type = kLvPicture;
            Handle h = TbHandleNew(int32_t(row.picture.size()));
            std::memcpy(*h, row.picture.data(), row.picture.size());
            picture.Set<int32_t>(kLvDataSize, int32_t(row.picture.size()));
            picture.SetHandle(kLvDataHandle, h);
            const int16_t e = AssignFieldOperand(FieldOperand { 1, 6 }, picture);
            ClearValue(picture);
            if (e != 0)
                return false;
        }
        SaveRecord(1, nullptr, false);
        UnloadRecord(1);
        if (CurrentEngineProcess().pendingError != 0)
            return false;
    }
    return true;
}

void SortByGroupAndName()
{
    TableSortCriteria(1) = { { 1, 1, 1, 0 }, { 1, 1, 2, 0 } };
    SortSelection(1, false);
}

// Each traced step: its kind, the level for break headers and areas, and the record
// current while it printed (its number) for those and the detail.
std::string TraceText()
{
    std::string out;
    for (const FormPrintTraceStep& s : FormPrintTrace()) {
        if (!out.empty())
            out += ' ';
        out += s.what;
        if (s.what == 'b' || s.what == 'a')
            out += std::to_string(s.level);
        if (s.what == 'b' || s.what == 'a' || s.what == 'd')
            out += ":" + std::to_string(s.record);
    }
    return out;
}

// The dialogs shown in the child: each one's name (an alert as "alert") and text.
struct CountingDialogs : ReportingDialogs {
    std::string shown;
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& v) override
    {
        shown += name + "[" + (v.count("mess0") ? v["mess0"] : "") + "]";
        return ReportingDialogs::RunForm(name, v);
    }
    AlertAnswer RunAlert(const AlertRequest& r) override
    {
        shown += "alert[" + r.text + "]";
        return ReportingDialogs::RunAlert(r);
    }
};
CountingDialogs* sDialogs = nullptr;

void ReportRun()
{
    testsupport::ChildReport("trace", TraceText());
    if (sDialogs)
        testsupport::ChildReport("shown", sDialogs->shown);
    testsupport::ChildReport("ok", int64_t(CurrentLanguageProcess().okCode));
    testsupport::ChildReport("pages", int64_t(LastFormPrintOutcome().pagesPrinted));
    testsupport::ChildReport("taller", LastFormPrintOutcome().tallerThanPage);
    const FormPrintProcess& p = CurrentFormPrint();
    testsupport::ChildReport("flags", std::string(p.printing ? "P" : "-") + (p.breakCommandGiven ? "B" : "-") +
                                          (ThePrintJob().abort ? "A" : "-"));
}

std::string sPdf;
void (*sInChild)() = nullptr;

class FormPrintRunTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "Group", kFieldAlpha, 10, 0 }, { "Name", kFieldAlpha, 20, 0 }, { "Amount", kFieldLongValue, 0, 0 },
                        { "Big", kFieldInteger64, 0, 0 }, { "Notes", kFieldTextValue, 0, 0 },
                        { "Photo", kFieldPicture, 0, 0 } });
        pdf = (home.path() / "run.pdf").string();
    }
    // The output form from its text ("METHOD1".. replaced by the methods' numbers),
    // its number of break areas and its markers M[0] .. M[n].
    void StoreForm(std::string text, int16_t areas, const std::vector<int16_t>& markers,
                   const std::vector<std::vector<std::function<void(TokenLineBuilder&)>>>& methods = {})
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        for (size_t i = 0; i < methods.size(); ++i) {
            const std::string key = "METHOD" + std::to_string(i + 1);
            const std::string id = std::to_string(SaveMethod(methods[i]));
            for (size_t at = text.find(key); at != std::string::npos; at = text.find(key))
                text.replace(at, key.size(), id);
        }
        std::vector<CompiledForm> forms;
        std::string error;
        ASSERT_TRUE(CompileFormText(text, "Output", &forms, &error)) << error;
        Handle h = TbHandleNew(int32_t(forms.at(0).bytes.size()));
        std::memcpy(*h, forms[0].bytes.data(), forms[0].bytes.size());
        ASSERT_EQ(noErr, PseudoAddResource(h, "FO7Q"_os, kOutputId));
        Handle list = PseudoGet1IndResource("TF7Q"_os, 1);
        ASSERT_NE(list, nullptr);
        TbHandleSetSize(list, kFormListHead + kFormListEntrySize);
        std::memset(*list, 0, size_t(TbHandleGetSize(list)));
        const int16_t count = 1;
        std::memcpy(*list, &count, 2);
        uint8_t* e = reinterpret_cast<uint8_t*>(*list) + kFormListHead;
        e[0] = 6;
        std::memcpy(e + 1, "Output", 6);
        std::memcpy(e + kFormEntryIdOffset, &kOutputId, 2);
        std::memcpy(e + kFormEntryListSettingsOffset, &areas, 2);
        std::memcpy(e + kFormEntryListSettingsOffset + 2, &markers[0], 2);
        std::memcpy(e + kFormEntryListBlockOffset, markers.data() + 1, 2 * (markers.size() - 1));
        ASSERT_EQ(noErr, PseudoChangedResource(list));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    std::string pdf;

    testsupport::ChildOutcome PrintInChild(void (*body)())
    {
        sPdf = pdf;
        sInChild = body;
        return RunInNewProcess(
            [] {
                static CountingDialogs spy;
                sDialogs = &spy;
                DialogProviderInstall(&spy);
                ASSERT_TRUE(SaveRows());
                RunTyped("ALL RECORDS([T])");
                TbPrintDestinationSet(2, sPdf);
                FormPrintTrace().clear();
                FormPrintTracing() = true;
                sInChild();
                ReportRun();
            },
            ProgramLayers());
    }
};


// Header 0-20, break header of level 1 20-40, detail 40-60, the group's area 60-80,
// the grand total's 80-100, footer 100-120.
const char kGroupForm[] = R"(
form 4 "Output" {
    size 400 140
    page 1 {
        text "hTitle" 2 30 16 200 "Listing"
        text "bHead" 22 30 36 200 "Group"
        field "lName" 42 30 58 200 1 2
        variable "oSub" 62 210 76 300 nonenterable "vSub" method METHOD1 events 0x40 0
        variable "oTotal" 82 210 96 300 nonenterable "vTotal" method METHOD2 events 0x40 0
        text "tFoot" 102 30 116 200 "Foot"
    }
}
)";
const std::vector<int16_t> kGroupMarkers = { 1, 120, 20, 60, 80, 100, 0, 0, 0, 0, 0, 0, 0, 0, 40 };

// With subtotals and a sort on the group and the name: the page header, the break
// header from level 1 for the first record, the details, the group's area with the
// group's last record current, the next group's header, and after the last record
// every level down to the grand total, then the footer.
TEST_F(FormPrintRunTest, GroupsPrintTheirHeadersDetailsAndAreasInOrder)
{
    sRows = { { "A", "a1", 1, 0 }, { "A", "a2", 2, 0 }, { "B", "b1", 4, 0 } };
    StoreForm(kGroupForm, 2, kGroupMarkers, { { SubtotalInto("vSub", 3) }, { SubtotalInto("vTotal", 3) } });
    testsupport::ChildOutcome run = PrintInChild([] {
        SortByGroupAndName();
        PrintFormSelection(1, true, false, false);
    });
    EXPECT_EQ(run.Text("trace"), "h b1:0 d:0 d:1 a1:1 b1:2 d:2 a1:2 a0:2 f");
    EXPECT_EQ(run.Int("ok"), 1);
    EXPECT_EQ(run.Text("flags"), "---");
    // The subtotals as printed: the group's after each group, the grand total last.
    EXPECT_EQ(Words(printtest::PdfPageText(pdf, 1)), "Listing Group a1 a2 3 Group b1 4 7 Foot");
}

// Printing totals what the output form's methods and the table's own method ask for;
// a method stored under the table's number is no method of the table.
TEST_F(FormPrintRunTest, TheTablesOwnMethodIsScannedForSubtotals)
{
    StoreForm(kGroupForm, 2, kGroupMarkers, { { SubtotalInto("vSub", 3) }, { SubtotalInto("vTotal", 3) } });
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    // vD := Subtotal(vDecoy) under 1, table T's number.
    ASSERT_EQ(PseudoGet1Resource("CC7Q"_os, 1), nullptr);
    ASSERT_EQ(noErr, PseudoAddResource(TbHandleNew(0), "CC7Q"_os, 1));
    {
        MethodCodeBuilder method;
        TokenLineBuilder decoy;
        decoy.Named(kTokProcessVariable, "vD").Kind(kTokAssign).Command(97).Kind(kTokOpenParen)
            .Named(kTokProcessVariable, "vDecoy").Kind(kTokCloseParen);
        method.AddLine(decoy);
        MethodCode code = method.Take(true);
        int16_t one = 1;
        ASSERT_EQ(noErr, SaveMethodCode(&one, code));
        DisposeMethodCode(&code);
        ASSERT_EQ(one, 1);
    }
    const int16_t own = SaveMethod({ SubtotalInto("vBig", 4) });
    Handle fields = PseudoGet1IndResource("FI7Q"_os, 1);
    ASSERT_NE(fields, nullptr);
    std::memcpy(*fields + kFaTrigger, &own, 2);
    ASSERT_EQ(noErr, PseudoChangedResource(fields));
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();
    sRows = { { "A", "a1", 1, 2 } };
    testsupport::ChildOutcome run = PrintInChild([] {
        // Printed once, so that the table's output form is the one chosen.
        PrintFormSelection(1, true, false, false);
        ResetSubtotals();
        RegisterFormSubtotals(1);
        std::string entries;
        for (const SubtotalEntry& e : CurrentFormPrint().subtotals)
            entries += (entries.empty() ? "" : ",") + (e.isField ? "F" + std::to_string(e.field) : "V" + e.name);
        testsupport::ChildReport("entries", entries);
    });
    EXPECT_EQ(run.Int("ok"), 1);
    EXPECT_EQ(run.Text("entries"), "F3,F4");
}

// Sorted on one criterion there are no break levels: no break is tested, only the
// grand total's area prints after the last record.
TEST_F(FormPrintRunTest, OneSortCriterionGivesNoBreakLevel)
{
    sRows = { { "A", "a1", 1, 0 }, { "B", "b1", 2, 0 } };
    StoreForm(kGroupForm, 2, kGroupMarkers, { { SubtotalInto("vSub", 3) }, { SubtotalInto("vTotal", 3) } });
    testsupport::ChildOutcome run = PrintInChild([] {
        TableSortCriteria(1) = { { 1, 1, 1, 0 } };
        SortSelection(1, false);
        PrintFormSelection(1, true, false, false);
    });
    EXPECT_EQ(run.Text("trace"), "h d:0 d:1 a0:1 f");
}

// An empty selection prints nothing and asks nothing; OK is 1.
TEST_F(FormPrintRunTest, AnEmptySelectionPrintsNothing)
{
    sRows = {};
    StoreForm(kGroupForm, 2, kGroupMarkers, { { SubtotalInto("vSub", 3) }, { SubtotalInto("vTotal", 3) } });
    testsupport::ChildOutcome run = PrintInChild([] {
        PrintFormSelection(1, false, false, false);
    });
    EXPECT_EQ(run.Text("trace"), "");
    EXPECT_EQ(run.Text("shown"), "") << "no dialog";
    EXPECT_EQ(run.Int("ok"), 1);
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

// The page breaks: a record taller than a page prints over several pages and says
// so; a run whose print record ends at page 2 stops after page 2 with OK 0.
const char kTallForm[] = R"(
form 4 "Output" {
    size 400 2000
    page 1 {
        text "hTitle" 2 30 16 200 "Listing"
        field "lName" 22 30 38 200 1 2
        text "tEnd" 1960 30 1976 200 "End"
        text "tFoot" 2002 30 2016 200 "Foot"
    }
}
)";

struct PageCase {
    const char* name;
    int rows;
    int16_t detailBottom; // the record spans 20 to this
    int16_t lastPage;     // 0: no limit
    int pages;
    int ok;
    bool taller;
};

class FormPrintPageTest : public FormPrintRunTest, public ::testing::WithParamInterface<PageCase> {};

const PageCase* sPage = nullptr;

TEST_P(FormPrintPageTest, PagesBreakAsTheRecordsAndThePrintRecordSay)
{
    sPage = &GetParam();
    sRows.clear();
    for (int i = 0; i < sPage->rows; ++i)
        sRows.push_back({ "A", "n", i, 0 });
    StoreForm(kTallForm, 1, { 0, int16_t(sPage->detailBottom + 40), 20, sPage->detailBottom, int16_t(sPage->detailBottom + 20) });
    testsupport::ChildOutcome run = PrintInChild([] {
        PrintRecordSet16(*CurrentPrintRecord(), kPrintFirstPage, 1);
        PrintRecordSet16(*CurrentPrintRecord(), kPrintLastPage, sPage->lastPage);
        PrintFormSelection(1, true, true, false);
    });
    EXPECT_EQ(run.Int("pages"), sPage->pages);
    EXPECT_EQ(run.Int("ok"), sPage->ok);
    EXPECT_EQ(run.Bool("taller"), sPage->taller);
    EXPECT_EQ(run.Text("flags"), "---");
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(printtest::PdfInfo(pdf)["Pages"], std::to_string(sPage->pages));
}

INSTANTIATE_TEST_SUITE_P(Cases, FormPrintPageTest,
                         ::testing::Values(PageCase { "TallerThanAPage", 1, 2000, 0, 3, 1, true },
                                           PageCase { "LastPageTwo", 200, 40, 2, 2, 0, false },
                                           PageCase { "ShortRun", 3, 40, 2, 1, 1, false }),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// A language error in a break header's method stops the run: no further record, OK 0,
// and the run's flags are clear afterwards.
TEST_F(FormPrintRunTest, ALanguageErrorInTheBreakHeadersStopsTheRun)
{
    sRows = { { "A", "a1", 1, 0 }, { "B", "b1", 2, 0 } };
    std::string form = kGroupForm;
    form.replace(form.find("text \"bHead\" 22 30 36 200 \"Group\""), std::strlen("text \"bHead\" 22 30 36 200 \"Group\""),
                 "variable \"oHead\" 22 30 36 200 nonenterable \"vHead\" method METHOD3 events 0x20 0");
    StoreForm(form, 2, kGroupMarkers, { { SubtotalInto("vSub", 3) }, { SubtotalInto("vTotal", 3) }, { FailingLine } });
    testsupport::ChildOutcome run = PrintInChild([] {
        SortByGroupAndName();
        testsupport::ChildReport("commands", std::to_string(RunTyped("BREAK LEVEL(1)")) + " " +
                                                 std::to_string(RunTyped("ACCUMULATE([T]Amount)")));
        PrintFormSelection(1, true, false, false);
    });
    EXPECT_EQ(run.Text("commands"), "0 0");
    EXPECT_EQ(run.Text("trace"), "h b1:0");
    EXPECT_EQ(run.Int("ok"), 0);
    EXPECT_EQ(run.Text("flags"), "---") << "the break-level command is spent";
}

// A print-manager error after a band: one alert with the code, the run stops, OK 0.
TEST_F(FormPrintRunTest, APrintErrorIsToldOnceAndStopsTheRun)
{
    sRows = { { "A", "a1", 1, 0 }, { "A", "a2", 2, 0 }, { "B", "b1", 4, 0 } };
    StoreForm(kGroupForm, 2, kGroupMarkers, { { SubtotalInto("vSub", 3) }, { SubtotalInto("vTotal", 3) } });
    testsupport::ChildOutcome run = PrintInChild([] {
        SortByGroupAndName();
        FormPrintHook() = [](const FormPrintTraceStep& step) {
            if (step.what == 'd')
                TbPrintErrorSet(-27);
        };
        PrintFormSelection(1, true, false, false);
        FormPrintHook() = nullptr;
    });
    EXPECT_EQ(run.Text("trace"), "h b1:0 d:0");
    EXPECT_EQ(run.Int("ok"), 0);
    const std::string shown = run.Text("shown");
    EXPECT_EQ(shown.find("ErrorAction["), 0u) << shown;
    EXPECT_EQ(shown.find("ErrorAction[", 1), std::string::npos) << "told once: " << shown;
    EXPECT_EQ(run.Text("flags"), "---");
}

} // namespace

namespace {

// The band objects are cut at their band with "ClipPrintLayout" on: a bar of the grand
// total's area that reaches into the footer's part of the form shows below the area
// only without it.
const char kClipForm[] = R"(
form 4 "Output" {
    size 400 100
    page 1 {
        text "hTitle" 2 30 16 200 "Listing"
        field "lName" 22 30 38 200 1 2
        rect "bar" 42 30 78 60 filled
    }
}
)";

class FormPrintClipTest : public FormPrintRunTest, public ::testing::WithParamInterface<bool> {};

bool sClip = true;

TEST_P(FormPrintClipTest, BandObjectsAreCutAtTheirBandWhenClipping)
{
    sClip = GetParam();
    sRows = { { "A", "a1", 1, 0 } };
    StoreForm(kClipForm, 1, { 0, 80, 20, 40, 60 });
    testsupport::ChildOutcome run = PrintInChild([] {
        ProgramEntry().clipPrintLayout = sClip;
        PrintFormSelection(1, true, true, false);
    });
    ASSERT_EQ(run.Int("ok"), 1);
    const printtest::Raster page = printtest::PdfPageRaster(pdf, 1, 72, home.path());
    // The rows of the bar (25 dark pixels side by side): the first block from the top.
    auto barRow = [&](int y) {
        int run = 0;
        for (int x = 0; x < page.width; ++x) {
            run = page.Dark(x, y) ? run + 1 : 0;
            if (run >= 25)
                return true;
        }
        return false;
    };
    int top = 0;
    while (top < page.height && !barRow(top))
        ++top;
    ASSERT_LT(top, page.height) << "the bar was printed";
    int bottom = top;
    while (bottom < page.height && barRow(bottom))
        ++bottom;
    EXPECT_NEAR(bottom - top, sClip ? 18 : 36, 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, FormPrintClipTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Clipped" : "Unclipped"; });

// The accumulators without a run: a method naming a field twice registers one entry;
// level 0 keeps the grand total while a break of level i empties levels i and up;
// 8-byte integers add their values; the subtotal function refuses to work outside a
// run; the break-level command refuses more than 20 levels; the statistics of a whole
// selection.
TEST_F(FormPrintRunTest, AccumulatorsKeepOneEntryPerFieldAndResetTheirLevels)
{
    sRows = { { "A", "a1", 1, 5000000000LL }, { "A", "a2", 2, 7000000000LL }, { "B", "b1", 4, 1 } };
    StoreForm(kGroupForm, 2, kGroupMarkers, { { SubtotalInto("vSub", 3) }, { SubtotalInto("vTotal", 3) } });
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ASSERT_TRUE(SaveRows());
            RunTyped("ALL RECORDS([T])");
            FormPrintProcess& p = CurrentFormPrint();
            // v := Subtotal([T]Amount) + Subtotal([T]Amount); v := Subtotal([T]Big)
            MethodCodeBuilder method;
            TokenLineBuilder twice, big;
            twice.Named(kTokProcessVariable, "v").Kind(kTokAssign).Command(97).Kind(kTokOpenParen).Field(3, 0).Kind(kTokCloseParen)
                .Operator(0).Command(97).Kind(kTokOpenParen).Field(3, 0).Kind(kTokCloseParen);
            big.Named(kTokProcessVariable, "v").Kind(kTokAssign).Command(97).Kind(kTokOpenParen).Field(4, 0).Kind(kTokCloseParen);
            method.AddLine(twice);
            method.AddLine(big);
            MethodCode code = method.Take(true);
            p.breakLevels = 2;
            ResetSubtotals();
            ScanMethodForSubtotals(code.lines, MethodLineCount(code), 1);
            DisposeMethodCode(&code);
            testsupport::ChildReport("entries", int64_t(p.subtotals.size()));
            // Records 0 and 1 in one group of level 1, a level-2 break between them;
            // record 2 starts a new level-1 group.
            const int16_t lowest[] = { 3, 2, 1 };
            std::string levels;
            for (int32_t r = 0; r < 3; ++r) {
                GotoRecord(r, 1);
                AccumulateSubtotals(lowest[r]);
                for (int16_t level = 0; level <= 2; ++level)
                    levels += std::to_string(int(GetSubtotal(0, 3, 1, level, ""))) + (level < 2 ? "," : " ");
            }
            testsupport::ChildReport("levels", levels);
            testsupport::ChildReport("big", std::to_string(int64_t(GetSubtotal(0, 4, 1, 0, ""))));
            testsupport::ChildReport("outside level", int64_t(GetSubtotal(0, 3, 1, 21, "")));
            UnloadRecord(1);
            ResetSubtotals();
            p.breakLevels = 0;
            testsupport::ChildReport("subtotal outside", int64_t(RunTyped("vX:=Subtotal([T]Amount)")));
            testsupport::ChildReport("break 21", int64_t(RunTyped("BREAK LEVEL(21)")));
            testsupport::ChildReport("break flag", p.breakCommandGiven);
            // Average with record 0 left out: (2 + 4) / 2; an empty selection gives 0.
            testsupport::ChildReport("average", std::to_string(ComputeSelectionStatistic(2, 1, 3, 0, 0)));
            testsupport::ChildReport("maximum", std::to_string(ComputeSelectionStatistic(3, 1, 3, -1, 0)));
            testsupport::ChildReport("sum", int64_t(RunTyped("vSum:=Sum([T]Amount)")));
            RunTyped("REDUCE SELECTION([T];0)");
            SelectionOf(1)->count = 0;
            testsupport::ChildReport("empty average", std::to_string(ComputeSelectionStatistic(2, 1, 3, -1, 0)));
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("entries"), 2) << "one entry for Amount, one for Big";
    EXPECT_EQ(run.Text("levels"), "1,1,1 3,3,2 7,4,4 ");
    EXPECT_EQ(run.Text("big"), "12000000001");
    EXPECT_EQ(run.Int("outside level"), 0);
    EXPECT_EQ(run.Int("subtotal outside"), 1007) << "error -7";
    EXPECT_NE(run.Int("break 21"), 0);
    EXPECT_FALSE(run.Bool("break flag"));
    EXPECT_EQ(run.Text("average"), "3.000000");
    EXPECT_EQ(run.Text("maximum"), "4.000000");
    EXPECT_EQ(run.Int("sum"), 0) << "the aggregate outside printing still answers";
    EXPECT_EQ(run.Text("empty average"), "0.000000");
}

} // namespace

namespace {

// A text field taller than the space left is cut at a whole number of lines; the rest
// goes on below the next page's header, every line once and in order.
const char kNotesForm[] = R"(
form 4 "Output" {
    size 400 100
    page 1 {
        text "hTitle" 2 30 16 200 "Listing"
        field "lNotes" 22 30 38 70 1 5
        text "tFoot" 62 30 76 200 "Foot"
    }
}
)";

struct Word {
    std::string text;
    double top = 0, bottom = 0;
};

std::vector<Word> PageWords(const std::string& pdf, int page)
{
    std::string out;
    EXPECT_EQ(testsupport::RunProgram({ "pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-" }, &out), 0);
    std::vector<Word> words;
    for (size_t at = out.find("<word"); at != std::string::npos; at = out.find("<word", at + 1)) {
        const size_t close = out.find('>', at), end = out.find("</word>", close);
        Word w;
        w.text = out.substr(close + 1, end - close - 1);
        w.top = std::atof(out.c_str() + out.find("yMin=\"", at) + 6);
        w.bottom = std::atof(out.c_str() + out.find("yMax=\"", at) + 6);
        words.push_back(w);
    }
    return words;
}

TEST_F(FormPrintRunTest, ATallTextIsCutAtWholeLinesAndGoesOnBelowTheNextHeader)
{
    std::string notes;
    for (int i = 1; i <= 100; ++i) {
        char word[8];
        std::snprintf(word, sizeof word, "L%03d", i);
        notes += std::string(notes.empty() ? "" : " ") + word;
    }
    sRows = { { "A", "a1", 1, 0, notes } };
    StoreForm(kNotesForm, 1, { 0, 80, 20, 40, 60 });
    testsupport::ChildOutcome run = PrintInChild([] { PrintFormSelection(1, true, true, false); });
    ASSERT_EQ(run.Int("ok"), 1);
    const int pages = std::atoi(printtest::PdfInfo(pdf)["Pages"].c_str());
    ASSERT_GE(pages, 2) << "a hundred lines fill more than a page";
    std::vector<std::string> printed;
    for (int page = 1; page <= pages; ++page) {
        const std::vector<Word> words = PageWords(pdf, page);
        double header = -1, foot = -1;
        for (const Word& w : words) {
            if (w.text == "Listing")
                header = w.top;
            if (w.text == "Foot")
                foot = w.top;
        }
        ASSERT_GE(header, 0) << "page " << page << " has its header";
        ASSERT_GE(foot, 0) << "page " << page << " has its footer";
        // The body runs from below the header to above the footer and the first break
        // area kept free above it; lines above the body were printed on earlier pages.
        const double bodyTop = header - 2 + 20, limit = foot - 2 - 20;
        std::vector<Word> lines;
        for (const Word& w : words)
            if (w.text.size() == 4 && w.text[0] == 'L' && w.top >= bodyTop - 0.5 && w.top < limit)
                lines.push_back(w);
        ASSERT_FALSE(lines.empty()) << "page " << page;
        for (const Word& w : lines)
            printed.push_back(w.text);
        if (page < pages && lines.size() >= 2) {
            // As many whole lines as the body holds: the last one ends above the limit,
            // and one more would not.
            const double lineHeight = lines[1].top - lines[0].top;
            EXPECT_LE(lines.back().bottom, limit + 0.5) << "page " << page << ": no line is cut";
            EXPECT_GT(lines.back().top + 2 * lineHeight, limit) << "page " << page << ": the page is filled";
            EXPECT_NEAR(lines[0].top, bodyTop, lineHeight) << "page " << page << ": the text starts below the header";
        }
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= 100; ++i) {
        char word[8];
        std::snprintf(word, sizeof word, "L%03d", i);
        expected.push_back(word);
    }
    EXPECT_EQ(printed, expected);
}

} // namespace

namespace {

// A table without an output form prints nothing and succeeds; one whose listed output
// form cannot be read fails (OK 0) without printing.
struct MissingCase {
    const char* name;
    bool listed;
    int ok;
};

class FormPrintMissingTest : public FormPrintRunTest, public ::testing::WithParamInterface<MissingCase> {};

const MissingCase* sMissing = nullptr;

TEST_P(FormPrintMissingTest, AnOutputFormThatIsMissingOrUnreadable)
{
    sMissing = &GetParam();
    sRows = { { "A", "a1", 1, 0 } };
    StoreForm(kGroupForm, 2, kGroupMarkers, { { SubtotalInto("vSub", 3) }, { SubtotalInto("vTotal", 3) } });
    testsupport::ChildOutcome run = PrintInChild([] {
        if (sMissing->listed) {
            // The entry names a form the structure does not hold.
            Handle list = TheFormResourceServices().TableFormList(1);
            const int16_t missing = 99;
            std::memcpy(*list + kFormListHead + kFormEntryIdOffset, &missing, 2);
        } else {
            TheFormResourceServices().TableFormList = [](int16_t) -> Handle { return nullptr; };
        }
        TableOutputForm(1).Clear();
        PrintFormSelection(1, true, false, false);
    });
    EXPECT_EQ(run.Int("ok"), GetParam().ok);
    EXPECT_EQ(run.Text("trace"), "");
    EXPECT_EQ(run.Text("flags"), "---");
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

INSTANTIATE_TEST_SUITE_P(Cases, FormPrintMissingTest,
                         ::testing::Values(MissingCase { "NoOutputForm", false, 1 }, MissingCase { "UnreadableForm", true, 0 }),
                         [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A picture taller than the space left prints at its own size, never scaled to its
// field, in slices that go on below the next page's header: every row of it once.
const char kPhotoForm[] = R"(
form 4 "Output" {
    size 400 100
    page 1 {
        text "hTitle" 2 30 16 200 "Listing"
        field "lPhoto" 22 30 38 130 1 6
        text "tFoot" 62 30 76 200 "Foot"
    }
}
)";

TEST_F(FormPrintRunTest, ATallPictureIsPrintedAtItsOwnSizeInSlicesOverPages)
{
    constexpr int16_t kWidth = 40, kHeight = 1200;
    picttest::Pict p(kWidth, kHeight);
    const std::vector<uint32_t> pixels(size_t(kWidth) * size_t(kHeight), 0x0000FF);
    p.DirectBits(kWidth, kHeight, pixels.data());
    sRows = { { "A", "a1", 1, 0, {}, picttest::HostForm(p.End()) } };
    StoreForm(kPhotoForm, 1, { 0, 80, 20, 40, 60 });
    testsupport::ChildOutcome run = PrintInChild([] { PrintFormSelection(1, true, true, false); });
    ASSERT_EQ(run.Int("ok"), 1);
    const int pages = std::atoi(printtest::PdfInfo(pdf)["Pages"].c_str());
    ASSERT_GE(pages, 2) << "the picture is taller than a page";
    int rows = 0;
    for (int page = 1; page <= pages; ++page) {
        const printtest::Raster r = printtest::PdfPageRaster(pdf, page, 72, home.path());
        for (int y = 0; y < r.height; ++y) {
            int blue = 0;
            for (int x = 0; x < r.width; ++x) {
                const uint32_t c = r.At(x, y);
                blue += (c & 0xFF) > 160 && (c >> 16 & 0xFF) < 90 && (c >> 8 & 0xFF) < 90 ? 1 : 0;
            }
            if (blue > 0) {
                EXPECT_NEAR(blue, kWidth, 2) << "page " << page << " row " << y << ": its own width";
                ++rows;
            }
        }
    }
    EXPECT_NEAR(rows, kHeight, 2 * pages) << "every row once";
}


// Controls print in the printer look: black outlines on white paper whatever the
// screen look, the titles as text. A check box, two radio buttons and a default push
// button, one of each pressed or set, in the page header.
const char kControlsForm[] = R"(
form 4 "Output" {
    size 400 120
    page 1 {
        variable "cAgree" 4 20 22 160 check "vAgree" title "Agree"
        variable "rOne" 26 20 44 160 radio "vOne" title "Single"
        variable "rTwo" 48 20 66 160 radio "vTwo" title "Double"
        variable "bOK" 74 30 96 130 button "vOK" title "Accept" action accept
        field "lName" 100 30 116 200 1 2
    }
}
)";

TEST_F(FormPrintRunTest, ControlsPrintBlackOnWhiteWithTheirTitles)
{
    sRows = { { "A", "a1", 1, 0 } };
    StoreForm(kControlsForm, 0, { 1, 100, 100, 120 });
    testsupport::ChildOutcome run = PrintInChild([] {
        RunTyped("vAgree:=1");
        RunTyped("vOne:=1");
        PrintFormSelection(1, true, false, false);
    });
    ASSERT_EQ(run.Int("ok"), 1);
    const std::string words = Words(printtest::PdfPageText(pdf, 1));
    for (const char* title : { "Agree", "Single", "Double", "Accept" })
        EXPECT_NE(words.find(title), std::string::npos) << title << " in: " << words;
    const printtest::Raster r = printtest::PdfPageRaster(pdf, 1, 144, home.path());
    int coloured = 0, dark = 0, face = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const uint32_t c = r.At(x, y);
            const int red = int(c >> 16 & 0xFF), green = int(c >> 8 & 0xFF), blue = int(c & 0xFF);
            // Smoothing makes greys; a look's colour differs between its components.
            coloured += std::max({ red, green, blue }) - std::min({ red, green, blue }) > 24 ? 1 : 0;
            dark += r.Dark(x, y) ? 1 : 0;
            // A screen look's light grey button face; smoothing gives only a few.
            face += std::min({ red, green, blue }) >= 0xC0 && std::max({ red, green, blue }) <= 0xE8 ? 1 : 0;
        }
    EXPECT_EQ(coloured, 0) << "no look colour on the printed page";
    EXPECT_GT(dark, 200) << "the outlines and titles are printed";
    EXPECT_LT(face, 2000) << "the button is paper white inside, not a screen face";
}

} // namespace

namespace {

// A tall text printed at its own height, from a text field or from a text variable
// its method fills as the record is measured and printed, over a box drawn behind it:
// every word in order over the pages, the box growing with the text on each page
// (its edge a dark column far longer than the box's own 16 units), and what lies
// below the text printed after it.
struct BehindCase {
    const char* name;
    const char* object;
};

class FormPrintBehindTest : public FormPrintRunTest, public ::testing::WithParamInterface<BehindCase> {};

TEST_P(FormPrintBehindTest, ATallTextPrintsOverPagesWithTheBoxBehindItGrowing)
{
    std::string notes;
    std::vector<std::string> expected = { "a1" };
    for (int i = 1; i <= 160; ++i) {
        char word[8];
        std::snprintf(word, sizeof word, "L%03d", i);
        notes += std::string(notes.empty() ? "" : " ") + word;
        expected.push_back(word);
    }
    expected.push_back("After");
    sRows = { { "A", "a1", 1, 0, notes } };
    std::string form = R"(
form 4 "Output" {
    size 400 100
    page 1 {
        text "hTitle" 2 30 16 200 "Listing"
        field "lName" 22 30 38 100 1 2
        rect "box" 40 200 56 250
        OBJECT
        text "tAfter" 58 30 72 200 "After"
        text "tFoot" 82 30 96 200 "Foot"
    }
}
)";
    form.replace(form.find("OBJECT"), 6, GetParam().object);
    // vNotes := [T]Notes, as the record is measured (event 1) and printed (event 23).
    StoreForm(form, 1, { 0, 100, 20, 76, 80 },
              { { [](TokenLineBuilder& l) { l.Named(kTokProcessVariable, "vNotes").Kind(kTokAssign).Field(5, 1); } } });
    testsupport::ChildOutcome run = PrintInChild([] { PrintFormSelection(1, true, true, false); });
    ASSERT_EQ(run.Int("ok"), 1);
    const int pages = std::atoi(printtest::PdfInfo(pdf)["Pages"].c_str());
    ASSERT_GE(pages, 2) << "eighty lines fill more than a page";
    std::vector<std::string> printed;
    for (int page = 1; page <= pages; ++page)
        for (const Word& w : PageWords(pdf, page))
            if (w.text != "Listing" && w.text != "Foot")
                printed.push_back(w.text);
    EXPECT_EQ(printed, expected);
    const printtest::Raster r = printtest::PdfPageRaster(pdf, 1, 72, home.path());
    int longest = 0;
    for (int x = 0; x < r.width; ++x)
        for (int y = 0, run = 0; y < r.height; ++y) {
            run = r.Dark(x, y) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    EXPECT_GT(longest, 200) << "the box's edges run down beside the text";
}

INSTANTIATE_TEST_SUITE_P(Cases, FormPrintBehindTest,
                         ::testing::Values(BehindCase { "Field", "field \"lNotes\" 42 196 54 254 1 5 transparent" },
                                           BehindCase { "Variable", "variable \"oNotes\" 42 196 54 254 nonenterable \"vNotes\" method METHOD1 events 0x800002 0 transparent" }),
                         [](const ::testing::TestParamInfo<BehindCase>& info) { return std::string(info.param.name); });

} // namespace
