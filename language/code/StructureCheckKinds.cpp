// The operations of kinds 1 to 8 of the structure check: what each reads of its
// resources, what it finds damaged, and what it writes into the repaired copy.
#include "language/code/StructureCheck.h"

#include "app/PasswordHash.h"
#include "app/VSecurityManager.h"
#include "engine/database/ChoiceListDirectory.h"
#include "engine/records/RecordImage.h"
#include "storage/PseudoResources.h"
#include "storage/ResourceByteOrder.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

// Packs the four characters with the first one in the top byte, so T("List") is 0x4C697374
// whatever the byte order of the machine. The array length of 5 counts the closing zero, so a
// literal of another length does not compile. The casts to uint8_t keep a character above 127 from
// spreading its sign into the higher bytes.
constexpr ResType T(const char (&s)[5])
{
    return ResType(uint8_t(s[0])) << 24 | ResType(uint8_t(s[1])) << 16 | ResType(uint8_t(s[2])) << 8 | ResType(uint8_t(s[3]));
}

// The two record sizes a users block can have. UsersLayoutSound chooses between them by the first
// word of the block and hands on the old record widened to 112 bytes, so the code after it handles
// one layout.
constexpr int32_t kUserRecord = 112, kOldUserRecord = 96;
// A menu is its head followed by items of fixed size: three items need 24 + 3 * 86 = 282 bytes.
constexpr int32_t kMenuHead = 24, kMenuItem = 86;
constexpr int32_t kFormListHead = 6, kFormEntry = 270;
constexpr int32_t kFieldHead = 30, kFieldDescriptor = 66;
constexpr int32_t kMethodEntry = 44;
constexpr uint8_t kSubtableType = 7;
// The mark of a repaired copy whose Designer must choose a password at its first open.
constexpr ResType kNewPasswordMark = 0x50576E77; // 'PWnw'

// Reads in the byte order of the machine, and through memcpy because the offsets need not be
// aligned. An offset past the end gives 0 instead of failing, so a truncated resource reads here
// as a count or id of zero. Callers for whom 0 is a real value check the size themselves.
int16_t Word(const std::vector<uint8_t>& b, size_t at)
{
    int16_t v = 0;
    if (at + 2 <= b.size())
        std::memcpy(&v, &b[at], 2);
    return v;
}

// A write that would pass the end is dropped; the block never grows. The callers change words in
// their own fetched bytes, and the change reaches the repaired copy only when those bytes are
// written afterwards.
void SetWord(std::vector<uint8_t>& b, size_t at, int16_t v)
{
    if (at + 2 <= b.size())
        std::memcpy(&b[at], &v, 2);
}

// Reads a Pascal string and cuts it at the smallest of three limits: its length byte, the room in
// its field, and the bytes left in the block. With a field of 32, a damaged length byte of 200
// still gives at most 31 characters. An offset at or past the end gives an empty name.
std::string PName(const std::vector<uint8_t>& b, size_t at, size_t field)
{
    if (at >= b.size())
        return std::string();
    const size_t n = std::min<size_t>({ b[at], field - 1, b.size() - at - 1 });
    return std::string(reinterpret_cast<const char*>(&b[at + 1]), n);
}

std::string Line(int16_t item) { return CheckText(kCheckCountLines, item); }

// The beginning every handler shares.
void Begin(StructureCheckContext& c, int16_t checkTitle, int16_t repairTitle)
{
    CheckLogLine(c, "");
    CheckLogLine(c, Line(c.mode == 1 ? repairTitle : checkTitle));
    c.logDepth = 0;
}

// Problem 18 or 21 for an index resource: 21 when something it lists was bad.
void Verdict(StructureCheckContext& c, bool sound, const std::string& name, ResType type, int16_t id, bool logSound = true)
{
    // A damaged index is logged whatever logSound says; the flag silences only the good news.
    // CheckMenuBars passes its verbose setting here, the other callers leave the default.
    if (!sound)
        CheckProblemLine(c, kProblemDamaged, name, type, id);
    else if (logSound)
        CheckProblemLine(c, kProblemSound, name, type, id);
}

// The resources of the types that nothing referred to: counted always, each logged in
// verbose mode, their count line when some were found or in verbose mode.
int32_t Unreferenced(StructureCheckContext& c, std::initializer_list<ResType> types, int16_t item)
{
    int32_t n = 0;
    for (const CheckResourceEntry& e : c.resources) {
        // Entries with a nonzero state are passed over as well as the referenced ones. The
        // handlers call this after their own loops, because what they have not yet fetched could
        // not be told apart from what nothing refers to.
        if (e.referenced != 0 || e.state != 0 || std::find(types.begin(), types.end(), e.type) == types.end())
            continue;
        ++n;
        if (c.verbose)
            CheckProblemLine(c, kProblemUnreferenced, e.name, e.type, e.id);
    }
    if (n != 0 || c.verbose)
        CheckLogLine(c, Line(item) + " " + std::to_string(n));
    return n;
}

void Count(StructureCheckContext& c, int16_t checkItem, int16_t repairItem, int32_t total, int32_t sound)
{
    CheckCountLine(c, c.mode == 1 ? repairItem : checkItem, total, sound);
}

// The sums are made in 32 bits and then held at 32767, since the counters are 16 bits wide: 32000
// plus 1000 stays at 32767 instead of turning negative. The bad count grows by the difference, so
// 10 checked and 8 sound add 2. Once a counter has reached the limit, the three no longer need to
// add up.
void Tally(CheckCounters& k, int32_t total, int32_t sound)
{
    k.total = int16_t(std::min<int32_t>(k.total + total, 32767));
    k.sound = int16_t(std::min<int32_t>(k.sound + sound, 32767));
    k.bad = int16_t(std::min<int32_t>(k.bad + total - sound, 32767));
}

// Does nothing in check mode or once an error is pending, so the handlers can call it without
// testing either. What was written before the error stays written.
void Copy(StructureCheckContext& c, const std::vector<uint8_t>& bytes, uint16_t marking, ResType type, int16_t id)
{
    if (c.mode == 1 && c.error == 0)
        CopyResourceToRepair(c, &bytes, marking, type, id);
}

// Puts the default under the type and id of the resource that could not be used, so whatever
// refers to that id needs no change. The marking is 0 because the original's is not taken over. In
// check mode it neither logs nor writes.
void ReplaceWithDefault(StructureCheckContext& c, const std::vector<uint8_t>& replacement, const std::string& name,
                        ResType type, int16_t id)
{
    if (c.mode != 1 || c.error != 0)
        return;
    CheckProblemLine(c, kProblemReplaced, name, type, id);
    CopyResourceToRepair(c, &replacement, 0, type, id);
}

// --- Kind 1: users and groups ---------------------------------------------------------------

