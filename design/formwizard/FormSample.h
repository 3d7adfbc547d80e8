// Samples: the templates the wizard makes a new form of a table from, and the manager
// that finds, loads, adds and removes them.
//
// Kinds and types: 1 'FGps' page form for the screen, 2 'FGls' list form for the
// screen, 3 'FGpp' page form for the printer, 4 'FGlp' list form for the printer
// (5 'FGdl' and 6 'FGlb' are types only). Positive numbers are the program's samples
// (the resource name is the sample's name); 0 and below are the structure's, stored
// as the resource numbered minus it and listed in the index 'FGS#' 128.
//
// Settings record (a sample resource; 16-bit, host order once loaded, templates 123,
// 126, 127, 128): 0 kept as read, 2 look, 4 style set, 6 options, 8 the sample's number
// (rewritten on loading), 10 picture, 12 width (screen) or the 120-byte print record
// (printer), 14 height (screen), 16 kind 1: menu bar then the button record at 18;
// kind 2: the button record at 16 (WizardData.h).
//
// Index 'FGS#' 128: a count, then 36-byte entries: kind, number (0 or less), name
// (Pascal, 32 bytes). Last-used samples 'FGdf' 851: seven numbers by kind (0 unused).
// Screen sizes 'SCD#' 851 (big-endian): a count, then 68-byte entries: name (64),
// height, width. Style types 'FSt#' 851 (big-endian): a count, then name (64), n,
// n pairs (kind, style).
#pragma once

#include "design/formwizard/WizardData.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ADialFormWizard;
class AFormDecorator;
class LayoutEditor;
struct FieldsListLine;
class LayoutObject;
struct FormProperties;

inline constexpr ResType kSampleIndexType = MakeOSType('F', 'G', 'S', '#');
inline constexpr int16_t kSampleIndexNumber = 128;
inline constexpr int32_t kSampleIndexEntrySize = 36;
inline constexpr ResType kSampleDefaultsType = MakeOSType('F', 'G', 'd', 'f');
inline constexpr ResType kScreenSizesType = MakeOSType('S', 'C', 'D', '#');
inline constexpr ResType kStyleTypesType = MakeOSType('F', 'S', 't', '#');
inline constexpr int16_t kWizardListNumber = 851;
inline constexpr int16_t kMinFormAreaWidth = 250;

// Option bits of a sample.
enum : uint16_t {
    kOptLabelColon = 0x0001,
    kOptTime = 0x0002,
    kOptDate = 0x0004,
    kOptResetPrint = 0x0008,
    kOptOnePerLine = 0x0010,
    kOptDynamicNames = 0x0020,
    kOptKeepSize = 0x0040,
    kOptStrictWidth = 0x0080,
    kOptEnterLinked = 0x0100,
    kOptSeveralPages = 0x0200,
    kOptPageNumber = 0x0400,
    kOptPicture = 0x0800,
    kOptTitle = 0x1000,
    kOptRecordNumber = 0x2000,
    kOptLabelTop = 0x4000,
    kOptLabelFront = 0x8000,
};

ResType SampleResourceType(int16_t kind);

class AFGSampleManager {
public:
    AFGSampleManager() = default;
    ~AFGSampleManager();
    AFGSampleManager(const AFGSampleManager&) = delete;
    AFGSampleManager& operator=(const AFGSampleManager&) = delete;

    // Position n (from 1): the built-in samples of the kind in resource order, then the
    // structure's of that kind in index order.
    bool GetSampleInfo(int16_t kind, int16_t n, int16_t* number, std::string* name);
    // A copy of the settings (the caller's); null when the sample is gone (a structure
    // sample without resource or index entry is removed from the index).
    Handle LoadSampleData(int16_t kind, int16_t number, std::string* name, bool* builtIn);
    bool AddSampleEntry(int16_t kind, int16_t number, const std::string& name);
    // Structure samples (below 0) only: the resource, its structure style set and its
    // index entry go.
    void RemoveSample(int16_t kind, int16_t number);
    bool ReloadIndex(bool force);
    int16_t IndexCount() const;

    // Screen sizes, each made usable (FitToUsableScreen).
    int16_t FindScreenSize(int16_t height, int16_t width);
    void GetScreenSize(int16_t n, int16_t* height, int16_t* width);
    std::vector<std::string> ScreenSizeNames();
    // The style types with a pair for the kind: their names and style numbers.
    std::vector<std::pair<std::string, int16_t>> StyleTypes(int16_t kind);

private:
    void DropIndex();
    bool WriteIndex(Handle index);

