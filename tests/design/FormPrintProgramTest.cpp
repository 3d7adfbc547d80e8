// A table's selection printed through its output form with a break on one field, the
// way a user does it (File > Print in the user environment, the print dialog
// accepted) and the way a method does it (the print-selection command without its
// dialogs): the PDF holds every record in order, each group's subtotal after its last
// record, the grand total after the last one, and the page header and footer on
// every page. Both roads give the same text.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/host/PrintingFixture.h"
#include "tests/support/InjectedInput.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProgramMain.h"
#include "data/print/FormPrinting.h"
#include "design/formeditor/FormText.h"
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
#include "toolbox/Menus.h"
#include "toolbox/Print.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

constexpr int kRecords = 60;
constexpr int kGroupSize = 20;
constexpr int16_t kOutputId = 4;

// The output form: the header above 20, a record from 20 to 40, the group's break
// area from 40 to 60, the grand total's from 60 to 80 and the footer from 80 to 100.
// The two variables take the subtotal of the amount as their area prints.
const char kForm[] = R"(
form 4 "Output" {
    size 400 120
    page 1 {
        text "hTitle" 2 30 16 200 "Listing"
        field "lGroup" 22 30 38 80 1 1
        field "lName" 22 90 38 200 1 2
        field "lAmount" 22 210 38 300 1 3
        text "tSub" 42 30 56 100 "Subtotal"
        variable "oSub" 42 210 56 300 nonenterable "vSub" method SUBMETHOD events 0x40 0
        text "tTotal" 62 30 76 100 "Total"
        variable "oTotal" 62 210 76 300 nonenterable "vTotal" method TOTALMETHOD events 0x40 0
        text "tFoot" 82 30 96 200 "Foot"
    }
}
)";

std::string GroupName(int i) { return std::string("G") + char('A' + i / kGroupSize); }
std::string RecordName(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "r%02d", i);
    return name;
}

// var := Subtotal([T]Amount)
int16_t SaveSubtotalMethod(const char* variable)
{
    TokenLineBuilder line;
    line.Named(kTokProcessVariable, variable).Kind(kTokAssign).Command(97).Kind(kTokOpenParen).Field(3, 1).Kind(kTokCloseParen);
    MethodCodeBuilder method;
    method.AddLine(line);
    MethodCode code = method.Take(true);
    int16_t id = 0;
    EXPECT_EQ(noErr, SaveMethodCode(&id, code));
    DisposeMethodCode(&code);
    return id;
}

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
}

