/*
 * Runs the modal window that shows one spelling error at a time and applies the user's choice
 * through a VNLSAPISpellChecker. DoModal finds the first error, builds the window from a dialog
 * template, then draws and serves events until fOpen is cleared. The window's objects report with
 * positive codes through Window::Notify to Command, which turns them into named object events. A
 * button's event acts on the checker, and FindNextOrEnd then refills the fields for the next error
 * or ends the dialog. The words are kept in the dialog's own strings as well as in the window's
 * commands, so GetText and SetText also work without a window.
 */
#include "framework/views/VSpellingDialog.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VString.h"
#include "framework/core/VSystem.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/views/VScroller.h"
#include "framework/views/VSpellChecker.h"
#include "framework/windows/VArrayView.h"
#include "framework/windows/VButtons.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VCommandMgr.h"
#include "framework/windows/VEditBox.h"
#include "framework/windows/VKeyCodes.h"
#include "framework/windows/VWindow.h"
#include "host/Gdi.h"
#include "toolbox/DialogResources.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The template's items in order; "" for the labels and the closing button.
const char* const kItemNames[] = { "butChange", "butChangeAll", "butIgnore", "butIgnoreAll", "butAdd", "",
    "", "vWrongWord", "", "vCorrectWord", "", "ListSuggestions" };
// The order of the names ties a command id, a name and an entry of Window::objects together: id 3
// is butIgnore, at index 2 in both lists.
constexpr int32_t kItemCount = int32_t(sizeof kItemNames / sizeof kItemNames[0]);
constexpr int32_t kCloseItem = 6;
// An item's command id is its number.
constexpr int32_t kWrongWordItem = 8, kCorrectWordItem = 10;

// One hook serves all dialogs; DoModal calls it when no event is waiting.
VNLSAPISpellingDialog::IdleHook gIdle;

VStr<255> Str(const std::u16string& s)
{
    VStr<255> v;
    v.FromUniChars(s.data(), 0, int32_t(s.size()));
    return v;
}
std::u16string Wide(const VString& s)
{
    std::u16string out;
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        out.push_back(s.GetUniCharAt(i));
    return out;
}
// The template's texts are Mac Roman.
VStr<255> MacText(const std::string& bytes)
{
    // A Pascal string has one length byte, so a longer text is cut at 255 bytes.
    uint8_t p[256] = { uint8_t(std::min<size_t>(bytes.size(), 255)) };
    std::memcpy(p + 1, bytes.data(), p[0]);
    VStr<255> v;
    v.FromMacPString(p);
    return v;
}

} // namespace

// The dialog's window: its objects' commands, and their notifications turned into the
// dialog's events.
class VNLSAPISpellingDialog::Window : public VWindow {
public:
    explicit Window(VNLSAPISpellingDialog& dialog) : VWindow(static_cast<VObject*>(nullptr), 5, false, false, true), fDialog(dialog) { }
    ~Window() override { Close(); }
    VCommand* FindCommand(int32_t id) override
    {
        // The dialog's commands are asked first, so ids 1 to 12 mean its items even if VWindow
        // knows the same numbers.
        VCommand* c = commands.GetCommand(id);
        return c != nullptr ? c : VWindow::FindCommand(id);
    }
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override
    {
        // Item ids and the list's two codes have to be positive to get through here; the
        // framework's negative notifications, such as -987 for scrolling, go on to VWindow.
        if (code > 0) {
            fDialog.Command(code);
            return true;
        }
        return VWindow::Notify(sender, code, data);
    }
    VCommandMgr commands;
    std::vector<VFrame*> objects; // item n is objects[n - 1]

private:
    VNLSAPISpellingDialog& fDialog;
};

VNLSAPISpellingDialog::IdleHook VNLSAPISpellingDialog::SetIdleHook(IdleHook hook)
{
    // The hook that was set is handed back, so a caller can restore it later.
    IdleHook previous = std::move(gIdle);
    gIdle = std::move(hook);
    return previous;
}

VNLSAPISpellingDialog::VNLSAPISpellingDialog(VNLSAPISpellChecker& check)
    : fCheck(check), fSuggestions(new VArrayString())
{
}

VNLSAPISpellingDialog::~VNLSAPISpellingDialog()
{
    // The window goes first: its list has fSuggestions as a column, so the array must outlast it.
    Close();
    delete fSuggestions;
}

bool VNLSAPISpellingDialog::OnPreOpen()
{
    fSuggestions->SetCount(0, true);
    fWrongWord.clear();
    fCorrectWord.clear();
    // False means there is no error, and DoModal then returns before a window is built.
    return fCheck.FindNextError();
}

