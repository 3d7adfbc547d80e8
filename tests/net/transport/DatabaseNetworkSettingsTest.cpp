// An opened database hands its network settings to the TCP/IP component: the program
// started on a database made by "7q --new" whose structure names its client/server
// port, and the component asked for the port afterwards.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "net/transport/NetCallBlock.h"
#include "net/transport/NetComponentHost.h"
#include "net/transport/NetTransportStart.h"
#include "toolbox/Memory.h"

namespace {

using namespace dbrun;
using DatabaseNetworkSettingsTest = DatabaseRunFixture;

int32_t ComponentServerPort()
{
    NetCallBlock b;
    b.selector = kNetGetOption;
    b.optionCode = kNetOptServerPort;
    CallNetComponent(&b, FindNetComponent(kNetTcpComponentId));
    return uint16_t(b.value);
}

TEST_F(DatabaseNetworkSettingsTest, TheStructuresPortReachesTheComponent)
{
    const std::vector<UpperLayer> layers = { { StartEngineCore, StopEngineCore }, { InstallNetTransport, ReleaseNetTransport } };
    newDatabase = true;
    int32_t port = -1;
    Run([&] { port = ComponentServerPort(); }, layers);
    ASSERT_TRUE(gOpenSeen);
    EXPECT_EQ(19813, port) << "the default without a setting";

    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    Handle h = TbHandleNew(4);
    const int32_t wanted = 40123;
    std::memcpy(*h, &wanted, 4);
    ASSERT_EQ(noErr, PseudoAddResource(h, "SEpo"_os, -1));
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();

    newDatabase = false;
    port = -1;
    Run([&] { port = ComponentServerPort(); }, layers);
    ASSERT_TRUE(gOpenSeen);
    EXPECT_EQ(wanted, port);
}

} // namespace
