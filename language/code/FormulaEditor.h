// The formula editor: a one-line formula over the fields of a table, written in the
// internal dialog "Calc Editor", kept as a tokenised line (language/runtime/
// TokenisedCode.h), shown as text, parsed again in formula mode after every change,
// checked for the first problem, and loaded from or saved to a formula file; and the
// one list of the commands and methods a formula may use.
//
// Form variables of "Calc Editor" (texts): "vFormula" the formula, "vMessage" the
// problem the last check found ("bOK" is enabled only while it is empty), "tListKind"
// the field list kind chosen (1 to 3; the names are the process array of the same name,
// items 1 to 3 of 'STR#' 868), "tFields" and "tRoutines" the line chosen in the field
// and routine lists (the lists themselves are the editor's lists of the list engine),
// "bRoutines" 1 alphabetical or 2 by theme, "ope_type", "acceptSubfields" and
// "nfe_table". Objects named "a" and digits insert the text of the token of that kind,
// "d" and digits the operator of that number, "bGuillemet" the string quote; "bLoad"
// and "bSave" load and save the formula file.
//
// A formula file ('TFRM'): a big-endian 16-bit length n, then n bytes of Mac Roman
// text. A stated length past the data is reported as file error 39 (list 91) with the
// file's name, and the formula stays as it was; a file that cannot be written is file
// error 40, and a file saved over is replaced whole or not at all.
//
// The command theme table, 'THM#' 0 (big-endian): a 16-bit theme count, then per theme
// the item of its name in 'STR#' 4, a 16-bit command count and 50 16-bit command
// numbers (104 bytes).
#pragma once

#include "language/code/InternalDialog.h"
#include "language/code/MethodScanner.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

inline constexpr ResType kAllowedCommandsType = "EnCm"_os;
inline constexpr int16_t kAllowedCommandsId = 129;
inline constexpr ResType kCommandThemesType = "THM#"_os;
inline constexpr int16_t kThemeNames = 4;
inline constexpr int32_t kThemeRecordSize = 104;
inline constexpr int16_t kThemeMaxCommands = 50;
inline constexpr int16_t kThemeMenuId = 992;
inline constexpr OSType kFormulaFileType = "TFRM"_os;
inline constexpr OSType kProgramCreator = "7Q06"_os;
inline constexpr int16_t kFormulaReadError = 39;
inline constexpr int16_t kFormulaWriteError = 40;
inline constexpr int16_t kFormulaSavePromptList = 31;
inline constexpr int16_t kRoutineOrderList = 852;
inline constexpr int16_t kRoutinesAlphabeticalItem = 36;

// The editor's kinds.
enum : int32_t {
    kFormulaPlain = 0,       // an assignment is refused
    kFormulaCommand = 3,     // the formula of the command that applies one
    kFormulaOneTable = 4,    // only the field list of all tables; invisible methods too
};

// Item kinds of the routine list.
enum : intptr_t {
    kRoutineTheme = 0,
    kRoutineCommand = 1,
    kRoutineMethod = 2,
    kRoutinePluginCommand = 3,
};

struct CommandTheme {
    int16_t nameItem = 0;
    std::vector<int16_t> commands;
};
// The themes of 'THM#' 0 (counts checked against the resource's size).
std::vector<CommandTheme> CommandThemes();

// The commands and methods allowed in formulas: 'EnCm' 129 of the resource chain (16-bit
// command numbers), else the commands 8 to 25; methods only when a list of them was set
// (a 16-bit count and that many packed Pascal strings).
class AFormulaEnabler : public ACommandEnabler {
public:
    AFormulaEnabler();
    ~AFormulaEnabler() override;
    AFormulaEnabler(const AFormulaEnabler&) = delete;
    AFormulaEnabler& operator=(const AFormulaEnabler&) = delete;

