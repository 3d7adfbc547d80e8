// VPlugIn: a self-contained pane (a dock view) that lives in a window it does not own:
// a plug-in area of a form, or a tool pane of the design environment. It has its own
// commands, focus manager and update region, routes the edit commands to its focused
// frame and the others to its hosting dialog, and is driven by the engine through
// area events (HandleAreaEvent), which it answers in a result word.
//
// Its resources travel as one bundle: a 'DOCK' resource of the pane's name holding a
// memory resource file (VMemResFile image) of the pane's own resources and an 'XDVE'
// id 0 stamp. 'XPRF' (big-endian): 0 stamp (4), 4 count n (2), then n entries of a
// type (4) and an id range (2 + 2; -1 first means every id). A count past the
// resource's end makes it taken as missing.
#pragma once

#include "framework/core/VString.h"
#include "framework/windows/VCommandMgr.h"
#include "framework/windows/VDockView.h"
#include "framework/windows/VKeySwitch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class VDragDropDragger;
class VDragDropProperties;
class VFocusMgr;
class VMemResFile;
class VWindow;
struct TbPort;

// The engine's record of a drag between its areas (area events 80, 82 and 83): the
// dragger of the drag, the mouse point in screen coordinates, the feedback mode (1:
// the shape is left as it is) and the feedback shape's bounds the pane answers.
struct VAreaDragRecord {
    VDragDropDragger* dragger = nullptr;
    VPoint point;
    int16_t mode = 0;
    VRect shape;
};

// The engine's area event record as the pane reads it.
struct VAreaEvent {
    int16_t code = 0;
    int32_t* result = nullptr;
    int32_t flag = 0;
    int16_t mouseX = 0, mouseY = 0;
    int16_t reply = 0;
    VRect rect;
    VObject** pane = nullptr;
    uint16_t modifiers = 0;
    uint32_t key = 0;
    // Codes 80, 82 and 83: the engine's drag record.
    VAreaDragRecord* drag = nullptr;
};

// Reply words of a drag over an area: "OK" and "NO".
enum : int16_t { kAreaReplyOK = 20299, kAreaReplyNo = 20047 };
// Drags between areas need an engine above these versions: drag over, then drop and
// feedback.
enum : int32_t { kAreaDragOverVersion = 1648, kAreaDropVersion = 1791 };

// One shortcut of a pane: the key, the command it runs and whether running it first
// flips the command's mark.
struct VPaneShortcut {
    std::unique_ptr<VKeySwitch> key;
    int32_t command = 0;
    bool toggle = false;
};

enum : int32_t {
    kAreaResultHandled = 301,
    kAreaResultNotHandled = 112,
    kAreaResultFocusable = 101,
    kAreaResultKeepFocus = 103,
    kAreaResultRefuseClose = 122,
    kAreaResultForceClose = 130,
};

// What the pane asks of its hosting dialog (the engine gateway's dialogs): running a
// command. Null: no dialog serves it.
struct PlugInDialogServices {
    std::function<bool(VObject* dialog, VFrame* sender, int32_t code, intptr_t data)> command;
    // The engine's version; unfilled: this program's own engine, which has every
    // area event.
    std::function<int32_t()> engineVersion;
    // The edit state of a focused pane handed to the engine: the flags (bit k - 1 of
    // edit command k) and the undo and redo texts.
    std::function<void(VFrame* pane, uint32_t flags, const VString& undo, const VString& redo)> editCommands;
    // Whether the key of the last key event is still down; unfilled: whether any key
    // of the keyboard is down.
    std::function<bool()> keyStillDown;
};
PlugInDialogServices& ThePlugInDialogServices();

class VPlugIn : public VDockView {
public:
    // Without an area: no host window, at (0, 0), 200 x 200.
    VPlugIn(VObject* dialog, const VString& name);
    ~VPlugIn() override;

    // Added operations.
    virtual bool HandlePaneCommand(VFrame* sender, int32_t code, intptr_t data);
    virtual void HandleAreaEvent(VAreaEvent& event);
    // A command number the pane lacks, offered from a shortcut: true (handled).
    virtual bool AcceptForeignCommand(int32_t) { return true; }
    virtual void UpdateEditCommands(int16_t mode);
    // Whether the pane may close (asked by area event 17).
    virtual bool CanClose() { return true; }
    // Area event 39: the click as a right-button click.
    virtual bool DispatchSecondClick(VClic& click);

    OSType GetKind() const override { return "PLUG"_os; }
    int32_t SetPosition(int32_t x, int32_t y, int16_t redraw = 1) override;
    bool ContainsPoint(const VPoint& point) const override;
    VCommand* FindCommand(int32_t id) override { return fCommands.GetCommand(id); }
    VFocusMgr* GetFocusMgr() override { return fFocusMgr; }
    bool CanLoseFocus() const override;
    void LoseFocus(VFrame* newFocus) override;
    void SetFocused() override;
    void SetFocusable(bool on) override;
    void AddUpdateRect(const VRect& rect) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    void Draw(VPainter& painter) override;
    // A screen painter over the host window's port (made once; an offscreen one of
    // 16 x 16 without a host), its origin at the pane; null while lent.
    VPainter* GetPainter() override;
    void ReleasePainter() override;

