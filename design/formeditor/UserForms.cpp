/*
 * Keeps user forms, which are named copies of a design form, in a separate user file. A copy
 * consists of the form's bytes, a stamp hashed from the base form when it was copied, and an entry
 * in the base form's list that leads from the name to the copy's id. It is up to date while its
 * stamp equals the hash of the base as it is now; opening, listing and the delete command pass
 * over a copy that is not, and creating renews it. TheUserFormFiles must name both files
 * beforehand. One list is cached, and WriteList drops it before the file changes.
 */
#include "design/formeditor/UserForms.h"

#include "design/formeditor/FormPictures.h"
#include "design/formeditor/FormResource.h"

#include "framework/text/TextCompare.h"
#include "storage/CPseudoResFile.h"
#include "storage/CPseudoResManager.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

// Big-endian unless reversed: 00 00 00 01 gives 1, and so does 01 00 00 00 with reversed set.
uint32_t Get32(const uint8_t* p, bool reversed)
{
    return reversed ? uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]
                    : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t Get16(const uint8_t* p, bool reversed) { return reversed ? uint16_t(p[1] << 8 | p[0]) : uint16_t(p[0] << 8 | p[1]); }
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// A reference of 0 or -1 gives null, so a file that is not set reads as a missing one.
CPseudoResFile* File(int16_t ref)
{
    CPseudoResManager* m = PseudoResManager();
    return m && ref > 0 ? m->FindFileByRefNum(ref) : nullptr;
}

// The bytes of a resource of one file only.
bool ResourceBytes(int16_t ref, ResType type, int16_t id, std::vector<uint8_t>* out)
{
    CPseudoResFile* f = File(ref);
    Handle h = f ? f->GetResource(type, id, true) : nullptr;
    if (!h || !*h)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    // Copied out, so the caller's bytes do not depend on the handle afterwards.
    out->assign(p, p + TbHandleGetSize(h));
    return true;
}

bool WriteBytes(int16_t ref, ResType type, int16_t id, const std::vector<uint8_t>& bytes)
{
    CPseudoResFile* f = File(ref);
    return f && f->WriteResourceNow(bytes.data(), int32_t(bytes.size()), type, id, 0) == noErr;
}

void RemoveFrom(int16_t ref, ResType type, int16_t id)
{
    if (CPseudoResFile* f = File(ref))
        f->RemoveResource(type, id, true);
}

uint32_t StampOf(const std::vector<uint8_t>& bytes)
{
    // FNV-1a: any change of the form's bytes gives another stamp; never 0.
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes)
        h = (h ^ b) * 16777619u;
    // 0 is kept free as the answer for a form or stamp that cannot be read, so a hash of 0 becomes
    // 1.
    return h == 0 ? 1 : h;
}

// Holds the list of a single base form, usable while both the base id and the user file's
// reference match.
struct Cache {
    int16_t baseId = 0;
    int16_t user = -1;
    bool valid = false;
    UserFormList list;
};
Cache& TheCache()
{
    static Cache cache;
    return cache;
}

bool WriteList(int16_t baseId, const UserFormList& list)
{
    // Dropped before the write, so that even after a failed one the next read comes from the file.
    DropUserFormCache();
    const int16_t user = TheUserFormFiles().user;
    // An empty list is stored as no resource at all; CachedUserFormList reads a missing resource
    // as an empty list.
    if (list.empty()) {
        RemoveFrom(user, kUserFormListType, baseId);
        return true;
    }
    return WriteBytes(user, kUserFormListType, baseId, WriteUserFormList(list));
}

// A copy of the base form (and its stamp) as user form `id`.
bool CopyBaseForm(int16_t baseId, int16_t id)
{
    std::vector<uint8_t> form;
    if (!ResourceBytes(TheUserFormFiles().design, kFormType, baseId, &form))
        return false;
    std::vector<uint8_t> stamp;
    // The stamp is that of the base, so editing the copy later does not make it out of date, while
    // a change to the base does.
    Put32(stamp, StampOf(form));
    const int16_t user = TheUserFormFiles().user;
    if (!WriteBytes(user, kFormType, id, form))
        return false;
    if (!WriteBytes(user, kUserFormStampType, id, stamp)) {
        // A form without a stamp could not be matched to its base, so it is not left behind.
        RemoveFrom(user, kFormType, id);
        return false;
    }
    return true;
}

// A form id the user file does not use yet.
int16_t FreshFormId()
{
    CPseudoResFile* f = File(TheUserFormFiles().user);
    if (!f)
        return 0;
    // Ids 1 to 32766 are tried. A leftover form or stamp alone also makes an id count as used, so
    // a new copy does not overwrite it.
    for (int16_t id = 1; id < 32767; ++id)
        if (!f->GetResource(kFormType, id, true) && !f->GetResource(kUserFormStampType, id, true))
            return id;
    return 0;
}

