/*
 * Shows the break manager's break points and catches as two-column lists and edits them in the
 * rows or in a dialog. Keys, icon clicks and the context menus' fixed items end in DoCommandOn,
 * which changes the manager and then the rows; typed text comes back through each list's static
 * ItemCallback. Rows carry a descriptor's id, not the descriptor, so the manager is asked again
 * whenever one is needed. The break list also listens to the manager and refills at its next idle
 * round, while the catch list updates its own rows. EditBreakpoint works on the descriptor itself
 * and puts its condition back on a cancel.
 */
#include "design/debugger/BreakLists.h"

#include "design/debugger/Catches.h"
#include "forms/windows/TreeViews.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/CodeWords.h"
#include "language/code/InternalDialog.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

namespace {

// The most that the length byte of a Pascal string can count; the text buffers have 256 bytes to
// hold that byte as well.
constexpr int16_t kTextCapacity = 255;
constexpr int16_t kKeyBackspace = 8;
constexpr int16_t kKeyDelete = 127;
constexpr uint8_t kTraceTreeFlags =
    kTreeEditLabels | kTreeClickSelects | kTreeTwoColumns | kTreeShowIcons | kTreeFlat;

std::string Text(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

void DebuggerName(StringPtr out, int16_t item) { GetIndexedString(out, kListDebuggerNames, item); }

// A header title is at most 63 characters.
void HeaderTitle(StringPtr out, int16_t item)
{
    // A caller that wants just one of the two titles can pass null for the other.
    if (!out)
        return;
    uint8_t text[256];
    DebuggerName(text, item);
    // The length is cut before the copy, so no more than 64 bytes of `out` are written.
    out[0] = std::min<uint8_t>(text[0], 63);
    std::memcpy(out + 1, text + 1, out[0]);
}

// Pops `menu` up at the local point and answers id * 65536 + item (0 for nothing).
int32_t PopUpAt(TbMenu* menu, TbPoint point)
{
    TbPoint global = point;
    TbPortLocalToGlobal(&global);
    // The vertical coordinate goes before the horizontal one in this call.
    return TbMenuPopUpTrack(menu, global.v, global.h, 1);
}

// Accepts leading spaces and then a decimal number that runs to the end of the text: "  12" gives
// 12, while "12a", "12 ", "+5" and "" answer false and leave `out` alone. A number beyond 32 bits
// is pinned to the nearer limit instead of refused, so "3000000000" gives INT32_MAX.
bool WholeNumber(const std::string& text, int32_t* out)
{
    size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    const char* end = text.data() + text.size();
    int64_t v = 0;
    auto [p, ec] = std::from_chars(text.data() + at, end, v);
    // Beyond 64 bits from_chars leaves `v` unchanged, so the limit to pin to is chosen by the sign
    // character in the text.
    if (ec == std::errc::result_out_of_range) {
        *out = text[at] == '-' ? INT32_MIN : INT32_MAX;
        return true;
    }
    if (ec != std::errc() || p != end)
        return false;
    *out = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return true;
}

}  // namespace

BreakListLinks& TheBreakListLinks()
{
    // One instance for the whole program, made at the first call. Its function starts empty, which
    // DoubleClick tests before calling it.
    static BreakListLinks links;
    return links;
}

// ---- The shared part --------------------------------------------------------------------

ATraceListView::ATraceListView() : ATreeListView(true)
{
    referenceValues[0] = 3;
    referenceValues[1] = kTraceTreeFlags;
    dragEnabled = 0;
}

bool ATraceListView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    if (!ATreeListView::Create(data, extra))
        return false;
    // The cast gives null for a tree of another class or for none, and the width is then left
    // alone.
    if (auto* mac = dynamic_cast<ATreeView_Mac*>(ListObject()))
        mac->SetFirstColumnWidth(kBreakListFirstColumn);
    return true;
}

int32_t ATraceListView::SelectedId()
{
    // Id 0 doubles as "no selection"; DoCommandOn refuses it for the commands that work on one
    // row.
    const int32_t row = GetSelectedLine();
    if (row < 0 || !ListObject())
        return 0;
    TreeItemDesc d;
    return ListObject()->GetItem(row, &d) ? d.userValue : 0;
}

