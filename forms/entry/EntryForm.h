// The entry form's own handlers of the dispatched kinds: load and close, a record done
// and the next record, the mouse, activation, resize, menu commands and application
// events.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

class saisierec;
struct TbEventRecord;
struct TbWindow;

void LoadEntryForm(saisierec& context, TbEventRecord& event);
void CloseEntryForm(saisierec& context, TbEventRecord& event);
void NextRecordInForm(saisierec& context, TbEventRecord& event);
void RecordDoneInForm(saisierec& context, TbEventRecord& event);
void MouseDownInEntry(saisierec& context, TbEventRecord& event);
void ActivateEventInEntry(saisierec& context, TbEventRecord& event);
// Objects activated or not; from the toolbox, form event 11 or 12 runs.
void ActivateEntry(saisierec& context, bool active, bool fromToolbox);
// The idle work: the timer event, a changed window size, every object's own idle.
void IdleInEntry(saisierec& context, TbEventRecord& event);
void MenuCommandInEntry(saisierec& context, int32_t command);
// An Edit menu item (1 undo, 4 cut, 5 copy, 6 paste, 7 clear, 8 select all, 10 show
// clipboard) on the entry focus.
void EditCommandInEntry(saisierec& context, int16_t item);
void ApplicationEventInEntry(saisierec& context, TbEventRecord& event);
void ResetFieldChangeMarks(saisierec& context);

// A dialog's accept and cancel buttons ("bOK", "bCancel") take the dialog's titles;
// a button narrower than its title grows to the title's width plus 20, and when the
// accept button grew the cancel button moves left by as much.
void LayoutDialogButtons(saisierec& context);
// The action a click in the navigation palette answered (1 to 9), performed.
void PerformPaletteAction(saisierec& context, int16_t action);

// The entry context whose handlers a window carries (null: none).
saisierec* EntryContextOfWindow(TbWindow* window);
// What a press on the window's close box does: the form's close event when the form
// takes one, else the entry ends as cancelled once the focused field accepts its value.
void CloseEntryAsItsBoxDoes(saisierec& context);
// A context that goes without its close leaves no handler behind for its window.
void ForgetEntryWindowHandlers(const saisierec* context);

// The window positions of a form ('POSW': 10-byte entries of user number, an unused
// byte and the window's rectangle, top, left, bottom, right): the user's entry is
// overwritten, or one is appended; a partial entry at the end is not read. False when
// the handle could not grow (the resource is as it was).
bool StoreWindowPosition(Handle positions, int16_t user, const TbRect& rect);
// The user's entry (1 when 0 or less); false when the positions hold none.
bool FindWindowPosition(Handle positions, int16_t user, TbRect* rect);
// The place the current user's window of form `formId` had when it last closed (the
// structure's 'POSW'); false when none is kept.
bool KeptFormWindowPlace(int16_t formId, TbRect* rect);
// Keeps it for the current user; a form without positions gets them.
bool KeepFormWindowPlace(int16_t formId, const TbRect& rect);

// The last-event codes of the load failures.
inline constexpr int16_t kFormRefusedEvent = 55545;
inline constexpr int16_t kFormNotLoadedEvent = 55548;
