/*
 * Passes a picture library change on to the toolbox page and the library dialog. The two null
 * tests are independent, so when both editors are open both are told, and with neither open
 * nothing happens.
 */
#include "design/toolkit/PictureLibraryNotices.h"

#include "design/toolkit/PictureLibrary.h"
#include "design/toolkit/PictureLibraryDialog.h"
#include "design/toolkit/ToolKitPictLib.h"

void NotifyPictureLibChanged(int16_t id)
{
    const OSType type = id < 0 ? kPictureDirectoryType : kPictureType;
    if (ToolKitPictLibWindow* page = CurrentPictureLibWindow())
        page->PictureLibraryChanged(type, id, 1);
    if (VPictureLibDial* dial = CurrentPictureLibDial())
        dial->PictureLibraryChanged(type, id, 1);
}

void NotifyPictureLibDeleted(int16_t id)
{
    if (id < 0)
        return;
    if (ToolKitPictLibWindow* page = CurrentPictureLibWindow()) {
        page->PictureLibraryChanged(kPictureType, id, 3);
        page->PictureLibraryChanged(kPictureDirectoryType, id, 1);
    }
    if (VPictureLibDial* dial = CurrentPictureLibDial()) {
        // The dialog drops the entry by number itself, where the page gets event 3.
        dial->RemoveEntryByNumber(id);
        dial->PictureLibraryChanged(kPictureDirectoryType, id, 1);
    }
}