bool UpToDate(int16_t baseId, int16_t id)
{
    const uint32_t base = DesignFormStamp(baseId);
    // Without the test for 0, an unreadable base and a missing stamp would compare equal and pass
    // as up to date.
    return base != 0 && base == UserFormStamp(id);
}

} // namespace

bool ReadUserFormList(const uint8_t* bytes, int32_t size, UserFormList* out)
{
    out->clear();
    if (!bytes || size < 8)
        return false;
    uint32_t version = Get32(bytes, false);
    // The version tells the byte order: a 1 stored low byte first reads as 0x01000000, which is
    // above 0xFFFFFF, so this and the later numbers are read reversed.
    const bool reversed = version > 0xFFFFFFu;
    if (reversed)
        version = Get32(bytes, true);
    if (version > 1)
        return false;
    const uint32_t count = Get32(bytes + 4, reversed);
    int32_t at = 8;
    // The count is not trusted for any allocation; a count larger than the data ends at the size
    // test with false and an empty list.
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 4 > size) {
            out->clear();
            return false;
        }
        UserFormEntry e;
        e.id = int16_t(Get16(bytes + at, reversed));
        const uint16_t length = Get16(bytes + at + 2, reversed);
        at += 4;
        if (length > size - at) {
            out->clear();
            return false;
        }
        // The length covers the name's length byte, so 1 to 32 leaves room for at most 31
        // characters. The inner length byte is capped too: length 5 with an inner 9 copies 4
        // characters. With any other length the name is skipped but the entry keeps its id.
        if (length > 0 && length < 33) {
            const uint8_t n = std::min<uint8_t>(bytes[at], uint8_t(length - 1));
            e.name[0] = n;
            std::memcpy(e.name + 1, bytes + at + 1, n);
        }
        at += length;
        out->push_back(e);
    }
    return true;
}

// Written big-endian as version 1. One entry with id 3 and the name "Ab" takes 15 bytes: 8 for
// version and count, 2 for the id, 2 for the length 3, then 02 and the two letters.
std::vector<uint8_t> WriteUserFormList(const UserFormList& list)
{
    std::vector<uint8_t> out;
    Put32(out, 1);
    Put32(out, uint32_t(list.size()));
    for (const UserFormEntry& e : list) {
        const uint8_t n = std::min<uint8_t>(e.name[0], 31);
        Put16(out, uint16_t(e.id));
        Put16(out, uint16_t(n + 1));
        out.push_back(n);
        out.insert(out.end(), e.name + 1, e.name + 1 + n);
    }
    return out;
}

// The first match in list order wins, up to date or not; callers check the stamp themselves.
int16_t FindUserForm(const UserFormList& list, ConstStringPtr name)
{
    for (const UserFormEntry& e : list)
        if (ComparePStringsIntlDefault(e.name, name) == 0)
            return e.id;
    return 0;
}

UserFormFiles& TheUserFormFiles()
{
    static UserFormFiles files;
    return files;
}

uint32_t DesignFormStamp(int16_t id)
{
    std::vector<uint8_t> form;
    return ResourceBytes(TheUserFormFiles().design, kFormType, id, &form) ? StampOf(form) : 0;
}

uint32_t UserFormStamp(int16_t id)
{
    std::vector<uint8_t> stamp;
    if (!ResourceBytes(TheUserFormFiles().user, kUserFormStampType, id, &stamp) || stamp.size() != 4)
        return 0;
    return Get32(stamp.data(), false);
}

void DropUserFormCache() { TheCache().valid = false; }

// False means no user file or a damaged list; a form that has no list yet gives true with an empty
// one. The caller gets a copy and may change it without touching the cache.
bool CachedUserFormList(int16_t baseId, UserFormList* out)
{
    out->clear();
    const int16_t user = TheUserFormFiles().user;
    if (!File(user))
        return false;
    Cache& c = TheCache();
    if (c.valid && c.baseId == baseId && c.user == user) {
        *out = c.list;
        return true;
    }
    // Cleared before reading, so a damaged list cannot leave the earlier one marked valid.
    c.valid = false;
    std::vector<uint8_t> bytes;
    if (ResourceBytes(user, kUserFormListType, baseId, &bytes)
        && !ReadUserFormList(bytes.data(), int32_t(bytes.size()), out))
        return false;
    c.baseId = baseId;
    c.user = user;
    c.list = *out;
    c.valid = true;
    return true;
}

