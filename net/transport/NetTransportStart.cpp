#include "net/transport/NetTransportStart.h"

#include "app/Scheduler.h"
#include "app/services/NetworkServices.h"
#include "net/transport/NetComponentHost.h"

void InstallNetTransport()
{
    gNetworkServices.LoadComponents = NetComponentLoader;
    gNetworkServices.UnloadComponents = UnloadNetComponents;
    TheSchedulerHooks().idlePoll = NetSchedulerPoll;
}
