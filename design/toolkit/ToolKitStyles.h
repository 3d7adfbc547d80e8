// The styles and filters pages of the toolbox. The styles page edits the structure's
// style sheets ('Stlx' 128, the loaded set of forms/runtime/StyleSheets.h, host order
// in memory), the filters page the entry filters ('ST7Q' 0 through the style entries
// of app/DatabaseSettings.h). Each keeps its form's arrays as the working copy and
// writes the resource after every change.
#pragma once

#include "design/toolkit/ToolKitWindow.h"

#include <array>

// A style as the page shows it: platform records 3 (OSX), 2 (WIN) and 4 (WXP) edited,
// the whole stored entry kept for the rest.
struct StyleElement {
    int16_t number = 0; // 0 is shown as 32000
    std::string name;
    std::array<std::string, 3> fonts; // OSX, WIN, WXP
    std::array<uint8_t, 3> sizes {};
    std::array<uint8_t, 3> faces {};
    std::vector<uint8_t> stored; // the entry's 376 bytes (zeros for a new style)
};

inline constexpr int16_t kShownStyleZero = 32000;

// The listed styles of a set and its entries set aside (module state 3 for 'Styl' or
// 'stlx'): marked font names become the marker texts (items 1 and 2 of list 805).
void LoadStyleElements(Handle sheets, std::vector<StyleElement>& elements, std::vector<uint8_t>& setAside);
// The set written back from the elements, then the entries set aside: count, 376,
// entries; marker texts stored as the markers 254 and 253.
bool StoreStyleElements(Handle sheets, const std::vector<StyleElement>& elements, const std::vector<uint8_t>& setAside);
// A new style after the ones given: the next number, the next free default name.
StyleElement NewStyleElement(const std::vector<StyleElement>& elements, const std::vector<uint8_t>& setAside);

class ToolKitStylesWindow : public ToolKitWindow {
public:
    explicit ToolKitStylesWindow(int16_t newWindow);
    ~ToolKitStylesWindow() override;
    int16_t GetPageNumber() const override { return 7; }
    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnDesignChange(uint8_t dataKind) override;

    void LoadStyles();
    bool SaveStyles();
    // The new element's position (from 1), 0 when none was made.
    int32_t AddStyle(bool duplicate);
    const std::vector<StyleElement>& Elements() const { return fElements; }
    int16_t PlatformCode() const { return fPlatform; }
    int32_t SelectedElement() const { return fSelected; }

private:
    void ShowArrays();
    void ShowElement(int32_t element);
    void EnableStyleControls();
    bool ModuleStyle(int32_t element, bool edit) const;
    int32_t fSelected = -1; // from 1
    int16_t fPlatform = 2;
    bool fNameAlert = false;
    std::vector<StyleElement> fElements;
    std::vector<uint8_t> fSetAside;
};

class ToolKitFiltersWindow : public ToolKitWindow {
public:
    explicit ToolKitFiltersWindow(int16_t newWindow) : ToolKitWindow("BAT_Dialog_8", newWindow) {}
    ~ToolKitFiltersWindow() override;
    int16_t GetPageNumber() const override { return 8; }
    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnDesignChange(uint8_t dataKind) override;

    void FillFilters(bool reload, bool showFirstName);
    // The new filter's position (from 1), -1 when none could be made.
    int32_t AddFilter();
    int32_t SelectedFilter() const { return fSelected; }

private:
    bool Write();
    bool Editable() const;
    int32_t fSelected = 1;
    bool fNameAlert = false;
    bool fPendingWrite = false;
};

// The style-sheet pane's entries of the "Styles" dialog, filled with the rules of the
// styles page.
void StartStylePaneServices();
void StopStylePaneServices();
