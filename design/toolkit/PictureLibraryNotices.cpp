#include "design/toolkit/PictureLibraryNotices.h"

#include "design/toolkit/PictureLibrary.h"
#include "design/toolkit/ToolKitPictLib.h"

void NotifyPictureLibChanged(int16_t id)
{
    if (ToolKitPictLibWindow* page = CurrentPictureLibWindow())
        page->PictureLibraryChanged(id < 0 ? kPictureDirectoryType : kPictureType, id, 1);
}

void NotifyPictureLibDeleted(int16_t id)
{
    if (id < 0)
        return;
    if (ToolKitPictLibWindow* page = CurrentPictureLibWindow()) {
        page->PictureLibraryChanged(kPictureType, id, 3);
        page->PictureLibraryChanged(kPictureDirectoryType, id, 1);
    }
}
