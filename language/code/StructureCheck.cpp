/*
 * Checks a database's structure resources and, in repair mode, writes a mended copy to a separate
 * target. StartStructureCheck fills a StructureCheckContext, the state shared by nearly all the
 * code here, then prepares the operation states, the field tables and the resource table before
 * RunStructureCheck walks the operation handlers in index order. Handlers fetch resources through
 * FetchReferencedResource, which marks them as referenced, and report through CheckProblemLine;
 * the orphan and copy operations depend on the marks left by earlier ones. A non-zero error in the
 * context ends the run. In repair, files are built under a temporary name and renamed only after a
 * run without error. The same run can be started from a dialog, without one, or when the database
 * is opened.
 */
#include "language/code/StructureCheck.h"

#include "app/DialogArrays.h"
#include "app/ProcessTable.h"
#include "app/ProgramEntry.h"
#include "app/StartupDatabase.h"
#include "app/VSecurityManager.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/Maintenance.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "language/services/InterpreterServices.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "language/code/MaintenanceMenu.h"
#include "language/code/MethodRetokeniser.h"
#include "language/code/StructureHeaderUpgrade.h"
#include "language/code/StructureHelpers.h"
#include "language/runtime/TokenisedCode.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Clock.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"
#include "toolbox/Ticks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Packs four characters into a type code with the first in the top byte, so T("List") is
// 0x4C697374. The array reference of size 5 means four characters plus the terminator, and a
// literal of another length does not compile.
constexpr ResType T(const char (&s)[5])
{
    return ResType(uint8_t(s[0])) << 24 | ResType(uint8_t(s[1])) << 16 | ResType(uint8_t(s[2])) << 8 | ResType(uint8_t(s[3]));
}

// The default selection: BuildResourceTable uses this list when the request named no changed
// objects. A type outside it gets no table entry, so FindCheckResource answers with the scratch
// entry for it.
const ResType kCheckableTypes[] = { T("CC7Q"), T("PR7Q"), T("WN7Q"), T("TF7Q"), T("FI7Q"), T("FO7Q"), T("LE7Q"),
                                    T("List"), T("EN7Q"), T("LIBA"), T("BA7Q"), T("MEN4"), T("TP7Q"), T("PIC#"),
                                    T("PICT"), T("LiHe"), T("HE7Q"), T("PA7Q"), T("DBPR") };
// Types that both copy operations leave out of the repaired files.
const ResType kIncidentTypes[] = { T("RegR"), T("RegI"), T("RegS") };
constexpr ResType kNamesType = 0x4E414D23; // 'NAM#', the names of the file itself
constexpr int16_t kIconOff = 550, kIconOn = 805, kIconOffLocked = 807, kIconOnLocked = 808;
// Step sizes of the resource table's capacity: the first allocation is rounded up to a multiple of
// 256 entries, later growth adds 1024 at a time.
constexpr int32_t kFirstBlock = 256, kGrowthBlock = 1024;
constexpr int32_t kMethodEntry = 44;

// The groups of types a changed object brings in.
const std::vector<ResType> kGroups[] = {
    { T("LIBA"), T("BA7Q"), T("MEN4") },
    { T("DBPR"), T("CC7Q") },
    { T("LE7Q"), T("List"), T("EN7Q") },
    { T("CC7Q"), T("PR7Q"), T("WN7Q"), T("TF7Q"), T("FI7Q"), T("FO7Q") },
    { T("LiHe"), T("HE7Q") },
    { T("PA7Q") },
    { T("PIC#"), T("PICT") },
    { T("TP7Q"), T("CC7Q") },
};

bool Contains(const ResType* begin, const ResType* end, ResType t) { return std::find(begin, end, t) != end; }
bool IsCheckable(ResType t) { return Contains(std::begin(kCheckableTypes), std::end(kCheckableTypes), t); }
bool IsIncident(ResType t) { return Contains(std::begin(kIncidentTypes), std::end(kIncidentTypes), t); }

std::string PString(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Makes a name fit for a log line: cut to 63 bytes, with control characters such as tabs or
// returns turned into question marks so that they cannot break the line layout.
std::string CleanName(const std::string& name)
{
    std::string out = name.substr(0, 63);
    for (char& ch : out)
        if (uint8_t(ch) < 32)
            ch = '?';
    return out;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Compares device and inode, so two different spellings or a link to one file count as the same.
// The answer is false when either path cannot be examined, which includes a file that does not
// exist yet.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat x {}, y {};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Whether the kind owning the type ran (its resources are then its operation's to write).
int16_t KindOfType(ResType t)
{
    if (t == T("PA7Q") || t == T("PH7Q"))
        return 1;
    if (t == T("LE7Q") || t == T("List") || t == T("EN7Q"))
        return 2;
    if (t == T("LIBA") || t == T("BA7Q") || t == T("MEN4"))
        return 3;
    if (t == T("DBPR"))
        return 4;
    if (t == T("TP7Q"))
        return 5;
    if (t == T("PIC#") || t == T("PICT"))
        return 6;
    if (t == T("LiHe") || t == T("HE7Q"))
        return 7;
    if (t == T("PR7Q") || t == T("WN7Q") || t == T("FI7Q") || t == T("TF7Q") || t == T("FO7Q"))
        return 8;
    // No owning kind. 'CC7Q' ends here as well, because several kinds reach methods, so
    // CopyRemainingResources does not drop a method on account of its damaged mark.
    return -1;
}

// Makes a file current for the scope.
class UseFile {
public:
    explicit UseFile(int16_t file) : fSaved(PseudoCurResFile())
    {
        // A reference of zero or less leaves the current file as it was, so a scope can be opened
        // before the caller knows that the file is valid.
        if (file > 0)
            PseudoUseResFile(file);
    }
    ~UseFile()
    {
        if (fSaved > 0)
            PseudoUseResFile(fSaved);
    }

private:
    int16_t fSaved;
};

// Records damage both for the resource and for the whole run. A resource that is not in the table
// resolves to the shared scratch entry, which must not be marked; allSound still falls in that
// case.
void MarkDamaged(StructureCheckContext& c, ResType type, int16_t id)
{
    CheckResourceEntry& e = FindCheckResource(c, type, id);
    if (&e != &c.scratch)
        e.damaged = 1;
    c.allSound = false;
}

// Reads the protection of a loaded resource as attribute bits, 0 when there is none.
// CopyResourceToRepair takes the same bits to protect the copy in the same way, including the
// choice of key.
uint16_t MarkingOf(Handle h)
{
    bool second = false;
    if (h == nullptr || !PseudoGetProtection(h, &second))
        return 0;
    return uint16_t(kPseudoAttrProtected | (second ? kPseudoAttrSecondKey : 0));
}

} // namespace

std::string CheckText(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, list, item);
    return PString(text);
}

// The reverse of T(): the top byte becomes the first character. For i = 0 the shift is 24, for i =
// 3 it is 0.
std::string TypeText(ResType type)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(uint8_t(type >> (24 - 8 * i)));
    return s;
}

// One flag for the whole process, which outlives a single check. The dialog's checkbox sets it,
// PrepareStructureCheck reads it, and RetokeniseFormCode clears it when it is done.
bool& RetokeniseSwitch()
{
    static bool on = false;
    return on;
}

// --- The log ------------------------------------------------------------------------------

std::string CheckLogPath(const std::string& structurePath)
{
    // The log lies in the structure's folder, or in the current directory when the path has no
    // slash. The file name comes from the text list and needs converting to UTF-8 before it can be
    // part of a path.
    const size_t slash = structurePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : structurePath.substr(0, slash);
    std::string name = CheckText(kCheckLogTexts, 1);
    if (name.empty())
        name = "Structure check.txt";
    return folder + "/" + TbMacRomanToUtf8(name.data(), name.size());
}

// Opens the log for appending, so earlier runs stay in it, and writes a heading. The heading goes
// straight to the file and therefore does not show up in the displayed lines, the line count or
// the collector. False means no file; the check can go on without one because the writers test for
// null.
bool OpenCheckLog(StructureCheckContext& c, const std::string& structurePath)
{
    const std::string path = CheckLogPath(structurePath);
    c.logFile = std::fopen(path.c_str(), "ab");
    if (c.logFile == nullptr)
        return false;
    const bool made = std::ftell(c.logFile) == 0;
    (void)made;
    WriteCheckLogLine(c, "");
    WriteCheckLogLine(c, "");
    std::string header = CheckText(kCheckLogTexts, 2);
    TbDateTimeRecord now {};
    TbClockToDateRecord(TbClockGet(), &now);
    char time[32], date[32];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", now.year, now.month, now.day);
    const size_t slash = structurePath.rfind('/');
    const std::string name = slash == std::string::npos ? structurePath : structurePath.substr(slash + 1);
    // Each marker is two characters long, hence the length 2 in the replacement below, and its
    // first occurrence is replaced. A heading text that lacks a marker simply goes without that
    // value.
    const std::pair<const char*, std::string> fields[] = { { "^0", name }, { "^1", time }, { "^2", date } };
    for (const auto& [marker, value] : fields) {
        const size_t at = header.find(marker);
        if (at != std::string::npos)
            header.replace(at, 2, value);
    }
    WriteCheckLogLine(c, header);
    WriteCheckLogLine(c, "");
    return true;
}

