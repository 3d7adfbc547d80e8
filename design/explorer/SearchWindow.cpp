// Find in Design's dialog ("GlobalSearch") and its results windows ("Search", kind
// 'SRCH'): windows of the program's own laid out from the form, a list of the lines
// found so far and the message under it.
#include "design/explorer/GlobalSearch.h"
#include "design/explorer/SearchShared.h"

#include "app/DesignWindowRegistry.h"
#include "app/OwnWindows.h"
#include "app/ProcessTable.h"
#include "app/VSecurityManager.h"
#include "design/explorer/DesignProcess.h"
#include "design/explorer/DesignServices.h"
#include "design/explorer/ExplorerWindow.h"
#include "design/explorer/GroupMgr.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/VarObject.h"
#include "engine/records/RecordImage.h"
#include "design/methodeditor/MethodFind.h"
#include "forms/entry/DialogRun.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/runtime/ProgramForms.h"
#include "forms/windows/ItemViews.h"
#include "forms/windows/ToolBar.h"
#include "forms/windows/WindowDescriptions.h"
#include "forms/windows/WindowKinds.h"
#include "framework/windows/VDial7Q.h"
#include "host/DialogArrays.h"
#include "language/code/FormulaEditor.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/FormResources.h"
#include "support/windows/WindowChores.h"
#include "toolbox/Memory.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <memory>

using namespace search;

namespace {

// The type the windows are stamped with in Open() and the handler is registered under in
// StartGlobalSearch(). Both must use the same value, or messages sent to a results window would
// not reach SearchKindHandler.
constexpr OSType kSearchWindowKind = "SRCH"_os;
constexpr uint8_t kSearchRecordType = 10;
constexpr int32_t kSearchTimerTicks = 4, kSearchSliceTicks = 10;
constexpr int16_t kSearchWindowIcon = 215;

// One byte per UTF-16 unit: units below 256 keep their value as the byte, so U+00E9 becomes E9,
// and each higher unit becomes '?'. That loss is permanent, since Wide() can't bring back the
// original character.
std::string Mac(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 256 ? char(c) : '?';
    return out;
}

// The cast through uint8_t matters where char is signed: byte E9 must widen to 00E9, while a
// direct cast would sign-extend it to FFE9. With it, text that came through Mac() returns
// unchanged, apart from the characters replaced by '?'.
std::u16string Wide(const std::string& s)
{
    std::u16string out;
    for (char c : s)
        out += char16_t(uint8_t(c));
    return out;
}

} // namespace

// ---- The dialog

// The method editor's find dialog with the kind of search and the check boxes: its
// text and options are the method editor's, its kind and flags the last search's.
class GlobalSearch_Dialog : public VDial7Q {
public:
    GlobalSearch_Dialog() : VDial7Q(nullptr, "GlobalSearch") {}

    void OnPreOpen() override
    {
        // The popup's six labels are put in before the form opens, so that the choice set in
        // OnOpen() has items to refer to. The choice is 1-based: label i = 0 is kind 1, and i = 5
        // is kind 6.
        std::vector<std::string> labels;
        for (int16_t i = 0; i < 6; ++i)
            labels.push_back(IndexedText(kSearchKindLabelsList, int16_t(kSearchKindLabelsFirst + i)));
        SetText("a_Type.items", JoinDialogArray(labels));
    }

    void OnOpen() override
    {
        const ME_SearchState& state = TheSearchState();
        const GlobalSearchOptions o = LastSearchOptions();
        // The method editor's find text, else the last search's.
        SetText("cFind", state.findText.empty() ? LastSearchText() : Mac(state.findText));
        SetLong("bWhole", state.wholeWord ? 1 : 0);
        SetLong("bCase", state.caseSensitive ? 1 : 0);
        SetLong("a_Type", LastSearchKind());
        // These two flags run opposite to their boxes: a stored 0 shows a ticked box and any other
        // value an empty one. Store() turns them back the same way, so the two places must be
        // changed together.
        SetLong("Ck_Forms", o.searchForms == 0 ? 1 : 0);
        SetLong("Ck_Methods", o.searchMethods == 0 ? 1 : 0);
        Enabling();
    }

