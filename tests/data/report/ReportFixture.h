// The program's resource files and word lists, a small structure in the engine's table
// list (1 "Customers": Name, Age, Orders with the subtable fields Item and Lines;
// 2 "Invoices": Total; 3 "Events": When (date), At (time), Note (text)) and the plug-in
// gateway the report reaches the structure through, as the program wires it.
#pragma once

#include "app/EngineDispatch.h"
#include "data/report/QRDocument.h"
#include "framework/core/VEngine.h"
#include "plugins/gateway/PluginApi.h"
#include "tests/language/code/MethodTextFixture.h"

#include <string>
#include <vector>

namespace reporttest {

// Records what the document tells its owner.
struct RecordingOwner : CQR_DocumentOwner {
    void DocumentChanged(CQR_Document&) override { ++changed; }
    void DocumentKindChanged(CQR_Document&, int32_t kind) override { kinds.push_back(kind); }
    void DocumentRedraw(CQR_Document&) override { ++redraws; }
    int changed = 0, redraws = 0;
    std::vector<int32_t> kinds;
};

class ReportFixture : public codetest::MethodTextFixture {
public:
    void SetUp() override
    {
        MethodTextFixture::SetUp();
        if (HasFatalFailure())
            return;
        Handle events = NewFieldArray(3, {FieldDesc{kFieldDateValue}, FieldDesc{kFieldTimeValue},
                                          FieldDesc{kFieldTextValue}});
        codetest::SetFieldName(events, 1, "When");
        codetest::SetFieldName(events, 2, "At");
        codetest::SetFieldName(events, 3, "Note");
        TableEntries().push_back(TableEntry{events, nullptr, 0});
        gInterpreterServices.TableName = [](int16_t table, StringPtr out) {
            const char* names[] = {"", "Customers", "Invoices", "Events"};
            out[0] = 0;
            if (table >= 1 && table <= 3) {
                out[0] = uint8_t(std::strlen(names[table]));
                std::memcpy(out + 1, names[table], out[0]);
            }
        };
        madeEngine_ = gEngine == nullptr;
        CreateEngine(HostPluginDispatcher);
        InstallPluginGateway();
    }
    void TearDown() override
    {
        ReleasePluginGateway();
        if (madeEngine_)
            DestroyEngine();
        MethodTextFixture::TearDown();
    }

    // The break-line texts of a column, first line first.
    static std::vector<std::string> LineTexts(const CQR_Column& c)
    {
        std::vector<std::string> out;
        for (const auto& l : c.breakLines)
            out.push_back(l->text);
        return out;
    }

private:
    bool madeEngine_ = false;
};

} // namespace reporttest
