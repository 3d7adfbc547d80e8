// The rows of the form editor's property list: a section row (a titled, collapsible
// group of properties) or a property row, which owns a framework control bound to the
// property's command (the command's id is the property id, its value the property's
// value). The control sits in the row's value cell while the row is current; otherwise
// the displayer draws the value itself. Two controls are the list's own: the shortcut
// editor and the drop-down with a "..." button.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VString.h"
#include "framework/windows/VControl.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PropertyList;
class VCommand;
class VIcon;
class VPainter;
class VPushButton;
class VResourceFile;
class VTextDropDown;

// The system colours of the list (TbSystemColorGet) as painter colours.
uint32_t PropertyListColor(int16_t index);
enum : int16_t {
    kSectionRowColor = 18,
    kEnabledNameColor = 25,
    kRowBackColor = 27,
    kCurrentNameColor = 28,
    kDisabledNameColor = 29,
    kCurrentRowColor = 30,
};
// The string lists of the colour chooser's extra entries and the shortcut texts.
inline constexpr int16_t kAutomaticColorList = 402;
inline constexpr int16_t kColorChoicesList = 1091;
inline constexpr int16_t kKeyNamesList = 9000;
// The commands of the shortcut editor and its "..." button.
inline constexpr int32_t kShortcutCommand = 253;
inline constexpr int32_t kShortcutButtonCommand = 254;

// The text of a shortcut value: modifiers (0x100 command, 0x800 option, 0x200 shift)
// and the key (top byte the key code, bits 16-23 the character; 16: the key code
// through the keyboard layout). 0 is empty.
std::string ShortcutText(int32_t value);
// The item of the key-name list a key code has a name at, 0 none.
int16_t KeyNameItem(uint8_t keyCode);

class PropertyDisplayer : public VObject {
public:
    ~PropertyDisplayer() override = default;
    // Sections only: works out which of the items show; the rows the section needs.
    virtual int32_t UpdateVisibility(uint8_t* buffer, int32_t size, bool clear, int32_t mode) = 0;
    virtual void SetShown(bool on) { fShown = on ? 1 : 0; }
    virtual void SetEnabled(bool on) { fEnabled = on ? 1 : 0; }
    virtual void SetRow(PropertyList* list, int16_t row);
    virtual bool IsSection() const = 0;
    // 0 consumed, 1 not.
    virtual int32_t KeyDown(PropertyList* list, const TbEventRecord& event);
    virtual std::string GetName() const = 0;
    virtual VControl* GetControl() const { return nullptr; }
    virtual int32_t GetPropertyId() const { return 0; }
    virtual void DrawValue(VPainter&, const VRect&) { }
    virtual bool DrawDisabled(VPainter&, const VRect&) { return false; }
    virtual void SetActive(PropertyList*, bool) { }
    // The control shown and given the keyboard (Tab, the right arrow, a click).
    virtual void TakeFocus(PropertyList*) { }
    virtual void SetReadOnly(VCommand*, bool) { }

    int16_t Row() const { return fRow; }
    bool Shown() const { return fShown != 0; }
    bool Enabled() const { return fEnabled != 0; }

protected:
    int16_t fRow = 0;
    uint8_t fShown = 0;
    uint8_t fEnabled = 0;
};

// A property row: the control, made by each kind in its constructor.
class TruePropertyDisplayer : public PropertyDisplayer {
public:
    ~TruePropertyDisplayer() override;
    int32_t UpdateVisibility(uint8_t*, int32_t, bool, int32_t) override { return 0; }
    void SetRow(PropertyList* list, int16_t row) override;
    bool IsSection() const override { return false; }
    int32_t KeyDown(PropertyList* list, const TbEventRecord& event) override;
    std::string GetName() const override;
    VControl* GetControl() const override { return fControl; }
    int32_t GetPropertyId() const override;
    void DrawValue(VPainter& painter, const VRect& cell) override;
    bool DrawDisabled(VPainter& painter, const VRect& cell) override;
    void SetActive(PropertyList* list, bool on) override;
    void TakeFocus(PropertyList* list) override;
    void SetReadOnly(VCommand* command, bool readOnly) override;
    // Closes and deletes the control unless a cell holds it (the cell's owner does).
    void DiscardControl(bool placed);

protected:
    // Fills the cell and draws the line at its bottom; false when the common form
    // draws nothing more (disabled, or the control shows itself).
    bool DrawBackground(VPainter& painter, const VRect& cell);
    // Hides the new control, takes it out of its parent and updates it once.
    void Adopt(VControl* control);
    // The control's command value: false when mixed or without a command.
    bool CommandLong(int32_t* value) const;

    VControl* fControl = nullptr;
};

class EditPropertyDisplayer : public TruePropertyDisplayer {
public:
    EditPropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file, int16_t parameter, int32_t id);
};

class ButtonPropertyDisplayer : public TruePropertyDisplayer {
public:
    ButtonPropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file, int16_t parameter, int32_t id);
    void SetRow(PropertyList* list, int16_t row) override;
    void SetActive(PropertyList*, bool) override { }
};

class DropDownPropertyDisplayer : public TruePropertyDisplayer {
public:
    DropDownPropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file, int16_t parameter, int32_t id);
    void SetActive(PropertyList* list, bool on) override;

protected:
    DropDownPropertyDisplayer() = default;
    VTextDropDown* DropDown() const;
};