    Handle fIndex = nullptr;
};

AFGSampleManager& GetSampleManager();
// A structure was opened or created: missing action methods are installed and the
// manager starts anew.
void ResetFormWizardSamples();
void DisposeSampleManager();
// Room the program's bars leave on a screen: 20 off the width, 20, the tool bar, 20 and
// two menu bars off the height, each at least 50.
void FitToUsableScreen(int16_t* width, int16_t* height);
// The screen's usable size (the display's work area, the headless screen's size).
void FullScreenSize(int16_t* width, int16_t* height);

// The last samples used, by kind (861, and 863 for kind 1, until the user chose).
int16_t LastUsedSample(int16_t kind);
void SetLastUsedSample(int16_t kind, int16_t number);
void ReadSampleDefaults();
bool WriteSampleDefaults();

class AFormSample {
public:
    explicit AFormSample(LayoutEditor* editor);
    virtual ~AFormSample();
    AFormSample(const AFormSample&) = delete;
    AFormSample& operator=(const AFormSample&) = delete;

    virtual int16_t GetKind() const = 0;
    virtual AButtonFamily* GetButtonFamily(Handle* record) const
    {
        if (record)
            *record = nullptr;
        return nullptr;
    }
    virtual void SetButtonFamily(int16_t) {}
    virtual bool HasSubform() const { return false; }
    virtual void GetSubform(int16_t* link, std::string* listForm, int16_t* options) const
    {
        *link = 0;
        listForm->clear();
        *options = 0;
    }
    virtual void SetSubform(int16_t, const std::string&, int16_t) {}
    // The table a subform link shows (the sample's own link for 0); 0 when none.
    virtual int16_t GetSubformTable(int16_t) const { return 0; }
    virtual bool IsPage() const { return false; }
    virtual bool IsList() const { return false; }
    virtual void SetTable(int16_t table) { fTable = table; }
    virtual int16_t GetMenuBar() const { return 0; }
    virtual void GetStyles(int16_t tableIndex, int16_t field, int16_t* fieldStyle, int16_t* labelStyle) const;
    // Places (the next items of) group `group` in the rectangle through the look.
    virtual bool PlaceGroup(AFormDecorator& look, const TbRect& rect, int32_t group, int32_t* item,
                            LayoutObject** chain, LayoutObject** labels);
    virtual int16_t GetPicture() const;
    virtual LayoutObject* BuildSubform(AFormDecorator& look, const TbRect& rect, bool* nothingMade);
    virtual void Generate(AFormDecorator& look) = 0;
    virtual void StoreButtons() {}
    // The printer kinds' page setup: their print record, and it kept in the settings.
    virtual Handle PrintRecordHandle() const { return nullptr; }
    virtual void StorePrintSettings() {}
    virtual void Prepare() {}
    virtual void SetupFormProperties(FormProperties* properties);
    // The wizard dialog of the sample's kind.
    virtual std::unique_ptr<ADialFormWizard> CreateWizard(int16_t table, std::vector<FieldsListLine>* fields,
                                                          std::vector<GroupsListLine>* groups, int16_t listKind,
                                                          AFieldGroupArray* fieldGroups) = 0;
    // The wizard made, run modally and destroyed: 1 accepted, 0 cancelled (the settings
    // stay in the sample either way).
    int32_t RunWizard(int16_t table, std::vector<FieldsListLine>* fields, std::vector<GroupsListLine>* groups,
                      int16_t listKind, AFieldGroupArray* fieldGroups);

    // The new form's name: blanks trimmed, at most 31 characters.
    std::string SetFormName(const std::string& name);
    const std::string& FormName() const { return fFormName; }
    const std::string& SampleName() const { return fSampleName; }
    void SetSampleName(const std::string& name) { fSampleName = name; }
    int16_t LookNumber() const { return Setting(2); }
    void SetLookNumber(int16_t v) { SetSetting(2, v); }
    uint16_t Options() const { return uint16_t(Setting(6)); }
    void SetOptions(uint16_t v) { SetSetting(6, int16_t(v)); }
    int16_t PictureNumber() const { return Setting(10); }
    int16_t SampleNumber() const { return Setting(8); }
    int16_t Setting(int32_t offset) const;
    void SetSetting(int32_t offset, int16_t value);
    Handle Settings() const { return fSettings; }
    void TakeSettings(Handle settings, bool builtIn);
    bool BuiltIn() const { return fBuiltIn; }
    AStyleSet* Styles() const { return fStyles.get(); }
    void SetStyles(std::unique_ptr<AStyleSet> styles) { fStyles = std::move(styles); }
    LayoutEditor* Editor() const { return fEditor; }
    int16_t Table() const { return fTable; }
    void SetFieldGroups(const AFieldGroupArray* groups) { fGroups = groups; }
    const AFieldGroupArray* FieldGroups() const { return fGroups; }
    int16_t PagesMade() const { return fPagesMade; }

