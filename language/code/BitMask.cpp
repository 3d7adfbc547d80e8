/*
 * Holds a mask of bits and turns a press or a tool bar's choice into a menu command. Set and Test
 * share one range check, so a bit outside the mask is ignored or reads as clear. The command
 * lookup is reached through a function entry in the menu-bar services, which the install call
 * fills.
 */
#include "language/code/BitMask.h"

#include "app/services/MenuBarServices.h"
#include "framework/windows/VMenuBar.h"
#include "toolbox/Events.h"

#include <cstring>
#include <new>

CBitMask::CBitMask(int32_t bitCount)
{
    if (bitCount <= 0)
        return;
    const int32_t bytes = (bitCount + 7) / 8;
    fBytes = new (std::nothrow) uint8_t[size_t(bytes)];
    if (fBytes == nullptr)
        return;
    std::memset(fBytes, 0, size_t(bytes));
    // Set last, so the count stays 0 beside null bytes when the allocation fails.
    fBits = bitCount;
}

CBitMask::~CBitMask() { delete[] fBytes; }

void CBitMask::Set(int32_t bit)
{
    if (InRange(bit))
        fBytes[bit / 8] |= uint8_t(0x80u >> (bit % 8));
}

void CBitMask::SetRange(int32_t first, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        Set(first + i);
}

bool CBitMask::Test(int32_t bit) const
{
    return InRange(bit) && (fBytes[bit / 8] & (0x80u >> (bit % 8))) != 0;
}

int32_t MenuChoiceOfEvent(const TbEventRecord& event)
{
    if (event.message == kToolBarEventMessage)
        return int32_t(event.when);
    // The window-list menu shows the windows open now, whichever loop took the press.
    if (TheMenuBarServices().rebuildWindowsMenu)
        TheMenuBarServices().rebuildWindowsMenu();
    // The one tracker of the bar the frame window shows.
    return TrackMainMenuBar(event.where.h, event.where.v);
}

void InstallMenuChoice() { TheMenuBarServices().menuChoiceOfEvent = MenuChoiceOfEvent; }

void ReleaseMenuChoice()
{
    // Cleared only while it still holds this function, so a different one installed since stays in
    // place.
    if (TheMenuBarServices().menuChoiceOfEvent == MenuChoiceOfEvent)
        TheMenuBarServices().menuChoiceOfEvent = nullptr;
}
