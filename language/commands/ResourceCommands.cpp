/*
 * Carries out the language commands 290 and 496 to 517, which open and close resource files, list,
 * read, write and delete resources, and play a named sound. The commands share one list of the
 * resource files the language has opened: opening appends to it, and later commands use it to
 * choose their file. A body that works on resources builds a CommandResFile, which makes the
 * chosen file current until the body ends, and reaches the resource through it. New contents go
 * through WriteResource, while name and attribute changes go through WriteResourceChange. Bodies
 * that report success clear OK first and set it only at the end, so an early return leaves it
 * false. InstallResourceCommands connects the bodies to their numbers, and CloseLanguageResFiles
 * empties the list.
 */
#include "language/commands/ResourceCommands.h"

#include "language/commands/CommandArguments.h"
#include "language/commands/FileCommands.h"
#include "language/commands/SystemServices.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/VariableRefs.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VPicture.h"
#include "storage/ResourceByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int16_t kErrPictureMemory = 111;
constexpr int16_t kErrResourceWrite = 112;
constexpr int16_t kErrResourceMemory = 113;
constexpr int16_t kErrDeleteResource = 44;
constexpr int16_t kErrOpenResourceFile = 75;
constexpr int16_t kErrCreateResourceFile = 76;
constexpr int32_t kPictureTrailer = 6;
// Also keeps the item count within the two bytes that head a 'STR#' resource: 32000 is 0x7D00.
constexpr int32_t kStringListLimit = 32000;
constexpr ResType kText = 0x54455854;       // 'TEXT'
constexpr ResType kString = 0x53545220;     // 'STR '
constexpr ResType kStringList = 0x53545223; // 'STR#'
constexpr ResType kPicture = 0x50494354;    // 'PICT'
constexpr ResType kColorIcon = "cicn"_os;

// One file opened by command 496 or 497. With keepOpen set, dropping the entry only updates the
// file instead of closing it.
struct LanguageResFile {
    int16_t ref;
    bool keepOpen;
};

// The shared list, in the order of opening. The last entry is the file a command works on when its
// parameters name none. It is built on first use, so no start-up order matters.
std::vector<LanguageResFile>& Files()
{
    static std::vector<LanguageResFile> files;
    return files;
}

// Tells whether the language itself opened the file. A number from a parameter must pass this
// before it is made current, so a method cannot select a file it did not open.
bool InList(int16_t ref)
{
    return std::any_of(Files().begin(), Files().end(), [&](const LanguageResFile& f) { return f.ref == ref; });
}

// 0 and 2 are the system's; every other file the language opened it may close (a file
// the system keeps open was opened once more by the language and stays open).
bool IsClosableResFile(int16_t ref) { return ref != 0 && ref != 2; }

// Makes current the file the command works on and puts the current one back when the
// command ends, whatever way it ends.
class CommandResFile {
public:
    // Parameter numbers start at 1, so a fileParam of 0 says that the command has no file
    // parameter and takes the file opened last.
    CommandResFile(CommandCall& call, int16_t fileParam) : fSaved(TbResFileGetCurrent())
    {
        int32_t ref = 0;
        // A given number counts only if it is in the list, and lookups are then limited to that
        // file. With 5 and 7 open in that order, passing 5 works on 5 alone; passing 9, or
        // nothing, makes 7 current and lets lookups go on along the chain. No error is raised for
        // an unknown number.
        if (fileParam > 0 && call.count >= fileParam && GetOptionalLongParam(call, fileParam, &ref) &&
            InList(int16_t(ref))) {
            TbResFileSetCurrent(int16_t(ref));
            fOnlyThisFile = true;
        } else if (!Files().empty()) {
            // With no file in the list the current file stays as it was, and the command works
            // from there.
            TbResFileSetCurrent(Files().back().ref);
        }
    }
    ~CommandResFile() { TbResFileSetCurrent(fSaved); }
    // Not copyable, because a second object would put the saved file back a second time, at the
    // wrong moment.
    CommandResFile(const CommandResFile&) = delete;
    CommandResFile& operator=(const CommandResFile&) = delete;

    bool OnlyThisFile() const { return fOnlyThisFile; }
    // Null when the resource is not found. It looks from the current file, so it is meant to be
    // called while this object lives.
    Handle Get(ResType type, int16_t id) const
    {
        return fOnlyThisFile ? TbResourceGetFromCurrentFile(type, id) : TbResourceGet(type, id);
    }

private:
    int16_t fSaved;
    bool fOnlyThisFile = false;
};

