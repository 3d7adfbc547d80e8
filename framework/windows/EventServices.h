// What the application shell uses of the event objects of the windows layer: a
// reference-counted event made from a layer event record, a per-process queue of
// them, and an iterator over the events of a kind mask. Header only, the least the
// scheduler needs until the windows layer builds its own.
#pragma once

#include "framework/windows/KeyState.h"

#include <cassert>
#include <cstdint>
#include <cstddef>
#include <deque>

// Mask bit of an event kind: kind k is bit k.
inline constexpr uint16_t EventKindBit(uint16_t what) { return what < 16 ? uint16_t(1u << what) : 0; }
// The every-event mask takes every kind; another mask takes kind k <= 15 by bit k and
// the high-level kind 23 by bit 10. The system's own kinds (38, 40) only come with
// the every-event mask.
inline constexpr bool EventInMask(uint16_t what, uint16_t mask)
{
    if (mask == 0xFFFF)
        return true;
    if (what < 16)
        return (mask & (1u << what)) != 0;
    return what == 23 && (mask & (1u << 10)) != 0;
}

// The serial number the next event built takes (1 for the first since start).
inline uint32_t NextEventSerial()
{
    static uint32_t next = 1;
    return next++;
}

class V7QEvent {
public:
    V7QEvent() : m_record {}, m_serial(NextEventSerial()) {}
    explicit V7QEvent(const TbEventRecord& record) : m_record(record), m_serial(NextEventSerial()) {}
    // A new event with the record of another (count 1, not handled, a new serial).
    explicit V7QEvent(const V7QEvent* other) : m_record(other->m_record), m_serial(NextEventSerial()) {}
    V7QEvent(const V7QEvent&) = delete;
    V7QEvent& operator=(const V7QEvent&) = delete;

    // Null-safe counting: Retain answers the new count (0 for null).
    static int32_t Retain(V7QEvent* event)
    {
        if (event == nullptr)
            return 0;
        event->Retain();
        return event->m_refCount;
    }
    static void Release(V7QEvent* event)
    {
        if (event != nullptr)
            event->Release();
    }
    // Kinds with a behaviour of their own override it.
    virtual bool Handle() { return false; }
    bool HandleOnce()
    {
        const bool result = Handle();
        m_handled = 1;
        return result;
    }
    bool IsHandled() const { return m_handled != 0; }
    uint32_t Serial() const { return m_serial; }

    void Retain() { ++m_refCount; }
    // Deletes the event when the last reference goes.
    void Release()
    {
        assert(m_refCount > 0);
        if (--m_refCount == 0)
            delete this;
    }
    int32_t RefCount() const { return m_refCount; }

    const TbEventRecord& Record() const { return m_record; }
    uint16_t What() const { return m_record.what; }
    uint32_t Message() const { return m_record.message; }
    uint32_t When() const { return m_record.when; }
    TbPoint Where() const { return m_record.where; }
    uint16_t Modifiers() const { return m_record.modifiers; }

protected:
    virtual ~V7QEvent() = default;

private:
    TbEventRecord m_record;
    int32_t m_refCount = 1; // the creator's
    int16_t m_handled = 0;
    uint32_t m_serial;
};

class V7QEventQueue {
public:
    V7QEventQueue() = default;
    V7QEventQueue(const V7QEventQueue&) = delete;
    V7QEventQueue& operator=(const V7QEventQueue&) = delete;
    virtual ~V7QEventQueue()
    {
        for (V7QEvent* event : m_events)
            event->Release();
    }

    // Appends the event, retained by the queue.
    void Post(V7QEvent* event)
    {
        event->Retain();
        m_events.push_back(event);
    }
    int32_t Count() const { return int32_t(m_events.size()); }
    // The event at a position, oldest first (not retained).
    V7QEvent* At(int32_t index) const { return m_events[size_t(index)]; }
    // Removes and releases the event at a position.
    void RemoveAt(int32_t index)
    {
        V7QEvent* event = m_events[size_t(index)];
        m_events.erase(m_events.begin() + index);
        event->Release();
    }
    // Removes and releases the events the predicate names; answers how many went.
    template <typename Pred>
    int32_t RemoveIf(Pred pred)
    {
        int32_t removed = 0;
        for (size_t i = 0; i < m_events.size();) {
            if (pred(*m_events[i])) {
                RemoveAt(int32_t(i));
                ++removed;
            } else {
                ++i;
            }
        }
        return removed;
    }

private:
    friend class V7QEventIterator;
    std::deque<V7QEvent*> m_events;
};

// Walks the events whose kind bit is in the mask, oldest first.
class V7QEventIterator {
public:
    V7QEventIterator(V7QEventQueue& queue, uint16_t mask) : m_queue(queue), m_mask(mask) { Skip(); }

    // The event at the position, null at the end (not retained).
    V7QEvent* Current() const { return m_index < m_queue.m_events.size() ? m_queue.m_events[m_index] : nullptr; }
    void Next()
    {
        if (m_index < m_queue.m_events.size()) {
            ++m_index;
            Skip();
        }
    }
    // Removes the current event from the queue and answers it retained (the queue's
    // reference passes to the caller); null at the end.
    V7QEvent* Take()
    {
        V7QEvent* event = Current();
        if (event) {
            m_queue.m_events.erase(m_queue.m_events.begin() + long(m_index));
            Skip();
        }
        return event;
    }

private:
    void Skip()
    {
        while (m_index < m_queue.m_events.size() && !EventInMask(m_queue.m_events[m_index]->What(), m_mask))
            ++m_index;
    }
    V7QEventQueue& m_queue;
    uint16_t m_mask;
    size_t m_index = 0;
};
