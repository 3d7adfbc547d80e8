// The lists-and-menus layer's start: what the lower layers ask of the list engine
// (the language's hierarchical-list helpers, the window an event aims at), of the
// process menu bars (ProcessMenuBars.h) and of the choice lists (the lists read at the
// open, ChoiceLists.h) is filled here, as one of the program's layers
// (program/main.cpp).
#pragma once

struct TbEventRecord;
struct TbWindow;

void StartLists();
// The services go back to their least defaults.
void StopLists();

// The window an event aims at: for a click the window under it (the front modal
// window for a click in the menu bar), for update and activate events the window they
// name, for other events the front modal window; null for a null event.
TbWindow* EventTargetWindow(const TbEventRecord& event);
