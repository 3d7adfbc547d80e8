// File dialog filters and runners over the dialog provider.
#include "framework/files/VFileDialogs.h"

#include "framework/core/VSystem.h"
#include "framework/files/FileTypeTable.h"
#include "framework/files/VFile.h"
#include "framework/files/VFolder.h"
#include "framework/files/VResourceFile.h"
#include "host/DialogProvider.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

// Turns lists of named file types into file-dialog requests and turns the dialogs' answers into
// new file or folder objects. A filter is filled from resource bytes or from parallel arrays;
// codes missing from the file-type table may be registered for the filter's life and are removed
// by the open and save filters' destructors. A runner copies title, pattern text, default entry
// and start folder into a request, calls the host and writes the pressed button back into the
// filter. The save and open runners also store the selected entry there once a choice is
// confirmed, so the filter must outlive the call and can be asked afterwards which entry was used.
constexpr int32_t kHeaderSize = 42;
// The 32 bytes include the length byte, which leaves room for 31 characters.
constexpr int32_t kNameFieldSize = 32;
// The type codes follow this fixed part, 4 bytes each: an entry with two types takes 38 + 4 * 2 =
// 46 bytes.
constexpr int32_t kGetEntryFixedSize = 38; // name, main type, type count
constexpr int32_t kPutEntrySize = 44;

// Built byte by byte, so the data needs no alignment and the host's byte order does not matter.
// Each byte is widened to 32 bits unsigned before its shift, because shifting a plain int by 24
// could run into the sign bit.
uint32_t ReadBE32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
// The result is signed: bytes FF FF give -1. The readers below rely on this to refuse negative
// counts.
int16_t ReadBE16(const uint8_t* p) { return int16_t(uint16_t((p[0] << 8) | p[1])); }

// A Pascal string in a field of `field` bytes: a length byte above the field's room
// is cut to it, so that nothing past the field is read.
void ReadPascalField(const uint8_t* p, int32_t field, VString& out)
{
    uint8_t text[256];
    // With a field of 32, a length byte of 200 is cut to 31. The local buffer holds a length byte
    // and 255 characters, so the field may be at most 256 bytes.
    const uint8_t length = uint8_t(std::min<int32_t>(p[0], field - 1));
    text[0] = length;
    std::memcpy(text + 1, p + 1, length);
    out.FromPString(text, kCharSetMac);
}

std::string Utf8Of(const VString& s) { return VPath::Utf8Of(s); }

void SetUtf8(VString& target, const std::string& utf8) { VPath::SetUtf8(target, utf8); }

// Changes the letters A to Z alone; the bytes of longer UTF-8 sequences lie outside that range and
// pass through unchanged.
std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// The bytes of a resource, copied out: by id, or by name when `name` is given.
bool ReadResource(VResourceFile* file, ResType type, int16_t id, const VString* name, std::vector<uint8_t>& bytes)
{
    if (file == nullptr)
        return false;
    // A given name wins, and the id is then ignored; the constructors that look up by name pass 0
    // for it.
    Handle h = name != nullptr ? file->GetNamedResource(type, *name, nullptr) : file->GetResource(type, id, nullptr);
    if (h == nullptr)
        return false;
    const auto* data = reinterpret_cast<const uint8_t*>(file->LockResource(h));
    const int32_t size = file->GetHandleSize(h);
    // The copy is made while the handle is locked, since the pointer is not to be used after the
    // unlock and release below. An empty resource leaves the vector empty, and the size test of
    // ReadResourceData then refuses it.
    if (data != nullptr && size > 0)
        bytes.assign(data, data + size);
    file->UnlockResource(h);
    file->ReleaseHandle(h);
    return data != nullptr;
}

// Converts the UTF-8 path and leaves the creator 0. The new file belongs to the caller.
VFile* NewFileOfPath(const std::string& path, OSType type, int32_t kindFlag)
{
    VText text;
    SetUtf8(text, path);
    return new VFile(text, type, 0, kindFlag);
}

// The file a shortcut (a symbolic link) leads to, or the path itself.
std::string ResolvedPath(const std::string& path)
{
    std::error_code error;
    // Tests the last part of the path alone: an ordinary file below a linked folder keeps its path
    // as chosen. A failed test also answers the path unchanged.
    if (!std::filesystem::is_symlink(path, error))
        return path;
    // Follows the whole chain of links and makes the path absolute. It fails when the target is
    // missing or the links form a loop, and the link's own path is answered then.
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    return error ? path : target.string();
}