void VNLSAPISpellingDialog::OnOpen()
{
    // Runs for each error, not just at opening, so whatever the last word left behind is replaced
    // here. It counts on FindNextError having just returned true, as CurrentWord and Suggestions
    // read the word it stopped at.
    SetText("vWrongWord", fCheck.CurrentWord());
    fSuggestions->SetCount(0, true);
    std::vector<std::u16string> words;
    for (const std::string& s : fCheck.Suggestions())
        words.push_back(gdi::AnsiToUtf16(s.data(), int32_t(s.size())));
    for (const std::u16string& w : words)
        fSuggestions->AppendString(Str(w));
    // Rows count from 1 and 0 selects none. The first suggestion, if there is one, also becomes
    // the proposed correction, so Change applies it without further input.
    fSuggestions->SetCurrentIndex(words.empty() ? 0 : 1);
    if (fList != nullptr) {
        fList->RemoveAllColumns();
        fList->AddColumn(fSuggestions, int16_t(fList->GetWidth()), true);
        fList->SelectRow(words.empty() ? 0 : 1);
    }
    SetText("vCorrectWord", words.empty() ? std::u16string() : words.front());
}

void VNLSAPISpellingDialog::FindNextOrEnd()
{
    // Running out of errors counts as accepting the dialog.
    if (fCheck.FindNextError())
        OnOpen();
    else
        End(true);
}

void VNLSAPISpellingDialog::OnObjectEvent(const std::string& object)
{
    if (object == "ListSuggestions") {
        // A click fills the correction field and leaves the text alone: with "the" and "ten"
        // listed, row 2 puts "ten" in the field.
        const int32_t row = GetSelectedElement();
        if (row >= 1 && row <= fSuggestions->GetCount())
            if (VString* s = fSuggestions->StringAt(row))
                SetText("vCorrectWord", Wide(*s));
        return;
    }
    // Each of these five moves the checker past the current word, as the search below needs. Any
    // other name returns, so it cannot start a search from the same word.
    if (object == "butIgnore")
        fCheck.SkipWord();
    else if (object == "butIgnoreAll")
        fCheck.IgnoreAll();
    else if (object == "butChange")
        fCheck.ReplaceWord(GetText("vCorrectWord"));
    else if (object == "butChangeAll")
        fCheck.ChangeAll(GetText("vCorrectWord"));
    else if (object == "butAdd")
        fCheck.Add();
    else
        return;
    FindNextOrEnd();
}

void VNLSAPISpellingDialog::OnDoubleClick(const std::string& object)
{
    if (object != "ListSuggestions")
        return;
    const int32_t row = GetSelectedElement();
    // Without a valid row nothing may happen, or whatever stands in the correction field would
    // replace the word.
    if (row < 1 || row > fSuggestions->GetCount())
        return;
    // The click event copies the row into the field, and the replacement then reads it from there
    // as butChange does.
    OnObjectEvent("ListSuggestions");
    fCheck.ReplaceWord(GetText("vCorrectWord"));
    FindNextOrEnd();
}

std::u16string VNLSAPISpellingDialog::GetText(const std::string& variable) const
{
    if (variable == "vWrongWord")
        return fWrongWord;
    if (variable != "vCorrectWord")
        return {};
    // What is typed counts before it is committed.
    if (fCorrect != nullptr && fCorrect->GetEditor() != nullptr)
        return fCorrect->GetEditor()->GetWholeText();
    // With no editor open the command holds the value; fCorrectWord answers when there is no
    // window.
    if (fWindow != nullptr)
        if (VCommand* c = fWindow->commands.GetCommand(kCorrectWordItem)) {
            VStr<255> v;
            c->GetValueText(v);
            return Wide(v);
        }
    return fCorrectWord;
}

void VNLSAPISpellingDialog::SetText(const std::string& variable, const std::u16string& text)
{
    int32_t item = 0;
    if (variable == "vWrongWord") {
        // Stored before the window is looked at, so the value is kept even when none is open.
        fWrongWord = text;
        item = kWrongWordItem;
    } else if (variable == "vCorrectWord") {
        fCorrectWord = text;
        item = kCorrectWordItem;
    } else {
        return;
    }
    if (fWindow == nullptr)
        return;
    if (VCommand* c = fWindow->commands.GetCommand(item))
        c->SetString(nullptr, Str(text), true);
    // An open editor has its own text and GetText asks it first, so it must be set as well or the
    // previous word would come back. With everything selected, typing replaces the proposal.
    if (item == kCorrectWordItem && fCorrect != nullptr && fCorrect->GetEditor() != nullptr) {
        fCorrect->GetEditor()->SetText(Str(text), false);
        fCorrect->GetEditor()->SelectAll();
    }
}

