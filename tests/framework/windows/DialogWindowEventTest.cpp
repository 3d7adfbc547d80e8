#include "framework/windows/VDial7Q.h"

#include "framework/core/VEngine.h"
#include "framework/services/DialogFormServices.h"
#include "framework/services/GatewayAddressServices.h"
#include "framework/windows/VPlugIn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The engine's side of a modeless dialog: one context, its owner value, and the
// answer 385 gives for the next event.
struct FakeDialogs {
    uint32_t context = 77;
    uint32_t owner = 0;
    bool disposed = false;
    bool forThis = true;
    bool ended = false;
    bool cancelled = false;
    std::string object;
    int events = 0;
    int16_t currentFile = 3;     // the resource file 384 makes current, and answers the last
    std::vector<int16_t> used;   // what each 384 was asked for
};
FakeDialogs gFake;

int32_t DialogServer(int16_t selector, PluginParamBlock* b)
{
    switch (-selector) {
    case 200:
        b->Set<uint32_t>(kPbArg1, gFake.context);
        break;
    case 258:
        gFake.owner = b->Get<uint32_t>(kPbArg2);
        break;
    case 259:
        if (gFake.disposed || b->Get<uint32_t>(kPbArg1) != gFake.context)
            b->SetInt16(kPbError, -50);
        else
            b->Set<uint32_t>(kPbArg2, gFake.owner);
        break;
    case 202:
        gFake.disposed = true;
        break;
    case 347: // the structure's two resource files
        b->SetInt16(kPbTable, 7);
        b->SetInt16(kPbField, 8);
        break;
    case 384: {
        const int16_t asked = b->GetInt16(kPbTable);
        gFake.used.push_back(asked);
        b->SetInt16(kPbTable, gFake.currentFile);
        gFake.currentFile = asked;
        break;
    }
    case 385:
        ++gFake.events;
        b->SetInt32(kPbLong, gFake.forThis ? 1 : 0);
        b->SetInt16(kPbWord, gFake.object.empty() ? 0 : 1);
        std::memcpy(b->bytes + kPbText2, gFake.object.c_str(), gFake.object.size() + 1);
        b->SetByte(kPbFlag1, gFake.ended ? 1 : 0);
        b->SetByte(kPbFlag2, gFake.cancelled ? 1 : 0);
        break;
    default:
        break;
    }
    return 0;
}

class Modeless : public VDial7Q {
public:
    Modeless() : VDial7Q(nullptr, "Modeless") { KeepFormOpen(false); }
    void OnObjectEvent(const std::string& object, int16_t) override { objects.push_back(object); }
    void OnAccept() override
    {
        ++accepts;
        if (acceptEnds)
            End(1);
    }
    bool OnCancel(const std::string&, int16_t) override
    {
        ++cancels;
        return cancelEnds;
    }
    void OnClose() override { ++closes; }
    std::vector<std::string> objects;
    int accepts = 0, cancels = 0, closes = 0;
    bool acceptEnds = true, cancelEnds = true;
};

class DialogWindowEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gFake = FakeDialogs{};
        fMade = gEngine == nullptr;
        if (fMade)
            CreateEngine(DialogServer);
    }
    void TearDown() override
    {
        if (fMade)
            DestroyEngine();
    }
    bool fMade = false;
};

TEST_F(DialogWindowEventTest, ObjectEventsAndEndingsReachTheDialogOfTheContext)
{
    Modeless dialog;
    ASSERT_EQ(gFake.context, dialog.Context());
    ASSERT_TRUE(dialog.OpenModeless());

    gFake.object = "bAdd";
    EXPECT_TRUE(VDial7Q::DialogWindowEventProc(gFake.context, 0));
    gFake.object = "+end";
    EXPECT_TRUE(VDial7Q::DialogWindowEventProc(gFake.context, 0));
    EXPECT_EQ((std::vector<std::string>{"bAdd"}), dialog.objects) << "a name beginning with \"+\" is not routed";

    gFake.forThis = false;
    gFake.object.clear();
    EXPECT_FALSE(VDial7Q::DialogWindowEventProc(gFake.context, 0)) << "an event of another window";

    // An ending that the dialog refuses leaves it open.
    gFake.forThis = true;
    gFake.ended = true;
    dialog.acceptEnds = false;
    EXPECT_TRUE(VDial7Q::DialogWindowEventProc(gFake.context, 0));
    EXPECT_EQ(1, dialog.accepts);
    EXPECT_TRUE(dialog.IsOpen());
    dialog.cancelEnds = false;
    gFake.cancelled = true;
    EXPECT_TRUE(VDial7Q::DialogWindowEventProc(gFake.context, 0));
    EXPECT_EQ(1, dialog.cancels);
    EXPECT_TRUE(dialog.IsOpen());

    // The cancelled flag leads to OnCancel and a result of 0; the dialog closes.
    dialog.cancelEnds = true;
    EXPECT_TRUE(VDial7Q::DialogWindowEventProc(gFake.context, 0));
    EXPECT_EQ(2, dialog.cancels);
    EXPECT_EQ(1, dialog.accepts);
    EXPECT_EQ(0, dialog.Result());
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_EQ(1, dialog.closes);
}