uint8_t FormatLevel(StructureCheckContext& c)
{
    std::vector<uint8_t> header;
    // The lookup works on the current resource file, so the source file is made current for it and
    // the earlier one is put back. The bytes are copied out before that, and nothing here keeps
    // the handle.
    const int16_t saved = PseudoCurResFile();
    PseudoUseResFile(c.sourceFile);
    if (Handle h = PseudoGet1Resource(T("PR7Q"), 0); h != nullptr && TbHandleGetSize(h) >= 6)
        header.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + 6);
    PseudoUseResFile(saved);
    // A header that is missing or shorter than 6 bytes counts as level 15, for which Plain and
    // Scrambled treat blocks of every size alike. The level is a single byte, so it needs no byte
    // order conversion.
    return header.size() >= 6 ? header[5] : uint8_t(15);
}

// The users or groups block as stored: unscrambled, in memory order.
std::vector<uint8_t> Plain(StructureCheckContext& c, const std::vector<uint8_t>& stored, uint8_t level)
{
    std::vector<uint8_t> b = stored;
    // Only a block of more than 32767 bytes at level 14 or lower is taken as it stands. Scrambled
    // tests the same condition and must keep doing so: if the two differed, a block would be
    // written back in a form that this function does not undo.
    if (level > 14 || b.size() <= 32767)
        ObfuscateUsers(b.data(), b.size());
    // The conversion has to follow the unscrambling, because it works on the counts and records in
    // the plain block. If it fails, the block is emptied, and UsersLayoutSound then rejects it for
    // having fewer than 4 bytes.
    if (c.otherByteOrder && !b.empty() && ConvertUsersResource(false, int32_t(b.size()), b.data(), false) != noErr)
        b.clear();
    return b;
}

// The layout of one block; the first record when it can be read.
bool UsersLayoutSound(const std::vector<uint8_t>& b, std::vector<uint8_t>* first)
{
    if (b.size() < 4)
        return false;
    size_t at;
    int32_t records, entries, recordSize;
    // The marker has two equal bytes, so it reads the same in either byte order. With it the
    // counts stand at offsets 2 and 4 and the records begin at 6; without it the block starts with
    // the counts and the records begin at 4.
    if (uint16_t(Word(b, 0)) == 0xA0A0) {
        if (b.size() < 6)
            return false;
        records = Word(b, 2);
        entries = Word(b, 4);
        at = 6;
        recordSize = kUserRecord;
    } else {
        records = Word(b, 0);
        entries = Word(b, 2);
        at = 4;
        recordSize = kOldUserRecord;
    }
    // The first record is taken before the counts and the rest of the layout are judged. A block
    // that fails further down can therefore still supply the Designer's record, from which
    // CheckUsersAndGroups rebuilds the users.
    if (first != nullptr && records >= 1 && at + size_t(recordSize) <= b.size()) {
        first->assign(size_t(kUserRecord), 0);
        if (recordSize == kUserRecord) {
            std::memcpy(first->data(), &b[at], size_t(kUserRecord));
        } else {
            // Widens an old record: bytes 0 to 83 keep their place, the last 12 move from 84 to
            // 100, and the 16 bytes between them stay zero from the assign above.
            std::memcpy(first->data(), &b[at], 84);
            std::memcpy(first->data() + 100, &b[at + 84], 12);
        }
    }
    if (records < 0 || entries < 0)
        return false;
    if (at + size_t(records) * size_t(recordSize) > b.size())
        return false;
    at += size_t(records) * size_t(recordSize);
    for (int32_t i = 0; i < entries; ++i) {
        // Both copies of the count, at offsets 0 and 34 of the entry, must lie inside the block
        // before they are compared.
        if (at + 36 > b.size())
            return false;
        const int16_t f = Word(b, at);
        // An entry is 38 bytes plus one word for each unit of its count, so a count of 3 makes 44
        // bytes. The count is stored twice, and a difference between the two marks the block as
        // damaged. This also catches a walk that has lost its place, since later entries are found
        // only through the lengths of the earlier ones.
        if (f < 0 || Word(b, at + 34) != f || at + 38 + 2 * size_t(f) > b.size())
            return false;
        at += 38 + 2 * size_t(f);
    }
    // The walk must end exactly at the end of the block; leftover bytes make the layout unsound
    // just as missing ones do.
    return at == b.size();
}

std::vector<uint8_t> Scrambled(std::vector<uint8_t> b, uint8_t level)
{
    if (level > 14 || b.size() <= 32767)
        ObfuscateUsers(b.data(), b.size());
    return b;
}

} // namespace