class DropDownEditorPropertyDisplayer : public DropDownPropertyDisplayer {
public:
    DropDownEditorPropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file, int16_t parameter,
        int32_t id);
};

class LinePropertyDisplayer : public TruePropertyDisplayer {
public:
    LinePropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file, int16_t parameter, int32_t id);
    void DrawValue(VPainter& painter, const VRect& cell) override;
};

class PatternPropertyDisplayer : public TruePropertyDisplayer {
public:
    PatternPropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file, int16_t parameter, int32_t id);
    void DrawValue(VPainter& painter, const VRect& cell) override;
};

class ColorPropertyDisplayer : public TruePropertyDisplayer {
public:
    ColorPropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file, int16_t parameter, int32_t id);
    void DrawValue(VPainter& painter, const VRect& cell) override;
};

class CheckBoxPropertyDisplayer : public TruePropertyDisplayer {
public:
    CheckBoxPropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file, int16_t parameter, int32_t id);
    void SetRow(PropertyList* list, int16_t row) override;
    void SetActive(PropertyList*, bool) override { }
    int32_t KeyDown(PropertyList* list, const TbEventRecord& event) override;
    void DrawValue(VPainter& painter, const VRect& cell) override;
    void SetReadOnly(VCommand* command, bool readOnly) override;
};

class KeySwitchPropertyDisplayer : public TruePropertyDisplayer {
public:
    KeySwitchPropertyDisplayer(PropertyList* list, VPainter* painter, VResourceFile* file, int16_t parameter, int32_t id);
    void DrawValue(VPainter& painter, const VRect& cell) override;
};

// A section: its items in the order of its 'XTHM' resource.
class ThemePropertyDisplayer : public PropertyDisplayer {
public:
    ThemePropertyDisplayer(const std::string& name, int16_t iconId, int16_t menuId, int16_t number);
    ~ThemePropertyDisplayer() override;
    int32_t UpdateVisibility(uint8_t* buffer, int32_t size, bool clear, int32_t mode) override;
    bool IsSection() const override { return true; }
    int32_t KeyDown(PropertyList* list, const TbEventRecord& event) override;
    std::string GetName() const override { return fName; }
    int32_t GetPropertyId() const override { return fSectionId; }
    // Across both columns.
    void DrawRow(VPainter& painter, const VRect& row);

    void AddItem(PropertyDisplayer* item) { fItems.push_back(item); }
    const std::vector<PropertyDisplayer*>& Items() const { return fItems; }
    bool Expanded() const { return fExpanded != 0; }
    void SetExpanded(bool on) { fExpanded = on ? 1 : 0; }
    int16_t Number() const { return fNumber; }
    int16_t MenuId() const { return fMenuId; }
    int32_t SectionId() const { return fSectionId; }
    void SetSectionId(int32_t id)
    {
        fSectionId = id;
        fLock = id == 0 ? 2 : 0;
    }
    // 0 or 1: whether the selection follows the theme in this section; 2 no lock.
    uint8_t Lock() const { return fLock; }
    void SetLock(uint8_t lock) { fLock = lock; }
    VIcon* Icon() const { return fIcon.get(); }

private:
    std::vector<PropertyDisplayer*> fItems;  // owned
    std::string fName;
    uint8_t fExpanded = 1;
    std::unique_ptr<VIcon> fIcon;
    int16_t fMenuId = 0;
    int32_t fSectionId = 0;
    uint8_t fLock = 2;
    int16_t fNumber = 0;
};

// The expand, collapse and lock icons ('cicn' 141, 140, 400, 401), loaded once;
// ReleasePropertyTables lets them go.
VIcon* PropertyListIcon(int16_t id);
void ReleasePropertyListIcons();

// The shortcut editor: a "..." button (its default button) at its right edge; it draws
// nothing itself.
class KeySwitchEditor : public VControl {
public:
    KeySwitchEditor(VFrame* parent, int32_t commandId, int32_t buttonCommandId);
    void Draw(VPainter&) override { }
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    int32_t SetPosition(int32_t x, int32_t y, int16_t redraw = 1) override;
    void SetEnabled(bool on, int16_t redrawMode) override;
    void CommandChanged(int16_t redrawMode) override;
    bool ContainsLocalPoint(const VPoint&) const override { return false; }
    VPushButton* Button() const { return fButton; }

private:
    VPushButton* fButton = nullptr;
};

// A drop-down with a "..." button from its 'XDRE' resource; without the resource
// neither part.
class DropDownEditor : public VControl {
public:
    DropDownEditor(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t number, int32_t commandId);
    void Draw(VPainter&) override { }
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void SetEnabled(bool on, int16_t redrawMode) override;
    void CommandChanged(int16_t redrawMode) override;
    bool ContainsLocalPoint(const VPoint&) const override { return false; }
    VString* GetText() const override;
    VTextDropDown* DropDown() const { return fDropDown; }
    VPushButton* Button() const { return fButton; }

private:
    VTextDropDown* fDropDown = nullptr;
    VPushButton* fButton = nullptr;
    mutable VStr<255> fShown;
};

// Makes the displayer of an 'XTHM' kind; null for an unknown kind.
PropertyDisplayer* MakePropertyDisplayer(OSType kind, PropertyList* list, VPainter* painter, VResourceFile* file,
    int16_t parameter, int32_t id);