    bool IsCommandAllowed(int16_t command) const override;
    bool IsMethodAllowed(ConstStringPtr name) const override;
    bool IsMethodAllowed(const std::u16string& name) const;
    bool ThemeHasAllowedCommand(int16_t theme) const;
    // Replaces the method list (taken over; null: no method allowed). A list whose
    // count runs past its handle is refused and allows no method.
    void SetAllowedMethods(Handle methods);
    // The same list by names (each cut to 31 characters; none: no method allowed), and
    // the names it holds.
    void SetAllowedMethodNames(const std::vector<std::string>& names);
    std::vector<std::string> AllowedMethodNames() const;
    const std::vector<int16_t>& AllowedCommands() const { return fCommands; }

private:
    std::vector<int16_t> fCommands;
    Handle fResource = nullptr;
    Handle fMethods = nullptr;
};

// The program's one enabler, made on first use.
AFormulaEnabler* GetCommandEnabler();
void ReleaseCommandEnabler();

// The first problem of a formula line: an item of 'STR#' 872 (0 none). `strict` (kind
// 0) refuses an assignment.
int16_t DescribeFormulaProblem(Handle line, bool strict, std::string* message = nullptr);

class ADialEditCalc : public ADial7Q {
public:
    ADialEditCalc(int16_t table, Handle* formula, int32_t kind, bool loadAndSave, OSType fileType,
                  bool acceptSubfields);
    ~ADialEditCalc() override;

    bool HandleEvent(int32_t a, int32_t b, int16_t code, int32_t c) override;
    void OnBeforeOpen() override;
    void OnOpened() override;
    void OnEnded(bool flag) override;
    int32_t OnObjectEvent(int16_t page, const std::string& object, bool flag, bool* ended) override;

    Handle WorkingFormula() const { return fWorking; }
    const std::string& Message() { return Variables()["vMessage"]; }
    void* FieldList() const { return fFieldList; }
    // The two lists' lines as rows of "tFieldNames" and "tRoutineNames".
    void PublishListLines();
    void* RoutineList() const { return fRoutineList; }
    int32_t ListKind() const { return fListKind; }
    bool HasMessage() const { return fHasMessage; }

    // Parses "vFormula" again; with `rewrite` the tokens replace the working formula
    // and the text is shown again normalised.
    void Check(bool rewrite);
    void InsertText(const std::string& text);
    void LoadFormula();
    void SaveFormula();

private:
    void ShowFormula();
    void FillFieldList();
    void FillRoutineList();
    void InsertField(int32_t line);
    void InsertRoutine(int32_t line);
    Handle TableFields() const;

    int16_t fTable;
    Handle* fCaller;
    Handle fWorking = nullptr;
    int32_t fKind;
    bool fLoadAndSave;
    bool fAcceptSubfields;
    bool fByTheme = true;
    bool fHasMessage = false;
    int32_t fListKind = 2;
    OSType fFileType;
    void* fFieldList = nullptr;
    std::set<void*> fOpenedTables;  // the table items shown open in the field list
    void* fRoutineList = nullptr;
    std::string fLastFileName;
};

// Runs the editor; true when the user accepted (the caller's handle then holds the new
// formula). The process-wide cancelled flag is the opposite of the answer.
bool RunFormulaEditor(int16_t table, Handle* formula, int32_t kind, bool loadAndSave, OSType fileType,
                      bool acceptSubfields);
bool LastFormulaDialogCancelled();
// The list kind the last editor closed with (2 at first).
int32_t RememberedFieldListKind();
// A formula held as text (Mac Roman in a handle): parsed for the table (the current
// table when 0), edited with kind 3, loading and saving allowed, and written back as
// text when accepted.
bool EditFormulaText(int16_t table, Handle text);
// A formula held as a tokenised line (made empty when null): on cancel the line is as
// it was.
bool EditFormulaHandle(int16_t table, Handle* formula, int32_t kind, bool acceptSubfields);
bool EditFormulaTextHandle(int16_t table, Handle text);