// The type parameter: its first four characters; false (nothing to do) when shorter.
bool TypeParam(CommandCall& call, int16_t n, ResType* type)
{
    uint8_t s[256];
    GetStringParam(call, n, s);
    // A short type raises no error: "STR" has three characters and is refused silently, while "STR
    // " with its space passes. Callers tell the two cases apart with CommandErrorPending.
    if (CommandErrorPending() || s[0] < 4)
        return false;
    *type = (ResType(s[1]) << 24) | (ResType(s[2]) << 16) | (ResType(s[3]) << 8) | ResType(s[4]);
    return true;
}

// Resource ids are 16-bit. Larger numbers are held at the nearest end instead of wrapping: 40000
// becomes 32767, where a plain cast would give -25536.
int16_t IdParam(CommandCall& call, int16_t n)
{
    return int16_t(std::clamp(GetLongParam(call, n), -32768, 32767));
}

// Copies the block, so the result stays valid when the handle moves, is purged or is disposed. A
// null or emptied handle gives no bytes, which looks the same as an empty resource; callers that
// must know the difference keep a separate found flag.
std::vector<uint8_t> BytesOf(Handle h)
{
    if (h == nullptr || *h == nullptr)
        return {};
    const int32_t size = TbHandleGetSize(h);
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + size);
}

// Writes the bytes as the resource in the current file: an existing one there gets
// them, else one is added with an empty name; error 112 on any failure.
bool WriteResource(ResType type, int16_t id, const std::vector<uint8_t>& bytes)
{
    // The conversion works in place, so it is done on a copy and the caller's bytes keep this
    // machine's order.
    std::vector<uint8_t> stored = bytes;
    if (!stored.empty())
        ConvertResourceToFileOrder(true, type, int32_t(stored.size()), stored.data());
    // Looks in the current file alone. A resource of the same type and id further along the chain
    // is left untouched, and a new one is added here in front of it.
    Handle existing = TbResourceGetFromCurrentFile(type, id);
    if (existing != nullptr) {
        TbHandleSetSize(existing, int32_t(stored.size()));
        // Setting the size returns no result, so the size is read back. Without this check a
        // failed growth would let the copy below run past the block.
        if (TbHandleGetSize(existing) != int32_t(stored.size())) {
            RaiseLanguageError(kErrResourceWrite, TbMemErrorGet() != 0 ? TbMemErrorGet() : int16_t(-108));
            return false;
        }
        if (!stored.empty())
            std::memcpy(*existing, stored.data(), stored.size());
        // The Resource Manager writes only resources marked as changed, so without this the write
        // below would do nothing.
        TbResourceMarkChanged(existing);
    } else {
        Handle h = TbHandleNew(int32_t(stored.size()));
        if (h == nullptr) {
            RaiseLanguageError(kErrResourceWrite, -108);
            return false;
        }
        if (!stored.empty())
            std::memcpy(*h, stored.data(), stored.size());
        const uint8_t noName[1] = { 0 };
        // Once added, the block belongs to the resource file and must not be disposed. Only when
        // adding fails is it still ours to free.
        TbResourceAdd(h, type, id, noName);
        if (TbResErrorGet() != noErr) {
            // The code is kept before the dispose call, so that later toolbox calls cannot replace
            // the error that gets reported.
            const OSErr error = TbResErrorGet();
            TbHandleDispose(h);
            RaiseLanguageError(kErrResourceWrite, error);
            return false;
        }
        existing = h;
    }
    // Both paths meet here: a replaced and an added resource are written to the file at once, so a
    // disk failure is reported by this command and not at closing time.
    TbResourceWrite(existing);
    if (TbResErrorGet() != noErr) {
        RaiseLanguageError(kErrResourceWrite, TbResErrorGet());
        return false;
    }
    return true;
}

// A resource's data in this machine's order.
std::vector<uint8_t> ReadResource(const CommandResFile& file, ResType type, int16_t id, bool* found)
{
    Handle h = file.Get(type, id);
    *found = h != nullptr;
    // BytesOf hands back a copy, so the order conversion changes only that copy and never the
    // loaded resource that others may share.
    std::vector<uint8_t> bytes = BytesOf(h);
    if (!bytes.empty())
        ConvertResourceFromFileOrder(true, type, int32_t(bytes.size()), bytes.data());
    return bytes;
}

