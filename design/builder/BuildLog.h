// The build log: the lines of one build, in order, kept in memory while it runs and
// written once at its end beside the settings file ("BuildApp.xml" logs to
// "BuildApp.log.xml"): root "BuildApplicationLog", one "Log" element per line with
// the fields LineNumber, Code, Target, MessageType, Message and Time.
#pragma once

#include "net/xml/VXmlPrefsFile.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Log targets and message types.
enum : int16_t {
    kLogCompilation = 0,
    kLogApplication = 1,
    kLogClientServer = 3,
    kLogCommon = 4,
};
enum : int16_t { kLogError = 0, kLogWarning = 1, kLogComment = 2 };

// The code stored for an internal result number.
int32_t LogCodeOf(int32_t internal);
// The item of list 190 that tells an internal number (or a system file error).
int16_t MessageIndexOf(int32_t internal);
const char* LogTargetName(int16_t target);
const char* LogTypeName(int16_t type);
// "yyyy-mm-ddThh:mm:ss" of a local time.
std::string FormatLogTime(const std::tm& local);
// The log file of a settings file: its first ".xml" becomes ".log.xml" (a name
// without one gets ".log.xml" added).
std::string LogPathOf(const std::string& settingsPath);

// One line as the log file holds it.
class VXmlLogComplex : public VXmlComplexNode {
public:
    VXmlLogComplex();
    VXmlComplexNode* NewItem() const override { return nullptr; }
    bool GetFieldName(int32_t field, VString& out) const override;
    bool GetFieldText(int32_t field, VString& out) const override;
    bool SetFieldText(int32_t, const VString&) override { return true; }

    int32_t lineNumber = 0;
    int32_t code = 0;
    std::string target, messageType, message, time;
};

class LogBuild {
public:
    struct Line {
        std::string target;
        int32_t code = 0;
        std::string type;
        std::string message;
        std::string time;
    };

    LogBuild() = default;
    ~LogBuild();
    LogBuild(const LogBuild&) = delete;
    LogBuild& operator=(const LogBuild&) = delete;

    // Names the log file of `settingsPath` (a native path) and starts from nothing:
    // the file then holds only the latest build's lines.
    void Create(const std::string& settingsPath);
    // A line whose code is the log code of `internal`.
    void AddLine(int32_t internal, int16_t type, int16_t target, const std::string& message);
    // A comment line: code 0.
    void AddComment(int16_t target, const std::string& message);
    // Writes the file; false when it could not be written (the build's result stays).
    bool Save();

    const std::vector<Line>& Lines() const { return fLines; }
    const std::string& Path() const { return fPath; }

    // The clock of the lines' times (tests set one).
    static std::function<std::time_t()>& Clock();

private:
    std::string fPath;
    std::unique_ptr<VXmlPrefsFile> fDocument;
    std::vector<Line> fLines;
};
