/*
 * Turns a document path, or the lack of one, into a chosen file for opening or creating. A path
 * given by the caller is made native and may gain an extension from its file type; otherwise a
 * file dialog runs with filters built from that type. Except for the variant with an extra button,
 * which hands back a native path, these routes end in Finish, which writes the language path, the
 * reply and the DOCUMENT variable together. Extensions and filter descriptions come from the
 * shared file-type table, which LoadFileTypeDescriptions fills from resources, so types loaded
 * later do not affect filters already built.
 */
#include "language/runtime/DocumentSelection.h"

#include "engine/database/DatabaseOpen.h"
#include "framework/files/FileTypeTable.h"
#include "host/DialogProvider.h"
#include "host/Files.h"
#include "host/NativePath.h"
#include "language/runtime/VariableRefs.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr const char* kCustomEntry = "Custom";
constexpr int32_t kDescriptionBytes = 33;

// Copies the bytes as they are, with no change of character set; a null pointer gives an empty
// string.
std::string Str(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); }

// Text over 255 bytes is cut, as the length byte can hold no more; `out` needs one byte more than
// the text kept.
void ToPascal(const std::string& text, StringPtr out)
{
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

std::string ListItem(int16_t item)
{
    uint8_t text[256];
    TbStringListGetItem(text, kDocumentTexts, item);
    return Str(text);
}

std::string TypeChars(OSType type)
{
    std::string s(4, ' ');
    // The highest byte comes first, so the type "TEXT" gives the characters T, E, X, T on a
    // machine of either byte order.
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(uint8_t(type >> (24 - 8 * i)));
    return s;
}

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The type's extension as a name takes it: the table's, else its first three
// characters, a to z in upper case.
std::string ExtensionOf(OSType type)
{
    std::string ext;
    // The wildcard type skips its table entry and is treated like a type with none. Without an
    // entry "TEXT" gives "TEX", and a type whose third character is a space gives two characters.
    if (GetFileTypeDescription(type, &ext, nullptr) && !ext.empty() && type != kWildcardType)
        return ext;
    ext = TypeChars(type).substr(0, 3);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    while (!ext.empty() && ext.back() == ' ')
        ext.pop_back();
    return ext;
}

bool Exists(const std::string& native)
{
    struct stat info {};
    // True for a folder as well as for a file, since stat succeeds on both.
    return ::stat(native.c_str(), &info) == 0;
}

// The language's path as a native one (relative paths from the default folder).
int16_t NativeOf(ConstStringPtr path, std::string& native)
{
    const std::string utf8 = TbMacRomanToUtf8(path + 1, path[0]);
    NativePathContext context;
    context.base = TheDatabaseContext().defaultFolder;
    return ToNativePath(utf8, native, context);
}

// A native path as the language's: -37 when it does not fit.
int16_t LanguagePathOf(const std::string& native, StringPtr out)
{
    uint8_t p[256];
    if (TbFileNameFromUtf8(native.c_str(), p) != noErr) {
        out[0] = 0;
        return kPathTooLongErr;
    }
    std::memcpy(out, p, size_t(p[0]) + 1);
    return noErr;
}

// The last part of a native path has no ".".
bool LastPartHasNoDot(const std::string& native)
{
    // Looking only after the last slash keeps a dot in a folder name from counting: "/a.b/c" has
    // no dot in its last part.
    const size_t slash = native.rfind('/');
    const std::string last = slash == std::string::npos ? native : native.substr(slash + 1);
    return last.find('.') == std::string::npos;
}

void FillReply(DocumentReply* reply, const std::string& native, bool chosen)
{
    // A reply is optional. It is reset before anything is filled in, so a cancelled choice leaves
    // no type or file from an earlier call.
    if (reply == nullptr)
        return;
    *reply = DocumentReply {};
    reply->chosen = chosen ? 1 : 0;
    if (!chosen)
        return;
    reply->type = FileTypeOfPath(native);
    TbFileSpecFromPath(native.c_str(), &reply->spec);
}

// The file-type list as the dialog provider takes it.
std::string FilterText(const std::vector<DocumentFilterEntry>& entries)
{
    // Builds pairs of description and patterns, each ended by a zero byte, with one more zero byte
    // closing the list. The patterns name the extension as given and in lower and upper case, for
    // file systems that tell case apart: "Txt" gives "*.Txt;*.txt;*.TXT".
    std::string text;
    for (const DocumentFilterEntry& e : entries) {
        std::string patterns;
        if (e.extension == "*") {
            patterns = "*";
        } else {
            std::string lower = e.extension, upper = e.extension;
            for (char& c : lower)
                c = char(std::tolower(uint8_t(c)));
            for (char& c : upper)
                c = char(std::toupper(uint8_t(c)));
            patterns = "*." + e.extension;
            for (const std::string& variant : {lower, upper})
                if (variant != e.extension && patterns.find("*." + variant) == std::string::npos)
                    patterns += ";*." + variant;
        }
        text += TbMacRomanToUtf8(e.description.data(), e.description.size());
        text += '\0';
        text += TbMacRomanToUtf8(patterns.data(), patterns.size());
        text += '\0';
    }
    text += '\0';
    return text;
}

// Runs a file dialog; the chosen native path, or empty.
std::string RunDialog(DialogKind kind, const std::vector<DocumentFilterEntry>& entries, int16_t promptItem,
                      const std::string& proposedName, const std::string& folder, ConstStringPtr promptText = nullptr)
{
    FileDialogRequest request;
    request.kind = kind;
    // A prompt text from the caller wins over the list item; with neither, the request keeps its
    // default title.
    if (promptText != nullptr) {
        request.title = TbMacRomanToUtf8(promptText + 1, promptText[0]);
    } else if (promptItem > 0) {
        const std::string prompt = ListItem(promptItem);
        request.title = TbMacRomanToUtf8(prompt.data(), prompt.size());
    }
    request.filterText = FilterText(entries);
    request.proposedName = proposedName;
    request.initialFolder = folder;
    const FileDialogAnswer answer = HostRunFileDialog(request);
    if (!answer.confirmed || answer.paths.empty())
        return std::string();
    return answer.paths.front();
}

// The outcome of a dialog or a resolution into the caller's path, DOCUMENT and reply.
int16_t Finish(const std::string& native, bool chosen, StringPtr path, bool setDocument, DocumentReply* reply,
               int16_t resultWhenChosen)
{
    // A chosen path that does not fit the language's form is turned into a refusal before the
    // reply is filled, so path, reply and DOCUMENT agree. With setDocument the variable is written
    // after a cancel too, and then becomes empty.
    int16_t result = chosen ? resultWhenChosen : kDocumentCancelled;
    if (chosen && LanguagePathOf(native, path) != noErr) {
        result = kPathTooLongErr;
        chosen = false;
    }
    if (!chosen)
        path[0] = 0;
    FillReply(reply, native, chosen);
    if (setDocument)
        SetDocumentVariable(path);
    return result;
}

} // namespace

