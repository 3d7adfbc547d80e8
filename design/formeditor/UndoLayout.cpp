/*
 * Keeps the undo and redo history as two singly linked stacks of groups, newest first, each group
 * owning a chain of commands. An edit opens a group, which drops the redo stack, and then adds its
 * commands; undo and redo pop one group, apply its commands and push their inverses on the other
 * stack. A pointer to one command marks the stored state of the form and follows that command
 * through its inverses. When that command is destroyed, a lost flag takes over, and reverting
 * reads the form again instead of stepping through the history.
 */
#include "design/formeditor/UndoLayout.h"

#include "design/formeditor/FormResource.h"
#include "toolbox/Text.h"
#include "framework/text/IndexedStrings.h"

// A command without an override yields no inverse, so it drops out of the history once applied.
UndoCmd* UndoCmd::Apply(LayoutEditor&, bool) { return nullptr; }

void UndoCmd::Notify(int16_t, bool) {}

UndoCmdContainer::UndoCmdContainer(int16_t action_) : action(action_) {}

UndoCmdContainer::UndoCmdContainer(const std::u16string& label_)
    : label(label_.substr(0, size_t(kUndoLabelLength)))
{
}

UndoCmdContainer::~UndoCmdContainer()
{
    while (UndoCmd* c = commands) {
        commands = c->next;
        delete c;
    }
}

bool UndoCmdContainer::Contains(const UndoCmd* command) const
{
    for (const UndoCmd* c = commands; c; c = c->next)
        if (c == command)
            return true;
    return false;
}

int32_t UndoCmdContainer::CountCommands() const
{
    int32_t n = 0;
    for (const UndoCmd* c = commands; c; c = c->next)
        ++n;
    return n;
}

UndoLayout::~UndoLayout() { Clear(); }

void UndoLayout::Push(UndoCmdContainer*& stack, UndoCmdContainer* group)
{
    group->next = stack;
    stack = group;
}

void UndoLayout::Destroy(UndoCmdContainer*& stack)
{
    while (UndoCmdContainer* g = stack) {
        stack = g->next;
        // The stored form's state goes with its command: reverting must read the form.
        if (fSaved && g->Contains(fSaved)) {
            fSaved = nullptr;
            fSavedLost = true;
        }
        if (g == fOpen)
            fOpen = nullptr;
        delete g;
    }
}

void UndoLayout::BeginGroup(int16_t action)
{
    DropRedo();
    Push(fUndo, new UndoCmdContainer(action));
    fOpen = fUndo;
}

void UndoLayout::BeginGroupNamed(const std::u16string& label)
{
    DropRedo();
    Push(fUndo, new UndoCmdContainer(label));
    fOpen = fUndo;
}

// Takes ownership in either case: with no open group the command is deleted at once, so callers
// must not use the pointer afterwards. New commands go to the head, so undo meets the latest one
// first.
void UndoLayout::AddCommand(UndoCmd* command)
{
    if (!command)
        return;
    if (!fOpen) {
        delete command;
        return;
    }
    command->next = fOpen->commands;
    fOpen->commands = command;
}

// Commands added as A, B are chained B, A and applied in that order. Prepending each inverse gives
// A', B', so the redo runs in the original order.
void UndoLayout::Move(UndoCmdContainer*& from, UndoCmdContainer*& to, LayoutEditor& editor, bool makeInverse)
{
    UndoCmdContainer* g = from;
    if (!g)
        return;
    from = g->next;
    g->next = nullptr;
    // A group that has been moved takes no more commands; AddCommand deletes them until a new
    // group is begun.
    if (g == fOpen)
        fOpen = nullptr;
    UndoCmd* inverses = nullptr;
    while (UndoCmd* c = g->commands) {
        g->commands = c->next;
        c->next = nullptr;
        UndoCmd* inverse = c->Apply(editor, makeInverse);
        if (inverse) {
            inverse->next = inverses;
            inverses = inverse;
        }
        // Must come before the delete, while the pointer still identifies the command; the mark
        // passes to the inverse.
        if (c == fSaved) {
            fSaved = inverse;
            // Without its inverse the stored state cannot be reached again.
            if (!inverse)
                fSavedLost = true;
        }
        delete c;
    }
    editor.FinishChildChains();
    // A group that yields no inverses, such as an empty one, is deleted rather than pushed, so it
    // leaves no step on the other stack.
    if (makeInverse && inverses) {
        g->commands = inverses;
        Push(to, g);
        return;
    }
    while (UndoCmd* c = inverses) {
        inverses = c->next;
        delete c;
    }
    delete g;
}

void UndoLayout::Undo(LayoutEditor& editor, bool keepRedo) { Move(fUndo, fRedo, editor, keepRedo); }