int32_t ATraceListView::RowOf(int32_t id)
{
    ATreeView* tree = ListObject();
    if (!tree)
        return -1;
    // PutRow inserts the rows as roots, so walking the siblings of the first root visits the whole
    // list.
    for (int32_t row = tree->GetRelatedItem(-1, kTreeFirstRoot); row != -1;
         row = tree->GetRelatedItem(row, kTreeNextSibling)) {
        TreeItemDesc d;
        if (tree->GetItem(row, &d) && d.userValue == id)
            return row;
    }
    return -1;
}

int32_t ATraceListView::PutRow(int32_t row, int32_t after, ATraceDesc* desc)
{
    ATreeView* tree = ListObject();
    if (!tree || !desc)
        return -1;
    // `d` points into these local buffers, so they have to stay in scope until InsertItem or
    // SetItem has returned.
    uint8_t name[256], condition[256];
    desc->GetName(name, kTextCapacity);
    desc->GetConditionText(condition, kTextCapacity);
    TreeItemDesc d;
    d.label = name + 1;
    d.labelLength = name[0];
    d.second = condition + 1;
    d.secondLength = condition[0];
    d.userValue = desc->Id();
    d.icon = desc->IconId();
    // For a new row the tree chooses the number, which may be -1 on failure; an existing row keeps
    // its number and `after` is not used.
    if (row == -1)
        return tree->InsertItem(-1, after, &d);
    tree->SetItem(row, &d);
    return row;
}

void ATraceListView::UpdateRowIcon(int32_t id, ATraceDesc* desc)
{
    const int32_t row = RowOf(id);
    if (row == -1 || !desc)
        return;
    // Name and condition are written again together with the icon, so this also serves after a
    // change to either of them.
    PutRow(row, -1, desc);
    InvalidateRect(ListRect());
}

void ATraceListView::Fill()
{
    ATreeView* tree = ListObject();
    if (!tree)
        return;
    tree->SetUpdating(false);
    // The rows are rebuilt from nothing, so row numbers kept from before a Fill must not be used
    // after it.
    RemoveRows();
    // Each inserted row becomes the predecessor of the next one, which keeps the manager's order;
    // descriptors that DescAt answers null for leave no gap.
    int32_t last = -1;
    const int32_t count = DescCount();
    for (int32_t i = 0; i < count; ++i)
        if (ATraceDesc* d = DescAt(i))
            last = PutRow(-1, last, d);
    tree->SetUpdating(true);
    InvalidateRect(ListRect());
}

void ATraceListView::RemoveRows()
{
    if (ATreeView* tree = ListObject())
        tree->DeleteChildren(-1);
}

void ATraceListView::Click(TbPoint point, int16_t modifiers, bool mouseUp)
{
    ATreeView* tree = ListObject();
    // Only a press without Control inside the list is tested for an icon hit; releases, Control
    // clicks and clicks elsewhere go to the base class.
    if (!mouseUp && tree && !(modifiers & kModifierControl) && TbPointInRect(point, ListRect())) {
        int16_t part = 0;
        const int32_t row = tree->HitTest(point, &part);
        if (row != -1 && part == kTreeHitIcon) {
            // The icon toggles the row it stands on.
            TreeItemDesc d;
            // The command goes to the row under the pointer, which need not be the selected one.
            // The base class does not get this click.
            if (tree->GetItem(row, &d))
                DoCommandOn(kBreakListToggleSelected, d.userValue);
            return;
        }
    }
    ATreeListView::Click(point, modifiers, mouseUp);
}

bool ATraceListView::KeyDown(int16_t character, int16_t modifiers)
{
    auto* mac = dynamic_cast<ATreeView_Mac*>(ListObject());
    // While a row's text is being edited, Backspace and Delete belong to the text; without this
    // test they would remove the whole row.
    const bool editing = mac && mac->EditedItem() != -1;
    if (!editing && (character == kKeyBackspace || character == kKeyDelete))
        return DoCommand(kBreakListRemoveSelected);
    return ATreeListView::KeyDown(character, modifiers);
}

void ATraceListView::Activate(bool on)
{
    ATreeListView::Activate(on);
    // Catches up with what changed while the window was inactive. The catch list depends on this,
    // as it does not listen to the manager.
    if (on)
        Fill();
}

// ---- The break list ---------------------------------------------------------------------

ABreakListView::ABreakListView()
{
    callback = ItemCallback;
    // fListening records whether the registration was made, so that the destructor and the toggle
    // command undo just what was done here.
    if (ABreakManager* m = TheBreakManager()) {
        m->AddListener(this);
        fListening = true;
    }
}