// The characters after a file name's first dot, when there are one to four.
bool ChosenExtension(const std::string& path, std::string& extension)
{
    const std::string name = std::filesystem::path(path).filename().string();
    // The search starts at the front, so "a.tar.gz" gives "tar.gz" and ".profile" gives "profile";
    // a name that ends at its first dot gives nothing. RunOpenDialog tests the length itself.
    const size_t dot = name.find('.');
    if (dot == std::string::npos)
        return false;
    extension = name.substr(dot + 1);
    return !extension.empty();
}

} // namespace

// VFileFilter

VFileFilter::VFileFilter(const uint8_t* macName, OSType type, OSType creator)
{
    if (macName != nullptr)
        fName.FromPString(macName, kCharSetMac);
    // Set before AddType, and kept even when AddType refuses the type: an entry can have a main
    // type and yet offer no types.
    fMainType = type;
    AddType(type, creator);
}

VFileFilter::VFileFilter(const VString& name, OSType type, OSType creator)
{
    fName.FromString(name);
    fMainType = type;
    AddType(type, creator);
}

VFileFilter::VFileFilter(const char* ansiName, OSType type, OSType creator)
{
    if (ansiName != nullptr)
        fName.FromAnsiCString(ansiName);
    fMainType = type;
    AddType(type, creator);
}

void VFileFilter::AddType(OSType type, OSType creator)
{
    if (!IsKnownFileType(type))
        return;
    // The two vectors grow together, so the same index in both always belongs to one pair. Code
    // that adds to one must add to the other.
    fTypes.push_back(type);
    fCreators.push_back(creator);
    if (fMainType == 0)
        fMainType = type;
}

OSType VFileFilter::GetCreator(int32_t n) const
{
    return n >= 1 && n <= int32_t(fCreators.size()) ? fCreators[size_t(n - 1)] : 0;
}

// VFileDialogFilter

void VFileDialogFilter::AddFilter(VFileFilter* entry)
{
    // Null is dropped here, so every entry from 1 to GetEntryCount is a real object; the loops
    // below use GetEntry without a null test for that reason.
    if (entry != nullptr)
        fEntries.emplace_back(entry);
}

VFileFilter* VFileDialogFilter::GetEntry(int32_t n) const
{
    // Index 0 answers null, which is how a selected or default index of 0 comes to mean "no
    // entry".
    return n >= 1 && n <= int32_t(fEntries.size()) ? fEntries[size_t(n - 1)].get() : nullptr;
}

VFileFilter* VFileDialogFilter::GetChosenFilter() const
{
    // The result can still be null, when neither index names an entry. The GetChosen methods below
    // answer 0 in that case.
    VFileFilter* selected = GetSelectedFilter();
    return selected != nullptr ? selected : GetDefaultFilter();
}

const std::vector<OSType>* VFileDialogFilter::GetEntryTypes(int32_t n) const
{
    const VFileFilter* e = GetEntry(n);
    // The pointer leads into the entry itself, so it must not be used after the filter is gone.
    return e != nullptr && !e->GetTypes().empty() ? &e->GetTypes() : nullptr;
}

const std::vector<OSType>* VFileDialogFilter::GetEntryCreators(int32_t n) const
{
    const VFileFilter* e = GetEntry(n);
    return e != nullptr && !e->GetCreators().empty() ? &e->GetCreators() : nullptr;
}

OSType VFileDialogFilter::GetChosenMainType() const
{
    const VFileFilter* e = GetChosenFilter();
    return e != nullptr ? e->GetMainType() : 0;
}

OSType VFileDialogFilter::GetChosenType() const
{
    const VFileFilter* e = GetChosenFilter();
    return e != nullptr && !e->GetTypes().empty() ? e->GetTypes().front() : 0;
}

OSType VFileDialogFilter::GetChosenCreator() const
{
    const VFileFilter* e = GetChosenFilter();
    return e != nullptr && !e->GetCreators().empty() ? e->GetCreators().front() : 0;
}

void VFileDialogFilter::SetButtonTexts(const VString* text1, const VString* text2)
{
    // Makes a copy owned by the filter, or null for a missing or empty text, so that GetButtonText
    // can tell an absent text by the null pointer alone.
    auto make = [](const VString* text) {
        std::unique_ptr<VStr<80>> owned;
        if (text != nullptr && text->GetLength() > 0) {
            owned = std::make_unique<VStr<80>>();
            owned->FromString(*text);
        }
        return owned;
    };
    fButtonText1 = make(text1);
    fButtonText2 = make(text2);
}

