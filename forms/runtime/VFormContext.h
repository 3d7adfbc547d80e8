// The runtime of one shown form: the loaded form record with one runtime object per
// object record, the table it belongs to, the current page and its chain, the loaded
// form and table methods, and the running of an event's methods.
#pragma once

#include "forms/runtime/FormRef.h"
#include "framework/core/VObject.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class V7QVariables;
class VFormObject;
class VFormContext;
class VFormScroller;
class VFormWindow;
class VPainter;
struct TbEventRecord;
struct TbWindow;

// The four list-line positions, in form coordinates.
struct ListLines {
    int16_t end = 0;
    int16_t header = 0;
    int16_t detail = 0;
    int16_t breakLine = 0;
};

// Makes the runtime object of an object record. The class table is keyed by kind and,
// for active objects (kind 9), subtype; a (kind, -1) entry serves every subtype of its
// kind that has none of its own. Without an entry a plain VFormObject stands in.
using FormObjectFactory = std::function<VFormObject*(VFormContext* context, Handle record, int32_t page)>;
void RegisterFormObjectClass(uint8_t kind, int16_t subtype, FormObjectFactory factory);
void ForgetFormObjectClasses();
VFormObject* MakeFormObject(VFormContext* context, Handle record, int32_t page);

// Reads form `id` (by name first when a name is given) through the form loader: the new
// form record, null when none was read; `error` gets the loader's error. Only a record
// this call read comes back, never one the loader kept from an earlier read.
Handle ReadFormRecord(int16_t id, ConstStringPtr name, OSErr* error);

// The runtime object kept in an object record (null when none).
VFormObject* RuntimeObjectOf(Handle record);

// The last click in a list of the form: the variable (or field) of the list clicked,
// the cell's column and row, and the click count (2 for a double click).
struct LastListClick {
    bool set = false;
    bool isField = false;
    int16_t table = 0, field = 0;
    uint8_t scope = 0;
    std::string name;
    int32_t column = -1, row = 0, value = -1;
};

class VFormContext : public VObject {
public:
    VFormContext(Handle table, VFormContext* parent);
    VFormContext(Handle table, bool listMode, VFormWindow* window);
    VFormContext(Handle table, bool listMode);
    ~VFormContext() override;
    VFormContext(const VFormContext&) = delete;
    VFormContext& operator=(const VFormContext&) = delete;

    // Loading.
    bool LoadForm(const FormRef& reference, bool loadMethods);
    // A form by its resource number (the program's own dialogs, which no table lists):
    // true when a form is loaded; `result` gets the loader's error.
    bool LoadFormByNumber(int16_t formNumber, int16_t methodNumber, int16_t* result);
    bool ReloadForm();
    int32_t CreateObjects(Handle form);
    void SetCurrentPage(int32_t page);
    bool GetFormListEntry(uint8_t* entry) const;

    // Methods.
    int16_t RunEventMethods(int16_t event, bool skipTableMethod);
    void RunFormMethod(uint8_t enabledByte, int32_t a, int32_t b);
    void RunTableMethod(uint8_t enabledByte, int32_t a, int32_t b);
    void RunObjectMethodsFiltered(int16_t event, int32_t filter);
    void RunObjectMethodsInBand(int16_t event, int16_t top, int16_t bottom);
    void PrepareObjectsForRecord();
    void RefreshObjects();
    // Every plug-in area of the form (all pages) begins or ends its life (mode 1: the
    // areas drawn in a list's rows; others: the rest).
    void InitPluginAreas(int16_t mode);
    void DeinitPluginAreas(int16_t mode);

    // The variables its methods use: 0 the process's, 2 the interprocess ones, 1 the
    // dialog's (without a dialog, the running method's locals); null for other kinds.
    V7QVariables* GetVariables(int16_t kind) const;
    virtual V7QVariables* DialogVariables() const { return nullptr; }

