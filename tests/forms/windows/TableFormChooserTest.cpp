// The table and form chooser on a structure of the program's own making: the table's
// line and its forms with their marks, the two boxes setting the form references (a
// form that is both takes the mark of item 17), a table line never chosen, a cancel
// changing nothing, the chosen table getting all its records and a form a module
// hides left out.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/runtime/FormRef.h"
#include "forms/windows/FormChoosers.h"
#include "host/DialogProvider.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/resources/StructureFile.h"
#include "support/resources/FormResources.h"
#include "tests/forms/runtime/FormFixture.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

Handle sForms = nullptr;

std::vector<std::string> Texts()
{
    std::vector<std::string> out;
    for (const TableFormLine& line : TableFormLines())
        out.push_back(line.text);
    return out;
}

class TableFormChooserTest : public DatabaseRunFixture {};

TEST_F(TableFormChooserTest, TheBoxesSetTheFormReferencesAndTheChosenTableIsOpened)
{
    MakeStructure();
    Run([&] {
        for (int32_t v : { 1, 2 }) {
            ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
            ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &v, 4));
            TableState(1).modified = 1;
            ASSERT_EQ(0, SaveRecord(1, nullptr, false));
            UnloadRecord(1);
        }
        sForms = formtest::MakeFormList({ { "Input", 11, 0 }, { "Output", 12, 0 }, { "Extra", 13, 0 } });
        const FormResourceServices saved = TheFormResourceServices();
        TheFormResourceServices().TableFormList = [](int16_t table) { return table == 1 ? sForms : nullptr; };
        ForgetTableForms();
        DialogScript().Reset();

        EXPECT_EQ(Texts(), (std::vector<std::string> { "T", "      Input", "      Output", "      Extra" }));

        // Cancel: nothing changes.
        DialogScript().Push(DialogScriptStep::Form("ChooseTableForm", { { "lfield", "3" } }, "cinput"));
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        EXPECT_FALSE(ChooseTableAndForms(true));
        EXPECT_EQ(DialogScript().LastFormName(), "ChooseTableForm");
        EXPECT_EQ(TableOutputForm(1).GetIndex(), 0) << "a cancel keeps the references";

        // "Output" made the first and then the second reference; a table line is never
        // chosen; the form line is.
        ForgetTableForms();
        DialogScript().Reset();
        for (const DialogScriptStep& step :
             { DialogScriptStep::Form("ChooseTableForm", { { "lfield", "3" } }, "cinput"),
               DialogScriptStep::Form("ChooseTableForm", { { "lfield", "3" } }, "coutput"),
               DialogScriptStep::Form("ChooseTableForm", { { "lfield", "2" } }, "coutput"),
               DialogScriptStep::Form("ChooseTableForm", { { "lfield", "1" } }, "bChoose"),
               DialogScriptStep::Form("ChooseTableForm", { { "lfield", "0" } }, "bChoose"),
               DialogScriptStep::Form("ChooseTableForm", { { "lfield", "3" } }, "bChoose") })
            DialogScript().Push(step);
        ASSERT_TRUE(SelectionOf(1) != nullptr);
        EXPECT_TRUE(ChooseTableAndForms(true));
        EXPECT_EQ(DialogScript().Pending(), 0u) << "the table line and no line did not end it";
        EXPECT_EQ(TableInputForm(1).GetIndex(), 2);
        EXPECT_EQ(TableOutputForm(1).GetIndex(), 1) << "the last box clicked moved the second reference";
        EXPECT_EQ(Texts(), (std::vector<std::string> { "T", "    I Input", "    O Output", "      Extra" }));
        EXPECT_EQ(SelectionOf(1)->count, 2) << "the table opened with all its records";

        // Both references on one form take the mark of item 17.
        DialogScript().Push(DialogScriptStep::Form("ChooseTableForm", { { "lfield", "3" } }, "coutput"));
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        EXPECT_FALSE(ChooseTableAndForms(false));
        EXPECT_EQ(Texts()[2], "    B Output");

        // A form a module hides has no line; the table keeps its own.
        std::unique_ptr<ModuleMgr> modules;
        CallWithStructureResFile([&] {
            Module module;
            module.name = "Forms";
            module.lists[1] = { { 12, kObjectHidden, 0 } };
            auto add = [](const std::vector<uint8_t>& bytes, ResType type, int16_t id) {
                Handle h = TbHandleNew(int32_t(bytes.size()));
                std::memcpy(*h, bytes.data(), bytes.size());
                return PseudoAddResource(h, type, id);
            };
            add(EncodeModule(module, false), kModuleResType, 1);
            add(EncodeModuleMap({}, false), kModuleMapResType, 1);
            add({ 0 }, kModuleMarkResType, 1);
            modules = std::make_unique<ModuleMgr>();
            modules->LoadModules(false);
        });
        ModuleMgr* before = TheModuleMgr();
        SetModuleMgr(modules.get());
        const std::vector<TableFormLine> lines = TableFormLines();
        SetModuleMgr(before);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1].form, 1);
        EXPECT_EQ(lines[2].form, 3) << "the hidden form's line is left out, the others keep their forms";

        ForgetTableForms();
        TheFormResourceServices() = saved;
        TbHandleDispose(sForms);
        DialogScript().Reset();
    });
}

} // namespace
