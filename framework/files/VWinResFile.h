// VWinResFile, the read-only view of the resources that come with a module (the
// program or a plug-in). A module here carries no resources of its own: they are
// kept beside it in its companion resource file ("plugin.so" has "plugin.RSR"), which
// is opened read-only through the toolbox layer. Nothing can be added, removed,
// renamed or saved, and the texts of such a file are taken as ANSI.
#pragma once

#include "framework/files/VMacResFile.h"

class VPath;

class VWinResFile : public VMacResFile {
public:
    // Over a resource file that is already open; it is not closed at the end.
    explicit VWinResFile(int16_t refNum) : VMacResFile(refNum) { }
    // The resources of the module at that path; owned.
    explicit VWinResFile(const VString& modulePath);
    explicit VWinResFile(VPath& modulePath);

    int16_t AddResource(ResType, int16_t, const VString*, const void*, int32_t) override { return -1; }
    int16_t AddResourceHandle(Handle* handle, ResType type, int16_t id, const VString* name) override;
    bool RemoveResourceHandle(Handle) override { return false; }
    bool RemoveResource(ResType, int16_t) override { return false; }
    bool RemoveNamedResource(ResType, const VString&) override { return false; }
    int16_t GetUniqueID(ResType) override { return -1; }
    // Nothing to write: -2.
    int32_t Save() override { return -2; }
    bool SetHandleSize(Handle, int32_t) override { return false; }
    void WriteResource(Handle) override { }
    bool RemoveAllOfType(ResType) override { return false; }
    void SetResourceName(ResType, int16_t, const VString&) override { }
    // ANSI.
    int32_t GetCharSet() override;
};