void WriteCheckLogLine(StructureCheckContext& c, const std::string& line)
{
    if (c.logFile == nullptr)
        return;
    // The cut comes before the conversion and the line end, so kCheckLogFileLine limits the text
    // alone. The file is opened in binary mode, which keeps the CR LF pair exactly as written.
    std::string native = line.substr(0, kCheckLogFileLine);
    TbTextToNative(native.data(), int32_t(native.size()));
    native += "\r\n";
    std::fwrite(native.data(), 1, native.size(), c.logFile);
}

// Clearing the pointer makes a second call harmless and turns later writes into no-ops.
void CloseCheckLog(StructureCheckContext& c)
{
    if (c.logFile != nullptr)
        std::fclose(c.logFile);
    c.logFile = nullptr;
}

// The common way out for run messages: one line goes to the list kept for the dialog, to the log
// file and to the collector, if there is one. Nothing is recorded while logOn is false or after
// the problem limit was reached.
void CheckLogLine(StructureCheckContext& c, const std::string& text)
{
    if (!c.logOn)
        return;
    if (c.limitReached)
        return;
    // The depth becomes leading tabs and is held between 0 and 15, so a depth of -1 gives none and
    // a depth of 20 gives 15.
    std::string line(size_t(std::min<int16_t>(std::max<int16_t>(c.logDepth, 0), 15)), '\t');
    line += text;
    ++c.logLineCount;
    // Display memory is bounded: once the list holds kCheckLogDisplayLines lines, a single "..."
    // is added. That makes the list one longer than the limit, so neither branch matches again,
    // while the file and the collector still receive the later lines.
    if (int32_t(c.logLines.size()) < kCheckLogDisplayLines)
        c.logLines.push_back(line);
    else if (int32_t(c.logLines.size()) == kCheckLogDisplayLines)
        c.logLines.push_back("...");
    WriteCheckLogLine(c, line);
    if (c.collector != nullptr)
        AppendReportLine(c.collector, line);
}

// Logs one finding and applies its consequences. Any code but kProblemSound marks the resource
// damaged, and in check mode it also counts toward the problem limit. Repair mode does not count,
// because there the same route reports replacements and recoveries too.
void CheckProblemLine(StructureCheckContext& c, int16_t code, const std::string& name, ResType type, int16_t id)
{
    // Most codes are themselves the number of the message. The high range is mapped: 32700 gives
    // item 23, 32706 gives item 29, and 32707 gives item 19.
    int16_t item = code;
    if (code >= 32700 && code <= 32706)
        item = int16_t(23 + (code - 32700));
    else if (code == 32707)
        item = 19;
    CheckLogLine(c, CheckText(kCheckMessages, item) + " " + name + " " + TypeText(type) + " " + std::to_string(id));
    if (code != kProblemSound) {
        MarkDamaged(c, type, id);
        if (c.mode == 0) {
            ++c.problems;
            if (c.problemLimit > 0 && c.problems >= c.problemLimit && c.error == 0) {
                // The message has to be logged before limitReached is set, since CheckLogLine
                // drops lines from then on. Setting the error is what stops the loop over the
                // operations.
                CheckLogLine(c, CheckText(kCheckMessages, 45));
                c.limitReached = true;
                c.error = kCheckLimitReached;
            }
        }
    }
}

// Logs a total, the sound part and the difference, so 10 with 8 sound reads "10 8 2" after the
// text of the item.
void CheckCountLine(StructureCheckContext& c, int16_t item, int32_t total, int32_t sound)
{
    CheckLogLine(c, CheckText(kCheckCountLines, item) + " " + std::to_string(total) + " " + std::to_string(sound) + " " +
                        std::to_string(total - sound));
}

// Updates the thermometer and polls for a click on the quit button. Long loops have to call it
// regularly, because this is where a cancel during the run turns into c.error.
void CheckProgress(StructureCheckContext& c, int32_t done, int32_t total)
{
    const uint32_t now = TbTicksGet();
    const bool edge = done <= 0 || done >= total;
    // Redrawing is limited to one per kCheckProgressTicks, except for the first call and for both
    // ends of the range, so that the bar does start at 0 and reach 100. The unsigned subtraction
    // stays correct when the tick counter wraps.
    if (edge || !c.progressShown || now - c.lastProgressTick >= uint32_t(kCheckProgressTicks)) {
        c.lastProgressTick = now;
        c.progressShown = true;
        if (c.dialog != nullptr) {
            // The product is formed in 64 bits: with 30,000,000 of 60,000,000 done, done * 100
            // would not fit 32 bits. A total of zero or less shows 0 and avoids the division.
            c.dialog->SetLong("vTherm", total <= 0 ? 0 : int32_t(int64_t(done) * 100 / total));
            c.dialog->Redraw("vTherm");
        }
    }
    // Clicks are taken on each call, not just when the bar is redrawn, so the throttling does not
    // delay a cancel.
    if (c.dialog != nullptr)
        for (const std::string& click : c.dialog->TakeClicks())
            if (click == "bQuit")
                c.error = kCheckCancelled;
}

// --- The resource table -------------------------------------------------------------------

bool BuildResourceTable(StructureCheckContext& c)
{
    c.resources.clear();
    UseFile use(c.sourceFile);
    Handle list = PseudoListResources(c.sourceFile);
    if (list == nullptr) {
        c.error = kCheckMemory;
        CheckLogLine(c, CheckText(kCheckMessages, 4));
        return false;
    }
    // The list is a run of 18-byte records. Only the type in the first four bytes and the id in
    // the next two are read here, both little-endian.
    const int32_t count = TbHandleGetSize(list) / 18;
    std::vector<CheckResourceEntry> entries;
    for (int32_t i = 0; i < count; ++i) {
        const auto* r = reinterpret_cast<const uint8_t*>(*list) + 18 * i;
        const ResType type = TbReadLE32(r);
        const int16_t id = int16_t(TbReadLE16(r + 4));
        // An empty type list means every checkable type; otherwise only the types gathered by
        // CollectTypes enter the table.
        const bool wanted = c.types.empty() ? IsCheckable(type)
                                            : std::find(c.types.begin(), c.types.end(), type) != c.types.end();
        if (wanted)
            entries.push_back(CheckResourceEntry { type, id, 0, 0, 0, std::string() });
    }
    TbHandleDispose(list);
    // Rounds up to whole blocks: 300 entries give (300 + 255) / 256 * 256 = 512, and no entries
    // give 0.
    c.resourceCapacity = size_t((entries.size() + kFirstBlock - 1) / kFirstBlock * kFirstBlock);
    c.resources.reserve(c.resourceCapacity);
    c.resources = std::move(entries);
    return true;
}

// Linear search that returns a reference in every case. A miss yields the scratch entry, reset
// each time, so callers compare the address with c.scratch to tell the two apart. Do not keep the
// reference across AddCheckResource, which may move the table.
CheckResourceEntry& FindCheckResource(StructureCheckContext& c, ResType type, int16_t id)
{
    for (CheckResourceEntry& e : c.resources)
        if (e.type == type && e.id == id)
            return e;
    c.scratch = CheckResourceEntry {};
    return c.scratch;
}

namespace {

// Adds an entry for a resource that something refers to but the file does not hold. Growing the
// table can move it, so pointers and references to older entries must not be used afterwards.
CheckResourceEntry* AddCheckResource(StructureCheckContext& c, ResType type, int16_t id)
{
    if (c.resources.size() >= c.resourceCapacity) {
        c.resourceCapacity += kGrowthBlock;
        c.resources.reserve(c.resourceCapacity);
    }
    c.resources.push_back(CheckResourceEntry { type, id, 0, 1, 0, std::string() });
    return &c.resources.back();
}

} // namespace

