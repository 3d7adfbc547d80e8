/*
 * Edits one method's name, flags, owner and group, which live in a fixed-size record of a single
 * table resource. RunMethodPropertiesDialog reads the record, lets the dialog collect the wanted
 * values, and hands them to ApplyMethodPrefs, which checks them again and writes the whole table
 * back. Each operation loads its own copy of the table, so nothing is shared between the dialog
 * and the later write. The name that was really stored then travels back to the caller and to an
 * editor window, as it can differ from the one typed.
 */
#include "design/methodeditor/MethodProperties.h"

#include "app/VSecurityManager.h"
#include "design/explorer/DesignServices.h"
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "framework/core/VSystem.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "host/DialogArrays.h"
#include "language/code/MethodScanner.h"
#include "language/commands/StructureMethods.h"
#include "net/transport/ProcInfo.h"
#include "net/transport/SoapWizard.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr ResType kMethodTableType = 0x54503751; // 'TP7Q'
constexpr int32_t kRecordSize = 44;
// Byte offsets inside a 44-byte record. The name fills bytes 0 to 31 as a length byte and up to 31
// characters, which is why kNameLimit is 31 and the number starts at 32.
constexpr int32_t kNumberAt = 32, kFlagsAt = 34, kOwnerAt = 38, kGroupAt = 40;
constexpr size_t kNameLimit = 31;

// Owns the resource copy that LoadTable puts in h and disposes of it at scope end, so the early
// returns below need no cleanup. Record looks the block up through the handle on each call and
// checks no range: the index must come from Find or lie below Count.
struct Table {
    Handle h = nullptr;
    ~Table()
    {
        if (h)
            TbHandleDispose(h);
    }
    int32_t Count() const { return h ? TbHandleGetSize(h) / kRecordSize : 0; }
    uint8_t* Record(int32_t i) const { return reinterpret_cast<uint8_t*>(*h) + i * kRecordSize; }
    template <typename T>
    T Get(int32_t i, int32_t at) const
    {
        // Copied byte by byte, so a field needs no particular alignment. T must have the exact
        // width of the stored field.
        T v;
        std::memcpy(&v, Record(i) + at, sizeof v);
        return v;
    }
    template <typename T>
    void Set(int32_t i, int32_t at, T v) const
    {
        std::memcpy(Record(i) + at, &v, sizeof v);
    }
    int32_t Find(int16_t number) const
    {
        for (int32_t i = 0; i < Count(); ++i)
            if (Get<int16_t>(i, kNumberAt) == number)
                return i;
        return -1;
    }
    std::string Name(int32_t i) const
    {
        const uint8_t* r = Record(i);
        // The length byte is capped at 31, so a damaged record cannot make the name run on into
        // the number and flags.
        return std::string(reinterpret_cast<const char*>(r + 1), std::min<uint8_t>(r[0], kNameLimit));
    }
    // Another record than `except` carrying the name.
    bool NameTaken(const std::string& name, int32_t except) const
    {
        // The wanted name is cut to 31 characters before comparing, as it would be when stored:
        // two names that differ only from character 32 on count as the same.
        uint8_t wanted[256] = { uint8_t(std::min(name.size(), kNameLimit)) };
        std::memcpy(wanted + 1, name.data(), wanted[0]);
        for (int32_t i = 0; i < Count(); ++i) {
            if (i == except)
                continue;
            uint8_t other[32] = { uint8_t(std::min<uint8_t>(Record(i)[0], kNameLimit)) };
            std::memcpy(other + 1, Record(i) + 1, other[0]);
            if (CompareObjectNames(wanted, other) == 0)
                return true;
        }
        return false;
    }
};

bool LoadTable(Table& t)
{
    return GetResourceCopy(kMethodTableType, 0, &t.h, true) == noErr && t.h != nullptr;
}

void Tell(int16_t list, int16_t item)
{
    uint8_t message[256] = {};
    GetIndexedString(message, list, item);
    AlertDialog(message);
}

// Bytes below 0x80 pass unchanged; the others index the table from 0, so 0x8E takes entry 14.
std::u16string WideOf(const std::string& mac)
{
    std::u16string out;
    for (unsigned char c : mac)
        out += c < 0x80 ? char16_t(c) : kMacRomanHighToUnicode[c - 0x80];
    return out;
}