std::vector<std::u16string> VNLSAPISpellingDialog::GetList() const
{
    std::vector<std::u16string> out;
    for (int32_t i = 1; i <= fSuggestions->GetCount(); ++i)
        if (VString* s = fSuggestions->StringAt(i))
            out.push_back(Wide(*s));
    return out;
}

// The selection is read from the array, not from the list view; 0 means no row, which
// OnObjectEvent and OnDoubleClick turn away.
int32_t VNLSAPISpellingDialog::GetSelectedElement() const { return fSuggestions->GetCurrentIndex(); }

void VNLSAPISpellingDialog::SelectElement(int32_t row)
{
    if (fList != nullptr)
        fList->SelectRow(row);
    else
        fSuggestions->SetCurrentIndex(row);
}

VFrame* VNLSAPISpellingDialog::GetObject(const std::string& name) const
{
    // An empty name would match item 6, the first unnamed one. ListSuggestions yields the
    // scroller, which is what Build stores, not the VArrayView inside it.
    if (fWindow == nullptr || name.empty())
        return nullptr;
    for (int32_t k = 0; k < kItemCount && size_t(k) < fWindow->objects.size(); ++k)
        if (name == kItemNames[k])
            return fWindow->objects[size_t(k)];
    return nullptr;
}

VWindow* VNLSAPISpellingDialog::GetWindow() const { return fWindow; }

void VNLSAPISpellingDialog::End(bool accepted)
{
    // The first End decides the result and later ones are ignored. It just sets flags: the window
    // is deleted after DoModal's loop, since End can be called from inside one of the window's own
    // handlers. Changes already made to the text stay, whatever the result.
    if (!fOpen)
        return;
    fOpen = false;
    fAccepted = accepted;
}

void VNLSAPISpellingDialog::Command(int32_t id)
{
    // Codes that arrive after End, or while Close deletes the window, are dropped.
    if (!fOpen)
        return;
    if (id == kListClick || id == kListDoubleClick) {
        if (id == kListClick)
            OnObjectEvent("ListSuggestions");
        else
            OnDoubleClick("ListSuggestions");
        return;
    }
    if (id == kCloseItem) {
        End(false);
        return;
    }
    // The first letter picks out the buttons: id 5, butAdd, passes, while id 10, vCorrectWord, and
    // the unnamed items, which start with the terminating zero, do nothing.
    if (id >= 1 && id <= kItemCount && kItemNames[id - 1][0] == 'b')
        OnObjectEvent(kItemNames[id - 1]);
}

bool VNLSAPISpellingDialog::Build()
{
    TbDialogTemplate t;
    // With fewer than 12 items the loop below would read past the template; extra items are
    // ignored.
    if (!TbDialogLoad(kSpellingDialogId, &t) || int32_t(t.items.size()) < kItemCount) {
        std::fprintf(stderr, "7Q: the dialog \"Spelling\" ('DLOG' %d) is missing from the resources\n",
            kSpellingDialogId);
        return false;
    }
    fWindow = new Window(*this);
    Window& w = *fWindow;
    w.SetText(MacText(t.title));
    const int32_t width = t.bounds.right - t.bounds.left, height = t.bounds.bottom - t.bounds.top;
    const TbRect desk = TbDesktopRect();
    // Centred across and a third of the spare height down: a 400 by 300 dialog on a 1024 by 768
    // desktop at 0, 0 gets left 312 and top 156. The limits keep a wide dialog's left edge on the
    // desktop and a tall one below the menu bar.
    w.SetPosition(desk.left + std::max(0, (desk.right - desk.left - width) / 2),
        desk.top + std::max(int32_t(kTbMenuBarHeight), (desk.bottom - desk.top - height) / 3), kInvalNone);
    w.SetSize(width, height, kInvalNone);
    for (int32_t k = 0; k < kItemCount; ++k) {
        const TbDialogTemplateItem& item = t.items[size_t(k)];
        const int32_t id = k + 1;
        const VStr<255> text = MacText(item.text);
        // The command has to exist before the switch, where the text case uses GetCommand(id)
        // without a test.
        w.commands.NewCommand(id, text);
        // The template gives edges and VRect takes sizes: left 10 and right 90 become x 10 and
        // width 80.
        const VRect r(item.rect.left, item.rect.top, item.rect.right - item.rect.left, item.rect.bottom - item.rect.top);
        VFrame* f = nullptr;
        switch (item.type) {
        case 4: {
            auto* b = new VPushButton(&w, nullptr, nullptr, &text, id);
            // Item 1 is butChange, the same action ServeEvent gives to Return and Enter.
            b->SetDefault(id == 1);
            f = b;
            break;
        }
        case 16: {
            fCorrect = new VEditBox(&w, nullptr, nullptr, 0, id);
            f = fCorrect;
            break;
        }
        case 0: {
            // The scroller is item 12's object and owns the list, so fList is a borrowed pointer.
            // It is placed and stored right here; the continue skips the shared code below, where
            // f would still be null.
            auto* scroller = new VViewScroller(&w, true, false, false, nullptr);
            scroller->SetPosition(r.x, r.y, kInvalNone);
            scroller->SetSize(r.width, r.height, kInvalNone);
            fList = new VArrayView(scroller, kListClick, kListDoubleClick);
            scroller->SetScrolledView(fList, true);
            w.objects.push_back(scroller);
            continue;
        }
        default: {
            // The text is shown through the command's string, which is also how SetText changes
            // the wrong word later.
            w.commands.GetCommand(id)->SetString(nullptr, text, false);
            f = new VTextBox(&w, nullptr, nullptr, 0, id);
            break;
        }
        }
        f->SetPosition(r.x, r.y, kInvalNone);
        f->SetSize(r.width, r.height, kInvalNone);
        w.objects.push_back(f);
    }
    w.SetShown(true);
    return true;
}