// Fetches and tests both blocks first, then takes one of three ways. If both are sound, a repair
// copies them with their hashes. If both are present but one is unsound, a repair writes a new
// block with the Designer alone and an empty groups block. If one is missing, the check ends with
// kCheckIndexMissing. In check mode the first two ways write nothing.
void CheckUsersAndGroups(StructureCheckContext& c)
{
    CheckLogLine(c, "");
    CheckLogLine(c, Line(8));
    const uint8_t level = FormatLevel(c);
    bool passed[2] = { false, false };
    bool present[2] = { false, false };
    std::vector<uint8_t> stored[2];
    uint16_t marking[2] = { 0, 0 };
    std::vector<uint8_t> designer;
    // The pass number is also the resource id: 0 holds the users, 1 the groups. Both have to be
    // read before anything is written, because damage in the groups also decides what becomes of
    // the users.
    for (int pass = 0; pass < 2 && c.error == 0; ++pass) {
        present[pass] = FetchReferencedResource(c, T("PA7Q"), int16_t(pass), pass == 0 ? "Users" : "Groups",
                                                T("PA7Q"), int16_t(pass), &stored[pass], &marking[pass]);
        if (present[pass]) {
            const std::vector<uint8_t> plain = Plain(c, stored[pass], level);
            // Only the users pass asks for the first record. It may be filled even when the layout
            // fails; it stays empty when the block is too short to hold one record or lists none.
            passed[pass] = UsersLayoutSound(plain, pass == 0 ? &designer : nullptr);
        }
        if (!passed[pass])
            c.allSound = false;
        CheckProgress(c, pass == 0 ? 50 : 100, 100);
    }
    const bool both = passed[0] && passed[1];
    CheckLogLine(c, Line(both ? 10 : 11));
    if (c.error != 0)
        return;
    if (both || (present[0] && present[1])) {
        if (c.mode != 1)
            return;
        // The password hashes go with their users.
        std::vector<uint8_t> hashes[2];
        // The hashes are optional: a missing resource leaves its vector empty, and the copy below
        // then leaves it out. They are read directly from the source file, with the current file
        // put back after each read.
        for (int s = 0; s < 2; ++s) {
            const int16_t saved = PseudoCurResFile();
            PseudoUseResFile(c.sourceFile);
            if (Handle h = PseudoGet1Resource(kPasswordHashType, int16_t(s)); h != nullptr && *h != nullptr)
                hashes[s].assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
            PseudoUseResFile(saved);
        }
        if (both) {
            // In the common case the stored bytes go over unchanged. A block in the other byte
            // order is unscrambled, converted and scrambled again with the same level, so that the
            // copy can be read on this machine.
            for (int s = 0; s < 2 && c.error == 0; ++s) {
                // Written in the target's byte order (its own).
                std::vector<uint8_t> block = c.otherByteOrder ? Scrambled(Plain(c, stored[s], level), level) : stored[s];
                CopyResourceToRepair(c, &block, marking[s], T("PA7Q"), int16_t(s));
                if (!hashes[s].empty())
                    CopyResourceToRepair(c, &hashes[s], 0, kPasswordHashType, int16_t(s));
            }
            CheckLogLine(c, Line(17));
            return;
        }
        // The Designer alone, with the name and password of the kept record.
        c.usersReset = 1;
        // One record behind the marker and the counts, 118 bytes in all, with the entry count at
        // offset 4 left at zero. Because usersReset is now set, the later checks of menus, project
        // methods, forms and tables in this context also clear words of their own, so this check
        // has to run before them.
        std::vector<uint8_t> users(6 + kUserRecord, 0);
        const uint16_t marker = 0xA0A0;
        const int16_t one = 1;
        std::memcpy(&users[0], &marker, 2);
        std::memcpy(&users[2], &one, 2);
        uint8_t* r = &users[6];
        bool needsPassword = true;
        PasswordHash hash;
        if (!designer.empty()) {
            // The 48 bytes are the name field (length byte at 4, up to 31 characters) and the
            // 16-byte password field from 36 to 51. The first 4 bytes of the kept record are not
            // taken over and stay zero.
            std::memcpy(r + 4, designer.data() + 4, 48);
            std::vector<PasswordHash> kept;
            // The hashes stand in the order of the users, so the first one belongs to the one
            // record kept. If the resource is missing, cannot be decoded or is empty, the hash
            // stays at its default, and a nonzero password length then leads to a new password.
            if (!hashes[0].empty() && DecodePasswordHashes(hashes[0].data(), hashes[0].size(), kept) && !kept.empty())
                hash = kept[0];
            // A Designer without a password had none before: nothing is given away.
            needsPassword = r[36] != 0 && !hash.HasPassword();
        } else {
            // Without a readable record the name comes from the text resources, cut to 31
            // characters so that it fits its 32-byte field with the length byte. needsPassword
            // keeps its starting value of true on this path.
            const std::string name = CheckText(133, 1).substr(0, 31);
            r[4] = uint8_t(name.size());
            std::memcpy(r + 5, name.data(), name.size());
        }
        if (needsPassword) {
            // No password opens it until the Designer has chosen one.
            std::memset(r + 36, 0, 16);
            // A length of zero would read as a Designer without a password, as the test above
            // shows. So the field gets a length of 8 and eight random bytes, and the hash is
            // marked unusable to match.
            r[36] = 8;
            RandomBytes(r + 37, 8);
            hash = PasswordHash {};
            hash.kind = kUnusablePassword;
        }
        r[52] = 0;
        RandomBytes(r + 53, 15);
        // These are the 16 bytes that a 96-byte record does not have; they are set here whichever
        // layout the kept record came from.
        std::memset(r + 84, 0xFF, 16);
        // The marker with no records and no entries: 6 bytes, which UsersLayoutSound accepts
        // because its walk ends at once.
        const std::vector<uint8_t> groups = { 0xA0, 0xA0, 0, 0, 0, 0 };
        const std::vector<uint8_t> usersBlock = Scrambled(users, level);
        const std::vector<uint8_t> groupsBlock = Scrambled(groups, level);
        // One hash for the one user, and an empty list for the groups. Hashes of users who no
        // longer exist are not carried into the copy.
        const std::vector<uint8_t> userHashes = EncodePasswordHashes({ hash });
        const std::vector<uint8_t> noHashes = EncodePasswordHashes({});
        CopyResourceToRepair(c, &usersBlock, marking[0], T("PA7Q"), 0);
        CopyResourceToRepair(c, &groupsBlock, marking[1], T("PA7Q"), 1);
        CopyResourceToRepair(c, &userHashes, 0, kPasswordHashType, 0);
        CopyResourceToRepair(c, &noHashes, 0, kPasswordHashType, 1);
        if (needsPassword) {
            const std::vector<uint8_t> mark = { 1 };
            CopyResourceToRepair(c, &mark, 0, kNewPasswordMark, 0);
        }
        CheckLogLine(c, Line(16));
        return;
    }
    // Reached only when at least one of the two blocks was not there, in either mode. Nothing has
    // been written by then, since the copies are made further up.
    c.error = kCheckIndexMissing;
    c.allSound = false;
}

// --- Kind 2: choice lists -----------------------------------------------------------------------

void CheckChoiceLists(StructureCheckContext& c)
{
    // The directory gives each list a name and a number. Each list is fetched and copied or
    // replaced, and the directory itself is written last, as it was read, since a replacement
    // keeps the number of its list.
    Begin(c, 18, 19);
    std::vector<uint8_t> lists;
    uint16_t marking = 0;
    const std::string indexName = Line(20);
    if (!FetchReferencedResource(c, T("LE7Q"), 0, indexName, 0, 0, &lists, &marking))
        return;
    // An empty resource is a valid directory without lists. A negative count stands for a
    // directory that cannot be read; a repair then writes the default directory in its place, and
    // the lists of the old one are not visited.
    const int16_t count = lists.empty() ? int16_t(0) : ChoiceDirectoryCount(lists.data(), int32_t(lists.size()));
    if (count < 0) {
        if (c.mode == 1) {
            CheckProblemLine(c, kProblemMended, indexName, T("LE7Q"), 0);
            CopyResourceToRepair(c, &c.defaultLists, 0, T("LE7Q"), 0);
        } else {
            CheckProblemLine(c, kProblemDamaged, indexName, T("LE7Q"), 0);
        }
        return;
    }
    int32_t sound = 0;
    for (int16_t i = 0; i < count && c.error == 0; ++i) {
        CheckProgress(c, i, count);
        // The directory functions count from 1, the loop from 0. The pointer is turned into an
        // offset so that PName can hold the name within the block.
        const size_t at = size_t(ChoiceDirectoryEntry(lists.data(), int16_t(i + 1)) - lists.data());
        const std::string name = PName(lists, at, kListEntryNameSize);
        const int16_t id = ChoiceDirectoryNumber(lists.data(), int16_t(i + 1));
        const CheckResourceEntry& en = FindCheckResource(c, T("EN7Q"), id);
        // A list may be stored under either of two types with the same number. EN7Q is preferred
        // when an entry of that type was found and its state is not 1; otherwise List is used,
        // also for the replacement. Comparing the type is how this code tells that the lookup
        // found something.
        const ResType type = en.type == T("EN7Q") && en.state != 1 ? T("EN7Q") : T("List");
        std::vector<uint8_t> list;
        uint16_t listMarking = 0;
        if (FetchReferencedResource(c, type, id, name, T("LE7Q"), 0, &list, &listMarking)) {
            ++sound;
            Copy(c, list, listMarking, type, id);
        } else {
            ReplaceWithDefault(c, c.defaultChoiceList, name, type, id);
        }
    }
    CheckProgress(c, count, count);
    Tally(c.counters[2], count, sound);
    Verdict(c, sound == count, indexName, T("LE7Q"), 0);
    Count(c, 22, 23, count, sound);
    c.counters[2].unreferenced = int16_t(Unreferenced(c, { T("List"), T("EN7Q") }, 21));
    Copy(c, lists, marking, T("LE7Q"), 0);
}

