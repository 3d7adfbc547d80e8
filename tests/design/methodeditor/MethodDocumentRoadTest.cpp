// A method typed into a method document in one run of the program and saved into its
// structure runs as the structure's "On Startup" method in the next run (a new
// process that sees only what the files hold), which also loads it into a new document
// and finds the same text.
#include "design/methodeditor/MethodDocument.h"

#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "language/code/MethodParser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "support/resources/ResourceData.h"

#include <gtest/gtest.h>

namespace {

using namespace dbrun;

// The marker runs are dropped, each CR becomes '|' and a character outside ASCII becomes '?', so a
// method of several lines travels through the child report as one readable line. Two texts that
// differ just in their markers compare equal here.
std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == 13 ? '|' : char(c < 128 ? c : '?');
    return out;
}

class MethodDocumentRoadTest : public DatabaseRunFixture {};

TEST_F(MethodDocumentRoadTest, AMethodSavedFromADocumentRunsAtTheNextStartAndLoadsBackTheSame)
{
    MakeStructure();
    // SaveMethod stores the method itself. The table record that ties the name "On Startup" to the
    // method's id is written separately, and needs the id the document holds after the save.
    testsupport::ChildOutcome first = RunInNewProcess(
        [&] {
            ME_Document doc;
            doc.SetName(u"On Startup");
            // Typed in lower case with spare spaces, so the text checked below can match only if
            // the document rendered it again. 2+3 gives the field a value the next run can
            // recognise.
            doc.SetText(u"create record\r[T]F   :=   2+3\rsave record");
            const bool saved = doc.SaveMethod();
            Handle record = OneProjectMethodRecord("On Startup", doc.MethodId());
            const OSErr table = WriteResourceHandle(kProjectMethodTableType, 0, record, true);
            // The handle still belongs to this code after the write, so it is disposed here.
            TbHandleDispose(record);
            testsupport::ChildReport("saved", saved && !doc.IsDirty() && table == noErr);
            testsupport::ChildReport("id", int64_t(doc.MethodId()));
            testsupport::ChildReport("text", Plain(doc.Text()));
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    // An assertion, because the second process has nothing to load or run unless the method and
    // its table record were both written.
    ASSERT_TRUE(first.Bool("saved"));
    EXPECT_EQ(first.Text("text"), "CREATE RECORD|[T]F:=2+3|SAVE RECORD") << "the text as the tokeniser renders it";

    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            // Counted before this block does any work of its own: the record found is the one made
            // while the layers started.
            testsupport::ChildReport("count", CountTableRecords(1));
            ME_Document doc;
            const bool loaded = doc.LoadMethod(int16_t(first.Int("id")));
            testsupport::ChildReport("loaded", loaded);
            testsupport::ChildReport("project", doc.IsProjectMethod());
            testsupport::ChildReport("text", Plain(doc.Text()));
            // Stays 0 when there is no record, when the record does not load or when the field is
            // not four bytes long. Reading 5 therefore shows that the whole path worked.
            int32_t f = 0;
            if (CountTableRecords(1) > 0 && LoadRecordImage(0, 1, false, false, nullptr)) {
                std::vector<uint8_t> value;
                GetRecordFieldBytes(TableState(1).image, 1, value);
                if (value.size() == 4)
                    std::memcpy(&f, value.data(), 4);
                // Reached only after a successful load, so each load is paired with one unload.
                UnloadRecord(1);
            }
            testsupport::ChildReport("f", f);
        },
        { { StartEngineCore, nullptr }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    EXPECT_EQ(next.Int("count"), 1) << "the start-up method made its record";
    EXPECT_EQ(next.Int("f"), 5);
    EXPECT_TRUE(next.Bool("loaded"));
    EXPECT_TRUE(next.Bool("project")) << "found in the method table";
    EXPECT_EQ(next.Text("text"), first.Text("text"));
}

} // namespace
