// The method editor window: one method of the structure in a window of its own, a
// pane of its text (ME_EditorView) in a scroller, its parts placed where the shipped
// form "method_editor" puts them as the window is sized, registered with the design
// windows (kind 1, the method's number) and showing the method editor's menu bar while
// in front. OpenMethodEditor is the one entry point of the design environment; the
// Design menu's "Methods" item opens the chooser of the structure's methods.
#pragma once

#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodEditorView.h"
#include "design/methodeditor/MethodLists.h"
#include "design/methodeditor/MethodToolbar.h"
#include "forms/runtime/ProgramForms.h"
#include "framework/windows/VWindow.h"

#include <functional>

#include <cstdint>
#include <memory>
#include <string>

inline constexpr int32_t kMethodEditorMinWidth = 380;
inline constexpr int32_t kMethodEditorMinHeight = 350;
inline constexpr uint8_t kMethodEditorRecordKind = 1;
inline constexpr int32_t kDesignMethodsCommand = MenuCommand(1501, 4);
inline constexpr const char* kMethodChooserForm = "method_chooser";
// The form the window takes the places of its parts from (resources/MethodEditor.forms.txt).
inline constexpr const char* kMethodEditorForm = "method_editor";

// The window's search field ("me_SearchFieldW", along the window's bottom): a line typed there and Return finds it
// in the method (from the selection's start, once more from the method's start); the
// find text of the dialogs stays. Escape or Tab gives the focus back to the pane.
class ME_SearchField : public VFrame {
public:
    // `pane`: the window's active pane.
    ME_SearchField(VFrame* parent, std::function<ME_EditorView*()> pane);
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    int32_t KeyDown(const TbEventRecord& event) override;
    void SetFocused() override;
    void LoseFocus(VFrame* newFocus) override;
    const std::u16string& Text() const { return fText; }

private:
    std::function<ME_EditorView*()> fPane;
    std::u16string fText;
};

// "vError": the document's last line problem, beside the search field.
class ME_ErrorLine : public VFrame {
public:
    ME_ErrorLine(VFrame* parent, const ME_Document& document) : VFrame(parent), fDocument(document) { }
    void Draw(VPainter& painter) override;

private:
    const ME_Document& fDocument;
};

// The document outlives the window's views: it is a base made before the window.
struct MethodEditorDocument {
    std::unique_ptr<ME_Document> fDocument = std::make_unique<ME_Document>();
};

class VViewSplitter;

class MethodEditor : private MethodEditorDocument, public VWindow {
public:
    explicit MethodEditor(Handle record);
    ~MethodEditor() override;

    ME_Document& Document() { return *fDocument; }
    // The active pane (the focused one of the split panes, else the first).
    ME_EditorView* View() const;
    VViewSplitter* Panes() const { return fScroller; }
    ME_SearchField* SearchField() const { return fSearch; }
    ME_ErrorLine* ErrorLine() const { return fErrorLine; }
    // The form "method_editor" as read when the window was made (empty when missing).
    const ProgramForm& Form() const { return fForm; }
    Handle Record() const { return fRecord; }

    // Opening (command 0): the method by number (0: a new method of that name).
    bool OpenMethod(int16_t methodId, const std::u16string& name);
    // Saves the code (a new method joins the structure's method table); false when
    // the code was to be written and was not.
    bool Save();
    // A menu command while the window is in front: true when taken.
    bool RunCommand(int32_t command);
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    // The close box saves and closes (the window is gone after).
    bool CloseBoxPressed() override;
    // The gaps between the window's parts are painted, so that what lay over them
    // (the type-ahead list) is gone once it closes.
    void Draw(VPainter& painter) override;
    // A release outside the panes still ends a drag of a pane's selection.
    bool DispatchClick(VClic& click) override;

    // The element lists below the pane (Lists(i) for i below the layout's count).
    const ME_ListLayout& ListLayout() const { return fLayout; }
    ME_ElementList* List(int32_t i) const { return i >= 0 && i < kMaxMethodLists ? fLists[size_t(i)] : nullptr; }
    ME_ListSplitter* ListSplitter() const { return fSplitter; }
    VFrame* ListSeparator(int32_t i) const { return i >= 0 && i < kMaxMethodLists ? fSeparators[size_t(i)] : nullptr; }
    void ShowLists(bool shown);
    // Another layout (the stored one read again): the lists filled and laid out.
    void ApplyListLayout(const ME_ListLayout& layout);
    // A double click's text at the pane's selection.
    void InsertText(const std::u16string& text);
    // A kind chosen in a title's menu (21 adds a list, 22 removes this one; kind 2 the
    // fields of table `parameter`).
    void ChooseListKind(int32_t index, int32_t kind, int32_t parameter = 0);
    // The lists' content again (the structure changed).
    void RefreshLists();
    const std::u16string& TableName() const { return fTableName; }
    ME_Toolbar* Toolbar() const { return fToolbar; }
    // A tool bar button by its object's name; Shift as for a click.
    void PressToolButton(const std::string& name, bool shift);
    // The method got a new name (its properties): the document and the title follow.
    void Renamed(const std::u16string& name);

private:
    void LayOut(bool afterDrag);
    void FillList(int32_t i);
    std::vector<bool> KindStates(int32_t index) const;

