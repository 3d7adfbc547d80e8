// The form wizard dialog ("LayoutWizard"): the settings of one sample set up before
// the form is generated — fields and groups, the look, the text styles, the page or
// list options — with the preview of what the look would make after every change.
//
// Its tabs "fTab" come from 'TAB#' 850 + the sample's kind (host order once loaded: a
// count, then 66-byte entries, a Pascal title of 64 bytes and the page); without the resource the
// tab list is empty and the wizard still opens.
#pragma once

#include "design/formwizard/NewFormDialog.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int16_t kWizardTabsBase = 850;

struct WizardTab {
    std::string title;
    int16_t page = 0;
};
// The tabs of the kind; none when the resource is missing or damaged.
std::vector<WizardTab> WizardTabs(int16_t kind);

// One check box of an option page and the option bit it shows (`inverted`: checked
// when the bit is clear).
struct WizardOption {
    const char* variable;
    uint16_t bit;
    bool inverted = false;
};

// The style page's choices as list entries (from 1, 0 none) and back: the alignment
// (0, 10, 11, 9), the platform look (the two-entry list when the open data file's
// table directory says so), the fore and back colours (entries 1 to 16 of the
// palette; a back entry 0 is none).
int16_t AlignmentEntry(int16_t alignment);
int16_t AlignmentOfEntry(int16_t entry);
// The platform-look list has two entries (else eleven): the sixth byte of the table
// directory above 14.
bool TwoPlatformLooks();
int16_t PlatformLookEntry(int16_t look, bool two);
int16_t PlatformLookOfEntry(int16_t entry, bool two);
int16_t ForeColourEntry(int16_t value);
int16_t ForeColourOfEntry(int16_t entry);
int16_t BackColourEntry(int16_t value);
int16_t BackColourOfEntry(int16_t entry);

class ADialFormWizard : public ADialFieldSelect {
public:
    ADialFormWizard(AFormSample& sample, int16_t table, std::vector<FieldsListLine>* fields,
                    std::vector<GroupsListLine>* groups, int16_t listKind, AFieldGroupArray* fieldGroups);

    void OnBeforeOpen() override;
    void OnOpened() override;
    void OnEnded(bool cancelled) override;
    int32_t OnObjectEvent(int16_t page, const std::string& object, bool cancelled, bool* ended) override;
    bool CanMakeGroups() const override { return fSample.IsPage(); }

    // The options page of the kind, its check boxes and the bits it rewrites.
    virtual int16_t OptionsPage() const = 0;
    virtual std::vector<WizardOption> Options() const = 0;
    virtual uint16_t OwnedBits() const = 0;
    virtual bool ScreenKind() const { return false; }
    virtual void SetupPage(bool afterOpening);

    // The check boxes from the option flags, and the flags back from them.
    void ShowOptions();
    void StoreOptions();
    const std::vector<WizardTab>& Tabs() const { return fTabs; }
    // The subform pages' tabs are shut for a table nothing relates to.
    bool TabEnabled(int16_t page) const
    {
        return !(page == 5 || page == 11) || !fLinkTables.empty();
    }
    AFormSample& Sample() const { return fSample; }

protected:
    // Handles the events of the kind's own pages; true when one was handled.
    virtual bool PageEvent(int16_t page, const std::string& object);
    void ShowPreview();
    void ShowStyles();
    // The current style entry shown, and the style page's events into it.
    void ShowStyleEntry();
    bool StyleEvent(const std::string& object);
    uint8_t* CurrentStyle();
    void ShowScreenSize();
    // The pictures 'PICT' 652 to 676 the program's files or the structure hold, as
    // "tImage".
    void FillPictures();
    void StorePicture();
    // "bSetPrinting": the page setup of the sample's print record, kept in the sample.
    bool RunSamplePageSetup();
    // The buttons page (4 page forms, 7 list forms): the actions of the kind, the
    // chosen buttons of the sample's button record, the family and the bar's position.
    virtual int16_t ButtonsPage() const { return 0; }
    void SetupButtons(bool afterOpening);
    // True when the preview is to be redrawn.
    bool ButtonsEvent(const std::string& object);
    void ShowCurrentAction();
    void ShowChosenButtons();
    void StoreChosenButtons();
    // Adds the action's button at the 1-based position (0, -1 or past the end: at the
    // end); an action already chosen is only selected, one without a name not added.
    void AddButton(int16_t action, int32_t position);
    // The subform page (5 screen pages, 11 printed pages): a subform of a table related
    // to the form's table, on one of its forms or on a list form made here.
    virtual int16_t SubformPage() const { return 0; }
    void SetupSubforms(bool afterOpening);
    // True when the preview is to be redrawn.
    bool SubformEvent(const std::string& object);
    void LoadLinkedTable(int16_t table);
    void ShowLinkedFields();
    int16_t LinkedTable() const;

