// The engine-object dialog.
#include "framework/windows/VStandardDialogs.h"

#include "framework/core/VEngine.h"
#include "framework/core/VEngineObject.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

namespace {

enum : int16_t {
    kAlphaFormats = 156,
    kNumberFormats = 74,
    kDateFormats = 73,
    kTimeFormats = 148,
    kBooleanFormats = 450,
    // No list number but a mark for all lists joined. Being nonzero it still lets FillFormats
    // match by text; being negative it is not passed to ListItems.
    kCombinedFormats = -1,
};

std::vector<std::string> ListItems(int16_t list)
{
    std::vector<std::string> items;
    const int16_t count = TbStringListCount(list);
    for (int16_t i = 1; i <= count; ++i) {
        // A Pascal string: the length in byte 0, then up to 255 characters, hence 256 bytes.
        uint8_t p[256] = {};
        TbStringListGetItem(p, list, i);
        items.emplace_back(reinterpret_cast<const char*>(p + 1), p[0]);
    }
    return items;
}

std::string MacText(const VString& s)
{
    uint8_t p[256] = {};
    s.ToPString(p, 255, kCharSetMac);
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Positions count from 1 like the elements of the dialog's arrays, so 0 means not found. Of equal
// items the first is returned.
int32_t IndexOf(const std::vector<std::string>& items, const std::string& text)
{
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == text)
            return int32_t(i + 1);
    }
    return 0;
}

} // namespace

VEngineObjectDialog::VEngineObjectDialog(VObject* owner, VEngineObject& object)
    : VDial7Q(owner, kEngineObjectDialogForm, 1), fObject(object)
{
    int16_t table = 0, field = 0;
    object.GetTableField(&table, &field);
    // An object without a field starts on the first field of the first table.
    fTable = table > 0 ? table : 1;
    // Table and field fall back separately, each to 1.
    fField = field > 0 ? field : 1;
    if (Handle h = object.GetObjectHandle()) {
        // The dialog works on a copy; the object's own stays until accepted.
        fFormula = h;
        // The duplicate replaces the handle in the variable, which therefore starts as the
        // object's own. If the call fails or leaves it unchanged, fFormula must be null, or the
        // destructor would free a handle the object still uses. The dialog then runs as for an
        // object without a formula.
        if (TbHandleDuplicate(&fFormula) != 0 || fFormula == h)
            fFormula = nullptr;
    }
    VStr<255> format;
    object.GetDisplayFormat(format);
    fFormat = MacText(format);
    fDateChoice = object.GetDateFormat();
    fTimeChoice = object.GetTimeFormat();
}

VEngineObjectDialog::~VEngineObjectDialog()
{
    // Still set unless OnAccepted handed the copy to the object, so a cancelled dialog or one
    // accepted with a field frees it here.
    if (fFormula)
        TbHandleDispose(fFormula);
}

void VEngineObjectDialog::OnPreOpen()
{
    SetTextArray("vTab", ListItems(kEngineObjectPagesList));
    SetLong("bOK", 0);
    SetLong("bCancel", 0);
    SetLong("bEdit", 0);
    VStr<255> text;
    // Without a formula the text stays empty and clears "vFormula".
    if (fFormula)
        fObject.GetText(text);
    SetText("vFormula", MacText(text));
    SetText("vFormat", fFormat);
    ClearStringArray("vFormats");
}

void VEngineObjectDialog::OnOpen()
{
    FillTableFieldList("vFields", fTable);
    SelectListField("vFields", fTable, fField);
    // The constructor's copy decides the starting page: an object with a formula opens on page 2.
    if (fFormula)
        GotoPage(2);
    FillFormats();
}

// Rebuilds "vFormats" and fFormatList from the current state, so it has to run after each change
// of field or formula. Holding a formula decides for the joined lists, whichever page is showing.
void VEngineObjectDialog::FillFormats()
{
    fFormats.clear();
    fFormatList = 0;
    if (fFormula) {
        fFormatList = kCombinedFormats;
        for (int16_t list : {kAlphaFormats, kNumberFormats, kDateFormats, kBooleanFormats, kTimeFormats}) {
            std::vector<std::string> items = ListItems(list);
            fFormats.insert(fFormats.end(), items.begin(), items.end());
        }
    } else {
        // Without an engine the type is -1, which like other types not listed below leaves
        // fFormatList 0 and the array empty.
        const int16_t type = gEngine ? gEngine->GetFieldType(fTable, fField, false) : int16_t(-1);
        switch (type) {
        case 0:
        case 2: fFormatList = kAlphaFormats; break;
        case 1:
        case 8:
        case 9: fFormatList = kNumberFormats; break;
        case 4: fFormatList = kDateFormats; break;
        case 6: fFormatList = kBooleanFormats; break;
        case 11: fFormatList = kTimeFormats; break;
        default: break;
        }
        if (fFormatList > 0)
            fFormats = ListItems(fFormatList);
    }
    SetTextArray("vFormats", fFormats);
    // Dates and times are found by their stored number, the rest by comparing text. A result of 0
    // stands for no matching element.
    int32_t chosen = 0;
    if (fFormatList == kDateFormats)
        chosen = fDateChoice;
    else if (fFormatList == kTimeFormats)
        chosen = fTimeChoice;
    else if (fFormatList != 0)
        chosen = IndexOf(fFormats, fFormat);
    SelectArrayElement("vFormats", chosen);
}

