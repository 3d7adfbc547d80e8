/*
 * Counts, picks and stops web connection processes by walking the shared web records through one
 * filter, so the limit, the idle choice and the shutdown agree on which records matter. Stopping
 * is cooperative: a process is asked to abort and its waits are ended, then it has to leave by
 * itself. Shutdown repeats this until the connection processes are gone, and after that stops the
 * listener.
 */
#include "net/web/WebProcessPool.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebServer.h"
#include "net/web/WebSettings.h"

namespace {

bool Counts(const WebProcess& w)
{
    if (!w.webProcess || w.ended || w.owner <= 0)
        return false;
    const ProcessEntry* e = ProcessEntryOf(w.owner);
    if (!e || !e->alive || e->finished)
        return false;
    // Number 0 is let through first: with no listener, listenerProcess is 0 as well and the record
    // would be dropped.
    return w.processNumber == 0 || w.processNumber != TheWebServer().listenerProcess;
}

void Wake(WebProcess& w)
{
    // The abort request comes before the waits are ended, so a resumed process finds it already
    // set.
    if (taskuser* r = LiveTaskUser(w.processNumber))
        r->abortRequested = 1;
    w.idle = 0;
    DelayProcess(w.owner, 0);
    ClearFlagWait(w.owner);
}

} // namespace

bool WebProcessAborting(const WebProcess& web)
{
    if (web.ended)
        return true;
    const taskuser* r = LiveTaskUser(web.processNumber);
    return r && r->abortRequested != 0;
}

int32_t CountWebProcesses(bool idleExcluded)
{
    int32_t n = 0;
    for (WebProcess* w : AllWebProcesses())
        if (Counts(*w) && !(idleExcluded && w->idle))
            ++n;
    return n;
}

int32_t CountIdleWebProcesses()
{
    int32_t n = 0;
    for (WebProcess* w : AllWebProcesses())
        if (Counts(*w) && w->idle)
            ++n;
    return n;
}

WebProcess* FindOldestIdleWebProcess()
{
    WebProcess* oldest = nullptr;
    for (WebProcess* w : AllWebProcesses())
        if (Counts(*w) && w->idle && !WebProcessAborting(*w) && (!oldest || w->idleSince < oldest->idleSince))
            oldest = w;
    return oldest;
}

bool CanStartWebProcess()
{
    // A maximum of 5 admits a start at 4 counted processes and refuses it at 5.
    const int32_t count = CountWebProcesses();
    WebServerState& s = TheWebServer();
    if (uint32_t(count) > s.highestProcessCount)
        s.highestProcessCount = uint32_t(count);
    const int32_t most = TheWebSettings().maxProcesses;
    return most <= 0 || count < most;
}

void GetWebProcessCounts(int32_t* current, int32_t* highest)
{
    if (current)
        *current = CountWebProcesses();
    if (highest)
        *highest = int32_t(TheWebServer().highestProcessCount);
}

int32_t StopIdleWebProcesses()
{
    const int16_t self = CurrentProcessNumber();
    for (WebProcess* w : AllWebProcesses())
        if (Counts(*w) && w->idle && (self == 0 || w->owner < self))
            Wake(*w);
    return 0;
}

void NotifyTransportEnd(int32_t) {}

void StopWebServer()
{
    WebServerState& s = TheWebServer();
    if (s.listenerProcess == 0 || Sched().webStop)
        return;
    WebServerStopping() = true;
    // The caller is marked aborting too but not waited for, or the loop could never end from
    // inside a web process.
    const int16_t self = CurrentProcessNumber();
    for (;;) {
        int32_t others = 0;
        for (WebProcess* w : AllWebProcesses()) {
            if (!Counts(*w))
                continue;
            Wake(*w);
            if (w->owner != self)
                ++others;
        }
        if (others == 0)
            break;
        WebWaitRound();
    }
    Sched().webStop = true;
    s.serverRunning = 0;
    while (s.listenerProcess != 0)
        WebWaitRound();
}