    void OnObjectEvent(const std::string& object, int16_t) override
    {
        if (object == "bWhole" || object == "a_Type")
            Enabling();
        // The formula editor on the text: an accepted formula is searched whole, by
        // its tokens.
        if (object == "b_Formula" && GetLong("a_Type") == 1) {
            // The handle is working storage for the formula editor, filled with the current text.
            // Its size is read again afterwards because an accepted formula may differ in length
            // from the text that went in. It is disposed of whether the formula was accepted or
            // cancelled.
            const std::string text = GetText("cFind");
            Handle h = TbHandleNew(int32_t(text.size()));
            if (!h)
                return;
            if (!text.empty())
                std::memcpy(*h, text.data(), text.size());
            if (EditFormulaText(0, h)) {
                SetLong("bWhole", 1);
                SetText("cFind", std::string(*h, size_t(TbHandleGetSize(h))));
                Enabling();
            }
            TbHandleDispose(h);
        }
    }

    void OnAccept() override
    {
        const std::string text = GetText("cFind");
        if (text.empty())
            return; // nothing to search: the dialog stays
        End(1);
    }

    // After acceptance: the find text and options into the method editor's state, the
    // kind and flags into the last search.
    void Store()
    {
        // Expects to run after OnAccept() has let the dialog end with 1, which guarantees a text
        // that isn't empty. The dialog must still exist, as the values are read from its objects.
        const std::string text = GetText("cFind");
        SetFindText(Wide(text));
        ME_SearchState& state = TheSearchState();
        state.wholeWord = GetLong("bWhole") != 0;
        state.caseSensitive = GetLong("bCase") != 0;
        state.hasFind = true;
        // A choice outside 1 to 6, such as 0 when nothing is chosen, is taken as kind 6, so the
        // stored kind is one the popup can show next time.
        int16_t kind = int16_t(GetLong("a_Type"));
        if (kind < 1 || kind > 6)
            kind = 6;
        GlobalSearchOptions o;
        o.whole = state.wholeWord ? 1 : 0;
        o.caseSensitive = state.caseSensitive ? 1 : 0;
        o.searchForms = GetLong("Ck_Forms") != 0 ? 0 : 1;
        o.searchMethods = GetLong("Ck_Methods") != 0 ? 0 : 1;
        // Given the options after the boxes have filled them, so that whatever the kind sets in
        // them stands over the boxes. StoreLastSearch() then keeps the combined result, which is
        // what RunGlobalSearch() searches with.
        ApplySearchKind(kind, &o);
        StoreLastSearch(text, kind, o);
    }

private:
    // Brings the boxes in line with the kind and with each other. The order counts: kinds 5 and 6
    // clear bWhole first, and bWhole is read after that, so bCase is disabled and cleared in the
    // same pass. For kind 5 with both boxes ticked, both end up 0.
    void Enabling()
    {
        const int32_t kind = GetLong("a_Type");
        EnableObject("b_Formula", kind == 1);
        if (kind >= 5) {
            EnableObject("bWhole", false);
            SetLong("bWhole", 0);
        } else {
            EnableObject("bWhole", true);
        }
        const bool whole = GetLong("bWhole") != 0;
        EnableObject("bCase", whole);
        if (!whole)
            SetLong("bCase", 0);
    }
};

// ---- The results window

class SearchList_Dialog;

namespace {

// The open results windows, oldest first. The list owns its raw pointers: OpenWindowOn() adds a
// window once it has opened, and CloseWindow() removes and deletes it. Being a function's static,
// the vector is built at first use.
std::vector<SearchList_Dialog*>& Windows()
{
    static std::vector<SearchList_Dialog*> windows;
    return windows;
}

// While a window's views serve an event a close waits for them to finish.
int gServing = 0;

class SearchListView : public AItemListView {
public:
    explicit SearchListView(SearchList_Dialog* owner) : fOwner(owner) {}
    bool DoubleClick(TbPoint, int16_t) override;
    bool KeyDown(int16_t character, int16_t modifiers) override
    {
        // Return (13) and Enter (3) open the selected line as a double click does; the point
        // passed is a dummy, since DoubleClick() works from the selection. The "|| true" reports
        // the key as taken even when nothing is selected or the line can't be opened.
        const char c = char(character & 0xFF);
        if (c == 13 || c == 3)
            return DoubleClick(TbPoint {}, 0) || true;
        return AItemListView::KeyDown(character, modifiers);
    }

private:
    SearchList_Dialog* fOwner;
};

class SearchDesc : public AStdWindowDesc {
public:
    explicit SearchDesc(SearchList_Dialog* owner) : fOwner(owner) {}
    void Close() override;
    void Update() override { Redraw(); }

private:
    SearchList_Dialog* fOwner;
};

} // namespace

