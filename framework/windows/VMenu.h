// Menus of commands: a menu is a list of items bound to commands, shown as a pop-up,
// as a sub-menu or in a menu bar. The framework keeps the model (items, their
// commands, marks, enabling, titles) and mirrors it into a native menu (host/Menus.h)
// while the menu is shown; a choice comes back as a change of the chosen item's
// command and a notification to the menu's owner.
//
// Every native entry's id is the 1-based slot of a process-wide registry of
// WinMenuLine entries (menu, item index); a released menu's slots are reused.
//
// 'XMNU' (big-endian): title (Pascal string, 32 bytes), command id (s32), item count
// (s16), then 48-byte items: title (Pascal, 32; for 'HIER' the decimal number of the
// sub-menu's 'XMNU'), icon id (s16, 'cicn' of the same file, 0 none), 2 unused,
// command id (s32), kind (OSType: 'TEXT', 'NAME', 'LINE', 'HIER', 'HCOL', 'HPAT',
// 'FONT', 'FNTT'), flags (bit 7 checkable), 1 unused, data (s16). An unknown kind
// makes no item; a resource whose items do not fit it, or whose title is longer than
// its field, is taken as missing.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VString.h"
#include "framework/windows/VCommand.h"
#include "host/Menus.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VFrame;
class VIcon;
class VMenu;
class VPainter;
class VResourceFile;

// Mark codes.
enum : int32_t { kMarkNone = 0, kMarkCheck = 48, kMarkBullet = 49, kMarkMixed = 50 };

class VMenuItem : public VObject {
public:
    VMenuItem(VMenu* menu, int32_t commandId);
    ~VMenuItem() override;
    VMenuItem(const VMenuItem&) = delete;
    VMenuItem& operator=(const VMenuItem&) = delete;

    virtual bool IsSubmenu() const { return false; }
    virtual bool IsSeparator() const { return false; }
    virtual bool IsOwnerDrawn() const { return false; }
    virtual bool IsText() const { return false; }
    virtual void GetTitle(VString& out) const { out.ClearText(false); }
    virtual void SetLook(int16_t look) { fLook = look; }

    VMenu* GetMenu() const { return fMenu; }
    VCommand* GetCommand() const { return fCommand; }
    void ForgetCommand() { fCommand = nullptr; }
    bool IsCheckable() const { return fCheckable; }
    void SetCheckable(bool on) { fCheckable = on; }
    int32_t GetData() const { return fData; }
    void SetData(int32_t data) { fData = data; }
    bool IsSelectable() const { return fSelectable; }
    void SetSelectable(bool on) { fSelectable = on; }
    int16_t GetHeight() const { return fHeight; }
    void SetHeight(int16_t h) { fHeight = h; }
    void SetSmallFont(bool on) { fSmallFont = on; }
    bool IsSmallFont() const { return fSmallFont; }

private:
    VMenu* fMenu;
    VCommand* fCommand = nullptr;
    int16_t fHeight = 0;
    bool fSelectable = true;
    bool fCheckable = false;
    bool fSmallFont = false;
    int16_t fLook = -1;
    int32_t fData = 0;
};

class VMenuItemLine : public VMenuItem {
public:
    explicit VMenuItemLine(VMenu* menu) : VMenuItem(menu, 0) { SetSelectable(false); }
    bool IsSeparator() const override { return true; }
};

class VMenuItemText : public VMenuItem {
public:
    VMenuItemText(VMenu* menu, int32_t commandId, const VString& title, VIcon* icon = nullptr, bool checkable = false);
    ~VMenuItemText() override;
    bool IsText() const override { return true; }
    bool IsOwnerDrawn() const override { return fIcon != nullptr; }
    void GetTitle(VString& out) const override { out.FromString(fTitle); }
    VIcon* GetIcon() const { return fIcon; }
    // The mark for the item's and its group's values.
    int32_t GetMark() const;

private:
    VStr<255> fTitle;
    VIcon* fIcon = nullptr;
};

// A text item whose title is its command's value as text.
class VMenuItemName : public VMenuItemText {
public:
    VMenuItemName(VMenu* menu, int32_t commandId, const VString& title) : VMenuItemText(menu, commandId, title) { }
    void GetTitle(VString& out) const override;
};

class VMenuItemSub : public VMenuItemText {
public:
    VMenuItemSub(VMenu* menu, int32_t commandId, const VString& title, VMenu* submenu);
    ~VMenuItemSub() override;
    bool IsSubmenu() const override { return true; }
    VMenu* GetSubmenu() const { return fSubmenu; }

private:
    VMenu* fSubmenu;
};