ABreakListView::~ABreakListView()
{
    if (fListening)
        if (ABreakManager* m = TheBreakManager())
            m->RemoveListener(this);
}

void ABreakListView::Message(int32_t message)
{
    // The rows are not touched here: the message comes in the middle of a change in the manager,
    // and Idle later does one refill for any number of messages.
    if (message == kBreakChangedMessage)
        fRefillNeeded = true;
}

void ABreakListView::Fill()
{
    // Cleared here and not in Idle, so that a Fill from Activate or from a command also settles a
    // pending refill.
    fRefillNeeded = false;
    ATraceListView::Fill();
}

int32_t ABreakListView::DescCount()
{
    // Temporary break points are counted too; DescAt answers null for them and Fill passes over
    // them.
    ABreakManager* m = TheBreakManager();
    return m ? m->BreakCount() : 0;
}

// Temporary break points are not listed.
ATraceDesc* ABreakListView::DescAt(int32_t index)
{
    // Fill asks for indexes below DescCount, which is 0 without a manager, so the manager exists
    // when Fill calls this.
    ABreakDesc* d = TheBreakManager()->BreakAt(index);
    return d->Persistent() ? d : nullptr;
}

bool ABreakListView::Idle()
{
    if (fRefillNeeded)
        Fill();
    return ATreeListView::Idle();
}

bool ABreakListView::DoCommandOn(int16_t command, int32_t id)
{
    ABreakManager* m = TheBreakManager();
    if (!m)
        return false;
    switch (command) {
    case kBreakListRemoveAll:
        // This removes the temporary break points as well, though the list does not show them. The
        // manager's message sets fRefillNeeded, and the Fill that follows clears it again, so the
        // list is filled once.
        m->RemoveAllBreaks();
        Fill();
        return true;
    case kBreakListRemoveSelected:
        if (id == 0)
            return false;
        m->RemoveBreakById(id);
        Fill();
        return true;
    case kBreakListToggleSelected: {
        if (id == 0)
            return false;
        // Only the row's icon changes: no refill for our own change.
        if (fListening)
            m->RemoveListener(this);
        // The other listeners still get the message; just this view is out of the list during the
        // call, and it has to be added again afterwards.
        m->ToggleBreakDisabled(id);
        if (fListening)
            m->AddListener(this);
        // FindTrace answers null for an id that is gone, which UpdateRowIcon accepts.
        UpdateRowIcon(id, m->FindTrace(id));
        return true;
    }
    default:
        return false;
    }
}

bool ABreakListView::DoubleClick(TbPoint, int16_t)
{
    ABreakManager* m = TheBreakManager();
    ABreakDesc* d = m ? m->FindTrace(SelectedId()) : nullptr;
    if (!d || !d->Descriptor())
        return false;
    const auto& open = TheBreakListLinks().openMethodEditorAt;
    return open && open(d->Descriptor(), d->Line());
}

void ABreakListView::ContextClick(TbPoint point)
{
    TbMenu* menu = TbMenuGetResource(kMenuBreakListContext);
    if (!menu)
        return;
    const int32_t chosen = PopUpAt(menu, point);
    // The choice is a plain number, so the menu can be disposed of before the choice is read.
    TbMenuDispose(menu);
    // The high half is the id of the menu: 857 * 65536 + 2 = 56164354 is item 2 of the break
    // list's menu. A 0 for no choice fails this test as well.
    if (chosen >> 16 != kMenuBreakListContext)
        return;
    switch (chosen & 0xFFFF) {
    case 1: DoCommand(kBreakListRemoveAll); break;
    case 2: DoCommand(kBreakListToggleSelected); break;
    default: break;
    }
}

void ABreakListView::GetHeaderTitles(StringPtr first, StringPtr second)
{
    HeaderTitle(first, kItemBreakHeader);
    HeaderTitle(second, kItemConditionHeader);
}

