// The form runtime's per-process globals: the current object reference (the object
// whose method runs, the language's self reference) and the stop flag of method
// chains. The scheduler switches them with the process (a per-process slot).
#pragma once

#include <cstdint>

class VFormObject;

struct FormProcessGlobals {
    VFormObject* currentObject = nullptr;
    // Set by a method that aborts the chain of an event's object methods.
    bool stopMethodChain = false;
    // The event whose methods run (the event byte the object's method sees).
    int16_t currentEvent = 0;
    // The key being typed into an entry area (the object's keystroke events may change
    // it; 0 drops it).
    int16_t currentKey = 0;
};

FormProcessGlobals& CurrentFormProcess();
// Registers the per-process slot (the form runtime's start).
void RegisterFormProcessSlot();

// Saves the current object reference, sets it for a method run, and puts it back.
class CurrentObjectScope {
public:
    explicit CurrentObjectScope(VFormObject* object) : saved_(CurrentFormProcess().currentObject)
    {
        CurrentFormProcess().currentObject = object;
    }
    ~CurrentObjectScope() { CurrentFormProcess().currentObject = saved_; }
    CurrentObjectScope(const CurrentObjectScope&) = delete;
    CurrentObjectScope& operator=(const CurrentObjectScope&) = delete;

private:
    VFormObject* saved_;
};