// One registry entry: a native menu entry's menu and item index.
class WinMenuLine : public VObject {
public:
    WinMenuLine(VMenu* menu, int16_t itemIndex);
    ~WinMenuLine() override;
    VMenu* GetMenu() const { return fMenu; }
    int16_t GetItemIndex() const { return fItem; }
    int16_t GetRegistryIndex() const { return fIndex; }
    // The entry of a native id, or null.
    static WinMenuLine* Find(uint32_t id);
    static int32_t CountEntries();

private:
    VMenu* fMenu;
    int16_t fItem;
    int16_t fIndex = 0;
};

// The menu module's start and end (framework start steps).
void InitMenuResources();
void ReleaseMenuResources();

class VMenu : public VObject, public VCommandUser, public host::MenuOwner {
public:
    // Owned by a frame (or control), or by a parent menu.
    VMenu(VFrame* owner, int32_t commandId);
    VMenu(VMenu* parent, int32_t commandId);
    ~VMenu() override;
    VMenu(const VMenu&) = delete;
    VMenu& operator=(const VMenu&) = delete;

    // Builds (or refreshes) the native menu; popup chooses a pop-up handle.
    virtual void Build(VPainter* painter, bool popup);
    // Destroys the native menu, its registry entries and its sub-menus' natives.
    virtual void ReleaseNative();
    virtual VCommand* FindCommand(int32_t id);
    virtual void Choose(int32_t index);
    virtual int32_t GetContentWidth() const { return 0; }
    virtual bool IsTextMenu() const { return true; }

    VCommand* GetCommand() const { return fCommand; }
    void SetTitle(const VString& title) { fTitle.FromString(title); }
    void GetTitle(VString& out) const { out.FromString(fTitle); }
    host::HMENU GetNative() const { return fNative; }
    void SetLook(int16_t look) { fLook = uint8_t(look); }
    // The menu and every item it holds.
    void SetSmallFont(bool on)
    {
        fSmallFont = on;
        for (VMenuItem* item : fItems)
            item->SetSmallFont(on);
    }
    bool IsSmallFont() const { return fSmallFont; }
    VMenu* GetParentMenu() const { return fParent; }

    // Items, 1-based.
    int32_t CountItems() const { return int32_t(fItems.size()); }
    VMenuItem* GetItem(int32_t index) const
    {
        return index >= 1 && index <= CountItems() ? fItems[size_t(index - 1)] : nullptr;
    }
    void AddItem(VMenuItem* item) { fItems.push_back(item); }
    void RemoveItem(VMenuItem* item);

    // Clears the menu's items and loads 'XMNU' id; false when missing or malformed.
    bool LoadFromResource(VResourceFile& file, int16_t id);
    // Shows the pop-up at (x, y) (screen), right-aligned to x when asked, and chooses
    // what the user picked.
    void PopUp(int32_t x, int32_t y, bool alignRight);
    // Notification to the owner frame up the parent chain.
    bool NotifyOwner(int32_t code, intptr_t data);

    // Rows per column for n items on the screen, balanced into equal columns.
    static int32_t RowsPerColumn(int32_t count);

    // The framework-drawn mode: measuring within the space available (height in, the
    // height used out), tracking the point (menu coordinates) to the hot item, with
    // scroll-arrow zones of one line when the items do not fit.
    virtual void Measure(VPainter* painter, int32_t* width, int32_t* height);
    virtual int32_t Track(VPainter* painter, int32_t width, int32_t height, int32_t x, int32_t y, int32_t hot);
    virtual void GetItemBounds(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height) const;
    // The visible items one below the other (the hot one highlighted), with the arrow
    // zones of a scrolled menu.
    virtual void DrawAll(VPainter& painter, int32_t width, int32_t height);
    void SetHotItem(int32_t hot) { fHotItem = hot; }
    int32_t GetFirstVisible() const { return fFirstVisible; }
    int32_t GetVisibleCount() const { return fVisibleCount; }
    int32_t GetHotArrow() const { return fHotArrow; }
    int32_t GetLineHeight() const { return fLineHeight; }

    // VCommandUser.
    void CommandUpdated(VCommand& command) override;
    void CommandGone(VCommand& command) override;
    // host::MenuOwner.
    void MeasureItem(intptr_t data, int32_t& width, int32_t& height) override;
    void DrawItem(intptr_t data, gdi::HDC dc, const gdi::RECT& rect, bool selected) override;

protected:
    void FillEntry(int32_t index, host::MenuItemInfo& info);
    void SetNative(host::HMENU native) { fNative = native; }

private:
    VFrame* fOwner = nullptr;
    VMenu* fParent = nullptr;
    VCommand* fCommand = nullptr;
    VStr<255> fTitle;
    host::HMENU fNative = nullptr;
    uint8_t fLook = 255;
    bool fSmallFont = false;
    bool fUser = false; // registered with its command
    std::vector<VMenuItem*> fItems;
    int32_t fLineHeight = 0, fTotalHeight = 0, fFirstVisible = 1, fVisibleCount = 0, fHotArrow = 0, fHotItem = 0;
};

