// The form editor's undo commands beyond the bounds and the deleted and created
// objects: the page's object order, values of one object, entries of several,
// object methods and pages.
#pragma once

#include "design/formeditor/FormResource.h"
#include "design/formobjects/EditableObject.h"

#include <new>
#include <string>
#include <vector>

class ListBoxObject;

// The current page's top-level chain in order; applying relinks that page in that
// order (what puts objects in and out of the page on undo and redo), whichever page
// is shown then.
class UndoObjOrder : public UndoCmd {
public:
    explicit UndoObjOrder(LayoutEditor& editor);
    UndoObjOrder(LayoutEditor& editor, int16_t page);
    ~UndoObjOrder() override;
    UndoObjOrder(const UndoObjOrder&) = delete;
    UndoObjOrder& operator=(const UndoObjOrder&) = delete;
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;
    Handle Order() const { return fOrder; }

private:
    Handle fOrder = nullptr;
    int16_t fPage = 0;
};

// ---- Values of one object: each captures at its making what it puts back, and its
// inverse is a command of its kind made from the object as it is then.

// A value command over one object: Capture reads the object's values into the
// command, Restore writes them back.
class UndoValueCmd : public UndoCmd {
public:
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;
    LayoutObject* Object() const { return fObject; }

protected:
    explicit UndoValueCmd(LayoutObject* object) : fObject(object) {}
    // A new command of the same kind, made from the object now.
    virtual UndoValueCmd* Again() const = 0;
    virtual void Restore(LayoutEditor& editor) = 0;
    LayoutObject* fObject;
};

class UndoObjectNameCmd : public UndoValueCmd {
public:
    explicit UndoObjectNameCmd(LayoutObject* object);

private:
    UndoValueCmd* Again() const override { return new (std::nothrow) UndoObjectNameCmd(fObject); }
    void Restore(LayoutEditor& editor) override;
    uint8_t fName[32] {};
};

class UndoObjSizingOptionsCmd : public UndoValueCmd {
public:
    explicit UndoObjSizingOptionsCmd(LayoutObject* object);

private:
    UndoValueCmd* Again() const override { return new (std::nothrow) UndoObjSizingOptionsCmd(fObject); }
    void Restore(LayoutEditor& editor) override;
    uint8_t fFlags = 0;
};

// A boolean property of an editable object, by its id.
class UndoBooleanPropertyCmd : public UndoValueCmd {
public:
    UndoBooleanPropertyCmd(EditableObject* object, int32_t id);

private:
    UndoValueCmd* Again() const override;
    void Restore(LayoutEditor& editor) override;
    int32_t fId;
    uint8_t fValue = 0;
};

// The 64 event bits of an editable object.
class UndoScriptFlagsCmd : public UndoValueCmd {
public:
    explicit UndoScriptFlagsCmd(EditableObject* object);

private:
    UndoValueCmd* Again() const override;
    void Restore(LayoutEditor& editor) override;
    uint32_t fFlags[2] {};
};

// The display format of an editable object and, for a variable, its data kind.
class UndoDisplayFormatCmd : public UndoValueCmd {
public:
    explicit UndoDisplayFormatCmd(EditableObject* object);

private:
    UndoValueCmd* Again() const override;
    void Restore(LayoutEditor& editor) override;
    std::string fFormat;
    uint8_t fDataKind = 0;
};

// The table and field a field object shows.
class UndoTableFieldCmd : public UndoValueCmd {
public:
    explicit UndoTableFieldCmd(LayoutObject* field);

private:
    UndoValueCmd* Again() const override { return new (std::nothrow) UndoTableFieldCmd(fObject); }
    void Restore(LayoutEditor& editor) override;
    int16_t fTable = 0, fField = 0;
};

// The columns and rows of a button grid.
class UndoMatrixCmd : public UndoValueCmd {
public:
    explicit UndoMatrixCmd(LayoutObject* matrix);

private:
    UndoValueCmd* Again() const override { return new (std::nothrow) UndoMatrixCmd(fObject); }
    void Restore(LayoutEditor& editor) override;
    int16_t fColumns = 0, fRows = 0;
};

