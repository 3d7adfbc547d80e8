/*
 * Runs the windows in which project methods are written, and links them to the rest of the
 * program. Each MethodEditor owns a document and lays out a tool bar, split panes, element lists,
 * a search field and an error line around it. Open editors stand in one shared list, which the
 * commands, the compiler, the break list and the error dialog go through to find or open a method
 * by name, id or window. CloseEditor takes an editor off that list, deletes it and puts the design
 * menu bar back after the last one. InstallMethodEditor sets the hooks through which the other
 * parts call in, and StopMethodEditor must undo them.
 */
#include "design/methodeditor/MethodEditorWindow.h"
#include "design/explorer/DesignServices.h"
#include "design/methodeditor/CommentRobot.h"
#include "design/methodeditor/MethodTipsWindow.h"

#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "app/DesignWindowRegistry.h"
#include "app/DialogArrays.h"
#include "app/services/DatabaseServices.h"
#include "app/services/MenuBarServices.h"
#include "design/methodeditor/MethodClipboards.h"
#include "app/ApplicationStart.h"
#include "design/debugger/BreakLists.h"
#include "forms/lists/FlowchartEditor.h"
#include "framework/windows/WindowsStart.h"
#include "design/debugger/CallChain.h"
#include "language/code/CodeDescriptors.h"
#include "design/methodeditor/MethodFind.h"
#include "design/methodeditor/MethodMacros.h"
#include "design/methodeditor/MethodStyles.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VKeyCodes.h"
#include "framework/core/VString.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VSystem.h"
#include "framework/text/IndexedStrings.h"
#include "framework/views/VScroller.h"
#include "framework/views/VViewSplitter.h"
#include "host/DialogProvider.h"
#include "language/code/MethodParser.h"
#include "language/code/MethodScanner.h"
#include "language/compiler/CompilerHost.h"
#include "language/commands/StructureMethods.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/CompilerServices.h"
#include "language/services/InterpreterServices.h"
#include "support/resources/ResourceData.h"
#include "support/windows/WindowChores.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"

#include "design/explorer/ProjectMethods.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The stride of the method table: the name as a Pascal string at byte 0, the id at byte 32. Record
// 2 therefore begins at byte 88 and its id lies at byte 120.
constexpr int32_t kMethodRecordSize = 44;
constexpr int16_t kMethodEditorBar = 4;
constexpr int16_t kDesignBar = 2;
constexpr int16_t kMethodHistoryMenu = 1313;

// The open editors in the order they were made, as the constructor appends. EditMethodNamed relies
// on this when it takes back() for the editor just opened. The list holds plain pointers, so an
// editor must leave it before it is deleted.
std::vector<MethodEditor*>& Editors()
{
    static std::vector<MethodEditor*> editors;
    return editors;
}

// The handler that was in place before InstallMethodEditor, still asked for the commands no editor
// takes.
bool (*gPreviousDesignCommand)(int32_t) = nullptr;
// Handed over once: the next MethodEditor constructed takes the name and clears it, so a later
// editor does not inherit the table.
std::u16string gNextTableName;

// Turns a Pascal string, whose first byte is its length, into UTF-16. Bytes below 0x80 stay as
// they are; the others index the MacRoman table from 0x80, so byte 0x80 reads entry 0. A null
// pointer is not accepted; callers test for it where one can come.
std::u16string Wide(const uint8_t* p)
{
    std::u16string out;
    for (int i = 1; i <= p[0]; ++i)
        out += p[i] < 0x80 ? char16_t(p[i]) : kMacRomanHighToUnicode[p[i] - 0x80];
    return out;
}

// The way back from Wide. It gives exactly one byte for each UTF-16 unit, so a length taken from
// the wide text also holds for the result.
std::string Mac(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += char(MacCharacterOf(c));
    return out;
}

struct MethodEntry {
    std::u16string name;
    int16_t id = 0;
    uint16_t attributes = 0;
};

// A copy of the structure's method table, so callers can open or create methods while going
// through it without holding on to the handle's memory. It is empty when there are no records.
std::vector<MethodEntry> MethodTable()
{
    std::vector<MethodEntry> out;
    int32_t count = 0;
    if (Handle records = gInterpreterServices.MethodRecords(&count))
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* r = reinterpret_cast<const uint8_t*>(*records) + kMethodRecordSize * i;
            MethodEntry e;
            e.name = Wide(r);
            // Copied byte by byte, which asks no alignment of the record's address.
            std::memcpy(&e.id, r + 32, 2);
            std::memcpy(&e.attributes, r + kMethodAttributesAt, 2);
            out.push_back(e);
        }
    return out;
}

// A new method's record at the end of the structure's method table, made by the one
// writer of new records.
bool AddMethodRecord(const std::u16string& name, int16_t id)
{
    const std::string bytes = Mac(name);
    // 32 bytes hold the length byte and at most 31 characters, so a longer name is cut to 31 here.
    uint8_t pascal[32] = { uint8_t(std::min<size_t>(bytes.size(), 31)) };
    std::memcpy(pascal + 1, bytes.data(), pascal[0]);
    return AppendMethodRecord(pascal, id) >= 0;
}