bool VFileDialogFilter::GetButtonText(int32_t kind, VString& out) const
{
    const VStr<80>* text = kind == 1 ? fButtonText1.get() : kind == 2 ? fButtonText2.get() : nullptr;
    // On false, out is left as it was.
    if (text == nullptr)
        return false;
    out.FromString(*text);
    return true;
}

bool VFileDialogFilter::AcceptsType(OSType type) const
{
    return GetFlag(kFilterFlagEveryType) ||
           std::find(fAcceptedTypes.begin(), fAcceptedTypes.end(), type) != fAcceptedTypes.end();
}

bool VFileDialogFilter::HasTypeRestriction() const { return GetFlag(kFilterFlagEveryType) || !fAcceptedTypes.empty(); }

void VFileDialogFilter::GetValues(int16_t& first, int16_t& second) const
{
    first = fValue1;
    second = fValue2;
}

void VFileDialogFilter::SetValues(int16_t first, int16_t second)
{
    fValue1 = first;
    fValue2 = second;
}

void VFileDialogFilter::SetFlag(int32_t bit, bool on)
{
    // A bit outside 0 to 9 is ignored, and GetFlag answers false for it.
    if (bit >= 0 && bit < kFilterFlagCount)
        fFlags[size_t(bit)] = on ? 1 : 0;
}

// Example with no usable default: entry 1 lists types A and B, entry 2 lists A alone. Asking for A
// selects entry 2, asking for B selects entry 1. With entry 1 as the default, asking for A changes
// nothing, since the chosen entry already lists it.
void VFileDialogFilter::SelectFilterForType(OSType type)
{
    const VFileFilter* chosen = GetChosenFilter();
    auto lists = [type](const VFileFilter* e) {
        return std::find(e->GetTypes().begin(), e->GetTypes().end(), type) != e->GetTypes().end();
    };
    // The chosen entry may be the default one; the selected index then stays 0 and GetChosenFilter
    // keeps falling back to the default.
    if (chosen != nullptr && lists(chosen))
        return;
    const int32_t n = GetEntryCount();
    for (int32_t i = 1; i <= n; ++i) {
        const auto& types = GetEntry(i)->GetTypes();
        if (types.size() == 1 && types.front() == type) {
            fSelectedEntry = int16_t(i);
            return;
        }
    }
    for (int32_t i = 1; i <= n; ++i) {
        const VFileFilter* e = GetEntry(i);
        if (!e->GetCreators().empty() && !e->GetTypes().empty() && e->GetTypes().front() == type) {
            fSelectedEntry = int16_t(i);
            return;
        }
    }
    for (int32_t i = 1; i <= n; ++i) {
        if (lists(GetEntry(i))) {
            fSelectedEntry = int16_t(i);
            return;
        }
    }
    // Clears the selection, so GetChosenFilter answers the default entry again, even though that
    // entry does not list the type.
    fSelectedEntry = 0;
}

std::string VFileDialogFilter::EntryPatterns(int32_t n, bool saving) const
{
    const VFileFilter* e = GetEntry(n);
    if (e == nullptr || e->GetTypes().empty())
        return "*.*";
    const std::vector<OSType>& types = e->GetTypes();
    // A new file gets one type, so a save entry shows the first type's extension and ignores the
    // rest.
    if (saving) {
        const OSType type = types.front();
        const OSType extension = type == kWildcardType ? 0 : GetExtensionForType(type);
        return extension == 0 ? "*.*" : "*." + ExtensionCodeChars(extension);
    }
    if (types.size() == 1 && types.front() == kWildcardType)
        return "*.*";
    std::string patterns;
    for (OSType type : types) {
        // A wildcard among other types adds no pattern: the list is then narrowed to the
        // extensions of the others.
        if (type == kWildcardType)
            continue;
        const OSType extension = GetExtensionForType(type);
        if (extension == 0)
            continue;
        // Tested on the text built so far and not on the loop position, because skipped types must
        // not leave a leading or double separator.
        if (!patterns.empty())
            patterns += ';';
        patterns += "*." + ExtensionCodeChars(extension);
    }
    // Types that have no extension at all still let the user pick a file.
    return patterns.empty() ? "*.*" : patterns;
}

