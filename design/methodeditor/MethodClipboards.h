// The method editor's own clipboards, shared by every editor: the history of the last
// ten copied texts (0 the most recent) and ten numbered clipboards the user fills from
// the selection and pastes by number. Texts are kept without marker runs.
#pragma once

#include <cstdint>
#include <string>

// Pushes a copied text on the history (nothing when an entry already holds it).
void PushMethodClipboardHistory(const std::u16string& text);
// Entry n (0 to 9) of the history or of the numbered clipboards; another n gives an
// empty text. The display form shows a CR as " \n " and cuts after 40 characters.
std::u16string MethodHistoryEntry(int32_t n, bool displayForm = false);
std::u16string MethodNumberedEntry(int32_t n, bool displayForm = false);
void SetMethodNumberedEntry(int32_t n, const std::u16string& text);
// The non-empty history entries before the first empty one.
int32_t MethodHistoryCount();
// Every entry emptied.
void ClearMethodClipboards();