DocumentSelectionFlags& TheDocumentSelectionFlags()
{
    static DocumentSelectionFlags flags;
    return flags;
}

void LoadFileTypeDescriptions()
{
    const int16_t count = TbResourceCount(kFileTypeDescriptionType);
    for (int16_t i = 1; i <= count; ++i) {
        Handle h = TbResourceGetIndexed(kFileTypeDescriptionType, i);
        if (h == nullptr || *h == nullptr)
            continue;
        const uint8_t* data = reinterpret_cast<const uint8_t*>(*h);
        // Whole rows only: the division drops a partial row at the end. In each row the type takes
        // bytes 0 to 3, the extension 4 to 6, and the description up to 33 bytes from byte 7.
        const int32_t rows = TbHandleGetSize(h) / kFileTypeDescriptionRow;
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* row = data + r * kFileTypeDescriptionRow;
            const OSType type = Big32(row);
            // A zero type ends the rows of this resource; the loop then goes on with the next
            // resource.
            if (type == 0)
                break;
            const std::string ext(reinterpret_cast<const char*>(row + 4), 3);
            const uint8_t* d = row + 7;
            // The description stops at its first zero byte, or after 33 bytes when it has none, so
            // the search stays inside the field.
            const size_t length = size_t(std::find(d, d + kDescriptionBytes, 0) - d);
            const std::string description(reinterpret_cast<const char*>(d), length);
            // A Pascal string with length 3, the form AddFileType takes; padding spaces are
            // removed there.
            uint8_t e[4] = {3, 0, 0, 0}, desc[256];
            std::memcpy(e + 1, ext.data(), 3);
            ToPascal(description, desc);
            AddFileType(type, e, desc);
        }
    }
}

