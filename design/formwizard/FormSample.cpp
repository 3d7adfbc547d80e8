#include "design/formwizard/FormSample.h"

#include "app/GlobalInit.h"
#include "data/print/PrinterOwnership.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/EditableObject.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/windows/ToolBar.h"
#include "host/Display.h"
#include "language/code/FieldReferences.h"
#include "storage/PseudoResources.h"
#include "support/windows/WindowChores.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Print.h"
#include "toolbox/PrintRecord.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace {

uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

constexpr int16_t kSampleDefaultsNumber = 851;
constexpr int32_t kScreenEntrySize = 68;
constexpr int16_t kDefaultScreenWidth = 1024;
constexpr int16_t kDefaultScreenHeight = 768;

// The design environment's manager; it is disposed when the environment ends (never
// by the program's exit, after the heap it holds handles of).
AFGSampleManager* gManager = nullptr;

int16_t gLastUsed[7] = { 0, 863, 861, 861, 861, 861, 861 };
bool gLastUsedChanged = false;

Handle NewPrintRecord()
{
    Handle h = TbHandleNewZeroed(kPrintRecordSize);
    if (h)
        TbPrintRecordReset(h);
    return h;
}

// The record a printer sample works with: a default one for a built-in sample, the
// stored one (reset or validated) for the structure's.
Handle PreparePrintRecord(const AFormSample& sample)
{
    if (OpenPrinting() != 0) {
        ClosePrinting(); // a failed open still claimed the printer
        return nullptr;
    }
    Handle h = TbHandleNewZeroed(kPrintRecordSize);
    if (h) {
        Handle settings = sample.Settings();
        if (!sample.BuiltIn() && TbHandleGetSize(settings) >= 12 + kPrintRecordSize)
            std::memcpy(*h, Bytes(settings) + 12, kPrintRecordSize);
        else
            TbPrintRecordReset(h);
        if (sample.Options() & kOptResetPrint)
            TbPrintRecordReset(h);
        else
            TbPrintRecordValidate(h);
    }
    ClosePrinting();
    return h;
}

void CopyPrintSettings(Handle record, FormProperties* properties)
{
    if (!record)
        return;
    TbRect r {};
    GetPrintablePageRect(record, &r);
    properties->printRect = r;
}

} // namespace

ResType SampleResourceType(int16_t kind)
{
    switch (kind) {
    case 1: return MakeOSType('F', 'G', 'p', 's');
    case 2: return MakeOSType('F', 'G', 'l', 's');
    case 3: return MakeOSType('F', 'G', 'p', 'p');
    case 4: return MakeOSType('F', 'G', 'l', 'p');
    case 5: return MakeOSType('F', 'G', 'd', 'l');
    case 6: return MakeOSType('F', 'G', 'l', 'b');
    default: return 0;
    }
}

// ---- The manager

AFGSampleManager::~AFGSampleManager() { DropIndex(); }

void AFGSampleManager::DropIndex()
{
    if (fIndex)
        TbHandleDispose(fIndex);
    fIndex = nullptr;
}

bool AFGSampleManager::ReloadIndex(bool force)
{
    if (fIndex && !force)
        return true;
    DropIndex();
    fIndex = StructureResourceCopy(kSampleIndexType, kSampleIndexNumber);
    return fIndex != nullptr;
}

int16_t AFGSampleManager::IndexCount() const
{
    if (!fIndex || TbHandleGetSize(fIndex) < 2)
        return 0;
    return int16_t(std::clamp<int32_t>(Read16(Bytes(fIndex)), 0, (TbHandleGetSize(fIndex) - 2) / kSampleIndexEntrySize));
}

bool AFGSampleManager::GetSampleInfo(int16_t kind, int16_t n, int16_t* number, std::string* name)
{
    const ResType type = SampleResourceType(kind);
    if (type == 0 || n < 1)
        return false;
    const int16_t builtIn = TbResourceCount(type);
    if (n <= builtIn) {
        TbResLoadSet(false);
        Handle h = TbResourceGetIndexed(type, n);
        TbResLoadSet(true);
        if (!h)
            return false;
        uint8_t text[256] = {};
        ResType t = 0;
        TbResourceGetInfo(h, number, &t, text);
        *name = PascalText(text);
        return true;
    }
    if (!fIndex)
        ReloadIndex(false);
    int16_t left = int16_t(n - builtIn);
    for (int16_t i = 0; i < IndexCount(); ++i) {
        const uint8_t* e = Bytes(fIndex) + 2 + kSampleIndexEntrySize * i;
        if (Read16(e) == kind && --left == 0) {
            *number = Read16(e + 2);
            *name = PascalText(e + 4, 31);
            return true;
        }
    }
    return false;
}