    // Virtual operations of the shown form.
    virtual VFormContext* GetEntryContext() { return parent_ ? parent_->GetEntryContext() : nullptr; }
    virtual void* GetDialog() const { return nullptr; }
    virtual bool IsPassive() const { return parent_ && parent_->IsPassive(); }
    // The line whose values the objects keep in their caches (-1: the one value of a
    // form that is not a list).
    virtual int32_t ValueCacheLine() const { return -1; }
    // True while a list draws a line other than the one entered: its objects show
    // their kept values, not the entered line's editor.
    virtual bool DrawingAnotherLine() const { return false; }
    virtual TbRect FormToWindowRect(const TbRect& rect) const;
    // Form coordinates to the port the form draws in: the window's (through its
    // origin and scrolling) here; a printing context answers the page's.
    virtual TbRect FormRectToPort(const TbRect& rect) const;
    virtual void NormalizeListLines(ListLines& lines) const;
    // Called each time the form is (re)loaded with its markers: here they are put in
    // order (NormalizeListLines).
    virtual void AdjustMarkers(ListLines& lines);
    virtual void ComputeExtent(int32_t* width, int32_t* height);
    // Marks a rectangle of the frame's window for drawing (nothing without a frame or
    // for an empty rectangle).
    virtual void InvalidateRect(const TbRect& rect);
    void InvalidateRegion(TbRgnHandle region);

    // The entry context's side of the objects' entry operations. Record entry fills
    // them; a form shown without entry runs no entry event and has no entry focus.
    // ExecuteEvent answers the object method's result (0 when it did not run).
    virtual int32_t ExecuteEvent(int32_t, int16_t, VFormObject*, VFormContext*, bool) { return 0; }
    virtual Handle CurrentObjectRecord() const { return nullptr; }
    virtual void SetCurrentObjectRecord(Handle) {}
    // Set while an object runs its focus events (14 and 15).
    virtual void SetFocusEventRunning(bool) {}
    // The entry focus moved or was refused: the action states are to be worked out again.
    virtual void EntryFocusChanged() {}

    // The content rectangle in window coordinates: unclipped (GetContentRect) or clipped
    // to the enclosing contexts (ContentRectInWindow). The flags name the directions
    // about to scroll; the base answers the same rectangle for every direction.
    virtual TbRect GetContentRect(bool horizontal, bool vertical) const;
    TbRect ContentRectInWindow(bool clipped) const;

    // Extent and scrolling.
    void UpdateExtent(bool force);
    void ScrollHorizontallyTo(int32_t x, bool updateBars, bool redraw);
    void ScrollVerticallyTo(int32_t y, bool updateBars, bool redraw);
    virtual void ScrolledBy(int32_t dx, int32_t dy, bool redraw);
    bool ScrollIntoView(const TbRect& rect, bool ignored);
    int32_t MaxHorizontalScroll() const;
    int32_t MaxVerticalScroll() const;
    int32_t HorizontalScrollBarHeight() const;
    int32_t VerticalScrollBarWidth() const;
    bool HasNoHorizontalScrollBar() const;
    bool HasNoVerticalScrollBar() const;
    virtual int32_t VisibleWidth() const;
    virtual int32_t VisibleHeight() const;
    virtual int32_t HorizontalScrollStep() const { return 10; }
    virtual int32_t VerticalScrollStep() const { return 10; }
    int32_t HorizontalScroll() const { return hScroll_; }
    int32_t VerticalScroll() const { return vScroll_; }
    void SetScroller(VFormScroller* scroller);
    VFormScroller* GetScroller() const { return scroller_; }
    // 0: as the scroller has them, 1: none, other: shown.
    void SetScrollBarModes(uint8_t horizontal, uint8_t vertical)
    {
        hScrollMode_ = horizontal;
        vScrollMode_ = vertical;
    }

    // The window.
    void SetWindow(VFormWindow* window);
    VFormWindow* GetWindow() const { return window_; }
    // Lets go of the window without closing it: the caller owns it from then on.
    VFormWindow* ReleaseWindow();
    VFormWindow* GetFrame() const;
    TbWindow* GetToolboxWindow() const;
    void SetWindowContentWidth(int16_t w) { windowWidth_ = w; }
    void SetWindowContentHeight(int16_t h) { windowHeight_ = h; }
    void SetWindowContentOrigin(int16_t left, int16_t top)
    {
        windowLeft_ = left;
        windowTop_ = top;
    }
    bool IsWindowInFront() const;
    int32_t ChangeUpdateLock(bool decrement);
    void SetDrawWhenInactive(bool on) { drawWhenInactive_ = on ? 1 : 0; }
    bool IsDrawable() const;

    // Drawing into the current port (the frame's window's during DrawNow).
    virtual void Draw(const TbRect* updateRect);
    void DrawObjects(TbRgnHandle updateRegion, int32_t drawArgument, int32_t filter);
    void DrawObjectsInRect(const TbRect& rect, int32_t drawArgument, int32_t filter);
    bool DrawNow();