void VNLSAPISpellingDialog::Close()
{
    // Runs at the end of DoModal and again from the destructor, so it must bear being called with
    // no window. fList and fCorrect belong to the window and are forgotten with it.
    fOpen = false;
    fList = nullptr;
    fCorrect = nullptr;
    delete fWindow;
    fWindow = nullptr;
}

void VNLSAPISpellingDialog::ServeEvent(const TbEventRecord& event)
{
    switch (event.what) {
    case kEventMouseDown: {
        TbWindow* tw = fWindow->GetToolboxWindow();
        const bool inside = tw != nullptr && event.where.h >= tw->bounds.left && event.where.h < tw->bounds.right
            && event.where.v >= tw->bounds.top && event.where.v < tw->bounds.bottom;
        if (!inside) {
            TbBeep(1); // modal: the other windows wait
            break;
        }
        VClic click(event, tw);
        // A double click is judged by when the presses were made, not when served.
        click.SetTime(event.when != 0 ? event.when : VSystem::GetTicks());
        // The count is judged by the time just set, so SetTime has to come first.
        click.UpdateClickCount();
        fWindow->DispatchClick(click);
        break;
    }
    case kEventKeyDown:
    case kEventAutoKey:
        // The low byte is the character; 27 is Escape, which ends the dialog without accepting.
        if ((event.message & 0xFF) == 27) {
            End(false);
            break;
        }
        // Return and Enter are the default button's, but in the list they choose its row.
        if (((event.message & 0xFF) == 13 || (event.message & 0xFF) == 3) && !(fList != nullptr && fList->IsFocused())) {
            // Taken before the window sees the key, so Return also works while the correction is
            // being typed, and GetText picks up the text so far.
            OnObjectEvent("butChange");
            break;
        }
        fWindow->KeyDown(event);
        break;
    default: break;
    }
}

bool VNLSAPISpellingDialog::DoModal()
{
    if (!OnPreOpen())
        return false;
    if (!Build())
        return false;
    // Command and End do nothing while this is false, so it is set before the first event can be
    // served.
    fOpen = true;
    fAccepted = false;
    OnOpen();
    if (fCorrect != nullptr)
        fCorrect->RequestFocus();
    SetText("vCorrectWord", fCorrectWord); // into the editor the focus made
    while (fOpen) {
        // Drawing comes before each wait, so the effect of the last event is visible while the
        // dialog waits; the painter is given back before events are served.
        if (VPainter* p = fWindow->GetPainter()) {
            fWindow->DrawAll(*p);
            fWindow->ReleasePainter();
        }
        TbEventRecord event {};
        // With an event source the dialog can wait for input; without one it just takes what is
        // already queued.
        const bool fed = TbEventsGetSource() != nullptr;
        if (fed ? TbEventWaitNext(kEveryEvent, &event, 1, nullptr) : TbEventGetNext(kEveryEvent, &event)) {
            ServeEvent(event);
            continue;
        }
        fWindow->IdleAll(0);
        if (gIdle) {
            gIdle(*this);
            // The hook may have ended the dialog or queued events; these are served before the
            // test below concludes that nothing more will come.
            if (!fOpen || TbEventCount() > 0)
                continue;
        }
        if (!fed)
            End(false); // nothing can ever reach the dialog
    }
    // True when the errors ran out, false when the dialog was dismissed; the two early returns
    // also give false.
    const bool accepted = fAccepted;
    Close();
    return accepted;
}