Handle AFGSampleManager::LoadSampleData(int16_t kind, int16_t number, std::string* name, bool* builtIn)
{
    name->clear();
    *builtIn = number > 0;
    const ResType type = SampleResourceType(kind);
    if (type == 0)
        return nullptr;
    Handle data = nullptr;
    if (number > 0) {
        data = ProgramResourceCopy(type, number, name);
    } else {
        data = StructureResourceCopy(type, int16_t(-number));
        if (!data) {
            RemoveSample(kind, number);
            return nullptr;
        }
        ReloadIndex(false);
        bool listed = false;
        for (int16_t i = 0; i < IndexCount() && !listed; ++i) {
            const uint8_t* e = Bytes(fIndex) + 2 + kSampleIndexEntrySize * i;
            if (Read16(e) == kind && Read16(e + 2) == number) {
                *name = PascalText(e + 4, 31);
                listed = true;
            }
        }
        if (!listed) {
            TbHandleDispose(data);
            RemoveSample(kind, number);
            return nullptr;
        }
    }
    if (!data)
        return nullptr;
    if (TbHandleGetSize(data) < 16) {
        TbHandleDispose(data);
        return nullptr;
    }
    Write16(Bytes(data) + 8, number);
    return data;
}

bool AFGSampleManager::WriteIndex(Handle index)
{
    StructureFileScope scope;
    if (!HaveStructureFile())
        return false;
    Handle stored = PseudoGet1Resource(kSampleIndexType, kSampleIndexNumber);
    const int32_t size = TbHandleGetSize(index);
    if (!stored) {
        Handle fresh = TbHandleNew(size);
        if (!fresh)
            return false;
        std::memcpy(*fresh, *index, size_t(size));
        if (PseudoAddResource(fresh, kSampleIndexType, kSampleIndexNumber) != noErr) {
            TbHandleDispose(fresh);
            return false;
        }
    } else {
        TbHandleSetSize(stored, size);
        if (TbHandleGetSize(stored) != size)
            return false;
        std::memcpy(*stored, *index, size_t(size));
        if (PseudoChangedResource(stored) != noErr)
            return false;
    }
    return PseudoUpdateResFile(TheDatabaseContext().structureRef) == noErr;
}

bool AFGSampleManager::AddSampleEntry(int16_t kind, int16_t number, const std::string& name)
{
    ReloadIndex(true);
    if (!fIndex) {
        fIndex = TbHandleNewZeroed(2);
        if (!fIndex)
            return false;
    }
    const int16_t count = IndexCount();
    const int32_t size = 2 + kSampleIndexEntrySize * (count + 1);
    TbHandleSetSize(fIndex, size);
    if (TbHandleGetSize(fIndex) != size) {
        ReloadIndex(true);
        return false;
    }
    uint8_t* e = Bytes(fIndex) + 2 + kSampleIndexEntrySize * count;
    std::memset(e, 0, kSampleIndexEntrySize);
    Write16(e, kind);
    Write16(e + 2, number);
    SetPascal(e + 4, name, 31);
    Write16(Bytes(fIndex), int16_t(count + 1));
    const bool ok = WriteIndex(fIndex);
    if (!ok)
        ReloadIndex(true);
    return ok;
}

