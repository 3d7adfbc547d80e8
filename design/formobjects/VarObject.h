// A form object bound to a language variable ('VAR '): plain variables and every
// control that shows a variable (buttons, check boxes, radio buttons, pop-ups, ranges,
// array areas, plug-in areas). Its sub-kind selects the control.
#pragma once

#include "design/formobjects/EditableObject.h"

class VarObject : public EditableObject {
public:
    explicit VarObject(LayoutEditor* editor);
    VarObject(const VarObject& other);
    ~VarObject() override;

    int16_t GetClassKind() const override;
    uint8_t GetKind() const override { return kLayoutKindVariable; }
    bool IsVariable() const override { return true; }
    int32_t ReadChunk(FormChunkState* state, IFFContext* context) override;
    int32_t WriteChunks(FormChunkState* state, IFFContext* context) override;
    Handle MakeRuntimeRecord() override;
    LayoutObject* Clone() const override { return new VarObject(*this); }
    void SetVersion(int16_t version) override;
    // The editable defaults, the object name as the variable name, then the defaults
    // of the class kind and its default script flags.
    void InitDefaults() override;

    // Variables code the family in the format: dates 0-7, times 8-15, pictures 16-31.
    void SetPictureFormatNumber(int16_t n) override { SetBuiltInFormatCode(int16_t(n + 16)); }
    void SetTimeFormatNumber(int16_t n) override { SetBuiltInFormatCode(int16_t(n + 8)); }
    void SetDateFormatNumber(int16_t n) override { SetBuiltInFormatCode(n); }
    int16_t GetPictureFormatNumber() const override;
    int16_t GetTimeFormatNumber() const override;
    int16_t GetDateFormatNumber() const override;

    // From a variable template also its sub-subtype, option bytes and words, transient
    // bytes, prefix flag, default strings (a copy), hide scroll bar and data kind.
    void TakeTemplateAttributes(const EditableObject& source) override;
    bool IsTextBox() const override { return fSubKind == 0 || fSubKind == 1; }
    // With the fit, variables, array areas and hierarchical lists take whole lines of
    // their font (ascent, descent and leading), at least one.
    using LayoutObject::ConstrainSize;
    void ConstrainSize(int16_t* width, int16_t* height, int16_t flags) const override;
    uint8_t GetDataKind() const override { return fDataKind; }
    int32_t IsPropertyApplicable(int32_t id) const override;
    bool GetProperty(int32_t id, LayoutPropertyValue* value) override;
    bool SetProperty(int32_t id, const LayoutPropertyValue& value, bool* refreshList, bool* redraw) override;
    uint8_t GetBoolProperty(int32_t id) const override;
    // The properties kept as items of the parameter list of bevel buttons, picture
    // buttons and pop-ups, ranges and two-parameter controls; false when the id is not
    // one of the kind's.
    bool GetParameterProperty(int32_t id, LayoutPropertyValue* value) const;
    bool SetParameterProperty(int32_t id, const LayoutPropertyValue& value, bool* refreshList, bool* redraw);
    // Class kind 36, and class kind 16 with sub-subtype 16, use option byte K.
    bool HasOptionK() const;

    // The old stream's record: the bytes used, or -1.
    int32_t ReadOldRecord(const uint8_t* bytes, int32_t length);

    // Stores the sub-kind (15 is stored as 0) and makes the data kind follow the
    // rules of its class kind; `forced` also when the sub-kind is unchanged.
    // `notify`: a new default button (sub-kind 28) is told to the editor.
    void SetDataType(int32_t subKind, bool forced, bool notify = false);
    // A new sub-kind from the editor's object-type menu: codes 14 to 39 select a
    // sub-kind, 100 and above a plug-in area (100 + k the program's area k); the new
    // sub-kind's default script flags follow. False when nothing changed.
    bool ChangeDisplayType(int32_t menuCode);
    // The data kind its display format implies (1 real when the deciding text has a
    // digit; a "|" name is looked up among the structure's named formats).
    uint8_t ClassifyFormat() const;
    // The stored bounds fitted to the style sheet's line height now (`now`) from the
    // one the form was written with (`stored`).
    void AdaptToStyleSheet(int16_t now, int16_t stored, int16_t lookKind);
    // The control drawn by the look in `rect` (view coordinates) titled `label`; false
    // for the kinds the look does not draw here, or without a look.
    bool DrawThroughLook(VPainter& painter, const std::string& label, const TbRect& rect);
    // The variable name, without the language's name prefix (the flag keeps it).
    void SetVariableName(ConstStringPtr name);
    void GetVariableName(StringPtr out) const;
    std::u16string GetSourceName() const override;
    // A built-in format (one character below 32) by its list item's name, else the
    // format itself; false when empty.
    bool GetFormatText(StringPtr out) const override;
    // Takes the handle of a string-list image as the default strings.
    void SetDefaultStrings(Handle h);
    Handle DefaultStrings() const { return fDefaultStrings; }

    // The title the editor draws: by its display mode the variable name (2), the
    // display format with a ":list,item" reference resolved (1), else the format.
    std::string GetLabelText() const;
    // The control as its kind shows it, inside the bounds.
    void Draw(VPainter& painter, int16_t dh, int16_t dv) override;
    // A plug-in area's side of its plug-in: set up, drawn (the placeholder picture
    // unless the plug-in drew it), its settings offered and edited, released. No
    // plug-in is reached from here, so nothing is accepted or offered.
    void PreparePluginArea();
    void DrawPluginArea(VPainter& painter, const TbRect& rect);
    bool EditPluginSettings();
    bool PluginHasSettings() const;
    void ReleasePluginArea();

    uint8_t fVariableName[32] {};
    int32_t fSubKind = 0;
    int32_t fSubSubtype = 0;
    uint8_t fOptionH1 = 0, fOptionH2 = 0;
    int16_t fOptionH = 0;
    uint8_t fTransientA = 0;
    uint8_t fOptionK = 0;
    uint8_t fTransientB = 0;
    uint8_t fNamePrefix = 0;
    uint8_t fCheckBoxOption = 0;
    int16_t fOptionJ = 0;
    uint8_t fHideScrollBar = 0;
    uint8_t fDataKind = 0;

private:
    Handle fDefaultStrings = nullptr;
    uint8_t fPluginAreaPrepared = 0;
};

// The class kind of a variable's sub-kind (0 for none).
int16_t VariableClassKind(int32_t subKind);
// The sub-kind the object-type menu's code selects (-1 for a plug-in area code).
int32_t SubKindOfMenuCode(int32_t menuCode);

// The program's choice lists by number and by name (0 when no list has the name).
bool ChoiceListName(int16_t number, std::string* text);
int16_t ChoiceListNumber(const std::string& name);

void RegisterVarObject();
