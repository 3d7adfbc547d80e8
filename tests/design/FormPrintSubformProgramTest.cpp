// A table whose output form holds a subform printed at its records' height, printed
// the way a user does it (File > Print in the user environment) and the way a method
// does it (the print-selection command): every subrecord of every record reaches the
// PDF in order, a long list runs onto the next page below the page header, and both
// roads give the same pages.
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
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "support/services/FormEditorServices.h"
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

constexpr int16_t kOutputId = 4, kLinesId = 5;

// T: Name, Lines { Item }. The output form: the header above 20, a record from 20 to
// 130 (its name, then the subform of its lines), an empty break area, the footer from
// 132 to 150. The lines' form: its header above 14, a line from 14 to 30, its bottom
// part from 30 to 44.
const char kForms[] = R"(
form 4 "Output" {
    size 400 100
    page 1 {
        text "hTitle" 2 30 16 200 "Orders"
        field "lName" 22 30 38 200 1 1
        rect "subLines" 40 30 58 300
        text "tFoot" 134 30 148 200 "Foot"
    }
}
form 5 "Lines" {
    size 300 60
    page 1 {
        text "hItems" 0 10 14 200 "Items"
        variable "oItem" 14 40 30 200 nonenterable "vItem" method ITEMMETHOD events 0x800000 0
        text "tEnd" 30 10 44 200 "EndItems"
    }
}
)";

struct Owner {
    const char* name;
    int items;
};
const Owner kOwners[] = { { "Ann", 70 }, { "Bob", 2 }, { "Cy", 0 } };

std::string ItemName(const Owner& o, int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d", o.name[0] + 32, i + 1);
    return text;
}

void PutAlpha(Handle image, int16_t field, const std::string& s)
{
    uint8_t text[32] = { uint8_t(s.size()) };
    std::memcpy(text + 1, s.data(), s.size());
    ASSERT_TRUE(SetRecordFieldBytes(image, field, text, int32_t(s.size() + 1)));
}

