// Comments of design objects (support/resources/CommentRecord.h): the comment robot
// makes the comment of a new object from the template 'IHHE' -2 (its "#N", "#D" and
// "#H" replaced by the user's name, the date and the time), stores it and reads it
// back, without a window. A method saved while the preference "chk_MakeAutoComment"
// is on gets its comment that way when it has none; the open comment editors of that
// comment then show it.
#pragma once

#include "support/resources/CommentRecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CommentRobot {
public:
    CommentRobot() = default;
    virtual ~CommentRobot() = default;
    // The comment (type, id) into the robot's text; false (the text empty) when there
    // is none.
    virtual bool Load(ResType type, int16_t id);
    // The text stored as (type, id) with a zero selection; false when it was not.
    virtual bool Save(ResType type, int16_t id);
    // When (type, id) has no comment: the template's text with its placeholders
    // filled, stored. True when it made one.
    virtual bool CreateIfMissing(ResType type, int16_t id);
    virtual const std::string& StyleData() const { return fRecord.styles; }
    virtual void ReplaceUserName();
    virtual void ReplaceDate();
    virtual void ReplaceTime();

    const std::string& Text() const { return fRecord.text; }
    void SetText(const std::string& text) { fRecord.text = text; }

private:
    void Replace(const std::string& placeholder, const std::string& with);
    CommentRecord fRecord;
};

// The open comment panes, each told to show its comment again when it changed.
class CommentEditorLink {
public:
    virtual ~CommentEditorLink() = default;
    // True when the pane shows that comment (any file: the structure's).
    virtual bool Matches(ResType type, int16_t id) const = 0;
    virtual void Reload() = 0;
};
void RegisterCommentEditor(CommentEditorLink* editor);
void ForgetCommentEditor(CommentEditorLink* editor);
// Every open pane of that comment reloads it.
void ReloadCommentEditorsOf(ResType type, int16_t id);
void ReloadAllCommentEditors();

struct CommentRobotServices {
    // Whether automatic comments are made on saving ("chk_MakeAutoComment").
    std::function<bool()> AutoCommentsOn = [] { return false; };
    // Makes the method's comment when it has none; true when it made one.
    std::function<bool(int16_t methodId, const std::u16string& text)> StoreAutoComment =
        [](int16_t, const std::u16string&) { return false; };
    // Every open comment editor of the method's comment reloads it.
    std::function<void(int16_t methodId)> ReloadCommentEditorsOf = [](int16_t) {};
};

CommentRobotServices& TheCommentRobot();
// The robot's services filled (the method editor's start) and put back.
void InstallCommentRobot();
void ReleaseCommentRobot();
