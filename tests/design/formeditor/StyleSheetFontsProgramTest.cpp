// Objects with a style sheet of the structure draw and run in its font: in the demo's
// structure the loaded sheet's font and size, with the object's own style bits added,
// are what a variable, a field and a static text show and what a static text's
// running record carries; a text given the sheet takes its font.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/StyleSheets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

class StyleSheetFontsProgramTest : public DatabaseRunFixture {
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

TEST_F(StyleSheetFontsProgramTest, ObjectsOfASheetShowItsFontWithTheirOwnStyleBits)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            LoadStyleSheets();
            const int16_t id = StyleSheetIdAt(0);
            int16_t font = 0, size = 0;
            uint8_t face = 0;
            testsupport::ChildReport("sheet", GetStyleSheetFont(id, &font, &size, &face) != nullptr);
            const std::vector<int32_t> sheet { font, size, int32_t(face | 2) };
            testsupport::ChildReport("expected", sheet);
            auto shown = [](auto& o) {
                int16_t f = 0, s = 0, st = 0;
                o.ShownFont(&f, &s, &st);
                return std::vector<int32_t> { f, s, st };
            };
            VarObject v(nullptr);
            v.fFont = 3;
            v.fSize = 40;
            v.fStyle = 2;
            v.fStyleSheet = id;
            testsupport::ChildReport("variable", shown(v));
            FieldObject f(nullptr);
            f.fSize = 40;
            f.fStyle = 2;
            f.fStyleSheet = id;
            testsupport::ChildReport("field", shown(f));
            TextObject t(nullptr);
            t.fSize = 40;
            t.SetStyleSheet(id);
            t.fStyle = int16_t(t.fStyle | 2);
            testsupport::ChildReport("text", shown(t));
            Handle record = t.MakeRuntimeRecord();
            std::vector<int32_t> fromRecord;
            if (record) {
                fromRecord = { formrec::Word(record, formrec::kTextFontOffset), formrec::Word(record, formrec::kTextSizeOffset),
                    formrec::Byte(record, formrec::kTextStyleOffset) };
                formrec::DisposeObjectRecord(record);
            }
            testsupport::ChildReport("record", fromRecord);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("sheet")) << "the demo's structure has its style sheet";
    const std::vector<int32_t> expected = run.Ints("expected");
    EXPECT_EQ(run.Ints("variable"), expected);
    EXPECT_EQ(run.Ints("field"), expected);
    EXPECT_EQ(run.Ints("text"), expected);
    EXPECT_EQ(run.Ints("record"), expected) << "the running record carries the sheet's font";
}

} // namespace
