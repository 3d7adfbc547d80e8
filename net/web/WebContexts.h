// Web contexts: a browser's own variables and user kept between its requests,
// named in its URLs by a random context number ("##n.s"). A context is a record the
// connection process serving the browser's request switches into for that request
// (its process variables and its user), taken by one connection at a time; it ends
// after the context time-out ('tim!') without requests, or by "/7QProcess".
#pragma once

#include "net/services/WebServerServices.h"

#include <cstdint>
#include <functional>
#include <string>

// The context index (1-based) of a live context number; 0 when none has it.
int32_t FindContextProcess(int32_t number);
// Starts a context for the current request: authentication and the connection method
// run inside it. Its index, or 0 when the request was refused (marked) or memory ran out.
int32_t StartWebContext();
// The entry of a request into its context: the one named, or a new one.
int32_t EnterWebContext(const WebURLClass& c);
// The request of the connection process, served inside its context.
int32_t DispatchContextGet();
int32_t DispatchContextPost();
int32_t ServeContextAnswer();
// Runs `work` inside a context (its variables and user); false when there is no such
// context or another connection holds it past the wait.
bool RunInsideWebContext(int32_t index, const std::function<void()>& work);
// "n.s" of the context serving the current request; empty outside one.
std::string ContextMarkerText();
// Ends every context (the server stops); the number of live contexts.
void EndAllWebContexts();
int32_t LiveWebContextCount();
// The clock of the time-outs, in ticks (tests move it).
std::function<uint32_t()>& WebContextClock();

// Numbers of the picture references of generated pages: a random start, then one more
// each call; always positive (0 restarts at 1). The counter can be set (a test).
int32_t NextUniqueID();
void SetUniqueIDCounter(int32_t value);

void InstallWebContexts();
void ReleaseWebContexts();