// Loads a resource on behalf of its owner and notes that it is referenced, which is what keeps a
// method out of CheckOrphanCode. On success it returns the data as a copy, possibly empty, with
// the protection bits on request. False means missing, unreadable, or a run that already has an
// error; bytes are then empty.
bool FetchReferencedResource(StructureCheckContext& c, ResType type, int16_t id, const std::string& name, ResType,
                             int16_t, std::vector<uint8_t>* bytes, uint16_t* marking)
{
    bytes->clear();
    if (marking != nullptr)
        *marking = 0;
    CheckResourceEntry* e = &FindCheckResource(c, type, id);
    // The first reference to an absent resource adds an entry for it and reports it.
    if (e == &c.scratch) {
        e = AddCheckResource(c, type, id);
        e->name = CleanName(name);
        e->referenced = 1;
        CheckProblemLine(c, kProblemMissing, name, type, id);
        return false;
    }
    e->name = CleanName(name);
    e->referenced = 1;
    // Known to be missing and already reported: further references fail without another log line,
    // so one lost resource does not fill the log.
    if (e->state == 1)
        return false;
    UseFile use(c.sourceFile);
    // The flag is global, so it is cleared before the load to make sure it speaks of this resource
    // alone, and cleared again afterwards so that it does not colour the next load.
    SetByteSwapErrorFlag(false);
    Handle h = PseudoGet1Resource(type, id);
    const bool swapDamaged = ByteSwapErrorFlag();
    SetByteSwapErrorFlag(false);
    // A failed byte swap makes other types unreadable, but a method goes on to CheckMethodResource
    // in CheckMethodCode, which gives a more exact result.
    if (h == nullptr || (swapDamaged && type != T("CC7Q"))) {
        e->state = 2;
        CheckProblemLine(c, kProblemUnreadable, name, type, id);
        return false;
    }
    if (c.error != 0)
        return false;
    // The bytes are copied out while the source is current, so the caller does not depend on the
    // handle when it switches files.
    if (*h != nullptr && TbHandleGetSize(h) > 0)
        bytes->assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
    if (marking != nullptr)
        *marking = MarkingOf(h);
    return true;
}

// Writes one resource into the repair target. With given set, those bytes and the marking passed
// in are used; with given null, both are read from the source. Name and modification time come
// from the source either way, so a replaced resource keeps its identity. Outside repair mode it
// does nothing and returns false without setting an error.
bool CopyResourceToRepair(StructureCheckContext& c, const std::vector<uint8_t>* given, uint16_t marking, ResType type,
                          int16_t id)
{
    if (c.mode != 1 || c.targetFile <= 0)
        return false;
    std::vector<uint8_t> bytes;
    Str255 name = { 0 };
    uint32_t time = 0;
    {
        UseFile use(c.sourceFile);
        if (given == nullptr) {
            Handle h = PseudoGet1Resource(type, id);
            if (h == nullptr) {
                // The unreadable case is not logged for 'PA7Q' here, though the error is set for
                // it like for other types.
                if (type != T("PA7Q"))
                    CheckProblemLine(c, kProblemUnreadableCopy, FindCheckResource(c, type, id).name, type, id);
                // The error must end up non-zero, since callers and loops stop on it; when the
                // resource layer reports none, the memory code stands in.
                c.error = PseudoResError() != noErr ? PseudoResError() : OSErr(kCheckMemory);
                return false;
            }
            if (*h != nullptr && TbHandleGetSize(h) > 0)
                bytes.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
            marking = MarkingOf(h);
        }
        PseudoGetResName(type, id, name);
        time = PseudoGetModTime(type, id, true);
    }
    const std::vector<uint8_t>& data = given != nullptr ? *given : bytes;
    UseFile use(c.targetFile);
    // From here on the target is current. The resource has to be written first, because name and
    // protection are then applied to the resource that exists in this file.
    OSErr err = PseudoWriteResource(data.data(), int32_t(data.size()), type, id, time);
    if (err == noErr && name[0] != 0)
        err = PseudoSetResName(type, id, name);
    // Protection is set through a handle from the target, not the one read from the source, as the
    // attribute belongs to the copy.
    if (err == noErr && (marking & kPseudoAttrProtected) != 0)
        if (Handle h = PseudoGet1Resource(type, id))
            err = PseudoSetResourceProtection(h, (marking & kPseudoAttrSecondKey) != 0);
    if (err != noErr) {
        if (type != T("PA7Q"))
            CheckProblemLine(c, kProblemUnwritable, FindCheckResource(c, type, id).name, type, id);
        c.error = err;
        return false;
    }
    // CopyRemainingResources skips what is in this set. Without the entry it would overwrite a
    // mended or replaced resource with the source's data.
    c.written.insert({ type, id });
    // The ids are signed, so the index is shifted: -32768 maps to 0, 0 to 32768 and 32767 to
    // 65535. The array exists only for runs restricted to changed objects.
    if (type == T("CC7Q") && !c.marks.empty())
        c.marks[size_t(int32_t(id) + 32768)] = 1;
    return true;
}

// --- Method code ------------------------------------------------------------------------------

namespace {

// External calls of plug-in 12256 with routine 206 or more name plug-in 13000 now,
// routine less 205. Whether any line changed.
bool RenumberPluginCalls(MethodCode& code)
{
    // The code is edited in place. Token sizes do not change, so the walk can continue with the
    // size measured before the edit. For example, plug-in 12256 routine 206 becomes 13000 routine
    // 1, while routine 205 is left alone.
    bool changed = false;
    for (int32_t i = 0; i < MethodLineCount(code); ++i) {
        Handle line = MethodLine(code, i);
        if (line == nullptr)
            continue;
        const int16_t length = LineTokenLength(line);
        int32_t at = 0;
        while (at < length) {
            // The address is worked out anew for each token from the handle and the offset.
            uint8_t* t = reinterpret_cast<uint8_t*>(*line) + kLineHeaderSize + at;
            const int32_t n = TokenSize(t, length - at);
            // A size of zero or less would keep the loop at the same offset for ever, so the rest
            // of such a line is left as it is.
            if (n <= 0 || t[0] == kTokEnd)
                break;
            if (t[0] == kTokExternalCall && (t[2] == 5 || t[2] == 7) && t[3] == 2) {
                // The numbers are copied with memcpy because a token may start at an odd address.
                int16_t plugin = 0, routine = 0;
                std::memcpy(&plugin, t + 4, 2);
                std::memcpy(&routine, t + 6, 2);
                if (plugin == 12256 && routine >= 206) {
                    plugin = 13000;
                    routine = int16_t(routine - 205);
                    std::memcpy(t + 4, &plugin, 2);
                    std::memcpy(t + 6, &routine, 2);
                    changed = true;
                }
            }
            at += n;
        }
    }
    return changed;
}

// Packs parsed code back into its stored form. An empty result means that packing failed, and the
// caller then keeps the bytes it had.
std::vector<uint8_t> CodeBytes(const MethodCode& code)
{
    std::vector<uint8_t> out;
    if (Handle stored = StoredMethodCode(code, false)) {
        out.assign(reinterpret_cast<uint8_t*>(*stored), reinterpret_cast<uint8_t*>(*stored) + TbHandleGetSize(stored));
        TbHandleDispose(stored);
    }
    return out;
}

} // namespace

int16_t CheckMethodCode(StructureCheckContext& c, int16_t codeId, const std::string& name, ResType ownerType,
                        int16_t ownerId, int16_t table)
{
    // A structure with compiled code and no method source would otherwise report each method as
    // missing.
    if (c.compiledOnly)
        return 0;
    std::vector<uint8_t> bytes;
    uint16_t marking = 0;
    if (!FetchReferencedResource(c, T("CC7Q"), codeId, name, ownerType, ownerId, &bytes, &marking))
        return -192;
    // Table numbers start at 1, so table 1 uses c.tables[0]. Zero or a number past the end means a
    // method without a table's fields.
    Handle fields = table >= 1 && size_t(table) <= c.tables.size() ? c.tables[size_t(table - 1)] : nullptr;
    int16_t result = 0;
    {
        UseFile use(c.sourceFile);
        LineCheckTables scope(&c.tables);
        result = CheckMethodResource(fields, codeId);
    }
    if (result != 0)
        CheckProblemLine(c, result, name, T("CC7Q"), codeId);
    // This comparison belongs to check mode: PrepareStructureCheck does not allow repair together
    // with retokenising, so nothing is rewritten here.
    if (result == 0 && c.retokenise) {
        UseFile use(c.sourceFile);
        LineCheckTables scope(&c.tables);
        CMethodRetokeniser retokeniser(c.sourceFile, codeId, fields);
        std::vector<int32_t> changed;
        const int16_t status = retokeniser.CompareRetokenised(&changed);
        if (status != 0) {
            result = status;
            CheckProblemLine(c, kProblemDamaged, name, T("CC7Q"), codeId);
        }
        // A line that would not read back the same keeps its stored tokens.
        for (int32_t line : changed)
            CheckLogLine(c, CheckText(kCheckMessages, 30) + " " + name + " " + std::to_string(line + 1));
    }
    // An error raised above, for instance a cancel, must keep anything further from being written.
    if (c.mode == 1 && c.error == 0) {
        // The default method is stored under the same id, so the owner's reference still leads to
        // a method. Its marking is 0 because it holds none of the protected source.
        if (result != 0) {
            CheckProblemLine(c, kProblemReplaced, name, T("CC7Q"), codeId);
            CopyResourceToRepair(c, &c.defaultMethod, 0, T("CC7Q"), codeId);
        } else {
            MethodCode code;
            // Sound code is parsed only to renumber plug-in calls. If parsing or repacking fails,
            // the bytes that were fetched are copied unchanged.
            if (ParseMethodCode(bytes.data(), int32_t(bytes.size()), &code) == noErr) {
                if (RenumberPluginCalls(code)) {
                    std::vector<uint8_t> mended = CodeBytes(code);
                    if (!mended.empty()) {
                        bytes = std::move(mended);
                        CheckProblemLine(c, kProblemMended, name, T("CC7Q"), codeId);
                    }
                }
                DisposeMethodCode(&code);
            }
            CopyResourceToRepair(c, &bytes, marking, T("CC7Q"), codeId);
        }
    }
    if (result != 0)
        c.allSound = false;
    return result;
}