void AFGSampleManager::RemoveSample(int16_t kind, int16_t number)
{
    if (number >= 0)
        return;
    const ResType type = SampleResourceType(kind);
    {
        StructureFileScope scope;
        if (!HaveStructureFile())
            return;
        if (type != 0) {
            if (Handle sample = PseudoGet1Resource(type, int16_t(-number))) {
                const int16_t styles = TbHandleGetSize(sample) >= 6 ? Read16(Bytes(sample) + 4) : int16_t(0);
                if (styles < 0)
                    PseudoRemoveResourceByID(kStyleSetType, int16_t(-styles), true);
                PseudoRemoveResourceByID(type, int16_t(-number), true);
            }
        }
    }
    ReloadIndex(true);
    if (fIndex) {
        int16_t count = IndexCount();
        for (int16_t i = 0; i < count; ++i) {
            uint8_t* e = Bytes(fIndex) + 2 + kSampleIndexEntrySize * i;
            if (Read16(e) == kind && Read16(e + 2) == number) {
                std::memmove(e, e + kSampleIndexEntrySize, size_t(kSampleIndexEntrySize * (count - i - 1)));
                --count;
                break;
            }
        }
        Write16(Bytes(fIndex), count);
        TbHandleSetSize(fIndex, 2 + kSampleIndexEntrySize * count);
        WriteIndex(fIndex);
    } else {
        PseudoUpdateResFile(TheDatabaseContext().structureRef);
    }
}

namespace {

// The screen sizes of the program, in their stored (big-endian) order.
std::vector<std::tuple<std::string, int16_t, int16_t>> ScreenSizes()
{
    std::vector<std::tuple<std::string, int16_t, int16_t>> out;
    Handle h = TbResourceGet(kScreenSizesType, kWizardListNumber);
    if (!h || !*h || TbHandleGetSize(h) < 2)
        return out;
    const uint8_t* p = Bytes(h);
    const int32_t size = TbHandleGetSize(h);
    const int16_t count = ReadBig16(p);
    for (int16_t i = 0; i < count && 2 + (i + 1) * kScreenEntrySize <= size; ++i) {
        const uint8_t* e = p + 2 + i * kScreenEntrySize;
        out.emplace_back(PascalText(e, 63), ReadBig16(e + 64), ReadBig16(e + 66));
    }
    return out;
}

} // namespace

void AFGSampleManager::GetScreenSize(int16_t n, int16_t* height, int16_t* width)
{
    const auto sizes = ScreenSizes();
    *height = 480;
    *width = 640;
    if (n >= 1 && n <= int16_t(sizes.size())) {
        *height = std::get<1>(sizes[size_t(n - 1)]);
        *width = std::get<2>(sizes[size_t(n - 1)]);
    }
    FitToUsableScreen(width, height);
}

int16_t AFGSampleManager::FindScreenSize(int16_t height, int16_t width)
{
    const int16_t count = int16_t(ScreenSizes().size());
    for (int16_t n = 1; n <= count; ++n) {
        int16_t h = 0, w = 0;
        GetScreenSize(n, &h, &w);
        if (w == width && (height == 0 || h == height))
            return n;
    }
    return 0;
}

std::vector<std::string> AFGSampleManager::ScreenSizeNames()
{
    std::vector<std::string> out;
    for (const auto& s : ScreenSizes())
        out.push_back(std::get<0>(s));
    return out;
}

std::vector<std::pair<std::string, int16_t>> AFGSampleManager::StyleTypes(int16_t kind)
{
    std::vector<std::pair<std::string, int16_t>> out;
    Handle h = TbResourceGet(kStyleTypesType, kWizardListNumber);
    if (!h || !*h || TbHandleGetSize(h) < 2)
        return out;
    const uint8_t* p = Bytes(h);
    const int32_t size = TbHandleGetSize(h);
    const int16_t count = ReadBig16(p);
    int32_t at = 2;
    for (int16_t i = 0; i < count && at + 66 <= size; ++i) {
        const std::string name = PascalText(p + at, 63);
        const int16_t pairs = ReadBig16(p + at + 64);
        at += 66;
        if (pairs < 0 || at + 4 * pairs > size)
            break;
        for (int16_t j = 0; j < pairs; ++j)
            if (ReadBig16(p + at + 4 * j) == kind) {
                out.emplace_back(name, ReadBig16(p + at + 4 * j + 2));
                break;
            }
        at += 4 * pairs;
    }
    return out;
}

AFGSampleManager& GetSampleManager()
{
    if (!gManager)
        gManager = new AFGSampleManager();
    return *gManager;
}