// The items of a 'STR#' resource (a big-endian count, then Pascal strings); a list cut
// short gives the items it holds whole.
std::vector<std::string> StringListItems(const std::vector<uint8_t>& data)
{
    std::vector<std::string> items;
    if (data.size() < 2)
        return items;
    const int32_t count = (int32_t(data[0]) << 8) | data[1];
    size_t at = 2;
    for (int32_t i = 0; i < count && at < data.size(); ++i) {
        const size_t n = data[at];
        // Stops before an item that runs past the data. For the bytes 00 02 01 41 03 42 43 the
        // count is 2; the first item is "A", the second claims 3 bytes at offset 5 where only 2
        // remain, so the result is one item.
        if (at + 1 + n > data.size())
            break;
        items.emplace_back(reinterpret_cast<const char*>(data.data()) + at + 1, n);
        at += 1 + n;
    }
    return items;
}

// A 'STR#' (or 'STR ' / 'TEXT') resource's bytes as stored, without byte-order changes:
// their numbers are big-endian bytes read as such.
std::vector<uint8_t> RawResource(const CommandResFile& file, ResType type, int16_t id, bool* found)
{
    Handle h = file.Get(type, id);
    *found = h != nullptr;
    return BytesOf(h);
}

// Returns the text as a Pascal string, whose length byte allows 255 characters; what exceeds that
// is cut off.
void SetPString(CommandCall& call, const std::string& s)
{
    uint8_t p[256];
    p[0] = uint8_t(std::min<size_t>(s.size(), 255));
    std::memcpy(p + 1, s.data(), p[0]);
    SetStringResult(call, p);
}

// --- Files --------------------------------------------------------------------------------

void RaiseFileError(int16_t message, OSErr code, const std::string& path)
{
    uint8_t p[256];
    p[0] = uint8_t(std::min<size_t>(path.size(), 255));
    std::memcpy(p + 1, path.data(), p[0]);
    RaiseErrorWithText(message, code, p);
}

// 496 and 497: the file's reference number; 0 when none was chosen or it failed.
void OpenResourceFileBody(CommandCall& call, bool create)
{
    SetOK(false);
    // Opening or creating a file may change the current resource file. Each exit after the toolbox
    // calls puts this one back, so a newly opened file is used through the list and not by staying
    // current.
    const int16_t saved = TbResFileGetCurrent();
    std::string path;
    // An empty path without an error, like a failed parameter, ends the command with reference 0
    // and OK false.
    if (!PathParam(call, 1, path, create ? kErrCreateResourceFile : kErrOpenResourceFile) || path.empty()) {
        SetLongResult(call, 0);
        return;
    }
    if (create) {
        TbResFileCreateByName(path);
        // Code -48 means that the name is taken. The old file is deleted, its contents with it,
        // and creation is tried once more; the check below then judges the second attempt.
        if (TbResErrorGet() == -48) {
            // There already: made again, empty.
            std::remove(path.c_str());
            TbResFileCreateByName(path);
        }
        if (TbResErrorGet() != noErr) {
            const OSErr error = TbResErrorGet();
            TbResFileSetCurrent(saved);
            RaiseFileError(kErrCreateResourceFile, error, path);
            SetLongResult(call, 0);
            return;
        }
    }
    const int16_t ref = TbResFileOpenByName(path, kTbResPermReadWrite);
    if (ref == kTbResNoFile) {
        const OSErr error = TbResErrorGet();
        TbResFileSetCurrent(saved);
        RaiseFileError(kErrOpenResourceFile, error, path);
        SetLongResult(call, 0);
        return;
    }
    // Opening a file again can give a number that is already listed. The extra open is then
    // undone, so that one entry stands for one open and a single close command is enough.
    if (InList(ref))
        TbResFileClose(ref); // one entry, one open
    else
        Files().push_back({ ref, false });
    TbResFileSetCurrent(saved);
    SetLongResult(call, ref);
    SetOK(true);
}

// 498.
void CloseResourceFileBody(CommandCall& call)
{
    const int16_t ref = int16_t(GetLongParam(call, 1));
    if (CommandErrorPending())
        return;
    auto& files = Files();
    auto it = std::find_if(files.begin(), files.end(), [&](const LanguageResFile& f) { return f.ref == ref; });
    // A number that is not in the list is ignored without an error, so closing twice does no harm.
    if (it == files.end())
        return;
    const int16_t saved = TbResFileGetCurrent();
    // A file that may not be closed is still updated, so that its changes reach the disk before
    // the language forgets it.
    if (IsClosableResFile(ref) && !it->keepOpen)
        TbResFileClose(ref);
    else
        TbResFileUpdate(ref);
    files.erase(it);
    // If the file was itself the current one, it may just have been closed, so it is not made
    // current again.
    if (saved != ref)
        TbResFileSetCurrent(saved);
}

// --- Listing --------------------------------------------------------------------------------

std::string TypeText(ResType type)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(type >> (24 - 8 * i));
    return s;
}