void VEngineObjectDialog::TakeChosenField()
{
    int16_t table = 0, field = 0;
    // When the list yields no valid field, the previous table and field are kept, and the formats
    // are refreshed all the same.
    if (GetListField("vFields", &table, &field) && table > 0 && field > 0) {
        fTable = table;
        fField = field;
    }
    FillFormats();
}

void VEngineObjectDialog::OnObjectEvent(const std::string& object, int16_t)
{
    if (object == "vFormat") {
        fFormat = GetText("vFormat");
        // A format typed by hand that is not in the list gives 0, which also becomes the date or
        // time choice when such a list is in use.
        const int32_t at = IndexOf(fFormats, fFormat);
        if (fFormatList == kDateFormats) {
            fDateChoice = at;
            fTimeChoice = 0;
        } else if (fFormatList == kTimeFormats) {
            fTimeChoice = at;
            fDateChoice = 0;
        }
        SelectArrayElement("vFormats", at);
    } else if (object == "vFormats") {
        const int32_t chosen = GetLong("vFormats");
        // Guards the step from an element number, counted from 1, to a vector index: choice 3
        // reads fFormats[2], while 0 (nothing chosen) or a number past the end is ignored.
        if (chosen < 1 || size_t(chosen) > fFormats.size())
            return;
        fFormat = fFormats[size_t(chosen - 1)];
        SetText("vFormat", fFormat);
        if (fFormatList == kDateFormats) {
            fDateChoice = chosen;
            fTimeChoice = 0;
        } else if (fFormatList == kTimeFormats) {
            fTimeChoice = chosen;
            fDateChoice = 0;
        }
    } else if (object == "bEdit") {
        const std::string typed = GetText("vFormula");
        VStr<255> text;
        // Cut to the 255 bytes the string holds.
        text.FromBytes(reinterpret_cast<const uint8_t*>(typed.data()), 0, int32_t(std::min<size_t>(typed.size(), 255)),
                       kCharSetMac);
        Handle formula = VEngine::EditFormula(text, 0);
        // A null result leaves the held formula, the shown text and the formats as they were.
        if (!formula)
            return;
        SetText("vFormula", MacText(text));
        // The old copy goes only once a new one exists; FillFormats then switches to the joined
        // lists if this is the first formula.
        if (fFormula)
            TbHandleDispose(fFormula);
        fFormula = formula;
        FillFormats();
    } else if (object == "vFields") {
        TakeChosenField();
    }
}

void VEngineObjectDialog::OnEvent13(const std::string& object, int16_t, const TbRect&)
{
    if (object != "vFields")
        return;
    // The field must be stored before Accept, since OnAccepted writes back fTable and fField and
    // does not read the list.
    TakeChosenField();
    Accept();
}

void VEngineObjectDialog::OnAccepted()
{
    VStr<255> format;
    format.FromBytes(reinterpret_cast<const uint8_t*>(fFormat.data()), 0, int32_t(std::min<size_t>(fFormat.size(), 255)),
                     kCharSetMac);
    fObject.SetDisplayFormat(format);
    fObject.SetDateFormat(uint8_t(fDateChoice));
    fObject.SetTimeFormat(uint8_t(fTimeChoice));
    // The page showing decides what is written: on page 1 the field wins even if a formula is
    // held, and page 2 without a formula also falls back to the field.
    if (GetPage() == 1 || !fFormula) {
        fObject.SetField(fTable, fField);
    } else {
        fObject.SetFormula(fFormula);
        // The handle now belongs to the object; clearing it keeps the destructor from freeing it.
        fFormula = nullptr;
    }
    // Comes last so that the text is rebuilt from the new format and the new field or formula
    // together.
    fObject.UpdateText();
}

int32_t VEngineObject::EditInDialog()
{
    // The dialog holds a reference to this object and writes into it on acceptance, so the object
    // has to outlive DoModal.
    VEngineObjectDialog dialog(nullptr, *this);
    return dialog.DoModal();
}