void ResetFormWizardSamples()
{
    const int32_t installed = InstallActionMethods();
    if (installed < 0)
        std::fprintf(stderr, "7q: the wizard's button methods could not be written to the settings\n");
    DisposeSampleManager();
    gManager = new AFGSampleManager();
}

void DisposeSampleManager()
{
    delete gManager;
    gManager = nullptr;
}

void FitToUsableScreen(int16_t* width, int16_t* height)
{
    if (*width <= 0 || *height <= 0)
        return;
    *width = int16_t(std::max(*width - 20, 50));
    *height = int16_t(std::max(*height - 20 - ToolBar7Q::GetHeight() - 20 - 2 * GetMenuBarHeight(), 50));
}

void FullScreenSize(int16_t* width, int16_t* height)
{
    const HostRect area = HostDisplayWorkArea(HostRect {});
    *width = int16_t(std::clamp<int32_t>(area.Width(), 0, 32767));
    *height = int16_t(std::clamp<int32_t>(area.bottom - area.top, 0, 32767));
}

int16_t LastUsedSample(int16_t kind) { return kind >= 1 && kind <= 6 ? gLastUsed[kind] : int16_t(0); }

void SetLastUsedSample(int16_t kind, int16_t number)
{
    if (kind >= 1 && kind <= 6 && gLastUsed[kind] != number) {
        gLastUsed[kind] = number;
        gLastUsedChanged = true;
    }
}

void ReadSampleDefaults()
{
    Handle h = TbResourceGet(kSampleDefaultsType, kSampleDefaultsNumber);
    if (h && *h && TbHandleGetSize(h) >= 14)
        std::memcpy(gLastUsed, *h, 14);
}

bool WriteSampleDefaults()
{
    // Nothing chosen: the user's settings file is not made for it.
    if (!gLastUsedChanged)
        return true;
    const int16_t file = ProgramOverlayFileForWrite();
    if (file < 0)
        return false;
    const int16_t saved = TbResFileGetCurrent();
    TbResFileSetCurrent(file);
    Handle h = TbResourceGetFromCurrentFile(kSampleDefaultsType, kSampleDefaultsNumber);
    bool ok = true;
    if (h) {
        TbHandleSetSize(h, 14);
        ok = TbHandleGetSize(h) == 14;
        if (ok) {
            std::memcpy(*h, gLastUsed, 14);
            TbResourceMarkChanged(h);
        }
    } else if ((h = TbHandleNew(14)) != nullptr) {
        std::memcpy(*h, gLastUsed, 14);
        TbResourceAdd(h, kSampleDefaultsType, kSampleDefaultsNumber, reinterpret_cast<const uint8_t*>("\0"));
        ok = TbResErrorGet() == noErr;
        if (!ok)
            TbHandleDispose(h);
    }
    if (ok)
        TbResFileUpdate(file);
    ok = ok && TbResErrorGet() == noErr;
    TbResFileSetCurrent(saved);
    if (ok)
        gLastUsedChanged = false;
    return ok;
}

// ---- Samples

AFormSample::AFormSample(LayoutEditor* editor) : fEditor(editor) {}

AFormSample::~AFormSample()
{
    if (fSettings)
        TbHandleDispose(fSettings);
}

void AFormSample::TakeSettings(Handle settings, bool builtIn)
{
    if (fSettings)
        TbHandleDispose(fSettings);
    fSettings = settings;
    fBuiltIn = builtIn;
}

int16_t AFormSample::Setting(int32_t offset) const
{
    return fSettings && TbHandleGetSize(fSettings) >= offset + 2 ? Read16(Bytes(fSettings) + offset) : int16_t(0);
}

void AFormSample::SetSetting(int32_t offset, int16_t value)
{
    if (fSettings && TbHandleGetSize(fSettings) >= offset + 2)
        Write16(Bytes(fSettings) + offset, value);
}

std::string AFormSample::SetFormName(const std::string& name)
{
    const size_t first = name.find_first_not_of(' ');
    const size_t last = name.find_last_not_of(' ');
    fFormName = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    if (fFormName.size() > 31)
        fFormName.resize(31);
    return fFormName;
}

