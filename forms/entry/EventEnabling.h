// The small services that the entry context, the form objects and the drag-and-drop
// frames share: whether a form event reaches the methods of a form or an object, the
// kind tests of object records, the native controls of plug-in areas shown by page, a
// plug-in area call that may ask for a refresh, the list an active object's value
// names, and the splitter moves asked for during an event.
#pragma once

#include "forms/services/EntryServices.h"
#include "framework/core/VArray.h"
#include "toolbox/Types.h"

#include <cstdint>

class saisierec;
struct TbControl;
struct TbWindow;

// Whether `code` reaches the methods of the record (a form record, kind 17, by its
// own set; any other by its runtime object's set). `out` gets the code the methods see.
bool IsEventEnabled(Handle record, uint8_t code, uint8_t* out);
// The list-form and printing twin: no code reported; a null handle false; a record
// that is not a form record true.
bool IsFormEventEnabled(Handle form, uint8_t code);
bool IsPluginAreaObject(Handle record);
bool IsBevelButtonObject(Handle record);

// The native controls of a context's plug-in areas, looked up by control.
class AExternalControlArray : public VArray {
public:
    // Kept only in memory: the control is a native-width pointer.
    struct Element {
        TbControl* control;
        int16_t page;
        uint8_t hidden;
        uint8_t spare;
    };

    explicit AExternalControlArray(TbWindow* window);
    TbWindow* Window() const { return window_; }
    int32_t CompareElements(const void* a, const void* b) const override;
    Element* At(int32_t index) { return reinterpret_cast<Element*>(ElementAddress(index)); }

private:
    TbWindow* window_;
};

AExternalControlArray* AddExternalControl(saisierec& context, TbControl* control, int16_t page);
void RedrawExternalControls(saisierec& context, int16_t page);
void ShowExternalControlsOfPage(saisierec& context, int16_t page);
bool HasExternalControl(saisierec& context, TbControl* control);
void DisposeExternalControls(saisierec& context);

// Calls the area's event with the area made the process's current one; an entry
// context given is refreshed when the plug-in asked for it. Answers the area that was
// current before.
Handle CallPluginAreaEventRefreshing(saisierec* context, Handle area, int16_t mode);

// The list an active object's value names, bound to the object; null when the value
// names no live list.
void* BindObjectList(Handle record);

void SetPendingSplitterMove(saisierec& context, Handle splitter, int16_t offset);
void ApplyPendingSplitterMoves(saisierec& context);


