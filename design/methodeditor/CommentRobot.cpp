/*
 * Creates comments from the template without a pane, and keeps the list of open comment panes to
 * reload. CreateIfMissing reads the template, replaces its placeholders and stores the result.
 * InstallCommentRobot exposes this for methods as a set of callable services, which
 * ReleaseCommentRobot empties again.
 */
#include "design/methodeditor/CommentRobot.h"

#include "framework/core/VValue.h"
#include "framework/formats/DateFormats.h"
#include "net/transport/ProcInfo.h"
#include "support/process/CurrentUser.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr ResType kAutoCommentSetting = 0x54524845; // 'TRHE'
constexpr int16_t kCommentDateKind = 3;

std::string PascalText(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The list holds plain pointers and owns none of them; each pane must be forgotten before it is
// destroyed.
std::vector<CommentEditorLink*>& OpenEditors()
{
    static std::vector<CommentEditorLink*> editors;
    return editors;
}

// Existence is tested by fetching a copy, which has to be disposed here.
bool HasComment(ResType type, int16_t id)
{
    Handle copy = nullptr;
    if (GetResourceCopy(type, id, &copy, true) != noErr || copy == nullptr)
        return false;
    TbHandleDispose(copy);
    return true;
}

std::tm Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return local;
}

} // namespace

bool CommentRobot::Load(ResType type, int16_t id)
{
    fRecord = CommentRecord {};
    return ReadComment(type, id, fRecord);
}

// Works on a copy so the selection can be reset to the start while fRecord keeps its own.
bool CommentRobot::Save(ResType type, int16_t id)
{
    CommentRecord r = fRecord;
    r.selectionStart = r.selectionEnd = 0;
    return WriteComment(type, id, r);
}

void CommentRobot::Replace(const std::string& placeholder, const std::string& with)
{
    std::string& t = fRecord.text;
    // The search resumes behind the inserted text, so a value containing the placeholder is not
    // expanded again: "by #N" with "A#NB" continues at index 6. The placeholder must not be empty.
    for (size_t at = t.find(placeholder); at != std::string::npos; at = t.find(placeholder, at + with.size()))
        t.replace(at, placeholder.size(), with);
}

void CommentRobot::ReplaceUserName()
{
    uint8_t name[256] = {};
    CurrentUserName(name);
    Replace("#N", PascalText(name));
}

void CommentRobot::ReplaceDate()
{
    const std::tm now = Now();
    DateRecord date {};
    date.day = int16_t(now.tm_mday);
    date.month = int16_t(now.tm_mon + 1);
    date.year = int16_t(now.tm_year + 1900);
    uint8_t text[256] = {};
    DateToString(date, text, kCommentDateKind);
    Replace("#D", PascalText(text));
}

void CommentRobot::ReplaceTime()
{
    const std::tm now = Now();
    uint8_t text[256] = {};
    TimeToString(now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec, text, 0);
    Replace("#H", PascalText(text));
}

// An existing comment is never overwritten; false means it was there, the template could not be
// read, or the save failed.
bool CommentRobot::CreateIfMissing(ResType type, int16_t id)
{
    if (HasComment(type, id))
        return false;
    fRecord = CommentRecord {};
    // Without a template nothing is made.
    if (!ReadComment(kCommentTemplateType, kCommentTemplateId, fRecord))
        return false;
    ReplaceUserName();
    ReplaceDate();
    ReplaceTime();
    return Save(type, id);
}

void RegisterCommentEditor(CommentEditorLink* editor)
{
    // Registering twice has no effect, so a pane is reloaded once per round.
    if (editor && std::find(OpenEditors().begin(), OpenEditors().end(), editor) == OpenEditors().end())
        OpenEditors().push_back(editor);
}

void ForgetCommentEditor(CommentEditorLink* editor)
{
    auto& all = OpenEditors();
    all.erase(std::remove(all.begin(), all.end(), editor), all.end());
}

void ReloadCommentEditorsOf(ResType type, int16_t id)
{
    // A reload may open or close panes: the list is copied first.
    const std::vector<CommentEditorLink*> all = OpenEditors();
    for (CommentEditorLink* e : all)
        if (std::find(OpenEditors().begin(), OpenEditors().end(), e) != OpenEditors().end() && e->Matches(type, id))
            e->Reload();
}

void ReloadAllCommentEditors()
{
    const std::vector<CommentEditorLink*> all = OpenEditors();
    for (CommentEditorLink* e : all)
        if (std::find(OpenEditors().begin(), OpenEditors().end(), e) != OpenEditors().end())
            e->Reload();
}

CommentRobotServices& TheCommentRobot()
{
    static CommentRobotServices robot;
    return robot;
}

void InstallCommentRobot()
{
    CommentRobotServices& s = TheCommentRobot();
    s.AutoCommentsOn = [] { return ReadResourceLong(kAutoCommentSetting, -1, 0) != 0; };
    // The text argument is ignored; the stored comment comes from the template alone. Publication
    // is notified only after a comment was really created.
    s.StoreAutoComment = [](int16_t methodId, const std::u16string&) {
        CommentRobot robot;
        if (!robot.CreateIfMissing(kMethodCommentType, methodId))
            return false;
        PublishedMethodCommentSaved(methodId);
        return true;
    };
    s.ReloadCommentEditorsOf = [](int16_t methodId) { ReloadCommentEditorsOf(kMethodCommentType, methodId); };
}

// Assigning a fresh object drops the installed functions, so callers must not invoke them
// afterwards without a new install.
void ReleaseCommentRobot() { TheCommentRobot() = CommentRobotServices {}; }