int16_t FindOrCreateUserForm(int16_t baseId, ConstStringPtr name, bool create)
{
    UserFormList list;
    if (!CachedUserFormList(baseId, &list))
        return 0;
    if (const int16_t id = FindUserForm(list, name); id != 0) {
        // A copy that is out of date is handed out only with create set, and then its contents are
        // first replaced by the present base under the same id; the list needs no change.
        if (UpToDate(baseId, id))
            return id;
        // Out of date: refreshed from its base when asked to make it.
        return create && CopyBaseForm(baseId, id) ? id : int16_t(0);
    }
    if (!create)
        return 0;
    // The form and its stamp are written before the list, so the stored list does not name a copy
    // that failed to be written.
    const int16_t id = FreshFormId();
    if (id == 0 || !CopyBaseForm(baseId, id))
        return 0;
    UserFormEntry e;
    e.id = id;
    // Names are cut to 31 bytes: one of 40 is stored with its first 31.
    e.name[0] = std::min<uint8_t>(name[0], 31);
    std::memcpy(e.name + 1, name + 1, e.name[0]);
    list.push_back(e);
    if (!WriteList(baseId, list)) {
        // Without a list entry nothing would lead to the new copy, so both its resources are taken
        // out again.
        RemoveFrom(TheUserFormFiles().user, kFormType, id);
        RemoveFrom(TheUserFormFiles().user, kUserFormStampType, id);
        return 0;
    }
    return id;
}

bool DeleteUserForm(int16_t baseId, ConstStringPtr name)
{
    UserFormList list;
    if (!CachedUserFormList(baseId, &list))
        return false;
    const auto at = std::find_if(list.begin(), list.end(), [&](const UserFormEntry& e) {
        return ComparePStringsIntlDefault(e.name, name) == 0;
    });
    if (at == list.end())
        return false;
    // The resources go first because erase makes the iterator unusable. Here the stamp is not
    // checked, so a copy that is out of date can be deleted as well.
    RemoveFrom(TheUserFormFiles().user, kFormType, at->id);
    RemoveFrom(TheUserFormFiles().user, kUserFormStampType, at->id);
    list.erase(at);
    return WriteList(baseId, list);
}

int16_t ForEachUserForm(int16_t baseId, const std::function<void(ConstStringPtr name)>& visit)
{
    UserFormList list;
    if (!File(TheUserFormFiles().user))
        return kUserFormNoFile;
    // A damaged list counts as no user forms: nothing is visited and the result is 0.
    if (!CachedUserFormList(baseId, &list))
        return 0;
    for (const UserFormEntry& e : list)
        if (UpToDate(baseId, e.id))
            visit(e.name);
    return 0;
}

int16_t NewUserFormCommand(int16_t formId, ConstStringPtr name)
{
    const int16_t user = TheUserFormFiles().user;
    if (!File(user))
        return kUserFormNoFile;
    UserFormList list;
    // The name is taken only while its user form is up to date; an older one is renewed by the
    // call below.
    if (CachedUserFormList(formId, &list))
        if (const int16_t id = FindUserForm(list, name); id != 0 && UpToDate(formId, id))
            return kUserFormNameTaken;
    const int16_t id = FindOrCreateUserForm(formId, name, true);
    if (id == 0)
        return kUserFormNotWritten;
    CPseudoResFile* f = File(user);
    // Success needs both the new form to be found in the file and Update to report no error.
    if (!f->GetResource(kFormType, id, true) || f->Update() != noErr)
        return kUserFormNotWritten;
    return 0;
}

int16_t DeleteUserFormCommand(int16_t formId, ConstStringPtr name)
{
    UserFormList list;
    if (!CachedUserFormList(formId, &list))
        return kUserFormNotFound;
    const int16_t id = FindUserForm(list, name);
    // A copy that is out of date is reported as not found and stays in the file.
    if (id == 0 || !UpToDate(formId, id) || !DeleteUserForm(formId, name))
        return kUserFormNotFound;
    if (CPseudoResFile* f = File(TheUserFormFiles().user))
        f->Update();
    return 0;
}

int16_t GetUserFormPicture(int16_t table, int16_t formId, ConstStringPtr name, VPictData** picture)
{
    *picture = nullptr;
    UserFormList list;
    if (!CachedUserFormList(formId, &list))
        return kUserFormNotFound;
    const int16_t id = FindUserForm(list, name);
    if (id == 0 || !UpToDate(formId, id))
        return kUserFormNotFound;
    // The picture is as large as the user form itself.
    LayoutEditor sizing(id, uint16_t(id), TheUserFormFiles().user);
    // The form is loaded into a temporary editor just to measure it. Damage, or fewer than two
    // entries in its page list, ends the call with *picture still null.
    sizing.SetTable(table);
    sizing.LoadForm();
    if (sizing.loadDamaged || sizing.fPages.pages.size() < 2)
        return kUserFormUnreadable;
    const TbPoint size = sizing.ComputeFormSize();
    *picture = MakeFormPicture(table, 0, size.h, size.v, TheUserFormFiles().user, id);
    // A null result from MakeFormPicture gives the same code as a form that cannot be loaded.
    return *picture ? int16_t(0) : kUserFormUnreadable;
}