// The tip of an editable object: its id and two settings.
class UndoTipsIDCmd : public UndoValueCmd {
public:
    explicit UndoTipsIDCmd(EditableObject* object);

private:
    UndoValueCmd* Again() const override;
    void Restore(LayoutEditor& editor) override;
    int16_t fTip[3] {};
};

// A subform's table and flags, its two form names, its three options and its
// selection value; the bounds too, which a change of table or auto size re-fits.
class UndoSubFormCmd : public UndoValueCmd {
public:
    explicit UndoSubFormCmd(LayoutObject* subform);

private:
    UndoValueCmd* Again() const override { return new (std::nothrow) UndoSubFormCmd(fObject); }
    void Restore(LayoutEditor& editor) override;
    uint16_t fFlags = 0;
    int16_t fTable = 0;
    uint8_t fListForm[32] {}, fDetailForm[32] {};
    uint8_t fAutoSize = 0, fActionA = 0, fActionB = 0;
    int32_t fSelectionValue = 0;
    TbRect fBounds {};
};

// The dialect code of an editable object.
class UndoDialectCodeCmd : public UndoValueCmd {
public:
    explicit UndoDialectCodeCmd(EditableObject* object);

private:
    UndoValueCmd* Again() const override;
    void Restore(LayoutEditor& editor) override;
    int32_t fDialect = 0;
};

// The sub-type a variable's control shows (properties 243 and 244).
class UndoSubSubTypeCmd : public UndoValueCmd {
public:
    explicit UndoSubSubTypeCmd(LayoutObject* variable);

private:
    UndoValueCmd* Again() const override { return new (std::nothrow) UndoSubSubTypeCmd(fObject); }
    void Restore(LayoutEditor& editor) override;
    int32_t fValue = 0;
};

// The name of the variable a variable object shows.
class UndoVarNameCmd : public UndoValueCmd {
public:
    explicit UndoVarNameCmd(LayoutObject* variable);

private:
    UndoValueCmd* Again() const override { return new (std::nothrow) UndoVarNameCmd(fObject); }
    void Restore(LayoutEditor& editor) override;
    uint8_t fName[32] {};
};

// The choice, required and excluded lists of an editable object (-1 none).
class UndoChoiceListsCmd : public UndoValueCmd {
public:
    explicit UndoChoiceListsCmd(EditableObject* object);

private:
    UndoValueCmd* Again() const override;
    void Restore(LayoutEditor& editor) override;
    int16_t fLists[3] { -1, -1, -1 };
};

// One text of an editable object's entry settings: its filter, default, minimum or
// maximum; none (no text) clears it again.
class UndoEntryTextCmd : public UndoValueCmd {
public:
    enum Which { kFilter, kDefault, kMinimum, kMaximum };
    UndoEntryTextCmd(EditableObject* object, Which which);

private:
    UndoValueCmd* Again() const override;
    void Restore(LayoutEditor& editor) override;
    Which fWhich;
    bool fHas = false;
    uint8_t fText[256] {};
};
class UndoEntryFilterCmd : public UndoEntryTextCmd {
public:
    explicit UndoEntryFilterCmd(EditableObject* o) : UndoEntryTextCmd(o, kFilter) {}
};
class UndoDefaultValueCmd : public UndoEntryTextCmd {
public:
    explicit UndoDefaultValueCmd(EditableObject* o) : UndoEntryTextCmd(o, kDefault) {}
};
class UndoMinValueCmd : public UndoEntryTextCmd {
public:
    explicit UndoMinValueCmd(EditableObject* o) : UndoEntryTextCmd(o, kMinimum) {}
};
class UndoMaxValueCmd : public UndoEntryTextCmd {
public:
    explicit UndoMaxValueCmd(EditableObject* o) : UndoEntryTextCmd(o, kMaximum) {}
};

// One setting of an editable object by kind: 0 the data type, 1 the sub-type, 4 the
// text option, 304 the vertical scroll bar, 305, 308, 309, 310 and 311 the entry flags
// E, B, A, C and D; other kinds change nothing.
class UndoSomethingOnEditableCmd : public UndoValueCmd {
public:
    UndoSomethingOnEditableCmd(EditableObject* object, int16_t kind);

private:
    UndoValueCmd* Again() const override;
    void Restore(LayoutEditor& editor) override;
    int16_t fKind;
    int32_t fValue = 0;
};