    // Where the form puts an object in the window as it is now; `fallback` when the
    // form or the object is missing.
    TbRect Placed(const char* name, const TbRect& fallback) const;

    Handle fRecord;
    ProgramForm fForm;
    VViewSplitter* fScroller = nullptr;
    ME_SearchField* fSearch = nullptr;
    ME_ErrorLine* fErrorLine = nullptr;
    std::u16string fTitle;
    std::u16string fTableName;
    ME_ListLayout fLayout;
    std::array<ME_ElementList*, kMaxMethodLists> fLists {};
    std::array<VFrame*, kMaxMethodLists> fSeparators {};
    ME_ListSplitter* fSplitter = nullptr;
    ME_Toolbar* fToolbar = nullptr;
    bool fLaidOut = false;
};

// The table name the next editor takes (the lists of kind 3); the given name is cleared then.
void SetMethodEditorTableName(const std::u16string& name);
// Every editor's lists filled again (tables, fields or methods changed).
void RefreshMethodEditorLists();

// Commands: 0 open (data: the method's name, a Pascal string; extra: its number, 0
// for a new one; a flowchart opens in the flowchart editor), 2 close, 7 close unchanged, 8 save, 15 select the first occurrence
// of the text data, 19 'UNDO', 'REDO', 'PRNT' in extra, 127 the selection's text (at
// most 255 bytes) into data. A command with the high bit set, or an unknown one,
// does nothing. The low byte of the result is 1 when the command was taken.
int64_t OpenMethodEditor(Handle record, int32_t command, void* data, int32_t extra, void* data2);

// The editor of a method already open (null when none), the one in front.
MethodEditor* FindMethodEditor(int16_t methodId);
MethodEditor* FrontMethodEditor();
// The shown editor whose window lies highest, whatever other window is in front of it.
MethodEditor* TopmostMethodEditor();
int32_t CountMethodEditors();
// Opens the method of that name, made when `create` and there is none; null when it
// is missing (and not to be made) or cannot be loaded.
MethodEditor* EditMethodNamed(const std::u16string& name, bool create);
// The method of that name in its window: a flowchart in the flowchart editor, any other
// in a method editor; made when `create` and there is none, as a flowchart when
// `flowchart`. False when nothing opened.
bool OpenMethodNamed(const std::u16string& name, bool create, bool flowchart = false);
// Design > Methods: the chooser of the structure's methods ("Open" or "New").
void ChooseMethodToEdit();
// Closes (saving) every editor.
void CloseAllMethodEditors();

// The one design plug-in callback of the method editor, kept with its flags (the editor
// does not call it). 0, or 0xFFFF when one is registered already, the callback is null
// or flag bit 15 is set.
using MethodEditorPluginCallback = int32_t (*)(int32_t selector, void* data);
int32_t SetMethodEditorPluginCallback(MethodEditorPluginCallback callback, uint16_t flags);
MethodEditorPluginCallback MethodEditorPluginCallbackOf(uint16_t* flags = nullptr);
void ForgetMethodEditorPluginCallback();

// Plug-in selector 440, by the four characters at 272: "dirt" answers at 276 whether
// the method editor whose window id is at 266 holds unsaved changes (-50 when that is
// no method editor of the calling process); "smec" registers the routine whose id is
// at 266 as the callback above with the flags at 276, 276 then the answer (0 or
// 0xFFFF, 270 -1 for the latter). Another request: -50.
enum : int16_t { kApiMethodEditorService = 440 };
inline constexpr uint32_t kMethodEditorDirtyRequest = 0x64697274;    // 'dirt'
inline constexpr uint32_t kMethodEditorCallbackRequest = 0x736D6563; // 'smec'

// A method's text shown in another window (the explorer's preview): a pane over a
// document of its own that is locked and never editable, in a scroller made in the
// parent at the rectangle. Destroyed with the parent, or by its owner.
class ME_MethodTextArea {
public:
    ME_MethodTextArea(VFrame* parent, const VRect& rect);
    ~ME_MethodTextArea();
    ME_MethodTextArea(const ME_MethodTextArea&) = delete;
    ME_MethodTextArea& operator=(const ME_MethodTextArea&) = delete;
    ME_Document& Document() { return *fDocument; }
    ME_EditorView* View() const { return fView; }

private:
    std::unique_ptr<ME_Document> fDocument;
    VViewSplitter* fScroller = nullptr;
    ME_EditorView* fView = nullptr;
};
ME_MethodTextArea* InstallMethodTextArea(VFrame* parent, const VRect& rect);
// The area emptied (text, lines, selection, undo, break marks) and the method loaded;
// false (and the area empty) when it cannot be loaded.
bool ShowMethodInArea(ME_MethodTextArea* area, int16_t methodId);
void ClearMethodArea(ME_MethodTextArea* area);

// The layer's start and stop in the program.
void InstallMethodEditor();
void StopMethodEditor();
