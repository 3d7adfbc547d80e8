// The one routine through which every event reaches a record-entry context, and the
// window handlers that end there.
#pragma once

#include <cstdint>

class saisierec;
struct TbEventRecord;
struct TbWindow;

// Handlers may write the message field as their reply (kinds 19 and 34).
void DispatchEntryEvent(saisierec& context, TbEventRecord& event);

void EntryWindowEventHandler(TbWindow* window, saisierec& context);
// With an event, the event is dispatched; without, the window's size is worked out
// again. Answers whether the outermost form context is drawable.
bool EntryWindowUpdateHandler(TbEventRecord* event, saisierec& context);