bool SaveRecords()
{
    for (int i = 0; i < kRecords; ++i) {
        auto alpha = [](const std::string& s) {
            uint8_t text[32] = { uint8_t(s.size()) };
            std::memcpy(text + 1, s.data(), s.size());
            return MakeAlpha(text);
        };
        // Stored out of order: the sort puts them in their groups.
        const int n = (i * 7) % kRecords;
        if (!GotoRecord(kRecordNew, 1) || AssignFieldOperand(FieldOperand { 1, 1 }, alpha(GroupName(n))) != 0 ||
            AssignFieldOperand(FieldOperand { 1, 2 }, alpha(RecordName(n))) != 0 ||
            AssignFieldOperand(FieldOperand { 1, 3 }, MakeLong(n + 1)) != 0)
            return false;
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

void ControlQ()
{
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

class FormPrintProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "Group", kFieldAlpha, 10, 0 }, { "Name", kFieldAlpha, 20, 0 }, { "Amount", kFieldLongValue, 0, 0 } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        std::string text = kForm;
        Replace(text, "SUBMETHOD", std::to_string(SaveSubtotalMethod("vSub")));
        Replace(text, "TOTALMETHOD", std::to_string(SaveSubtotalMethod("vTotal")));
        std::vector<CompiledForm> forms;
        std::string error;
        ASSERT_TRUE(CompileFormText(text, "Output", &forms, &error)) << error;
        ASSERT_EQ(forms.size(), 1u);
        Handle h = TbHandleNew(int32_t(forms[0].bytes.size()));
        std::memcpy(*h, forms[0].bytes.data(), forms[0].bytes.size());
        ASSERT_EQ(noErr, PseudoAddResource(h, "FO7Q"_os, kOutputId));
        // The table's form list: the output form with two break areas.
        Handle list = PseudoGet1IndResource("TF7Q"_os, 1);
        ASSERT_NE(list, nullptr);
        TbHandleSetSize(list, kFormListHead + kFormListEntrySize);
        std::memset(*list, 0, size_t(TbHandleGetSize(list)));
        const int16_t count = 1, areas = 2;
        std::memcpy(*list, &count, 2);
        uint8_t* e = reinterpret_cast<uint8_t*>(*list) + kFormListHead;
        e[0] = 6;
        std::memcpy(e + 1, "Output", 6);
        std::memcpy(e + kFormEntryIdOffset, &kOutputId, 2);
        std::memcpy(e + kFormEntryListSettingsOffset, &areas, 2);
        const int16_t lines[5] = { 100, 20, 40, 60, 80 };
        std::memcpy(e + kFormEntryListBlockOffset, lines, sizeof lines);
        ASSERT_EQ(noErr, PseudoChangedResource(list));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// The words of every page of a PDF, in order, one page a line.
std::vector<std::string> PageTexts(const std::string& pdf)
{
    std::vector<std::string> pages;
    const int count = std::atoi(printtest::PdfInfo(pdf)["Pages"].c_str());
    for (int page = 1; page <= count; ++page) {
        std::string words, word;
        for (char c : printtest::PdfPageText(pdf, page) + " ") {
            if (std::isalnum(uint8_t(c))) {
                word += c;
            } else if (!word.empty()) {
                words += (words.empty() ? "" : " ") + word;
                word.clear();
            }
        }
        pages.push_back(words);
    }
    return pages;
}

std::string sUserPdf, sMethodPdf;

TEST_F(FormPrintProgramTest, FilePrintAndThePrintCommandGiveEachGroupItsSubtotal)
{
    sUserPdf = (home.path() / "user.pdf").string();
    sMethodPdf = (home.path() / "method.pdf").string();
    testsupport::ChildOutcome user = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(SaveRecords());
            settled::sPhases = {
                [] {
                    // Records > Order By: the group, then the name.
                    DialogScript().Push(DialogScriptStep::Form("Order By", { { "xFields", "1" } }, "bOne"));
                    DialogScript().Push(DialogScriptStep::Form("Order By", { { "xFields", "2" } }, "bOne"));
                    DialogScript().Push(DialogScriptStep::Form("Order By", {}, "bOK"));
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_e);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_e);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                },
                [] {
                    TbPrintDestinationSet(2, sUserPdf);
                    DialogScript().Push(DialogScriptStep::Form("Print", { { "preview", "0" } }));
                    testsupport::ChildReport("menu", menuclicks::ChooseMenuItem(1700, 14));
                },
                [] {
                    testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                    ControlQ();
                },
            };
            testsupport::PresentedScreens screens;
            settled::Begin(screens);
            RunMenuCommand(kDesignUserModeCommand);
            settled::End();
        },
        ProgramLayers());
    EXPECT_TRUE(user.Bool("menu"));
    EXPECT_EQ(user.Int("pending"), 0) << "the print dialog was asked";
    ASSERT_TRUE(std::filesystem::exists(sUserPdf));

    // The next run of the program prints the same selection from a method.
    testsupport::ChildOutcome method = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            RunTyped("ALL RECORDS([T])");
            SortByGroupAndName();
            TbPrintDestinationSet(2, sMethodPdf);
            testsupport::ChildReport("stop", int64_t(RunTyped("PRINT SELECTION([T];*)")));
            testsupport::ChildReport("ok", int64_t(CurrentLanguageProcess().okCode));
            testsupport::ChildReport("asked", int64_t(DialogScript().Pending()));
        },
        ProgramLayers());
    EXPECT_EQ(method.Int("stop"), 0);
    EXPECT_EQ(method.Int("ok"), 1);
    ASSERT_TRUE(std::filesystem::exists(sMethodPdf));

    const std::vector<std::string> pages = PageTexts(sUserPdf);
    ASSERT_GE(pages.size(), 2u) << "sixty records fill more than a page";
    std::string all;
    for (size_t p = 0; p < pages.size(); ++p) {
        const std::string& page = pages[p];
        EXPECT_EQ(page.rfind("Listing", 0), 0u) << "page " << p + 1 << ": " << page;
        EXPECT_EQ(page.size() >= 4 ? page.substr(page.size() - 4) : page, "Foot") << "page " << p + 1 << ": " << page;
        // The page's body, without its header and footer.
        all += page.substr(8, page.size() - 8 - 5) + " ";
    }
    // Every record in its group's order, the group's subtotal after its last record,
    // the grand total after the last group.
    std::string expected;
    double sum = 0, total = 0;
    for (int i = 0; i < kRecords; ++i) {
        expected += GroupName(i) + " " + RecordName(i) + " " + std::to_string(i + 1) + " ";
        sum += i + 1;
        total += i + 1;
        if ((i + 1) % kGroupSize == 0) {
            expected += "Subtotal " + std::to_string(int(sum)) + " ";
            sum = 0;
        }
    }
    expected += "Total " + std::to_string(int(total)) + " ";
    EXPECT_EQ(all, expected);
    EXPECT_EQ(PageTexts(sMethodPdf), pages) << "the print command prints the same pages";
}

} // namespace