    // Every object of the editor (their methods freed) and every page go.
    void ClearForm();
    // Appends page n when it is the one after the last appended.
    bool EnsurePage(int16_t n);
    // The chain goes to the end of the editor's current page.
    void AddObjects(LayoutObject* chain);
    bool NextGroup(int32_t* position) const;
    void GetGroupInfo(int32_t group, int32_t* count, bool* unnamed, std::string* name) const;
    // The item's table number (0 the form's), field, whether related and enterable.
    int16_t GetGroupField(int32_t group, int32_t item, int16_t* field, bool* related, bool* enterable) const;
    std::string GetTableTitle() const;
    void SetMarkers(int16_t a, int16_t b, int16_t c, int16_t d);
    const int16_t* Markers() const { return fMarkers; }
    // One handle per field of the form's table in the groups: 24 bytes (zeros, a
    // rectangle) and a tokenised line; the lines as text for the method.
    std::vector<std::string> BuildFieldLines() const;
    // The structure sample's settings written back (buttons, changed style set).
    bool SaveSettings();
    // A new structure sample of these settings; its number (below 0), 0 on failure.
    int16_t SaveAsNewSample(const std::string& name);
    // A new form of the table generated with the sample's look and stored; its number
    // in the table's forms, 0 on failure.
    int16_t GenerateAndSave(int16_t value);
    // Generates in preview mode into the editor and answers the buttons left over.
    int16_t MakePreview();
    // The preview's pages 0 and 1 drawn and scaled to fit the size, centred on white:
    // a new picture (the caller's), null when none can be made; `left` the buttons
    // left over.
    Handle MakePreviewPicture(int16_t width, int16_t height, int16_t* left = nullptr);

    // Field type and attribute word of a field (table index 0: the form's table).
    bool FieldInfo(int16_t tableIndex, int16_t field, uint8_t* type, uint16_t* flags, int16_t* length) const;
    int16_t RealTable(int16_t tableIndex) const { return tableIndex == 0 ? fTable : tableIndex; }

protected:
    LayoutEditor* fEditor = nullptr;
    Handle fSettings = nullptr;
    std::unique_ptr<AStyleSet> fStyles;
    std::string fFormName;
    std::string fSampleName;
    int16_t fMarkers[4] { 15, 200, 220, 240 };
    int16_t fPagesMade = 0;
    int16_t fTable = 0;
    const AFieldGroupArray* fGroups = nullptr;
    bool fBuiltIn = false;
};

class AFormSamplePage : public AFormSample {
public:
    using AFormSample::AFormSample;
    bool IsPage() const override { return true; }
    bool HasSubform() const override { return fLink != 0; }
    void GetSubform(int16_t* link, std::string* listForm, int16_t* options) const override;
    void SetSubform(int16_t link, const std::string& listForm, int16_t options) override;
    // A negative link is the table numbered minus it; a positive one names a subtable
    // field, whose rows have no table number of their own (0).
    int16_t GetSubformTable(int16_t link) const override;
    bool PlaceGroup(AFormDecorator& look, const TbRect& rect, int32_t group, int32_t* item, LayoutObject** chain,
                    LayoutObject** labels) override;
    LayoutObject* BuildSubform(AFormDecorator& look, const TbRect& rect, bool* nothingMade) override;
    void Generate(AFormDecorator& look) override;
    virtual void GetFormArea(TbRect* area) const = 0;
    void MergeBackgroundPage();
    void FitScrollBars();
    // The page the last generation filled, after its shrink (the stored size holds the
    // look's margins instead).
    const TbRect& PageArea() const { return fPageArea; }

protected:
    TbRect fPageArea {};
    int16_t fLink = 0;
    int16_t fSubformOptions = 0;
    std::string fListForm;
};