std::string MacOf(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += char(MacCharacterOf(c));
    return out;
}

} // namespace

bool ReadMethodPrefs(int16_t number, MethodPrefs& out, int32_t* position)
{
    Table t;
    if (!LoadTable(t))
        return false;
    const int32_t i = t.Find(number);
    if (i < 0)
        return false;
    out.name = t.Name(i);
    out.flags = t.Get<uint16_t>(i, kFlagsAt);
    out.owner = t.Get<int16_t>(i, kOwnerAt);
    out.group = t.Get<int16_t>(i, kGroupAt);
    if (position)
        *position = i;
    return true;
}

// Also answers false when the table cannot be written. In that case the changes exist only in the
// local copy, and neither the method list nor the web-service registry is told.
bool ApplyMethodPrefs(int16_t number, const MethodPrefs& wanted, std::string* nameAfter)
{
    Table t;
    if (!LoadTable(t))
        return false;
    const int32_t i = t.Find(number);
    if (i < 0)
        return false;
    uint16_t flags = t.Get<uint16_t>(i, kFlagsAt);
    const uint16_t always = kMethodInvisible | kMethodNotForActions;
    // Replaces just the two bits and keeps the rest. With 0x13 stored and 0x08 wanted, this gives
    // 0x1A; the publication step further down clears 0x06 and leaves 0x18, so the unlisted bit
    // 0x10 survives.
    flags = uint16_t((flags & ~always) | (wanted.flags & always));
    std::string name = wanted.name.substr(0, kNameLimit);
    // An empty or taken name is not fatal: the user is told, the stored name is kept, and the
    // remaining properties still go through. The XML check that follows then judges the kept name.
    if (name.empty() || t.NameTaken(name, i)) {
        Tell(kListMethodPropertyMessages, 1);
        name = t.Name(i);
    }
    const uint16_t published = kMethodWebService | kMethodInWsdl;
    bool nameAndPublication = true;
    if ((wanted.flags & published) != 0 && !IsValidXmlName(name)) {
        Tell(kListErrorTexts, kItemNotAnXmlName);
        nameAndPublication = false;
    }
    if (nameAndPublication) {
        flags = uint16_t((flags & ~published) | (wanted.flags & published));
        uint8_t* r = t.Record(i);
        // All 32 name bytes are cleared first, so no tail of a longer old name stays behind the
        // new one.
        std::memset(r, 0, kNumberAt);
        r[0] = uint8_t(name.size());
        std::memcpy(r + 1, name.data(), name.size());
    }
    t.Set<uint16_t>(i, kFlagsAt, flags);
    t.Set<int16_t>(i, kGroupAt, wanted.group);
    t.Set<int16_t>(i, kOwnerAt, wanted.owner);
    const OSErr err = WriteResourceHandle(kMethodTableType, 0, t.h, true);
    if (err != noErr) {
        AlertDialogText("The method's properties could not be stored (error " + std::to_string(err) + ").");
        return false;
    }
    // These notifications come after the successful write. The registry is given the record's
    // position in the table, while the list refresher is given the method's number.
    ForgetStructureMethods();
    PublishedMethodChanged(i);
    if (auto& refresh = TheDesignServices().RefreshListsForMethod)
        refresh(number);
    if (nameAfter)
        *nameAfter = t.Name(i);
    return true;
}

ME_MethodPrefsDialog::ME_MethodPrefsDialog(int16_t number, const std::string& name)
    : VDial7Q(nullptr, kMethodPropertiesForm), fNumber(number), fName(name)
{
}

void ME_MethodPrefsDialog::OnOpen()
{
    // One list serves both popups, and owner and group are shown as positions in it; OnAccepted
    // turns the positions back into ids.
    fUsers = FillGroupPopup();
    SetText("tOwner103.items", JoinDialogArray(fUsers));
    SetText("tPrivileges102.items", JoinDialogArray(fUsers));
    MethodPrefs p;
    if (!ReadMethodPrefs(fNumber, p))
        return;
    SetLong("tOwner103", UserOrGroupPosition(p.owner));
    SetLong("tPrivileges102", UserOrGroupPosition(p.group));
    // A name passed in by the caller wins over the stored one, so an editor's current name is what
    // the user sees.
    SetText("vName101", fName.empty() ? p.name : fName);
    SetLong("cbInvisible104", (p.flags & kMethodInvisible) ? 1 : 0);
    SetLong("cbWebService105", (p.flags & kMethodWebService) ? 1 : 0);
    SetLong("cbWDSDL106", (p.flags & kMethodInWsdl) ? 1 : 0);
    // The box is the inverse of the flag: ticked means that kMethodNotForActions is clear.
    SetLong("cb7QACTION107", (p.flags & kMethodNotForActions) ? 0 : 1);
    EnableObject("cbWDSDL106", (p.flags & kMethodWebService) != 0);
}