// Compares names without regard to case for the letters a to z alone: "Total1" equals "TOTAL1",
// while accented letters must match exactly.
bool SameName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char16_t(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char16_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// Does nothing when the editor is no longer listed, which is needed because both CloseEditor and
// the destructor call it.
void ForgetEditor(MethodEditor* editor)
{
    auto& all = Editors();
    all.erase(std::remove(all.begin(), all.end(), editor), all.end());
}

// Ends an editor for good: the pointer is dead on return, also for a caller that is a method of
// that same editor. With save false the document is left unstored, as after a failed open.
void CloseEditor(MethodEditor* editor, bool save)
{
    if (save)
        editor->Save();
    // Read before the delete, so the choice of lists shown or hidden outlasts the window.
    StoreListsShown(editor->ListLayout().shown);
    ForgetEditor(editor);
    if (editor->View())
        editor->View()->UpdateCommandStates(true);
    delete editor;
    // The editor's menu bar stays while another editor is open.
    if (Editors().empty())
        InstallMenuBar(kDesignBar);
}

// Offers a command first to the method chooser, then to the front editor, then to the handler that
// was there before. The front editor may delete itself while running a close command, so it is not
// touched after RunCommand returns.
bool RunDesignCommand(int32_t command)
{
    if (command == kDesignMethodsCommand) {
        ChooseMethodToEdit();
        return true;
    }
    if (MethodEditor* front = FrontMethodEditor())
        if (front->RunCommand(command))
            return true;
    return gPreviousDesignCommand && gPreviousDesignCommand(command);
}

// The runtime error dialog's "Edit": the method of the stopped run at its line.
void OpenFailingMethod()
{
    AStack* chain = CurrentCallChain();
    if (!chain || chain->Count() == 0)
        return;
    CallFrame frame;
    // Goes from the end of the chain towards its start and stops at the first frame whose run has
    // a name; runs without a name have no method to open. The test after the loop is still needed,
    // as the loop may end without finding one.
    for (int32_t i = chain->Count() - 1; i >= 0; --i)
        if (chain->GetFrame(i, frame) && frame.run && !frame.run->name.empty())
            break;
    if (!frame.run || frame.run->name.empty())
        return;
    const int32_t line = frame.run->lineNumber ? *frame.run->lineNumber : 0;
    std::u16string name(frame.run->name.begin(), frame.run->name.end());
    // Set before the opening, because EditMethodNamed and the document look for the pending error
    // while the method is being shown.
    SetPendingMethodErrorLine(std::max(1, line));
    if (MethodEditor* editor = EditMethodNamed(name, false)) {
        // The dialog's message in "vError", the failing line selected.
        if (!editor->Document().ShowLastError())
            editor->Document().GoToLine(std::max(1, line));
        if (editor->View())
            editor->View()->Changed();
    }
    // Taken off whatever happened, so that an error nobody used does not turn up in the next
    // method opened.
    TakePendingMethodError();
}

// A double click in the break list: the project method of the break point at its line.
bool OpenAtBreakPoint(ACodeDesc* code, int16_t line)
{
    // A break point in any other kind of code is declined, since the project method table has no
    // name for it.
    if (code == nullptr || code->Kind() != kCodeProject)
        return false;
    MethodEditor* editor = EditMethodNamed(Wide(code->Name()), false);
    if (!editor)
        return false;
    editor->Document().GoToLine(std::max<int32_t>(1, line));
    if (editor->View())
        editor->View()->Changed();
    return true;
}

// The compiler's asks: every open editor saves before a compilation; an error or a
// warning of its list opens its method at its line, said in the editor's message.
void SaveEditorsForCompiler()
{
    // Save does not alter the list for an existing method, and the counter goes up once for the
    // whole round, even with no editor open.
    for (MethodEditor* e : Editors())
        e->Save();
    ++EditorSaveCounter();
}

bool OpenMethodForCompiler(int32_t, const std::string& name, int32_t line, bool warning)
{
    const int32_t shown = std::max<int32_t>(1, line);
    Str255 text = { 0 };
    // Item 61 is the text for a warning and item 62 the one for an error.
    GetIndexedString(text, kCompilerMessages, warning ? 61 : 62);
    std::string message(reinterpret_cast<const char*>(text + 1), text[0]);
    if (const size_t at = message.find("^0"); at != std::string::npos)
        message.replace(at, 2, std::to_string(shown));
    std::u16string wide(name.begin(), name.end());
    // Each char was widened first, and where char is signed byte 0x8E has become 0xFF8E. The cast
    // to uint8_t brings back 0x8E before the MacRoman conversion.
    for (char16_t& c : wide)
        c = IntlMgr()->MacCharToUni(uint8_t(c));
    // Left pending so that whichever window opens, line editor or flowchart, can pick it up.
    // TakePendingMethodError below clears what remains.
    SetPendingMethodError(shown, message);
    MethodEditor* editor = EditMethodNamed(wide, false);
    if (editor) {
        if (!editor->Document().ShowLastError())
            editor->Document().GoToLine(shown);
        if (editor->View())
            editor->View()->Changed();
    }
    TakePendingMethodError();
    return editor != nullptr;
}

// Every pane of every editor measured and drawn again (the styles or the font changed).
void RefreshEditors()
{
    for (MethodEditor* e : Editors()) {
        // With collapsing switched off, the tool buttons that collapse and expand are disabled
        // too, so a section left collapsed could not be opened from there.
        if (!TheSyntaxStyles().expandCollapse)
            e->Document().ExpandAll();
        // A window may be split into several panes on one document, and each keeps its own
        // measurements.
        std::vector<VViewSplitter*> leaves;
        if (e->Panes())
            e->Panes()->CollectLeaves(leaves);
        for (VViewSplitter* leaf : leaves)
            if (auto* v = dynamic_cast<ME_EditorView*>(leaf->GetScrolledView(false))) {
                // A pane without a painter cannot be measured now but is still told of the change.
                // ReleasePainter is owed for a painter that was obtained.
                if (VPainter* p = v->GetPainter()) {
                    v->Measure(*p);
                    v->ReleasePainter();
                }
                v->Changed(false);
            }
    }
}

} // namespace

// ---- The search field

ME_SearchField::ME_SearchField(VFrame* parent, std::function<ME_EditorView*()> pane) : VFrame(parent), fPane(std::move(pane))
{
    // Lets the field take the keyboard. The panes are reached through the fPane callback, not a
    // kept pointer, so a search goes to the pane current at that moment.
    SetFocusable(true);
}

void ME_SearchField::Draw(VPainter& painter)
{
    painter.SetFillRGB(236, 236, 236);
    painter.PaintRect(0, 0, GetWidth(), GetHeight());
    // The box is 4 pixels in from the sides and 2 from top and bottom: a field 200 wide draws a
    // box of 192. In a very narrow window the width stops at 40.
    const int32_t left = 4, top = 2, width = std::max(40, GetWidth() - 8), height = GetHeight() - 4;
    painter.SetFillRGB(255, 255, 255);
    painter.PaintRect(left, top, width, height);
    // A blue frame marks the field that has the keyboard, a grey one the field without it.
    painter.SetLineRGB(IsFocused() ? 90 : 160, IsFocused() ? 120 : 160, IsFocused() ? 200 : 160);
    painter.FrameRect(left, top, width, height);
    VStr<255> text;
    text.FromUniChars(fText.data(), 0, int32_t(std::min<size_t>(fText.size(), 255)));
    painter.SetTextRGB(0, 0, 0);
    painter.DrawTextInBox(text, 0, 1, left + 4, top, width - 8, height, true);
}

bool ME_SearchField::MouseDown(VClic&)
{
    RequestFocus();
    return true;
}

void ME_SearchField::SetFocused()
{
    VFrame::SetFocused();
    Invalidate(kInvalImmediate);
}

void ME_SearchField::LoseFocus(VFrame* newFocus)
{
    VFrame::LoseFocus(newFocus);
    Invalidate(kInvalDeferred);
}

// Answers 0 for a key the field has used and 1 for one it leaves to others, such as a command key
// combination.
int32_t ME_SearchField::KeyDown(const TbEventRecord& event)
{
    const int32_t key = EventKeyCode(event);
    const uint8_t byte = uint8_t(event.message & 0xFF);
    switch (key) {
    case kKeyReturn:
    case kKeyEnter:
        // The search runs in the document of the current pane; the field keeps its text and the
        // keyboard, so Return can be pressed again for the next find.
        if (ME_EditorView* pane = fPane()) {
            SearchFieldFind(*pane->Document(), fText);
            pane->Changed();
        }
        return 0;
    case kKeyEscape:
    case kKeyTab:
        // Leaves the field for the text without touching what was typed.
        if (ME_EditorView* pane = fPane())
            pane->RequestFocus();
        return 0;
    case kKeyBackspace:
        if (!fText.empty())
            fText.pop_back();
        Invalidate(kInvalImmediate);
        return 0;
    default: break;
    }
    // Tested after the switch, because Return, Tab, Escape and Backspace are control characters as
    // well and have to be caught first. What remains below 32, and 127, is no text.
    if ((event.modifiers & (kModifierCommand | kModifierControl)) != 0 || byte < 32 || byte == 127)
        return 1;
    // The limit matches the 255 characters Draw can show; further typing is dropped without a
    // sound.
    if (fText.size() < 255)
        fText += byte < 0x80 ? char16_t(byte) : kMacRomanHighToUnicode[byte - 0x80];
    Invalidate(kInvalImmediate);
    return 0;
}

// ---- The line's problem