// An array parameter must be a variable: error 30 otherwise.
bool VariableParam(CommandCall& call, int16_t n)
{
    if (call.count >= n && IsVariableOperand(call.Param(n)))
        return true;
    ThrowCommandError(kErrNotAVariable);
    return false;
}

// 499.
void ResourceTypeListBody(CommandCall& call)
{
    if (!VariableParam(call, 1))
        return;
    CommandResFile file(call, 2);
    const int16_t count = file.OnlyThisFile() ? TbResourceCountTypesInCurrentFile() : TbResourceCountTypes();
    // The array is emptied, filled one element at a time and then stored. The append call names
    // neither command nor parameter, so it relies on the resize before it; keep the three steps in
    // this order and do not mix two arrays.
    ResizeTextArrayParam(call, 1, 0);
    for (int16_t i = 1; i <= count; ++i) {
        const ResType type = file.OnlyThisFile() ? TbResourceGetIndexedType(i) : TbResourceGetIndexedTypeInAllFiles(i);
        const std::string t = TypeText(type);
        // A Pascal string of fixed length: the length byte 4, then the four characters, with no
        // terminator.
        uint8_t p[5] = { 4 };
        std::memcpy(p + 1, t.data(), 4);
        AppendTextArrayElement(p);
    }
    StoreArrayParam(call, 1);
}

// A numeric array of the values: a long, integer or real array keeps its kind, any
// other variable becomes a real array.
void StoreNumberArray(const CommandOperand& operand, const std::vector<int32_t>& values)
{
    VariableRef whole = OperandVariable(operand);
    // Index -1 addresses the variable as a whole, so that the array is replaced and not one
    // element of it.
    whole.elementIndex = -1;
    LanguageValueRecord current = MakeUndefined();
    GetVariableRefValue(whole, current);
    uint8_t type = kLvRealArray;
    if (current.type == kLvIntegerArray || current.type == kLvLongArray)
        type = current.type;
    // The old value is fetched only to learn its kind, and is given back before the new one is
    // stored.
    ReleaseFetchedValue(whole, current);
    const int32_t element = ArrayElementSize(type);
    // One element more than there are values, because element 0 exists in each array and stays
    // zero here. Three values in a long array take 4 x 4 = 16 bytes, and the first value lies at
    // offset 4.
    Handle block = TbHandleNewZeroed(int32_t(values.size() + 1) * element);
    if (!block) {
        ThrowCommandError(kErrArrayMemory);
        return;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        uint8_t* at = reinterpret_cast<uint8_t*>(*block) + (i + 1) * size_t(element);
        if (type == kLvIntegerArray) {
            const int16_t v = int16_t(values[i]);
            std::memcpy(at, &v, 2);
        } else if (type == kLvLongArray) {
            std::memcpy(at, &values[i], 4);
        } else {
            const double v = values[i];
            std::memcpy(at, &v, 8);
        }
    }
    LanguageValueRecord value = MakeUndefined();
    value.type = type;
    value.Set<int32_t>(kLvArrayCount, int32_t(values.size()));
    value.SetHandle(kLvDataHandle, block);
    value.Set<int16_t>(kLvArrayCurrent, 0);
    // The block is not disposed here after this: it goes into the variable with the value record.
    SetVariableRefValue(whole, value);
}

// 500: ids and names of every resource of the type, without loading their data.
void ResourceListBody(CommandCall& call)
{
    ResType type = 0;
    const bool typed = TypeParam(call, 1, &type);
    // The type is judged last, so a wrong array parameter raises its error even when the type is
    // too short. A short type alone returns without touching either array.
    if (CommandErrorPending() || !VariableParam(call, 2) || !VariableParam(call, 3) || !typed)
        return;
    CommandResFile file(call, 4);
    const int16_t count = file.OnlyThisFile() ? TbResourceCountInCurrentFile(type) : TbResourceCount(type);
    std::vector<int32_t> numbers;
    ResizeTextArrayParam(call, 3, 0);
    // Loading is switched off for the whole process, not just for this loop. Any exit added before
    // it is switched on again would leave later lookups with empty handles.
    TbResLoadSet(false);
    for (int16_t i = 1; i <= count; ++i) {
        Handle h = file.OnlyThisFile() ? TbResourceGetIndexedFromCurrentFile(type, i) : TbResourceGetIndexed(type, i);
        int16_t id = 0;
        ResType t = 0;
        uint8_t name[256] = {};
        if (h)
            TbResourceGetInfo(h, &id, &t, name);
        // Added even when no handle came back, as id 0 with an empty name, so that both arrays
        // keep the same length and element n of each describes the same resource.
        numbers.push_back(id);
        AppendTextArrayElement(name);
    }
    TbResLoadSet(true);
    // The name array is finished before the id array is touched, because the two are stored by
    // different means and only one text array is being built at a time.
    StoreArrayParam(call, 3);
    StoreNumberArray(call.Param(2), numbers);
}

