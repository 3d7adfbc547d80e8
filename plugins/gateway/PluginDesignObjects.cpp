// Design objects of the structure for plug-ins: find, comment, export and import.
#include "plugins/gateway/PluginDesignObjects.h"

#include "host/DialogProvider.h"
#include "host/Files.h"
#include "language/code/FieldReferences.h"
#include "language/commands/StructureMethods.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/services/FormMethodServices.h"
#include "plugins/services/MethodEditorServices.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "toolbox/Clock.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

// --- The least comment robot -------------------------------------------------------------

namespace {

// Comment resources store their lengths and tag with the highest byte first, whatever the host's
// order. The method and form records further down are in host order instead and go through
// Number16.
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void PutBig32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

} // namespace

// Walks the three length-prefixed parts behind the 4-byte tag and keeps the first as the text. For
// "abc" the position runs 4, 8, 11, then 12 after the pad byte, 16 after an empty style record and
// 20 after an empty scrap. Bytes behind the scrap are ignored. The text is set before the later
// parts are checked, so callers may use it only when the answer is true.
bool ReadCommentResource(const uint8_t* bytes, int32_t size, std::string& text)
{
    text.clear();
    if (!bytes || size < 8)
        return false;
    const uint32_t tag = Big32(bytes);
    if (tag != kMethodCommentTag && tag != kFormCommentTag)
        return false;
    int64_t at = 4;
    // The text, the style record and the scrap: each a length and its bytes, the
    // first two padded to an even length; the scrap may be missing in short comments.
    for (int part = 0; part < 3; ++part) {
        if (at == size && part == 2)
            break;
        if (at + 4 > size)
            return false;
        const uint32_t length = Big32(bytes + at);
        at += 4;
        // The first test is made unsigned and rejects a length with the top bit set. The second
        // adds in 64 bits, so the sum cannot wrap round and pass.
        if (length > uint32_t(size) || at + int64_t(length) > size)
            return false;
        if (part == 0)
            text.assign(reinterpret_cast<const char*>(bytes + at), length);
        at += length;
        if (part < 2 && (length & 1) != 0) {
            if (at + 1 > size)
                return false;
            ++at;
        }
    }
    return true;
}