void ME_ErrorLine::Draw(VPainter& painter)
{
    painter.SetFillRGB(250, 246, 222);
    painter.PaintRect(0, 0, GetWidth(), GetHeight());
    painter.SetLineRGB(200, 190, 150);
    painter.FrameRect(0, 2, GetWidth(), GetHeight() - 4);
    // Without an error the coloured band stays, just without text.
    const std::u16string& error = fDocument.ErrorText();
    if (error.empty())
        return;
    VStr<255> text;
    text.FromUniChars(error.data(), 0, int32_t(std::min<size_t>(error.size(), 255)));
    painter.SetTextRGB(150, 0, 0);
    painter.SetBackRGB(250, 246, 222);
    painter.DrawTextInBox(text, 0, 1, 4, 3, std::max(1, GetWidth() - 8), GetHeight() - 6, true);
}

// ---- The window

MethodEditor::MethodEditor(Handle record)
    : VWindow(nullptr, 5, true, false, true), fRecord(record)
{
    // Read first, because Placed looks up every part's position in this form. The positions
    // themselves are set later, by LayOut.
    ReadProgramForm(kMethodEditorForm, &fForm);
    fScroller = new VViewSplitter(this, true, false, true, false);
    fScroller->SetMinimumPaneSizes(60, 40);
    ME_EditorView* first = new ME_EditorView(fScroller, fDocument.get());
    fSearch = new ME_SearchField(this, [this] { return View(); });
    fErrorLine = new ME_ErrorLine(this, *fDocument);
    // The document calls this when its error text changes. It captures the window, so the
    // destructor has to take it off again.
    fDocument->errorChanged = [this] {
        if (fErrorLine)
            fErrorLine->Invalidate(kInvalDeferred);
    };
    fScroller->SetScrolledView(first, false);
    // Split panes are clones of the first: each hands the window its commands.
    first->windowCommand = [this](int32_t command) { return RunCommand(command); };
    fTableName = gNextTableName;
    gNextTableName.clear();
    fToolbar = new ME_Toolbar(this);
    fToolbar->pressed = [this](const std::string& name, bool shift, const VClic&) { PressToolButton(name, shift); };
    // PressToolButton asks this same function, so a disabled button beeps even if its press gets
    // through. Button 1 needs an editable document, button 19 a method already stored.
    fToolbar->enabled = [this](const std::string& name) {
        if (name == "me_tb_15" || name == "me_tb_16")
            return TheSyntaxStyles().expandCollapse;
        if (name == "me_tb_1")
            return fDocument->IsEditable();
        if (name == "me_tb_19")
            return fDocument->MethodId() != 0;
        return true;
    };
    // Tells the tool bar which numbered clipboards have something in them. Other buttons give a
    // negative number and count as holding nothing.
    fToolbar->holds = [](const std::string& name) {
        const int32_t n = NumberedClipboardOfButton(name);
        return n >= 0 && !MethodNumberedEntry(n).empty();
    };
    fSplitter = new ME_ListSplitter(this);
    // A negative edge is not a drag: it sets the height to 0 and lays the window out as for any
    // other change. Otherwise the edge is turned into the height the lists are to have.
    fSplitter->moved = [this](int32_t lowerEdge) {
        fLayout.height = lowerEdge < 0 ? 0 : DraggedListHeight(GetHeight(), lowerEdge);
        LayOut(lowerEdge >= 0);
    };
    // All list frames and separators are made once and hidden. Adding or removing a list later
    // changes fLayout.count, and LayOut shows the frames that are in use.
    for (int32_t i = 0; i < kMaxMethodLists; ++i) {
        ME_ElementList* list = new ME_ElementList(this, i);
        list->insert = [this](const std::u16string& text) { InsertText(text); };
        // Dropped on a pane, an entry goes in where it was let go, as a double click's.
        list->dropped = [this](const std::u16string& text, int32_t screenX, int32_t screenY) {
            // Only the panes of this window take its lists' entries.
            ME_EditorView* pane = ME_EditorView::PaneAtScreen(screenX, screenY);
            if (!pane || pane->GetWindow() != this || !pane->Document()->IsEditable() || !ListLineDragAccepted(this))
                return false;
            // Found before the typing run ends and the selection moves. The empty selection at
            // this place is what makes InsertText put the entry there and not where the caret was.
            const int32_t position = pane->OffsetAtScreen(screenX, screenY);
            pane->Document()->EndTypingRun();
            pane->Document()->SetSelection(position, position);
            pane->RequestFocus();
            InsertText(text);
            return true;
        };
        list->kindChosen = [this](ME_ElementList& l, int32_t kind, int32_t parameter) {
            ChooseListKind(l.Index(), kind, parameter);
        };
        list->kindMenuStates = [this](const ME_ElementList& l) { return KindStates(l.Index()); };
        list->SetShown(false);
        fLists[size_t(i)] = list;
        ME_ListSeparator* gap = new ME_ListSeparator(this);
        gap->doubleClicked = [this] {
            EqualListWidths(fLayout);
            LayOut(false);
        };
        gap->SetShown(false);
        fSeparators[size_t(i)] = gap;
    }
    fSplitter->SetShown(false);
    // Done last, so the list does not hold a half-built window, and at the end, where
    // EditMethodNamed expects it.
    Editors().push_back(this);
}

// The pane that commands and insertions go to. It is looked up at each call because splitting
// changes the panes, and it can be null when there is no scroller or no editor view in it.
ME_EditorView* MethodEditor::View() const
{
    if (!fScroller)
        return nullptr;
    VScrolledView* view = fScroller->GetScrolledView(true);
    if (!view)
        view = fScroller->GetScrolledView(false);
    return dynamic_cast<ME_EditorView*>(view);
}

MethodEditor::~MethodEditor()
{
    // Comes first, as the callback would draw on an error line that is going away with the window.
    fDocument->errorChanged = nullptr;
    // CloseEditor has done this already; here it covers a window that is deleted in any other way.
    ForgetEditor(this);
    if (fRecord)
        UnregisterDesignWindow(fRecord);
}

// The frames get the click first. A mouse release that none of them takes ends a text drag under
// way, even where the release falls outside every pane.
bool MethodEditor::DispatchClick(VClic& click)
{
    if (VWindow::DispatchClick(click))
        return true;
    if (click.IsUp() && ME_EditorView::TextDragSource()) {
        int32_t ox = 0, oy = 0;
        GetScreenOrigin(&ox, &oy);
        // The drag ends in screen coordinates: with the window at 100 and the click at 20, it is
        // let go at 120.
        ME_EditorView::EndTextDrag(ox + click.x, oy + click.y, click.IsControl());
        return true;
    }
    return false;
}

// Holds the smallest size for every caller. Until OpenMethod sets fLaidOut the parts are not
// arranged, because the list layout has not been read yet.
void MethodEditor::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    width = std::max(width, kMethodEditorMinWidth);
    height = std::max(height, kMethodEditorMinHeight);
    VWindow::SetSize(width, height, redraw);
    if (fLaidOut)
        LayOut(false);
}

// Where the form puts an object for the window's present size, or the fallback when the form has
// no object of that name.
TbRect MethodEditor::Placed(const char* name, const TbRect& fallback) const
{
    const ProgramFormObject* o = fForm.Find(name);
    return o ? PlacedRect(fForm, *o, GetWidth(), GetHeight()) : fallback;
}