// Whether a button is to be the form's default button again (true) or a plain one.
class UndoDefaultButtonCmd : public UndoCmd {
public:
    UndoDefaultButtonCmd(LayoutObject* button, bool isDefault) : fButton(button), fDefault(isDefault) {}
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;

private:
    LayoutObject* fButton;
    bool fDefault;
};

// The text of a static text or group box (the text it had before in-place editing
// when given). Applying ends an in-place editing first, so that its text is the one
// the inverse keeps.
class UndoTextChangeCmd : public UndoValueCmd {
public:
    explicit UndoTextChangeCmd(LayoutObject* text);
    UndoTextChangeCmd(LayoutObject* text, std::string before) : UndoValueCmd(text), fText(std::move(before)) {}
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;

private:
    UndoValueCmd* Again() const override { return new (std::nothrow) UndoTextChangeCmd(fObject); }
    void Restore(LayoutEditor& editor) override;
    std::string fText;
};

// A picture's transparency and display mode and, for a library picture, its number
// (0 for others), which is set again when not 0.
class UndoImageCmd : public UndoValueCmd {
public:
    explicit UndoImageCmd(LayoutObject* picture);

private:
    UndoValueCmd* Again() const override { return new (std::nothrow) UndoImageCmd(fObject); }
    void Restore(LayoutEditor& editor) override;
    uint8_t fTransparent = 0, fDisplayMode = 0;
    int16_t fLibraryId = 0;
};

// The text size and bounds of the selected objects that have text: the size first,
// then the bounds (a new size may fit the bounds again).
struct TextSizeEntry {
    LayoutObject* object;
    int16_t size;
    TbRect bounds;
};
class UndoChangeTextSize : public UndoCmd {
public:
    explicit UndoChangeTextSize(LayoutEditor& editor);
    explicit UndoChangeTextSize(std::vector<TextSizeEntry> entries) : fEntries(std::move(entries)) {}
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;

private:
    std::vector<TextSizeEntry> fEntries;
};

// ---- List boxes: settings of the list box or of one of its columns or headers,
// read and written through the object's own property operations (its grid view's).
class UndoListBoxPropertiesCmd : public UndoCmd {
public:
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;

protected:
    UndoListBoxPropertiesCmd(EditableObject* object, std::vector<int32_t> ids);
    virtual UndoListBoxPropertiesCmd* Again() const = 0;
    // The object as it stands now: a column's or header's sub-object is found again
    // through its list box (a change of the columns rebuilds them), anything else is
    // the object itself.
    EditableObject* Target() const;
    EditableObject* fObject;
    ListBoxObject* fOwner = nullptr;
    int32_t fColumn = 0;
    bool fHeader = false;
    std::vector<int32_t> fIds;
    std::vector<std::pair<bool, LayoutPropertyValue>> fValues;
};
// A column's width, smallest and largest width and whether it may be resized.
class UndoListBoxColumnSizingCmd : public UndoListBoxPropertiesCmd {
public:
    explicit UndoListBoxColumnSizingCmd(EditableObject* column);

private:
    UndoListBoxPropertiesCmd* Again() const override { return new (std::nothrow) UndoListBoxColumnSizingCmd(Target()); }
};
// The list box's own settings (sorting, selection, header, rows, scrolling, sources).
class UndoListBoxMainCmd : public UndoListBoxPropertiesCmd {
public:
    explicit UndoListBoxMainCmd(EditableObject* listBox);

private:
    UndoListBoxPropertiesCmd* Again() const override { return new (std::nothrow) UndoListBoxMainCmd(Target()); }
};
// A header's picture settings.
class UndoListBoxHeaderImageCmd : public UndoListBoxPropertiesCmd {
public:
    explicit UndoListBoxHeaderImageCmd(EditableObject* header);

private:
    UndoListBoxPropertiesCmd* Again() const override { return new (std::nothrow) UndoListBoxHeaderImageCmd(Target()); }
};
// A column's or header's display settings (format, text attributes, colours).
class UndoListBoxSubObjectDisplayCmd : public UndoListBoxPropertiesCmd {
public:
    explicit UndoListBoxSubObjectDisplayCmd(EditableObject* subObject);

private:
    UndoListBoxPropertiesCmd* Again() const override
    {
        return new (std::nothrow) UndoListBoxSubObjectDisplayCmd(Target());
    }
};