// --- Kind 3: menu bars ----------------------------------------------------------------------------

void CheckMenuBars(StructureCheckContext& c)
{
    // Works down three levels: the index lists bar ids, each bar lists menu ids, and each menu
    // holds its items. Menus are written before their bar and the bars before the index. A bad
    // menu makes its bar bad, and a bad bar makes the index bad.
    Begin(c, 24, 25);
    std::vector<uint8_t> bars;
    uint16_t barsMarking = 0;
    const std::string indexName = Line(26);
    if (!FetchReferencedResource(c, T("LIBA"), 0, indexName, 0, 0, &bars, &barsMarking))
        return;
    const int16_t count = std::max<int16_t>(Word(bars, 0), 0);
    // The count is held to the ids that really fit behind it: a count of 5 in a block of 8 bytes
    // gives (8 - 2) / 2 = 3. Without this, the missing ids would read as 0 and be looked up as
    // bars.
    const int16_t listed = int16_t(std::min<size_t>(size_t(count), bars.size() >= 2 ? (bars.size() - 2) / 2 : 0));
    int32_t barTotal = 0, barSound = 0, menuTotal = 0, menuSound = 0;
    bool someBarBad = false;
    for (int16_t b = 0; b < listed && c.error == 0; ++b) {
        CheckProgress(c, b, listed);
        const int16_t barId = Word(bars, 2 + 2 * size_t(b));
        // An id of -1 is an unused slot and is not counted as a bar.
        if (barId == -1)
            continue;
        ++barTotal;
        std::vector<uint8_t> bar;
        uint16_t barMarking = 0;
        const std::string barName = Line(27);
        // A bar too short for its count word is treated like one that could not be read. It is
        // counted but not sound, and its menus are not walked, since their ids cannot be known.
        if (!FetchReferencedResource(c, T("BA7Q"), barId, barName, T("LIBA"), 0, &bar, &barMarking) || bar.size() < 2) {
            someBarBad = true;
            ReplaceWithDefault(c, c.defaultBar, barName, T("BA7Q"), barId);
            continue;
        }
        const int16_t menus = std::max<int16_t>(Word(bar, 0), 0);
        int32_t seen = 0, good = 0;
        for (int16_t m = 0; m < menus && c.error == 0; ++m) {
            // The menu entries begin at offset 12 and are 6 bytes long with the id first, so the
            // third one is at 24. If the bar ends before its count does, the rest is not counted.
            const size_t at = 12 + 6 * size_t(m);
            if (at + 2 > bar.size())
                break;
            const int16_t menuId = Word(bar, at);
            ++seen;
            std::vector<uint8_t> menu;
            uint16_t menuMarking = 0;
            const bool read = FetchReferencedResource(c, T("MEN4"), menuId, std::string(), T("BA7Q"), barId, &menu, &menuMarking);
            const std::string title = read ? PName(menu, 2, 16) : std::string();
            // The fetch was given no name, because the title is known only after reading the menu;
            // the entry gets it now.
            FindCheckResource(c, T("MEN4"), menuId).name = title;
            const int16_t items = read ? Word(menu, 0) : int16_t(0);
            // The size of the head is tested first because the division rounds toward zero: 20
            // bytes would give (20 - 24) / 86 = 0 and pass for a menu without items. With 281
            // bytes, (281 - 24) / 86 = 2, so a count of 3 is too short by one byte.
            const bool tooShort = read && (menu.size() < size_t(kMenuHead) || items < 0 ||
                                           (int32_t(menu.size()) - kMenuHead) / kMenuItem < items);
            if (!read || tooShort) {
                // After a users reset the words of each item must be cleared, and here the items
                // do not match their count. The error stops the menu check, and the index is then
                // not written.
                if (tooShort && c.usersReset) {
                    c.error = -1;
                    break;
                }
                if (tooShort)
                    CheckProblemLine(c, kProblemDamaged, title, T("MEN4"), menuId);
                ReplaceWithDefault(c, c.defaultMenu, title, T("MEN4"), menuId);
                continue;
            }
            ++good;
            if (c.usersReset) {
                for (int16_t i = 0; i < items; ++i) {
                    const size_t item = size_t(kMenuHead) + size_t(kMenuItem) * size_t(i);
                    // The words at 70 and 72 of each item are cleared in the fetched bytes, so
                    // this has to come before the menu is copied. An item is logged only if one of
                    // them was set.
                    if (Word(menu, item + 70) != 0 || Word(menu, item + 72) != 0) {
                        CheckLogLine(c, Line(13) + " " + PName(menu, item, 32) + " " + title);
                        SetWord(menu, item + 70, 0);
                        SetWord(menu, item + 72, 0);
                    }
                }
            }
            Copy(c, menu, menuMarking, T("MEN4"), menuId);
        }
        menuTotal += seen;
        menuSound += good;
        // The bar is still copied when one of its menus was bad, because the replacement has the
        // same id. It only loses its place among the sound ones.
        if (seen != good) {
            CheckProblemLine(c, kProblemDamaged, barName, T("BA7Q"), barId);
            someBarBad = true;
        } else {
            ++barSound;
        }
        Copy(c, bar, barMarking, T("BA7Q"), barId);
    }
    if (c.error != 0)
        return;
    CheckProgress(c, listed, listed);
    Tally(c.counters[3], barTotal + menuTotal, barSound + menuSound);
    Count(c, 32, 33, menuTotal, menuSound);
    Count(c, 30, 31, barTotal, barSound);
    Verdict(c, !someBarBad, indexName, T("LIBA"), 0, c.verbose);
    c.counters[3].unreferenced = int16_t(Unreferenced(c, { T("BA7Q") }, 29) + Unreferenced(c, { T("MEN4") }, 28));
    Copy(c, bars, barsMarking, T("LIBA"), 0);
}