// Arranges every part from fLayout and the window's size. Whoever changes the lists' number,
// height or visibility calls this afterwards; afterDrag tells LayoutLists that the height comes
// from the splitter.
void MethodEditor::LayOut(bool afterDrag)
{
    int32_t width = GetWidth(), height = GetHeight();
    // The tool bar along the top, the pane under it, the lists under the splitter down
    // to the band of the search field and "vError", all where the form puts them.
    const int16_t w = int16_t(width), h = int16_t(height);
    const TbRect bar = Placed("me_toolbar", TbRect { 0, 0, int16_t(kMethodToolbarHeight), w });
    const TbRect lists = Placed("me_liste", TbRect { 0, 0, int16_t(h - 23), w });
    // The last argument is the band kept free under the lists: with the fallback and a height of
    // 420, lists.bottom is 397 and the band 23.
    const ME_ListGeometry g =
        LayoutLists(fLayout, width, height, bar.bottom, fLayout.shown, afterDrag, height - lists.bottom);
    if (g.windowHeight > height) {
        height = g.windowHeight;
        // The lists may need a taller window. The base class's SetSize is called, since
        // MethodEditor's own would start LayOut again from inside itself.
        VWindow::SetSize(width, height, 1);
    }
    fToolbar->SetPositionAndSize(bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top, 1);
    // The form gives the left and right edges alone; top and bottom follow from the lists'
    // geometry.
    const TbRect pane = Placed("editor", TbRect { 0, 0, 0, w });
    if (fScroller)
        fScroller->SetPositionAndSize(pane.left, g.editorTop, pane.right - pane.left, g.editorBottom - g.editorTop, 1);
    for (int32_t i = 0; i < kMaxMethodLists; ++i) {
        ME_ElementList* list = fLists[size_t(i)];
        VFrame* gap = fSeparators[size_t(i)];
        const bool in = fLayout.shown && i < fLayout.count;
        list->SetShown(in);
        // Separators stand between lists, so three lists show separators 0 and 1 and the last list
        // has none.
        gap->SetShown(in && i + 1 < fLayout.count);
        if (!in)
            continue;
        const int32_t left = g.left[size_t(i)], right = g.right[size_t(i)];
        list->SetPositionAndSize(left, g.listsTop, std::max(1, right - left), std::max(1, g.listsBottom - g.listsTop), 1);
        // One pixel stays free on either side: with a list ending at 200 and the next starting at
        // 206, the separator begins at 201 and is 4 wide.
        if (i + 1 < fLayout.count)
            gap->SetPositionAndSize(right + 1, g.listsTop, std::max(1, g.left[size_t(i + 1)] - right - 2),
                                    std::max(1, g.listsBottom - g.listsTop), 1);
    }
    fSplitter->SetShown(fLayout.shown);
    // The bottom is part of the splitter, hence the 1 added: from 300 to 305 makes 6 pixels.
    if (fLayout.shown)
        fSplitter->SetPositionAndSize(0, g.splitterTop, width, g.splitterBottom - g.splitterTop + 1, 1);
    const TbRect search = Placed("me_SearchFieldW", TbRect { int16_t(h - 22), 0, h, int16_t(w - kTbGrowBoxSize) });
    fSearch->SetPositionAndSize(search.left, search.top, search.right - search.left, search.bottom - search.top, 1);
    // The fallback rectangle is empty, so a form without "vError" hides the error line. The size
    // is still held to at least 1.
    const TbRect error = Placed("vError", TbRect { h, 0, h, 0 });
    fErrorLine->SetShown(error.right > error.left && error.bottom > error.top);
    fErrorLine->SetPositionAndSize(error.left, error.top, std::max(1, error.right - error.left),
                                   std::max(1, error.bottom - error.top), 1);
    Invalidate(kInvalDeferred);
}

// Indexes outside the lists in use are ignored. The table name goes along for the kinds that
// depend on the editor's table.
void MethodEditor::FillList(int32_t i)
{
    if (i >= 0 && i < fLayout.count)
        fLists[size_t(i)]->Fill(fLayout.kinds[size_t(i)], fLayout.params[size_t(i)], fTableName);
}

void MethodEditor::RefreshLists()
{
    for (int32_t i = 0; i < fLayout.count; ++i)
        FillList(i);
}

void MethodEditor::ShowLists(bool shown)
{
    if (fLayout.shown == shown)
        return;
    fLayout.shown = shown;
    // Hidden lists are passed over by RefreshMethodEditorLists, so their contents may be old and
    // are filled again before they appear.
    if (shown)
        RefreshLists();
    LayOut(false);
    if (View())
        View()->Changed();
}

void MethodEditor::PressToolButton(const std::string& name, bool shift)
{
    if (fToolbar->enabled && !fToolbar->enabled(name)) {
        VSystem::Beep();
        return;
    }
    if (const int32_t n = NumberedClipboardOfButton(name); n >= 0) {
        const ME_Selection& sel = fDocument->Selection();
        // Shift stores the selection and needs one; a plain press pastes and needs a filled
        // clipboard. Either beeps when there is nothing to work with.
        if (shift ? sel.start == sel.end : MethodNumberedEntry(n).empty()) {
            VSystem::Beep();
            return;
        }
        shift ? fDocument->StoreNumbered(n) : fDocument->PasteNumbered(n);
        // Storing may have filled a clipboard, which changes what the button shows.
        fToolbar->Invalidate(kInvalDeferred);
    } else if (name == "me_tb_1") {
        // Saved first; the run is the program's, as a start-up method is run.
        if (!Save() || fDocument->MethodId() == 0) {
            VSystem::Beep();
            return;
        }
        gDatabaseServices.RunProjectMethod(Mac(fDocument->Name()));
    } else if (name == "me_tb_5") {
        std::vector<std::string> items;
        for (int32_t i = 0; i < MethodHistoryCount(); ++i)
            items.push_back(Mac(MethodHistoryEntry(i, true)));
        if (items.empty()) {
            VSystem::Beep();
            return;
        }
        TbMenu* menu = TbMenuNew(kMethodHistoryMenu, nullptr);
        if (!menu)
            return;
        for (size_t i = 0; i < items.size(); ++i) {
            uint8_t text[256] = { uint8_t(std::min<size_t>(items[i].size(), 255)) };
            std::memcpy(text + 1, items[i].data(), text[0]);
            TbMenuAppend(menu, reinterpret_cast<const uint8_t*>("\1x"));
            TbMenuItemSetText(menu, int16_t(i + 1), text); // literally: no metacharacters
        }
        const ME_ToolButton* b = fToolbar->Button(name);
        // The low word of the answer is the item, counted from 1, and 0 means nothing was chosen;
        // hence the step back by 1 for the history entry.
        const int32_t chosen = PopUpMethodMenu(*fToolbar, menu, b ? b->left : 0, kMethodToolbarHeight) & 0xFFFF;
        TbMenuDispose(menu);
        if (chosen < 1 || chosen > int32_t(items.size()))
            return;
        fDocument->PasteHistory(chosen - 1);
    } else if (name == "me_tb_4") {
        // The macros shown, one to run.
        ReloadMacrosIfChanged();
        TbMenu* menu = TbMenuNew(kMethodHistoryMenu, nullptr);
        if (!menu)
            return;
        // Maps menu items to macros, as hidden ones are left out: if macro 1 of 0 to 2 is hidden,
        // this holds 0 and 2, and choosing item 2 runs macro 2.
        std::vector<int32_t> indexes;
        const std::vector<ME_Macro>& macros = TheMacros();
        for (size_t i = 0; i < macros.size(); ++i)
            if (!macros[i].hidden) {
                const std::string item = Mac(macros[i].name);
                uint8_t text[256] = { uint8_t(std::min<size_t>(item.size(), 255)) };
                std::memcpy(text + 1, item.data(), text[0]);
                TbMenuAppend(menu, reinterpret_cast<const uint8_t*>("\1x"));
                TbMenuItemSetText(menu, TbMenuItemCount(menu), text);
                indexes.push_back(int32_t(i));
            }
        // The menu exists by now and must be disposed of on this way out too.
        if (indexes.empty()) {
            TbMenuDispose(menu);
            VSystem::Beep();
            return;
        }
        const ME_ToolButton* b = fToolbar->Button(name);
        const int32_t chosen = PopUpMethodMenu(*fToolbar, menu, b ? b->left : 0, kMethodToolbarHeight) & 0xFFFF;
        TbMenuDispose(menu);
        if (chosen < 1 || chosen > int32_t(indexes.size()))
            return;
        RunMethodMacro(*fDocument, indexes[size_t(chosen - 1)]);
    } else if (name == "me_tb_15") {
        fDocument->CollapseTopLevel();
    } else if (name == "me_tb_16") {
        fDocument->ExpandAll();
    } else if (name == "me_tb_17") {
        ShowLists(!fLayout.shown);
        // ShowLists has redrawn the pane itself, and the keyboard stays where it was.
        return;
    } else if (name == "me_tb_19") {
        fDocument->ShowProperties();
    } else {
        return;
    }
    // The work was done in the text, so the keyboard goes back there. View is asked again, because
    // the action may have taken time and changed the panes.
    if (View()) {
        View()->RequestFocus();
        View()->Changed();
    }
}

