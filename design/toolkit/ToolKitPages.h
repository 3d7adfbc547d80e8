// The toolbox pages of users, groups, help tips and choice lists.
#pragma once

#include "design/toolkit/ToolKitWindow.h"

class VSecurityProvider_7Q;

// Users: the editing goes through the security provider, which checks the caller's
// right itself.
class ToolKitUsersWindow : public ToolKitWindow {
public:
    explicit ToolKitUsersWindow(int16_t newWindow) : ToolKitWindow("BAT_Dialog_1", newWindow) {}
    int16_t GetPageNumber() const override { return 1; }
    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnDesignChange(uint8_t dataKind) override;
    // The users' names into "_bat_users_name" and their numbers in order.
    void FillUsers();
    const std::vector<int16_t>& UserNumbers() const { return fNumbers; }

private:
    std::vector<int16_t> fNumbers;
};

class ToolKitGroupsWindow : public ToolKitWindow {
public:
    explicit ToolKitGroupsWindow(int16_t newWindow) : ToolKitWindow("BAT_Dialog_2", newWindow) {}
    int16_t GetPageNumber() const override { return 2; }
    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnDesignChange(uint8_t dataKind) override;
    void FillGroups();
};

// Help tips: the structure's tips through the design tips manager, the module's after
// them.
class ToolKitTipsWindow : public ToolKitWindow {
public:
    explicit ToolKitTipsWindow(int16_t newWindow) : ToolKitWindow("BAT_Dialog_5", newWindow) {}
    ~ToolKitTipsWindow() override;
    int16_t GetPageNumber() const override { return 5; }
    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnDesignChange(uint8_t dataKind) override;

    void FillTips();
    // A new tip named after item 5 of list 176 and the first free number; its number
    // or -1.
    int16_t AddTip();
    int16_t SelectedTip() const { return fSelected; }

private:
    void SelectFromList();
    void DeleteSelected();
    void Duplicate();
    void StoreText();
    void Rename();
    int16_t fSelected = -1;
    // The numbers in the order of "_bat_tips_id".
    std::vector<int16_t> fNumbers;
};

// Choice lists: the program keeps the list of lists (add, delete, rename, enabling by
// module state); the items of the list chosen are added and removed here too.
class ToolKitEnumsWindow : public ToolKitWindow {
public:
    explicit ToolKitEnumsWindow(int16_t newWindow) : ToolKitWindow("BAT_Dialog_6", newWindow) {}
    int16_t GetPageNumber() const override { return 6; }
    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnDesignChange(uint8_t dataKind) override;

    void FillChoiceLists();
    void EnableChoiceListControls(int16_t number);
    bool DeleteChoiceList(int16_t number);
    // The items of the list chosen into "_bat_enum_items".
    void FillItems();
    int16_t SelectedList() const { return fSelected; }
    bool Editable() const { return fEditable; }
    // The list numbers in the order of "_bat_enums_name".
    const std::vector<int16_t>& ListNumbers() const { return fNumbers; }

private:
    void SelectFromList();
    void Rename();
    int16_t fSelected = 0;
    bool fNameAlert = false;
    bool fEditable = true;
    std::vector<int16_t> fNumbers;
};

// The module state of an object (0 without a module manager).
int16_t ToolboxObjectState(OSType type, int16_t id);
