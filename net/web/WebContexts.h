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

// The requests a context hands to the form or record list it shows.
inline constexpr int16_t kContextMenuItem = 1;    // "7Qmenu": the item's method
inline constexpr int16_t kContextPostValues = 3;  // "7Qdataentry": the shown form's posted values
inline constexpr int16_t kContextShowRecord = 6;  // "7Qdisprec": record n of the shown selection
inline constexpr int16_t kContextResync = 7;      // "7Qresync": after the browser's back button
inline constexpr int16_t kContextRunMethod = 8;   // "7QMethod"
inline constexpr int16_t kContextServePage = 9;   // the page a method has sent
inline constexpr int16_t kContextPostAndRun = 10; // the posted values, then the method
inline constexpr int16_t kContextRunOnly = 11;    // "7QMethnc": a method
inline constexpr int16_t kContextTab = 14;        // "7QTab": the rest of the URL
inline constexpr int16_t kContextRefresh = 15;    // "7QRefresh"
inline constexpr int16_t kContextFormPage = 16;   // the form page again
inline constexpr int16_t kContextListPage = 17;   // the record-list page again
inline constexpr int16_t kContextAreaClick = 18;  // "7Qmap": a click on a plug-in area's picture

struct ContextRequest {
    int16_t kind = 0;
    int32_t argument = 0; // kind 6: the record; "7QDisplaySel": the page; "7Qlayout": a
    int32_t second = 0;   // "7Qlayout": b
    std::string text;     // kinds 14 and 15; kind 3: the posted body; 8, 10, 11: the method
                          // and the rest of its URL; 9: the page; 18: the area's input name
                          // (the point in argument and second)
};
// The context command of a URL ("/7Qdisprec/3", "/7QTab/...", "/7QRefresh",
// "/7Qresync", "/7QDisplaySel/n", "/7Qlayout/a-b"); kind 0 when it names none of
// these. "7QDisplaySel" and "7Qlayout" hand nothing over: their kind stays 0 and
// `display` / `layout` say which.
struct ContextCommand {
    ContextRequest request;
    bool display = false;
    bool layout = false;
    bool matched = false;
};
ContextCommand ParseContextCommand(const std::string& url);

// What shows a form or a record list inside a context: whether the context shows one
// now, and the serving of a request handed to it (it writes the answer; a web result
// code). Until a form is shown in a context nothing does, and the context answers
// its home page.
struct WebContextFormHooks {
    std::function<bool(int32_t index)> ShowsForm = [](int32_t) { return false; };
    std::function<int32_t(int32_t index, const ContextRequest& request)> Serve = [](int32_t,
                                                                                      const ContextRequest&) {
        return int32_t(-43);
    };
};
WebContextFormHooks& TheWebContextFormHooks();
// The hand-over of one request to the form the context shows, by the connection that
// holds the context: its slot is busy until the answer is written. -43 when no form is
// shown there.
int32_t PostContextRequest(int32_t index, const ContextRequest& request);
// Kinds 8, 10 and 11 run the method the text names (10 stores the posted values
// first), kind 9 serves the pending page: what a shown form does with them, and the
// context itself when it shows none. -43 for other kinds.
int32_t RunContextRequest(const ContextRequest& request);
// The request the context is serving (kind 0 when idle).
const ContextRequest* ContextRequestOf(int32_t index);
// The first record of the context's shown selection and the rows of its page (0:
// every row on one page, no page links); 20 until a method sets them.
int32_t FirstShownRecord(int32_t index);
void SetFirstShownRecord(int32_t index, int32_t first);
void SetShownPageSize(int32_t index, int32_t rows);
int32_t ShownPageSize(int32_t index);
// The most links to pages of the shown selection (the first ones); 20 until set.
void SetShownPageLinks(int32_t index, int32_t links);
int32_t ShownPageLinks(int32_t index);
// The mark of each row's link: the program's own picture, or the structure's 'PICT'
// `id` when `own`. True when own.
void SetShownRowPicture(int32_t index, bool own, int16_t id);
bool ShownRowPicture(int32_t index, int16_t* id);
// The number of a live context (0 when the index names none).
int32_t ContextNumberOf(int32_t index);

// The picture reference of a chart in the current context: a unique number when the
// chart gives a picture, else 0.
int32_t ChartPictureID(int32_t chart);

// A plug-in's request filter, for a request addressed to a context: it sees the
// request text in the context, with its user, and may replace it.
void RunWebRequestFilter();

// Numbers of the picture references of generated pages: a random start, then one more
// each call; always positive (0 restarts at 1). The counter can be set (a test).
int32_t NextUniqueID();
void SetUniqueIDCounter(int32_t value);

void InstallWebContexts();
void ReleaseWebContexts();