// A menu that the framework draws whole inside one owner-drawn native entry; its
// resource data is held between OpenData and CloseData, while the native menu exists.
// The hot cell under the pointer is chosen when the pop-up closes over it.
class VCustomMenu : public VMenu {
public:
    VCustomMenu(VFrame* owner, int32_t commandId) : VMenu(owner, commandId) { }
    VCustomMenu(VMenu* parent, int32_t commandId) : VMenu(parent, commandId) { }
    ~VCustomMenu() override;

    void Build(VPainter* painter, bool popup) override;
    void ReleaseNative() override;
    bool IsTextMenu() const override { return false; }
    virtual bool OpenData() { return true; }
    virtual void CloseData() { }
    // The whole menu drawn at the painter's origin.
    void DrawAll(VPainter& painter, int32_t width, int32_t height) override = 0;
    int32_t GetHot() const { return fHot; }
    void SetHot(int32_t hot) { fHot = hot; }

    void MeasureItem(intptr_t data, int32_t& width, int32_t& height) override;
    void DrawItem(intptr_t data, gdi::HDC dc, const gdi::RECT& rect, bool selected) override;
    void EnterIdle(int32_t x, int32_t y) override;

protected:
    bool IsOpen() const { return fOpen; }

private:
    bool fOpen = false;
    int32_t fHot = -1;
    gdi::RECT fShownAt { 0, 0, 0, 0 };
};

// The system's font names as a menu: kind 1 the first list (every face), 0 the second
// (the scalable ones). The entry whose name is the command's string value is checked;
// a command without one takes the first name.
class VFontMenu : public VMenu {
public:
    VFontMenu(VFrame* owner, int32_t commandId, uint8_t listKind);
    VFontMenu(VMenu* parent, int32_t commandId, uint8_t listKind);
    void Build(VPainter* painter, bool popup) override;
    void Choose(int32_t index) override;
    const std::vector<std::string>& GetNames() const { return fNames; }
    uint8_t GetListKind() const { return fKind; }

private:
    void LoadNames();
    uint8_t fKind;
    std::vector<std::string> fNames;
};

// The 16 x 16 colours of 'pltt' 9000 and the command's named entries below them.
// Cell i (1 to 256) is palette entry i; named entry n is 0xFF000000 | n.
class VColorMenu : public VCustomMenu {
public:
    VColorMenu(VFrame* owner, int32_t commandId, bool smallFont = false);
    VColorMenu(VMenu* parent, int32_t commandId, bool smallFont = false);
    ~VColorMenu() override;
    bool OpenData() override;
    void CloseData() override;
    void Choose(int32_t index) override;
    void Measure(VPainter* painter, int32_t* width, int32_t* height) override;
    int32_t Track(VPainter* painter, int32_t width, int32_t height, int32_t x, int32_t y, int32_t hot) override;
    void GetItemBounds(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height) const override;
    void DrawAll(VPainter& painter, int32_t width, int32_t height) override;
    // Entry i (1 to 256) as 0x00BBGGRR; -1 without it.
    int64_t PaletteColor(int32_t index) const;

private:
    int32_t Cell() const { return fSmall ? 6 : 8; }
    int32_t Gap() const { return fSmall ? 1 : 2; }
    int32_t Preview() const { return fSmall ? 18 : 32; }
    int32_t NamedCount() const;
    Handle fPalette = nullptr;
    bool fSmall;
    int32_t fNamedLine = 0;
};

// The patterns of 'PAT#' 9000 in 6 x 6 cells; only the patterns the resource holds are
// drawn and chosen.
class VPatternMenu : public VCustomMenu {
public:
    VPatternMenu(VFrame* owner, int32_t commandId) : VCustomMenu(owner, commandId) { }
    VPatternMenu(VMenu* parent, int32_t commandId) : VCustomMenu(parent, commandId) { }
    ~VPatternMenu() override;
    bool OpenData() override;
    void CloseData() override;
    void Choose(int32_t index) override;
    void Measure(VPainter* painter, int32_t* width, int32_t* height) override;
    int32_t Track(VPainter* painter, int32_t width, int32_t height, int32_t x, int32_t y, int32_t hot) override;
    void DrawAll(VPainter& painter, int32_t width, int32_t height) override;
    // How many patterns the resource holds (at most 36); 0 while closed.
    int32_t CountPatterns() const;

private:
    Handle fPatterns = nullptr;
    VIcon* fNoneIcon = nullptr; // 'cicn' 9016, loaded on first drawing
    bool fNoneTried = false;
};

// The mixed-mark bitmap: a monochrome 8 x 7 device, the five right-hand pixels of the
// last two rows black.
gdi::HDC MixedMarkBitmap();
