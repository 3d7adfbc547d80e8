// Slots that are set once.
#pragma once

// Stores the value when the slot holds zero (or null); answers the slot's value.
template <typename T>
T SetIfZero(T value, T& slot)
{
    if (slot == T{})
        slot = value;
    return slot;
}
