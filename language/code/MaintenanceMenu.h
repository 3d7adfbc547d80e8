// The front end of the structure's maintenance: the design bar's Tools > Maintenance
// submenu (161) and what the check at open shows on a screen.
//
//   161/1 "Maintenance..."  the other operations ("FDOtherOps", with the dates of the
//                           last checks and repairs): "bCheck" checks the structure,
//                           "bRepair" repairs it into a copy
//   161/3 "Verify..."       the check ("FDCheckStruct"), then what it found ("FDProblem")
//   161/4 "Repair..."       the repair ("FDRepairStruct"; the copy is asked through the
//                           put dialog)
//   161/5 "Compact..."      not built: said so
//
// Only the Designer and the Administrator maintain the structure: anybody else gets the
// check's own refusal (item 4 of list 8021) and nothing runs. "FDProblem" offers the
// repair ("bRepair" repairs into a copy, its report on the dialog's report page) and the
// other operations ("bOther"); at the open, before the log-in, the repair is blocked
// (blocking flag A, item 4 of list 8012 says where it is done).
#pragma once

#include "language/code/StructureCheck.h"

#include <cstdint>

inline constexpr int16_t kMaintenanceMenu = 161;
inline constexpr int32_t kMaintenanceOperationsCommand = kMaintenanceMenu * 65536 + 1;
inline constexpr int32_t kMaintenanceVerifyCommand = kMaintenanceMenu * 65536 + 3;
inline constexpr int32_t kMaintenanceRepairCommand = kMaintenanceMenu * 65536 + 4;

// A command of the submenu: true when it is one (whatever it did).
bool RunMaintenanceCommand(int32_t command);
// Whether the user may maintain the structure; when not, the refusal is shown.
bool MayMaintainStructure();
// The check, then (when it ran) what it found in "FDProblem".
void VerifyStructure();
// The repair into a copy; `collector` gets its report (null: none).
StructureCheckOutcome RepairStructure(ReportCollector* collector = nullptr);
// "FDProblem" over what a check found; `atOpen`: the repair cannot run here.
void ShowCheckFindings(const StructureCheckOutcome& outcome, bool atOpen);
// "FDOtherOps" and what it asks for.
void RunMaintenanceOperations(bool atOpen = false);

// Chains the submenu's commands before the design environment's others.
void InstallMaintenanceMenu();
void ReleaseMaintenanceMenu();