// One search and the window showing it. Open() builds the window and prepares the run, Idle()
// advances the run a slice at a time, and Close() takes everything down. It is deleted through
// CloseWindow(), except when Open() fails and the caller's unique_ptr does it.
class SearchList_Dialog : public VDial7Q {
public:
    SearchList_Dialog(const std::string& text, const GlobalSearchOptions& options)
        : VDial7Q(nullptr, "Search"), fRun(text, options)
    {
        KeepFormOpen(false);
        SetWindowKind(5);
    }
    // Close() clears each pointer it releases, so it can run after an Open() that stopped halfway,
    // and a second call finds nothing left to free.
    ~SearchList_Dialog() override { Close(); }

    bool Open()
    {
        if (!OpenModeless())
            return false;
        SetTitle(IndexedText(kSearchMessagesList, 1) + fRun.Text());
        ProgramForm form;
        // The form gives the positions and the size when it can be read; otherwise the defaults in
        // the fields below stay. An object missing from the form leaves just its own rectangle at
        // the default.
        if (ReadProgramForm(FormName(), &form)) {
            if (const ProgramFormObject* l = form.Find("l_Search"))
                fListRect = l->rect;
            if (const ProgramFormObject* m = form.Find("v_Msg"))
                fMessageRect = m->rect;
            fSize = TbRect { 0, 0, form.height, form.width };
        }
        // Below the menu and tool bars, each further window a step lower and right.
        const int16_t n = int16_t(std::min<size_t>(Windows().size(), 10));
        // This window isn't in Windows() yet, so the count is that of the windows already open.
        // With two open, n is 2: 40 lower than the first window, and left is 80. From ten open
        // windows on the step stays at 10 and further windows land on the same spot.
        const int16_t top = int16_t(kTbMenuBarHeight + ToolBar7Q::GetHeight() + kTbTitleBarHeight + 20 * n);
        const int16_t left = int16_t(40 + 20 * n);
        TbRect place { top, left, int16_t(top + fSize.bottom), int16_t(left + fSize.right) };
        Str255 title = {};
        // A Str255 holds its length in the first byte, so the title is cut at 255 characters
        // before it is copied in behind that byte.
        title[0] = uint8_t(std::min<size_t>(Title().size(), 255));
        std::memcpy(title + 1, Title().data(), title[0]);
        SetWindowIconId(kSearchWindowIcon);
        fWindow = TbWindowNew(place, title, true, true, false, 0);
        if (!fWindow)
            return false;
        ApplyWindowIcon(fWindow);
        AttachWindowKind(fWindow, kSearchWindowKind);
        fDesc = new SearchDesc(this);
        fDesc->AttachWindow(fWindow);
        fRecord = NewDesignWindowRecord(kSearchRecordType);
        if (fRecord)
            AttachDesignWindow(fWindow, fRecord);
        fList = new SearchListView(this);
        // A negative result means the view wasn't installed, and it is deleted here. The window
        // then opens without a list; FillList() and OpenSelected() check for that. The message
        // view below is treated the same way.
        if (fList->Install(fDesc, fListRect, true, nullptr, nullptr, -1) < 0) {
            delete fList;
            fList = nullptr;
        } else {
            // Lines as high as the tallest of the field icons, and 3 more.
            int16_t tallest = 0;
            for (int32_t id = 1150; id <= 1180; ++id) {
                int16_t height = 0, width = 0;
                GetItemIconSize(id, &height, &width);
                tallest = std::max(tallest, height);
            }
            if (tallest > 0)
                fList->List()->lineHeight = int16_t(tallest + 3);
        }
        fMessage = new AStaticTextView();
        if (fMessage->Install(fDesc, fMessageRect, true, nullptr, nullptr, -1) < 0) {
            delete fMessage;
            fMessage = nullptr;
        }
        RefreshWindowsMenu();
        fRun.Prepare();
        SetTimer(kSearchTimerTicks);
        // Set back by one full period so that the first Idle() finds the timer due at once: with
        // the clock unmoved the difference is 4, which is not less than 4. Setting it to the
        // current ticks would delay the first slice.
        fLastTick = TbTicksGet() - kSearchTimerTicks;
        ShowMessage();
        TbWindowShow(fWindow);
        TbWindowSelect(fWindow);
        return true;
    }