// Either output may be null when the caller does not need it. On false neither is written.
bool FileTypeExtension(OSType type, StringPtr extension, StringPtr description)
{
    std::string ext, desc;
    if (!GetFileTypeDescription(type, &ext, &desc))
        return false;
    if (extension)
        ToPascal(ext, extension);
    if (description)
        ToPascal(desc, description);
    return true;
}

void AddFileType(OSType type, ConstStringPtr extension, ConstStringPtr description)
{
    // At most three characters are kept and trailing spaces go, so "C  " is registered as "C". The
    // same trimmed text serves both the extension code and the description entry, which keeps the
    // two lookups in step.
    std::string ext = Str(extension).substr(0, 3);
    while (!ext.empty() && ext.back() == ' ')
        ext.pop_back();
    RegisterFileType(type, ExtensionCodeOfText(ext));
    SetFileTypeDescription(type, ext, Str(description).substr(0, kDescriptionBytes - 1));
}

void SplitPathAtLastBackslash(ConstStringPtr path, StringPtr folder, StringPtr name)
{
    // The path is copied first, so `folder` or `name` may be the same buffer as `path`.
    const std::string p = Str(path);
    // Both kinds of slash separate, and the separator itself goes to neither part: "/a/b\c" gives
    // "/a/b" and "c". Without one the whole text is the name and the folder is empty.
    const size_t at = p.find_last_of("/\\");
    if (at == std::string::npos) {
        folder[0] = 0;
        ToPascal(p, name);
        return;
    }
    ToPascal(p.substr(0, at), folder);
    ToPascal(p.substr(at + 1), name);
}

DocumentFilterEntry FilterEntryOf(OSType type)
{
    DocumentFilterEntry e;
    std::string desc;
    // A type with no description of its own still gets a readable filter line, from the generic
    // text of the string list.
    if (GetFileTypeDescription(type, nullptr, &desc) && !desc.empty())
        e.description = desc;
    else
        e.description = ListItem(kDocumentGenericItem);
    e.extension = ExtensionOf(type);
    return e;
}

