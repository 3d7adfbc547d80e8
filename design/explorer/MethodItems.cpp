/*
 * Presents one record of the method table as an Explorer item that can be renamed, put in the
 * trash, restored and erased. The item keeps the method's number and the last known index of its
 * record; the methods here reach the record through Index(), which checks that index against the
 * number first. A move to the trash sets attribute bits and renames the method, and the way back
 * undoes both, asking before it replaces another method of the plain name. The group manager, when
 * there is one, is kept in step with renames and changes.
 */
#include "design/explorer/MethodItems.h"

#include "design/explorer/GroupMgr.h"
#include "design/explorer/ObjectsLists.h"
#include "design/explorer/ProjectMethods.h"
#include "design/methodeditor/MethodProperties.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Menus.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr ResType kCode = "CC7Q"_os;
constexpr uint16_t kTrashBits = kMethodInvisible | kMethodUnlisted;

// Without a module manager a method counts as readable.
bool ReadableCode(int32_t number)
{
    ModuleMgr* modules = TheModuleMgr();
    return !modules || modules->IsObjectReadable(kCode, int16_t(number));
}

// A current file of 0 or below is not asked whether it can be written and counts as open to
// changes.
bool DesignChangesAllowed()
{
    const int16_t file = PseudoCurResFile();
    return file <= 0 || PseudoIsResFileWritable(file);
}

// Whether a method record other than `except` is named `name`.
bool NameTaken(ConstStringPtr name, int32_t except) { return FindMethodIndexByName(name, except) >= 0; }

} // namespace

Object7QMethod::Object7QMethod(int32_t index, int32_t number)
    : Object7Q(number), fIndex(index), fReadable(ReadableCode(number))
{
}

int32_t Object7QMethod::Index()
{
    uint8_t record[kMethodRecordBytes];
    // Stays 0 when the record cannot be read, which starts the search by number just as a mismatch
    // does. If the known index is 5 and record 2 is removed, record 5 holds another number and the
    // search finds the method at 4.
    int16_t number = 0;
    if (ReadMethodRecord(fIndex, record))
        std::memcpy(&number, record + kMethodNumberAt, 2);
    // A record removed before this one moved it: found again by its number.
    if (number != fNumber || number == 0)
        fIndex = FindMethodIndexByNumber(int16_t(fNumber));
    return fIndex;
}

uint16_t Object7QMethod::Attributes()
{
    uint8_t record[kMethodRecordBytes];
    uint16_t a = 0;
    if (ReadMethodRecord(Index(), record))
        std::memcpy(&a, record + kMethodAttributesAt, 2);
    return a;
}

// The name is copied into fName, so the pointer lives no longer than the item and the next call
// overwrites what it points at. Null when the record is gone.
const uint8_t* Object7QMethod::GetStoredName()
{
    uint8_t record[kMethodRecordBytes];
    if (!ReadMethodRecord(Index(), record))
        return nullptr;
    fName[0] = std::min<uint8_t>(record[0], 31);
    std::memcpy(fName + 1, record + 1, fName[0]);
    return fName;
}

// Writes up to 32 bytes, and nothing at all when the record is gone; SetTrashed zeroes its buffer
// beforehand so that this case reads as an empty name.
void Object7QMethod::GetName(StringPtr out, bool)
{
    if (const uint8_t* name = GetStoredName())
        std::memcpy(out, name, size_t(name[0]) + 1);
}

// The item is out of the groups while its name changes and is put back under the new one.
void Object7QMethod::Rename(ConstStringPtr name)
{
    GroupMgr* groups = TheGroupMgr();
    if (groups)
        groups->TakeOut(this);
    const uint8_t length = std::min<uint8_t>(name[0], 31);
    ChangeMethodRecord(Index(), [&](uint8_t* r) {
        // All 32 name bytes are cleared first, so no tail of a longer old name stays behind a
        // shorter new one.
        std::memset(r, 0, 32);
        r[0] = length;
        std::memcpy(r + 1, name + 1, length);
    });
    if (groups)
        groups->PutBack(this);
}

// Goes by the readable state taken when the item was made, while IsReadable asks the module
// manager again.
int32_t Object7QMethod::GetIconId() { return MethodListIcon(Attributes(), fReadable); }

bool Object7QMethod::CanDelete()
{
    ModuleMgr* modules = TheModuleMgr();
    return !Trashed() && (!modules || modules->IsObjectEditable(kCode, int16_t(fNumber)));
}

bool Object7QMethod::IsReadable() { return !Trashed() && ReadableCode(fNumber); }

