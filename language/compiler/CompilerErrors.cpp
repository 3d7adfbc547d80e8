/*
 * Keeps the compiler's errors and warnings, groups them by method, steps through them and writes
 * them to an XML file beside the structure. A message enters through Add into a pending chain;
 * Flush moves the kinds being shown into the groups, and HideKind moves a kind back. Each message
 * has one owner at a time, while fCurrent and fSelected merely point at it; moving ownership
 * leaves its address unchanged, so they stay valid. Next, Previous and XmlText flush first and so
 * work on up-to-date groups.
 */
#include "language/compiler/CompilerErrors.h"

#include "engine/database/DatabaseOpen.h"
#include "framework/core/VIntlMgr.h"
#include "framework/formats/DateFormats.h"
#include "host/SafeFile.h"
#include "language/compiler/CompilerHost.h"
#include "language/compiler/CompilerTask.h"
#include "language/runtime/CompiledMode.h"
#include "language/services/CompilerServices.h"
#include "toolbox/Clock.h"

#include <unistd.h>

#include <algorithm>

namespace {

// Three bytes are enough because MacTextToUtf8 passes 16-bit codes only. 0xE9 becomes C3 A9, and
// 0x2022 becomes E2 80 A2.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string PascalText(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::string NowText()
{
    TbDateTimeRecord now {};
    TbClockToDateRecord(TbClockGet(), &now);
    DateRecord date { now.day, now.month, now.year };
    Str255 day = { 0 }, time = { 0 };
    DateToString(date, day, 0);
    // The time is passed as seconds since midnight: 01:02:03 is 3723.
    TimeToString(now.hour * 3600 + now.minute * 60 + now.second, time, 0);
    return PascalText(day) + " " + PascalText(time);
}

} // namespace

std::string MacTextToUtf8(const std::string& mac)
{
    std::string out;
    out.reserve(mac.size());
    const VIntlMgr* intl = IntlMgr();
    for (unsigned char byte : mac) {
        // Without the international manager a byte stands for its own code, which is right for
        // plain ASCII.
        const char16_t code = intl != nullptr ? intl->MacCharToUni(byte) : char16_t(byte);
        // Surrogate halves are no characters of their own.
        AppendUtf8(out, code >= 0xD800 && code <= 0xDFFF ? char32_t(0xFFFD) : char32_t(code));
    }
    return out;
}

// Works byte by byte, which is sound for UTF-8 because bytes of multi-byte characters are all 0x80
// or higher and match none of the tests. The text must be converted before it comes here. Quotes
// are replaced only in attributes, the greater-than sign only in element text.
std::string XmlEscaped(const std::string& utf8, bool attribute)
{
    std::string out;
    out.reserve(utf8.size());
    for (unsigned char c : utf8) {
        // XML 1.0 allows no control characters below 0x20 except tab, carriage return and line
        // feed, so the others become question marks.
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
            out += '?';
        else if (c == '<')
            out += "&lt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '>' && !attribute)
            out += "&gt;";
        else if (c == '"' && attribute)
            out += "&quot;";
        else
            out += char(c);
    }
    return out;
}

// --- One message ------------------------------------------------------------------------

ACompilerError::ACompilerError(int32_t method, int32_t line, std::string message, std::string methodName, bool isError)
    : fMethod(method), fLine(line), fMessage(std::move(message)),
      fMethodName(methodName.substr(0, 255)), fIsError(isError)
{
}

bool ACompilerError::SameAs(const ACompilerError& o) const
{
    // The method's name is not compared: the same method number, line, kind and text make two
    // messages equal even if their names differ.
    return fMethod == o.fMethod && fLine == o.fLine && fIsError == o.fIsError && fMessage == o.fMessage;
}

std::string ACompilerError::ItemText() const
{
    // The line is shown as an unsigned 16-bit number, so -1 appears as 65535; XmlText writes the
    // signed value. The limit covers the number and colon too.
    return (std::to_string(int(uint16_t(fLine))) + ": " + fMessage).substr(0, kCompilerItemTextLimit);
}

bool ACompilerError::Open() const
{
    // A negative line gives no place to open, and nothing is opened while compiled code runs.
    if (fLine < 0 || RunningCompiledCode())
        return false;
    return gCompilerServices.OpenMethodAtLine(fMethod, fMethodName, fLine, !fIsError);
}

// --- The list -----------------------------------------------------------------------------

ACompilerErrorList::ACompilerErrorList() = default;

ACompilerErrorList::~ACompilerErrorList()
{
    // The display list first, then the pending chain.
    fGroups.clear();
    fPending.clear();
}