// 501.
void DeleteResourceBody(CommandCall& call)
{
    SetOK(false);
    ResType type = 0;
    if (!TypeParam(call, 1, &type))
        return;
    const int16_t id = IdParam(call, 2);
    if (CommandErrorPending())
        return;
    CommandResFile file(call, 3);
    Handle h = file.Get(type, id);
    if (h == nullptr)
        return;
    // Asked before the removal, since afterwards the handle belongs to no file. The resource may
    // come from a file further along the chain, and that is the one to update.
    const int16_t home = TbResourceHomeFile(h);
    TbResourceRemove(h);
    if (TbResErrorGet() != noErr) {
        RaiseLanguageError(kErrDeleteResource, TbResErrorGet());
        return;
    }
    // No longer a resource: the handle is ours.
    TbHandleDispose(h);
    TbResFileUpdate(home);
    // A removal that cannot be written to the file leaves OK false, although no language error is
    // raised.
    SetOK(TbResErrorGet() == noErr);
}

// --- Pictures, texts, strings, data ----------------------------------------------------------

// 502: the picture with a trailer of three zero words.
void GetPictureResourceBody(CommandCall& call)
{
    SetOK(false);
    const int16_t id = IdParam(call, 1);
    if (CommandErrorPending())
        return;
    CommandResFile file(call, 3);
    bool found = false;
    std::vector<uint8_t> bytes = RawResource(file, kPicture, id, &found);
    if (!found)
        return;
    // The block is zeroed, so copying the data leaves the trailer as zeros: 100 stored bytes give
    // a picture of 106. SetPictureResourceBody takes the same 6 bytes off again.
    Handle picture = TbHandleNewZeroed(int32_t(bytes.size()) + kPictureTrailer);
    if (picture == nullptr) {
        RaiseLanguageError(kErrPictureMemory, -108);
        return;
    }
    if (!bytes.empty())
        std::memcpy(*picture, bytes.data(), bytes.size());
    SetPictureParamHandle(call, 2, picture);
    SetOK(true);
}

// 517: the 'cicn' icon drawn on white into a picture with the zero trailer; an icon
// whose parts do not fit its resource counts as missing.
void GetIconResourceBody(CommandCall& call)
{
    SetOK(false);
    const int16_t id = IdParam(call, 1);
    if (CommandErrorPending())
        return;
    std::vector<uint8_t> bytes;
    {
        // The inner block ends the file selection before drawing starts; the bytes are already a
        // copy and no longer need the file.
        CommandResFile file(call, 3);
        bool found = false;
        bytes = RawResource(file, kColorIcon, id, &found);
        if (!found)
            return;
    }
    VIcon icon(bytes.data(), int32_t(bytes.size()), id);
    if (!icon.HasData())
        return;
    // The third step of a chain in which any link may be null: picture, its image data, its
    // handle. Each is checked in turn, and a failure anywhere gives size 0 and then error 111.
    VPicture* drawn = icon.MakePicture(0xFFFFFF);
    const VImageData* data = drawn != nullptr ? drawn->GetImageData() : nullptr;
    const Handle pict = data != nullptr ? data->GetHandle() : nullptr;
    const int32_t size = pict != nullptr && *pict != nullptr ? TbHandleGetSize(pict) : 0;
    Handle picture = size > 0 ? TbHandleNewZeroed(size + kPictureTrailer) : nullptr;
    if (picture != nullptr)
        std::memcpy(*picture, *pict, size_t(size));
    // The handle copied from above belongs to the drawn picture, so that picture may go only after
    // the copy.
    delete drawn;
    if (picture == nullptr) {
        RaiseLanguageError(kErrPictureMemory, -108);
        return;
    }
    SetPictureParamHandle(call, 2, picture);
    if (!CommandErrorPending())
        SetOK(true);
}

// 290: the named sound, found first in the language's resource files; one parameter
// plays it on while the method goes on, a second waits for its end.
void PlaySoundBody(CommandCall& call)
{
    uint8_t name[256] = {};
    GetStringParam(call, 1, name);
    if (CommandErrorPending())
        return;
    // There is no file parameter: the file opened last becomes current, so the search by name
    // starts there.
    CommandResFile file(call, 0);
    PlaySoundByName(name, call.count >= 2);
}