    void Close()
    {
        // A modeless dialog is ended with 0 before it is closed, unless it has ended already. The
        // window pieces go after that.
        if (IsOpen() && !Ended())
            End(0);
        if (IsOpen())
            CloseModeless();
        // The window may have been disposed of elsewhere by now. If the toolbox no longer lists
        // it, it is forgotten here and in the description too, so neither deleting the description
        // nor the dispose below touches a dead window.
        if (fWindow && !TbWindowIsListed(fWindow)) {
            fWindow = nullptr;
            if (fDesc)
                fDesc->SetWindow(nullptr);
        }
        // The description goes before its window. The list and message pointers are just cleared:
        // Open() deletes a view by hand when its installation failed, while installed views are
        // left to the description.
        delete fDesc;
        fDesc = nullptr;
        fList = nullptr;
        fMessage = nullptr;
        if (fRecord)
            UnregisterDesignWindow(fRecord);
        fRecord = nullptr;
        if (fWindow)
            TbWindowDispose(fWindow);
        fWindow = nullptr;
    }

    // The timer: a slice of the search when its 4 ticks are due.
    void Idle()
    {
        // A timer of 0 means the search has finished. The unsigned subtraction gives the right
        // elapsed ticks even when the tick counter has wrapped past zero since the last slice.
        if (Timer() == 0 || TbTicksGet() - fLastTick < uint32_t(Timer()))
            return;
        fLastTick = TbTicksGet();
        OnTimer();
    }

    void OnTimer() override
    {
        const int16_t phase = fRun.Phase();
        fRun.RunSlice(kSearchSliceTicks);
        // ShowMessage() rebuilds the whole list, so it is called when the phase changes or the
        // search ends and not after each slice. Lines found in the middle of a phase therefore
        // appear at the next change.
        if (fRun.Phase() != phase || fRun.Done())
            ShowMessage();
        if (fRun.Done())
            SetTimer(0);
    }

    // The message, and the list handed the lines found so far.
    void ShowMessage()
    {
        const std::string message = fRun.Message();
        SetText("v_Msg", message);
        if (fMessage) {
            Str255 text = {};
            text[0] = uint8_t(std::min<size_t>(message.size(), 255));
            std::memcpy(text + 1, message.data(), text[0]);
            fMessage->SetText(text);
        }
        FillList();
        if (fWindow)
            TbWindowInvalidateRect(fWindow, fWindow->port.portRect);
    }

    // Rebuilds the list from the run's tree of lines, depth first, recording in fPaths the path to
    // each row. Two top lines where the first has two children give the paths {0}, {0,0}, {0,1},
    // {1}, with row numbers 1 to 4.
    void FillList()
    {
        fPaths.clear();
        if (!fList)
            return;
        ListContext* ctx = fList->List();
        ClearList(ctx);
        // A std::function rather than auto, because the lambda calls itself by name for the
        // children. It captures by reference, which is sound as it is used within this call alone.
        std::function<void(const std::vector<SearchLine>&, std::vector<size_t>&, ListItemHandle*, ListItemHandle*)> add =
            [&](const std::vector<SearchLine>& lines, std::vector<size_t>& path, ListItemHandle* first,
                ListItemHandle* last) {
                for (size_t i = 0; i < lines.size(); ++i) {
                    path.push_back(i);
                    fPaths.push_back(path);
                    Str255 text = {};
                    text[0] = uint8_t(std::min<size_t>(lines[i].text.size(), 255));
                    std::memcpy(text + 1, lines[i].text.data(), text[0]);
                    // The item's data is the 1-based row number and is what OpenSelected() reads
                    // back. The 16-bit number beside it is held at 32767, so in a longer list it
                    // repeats and can't identify a row.
                    ListItemHandle h = AppendListItem(ctx, text, int16_t(std::min<size_t>(fPaths.size(), 32767)), 0,
                                                      intptr_t(fPaths.size()), nullptr, 1, 0, 0, first, last);
                    if (h) {
                        (*h)->iconId = lines[i].kind;
                        if (!lines[i].children.empty()) {
                            // The children get a first and last item of their own, so they form a
                            // separate chain that is then hung on the parent as its sublist.
                            // Passing on the parent's pair would put them among its siblings.
                            ListItemHandle subFirst = nullptr, subLast = nullptr;
                            add(lines[i].children, path, &subFirst, &subLast);
                            (*h)->sublist = subFirst;
                        }
                    }
                    // Undoes the push above, so the next sibling starts from the parent's path
                    // again.
                    path.pop_back();
                }
            };
        std::vector<size_t> path;
        add(fRun.Lines(), path, &ctx->firstItem, &ctx->lastItem);
        fList->RefreshList();
    }