bool AFormSample::FieldInfo(int16_t tableIndex, int16_t field, uint8_t* type, uint16_t* flags, int16_t* length) const
{
    const TableEntry* entry = TableEntryOf(RealTable(tableIndex));
    const uint8_t* d = entry ? FieldDescriptorAt(entry->fieldArray, field) : nullptr;
    if (!d)
        return false;
    if (type)
        *type = d[kFdType];
    if (flags)
        std::memcpy(flags, d + kFdFlags, 2);
    if (length)
        std::memcpy(length, d + kFdAlphaLength, 2);
    return true;
}

void AFormSample::GetStyles(int16_t tableIndex, int16_t field, int16_t* fieldStyle, int16_t* labelStyle) const
{
    const int16_t kind = GetKind();
    const bool related = tableIndex != 0 && tableIndex != fTable;
    auto has = [this](int16_t s) { return fStyles && fStyles->HasStyle(s); };
    int16_t chosen = 0;
    if (kind == 3 || kind == 4) {
        const int16_t variant = kind == 3 ? 17 : 19;
        chosen = related && has(variant) ? variant : int16_t(kind == 3 ? 5 : 7);
    } else if (kind == 1 || kind == 2) {
        uint8_t type = 0xFF;
        uint16_t flags = 0;
        FieldInfo(tableIndex, field, &type, &flags, nullptr);
        const bool list = kind == 2;
        const bool enterableHere = type != 7 && (flags & 0x0400) && (!related || (Options() & kOptEnterLinked));
        const struct {
            bool when;
            int16_t page, listStyle;
        } variants[] = {
            { type == 6, 35, 37 },
            { type != 2 && type != 3 && type != 7 && (flags & 0x8000) && (flags & 0x4000), 31, 33 },
            { type != 7 && (flags & 0x2000), 27, 29 },
            { !enterableHere, 23, 25 },
            { related, 13, 15 },
        };
        chosen = list ? 3 : 1;
        for (const auto& v : variants)
            if (v.when && has(list ? v.listStyle : v.page)) {
                chosen = list ? v.listStyle : v.page;
                break;
            }
    } else {
        chosen = fStyles ? fStyles->DefaultBase() : int16_t(1);
    }
    *fieldStyle = chosen;
    *labelStyle = int16_t(chosen + 1);
}

bool AFormSample::PlaceGroup(AFormDecorator&, const TbRect&, int32_t, int32_t*, LayoutObject** chain, LayoutObject** labels)
{
    *chain = nullptr;
    if (labels)
        *labels = nullptr;
    return false;
}

int16_t AFormSample::GetPicture() const { return (Options() & kOptPicture) ? PictureNumber() : int16_t(0); }

LayoutObject* AFormSample::BuildSubform(AFormDecorator&, const TbRect&, bool* nothingMade)
{
    *nothingMade = true;
    return nullptr;
}

void AFormSample::SetupFormProperties(FormProperties* properties)
{
    if (OpenPrinting() != 0) {
        ClosePrinting(); // a failed open still claimed the printer
        return;
    }
    Handle record = NewPrintRecord();
    CopyPrintSettings(record, properties);
    if (record)
        TbHandleDispose(record);
    ClosePrinting();
}

void AFormSample::ClearForm()
{
    if (!fEditor)
        return;
    for (auto& [first, last] : fEditor->fPages.pages)
        for (LayoutObject* o = first; o; o = o->GetNext())
            if ((o->IsField() || o->IsVariable()) && o->GetMethodNumber() != 0)
                DeleteObjectMethod(o->GetMethodNumber());
    fEditor->ClosePageTable();
    fEditor->fPages = FormPageTable {};
    fEditor->currentPage = 0;
    fPagesMade = 0;
}

bool AFormSample::EnsurePage(int16_t n)
{
    if (!fEditor)
        return false;
    if (n == fPagesMade + 1) {
        // Page 0, the background, comes with the first page.
        if (fEditor->fPages.pages.empty() && !fEditor->AppendPage())
            return false;
        if (!fEditor->AppendPage())
            return false;
        ++fPagesMade;
    }
    return fEditor->SetCurrentPage(n);
}