// 503: the picture without its trailer; pictures of 6 bytes or less are ignored.
void SetPictureResourceBody(CommandCall& call)
{
    SetOK(false);
    const int16_t id = IdParam(call, 1);
    LanguageValueRecord value = MakeUndefined();
    Handle picture = GetPictureParamHandle(call, 2, value);
    std::vector<uint8_t> bytes;
    // The size test also protects the subtraction below: a picture of 106 bytes gives 100 to
    // store, one of 6 gives none and the command ends with OK false.
    if (picture != nullptr && *picture != nullptr && TbHandleGetSize(picture) > kPictureTrailer)
        bytes.assign(reinterpret_cast<const uint8_t*>(*picture),
                     reinterpret_cast<const uint8_t*>(*picture) + TbHandleGetSize(picture) - kPictureTrailer);
    // Runs before the error check, so that the fetched value is released on each path; the bytes
    // were copied out of it first.
    ClearValue(value);
    if (CommandErrorPending() || bytes.empty())
        return;
    CommandResFile file(call, 3);
    if (WriteResource(kPicture, id, bytes))
        SetOK(true);
}

// 504.
void GetTextResourceBody(CommandCall& call)
{
    SetOK(false);
    const int16_t id = IdParam(call, 1);
    if (CommandErrorPending())
        return;
    CommandResFile file(call, 2);
    bool found = false;
    const std::vector<uint8_t> bytes = RawResource(file, kText, id, &found);
    Handle text = TbHandleNew(int32_t(bytes.size()));
    if (text && !bytes.empty())
        std::memcpy(*text, bytes.data(), bytes.size());
    // The result is set even when the resource is missing, as empty text. OK tells a missing
    // resource from an empty one.
    SetTextResultFromHandle(call, text);
    if (text)
        TbHandleDispose(text);
    SetOK(found);
}

// 505.
void SetTextResourceBody(CommandCall& call)
{
    SetOK(false);
    const int16_t id = IdParam(call, 1);
    Handle text = GetTextParamHandle(call, 2);
    std::vector<uint8_t> bytes;
    if (text != nullptr && *text != nullptr)
        bytes.assign(reinterpret_cast<const uint8_t*>(*text),
                     reinterpret_cast<const uint8_t*>(*text) + TbHandleGetSize(text));
    // The handle returned for a text parameter is ours to free, and that happens before the error
    // check so that an early return does not leak it.
    if (text)
        TbHandleDispose(text);
    if (CommandErrorPending())
        return;
    CommandResFile file(call, 3);
    // Empty text is written too, as a resource of no bytes, unlike an empty picture.
    if (WriteResource(kText, id, bytes))
        SetOK(true);
}

// 506.
void GetStringResourceBody(CommandCall& call)
{
    SetOK(false);
    const int16_t id = IdParam(call, 1);
    if (CommandErrorPending())
        return;
    CommandResFile file(call, 2);
    bool found = false;
    const std::vector<uint8_t> bytes = RawResource(file, kString, id, &found);
    std::string s;
    // The length byte is not trusted beyond the data: a length of 10 in a resource of 4 bytes
    // gives the 3 characters that are there.
    if (!bytes.empty())
        s.assign(reinterpret_cast<const char*>(bytes.data()) + 1, std::min<size_t>(bytes[0], bytes.size() - 1));
    SetPString(call, s);
    SetOK(found);
}

// 507.
void SetStringResourceBody(CommandCall& call)
{
    SetOK(false);
    const int16_t id = IdParam(call, 1);
    uint8_t s[256];
    GetStringParam(call, 2, s);
    if (CommandErrorPending())
        return;
    CommandResFile file(call, 3);
    // Stores the length byte with the characters: "abc" becomes the four bytes 03 61 62 63.
    if (WriteResource(kString, id, std::vector<uint8_t>(s, s + 1 + s[0])))
        SetOK(true);
}

// 508.
void GetResourceBody(CommandCall& call)
{
    SetOK(false);
    ResType type = 0;
    if (!TypeParam(call, 1, &type))
        return;
    const int16_t id = IdParam(call, 2);
    if (CommandErrorPending())
        return;
    CommandResFile file(call, 4);
    bool found = false;
    // Unlike the picture, text and string commands, this one converts the data to this machine's
    // order according to the type.
    const std::vector<uint8_t> bytes = ReadResource(file, type, id, &found);
    if (!found)
        return;
    Handle blob = TbHandleNew(int32_t(bytes.size()));
    if (blob == nullptr) {
        RaiseLanguageError(kErrResourceMemory, -108);
        return;
    }
    if (!bytes.empty())
        std::memcpy(*blob, bytes.data(), bytes.size());
    // The blob is handed over to the parameter and not disposed here, so it must not be used after
    // this call.
    SetBlobParamHandle(call, 3, blob);
    SetOK(true);
}