    bool OpenSelected()
    {
        if (!fList)
            return false;
        ListItemHandle h = fList->GetSelectedItem();
        if (!h)
            return false;
        // Data 3 gives fPaths[2], which is {0,1} in the example at FillList(). The range check
        // also turns away 0, which no row carries.
        const size_t index = size_t((*h)->data);
        if (index < 1 || index > fPaths.size())
            return false;
        return OpenLine(fPaths[index - 1]);
    }

    bool OpenLine(const std::vector<size_t>& path);

    // A menu choice the window takes is left for the program's menu commands.
    void OnMenuItem(int16_t menu, int16_t item) override { SetPendingMenuChoice(menu, item); }

    const GlobalSearchRun& Run() const { return fRun; }
    AItemListView* List() const { return fList; }
    TbWindow* Window() const { return fWindow; }
    AStdWindowDesc* Desc() const { return fDesc; }
    void AskClose() { fCloseAsked = true; }
    bool CloseAsked() const { return fCloseAsked; }

private:
    GlobalSearchRun fRun;
    TbWindow* fWindow = nullptr;
    SearchDesc* fDesc = nullptr;
    SearchListView* fList = nullptr;
    AStaticTextView* fMessage = nullptr;
    Handle fRecord = nullptr;
    // Fallback positions and size for a form that can't be read, in the order top, left, bottom,
    // right. In fSize, bottom and right serve as the height and width.
    TbRect fListRect { 8, 8, 384, 512 }, fMessageRect { 392, 8, 412, 512 }, fSize { 0, 0, 420, 520 };
    // The path of each list row, in row order; row n is at n - 1. It must be refilled whenever the
    // list is, or a row would open another line.
    std::vector<std::vector<size_t>> fPaths;
    uint32_t fLastTick = 0;
    bool fCloseAsked = false;
};

bool SearchListView::DoubleClick(TbPoint, int16_t) { return fOwner->OpenSelected(); }

void SearchDesc::Close()
{
    // The close box goes to the window's kind, which closes it.
    TbWindow* w = Window();
    // When nothing is being served, the handler deletes the dialog and this description with it,
    // so nothing here may be used once the message was taken. The lines below are for a window
    // whose kind didn't take it: it is hidden and marked for CloseAsked() to delete later.
    if (w && SendWindowMessage(kWindowMessageClose, w, nullptr, nullptr))
        return;
    if (w)
        TbWindowHide(w);
    fOwner->AskClose();
}

