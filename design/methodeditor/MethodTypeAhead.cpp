// Type-ahead of the method document: the prefix before the caret, the suggestion the
// completion service gives for it, and the Tab key's completion.
#include "design/methodeditor/MethodDocument.h"

#include "design/methodeditor/MethodMacros.h"
#include "framework/core/VSystem.h"
#include "language/code/CommandTips.h"
#include "language/services/CodeHelpServices.h"

namespace {
// The methods below work the same whichever way this is set; a caller that honours it asks
// MethodTypeAheadOn.
bool gTypeAheadOn = true;
MethodCandidatesHook gCandidatesHook = nullptr;
} // namespace

bool MethodTypeAheadOn() { return gTypeAheadOn; }
void SetMethodTypeAhead(bool on) { gTypeAheadOn = on; }
void SetMethodCandidatesHook(MethodCandidatesHook hook) { gCandidatesHook = hook; }

std::u16string ME_Document::TypeAheadPrefix() const
{
    const int32_t end = std::min<int32_t>(fSelection.end, int32_t(fText.size()));
    int32_t from = end;
    // Spaces have codes above 13 and belong to the prefix, so it is not just one word: it reaches
    // back to the start of the text or to the nearest code below 14, such as the CR that ends a
    // line.
    while (from > 0 && fText[size_t(from) - 1] >= 14)
        --from;
    return fText.substr(size_t(from), size_t(end - from));
}

const std::u16string& ME_Document::UpdateSuggestion()
{
    std::u16string found;
    int32_t macro = -1;
    const bool running = fTypingRun || fRunFirst >= 0;
    // The completion service is asked only during a typing run and with a bare caret. In every
    // other case, or when it finds nothing, text and macro are both reset so that no earlier
    // suggestion survives.
    if (!running || fSelection.start != fSelection.end || !AutoCompleteText(TypeAheadPrefix(), 0, found, &macro)) {
        found.clear();
        macro = -1;
    }
    fSuggestion = found;
    fSuggestedMacro = macro;
    fHasSuggestion = !found.empty();
    return fSuggestion;
}

std::u16string ME_Document::CompletionText() const
{
    if (!fHasSuggestion)
        return {};
    const std::vector<ME_Macro>& macros = TheMacros();
    // The index was stored by an earlier UpdateSuggestion, so it is checked against the present
    // macros; if it no longer fits, the plain suggestion is used.
    if (fSuggestedMacro < 0 || size_t(fSuggestedMacro) >= macros.size())
        return fSuggestion;
    bool replaceAll = false;
    return ExpandMacro(macros[size_t(fSuggestedMacro)], u"", fName, true, replaceAll);
}

std::unique_ptr<CTipInfoArray> ME_Document::TipsForPrefix() const
{
    return CompletionListFor(TypeAheadPrefix(), 0);
}

int32_t ME_Document::CompleteWord()
{
    if (!fEditable) {
        VSystem::Beep();
        return 0;
    }
    const std::u16string prefix = TypeAheadPrefix();
    std::unique_ptr<CTipInfoArray> tips = CompletionListFor(prefix, 0);
    if (!tips)
        return 0;
    // This points into tips, which lives until the method returns.
    const CTipInfo* only = nullptr;
    int32_t count = 0;
    for (int32_t i = 0; i < tips->Count(); ++i)
        if (const CTipInfo* tip = tips->TipAt(i); tip && !tip->separator) {
            only = tip;
            ++count;
        }
    // The prefix ends at the caret: with the caret at 12 and a prefix of 5 characters, the
    // replacement starts at 7.
    const int32_t start = fSelection.end - int32_t(prefix.size());
    if (count == 1) {
        InsertCandidate(*only, start);
    } else if (count > 1 && gCandidatesHook) {
        // Nothing is inserted yet; the hook gets the start so that a later choice can replace the
        // same range. Without a hook the count is still returned.
        gCandidatesHook(*this, *tips, start);
    }
    return count;
}

void ME_Document::InsertCandidate(const CTipInfo& candidate, int32_t start)
{
    if (!fEditable || start < 0 || start > fSelection.end) {
        VSystem::Beep();
        return;
    }
    std::u16string text = candidate.text;
    const std::vector<ME_Macro>& macros = TheMacros();
    if (candidate.kind == kMacroTipKind && candidate.value >= 0 && size_t(candidate.value) < macros.size()) {
        bool replaceAll = false;
        text = ExpandMacro(macros[size_t(candidate.value)], u"", fName, true, replaceAll);
    }
    // The range runs to the present end of the selection, so characters typed while the list was
    // open are replaced too.
    ReplaceRange(kUndoTyping, start, fSelection.end, text, true);
}

void InstallMethodTypeAheadMacros()
{
    // The completion service offers the macros by their type-ahead keys.
    gCodeHelpServices.MacroCount = [] { return int32_t(TheMacros().size()); };
    // The list is read at each call, so later changes to the macros are seen. A macro that is not
    // offered is marked disabled rather than skipped, which keeps the indices equal to those of
    // TheMacros.
    gCodeHelpServices.Macro = [](int32_t index, CodeMacro& out) {
        const std::vector<ME_Macro>& macros = TheMacros();
        if (index < 0 || size_t(index) >= macros.size())
            return false;
        const ME_Macro& m = macros[size_t(index)];
        bool replaceAll = false;
        out.name = MacTextOf(m.typeAheadKey);
        out.text = MacTextOf(ExpandMacro(m, u"", u"", true, replaceAll));
        out.disabled = m.notOffered || m.typeAheadKey.empty();
        return true;
    };
}

void ReleaseMethodTypeAheadMacros()
{
    // A fresh object supplies the default callbacks; only the two set at installation are put
    // back.
    const CodeHelpServices least;
    gCodeHelpServices.MacroCount = least.MacroCount;
    gCodeHelpServices.Macro = least.Macro;
}
