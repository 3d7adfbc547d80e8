// What the shell's own-window handler asks of the common application windows (their
// window descriptions and item views) and of the user environment (the global event
// filter, the periodic routine, the default event handling). Header only: those
// layers fill TheOwnWindowServices() when they start; until then a window description
// does nothing and an item view is the plain base view of its class name.
#pragma once

#include "toolbox/Events.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TbWindow;
class AItemView;

// What an item of an own window is made for: its type and place.
struct AItemDescription {
    ResType type = 0;
    TbRect bounds { 0, 0, 0, 0 };
    int16_t id = 0;
    std::string text;
};

// An item view of an own window. The common windows' views derive from it.
class AItemView {
public:
    explicit AItemView(std::string className) : m_className(std::move(className)) {}
    virtual ~AItemView() = default;
    // False when the view refuses the description.
    virtual bool SetUp(const AItemDescription& description)
    {
        m_description = description;
        return true;
    }
    // The kinds of dragged data the view accepts: the chosen kind, 0 for none.
    virtual ResType AcceptsDrop(const std::vector<ResType>& kinds)
    {
        (void)kinds;
        return 0;
    }
    virtual void Highlight(bool on) { (void)on; }
    virtual void Drop(ResType kind, intptr_t data, TbPoint where)
    {
        (void)kind;
        (void)data;
        (void)where;
    }
    const std::string& ClassName() const { return m_className; }
    const AItemDescription& Description() const { return m_description; }

private:
    std::string m_className;
    AItemDescription m_description;
};

// The description of an own window: what the event handler calls for each event.
class AWindowDesc {
public:
    virtual ~AWindowDesc() = default;
    virtual TbWindow* Window() { return m_window; }
    void SetWindow(TbWindow* window) { m_window = window; }
    virtual bool Done() { return m_done; }
    void SetDone(bool done) { m_done = done; }
    bool dragging = false;

    virtual void Idle() {}
    virtual void Periodic() {}
    virtual void Click(const TbEventRecord&) {}
    // False when the key was not used.
    virtual bool Key(const TbEventRecord&) { return false; }
    virtual void MenuCommand(int32_t command) { (void)command; }
    virtual void Update() {}
    virtual void Activate(bool active) { (void)active; }
    virtual void Close() {}
    virtual void Grow(TbPoint) {}
    virtual void Zoom(int16_t part) { (void)part; }
    virtual void Drag(TbPoint) {}
    virtual void MouseUp(const TbEventRecord&) {}
    virtual void KindThirtyNine(const TbEventRecord&) {}
    virtual void DragEnded() {}
    // The view under a point of the window (local coordinates); null for none.
    virtual AItemView* ViewAt(TbPoint) { return nullptr; }

private:
    TbWindow* m_window = nullptr;
    bool m_done = false;
};

struct OwnWindowServices {
    // The view of an item type's class; null when memory is short.
    std::function<AItemView*(const std::string& className)> MakeItemView = [](const std::string& className) {
        return new AItemView(className);
    };
    // The standard window description ('stdw').
    std::function<AWindowDesc*()> MakeStandardWindow = [] { return new AWindowDesc(); };
    // The user environment's global event filter: true when it consumed the event.
    std::function<bool(const TbEventRecord& event)> GlobalEventFilter = [](const TbEventRecord&) { return false; };
    // Called on every turn of an own window's loop.
    std::function<void()> PeriodicRoutine = [] {};
    // Events no own window handles.
    std::function<void(const TbEventRecord& event)> DefaultEventHandling = [](const TbEventRecord&) {};
    // The application's transient window (null: none).
    std::function<TbWindow*()> TransientWindow = []() -> TbWindow* { return nullptr; };
};

inline OwnWindowServices& TheOwnWindowServices()
{
    static OwnWindowServices services;
    return services;
}
