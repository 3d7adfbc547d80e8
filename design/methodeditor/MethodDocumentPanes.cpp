// The document's panes (widths, extents and command states go through them), drops
// of text and names, and the error a failed run leaves for the editor.
#include "design/methodeditor/MethodDocument.h"

#include "design/methodeditor/MethodEditorView.h"
#include "design/methodeditor/MethodUndo.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VSystem.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/MethodParser.h"
#include "language/runtime/RuntimeErrors.h"

#include <algorithm>

void ME_Document::DetachPanes()
{
    // Panes that outlive their document (a test's, a window's children going later)
    // must not reach back into it.
    for (ME_EditorView* pane : fPanes)
        pane->ForgetDocument();
}

void ME_Document::AddPane(ME_EditorView* pane)
{
    if (!pane || HasPane(pane))
        return;
    fPanes.push_back(pane);
    if (!fMainPane)
        fMainPane = pane;
}

void ME_Document::RemovePane(ME_EditorView* pane)
{
    fPanes.erase(std::remove(fPanes.begin(), fPanes.end(), pane), fPanes.end());
    if (fMainPane == pane)
        fMainPane = fPanes.empty() ? nullptr : fPanes.front();
}

bool ME_Document::HasPane(const ME_EditorView* pane) const
{
    return pane && std::find(fPanes.begin(), fPanes.end(), pane) != fPanes.end();
}

void ME_Document::SetMainPane(ME_EditorView* pane)
{
    if (HasPane(pane))
        fMainPane = pane;
}

void ME_Document::SetLineWidth(int32_t i, int32_t width)
{
    if (i >= 0 && i < LineCount())
        fLines[size_t(i)].width = int16_t(std::clamp(width, -1, 32767));
}

void ME_Document::RecomputeWidths(bool measure, bool allPanes)
{
    if (measure) {
        fWidestLine = -1;
        int32_t widest = 0;
        bool measured = fMainPane != nullptr;
        // From the last line to the first, only the lines not measured yet.
        for (int32_t i = LineCount(); i-- > 0;) {
            if (fLines[size_t(i)].width < 0 && fMainPane)
                SetLineWidth(i, fMainPane->MeasureLine(i));
            widest = std::max<int32_t>(widest, fLines[size_t(i)].width);
            if (fLines[size_t(i)].width < 0)
                measured = false;
        }
        // Taken only when every line could be measured.
        if (measured)
            fWidestLine = widest + 50;
    }
    for (ME_EditorView* pane : fPanes)
        if (allPanes || pane != fMainPane)
            pane->ApplyExtent(fWidestLine);
}

void ME_Document::UpdateCommandStates() const
{
    if (fMainPane)
        fMainPane->UpdateCommandStates();
}

bool ME_Document::DropText(const ME_EditorView* sourceView, int32_t pos, bool copy)
{
    return sourceView && DropText(*sourceView->Document(), pos, copy);
}

bool ME_Document::DropText(const ME_Document& source, int32_t pos, bool copy)
{
    if (!fEditable) {
        VSystem::Beep();
        return false;
    }
    const int32_t size = int32_t(fText.size());
    if (pos < 0 || pos > size)
        return false;
    const int32_t s = source.fSelection.start, e = source.fSelection.end;
    const std::u16string dragged = source.SelectionWideText();
    if (dragged.empty())
        return false;
    if (&source != this) {
        ReplaceRange(kUndoDrop, pos, pos, dragged, true);
        return true;
    }
    if (pos > s && pos < e)
        return false; // onto itself
    if (copy) {
        ReplaceRange(kUndoDrop, pos, pos, dragged, true);
        return true;
    }
    if (pos == s || pos == e)
        return true; // moved onto its own edge: the text stays as it is
    // A move is the span from the drop to the far end of the selection written again
    // in its new order: one step, rendered once, whichever side the drop is on.
    if (pos < s) {
        const std::u16string between = fText.substr(size_t(pos), size_t(s - pos));
        const int32_t after = ReplaceRange(kUndoDragMove, pos, e, dragged + between, true);
        const int32_t caret = std::clamp(after - int32_t(between.size()), pos, after);
        SetSelection(caret, caret);
    } else {
        const std::u16string between = fText.substr(size_t(e), size_t(pos - e));
        ReplaceRange(kUndoDragMove, s, pos, between + dragged, true);
    }
    return true;
}

bool ME_Document::DropName(int32_t pos, const std::u16string& name)
{
    if (!fEditable) {
        VSystem::Beep();
        return false;
    }
    if (name.empty() || pos < 0 || pos > int32_t(fText.size()))
        return false;
    ReplaceRange(kUndoDrop, pos, pos, name, true);
    return true;
}

bool ME_Document::ShowLastError()
{
    const PendingMethodError pending = TakePendingMethodError();
    if (!pending.set || pending.line < 1 || pending.line > LineCount())
        return false;
    std::u16string message;
    VIntlMgr* intl = IntlMgr();
    for (unsigned char c : pending.message)
        message += intl->MacCharToUni(c);
    SetErrorText(message);
    int32_t ls, le;
    LineRange(pending.line - 1, &ls, &le);
    SetSelection(ls, ls + int32_t(LineText(pending.line - 1).size()));
    RevealLine(pending.line - 1);
    return true;
}

bool ME_Document::ShowLineProblem(const std::u16string& line)
{
    const std::u16string first = line.substr(0, line.find(char16_t(13)));
    const uint8_t status = RenderLine(first, 0).status;
    if (status == kParseAccepted)
        return false;
    SetErrorText(StatusProblemText(status));
    return true;
}
