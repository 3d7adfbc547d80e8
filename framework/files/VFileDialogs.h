// The filters of the file dialogs and their runners. A filter is one list of entries,
// each a line of the dialog's file-type list: a name and the Mac file types it offers,
// whose extensions come from the file-type table. The runners hand the list to the
// dialog provider (host/DialogProvider.h) and make the files and folders chosen.
//
// 'FGET' resource (open dialog), big-endian:
//   0   2   flags: bit 1 every type accepted, bit 4 shortcuts not resolved, bit 7
//           several files may be chosen; bits 0, 2, 3, 5, 6 are kept
//   2   2   first value           4   2   second value
//   6   32  title, Pascal string (at most 31 characters)
//   38  2   default entry (outside 0..count it becomes 1)
//   40  2   entry count
//   42  ... entries: name (32, Pascal string), main type (4), type count n (2),
//           n types (4 each)
// 'FPUT' resource (save dialog): the same header (flags bit 0 kept, bit 1 every type
// accepted, bit 2 kept); entries of 44 bytes: name (32), main type (4; 0 = the
// entry's type), type (4), creator (4).
// A resource whose counts run past its end is refused whole: the filter stays empty.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VString.h"
#include "toolbox/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VFile;
class VFolder;
class VResourceFile;

constexpr ResType kGetFilterResource = "FGET"_os;
constexpr ResType kPutFilterResource = "FPUT"_os;
constexpr OSType kPictureFilterType = "grip"_os;

// One entry of a filter.
class VFileFilter : public VObject {
public:
    VFileFilter() = default;
    // The type becomes the main type; the pair is added as by AddType.
    VFileFilter(const uint8_t* macName, OSType type, OSType creator);
    VFileFilter(const VString& name, OSType type, OSType creator);
    VFileFilter(const char* ansiName, OSType type, OSType creator);
    VFileFilter(const VFileFilter&) = delete;
    VFileFilter& operator=(const VFileFilter&) = delete;

    // Appends the pair only when the type is in the file-type table; the first type
    // offered becomes the main type when none is set.
    void AddType(OSType type, OSType creator);
    void SetMainType(OSType type) { fMainType = type; }
    OSType GetMainType() const { return fMainType; }
    const std::vector<OSType>& GetTypes() const { return fTypes; }
    const std::vector<OSType>& GetCreators() const { return fCreators; }
    // Creator n (from 1); 0 outside.
    OSType GetCreator(int32_t n) const;
    const VStr<255>& GetName() const { return fName; }
    void SetName(const VString& name) { fName.FromString(name); }

    virtual void Hook() { }

private:
    VStr<255> fName;
    OSType fMainType = 0;
    std::vector<OSType> fTypes;
    std::vector<OSType> fCreators;
};

// The flags of a filter, by their bit in the resources.
enum : int32_t {
    kFilterFlagEveryType = 1,
    kFilterFlagNoShortcuts = 4,
    kFilterFlagMultiple = 7,
    kFilterFlagCount = 10,
};

class VFileDialogFilter : public VObject {
public:
    VFileDialogFilter() = default;
    ~VFileDialogFilter() override = default;
    VFileDialogFilter(const VFileDialogFilter&) = delete;
    VFileDialogFilter& operator=(const VFileDialogFilter&) = delete;

    // Takes the entry over.
    void AddFilter(VFileFilter* entry);
    int32_t GetEntryCount() const { return int32_t(fEntries.size()); }
    // Entry n (from 1); null outside.
    VFileFilter* GetEntry(int32_t n) const;
    VFileFilter* GetDefaultFilter() const { return GetEntry(fDefaultEntry); }
    VFileFilter* GetSelectedFilter() const { return GetEntry(fSelectedEntry); }
    // The selected entry, or the default one when none is selected.
    VFileFilter* GetChosenFilter() const;
    // The arrays of entry n; null when it has no types.
    const std::vector<OSType>* GetEntryTypes(int32_t n) const;
    const std::vector<OSType>* GetEntryCreators(int32_t n) const;
    OSType GetChosenMainType() const;
    OSType GetChosenType() const;
    OSType GetChosenCreator() const;

    void SetTitle(const VString& title) { fTitle.FromString(title); }
    void GetTitle(VString& out) const { out.FromString(fTitle); }
    void SetSecondText(const VString& text) { fSecondText.FromString(text); }
    void SetDefaultName(const VString& name) { fDefaultName.FromString(name); }
    const VStr<255>& GetDefaultName() const { return fDefaultName; }

    // Replaces both; an empty text leaves none.
    void SetButtonTexts(const VString* text1, const VString* text2);
    // Kind 1 or 2; false when absent.
    bool GetButtonText(int32_t kind, VString& out) const;
    bool WasButtonPressed() const { return fButtonPressed; }
    void SetButtonPressed(bool pressed) { fButtonPressed = pressed; }

    void AddAcceptedType(OSType type) { fAcceptedTypes.push_back(type); }
    bool AcceptsType(OSType type) const;
    bool HasTypeRestriction() const;

