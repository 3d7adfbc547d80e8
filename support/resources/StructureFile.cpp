// The structure's print settings, and calls with its resource file current.
#include "support/resources/StructureFile.h"

#include "framework/memory/HandleWrappers.h"
#include "framework/services/StorageServices.h"
#include "toolbox/Resources.h"

// Keeps a print settings resource present in the structure and runs callbacks with the structure's
// file current. The first goes through the design storage, the second switches the toolbox's
// current file around the callback.
OSErr EnsurePrintSettings()
{
    constexpr ResType kPrintSettings = "PR7Q"_os;
    Handle h = gStorageServices.PseudoGetResource(kPrintSettings, 1);
    if (!h) {
        h = NewHandleSilent(1);
        if (!h)
            return memFullErr;
        **h = 0;
        gStorageServices.PseudoAddResource(h, kPrintSettings, 1);
        if (OSErr err = gStorageServices.PseudoResError(); err != noErr)
            return err;
    }
    gStorageServices.PseudoChangedResource(h);
    gStorageServices.PseudoUpdateResFile(gStorageServices.StructureResFile());
    return gStorageServices.PseudoResError();
}

void CallWithStructureResFile(const std::function<void()>& call)
{
    int16_t previous = TbResFileGetCurrent();
    int16_t structure = gStorageServices.StructureResFile();
    // Without a structure file (a reference number not above 0) the callback still runs, against
    // whichever file was current.
    if (structure > 0)
        TbResFileSetCurrent(structure);
    call();
    TbResFileSetCurrent(previous);
}
