// A form with a check box, two radio buttons and a push button printed by a method in
// the program's real run (its variables set by the method the way a user writes it,
// vAgree:=1): the PDF, drawn by pdftoppm, shows the check box's cross and the chosen
// radio button's dot in the printer look, every pixel black, white or a grey, and
// pdftotext finds every title.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/host/PrintingFixture.h"

#include "app/ProgramMain.h"
#include "design/formeditor/FormText.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordSave.h"
#include "forms/runtime/FormRef.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "storage/PseudoResources.h"
#include "toolbox/Print.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

constexpr int16_t kOutputId = 4;

// The whole form is its header area (above 100), printed once per page.
const char kForm[] = R"(
form 4 "Output" {
    size 400 120
    page 1 {
        variable "oAgree" 10 30 30 200 check "vAgree" title "Agree"
        variable "oOne" 34 30 54 200 radio "vOne" title "First"
        variable "oTwo" 58 30 78 200 radio "vTwo" title "Second"
        variable "oOK" 10 220 34 320 button "vOK" title "Done"
    }
}
)";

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

class PrintedControlsProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        std::vector<CompiledForm> forms;
        std::string error;
        ASSERT_TRUE(CompileFormText(kForm, "Output", &forms, &error)) << error;
        ASSERT_EQ(forms.size(), 1u);
        Handle h = TbHandleNew(int32_t(forms[0].bytes.size()));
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
        // Header to 100, the record's detail to 110, the footer to 120.
        const int16_t lines[5] = { 100, 110, 110, 110, 120 };
        std::memcpy(e + kFormEntryListBlockOffset, lines, sizeof lines);
        ASSERT_EQ(noErr, PseudoChangedResource(list));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

struct Box {
    double left = -1, top = -1, right = -1, bottom = -1;
};

// The box of the first word `word` of page 1 (pdftotext -bbox, in points).
Box WordBox(const std::string& pdf, const std::string& word)
{
    std::string out;
    EXPECT_EQ(testsupport::RunProgram({ "pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-" }, &out), 0);
    const size_t end = out.find(">" + word + "</word>");
    if (end == std::string::npos)
        return {};
    const size_t at = out.rfind("<word", end);
    auto number = [&](const char* key) { return std::atof(out.c_str() + out.find(key, at) + std::strlen(key)); };
    return Box { number("xMin=\""), number("yMin=\""), number("xMax=\""), number("yMax=\"") };
}

constexpr int kDpi = 144; // two pixels a point

// Dark pixels inside the 12 x 12 glyph box of the radio button or check box whose title
// starts at `title` (the glyph lies 16 to 4 points before it, centred on the title),
// its frame left out.
int DarkInsideGlyph(const printtest::Raster& page, const Box& title)
{
    const double scale = kDpi / 72.0;
    const double midY = (title.top + title.bottom) / 2;
    const int left = int((title.left - 16 + 3) * scale), right = int((title.left - 4 - 3) * scale);
    const int top = int((midY - 6 + 3) * scale), bottom = int((midY + 6 - 3) * scale);
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            n += page.Dark(x, y) ? 1 : 0;
    return n;
}

TEST_F(PrintedControlsProgramTest, AMethodsCheckedBoxAndChosenRadioPrintAsTheyShow)
{
    static std::string pdf;
    pdf = (home.path() / "controls.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            const bool saved = GotoRecord(kRecordNew, 1) &&
                AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(reinterpret_cast<const uint8_t*>("\x03one"))) == 0;
            if (saved) {
                SaveRecord(1, nullptr, false);
                UnloadRecord(1);
            }
            testsupport::ChildReport("saved", saved && CurrentEngineProcess().pendingError == 0);
            int16_t stop = RunTyped("vAgree:=1");
            stop = stop ? stop : RunTyped("vOne:=1");
            stop = stop ? stop : RunTyped("vTwo:=0");
            stop = stop ? stop : RunTyped("ALL RECORDS([T])");
            TbPrintDestinationSet(2, pdf);
            stop = stop ? stop : RunTyped("PRINT SELECTION([T];*)");
            testsupport::ChildReport("stop", int64_t(stop));
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("saved"));
    EXPECT_EQ(out.Int("stop"), 0);
    ASSERT_TRUE(std::filesystem::exists(pdf));

    const Box agree = WordBox(pdf, "Agree"), first = WordBox(pdf, "First"), second = WordBox(pdf, "Second");
    ASSERT_GE(agree.left, 0) << "the check box's title is printed";
    ASSERT_GE(first.left, 0) << "the first radio button's title";
    ASSERT_GE(second.left, 0) << "the second radio button's title";
    EXPECT_GE(WordBox(pdf, "Done").left, 0) << "the push button's title";

    const printtest::Raster page = printtest::PdfPageRaster(pdf, 1, kDpi, home.path());
    ASSERT_GT(page.width, 0);
    EXPECT_GT(DarkInsideGlyph(page, agree), 6) << "vAgree is 1: the check box prints its cross";
    EXPECT_GT(DarkInsideGlyph(page, first), 6) << "vOne is 1: the radio button prints its dot";
    EXPECT_EQ(DarkInsideGlyph(page, second), 0) << "vTwo is 0: an empty radio button";
    // The printer look: black on white, greys only where anti-aliasing softens an edge.
    int coloured = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const uint32_t p = page.At(x, y);
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            coloured += std::abs(r - g) > 8 || std::abs(g - b) > 8 || std::abs(r - b) > 8 ? 1 : 0;
        }
    EXPECT_EQ(coloured, 0) << "no coloured pixel on the printed page";
}

} // namespace