void UndoLayout::Redo(LayoutEditor& editor) { Move(fRedo, fUndo, editor, true); }

void UndoLayout::Clear()
{
    Destroy(fUndo);
    Destroy(fRedo);
    fOpen = nullptr;
    // Cleared when the form is closed or read again: what it holds then is stored.
    fSaved = nullptr;
    fSavedLost = false;
}

void UndoLayout::DropRedo() { Destroy(fRedo); }

void UndoLayout::NotifyAll(int16_t event)
{
    for (UndoCmdContainer* g = fUndo; g; g = g->next)
        for (UndoCmd* c = g->commands; c; c = c->next)
            c->Notify(event, true);
    for (UndoCmdContainer* g = fRedo; g; g = g->next)
        for (UndoCmd* c = g->commands; c; c = c->next)
            c->Notify(event, false);
}

void UndoLayout::MarkSaved()
{
    // A group without commands changed nothing: the point is the newest command.
    fSaved = nullptr;
    for (const UndoCmdContainer* g = fUndo; g && !fSaved; g = g->next)
        fSaved = g->commands;
    fSavedLost = false;
}

// Skips empty groups as MarkSaved does. With nothing marked and nothing lost, the stored state is
// the one below all commands, so null equals null here.
bool UndoLayout::IsAtSavedState() const
{
    if (fSavedLost)
        return false;
    const UndoCmd* newest = nullptr;
    for (const UndoCmdContainer* g = fUndo; g && !newest; g = g->next)
        newest = g->commands;
    return newest == fSaved;
}

void UndoLayout::RevertToSaved(LayoutEditor& editor)
{
    if (fSavedLost) {
        editor.ReloadFromStructure();
        return;
    }
    bool onRedo = false;
    for (const UndoCmdContainer* g = fRedo; g && fSaved && !onRedo; g = g->next)
        onRedo = g->Contains(fSaved);
    if (onRedo) {
        while (fRedo) {
            // Asked before Redo, which replaces the marked command by its inverse and deletes it.
            const bool last = fRedo->Contains(fSaved);
            Redo(editor);
            if (last || fSavedLost)
                break;
        }
    } else {
        // Empty groups are tested separately because their null head would match a null mark and
        // stop the loop too early.
        while (fUndo && (!fUndo->commands || fUndo->commands != fSaved))
            Undo(editor, true);
    }
    if (fSavedLost)
        editor.ReloadFromStructure();
}

int16_t UndoLayout::GetUndoAction() const { return fUndo ? fUndo->action : int16_t(0); }

int16_t UndoLayout::GetRedoAction() const { return fRedo ? fRedo->action : int16_t(0); }

void UndoLayout::GetUndoLabel(std::u16string& out) const { out = fUndo ? fUndo->label : std::u16string(); }

void UndoLayout::GetRedoLabel(std::u16string& out) const { out = fRedo ? fRedo->label : std::u16string(); }

namespace {

// Converts a length-prefixed string: byte 0 is the count, and bytes from 0x80 up go through the
// Mac Roman table, so 0x8E reads entry 14.
std::u16string Wide(const uint8_t* p)
{
    std::u16string out;
    for (int i = 1; i <= p[0]; ++i)
        out += p[i] < 0x80 ? char16_t(p[i]) : kMacRomanHighToUnicode[p[i] - 0x80];
    return out;
}

std::u16string ListItem(int16_t item)
{
    uint8_t text[256] = { 0 };
    GetIndexedString(text, kUndoActionTexts, item);
    return Wide(text);
}

} // namespace

// List items 1 and 2 are the undo and redo words, 3 the pattern, and action names start at 4, so
// action 17 reads item 21. Action -1 takes the group's label; without a name or pattern the bare
// word is returned.
std::u16string UndoMenuText(const UndoLayout& undo, bool redo)
{
    const std::u16string word = ListItem(redo ? 2 : 1);
    if (!(redo ? undo.CanRedo() : undo.CanUndo()))
        return word;
    std::u16string name;
    const int16_t action = redo ? undo.GetRedoAction() : undo.GetUndoAction();
    if (action == -1)
        redo ? undo.GetRedoLabel(name) : undo.GetUndoLabel(name);
    else if (action >= 0 && action < 32000)
        name = ListItem(int16_t(action + 4));
    std::u16string pattern = ListItem(3);
    if (name.empty() || pattern.empty())
        return word;
    for (const auto& [mark, with] : { std::pair<std::u16string, const std::u16string*> { u"^0", &word }, { u"^1", &name } })
        if (const size_t at = pattern.find(mark); at != std::u16string::npos)
            pattern.replace(at, 2, *with);
    return pattern;
}
