// The compiler's errors and warnings: kept as the compiler reports them, shown grouped
// by method (the display list), filtered on demand, stepped through for the method
// editor's next and previous error, and written as XML beside the structure.
//
// Messages that arrive wait in the pending chain; Flush moves those the filter shows
// into the display list, each under the group of its method (one group per method
// reference, in the order they first appeared). The counts take every message
// received, displayed or not.
//
// The XML file (WriteCompilerErrorFile): "<structure name>.xml" beside the structure
// (a name ending in ".7Q" and one more character loses those four), UTF-8 through
// the 'macu' table, every line ending in CR LF:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <!--Created by Sevquor on: <date> <time>-->
//   <ErrorList>
//   \t<Method name="...">
//   \t\t<Error line="12">...</Error>      (or Warning)
//   \t</Method>
//   </ErrorList>
// Messages escape "<", ">" and "&", method names "&", "<" and the double quote; a
// character XML does not allow (a control character other than tab, CR and LF)
// becomes "?" in either.
#pragma once

#include "framework/core/VObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr int16_t kCompilerGroupIcon = 458;
inline constexpr int32_t kCompilerItemTextLimit = 255;

class ACompilerError : public VObject {
public:
    ACompilerError(int32_t method, int32_t line, std::string message, std::string methodName, bool isError);

    int32_t Method() const { return fMethod; }
    int32_t Line() const { return fLine; }
    const std::string& Message() const { return fMessage; }
    const std::string& MethodName() const { return fMethodName; }
    bool IsError() const { return fIsError; }
    bool SameAs(const ACompilerError& other) const;
    // The text of its line in the display list: the line number, ": ", the message.
    std::string ItemText() const;
    // Asks the method editor to open its method at its line (a line below 0, or a
    // database running compiled code, opens nothing); whether it opened.
    bool Open() const;

private:
    int32_t fMethod;
    int32_t fLine;
    std::string fMessage;
    std::string fMethodName;
    bool fIsError;
};

class ACompilerErrorList : public VObject {
public:
    struct Item {
        std::unique_ptr<ACompilerError> error;
        std::string text;
        int16_t style = 0; // 2 a warning, 0 an error
        int16_t state = 0;
    };
    struct Group {
        int32_t method = 0;
        std::string text;
        int16_t icon = kCompilerGroupIcon;
        bool expanded = true;
        int16_t state = 1;
        std::vector<Item> items;
    };

    ACompilerErrorList();
    ~ACompilerErrorList() override;

    // Takes the error over (deleting it when it is known already).
    void Add(ACompilerError* error);
    void Clear();
    int32_t Flush();
    void SetShowErrors(bool on);
    void SetShowWarnings(bool on);
    bool ShowErrors() const { return fShowErrors; }
    bool ShowWarnings() const { return fShowWarnings; }
    const ACompilerError* Next();
    const ACompilerError* Previous();
    void Select(const ACompilerError* error, bool inWindow);
    const ACompilerError* Current() const { return fCurrent; }
    const ACompilerError* Selected() const { return fSelected; }

    int32_t ErrorCount() const { return fErrors; }
    int32_t WarningCount() const { return fWarnings; }
    int32_t ChangeCount() const { return fChanges; }
    int32_t PendingCount() const { return int32_t(fPending.size()); }
    const std::vector<Group>& Groups() const { return fGroups; }
    bool NeedsRedraw() const { return fRedraw; }

    // The XML text of the displayed messages (the file's content).
    std::string XmlText(const std::string& dateTime);

private:
    void Display(std::unique_ptr<ACompilerError> error);
    bool Known(const ACompilerError& error) const;
    // The position of a displayed message, false when it is not displayed.
    bool Locate(const ACompilerError* error, size_t* group, size_t* item) const;
    void HideKind(bool errors);

    std::vector<Group> fGroups;
    std::vector<std::unique_ptr<ACompilerError>> fPending;
    int32_t fErrors = 0;
    int32_t fWarnings = 0;
    int32_t fChanges = 0;
    bool fShowErrors = true;
    bool fShowWarnings = true;
    bool fRedraw = false;
    const ACompilerError* fCurrent = nullptr;
    const ACompilerError* fSelected = nullptr;
};

// The error file's path for a structure file.
std::string CompilerErrorFilePath(const std::string& structurePath);
// Writes the file of the host's list beside the open structure, or deletes it when
// there is nothing to show (see above). A file that cannot be written is not told.
void WriteCompilerErrorFile();
// Mac Roman text as UTF-8, through the 'macu' table.
std::string MacTextToUtf8(const std::string& mac);
// XML text: the escapes of a message (attribute false) or of an attribute value.
std::string XmlEscaped(const std::string& utf8, bool attribute);

// The method editor's next and previous error.
void GoToNextCompilerError();
void GoToPreviousCompilerError();