    void GetValues(int16_t& first, int16_t& second) const;
    void SetValues(int16_t first, int16_t second);
    int16_t GetDefaultIndex() const { return fDefaultEntry; }
    void SetDefaultIndex(int16_t index) { fDefaultEntry = index; }
    int16_t GetSelectedIndex() const { return fSelectedEntry; }
    void SetSelectedIndex(int16_t index) { fSelectedEntry = index; }
    intptr_t GetOwnerWindow() const { return fOwnerWindow; }
    void SetOwnerWindow(intptr_t window) { fOwnerWindow = window; }
    VFolder* GetStartFolder() const { return fStartFolder; }
    // Not owned: it must outlive the dialog.
    void SetStartFolder(VFolder* folder) { fStartFolder = folder; }
    bool GetFlag(int32_t bit) const { return bit >= 0 && bit < kFilterFlagCount && fFlags[size_t(bit)] != 0; }
    void SetFlag(int32_t bit, bool on);
    bool GetMultipleSelection() const { return GetFlag(kFilterFlagMultiple); }
    bool GetNoShortcutResolution() const { return GetFlag(kFilterFlagNoShortcuts); }

    // Keeps the chosen entry when it lists the type; otherwise selects the first entry
    // whose only type it is, else the first with creators whose first type it is,
    // else the first that lists it, else none.
    void SelectFilterForType(OSType type);

    // The file-type list as the dialog takes it: per entry the name, " (", the
    // patterns in lower case, ")", a zero byte, the patterns, a zero byte; a final
    // zero byte. UTF-8.
    std::string BuildFilterText(bool saving) const;
    // The patterns of entry n: opening, "*." and the extension of each of its types
    // joined by ";" ("*.*" for an entry without types or whose only type is '????');
    // saving, the first type's only ("*.*" without an extension).
    std::string EntryPatterns(int32_t n, bool saving) const;

protected:
    // Reads the common header of 'FGET' and 'FPUT'; answers the entry count, or -1
    // when the data is too short.
    int32_t ReadHeader(const uint8_t* data, int32_t size);
    // An entry type that is not in the table: its alternate's type, or a generated
    // type registered for the filter's life.
    OSType ResolveType(OSType type);

    int16_t fValue1 = -1;
    int16_t fValue2 = -1;
    VStr<255> fTitle;
    VStr<255> fSecondText;
    VStr<255> fDefaultName;
    std::vector<std::unique_ptr<VFileFilter>> fEntries;
    int16_t fDefaultEntry = 1;
    int16_t fSelectedEntry = 0;
    bool fButtonPressed = false;
    std::unique_ptr<VStr<80>> fButtonText1;
    std::unique_ptr<VStr<80>> fButtonText2;
    std::vector<OSType> fAcceptedTypes;
    intptr_t fOwnerWindow = 0;
    std::array<uint8_t, kFilterFlagCount> fFlags { };
    VFolder* fStartFolder = nullptr;
    std::vector<OSType> fTemporaryTypes;
};

// The filter of the open dialog.
class VGetFileDialogFilter : public VFileDialogFilter {
public:
    VGetFileDialogFilter() = default;
    // From the 'FGET' resource `id`, or the one named `name`, of a resource file;
    // empty when it is missing (or the file is null).
    VGetFileDialogFilter(VResourceFile* file, int16_t id);
    VGetFileDialogFilter(VResourceFile* file, const VString& name);
    // One entry per name. Mode 0: each value is an alternate code; 1: an extension
    // code; 2: the type itself. '????' gives an entry of main type '????'.
    VGetFileDialogFilter(const std::vector<OSType>& types, const std::vector<const VString*>& names, int32_t mode);
    // Removes the types registered for the filter.
    ~VGetFileDialogFilter() override;

    // From resource data (tests and callers that hold the bytes).
    void ReadResourceData(const uint8_t* data, int32_t size);
};

// The filter of a folder choice: it keeps the prompt the folder dialog shows.
class VGetFolderDialogFilter : public VFileDialogFilter {
public:
    explicit VGetFolderDialogFilter(const VString& prompt) { SetTitle(prompt); }
    void GetPrompt(VString& out) const { GetTitle(out); }
};

// The filter of the save dialog.
class VPutFileDialogFilter : public VFileDialogFilter {
public:
    VPutFileDialogFilter();
    VPutFileDialogFilter(VResourceFile* file, int16_t id);
    VPutFileDialogFilter(VResourceFile* file, const VString& name);
    // As the open form; every entry gets `creator`.
    VPutFileDialogFilter(const std::vector<OSType>& types, const std::vector<const VString*>& names, int32_t mode,
                         OSType creator);
    ~VPutFileDialogFilter() override;

    void ReadResourceData(const uint8_t* data, int32_t size);
};

// The runners. Each answers a new object (the caller's) or null when the dialog was
// cancelled or failed.
VFile* RunSaveDialog(const VString& proposedName, VFileDialogFilter& filter);
// With several files chosen and a list given, the list receives one file for each
// (the caller owns them); with one file chosen and a list, that file.
VFile* RunOpenDialog(VFileDialogFilter& filter, std::vector<VFile*>* list);
VFolder* RunFolderDialog(VFileDialogFilter* filter);