// --- Safe defaults ----------------------------------------------------------------------------

void PrepareSafeDefaults(StructureCheckContext& c)
{
    // The defaults are built once; FreeSafeDefaults clears the flag so that they can be built
    // again.
    if (c.defaultsReady)
        return;
    // Writes a length byte and the text into a fixed field. The field size counts the length byte,
    // so a field of 36 holds at most 35 characters; the rest stays zero from the assign.
    auto pstring = [](std::vector<uint8_t>& out, size_t at, const std::string& text, size_t field) {
        const size_t n = std::min(text.size(), field - 1);
        out[at] = uint8_t(n);
        std::memcpy(&out[at + 1], text.data(), n);
    };
    // The list of lists: no list, room for 20.
    c.defaultLists.assign(686, 0);
    // A choice list of one item (202-byte record, 86-byte item holding the text).
    c.defaultChoiceList.assign(202, 0);
    // The count of items at the start of the record. The single item follows at 202 - 86 = 116,
    // where its text is stored below.
    const int16_t one = 1;
    std::memcpy(&c.defaultChoiceList[0], &one, 2);
    pstring(c.defaultChoiceList, 116, CheckText(kCheckMessages, 38), 36);
    // A menu without items; a bar without menus.
    c.defaultMenu.assign(110, 0);
    pstring(c.defaultMenu, 2, CheckText(kCheckMessages, 41), 16);
    c.defaultBar.assign(18, 0);
    // The method code: the text of item 40, tokenised.
    {
        const std::string text = CheckText(kCheckMessages, 40);
        std::vector<Handle> lines = TokeniseLines(0, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
        // If packing fails, defaultMethod stays empty.
        if (Handle packed = PackMethodLines(lines, true)) {
            c.defaultMethod.assign(reinterpret_cast<uint8_t*>(*packed),
                                   reinterpret_cast<uint8_t*>(*packed) + TbHandleGetSize(packed));
            TbHandleDispose(packed);
        }
    }
    // A picture of frame (0, 0, 100, 60) holding the text of item 43 (a version 1
    // picture: size, frame, the font, the size and the long text, then its end).
    {
        const std::string text = CheckText(kCheckMessages, 43).substr(0, 255);
        // The first two bytes are placeholders for the size, which is known only when the text is
        // in. These 24 bytes end with the text's length, one byte, hence the cut to 255
        // characters.
        std::vector<uint8_t> p = { 0, 0, 0, 0, 0, 0, 0, 60, 0, 100, 0x11, 0x01, 0x03, 0, 0, 0x0D, 0, 0,
                                   0x28, 0, 40, 0, 10, uint8_t(text.size()) };
        p.insert(p.end(), text.begin(), text.end());
        p.push_back(0xFF);
        // Pads the picture to an even length: a text of 6 characters gives 24 + 6 + 1 = 31 bytes,
        // padded to 32. The size below is stored high byte first and includes the padding.
        if (p.size() % 2)
            p.push_back(0);
        p[0] = uint8_t(p.size() >> 8);
        p[1] = uint8_t(p.size());
        c.defaultPicture = p;
    }
    {
        const std::string text = CheckText(kCheckMessages, 44).substr(0, 255);
        c.defaultTip.assign(1, uint8_t(text.size()));
        c.defaultTip.insert(c.defaultTip.end(), text.begin(), text.end());
    }
    // The safe form of the program's own resource files.
    {
        // A Pascal string: the length 13 first, then the 13 characters of the resource name. If
        // the form is not found, defaultForm stays empty.
        Str255 pname = { 13 };
        std::memcpy(pname + 1, "ToolsSafeForm", 13);
        if (Handle form = TbResourceGetByName(T("FO7Q"), pname))
            c.defaultForm.assign(reinterpret_cast<uint8_t*>(*form), reinterpret_cast<uint8_t*>(*form) + TbHandleGetSize(form));
    }
    c.defaultGroups = { 0xA0, 0xA0, 0, 0, 0, 0 };
    c.defaultsReady = true;
}

void FreeSafeDefaults(StructureCheckContext& c)
{
    for (std::vector<uint8_t>* v : { &c.defaultLists, &c.defaultChoiceList, &c.defaultMenu, &c.defaultBar,
                                     &c.defaultMethod, &c.defaultPicture, &c.defaultTip, &c.defaultForm,
                                     &c.defaultUsers, &c.defaultGroups })
        v->clear();
    c.defaultsReady = false;
}

// --- The operations of the run ---------------------------------------------------------------

namespace {

// Kind 0. It first verifies the file as a whole, then tries to load each listed resource. What
// fails is marked in the table, so the later operations and the copy know about it.
void CheckResourceFile(StructureCheckContext& c)
{
    CheckLogLine(c, "");
    CheckLogLine(c, CheckText(kCheckOperationTitles, 6));
    UseFile use(c.sourceFile);
    // The callback is a plain function without captures, so the context travels through its void
    // pointer.
    struct Progress {
        StructureCheckContext* c;
    } p { &c };
    const bool sound = PseudoVerify1ResFile(
        [](int32_t done, int32_t total, void* context) -> int32_t {
            auto* c = static_cast<Progress*>(context)->c;
            CheckProgress(*c, done, total);
            // A 1 passes a cancel on to the verifier; CheckProgress has set the error by then.
            return c->error == kCheckCancelled ? 1 : 0;
        },
        &p);
    // Comes before the result is judged, because a verification that was broken off says nothing
    // about the file.
    if (c.error != 0)
        return;
    if (!sound) {
        c.damagedResources = true;
        c.allSound = false;
        CheckProblemLine(c, kProblemDamaged, CheckText(kCheckOperationTitles, 6), 0, 0);
    }
    // The resources whose data cannot be read.
    Handle list = PseudoListResources(c.sourceFile);
    if (list == nullptr)
        return;
    const int32_t count = TbHandleGetSize(list) / 18;
    for (int32_t i = 0; i < count; ++i) {
        const auto* r = reinterpret_cast<const uint8_t*>(*list) + 18 * i;
        const ResType type = TbReadLE32(r);
        const int16_t id = int16_t(TbReadLE16(r + 4));
        // The file's own list of names is not a resource to load and check.
        if (type == kNamesType)
            continue;
        // Each unreadable resource is counted and marked whatever the settings; only the log line
        // depends on verbose, since a badly damaged file could produce thousands.
        if (PseudoGet1Resource(type, id) == nullptr) {
            c.damagedResources = true;
            c.allSound = false;
            ++c.counters[0].bad;
            // State 2 keeps an unreadable method out of the orphan list, and the damaged mark lets
            // CopyRemainingResources leave the resource out. Types outside the table have no entry
            // to mark.
            if (CheckResourceEntry& e = FindCheckResource(c, type, id); &e != &c.scratch) {
                e.state = 2;
                e.damaged = 1;
            }
            if (c.verbose)
                CheckProblemLine(c, kProblemDamagedResource, std::string(), type, id);
        }
    }
    TbHandleDispose(list);
}

// Kind 9: methods in the table that nothing referred to. It relies on the marks set through
// FetchReferencedResource, so the operations that reach methods have to run before it. In repair a
// sound orphan is copied and listed as a project method, so that it can be opened again.
void CheckOrphanCode(StructureCheckContext& c)
{
    CheckLogLine(c, "");
    CheckLogLine(c, CheckText(kCheckCountLines, c.recoverCode ? 45 : 44));
    std::vector<int16_t> orphans;
    // The ids are gathered first and the table is looked up again by id later, so no reference
    // into it is held during the loop.
    for (const CheckResourceEntry& e : c.resources)
        if (e.type == T("CC7Q") && e.referenced == 0 && e.state == 0)
            orphans.push_back(e.id);
    int32_t recovered = 0;
    for (size_t i = 0; i < orphans.size() && c.error == 0; ++i) {
        CheckProgress(c, int32_t(i), int32_t(orphans.size()));
        const int16_t id = orphans[i];
        int16_t result = 0;
        {
            UseFile use(c.sourceFile);
            LineCheckTables scope(&c.tables);
            // No field table is passed, because the owner of an orphan is unknown.
            result = CheckMethodResource(nullptr, id);
        }
        ++c.counters[9].total;
        if (result != 0) {
            ++c.counters[9].bad;
            CheckProblemLine(c, result, std::string(), T("CC7Q"), id);
            continue;
        }
        ++c.counters[9].sound;
        // The method counts as accounted for from here on.
        FindCheckResource(c, T("CC7Q"), id).referenced = 1;
        if (c.mode != 1 || !c.recoverCode)
            continue;
        if (!CopyResourceToRepair(c, nullptr, 0, T("CC7Q"), id))
            break;
        // A project method of its own in the target.
        const std::string name = (CheckText(kCheckMessages, 39) + std::to_string(++recovered)).substr(0, 31);
        UseFile use(c.targetFile);
        std::vector<uint8_t> table;
        // The list is read from the target, not the source, so that entries written earlier in
        // this run, including those of previous orphans, are kept.
        if (Handle h = PseudoGet1Resource(T("TP7Q"), 0))
            table.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
        // The new entry starts after the last whole one: a list of 90 bytes holds two entries of
        // 44, so it starts at 88 and the list grows to 132.
        const size_t at = table.size() / kMethodEntry * kMethodEntry;
        table.resize(at + kMethodEntry, 0);
        table[at] = uint8_t(name.size());
        std::memcpy(&table[at + 1], name.data(), name.size());
        std::memcpy(&table[at + 32], &id, 2);
        if (PseudoWriteResource(table.data(), int32_t(table.size()), T("TP7Q"), 0, 0) != noErr) {
            c.error = kCheckMemory;
            break;
        }
        // Keeps CopyRemainingResources from replacing the extended list with the one in the
        // source.
        c.written.insert({ T("TP7Q"), 0 });
        CheckProblemLine(c, kProblemRecovered, name, T("CC7Q"), id);
    }
    CheckProgress(c, int32_t(orphans.size()), int32_t(orphans.size()));
}

// Kind 10: what no other operation wrote is copied as it is.
void CopyRemainingResources(StructureCheckContext& c)
{
    CheckLogLine(c, "");
    CheckLogLine(c, CheckText(kCheckOperationTitles, 16));
    // The source's list is turned into plain pairs and released before any copying starts, as the
    // copy switches the current file back and forth.
    Handle list = nullptr;
    {
        UseFile use(c.sourceFile);
        list = PseudoListResources(c.sourceFile);
    }
    if (list == nullptr) {
        c.error = kCheckMemory;
        return;
    }
    const int32_t count = TbHandleGetSize(list) / 18;
    std::vector<std::pair<ResType, int16_t>> all;
    for (int32_t i = 0; i < count; ++i) {
        const auto* r = reinterpret_cast<const uint8_t*>(*list) + 18 * i;
        all.emplace_back(TbReadLE32(r), int16_t(TbReadLE16(r + 4)));
    }
    TbHandleDispose(list);
    int32_t copied = 0;
    for (size_t i = 0; i < all.size() && c.error == 0; ++i) {
        CheckProgress(c, int32_t(i), int32_t(all.size()));
        const auto [type, id] = all[i];
        // Skips the file's own names, the incident types and whatever an earlier operation has
        // written, mended or not.
        if (type == kNamesType || IsIncident(type) || c.written.count({ type, id }))
            continue;
        // The resources the kind that ran found damaged are not carried over.
        const int16_t kind = KindOfType(type);
        // The low bit of the state tells that the kind was selected. If it was not, its damaged
        // resources are not held back by this rule.
        if (kind >= 1 && kind <= 8 && (c.operations[kind].state & 1) != 0 && FindCheckResource(c, type, id).damaged)
            continue;
        bool readable = false;
        {
            UseFile use(c.sourceFile);
            // Tested beforehand because CopyResourceToRepair sets c.error on a resource it cannot
            // read, which would end the whole repair.
            readable = PseudoGet1Resource(type, id) != nullptr;
        }
        // A resource that cannot be read is lost already: the copy goes on without it.
        if (!readable) {
            CheckProblemLine(c, kProblemUnreadableCopy, std::string(), type, id);
            continue;
        }
        if (CopyResourceToRepair(c, nullptr, 0, type, id))
            ++copied;
    }
    CheckProgress(c, int32_t(all.size()), int32_t(all.size()));
    // The counter is 16 bits wide and stops at 32767; the log line gives the full number.
    c.counters[10].total = int16_t(std::min<int32_t>(copied, 32767));
    CheckLogLine(c, CheckText(kCheckCountLines, 84) + " " + std::to_string(copied));
}

// Kind 11: the companion toolbox file of the source into the target's.
void CopyToolboxResources(StructureCheckContext& c)
{
    CheckLogLine(c, "");
    CheckLogLine(c, CheckText(kCheckOperationTitles, 17));
    // Without an open toolbox file in the source, or without a target under construction, there is
    // nothing to copy.
    const int16_t source = TheDatabaseContext().resourcesRef;
    if (source == -1 || c.buildPath.empty())
        return;
    // The file is created beside the temporary build, so FinishTarget renames or removes it
    // together with the other two.
    const std::string companion = SiblingFileSpec(c.buildPath, "RSR");
    TbResFileCreateByName(companion);
    const int16_t saved = TbResFileGetCurrent();
    const int16_t target = TbResFileOpenByName(companion, kTbResPermReadWrite);
    if (target == -1) {
        CheckProblemLine(c, kProblemUnwritable, companion, 0, 0);
        c.error = TbResErrorGet() != noErr ? TbResErrorGet() : OSErr(-1);
        if (saved != -1)
            TbResFileSetCurrent(saved);
        return;
    }
    TbResFileSetCurrent(source);
    const int16_t types = TbResourceCountTypesInCurrentFile();
    int32_t copied = 0;
    for (int16_t t = 1; t <= types && c.error == 0; ++t) {
        // The count and index calls work on the current file, and the inner loop leaves the target
        // current after each copy. The source is therefore selected again before each lookup.
        TbResFileSetCurrent(source);
        const ResType type = TbResourceGetIndexedType(t);
        if (IsIncident(type))
            continue;
        const int16_t count = TbResourceCountInCurrentFile(type);
        for (int16_t i = 1; i <= count && c.error == 0; ++i) {
            TbResFileSetCurrent(source);
            Handle h = TbResourceGetIndexedFromCurrentFile(type, i);
            if (h == nullptr)
                continue;
            int16_t id = 0;
            ResType got = 0;
            Str255 name = { 0 };
            TbResourceGetInfo(h, &id, &got, name);
            // A separate handle is needed, since h belongs to the source file's resources and the
            // copy is handed to the target's.
            Handle copy = TbHandleNew(TbHandleGetSize(h));
            if (copy == nullptr) {
                c.error = kCheckMemory;
                break;
            }
            std::memcpy(*copy, *h, size_t(TbHandleGetSize(h)));
            TbResFileSetCurrent(target);
            TbResourceAdd(copy, type, id, name);
            // The write is tried only after a successful add, and the test that follows covers an
            // error of either call.
            if (TbResErrorGet() == noErr)
                TbResourceWrite(copy);
            if (TbResErrorGet() != noErr) {
                CheckProblemLine(c, kProblemUnwritable, PString(name), type, id);
                c.error = TbResErrorGet();
                break;
            }
            ++copied;
        }
    }
    // This part runs after an error as well, so the file is closed and the caller's current file
    // comes back in either case.
    TbResFileSetCurrent(target);
    TbResFileUpdate(target);
    TbResFileClose(target);
    if (saved != -1)
        TbResFileSetCurrent(saved);
    c.counters[11].total = int16_t(std::min<int32_t>(copied, 32767));
}

using Handler = void (*)(StructureCheckContext&);
// The position is the kind, and it indexes c.operations and c.counters too. It is also the order
// of execution: orphans come after the kinds that mark methods, and the copy of the remainder
// comes after whatever may write a resource. Keep KindOfType in step when changing it.
const Handler kHandlers[kCheckOperationCount] = {
    CheckResourceFile, CheckUsersAndGroups, CheckChoiceLists, CheckMenuBars, CheckDatabaseMethods,
    CheckProjectMethods, CheckPictures, CheckHelpTips, CheckTablesAndForms, CheckOrphanCode,
    CopyRemainingResources, CopyToolboxResources,
};

// Shows a status text in the row of one operation. The array is resized first, so the row exists
// even if the form holds a shorter one.
void SetStatus(StructureCheckContext& c, int16_t kind, int16_t item)
{
    if (c.dialog == nullptr)
        return;
    std::vector<std::string> status = c.dialog->GetTextArray("tStatusList");
    status.resize(kCheckOperationCount);
    status[size_t(kind)] = CheckText(kCheckOperationTitles, item);
    c.dialog->SetTextArray("tStatusList", status);
    // The form's list shows the column from the rows under its own name.
    c.dialog->Variables()["tStatusList"] = JoinDialogArray(status);
}

// The repaired copy's files: built under a name of their own beside the target.
std::string BuildName(const std::string& target)
{
    // "/data/Shop.7QB" becomes "/data/Shop.repairing.7QB". Staying in the target's folder lets the
    // final rename work without copying between volumes.
    std::string base = target;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".7QB") == 0)
        base.resize(base.size() - 4);
    return base + ".repairing.7QB";
}

