// A method of a record's output form hides an object and restyles a field while the
// form prints; the running program's methods then set the paper by name and print the
// record to the built-in PDF printer. The document the printer leaves in its spool
// folder has the paper's size and shows the record's values, and not the hidden text.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/host/PrintingFixture.h"
#include "tests/language/commands/TypedMethods.h"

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

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using namespace dbrun;

// The compiled form is stored as a resource under this number, and the form list entry built in
// SetUp carries the same number. The text of kForm writes its own 4 in "form 4", so the two have
// to change together.
constexpr int16_t kOutputId = 4;

// Object rectangles are written top, left, bottom, right, so fName runs from 22 to 38 down and 30
// to 200 across. HOOKMETHOD is a placeholder: SetUp puts a method's number there before compiling.
// The second test reads the title, the size and the "fixed" line back, and the typed hook finds
// tSecret by its object name.
const char kForm[] = R"(
form 4 "Output" {
    title "Invoice"
    size 400 120
    fixed no yes
    page 1 {
        variable "oHook" 2 250 16 300 nonenterable "vHook" method HOOKMETHOD events 0x7FFFFFFE 0
        text "tTitle" 2 30 16 200 "Record"
        field "fName" 22 30 38 200 1 1
        field "fAmount" 22 210 38 300 1 2
        text "tSecret" 42 30 56 200 "Confidential"
    }
}
)";

// Tokenises one line of source into a complete method. The result belongs to the caller, who hands
// it to DisposeMethodCode when done.
MethodCode CodeOf(const std::string& text)
{
    Handle line = NewTokenLine();
    TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
    MethodCodeBuilder method;
    method.AddLine(line);
    return method.Take(true);
}

// Starts from id 0 and returns the number SaveMethodCode writes back. The check is an EXPECT
// because gtest's ASSERT macros return without a value and cannot stand in a function that returns
// one.
int16_t SaveTypedMethod(const std::string& text)
{
    MethodCode code = CodeOf(text);
    int16_t id = 0;
    EXPECT_EQ(noErr, SaveMethodCode(&id, code));
    DisposeMethodCode(&code);
    return id;
}

// The stop code is cleared first, so the value returned belongs to this line and not to one run
// earlier. 0 means that the line ran without stopping.
int16_t RunTyped(const std::string& text)
{
    MethodCode code = CodeOf(text);
    CurrentLanguageProcess().stopCode = 0;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    DisposeMethodCode(&code);
    return CurrentLanguageProcess().stopCode;
}

// At file scope because SetUp fills it and the first test's program lambda, which captures
// nothing, reads it.
int16_t sHookId = 0;

class FormObjectsPrintProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        // The order sets the field numbers: Name is field 1 and Amount field 2 of table 1. The "1
        // 1" and "1 2" in kForm and the FieldOperand pairs in the test rely on it.
        MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Amount", kFieldLongValue, 0, 0 } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        // The resource calls below name no file, so the structure's file has to be the current one
        // before they run.
        PseudoUseResFile(ref);
        std::string text = kForm;
        // A place for the form's method; its code is typed in the running program.
        sHookId = SaveTypedMethod("");
        const std::string hook = std::to_string(sHookId);
        // 10 is the length of HOOKMETHOD. The number has to be in the text before CompileFormText
        // reads it.
        text.replace(text.find("HOOKMETHOD"), 10, hook);
        std::vector<CompiledForm> forms;
        std::string error;
        ASSERT_TRUE(CompileFormText(text, "Output", &forms, &error)) << error;
        ASSERT_EQ(forms.size(), 1u);
        Handle h = TbHandleNew(int32_t(forms[0].bytes.size()));
        std::memcpy(*h, forms[0].bytes.data(), forms[0].bytes.size());
        ASSERT_EQ(noErr, PseudoAddResource(h, "FO7Q"_os, kOutputId));
        Handle list = PseudoGet1IndResource("TF7Q"_os, 1);
        ASSERT_NE(list, nullptr);
        // The list is cut to its head and one entry, then cleared, so whatever is not written
        // below stays zero. Resizing can move a handle's block, which is why the entry pointer is
        // taken only afterwards.
        TbHandleSetSize(list, kFormListHead + kFormListEntrySize);
        std::memset(*list, 0, size_t(TbHandleGetSize(list)));
        const int16_t count = 1;
        std::memcpy(*list, &count, 2);
        uint8_t* e = reinterpret_cast<uint8_t*>(*list) + kFormListHead;
        // The name is stored with its length first: 6, then the six letters of "Output". It is the
        // name that GET FORM PROPERTIES is given later.
        e[0] = 6;
        std::memcpy(e + 1, "Output", 6);
        std::memcpy(e + kFormEntryIdOffset, &kOutputId, 2);
        // The first line, 100, lies below the lowest object, tSecret, which ends at 56.
        const int16_t lines[5] = { 100, 0, 0, 0, 0 };
        std::memcpy(e + kFormEntryListBlockOffset, lines, sizeof lines);
        // Marking the list changed has to come before the file is closed, and the file is closed
        // before its manager is disposed of. The program then opens the structure in a process of
        // its own.
        ASSERT_EQ(noErr, PseudoChangedResource(list));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};