void MethodEditor::ApplyListLayout(const ME_ListLayout& layout)
{
    fLayout = layout;
    // Keeps the number between 1 and the frames that exist, which is what makes indexing fLists by
    // count sound.
    fLayout.count = std::clamp(fLayout.count, 1, kMaxMethodLists);
    RefreshLists();
    LayOut(false);
}

void MethodEditor::InsertText(const std::u16string& text)
{
    if (text.empty() || !View())
        return;
    // An entry of a macro list is a reference, "Macro:" and a number, which is run; any other text
    // is pasted.
    if (text.rfind(u"Macro:", 0) == 0) {
        int32_t n = 0;
        // Reading starts after the six characters of "Macro:", so "Macro:12" gives 12 and no
        // digits give 0. Stopping once n reaches 100000 keeps it at 999999 at most, far from
        // overflow.
        for (size_t i = 6; i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 100000; ++i)
            n = n * 10 + (text[i] - '0');
        RunMethodMacro(*fDocument, ShownMacroIndex(n));
    } else {
        fDocument->PasteText(text);
    }
    View()->RequestFocus();
    View()->Changed();
}

std::vector<bool> MethodEditor::KindStates(int32_t index) const
{
    // Kind k has its state at k - 1, as kinds count from 1.
    std::vector<bool> on(size_t(kListKindCount), true);
    // Kinds 2, 7 and 19 need a choice from a submenu of tables, themes or plug-ins (the
    // tables' one is added with the menu when there are tables).
    on[1] = on[6] = on[18] = false;
    // Kind 3 depends on the editor's own table and is off without one.
    on[2] = !fTableName.empty();
    on[size_t(kListKindAdd - 1)] = fLayout.count < kMaxMethodLists;
    // The last list cannot be removed.
    on[size_t(kListKindRemove - 1)] = fLayout.count > 1;
    (void)index;
    return on;
}

// Carries out a choice from a list's kind menu: add a list, remove this one, or change what it
// shows. Adding and removing are tested before the ordinary kinds.
void MethodEditor::ChooseListKind(int32_t index, int32_t kind, int32_t parameter)
{
    if (index < 0 || index >= fLayout.count)
        return;
    if (kind == kListKindAdd) {
        if (!AddList(fLayout, !fTableName.empty()))
            return;
        FillList(fLayout.count - 1);
    } else if (kind == kListKindRemove) {
        if (!RemoveList(fLayout, index))
            return;
        // The lists after the removed one move up by a place, so all of them are filled again and
        // not just one.
        RefreshLists();
    } else if (kind == 2 && parameter < 1) {
        return; // a table's fields without a table
    } else if (kind >= 1 && kind < kListKindAdd) {
        fLayout.kinds[size_t(index)] = uint8_t(kind);
        // Kind 2 is the one that keeps a parameter, its table; for the rest an old value must not
        // linger.
        fLayout.params[size_t(index)] = kind == 2 ? parameter : 0;
        FillList(index);
    }
    LayOut(false);
}

// Loads a method and shows the window, with id 0 standing for a new method not yet stored. On
// false the window has not been shown, and the caller has to close the editor.
bool MethodEditor::OpenMethod(int16_t methodId, const std::u16string& name)
{
    if (methodId != 0 && !fDocument->LoadMethod(methodId))
        return false;
    if (methodId == 0) {
        fDocument->Reset();
        fDocument->SetMethodId(0);
    }
    // The stored name wins; the one passed in serves for a new method or one stored without a
    // name.
    if (fDocument->Name().empty() || methodId == 0)
        fDocument->SetName(name);
    if (fRecord)
        SetDesignWindowObject(fRecord, methodId);
    if (fTitle != fDocument->Name()) {
        fTitle = fDocument->Name();
        VStr<255> title;
        title.FromUniChars(fTitle.data(), 0, int32_t(std::min<size_t>(fTitle.size(), 255)));
        SetText(title);
    }
    // The stored rectangle, at least the smallest size, on the desktop.
    TbRect r = fDocument->WindowRect();
    int32_t width = r.right - r.left, height = r.bottom - r.top;
    int32_t left = r.left, top = r.top;
    const TbRect desk = TbDesktopRect();
    // The tool bar's strip takes the top of the client area.
    const int32_t below = 40 + ClientAreaShift();
    // No rectangle was stored. Each open editor shifts the start by 20 pixels: this one is already
    // in the list, so the first opens at left 60 and the third at 100.
    if (width <= 0 || height <= 0) {
        left = 60 + 20 * int32_t(Editors().size() - 1);
        top = 60 + ClientAreaShift() + 20 * int32_t(Editors().size() - 1);
        width = 560;
        height = 420;
    }
    width = std::max(width, kMethodEditorMinWidth);
    height = std::max(height, kMethodEditorMinHeight);
    if (desk.right > desk.left) {
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // requires. On a desktop from 0 to 1024 a window 560 wide goes no further right than 464;
        // one wider than the desktop starts at its left edge.
        left = std::clamp(left, int32_t(desk.left), std::max<int32_t>(desk.left, desk.right - width));
        top = std::clamp(top, int32_t(desk.top) + below, std::max<int32_t>(desk.top + below, desk.bottom - height));
    }
    SetPosition(left, top, 0);
    fLayout = ReadListLayout(!fTableName.empty());
    if (fLayout.shown)
        RefreshLists();
    // Set after the layout is read and before SetSize, whose call of LayOut is the first to place
    // the parts.
    fLaidOut = true;
    SetSize(width, height, 0);
    SetShown(true);
    if (TbWindow* w = GetToolboxWindow()) {
        TbWindowSelect(w);
        if (fRecord)
            AttachDesignWindow(w, fRecord);
    }
    View()->RequestFocus();
    View()->Changed(false);
    InstallMenuBar(kMethodEditorBar);
    return true;
}