// Removes the three files of a build. Failures are ignored, because some of them may not have been
// created.
void RemoveBuild(const std::string& build)
{
    ::unlink(build.c_str());
    ::unlink(StructureResourcePath(build).c_str());
    ::unlink(SiblingFileSpec(build, "RSR").c_str());
}

// Tells whether the chosen target is the open structure, either by path or as the same file on
// disk. The paths catch files that do not exist yet, the file identity catches links and other
// spellings. The resource files are compared as well, since overwriting that one would hit the
// source too.
bool DesignatesStructure(const std::string& target, const std::string& structure)
{
    if (target.empty())
        return false;
    const std::string resources = StructureResourcePath(structure);
    return target == structure || SameFile(target, structure) || StructureResourcePath(target) == resources ||
           SameFile(StructureResourcePath(target), resources);
}

// Settles the target path, by a save dialog if the request gave none, and builds the two base
// files under the temporary name. On failure it sets c.error, removes what it made and returns
// false. The target path itself is not touched here.
bool CreateTarget(StructureCheckContext& c)
{
    const std::string& structure = TheDatabaseContext().structurePath;
    if (c.targetPath.empty()) {
        FileDialogRequest request;
        request.kind = DialogKind::SaveFile;
        const size_t slash = structure.rfind('/');
        std::string name = slash == std::string::npos ? structure : structure.substr(slash + 1);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".7QB") == 0)
            name.resize(name.size() - 4);
        const std::string suffix = CheckText(kCheckFileTexts, 6);
        request.proposedName = name + TbMacRomanToUtf8(suffix.data(), suffix.size()) + ".7QB";
        request.initialFolder = slash == std::string::npos ? std::string() : structure.substr(0, slash);
        const FileDialogAnswer answer = HostRunFileDialog(request);
        if (!answer.confirmed || answer.paths.empty()) {
            c.error = kCheckCancelled;
            return false;
        }
        c.targetPath = answer.paths.front();
    }
    // Must come before the first file is removed or written, as the repair would otherwise work on
    // its own source.
    if (DesignatesStructure(c.targetPath, structure)) {
        CheckLogLine(c, CheckText(kCheckMessages, 16) + " " + c.targetPath);
        c.error = kCheckStopped;
        return false;
    }
    c.buildPath = BuildName(c.targetPath);
    // Clears what an interrupted repair to the same target may have left behind.
    RemoveBuild(c.buildPath);
    // The structure file itself, as the source's.
    {
        std::FILE* from = std::fopen(structure.c_str(), "rb");
        std::FILE* to = std::fopen(c.buildPath.c_str(), "wb");
        bool ok = to != nullptr;
        if (from != nullptr && to != nullptr) {
            char buffer[8192];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0)
                ok = ok && std::fwrite(buffer, 1, n, to) == n;
        }
        if (from != nullptr)
            std::fclose(from);
        // Buffered data may be written only at the close, so a full disk can show up here for the
        // first time.
        if (to != nullptr && std::fclose(to) != 0)
            ok = false;
        if (!ok) {
            CheckLogLine(c, CheckText(kCheckMessages, 16) + " " + c.targetPath);
            c.error = kCheckStopped;
            RemoveBuild(c.buildPath);
            return false;
        }
    }
    // Creating the file can change the current resource file, so the earlier one is remembered and
    // restored on both ways out.
    const int16_t saved = PseudoCurResFile();
    const std::string resources = StructureResourcePath(c.buildPath);
    c.targetFile = PseudoCreateResFileByPath(resources.c_str(), T("BAS5"), T("7Q06"));
    if (c.targetFile <= 0 || PseudoResError() != noErr) {
        CheckLogLine(c, CheckText(kCheckMessages, 17) + " " + c.targetPath);
        if (c.targetFile > 0)
            PseudoCloseResFile(c.targetFile, false);
        c.targetFile = -1;
        c.error = kCheckStopped;
        RemoveBuild(c.buildPath);
        if (saved > 0)
            PseudoUseResFile(saved);
        return false;
    }
    if (saved > 0)
        PseudoUseResFile(saved);
    return true;
}