// 509.
void SetResourceBody(CommandCall& call)
{
    SetOK(false);
    ResType type = 0;
    if (!TypeParam(call, 1, &type))
        return;
    const int16_t id = IdParam(call, 2);
    LanguageValueRecord value = MakeUndefined();
    Handle blob = GetBlobParamHandle(call, 3, value);
    std::vector<uint8_t> bytes;
    if (blob != nullptr && *blob != nullptr)
        bytes.assign(reinterpret_cast<const uint8_t*>(*blob),
                     reinterpret_cast<const uint8_t*>(*blob) + TbHandleGetSize(blob));
    // Noted before the value is cleared, because clearing may reset its type. An empty blob passes
    // and is written as an empty resource; any other kind of value raises an error.
    const bool isBlob = value.type == kLvBlob;
    ClearValue(value);
    if (CommandErrorPending())
        return;
    if (!isBlob) {
        ThrowCommandError(kErrWrongObjectKind);
        return;
    }
    CommandResFile file(call, 4);
    if (WriteResource(type, id, bytes))
        SetOK(true);
}

// 510: item n from 1 of the list.
void GetIndexedStringBody(CommandCall& call)
{
    SetOK(false);
    const int16_t id = IdParam(call, 1);
    const int32_t item = GetLongParam(call, 2);
    if (CommandErrorPending())
        return;
    CommandResFile file(call, 3);
    bool found = false;
    const std::vector<std::string> items = StringListItems(RawResource(file, kStringList, id, &found));
    // Items count from 1. In a list of three, items 0 and 4 give an empty string with OK false,
    // whereas an empty item inside the list gives the same string with OK true.
    const bool has = found && item >= 1 && size_t(item) <= items.size();
    SetPString(call, has ? items[size_t(item - 1)] : std::string());
    SetOK(has);
}

// 511.
void StringListToArrayBody(CommandCall& call)
{
    SetOK(false);
    const int16_t id = IdParam(call, 1);
    if (CommandErrorPending() || !VariableParam(call, 2))
        return;
    CommandResFile file(call, 3);
    bool found = false;
    const std::vector<std::string> items = StringListItems(RawResource(file, kStringList, id, &found));
    // A missing list leaves the array as it was, while a list without items empties it.
    if (!found)
        return;
    ResizeTextArrayParam(call, 2, 0);
    for (const std::string& s : items) {
        uint8_t p[256];
        p[0] = uint8_t(std::min<size_t>(s.size(), 255));
        std::memcpy(p + 1, s.data(), p[0]);
        AppendTextArrayElement(p);
    }
    StoreArrayParam(call, 2);
    SetOK(true);
}

