/*
 * Copying runs in two stages. The wanted resources of the other open files are first read whole
 * into memory as Copied values; then the structure's file is made current and each value is stored
 * there, replacing what had its number. Forms go first and are entered in the form list, then
 * code, then method records one by one, and a single update at the end writes the file. Starting
 * from a chosen file only adds that file to the chain, runs the same copy and closes it.
 */
#include "design/explorer/FormCopyBack.h"

#include "design/explorer/ProjectMethods.h"

#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <vector>

namespace {

constexpr ResType kFormType = "FO7Q"_os;
constexpr ResType kCodeType = "CC7Q"_os;
constexpr ResType kMethodListType = "TP7Q"_os;
constexpr int16_t kLastCopied = 23999;
constexpr int16_t kCopyBackStrings = 556;
constexpr int16_t kQuestionItem = 1, kNotOpenedItem = 2;

// Makes a file current for one block and puts the earlier one back on every way out, including
// `continue` and early returns. The Count1 and Get1 calls below work on the current file.
class CurrentResFile {
public:
    explicit CurrentResFile(int16_t file) : previous_(PseudoCurResFile()) { PseudoUseResFile(file); }
    ~CurrentResFile() { PseudoUseResFile(previous_); }
    CurrentResFile(const CurrentResFile&) = delete;
    CurrentResFile& operator=(const CurrentResFile&) = delete;

private:
    int16_t previous_;
};

// Holds its own bytes, so it depends neither on the source file's handles nor on which file is
// current when it is stored.
struct Copied {
    int16_t id = 0;
    Str255 name = { 0 };
    std::vector<uint8_t> bytes;
};

// The resources of one type in the open files other than the structure's, first
// file of the chain first; a number the structure's copy already took is taken once.
std::vector<Copied> OtherFilesResources(ResType type, int16_t structureRef)
{
    // A number held by two of the other files appears twice here. Store then writes both in chain
    // order, so the later file's copy is the one left.
    std::vector<Copied> out;
    CPseudoResManager* manager = PseudoResManager();
    if (!manager)
        return out;
    for (CPseudoResFile* f = manager->ChainStart(); f; f = f->fNext) {
        if (f->RefNum() == structureRef)
            continue;
        CurrentResFile in(f->RefNum());
        const int16_t count = PseudoCount1Resources(type, true);
        for (int16_t i = 1; i <= count; ++i) {
            Handle h = PseudoGet1IndResource(type, i);
            Copied c;
            ResType t = 0;
            if (!h || PseudoGetResInfo(h, &c.id, &t) != noErr)
                continue;
            PseudoGetResName(type, c.id, c.name);
            const uint8_t* data = reinterpret_cast<const uint8_t*>(*h);
            c.bytes.assign(data, data + TbHandleGetSize(h));
            out.push_back(std::move(c));
        }
    }
    return out;
}

Handle HandleOf(const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h && !bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// The structure's resource of that type and number replaced by the bytes.
bool Store(ResType type, const Copied& c)
{
    // The new handle is made before the old resource is removed, so running out of memory leaves
    // the structure's resource in place.
    Handle h = HandleOf(c.bytes);
    if (!h)
        return false;
    if (PseudoGet1Resource(type, c.id))
        PseudoRemoveResourceByID(type, c.id, true);
    if (PseudoAddResource(h, type, c.id) != noErr) {
        // A refused handle still belongs to this function; once added, it belongs to the resource
        // file.
        TbHandleDispose(h);
        return false;
    }
    if (c.name[0])
        PseudoSetResName(type, c.id, c.name);
    return true;
}

std::string Item(int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, kCopyBackStrings, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

} // namespace

FormCopyBackOutcome CopyFormsBackIntoStructure()
{
    FormCopyBackOutcome out;
    DatabaseContext& db = TheDatabaseContext();
    // With no structure open `asked` stays false, which tells this case from a declined question.
    if (db.structureRef <= 0)
        return out;
    const std::string question = Item(kQuestionItem);
    Str255 message = { uint8_t(std::min<size_t>(question.size(), 255)) };
    std::memcpy(message + 1, question.data(), message[0]);
    out.asked = true;
    out.confirmed = ConfirmDialog(nullptr, message);
    if (!out.confirmed)
        return out;

    // All three types are read before anything is written. The forms are stored before the code,
    // so a form's entry has to look in `codes` to learn that its code is about to arrive.
    const std::vector<Copied> forms = OtherFilesResources(kFormType, db.structureRef);
    const std::vector<Copied> codes = OtherFilesResources(kCodeType, db.structureRef);
    const std::vector<Copied> lists = OtherFilesResources(kMethodListType, db.structureRef);
    // The structure stays current from here to the end, as Store and the lookup in hasCode need.
    CurrentResFile structure(db.structureRef);

    Handle formList = db.formLists.empty() ? nullptr : db.formLists[0];
    auto hasCode = [&codes](int16_t id) {
        for (const Copied& c : codes)
            if (c.id == id)
                return true;
        return PseudoGet1Resource(kCodeType, id) != nullptr;
    };
    for (const Copied& form : forms) {
        if (form.id < 0 || form.id > kLastCopied) {
            ++out.skipped;
            continue;
        }
        if (!Store(kFormType, form))
            continue;
        ++out.forms;
        if (!formList)
            continue;
        // A form the list names already keeps its entry; a new one gets its own.
        int16_t at = 0;
        const int16_t count = FormListCount(formList);
        for (int16_t i = 1; i <= count && !at; ++i) {
            int16_t id = 0;
            std::memcpy(&id, FormListEntry(formList, i) + kFormEntryIdOffset, 2);
            if (id == form.id)
                at = i;
        }
        // With 3 entries the list grows to the head plus 4 entries, the new one starts at the head
        // plus 3 entry sizes, and the count word at the list's start becomes 4.
        if (!at) {
            TbHandleSetSize(formList, kFormListHead + (count + 1) * kFormListEntrySize);
            if (TbHandleGetSize(formList) != kFormListHead + (count + 1) * kFormListEntrySize)
                continue; // the form is stored; its entry could not be made
            at = int16_t(count + 1);
            // The address is taken again after the resize, because growing a handle may move its
            // block.
            uint8_t* e = reinterpret_cast<uint8_t*>(*formList) + kFormListHead + (at - 1) * kFormListEntrySize;
            std::memset(e, 0, size_t(kFormListEntrySize));
            std::memcpy(*formList, &at, 2);
        }
        uint8_t* e = reinterpret_cast<uint8_t*>(*formList) + kFormListHead + (at - 1) * kFormListEntrySize;
        // Just the 32-byte name field is cleared, so an entry that was there before keeps its
        // other bytes, apart from the number and method set below.
        std::memset(e, 0, 32);
        // For a 40-character name the length byte and 31 characters are copied, then the length is
        // lowered from 40 to 31.
        std::memcpy(e, form.name, std::min<size_t>(form.name[0], 31) + 1);
        e[0] = std::min<uint8_t>(e[0], 31);
        std::memcpy(e + kFormEntryIdOffset, &form.id, 2);
        const int16_t code = hasCode(form.id) ? form.id : int16_t(0);
        std::memcpy(e + kFormEntryMethodOffset, &code, 2);
        PseudoChangedResource(formList);
    }
    for (const Copied& code : codes) {
        if (code.id < 0 || code.id > kLastCopied) {
            ++out.skipped;
            continue;
        }
        if (Store(kCodeType, code))
            ++out.codes;
    }
    for (const Copied& list : lists) {
        if (list.id != 0)
            continue;
        for (size_t at = 0; at + kMethodRecordBytes <= list.bytes.size(); at += kMethodRecordBytes) {
            const uint8_t* record = list.bytes.data() + at;
            Str255 name = { 0 };
            std::memcpy(name, record, std::min<size_t>(record[0], 31) + 1);
            name[0] = std::min<uint8_t>(name[0], 31);
            // Two methods of one name cannot be told apart: the structure's stays.
            if (name[0] == 0 || FindMethodIndexByName(name) >= 0) {
                ++out.skipped;
                continue;
            }
            int16_t number = 0;
            uint16_t attributes = 0;
            std::memcpy(&number, record + kMethodNumberAt, 2);
            std::memcpy(&attributes, record + kMethodAttributesAt, 2);
            // A failed append ends this list; its remaining records are neither added nor counted.
            if (AppendMethodRecord(name, number, attributes) < 0)
                break;
            ++out.methods;
        }
    }
    PseudoUpdateResFile(db.structureRef);
    return out;
}

FormCopyBackOutcome CopyFormsBackFromFile()
{
    FileDialogRequest request;
    request.kind = DialogKind::OpenFile;
    const FileDialogAnswer answer = HostRunFileDialog(request);
    if (!answer.confirmed || answer.paths.empty())
        return {};
    // The current file is noted before the open and set back both before the copy and after the
    // close, so the caller finds it unchanged.
    const int16_t structure = PseudoCurResFile();
    const int16_t ref = PseudoOpenResFileByPath(answer.paths[0].c_str());
    PseudoUseResFile(structure);
    if (ref <= 0) {
        AlertDialogText(Item(kNotOpenedItem));
        return {};
    }
    const FormCopyBackOutcome out = CopyFormsBackIntoStructure();
    PseudoCloseResFile(ref, false);
    PseudoUseResFile(structure);
    return out;
}