bool Object7QMethod::SetTrashed(bool on, bool)
{
    GroupMgr* groups = TheGroupMgr();
    if (!DesignChangesAllowed()) {
        if (groups)
            groups->methodsChanged = true;
        return true;
    }
    uint8_t name[256] = { 0 };
    GetName(name, false);
    if (on) {
        // Read before the trash bits are set, since afterwards bit 0 is set whatever it was
        // before.
        const uint16_t before = Attributes();
        fTrashKnown = true;
        fHadProperty1 = (before & kMethodInvisible) != 0;
        ChangeMethodRecord(Index(), [](uint8_t* r) {
            uint16_t a = 0;
            std::memcpy(&a, r + kMethodAttributesAt, 2);
            a = uint16_t(a | kTrashBits);
            std::memcpy(r + kMethodAttributesAt, &a, 2);
        });
        CloseDesignWindowOf(fNumber);
        uint8_t trashed[256] = { 0 };
        // Counts up until the name made is one that no other record has; the method's own record
        // is left out of the check.
        for (int32_t n = 0;; ++n) {
            MakeTrashedName(name, trashed, n);
            if (!NameTaken(trashed, Index()))
                break;
        }
        Rename(trashed);
        fFlags |= kItemTrashed;
        if (groups)
            groups->methodsChanged = true;
        return true;
    }
    if (name[0] >= 2 && name[1] == '(' && name[name[0]] == ')') {
        // Drops the parentheses: "(Abc)" has length 5, so the plain length is 3 and the copy
        // starts at name[2].
        uint8_t plain[256] = { uint8_t(name[0] - 2) };
        std::memcpy(plain + 1, name + 2, plain[0]);
        Object7Q* other = groups ? groups->FindItemByName(kItemMethod, plain) : nullptr;
        if (other == this)
            other = nullptr;
        if (other) {
            uint8_t templ[256] = { 0 }, label[256] = { 0 }, message[256] = { 0 };
            GetIndexedString(templ, kTrashQuestionList, 6);
            GetKindLabel(label, true);
            FormatCaretMessage(message, templ, label, plain);
            // An item was found, so groups is not null here. Answer 1 replaces this one, 4 also
            // silences later questions, 2 also sets stopRun, and other answers leave the method in
            // the trash.
            if (!groups->replaceAll) {
                switch (AskYesForAll(message)) {
                case 1: break;
                case 2: groups->stopRun = true; return false;
                case 4: groups->replaceAll = true; break;
                default: return false;
                }
            }
            // The other method goes before the rename, or two records would bear the same name.
            if (!groups->DeleteItem(other))
                return false;
        } else if (NameTaken(plain, Index())) {
            // A method of that name that the Explorer does not list: it is not replaced.
            return false;
        }
        Rename(plain);
        fFlags = 0;
        // Bit 0 comes back as it was before this session's trash; a method trashed in
        // an earlier session loses both marks.
        const bool property1 = fTrashKnown && fHadProperty1;
        ChangeMethodRecord(Index(), [&](uint8_t* r) {
            uint16_t a = 0;
            std::memcpy(&a, r + kMethodAttributesAt, 2);
            a = uint16_t(a & ~kTrashBits);
            if (property1)
                a = uint16_t(a | kMethodInvisible);
            std::memcpy(r + kMethodAttributesAt, &a, 2);
        });
        fTrashKnown = false;
    }
    if (groups)
        groups->methodsChanged = true;
    return true;
}

// The code resource goes only after the record was removed, so a failed removal leaves the method
// with its code.
bool Object7QMethod::EraseObject()
{
    const int32_t index = Index();
    if (index < 0)
        return false;
    CloseDesignWindowOf(fNumber);
    if (!RemoveMethodRecord(index))
        return false;
    if (fNumber != 0)
        PseudoRemoveResourceByID(kCode, int16_t(fNumber), true);
    return true;
}

void Object7QMethod::BuildContextMenu(TbMenu* menu)
{
    // Items 1 and 2 of this menu replace the texts of items 3 and 4 of the given one; the rest
    // follow a separator at its end.
    TbMenu* own = menu ? TbMenuGetResource(kMethodItemMenu) : nullptr;
    if (!own)
        return;
    uint8_t text[256] = { 0 };
    TbMenuItemGetText(own, 1, text);
    TbMenuItemSetText(menu, 3, text);
    TbMenuItemGetText(own, 2, text);
    TbMenuItemSetText(menu, 4, text);
    const uint8_t line[] = { 1, '-' };
    TbMenuItemInsert(menu, line, 255);
    for (int16_t i = 3; i <= TbMenuItemCount(own); ++i) {
        TbMenuItemGetText(own, i, text);
        TbMenuItemInsert(menu, text, 255);
        // Inserted literally (the text may hold the menus' metacharacters).
        TbMenuItemSetText(menu, TbMenuItemCount(menu), text);
    }
    TbMenuDispose(own);
}

void Object7QMethod::DoCommand(int16_t command)
{
    switch (command) {
    case 1: {
        std::u16string name;
        RunMethodPropertiesDialog(int16_t(fNumber), &name, nullptr);
        break;
    }
    case 2: RunMethodPropertiesForAll(); break;
    default: break;
    }
}
