// The pool of web connection processes: counts and choices over the web records,
// the release of idle processes when memory runs short, and the stop of the server.
// A web process, for every count, is a connection process that is not the listener
// and has not ended.
#pragma once

#include <cstdint>

struct WebProcess;

int32_t CountWebProcesses(bool idleExcluded = false);
int32_t CountIdleWebProcesses();
// The idle process waiting longest that is not aborting; null when none.
WebProcess* FindOldestIdleWebProcess();
// Raises the highest count; true when the maximum is 0 or less or not reached.
bool CanStartWebProcess();
void GetWebProcessCounts(int32_t* current, int32_t* highest);
// Every idle web process before the current one in the table (all of them on the
// main fiber) is marked aborting, loses its idle mark and is woken; answers 0.
int32_t StopIdleWebProcesses();
// With a plug-in transport: tells it a request ended with `code`.
void NotifyTransportEnd(int32_t code);
// Ends every web process, then the listener.
void StopWebServer();
// The process is aborting (its record asks for it) or its web record is ended.
bool WebProcessAborting(const WebProcess& web);
