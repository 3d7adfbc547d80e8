#include "design/toolkit/UsersExchange.h"

#include "app/VSecurityManager.h"
#include "host/Files.h"
#include "host/SafeFile.h"
#include "language/runtime/DocumentSelection.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/commands/UserCommands.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr OSType kProgramCreatorCode = "7Q06"_os;
// List 91: a file not read, a file not written; list 141 item 5: the save prompt.
constexpr int16_t kNotReadMessage = 39;
constexpr int16_t kNotWrittenMessage = 40;
constexpr int16_t kPromptList = 141;
constexpr int16_t kSavePrompt = 5;
constexpr OSErr kCancelled = 1;
// List 351 item 36: the users an import left without a password.
constexpr int16_t kToolboxList = 351;
constexpr int16_t kNoPasswordYet = 36;
// Larger than any set a structure can hold (two 16-bit counts of small records).
constexpr std::streamoff kLargestExchange = 64 << 20;

VSecurityProvider_7Q* Provider()
{
    VSecurityManager* m = TheSecurityManager();
    return m ? m->OwnProvider() : nullptr;
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

void Tell(int16_t message, OSErr code, const std::string& path)
{
    uint8_t text[256] = {};
    const std::string name = NameOf(path);
    text[0] = uint8_t(std::min<size_t>(name.size(), 255));
    std::memcpy(text + 1, name.data(), text[0]);
    ShowErrorWithText(message, code, text);
}

} // namespace

OSErr ExportUsersAndGroupsTo(const std::string& path)
{
    VSecurityProvider_7Q* p = Provider();
    // The set names every account: only those who may change it may take it out.
    if (p == nullptr || !VSecurityProvider_7Q::CallerMayChangeUsers())
        return kNotDesignerErr;
    const std::vector<uint8_t> bytes = p->ExportExchangeSet();
    // The set names every account and their rights: the file is the owner's alone.
    if (const int e = ReplaceFileSafely(path, bytes.data(), bytes.size(), 0600); e != 0)
        return e == EACCES || e == EPERM ? OSErr(-54) : OSErr(-36);
    HostWriteAfpInfo(path, kUsersExchangeFileType, kProgramCreatorCode);
    return noErr;
}

OSErr ImportUsersAndGroupsFrom(const std::string& path, std::vector<std::string>* withoutPassword)
{
    VSecurityProvider_7Q* p = Provider();
    if (p == nullptr)
        return kNotDesignerErr;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return -43;
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kLargestExchange)
        return -39;
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        return -39;
    // The set is decoded whole before anything of the structure changes.
    return p->ImportExchangeSet(bytes.data(), bytes.size(), withoutPassword);
}

OSErr ExportUsersAndGroups()
{
    uint8_t path[256] = {}, prompt[256] = {};
    TbStringListGetItem(prompt, kPromptList, kSavePrompt);
    OSErr resolved = 0;
    if (SelectDocumentToCreate(path, nullptr, true, kUsersExchangeFileType, false, nullptr, false, &resolved,
                               prompt[0] ? prompt : nullptr)
            != 0
        || path[0] == 0)
        return kCancelled;
    const std::string native = TbMacRomanToUtf8(path + 1, path[0]);
    const OSErr e = ExportUsersAndGroupsTo(native);
    if (e != noErr)
        Tell(kNotWrittenMessage, e, native);
    return e;
}

OSErr ImportUsersAndGroups()
{
    uint8_t path[256] = {};
    DocumentReply reply;
    if (SelectDocumentToOpen(path, kUsersExchangeFileType, false, &reply, nullptr, true) != 0 || path[0] == 0)
        return kCancelled;
    const std::string native = TbMacRomanToUtf8(path + 1, path[0]);
    std::vector<std::string> without;
    const OSErr e = ImportUsersAndGroupsFrom(native, &without);
    if (e != noErr) {
        Tell(kNotReadMessage, e, native);
    } else if (!without.empty()) {
        uint8_t text[256] = {};
        TbStringListGetItem(text, kToolboxList, kNoPasswordYet);
        std::string names;
        for (const std::string& n : without)
            names += (names.empty() ? "" : ", ") + n;
        AlertDialogText(std::string(reinterpret_cast<const char*>(text + 1), text[0]) + " " + names);
    }
    return e;
}
