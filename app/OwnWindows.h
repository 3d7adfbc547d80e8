// The program's own windows (the debugger's, the design windows, the toolbox
// editors): the registries made at start (item-view creators by item type, window
// creators by window type, the window manager and the list definitions) and
// AEventHandler, which runs such a window: its loop, its dispatch of each event to the
// window description, and dragging data between the window's views.
#pragma once

#include "app/services/OwnWindowServices.h"
#include "framework/core/VObject.h"
#include "toolbox/Events.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Pairs of an OSType and a creator routine.
class ARegisterNewArray : public VObject {
public:
    using Creator = void* (*)();
    void Register(OSType type, Creator creator);
    // Null when the type is not registered.
    Creator Find(OSType type) const;
    size_t Count() const { return m_types.size(); }

private:
    std::vector<OSType> m_types;
    std::vector<Creator> m_creators;
};

// Three settings read by the common windows.
class AWindowManager : public VObject {
public:
    int16_t settings[3] = { 10, 20, 90 };
};

// List definitions: 8-byte elements.
class ALDEFArray : public VObject {
public:
    struct Element {
        uint8_t bytes[8];
    };
    std::vector<Element> elements;
};

void CreateOwnWindowRegistries();
void DisposeOwnWindowRegistries();
ARegisterNewArray* ItemViewRegistry();
ARegisterNewArray* WindowRegistry();
AWindowManager* TheWindowManager();
ALDEFArray* ListDefinitions();

// A new view from the creator of the item type, set up for the description; null
// when the type is not registered or the view refuses the description.
AItemView* NewItemView(OSType itemType, const AItemDescription& description);
// A new window description of a registered window type ('stdw'); null otherwise.
AWindowDesc* NewWindowDescription(OSType windowType);

// A call made later by the handler of the window in front: posted as an event of kind
// 12 whose message is the call's number.
inline constexpr uint16_t kEventDeferredCall = 12;
inline constexpr uint16_t kEventKind39 = 39;
uint32_t PostDeferredCall(std::function<void()> call, int16_t process);

// The data of one drag between views.
class ADropDataHandler : public VObject {
public:
    explicit ADropDataHandler(std::vector<ResType> kinds, intptr_t data) : kinds(std::move(kinds)), data(data) {}
    std::vector<ResType> kinds;
    ResType chosen = "Rjct"_os; // until a target accepts
    AItemView* target = nullptr;
    bool highlighted = false;
    intptr_t data = 0;
    bool tracking = false;
};

class AEventHandler : public VObject {
public:
    explicit AEventHandler(AWindowDesc* description);
    ~AEventHandler() override;

    // Without an event: reset, and idle. Otherwise dispatch to the description.
    void DispatchEvent(const TbEventRecord* event, TbWindow* window);
    // Until the description is done or the process is asked to abort.
    void RunModal();

    // A view starts dragging data of these kinds.
    void BeginDrag(std::vector<ResType> kinds, intptr_t data);
    // While the button is down: the target under the point (window's local coordinates).
    void TrackDrag(TbPoint where);
    // The button went up there.
    void Drop(TbPoint where);
    const ADropDataHandler* DragData() const { return m_drag; }
    int16_t BusyCount() const { return m_busy; }

    bool commandKeysAsMenus = true;
    bool zoomStyle = false;
    const TbEventRecord& LastEvent() const { return m_last; }

private:
    void Reset(TbWindow* window);
    void MouseDown(const TbEventRecord& event, TbWindow* window);

    AWindowDesc* m_description;
    ADropDataHandler* m_drag = nullptr;
    int16_t m_busy = 0;
    TbEventRecord m_last {};
    uint32_t m_idleTime = 0;
    TbPoint m_idleMouse { 0, 0 };
};