void SaveOwners()
{
    Handle lines = FieldArraySubtable(TableEntryOf(1)->fieldArray, 2);
    ASSERT_NE(lines, nullptr);
    for (const Owner& o : kOwners) {
        ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
        Handle image = TableState(1).image;
        PutAlpha(image, 1, o.name);
        for (int i = 0; i < o.items; ++i) {
            Handle line = NewRecordImage(lines);
            ASSERT_NE(line, nullptr);
            PutAlpha(line, 1, ItemName(o, i));
            ASSERT_TRUE(AppendSubrecord(image, 2, line));
        }
        TableState(1).modified = 1;
        ASSERT_EQ(0, SaveRecord(1, nullptr, false));
        UnloadRecord(1);
    }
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

// The form editor has no subform object yet: the rectangle "subLines" read from the
// output form becomes the subform of the field Lines in the form "Lines", with these
// options (printed at its records' height, else in its frame) and this frame bottom.
uint16_t sOptions = formrec::kSubformVariableHeight;
int16_t sFrameBottom = 58;
int16_t sReference = 2; // the field Lines

void InstallSubformReader()
{
    static std::function<OSErr(Handle, Handle*)> sRead;
    sRead = TheFormEditorServices().ReadFormFromIFF;
    TheFormEditorServices().ReadFormFromIFF = [](Handle resource, Handle* form) -> OSErr {
        const OSErr e = sRead(resource, form);
        if (e != noErr || !*form)
            return e;
        formrec::ForEachObject(*form, [](Handle record, int32_t) {
            uint8_t name[32] = {};
            formrec::Name(record, formrec::kNameOffset, name);
            if (std::string(reinterpret_cast<const char*>(name + 1), name[0]) != "subLines")
                return true;
            const int32_t size = FormObjectSize(formrec::kKindSubform);
            TbHandleSetSize(record, size);
            std::memset(*record + formrec::kObjectHeaderSize, 0, size_t(size - formrec::kObjectHeaderSize));
            (*record)[formrec::kKindOffset] = char(formrec::kKindSubform);
            formrec::SetWord(record, formrec::kSubformFieldOffset, sReference);
            formrec::SetName(record, formrec::kSubformNameOffset, reinterpret_cast<ConstStringPtr>("\005Lines"));
            formrec::SetWord(record, formrec::kSubformOptionsOffset, int16_t(sOptions));
            TbRect r = formrec::Rect(record);
            r.bottom = sFrameBottom;
            std::memcpy(*record + formrec::kRectOffset, &r, sizeof r);
            return true;
        });
        return e;
    };
}

void ControlQ()
{
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

// The words of every page of a PDF, one page an entry.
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

class FormPrintSubformProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "Name", kFieldAlpha, 10, 0 }, { "Lines", kFieldSubtable, 0, 0 } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        const uint8_t item[] = { 4, 'I', 't', 'e', 'm' };
        int16_t n = 0;
        ASSERT_EQ(0, CreateField(ref, 1, 2, item, kFieldAlpha, 10, 0, &n));
        // vItem := [T]Lines'Item
        TokenLineBuilder line;
        line.Named(kTokProcessVariable, "vItem").Kind(kTokAssign).Field(2, 1, { 1 });
        MethodCodeBuilder method;
        method.AddLine(line);
        MethodCode code = method.Take(true);
        int16_t id = 0;
        ASSERT_EQ(noErr, SaveMethodCode(&id, code));
        DisposeMethodCode(&code);
        std::string text = kForms;
        text.replace(text.find("ITEMMETHOD"), 10, std::to_string(id));
        std::vector<CompiledForm> forms;
        std::string error;
        ASSERT_TRUE(CompileFormText(text, "Output", &forms, &error)) << error;
        ASSERT_EQ(forms.size(), 2u);
        for (const CompiledForm& form : forms) {
            Handle h = TbHandleNew(int32_t(form.bytes.size()));
            std::memcpy(*h, form.bytes.data(), form.bytes.size());
            ASSERT_EQ(noErr, PseudoAddResource(h, "FO7Q"_os, &form == &forms[0] ? kOutputId : kLinesId));
        }
        // The table's forms: the output form first, then the lines' form.
        Handle list = PseudoGet1IndResource("TF7Q"_os, 1);
        ASSERT_NE(list, nullptr);
        TbHandleSetSize(list, kFormListHead + 2 * kFormListEntrySize);
        std::memset(*list, 0, size_t(TbHandleGetSize(list)));
        const int16_t count = 2;
        std::memcpy(*list, &count, 2);
        struct Entry {
            const char* name;
            int16_t id;
            int16_t lines[4];
        };
        const Entry entries[] = { { "Output", kOutputId, { 150, 20, 130, 132 } }, { "Lines", kLinesId, { 44, 14, 30, 44 } } };
        for (int i = 0; i < 2; ++i) {
            uint8_t* e = reinterpret_cast<uint8_t*>(*list) + kFormListHead + i * kFormListEntrySize;
            e[0] = uint8_t(std::strlen(entries[i].name));
            std::memcpy(e + 1, entries[i].name, e[0]);
            std::memcpy(e + kFormEntryIdOffset, &entries[i].id, 2);
            const int16_t areas = 1;
            std::memcpy(e + kFormEntryListSettingsOffset, &areas, 2);
            std::memcpy(e + kFormEntryListBlockOffset, entries[i].lines, sizeof entries[i].lines);
        }
        ASSERT_EQ(noErr, PseudoChangedResource(list));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

std::string sUserPdf, sMethodPdf;

TEST_F(FormPrintSubformProgramTest, EverySubrecordPrintsInItsRecordsSubformAcrossPages)
{
    sUserPdf = (home.path() / "user.pdf").string();
    sMethodPdf = (home.path() / "method.pdf").string();
    RunInNewProcess([] { SaveOwners(); RequestCacheFlush(false); }, ProgramLayers());
    testsupport::ChildOutcome user = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            InstallSubformReader();
            settled::sPhases = {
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

    testsupport::ChildOutcome method = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            InstallSubformReader();
            RunTyped("ALL RECORDS([T])");
            TbPrintDestinationSet(2, sMethodPdf);
            testsupport::ChildReport("stop", int64_t(RunTyped("PRINT SELECTION([T];*)")));
            testsupport::ChildReport("ok", int64_t(CurrentLanguageProcess().okCode));
        },
        ProgramLayers());
    EXPECT_EQ(method.Int("stop"), 0);
    EXPECT_EQ(method.Int("ok"), 1);
    ASSERT_TRUE(std::filesystem::exists(sMethodPdf));

    const std::vector<std::string> pages = PageTexts(sUserPdf);
    ASSERT_GE(pages.size(), 2u) << "seventy lines fill more than a page";
    std::string all;
    for (size_t p = 0; p < pages.size(); ++p) {
        const std::string& page = pages[p];
        EXPECT_EQ(page.rfind("Orders ", 0), 0u) << "page " << p + 1 << ": " << page;
        EXPECT_EQ(page.size() >= 5 ? page.substr(page.size() - 5) : page, " Foot") << "page " << p + 1 << ": " << page;
        std::string body = page.substr(7, page.size() - 7 - 5);
        // A list that runs on shows its header again below the page header.
        if (p == 1) {
            EXPECT_EQ(body.rfind("Items a", 0), 0u) << "page 2 goes on with Ann's lines under their header: " << page;
            body = body.substr(std::min<size_t>(6, body.size()));
        }
        all += body + " ";
    }
    std::string expected;
    for (const Owner& o : kOwners) {
        expected += std::string(o.name) + " Items ";
        for (int i = 0; i < o.items; ++i)
            expected += ItemName(o, i) + " ";
        expected += "EndItems ";
    }
    EXPECT_EQ(all, expected);
    EXPECT_EQ(PageTexts(sMethodPdf), pages) << "the print command prints the same pages";
}

