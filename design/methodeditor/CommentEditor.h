// The pane that edits a design object's comment: a framed text editor over the comment
// resource (type, id) of the structure, shown by the explorer for the selected object
// and by the database properties for the comment template (there with its insert
// commands putting the placeholders "#N", "#D" and "#H" instead of the values).
#pragma once

#include "design/methodeditor/CommentRobot.h"
#include "framework/windows/VPlugIn.h"

#include <cstdint>
#include <string>

class VAsiTextEditor;

// The pane's commands beside the text editor's edit commands (1, 2, 3, 5, 6).
enum : int32_t {
    // 541 and 542 carry the chosen menu item's text (a Pascal string) in the command's
    // data: a font's name, a size in points. 544 to 547 carry the item's value: the
    // face's style bits, the colour (0x00BBGGRR), the alignment, the look's font kind.
    kCommentFontCommand = 541,
    kCommentSizeCommand = 542,
    kCommentFaceCommand = 544,
    kCommentColorCommand = 545,
    kCommentAlignmentCommand = 546,
    kCommentLookFontCommand = 547,
    kCommentInsertUserCommand = 551,
    kCommentInsertDateCommand = 552,
    kCommentInsertTimeCommand = 553,
    kCommentReadOnlyCommand = 100,
};

// What a chosen menu item's text gives for 541 and 542: the number of the font of that
// exact name, a size in points (1 to 1000). False when it names none.
bool CommentFontOfItem(const uint8_t* itemText, int16_t* number);
bool CommentSizeOfItem(const uint8_t* itemText, int16_t* size);
// The text 551, 552 and 553 insert: the current user's name, date or time, or their
// placeholders when the template itself is edited. Empty for any other command.
std::string CommentInsertion(int32_t command, bool actual);

class CommentEditor : public VPlugIn, public CommentEditorLink {
public:
    explicit CommentEditor(VObject* dialog = nullptr);
    ~CommentEditor() override;

    // Shows (type, id): the comment shown before is saved first when asked (and it
    // changed). The first attachment takes the read-only state the file gives it.
    virtual void Load(ResType type, int16_t id, bool saveFirst);
    // Stores the text (with its selection) when editable and changed; the web-service
    // entry of a method follows. True when stored.
    virtual bool Save(ResType type, int16_t id);
    // The template's text saved as (type, id).
    virtual bool ApplyTemplate(ResType type, int16_t id);
    virtual bool SaveAttached(bool release);
    virtual void Release();
    void Reload() override;
    virtual void SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom);
    bool Matches(ResType type, int16_t id) const override;
    virtual void InsertUserName(bool actual);
    virtual void InsertDate(bool actual);
    virtual void InsertTime(bool actual);
    virtual void SetInsertValues(bool on) { fInsertValues = on; }
    virtual bool GetInsertValues() const { return fInsertValues; }
    virtual void SetChanged(bool on);
    virtual bool IsChanged() const;
    virtual void SetReadOnly(bool on);
    virtual bool IsReadOnly() const { return fReadOnly; }
    // Records the comment the pane stands for; answers whether it may be changed.
    virtual bool Attach(ResType type, int16_t id);

    int32_t KeyDown(const TbEventRecord& event) override;
    void SetFocused() override;
    void LoseFocus(VFrame* newFocus) override;
    bool HandlePaneCommand(VFrame* sender, int32_t code, intptr_t data) override;

    VAsiTextEditor* TextEditor() const { return fEditor; }
    std::string Text() const;
    bool IsAttached() const { return fAttached; }

private:
    void InsertAtSelection(const std::string& text);

    VAsiTextEditor* fEditor = nullptr;
    ResType fType = 0;
    int16_t fId = 0;
    bool fAttached = false;
    bool fEverAttached = false;
    bool fInsertValues = true;
    bool fReadOnly = false;
    int32_t fSavedChanges = 0;
};