void AFormSample::AddObjects(LayoutObject* chain)
{
    if (!fEditor || !chain || fEditor->fPages.pages.empty())
        return;
    while (chain->GetPrevious())
        chain = chain->GetPrevious();
    LayoutObject* last = chain;
    for (LayoutObject* o = chain; o; o = o->GetNext()) {
        o->fEditor = fEditor;
        last = o;
    }
    fEditor->InsertChainAfter(chain, last, kAfterLastObject);
}

bool AFormSample::NextGroup(int32_t* position) const
{
    if (!fGroups)
        return false;
    int32_t p = *position < 0 ? 0 : *position + 1;
    for (; p < int32_t(fGroups->size()); ++p)
        if ((*fGroups)[size_t(p)]->Count() > 0) {
            *position = p;
            return true;
        }
    *position = p;
    return false;
}

void AFormSample::GetGroupInfo(int32_t group, int32_t* count, bool* unnamed, std::string* name) const
{
    const AFieldGroup& g = *(*fGroups)[size_t(group)];
    *count = g.Count();
    *unnamed = g.Unnamed();
    *name = g.Name();
}

int16_t AFormSample::GetGroupField(int32_t group, int32_t item, int16_t* field, bool* related, bool* enterable) const
{
    const FieldGroupItem& it = (*fGroups)[size_t(group)]->At(item);
    *field = it.field;
    *related = it.table != 0 && it.table != fTable;
    *enterable = !*related || (Options() & kOptEnterLinked);
    return *related ? it.table : int16_t(0);
}

std::string AFormSample::GetTableTitle() const
{
    if ((Options() & kOptDynamicNames) && fTable > 0)
        return "<?[" + std::to_string(fTable) + "]>";
    uint8_t name[256] = {};
    CodeTableName(fTable, name);
    return PascalText(name);
}

void AFormSample::SetMarkers(int16_t a, int16_t b, int16_t c, int16_t d)
{
    fMarkers[0] = a;
    fMarkers[1] = b;
    fMarkers[2] = c;
    fMarkers[3] = d;
}

std::vector<std::string> AFormSample::BuildFieldLines() const
{
    std::vector<std::string> lines;
    if (!fGroups)
        return lines;
    uint8_t table[256] = {};
    CodeTableName(fTable, table);
    const TableEntry* entry = TableEntryOf(fTable);
    for (const auto& g : *fGroups)
        for (int32_t i = 0; i < g->Count(); ++i) {
            if (g->At(i).table != 0 && g->At(i).table != fTable)
                continue;
            uint8_t field[32] = {};
            FieldArrayFieldName(entry ? entry->fieldArray : nullptr, g->At(i).field, field);
            // One comment line per field of the form's own table, as the form's
            // method starts.
            lines.push_back("` [" + PascalText(table) + "]" + PascalText(field));
        }
    return lines;
}

bool AFormSample::SaveSettings()
{
    if (SampleNumber() >= 0 || !fSettings)
        return false;
    StoreButtons();
    if (fStyles && fStyles->Changed())
        SetSetting(4, fStyles->Save(false));
    StructureFileScope scope;
    const ResType type = SampleResourceType(GetKind());
    Handle stored = HaveStructureFile() ? PseudoGet1Resource(type, int16_t(-SampleNumber())) : nullptr;
    if (!stored)
        return false;
    const int32_t size = TbHandleGetSize(fSettings);
    TbHandleSetSize(stored, size);
    if (TbHandleGetSize(stored) != size)
        return false;
    std::memcpy(*stored, *fSettings, size_t(size));
    return PseudoChangedResource(stored) == noErr && PseudoUpdateResFile(TheDatabaseContext().structureRef) == noErr;
}

int16_t AFormSample::SaveAsNewSample(const std::string& name)
{
    if (!fSettings)
        return 0;
    StoreButtons();
    const ResType type = SampleResourceType(GetKind());
    int16_t n = 0;
    {
        StructureFileScope scope;
        if (!HaveStructureFile())
            return 0;
        n = PseudoUnique1ID(type);
        if (fStyles) {
            const int16_t styles = fStyles->Save(true);
            if (styles != 0)
                SetSetting(4, styles);
        }
        SetSetting(8, int16_t(-n));
        const int32_t size = TbHandleGetSize(fSettings);
        Handle copy = TbHandleNew(size);
        if (!copy)
            return 0;
        std::memcpy(*copy, *fSettings, size_t(size));
        if (PseudoAddResource(copy, type, n) != noErr) {
            TbHandleDispose(copy);
            return 0;
        }
        if (PseudoUpdateResFile(TheDatabaseContext().structureRef) != noErr)
            return 0;
    }
    if (!GetSampleManager().AddSampleEntry(GetKind(), int16_t(-n), name)) {
        StructureFileScope scope;
        PseudoRemoveResourceByID(type, n, true);
        PseudoUpdateResFile(TheDatabaseContext().structureRef);
        return 0;
    }
    fSampleName = name;
    return int16_t(-n);
}