class AFormSampleList : public AFormSample {
public:
    using AFormSample::AFormSample;
    bool IsList() const override { return true; }
    bool PlaceGroup(AFormDecorator& look, const TbRect& rect, int32_t group, int32_t* item, LayoutObject** chain,
                    LayoutObject** labels) override;
    void Generate(AFormDecorator& look) override;
    virtual void GetFormArea(int16_t* width, int16_t* height, bool* strict) const = 0;
};

// The button family and working button record of the screen kinds.
class ScreenButtons {
public:
    ~ScreenButtons();
    void Load(AFormSample& sample, int32_t recordOffset);
    void SetFamily(AFormSample& sample, int16_t number);
    void Store(AFormSample& sample, int32_t recordOffset);
    std::unique_ptr<AButtonFamily> family;
    Handle record = nullptr;
};

class AFormSamplePageScreen : public AFormSamplePage {
public:
    using AFormSamplePage::AFormSamplePage;
    int16_t GetKind() const override { return 1; }
    AButtonFamily* GetButtonFamily(Handle* record) const override;
    void SetButtonFamily(int16_t number) override { fButtons.SetFamily(*this, number); }
    int16_t GetMenuBar() const override { return Setting(16); }
    void StoreButtons() override { fButtons.Store(*this, 18); }
    void Prepare() override;
    void SetupFormProperties(FormProperties* properties) override;
    void GetFormArea(TbRect* area) const override;
    std::unique_ptr<ADialFormWizard> CreateWizard(int16_t table, std::vector<FieldsListLine>* fields,
                                                  std::vector<GroupsListLine>* groups, int16_t listKind,
                                                  AFieldGroupArray* fieldGroups) override;

private:
    ScreenButtons fButtons;
};

class AFormSampleListScreen : public AFormSampleList {
public:
    using AFormSampleList::AFormSampleList;
    int16_t GetKind() const override { return 2; }
    AButtonFamily* GetButtonFamily(Handle* record) const override;
    void SetButtonFamily(int16_t number) override { fButtons.SetFamily(*this, number); }
    void StoreButtons() override { fButtons.Store(*this, 16); }
    void Prepare() override;
    void SetupFormProperties(FormProperties* properties) override;
    void GetFormArea(int16_t* width, int16_t* height, bool* strict) const override;
    std::unique_ptr<ADialFormWizard> CreateWizard(int16_t table, std::vector<FieldsListLine>* fields,
                                                  std::vector<GroupsListLine>* groups, int16_t listKind,
                                                  AFieldGroupArray* fieldGroups) override;

private:
    ScreenButtons fButtons;
};

class AFormSamplePagePrint : public AFormSamplePage {
public:
    using AFormSamplePage::AFormSamplePage;
    ~AFormSamplePagePrint() override;
    int16_t GetKind() const override { return 3; }
    std::unique_ptr<ADialFormWizard> CreateWizard(int16_t table, std::vector<FieldsListLine>* fields,
                                                  std::vector<GroupsListLine>* groups, int16_t listKind,
                                                  AFieldGroupArray* fieldGroups) override;
    void Prepare() override;
    void SetupFormProperties(FormProperties* properties) override;
    void GetFormArea(TbRect* area) const override;
    // The print record (after the designer's page setup) into the settings at 12.
    void StorePrintSettings() override;
    Handle PrintRecordHandle() const override { return fPrint; }

private:
    Handle fPrint = nullptr;
};

class AFormSampleListPrint : public AFormSampleList {
public:
    using AFormSampleList::AFormSampleList;
    ~AFormSampleListPrint() override;
    int16_t GetKind() const override { return 4; }
    std::unique_ptr<ADialFormWizard> CreateWizard(int16_t table, std::vector<FieldsListLine>* fields,
                                                  std::vector<GroupsListLine>* groups, int16_t listKind,
                                                  AFieldGroupArray* fieldGroups) override;
    void Prepare() override;
    void SetupFormProperties(FormProperties* properties) override;
    void GetFormArea(int16_t* width, int16_t* height, bool* strict) const override;
    void StorePrintSettings() override;
    Handle PrintRecordHandle() const override { return fPrint; }

private:
    Handle fPrint = nullptr;
};

std::unique_ptr<AFormSample> CreateSampleObject(int16_t kind, LayoutEditor* editor);
// A prepared sample, or none (the sample is gone, or its style set is).
std::unique_ptr<AFormSample> OpenSample(int16_t kind, int16_t number, int16_t table, const AFieldGroupArray* groups,
                                        LayoutEditor* editor, const std::string* formName);
