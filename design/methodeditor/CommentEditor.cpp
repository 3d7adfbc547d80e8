/*
 * Edits one comment resource at a time in a text editor pane, bound to it by type and id. Load
 * saves the previous comment if asked, binds the pane and fills the editor; Save writes back only
 * when the pane is editable and the editor's change count differs from the one noted at the last
 * load or save. Losing the focus saves and unbinds. Menu commands arrive through
 * HandlePaneCommand, which changes the style or inserts user name, date or time. The pane
 * registers itself so that the reload functions can reach it while it exists.
 */
#include "design/methodeditor/CommentEditor.h"

#include "app/VSecurityManager.h"
#include "framework/core/VString.h"
#include "framework/core/VValue.h"
#include "framework/formats/DateFormats.h"
#include "framework/views/VTextEditor.h"
#include "framework/windows/VKeyCodes.h"
#include "net/transport/ProcInfo.h"
#include "support/process/CurrentUser.h"
#include "toolbox/Events.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <ctime>

namespace {

std::string PascalText(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::tm Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return local;
}

} // namespace

// The number found by name is turned back into a name and compared byte for byte, case included,
// so a fallback font for an unknown name is refused.
bool CommentFontOfItem(const uint8_t* text, int16_t* number)
{
    if (!text || text[0] == 0)
        return false;
    // A name no font has changes nothing (the system font is not a choice).
    int16_t found = 0;
    TbFontGetNumberByName(text, &found);
    Str255 name = {};
    TbFontGetName(found, name);
    if (name[0] != text[0] || std::memcmp(name + 1, text + 1, text[0]) != 0)
        return false;
    *number = found;
    return true;
}

// Reads leading digits and ignores what follows: "12 pt" gives 12, while an empty text or "pt"
// gives 0 and is refused. Stopping once the value reaches 10000 keeps a long run of digits from
// overflowing.
bool CommentSizeOfItem(const uint8_t* text, int16_t* size)
{
    if (!text)
        return false;
    int32_t value = 0;
    for (int i = 1; i <= text[0] && text[i] >= '0' && text[i] <= '9' && value < 10000; ++i)
        value = value * 10 + (text[i] - '0');
    if (value < 1 || value > 1000)
        return false;
    *size = int16_t(value);
    return true;
}

std::string CommentInsertion(int32_t command, bool actual)
{
    switch (command) {
    case kCommentInsertUserCommand: {
        if (!actual)
            return "#N";
        uint8_t name[256] = {};
        CurrentUserName(name);
        return PascalText(name);
    }
    case kCommentInsertDateCommand: {
        if (!actual)
            return "#D";
        const std::tm now = Now();
        DateRecord date {};
        date.day = int16_t(now.tm_mday);
        // tm counts months from 0 and years from 1900, hence the two offsets.
        date.month = int16_t(now.tm_mon + 1);
        date.year = int16_t(now.tm_year + 1900);
        uint8_t text[256] = {};
        DateToString(date, text, 3);
        return PascalText(text);
    }
    case kCommentInsertTimeCommand: {
        if (!actual)
            return "#H";
        const std::tm now = Now();
        uint8_t text[256] = {};
        // The time is passed as seconds since midnight: 14:30:05 is 50400 + 1800 + 5 = 52205.
        TimeToString(now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec, text, 0);
        return PascalText(text);
    }
    default: return {};
    }
}

CommentEditor::CommentEditor(VObject* dialog) : VPlugIn(dialog, VStr<255>())
{
    const VRect r(0, 0, GetWidth(), GetHeight());
    fEditor = new VAsiTextEditor(this, true, false, &r);
    RegisterCommentEditor(this);
}

// Leaves the list of open editors before saving, so no reload can reach a pane that is being
// destroyed.
CommentEditor::~CommentEditor()
{
    ForgetCommentEditor(this);
    if (fAttached)
        SaveAttached(true);
}

// The handle obtained from the editor is disposed here after its bytes are copied; a null handle
// gives an empty text.
std::string CommentEditor::Text() const
{
    Handle h = fEditor->GetTextHandle(true);
    std::string out = h && *h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
    if (h)
        TbHandleDispose(h);
    return out;
}