std::string VFileDialogFilter::BuildFilterText(bool saving) const
{
    std::string text;
    for (int32_t n = 1; n <= GetEntryCount(); ++n) {
        const std::string patterns = EntryPatterns(n, saving);
        // An entry named "Text" with the pattern "*.TXT" becomes "Text (*.txt)", zero, "*.TXT",
        // zero.
        text += Utf8Of(GetEntry(n)->GetName());
        text += " (" + LowerAscii(patterns) + ")";
        text += '\0';
        text += patterns;
        text += '\0';
    }
    // The closing zero ends the list; a filter without entries gives this one byte. The text holds
    // zeros inside, so it must be passed on with its length and not as a C string.
    text += '\0';
    return text;
}

int32_t VFileDialogFilter::ReadHeader(const uint8_t* data, int32_t size)
{
    // Tested before anything is stored: data that is too short leaves the flags, values and title
    // as they were.
    if (data == nullptr || size < kHeaderSize)
        return -1;
    const uint16_t flags = uint16_t(ReadBE16(data));
    // The resource sets bits 0 to 7, clearing those that are off; bits 8 and 9 keep their state.
    for (int32_t bit = 0; bit < 8; ++bit)
        SetFlag(bit, (flags & (1u << bit)) != 0);
    fValue1 = ReadBE16(data + 2);
    fValue2 = ReadBE16(data + 4);
    ReadPascalField(data + 6, kNameFieldSize, fTitle);
    const int16_t count = ReadBE16(data + 40);
    const int16_t defaultEntry = ReadBE16(data + 38);
    // 0 is kept and means no default entry. With a count of 3, a stored 3 stays and a stored 4 or
    // -1 becomes 1.
    fDefaultEntry = defaultEntry < 0 || defaultEntry > count ? 1 : defaultEntry;
    return count;
}

OSType VFileDialogFilter::ResolveType(OSType type)
{
    if (IsKnownFileType(type))
        return type;
    // Tried before registering, so a code with a known alternate uses the type that exists. That
    // type is not noted as temporary, because the filter did not register it and must not remove
    // it.
    const OSType alternate = VSystem::GetTypeForAlternate(type, false, nullptr);
    if (alternate != 0)
        return alternate;
    const OSType generated = VSystem::RegisterGeneratedType(type);
    if (generated != 0)
        fTemporaryTypes.push_back(generated);
    // 0 when the registration failed; such a type is not added to an open entry.
    return generated;
}

// VGetFileDialogFilter

VGetFileDialogFilter::VGetFileDialogFilter(VResourceFile* file, int16_t id)
{
    std::vector<uint8_t> bytes;
    if (ReadResource(file, kGetFilterResource, id, nullptr, bytes))
        ReadResourceData(bytes.data(), int32_t(bytes.size()));
}

VGetFileDialogFilter::VGetFileDialogFilter(VResourceFile* file, const VString& name)
{
    std::vector<uint8_t> bytes;
    if (ReadResource(file, kGetFilterResource, 0, &name, bytes))
        ReadResourceData(bytes.data(), int32_t(bytes.size()));
}