namespace {

void CloseWindow(SearchList_Dialog* w)
{
    std::vector<SearchList_Dialog*>& all = Windows();
    // Taken off the list before the delete, so that WindowOf() can't meet a dead pointer while the
    // dialog is closing. The menu is refreshed last, when the window is gone.
    all.erase(std::remove(all.begin(), all.end(), w), all.end());
    delete w;
    RefreshWindowsMenu();
}

void CloseAsked()
{
    if (gServing > 0)
        return;
    // Works on a copy, because CloseWindow() erases from the real list and would upset a loop
    // running over it.
    std::vector<SearchList_Dialog*> all = Windows();
    for (SearchList_Dialog* w : all)
        if (w->CloseAsked())
            CloseWindow(w);
}

SearchList_Dialog* WindowOf(TbWindow* window)
{
    for (SearchList_Dialog* w : Windows())
        if (w->Window() == window)
            return w;
    return nullptr;
}

// Closed at once, or hidden until the views serving an event are done with it.
void CloseResults(SearchList_Dialog* w)
{
    if (gServing > 0) {
        if (TbWindow* window = w->Window())
            TbWindowHide(window);
        w->AskClose();
        return;
    }
    CloseWindow(w);
}

// An event of the window: an entry dialog it concerns takes it first, else the
// window's own views.
bool HandOverEvent(SearchList_Dialog* w, TbWindow* window, int32_t message, void* data)
{
    // The event is copied so that handling it outside the window can't alter the caller's record.
    // A message without data skips this and can still be a redraw.
    TbEventRecord event {};
    if (data) {
        event = *static_cast<const TbEventRecord*>(data);
        if (HandleEventOutsideDialog(&event))
            return true;
    }
    AStdWindowDesc* desc = w->Desc();
    if (!desc)
        return false;
    if (message == kWindowMessageRedraw) {
        desc->Redraw();
        return true;
    }
    if (!data || !desc->EventHandler())
        return false;
    // The count keeps the views alive during dispatch: a close asked for in there hides the window
    // instead of deleting it. CloseAsked() runs once the outermost dispatch is done and may delete
    // w, so w must not be used after it.
    ++gServing;
    desc->EventHandler()->DispatchEvent(&event, window);
    --gServing;
    if (gServing == 0)
        CloseAsked();
    return true;
}

// The 'SRCH' kind: 2 and 7 close the window, 3 shows the design menu bar; 1, 3, 4 and 6
// hand the event over.
bool SearchKindHandler(TbWindow* window, int32_t, int32_t message, const uint8_t*, void* data)
{
    // A window that isn't in Windows() is refused. That includes one still inside Open(), as it
    // joins the list after Open() succeeds.
    SearchList_Dialog* w = WindowOf(window);
    if (!w)
        return false;
    switch (message) {
    case kWindowMessageClose:
    case kWindowMessageCloseAll: CloseResults(w); return true;
    case kWindowMessageActivate: InstallMenuBar(2); [[fallthrough]];
    case kWindowMessageEvent:
    case kWindowMessageRedraw:
    case kWindowMessageDeactivate: return HandOverEvent(w, window, message, data);
    default: return false;
    }
}

// The form's table: the first (or sub-table) whose form list holds the form and whose
// entry's access group takes the current user; 0 when none does.
int16_t TableOfForm(int16_t form, std::string* name, bool* listed)
{
    *listed = false;
    for (int16_t t = 1; t <= Tables(); ++t) {
        Handle list = TheFormResourceServices().TableFormList(t);
        for (int32_t i = 0; i < FormCount(list); ++i) {
            const uint8_t* e = FormEntry(list, i);
            if (Word(e + kEntryFormAt) != form)
                continue;
            *listed = true;
            // A group of 0 or less restricts nobody. When the group excludes the user the search
            // goes on, as a later entry may still admit them; *listed then stays true, which lets
            // the caller tell a refused form from one that no table lists.
            const int16_t group = Word(e + kEntryAccessAt);
            if (group > 0 && !ProcessUserInGroup(group, CurrentProcessNumber()))
                continue;
            *name = "[" + TableName(t) + "]" + Pascal(e, 31);
            return t;
        }
    }
    return 0;
}

bool OpenFormOfLine(int16_t form)
{
    std::string name;
    bool listed = false;
    const int16_t table = TableOfForm(form, &name, &listed);
    if (table == 0) {
        // The access alert is for a form that exists in a list but is closed to this user. A form
        // found in no list fails silently.
        if (listed)
            AlertDialogText(IndexedText(kFormAccessList, kFormAccessItem));
        return false;
    }
    return TheDesignServices().OpenForm && TheDesignServices().OpenForm(table, form, IndexedText(36, 3) + name);
}

// In the front form editor: the object's page shown and the first object of that page
// onward whose name (or variable) is the line's text selected.
enum class FoundBy { Name, Variable, Field };

void SelectFormObject(const SearchLine& line, FoundBy by)
{
    Handle record = nullptr;
    LayoutEditor* editor = FindFrontFormEditor(&record);
    if (!editor)
        return;
    editor->GoToPage(int16_t(line.data));
    // Starts at the line's page and tries at most 64 pages beyond it: for page 2, up to page 66.
    // It usually stops earlier, when SetCurrentPage() refuses the next page. Because the editor
    // moves along with the loop, a match on a later page is selected on the page being shown.
    for (int16_t page = int16_t(line.data); page <= int16_t(line.data) + 64; ++page) {
        for (LayoutObject* o = editor->GetPageFirstObject(page); o; o = o->GetNext()) {
            Str255 n = { 0 };
            std::string text;
            if (by == FoundBy::Variable) {
                if (auto* v = dynamic_cast<VarObject*>(o))
                    v->GetVariableName(n);
                text = Pascal(n, 31);
            } else if (by == FoundBy::Field) {
                // A field object by its reference: "[table]field".
                if (auto* f = dynamic_cast<FieldObject*>(o)) {
                    // Table number 0 in a field object stands for the form's own table, so the
                    // editor's table is used. The text built must have the same "[table]field"
                    // shape as the search line, since the two are compared whole.
                    const int16_t table = f->fTableNumber != 0 ? f->fTableNumber : editor->fTable;
                    Handle fields = TableFields(table);
                    if (const uint8_t* d = fields ? FieldDescriptorAt(fields, f->fFieldNumber) : nullptr)
                        text = "[" + TableName(table) + "]" + Pascal(d, 31);
                }
            } else {
                o->GetName(n);
                text = Pascal(n, 31);
            }
            if (!text.empty() && text == line.text) {
                editor->DeselectAllExcept(o);
                editor->RefreshPropertyList(0);
                return;
            }
        }
        if (!editor->SetCurrentPage(int16_t(page + 1)))
            break;
    }
}

} // namespace