bool ABreakListView::ItemCallback(ATreeView* view, int16_t message, TreeItemNotice* notice)
{
    ABreakManager* m = TheBreakManager();
    // Answering true refuses: the label may not be edited, and an ended edit is not taken over.
    // Answering false lets the tree go on.
    switch (message) {
    case kTreeWillEditLabel:
        // The name is the code and line of the break point: only its condition is typed.
        return true;
    case kTreeWillEditSecond:
        return false;
    case kTreeEditEnded: {
        // A null `second` means that the edit was not one of the condition.
        if (!notice || !notice->desc.second || !m)
            return true;
        uint8_t* text = notice->desc.second;
        int32_t length = notice->desc.secondLength;
        // The manager rewrites `text` in place with the wording made from the tokens and sets
        // `length` to match, so the tree's buffer has to hold kTextCapacity bytes.
        const bool found = m->SetBreakCondition(notice->item >= 0 ? notice->desc.userValue : 0, text, &length,
                                                kTextCapacity);
        notice->desc.secondLength = int16_t(length);
        return !found;
    }
    case kTreeDividerMoved: return false;
    default: (void)view; return false;
    }
}

// ---- The catch list ---------------------------------------------------------------------

ACatchListView::ACatchListView() { callback = ItemCallback; }

ACatchListView::~ACatchListView()
{
    // The command submenu is kept from one context click to the next, so it is disposed of here
    // and not after the pop-up.
    if (fCommandMenu)
        TbMenuDispose(fCommandMenu);
}

int32_t ACatchListView::DescCount()
{
    ABreakManager* m = TheBreakManager();
    return m ? m->CatchCount() : 0;
}

ATraceDesc* ACatchListView::DescAt(int32_t index) { return TheBreakManager()->CatchAt(index); }

void ACatchListView::AddCommandCatch(int16_t command)
{
    ABreakManager* m = TheBreakManager();
    ATreeView* tree = ListObject();
    if (!m || !tree)
        return;
    ACatchDesc* c = m->AddCatchCommand(command);
    // Finds the last root row, so that the new catch goes below the others.
    int32_t last = -1;
    for (int32_t row = tree->GetRelatedItem(-1, kTreeFirstRoot); row != -1;
         row = tree->GetRelatedItem(row, kTreeNextSibling))
        last = row;
    const int32_t row = PutRow(-1, last, c);
    if (row == -1)
        return;
    InvalidateRect(ListRect());
    // Selected and shown, its name opened for typing.
    if (auto* mac = dynamic_cast<ATreeView_Mac*>(tree))
        mac->SelectItem(row);
    tree->EnsureVisible(row, true);
}

bool ACatchListView::DoCommandOn(int16_t command, int32_t id)
{
    ABreakManager* m = TheBreakManager();
    if (!m)
        return false;
    switch (command) {
    case kBreakListRemoveAll:
        m->RemoveAllCatches();
        Fill();
        return true;
    case kBreakListRemoveSelected: {
        // RowOf answers -1 without a tree, so ListObject() is not null once this test is passed.
        const int32_t row = RowOf(id);
        if (id == 0 || row == -1)
            return false;
        m->RemoveCatchById(id);
        // Just this row goes; the other rows stay as they are and need no refill.
        ListObject()->DeleteItem(row);
        InvalidateRect(ListRect());
        return true;
    }
    case kBreakListToggleSelected:
        if (id == 0)
            return false;
        m->ToggleCatchDisabled(id);
        // No message reaches this list, so the row has to be brought up to date here.
        UpdateRowIcon(id, m->FindCatch(id));
        return true;
    case kCatchListAddCommandCatch:
        AddCommandCatch(kNewCatchCommand);
        return true;
    default:
        return false;
    }
}

bool ACatchListView::DoubleClick(TbPoint, int16_t)
{
    // On a row the tree edits its text; outside the rows a new catch is made.
    if (GetSelectedLine() != -1)
        return false;
    return DoCommand(kCatchListAddCommandCatch);
}