// Works in two passes: the first walks the entries to check their bounds, the second builds them.
// A refused resource therefore changes nothing in the filter. Entries are appended, so a second
// call adds to those of the first.
void VGetFileDialogFilter::ReadResourceData(const uint8_t* data, int32_t size)
{
    if (data == nullptr || size < kHeaderSize)
        return;
    // Every entry must lie inside the data before any of it is taken.
    const int16_t count = ReadBE16(data + 40);
    if (count < 0)
        return;
    // Counted in 64 bits. One entry with two types ends at 42 + 38 + 8 = 88, so data of 87 bytes
    // is refused whole.
    int64_t offset = kHeaderSize;
    for (int32_t i = 0; i < count; ++i) {
        // The fixed part must fit before its type count, at offset 36 of the entry, may be read.
        if (offset + kGetEntryFixedSize > size)
            return;
        const int16_t n = ReadBE16(data + offset + 36);
        if (n < 0)
            return;
        offset += kGetEntryFixedSize + 4 * int64_t(n);
        if (offset > size)
            return;
    }
    ReadHeader(data, size);
    offset = kHeaderSize;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = data + offset;
        auto* entry = new VFileFilter();
        VStr<255> name;
        ReadPascalField(e, kNameFieldSize, name);
        entry->SetName(name);
        const OSType mainType = ReadBE32(e + 32);
        const int16_t n = ReadBE16(e + 36);
        // Added ahead of the listed types, so a known main type is the entry's first type, the one
        // GetChosenType answers.
        if (IsKnownFileType(mainType))
            entry->AddType(mainType, 0);
        // Set even when the type is unknown. A stored 0 leaves the place open, and the first
        // listed type that gets added becomes the main type.
        entry->SetMainType(mainType);
        // The filter owns the entry from here on; the local pointer stays good because the vector
        // moves its owning pointers and not the entries.
        AddFilter(entry);
        if (mainType == kPictureFilterType) {
            // The picture types come from the graphics layer's hook, which offers
            // none here; the listed types are not taken.
            entry->Hook();
        } else {
            for (int16_t k = 0; k < n; ++k) {
                const OSType type = ResolveType(ReadBE32(e + kGetEntryFixedSize + 4 * k));
                if (type != 0)
                    entry->AddType(type, 0);
            }
        }
        // Steps over all n stored types, also for a picture entry whose types were not read;
        // otherwise the next entry would be read from the wrong place.
        offset += kGetEntryFixedSize + 4 * int64_t(n);
    }
}

VGetFileDialogFilter::VGetFileDialogFilter(const std::vector<OSType>& types, const std::vector<const VString*>& names,
                                           int32_t mode)
{
    // The names decide the number of entries: a missing type counts as 0, and types beyond the
    // last name are ignored.
    for (size_t i = 0; i < names.size(); ++i) {
        const OSType value = i < types.size() ? types[i] : 0;
        auto* entry = new VFileFilter();
        if (names[i] != nullptr)
            entry->SetName(*names[i]);
        OSType type = value;
        // The wildcard is taken as it is in every mode, so no type is looked up or registered for
        // it.
        if (value == kWildcardType) {
            type = kWildcardType;
        } else if (mode == 0) {
            type = VSystem::GetTypeForAlternate(value, false, nullptr);
            if (type == 0) {
                type = VSystem::RegisterGeneratedType(value);
                // A failed registration puts a 0 here, which the destructor skips.
                fTemporaryTypes.push_back(type);
            }
        } else if (mode == 1) {
            const OSType extension = NormalizeExtension(value);
            type = GetTypeForExtension(extension);
            if (type == 0) {
                type = VSystem::RegisterGeneratedExtension(extension);
                fTemporaryTypes.push_back(type);
            }
        }
        entry->SetMainType(type);
        entry->AddType(type, 0);
        AddFilter(entry);
    }
}

VGetFileDialogFilter::~VGetFileDialogFilter()
{
    // Removes what this filter registered and nothing else. The list is a base class member and
    // still exists while this destructor runs.
    for (OSType type : fTemporaryTypes)
        if (type != 0)
            RemoveFileType(type);
}

// VPutFileDialogFilter

VPutFileDialogFilter::VPutFileDialogFilter() { SetFlag(2, true); }

VPutFileDialogFilter::VPutFileDialogFilter(VResourceFile* file, int16_t id) : VPutFileDialogFilter()
{
    std::vector<uint8_t> bytes;
    if (ReadResource(file, kPutFilterResource, id, nullptr, bytes))
        ReadResourceData(bytes.data(), int32_t(bytes.size()));
}

VPutFileDialogFilter::VPutFileDialogFilter(VResourceFile* file, const VString& name) : VPutFileDialogFilter()
{
    std::vector<uint8_t> bytes;
    if (ReadResource(file, kPutFilterResource, 0, &name, bytes))
        ReadResourceData(bytes.data(), int32_t(bytes.size()));
}

void VPutFileDialogFilter::ReadResourceData(const uint8_t* data, int32_t size)
{
    if (data == nullptr || size < kHeaderSize)
        return;
    const int16_t count = ReadBE16(data + 40);
    // Entries have a fixed size, so one test covers them all: two need 42 + 2 * 44 = 130 bytes.
    // The product is formed in 64 bits.
    if (count < 0 || kHeaderSize + int64_t(count) * kPutEntrySize > size)
        return;
    ReadHeader(data, size);
    // Only bits 0 to 2 mean something in a save filter.
    for (int32_t bit = 3; bit < kFilterFlagCount; ++bit)
        SetFlag(bit, false);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = data + kHeaderSize + i * kPutEntrySize;
        VStr<255> name;
        ReadPascalField(e, kNameFieldSize, name);
        const OSType stored = ReadBE32(e + 32);
        const OSType type = ResolveType(ReadBE32(e + 36));
        const OSType creator = ReadBE32(e + 40);
        auto* entry = new VFileFilter(name, type, creator);
        // The constructor has made the entry's type the main type; a stored main type other than 0
        // replaces it.
        entry->SetMainType(stored != 0 ? stored : type);
        AddFilter(entry);
    }
}