// Stores the method with its window's place and size. For a new method it also adds the table
// record once an id has been given. RunCommand, the compiler and closing all come through here.
bool MethodEditor::Save()
{
    if (TbWindow* w = GetToolboxWindow()) {
        // The corner comes from the toolbox window and the size from the frame, the same values
        // OpenMethod later restores.
        const TbRect& b = w->bounds;
        fDocument->SetWindowRect(TbRect { b.top, b.left, int16_t(b.top + GetHeight()), int16_t(b.left + GetWidth()) });
    }
    const bool isNew = fDocument->MethodId() == 0;
    // Marked as changed before SaveMethod even if nothing was typed, so an empty new method is
    // offered for storing as well.
    if (isNew)
        fDocument->SetDirty(true);
    const bool saved = fDocument->SaveMethod();
    // The id is known after SaveMethod alone, so the record and the design window's object have to
    // wait for it. isNew was noted before, as MethodId no longer tells.
    if (saved && isNew && fDocument->MethodId() != 0) {
        AddMethodRecord(fDocument->Name(), fDocument->MethodId());
        // The lists of methods show the new one.
        RefreshMethodEditorLists();
        if (fRecord)
            SetDesignWindowObject(fRecord, fDocument->MethodId());
    }
    if (View())
        View()->Changed(false);
    return saved;
}

// Follows a rename made elsewhere: document and title change, while the method table is left to
// the caller.
void MethodEditor::Renamed(const std::u16string& name)
{
    fDocument->SetName(name);
    if (fTitle != name) {
        fTitle = name;
        VStr<255> title;
        title.FromUniChars(fTitle.data(), 0, int32_t(std::min<size_t>(fTitle.size(), 255)));
        SetText(title);
    }
}

// Answers true when the command was taken. After the close command this object is gone, so neither
// this function nor its caller may use the editor any more.
bool MethodEditor::RunCommand(int32_t command)
{
    switch (command) {
    case kMethodPropertiesCommand: fDocument->ShowProperties(); return true;
    case kMethodSaveCommand: Save(); return true;
    case kMethodCloseCommand: CloseEditor(this, true); return true;
    case kMethodRevertCommand:
        // A new method has no stored text to go back to, and its window is just redrawn.
        if (fDocument->MethodId() != 0)
            fDocument->LoadMethod(fDocument->MethodId());
        View()->Changed();
        return true;
    case kMethodPrintCommand: fDocument->Print(); return true;
    case kMethodToggleListsCommand: ShowLists(!fLayout.shown); return true;
    case kMethodSaveLayoutCommand: SaveListLayout(fLayout); return true;
    default: return View() && View()->HandleMenuCommand(command);
    }
}

void MethodEditor::Draw(VPainter& painter)
{
    painter.SetFillRGB(255, 255, 255);
    painter.PaintRect(0, 0, GetWidth(), GetHeight());
}

bool MethodEditor::CloseBoxPressed()
{
    // Deletes this window, so nothing of it is used after the call.
    CloseEditor(this, true);
    return true;
}

bool MethodEditor::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    // The menu bar belongs to the window in front, so it is installed again whenever an editor
    // comes forward.
    if (code == kNotifyActivate) {
        InstallMenuBar(kMethodEditorBar);
        // Macro files edited meanwhile take effect (once the macros are in use).
        if (MacrosLoaded())
            ReloadMacrosIfChanged();
        if (View())
            View()->RequestFocus();
    }
    return VWindow::Notify(sender, code, data);
}

// ---- Entry points

int64_t OpenMethodEditor(Handle record, int32_t command, void* data, int32_t extra, void* data2)
{
    // Commands with either of these bits set are declined before any editor is looked up.
    if (command & 0x80000000 || command & 0x80)
        return 0;
    MethodEditor* editor = nullptr;
    // The record handle is what ties a design window to its editor; each editor is constructed
    // with one.
    for (MethodEditor* e : Editors())
        if (e->Record() == record)
            editor = e;
    // Opens a method: data is its name as a Pascal string or null, and extra its id. A flowchart
    // goes to its own window and no MethodEditor is made.
    if (command == 0) {
        const uint8_t* name = static_cast<const uint8_t*>(data);
        if (IsFlowchartMethod(int16_t(extra)))
            return OpenFlowchartWindow(int16_t(extra), 0, name) ? 1 : 0;
        editor = new MethodEditor(record);
        if (!editor->OpenMethod(int16_t(extra), name ? Wide(name) : std::u16string())) {
            // Closed without saving, since the method could not be loaded and a save would store
            // an empty text.
            CloseEditor(editor, false);
            return 0;
        }
        return 1;
    }
    // Every command from here on works on an open editor.
    if (!editor)
        return 0;
    switch (command) {
    case 2: CloseEditor(editor, true); return 1;
    // Closes and drops the changes: the document is marked unchanged and CloseEditor is told not
    // to save.
    case 7:
        editor->Document().SetDirty(false);
        CloseEditor(editor, false);
        return 1;
    case 8: return editor->Save() ? 1 : 0;
    // Selects the first place where the text given as a Pascal string occurs, and answers 0 when
    // there is none.
    case 15: {
        const uint8_t* text = static_cast<const uint8_t*>(data);
        if (!text || !editor->Document().SelectFirst(Wide(text)))
            return 0;
        editor->View()->Changed();
        return 1;
    }
    case 19: {
        const uint32_t what = uint32_t(extra);
        if (what == 0x50524E54) // 'PRNT'
            return editor->RunCommand(kMethodPrintCommand) ? 1 : 0;
        if (what == 0x554E444F) // 'UNDO'
            return editor->RunCommand(kMethodUndoCommand) ? 1 : 0;
        if (what == 0x5245444F) // 'REDO'
            return editor->RunCommand(kMethodRedoCommand) ? 1 : 0;
        return 0;
    }
    // Writes the selection to data as a Pascal string, without its markers. The caller's buffer
    // must have room for 256 bytes, as up to 255 characters follow the length.
    case 127: {
        uint8_t* out = static_cast<uint8_t*>(data);
        if (!out)
            return 0;
        const std::string text = Mac(WithoutMarkers(editor->Document().SelectionWideText()));
        out[0] = uint8_t(std::min<size_t>(text.size(), 255));
        std::memcpy(out + 1, text.data(), out[0]);
        return 1;
    }
    default: (void)data2; return 0;
    }
}

void SetMethodEditorTableName(const std::u16string& name) { gNextTableName = name; }

// Editors with their lists hidden are left out, because ShowLists fills them when they appear;
// closing ones are not worth the work.
void RefreshMethodEditorLists()
{
    for (MethodEditor* e : Editors())
        if (!e->IsClosing() && e->ListLayout().shown)
            e->RefreshLists();
}

// Id 0 finds nothing, as any number of new methods can share it.
MethodEditor* FindMethodEditor(int16_t methodId)
{
    for (MethodEditor* e : Editors())
        if (methodId != 0 && e->Document().MethodId() == methodId)
            return e;
    return nullptr;
}

