// The form editor's services as its start fills them, over a structure's resource file
// of our own format: a form's number by its name when two forms share that name; the
// size dialog that the item views' property menus ask for another size.
#include "design/formeditor/FormEditorStart.h"

#include "forms/services/FormRuntimeServices.h"
#include "host/DialogProvider.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "support/services/FormEditorServices.h"
#include "toolbox/Memory.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr ResType kForm = 0x464F3751; // 'FO7Q'

void Pascal(const char* text, uint8_t* out)
{
    out[0] = uint8_t(std::strlen(text));
    std::memcpy(out + 1, text, out[0]);
}

TEST(FormEditorStart, AFormAskedForByNumberKeepsItWhenAnotherSharesItsName)
{
    testsupport::TempDir dir;
    InitPseudoResManager();
    const std::string path = (dir.path() / "Forms.7QR").string();
    const int16_t ref = PseudoCreateResFileByPath(path.c_str(), 0x42415335, 0x37513036);
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    // Forms 5 and 9 are both "Input"; form 7 is "Other".
    for (auto [id, name] : { std::pair<int16_t, const char*> { 5, "Input" }, { 9, "Input" }, { 7, "Other" } }) {
        Handle h = TbHandleNew(4);
        ASSERT_EQ(PseudoAddResource(h, kForm, id), noErr);
        uint8_t n[32];
        Pascal(name, n);
        ASSERT_EQ(PseudoSetResName(kForm, id, n), noErr);
    }
    StartFormEditor();
    struct Case {
        int16_t formId;
        const char* name;
        int16_t found;
    } const cases[] = {
        { 9, "Input", 9 },  // the one asked for, though 5 comes first
        { 5, "Input", 5 },
        { 9, "input", 9 },  // names compare without case
        { 7, "Input", 5 },  // form 7 is not "Input": the first of that name
        { 0, "Input", 5 },
        { 9, "Missing", 0 },
        { 9, "", 0 },
    };
    for (const Case& c : cases) {
        uint8_t n[32];
        Pascal(c.name, n);
        EXPECT_EQ(TheFormEditorServices().FormNumberByName(c.formId, n), c.found) << c.formId << " " << c.name;
    }
    StopFormEditor();
    PseudoCloseResFile(ref, false);
    DisposePseudoResManager();
}

TEST(FormEditorStart, ThePropertyMenusAskForAnotherSizeThroughTheSizeDialog)
{
    DialogScript().Reset();
    StartFormEditor();
    struct Case {
        const char* what;
        int16_t current;
        DialogScriptStep answer;
        const char* shown; // the size the dialog starts from
        int16_t size;
    } const cases[] = {
        { "a size typed", 24, DialogScriptStep::Form("ChooseAnotherSize", { { "Size", "30" } }, "bOK"), "24", 30 },
        { "no size yet", 200, DialogScriptStep::Form("ChooseAnotherSize", { { "Size", "16" } }, "bOK"), "12", 16 },
        { "cancelled", 10, DialogScriptStep::Cancel(DialogKind::Form), "10", -1000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogScript().Push(c.answer);
        EXPECT_EQ(TheFormRuntimeServices().ChooseAnotherSize(c.current), c.size);
        EXPECT_EQ(DialogScript().LastFormName(), "ChooseAnotherSize");
        EXPECT_EQ(DialogScript().LastFormVariables().at("Size"), c.shown);
    }
    StopFormEditor();
    // Without the form editor nothing is asked: the size is cancelled.
    DialogScript().Reset();
    EXPECT_EQ(TheFormRuntimeServices().ChooseAnotherSize(24), -1000);
    EXPECT_EQ(DialogScript().LastFormName(), "");
}

} // namespace