TEST_F(DialogWindowEventTest, AnAcceptedEndingClosesTheDialogWithOne)
{
    Modeless dialog;
    ASSERT_TRUE(dialog.OpenModeless());
    gFake.ended = true;
    gFake.object = "bOK";
    EXPECT_TRUE(VDial7Q::DialogWindowEventProc(gFake.context, 0));
    EXPECT_EQ((std::vector<std::string>{"bOK"}), dialog.objects);
    EXPECT_EQ(1, dialog.accepts);
    EXPECT_EQ(1, dialog.Result());
    EXPECT_FALSE(dialog.IsOpen());
}

TEST_F(DialogWindowEventTest, ACallBackForADisposedDialogDoesNothing)
{
    const uint32_t context = gFake.context;
    {
        Modeless dialog;
        ASSERT_TRUE(dialog.OpenModeless());
        dialog.CloseModeless();
    }
    const int before = gFake.events;
    EXPECT_FALSE(VDial7Q::DialogWindowEventProc(context, 0));
    EXPECT_EQ(before, gFake.events) << "nothing reaches the engine for a context that is gone";
    EXPECT_FALSE(VDial7Q::DialogWindowEventProc(0, 0));
}

// A form event reaches the dialog whose engine record the engine names, not the
// dialog whose loop runs; once that dialog is gone, nothing.
TEST_F(DialogWindowEventTest, AFormEventReachesTheDialogOfTheEngineRecordItNames)
{
    static std::string seen;
    seen.clear();
    struct Paged : Modeless {
        void OnEvent14(const std::string& object, int16_t) override { seen += object + ";"; }
    };
    const DialogFormServices saved = gDialogFormServices;
    static int record = 0;
    gDialogFormServices.ContextOfDialogRecord = [](void* r) -> uint32_t {
        return r == &record ? gFake.context : 0;
    };
    const uint8_t name[] = "\4Name";
    {
        Paged dialog;
        ASSERT_TRUE(dialog.OpenModeless());
        VDial7Q::EventRoutine(&record, nullptr, name, 14, false);
        EXPECT_EQ(seen, "Name;");
        int other = 0;
        VDial7Q::EventRoutine(&other, nullptr, name, 14, false);
        EXPECT_EQ(seen, "Name;") << "a record that is no live dialog's";
        dialog.CloseModeless();
    }
    VDial7Q::EventRoutine(&record, nullptr, name, 14, false);
    EXPECT_EQ(seen, "Name;") << "the dialog is gone";
    gDialogFormServices = saved;
}

// An area's object handler runs with the structure's resource file current: the view
// the dialog makes for the area sees it, and the file that was current comes back.
class AreaDialog : public VDial7Q {
public:
    AreaDialog() : VDial7Q(nullptr, "Areas") {}
    VPlugIn* CreatePlugIn(const VString&) override
    {
        fileWhileMade = gFake.currentFile;
        return nullptr;
    }
    int16_t fileWhileMade = 0;
};

void* gAreaRoutine = nullptr;
uint32_t RememberRoutine(void* routine)
{
    gAreaRoutine = routine;
    return 1;
}

TEST_F(DialogWindowEventTest, AnAreasObjectHandlerRunsWithTheStructuresResourceFileCurrent)
{
    const GatewayAddressServices saved = gGatewayAddressServices;
    gGatewayAddressServices.RegisterRoutine = RememberRoutine;
    {
        AreaDialog dialog;
        ASSERT_TRUE(dialog.SetObjectHandler("Chart"));
        ASSERT_NE(gAreaRoutine, nullptr);
        auto routine = reinterpret_cast<int32_t (*)(uint32_t, int32_t, intptr_t)>(gAreaRoutine);
        gFake.used.clear();
        routine(dialog.Context(), VDial7Q::kAreaInitMessage, 1);
        EXPECT_EQ(dialog.fileWhileMade, 7);
        EXPECT_EQ(gFake.currentFile, 3) << "the file current before comes back";
        EXPECT_EQ(gFake.used.size(), 2u);
        routine(0, VDial7Q::kAreaCloseMessage, 1); // no dialog: only the bracket
        EXPECT_EQ(gFake.currentFile, 3);
        EXPECT_EQ(gFake.used.size(), 4u);
    }
    gGatewayAddressServices = saved;
}

} // namespace