// ---- The kinds

void AFormSamplePage::GetSubform(int16_t* link, std::string* listForm, int16_t* options) const
{
    *link = fLink;
    *listForm = fListForm;
    *options = fSubformOptions;
}

void AFormSamplePage::SetSubform(int16_t link, const std::string& listForm, int16_t options)
{
    fLink = link;
    fListForm = listForm.substr(0, 31);
    fSubformOptions = options;
}

ScreenButtons::~ScreenButtons()
{
    if (record)
        TbHandleDispose(record);
}

void ScreenButtons::Load(AFormSample& sample, int32_t recordOffset)
{
    Handle settings = sample.Settings();
    family = LoadButtonFamily(sample.Styles(), sample.Setting(recordOffset));
    if (record)
        TbHandleDispose(record);
    record = CopyButtonRecord(Bytes(settings) + recordOffset, TbHandleGetSize(settings) - recordOffset);
    if (!record) {
        // A sample without a button record gets an empty one.
        record = TbHandleNewZeroed(kButtonRecordHead);
    }
}

void ScreenButtons::SetFamily(AFormSample& sample, int16_t number)
{
    family = LoadButtonFamily(sample.Styles(), number);
    if (record)
        Write16(Bytes(record), number);
}

void ScreenButtons::Store(AFormSample& sample, int32_t recordOffset)
{
    if (record)
        AppendHandleData(record, sample.Settings(), recordOffset);
}

AButtonFamily* AFormSamplePageScreen::GetButtonFamily(Handle* record) const
{
    if (record)
        *record = fButtons.record;
    return fButtons.family.get();
}

void AFormSamplePageScreen::Prepare()
{
    if (fStyles)
        fStyles->SetDefaultBase(1);
    fButtons.Load(*this, 18);
}

void AFormSamplePageScreen::SetupFormProperties(FormProperties* properties)
{
    AFormSample::SetupFormProperties(properties);
}

void AFormSamplePageScreen::GetFormArea(TbRect* area) const
{
    int16_t width = Setting(12), height = Setting(14);
    if (width <= 0 || height <= 0) {
        FullScreenSize(&width, &height);
        if (width > kDefaultScreenWidth || height > kDefaultScreenHeight) {
            width = kDefaultScreenWidth;
            height = kDefaultScreenHeight;
        }
        FitToUsableScreen(&width, &height);
    }
    *area = TbRect { 0, 0, height, std::max(width, kMinFormAreaWidth) };
}

AButtonFamily* AFormSampleListScreen::GetButtonFamily(Handle* record) const
{
    if (record)
        *record = fButtons.record;
    return fButtons.family.get();
}

void AFormSampleListScreen::Prepare()
{
    if (fStyles)
        fStyles->SetDefaultBase(3);
    fButtons.Load(*this, 16);
}

void AFormSampleListScreen::SetupFormProperties(FormProperties* properties)
{
    AFormSample::SetupFormProperties(properties);
    properties->formValueA = uint8_t((properties->formValueA & ~0x20) | 0x08 | 0x10);
}

void AFormSampleListScreen::GetFormArea(int16_t* width, int16_t* height, bool* strict) const
{
    if (Options() & kOptKeepSize) {
        *width = Setting(12);
        *height = Setting(14);
        *strict = (Options() & kOptStrictWidth) != 0;
    } else {
        *width = *height = 0;
        *strict = false;
    }
}