// Both places must be searched, since a message may be pending or already shown. Among the groups
// only the one of the same method can hold an equal message.
bool ACompilerErrorList::Known(const ACompilerError& e) const
{
    for (const auto& p : fPending)
        if (p->SameAs(e))
            return true;
    for (const Group& g : fGroups)
        if (g.method == e.Method())
            for (const Item& i : g.items)
                if (i.error->SameAs(e))
                    return true;
    return false;
}

// Takes ownership at once, so a duplicate is deleted on return. The totals cover pending and
// displayed messages alike, and hiding a kind does not lower them.
void ACompilerErrorList::Add(ACompilerError* raw)
{
    std::unique_ptr<ACompilerError> error(raw);
    if (!error || Known(*error))
        return;
    (error->IsError() ? fErrors : fWarnings) += 1;
    if (fCurrent == nullptr)
        fCurrent = error.get();
    fPending.push_back(std::move(error));
    ++fChanges;
}

void ACompilerErrorList::Clear()
{
    fPending.clear();
    fGroups.clear();
    fErrors = fWarnings = 0;
    // The messages these pointed at are gone. The choice of shown kinds is left as it was.
    fCurrent = fSelected = nullptr;
    ++fChanges;
}

void ACompilerErrorList::Display(std::unique_ptr<ACompilerError> error)
{
    auto group = std::find_if(fGroups.begin(), fGroups.end(), [&](const Group& g) { return g.method == error->Method(); });
    if (group == fGroups.end()) {
        Group g;
        g.method = error->Method();
        g.text = error->MethodName().substr(0, kCompilerItemTextLimit);
        fGroups.push_back(std::move(g));
        // Adding a group may move the vector's storage, so the iterator is taken again.
        group = fGroups.end() - 1;
    }
    for (const Item& i : group->items)
        if (i.error->SameAs(*error)) {
            // The duplicate is about to be deleted; if it was the current message, the equal one
            // already displayed takes its place.
            if (fCurrent == error.get())
                fCurrent = i.error.get();
            return; // the copy goes
        }
    Item item;
    // Text and style must be read before the error is moved into the item, which leaves the
    // pointer null.
    item.text = error->ItemText();
    item.style = error->IsError() ? 0 : 2;
    item.error = std::move(error);
    group->items.push_back(std::move(item));
    // The state is 2 when every item's state is nonzero, otherwise 1. It is worked out after the
    // new item is in, so that item counts too.
    group->state = std::all_of(group->items.begin(), group->items.end(), [](const Item& i) { return i.state != 0; }) ? 2 : 1;
    fRedraw = true;
    ++fChanges;
}

// Returns the running change count, not the number of messages moved; a caller can compare it with
// an earlier result to see whether the list changed.
int32_t ACompilerErrorList::Flush()
{
    std::vector<std::unique_ptr<ACompilerError>> kept;
    for (auto& e : fPending) {
        const bool shown = e->IsError() ? fShowErrors : fShowWarnings;
        if (shown)
            Display(std::move(e));
        else
            kept.push_back(std::move(e));
    }
    // Until this assignment fPending holds null entries for the messages already displayed, so
    // Display must not walk it, for instance through Known.
    fPending = std::move(kept);
    return fChanges;
}

void ACompilerErrorList::HideKind(bool errors)
{
    // Back to the pending chain in display order, so that they return as they were.
    std::vector<std::unique_ptr<ACompilerError>> back;
    for (Group& g : fGroups) {
        // Items that stay move to the front and those to hide to the back, both in their old
        // order. A group emptied this way remains in fGroups, which is why the walks over groups
        // test for empty ones.
        auto keep = std::stable_partition(g.items.begin(), g.items.end(),
                                          [errors](const Item& i) { return i.error->IsError() != errors; });
        for (auto it = keep; it != g.items.end(); ++it)
            back.push_back(std::move(it->error));
        // The messages have been moved out above, so erasing the items does not delete them.
        g.items.erase(keep, g.items.end());
    }
    if (back.empty())
        return;
    fPending.insert(fPending.begin(), std::make_move_iterator(back.begin()), std::make_move_iterator(back.end()));
    fRedraw = true;
    ++fChanges;
}

void ACompilerErrorList::SetShowErrors(bool on)
{
    // Must be set before Flush, which reads it to decide what to display.
    fShowErrors = on;
    if (on)
        Flush();
    else
        HideKind(true);
}

void ACompilerErrorList::SetShowWarnings(bool on)
{
    fShowWarnings = on;
    if (on)
        Flush();
    else
        HideKind(false);
}

// Looks for the very object, not an equal one. A message still pending or hidden is not found, and
// group and item are then left untouched.
bool ACompilerErrorList::Locate(const ACompilerError* error, size_t* group, size_t* item) const
{
    for (size_t g = 0; g < fGroups.size(); ++g)
        for (size_t i = 0; i < fGroups[g].items.size(); ++i)
            if (fGroups[g].items[i].error.get() == error) {
                *group = g;
                *item = i;
                return true;
            }
    return false;
}

