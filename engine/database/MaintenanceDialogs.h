// The small dialogs of the maintenance tool, each a form of the program's resource
// files run through VDial7Q. Each is given the tool's record it reads and writes.
//
//   "FDProblem"     what a check found and what to repair (AToolsShowDamagesDial)
//   "FDDetails"     the details of the damage of some kinds (ADetailsDial)
//   "FDOtherOps"    the other operations, with the dates of the last maintenance
//   "FDSelectTable" "FDSelectIndex" "FDPreferences" "FDStop"
#pragma once

#include "engine/database/Maintenance.h"
#include "engine/database/VDial7Q.h"

#include <cstdint>

// The tool's record, as far as the dialogs read and write it. Statuses: 0 no damage,
// 1 a partial repair mends it, 2 it needs a full repair, 3 (data and indexes) the
// dialog opens on its second page. Choices: 0 nothing, 1 few (partial), 2 all (full).
struct MaintenanceSettings {
    uint8_t blockingA = 0; // either flag forbids a structure repair
    uint8_t blockingB = 0;
    bool quit = false;
    int32_t answer = 0;    // 0 quit, 1 repair, 2 other operations
    int32_t structureStatus = 0;
    int32_t structureChoice = 0;
    int32_t dataStatus = 0;
    int32_t dataChoice = 0;
    int32_t indexStatus = 0;
    int32_t indexChoice = 0;
    ReportCollector* collector = nullptr;
};

class AToolsShowDamagesDial : public VDial7Q {
public:
    explicit AToolsShowDamagesDial(MaintenanceSettings* settings);
    ~AToolsShowDamagesDial() override;
    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;

private:
    void EnableRepair();
    MaintenanceSettings* fSettings;
};

class ADetailsDial : public VDial7Q {
public:
    // Mask: 1 structure, 2 data, 4 indexes.
    ADetailsDial(int16_t mask, bool secondPage);
    void OnPreOpen() override;
    void OnOpen() override;

private:
    int16_t fMask;
    bool fSecondPage;
};

class AMaintainDial : public VDial7Q {
public:
    AMaintainDial();
    bool IsAcceptingObject(const std::string& object) const override;
    // The object that ended it (empty when the user closed it).
    const std::string& ChosenObject() const { return fChosen; }

private:
    mutable std::string fChosen;
};

class ATableSelectDial : public VDial7Q {
public:
    ATableSelectDial(int32_t first, int32_t second, uint8_t flag);
    void OnPreOpen() override;

private:
    int32_t fFirst, fSecond;
    uint8_t fFlag;
};

class AIndexSelectDial : public VDial7Q {
public:
    AIndexSelectDial();
};

// The check's preferences: the problem limit (0 never stop).
struct CheckPreferences {
    int32_t errorLimit = 0;
};

class ASetPrefDial : public VDial7Q {
public:
    explicit ASetPrefDial(CheckPreferences* preferences);
    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void OnAccept() override;

private:
    // An edit of "vNbErrors" since it was last shown sets the limit.
    void TakeEditedLimit();
    CheckPreferences* fPreferences;
    std::string fShownLimit;
};

class ACancelOpDial : public VDial7Q {
public:
    // The answer is set to 0 at once: 2 stop all, 1 stop this one, 0 go on.
    ACancelOpDial(int32_t* answer, bool singleStop);
    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;

private:
    int32_t* fAnswer;
    bool fSingleStop;
};

// Runs "FDDetails" modally; its result, 0 when it cannot be made.
int32_t ShowDamageDetails(int16_t mask, bool secondPage);
// Runs "FDOtherOps" with the dates of the last checks and repairs; with `chosen`, the
// object that ended it (empty when the user closed it).
int32_t RunMaintenanceOperationsDialog(std::string* chosen = nullptr);

// The dialog-loop hooks of the tool: the current tool dialog, the filter that tells
// whether none is current, forgetting it, and its previous page (none before page 1).
void SetCurrentToolDialog(VDial7Q* dialog);
VDial7Q* CurrentToolDialog();
bool ToolDialogEventFilter();
void ForgetToolDialog();
void ShowPreviousToolPage();
