// The Database Properties dialog: every database setting (app/DatabaseSettings.h) on
// the pages of the internal form "Database Properties", chosen from a list of pages on
// the left ("ftab"). Values are loaded when it opens, the pages react to each other
// while it runs, and everything is written back only when it is accepted.
//
// The page list comes from 'STR#' 412, item after item until an empty one. Markers end
// an item's text, each after a ":", read from the end and removed: a number (the page;
// 0 or negative, or none, starts a section), "d" (listed in design mode only), "m"
// (never listed). A section's icon is 1300 minus its number; a page's 1320 when it is
// its section's current page, else 1321.
//
// Form variables of the list: the entries shown (sections, and the pages of the
// expanded section) in "ftab.items", their icons in "ftab.icons" and references in
// "ftab.refs", the selected position (from 1) in "ftab"; the page shown in "_page".
// The style entries: "HLstyles.items" (names) and "HLstyles.texts", "HLstyles" the
// selection. A round of the form ends with the name of an object that reacts (see
// PropertiesDialogEvent), "Btncancel"/Cancel, or anything else for acceptance.
#pragma once

#include "host/DialogProvider.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kPropertiesForm = "Database Properties";
inline constexpr int16_t kPropertiesPageList = 412;
inline constexpr int16_t kPropertiesMessages = 1058;

struct PropertiesPage {
    std::string text;
    int32_t page = 0;
    int16_t icon = 1321;
};

struct PropertiesSection {
    std::string text;
    int32_t reference = 0;
    int16_t icon = 1300;
    bool expanded = false;
    std::vector<PropertiesPage> pages;
    size_t current = 0; // the page with icon 1320
};

struct PropertiesPageList {
    bool designMode = false;
    std::vector<PropertiesSection> sections;
};

// One item of list 412: false when it is not listed in this mode.
bool ParsePropertiesItem(const std::string& item, bool designMode, std::string& text, bool& hasNumber, int32_t& number);
// The cached list (built again when the mode changed).
PropertiesPageList& GetPropertiesPageList(bool designMode);
void ForgetPropertiesPageList();

// A folder for "vHTMLDocFolder": inside the program's folder it is stored as ".\" and
// the rest of its path; one of 256 characters or more is stored empty.
std::string StoredDocumentationFolder(const std::string& folder, const std::string& programFolder);

class VPropertiesDialog {
public:
    VPropertiesDialog(int32_t page, bool designMode, int32_t frontDesignKind);
    // Opening: the page list, the page to show, every value.
    void Open();
    // One object's reaction; false when the dialog must go on without ending.
    void Event(const std::string& object);
    // Ending as accepted: false when the comparison-mode confirmation was refused.
    bool Accept();
    void Cancel();
    // The shown entries of the list, into the variables.
    void ShowList();

    DialogVariables& Variables() { return fVars; }
    int32_t ShownPage() const { return fShownPage; }
    PropertiesPageList& List() { return *fList; }

private:
    void SelectPage(int32_t page);
    void ShowSelected();
    void SetEnabled(const std::string& object, bool on);
    bool UserDefinedSet() const;
    void LoadWorkingTables(int32_t item);
    void CacheValues();

    int32_t fRequestedPage;
    bool fDesignMode;
    int32_t fFrontKind;
    PropertiesPageList* fList = nullptr;
    int32_t fShownPage = 0;
    std::string fComparisonInForce;
    uint8_t fSavedFrom[256] = {}, fSavedTo[256] = {};
    uint8_t fWorkingFrom[256] = {}, fWorkingTo[256] = {};
    // The comment template as it was read, to write it back only when it changed.
    std::string fTemplateLoaded;
    DialogVariables fVars;
};

// The comment template's page ("vCommentTemplate"): its insert buttons put the
// placeholders the comment robot fills ("#N" the user, "#D" the date, "#H" the time).
std::string CommentTemplateInsertion(const std::string& button);

// Shows the dialog (page 0: from the front window, `frontDesignKind` 1 or 2 for a
// design window of that record kind, else the remembered entry); true when accepted.
bool RunDatabasePropertiesDialog(int32_t page, bool designMode, int32_t frontDesignKind = 0);
// The menu command: the dialog in design mode from the front window, then the design
// windows redrawn and, when the relation-integrity switch ("bintegre") changed, the
// structure editor told.
bool OpenDatabaseProperties(int32_t frontDesignKind = 0);