// The target takes its name once the run ended without error; otherwise it goes.
void FinishTarget(StructureCheckContext& c)
{
    // The resource file has to be written out and closed before it can be moved or removed.
    if (c.targetFile > 0) {
        PseudoUpdateResFile(c.targetFile);
        PseudoCloseResFile(c.targetFile, true);
        c.targetFile = -1;
    }
    if (c.buildPath.empty())
        return;
    if (c.error != 0) {
        RemoveBuild(c.buildPath);
        return;
    }
    // The structure file is moved last, after the files that go with it. The toolbox file may be
    // absent, which is why each file is tested for existence first.
    const std::pair<std::string, std::string> moves[] = {
        { StructureResourcePath(c.buildPath), StructureResourcePath(c.targetPath) },
        { SiblingFileSpec(c.buildPath, "RSR"), SiblingFileSpec(c.targetPath, "RSR") },
        { c.buildPath, c.targetPath },
    };
    for (const auto& [from, to] : moves)
        if (FileExists(from) && std::rename(from.c_str(), to.c_str()) != 0)
            c.error = -36;
    if (c.error != 0)
        RemoveBuild(c.buildPath);
}

// Builds the closing summary, keeps it in c.stats, and sends it to the log and the dialog. The
// verdict or error text has to be the last line, because StartStructureCheck takes it from there.
void FinalReport(StructureCheckContext& c)
{
    c.verdict = 0;
    std::vector<std::string> lines;
    lines.push_back(CheckText(kCheckCountLines, 85));
    int32_t total = 0;
    for (int16_t k = 0; k < kCheckOperationCount; ++k) {
        if ((c.operations[k].state & 1) == 0)
            continue;
        // Only selected operations get a line; the total after them adds up these same numbers.
        const int32_t n = c.counters[k].bad + c.counters[k].unreferenced;
        total += n;
        lines.push_back(std::to_string(n) + " " + CheckText(kCheckCountLines, int16_t(86 + k)));
    }
    lines.push_back(std::to_string(total));
    if (c.error != 0 && c.error != kCheckStopped) {
        if (c.error == kCheckIndexMissing)
            lines.push_back(CheckText(kCheckMessages, 8));
        else if (c.error == kCheckLimitReached)
            lines.push_back(CheckText(kCheckMessages, 45));
        else if (c.error == kCheckCancelled)
            lines.push_back(CheckText(kCheckMessages, 10));
        else if (c.error == kCheckMemory)
            lines.push_back(CheckText(kCheckMessages, 7));
        else
            lines.push_back(CheckText(kCheckMessages, 6) + " " + std::to_string(c.error));
        if (c.error != kCheckCancelled) {
            TbBeep(1);
            TbBeep(1);
        }
    } else if (c.error == 0) {
        // Items of the message list: 13 after a repair, 15 when no damage was noted, 14 when there
        // are counted findings or damaged resources, and 12 when something was not sound though no
        // counter shows it.
        int16_t verdict = 12;
        if (c.mode == 1)
            verdict = 13;
        else if (c.allSound && !c.damagedResources)
            verdict = 15;
        else {
            bool counted = c.damagedResources;
            for (const CheckCounters& k : c.counters)
                counted = counted || k.bad != 0 || k.unreferenced != 0;
            verdict = counted ? 14 : 12;
        }
        lines.push_back(CheckText(kCheckMessages, verdict));
        c.verdict = verdict;
    } else {
        lines.push_back(CheckText(kCheckMessages, 6) + " " + std::to_string(c.error));
    }
    c.stats.clear();
    // The lines are joined with carriage returns, with none at the end.
    for (const std::string& l : lines) {
        if (!c.stats.empty())
            c.stats += "\r";
        c.stats += l;
    }
    // Logged before the dialog text is put together, so the summary also appears at the end of the
    // list shown there.
    for (const std::string& l : lines)
        CheckLogLine(c, l);
    if (c.dialog != nullptr) {
        c.dialog->SetLongText("vStats", c.stats);
        if (c.error == kCheckStopped) {
            c.dialog->SetText("vStatus1", "");
            c.dialog->SetText("vStatus2", "");
            c.dialog->SetLongText("vErrors", "");
        } else {
            std::string log;
            for (const std::string& l : c.logLines)
                log += l + "\r";
            // A log of 32767 bytes or more is not put into the dialog field; the log file, if one
            // is open, still has it.
            if (log.size() < 32767)
                c.dialog->SetLongText("vErrors", log);
        }
    }
}

