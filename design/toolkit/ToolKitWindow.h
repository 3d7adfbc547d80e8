// The toolbox window: one window of the design environment whose pages (users, groups,
// menu bars, pictures, help tips, choice lists, styles, filters) are form dialogs of
// the program's resources ("BAT_Dialog_1" to "BAT_Dialog_8"), each run by a subclass
// of ToolKitWindow. One toolbox window exists in the whole program at a time.
#pragma once

#include "engine/database/VDial7Q.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VObject;
struct TbWindow;

// What the toolbox asks of the processes and the user; the program's bodies by
// default, tests put recording ones in.
struct ToolboxHost {
    std::function<int16_t()> currentProcess;
    std::function<int16_t()> designProcess;
    // The window kind of the current process's topmost modal form window (0 none).
    std::function<int32_t()> frontModalKind;
    std::function<void(int16_t list, int16_t item)> alert;
    std::function<void(int16_t process, uint32_t code, uint32_t value)> postEvent;
    std::function<void()> refreshWindowsMenu;
    std::function<void()> yield;
    std::function<void()> beep;
    // Whether the design process serves modeless form windows (its loop hands their
    // windows' events over); where it does not, a page runs modally as in any other
    // process.
    bool modelessServed = false;
    // Whether a form stays open in its window (somebody answers it on a screen); where
    // none does, a page runs its rounds modally through the dialog provider. Null: it does.
    std::function<bool()> formsStayOpen;
};
ToolboxHost& TheToolboxHost();
// The program's bodies back.
void ResetToolboxHost();

// Data kinds of the design-change notifications the pages take.
enum : uint8_t { kToolboxUsersData = 0, kToolboxGroupsData = 1, kToolboxTipsData = 3, kToolboxStylesData = 5,
                 kToolboxFiltersData = 6 };

class ToolKitWindow : public VDial7Q {
public:
    ToolKitWindow(const char* form, int16_t newWindow);
    ~ToolKitWindow() override;

    virtual void* GetPageList() { return nullptr; }
    virtual void ReloadPage(int32_t) {}
    virtual void OnDesignChange(uint8_t dataKind) = 0;
    virtual int16_t GetPageNumber() const = 0;
    static OSType DialogCode() { return 0x546C4B74; } // 'TlKt'

    // Page buttons "bat_bEditor1" to "bat_bEditor8"; others are the pages'.
    void OnObjectEvent(const std::string& object, int16_t event) override;
    // Menu 1500 items 1 to 8 but 3 are swallowed; the rest become the pending choice.
    void OnMenuItem(int16_t menu, int16_t item) override;

    void ClearAllLocks();
    void AlertNameInUse();
    void AlertCannotDelete();
    void AlertCannotModify();
    // True when no element of the text array equals the name (mapped alike).
    bool FindNameInArray(const std::string& array, const std::string& name) const;
    // The name of a copy absent from the text array.
    std::string MakeCopyName(const std::string& name, const std::string& array) const;

    void SetPageData(std::unique_ptr<VObject> data);
    VObject* PageData() const { return fPageData.get(); }
    void DeletePageData() { fPageData.reset(); }
    bool CalledFromLanguage() const { return fCalledFromLanguage; }
    void SetCalledFromLanguage(bool on) { fCalledFromLanguage = on; }
    int16_t OwnerProcess() const { return fOwnerProcess; }
    void SetOwnerProcess(int16_t process) { fOwnerProcess = process; }
    int16_t NextPage() const { return fNextPage; }
    bool AlertShown() const { return fAlertShown; }
    // The redraw of the whole form (counted by the dialog).
    void RedrawDialog() { Redraw("*"); }
    // The window's design-window record while the page is open without a loop (null
    // else).
    Handle WindowRecord() const { return fRecord; }
    // The open window gets the 'TlKt' kind and its design-window record.
    void RegisterWindow();
    // Ended on an event of its window (closed): the toolbox window goes.
    void OnModelessEnded() override;

protected:
    // An alert at most once per event.
    bool fAlertShown = false;

private:
    std::unique_ptr<VObject> fPageData;
    bool fCalledFromLanguage = false;
    int16_t fOwnerProcess = 0;
    int16_t fNextPage = -1;
    Handle fRecord = nullptr;
};

// The design-window record type of the toolbox window (the one the design layout reopens
// it by).
inline constexpr uint8_t kToolboxRecordType = 5;

// The current toolbox window (null when none) and the last page opened.
ToolKitWindow* CurrentToolboxWindow();
int16_t LastToolboxPage();
// Opens page 0 to 8 (0: the last page) with its data; the next page to open, or -1.
int16_t OpenToolboxWindow(int16_t page, std::unique_ptr<VObject> pageData = nullptr);
// What language command 281 does: page 1, then every page answered, until -1.
void RunToolboxLoop(int16_t firstPage);
// A notification of kind 7 with its data kind, to the open page.
void NotifyToolboxDesignChange(uint8_t dataKind);
// The application's pending menu choice (VDial7Q::PendingMenuChoice), as the toolbox left it.
void ToolboxPendingMenuChoice(int16_t* menu, int16_t* item);
// Closes a toolbox window left open (a stop of the design environment).
void CloseToolboxWindow();

// The handler of the 'MENU' window kind, for dialog windows that carry a menu bar:
// 1 a key typed with the command key becomes the pending menu choice (answered true
// when an item has the key), any other event goes on as 4 and 6 do, to the open
// dialogs; 2 and 7 close the window's dialog (false when it has none); 3 shows menu
// bar 2 with its items' states, then hands the event over. Others: not handled.
bool MenuDialogCallback(TbWindow* window, int32_t reference, int32_t message, const uint8_t* text, void* data);

// The design services' toolbox entry, the 'TlKt' kind, command 281.
void StartToolboxWindow();
void StopToolboxWindow();

// The page's class for a page number 1 to 8 (null outside, or for a page another
// subsystem draws).
std::unique_ptr<ToolKitWindow> MakeToolboxPage(int16_t page, int16_t newWindow);