void ACatchListView::ContextClick(TbPoint point)
{
    TbMenu* menu = TbMenuGetResource(kMenuCatchListContext);
    if (!menu)
        return;
    uint8_t title[256];
    DebuggerName(title, kItemNewCatchTitle);
    // When the string is empty, the item keeps the text it has in the menu resource.
    if (title[0] > 0)
        TbMenuItemSetText(menu, 1, title);
    // The command submenu: every command by name, made once.
    if (!fCommandMenu) {
        std::vector<std::pair<std::string, int16_t>> commands;
        // Tries the numbers 1 to 1999; those without a name are gaps and get no item.
        for (int16_t n = 1; n < 2000; ++n) {
            uint8_t name[256];
            CommandName(n, name);
            if (name[0] > 0)
                commands.emplace_back(Text(name), n);
        }
        // Pairs are ordered by name, and by number where two names are equal.
        std::sort(commands.begin(), commands.end());
        uint8_t menuTitle[256];
        // The submenu takes its title from item 4, the item that opens it.
        TbMenuItemGetText(menu, 4, menuTitle);
        fCommandMenu = TbMenuNew(kMenuCatchCommands, menuTitle);
        for (const auto& [name, number] : commands) {
            uint8_t item[256];
            // A name is cut to what the length byte can count.
            item[0] = uint8_t(std::min<size_t>(name.size(), 255));
            std::memcpy(item + 1, name.data(), item[0]);
            // Appended items are parsed for metacharacters; the command's name is not.
            TbMenuAppend(fCommandMenu, reinterpret_cast<const uint8_t*>("\1x"));
            // The placeholder just appended is the last item, so the item count is its number.
            TbMenuItemSetText(fCommandMenu, TbMenuItemCount(fCommandMenu), item);
            // Grows in step with the menu: menu item n belongs to the entry at index n - 1.
            fCommandOfItem.push_back(number);
        }
    }
    // In the Mac's menus an item with the submenu key code carries the submenu's id in its mark.
    // That mark is one byte, so 236 fits where 858 would not.
    TbMenuItemSetKey(menu, 4, kTbMenuKeySubmenu);
    TbMenuItemSetMark(menu, 4, uint8_t(kMenuCatchCommands));
    TbMenuInsertSubmenu(fCommandMenu);
    const int32_t chosen = PopUpAt(menu, point);
    // The submenu stands in the menu list just for the pop-up. It is taken out but not disposed
    // of, because the next context click uses it again.
    TbMenuRemove(kMenuCatchCommands);
    TbMenuDispose(menu);
    const int16_t from = int16_t(chosen >> 16), item = int16_t(chosen & 0xFFFF);
    if (from == kMenuCatchCommands) {
        // Items count from 1 and the vector from 0, so item 3 reads index 2; item 0 is refused.
        if (item >= 1 && size_t(item) <= fCommandOfItem.size())
            AddCommandCatch(fCommandOfItem[size_t(item) - 1]);
        return;
    }
    if (from != kMenuCatchListContext)
        return;
    switch (item) {
    case 1: DoCommand(kCatchListAddCommandCatch); break;
    case 2: DoCommand(kBreakListRemoveAll); break;
    case 3: DoCommand(kBreakListToggleSelected); break;
    default: break;
    }
}

void ACatchListView::GetHeaderTitles(StringPtr first, StringPtr second)
{
    HeaderTitle(first, kItemCatchHeader);
    HeaderTitle(second, kItemConditionHeader);
}

bool ACatchListView::ItemCallback(ATreeView*, int16_t message, TreeItemNotice* notice)
{
    ABreakManager* m = TheBreakManager();
    if (message != kTreeEditEnded)
        return false;
    if (!notice || !m)
        return true;
    const int32_t id = notice->desc.userValue;
    // Checked ahead of both branches, since the end of the function uses the found catch without a
    // test.
    if (!m->FindCatch(id))
        return true;
    // `second` is set when the condition was edited; otherwise `label` holds the typed name.
    if (notice->desc.second) {
        int32_t length = notice->desc.secondLength;
        m->SetCatchCondition(id, notice->desc.second, &length, kTextCapacity);
        notice->desc.secondLength = int16_t(length);
        return false;
    }
    if (!notice->desc.label)
        return true;
    // CatchFromText may answer null, and then the old catch stays in place.
    if (ACatchDesc* c = m->CatchFromText(notice->desc.label, notice->desc.labelLength))
        m->ReplaceCatch(id, c);
    // Whether the text made a catch or not, the row shows the catch now in place.
    uint8_t name[256];
    // This depends on ReplaceCatch keeping the catch findable under the same id.
    m->FindCatch(id)->GetName(name, kTextCapacity);
    // The name may be longer than the typed text, so the notice's label buffer has to hold up to
    // 255 bytes.
    std::memcpy(notice->desc.label, name + 1, name[0]);
    notice->desc.labelLength = name[0];
    return false;
}

// ---- The breakpoint dialog --------------------------------------------------------------

namespace {

// Copies the break point into the form's variables before opening and writes them back on bOK. The
// condition is the exception: it is applied to the break point at each handled event, so the
// caller has to keep the old one for a cancel.
class ADialBreakPoint : public ADial7Q {
public:
    ADialBreakPoint(ABreakDesc* desc, bool fromMethodEditor)
        : ADial7Q("BreakPoint"), fDesc(desc), fFromMethodEditor(fromMethodEditor)
    {
    }