bool SearchList_Dialog::OpenLine(const std::vector<size_t>& path)
{
    const std::vector<SearchLine>* lines = &fRun.Lines();
    const SearchLine* line = nullptr;
    const SearchLine* parent = nullptr;
    // Walks down the tree with parent one step behind. Path {0,1} ends with line on the second
    // child of the first top line and parent on that top line. An empty path leaves line null, and
    // an index past the end fails.
    for (size_t i : path) {
        if (i >= lines->size())
            return false;
        parent = line;
        line = &(*lines)[i];
        lines = &line->children;
    }
    if (!line)
        return false;
    DesignServices& d = TheDesignServices();
    const int16_t kind = line->kind;
    switch (kind) {
    case kSearchLineTable: return d.OpenStructureProperties && d.OpenStructureProperties(1, int16_t(line->number), 0);
    case kSearchLineMenu:
        d.OpenToolbox(3);
        return true;
    case kSearchLineChoiceList:
        d.OpenToolbox(6);
        return true;
    case kSearchLinePicture:
        d.OpenToolbox(4);
        return true;
    case kSearchLineForm: return OpenFormOfLine(int16_t(line->number));
    case kSearchLineObjectName:
    case kSearchLineObjectText:
    case kSearchLineHelpTip:
    case kSearchLineVariable:
    case 0:
        if (!OpenFormOfLine(int16_t(line->number)))
            return false;
        SelectFormObject(*line, kind == kSearchLineVariable ? FoundBy::Variable : FoundBy::Name);
        return true;
    case kSearchLineMethod: return OpenCodeByNumber(int16_t(line->number));
    case kSearchLineComment: {
        SearchCommentItem item;
        if (!fRun.CommentItem(line->reference, &item))
            return false;
        // The Explorer on the item's page, the item selected there.
        ResType type = kMethodCodeType;
        int32_t number = item.number;
        int16_t page = kExplorerMethodsPage;
        // Kinds 2, 6 and 7 lead to the tables page, with the item's table as the number; 3 and 8
        // lead to the forms page; the rest keep the methods defaults set above.
        if (item.kind == 6 || item.kind == 7 || item.kind == 2) {
            type = "FI7Q"_os;
            number = item.table;
            page = kExplorerTablesPage;
        } else if (item.kind == 8 || item.kind == 3) {
            type = kFormType;
            page = kExplorerFormsPage;
        }
        d.OpenExplorer(page);
        GroupMgr* model = TheGroupMgr();
        // The condition groups as (model && kind isn't 3), so kind 3 opens its page with nothing
        // selected. The page is opened before TheExplorer() is asked for, which may otherwise have
        // no window to give.
        if (Object7Q* found = model && item.kind != 3 ? model->FindDesignObject(type, number) : nullptr)
            if (ExplorerDialog* explorer = TheExplorer())
                explorer->SelectItem(found);
        return true;
    }
    default: break;
    }
    if (kind >= kSearchLineFieldBase && kind <= kSearchLineFieldBase + 30) {
        // A field line means two things, told apart by its parent. Under a form it is a field
        // object, so the form is opened and the object selected; elsewhere it is the field itself,
        // shown in the structure's properties with a field number one higher than the stored data.
        if (parent && parent->kind == kSearchLineForm) {
            if (!OpenFormOfLine(int16_t(line->number)))
                return false;
            SelectFormObject(*line, FoundBy::Field);
            return true;
        }
        return d.OpenStructureProperties && d.OpenStructureProperties(3, int16_t(line->number), int16_t(line->data + 1));
    }
    return false;
}

// ---- Entry points

namespace {

bool OpenWindowOn(const std::string& text, const GlobalSearchOptions& options)
{
    if (text.empty())
        return false;
    // The unique_ptr deletes the dialog if Open() fails, which also clears up a half-built window.
    // After success the pointer is released into Windows(), which owns it from then on.
    auto w = std::make_unique<SearchList_Dialog>(text, options);
    if (!w->Open())
        return false;
    Windows().push_back(w.release());
    return true;
}

} // namespace

bool RunGlobalSearch()
{
    GlobalSearch_Dialog dialog;
    if (dialog.DoModal() != 1)
        return false;
    dialog.Store();
    // Read back from the last search rather than from the dialog, so the options are those after
    // the kind was applied.
    return OpenWindowOn(LastSearchText(), LastSearchOptions());
}

