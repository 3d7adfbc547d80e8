// A dialog's variables read whole through the framework's engine (its dialog-value
// operations, selector 205) and stored whole through 206, with the gateway, the form
// runtime and record entry started as the program starts them: each kind of value comes
// back as the framework's value, the caller's copy its own; a variable the dialog does
// not have answers an empty value, a context that is gone answers nothing.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/RecordEntryStart.h"
#include "forms/runtime/VFormContext.h"
#include "framework/core/VEngine.h"
#include "framework/core/VValue.h"
#include "framework/core/VText.h"
#include "framework/core/VScalars.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace dbrun;

std::string Shown(VValue* v)
{
    if (v == nullptr)
        return "null";
    std::string out = std::to_string(int(v->GetKind())) + ":";
    if (auto* s = dynamic_cast<VString*>(v)) {
        uint8_t p[256];
        s->ToPString(p, 255, kCharSetMac);
        out += std::string(reinterpret_cast<char*>(p + 1), p[0]);
    } else {
        out += std::to_string(v->GetLong());
    }
    delete v;
    return out;
}

VText Text(const char* s)
{
    VText t;
    t.FromBytes(s, 0, int32_t(std::strlen(s)), kCharSetMac);
    return t;
}

class DialogValueApiTest : public DatabaseRunFixture {};

TEST_F(DialogValueApiTest, DialogVariablesComeWholeToTheFrameworkAndGoBack)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            PluginParamBlock made;
            GatewayDispatch(kApiNewDialogContext, made);
            const uint32_t ctx = made.Get<uint32_t>(kPbArg1);
            DialogHandle dialog = DialogOfContextId(ctx);
            testsupport::ChildReport("context", dialog != nullptr);
            if (!dialog)
                return;
            SetDialogVariable(dialog, "vName", MakeAlpha(PString("Smith")), true);
            SetDialogVariable(dialog, "vCount", MakeLong(42), true);
            SetDialogText(dialog, "vNote", "a longer note");
            const int64_t live = TbHandleCountLive();
            for (int pass = 0; pass < 2; ++pass) {
                const std::string k = std::to_string(pass);
                testsupport::ChildReport("name" + k, Shown(gEngine->GetDialogValue(int32_t(ctx), Text("vName"))));
                testsupport::ChildReport("count" + k, Shown(gEngine->GetDialogValue(int32_t(ctx), Text("vCount"))));
                testsupport::ChildReport("note" + k, Shown(gEngine->GetDialogValue(int32_t(ctx), Text("vNote"))));
                testsupport::ChildReport("none" + k, Shown(gEngine->GetDialogValue(int32_t(ctx), Text("vNone"))));
                testsupport::ChildReport("picture" + k, Shown(gEngine->GetDialogPicture(int32_t(ctx), Text("vCount"))));
            }
            testsupport::ChildReport("kept", int64_t(TbHandleCountLive()) - live);

            // 206: a record stored whole; the caller's alpha and text stay its own.
            Ptr record = TbPtrNewZeroed(kLanguageRecordSize);
            const uint32_t id = GatewayIds().Register(GatewayIdKind(kSqAddressData), record);
            const int16_t length = 3;
            record[0] = char(kLvAlpha);
            std::memcpy(record + 2, &length, 2);
            std::memcpy(record + 4, "\003Doe", 4);
            PluginParamBlock set;
            set.Set<uint32_t>(kPbArg1, ctx);
            std::strcpy(reinterpret_cast<char*>(set.bytes + kPbText2), "vName");
            set.Set<uint32_t>(kPbHandle, id);
            testsupport::ChildReport("setError", GatewayDispatch(kApiSetDialogValue, set));
            std::memset(record, 0, kLanguageRecordSize);
            testsupport::ChildReport("stored", Shown(gEngine->GetDialogValue(int32_t(ctx), Text("vName"))));
            // A record too small for a value is refused.
            Ptr small = TbPtrNewZeroed(12);
            const uint32_t smallId = GatewayIds().Register(GatewayIdKind(kSqAddressData), small);
            PluginParamBlock get = set;
            get.SetInt16(kPbError, 0);
            get.Set<uint32_t>(kPbHandle, smallId);
            testsupport::ChildReport("smallError", GatewayDispatch(kApiGetDialogValue, get));
            GatewayIds().Retire(smallId);
            GatewayIds().Retire(id);
            TbPtrDispose(small);
            TbPtrDispose(record);

            PluginParamBlock gone;
            gone.Set<uint32_t>(kPbArg1, ctx);
            GatewayDispatch(kApiDisposeDialog, gone);
            testsupport::ChildReport("after", Shown(gEngine->GetDialogValue(int32_t(ctx), Text("vName"))));
        },
        { { StartEngineCore, StopEngineCore },
          { StartLanguageRuntime, ReleaseLanguageGlobals },
          { InstallPluginGateway, ReleasePluginGateway },
          { StartFormRuntime, StopFormRuntime },
          { StartRecordEntry, StopRecordEntry } });
    ASSERT_TRUE(run.Bool("context"));
    for (const char* k : { "0", "1" }) {
        SCOPED_TRACE(k);
        EXPECT_EQ(run.Text(std::string("name") + k), std::to_string(int(kValueString)) + ":Smith");
        EXPECT_EQ(run.Text(std::string("count") + k), std::to_string(int(kValueLong)) + ":42");
        EXPECT_EQ(run.Text(std::string("note") + k), std::to_string(int(kValueString)) + ":a longer note");
        EXPECT_EQ(run.Text(std::string("none") + k), std::to_string(int(kValueEmpty)) + ":0");
        EXPECT_EQ(run.Text(std::string("picture") + k), "null") << "a long is no picture";
    }
    EXPECT_EQ(run.Int("kept"), 0) << "every copy handed out was the caller's to free";
    EXPECT_EQ(run.Int("setError"), 0);
    EXPECT_EQ(run.Text("stored"), std::to_string(int(kValueString)) + ":Doe");
    EXPECT_EQ(run.Int("smallError"), kApiErrBadParameter);
    EXPECT_EQ(run.Text("after"), "null") << "a context that is gone";
}

} // namespace