    // Joins the window whose port is current: its registered VWindow, or a borrowed
    // one made over it and owned by the pane. False when the current port is no
    // window's.
    bool JoinHostWindow();

    bool LoadCommands(VResourceFile* file, int16_t id);
    // The shortcut list from 'XKEY' id of the file; false (and an empty list) when it
    // is missing or damaged.
    bool LoadShortcuts(VResourceFile* file, int16_t id);
    const VPaneShortcut* FindShortcut(const VKeySwitch& key) const;
    const VPaneShortcut* FindShortcutById(int32_t command) const;
    const std::vector<VPaneShortcut>& Shortcuts() const { return fShortcuts; }
    // The pane's own drop side; null: drops go only to frames inside it.
    void SetDragProperties(const VDragDropProperties* properties);
    const VDragDropProperties* GetDragProperties() const override { return fDragProperties.get(); }
    VCommandMgr& Commands() { return fCommands; }

    // The 'DOCK' resource of that name when the file has one (a copy of its bytes);
    // else a new bundle image of the pane's resources and the stamp. Empty when a
    // present 'XPRF' is malformed.
    static std::vector<uint8_t> BuildResourceBundle(VResourceFile* file, const VString& name, int16_t id);
    // The layout of the bars written into the bundle's 'XDOK' and the bundle stored as
    // the 'DOCK' of that name in the structure's file; false when nothing was stored.
    bool SaveDockLayout(VResourceFile* structure, const VString& name);
    // The structure's 'DOCK' of that name when its stamp is the application's 'XPRF'
    // stamp of the pane's resource id; else one built from the application's
    // resources, stored in the structure's file. The commands come from the bundle.
    bool LoadResourceBundle(VResourceFile* structure, VResourceFile* application, const VString& name);
    void SetBundle(std::vector<uint8_t> bundle) { fBundle = std::move(bundle); }
    const std::vector<uint8_t>& GetBundle() const { return fBundle; }
    void SetNoLayoutSave(bool on) { fNoLayoutSave = on; }

    const VString& GetName() const { return fName; }
    int16_t GetPlugInId() const { return fPlugInId; }
    int16_t GetResourceId() const { return fResourceId; }
    void SetIds(int16_t plugInId, int16_t resourceId)
    {
        fPlugInId = plugInId;
        fResourceId = resourceId;
    }
    bool IsClosed() const { return fClosed; }
    bool IsKeyHeld() const { return fKeyHeld; }
    // Ticks of the host clock between an event and the idle work it asks for.
    void SetIdleInterval(uint32_t ticks) { fIdleInterval = ticks; }
    // The tick at which the idle work runs next; 0: none.
    uint32_t GetNextIdleTime() const { return fNextIdle; }
    bool IsButtonDown() const { return fButtonDown; }
    // Marks the pane as free-standing: it draws its updates with a painter of its own
    // making over the current device.
    void SetFreeStanding(bool on) { fFreeStanding = on; }
    const VRegion* GetUpdateRegion() const { return fUpdate; }

private:
    bool DispatchKey(VAreaEvent& event);
    void HandleAreaCode(VAreaEvent& event);
    void HandleDragEvent(VAreaEvent& event);
    int32_t EngineVersion() const;
    void AfterEvent();
    void HideTips();
    void Idle();
    // The update region drawn with the painter, then emptied.
    void DrawUpdate(VPainter& painter);
    void UpdateEvent(VAreaEvent& event, TbPort* savedPort, void* savedDevice);
    // The engine's rectangle of codes 6 and 25.
    VRect EventRect(const VAreaEvent& event) const;

    VStr<40> fName, fText;
    VCommandMgr fCommands;
    VObject* fDialog;
    VFocusMgr* fFocusMgr = nullptr;
    VRegion* fUpdate = nullptr;
    int16_t fPlugInId = 0, fResourceId = 0;
    VFrame* fHover = nullptr;
    VPoint fLastMouse { -1, -1 };
    std::vector<uint8_t> fBundle;
    std::vector<VPaneShortcut> fShortcuts;
    VKeySwitch fKeySwitch;
    std::unique_ptr<VDragDropProperties> fDragProperties;
    bool fKeyHeld = false;
    bool fButtonDown = false;
    bool fNoLayoutSave = false;
    bool fClosed = false;
    bool fFreeStanding = false;
    VPainter* fPainter = nullptr;
    VWindow* fOwnedHost = nullptr;
    bool fPainterLent = false;
    uint32_t fNextIdle = 0, fIdleInterval = 30;
    TbPort* fSavedPort = nullptr;
    void* fSavedDevice = nullptr;
    int32_t fReplyMode = 0, fSavedReplyMode = 0;
};