void ME_MethodPrefsDialog::OnAccept()
{
    const std::string name = GetText("vName101");
    Table t;
    // The table is read afresh for this check. Without a record of its own the method skips the
    // duplicate test, and only an empty name is refused.
    const int32_t own = LoadTable(t) ? t.Find(fNumber) : -1;
    int16_t refusal = 0;
    if (name.empty())
        refusal = 3;
    else if (own >= 0 && t.NameTaken(name, own))
        refusal = 1;
    if (refusal != 0) {
        Tell(kListMethodPropertyMessages, refusal);
        SetText("vName101", "");
        return; // the dialog stays open
    }
    End(1);
}

void ME_MethodPrefsDialog::OnObjectEvent(const std::string& object, int16_t)
{
    if (object == "bSoapWizard") {
        OpenSoapWizard();
        return;
    }
    if (object != "bAllMethods")
        return;
    if (!HasDesignAccess()) {
        Tell(kListDesignRefusals, 1);
        return;
    }
    if (auto& open = TheDesignServices().OpenAllMethodsProperties)
        open();
}

void ME_MethodPrefsDialog::OnAccepted()
{
    // Only gathers the controls into fChosen; nothing is stored here. The cut to 31 characters
    // happens in ApplyMethodPrefs.
    fChosen.name = GetText("vName101").substr(0, 255);
    fChosen.flags = 0;
    if (GetLong("cbInvisible104"))
        fChosen.flags |= kMethodInvisible;
    if (GetLong("cbWebService105"))
        fChosen.flags |= kMethodWebService;
    if (GetLong("cbWDSDL106"))
        fChosen.flags |= kMethodInWsdl;
    if (!GetLong("cb7QACTION107"))
        fChosen.flags |= kMethodNotForActions;
    fChosen.owner = UserOrGroupAtPosition(int16_t(GetLong("tOwner103")));
    fChosen.group = UserOrGroupAtPosition(int16_t(GetLong("tPrivileges102")));
}

bool RunMethodPropertiesDialog(int16_t number, std::u16string* name, MethodEditor* editor)
{
    MethodPrefs before;
    if (!ReadMethodPrefs(number, before)) {
        AlertDialogText("The method has no entry in the structure yet: save it first.");
        return false;
    }
    ME_MethodPrefsDialog dialog(number, name ? MacOf(*name) : before.name);
    if (dialog.DoModal() != 1)
        return false;
    // If the web-service bit was clear at the opening, the WSDL bit is taken from the old flags:
    // with 0x04 before and 0x02 chosen, 0x06 is applied.
    MethodPrefs wanted = dialog.Chosen();
    // A box that was dimmed at the opening keeps its state.
    if (!(before.flags & kMethodWebService))
        wanted.flags = uint16_t((wanted.flags & ~kMethodInWsdl) | (before.flags & kMethodInWsdl));
    std::string kept;
    if (!ApplyMethodPrefs(number, wanted, &kept))
        return false;
    // Built from the name in the table, not from the typed text, which may have been cut or turned
    // down.
    const std::u16string wide = WideOf(kept);
    if (name)
        *name = wide;
    if (editor)
        editor->Renamed(wide);
    else if (MethodEditor* open = FindMethodEditor(number))
        open->Renamed(wide);
    return true;
}

bool ME_Document::ShowProperties()
{
    // A document with method number 0 has no record to look up, so it only beeps. Otherwise fName
    // serves as both the name shown and the place for the stored one.
    if (fMethodId == 0) {
        VSystem::Beep();
        return false;
    }
    return RunMethodPropertiesDialog(fMethodId, &fName, nullptr);
}