// Loads the field arrays of the tables, which the method checks use to judge code that names
// fields. The old arrays are disposed first. Without a usable header the list stays empty, and
// methods are then checked without fields.
void LoadSourceTables(StructureCheckContext& c)
{
    for (Handle h : c.tables)
        DisposeFieldArray(h);
    c.tables.clear();
    UseFile use(c.sourceFile);
    Handle header = PseudoGet1Resource(T("PR7Q"), 0);
    if (header == nullptr || TbHandleGetSize(header) < 2)
        return;
    // Works on a copy of the header, so the loop does not depend on the handle while
    // LoadFieldTable runs.
    std::vector<uint8_t> h(reinterpret_cast<uint8_t*>(*header), reinterpret_cast<uint8_t*>(*header) + TbHandleGetSize(header));
    int16_t count = 0;
    std::memcpy(&count, h.data(), 2);
    for (int16_t n = 1; n <= count && n < 1000; ++n) {
        int16_t id = 0;
        // The id of table n lies at 64 + 14 * n, so at 78 for table 1 and 92 for table 2. The test
        // keeps a header with too high a count from being read past its end.
        if (size_t(64 + 14 * n + 2) <= h.size())
            std::memcpy(&id, &h[size_t(64 + 14 * n)], 2);
        // A table without an id still takes its place as null; otherwise the following tables
        // would shift and tables[n - 1] would be the wrong one.
        c.tables.push_back(id != 0 ? LoadFieldTable(id, n) : nullptr);
    }
}

void FreeSourceTables(StructureCheckContext& c)
{
    for (Handle h : c.tables)
        DisposeFieldArray(h);
    c.tables.clear();
}

} // namespace

// --- The dialog ---------------------------------------------------------------------------------

ARepairCheckDial::ARepairCheckDial(StructureCheckContext* context)
    : VDial7Q(nullptr, context->mode == 1 ? "FDRepairStruct" : "FDCheckStruct"), fContext(context)
{
}

// Empties the arrays and values before the form appears; OnOpen then fills the rows.
void ARepairCheckDial::OnPreOpen()
{
    ClearPictureArray("tSelectOp");
    ClearStringArray("tObjectList");
    ClearStringArray("tStatusList");
    SetLong("xOps", 0);
    SetLong("vTherm", 0);
    SetLong("vVerbose", 0);
}

// Rebuilds the operation list from the states in the context, and decides whether the start button
// can be used. It has to be called after each change of a state.
void ARepairCheckDial::RefreshRows()
{
    std::vector<std::string> icons, titles, states;
    bool any = false;
    for (const CheckOperation& op : fContext->operations) {
        // Bit 0 of a state means selected and bit 3 means locked, so the values in use are 0, 1, 8
        // and 9. State 9, for instance, gives icon 808 and the words of item 18.
        const int16_t icon = op.state == 0 ? kIconOff : op.state == 1 ? kIconOn : op.state == 8 ? kIconOffLocked : kIconOnLocked;
        icons.push_back(std::to_string(icon));
        titles.push_back(CheckText(kCheckOperationTitles, int16_t(op.kind + 6)));
        // The same state in words, for the form's list.
        const int16_t word = op.state == 0 ? 5 : op.state == 1 ? 4 : op.state == 8 ? 19 : 18;
        states.push_back(CheckText(kCheckOperationTitles, word));
        any = any || op.state == 1 || op.state == 9;
    }
    SetTextArray("tSelectOp", icons);
    // The form's list shows its columns from the rows under their own names.
    for (const auto& [name, rows] : { std::pair<const char*, std::vector<std::string>*> { "tObjectList", &titles },
                                      { "tStateList", &states } }) {
        SetTextArray(name, *rows);
        Variables()[name] = JoinDialogArray(*rows);
    }
    // A row each in every column, or the list shows as many as its shortest column.
    std::vector<std::string> status = GetTextArray("tStatusList");
    status.resize(kCheckOperationCount);
    SetTextArray("tStatusList", status);
    Variables()["tStatusList"] = JoinDialogArray(status);
    // Starting needs at least one selected operation, locked ones included, and is possible once
    // per dialog.
    EnableObject("bCheck", any && !fContext->running && !fStarted);
}

void ARepairCheckDial::OnOpen()
{
    SetLong("vRetokenise", fContext->retokenise ? 1 : 0);
    RefreshRows();
    if (fContext->running)
        SetTimer(1);
}

void ARepairCheckDial::OnObjectEvent(const std::string& object, int16_t)
{
    // The icon list, or the form's list of the operations ("xOps").
    if (object == "tSelectOp" || object == "xOps") {
        const int32_t row = GetLong(object);
        // Rows count from 1 and the operations from 0. After the start the selection is frozen,
        // because the run reads these states as it goes along.
        if (row >= 1 && row <= kCheckOperationCount && !fStarted) {
            CheckOperation& op = fContext->operations[row - 1];
            // Locked rows, 8 and 9, do not react to a click; the others switch between 0 and 1.
            if (op.state == 0 || op.state == 1)
                op.state = int16_t(op.state ^ 1);
        }
        RefreshRows();
    } else if (object == "bCheck") {
        // The run starts from the timer and not from the click, so this handler returns first. The
        // button is disabled at once to prevent a second start.
        if (IsEnabled("bCheck")) {
            EnableObject("bCheck", false);
            SetTimer(1);
        }
    } else if (object == "vVerbose") {
        fContext->verbose = GetLong("vVerbose") != 0;
    } else if (object == "vRetokenise") {
        RetokeniseSwitch() = GetLong("vRetokenise") != 0;
    } else if (object == "bQuit") {
        End(0);
    }
}

void ARepairCheckDial::OnTimer()
{
    // The timer is stopped before the run, and fStarted keeps a later tick from starting another
    // one.
    SetTimer(0);
    if (fStarted)
        return;
    fStarted = true;
    RunStructureCheck(*fContext);
}

// --- The run ---------------------------------------------------------------------------------

void PrepareStructureCheck(StructureCheckContext& c)
{
    if (RetokeniseSwitch())
        c.retokenise = true;
    // Requests use 1 for a check and 2 for a repair, while the context uses 0 and 1. Retokenising
    // wins over repair: a request of 2 with retokenise set runs as a check.
    c.mode = c.requestedMode == 2 && !c.retokenise ? 1 : 0;
    for (int16_t k = 0; k < kCheckOperationCount; ++k) {
        CheckOperation& op = c.operations[k];
        op.kind = k;
        op.word = 0;
        // A check preselects kinds 0 to 8, offers 9 unselected and locks the copy kinds off. A
        // repair locks 0, 10 and 11 on, offers 9, and locks 1 to 8 on or off according to
        // kindFlags, so with kind 3 cleared the states 0 to 11 read 9 9 9 8 9 9 9 9 9 0 9 9.
        if (c.mode == 0)
            op.state = k <= 8 ? 1 : k == 9 ? 0 : 8;
        else if (k == 0 || k >= 10)
            op.state = 9;
        else if (k == 9)
            op.state = 0;
        else
            op.state = c.kindFlags[k] ? 9 : 8;
    }
}

// Runs the selected operations in order and ends with the report. The first error stops the loop.
// PrepareStructureCheck and BuildResourceTable must have been called before, as the mode, the
// states and the resource table are taken as they are.
void RunStructureCheck(StructureCheckContext& c)
{
    // A second call during a run returns at once, since both would share one context.
    if (c.running)
        return;
    c.running = true;
    c.error = 0;
    c.recoverCode = c.mode == 1;
    c.written.clear();
    if (c.mode == 1 && !CreateTarget(c)) {
        FinalReport(c);
        c.running = false;
        return;
    }
    for (int16_t k = 0; k < kCheckOperationCount && c.error == 0; ++k) {
        if ((c.operations[k].state & 1) == 0)
            continue;
        SetStatus(c, k, 2);
        c.logDepth = 0;
        // Sets the bar to 0 for the new operation; the same call notices a quit that was clicked
        // in between.
        CheckProgress(c, 0, 100);
        kHandlers[k](c);
        c.logDepth = 0;
        SetStatus(c, k, 3);
    }
    // Comes before the report, because a failed rename sets the error that the report has to show.
    // It is also called after an error, to close and remove the build.
    if (c.mode == 1)
        FinishTarget(c);
    FinalReport(c);
    c.written.clear();
    c.running = false;
}