// --- Kind 4: database methods --------------------------------------------------------------------

void CheckDatabaseMethods(StructureCheckContext& c)
{
    Begin(c, 34, 35);
    std::vector<uint8_t> methods;
    uint16_t marking = 0;
    const std::string indexName = Line(36);
    // A structure without this resource is not damaged: the check reports zero methods. A repair
    // adds the resource as 20 bytes of 0xFF, which read as ten ids of -1, the value that the loop
    // below skips.
    if (FindCheckResource(c, T("DBPR"), 0).type != T("DBPR")) {
        if (c.mode != 1) {
            Count(c, 37, 38, 0, 0);
            return;
        }
        methods.assign(20, 0xFF);
        CopyResourceToRepair(c, &methods, 0, T("DBPR"), 0);
        Count(c, 37, 38, 0, 0);
        return;
    }
    if (!FetchReferencedResource(c, T("DBPR"), 0, indexName, 0, 0, &methods, &marking))
        return;
    const int32_t n = int32_t(methods.size() / 2);
    int32_t total = 0, sound = 0;
    for (int32_t i = 0; i < n && c.error == 0; ++i) {
        CheckProgress(c, i, n);
        const int16_t id = Word(methods, 2 * size_t(i));
        // Both 0 and -1 mean that there is no method in this place; neither is counted.
        if (id == -1 || id == 0)
            continue;
        ++total;
        if (CheckMethodCode(c, id, CheckText(405, int16_t(i + 2)), T("DBPR"), 0, 0) == 0)
            ++sound;
    }
    CheckProgress(c, n, n);
    Tally(c.counters[4], total, sound);
    Verdict(c, total == sound, indexName, T("DBPR"), 0);
    Count(c, 37, 38, total, sound);
    Copy(c, methods, marking, T("DBPR"), 0);
}

// --- Kind 5: project methods -----------------------------------------------------------------------

void CheckProjectMethods(StructureCheckContext& c)
{
    Begin(c, 39, 40);
    std::vector<uint8_t> methods;
    uint16_t marking = 0;
    const std::string indexName = Line(41);
    if (!FetchReferencedResource(c, T("TP7Q"), 0, indexName, 0, 0, &methods, &marking))
        return;
    const int32_t n = int32_t(methods.size() / kMethodEntry);
    int32_t total = 0, sound = 0;
    for (int32_t i = 0; i < n && c.error == 0; ++i) {
        CheckProgress(c, i, n);
        const size_t at = size_t(kMethodEntry) * size_t(i);
        const std::string name = PName(methods, at, 32);
        // Cleared before the id is looked at, so that entries without a method are reset too. The
        // changes stay in the index and reach the repaired copy with the last line of this
        // function.
        if (c.usersReset && (Word(methods, at + 38) != 0 || Word(methods, at + 40) != 0)) {
            CheckLogLine(c, Line(12) + " " + name);
            SetWord(methods, at + 38, 0);
            SetWord(methods, at + 40, 0);
        }
        const int16_t id = Word(methods, at + 32);
        if (id == 0 || id == -1)
            continue;
        ++total;
        if (CheckMethodCode(c, id, name, T("TP7Q"), 0, 0) == 0)
            ++sound;
    }
    CheckProgress(c, n, n);
    Tally(c.counters[5], total, sound);
    Verdict(c, total == sound, indexName, T("TP7Q"), 0);
    Count(c, 42, 43, total, sound);
    Copy(c, methods, marking, T("TP7Q"), 0);
}

// --- Kinds 6 and 7: pictures and help tips -------------------------------------------------------

namespace {

// An index of entries that each name a resource (a name, then its id): each resource is
// copied when it can be read and replaced by the default otherwise.
struct IndexedKind {
    int16_t kind;
    ResType indexType;
    int16_t indexId;
    ResType type;
    // Entry i starts at head + entry * i, with its name there and its id idAt bytes further on.
    // For pictures (2, 34, 32, 32) the second entry starts at 36 and its id is at 68.
    size_t head, entry, nameField, idAt;
    int16_t checkCount, repairCount, unreferencedItem;
};

// The caller must hold count to the whole entries in the index. Beyond the end a name would read
// as empty and an id as 0, and the default would be written under that id. The index is copied
// last and unchanged, since replacements keep their ids.
void CheckIndexedResources(StructureCheckContext& c, const IndexedKind& k, const std::string& indexName,
                           const std::vector<uint8_t>& index, uint16_t marking, int32_t count,
                           const std::vector<uint8_t>& replacement)
{
    int32_t sound = 0;
    for (int32_t i = 0; i < count && c.error == 0; ++i) {
        CheckProgress(c, i, count);
        const size_t at = k.head + k.entry * size_t(i);
        const std::string name = PName(index, at, k.nameField);
        const int16_t id = Word(index, at + k.idAt);
        std::vector<uint8_t> bytes;
        uint16_t bytesMarking = 0;
        if (FetchReferencedResource(c, k.type, id, name, k.indexType, k.indexId, &bytes, &bytesMarking)) {
            ++sound;
            Copy(c, bytes, bytesMarking, k.type, id);
        } else {
            ReplaceWithDefault(c, replacement, name, k.type, id);
        }
    }
    CheckProgress(c, count, count);
    Tally(c.counters[k.kind], count, sound);
    Verdict(c, sound == count, indexName, k.indexType, k.indexId);
    Count(c, k.checkCount, k.repairCount, count, sound);
    c.counters[k.kind].unreferenced = int16_t(Unreferenced(c, { k.type }, k.unreferencedItem));
    Copy(c, index, marking, k.indexType, k.indexId);
}

} // namespace

void CheckPictures(StructureCheckContext& c)
{
    Begin(c, 48, 49);
    const std::string indexName = Line(50);
    // A structure need not have a picture index: this is logged as sound with zero counts. The
    // pictures present are still reported, since without an index nothing here refers to them.
    if (FindCheckResource(c, T("PIC#"), 128).type != T("PIC#")) {
        CheckProblemLine(c, kProblemSound, indexName, T("PIC#"), 128);
        Count(c, 51, 52, 0, 0);
        c.counters[6].unreferenced = int16_t(Unreferenced(c, { T("PICT") }, 53));
        return;
    }
    std::vector<uint8_t> pictures;
    uint16_t marking = 0;
    if (!FetchReferencedResource(c, T("PIC#"), 128, indexName, 0, 0, &pictures, &marking))
        return;
    // The count word is held to the entries that fit behind it: 70 bytes have room for (70 - 2) /
    // 34 = 2, whatever the word says. A negative count becomes 0.
    const int32_t count = std::clamp<int32_t>(Word(pictures, 0), 0,
                                              pictures.size() >= 2 ? int32_t((pictures.size() - 2) / 34) : 0);
    const IndexedKind k { 6, T("PIC#"), 128, T("PICT"), 2, 34, 32, 32, 51, 52, 53 };
    CheckIndexedResources(c, k, indexName, pictures, marking, count, c.defaultPicture);
}