    // Searches over the current page chain.
    VFormObject* ObjectAtPoint(TbPoint point, bool enabledOnly) const;
    VFormObject* FindShortcutObject(const TbEventRecord& event, bool wantDefault) const;
    Handle NextRecord(Handle record, bool wrap) const;
    Handle PreviousRecord(Handle record, bool wrap) const;
    Handle NextEntryRecord(Handle record, bool wrap) const;
    Handle PreviousEntryRecord(Handle record, bool wrap) const;
    VFormObject* NextEntryObject(VFormObject* object, bool wrap) const;
    VFormObject* PreviousEntryObject(VFormObject* object, bool wrap) const;
    bool RecordAcceptsEntry(Handle record, int16_t mode) const;
    void SortPageObjects();

    // State.
    Handle Table() const { return table_; }
    int16_t TableNumber() const { return tableNumber_; }
    Handle Form() const { return form_; }
    int16_t FormNumber() const { return formNumber_; }
    int16_t FormMethodNumber() const { return formMethodNumber_; }
    // The number of the form's stored resource ('FO7Q').
    int16_t FormResourceNumber() const { return resourceNumber_; }
    int32_t CurrentPage() const { return currentPage_; }
    Handle CurrentPageChain() const { return pageChain_; }
    VFormContext* Parent() const { return parent_; }
    bool ListMode() const { return listMode_ != 0; }
    void SetListMode(bool on) { listMode_ = on ? 1 : 0; }
    ListLines GetListLines() const;
    void SetListLines(const ListLines& lines);
    // The output form's markers of a list-mode context: the number of break areas and
    // M[0] (the number of break header levels), then M[1] .. M[23] in `markers`.
    void GetOutputMarkers(int16_t* areas, int16_t markers[24]) const;
    ConstStringPtr FormName() const { return formName_; }
    int16_t OwningProcess() const { return owningProcess_; }
    void MarkExtentChanged() { ++extentCounter_; }
    int32_t ContentWidth() const { return contentWidth_; }
    int32_t ContentHeight() const { return contentHeight_; }
    const std::vector<VFormObject*>& Objects() const { return objects_; }

    LastListClick& ListClick() { return listClick_; }

protected:
    void Reset(Handle table);
    void FreeLoadedForm();
    bool InstallForm(Handle form);
    void SelectPage();
    // An included subform's methods, once per subrecord of its subtable field.
    void RunSubformEventMethods(Handle record, int16_t event, bool skipTableMethod);

    VFormContext* parent_ = nullptr;
    VFormWindow* window_ = nullptr;
    VFormScroller* scroller_ = nullptr;
    uint8_t hScrollMode_ = 0, vScrollMode_ = 0;
    uint8_t drawWhenInactive_ = 0;
    Handle table_ = nullptr;
    Handle form_ = nullptr;
    int16_t formNumber_ = 0;
    // The resource number the form was read from (ReloadForm reads it again).
    int16_t resourceNumber_ = 0;
    MethodCode formMethod_;
    int16_t formMethodNumber_ = 0;
    MethodCode tableMethod_;
    int16_t tableNumber_ = 0;
    // The table's own method, named by its field array (never by the table's number).
    int16_t tableMethodNumber_ = 0;
    int32_t currentPage_ = 0;
    Handle pageChain_ = nullptr;
    int16_t owningProcess_ = 0;
    uint8_t listMode_ = 0;
    int16_t listSettings_[2] = {};
    uint8_t listBlock_[46] = {};
    int32_t hScroll_ = 0, vScroll_ = 0;
    int16_t windowWidth_ = 32767, windowHeight_ = 32767;
    int16_t windowLeft_ = 0, windowTop_ = 0;
    int32_t contentWidth_ = 0, contentHeight_ = 0;
    int32_t extentStamp_ = 0;
    int32_t extentCounter_ = -1;
    int32_t refreshDepth_ = 0;
    uint8_t formName_[32] = {};
    FormRef reference_;
    std::vector<VFormObject*> objects_;
    LastListClick listClick_;
};

// The form runtime's start: fills the services the lower layers call (a form's event
// methods, a table's forms, the font walk of a page chain) and registers the
// per-process globals; the release puts the least defaults back.
void StartFormRuntime();
void StopFormRuntime();
