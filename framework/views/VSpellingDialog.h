// The spelling dialog: the window a check opens over the first misspelt word of a text.
// It shows the word ("vWrongWord"), the speller's suggestions ("ListSuggestions") and
// the word to put in its place ("vCorrectWord", the first suggestion to begin with),
// and its buttons ignore, ignore all, change, change all and add the word; each goes
// on to the next error and the dialog ends, accepted, after the last one. A click in
// the list copies the suggestion into "vCorrectWord"; a double click also changes the
// word with it.
//
// The window and its objects are the dialog template "Spelling" ('DLOG' and 'DITL'
// 9010 of the framework's resources; the item order gives the objects, see
// resources/Spelling.rsrc.txt). The dialog runs its own event loop over the layer's
// queue; a mouse press outside it or Escape closes it, and so does an empty queue when
// nothing can ever feed it (no event source and no idle hook).
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Events.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VArrayString;
class VArrayView;
class VEditBox;
class VFrame;
class VNLSAPISpellChecker;
class VWindow;

inline constexpr int16_t kSpellingDialogId = 9010;

class VNLSAPISpellingDialog : public VObject {
public:
    explicit VNLSAPISpellingDialog(VNLSAPISpellChecker& check);
    ~VNLSAPISpellingDialog() override;
    VNLSAPISpellingDialog(const VNLSAPISpellingDialog&) = delete;
    VNLSAPISpellingDialog& operator=(const VNLSAPISpellingDialog&) = delete;

    // Pre-open, the window from the template, open, then events until it ends; true
    // when it ended accepted (every error dealt with).
    bool DoModal();

    // The dialog's hooks.
    bool OnPreOpen();
    void OnOpen();
    void OnObjectEvent(const std::string& object);
    void OnDoubleClick(const std::string& object);

    // The form's variables by name: "vWrongWord", "vCorrectWord", and the list
    // "ListSuggestions" (its texts, its current row from 1, 0 when none).
    std::u16string GetText(const std::string& variable) const;
    void SetText(const std::string& variable, const std::u16string& text);
    std::vector<std::u16string> GetList() const;
    int32_t GetSelectedElement() const;
    void SelectElement(int32_t row);

    // The object of that name in the open window (the buttons, the two variables, the
    // list); null when the dialog is not open or there is none.
    VFrame* GetObject(const std::string& name) const;
    VWindow* GetWindow() const;
    bool IsOpen() const { return fOpen; }
    void End(bool accepted);

    // Called whenever the open dialog waits with nothing queued (the program's idle
    // work; tests feed it their input here). Returns the previous hook.
    using IdleHook = std::function<void(VNLSAPISpellingDialog&)>;
    static IdleHook SetIdleHook(IdleHook hook);

    // The notification codes of the list.
    static constexpr int32_t kListClick = 1001, kListDoubleClick = 1002;

private:
    class Window;
    bool Build();
    void Close();
    void FindNextOrEnd();
    void ServeEvent(const TbEventRecord& event);
    void Command(int32_t id);

    VNLSAPISpellChecker& fCheck;
    Window* fWindow = nullptr;
    VArrayString* fSuggestions;
    VArrayView* fList = nullptr;
    VEditBox* fCorrect = nullptr;
    std::u16string fWrongWord, fCorrectWord;
    bool fOpen = false;
    bool fAccepted = false;
};
