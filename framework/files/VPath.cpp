// Paths: the common part of files and folders (rules in the header).
#include "framework/files/VPath.h"

#include "framework/files/VFile.h"
#include "framework/files/VFolder.h"
#include "host/Files.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <sys/stat.h>

namespace {

constexpr char16_t kSeparator = u'/';
constexpr int32_t kHandleMagic = 4096;

bool EndsWithSeparator(const VString& text)
{
    const int32_t n = text.GetLength();
    return n > 0 && text.GetUniCharAt(n) == kSeparator;
}

void CivilToDate(const HostCivilTime& civil, DateRecord& date, int32_t& time)
{
    date.day = civil.day;
    date.month = civil.month;
    date.year = civil.year;
    time = ((int32_t(civil.hour) * 60 + civil.minute) * 60 + civil.second) * 1000 + civil.millisecond;
}

} // namespace

VPath::VPath(const VPath& other) : VObject(), fState(other.fState)
{
    fPath.FromString(other.fPath);
    if (other.fExtension != nullptr) {
        fExtension = new VText();
        if (fExtension != nullptr)
            fExtension->FromString(*other.fExtension);
    }
}

VPath::~VPath() { delete fExtension; }

void VPath::SetUtf8(VString& target, const std::string& utf8)
{
    target.ClearText(false);
    target.FromBytes(utf8.data(), 0, int32_t(utf8.size()), kCharSetUtf8);
}

std::string VPath::Utf8Of(const VString& text)
{
    const int32_t n = text.GetLength();
    if (n <= 0)
        return {};
    std::string out(size_t(n) * 3 + 1, '\0');
    out.resize(size_t(text.ToBytes(out.data(), int32_t(out.size()), kCharSetUtf8)));
    return out;
}

bool VPath::Exists()
{
    if (fState != kPathUnresolved)
        return fState >= kPathExists;
    // Relative paths resolve against the current folder only, never a search path.
    struct stat st {};
    if (::stat(GetNativePath().c_str(), &st) != 0)
        fState = kPathMissing;
    else
        fState = S_ISDIR(st.st_mode) == IsFolder() ? kPathExists : kPathOtherKind;
    return fState >= kPathExists;
}

bool VPath::ExistsAsOtherKind()
{
    const bool exists = Exists();
    fState = kPathOtherKind;
    return exists;
}

int32_t VPath::GetState()
{
    if (fState == kPathUnresolved)
        Exists();
    return fState;
}

void VPath::GetName(VString& out) { NameOfPath(fPath, out, false, EndsWithSeparator(fPath)); }

VFolder* VPath::GetParentFolder() { return nullptr; }

int16_t VPath::SetPublicAccess() { return 0; }

std::string VPath::ExtensionPart() { return {}; }

std::string VPath::GetNativePath()
{
    VText full;
    GetFullPath(full);
    return Utf8Of(full);
}

void VPath::GetExtension(VString& out)
{
    out.ClearText(false);
    if (!IsFolder())
        SetUtf8(out, ExtensionPart());
}

void VPath::GetFileName(VString& out)
{
    GetName(out);
    if (fExtension != nullptr && fExtension->GetLength() > 0) {
        out.AppendUniChar(u'.');
        out.CopyChars(*fExtension);
    }
}

void VPath::GetPathCString(char* buffer, int32_t size, int32_t charSet)
{
    if (buffer == nullptr || size <= 0)
        return;
    VText text;
    text.FromString(fPath);
    const std::string extension = ExtensionPart();
    if (!extension.empty() && fPath.GetLength() <= size - 5) {
        VText tail;
        SetUtf8(tail, extension);
        text.CopyChars(tail);
    }
    text.ToCString(buffer, size, charSet);
}

void VPath::GetPathUniChars(char16_t* buffer, int32_t size)
{
    if (buffer == nullptr || size <= 0)
        return;
    VText full;
    GetFullPath(full);
    const int32_t n = full.ToUniChars(buffer, 0, size - 1);
    buffer[n] = 0;
}

void VPath::SplitExtension()
{
    if (fExtension == nullptr && HasUnspecifiedType())
        fExtension = new VText();
    if (fExtension != nullptr)
        fExtension->ClearText(false);
    for (int32_t i = fPath.GetLength(); i >= 1; --i) {
        const char16_t c = fPath.GetUniCharAt(i);
        if (c == kSeparator)
            return;
        if (c == u'.') {
            // A name that begins with a dot is a hidden name, not an extension.
            if (i == 1 || fPath.GetUniCharAt(i - 1) == kSeparator)
                return;
            if (fExtension != nullptr) {
                fExtension->FromString(fPath);
                fExtension->KeepSubString(i + 1, fPath.GetLength() - i);
                if (i == fPath.GetLength())
                    fExtension->ClearText(false);
            }
            fPath.KeepSubString(1, i - 1);
            return;
        }
    }
}