// Gives the message after the current one in display order without moving fCurrent; the caller
// does that with Select. With groups of 2, 0 and 1 items, the last item of the first group leads
// to the item of the third. At the end, or when the current message is not displayed, the answer
// is null.
const ACompilerError* ACompilerErrorList::Next()
{
    Flush();
    size_t g = 0, i = 0;
    if (!Locate(fCurrent, &g, &i))
        return nullptr;
    if (i + 1 < fGroups[g].items.size())
        return fGroups[g].items[i + 1].error.get();
    for (size_t n = g + 1; n < fGroups.size(); ++n)
        if (!fGroups[n].items.empty())
            return fGroups[n].items.front().error.get();
    return nullptr;
}

const ACompilerError* ACompilerErrorList::Previous()
{
    Flush();
    size_t g = 0, i = 0;
    if (!Locate(fCurrent, &g, &i))
        return nullptr;
    if (i > 0)
        return fGroups[g].items[i - 1].error.get();
    // The test comes before the decrement, so from group 2 the loop visits 1 and 0, and from group
    // 0 it does not run. This keeps the unsigned index from being used below zero.
    for (size_t n = g; n-- > 0;)
        if (!fGroups[n].items.empty())
            return fGroups[n].items.back().error.get();
    return nullptr;
}

// Only the pointer is kept, so the message must belong to this list or be null. The window's
// selection changes only when asked for.
void ACompilerErrorList::Select(const ACompilerError* error, bool inWindow)
{
    fCurrent = error;
    if (inWindow)
        fSelected = error;
}

// Writes what the groups hold after the flush, so a hidden kind is left out. Names and messages
// are converted to UTF-8 first and escaped second, to match the encoding declared in the first
// line.
std::string ACompilerErrorList::XmlText(const std::string& dateTime)
{
    Flush();
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    x += "<!--Created by Sevquor on: " + XmlEscaped(dateTime, false) + "-->\r\n";
    x += "<ErrorList>\r\n";
    for (const Group& g : fGroups) {
        if (g.items.empty())
            continue;
        x += "\t<Method name=\"" + XmlEscaped(MacTextToUtf8(g.text), true) + "\">\r\n";
        for (const Item& i : g.items) {
            const char* element = i.error->IsError() ? "Error" : "Warning";
            x += std::string("\t\t<") + element + " line=\"" + std::to_string(i.error->Line()) + "\">" +
                 XmlEscaped(MacTextToUtf8(i.error->Message()), false) + "</" + element + ">\r\n";
        }
        x += "\t</Method>\r\n";
    }
    x += "</ErrorList>\r\n";
    return x;
}

// --- The file -----------------------------------------------------------------------------

std::string CompilerErrorFilePath(const std::string& structurePath)
{
    const size_t slash = structurePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : structurePath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? structurePath : structurePath.substr(slash + 1);
    // A four-character ending of .7Q plus any last character is dropped: /db/Stock.7QA gives
    // /db/Stock.xml, while /db/Stock.db gives /db/Stock.db.xml.
    const size_t n = name.size();
    if (n >= 4 && name[n - 4] == '.' && name[n - 3] == '7' && name[n - 2] == 'Q')
        name.resize(n - 4);
    return folder + name + ".xml";
}

void WriteCompilerErrorFile()
{
    ACompiler* host = TheCompilerHost();
    const std::string& structure = TheDatabaseContext().structurePath;
    if (host == nullptr || structure.empty())
        return;
    ACompilerErrorList& list = host->Errors();
    const std::string path = CompilerErrorFilePath(structure);
    // Warnings alone call for a file only while they are shown. With nothing to report, the file
    // of an earlier compile is removed so that it does not pass for the current result.
    if (list.ErrorCount() > 0 || (list.WarningCount() > 0 && list.ShowWarnings())) {
        const std::string text = list.XmlText(NowText());
        ::unlink(path.c_str());
        ReplaceFileSafely(path, text.data(), text.size());
    } else {
        ::unlink(path.c_str());
    }
}

namespace {

void GoTo(bool next)
{
    ACompiler* host = TheCompilerHost();
    if (host == nullptr)
        return;
    ACompilerErrorList& list = host->Errors();
    const ACompilerError* found = next ? list.Next() : list.Previous();
    if (found == nullptr)
        return;
    // The result of Open is not looked at: the selection moves on even if the method could not be
    // opened. At either end of the list nothing happens, as there is no wrap-around.
    found->Open();
    list.Select(found, CompilerWindowOpen());
    RedrawCompilerErrors();
}

} // namespace

void GoToNextCompilerError() { GoTo(true); }
void GoToPreviousCompilerError() { GoTo(false); }