    void OnBeforeOpen() override
    {
        DialogVariables& v = Variables();
        uint8_t text[256];
        fDesc->GetName(text, kTextCapacity);
        v["vLocation"] = Text(text);
        fDesc->GetConditionText(text, kTextCapacity);
        v["vCondition"] = Text(text);
        v["vSkipCount"] = std::to_string(fDesc->SkipCount());
        if (fFromMethodEditor) {
            // cBreakv5 stands for a temporary break point and cBreakv6 for a persistent one; from
            // the method editor the temporary choice is switched off.
            v["cBreakv5"] = "0";
            EnableVariable("cBreakv5", false);
        }
        v["bDisabled"] = fDesc->Disabled() ? "1" : "0";
        if (!fDesc->Persistent())
            v["cBreakv5"] = "1";
        v["cBreakv6"] = fDesc->Persistent() ? "1" : "0";
    }

    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool* ended) override
    {
        if (flag)
            return 0;
        // Count and condition are handled at each event and not just on bOK, so the form soon
        // shows the clamped number and the condition's normal wording.
        const int16_t skips = ClampedSkipCount();
        ApplyCondition();
        if (object != "bOK") {
            *ended = false;
            return 0;
        }
        DialogVariables& v = Variables();
        fDesc->SetDisabled(v["bDisabled"] == "1");
        // From the method editor the break point becomes persistent whatever cBreakv6 holds.
        fDesc->SetPersistent(fFromMethodEditor || v["cBreakv6"] == "1");
        // This also starts the countdown of skips again, even when the number is the same.
        fDesc->SetSkipCount(skips);
        return 1;
    }

private:
    // Keeps the count within 0 to kBreakSkipLimit and rewrites the field when its text differs:
    // "5000" becomes "1000", "-3" and "abc" become "0", and " 7" becomes "7".
    int16_t ClampedSkipCount()
    {
        std::string& text = Variables()["vSkipCount"];
        int32_t n = 0;
        if (!WholeNumber(text, &n))
            n = 0;
        const int32_t kept = std::clamp<int32_t>(n, 0, kBreakSkipLimit);
        if (kept != n || text != std::to_string(kept))
            text = std::to_string(kept);
        return int16_t(kept);
    }

    void ApplyCondition()
    {
        std::string& text = Variables()["vCondition"];
        uint8_t buffer[256] = {};
        // Text beyond 255 bytes is not passed on.
        int32_t length = int32_t(std::min<size_t>(text.size(), kTextCapacity));
        std::memcpy(buffer, text.data(), size_t(length));
        // A refused text stays in the field as typed, but the break point then has no condition,
        // since SetCondition drops the old one first. Empty text is accepted and clears the
        // condition.
        if (fDesc->SetCondition(buffer, &length, kTextCapacity))
            text.assign(reinterpret_cast<const char*>(buffer), size_t(length));
    }

    ABreakDesc* fDesc;
    bool fFromMethodEditor;
};

// A copy of a token line (null for none).
Handle CopyTokens(Handle h)
{
    if (!h)
        return nullptr;
    const int32_t size = TbHandleGetSize(h);
    Handle copy = TbHandleNew(size);
    if (copy && size > 0)
        std::memcpy(*copy, *h, size_t(size));
    return copy;
}

}  // namespace

bool EditBreakpoint(int32_t id, bool fromMethodEditor)
{
    ABreakManager* m = TheBreakManager();
    ABreakDesc* d = m ? m->FindTrace(id) : nullptr;
    if (!d)
        return false;
    // The dialog changes the condition while it is open, so the tokens are copied first. On accept
    // the copy is disposed of; on cancel the descriptor takes it over and frees the edited tokens.
    Handle keptCondition = CopyTokens(d->ConditionTokens());
    // The port that was current before the dialog is made current again on both outcomes.
    TbPort* port = TbPortCurrent();
    ADialBreakPoint dialog(d, fromMethodEditor);
    const bool accepted = dialog.Run() != 0;
    if (accepted) {
        if (keptCondition)
            TbHandleDispose(keptCondition);
        // The descriptor's own setters tell nobody, so this one call refreshes the listeners and
        // marks the break points for saving.
        m->Notify();
    } else {
        d->SetConditionTokens(keptCondition);
    }
    TbPortSetCurrent(port);
    return accepted;
}