void VPath::GetDate(int which, DateRecord& date, int32_t& time)
{
    date = DateRecord {};
    time = 0;
    HostFileTimes times;
    if (HostGetFileTimes(GetNativePath(), times) != 0)
        return;
    const int64_t value = which == 0 ? times.modification : which == 1 ? times.creation : times.access;
    HostCivilTime civil;
    if (HostCivilTimeOf(value, false, civil))
        CivilToDate(civil, date, time);
}

void VPath::GetModificationDate(DateRecord& date, int32_t& time) { GetDate(0, date, time); }
void VPath::GetCreationDate(DateRecord& date, int32_t& time) { GetDate(1, date, time); }
void VPath::GetAccessDate(DateRecord& date, int32_t& time) { GetDate(2, date, time); }

bool VPath::RevealInShell(bool openFirstItem)
{
    if (!Exists())
        return false;
    if (IsFolder() && openFirstItem) {
        VFileIterator walk(*static_cast<VFolder*>(this), kIterFolders | kIterFiles | kIterHidden | kIterResolve, 0);
        if (VPath* first = walk.First()) {
            first->RevealInShell(false);
            delete first;
            return true;
        }
    }
    std::string target = GetNativePath();
    if (!IsFolder()) {
        const size_t slash = target.rfind('/');
        target = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    }
    HostOpenInDesktop(target);
    return false;
}

Handle VPath::ToHandle()
{
    VText full;
    GetFullPath(full);
    const int32_t n = full.GetLength();
    Handle h = TbHandleNew(6 + 2 * n);
    if (h == nullptr)
        return nullptr;
    const int32_t magic = kHandleMagic;
    const int16_t kind = IsFolder() ? 1 : 0;
    std::memcpy(*h, &magic, 4);
    std::memcpy(*h + 4, &kind, 2);
    if (n > 0) {
        std::u16string units(size_t(n), u'\0');
        full.ToUniChars(units.data(), 0, n);
        std::memcpy(*h + 6, units.data(), size_t(n) * 2);
    }
    return h;
}

VPath* VPath::FromHandle(Handle h)
{
    if (h == nullptr || *h == nullptr)
        return nullptr;
    const int32_t size = TbHandleGetSize(h);
    if (size < 8)
        return nullptr;
    int16_t kind = 0;
    std::memcpy(&kind, *h + 4, 2);
    std::u16string units(size_t((size - 6) / 2), u'\0');
    std::memcpy(units.data(), *h + 6, units.size() * 2);
    VText text;
    text.FromUniChars(units.data(), 0, int32_t(units.size()));
    if (kind == 1)
        return new VFolder(text);
    return new VFile(text, 0, 0, 0);
}

void VPath::NameOfPath(const VString& text, VString& out, bool strip, bool ignoreTrailing)
{
    out.ClearText(false);
    VUniCharsView view(text);
    const char16_t* chars = view.Chars();
    int32_t end = view.Length();
    if (chars == nullptr || end == 0)
        return;
    if (ignoreTrailing && chars[end - 1] == kSeparator)
        --end;
    int32_t slash = end - 1;
    while (slash >= 0 && chars[slash] != kSeparator)
        --slash;
    int32_t stop = end;
    if (strip && slash > 0) {
        for (int32_t i = end - 1; i > slash; --i) {
            if (chars[i] == u'.') {
                stop = i;
                break;
            }
        }
    }
    out.FromUniChars(chars, slash + 1, stop - (slash + 1));
}

void VPath::ParentPathText(const VString& text, VString& out)
{
    out.ClearText(false);
    const int32_t at = text.FindUniChar(kSeparator, text.GetLength(), true);
    if (at > 1) {
        out.FromString(text);
        out.KeepSubString(1, at - 1);
    }
}

void VPath::ParentOfPath(const VString& text, VString& out, int32_t style)
{
    const char16_t separator = style == kPathStyleColon ? u':' : kSeparator;
    out.FromString(text);
    const int32_t n = text.GetLength();
    for (int32_t i = n - 1; i >= 1; --i) {
        if (text.GetUniCharAt(i) != separator)
            continue;
        if (i > 1)
            out.KeepSubString(1, i - 1);
        else
            out.KeepSubString(1, 1); // directly under the root: the root
        return;
    }
}

void VPath::MoveBlock(const void* source, void* destination, int32_t length)
{
    if (length > 0)
        std::memmove(destination, source, size_t(length));
}