namespace {

// The designer's page setup kept in the sample's settings at 12, the printer claimed
// around the copy.
void StorePrintRecordInSettings(AFormSample& sample, Handle print)
{
    Handle settings = sample.Settings();
    if (!print || !settings || TbHandleGetSize(print) < kPrintRecordSize)
        return;
    if (TbHandleGetSize(settings) < 12 + kPrintRecordSize) {
        TbHandleSetSize(settings, 12 + kPrintRecordSize);
        if (TbHandleGetSize(settings) < 12 + kPrintRecordSize)
            return;
    }
    OpenPrinting();
    std::memcpy(Bytes(settings) + 12, *print, kPrintRecordSize);
    ClosePrinting();
}

} // namespace

void AFormSamplePagePrint::StorePrintSettings() { StorePrintRecordInSettings(*this, fPrint); }
void AFormSampleListPrint::StorePrintSettings() { StorePrintRecordInSettings(*this, fPrint); }

AFormSamplePagePrint::~AFormSamplePagePrint()
{
    if (fPrint)
        TbHandleDispose(fPrint);
}

void AFormSamplePagePrint::Prepare()
{
    if (fStyles)
        fStyles->SetDefaultBase(5);
    fPrint = PreparePrintRecord(*this);
}

void AFormSamplePagePrint::SetupFormProperties(FormProperties* properties)
{
    CopyPrintSettings(fPrint, properties);
    properties->formValueA |= 0x40;
}

void AFormSamplePagePrint::GetFormArea(TbRect* area) const
{
    if (!fPrint) {
        *area = TbRect { 0, 0, 1000, 1000 };
        return;
    }
    TbRect r {};
    GetPrintablePageRect(fPrint, &r);
    const int16_t height = int16_t(r.bottom - r.top), width = int16_t(r.right - r.left);
    *area = TbRect { 0, 0, height < 10 ? int16_t(798) : int16_t(height - 2), width < 10 ? int16_t(600) : width };
}

AFormSampleListPrint::~AFormSampleListPrint()
{
    if (fPrint)
        TbHandleDispose(fPrint);
}

void AFormSampleListPrint::Prepare()
{
    if (fStyles)
        fStyles->SetDefaultBase(7);
    fPrint = PreparePrintRecord(*this);
}

void AFormSampleListPrint::SetupFormProperties(FormProperties* properties)
{
    CopyPrintSettings(fPrint, properties);
    properties->formValueA = uint8_t((properties->formValueA & ~0x20) | 0x08 | 0x10 | 0x40);
}

void AFormSampleListPrint::GetFormArea(int16_t* width, int16_t* height, bool* strict) const
{
    int16_t w = 600;
    if (fPrint) {
        TbRect r {};
        GetPrintablePageRect(fPrint, &r);
        if (r.right - r.left >= 10)
            w = int16_t(r.right - r.left);
    }
    *width = w;
    *height = 0;
    *strict = (Options() & kOptStrictWidth) != 0;
}

std::unique_ptr<AFormSample> CreateSampleObject(int16_t kind, LayoutEditor* editor)
{
    switch (kind) {
    case 1: return std::make_unique<AFormSamplePageScreen>(editor);
    case 2: return std::make_unique<AFormSampleListScreen>(editor);
    case 3: return std::make_unique<AFormSamplePagePrint>(editor);
    case 4: return std::make_unique<AFormSampleListPrint>(editor);
    default: return nullptr;
    }
}

std::unique_ptr<AFormSample> OpenSample(int16_t kind, int16_t number, int16_t table, const AFieldGroupArray* groups,
                                        LayoutEditor* editor, const std::string* formName)
{
    std::string name;
    bool builtIn = false;
    Handle settings = GetSampleManager().LoadSampleData(kind, number, &name, &builtIn);
    if (!settings)
        return nullptr;
    std::unique_ptr<AFormSample> sample = CreateSampleObject(kind, editor);
    if (!sample) {
        TbHandleDispose(settings);
        return nullptr;
    }
    sample->TakeSettings(settings, builtIn);
    sample->SetSampleName(name);
    if (formName)
        sample->SetFormName(*formName);
    sample->SetTable(table);
    sample->SetFieldGroups(groups);
    if (!sample->Styles())
        sample->SetStyles(LoadStyleSet(sample->Setting(4)));
    if (!sample->Styles())
        return nullptr;
    sample->Prepare();
    return sample;
}