// The uppermost visible editor, even with other windows above it. FrontMethodEditor differs in
// that the first window able to be in front must itself be an editor.
MethodEditor* TopmostMethodEditor()
{
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next) {
        if (!w->visible)
            continue;
        for (MethodEditor* e : Editors())
            if (e->GetToolboxWindow() == w)
                return e;
    }
    return nullptr;
}

MethodEditor* FrontMethodEditor()
{
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next) {
        // The tool bar's strip lies above every window but is never the front one.
        if (!w->visible || w->neverFront)
            continue;
        for (MethodEditor* e : Editors())
            if (e->GetToolboxWindow() == w)
                return e;
        return nullptr;
    }
    return nullptr;
}

int32_t CountMethodEditors() { return int32_t(Editors().size()); }

// Finds the method by name, makes it if asked, and gives back its editor. Null does not have to
// mean failure: a flowchart opens in its own window and has no editor to return.
MethodEditor* EditMethodNamed(const std::u16string& name, bool create)
{
    if (name.empty())
        return nullptr;
    int16_t id = 0;
    for (const MethodEntry& e : MethodTable())
        if (SameName(e.name, name))
            id = e.id;
    if (id == 0 && !create)
        return nullptr;
    if (id == 0) {
        // The method is made first (record and empty code); the editor opens on it.
        const std::string bytes = Mac(name);
        uint8_t pascal[32] = { uint8_t(std::min<size_t>(bytes.size(), 31)) };
        std::memcpy(pascal + 1, bytes.data(), pascal[0]);
        if (MakeProjectMethod(pascal, "", &id) < 0)
            return nullptr;
        RefreshMethodEditorLists();
    }
    if (IsFlowchartMethod(id)) {
        // A flowchart has its own window; there is no line editor to hand back. The
        // error a failed run left names its box (the line), told as the box is shown.
        uint8_t title[256] = { uint8_t(std::min<size_t>(name.size(), 31)) };
        std::memcpy(title + 1, Mac(name).data(), title[0]);
        // Reading the pending error takes it away, so it is put back at once for the flowchart
        // window to show.
        const PendingMethodError pending = TakePendingMethodError();
        int16_t box = 0;
        if (pending.set) {
            SetPendingMethodError(pending.line, pending.message);
            box = int16_t(-std::clamp<int32_t>(pending.line, 1, INT16_MAX));
        }
        OpenFlowchartWindow(id, box, title);
        return nullptr;
    }
    // A method has one editor at most: a second request brings the open window to the front, with
    // its unsaved text.
    if (MethodEditor* open = FindMethodEditor(id)) {
        if (TbWindow* w = open->GetToolboxWindow())
            TbWindowSelect(w);
        return open;
    }
    Handle record = NewDesignWindowRecord(kMethodEditorRecordKind);
    uint8_t pascal[256] = { uint8_t(std::min<size_t>(name.size(), 31)) };
    const std::string bytes = Mac(name);
    std::memcpy(pascal + 1, bytes.data(), pascal[0]);
    if (OpenMethodEditor(record, 0, pascal, id, nullptr) == 0)
        return nullptr;
    // The constructor has just appended the new editor, so it is the last in the list.
    return Editors().empty() ? nullptr : Editors().back();
}

// Opens a method in whichever window suits it. Making a flowchart is handled here, since
// EditMethodNamed creates line methods; a name that exists already opens as what it is, whatever
// the flowchart argument says.
bool OpenMethodNamed(const std::u16string& name, bool create, bool flowchart)
{
    if (name.empty())
        return false;
    int16_t id = 0;
    for (const MethodEntry& e : MethodTable())
        if (SameName(e.name, name))
            id = e.id;
    uint8_t title[256] = { uint8_t(std::min<size_t>(name.size(), 31)) };
    std::memcpy(title + 1, Mac(name).data(), title[0]);
    if (id == 0 && create && flowchart) {
        // The code comes first because it yields the id the table record needs. The structure is
        // marked as changed once both exist.
        id = NewFlowchartMethodCode();
        if (id == 0 || !AddMethodRecord(name, id))
            return false;
        TouchStructureStamp();
        return OpenFlowchartWindow(id, 0, title) != nullptr;
    }
    if (IsFlowchartMethod(id))
        return OpenFlowchartWindow(id, 0, title) != nullptr;
    return EditMethodNamed(name, create) != nullptr;
}

void ChooseMethodToEdit()
{
    std::vector<std::string> names;
    // Methods in the trash (left out of the lists) are not offered.
    for (const MethodEntry& e : MethodTable())
        if (!(e.attributes & kMethodUnlisted))
            names.push_back(Mac(e.name));
    const std::string list = JoinDialogArray(names);
    DialogVariables vars { { "vMethods", list }, { "vName", "" }, { "xMethod", "0" }, { "cFlowchart", "0" } };
    FormDialogAnswer answer;
    // A click on the list names its method in the name field; the chooser goes on.
    int32_t shown = 0;
    // The form comes back after every click in the list, until it is dismissed or one of the two
    // buttons ends it.
    do {
        vars["vMethods"] = list;
        FocusFormObject(vars, "vName");
        answer = RunFormDialog(kMethodChooserForm, vars);
        const int32_t row = std::atoi(vars["xMethod"].c_str());
        // Rows count from 1. The name is copied when the row has changed, so a name typed over the
        // chosen one is not overwritten by the same row on the next pass.
        if (row >= 1 && size_t(row) <= names.size() && row != shown)
            vars["vName"] = names[size_t(row) - 1];
        shown = row;
    } while (answer.accepted && answer.button != "bOK" && answer.button != "bNew");
    if (!answer.accepted)
        return;
    std::string typed = vars["vName"];
    // Trailing blanks and line ends would make the name differ from the one in the method table.
    while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\r' || typed.back() == '\n'))
        typed.pop_back();
    std::u16string name;
    // Read as unsigned, since a negative char would index the table before its start.
    for (unsigned char c : typed)
        name += c < 0x80 ? char16_t(c) : kMacRomanHighToUnicode[c - 0x80];
    if (name.empty()) {
        VSystem::Beep();
        return;
    }
    if (!OpenMethodNamed(name, answer.button == "bNew", vars["cFlowchart"] == "1"))
        VSystem::Beep();
}

void CloseAllMethodEditors()
{
    // CloseEditor takes the editor off the list, so the loop looks at the list afresh each time
    // and comes to an end; an iterator would not survive the erase.
    while (!Editors().empty())
        CloseEditor(Editors().back(), true);
}

// The hook found at installation, called once the editors are closed and put back by
// StopMethodEditor.
static void (*gClosingBeforeEditors)() = nullptr;

// The editors are saved and closed before the closing ends the processes, whose end
// takes their windows.
static void CloseEditorsBeforeClosing()
{
    CloseAllMethodEditors();
    if (gClosingBeforeEditors)
        gClosingBeforeEditors();
}

namespace {
// One callback for the whole program, with its flags; a second plug-in is refused until the first
// is forgotten.
MethodEditorPluginCallback gPluginCallback = nullptr;
uint16_t gPluginCallbackFlags = 0;
} // namespace

// Answers 0 on success and 0xFFFF when a callback is already set, none is given, or the top flag
// bit is on. As an int32_t the refusal is 65535 and not -1.
int32_t SetMethodEditorPluginCallback(MethodEditorPluginCallback callback, uint16_t flags)
{
    if (gPluginCallback || !callback || (flags & 0x8000) != 0)
        return 0xFFFF;
    gPluginCallback = callback;
    gPluginCallbackFlags = flags;
    return 0;
}