// The page that was current; applying goes back to it (its inverse the page now).
class UndoChangePageCmd : public UndoCmd {
public:
    explicit UndoChangePageCmd(int16_t page) : fPage(page) {}
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;

private:
    int16_t fPage;
};

// ---- Entries of several objects: applying swaps each entry with the object's values
// of now, and the inverse takes over the same entries.

// Font, justification, size, style and style sheet (-1 none) of the selected
// objects that have text, into groups, and their bounds, which follow the size. The
// bounds are put back after the text.
struct FontEntry {
    LayoutObject* object;
    int16_t font, justification, size, style, styleSheet;
    TbRect bounds;
};
class UndoFontCmd : public UndoCmd {
public:
    explicit UndoFontCmd(LayoutEditor& editor);
    // The objects given, those without text left out.
    explicit UndoFontCmd(const std::vector<LayoutObject*>& objects);
    explicit UndoFontCmd(std::vector<FontEntry> entries) : fEntries(std::move(entries)) {}
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;
    const std::vector<FontEntry>& Entries() const { return fEntries; }

private:
    std::vector<FontEntry> fEntries;
};

// The look and appearance of the selected objects.
struct AppearanceEntry {
    LayoutObject* object;
    int16_t look, appearance;
};
class UndoChangeAppearance : public UndoCmd {
public:
    explicit UndoChangeAppearance(LayoutEditor& editor);
    explicit UndoChangeAppearance(std::vector<AppearanceEntry> entries) : fEntries(std::move(entries)) {}
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;

private:
    std::vector<AppearanceEntry> fEntries;
};

// Colours, patterns and pen of the selected objects (a group's children too). A
// shape keeps its drawing attributes whole besides the object's colours (the colour
// menu sets the object's, the shape's own are those its chunk was read with); a text
// its fill; other objects their colours alone.
struct GraphicsEntry {
    LayoutObject* object;
    int32_t colors[2];
    uint8_t fillFlag; // 2: the object has no fill pattern
    uint8_t fill[8];
    bool drawing;
    DrawingAttributes attributes;
};
class UndoChangeGraphics : public UndoCmd {
public:
    explicit UndoChangeGraphics(LayoutEditor& editor);
    explicit UndoChangeGraphics(const std::vector<LayoutObject*>& objects);
    explicit UndoChangeGraphics(std::vector<GraphicsEntry> entries) : fEntries(std::move(entries)) {}
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;

private:
    std::vector<GraphicsEntry> fEntries;
};

// ---- Object methods: entries of an object and a method number. Applying gives back
// the saved numbers and takes away those that were made since (their windows
// closed), each command its own inverse.
struct ScriptEntry {
    LayoutObject* object;
    int16_t method;
};
class UndoScriptsCmd : public UndoCmd {
public:
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;
    const std::vector<ScriptEntry>& Entries() const { return fEntries; }

protected:
    UndoScriptsCmd(std::vector<ScriptEntry> entries, LayoutEditor* editor) : fEntries(std::move(entries)), fEditor(editor) {}
    virtual UndoScriptsCmd* Same(std::vector<ScriptEntry> entries) const = 0;
    std::vector<ScriptEntry> fEntries;
    LayoutEditor* fEditor;
};
// Recorded when the selection's object methods are cleared (the cleared numbers).
class UndoClearScripts : public UndoScriptsCmd {
public:
    UndoClearScripts(std::vector<ScriptEntry> entries, LayoutEditor* editor) : UndoScriptsCmd(std::move(entries), editor) {}
    // The editor closes: every saved number goes to the editor's deletions.
    void Notify(int16_t event, bool onUndoStack) override;

private:
    UndoScriptsCmd* Same(std::vector<ScriptEntry> entries) const override;
};
// Recorded when opening an object's method made it (the entries hold 0).
class UndoCreateScripts : public UndoScriptsCmd {
public:
    UndoCreateScripts(std::vector<ScriptEntry> entries, LayoutEditor* editor) : UndoScriptsCmd(std::move(entries), editor) {}
    // The editor closes: a method undone (on the redo side) goes to the deletions.
    void Notify(int16_t event, bool onUndoStack) override;

private:
    UndoScriptsCmd* Same(std::vector<ScriptEntry> entries) const override;
};