bool OpenSearchResults()
{
    // The tool bar's field made its text the method editor's find text.
    std::string text = Mac(TheSearchState().findText);
    if (text.empty())
        text = LastSearchText();
    GlobalSearchOptions o = LastSearchOptions();
    o.whole = TheSearchState().wholeWord ? 1 : 0;
    o.caseSensitive = TheSearchState().caseSensitive ? 1 : 0;
    StoreLastSearch(text, LastSearchKind(), o);
    return OpenWindowOn(text, o);
}

std::vector<SearchList_Dialog*> OpenSearchWindows() { return Windows(); }

bool ServeSearchWindowEvent(const TbEventRecord& event)
{
    // Windows whose close was put off are deleted first, before w is looked up, so that w can't be
    // one of them.
    CloseAsked();
    SearchList_Dialog* w = nullptr;
    switch (event.what) {
    case kEventMouseDown: {
        TbWindow* at = nullptr;
        const int16_t part = TbWindowFindAtPoint(event.where, &at);
        w = WindowOf(at);
        // Clicks in the content and the close box are served here; other parts, such as the title
        // bar, are left to the caller. A window behind others is brought to the front and still
        // gets the click.
        if (w && part != kTbInContent && part != kTbInGoAway)
            w = nullptr;
        if (w && TbWindowGetFront() != at)
            TbWindowSelect(at);
        break;
    }
    case kEventUpdate:
    case kEventActivate: w = WindowOf(TbWindowFromId(event.message)); break;
    case kEventMouseUp: w = WindowOf(TbWindowGetFront()); break;
    case kEventKeyDown:
    case kEventAutoKey: {
        // Command keys are the menus'.
        if (event.modifiers & kModifierCommand)
            return false;
        w = WindowOf(TbWindowGetFront());
        if (!w || !w->Desc())
            return false;
        ++gServing;
        // The answer is kept in a local because CloseAsked() may delete the window that gave it,
        // for instance when the key closed it.
        const bool taken = w->Desc()->Key(event);
        --gServing;
        CloseAsked();
        return taken;
    }
    default: break;
    }
    if (!w || !w->Window())
        return false;
    // Through the window's kind: activation has its own messages.
    int32_t message = kWindowMessageEvent;
    if (event.what == kEventActivate)
        message = (event.modifiers & kModifierActive) != 0 ? kWindowMessageActivate : kWindowMessageDeactivate;
    TbEventRecord copy = event;
    // If the message isn't taken through the window's kind, the handler is called directly. Either
    // way w may be gone afterwards and isn't used again.
    if (!SendWindowMessage(message, w->Window(), nullptr, &copy))
        SearchKindHandler(w->Window(), 0, message, nullptr, &copy);
    CloseAsked();
    return true;
}

void SearchWindowsIdle()
{
    CloseAsked();
    std::vector<SearchList_Dialog*> all = Windows();
    for (SearchList_Dialog* w : all)
        w->Idle();
}

void CloseSearchWindows()
{
    std::vector<SearchList_Dialog*> all = Windows();
    // Each window is asked to close through its kind, and one that has no window or whose message
    // isn't taken is closed directly. The copy is needed because both ways shorten the real list.
    for (SearchList_Dialog* w : all)
        if (!w->Window() || !SendWindowMessage(kWindowMessageCloseAll, w->Window(), nullptr, nullptr))
            CloseWindow(w);
    CloseAsked();
}

bool OpenSearchLine(SearchList_Dialog* window, const std::vector<size_t>& path)
{
    return window && window->OpenLine(path);
}

const GlobalSearchRun* SearchOf(const SearchList_Dialog* window) { return window ? &window->Run() : nullptr; }

AItemListView* SearchListOf(SearchList_Dialog* window) { return window ? window->List() : nullptr; }

TbWindow* SearchWindowOf(SearchList_Dialog* window) { return window ? window->Window() : nullptr; }

VDial7Q* SearchDialogOf(SearchList_Dialog* window) { return window; }

void StartGlobalSearch()
{
    InitGlobalSearchSettings();
    SetWindowKindHandler(kSearchWindowKind, SearchKindHandler);
}

void StopGlobalSearch()
{
    // The windows are closed while the handler is still registered, as the close message reaches
    // them through it.
    CloseSearchWindows();
    SetWindowKindHandler(kSearchWindowKind, nullptr);
}
