// A list box of a running form in a shown form window, over language arrays: the form
// object logs the events it would raise ("event:column"), and two columns of five rows
// (longs and texts) are bound and selected through a boolean array.
#pragma once

#include "tests/forms/listbox/GridViewFixture.h"

#include "forms/listbox/VFormGrid.h"
#include "forms/runtime/FormProcess.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormWindow.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gridtest {

// Logs every event as "event:column" ("31" without a column) and answers the method
// result given for an event.
class RecordingGrid : public VFormGrid {
public:
    using VFormGrid::VFormGrid;
    void FireEvent(int16_t event, int32_t column, uint8_t) override
    {
        if (!log.empty())
            log += ' ';
        log += std::to_string(event);
        if (column != 0)
            log += ":" + std::to_string(column);
        fLastResult = event == resultEvent ? result : 0;
        if (event == 17 && keyFor17 >= 0)
            CurrentFormProcess().currentKey = keyFor17;
    }
    std::string Take()
    {
        std::string s = log;
        log.clear();
        return s;
    }
    std::string log;
    int16_t resultEvent = -1;
    int32_t result = 0;
    int16_t keyFor17 = -1; // the key a keystroke method puts back (-1: as typed)
};

constexpr TbRect kBox { 20, 30, 220, 330 };

class FormGrid : public GridViewFixture {
protected:
    void SetUp() override
    {
        GridViewFixture::SetUp();
        formWindow = new VFormWindow(nullptr, 5, false, false, false);
        formWindow->SetPosition(60, 80, 0);
        formWindow->SetSize(400, 300, 0);
        formWindow->SetShown(true);
        context = std::make_unique<VFormContext>(nullptr, false, formWindow);
        record = TbHandleNewZeroed(formrec::kListBoxRecordSize);
        formrec::SetByte(record, formrec::kKindOffset, formrec::kKindListBox);
        std::memcpy(*record + formrec::kRectOffset, &kBox, 8);
        const auto name = Pascal("sel");
        std::memcpy(*record + formrec::kListBoxVariableOffset, name.data(), name.size());
    }
    void TearDown() override
    {
        grid.reset();
        TbHandleDispose(record);
        context.reset();
        GridViewFixture::TearDown();
    }
    // Two columns over arrays of five rows: longs and texts.
    RecordingGrid* Make()
    {
        grid = std::make_unique<RecordingGrid>(context.get(), record, 1);
        VFormGridView* v = grid->GetView();
        v->InsertColumns(1, 2);
        Longs("aNumber", { 10, 20, 30, 40, 50 });
        Texts("aText", { "a", "b", "c", "d", "e" });
        Bind(v, 1, "aNumber");
        Bind(v, 2, "aText");
        Bits("sel", "00000");
        grid->AttachToWindow();
        return grid.get();
    }
    static void Texts(const std::string& name, const std::vector<std::string>& values)
    {
        LanguageValueRecord v;
        ASSERT_TRUE(DeclareArray(v, kLvText, int32_t(values.size()), true, 0, false));
        ASSERT_TRUE(SetVariableByName(nullptr, kScopeProcess, Pascal(name).data(), v));
        std::unique_ptr<VGridVarData> d(Binding(name));
        for (size_t i = 0; i < values.size(); ++i) {
            VText t = Text(std::u16string(values[i].begin(), values[i].end()));
            VValue* value = t.Clone();
            d->SetValue(int32_t(i + 1), value);
            delete value;
        }
    }
    // Element `row` of a text array.
    static std::u16string TextOf(const std::string& name, int32_t row)
    {
        std::unique_ptr<VGridVarData> d(Binding(name));
        std::unique_ptr<VValue> v(d->GetValue(row));
        VText u;
        if (const auto* s = dynamic_cast<const VString*>(v.get()))
            u.FromString(*s);
        return UnitsOf(u);
    }
    // The current element of a bound array.
    static int32_t CurrentOf(const std::string& name)
    {
        std::unique_ptr<VGridVarData> d(Binding(name));
        return d->GetCurrentRow();
    }

    VFormWindow* formWindow = nullptr;
    std::unique_ptr<VFormContext> context;
    Handle record = nullptr;
    std::unique_ptr<RecordingGrid> grid;
};

} // namespace gridtest