VPutFileDialogFilter::VPutFileDialogFilter(const std::vector<OSType>& types, const std::vector<const VString*>& names,
                                           int32_t mode, OSType creator)
    : VPutFileDialogFilter()
{
    for (size_t i = 0; i < names.size(); ++i) {
        const OSType value = i < types.size() ? types[i] : 0;
        OSType type = value;
        if (mode == 0) {
            type = VSystem::GetTypeForAlternate(value, false, nullptr);
            if (type == 0) {
                type = VSystem::RegisterGeneratedType(value);
                fTemporaryTypes.push_back(type);
            }
        } else if (mode == 1) {
            const OSType extension = NormalizeExtension(value);
            type = GetTypeForExtension(extension);
            if (type == 0) {
                type = VSystem::RegisterGeneratedExtension(extension);
                fTemporaryTypes.push_back(type);
            }
        }
        VStr<255> name;
        if (names[i] != nullptr)
            name.FromString(*names[i]);
        // The constructor adds the type and creator if the table knows the type, so an entry may
        // end up without types. RunSaveDialog answers null when such an entry is selected.
        AddFilter(new VFileFilter(name, type, creator));
    }
}

VPutFileDialogFilter::~VPutFileDialogFilter()
{
    for (OSType type : fTemporaryTypes)
        if (type != 0)
            RemoveFileType(type);
}

// The runners.

namespace {

// Fills the fields the open and save dialogs share; the runner sets the kind and the proposed name
// itself.
void FillCommonRequest(const VFileDialogFilter& filter, FileDialogRequest& request, bool saving)
{
    VStr<255> title;
    filter.GetTitle(title);
    request.title = Utf8Of(title);
    request.filterText = filter.BuildFilterText(saving);
    request.defaultEntry = filter.GetDefaultIndex();
    if (VFolder* start = filter.GetStartFolder())
        request.initialFolder = start->GetNativePath();
    VStr<80> button;
    if (filter.GetButtonText(1, button))
        request.buttonText = Utf8Of(button);
    // The open dialog belongs to the filter's window when it names one.
    request.ownerWindow = !saving && filter.GetOwnerWindow() != 0 ? filter.GetOwnerWindow() : VSystem::GetMainWindow();
}

} // namespace

// Proposes a name with the default entry's extension, runs the dialog, then gives the file the
// first type of the selected entry. Null can also follow a confirmed dialog, when that entry is
// missing or has no types.
VFile* RunSaveDialog(const VString& proposedName, VFileDialogFilter& filter)
{
    std::string name = Utf8Of(proposedName);
    if (name.empty())
        name.assign(1, '*');
    const VFileFilter* defaultEntry = filter.GetDefaultFilter();
    const OSType defaultType =
        defaultEntry != nullptr && !defaultEntry->GetTypes().empty() ? defaultEntry->GetTypes().front() : 0;
    const OSType extension = defaultType == 0 || defaultType == kWildcardType ? 0 : GetExtensionForType(defaultType);
    std::string suffix(1, '.');
    suffix += extension != 0 ? ExtensionCodeChars(extension) : "*";
    // The length is compared first so that the subtraction cannot wrap below zero. With the suffix
    // ".TXT", "report" becomes "report.TXT" and "report.TXT" stays; the comparison tells case
    // apart.
    if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        name += suffix;

    FileDialogRequest request;
    request.kind = DialogKind::SaveFile;
    FillCommonRequest(filter, request, true);
    request.proposedName = name;
    const FileDialogAnswer answer = HostRunFileDialog(request);
    // Stored before the test for cancelling, so the caller can read it even when no file is
    // answered.
    filter.SetButtonPressed(answer.buttonPressed);
    if (!answer.confirmed || answer.paths.empty())
        return nullptr;
    // A dialog that reports no entry counts as having used the default one.
    filter.SetSelectedIndex(int16_t(answer.selectedEntry != 0 ? answer.selectedEntry : filter.GetDefaultIndex()));
    const VFileFilter* chosen = filter.GetSelectedFilter();
    // No entry, no type for the new file.
    if (chosen == nullptr || chosen->GetTypes().empty())
        return nullptr;
    const OSType type = chosen->GetTypes().front();
    std::string path = answer.paths.front();
    // Any name is allowed here, so the path stays as typed; the kind flag 1 keeps the file from
    // changing its extension.
    if (type == kWildcardType)
        return NewFileOfPath(path, type, 1);
    // The name loses another extension typed with it: the type gives the file its own.
    // The type's own, typed in any case, stays as the user wrote it (the file system
    // tells case apart: "names.txt" must not be written as "names.TXT").
    const uint32_t own = GetExtensionForType(type);
    if (own == 0 || GetExtensionOfName(path) != own) {
        const size_t slash = path.rfind('/');
        const size_t dot = path.rfind('.');
        // Cuts at a dot inside the file name alone. "/docs/names.doc" becomes "/docs/names";
        // "/docs/a.b/names" keeps its folder's dot, and "/docs/.names" keeps its leading dot,
        // which would otherwise leave an empty name.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
            path.erase(dot);
    }
    return NewFileOfPath(path, type, 0);
}