// A subform printed in its frame keeps the frame's height: its header at the frame's
// top, the subrecords that fit above its bottom part, the bottom part at the frame's
// bottom; the record below it stays where the form puts it.
TEST_F(FormPrintSubformProgramTest, ASubformInItsFramePrintsTheSubrecordsThatFit)
{
    sMethodPdf = (home.path() / "method.pdf").string();
    RunInNewProcess([] { SaveOwners(); RequestCacheFlush(false); }, ProgramLayers());
    testsupport::ChildOutcome method = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            sOptions = 0;
            sFrameBottom = 40 + 14 + 56 + 14; // the header, room for three or four lines, the bottom part
            InstallSubformReader();
            RunTyped("ALL RECORDS([T])");
            TbPrintDestinationSet(2, sMethodPdf);
            testsupport::ChildReport("stop", int64_t(RunTyped("PRINT SELECTION([T];*)")));
            testsupport::ChildReport("ok", int64_t(CurrentLanguageProcess().okCode));
        },
        ProgramLayers());
    EXPECT_EQ(method.Int("stop"), 0);
    EXPECT_EQ(method.Int("ok"), 1);
    ASSERT_TRUE(std::filesystem::exists(sMethodPdf));
    const std::vector<std::string> pages = PageTexts(sMethodPdf);
    ASSERT_EQ(pages.size(), 1u) << "the frames keep their height";
    // The lines' height is their text's: three or four fit in the room left.
    const std::string three = "Orders Ann Items a01 a02 a03 EndItems Bob Items b01 b02 EndItems Cy Items EndItems Foot";
    const std::string four = "Orders Ann Items a01 a02 a03 a04 EndItems Bob Items b01 b02 EndItems Cy Items EndItems Foot";
    EXPECT_TRUE(pages[0] == three || pages[0] == four) << pages[0];
}

// A subform that cannot print (a field that is no subtable, a table out of range, the
// related table being the one that prints) prints nothing; the records print around
// it and the run succeeds.
TEST_F(FormPrintSubformProgramTest, ASubformThatCannotPrintLeavesItsRecordsWhole)
{
    sMethodPdf = (home.path() / "method.pdf").string();
    RunInNewProcess([] { SaveOwners(); RequestCacheFlush(false); }, ProgramLayers());
    testsupport::ChildOutcome method = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            InstallSubformReader();
            std::string texts;
            for (int16_t reference : { 9, 1, -1, -9 }) {
                sReference = reference;
                RunTyped("ALL RECORDS([T])");
                TbPrintDestinationSet(2, sMethodPdf);
                const int16_t stop = RunTyped("PRINT SELECTION([T];*)");
                texts += std::to_string(stop) + ":" + std::to_string(CurrentLanguageProcess().okCode) + ":";
                for (const std::string& page : PageTexts(sMethodPdf))
                    texts += page;
                texts += "|";
            }
            testsupport::ChildReport("texts", texts);
        },
        ProgramLayers());
    const std::string one = "0:1:Orders Ann Bob Cy Foot|";
    EXPECT_EQ(method.Text("texts"), one + one + one + one);
}

} // namespace
