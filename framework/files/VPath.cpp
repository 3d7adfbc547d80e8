// Paths: the common part of files and folders (rules in the header).
#include "framework/files/VPath.h"

#include "framework/files/VFile.h"
#include "framework/files/VFolder.h"
#include "host/Files.h"
#include "toolbox/Memory.h"

#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps a path as text with its extension apart, asks the file system about it, and converts it to
// and from UTF-8 bytes, C strings and handles. Questions to the disk go through GetNativePath,
// which turns the full path text into bytes with Utf8Of, the inverse of SetUtf8. Exists does the
// lookup once and keeps the outcome in fState, and on success it can also rewrite a relative path
// as an absolute one. The functions at the end work on path text alone and never touch the disk.
constexpr char16_t kSeparator = u'/';
constexpr int32_t kHandleMagic = 4096;

bool EndsWithSeparator(const VString& text)
{
    // Character positions in VString start at 1, so the last character is at the length itself.
    const int32_t n = text.GetLength();
    return n > 0 && text.GetUniCharAt(n) == kSeparator;
}

void CivilToDate(const HostCivilTime& civil, DateRecord& date, int32_t& time)
{
    date.day = civil.day;
    date.month = civil.month;
    date.year = civil.year;
    // Milliseconds since midnight: 01:02:03.004 gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 =
    // 3,723,004. A whole day is 86,400,000, well within 32 bits.
    time = ((int32_t(civil.hour) * 60 + civil.minute) * 60 + civil.second) * 1000 + civil.millisecond;
}

} // namespace

// The extension gets a text object of its own, because each path deletes its own in the
// destructor. The state is taken over, so a path already looked up is not looked up again.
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

// Names on disk are bytes. Well-formed UTF-8 becomes its characters; every other
// byte (a cut tail, a value above U+10FFFF, Latin-1) becomes U+DC00 plus the byte,
// a lone low surrogate that no valid UTF-8 produces, so that the text turns back
// into exactly the bytes it came from.
void VPath::SetUtf8(VString& target, const std::string& utf8)
{
    target.ClearText(false);
    target.SetNull(false);
    if (utf8.empty())
        return;
    std::u16string units;
    units.reserve(utf8.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            units.push_back(b);
            ++i;
            continue;
        }
        size_t need = 0;
        // The range allowed for the second byte; the lead byte narrows it below, and later bytes
        // take the full 0x80 to 0xBF.
        uint8_t lo = 0x80, hi = 0xBF;
        uint32_t value = 0;
        // Lead bytes 0xC0 and 0xC1 are left out because they could only encode values below 0x80,
        // which have a one-byte form.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            value = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            value = b & 0x0F;
            // After 0xE0 a second byte below 0xA0 would be an overlong form, and after 0xED one
            // above 0x9F would encode a surrogate; both would break the exact way back to bytes.
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            value = b & 0x07;
            // In the same way 0xF0 needs at least 0x90 to exceed U+FFFF, and 0xF4 at most 0x8F to
            // stay within U+10FFFF.
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        }
        bool valid = need > 0;
        for (size_t k = 1; valid && k <= need; ++k) {
            if (i + k >= n) {
                valid = false;
                break;
            }
            const uint8_t c = bytes[i + k];
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) {
                valid = false;
                break;
            }
            // Each further byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and then
            // 0x20AC.
            value = (value << 6) | (c & 0x3F);
        }
        if (!valid) {
            units.push_back(char16_t(0xDC00 + b));
            // Only the one bad byte is consumed; the bytes after it are examined afresh and may
            // start a valid character.
            ++i;
            continue;
        }
        if (value >= 0x10000) {
            // Splits the value into a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D
            // and 0xDE00.
            value -= 0x10000;
            units.push_back(char16_t(0xD800 + (value >> 10)));
            units.push_back(char16_t(0xDC00 + (value & 0x3FF)));
        } else {
            units.push_back(char16_t(value));
        }
        i += need + 1;
    }
    target.FromUniChars(units.data(), 0, int32_t(units.size()));
}