void CheckHelpTips(StructureCheckContext& c)
{
    Begin(c, 54, 55);
    std::vector<uint8_t> tips;
    uint16_t marking = 0;
    const std::string indexName = Line(56);
    if (!FetchReferencedResource(c, T("LiHe"), 0, indexName, 0, 0, &tips, &marking))
        return;
    // This index has neither head nor count word, so the number of tips comes from its size: 54
    // bytes hold three entries of 18.
    const IndexedKind k { 7, T("LiHe"), 0, T("HE7Q"), 0, 18, 16, 16, 57, 58, 59 };
    CheckIndexedResources(c, k, indexName, tips, marking, int32_t(tips.size() / 18), c.defaultTip);
}

// --- Kind 8: tables and forms ---------------------------------------------------------------------------

namespace {

// One tally is passed by reference through all tables, subtables and forms. Wanted rises when a
// field table is referred to, found when it could be fetched; the header counts as damaged when
// they differ at the end.
struct TableTally {
    int32_t tables = 0, tablesSound = 0;
    int32_t fieldTablesFound = 0, fieldTablesWanted = 0;
    int32_t tableMethods = 0, tableMethodsSound = 0;
    int32_t forms = 0, formsSound = 0;
    int32_t formMethods = 0, formMethodsSound = 0;
    int32_t objectMethods = 0, objectMethodsSound = 0;
};

// The chunks of a chunk form, checked for their object methods: false when the form
// does not read as chunks (a size past its end, nesting too deep).
class FormWalker {
public:
    FormWalker(StructureCheckContext& c, const std::string& name, int16_t formId, int16_t table, TableTally& tally)
        : fC(c), fName(name), fFormId(formId), fTable(table), fTally(tally)
    {
    }

    bool Walk(const std::vector<uint8_t>& data)
    {
        // The four letters reversed mean that the ids and sizes of all chunks are stored in the
        // other byte order. This must be known before the first chunk is read.
        fReversed = data.size() >= 4 && std::memcmp(data.data(), "MROF", 4) == 0;
        return Group(data, 0, data.size(), false, 0);
    }

private:
    uint32_t Id(const uint8_t* p) const
    {
        // Put together with the first byte on top: the bytes "MROF" give 0x4D524F46, which swapped
        // is 0x464F524D, the value of "FORM". The comparisons in Group therefore work for both
        // orders.
        const uint32_t id = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        return fReversed ? __builtin_bswap32(id) : id;
    }
    uint32_t Size(const uint8_t* p) const { return Id(p); }
    int16_t Number(const uint8_t* p) const
    {
        int16_t v = 0;
        std::memcpy(&v, p, 2);
        // The numbers inside a chunk follow the byte order of the structure, not that of the chunk
        // ids, so fReversed plays no part here.
        return fC.otherByteOrder ? int16_t(__builtin_bswap16(uint16_t(v))) : v;
    }

    void CheckObject(int16_t method)
    {
        if (method == 0 || method == -1)
            return;
        ++fTally.objectMethods;
        if (CheckMethodCode(fC, method, fName + ".", T("FO7Q"), fFormId, fTable) == 0)
            ++fTally.objectMethodsSound;
    }

    // A text of a column: a 32-bit count of UTF-16 units, the units and a zero unit.
    bool SkipText(const std::vector<uint8_t>& d, size_t* at, size_t end) const
    {
        if (*at + 4 > end)
            return false;
        uint32_t n = 0;
        std::memcpy(&n, &d[*at], 4);
        if (fC.otherByteOrder)
            n = __builtin_bswap32(n);
        *at += 4;
        // An empty text is the count alone, without a zero unit behind it. A text of three units
        // takes 4 + 6 + 2 = 12 bytes.
        if (n == 0)
            return true;
        // Dividing the room that is left avoids doubling a count that may be damaged. The last
        // line then catches the case where the units fit but the zero unit does not.
        if (n > (end - *at) / 2)
            return false;
        *at += 2 * size_t(n) + 2;
        return *at <= end;
    }

    // A list box keeps its method behind its name and its variable, not in the head
    // of the other editable objects: rectangle, name (Pascal), two words, two bytes,
    // the variable (text), four bytes, the event set (length, words), then the method.
    void CheckListBox(const std::vector<uint8_t>& d, size_t at, size_t end)
    {
        at += 8;
        if (at >= end)
            return;
        // For a name of 5 characters this moves on by 1 + 5 + 2 + 2 + 1 + 1 = 12 bytes. It may go
        // past the end; SkipText then finds no room for its count and returns false. Giving up
        // here leaves the method unchecked but does not make the form bad.
        at += 1 + size_t(d[at]) + 2 + 2 + 1 + 1;
        if (!SkipText(d, &at, end))
            return;
        at += 4;
        if (at + 4 > end)
            return;
        uint32_t events = 0;
        std::memcpy(&events, &d[at], 4);
        if (fC.otherByteOrder)
            events = __builtin_bswap32(events);
        at += 4;
        // The position is known to be within the chunk here, so the subtraction cannot wrap, and a
        // damaged length is caught before it is added.
        if (events > end - at)
            return;
        at += events;
        if (at + 2 <= end)
            CheckObject(Number(&d[at]));
    }

    void CheckColumn(const std::vector<uint8_t>& d, size_t at, size_t end)
    {
        // name, visible byte, three widths, two bytes, the filter text, three lists,
        // the event set (length, 8 bytes), then the method.
        if (!SkipText(d, &at, end))
            return;
        at += 1 + 6 + 2;
        if (!SkipText(d, &at, end))
            return;
        // Three list words, the length of the event set and its 8 bytes. Unlike in a list box, the
        // length is not read but skipped with the rest.
        at += 6 + 4 + 8;
        if (at + 2 <= end)
            CheckObject(Number(&d[at]));
    }

