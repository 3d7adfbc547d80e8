// The look manager: one instance of every look, the table by look number (1 Mac OS,
// 2 Windows 3.1, 3 Windows 2000, 4 and 5 Platinum, 6 Windows XP, 7 printing), the
// structure's default looks from its 'Look' resource and the current look that every
// object without one of its own is drawn with.
#pragma once

#include "forms/appearance/VI_Handler.h"

#include <cstdint>
#include <functional>

namespace appearance {

// What the manager reads of the open structure and the database.
struct LookSettingsSource {
    std::function<bool()> structureOpen;
    // 'Look' item 2 or 3 as one byte; -1 when missing.
    std::function<int16_t(int16_t item)> readItem;
    // Byte 74 of the structure settings: the structure was made on Windows.
    std::function<bool()> madeOnWindows;
};
// The structure's resources through the pseudo-resource files ('Look' 2 and 3,
// 'PR7Q' 0); the default of the manager.
LookSettingsSource StructureLookSource();

class VI_Manager : public VObject {
public:
    explicit VI_Manager(LookSettingsSource source = StructureLookSource());
    ~VI_Manager() override;
    VI_Manager(const VI_Manager&) = delete;
    VI_Manager& operator=(const VI_Manager&) = delete;

    void LoadLookSettings();
    // Entry n; 0 and -1 the default look.
    VI_Handler* GetHandler(int32_t n) const;
    // Entry n becomes the current look; 0 and -1 the default look. The number is also
    // kept as the database's look setting that LoadLookSettings applies.
    void SelectLook(int32_t n);
    int16_t GetDefaultLook(int32_t which) const;

    VI_Handler* standardLook = nullptr;
    VI_Handler* applicationLook = nullptr;
    VI_Handler* currentLook = nullptr;
    VI_Handler* looks[8] { nullptr };
    int16_t defaultLook = 6;
    int16_t secondDefaultLook = 6;
    // The database's look setting: -1 or 0 the default look, else a look.
    int16_t databaseLook = -1;

private:
    LookSettingsSource source_;
};

// The manager of the process (null before CreateLookManager).
VI_Manager* TheLookManager();
// Makes the manager and keeps it in the global pointer (an earlier one is replaced).
void CreateLookManager();
void DestroyLookManager();

// The look that the manager selects; without a manager nothing changes.
void SelectLook(int32_t n);
// The look number the instance carries; null the current look; (VI_Handler*)-1 the
// default look's.
int16_t GetLookNumber(VI_Handler* look);
// which = -1 reads as 3: 3 the default look, 4 the second default look, else 5.
int16_t GetDefaultLook(int32_t which);
// The port's foreground (background) colour becomes colour n of the framework look
// handler of the look number `look` carries (null: the current look).
void SetLookForeColor(int32_t n, VI_Handler* look);
void SetLookBackColor(int32_t n, VI_Handler* look);
// True only when entry 6 is the themed look and the application is themed.
bool IsXPThemeActive();
// Whether a visual theme is active when the manager is made.
bool ThemeActiveAtStart();

// The forms layer's wire: the global initialisation makes the manager, and opening a
// structure loads the look settings and selects the look. The release puts the least
// services back and destroys the manager.
void InstallLookManager();
void ReleaseLookManager();

} // namespace appearance
