// The list box of a form ('GDTL', kind 22) in the form editor and as the form resource
// stores it: its frame part (rectangle, name, appearance, layer, the list-box variable
// and its kind), its options, event set and method, then the grid view's own chunks
// ("GRID" and each column's), which the view reads and writes itself. Its runtime
// record carries the view's stream as the description handle the running list box is
// built from.
//
// In the editor every column and every header is a selectable sub-object (two per
// column, the column's first, in column order, in the child chain); they are never
// stored: they are made from the view after each read and kept in step with every
// change of the column set. The property list's questions go to the selected headers,
// else the selected columns, while the editor works inside the list box, else to the
// list box itself.
#pragma once

#include "design/formobjects/LayoutFrame.h"
#include "design/formobjects/VarObject.h"
#include "forms/listbox/VLayoutGridView.h"
#include "forms/services/LayoutGridServices.h"

#include <memory>
#include <string>

class ListBoxObject;
class VGridFont;

// A column or a header of a list box as the editor selects it.
class VGridSubObject : public VarObject {
public:
    VGridSubObject(ListBoxObject* owner, int32_t column);
    bool IsGridSubObject() const override { return true; }
    int32_t ReadChunk(FormChunkState*, IFFContext*) override { return 0; }
    int32_t WriteChunks(FormChunkState*, IFFContext*) override { return 0; }
    Handle MakeRuntimeRecord() override { return nullptr; }

    int32_t GetColumnIndex() const { return fColumn; }
    void SetColumnIndex(int32_t column) { fColumn = column; }
    // 0 when the column is hidden.
    int32_t GetColumnWidth() const;
    void SetColumnWidth(int16_t width);
    ListBoxObject* Owner() const;
    VLayoutGridView* View() const;

    // Forwarded to the owning list box, which answers for its selected sub-objects.
    int32_t IsPropertyApplicable(int32_t id) const override;
    bool GetProperty(int32_t id, LayoutPropertyValue* value) override;
    bool SetProperty(int32_t id, const LayoutPropertyValue& value, bool* refreshList, bool* redraw) override;

    // The column's (header's) name, at most 32 characters.
    virtual std::u16string GetItemName() const = 0;
    virtual void SetItemName(const std::u16string& name) = 0;
    // Text colour and the two background colours (a header has none: 0, 0).
    virtual void GetColors(int32_t* text, int32_t* even, int32_t* odd) const = 0;
    virtual void SetColors(int32_t text, int32_t even, int32_t odd) = 0;
    void SetStyleSheet(int16_t id);
    void GetStyleSheet(int16_t* id) const;
    void SetFont(int16_t font, int16_t alignment, int16_t size, int16_t styleBits);
    void GetFont(int16_t* font, int16_t* alignment, int16_t* size, int16_t* styleBits) const;
    // The variable: the array the column shows, or the header's.
    virtual std::u16string GetVariableText() const = 0;
    virtual void SetVariableText(const std::u16string& name) = 0;

protected:
    virtual VGridFont CurrentFont() const = 0;
    virtual void ApplyFont(const VGridFont& font, int32_t mask) = 0;
    void Changed();
    int32_t fColumn;
};

class VGridSubObjectColumn final : public VGridSubObject {
public:
    using VGridSubObject::VGridSubObject;
    int16_t GetSubObjectKind() const override { return 1; }
    LayoutObject* Clone() const override { return new VGridSubObjectColumn(*this); }
    // The variable defaults, then the name as the column's name and the column's own
    // defaults.
    void InitDefaults() override;
    std::u16string GetItemName() const override;
    void SetItemName(const std::u16string& name) override;
    void GetColors(int32_t* text, int32_t* even, int32_t* odd) const override;
    void SetColors(int32_t text, int32_t even, int32_t odd) override;
    std::u16string GetVariableText() const override;
    void SetVariableText(const std::u16string& name) override;
    bool GetFlagProperty(int32_t id) const override;
    void SetFlagProperty(int32_t id, bool on) override;
    void SetEntryFilter(const std::u16string& filter);
    bool GetEntryFilter(std::u16string* out) const;
    void SetChoiceList(int16_t id);
    void SetRequiredList(int16_t id);
    void SetExcludedList(int16_t id);
    int16_t GetChoiceList() const;
    int16_t GetRequiredList() const;
    int16_t GetExcludedList() const;
    void SetEventSet(uint32_t low, uint32_t high);
    void GetEventSet(uint32_t* low, uint32_t* high) const;

protected:
    VGridFont CurrentFont() const override;
    void ApplyFont(const VGridFont& font, int32_t mask) override;
};

class VGridSubObjectHeader final : public VGridSubObject {
public:
    using VGridSubObject::VGridSubObject;
    int16_t GetSubObjectKind() const override { return 2; }
    LayoutObject* Clone() const override { return new VGridSubObjectHeader(*this); }
    // The variable defaults, then the name as the header's name and title.
    void InitDefaults() override;
    std::u16string GetItemName() const override;
    void SetItemName(const std::u16string& name) override;
    void GetColors(int32_t* text, int32_t* even, int32_t* odd) const override;
    void SetColors(int32_t text, int32_t even, int32_t odd) override;
    std::u16string GetVariableText() const override;
    void SetVariableText(const std::u16string& name) override;
    // The help tip by number (list and item are looked up again by the view).
    void GetTip(int16_t* tip, int16_t* list, int16_t* item) const;
    void SetTip(int16_t tip, int16_t list, int16_t item);

protected:
    VGridFont CurrentFont() const override;
    void ApplyFont(const VGridFont& font, int32_t mask) override;
};

