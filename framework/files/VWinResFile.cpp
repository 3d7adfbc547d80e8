// The resources of a module, from its companion resource file.
#include "framework/files/VWinResFile.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/files/VPath.h"

VWinResFile::VWinResFile(const VString& modulePath)
    : VMacResFile(VPath::Utf8Of(modulePath), false, kTbResPermRead)
{
}

VWinResFile::VWinResFile(VPath& modulePath) : VMacResFile(modulePath.GetNativePath(), false, kTbResPermRead) { }

int16_t VWinResFile::AddResourceHandle(Handle* handle, ResType, int16_t, const VString*)
{
    // The handle is consumed as the interface promises, though nothing is added.
    if (handle != nullptr && *handle != nullptr && gMemoryMgr != nullptr)
        gMemoryMgr->DisposeHandle(*handle);
    if (handle != nullptr)
        *handle = nullptr;
    return -1;
}

int32_t VWinResFile::GetCharSet()
{
    return kCharSetAnsi;
}