namespace {

// Widens the changed objects to the types that have to be checked with them. A changed 'FO7Q'
// brings in the whole fourth group, a changed 'TP7Q' brings in 'TP7Q' and 'CC7Q'. With no changed
// objects the list stays empty, which selects every checkable type.
void CollectTypes(StructureCheckContext& c, const StructureCheckRequest& request)
{
    c.types.clear();
    if (request.changedObjects.empty())
        return;
    // A group is added once, however many of its objects have changed.
    std::vector<bool> taken(std::size(kGroups), false);
    for (const auto& [type, id] : request.changedObjects) {
        for (size_t g = 0; g < std::size(kGroups); ++g) {
            if (taken[g] || std::find(kGroups[g].begin(), kGroups[g].end(), type) == kGroups[g].end())
                continue;
            // A method enters its owner's group only: 'CC7Q' alone is the tables' and forms'.
            if (type == T("CC7Q") && g != 3)
                continue;
            taken[g] = true;
            // 'CC7Q' occurs in three groups, so each type is tested before it is added.
            for (ResType t : kGroups[g])
                if (std::find(c.types.begin(), c.types.end(), t) == c.types.end())
                    c.types.push_back(t);
        }
    }
    // One byte for each possible 16-bit id, indexed as in CopyResourceToRepair.
    c.marks.assign(65536, 0);
}

} // namespace

// Runs one complete check or repair and returns what it found. The context lives on this stack
// frame, so the dialog and everything else that points to it must be finished before the function
// returns. A refused request shows an alert and returns kCheckStopped with ran unset.
StructureCheckOutcome StartStructureCheck(const StructureCheckRequest& request)
{
    StructureCheckOutcome outcome;
    DatabaseContext& db = TheDatabaseContext();
    StructureCheckContext c;
    c.sourceFile = db.structureRef > 0 ? db.structureRef : PseudoCurResFile();
    c.requestedMode = request.mode;
    c.retokenise = request.retokenise;
    c.verbose = request.verbose;
    c.problemLimit = request.problemLimit;
    c.targetPath = request.target;
    c.collector = request.collector;
    // Only kinds 1 to 8 can be switched off by the caller; other numbers are ignored.
    for (int16_t k : request.clearedKinds)
        if (k >= 1 && k <= 8)
            c.kindFlags[k] = false;
    CollectTypes(c, request);

    // Repair needs the Designer or the Administrator, logged in.
    VSecurityManager* security = TheSecurityManager();
    const bool mayRepair = db.usersChecked && (security == nullptr || security->IsDesignerOrAdministrator());
    if (request.mode == 2 && !mayRepair)
        c.requestedMode = 1;
    {
        UseFile use(c.sourceFile);
        Handle header = c.sourceFile > 0 ? PseudoGet1Resource(T("PR7Q"), 0) : nullptr;
        // The file is refused when there is none, or when its header is shorter than 5 bytes or
        // does not have 15 in byte 4. A missing header is not a reason to refuse, as that is
        // something a check can deal with.
        const bool refused = c.sourceFile <= 0 || (header != nullptr && (TbHandleGetSize(header) < 5 ||
                                                                         reinterpret_cast<uint8_t*>(*header)[4] != 15));
        if (refused || (request.mode == 2 && !mayRepair)) {
            Str255 text = { 0 };
            GetIndexedString(text, kCheckMessages, 4);
            AlertDialog(text);
            outcome.error = kCheckStopped;
            return outcome;
        }
        // Compiled code is present and no method source is left, so CheckMethodCode has nothing to
        // check.
        c.compiledOnly = PseudoGet1Resource(T("VART"), 0) != nullptr && PseudoCount1Resources(T("CC7Q"), true) == 0;
    }
    c.otherByteOrder = !PseudoIsResFileNative(c.sourceFile);
    // Has to be on before the first CheckLogLine. The log file is optional, and failing to open it
    // does not stop the check.
    c.logOn = true;
    if (request.logFile && !db.structurePath.empty())
        OpenCheckLog(c, db.structurePath);
    // Settles c.mode, on which the title line and the building of the defaults below depend.
    PrepareStructureCheck(c);
    CheckLogLine(c, "");
    CheckLogLine(c, CheckText(kCheckMessages, c.mode == 1 ? 2 : 1) + " " + db.structureName);
    CheckLogLine(c, "");
    if (c.mode == 1)
        PrepareSafeDefaults(c);
    LoadSourceTables(c);
    // If the table cannot be built the run is left out, but the clean-up below still takes place
    // and the error is returned.
    if (BuildResourceTable(c)) {
        if (request.withoutDialog) {
            RunStructureCheck(c);
            outcome.ran = true;
        } else {
            ARepairCheckDial dialog(&c);
            // The context points to a dialog that ends with this block, so the pointer is cleared
            // again before the block is left.
            c.dialog = &dialog;
            SetCurrentToolDialog(&dialog);
            dialog.DoModal(0, 1);
            ForgetToolDialog();
            c.dialog = nullptr;
            // Closing the dialog without starting leaves no report text, and so does not count as
            // a run by that test.
            outcome.ran = dialog.Result() != 0 || c.running || !c.stats.empty();
        }
    }
    FreeSourceTables(c);
    FreeSafeDefaults(c);
    CloseCheckLog(c);
    // The date goes into the structure's own toolbox resource file when it has one:
    // neither run makes a file beside the database (the check's log aside).
    if (outcome.ran && c.error == 0)
        RecordMaintenanceDate(c.mode == 1 ? kActionStructureRepair : kActionStructureCheck, false);
    outcome.error = c.error;
    outcome.problemsFound = !c.allSound || c.damagedResources;
    outcome.report = c.stats;
    // Takes the text after the last carriage return: "Total\r3\rDamaged" gives "Damaged". A report
    // of one line is used whole.
    const size_t last = c.stats.rfind('\r');
    outcome.verdict = last == std::string::npos ? c.stats : c.stats.substr(last + 1);
    outcome.verdictItem = c.verdict;
    outcome.log = c.logLines;
    return outcome;
}

// Checks that the methods of the tables and forms group read back the same after retokenising,
// without a dialog. The single 'CC7Q' entry selects that group in CollectTypes; its id 0 plays no
// part in the selection. Lines that differ are logged and not changed.
int16_t RetokeniseFormCode()
{
    StructureCheckRequest request;
    request.mode = 1;
    request.retokenise = true;
    request.withoutDialog = true;
    request.changedObjects.push_back({ T("CC7Q"), 0 });
    const StructureCheckOutcome outcome = StartStructureCheck(request);
    // Clears the switch so that the next check does not retokenise unless asked again.
    RetokeniseSwitch() = false;
    return outcome.error;
}

// --- At open and in the interpreter ------------------------------------------------------------

namespace {

constexpr const char* kCheckStructureSwitch = "--check-structure";

// Looks for an exact match among the program's arguments.
bool CheckAskedOnCommandLine()
{
    for (const std::string& argument : ProgramEntry().arguments)
        if (argument == kCheckStructureSwitch)
            return true;
    return false;
}

// The check at open: before the log-in, so check mode only; without anybody to answer
// the dialog it runs at once and says what it found on the error stream.
int16_t CheckStructureAtOpen()
{
    StructureCheckRequest request;
    request.mode = 1;
    // With nobody there to answer, a modal dialog would block the opening.
    request.withoutDialog = DialogsUnattended();
    const StructureCheckOutcome outcome = StartStructureCheck(request);
    // When the check was refused there is no verdict to print.
    if (request.withoutDialog && outcome.ran) {
        std::string verdict = outcome.verdict;
        std::fprintf(stderr, "7Q: %s %s (%s)\n", CheckText(kCheckMessages, 1).c_str(),
                     TbMacRomanToUtf8(verdict.data(), verdict.size()).c_str(),
                     CheckLogPath(TheDatabaseContext().structurePath).c_str());
    }
    // On a screen, what it found, with the way to the repair.
    if (!request.withoutDialog)
        ShowCheckFindings(outcome, true);
    // A check that was stopped gives 0, so it does not count as an error of the opening; other
    // errors are handed back.
    return outcome.error == kCheckStopped ? int16_t(0) : outcome.error;
}

} // namespace

// Hooks the check into the opening of a database and gives the interpreter its way to record
// damage. Call it once: keyHeld has to hold the callback that was installed before, and a second
// call would store the new one in it, which would then call itself.
void InstallStructureCheck()
{
    InstallStructureHeaderUpgrade();
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    s.CheckStructure = CheckStructureAtOpen;
    // Static, so that the lambda below can use it without a capture after this function has
    // returned.
    static std::function<bool()> keyHeld;
    keyHeld = s.MaintenanceRequested;
    // Adds the command-line switch to the earlier condition without replacing it; an empty earlier
    // callback counts as false.
    s.MaintenanceRequested = [] { return CheckAskedOnCommandLine() || (keyHeld && keyHeld()); };
    gInterpreterServices.RecordDamagedRecord = [](int16_t table, int32_t record) { RecordDamagedRecord(table, record); };
    // The index is looked up when the damage is recorded, from the process that is current at that
    // moment.
    gInterpreterServices.RecordDamagedIndex = [] {
        RecordDamagedIndex(EngineProcessFor(CurrentProcessNumber()).currentIndex);
    };
}
