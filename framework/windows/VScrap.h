// Scraps: containers of data by kind (an OSType). VClipScrap is the clipboard, over
// the layer's scrap (toolbox/Scrap.h), which the program's clipboard bridge keeps in
// step with the host clipboard for 'TEXT' and 'utxt'; pictures ('PICT') and private
// kinds stay in this process. Framework code copies and pastes through a scrap and
// never through the host clipboard itself.
//
// Kinds: 'TEXT' text in Mac Roman, 'utxt' text in UTF-16 (host order), 'PICT' a
// picture. Copy: Clear, then put each kind offered (text as both 'utxt' and 'TEXT').
// Paste: 'utxt' before 'TEXT'.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

class VString;
class VImageData;
class VPictData;

class VScrap : public VObject {
public:
    ~VScrap() override = default;
    // How many registered kinds are there now.
    virtual int32_t Refresh() = 0;
    virtual bool HasKind(OSType kind) = 0;
    // A new handle of the framework's memory manager, the caller's; null when absent.
    virtual Handle GetData(OSType kind) = 0;
    // 0 or less when absent.
    virtual int32_t GetSize(OSType kind) = 0;
    virtual bool PutData(OSType kind, const void* bytes, int32_t size) = 0;
};

class VClipScrap : public VScrap {
public:
    // Registers 'TEXT' and 'PICT'.
    VClipScrap();
    ~VClipScrap() override = default;

    int32_t Refresh() override;
    bool HasKind(OSType kind) override;
    Handle GetData(OSType kind) override;
    int32_t GetSize(OSType kind) override;
    bool PutData(OSType kind, const void* bytes, int32_t size) override;

    void RegisterKind(OSType kind);
    void UnregisterKind(OSType kind);
    bool IsRegistered(OSType kind) const;
    // The n-th available kind (from 1) in registration order after Refresh; 0 past them.
    OSType GetAvailableKind(int32_t n) const;
    // Empties the clipboard before new data is put.
    void Clear();

    // Puts the text as 'utxt' and again in Mac Roman as 'TEXT'; false when it could not.
    bool PutText(const VString& text);
    // A new text from 'utxt', else from 'TEXT' (a Mac Roman text), else null; the caller's.
    VString* GetText();
    // The same into a given text; false when neither kind is there.
    bool GetTextInto(VString& text);
    // A PICT picture directly; any other kind converted to PICT first.
    bool PutPicture(const VImageData& picture);
    // A new PICT picture of the clipboard's 'PICT', or null; the caller's.
    VPictData* GetPicture();

private:
    struct Entry {
        OSType kind;
        int16_t count;
        bool available;
    };
    std::vector<Entry> fKinds;
};

// The framework start's step and its end: gClipScrap (framework/core/VFramework.h).
void CreateClipScrap();
void DeleteClipScrap();