// The form's own settings: the editor's copy of the form's entry and its
// properties.
class UndoFormPropCmd : public UndoCmd {
public:
    explicit UndoFormPropCmd(LayoutEditor& editor);
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;

private:
    uint8_t fEntry[kFormEntryCopySize] {};
    FormProperties fProperties;
};

// The value of property `id` of each of the objects, read and set again through the
// editor's property calls, with the object's bounds and theme ids: what a property
// without a command of its own records.
class UndoPropertyCmd : public UndoCmd {
public:
    struct Saved {
        LayoutObject* object;
        TbRect bounds;
        std::vector<int32_t> themes;
        bool hasValue;
        LayoutPropertyValue value;
    };
    UndoPropertyCmd(int32_t id, std::vector<Saved> saved) : fId(id), fSaved(std::move(saved)) {}
    static Saved Capture(LayoutEditor& editor, LayoutObject* o, int32_t id);
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;

private:
    int32_t fId;
    std::vector<Saved> fSaved;
};

// What changing property `id` of the selection records, in a group named `label`:
// with nothing selected, or for an id of the form, the form's settings, else per
// selected object (into groups) the command of the id, or one command for the whole
// selection. Ids without a command record the value of the property of each selected
// object that has it; none has it: the group alone.
void RecordPropertyUndo(LayoutEditor& editor, int32_t id, const std::u16string& label);

// ---- Groups: the group and its children in chain order. Undoing a grouping takes
// the children out of the group (selected on selectable layers) and leaves the group
// to the command that regroups; undoing an ungrouping puts the children back in
// their order, the last one ending the chain. The order snapshot recorded with
// either puts the page's chain back.
class UndoGroupObjectCmd : public UndoCmd {
public:
    explicit UndoGroupObjectCmd(LayoutObject* group);
    UndoGroupObjectCmd(LayoutObject* group, std::vector<LayoutObject*> children)
        : fGroup(group), fChildren(std::move(children)) {}
    // A grouping rolled back with nothing to redo it deletes the emptied group.
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;

private:
    LayoutObject* fGroup;
    std::vector<LayoutObject*> fChildren;
};
class UndoUngroupObjectCmd : public UndoCmd {
public:
    // Recorded before the group leaves the page: the command owns it from then on.
    explicit UndoUngroupObjectCmd(LayoutObject* group);
    UndoUngroupObjectCmd(LayoutObject* group, std::vector<LayoutObject*> children)
        : fGroup(group), fChildren(std::move(children)) {}
    ~UndoUngroupObjectCmd() override;
    UndoUngroupObjectCmd(const UndoUngroupObjectCmd&) = delete;
    UndoUngroupObjectCmd& operator=(const UndoUngroupObjectCmd&) = delete;
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;
    LayoutObject* Group() const { return fGroup; }

private:
    LayoutObject* fGroup;
    std::vector<LayoutObject*> fChildren;
};
inline constexpr int16_t kGroupUndoAction = 30;
inline constexpr int16_t kUngroupUndoAction = 31;

// ---- Pages: deleting page n and inserting it are each other's inverse.
class UndoDeletePageCmd : public UndoCmd {
public:
    explicit UndoDeletePageCmd(int16_t page) : fPage(page) {}
    // Inserts an empty page n again and makes it current.
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;

private:
    int16_t fPage;
};
class UndoInsertPageCmd : public UndoCmd {
public:
    explicit UndoInsertPageCmd(int16_t page) : fPage(page) {}
    // Takes page n away (its objects belong to the commands that hold them).
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;

private:
    int16_t fPage;
};
// An empty page inserted at n (1 to lastPage + 1) and made current; false outside.
bool InsertEmptyPage(LayoutEditor& editor, int16_t page);
// Page n (1 to lastPage) taken out of the table; its chain is left to its owners.
bool RemovePage(LayoutEditor& editor, int16_t page);

inline constexpr int16_t kFontUndoAction = 17;
inline constexpr int16_t kPageChangeUndoAction = 33;
inline constexpr int16_t kDeletePageUndoAction = 19;
inline constexpr int16_t kInsertPageUndoAction = 34;
inline constexpr int16_t kMethodsUndoAction = 12;