// Flags may be null when the caller wants just the callback, which is itself null when none is
// set.
MethodEditorPluginCallback MethodEditorPluginCallbackOf(uint16_t* flags)
{
    if (flags)
        *flags = gPluginCallbackFlags;
    return gPluginCallback;
}

void ForgetMethodEditorPluginCallback()
{
    gPluginCallback = nullptr;
    gPluginCallbackFlags = 0;
}

namespace {

// Answers plug-ins in their parameter block: whether an editor's text has changed, or the
// registration of a callback. Anything else gets a bad parameter error.
void ServeMethodEditorService(PluginParamBlock& block)
{
    const uint32_t request = block.Get<uint32_t>(kPbArg1);
    if (request == kMethodEditorDirtyRequest) {
        const uint32_t id = block.Get<uint32_t>(kPbHandle);
        for (MethodEditor* e : Editors()) {
            TbWindow* w = e->GetToolboxWindow();
            // Id 0 matches nothing, and a window belonging to another process is treated as not
            // found.
            if (w != nullptr && id != 0 && w->id == id && ProcessOfWindow(w) == CurrentProcessNumber()) {
                block.SetInt32(kPbArg2, e->Document().IsDirty() ? 1 : 0);
                return;
            }
        }
        block.SetInt16(kPbError, kApiErrBadParameter);
    } else if (request == kMethodEditorCallbackRequest) {
        auto callback = reinterpret_cast<MethodEditorPluginCallback>(
            ApiAddressArgument(block, kPbHandle, kSqAddressRoutine));
        if (callback == nullptr)
            return; // the bad id is answered
        const int32_t answer = SetMethodEditorPluginCallback(callback, uint16_t(block.Get<uint32_t>(kPbArg2)));
        block.SetInt32(kPbArg2, answer);
        if (answer != 0)
            block.SetInt16(kPbError, -1);
    } else {
        block.SetInt16(kPbError, kApiErrBadParameter);
    }
}

} // namespace

// A read-only view of a method inside another window. It uses the editor's document and pane but
// is no MethodEditor, so it does not appear in the list of editors and is not saved or closed with
// them.
ME_MethodTextArea::ME_MethodTextArea(VFrame* parent, const VRect& rect)
    : fDocument(std::make_unique<ME_Document>())
{
    fDocument->SetEditable(false);
    fScroller = new VViewSplitter(parent, true, false, false, false);
    fScroller->SetPositionAndSize(rect.x, rect.y, rect.width, rect.height, kInvalNone);
    fView = new ME_EditorView(fScroller, fDocument.get());
    fScroller->SetScrolledView(fView, false);
}

ME_MethodTextArea::~ME_MethodTextArea()
{
    // The scroller and its pane go with their parent when it closes first.
    if (fScroller && fView && fDocument->HasPane(fView))
        delete fScroller;
}

ME_MethodTextArea* InstallMethodTextArea(VFrame* parent, const VRect& rect)
{
    return parent ? new ME_MethodTextArea(parent, rect) : nullptr;
}

// Shows the method in place of the one before. When it cannot be loaded the area is left empty,
// without the old text or a partly loaded one.
bool ShowMethodInArea(ME_MethodTextArea* area, int16_t methodId)
{
    if (!area)
        return false;
    ME_Document& doc = area->Document();
    doc.Reset();
    const bool loaded = doc.LoadMethod(methodId);
    // Shown, never edited.
    doc.SetEditable(false);
    if (!loaded)
        doc.Reset();
    if (area->View())
        area->View()->Changed(false);
    return loaded;
}

void ClearMethodArea(ME_MethodTextArea* area)
{
    if (!area)
        return;
    area->Document().Reset();
    if (area->View())
        area->View()->Changed(false);
}

// Puts the editor in place of the hooks other parts call. The closing hook and the design command
// handler found here are kept, as both are called on from the new ones; installing twice without a
// stop would make them call themselves.
void InstallMethodEditor()
{
    gClosingBeforeEditors = TheApplicationHooks().beforeClosingStages;
    TheApplicationHooks().beforeClosingStages = CloseEditorsBeforeClosing;
    InstallMethodEditorSettings();
    ForgetSyntaxStyles();
    ForgetMethodEditorFont();
    ForgetBracketFlashMode();
    SetMethodEditorRefresher(RefreshEditors);
    gPreviousDesignCommand = TheMenuBarServices().runDesignCommand;
    TheMenuBarServices().runDesignCommand = RunDesignCommand;
    gErrorDialogServices.RequestOpenInEditor = OpenFailingMethod;
    TheBreakListLinks().openMethodEditorAt = OpenAtBreakPoint;
    gCompilerServices.SaveOpenEditors = SaveEditorsForCompiler;
    gCompilerServices.OpenMethodAtLine = OpenMethodForCompiler;
    InstallMethodTypeAheadMacros();
    TheDesignServices().FillMacroList = FillMacroList;
    InstallMethodTipsWindow();
    InstallCommentRobot();
    InstallRecentSearches();
    RegisterApiService(kApiMethodEditorService, ServeMethodEditorService);
}

// Undoes InstallMethodEditor. The plug-in service goes first and the editors are closed next,
// while the services that saving and closing may call are still connected.
void StopMethodEditor()
{
    RegisterApiService(kApiMethodEditorService, nullptr);
    CloseAllMethodEditors();
    // Put back if it is still ours, so a hook set by someone else since then is not lost.
    if (TheApplicationHooks().beforeClosingStages == CloseEditorsBeforeClosing)
        TheApplicationHooks().beforeClosingStages = gClosingBeforeEditors;
    gClosingBeforeEditors = nullptr;
    TheMenuBarServices().runDesignCommand = gPreviousDesignCommand;
    gPreviousDesignCommand = nullptr;
    // A freshly made services object supplies the default function, here and for the compiler's
    // two hooks.
    gErrorDialogServices.RequestOpenInEditor = ErrorDialogServices {}.RequestOpenInEditor;
    TheBreakListLinks().openMethodEditorAt = nullptr;
    gCompilerServices.SaveOpenEditors = CompilerServices {}.SaveOpenEditors;
    gCompilerServices.OpenMethodAtLine = CompilerServices {}.OpenMethodAtLine;
    ReleaseMethodTypeAheadMacros();
    // An empty function and not null, so the list's caller can go on calling it.
    TheDesignServices().FillMacroList = [](void*) {};
    ME_TipsWindow::CloseCurrent();
    SetMethodCandidatesHook(nullptr);
    ReleaseCommentRobot();
    ReleaseRecentSearches();
    SetMethodEditorRefresher(nullptr);
    // The settings go back to their defaults one by one, which leaves any other members of
    // gSettingsServices as they are.
    const SettingsServices least;
    gSettingsServices.GetSyntaxStyle = least.GetSyntaxStyle;
    gSettingsServices.SetSyntaxStyle = least.SetSyntaxStyle;
    gSettingsServices.RefreshMethodEditors = least.RefreshMethodEditors;
    gSettingsServices.GetMethodEditorFont = least.GetMethodEditorFont;
    gSettingsServices.SetMethodEditorFont = least.SetMethodEditorFont;
    gSettingsServices.GetIndentation = least.GetIndentation;
    gSettingsServices.SetIndentation = least.SetIndentation;
}