    bool Group(const std::vector<uint8_t>& d, size_t at, size_t end, bool objects, int depth)
    {
        // The depth limit stops the recursion on forms nested beyond what is accepted. The form
        // then counts as bad, since the false is passed up through all levels.
        if (depth > 16)
            return false;
        // Fewer than 8 bytes at the end cannot hold a chunk head and are ignored. A pending error
        // also ends the loop, with true; the copy that follows tests the error itself.
        while (at + 8 <= end && fC.error == 0) {
            const uint32_t id = Id(&d[at]);
            const uint32_t size = Size(&d[at + 4]);
            const size_t body = at + 8;
            if (size > end - body)
                return false;
            // Chunks are padded to an even length, and the size does not count the padding: a size
            // of 5 moves on by 6. The pad byte may be absent at the very end, which is why the
            // next position is held to the end of the group below.
            const size_t next = body + size + (size & 1);
            if (id == Id4("FORM") || id == Id4("LIST") || id == Id4("CAT ") || id == Id4("PROP")) {
                if (size < 4)
                    return false;
                const uint32_t kind = Id(&d[body]);
                // A group chunk starts with four bytes naming its content. Object chunks count
                // only directly inside these three kinds of group; the same ids elsewhere are
                // passed over.
                const bool inner = kind == Id4("LAYO") || kind == Id4("OBJG") || kind == Id4("OBJS");
                if (!Group(d, body + 4, body + size, inner, depth + 1))
                    return false;
            } else if (objects && (id == Id4("FILD") || id == Id4("VAR "))) {
                // The method id is the word at offset 14, so the chunk needs 16 bytes. A shorter
                // one is skipped without making the form bad.
                if (size >= 16)
                    CheckObject(Number(&d[body + 14]));
            } else if (objects && id == Id4("GDTL")) {
                CheckListBox(d, body, body + size);
            } else if (objects && id == Id4("GCLM")) {
                CheckColumn(d, body, body + size);
            }
            at = std::min(next, end);
        }
        return true;
    }

    static constexpr uint32_t Id4(const char (&s)[5])
    {
        return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
    }

    StructureCheckContext& fC;
    std::string fName;
    int16_t fFormId;
    int16_t fTable;
    TableTally& fTally;
    bool fReversed = false;
};

// Checks one form: false when it is bad (unreadable, or chunks that do not read).
bool CheckForm(StructureCheckContext& c, int16_t formId, const std::string& name, int16_t listId, int16_t table,
               TableTally& tally)
{
    std::vector<uint8_t> form;
    uint16_t marking = 0;
    if (!FetchReferencedResource(c, T("FO7Q"), formId, name, T("TF7Q"), listId, &form, &marking))
        return false;
    bool sound;
    // The first four bytes decide between a chunk form and the previous layout. While walking,
    // object methods are checked and counted at once, so they stay in the tally even if the form
    // then turns out bad.
    if (form.size() >= 4 && (std::memcmp(form.data(), "FORM", 4) == 0 || std::memcmp(form.data(), "MROF", 4) == 0)) {
        FormWalker walker(c, name, formId, table, tally);
        sound = walker.Walk(form);
    } else {
        // A form of the previous layout (version 13): kept as it is; its objects are
        // not read here.
        sound = form.size() >= 4 && Word(form, 0) == 13;
    }
    if (!sound) {
        CheckProblemLine(c, kProblemDamaged, name, T("FO7Q"), formId);
        return false;
    }
    Copy(c, form, marking, T("FO7Q"), formId);
    return true;
}

// Handles one field table and what hangs on it: first the subtables, by recursion, then the
// table's method, the list of forms, and each form. The field table itself is written by the
// caller after this returns. Each return path must lower logDepth again, since it is raised once
// here.
void WalkTable(StructureCheckContext& c, const std::vector<uint8_t>& fields, int16_t fieldsId, const std::string& tableName,
               int16_t table, TableTally& tally)
{
    FindCheckResource(c, T("FI7Q"), fieldsId).name = Line(81) + " " + tableName;
    // The count is held to the whole descriptors behind the head, so that the direct read of the
    // type byte in the loop stays inside the block: 162 bytes allow (162 - 30) / 66 = 2 fields.
    const int16_t count = int16_t(std::clamp<int32_t>(Word(fields, 0), 0,
                                                       fields.size() >= size_t(kFieldHead)
                                                           ? int32_t((fields.size() - kFieldHead) / kFieldDescriptor)
                                                           : 0));
    ++c.logDepth;
    for (int16_t f = 0; f < count && c.error == 0; ++f) {
        const size_t at = size_t(kFieldHead) + size_t(kFieldDescriptor) * size_t(f);
        if (fields[at + 32] != kSubtableType)
            continue;
        // Where the structure's field tables keep it (the engine's layout).
        const int16_t subId = Word(fields, at + size_t(kFdSubtable));
        const std::string subName = tableName + "'" + PName(fields, at, 32);
        // Counted before the fetch, so that a subtable that cannot be read leaves found below
        // wanted.
        ++tally.fieldTablesWanted;
        std::vector<uint8_t> sub;
        uint16_t subMarking = 0;
        if (!FetchReferencedResource(c, T("FI7Q"), subId, subName, T("FI7Q"), fieldsId, &sub, &subMarking))
            continue;
        ++tally.fieldTablesFound;
        // The subtable keeps the number of the top table, so its forms and methods are checked
        // under that number.
        WalkTable(c, sub, subId, subName, table, tally);
        Copy(c, sub, subMarking, T("FI7Q"), subId);
    }
    const int16_t method = Word(fields, 2);
    if (method != 0 && method != -1 && c.error == 0) {
        ++tally.tableMethods;
        if (CheckMethodCode(c, method, Line(79) + " " + tableName, T("FI7Q"), fieldsId, table) == 0)
            ++tally.tableMethodsSound;
    }
    const int16_t listId = Word(fields, 4);
    std::vector<uint8_t> forms;
    uint16_t formsMarking = 0;
    const std::string listName = Line(80) + " " + tableName;
    const bool read = c.error == 0 && FetchReferencedResource(c, T("TF7Q"), listId, listName, T("FI7Q"), fieldsId, &forms, &formsMarking);
    if (c.error != 0) {
        --c.logDepth;
        return;
    }
    // A list shorter than its 6-byte head is replaced by six zero bytes, a list of no forms. The
    // error was tested first, so that a fetch stopped by an error is not taken for a damaged list.
    if (!read || forms.size() <= 5) {
        CheckProblemLine(c, kProblemDamaged, listName, T("TF7Q"), listId);
        if (c.mode == 1) {
            const std::vector<uint8_t> empty(6, 0);
            CheckProblemLine(c, kProblemReplaced, listName, T("TF7Q"), listId);
            CopyResourceToRepair(c, &empty, 0, T("TF7Q"), listId);
        }
        --c.logDepth;
        return;
    }
    const int16_t formCount = Word(forms, 0);
    // Here the list has a head, but its entries do not fit its count. That is not mended: the
    // error ends the check of the tables, and neither this list nor the header is written.
    if (formCount < 0 || (int32_t(forms.size()) - kFormListHead) / kFormEntry < formCount) {
        CheckProblemLine(c, kProblemDamaged, listName, T("TF7Q"), listId);
        c.error = -1;
        --c.logDepth;
        return;
    }
    bool listBad = false;
    // Both words must lie between 0 and the number of forms: with 3 forms, a stored 7 becomes 1.
    // The list is logged as damaged but copied with the corrected word.
    for (size_t which : { size_t(2), size_t(4) })
        if (Word(forms, which) < 0 || Word(forms, which) > formCount) {
            listBad = true;
            SetWord(forms, which, 1);
        }
    for (int16_t i = 0; i < formCount && c.error == 0; ++i) {
        const size_t at = size_t(kFormListHead) + size_t(kFormEntry) * size_t(i);
        const std::string formName = tableName + "." + PName(forms, at, 32);
        if (c.usersReset && (Word(forms, at + 44) != 0 || Word(forms, at + 46) != 0)) {
            CheckLogLine(c, Line(14) + " " + formName);
            SetWord(forms, at + 44, 0);
            SetWord(forms, at + 46, 0);
        }
        const int16_t formId = Word(forms, at + 32);
        ++tally.forms;
        if (CheckForm(c, formId, formName, listId, table, tally)) {
            ++tally.formsSound;
        } else if (c.error == 0) {
            // In a repair the default form takes the id of the bad one, so the entry in the list
            // stays valid. The form's own method is checked below in either case, since its id is
            // in the list and not in the form.
            listBad = true;
            if (c.mode == 1 && !c.defaultForm.empty())
                ReplaceWithDefault(c, c.defaultForm, formName, T("FO7Q"), formId);
        }
        const int16_t formMethod = Word(forms, at + 34);
        if (formMethod != 0 && formMethod != -1 && c.error == 0) {
            ++tally.formMethods;
            if (CheckMethodCode(c, formMethod, Line(78) + " " + formName, T("TF7Q"), listId, table) == 0)
                ++tally.formMethodsSound;
        }
    }
    if (listBad)
        CheckProblemLine(c, kProblemDamaged, listName, T("TF7Q"), listId);
    Copy(c, forms, formsMarking, T("TF7Q"), listId);
    --c.logDepth;
}

} // namespace