bool CommentEditor::IsChanged() const { return fEditor->GetChangeCount() != fSavedChanges; }

void CommentEditor::SetChanged(bool on)
{
    // A changed pane is one whose count differs from the count at its last save.
    fSavedChanges = on ? fEditor->GetChangeCount() - 1 : fEditor->GetChangeCount();
}

void CommentEditor::SetReadOnly(bool on)
{
    fReadOnly = on;
    fEditor->SetFocusable(!on);
}

// Only records the binding. The answer is the user's design right, which Load turns into the
// read-only state the first time.
bool CommentEditor::Attach(ResType type, int16_t id)
{
    fType = type;
    fId = id;
    fAttached = true;
    // The structure may be changed by those who may design.
    return HasDesignAccess();
}

// Loading the comment already shown does nothing unless it was edited; then it is read again,
// after a save if asked.
void CommentEditor::Load(ResType type, int16_t id, bool saveFirst)
{
    const bool other = !fAttached || type != fType || id != fId;
    if (!other && !IsChanged())
        return;
    // Must come before Attach, because SaveAttached writes to the type and id still recorded here.
    if (fAttached && saveFirst)
        SaveAttached(false);
    Release();
    const bool mayChange = Attach(type, id);
    // Later loads leave the read-only state alone, so one set through SetReadOnly survives a
    // change of comment.
    if (!fEverAttached) {
        fEverAttached = true;
        SetReadOnly(!mayChange);
    }
    CommentRecord record;
    ReadComment(type, id, record);
    fEditor->SetText(record.text.data(), int32_t(record.text.size()), true);
    if (!record.styles.empty())
        fEditor->SetStyles(record.styles.data(), int32_t(record.styles.size()), false);
    fEditor->SetSelection(record.selectionStart, record.selectionEnd);
    // Filling the editor may move its change count, so the baseline is taken last; otherwise a
    // freshly loaded comment could look edited.
    SetChanged(false);
}

// False covers a read-only pane and an unchanged text as well as a failed write. After a failed
// write the pane stays marked as changed, so a later save tries again.
bool CommentEditor::Save(ResType type, int16_t id)
{
    if (fReadOnly || !IsChanged())
        return false;
    CommentRecord record;
    record.text = Text();
    if (Handle styles = fEditor->GetStyles()) {
        record.styles.assign(*styles, size_t(TbHandleGetSize(styles)));
        TbHandleDispose(styles);
    }
    fEditor->GetSelection(&record.selectionStart, &record.selectionEnd);
    if (!WriteComment(type, id, record))
        return false;
    if (type == kMethodCommentType)
        PublishedMethodCommentSaved(id);
    SetChanged(false);
    return true;
}

bool CommentEditor::ApplyTemplate(ResType type, int16_t id)
{
    CommentRecord record;
    if (!ReadComment(kCommentTemplateType, kCommentTemplateId, record))
        return false;
    fEditor->SetText(record.text.data(), int32_t(record.text.size()), true);
    // Marked as changed so that Save does not skip the write; a read-only pane is still refused
    // there.
    SetChanged(true);
    return Save(type, id);
}

bool CommentEditor::SaveAttached(bool release)
{
    // Saving precedes the release, since an unattached pane is not saved at all.
    const bool saved = fAttached && Save(fType, fId);
    if (release)
        Release();
    return saved;
}

void CommentEditor::Release() { fAttached = false; }

void CommentEditor::Reload()
{
    if (!fAttached)
        return;
    const ResType type = fType;
    const int16_t id = fId;
    // Loaded again without saving what the pane held.
    fAttached = false;
    Load(type, id, false);
}

void CommentEditor::SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    fEditor->SetPositionAndSize(left, top, right - left, bottom - top, 1);
}

bool CommentEditor::Matches(ResType type, int16_t id) const { return fAttached && fType == type && fId == id; }

void CommentEditor::InsertAtSelection(const std::string& text)
{
    if (fReadOnly)
        return;
    VStr<255> s;
    s.FromCString(text.c_str(), kCharSetMac);
    fEditor->ReplaceSelection(-1, -1, s);
    // The explicit mark makes sure that an insertion is saved even if the editor did not count it.
    SetChanged(true);
}

