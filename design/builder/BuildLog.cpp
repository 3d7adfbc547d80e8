/*
 * Turns internal result numbers into log codes and message items, and gathers the lines that
 * become an XML log when the build ends. Create must come before Save, since it sets the path and
 * makes the document that Save needs. AddLine only appends to memory, settling names, code and
 * time at that moment. Save rebuilds the document from those lines, passing each one on as a
 * VXmlLogComplex record with numbered fields.
 */
#include "design/builder/BuildLog.h"

#include "framework/core/VString.h"

#include <cstdio>

namespace {

void SetText(VString& out, const std::string& text)
{
    out.Clear();
    if (!text.empty())
        out.FromBytes(text.data(), 0, int32_t(text.size()), kCharSetUtf8);
}

} // namespace

// Many to one: 65 to 69 all give 19, while 70 to 80 shift down by 50, so 73 gives 23. Everything
// unlisted, negative system errors included, gives 13. Only 0 gives 0, so a failure is not
// mistaken for success once converted.
int32_t LogCodeOf(int32_t internal)
{
    switch (internal) {
    case 0: return 0;
    case 16: return 2;
    case 26: return 3;
    case 27: return 4;
    case 28: return 5;
    case 29: return 6;
    case 33: return 8;
    case 34: return 9;
    case 40: return 10;
    case 44: return 11;
    case 46: return 12;
    case 64: return 14;
    default: break;
    }
    if (internal >= 65 && internal <= 69)
        return 19;
    if (internal >= 70 && internal <= 80)
        return internal - 50;
    return 13;
}

// System file errors are mapped to items of the same list (-43 gives 33), 64 to 80 stand for
// themselves, and the rest, 0 included, falls to the general item 47.
int16_t MessageIndexOf(int32_t internal)
{
    switch (internal) {
    case 16: case 26: case 27: case 28: case 29: case 33: case 34: case 40: case 44: case 46: case 47:
        return int16_t(internal);
    case -120: return 40;
    case -54: return 46;
    case -43: return 33;
    case -35: return 44;
    default: break;
    }
    if (internal >= 64 && internal <= 80)
        return int16_t(internal);
    return 47;
}

const char* LogTargetName(int16_t target)
{
    switch (target) {
    case kLogCompilation: return "Compilation";
    case kLogApplication: return "Application";
    case kLogClientServer: return "ClientServer";
    case kLogCommon: return "Common";
    default: return "Unknown Target";
    }
}

const char* LogTypeName(int16_t type)
{
    switch (type) {
    case kLogError: return "Error";
    case kLogWarning: return "Warning";
    case kLogComment: return "Comment";
    default: return "Unknown Type";
    }
}

std::string FormatLogTime(const std::tm& t)
{
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string LogPathOf(const std::string& settingsPath)
{
    const size_t at = settingsPath.find(".xml");
    if (at == std::string::npos)
        return settingsPath + ".log.xml";
    // Text after the first ".xml" is kept: "Shop.xml.bak" gives "Shop.log.xml.bak". The 4 is the
    // length of ".xml".
    return settingsPath.substr(0, at) + ".log.xml" + settingsPath.substr(at + 4);
}

VXmlLogComplex::VXmlLogComplex() : VXmlComplexNode("Log", 6) { }

bool VXmlLogComplex::GetFieldName(int32_t field, VString& out) const
{
    // Field numbers start at 1, hence the index less one. The order must match the cases of
    // GetFieldText, or values land under the wrong names.
    static const char* const kNames[] = { "LineNumber", "Code", "Target", "MessageType", "Message", "Time" };
    if (field < 1 || field > 6)
        return false;
    SetText(out, kNames[field - 1]);
    return true;
}

bool VXmlLogComplex::GetFieldText(int32_t field, VString& out) const
{
    switch (field) {
    case 1: SetText(out, std::to_string(lineNumber)); return true;
    case 2: SetText(out, std::to_string(code)); return true;
    case 3: SetText(out, target); return true;
    case 4: SetText(out, messageType); return true;
    case 5: SetText(out, message); return true;
    case 6: SetText(out, time); return true;
    default: return false;
    }
}

std::function<std::time_t()>& LogBuild::Clock()
{
    // One clock shared by all logs: the reference lets a caller replace it, and AddLine asks it
    // anew for each line.
    static std::function<std::time_t()> clock = [] { return std::time(nullptr); };
    return clock;
}

LogBuild::~LogBuild()
{
    fDocument.reset();
}

void LogBuild::Create(const std::string& settingsPath)
{
    fPath = LogPathOf(settingsPath);
    fLines.clear();
    fDocument = std::make_unique<VXmlPrefsFile>(fPath, u"");
    // Whatever an earlier build left is read and then dropped.
    fDocument->Load();
    fDocument->ClearDocument();
}

void LogBuild::AddLine(int32_t internal, int16_t type, int16_t target, const std::string& message)
{
    Line line;
    line.target = LogTargetName(target);
    line.code = LogCodeOf(internal);
    line.type = LogTypeName(type);
    line.message = message;
    const std::time_t now = Clock()();
    std::tm local {};
    localtime_r(&now, &local);
    line.time = FormatLogTime(local);
    fLines.push_back(std::move(line));
}

void LogBuild::AddComment(int16_t target, const std::string& message)
{
    AddLine(0, kLogComment, target, message);
}

bool LogBuild::Save()
{
    if (!fDocument)
        return false;
    // Starting from an empty document lets Save run again without doubling lines, since fLines
    // still holds them all.
    fDocument->ClearDocument();
    // The root stands even when no line does.
    if (fDocument->NodeAtPath(u"BuildApplicationLog", true) == nullptr)
        return false;
    VXmlComplexNodeList records;
    for (size_t i = 0; i < fLines.size(); ++i) {
        auto* record = new VXmlLogComplex;
        // Numbers count from 1 in the order the lines were added.
        record->lineNumber = int32_t(i + 1);
        record->code = fLines[i].code;
        record->target = fLines[i].target;
        record->messageType = fLines[i].type;
        record->message = fLines[i].message;
        record->time = fLines[i].time;
        records.AddLast(record);
    }
    const bool written = fDocument->SetComplexNodeListC("/BuildApplicationLog", records);
    records.RemoveAll(false);
    return written && fDocument->Save();
}