// The inverse of ReadCommentResource: an odd text gets one zero byte that its length does not
// count, so "abc" makes 20 bytes. Answers null when no handle can be had; otherwise the handle
// belongs to the caller.
Handle MakeCommentResource(const std::string& text, uint32_t tag)
{
    std::vector<uint8_t> out;
    PutBig32(out, tag);
    PutBig32(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    if (text.size() & 1)
        out.push_back(0);
    PutBig32(out, 0); // no style record
    PutBig32(out, 0); // no scrap
    Handle h = TbHandleNew(int32_t(out.size()));
    if (h)
        std::memcpy(*h, out.data(), out.size());
    return h;
}

bool CommentHandleToText(Handle comment, std::string& text)
{
    return comment && *comment &&
           ReadCommentResource(reinterpret_cast<const uint8_t*>(*comment), TbHandleGetSize(comment), text);
}

// One instance for the whole program, made on first use. It is handed out by reference, so a
// service replaced in it is seen by later callers.
FormMethodServices& TheFormMethodServices()
{
    static FormMethodServices services;
    return services;
}

MethodEditorServices& TheMethodEditorServices()
{
    static MethodEditorServices services;
    return services;
}

namespace {

constexpr ResType kMethodTableType = "TP7Q"_os;
constexpr ResType kCodeType = "CC7Q"_os;
constexpr ResType kMethodCommentType = "CCHE"_os;
constexpr ResType kFormCommentType = "FOHE"_os;
constexpr ResType kFormEntryType = "form"_os;
constexpr ResType kFormTableType = "TB7Q"_os;
// In a design-object file the record, the form's entry and the table's name sit under this fixed
// id. Code, comments and the form itself keep the numbers they had in the structure, and a reader
// learns those from the record or entry first.
constexpr int16_t kFileRecordId = 128;
// A method's record starts with its name, a Pascal string in 32 bytes; the 16-bit number of its
// code and comment follows at 32. The rest is carried along unread.
constexpr int32_t kMethodRecordSize = 44;
constexpr int32_t kMethodNumberOffset = 32;
constexpr int32_t kFormNumberOffset = 32;
constexpr OSType kProgramCreator = "7Q06"_os;

// The frame sets the error word to 0 before a service runs, so a service writes it just on
// failure. This is the general failure, 1; AnswerText reports a lack of memory as -108.
void Fail(PluginParamBlock& b) { b.SetInt16(kPbError, 1); }

// Takes a copy, because the handle behind a resource may go or change when a resource of the same
// type and number is added or removed. A missing handle and an empty one both give an empty
// vector, which callers read as "no such part".
std::vector<uint8_t> BytesOf(Handle h)
{
    if (!h || !*h)
        return {};
    return std::vector<uint8_t>(*h, *h + TbHandleGetSize(h));
}

// The new handle belongs to the caller until a resource file accepts it. Null means no memory; an
// empty vector still gives a handle, of size 0.
Handle HandleOf(const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h && !bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// Compares Pascal strings without regard to case for a to z alone: "Entry" equals "ENTRY", while
// bytes outside that range, such as accented letters, must match exactly.
bool SameName(const uint8_t* a, const uint8_t* b)
{
    if (a[0] != b[0])
        return false;
    for (int i = 1; i <= a[0]; ++i) {
        uint8_t x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = uint8_t(x - 32);
        if (y >= 'a' && y <= 'z')
            y = uint8_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// Makes the structure's resource file current for the object's lifetime.
class StructureBracket {
public:
    // The former current file is noted before the switch so that the destructor can put it back on
    // each way out of a service. Without an open structure nothing is switched and Open answers
    // false; the services test that before they look anything up.
    StructureBracket() : fPrevious(PseudoCurResFile())
    {
        CPseudoResFile* f = PseudoStructureResFile();
        fRef = f ? f->RefNum() : 0;
        if (fRef > 0)
            PseudoUseResFile(fRef);
    }
    ~StructureBracket()
    {
        if (fPrevious > 0)
            PseudoUseResFile(fPrevious);
    }
    StructureBracket(const StructureBracket&) = delete;
    StructureBracket& operator=(const StructureBracket&) = delete;
    bool Open() const { return fRef > 0; }
    int16_t Ref() const { return fRef; }

private:
    int16_t fPrevious;
    int16_t fRef = 0;
};

// Copies the two bytes because a record may start at an odd address, where reading through an
// int16_t pointer is not allowed. The value is in host byte order.
int16_t Number16(const uint8_t* at)
{
    int16_t n;
    std::memcpy(&n, at, 2);
    return n;
}

// The method table's records: index (1-based) of the method of that name, 0 none.
struct MethodTable {
    Handle handle = nullptr;
    int32_t count = 0;
    // The index must lie in 1 ... count; index 3 starts at byte 88. The pointer leads into the
    // resource's own block, so it must not be kept once the table is replaced.
    const uint8_t* Record(int32_t index) const
    {
        return reinterpret_cast<const uint8_t*>(*handle) + (index - 1) * kMethodRecordSize;
    }
    int32_t Find(const uint8_t* name) const
    {
        for (int32_t i = 1; i <= count; ++i) {
            uint8_t stored[32];
            std::memcpy(stored, Record(i), 32);
            // A stored length above 31 would make the comparison read past the 32-byte copy.
            stored[0] = std::min<uint8_t>(stored[0], 31);
            if (SameName(stored, name))
                return i;
        }
        return 0;
    }
    int32_t FindNumber(int16_t number) const
    {
        for (int32_t i = 1; i <= count; ++i) {
            if (Number16(Record(i) + kMethodNumberOffset) == number)
                return i;
        }
        return 0;
    }
};

MethodTable LoadMethodTable()
{
    MethodTable t;
    t.handle = PseudoGetResource(kMethodTableType, 0, true);
    // With no table the count is 0, so the searches end before they touch the handle. A size that
    // is no multiple of 44 is rounded down: 100 bytes count as 2 records.
    t.count = t.handle && *t.handle ? TbHandleGetSize(t.handle) / kMethodRecordSize : 0;
    return t;
}

struct FoundObject {
    int16_t kind = 0;
    int16_t number = 0;
};

// A Pascal text of at most 31 characters from part of a name; false when too long.
bool ShortName(const uint8_t* chars, size_t length, uint8_t out[32])
{
    if (length == 0 || length > 31)
        return false;
    out[0] = uint8_t(length);
    std::memcpy(out + 1, chars, length);
    return true;
}

// Names as 391 reads them; the structure's file must be current.
std::optional<FoundObject> FindObject(const uint8_t* name)
{
    const uint8_t* chars = name + 1;
    const size_t length = std::min<uint8_t>(name[0], 247);
    const void* dot = std::memchr(chars, '.', length);
    if (!dot) {
        uint8_t method[32];
        if (!ShortName(chars, length, method))
            return std::nullopt;
        MethodTable table = LoadMethodTable();
        const int32_t i = table.Find(method);
        if (i == 0)
            return std::nullopt;
        return FoundObject{kDesignObjectMethod, Number16(table.Record(i) + kMethodNumberOffset)};
    }
    const size_t tableLength = size_t(static_cast<const uint8_t*>(dot) - chars);
    uint8_t tableName[32], formName[32];
    if (!ShortName(chars, tableLength, tableName) ||
        !ShortName(chars + tableLength + 1, length - tableLength - 1, formName))
        return std::nullopt;
    const int16_t tables = TheGatewayServices().TableCount();
    for (int16_t t = 1; t <= tables; ++t) {
        uint8_t stored[256] = {};
        CodeTableName(t, stored);
        if (!SameName(stored, tableName))
            continue;
        // The first table of that name decides; when the form is not in it, later tables are not
        // tried.
        const int16_t index = FindTableFormByName(t, formName);
        Handle list = TheFormResourceServices().TableFormList(t);
        if (index <= 0 || !list)
            return std::nullopt;
        // The form's position is 1-based, and its number lies 32 bytes into its entry. The
        // position comes from another service, so the end of the field is checked against the
        // list's real size before it is read.
        const int32_t at = kTableFormListHead + (index - 1) * kTableFormListEntrySize + kFormNumberOffset;
        if (at + 2 > TbHandleGetSize(list))
            return std::nullopt;
        return FoundObject{kDesignObjectForm, Number16(reinterpret_cast<const uint8_t*>(*list) + at)};
    }
    return std::nullopt;
}

// The text of the comment of a design object of the structure; empty when it has none.
bool StructureCommentText(const FoundObject& object, std::string& text)
{
    text.clear();
    Handle comment = PseudoGetResource(object.kind == kDesignObjectForm ? kFormCommentType : kMethodCommentType,
                                       object.number, true);
    // A comment that does not exist is a normal result, true with an empty text. Any other
    // resource error makes the answer false, so the caller can tell "no comment" from "could not
    // be read".
    if (!comment)
        return PseudoResError() == kPseudoResNotFoundErr;
    return TheMethodEditorServices().CommentToText(comment, text);
}

void AnswerText(PluginParamBlock& b, const std::string& text)
{
    Handle h = TbHandleNew(int32_t(text.size()));
    if (!h) {
        b.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    if (!text.empty())
        std::memcpy(*h, text.data(), text.size());
    b.SetHandle(kPbValueHandle, h);
    // The length field has 16 bits. Up to 32767 it holds the size; a longer text answers -1 and
    // the size has to be taken from the handle. ServeSetDesignObjectComment accepts the same -1.
    b.SetInt16(kPbValueLength, text.size() <= 32767 ? int16_t(text.size()) : int16_t(-1));
}

void ServeFindDesignObject(PluginParamBlock& b)
{
    StructureBracket bracket;
    std::optional<FoundObject> found = bracket.Open() ? FindObject(b.bytes + kPbText) : std::nullopt;
    if (!found) {
        Fail(b);
        return;
    }
    // The answer fields are written once the object is found, so a failed call leaves the
    // plug-in's values in the block.
    b.SetInt16(kPbCriteriaCount, found->kind);
    b.SetInt32(kPbArg1, found->number);
}

void ServeGetDesignObjectComment(PluginParamBlock& b)
{
    StructureBracket bracket;
    std::optional<FoundObject> found = bracket.Open() ? FindObject(b.bytes + kPbText) : std::nullopt;
    std::string text;
    if (!found || !StructureCommentText(*found, text)) {
        Fail(b);
        return;
    }
    b.SetInt16(kPbCriteriaCount, found->kind);
    b.SetInt32(kPbArg1, found->number);
    AnswerText(b, text);
}

// Builds a new comment resource from the plug-in's text, puts it in place of the old one and
// writes the structure. A null text handle is accepted and stores an empty comment; the plug-in's
// own handle is read and not disposed.
void ServeSetDesignObjectComment(PluginParamBlock& b)
{
    const int16_t kind = b.GetInt16(kPbCriteriaCount);
    const int16_t number = int16_t(b.GetInt32(kPbArg1));
    Handle textHandle = b.GetHandle(kPbValueHandle);
    StructureBracket bracket;
    if (!bracket.Open() || (kind != kDesignObjectForm && kind != kDesignObjectMethod) ||
        (textHandle && !TbHandleIsValid(textHandle))) {
        Fail(b);
        return;
    }
    std::string text;
    if (textHandle && *textHandle) {
        int32_t length = b.GetInt16(kPbValueLength);
        const int32_t size = TbHandleGetSize(textHandle);
        // A negative length, or one beyond the handle, means the whole handle: -1 with a handle of
        // 40000 bytes takes all 40000.
        if (length < 0 || length > size)
            length = size;
        text.assign(*textHandle, size_t(length));
    }
    const ResType type = kind == kDesignObjectForm ? kFormCommentType : kMethodCommentType;
    const bool existed = PseudoGetResource(type, number, true) != nullptr;
    // The old bytes are copied now since the adding below replaces them. Whether the resource
    // existed is kept apart from its bytes, as an empty vector alone could not tell an empty
    // comment from none.
    const std::vector<uint8_t> before = existed ? BytesOf(PseudoGetResource(type, number, true)) : std::vector<uint8_t>{};
    Handle comment = TheMethodEditorServices().TextToComment(text, kind == kDesignObjectForm ? kFormCommentTag
                                                                                            : kMethodCommentTag);
    if (!comment) {
        Fail(b);
        return;
    }
    if (PseudoAddResource(comment, type, number) != noErr) {
        TbHandleDispose(comment);
        Fail(b);
        return;
    }
    if (PseudoUpdateResFile(bracket.Ref()) != noErr) {
        // The write failed: the comment goes back to what it was.
        if (existed)
            PseudoAddResource(HandleOf(before), type, number);
        else
            PseudoRemoveResourceByID(type, number, true);
        Fail(b);
    }
}

// --- Design-object files --------------------------------------------------------------

// A toolbox resource file open for the call; closed at the end.
class ToolboxFile {
public:
    // Members are initialised in the order of their declaration, so the current file is noted
    // before the new one is opened. Swapping fPrevious and fRef below could make the file restore
    // itself.
    ToolboxFile(const std::string& path, int8_t permission)
        : fPrevious(TbResFileGetCurrent()), fRef(TbResFileOpenByName(path, permission))
    {
    }
    ~ToolboxFile()
    {
        // Close sets the reference to -1, which keeps the destructor from closing the file a
        // second time. When a write fails Close is not reached, and the file is closed here.
        if (fRef > 0)
            TbResFileClose(fRef);
        if (fPrevious > 0 && fPrevious != fRef)
            TbResFileSetCurrent(fPrevious);
    }
    ToolboxFile(const ToolboxFile&) = delete;
    ToolboxFile& operator=(const ToolboxFile&) = delete;
    bool Open() const { return fRef > 0; }
    // A copy of the file's own resource, empty with `found` false when missing.
    std::vector<uint8_t> Read(ResType type, int16_t id, bool& found)
    {
        TbResFileSetCurrent(fRef);
        Handle h = TbResourceGetFromCurrentFile(type, id);
        found = h != nullptr;
        std::vector<uint8_t> bytes = BytesOf(h);
        if (h)
            TbResourceRelease(h);
        return bytes;
    }
    // The ids of the file's own resources of a type.
    std::vector<int16_t> Ids(ResType type)
    {
        TbResFileSetCurrent(fRef);
        std::vector<int16_t> ids;
        const int16_t count = TbResourceCountInCurrentFile(type);
        for (int16_t i = 1; i <= count; ++i) {
            Handle h = TbResourceGetIndexedFromCurrentFile(type, i);
            if (!h)
                continue;
            int16_t id = 0;
            ResType t = 0;
            TbResourceGetInfo(h, &id, &t, nullptr);
            ids.push_back(id);
            TbResourceRelease(h);
        }
        return ids;
    }
    // Success passes the handle to the file, which must not see it disposed afterwards. On failure
    // it is still this method's to free.
    bool Write(ResType type, int16_t id, const std::vector<uint8_t>& bytes)
    {
        TbResFileSetCurrent(fRef);
        Handle h = HandleOf(bytes);
        if (!h)
            return false;
        TbResourceAdd(h, type, id, nullptr);
        if (TbResErrorGet() != noErr) {
            TbHandleDispose(h);
            return false;
        }
        return true;
    }
    bool Close()
    {
        TbResFileUpdate(fRef);
        // The result of the update is read before the file is closed, since the closing may set
        // the error anew. False means the contents did not reach the disk, and the writers then
        // drop the file.
        const bool ok = TbResErrorGet() == noErr;
        TbResFileClose(fRef);
        fRef = -1;
        return ok;
    }

private:
    int16_t fPrevious;
    int16_t fRef;
};

// Reads a Pascal string from the block. The length byte comes from the plug-in and is cut to the
// field's capacity, so a large value cannot take in the fields behind the text.
std::string TextAt(const PluginParamBlock& b, int32_t offset, int32_t capacity)
{
    const int32_t length = std::min<int32_t>(b.bytes[offset], capacity);
    return std::string(reinterpret_cast<const char*>(b.bytes + offset + 1), size_t(length));
}

// A method's three parts as the structure keeps them.
struct MethodParts {
    std::vector<uint8_t> record;
    int16_t number = 0;
    std::vector<uint8_t> code;
    std::vector<uint8_t> comment; // empty: none
};

// Answers true just when the complete file stands at its place. The parts go to a neighbour file
// in the same folder, so the final rename stays on one volume and swaps old for new in one step.
// Until then an existing file of that name is untouched, whatever fails.
bool WriteMethodFile(const std::string& path, const MethodParts& parts)
{
    // Written whole beside its place, then put there.
    const std::string temporary = path + ".7QTR-new";
    ::unlink(temporary.c_str());
    TbResFileCreateByName(temporary);
    if (TbResErrorGet() != noErr)
        return false;
    bool ok;
    {
        ToolboxFile file(temporary, kTbResPermReadWrite);
        // The chain stops at the first failure, and Close comes last, so the result is true only
        // after the update succeeded. The block around it ends the file's use before its type is
        // set and it is renamed.
        ok = file.Open() && file.Write(kMethodTableType, kFileRecordId, parts.record) &&
             file.Write(kCodeType, parts.number, parts.code) &&
             (parts.comment.empty() || file.Write(kMethodCommentType, parts.number, parts.comment)) && file.Close();
    }
    if (ok)
        HostWriteAfpInfo(temporary, kDesignObjectFileType, kProgramCreator);
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

constexpr ResType kFormType = "FO7Q"_os;
constexpr int32_t kFormMethodOffset = 40;

// A form's parts as the structure keeps them: its table's name, its entry of the
// table's form list, the form, its comment, and the code and comment of its method.
struct FormParts {
    std::vector<uint8_t> tableName; // 32 bytes
    std::vector<uint8_t> entry;     // kTableFormListEntrySize bytes
    std::vector<uint8_t> form;
    std::vector<uint8_t> comment;
    std::vector<uint8_t> methodCode;
    std::vector<uint8_t> methodComment;
    // The methods of the form's objects under the numbers the form gives them.
    struct ObjectMethod {
        int16_t number = 0;
        std::vector<uint8_t> code, comment;
    };
    std::vector<ObjectMethod> objectMethods;
    int16_t Number() const { return Number16(entry.data() + kFormNumberOffset); }
    int16_t Method() const { return Number16(entry.data() + kFormMethodOffset); }
};

// The table and the 1-based position in its form list of the form of that number.
bool FindForm(int16_t number, int16_t& table, int32_t& index)
{
    const int16_t tables = TheGatewayServices().TableCount();
    for (int16_t t = 1; t <= tables; ++t) {
        Handle list = TheFormResourceServices().TableFormList(t);
        if (!list || !*list || TbHandleGetSize(list) < kTableFormListHead)
            continue;
        const int32_t room = (TbHandleGetSize(list) - kTableFormListHead) / kTableFormListEntrySize;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*list);
        // The list states its own count in its first two bytes, but the entries that really fit
        // bound it. A list that claims 5 with room for 3 is searched up to the third.
        const int32_t count = std::min<int32_t>(Number16(bytes), room);
        for (int32_t i = 0; i < count; ++i) {
            if (Number16(bytes + kTableFormListHead + i * kTableFormListEntrySize + kFormNumberOffset) == number) {
                table = t;
                index = i + 1;
                return true;
            }
        }
    }
    return false;
}

bool WriteFormFile(const std::string& path, const FormParts& parts)
{
    const std::string temporary = path + ".7QTR-new";
    ::unlink(temporary.c_str());
    TbResFileCreateByName(temporary);
    if (TbResErrorGet() != noErr)
        return false;
    bool ok;
    {
        ToolboxFile file(temporary, kTbResPermReadWrite);
        const int16_t method = parts.Method();
        ok = file.Open() && file.Write(kFormTableType, kFileRecordId, parts.tableName) &&
             file.Write(kFormEntryType, kFileRecordId, parts.entry) && file.Write(kFormType, parts.Number(), parts.form) &&
             (parts.comment.empty() || file.Write(kFormCommentType, parts.Number(), parts.comment)) &&
             (parts.methodCode.empty() || file.Write(kCodeType, method, parts.methodCode)) &&
             (parts.methodComment.empty() || file.Write(kMethodCommentType, method, parts.methodComment));
        // Once one write has failed, the remaining ones are skipped by the leading test. A missing
        // code or comment is left out of the file, so the reader does not take an empty resource
        // for a damaged comment.
        for (const FormParts::ObjectMethod& m : parts.objectMethods)
            ok = ok && (m.code.empty() || file.Write(kCodeType, m.number, m.code)) &&
                 (m.comment.empty() || file.Write(kMethodCommentType, m.number, m.comment));
        ok = ok && file.Close();
    }
    if (ok)
        HostWriteAfpInfo(temporary, kDesignObjectFileType, kProgramCreator);
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Collects all parts from the structure first and then asks for the place, so a form that cannot
// be exported fails without showing a dialog. Cancelling the dialog also answers false, which the
// plug-in sees as error 1.
bool ExportForm(PluginParamBlock& b, int16_t number)
{
    int16_t table = 0;
    int32_t index = 0;
    if (!FindForm(number, table, index))
        return false;
    Handle list = TheFormResourceServices().TableFormList(table);
    FormParts parts;
    const uint8_t* e = reinterpret_cast<const uint8_t*>(*list) + kTableFormListHead + (index - 1) * kTableFormListEntrySize;
    parts.entry.assign(e, e + kTableFormListEntrySize);
    uint8_t name[256] = {};
    CodeTableName(table, name);
    parts.tableName.assign(32, 0);
    // The stored name field has 32 bytes. Cutting the length to 31 keeps the copy, length byte
    // included, within it.
    name[0] = std::min<uint8_t>(name[0], 31);
    std::memcpy(parts.tableName.data(), name, size_t(name[0]) + 1);
    parts.form = BytesOf(PseudoGetResource(kFormType, number, true));
    if (parts.form.empty())
        return false;
    parts.comment = BytesOf(PseudoGetResource(kFormCommentType, number, true));
    if (parts.Method() > 0) {
        parts.methodCode = BytesOf(PseudoGetResource(kCodeType, parts.Method(), true));
        parts.methodComment = BytesOf(PseudoGetResource(kMethodCommentType, parts.Method(), true));
    }
    // The form's own method was taken above and would otherwise be written twice under one number.
    // Numbers with neither code nor comment are dropped.
    for (int16_t n : TheFormMethodServices().ObjectMethodNumbers(number)) {
        if (n <= 0 || n == parts.Method())
            continue;
        FormParts::ObjectMethod m;
        m.number = n;
        m.code = BytesOf(PseudoGetResource(kCodeType, n, true));
        m.comment = BytesOf(PseudoGetResource(kMethodCommentType, n, true));
        if (!m.code.empty() || !m.comment.empty())
            parts.objectMethods.push_back(std::move(m));
    }
    FileDialogRequest request;
    request.kind = DialogKind::SaveFile;
    request.proposedName = TextAt(b, kPbText, 247);
    FileDialogAnswer answer = DialogProviderInUse().RunFile(request);
    return answer.confirmed && !answer.paths.empty() && WriteFormFile(answer.paths.front(), parts);
}

void ServeExportDesignObject(PluginParamBlock& b)
{
    const int16_t kind = b.GetInt16(kPbCriteriaCount);
    const int16_t number = int16_t(b.GetInt32(kPbArg1));
    StructureBracket bracket;
    // A form goes its own way, with its table's name and its object methods. What follows handles
    // methods, and any other kind fails.
    if (bracket.Open() && kind == kDesignObjectForm) {
        if (!ExportForm(b, number))
            Fail(b);
        return;
    }
    if (!bracket.Open() || kind != kDesignObjectMethod) {
        Fail(b);
        return;
    }
    MethodTable table = LoadMethodTable();
    const int32_t index = table.FindNumber(number);
    // Both the table record and the code must exist; a record whose code is missing cannot be
    // exported. The comment is optional.
    Handle code = index > 0 ? PseudoGetResource(kCodeType, number, true) : nullptr;
    if (!code) {
        Fail(b);
        return;
    }
    MethodParts parts;
    // The parts are copies, so nothing in the file depends on the structure's handles while the
    // dialog is up.
    parts.record.assign(table.Record(index), table.Record(index) + kMethodRecordSize);
    parts.number = number;
    parts.code = BytesOf(code);
    if (Handle comment = PseudoGetResource(kMethodCommentType, number, true))
        parts.comment = BytesOf(comment);

    FileDialogRequest request;
    request.kind = DialogKind::SaveFile;
    request.proposedName = TextAt(b, kPbText, 247);
    FileDialogAnswer answer = DialogProviderInUse().RunFile(request);
    if (!answer.confirmed || answer.paths.empty() || !WriteMethodFile(answer.paths.front(), parts))
        Fail(b);
}

// The method of a design-object file, checked whole; false for anything else.
bool ReadMethodFile(ToolboxFile& file, MethodParts& parts)
{
    bool found = false;
    parts.record = file.Read(kMethodTableType, kFileRecordId, found);
    if (!found || parts.record.size() != size_t(kMethodRecordSize) || parts.record[0] == 0 || parts.record[0] > 31)
        return false;
    parts.number = Number16(parts.record.data() + kMethodNumberOffset);
    parts.code = file.Read(kCodeType, parts.number, found);
    if (!found || parts.code.empty())
        return false;
    parts.comment = file.Read(kMethodCommentType, parts.number, found);
    std::string text;
    return !found || ReadCommentResource(parts.comment.data(), int32_t(parts.comment.size()), text);
}

// Stores the parts under the number (replacing what is there); false on the first
// failure, with what was added removed again.
bool AddParts(const MethodParts& parts, int16_t number)
{
    Handle code = HandleOf(parts.code);
    if (!code || PseudoAddResource(code, kCodeType, number) != noErr) {
        if (code)
            TbHandleDispose(code);
        return false;
    }
    if (parts.comment.empty())
        return true;
    Handle comment = HandleOf(parts.comment);
    if (!comment || PseudoAddResource(comment, kMethodCommentType, number) != noErr) {
        if (comment)
            TbHandleDispose(comment);
        PseudoRemoveResourceByID(kCodeType, number, true);
        return false;
    }
    return true;
}

void RemoveParts(int16_t number)
{
    PseudoRemoveResourceByID(kCodeType, number, true);
    // A method need not have a comment, so its presence is tested before it is removed.
    if (PseudoGetResource(kMethodCommentType, number, true))
        PseudoRemoveResourceByID(kMethodCommentType, number, true);
}

// Brings the method in under a fresh number, then moves it to the number of a method of the same
// name. With an old method 12 and fresh number 40, the parts are written as 40, stored again as
// 12, and 40 is removed; code that refers to method 12 keeps its target. The parts come by value
// because the record is changed on the way.
bool ImportMethod(int16_t structure, MethodParts parts)
{
    // 1. Under a fresh number, written: the old method is still whole.
    const int16_t fresh = PseudoUnique1ID(kCodeType);
    if (PseudoResError() != noErr || fresh <= 0)
        return false;
    if (!AddParts(parts, fresh))
        return false;
    if (PseudoUpdateResFile(structure) != noErr) {
        RemoveParts(fresh);
        return false;
    }

    // 2. The table names the new code; a method of the same name gives it its number.
    MethodTable table = LoadMethodTable();
    uint8_t name[32];
    std::memcpy(name, parts.record.data(), 32);
    const int32_t index = table.handle ? table.Find(name) : 0;
    std::vector<uint8_t> before = BytesOf(table.handle);
    MethodParts old;
    int16_t number = fresh;
    if (index > 0) {
        const int16_t oldNumber = Number16(table.Record(index) + kMethodNumberOffset);
        old.code = BytesOf(PseudoGetResource(kCodeType, oldNumber, true));
        if (Handle c = PseudoGetResource(kMethodCommentType, oldNumber, true))
            old.comment = BytesOf(c);
        // When the two numbers are equal, the removal would delete the parts just stored, so the
        // step is left out. Should the second storing fail, the old parts go back and the record
        // names the fresh number.
        if (oldNumber > 0 && oldNumber != fresh) {
            RemoveParts(oldNumber);
            if (AddParts(parts, oldNumber)) {
                RemoveParts(fresh);
                number = oldNumber;
            } else if (!old.code.empty()) {
                AddParts(old, oldNumber);
            }
        }
        old.number = oldNumber;
    }
    // The record still has the number from the file, which means nothing in this structure. It
    // must be set after the number is settled and before the record is copied into the table.
    std::memcpy(parts.record.data() + kMethodNumberOffset, &number, 2);
    std::vector<uint8_t> after = before;
    // A method of the same name is overwritten in place, so the others keep their positions: index
    // 2 covers bytes 44 to 87. A new name is appended as the last record.
    if (index > 0)
        std::copy(parts.record.begin(), parts.record.end(), after.begin() + (index - 1) * kMethodRecordSize);
    else
        after.insert(after.end(), parts.record.begin(), parts.record.end());
    Handle newTable = HandleOf(after);
    const bool stored = newTable && PseudoAddResource(newTable, kMethodTableType, 0) == noErr &&
                        PseudoUpdateResFile(structure) == noErr;
    if (!stored) {
        // Everything back as it was: the old parts under their number, the table.
        if (newTable && PseudoGetResource(kMethodTableType, 0, true) != newTable)
            TbHandleDispose(newTable);
        // The new parts may stand under either number, so both are cleared before the old ones
        // return to theirs.
        RemoveParts(number);
        RemoveParts(fresh);
        if (index > 0 && !old.code.empty())
            AddParts(old, old.number);
        // No bytes before means there was no table to restore, so the added one is removed.
        if (!before.empty())
            PseudoAddResource(HandleOf(before), kMethodTableType, 0);
        else
            PseudoRemoveResourceByID(kMethodTableType, 0, true);
        return false;
    }
    // Reached after the table is stored and written; the ways out on failure leave the structure's
    // methods as they were and do not come here.
    ForgetStructureMethods();
    return true;
}

// The form of a design-object file, checked whole; false for anything else.
bool ReadFormFile(ToolboxFile& file, FormParts& parts)
{
    bool found = false;
    parts.tableName = file.Read(kFormTableType, kFileRecordId, found);
    if (!found || parts.tableName.size() != 32 || parts.tableName[0] == 0 || parts.tableName[0] > 31)
        return false;
    parts.entry = file.Read(kFormEntryType, kFileRecordId, found);
    // Number and Method read at 32 and 40 of the entry, so its size has to be settled here, ahead
    // of the lookups that use them.
    if (!found || parts.entry.size() != size_t(kTableFormListEntrySize) || parts.entry[0] == 0 || parts.entry[0] > 31)
        return false;
    parts.form = file.Read(kFormType, parts.Number(), found);
    if (!found || parts.form.empty())
        return false;
    std::string text;
    parts.comment = file.Read(kFormCommentType, parts.Number(), found);
    if (found && !ReadCommentResource(parts.comment.data(), int32_t(parts.comment.size()), text))
        return false;
    if (parts.Method() > 0) {
        parts.methodCode = file.Read(kCodeType, parts.Method(), found);
        parts.methodComment = file.Read(kMethodCommentType, parts.Method(), found);
        if (found && !ReadCommentResource(parts.methodComment.data(), int32_t(parts.methodComment.size()), text))
            return false;
    }
    // Every other code or comment is an object's method.
    std::vector<int16_t> numbers;
    for (ResType type : { kCodeType, kMethodCommentType })
        for (int16_t id : file.Ids(type))
            if (id != parts.Method() && std::find(numbers.begin(), numbers.end(), id) == numbers.end())
                numbers.push_back(id);
    for (int16_t n : numbers) {
        FormParts::ObjectMethod m;
        m.number = n;
        m.code = file.Read(kCodeType, n, found);
        m.comment = file.Read(kMethodCommentType, n, found);
        // The flag now belongs to the comment, read last. A missing code leaves the vector empty,
        // and ImportObjectMethodsOf skips it.
        if (found && !ReadCommentResource(m.comment.data(), int32_t(m.comment.size()), text))
            return false;
        parts.objectMethods.push_back(std::move(m));
    }
    return true;
}

// The form's object methods brought into the structure through a scratch resource file
// of their own, which goes afterwards: the form names them by the file's numbers.
void ImportObjectMethodsOf(int16_t structure, int16_t form, const FormParts& parts)
{
    if (parts.objectMethods.empty())
        return;
    std::string where = (std::filesystem::temp_directory_path() / "7q-form-methods-XXXXXX").string();
    // mkdtemp replaces the six X in the string itself, so this pointer names the real folder
    // afterwards. The string must stay unchanged until the folder is removed at the end.
    char* pattern = where.data();
    if (!::mkdtemp(pattern)) {
        std::fprintf(stderr, "7q: the object methods of the imported form could not be staged\n");
        return;
    }
    const std::string path = std::string(pattern) + "/Methods.7QR";
    const int16_t scratch = PseudoCreateResFileByPath(path.c_str(), "BAS5"_os, kProgramCreator);
    if (scratch > 0 && PseudoResError() == noErr) {
        // Added resources go to the current file. Without this switch they would land in the
        // structure under the file's numbers.
        PseudoUseResFile(scratch);
        for (const FormParts::ObjectMethod& m : parts.objectMethods) {
            if (!m.code.empty())
                if (Handle h = HandleOf(m.code); h && PseudoAddResource(h, kCodeType, m.number) != noErr)
                    TbHandleDispose(h);
            if (!m.comment.empty())
                if (Handle h = HandleOf(m.comment); h && PseudoAddResource(h, kMethodCommentType, m.number) != noErr)
                    TbHandleDispose(h);
        }
        // The scratch file has to be open during this call and is closed after it.
        TheFormMethodServices().ImportFormMethods(form, scratch, structure);
        PseudoCloseResFile(scratch, false);
    } else {
        std::fprintf(stderr, "7q: the object methods of the imported form could not be staged\n");
    }
    // The structure becomes current again for the caller, on success and on failure alike, before
    // the scratch file and then its folder are deleted.
    PseudoUseResFile(structure);
    ::unlink(path.c_str());
    ::rmdir(pattern);
}

// Numbers of 0 or less are passed over, so the callers can hand in 0 for a form without a method
// or for one that was never stored.
void RemoveFormResources(int16_t form, int16_t method)
{
    for (ResType type : {kFormType, kFormCommentType}) {
        if (form > 0 && PseudoGetResource(type, form, true))
            PseudoRemoveResourceByID(type, form, true);
    }
    if (method > 0)
        RemoveParts(method);
}

// Stores the form under fresh numbers, points the table's form list at them and then removes the
// old form. Unlike ImportMethod it leaves the fresh number in place, since the list entry is what
// names a form. It fails at once when the structure has no table of the file's table name; no
// table is created.
bool ImportForm(int16_t structure, FormParts parts)
{
    // The table of the file's table name, and the form of the same name in it.
    const int16_t tables = TheGatewayServices().TableCount();
    int16_t table = 0;
    for (int16_t t = 1; t <= tables && table == 0; ++t) {
        uint8_t stored[256] = {};
        CodeTableName(t, stored);
        if (SameName(stored, parts.tableName.data()))
            table = t;
    }
    Handle list = table > 0 ? TheFormResourceServices().TableFormList(table) : nullptr;
    if (!list || !*list || TbHandleGetSize(list) < kTableFormListHead)
        return false;
    uint8_t formName[32] = {};
    std::memcpy(formName, parts.entry.data(), 32);
    const int16_t existing = FindTableFormByName(table, formName);

    // 1. Under fresh numbers, written: the old form is still whole.
    const int16_t form = PseudoUnique1ID(kFormType);
    if (PseudoResError() != noErr || form <= 0)
        return false;
    Handle formData = HandleOf(parts.form);
    if (!formData || PseudoAddResource(formData, kFormType, form) != noErr) {
        if (formData)
            TbHandleDispose(formData);
        return false;
    }
    int16_t method = 0;
    bool stored = true;
    if (!parts.comment.empty()) {
        Handle c = HandleOf(parts.comment);
        stored = c && PseudoAddResource(c, kFormCommentType, form) == noErr;
        if (c && !stored)
            TbHandleDispose(c);
    }
    if (stored && !parts.methodCode.empty()) {
        method = PseudoUnique1ID(kCodeType);
        MethodParts m;
        m.code = parts.methodCode;
        m.comment = parts.methodComment;
        stored = method > 0 && AddParts(m, method);
        // AddParts has already taken back what it stored, so the clean-up below must not go for
        // that number again.
        if (!stored)
            method = 0;
    }
    // The new resources are on disk before the list mentions them. A failure here removes them,
    // and the list has not been touched.
    if (!stored || PseudoUpdateResFile(structure) != noErr) {
        RemoveFormResources(form, method);
        return false;
    }

    // 2. The table's list names the new form, in the old one's place or at its end.
    std::vector<uint8_t> entry = parts.entry;
    // The entry arrives with the file's numbers and is given the new ones. Method 0 stands for a
    // form without a method, the same meaning ReadFormFile gives it.
    std::memcpy(entry.data() + kFormNumberOffset, &form, 2);
    std::memcpy(entry.data() + kFormMethodOffset, &method, 2);
    const std::vector<uint8_t> before = BytesOf(list);
    std::vector<uint8_t> after = before;
    int16_t oldForm = 0, oldMethod = 0;
    if (existing > 0) {
        uint8_t* at = after.data() + kTableFormListHead + (existing - 1) * kTableFormListEntrySize;
        // The old numbers are read out before the new entry covers them; they are needed to remove
        // the old resources at the end.
        oldForm = Number16(at + kFormNumberOffset);
        oldMethod = Number16(at + kFormMethodOffset);
        std::copy(entry.begin(), entry.end(), at);
    } else {
        // The first two bytes of the list hold its count. With 3 forms the count becomes 4, the
        // list grows to the head and four entries, the new one is copied behind the third, and the
        // count is written back.
        const int16_t count = int16_t(Number16(after.data()) + 1);
        after.resize(size_t(kTableFormListHead) + size_t(count) * kTableFormListEntrySize, 0);
        std::copy(entry.begin(), entry.end(), after.begin() + kTableFormListHead + (count - 1) * kTableFormListEntrySize);
        std::memcpy(after.data(), &count, 2);
    }
    // The list's own handle is resized and filled, not replaced, so those who hold it see the new
    // contents. Success of the resize is judged by the size found afterwards; if it failed, the
    // list still has its old bytes.
    TbHandleSetSize(list, int32_t(after.size()));
    if (TbHandleGetSize(list) != int32_t(after.size())) {
        RemoveFormResources(form, method);
        return false;
    }
    std::memcpy(*list, after.data(), after.size());
    if (PseudoChangedResource(list) != noErr || PseudoUpdateResFile(structure) != noErr) {
        // Everything back as it was.
        TbHandleSetSize(list, int32_t(before.size()));
        std::memcpy(*list, before.data(), before.size());
        PseudoChangedResource(list);
        RemoveFormResources(form, method);
        return false;
    }
    // The old form goes last, once the list that no longer names it is written. Up to here a
    // failure could still return to it.
    if (existing > 0) {
        RemoveFormResources(oldForm, oldMethod);
        PseudoUpdateResFile(structure);
    }
    TheFormResourceServices().FormListChanged(table);
    // Comes after the old form is gone and the list is announced, as the object methods are
    // brought in for the form under its new number.
    ImportObjectMethodsOf(structure, form, parts);
    return true;
}

// Reads and checks the whole file before anything in the structure changes. The inner block closes
// it first, so the import works from copies. The file counts as a form only when it is no valid
// method; if it is neither, the call fails with the structure untouched.
void ServeImportDesignObject(PluginParamBlock& b)
{
    const std::string path = TextAt(b, kPbText, 247);
    StructureBracket bracket;
    if (!bracket.Open() || path.empty()) {
        Fail(b);
        return;
    }
    MethodParts parts;
    FormParts form;
    bool isMethod = false, isForm = false;
    {
        ToolboxFile file(path, kTbResPermRead);
        if (!file.Open()) {
            Fail(b);
            return;
        }
        isMethod = ReadMethodFile(file, parts);
        isForm = !isMethod && ReadFormFile(file, form);
    }
    // The structure is made current again before the import, whose lookups and additions go to the
    // current file.
    PseudoUseResFile(bracket.Ref());
    const bool imported = isMethod ? ImportMethod(bracket.Ref(), std::move(parts))
                                   : isForm && ImportForm(bracket.Ref(), std::move(form));
    if (!imported)
        Fail(b);
}

// Works on the file alone and needs no open structure. It checks less than an import does, just
// the sizes of the records that lead to the comment, so the code or the form need not be present.
void ServeGetFileComment(PluginParamBlock& b)
{
    const std::string path = TextAt(b, kPbText, 247);
    ToolboxFile file(path, kTbResPermRead);
    if (path.empty() || !file.Open()) {
        Fail(b);
        return;
    }
    bool found = false;
    std::vector<uint8_t> comment;
    int16_t kind = 0;
    int16_t number = 0;
    std::vector<uint8_t> record = file.Read(kMethodTableType, kFileRecordId, found);
    if (found && record.size() == size_t(kMethodRecordSize)) {
        kind = kDesignObjectMethod;
        number = Number16(record.data() + kMethodNumberOffset);
        comment = file.Read(kMethodCommentType, number, found);
    } else {
        std::vector<uint8_t> entry = file.Read(kFormEntryType, kFileRecordId, found);
        // The table's name has a flag of its own; sharing one would lose whether the form's entry
        // was found. Both resources are needed for the file to count as a form.
        bool hasTable = false;
        file.Read(kFormTableType, kFileRecordId, hasTable);
        if (!found || !hasTable || entry.size() < size_t(kTableFormListEntrySize)) {
            Fail(b);
            return;
        }
        kind = kDesignObjectForm;
        number = Number16(entry.data() + kFormNumberOffset);
        comment = file.Read(kFormCommentType, number, found);
    }
    std::string text;
    // From here the flag tells whether the comment was found. A file without one is answered with
    // an empty text and no error, while a comment that cannot be read fails the call.
    if (found) {
        Handle h = HandleOf(comment);
        const bool read = h && TheMethodEditorServices().CommentToText(h, text);
        if (h)
            TbHandleDispose(h);
        if (!read) {
            Fail(b);
            return;
        }
    }
    // The kind is answered in another field than in the services on the structure's objects, which
    // use kPbCriteriaCount.
    b.SetInt16(kPbWord, kind);
    b.SetInt32(kPbArg1, number);
    AnswerText(b, text);
}

// 386's entries: a 32-byte name, the handle of the comment's text, its size.
constexpr int32_t kChangedEntrySize = 40;

// Adds one fixed-size entry: the name at 0, the text's handle in 32-bit form at 32, its size at
// 36. Without memory the entry is still added with handle and size 0, so the entries stay in step
// with the counts. The text handles are not disposed here; they reach the plug-in through the
// entries.
void AppendEntry(std::vector<uint8_t>& entries, const uint8_t* name, const std::string& comment, bool& noMemory)
{
    uint8_t entry[kChangedEntrySize] = {};
    std::memcpy(entry, name, size_t(std::min<uint8_t>(name[0], 31)) + 1);
    entry[0] = std::min<uint8_t>(entry[0], 31);
    Handle text = TbHandleNew(int32_t(comment.size()));
    if (!text) {
        noMemory = true;
    } else {
        if (!comment.empty())
            std::memcpy(*text, comment.data(), comment.size());
        const uint32_t h = TbHandleTo32(text);
        const int32_t size = int32_t(comment.size());
        std::memcpy(entry + 32, &h, 4);
        std::memcpy(entry + 36, &size, 4);
    }
    entries.insert(entries.end(), entry, entry + kChangedEntrySize);
}

void ServeListChangedDesignObjects(PluginParamBlock& b)
{
    TbDateTimeRecord date {};
    date.day = b.GetInt16(kPbDate);
    date.month = b.GetInt16(kPbDate + 2);
    date.year = b.GetInt16(kPbDate + 4);
    uint32_t since = 0;
    TbDateRecordToClock(&date, &since);
    // The block gives the date as day, month and year, and in this field the seconds since
    // midnight, with negative values taken as 0. The same field receives the method list at the
    // end, so it must be read before the answers are set.
    since += uint32_t(std::max<int32_t>(b.GetInt32(kPbArg1), 0));
    // Times are compared in whole minutes, and the starting minute itself is left out. From 3610
    // the minute is 60: a change at 3659 is not listed, one at 3660 is.
    const uint32_t sinceMinute = since / 60;
    StructureBracket bracket;
    std::vector<uint8_t> methods, forms;
    std::vector<int16_t> numbers;
    int32_t methodCount = 0, formCount = 0;
    bool noMemory = false;
    if (bracket.Open()) {
        MethodTable table = LoadMethodTable();
        // The loop runs over a copy, because reading a comment for each listed method loads
        // further resources meanwhile.
        std::vector<uint8_t> records = BytesOf(table.handle);
        for (int32_t i = 0; i < int32_t(records.size()) / kMethodRecordSize; ++i) {
            const uint8_t* r = records.data() + i * kMethodRecordSize;
            const int16_t number = Number16(r + kMethodNumberOffset);
            const uint32_t changed = PseudoGetModTime(kCodeType, number, true);
            // Time 0 is treated as no known change and never listed. The time is that of the
            // method's code, so a new comment alone does not bring a method in.
            if (changed == 0 || changed / 60 <= sinceMinute)
                continue;
            std::string comment;
            StructureCommentText(FoundObject{kDesignObjectMethod, number}, comment);
            AppendEntry(methods, r, comment, noMemory);
            // One list serves both kinds, methods first and then forms, in the order of their
            // entries. With 2 methods and 1 form, the form's number is the third.
            numbers.push_back(number);
            ++methodCount;
        }
        const int16_t tables = TheGatewayServices().TableCount();
        for (int16_t t = 1; t <= tables; ++t) {
            Handle list = TheFormResourceServices().TableFormList(t);
            std::vector<uint8_t> bytes = BytesOf(list);
            if (bytes.size() < size_t(kTableFormListHead))
                continue;
            const int32_t room = int32_t(bytes.size() - kTableFormListHead) / kTableFormListEntrySize;
            const int32_t count = std::min<int32_t>(Number16(bytes.data()), room);
            uint8_t tableName[256] = {};
            CodeTableName(t, tableName);
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* e = bytes.data() + kTableFormListHead + i * kTableFormListEntrySize;
                const int16_t number = Number16(e + kFormNumberOffset);
                const uint32_t changed = PseudoGetModTime("FO7Q"_os, number, true);
                if (changed == 0 || changed / 60 <= sinceMinute)
                    continue;
                // Named by the table's name, "." and the form's.
                uint8_t name[64] = {};
                const uint8_t tl = std::min<uint8_t>(tableName[0], 31), fl = std::min<uint8_t>(e[0], 31);
                // The entry's name field takes 31 characters, so a long joined name is cut at its
                // end. A table name of 20 and a form name of 15 make 36, and the last five
                // characters of the form's name are lost.
                name[0] = uint8_t(std::min(31, tl + 1 + fl));
                std::string joined = std::string(reinterpret_cast<const char*>(tableName + 1), tl) + "." +
                                     std::string(reinterpret_cast<const char*>(e + 1), fl);
                std::memcpy(name + 1, joined.data(), name[0]);
                std::string comment;
                StructureCommentText(FoundObject{kDesignObjectForm, number}, comment);
                AppendEntry(forms, name, comment, noMemory);
                numbers.push_back(number);
                ++formCount;
            }
        }
    }
    // Without an open structure the three lists are empty handles and the counts 0, and the call
    // succeeds.
    Handle methodList = HandleOf(methods);
    Handle formList = HandleOf(forms);
    Handle numberList = TbHandleNew(int32_t(numbers.size() * 2));
    if (!methodList || !formList || !numberList)
        noMemory = true;
    else if (!numbers.empty())
        std::memcpy(*numberList, numbers.data(), numbers.size() * 2);
    // The answers are set even when memory ran short, so the plug-in receives what could be
    // allocated together with error 1; a list that failed arrives as null.
    b.SetHandle(kPbArg1, methodList);
    b.SetInt32(kPbArg2, methodCount);
    b.SetHandle(kPbArg3, formList);
    b.SetInt16(kPbCriteriaCount, int16_t(formCount));
    b.SetHandle(kPbArg4, numberList);
    if (noMemory)
        Fail(b);
}

} // namespace

// None of these selectors asks the frame for its table check, since their blocks carry names,
// numbers, paths or dates in place of a table number. The services rely on the frame having set
// the error word to 0.
void RegisterPluginDesignObjectServices()
{
    RegisterApiService(kApiListChangedDesignObjects, ServeListChangedDesignObjects);
    RegisterApiService(kApiFindDesignObject, ServeFindDesignObject);
    RegisterApiService(kApiGetDesignObjectComment, ServeGetDesignObjectComment);
    RegisterApiService(kApiSetDesignObjectComment, ServeSetDesignObjectComment);
    RegisterApiService(kApiExportDesignObject, ServeExportDesignObject);
    RegisterApiService(kApiImportDesignObject, ServeImportDesignObject);
    RegisterApiService(kApiGetFileComment, ServeGetFileComment);
}