// Answers a file for the first chosen path. A given list gets objects of its own for all paths,
// the first included, so the caller owns and must delete both the answer and the list's files.
VFile* RunOpenDialog(VFileDialogFilter& filter, std::vector<VFile*>* list)
{
    FileDialogRequest request;
    request.kind = DialogKind::OpenFile;
    FillCommonRequest(filter, request, false);
    request.proposedName = Utf8Of(filter.GetDefaultName());
    request.multipleSelection = filter.GetMultipleSelection();
    request.resolveShortcuts = !filter.GetNoShortcutResolution();
    const FileDialogAnswer answer = HostRunFileDialog(request);
    filter.SetButtonPressed(answer.buttonPressed);
    if (!answer.confirmed || answer.paths.empty())
        return nullptr;
    // Stored without a fallback, unlike in the save dialog: after a 0, GetChosenFilter answers the
    // default entry.
    filter.SetSelectedIndex(int16_t(answer.selectedEntry));

    auto pathOf = [&](const std::string& chosen) {
        return request.resolveShortcuts ? ResolvedPath(chosen) : chosen;
    };
    if (list != nullptr)
        for (const std::string& chosen : answer.paths)
            list->push_back(NewFileOfPath(pathOf(chosen), 0, 1));

    // Links are followed before the extension is taken, so the type comes from the target's name
    // and not from the link's.
    const std::string path = pathOf(answer.paths.front());
    OSType type = 0;
    std::string extension;
    if (ChosenExtension(path, extension)) {
        // A type code has room for four characters. For "a.tar.gz" the extension is "tar.gz", six
        // characters, and the type stays 0.
        if (extension.size() <= 4) {
            const uint32_t code = ExtensionCodeOfText(extension);
            type = GetTypeForExtension(code);
            // Not noted in the filter's temporary types, so the type stays registered when the
            // filter is destroyed and the answered file can go on using it.
            if (type == 0)
                type = VSystem::RegisterGeneratedExtension(code);
        }
    }
    return NewFileOfPath(path, type, 1);
}

VFolder* RunFolderDialog(VFileDialogFilter* filter)
{
    // Without a filter no dialog is shown, and the caller gets the same null as after a cancelled
    // one.
    if (filter == nullptr)
        return nullptr;
    FolderDialogRequest request;
    VStr<255> title;
    filter->GetTitle(title);
    request.title = Utf8Of(title);
    if (VFolder* start = filter->GetStartFolder())
        request.initialFolder = start->GetNativePath();
    request.ownerWindow = VSystem::GetMainWindow();
    const FolderDialogAnswer answer = HostRunFolderDialog(request);
    if (!answer.confirmed || answer.path.empty())
        return nullptr;
    // Remembered after a confirmed choice alone, so cancelling keeps the earlier folder. The
    // system object may not exist, and the folder is answered all the same.
    if (gSystem != nullptr)
        gSystem->SetLastChosenFolder(answer.path);
    VText text;
    SetUtf8(text, answer.path);
    return new VFolder(text);
}