class ListBoxObject : public VLayoutFrame, public LayoutGridOwner {
public:
    explicit ListBoxObject(LayoutEditor* editor);
    ListBoxObject(const ListBoxObject& other);
    // An object the editor turns into a list box: its common settings, the vertical
    // scroll bar shown.
    ListBoxObject(const LayoutObject& source, int32_t flags);
    ~ListBoxObject() override;

    int16_t GetClassKind() const override { return 37; }
    uint8_t GetKind() const override { return kLayoutKindListBox; }
    int32_t ReadChunk(FormChunkState* state, IFFContext* context) override;
    int32_t WriteChunks(FormChunkState* state, IFFContext* context) override;
    Handle MakeRuntimeRecord() override;
    LayoutObject* Clone() const override { return new ListBoxObject(*this); }
    // A list box drawn in the editor: its variable from its name, appearance 6, headers,
    // both scroll bars, both grid lines in 0xAAAAAA and one column.
    void InitDefaults() override;
    bool HasSubObjects() const override { return true; }
    // A damaged list box keeps the columns read before the damage.
    bool KeepsWhatItRead() const override { return true; }
    void PageEntered(int32_t oldPage) override;
    VFrame* ViewFrame() const override;
    bool GetFlagProperty(int32_t id) const override;
    void SetFlagProperty(int32_t id, bool on) override;

    int32_t IsPropertyApplicable(int32_t id) const override;
    bool GetProperty(int32_t id, LayoutPropertyValue* value) override;
    bool SetProperty(int32_t id, const LayoutPropertyValue& value, bool* refreshList, bool* redraw) override;

    VLayoutGridView& View() { return *fView; }
    const VLayoutGridView& View() const { return *fView; }
    int32_t GetColumnCount() const { return fView ? fView->GetColumnCount() : 0; }
    // A new last column showing the array `arrayName` under the title, `width` wide.
    void AddColumn(const std::u16string& arrayName, const std::u16string& title, int16_t width);

    // ---- The column set, with the sub-objects kept in step.
    void InsertColumns(int32_t at, int32_t count, bool withDefaults);
    void DeleteColumns(int32_t from, int32_t count);
    void MoveColumnSubObjects(int32_t from, int32_t to) override;
    // The column inserted at `column` with every setting of the column that moved right,
    // and a copy of its method.
    void DuplicateColumn(int32_t column);
    // A sub-object linked after the last; one of the list box's own unlinked and
    // deleted (false, nothing done, for any other object).
    void AppendSubObject(LayoutObject* child) { AppendChild(child); }
    bool RemoveSubObject(LayoutObject* child);
    VGridSubObjectColumn* ColumnSubObject(int32_t column) const;
    VGridSubObjectHeader* HeaderSubObject(int32_t column) const;

    // ---- Selection of sub-objects (kinds 1 columns, 2 headers; modes 0 alone, 1 add,
    // 2 remove).
    void SelectSubObjects(int32_t from, int32_t count, int16_t mode, int16_t kind) override;
    void SelectSubObject(LayoutObject* object) override;
    void DeselectSubObject(LayoutObject* object) override;
    void EnterSubObjectEditing(LayoutEditor* editor);
    void LeaveSubObjectEditing();
    // The editor's markers over the columns (options 0x01 methods, 0x02 library
    // pictures, 0x40 style sheets, 0x80 entry filters).
    void DrawMarkers(int32_t options);

    // ---- Column methods.
    void EditColumnMethod(int32_t column) override;
    int16_t GetColumnMethod(int32_t column) const;
    void SetColumnMethod(int32_t column, int16_t id);
    int16_t DuplicateColumnMethod(int32_t column);
    // After a paste: own copies of the methods of the list box and of its columns.
    void DuplicateMethodsAfterPaste(LayoutEditor* editor);

    // ---- The editor view's requests.
    void DoColumnCommand(int32_t command, int32_t column) override;
    void NoteObjectChanged() override;
    void OpenPropertyList() override;
    void InvalidateInEditor() override { BumpChangeCount(); }

    // ---- One column's or header's properties (false: not one of theirs).
    bool GetColumnProperty(int32_t column, int32_t id, LayoutPropertyValue* value) const;
    bool SetColumnProperty(int32_t column, int32_t id, const LayoutPropertyValue& value, bool* refreshList);
    bool GetHeaderProperty(int32_t column, int32_t id, LayoutPropertyValue* value) const;
    bool SetHeaderProperty(int32_t column, int32_t id, const LayoutPropertyValue& value, bool* refreshList);

    // The variables the form uses: which 0 the list box's, 1 column n's, 2 header n's,
    // 3 to 5 the row arrays, 6 header n's picture variable.
    void DescribeVariable(int32_t which, int32_t column, std::u16string* name, int32_t* scope, int32_t* typeCode,
        int16_t* methodId) const;

    // The view as its stream (a new handle, null without memory), and read back from
    // one with the sub-objects made again.
    Handle ViewStream() const;
    bool RestoreViewStream(Handle h);

    uint8_t fOption249 = 0, fOption250 = 0;
    int32_t fColumnCount = 0;

private:
    void MakeView();
    // The sub-objects made again from the view's columns.
    void RebuildSubObjects();
    void RenumberSubObjects();
    int32_t ColumnApplicable(int32_t id) const;
    std::vector<int32_t> SelectedColumns(bool headers) const;

    std::unique_ptr<VLayoutGridView> fView;
};

void RegisterListBoxObject();

// The colour the property list shows and takes for the look's default.
inline constexpr int32_t kDefaultColorProperty = int32_t(0xFF000001u);
// Picture format choices 1-6 and the stored codes.
int32_t PictureFormatCodeOfChoice(int32_t choice);
int32_t PictureFormatChoiceOfCode(int32_t code);