TEST_F(FormObjectsPrintProgramTest, ARecordPrintedOnAPaperSetByNameToTheBuiltInPrinter)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // The literal is split because a hex escape takes every hex digit that follows: in one
            // piece, A, d and a would be read as part of the length byte.
            uint8_t name[] = "\x03" "Ada";
            if (!GotoRecord(kRecordNew, 1) || AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(name)) != 0 ||
                AssignFieldOperand(FieldOperand { 1, 2 }, MakeLong(4217)) != 0)
                return;
            SaveRecord(1, nullptr, false);
            TbPrintDestinationSet(1, "");
            // Run once while no form is printing, to show that the command then passes without
            // stopping the method.
            testsupport::ChildReport("hookAlone", int64_t(RunTyped("SET OBJECT VISIBLE(*;\"tSecret\";False)")));
            {
                MethodCode code = CodeOf("SET OBJECT VISIBLE(*;\"tSecret\";False)");
                // Starting from the existing number saves the code into the method that oHook
                // already names. The number is reported back to prove that no other method was
                // made.
                int16_t id = sHookId;
                testsupport::ChildReport("hookSaved", int64_t(SaveMethodCode(&id, code)));
                testsupport::ChildReport("hookId", int64_t(id));
                DisposeMethodCode(&code);
            }
            testsupport::ChildReport("printer", int64_t(RunTyped("SET CURRENT PRINTER(\"7Q PDF\")")));
            testsupport::ChildReport("printerOk", int64_t(CurrentLanguageProcess().okCode));
            // The printer is chosen before the paper, since the name "A5" is looked for among that
            // printer's papers.
            testsupport::ChildReport("paper", int64_t(RunTyped("SET PRINT OPTION(1;\"A5\")")));
            testsupport::ChildReport("paperOk", int64_t(CurrentLanguageProcess().okCode));
            // PRINT RECORD prints the current record, so the selection is made and its first
            // record loaded beforehand.
            RunTyped("ALL RECORDS([T])");
            RunTyped("FIRST RECORD([T])");
            testsupport::ChildReport("print", int64_t(RunTyped("PRINT RECORD([T];*)")));
            testsupport::ChildReport("pdf", TbPrintLastSpooledFile());
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("hookAlone"), 0) << "without a form it does nothing";
    EXPECT_EQ(run.Int("hookSaved"), 0);
    EXPECT_EQ(run.Int("hookId"), sHookId) << "the form's method is the one typed";
    EXPECT_EQ(run.Int("printer"), 0);
    EXPECT_EQ(run.Int("printerOk"), 1);
    EXPECT_EQ(run.Int("paper"), 0);
    EXPECT_EQ(run.Int("paperOk"), 1) << "A5 is a paper of the built-in printer";
    EXPECT_EQ(run.Int("print"), 0);
    const std::string pdf = run.Text("pdf");
    ASSERT_FALSE(pdf.empty()) << "the built-in printer keeps its document in its spool folder";
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // A5: 148 x 210 mm, 419.5 x 595.3 points.
    const std::string size = printtest::PdfInfo(pdf)["Page size"];
    // A millimetre is 72 / 25.4 points, so 148 gives 419.5 and 210 gives 595.3. Only the whole
    // parts are looked for, which leaves the decimals free to be rounded.
    EXPECT_NE(size.find("419"), std::string::npos) << size;
    EXPECT_NE(size.find("595"), std::string::npos) << size;
    const std::string text = printtest::PdfPageText(pdf, 1);
    EXPECT_NE(text.find("Ada"), std::string::npos) << text;
    EXPECT_NE(text.find("4217"), std::string::npos) << text;
    EXPECT_EQ(text.find("Confidential"), std::string::npos) << "the form's method hid it: " << text;
}

// GET FORM PROPERTIES reads the table's form by its name as an entry reads it: the
// window size it opens with, whether it may be resized each way and its title; a name
// the table does not have leaves the variables as they were.
TEST_F(FormObjectsPrintProgramTest, TheFormsPropertiesAreReadByItsName)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            testsupport::ChildReport("stop",
                int64_t(RunTyped("GET FORM PROPERTIES([T];\"Output\";vW;vH;vValue;vAcross;vDown;vTitle)")));
            testsupport::ChildReport("w", int64_t(typedmethods::VariableNumber("vW")));
            testsupport::ChildReport("h", int64_t(typedmethods::VariableNumber("vH")));
            for (const char* name : { "vAcross", "vDown" }) {
                const LanguageValueRecord v = typedmethods::ReadVariable(kScopeProcess, name);
                // -1 marks a variable that did not come back as a Boolean, so a wrong type cannot
                // pass for True (1) or False (0).
                testsupport::ChildReport(name, int64_t(v.type == kLvBoolean ? v.Boolean() : -1));
            }
            testsupport::ChildReport("title", typedmethods::VariableText("vTitle"));
            // -7 differs from the 400 read before, so a call that wrote to vW would show.
            RunTyped("vW:=-7");
            testsupport::ChildReport("missing", int64_t(RunTyped("GET FORM PROPERTIES([T];\"Nothing\";vW;vH)")));
            testsupport::ChildReport("untouched", int64_t(typedmethods::VariableNumber("vW")));
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_EQ(run.Int("w"), 400);
    EXPECT_EQ(run.Int("h"), 120);
    EXPECT_EQ(run.Int("vAcross"), 1) << "its width is not fixed";
    EXPECT_EQ(run.Int("vDown"), 0) << "its height is";
    EXPECT_EQ(run.Text("title"), "Invoice");
    EXPECT_EQ(run.Int("missing"), 0);
    EXPECT_EQ(run.Int("untouched"), -7);
}

} // namespace