    AFormSample& fSample;
    std::vector<WizardTab> fTabs;
    std::vector<int16_t> fFontNumbers;
    std::vector<int16_t> fPictures;
    std::vector<int16_t> fStyleTypes;
    int16_t fCurrentStyle = -1;
    bool fPreviewMarked = false;

    struct ChosenButton {
        int16_t action = 0;
        bool custom = false;
        std::string label;
    };
    std::vector<int16_t> fActions;  // behind the available buttons
    std::vector<int16_t> fFamilies; // behind "tButFamilies"
    std::vector<ChosenButton> fChosen;
    int16_t fCurrentAction = 1;
    int16_t fLabelShown = -1;

    struct LinkedField {
        int16_t field = 0;
        std::string name;
        int16_t mark = 0; // the click's order, 0 unmarked
    };
    std::vector<int16_t> fLinkTables;  // behind "tLinkFile"
    std::vector<int16_t> fSubSamples;  // behind "tSubFormTemplate"
    std::vector<std::string> fSubforms; // the linked table's forms behind "vIncForm"
    std::vector<LinkedField> fLinkedFields;
    std::string fSubformName;
    bool fSubformChanged = false;
};

class AWizardPageScreen : public ADialFormWizard {
public:
    using ADialFormWizard::ADialFormWizard;
    void SetupPage(bool afterOpening) override;
    int16_t OptionsPage() const override { return 3; }
    int16_t ButtonsPage() const override { return 4; }
    int16_t SubformPage() const override { return 5; }
    std::vector<WizardOption> Options() const override;
    uint16_t OwnedBits() const override;
    bool ScreenKind() const override { return true; }

protected:
    bool PageEvent(int16_t page, const std::string& object) override;

private:
    // The structure's menu bars behind "vMenuPopup" (from its item 3).
    std::vector<int16_t> fMenuBars;
};

class AWizardListScreen : public ADialFormWizard {
public:
    using ADialFormWizard::ADialFormWizard;
    int16_t OptionsPage() const override { return 6; }
    int16_t ButtonsPage() const override { return 7; }
    std::vector<WizardOption> Options() const override;
    uint16_t OwnedBits() const override;
    bool ScreenKind() const override { return true; }
    void SetupPage(bool afterOpening) override;

protected:
    bool PageEvent(int16_t page, const std::string& object) override;
};

class AWizardPagePrinter : public ADialFormWizard {
public:
    using ADialFormWizard::ADialFormWizard;
    int16_t OptionsPage() const override { return 8; }
    int16_t SubformPage() const override { return 11; }
    std::vector<WizardOption> Options() const override;
    uint16_t OwnedBits() const override;
};

class AWizardListPrinter : public ADialFormWizard {
public:
    using ADialFormWizard::ADialFormWizard;
    int16_t OptionsPage() const override { return 9; }
    std::vector<WizardOption> Options() const override;
    uint16_t OwnedBits() const override;
};

// The tables whose fields relate to the table: those a subform can show.
std::vector<int16_t> TablesLinkedTo(int16_t table);
// "Form", else "Form2", "Form3"... up to 998: the first the table has no form of.
std::string ProposeSubformName(int16_t table);

// The wizard of the sample's kind, run modally: 1 accepted, 0 cancelled (the settings
// stay in the sample either way).
int32_t RunFormWizard(AFormSample& sample, int16_t table, std::vector<FieldsListLine>* fields,
                      std::vector<GroupsListLine>* groups, int16_t listKind, AFieldGroupArray* fieldGroups);