// Maps a selector to filter lines. Some selectors are file types themselves and pass through;
// others stand for a group of types or for every file. The list is in display order, and both
// outputs are set on each call.
std::vector<DocumentFilterEntry> OpenFilterFor(OSType selector, bool* toFrontWindow, int16_t* promptItem)
{
    *toFrontWindow = false;
    *promptItem = 0;
    std::vector<OSType> types;
    bool customOnly = false;
    std::vector<DocumentFilterEntry> extra;
    switch (selector) {
    case 0:
    case kSelectorAnyFile:
        customOnly = true;
        *toFrontWindow = true;
        break;
    case kSelectorStructure:
        types = {"BAS5"_os};
        if (!TheDocumentSelectionFlags().singleStructureType)
            types.push_back("BASY"_os);
        if (!TheDocumentSelectionFlags().noStructurePrompt)
            *promptItem = kDocumentOpenPromptItem;
        break;
    case kSelectorDataFile: types = {"dat5"_os, "dax5"_os}; break;
    case kSelectorStructureTypes: {
        Handle h = TbResourceGet(kStructureTypesType, 0);
        // Four types of 4 bytes each are read below, so a missing resource or one under 16 bytes
        // falls back to the line for every file.
        if (h == nullptr || TbHandleGetSize(h) < 16) {
            customOnly = true;
            break;
        }
        for (int i = 0; i < 4; ++i)
            types.push_back(Big32(reinterpret_cast<const uint8_t*>(*h) + 4 * i));
        break;
    }
    case kSelectorSettings: types = {"7QSE"_os}; break;
    case kSelectorAnyDataFile:
        types = {"dat5"_os, "data"_os};
        *promptItem = kDocumentOpenPromptItem;
        break;
    case "7QET"_os:
        types = {"7QET"_os};
        *toFrontWindow = true;
        break;
    case "9LOG"_os:
        types = {"9LOG"_os};
        *promptItem = kDocumentOpenPromptItem;
        break;
    case "WSDL"_os:
        types = {"XML1"_os};
        // This line is added by hand because its four-letter extension is longer than the three
        // characters that AddFileType keeps.
        extra.push_back({"Wsdl", "wsdl"});
        *toFrontWindow = true;
        break;
    case "daxx"_os: types = {"dax5"_os}; break;
    case "FILT"_os:
    case "RECH"_os:
    case "TFRM"_os:
        types = {selector};
        *toFrontWindow = true;
        break;
    default: types = {selector}; break;
    }
    std::vector<DocumentFilterEntry> entries;
    if (customOnly)
        return {{kCustomEntry, "*"}};
    // If one of these types is in the list, a single line for every file is added at the end,
    // after the specific ones.
    bool custom = false;
    for (OSType t : types) {
        entries.push_back(FilterEntryOf(t));
        for (OSType withCustom : {"7QUG"_os, "EFRM"_os, "PaTH"_os, "RECH"_os, "TFRM"_os})
            custom = custom || t == withCustom;
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    if (custom)
        entries.push_back({kCustomEntry, "*"});
    return entries;
}

int16_t SelectDocumentToOpen(StringPtr path, OSType selector, bool setDocument, DocumentReply* reply,
                             ConstStringPtr defaultName, bool parentToFront)
{
    // A path that is already filled in is resolved without a dialog. Its two special selectors are
    // first replaced by real types, since the extension is derived from the type.
    if (path[0] != 0) {
        OSType type = selector;
        if (type == kSelectorAnyFile)
            type = "TEXT"_os;
        else if (type == kSelectorSettings)
            type = "7QSE"_os;
        std::string native;
        if (NativeOf(path, native) != noErr) {
            Finish(std::string(), false, path, setDocument, reply, 0);
            return kPathTooLongErr;
        }
        // The name is tried as given first, and the extension is added only when nothing exists
        // there. The longer name is not looked up, so a result of 0 does not mean that the file
        // exists. Selector 0 never adds an extension.
        if (!Exists(native) && type != 0) {
            const std::string ext = ExtensionOf(type);
            if (!ext.empty())
                native += "." + ext;
        }
        return Finish(native, true, path, setDocument, reply, 0);
    }
    bool toFront = false;
    int16_t prompt = 0;
    const std::vector<DocumentFilterEntry> entries = OpenFilterFor(selector, &toFront, &prompt);
    (void)parentToFront;
    const std::string name = defaultName ? TbMacRomanToUtf8(defaultName + 1, defaultName[0]) : std::string();
    const std::string chosen = RunDialog(DialogKind::OpenFile, entries, prompt, name, std::string());
    return Finish(chosen, !chosen.empty(), path, setDocument, reply, 0);
}

// Works like SelectDocumentToOpen without a path, but hands back the native path and leaves
// DOCUMENT alone. `native` stays empty unless a file was chosen.
int16_t SelectDocumentToOpenOrButton(OSType selector, const std::string& buttonText, std::string* native)
{
    native->clear();
    bool toFront = false;
    int16_t promptItem = 0;
    FileDialogRequest request;
    request.kind = DialogKind::OpenFile;
    const std::vector<DocumentFilterEntry> entries = OpenFilterFor(selector, &toFront, &promptItem);
    if (promptItem > 0) {
        const std::string prompt = ListItem(promptItem);
        request.title = TbMacRomanToUtf8(prompt.data(), prompt.size());
    }
    request.filterText = FilterText(entries);
    request.buttonText = buttonText;
    const FileDialogAnswer answer = HostRunFileDialog(request);
    // The button is tested before the confirmation, so pressing it is reported as such and not as
    // a cancel.
    if (answer.buttonPressed)
        return kDocumentButtonPressed;
    if (!answer.confirmed || answer.paths.empty())
        return kDocumentCancelled;
    *native = answer.paths.front();
    return noErr;
}

int16_t SelectDocumentToCreate(StringPtr path, ConstStringPtr defaultName, bool ask, OSType fileType,
                               bool setDocument, DocumentReply* reply, bool typePrompt, OSErr* error,
                               ConstStringPtr promptText)
{
    OSErr ignored = noErr;
    OSErr& e = error ? *error : ignored;
    // This value stays when a dialog runs, even if the user picks a file; only the route without a
    // dialog replaces it with the outcome of making the file spec.
    e = kDocumentNotResolved;
    // Type 0 is treated as text for the filter, but further down it is fileType that is tested, so
    // a caller passing 0 gets no extension added.
    const OSType type = fileType != 0 ? fileType : "TEXT"_os;
    const int16_t prompt = type == "dat5"_os && typePrompt ? kDocumentNewDataPromptItem : int16_t(0);
    const std::vector<DocumentFilterEntry> entries { FilterEntryOf(type) };
    // An empty path opens the dialog even when `ask` is false. With `ask` a given path only seeds
    // it: "/docs/a" proposes the name "a" in "/docs", and defaultName is then ignored.
    if (path[0] == 0 || ask) {
        std::string folder, name;
        if (path[0] != 0) {
            std::string native;
            if (NativeOf(path, native) != noErr) {
                Finish(std::string(), false, path, setDocument, reply, 0);
                return kPathTooLongErr;
            }
            const size_t slash = native.rfind('/');
            folder = slash == std::string::npos ? std::string() : native.substr(0, slash);
            name = slash == std::string::npos ? native : native.substr(slash + 1);
        } else if (defaultName) {
            name = TbMacRomanToUtf8(defaultName + 1, defaultName[0]);
        }
        const std::string chosen = RunDialog(DialogKind::SaveFile, entries, prompt, name, folder, promptText);
        return Finish(chosen, !chosen.empty(), path, setDocument, reply, 0);
    }
    std::string native;
    if (NativeOf(path, native) != noErr) {
        e = kPathTooLongErr;
        Finish(std::string(), false, path, setDocument, reply, 0);
        return kPathTooLongErr;
    }
    // An extension already in the name is kept, whatever it is: "report" may become "report.TEX",
    // while "report.txt" stays. Unlike opening, this does not depend on whether the file exists.
    if (fileType != 0 && LastPartHasNoDot(native)) {
        const std::string ext = ExtensionOf(type);
        if (!ext.empty())
            native += "." + ext;
    }
    TbFileSpec spec {};
    // A failure here is reported through `error` alone; the return value comes from Finish and can
    // still be 0.
    e = TbFileSpecFromPath(native.c_str(), &spec);
    const int16_t result = Finish(native, true, path, setDocument, reply, 0);
    // The added extension can make the path too long for the language's form, so this outcome
    // overrides the one from the file spec.
    if (result == kPathTooLongErr)
        e = kPathTooLongErr;
    return result;
}

int16_t CreateDocumentNamed(StringPtr path, OSType fileType)
{
    // An empty Pascal string as default name: if `path` is empty too, the dialog opens with no
    // proposed name.
    uint8_t none[1] = {0};
    return SelectDocumentToCreate(path, none, false, fileType, true, nullptr, true, nullptr);
}

// Differs from CreateDocumentNamed in asking even when a path is given; that path then supplies
// the proposed folder and name.
int16_t CreateDocumentAsking(StringPtr path, OSType fileType)
{
    uint8_t none[1] = {0};
    return SelectDocumentToCreate(path, none, true, fileType, true, nullptr, true, nullptr);
}

OSType FileTypeOfPath(const std::string& nativePath)
{
    uint32_t type = 0, creator = 0;
    // The type stored with the file wins over its name. A failed read or a stored type of 0 falls
    // back to the extension.
    if (HostReadAfpInfo(nativePath, type, creator) == 0 && type != 0)
        return type;
    return GetTypeForExtension(GetExtensionOfName(nativePath));
}