// 512: at most 32,000 items, each cut to 255 bytes.
void ArrayToStringListBody(CommandCall& call)
{
    SetOK(false);
    const int32_t count = GetTextArrayParamSize(call, 1);
    std::vector<std::string> items;
    // The elements are copied out before the id parameter is read, since GetTextArrayElement names
    // no parameter and relies on the array that the size call selected.
    for (int32_t i = 1; i <= std::min(count, kStringListLimit); ++i) {
        uint8_t p[256];
        GetTextArrayElement(i, p);
        items.emplace_back(reinterpret_cast<const char*>(p + 1), p[0]);
    }
    const int16_t id = IdParam(call, 2);
    if (CommandErrorPending() || count < 0)
        return;
    // The count goes first with its high byte leading, as StringListItems reads it: 300 items give
    // 01 2C. It counts the copied items, so it agrees with the limit.
    std::vector<uint8_t> bytes { uint8_t(items.size() >> 8), uint8_t(items.size()) };
    for (const std::string& s : items) {
        bytes.push_back(uint8_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    CommandResFile file(call, 3);
    if (WriteResource(kStringList, id, bytes))
        SetOK(true);
}

// --- Names and attributes ------------------------------------------------------------------

// The resource parameters 1 (type) and 2 (id) name, in the command's file (parameter
// `fileParam`) or along the chain; null when it is missing or a parameter is in error.
// Only a resource that is changed and written needs its data loaded (else the write
// would store it empty).
Handle ResourceOfParams(CommandCall& call, int16_t fileParam, bool load)
{
    ResType type = 0;
    if (!TypeParam(call, 1, &type))
        return nullptr;
    const int16_t id = IdParam(call, 2);
    if (CommandErrorPending())
        return nullptr;
    CommandResFile file(call, fileParam);
    if (!load)
        TbResLoadSet(false);
    // With loading off, the handle can answer for names and attributes but holds no data. Loading
    // is switched on again straight after, before any return.
    Handle h = file.Get(type, id);
    if (!load)
        TbResLoadSet(true);
    return h;
}

// A change of a resource's name or attributes, written to its file.
bool WriteResourceChange(Handle h)
{
    TbResourceMarkChanged(h);
    TbResourceWrite(h);
    return TbResErrorGet() == noErr;
}

// 513.
void GetResourceNameBody(CommandCall& call)
{
    SetOK(false);
    uint8_t name[256] = {};
    if (Handle h = ResourceOfParams(call, 3, false)) {
        int16_t id = 0;
        ResType type = 0;
        TbResourceGetInfo(h, &id, &type, name);
        SetOK(true);
    }
    // Set on each path: a missing resource returns an empty name with OK false.
    SetStringResult(call, name);
}

// 514.
void SetResourceNameBody(CommandCall& call)
{
    SetOK(false);
    uint8_t name[256];
    GetStringParam(call, 3, name);
    if (CommandErrorPending())
        return;
    if (Handle h = ResourceOfParams(call, 4, true)) {
        // The id is passed along because the call sets id and name together; giving the same id
        // changes the name only.
        TbResourceSetInfo(h, IdParam(call, 2), name);
        SetOK(WriteResourceChange(h));
    }
}

// 515: the attribute bits, sign-extended from 16 bits.
void GetResourcePropertiesBody(CommandCall& call)
{
    SetOK(false);
    int32_t attributes = 0;
    if (Handle h = ResourceOfParams(call, 3, false)) {
        attributes = int16_t(TbResourceGetAttributes(h));
        SetOK(true);
    }
    SetLongResult(call, attributes);
}

// 516.
void SetResourcePropertiesBody(CommandCall& call)
{
    SetOK(false);
    const int32_t attributes = GetLongParam(call, 3);
    if (CommandErrorPending())
        return;
    if (Handle h = ResourceOfParams(call, 4, true)) {
        // Only the low 8 bits are kept: 0x120 becomes 0x20.
        TbResourceSetAttributes(h, uint8_t(attributes));
        SetOK(WriteResourceChange(h));
    }
}

} // namespace

// Ends the use of the listed files: each is closed or, where it must stay open, updated. The list
// is cleared only after the loop, so it must not be changed inside it.
void CloseLanguageResFiles()
{
    for (const LanguageResFile& f : Files()) {
        if (IsClosableResFile(f.ref) && !f.keepOpen)
            TbResFileClose(f.ref);
        else
            TbResFileUpdate(f.ref);
    }
    Files().clear();
}

// A copy of the reference numbers in the order of opening, unaffected by files opened or closed
// later.
std::vector<int16_t> LanguageResFileRefs()
{
    std::vector<int16_t> refs;
    for (const LanguageResFile& f : Files())
        refs.push_back(f.ref);
    return refs;
}

// Must run before a method can use these commands. Numbers 496 and 497 share one body and differ
// only in the create flag, hence the two small wrappers.
void InstallResourceCommands()
{
    RegisterCommandBody(496, [](CommandCall& call) { OpenResourceFileBody(call, true); });
    RegisterCommandBody(497, [](CommandCall& call) { OpenResourceFileBody(call, false); });
    RegisterCommandBody(498, CloseResourceFileBody);
    RegisterCommandBody(499, ResourceTypeListBody);
    RegisterCommandBody(500, ResourceListBody);
    RegisterCommandBody(501, DeleteResourceBody);
    RegisterCommandBody(502, GetPictureResourceBody);
    RegisterCommandBody(503, SetPictureResourceBody);
    RegisterCommandBody(504, GetTextResourceBody);
    RegisterCommandBody(505, SetTextResourceBody);
    RegisterCommandBody(506, GetStringResourceBody);
    RegisterCommandBody(507, SetStringResourceBody);
    RegisterCommandBody(508, GetResourceBody);
    RegisterCommandBody(509, SetResourceBody);
    RegisterCommandBody(510, GetIndexedStringBody);
    RegisterCommandBody(511, StringListToArrayBody);
    RegisterCommandBody(512, ArrayToStringListBody);
    RegisterCommandBody(513, GetResourceNameBody);
    RegisterCommandBody(514, SetResourceNameBody);
    RegisterCommandBody(515, GetResourcePropertiesBody);
    RegisterCommandBody(516, SetResourcePropertiesBody);
    RegisterCommandBody(517, GetIconResourceBody);
    RegisterCommandBody(290, PlaySoundBody);
}