void CheckTablesAndForms(StructureCheckContext& c)
{
    Begin(c, 60, 61);
    std::vector<uint8_t> header, names;
    uint16_t headerMarking = 0, namesMarking = 0;
    // Both resources are fetched before either result is tested, so one run reports on both. An
    // error that a fetch has already set is kept; otherwise the missing index becomes the error.
    const bool haveHeader = FetchReferencedResource(c, T("PR7Q"), 0, Line(62), 0, 0, &header, &headerMarking);
    const bool haveNames = FetchReferencedResource(c, T("WN7Q"), 0, Line(63), 0, 0, &names, &namesMarking);
    if (!haveHeader || !haveNames || header.size() < 2) {
        if (c.error == 0)
            c.error = kCheckIndexMissing;
        return;
    }
    const int16_t count = std::max<int16_t>(Word(header, 0), 0);
    TableTally tally;
    for (int16_t n = 1; n <= count && c.error == 0; ++n) {
        CheckProgress(c, n - 1, count);
        // Tables are numbered from 1 and each takes 14 bytes, so table 1 is at 78 and table 2 at
        // 92. The names lie 32 bytes apart in their own resource: table 3 has its name at 64.
        const size_t entry = 64 + 14 * size_t(n);
        if (entry + 2 > header.size())
            break;
        ++tally.tables;
        ++tally.fieldTablesWanted;
        const int16_t fieldsId = Word(header, entry);
        const std::string tableName = "[" + PName(names, 32 * size_t(n - 1), 32) + "]";
        std::vector<uint8_t> fields;
        uint16_t fieldsMarking = 0;
        if (!FetchReferencedResource(c, T("FI7Q"), fieldsId, tableName, T("PR7Q"), 0, &fields, &fieldsMarking))
            continue;
        ++tally.fieldTablesFound;
        // The field table holds a table number at offset 6, which must be from 1 to the number of
        // tables. If it is not, or the head is incomplete, the table is neither walked nor copied,
        // and it does not count as sound.
        const int16_t stored = Word(fields, 6);
        if (fields.size() < size_t(kFieldHead) || stored < 1 || stored > count) {
            CheckLogLine(c, CheckText(kCheckMessages, 9) + " " + tableName);
            FindCheckResource(c, T("FI7Q"), fieldsId).damaged = 1;
            c.allSound = false;
            continue;
        }
        if (c.usersReset) {
            bool any = false;
            // Clears the five words behind the field table id in the header. The table is logged
            // once if one of them was set; the header itself is written at the end of the
            // function.
            for (size_t w = 0; w < 5; ++w) {
                any = any || Word(header, entry + 2 + 2 * w) != 0;
                SetWord(header, entry + 2 + 2 * w, 0);
            }
            if (any)
                CheckLogLine(c, Line(15) + " " + tableName);
        }
        c.logDepth = 0;
        // A table is sound when its walk, subtables included, added no bad form. Bad methods do
        // not count against it; they have their own lines below.
        const int32_t before = tally.forms - tally.formsSound;
        WalkTable(c, fields, fieldsId, tableName, n, tally);
        if (tally.forms - tally.formsSound == before)
            ++tally.tablesSound;
        Copy(c, fields, fieldsMarking, T("FI7Q"), fieldsId);
    }
    if (c.error != 0)
        return;
    CheckProgress(c, count, count);
    CheckProblemLine(c, kProblemSound, Line(63), T("WN7Q"), 0);
    Verdict(c, tally.fieldTablesFound == tally.fieldTablesWanted, Line(62), T("PR7Q"), 0);
    Count(c, 65, 66, tally.tables, tally.tablesSound);
    Count(c, 67, 68, tally.tableMethods, tally.tableMethodsSound);
    Count(c, 69, 70, tally.forms, tally.formsSound);
    Count(c, 71, 72, tally.formMethods, tally.formMethodsSound);
    Count(c, 73, 74, tally.objectMethods, tally.objectMethodsSound);
    Tally(c.counters[8], tally.tables + tally.forms + tally.tableMethods + tally.formMethods + tally.objectMethods,
          tally.tablesSound + tally.formsSound + tally.tableMethodsSound + tally.formMethodsSound + tally.objectMethodsSound);
    const int32_t unreferencedFields = Unreferenced(c, { T("FI7Q") }, 75);
    const int32_t unreferencedLists = Unreferenced(c, { T("TF7Q") }, 76);
    Unreferenced(c, { T("FO7Q") }, 77);
    c.counters[8].unreferenced = int16_t(std::min<int32_t>(c.counters[8].unreferenced + unreferencedFields + unreferencedLists, 32767));
    // The header goes last, after all tables have cleared their words in it. An error returns
    // further up, so the copy then gets neither header nor names.
    Copy(c, header, headerMarking, T("PR7Q"), 0);
    Copy(c, names, namesMarking, T("WN7Q"), 0);
}