void CommentEditor::InsertUserName(bool actual) { InsertAtSelection(CommentInsertion(kCommentInsertUserCommand, actual)); }

void CommentEditor::InsertDate(bool actual) { InsertAtSelection(CommentInsertion(kCommentInsertDateCommand, actual)); }

void CommentEditor::InsertTime(bool actual) { InsertAtSelection(CommentInsertion(kCommentInsertTimeCommand, actual)); }

// Read-only panes still pass on keys held with Command or Control, besides the arrow and page
// keys; other keys are swallowed.
int32_t CommentEditor::KeyDown(const TbEventRecord& event)
{
    const int32_t key = EventKeyCode(event);
    const bool ctrl = (event.modifiers & (kModifierCommand | kModifierControl)) != 0;
    const bool moves = key == kKeyPageUp || key == kKeyPageDown || key == kKeyLeft || key == kKeyRight ||
                       key == kKeyUp || key == kKeyDown;
    // A read-only comment can be read through, not typed into.
    if (fReadOnly && !ctrl && !moves)
        return 0;
    return fEditor->KeyDown(event);
}

void CommentEditor::SetFocused()
{
    // Regaining the focus rereads the comment if the pane is still attached. LoseFocus has
    // released it, so after that a new Load is needed first.
    VPlugIn::SetFocused();
    if (fAttached)
        Reload();
}

void CommentEditor::LoseFocus(VFrame* newFocus)
{
    VPlugIn::LoseFocus(newFocus);
    SaveAttached(true);
}

bool CommentEditor::HandlePaneCommand(VFrame* sender, int32_t code, intptr_t data)
{
    // The range takes in 544 to 547; 541 and 542 are tested singly, so 543 falls through to the
    // base class.
    if (code == kCommentFontCommand || code == kCommentSizeCommand ||
        (code >= kCommentFaceCommand && code <= kCommentLookFontCommand)) {
        // A read-only pane reports style commands as handled without acting on them.
        if (fReadOnly || !fEditor)
            return true;
        const auto* text = reinterpret_cast<const uint8_t*>(data);
        switch (code) {
        case kCommentFontCommand: {
            int16_t number = 0;
            // An item naming no font returns before SetChanged, leaving the pane unmarked.
            if (!CommentFontOfItem(text, &number))
                return true;
            fEditor->SetFont(number);
            break;
        }
        case kCommentSizeCommand: {
            int16_t size = 0;
            if (!CommentSizeOfItem(text, &size))
                return true;
            fEditor->SetFontSize(size);
            break;
        }
        case kCommentFaceCommand: {
            // Cleared to plain first, so the bits describe the whole face: 3 gives bold and
            // italic, 0 leaves plain text.
            fEditor->SetPlain();
            const int32_t face = int32_t(data);
            if (face & 1) fEditor->SetBold(true);
            if (face & 2) fEditor->SetItalic(true);
            if (face & 4) fEditor->SetUnderline(true);
            if (face & 8) fEditor->SetOutline(true);
            if (face & 16) fEditor->SetShadow(true);
            if (face & 32) fEditor->SetCondensed(true);
            if (face & 64) fEditor->SetExtended(true);
            break;
        }
        case kCommentColorCommand: fEditor->SetColor(gdi::COLORREF(data)); break;
        case kCommentAlignmentCommand: fEditor->SetAlignment(int32_t(data)); break;
        // Given the range tested above, only the look font command gets here.
        default: fEditor->SetLookFont(int32_t(data)); break;
        }
        SetChanged(true);
        return true;
    }
    switch (code) {
    // fInsertValues decides between the real value and the placeholder that CommentRobot later
    // fills in.
    case kCommentInsertUserCommand: InsertUserName(fInsertValues); return true;
    case kCommentInsertDateCommand: InsertDate(fInsertValues); return true;
    case kCommentInsertTimeCommand: InsertTime(fInsertValues); return true;
    default: return VPlugIn::HandlePaneCommand(sender, code, data);
    }
}