std::string VPath::Utf8Of(const VString& text)
{
    const int32_t n = text.GetLength();
    if (n <= 0)
        return {};
    std::u16string units(size_t(n), u'\0');
    text.ToUniChars(units.data(), 0, n);
    std::string out;
    // Three bytes per unit are enough: a single unit needs at most three, and a pair needs four
    // for its two units.
    out.reserve(size_t(n) * 3);
    auto put = [&out](uint32_t v) {
        if (v < 0x80) {
            out.push_back(char(v));
        } else if (v < 0x800) {
            out.push_back(char(0xC0 | (v >> 6)));
            out.push_back(char(0x80 | (v & 0x3F)));
        } else if (v < 0x10000) {
            out.push_back(char(0xE0 | (v >> 12)));
            out.push_back(char(0x80 | ((v >> 6) & 0x3F)));
            out.push_back(char(0x80 | (v & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (v >> 18)));
            out.push_back(char(0x80 | ((v >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((v >> 6) & 0x3F)));
            out.push_back(char(0x80 | (v & 0x3F)));
        }
    };
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t u = units[i];
        // Pairs are tested first, because the second half of a real pair can lie in 0xDC80 to
        // 0xDCFF and would otherwise be taken for a kept byte.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            put(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            out.push_back(char(u - 0xDC00)); // a byte kept from the name on disk
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Other lone surrogates have no valid UTF-8 form and become the replacement character,
            // so such text does not convert back to itself.
            put(0xFFFD);
        } else {
            put(u);
        }
    }
    return out;
}

bool VPath::Exists()
{
    // After the first lookup the stored state answers, so later changes on disk are not noticed by
    // this object.
    if (fState != kPathUnresolved)
        return fState >= kPathExists;
    // Relative paths resolve against the current folder only, never a search path;
    // a relative name that is found takes the folder's absolute path as its text, so
    // that it keeps naming the same item when the current folder changes.
    const std::string native = GetNativePath();
    struct stat st {};
    // stat follows symbolic links, so a link whose target is gone counts as missing.
    if (::stat(native.c_str(), &st) != 0) {
        fState = kPathMissing;
        return false;
    }
    char cwd[PATH_MAX];
    const std::string text = PathUtf8();
    if (!text.empty() && text[0] != '/' && ::getcwd(cwd, sizeof cwd) != nullptr) {
        // For a file the native path is used, because the stored text lacks the extension; the
        // result is split again below.
        const std::string absolute = HostAbsolutePath(std::string(cwd) + "/" + (IsFolder() ? text : native));
        {
            // A folder's path is given a closing separator, which GetName and similar code allow
            // for.
            SetPathUtf8(IsFolder() && absolute.back() != '/' ? absolute + "/" : absolute);
            if (!IsFolder()) {
                if (fExtension != nullptr)
                    fExtension->ClearText(false);
                SplitExtension();
            }
        }
    }
    // Something was found; the state records whether it is of the kind this object stands for, a
    // folder for a folder path and anything else for a file path.
    fState = S_ISDIR(st.st_mode) == IsFolder() ? kPathExists : kPathOtherKind;
    return fState >= kPathExists;
}

bool VPath::ExistsAsOtherKind()
{
    const bool exists = Exists();
    fState = kPathOtherKind;
    return exists;
}

// Looks the path up on the first call only; afterwards it returns the stored state without
// touching the disk.
int32_t VPath::GetState()
{
    if (fState == kPathUnresolved)
        Exists();
    return fState;
}

// A closing separator is skipped, so "/a/b/" gives "b" and not an empty name.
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

int16_t VPath::GetPathCString(char* buffer, int32_t size, int32_t charSet)
{
    if (buffer == nullptr || size <= 0)
        return kFileSystemError;
    VText text;
    text.FromString(fPath);
    const std::string extension = ExtensionPart();
    if (!extension.empty() && fPath.GetLength() <= size - 5) {
        VText tail;
        SetUtf8(tail, extension);
        text.CopyChars(tail);
    }
    // A path that does not fit is refused, never cut: a cut path names another item.
    std::string bytes;
    if (charSet == kCharSetUtf8) {
        bytes = Utf8Of(text);
    } else {
        // The buffer starts with room for four bytes per character and is then cut to the number
        // of bytes the conversion reports.
        bytes.resize(size_t(text.GetLength()) * 4 + 4);
        bytes.resize(size_t(text.ToBytes(bytes.data(), int32_t(bytes.size()), charSet)));
    }
    // One byte is kept for the closing zero, so a buffer of 10 takes at most 9 bytes. On refusal
    // the buffer holds an empty string.
    if (bytes.size() >= size_t(size)) {
        buffer[0] = 0;
        return kFileSystemError;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = 0;
    return kFileOK;
}

void VPath::GetPathUniChars(char16_t* buffer, int32_t size)
{
    if (buffer == nullptr || size <= 0)
        return;
    VText full;
    GetFullPath(full);
    // Unlike GetPathCString, this asks for no more than size - 1 units and reports nothing when
    // the path is longer; the last slot is for the closing zero.
    const int32_t n = full.ToUniChars(buffer, 0, size - 1);
    buffer[n] = 0;
}

// Cuts the part after the last dot off the path: "/a/b.tar.gz" becomes "/a/b.tar" with extension
// "gz". When there is no extension object, the part is still cut from the path but kept nowhere
// here.
void VPath::SplitExtension()
{
    if (fExtension == nullptr && HasUnspecifiedType())
        fExtension = new VText();
    if (fExtension != nullptr)
        fExtension->ClearText(false);
    for (int32_t i = fPath.GetLength(); i >= 1; --i) {
        const char16_t c = fPath.GetUniCharAt(i);
        // Reaching a separator first means the last name has no dot; dots in folder names, as in
        // "/a.b/c", do not count.
        if (c == kSeparator)
            return;
        if (c == u'.') {
            // A name that begins with a dot is a hidden name, not an extension.
            if (i == 1 || fPath.GetUniCharAt(i - 1) == kSeparator)
                return;
            if (fExtension != nullptr) {
                // The extension has to be taken before the path is shortened below, as it is
                // copied out of that same text.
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
    // The results are zeroed first, so a missing item or a time that cannot be converted gives an
    // empty date and time 0.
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
        // With openFirstItem a folder is shown through its first item, which in turn opens the
        // folder holding it. An empty folder falls through and is opened itself.
        VFileIterator walk(*static_cast<VFolder*>(this), kIterFolders | kIterFiles | kIterHidden | kIterResolve, 0);
        if (VPath* first = walk.First()) {
            first->RevealInShell(false);
            // The item handed out by First is ours to delete.
            delete first;
            return true;
        }
    }
    std::string target = GetNativePath();
    if (!IsFolder()) {
        const size_t slash = target.rfind('/');
        // A file is shown by opening its folder: "/a/b.txt" opens "/a", "/b.txt" opens "/", and a
        // name without a separator opens ".".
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
    // Four bytes of magic, two of kind, then two per character: "/ab" takes 6 + 2 * 3 = 12 bytes.
    // Numbers and characters are in host byte order, and no closing zero is stored.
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
    // Eight bytes are the six of the header and one character, so a handle made from an empty path
    // gives null.
    if (size < 8)
        return nullptr;
    int16_t kind = 0;
    std::memcpy(&kind, *h + 4, 2);
    // The character count comes from the handle size: 12 bytes hold (12 - 6) / 2 = 3, and an odd
    // last byte is ignored.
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
    // The result is cleared before the text is read, so `out` must not be the same object as
    // `text`.
    out.ClearText(false);
    VUniCharsView view(text);
    const char16_t* chars = view.Chars();
    int32_t end = view.Length();
    if (chars == nullptr || end == 0)
        return;
    if (ignoreTrailing && chars[end - 1] == kSeparator)
        --end;
    // Stops at -1 when there is no separator, and the name then starts at index 0. For "/" with
    // the trailing separator ignored, `end` is 0 and the name is empty.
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
    // For "/a/b.txt" the separator is at 2 and, when stripping, the dot at 4, so one character
    // from index 3 is taken: "b".
    out.FromUniChars(chars, slash + 1, stop - (slash + 1));
}

void VPath::ParentPathText(const VString& text, VString& out)
{
    out.ClearText(false);
    const int32_t at = text.FindUniChar(kSeparator, text.GetLength(), true);
    // A separator in the first place gives an empty result, whereas ParentOfPath answers with the
    // root.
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
    // The search starts before the last character, so a closing separator is passed over: "/a/b/"
    // finds the one at 3 and gives "/a". Text without a separator comes back whole.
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
    // memmove allows the two blocks to overlap; a length of zero or less does nothing.
    if (length > 0)
        std::memmove(destination, source, size_t(length));
}
