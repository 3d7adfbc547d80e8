/*
 * Reads and writes a print record's settings by option number and builds the lists their values
 * come from. A setter checks the value, then hands paper and orientation to the print manager or
 * writes a 16-bit word into the record; a getter reads the same places and fills in a default
 * where some words are 0. The text of option 9 and the printer of option 100 lie outside the
 * record, so all records share them.
 */
#include "toolbox/PrintOptions.h"

#include "host/Printing.h"
#include "toolbox/Memory.h"
#include "toolbox/Print.h"
#include "toolbox/PrintRecord.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The record's bytes the options keep beside the layer's own (paper 82, orientation
// 84, mark 86).
enum : int32_t {
    // Each option is one 16-bit word. The last ends at offset 104, inside the 120 bytes, so a
    // copied or stored record carries them along.
    kOptSource = 88,
    kOptScale = 90,
    kOptSix = 92,
    kOptSeven = 94,
    kOptEight = 96,
    kOptNine = 98,
    kOptElevenFirst = 100,
    kOptElevenSecond = 102,
};

// The names of the paper forms, by code (empty: the code has no size).
const char* const kPaperNames[68] = { "Letter", "Letter Small", "Tabloid", "Ledger", "Legal", "Statement",
    "Executive", "A3", "A4", "A4 Small", "A5", "B4 (JIS)", "B5 (JIS)", "Folio", "Quarto", "10x14", "11x17", "Note",
    "Envelope #9", "Envelope #10", "Envelope #11", "Envelope #12", "Envelope #14", "", "", "", "Envelope DL",
    "Envelope C5", "Envelope C3", "Envelope C4", "Envelope C6", "Envelope C65", "Envelope B4", "Envelope B5",
    "Envelope B6", "Envelope Italy", "Envelope Monarch", "Envelope 6 3/4", "US Std Fanfold", "German Std Fanfold",
    "German Legal Fanfold", "B4 (ISO)", "Japanese Postcard", "9x11", "10x11", "15x11", "Envelope Invite", "", "",
    "Letter Extra", "Legal Extra", "Tabloid Extra", "A4 Extra", "Letter Transverse", "A4 Transverse",
    "Letter Extra Transverse", "Super A", "Super B", "Letter Plus", "A4 Plus", "A5 Transverse",
    "B5 (JIS) Transverse", "A3 Extra", "A5 Extra", "B5 (ISO) Extra", "A2", "A3 Transverse", "A3 Extra Transverse" };

struct Source {
    int16_t id;
    const char* name;
};
// Lists 5 and -6 both walk this table, which keeps a name and its id paired by position; the ids
// themselves have gaps.
const Source kSources[] = { { 1, "Upper tray" }, { 2, "Lower tray" }, { 3, "Middle tray" }, { 4, "Manual feed" },
    { 5, "Envelope" }, { 6, "Envelope manual feed" }, { 7, "Automatic" }, { 8, "Tractor" }, { 9, "Small format" },
    { 10, "Large format" }, { 11, "Large capacity" }, { 14, "Cassette" }, { kTbPrintFormSource, "Form source" } };

constexpr int32_t kNameEntry = 64;

// Null for a missing handle, an emptied one or a block shorter than a record, which keeps the
// fixed offsets in bounds. The pointer goes straight into the handle's block and holds only while
// that block stays in place.
uint8_t* Bytes(Handle record)
{
    if (!record || !*record || TbHandleGetSize(record) < kPrintRecordSize)
        return nullptr;
    return reinterpret_cast<uint8_t*>(*record);
}

// The paper codes the printer lists: every form with a size.
std::vector<int16_t> PaperCodes()
{
    std::vector<int16_t> codes;
    for (int16_t code = 1; code <= 68; ++code) {
        int32_t w = 0, h = 0;
        gdi::PaperFormSize(code, &w, &h);
        // A code counts only when its form has both a size and a name; 24 to 26, for example, have
        // empty names. The names start at code 1, hence the index code - 1.
        if (w > 0 && h > 0 && kPaperNames[code - 1][0])
            codes.push_back(code);
    }
    return codes;
}

void AddName(TbPrintOptionList* list, const std::string& name)
{
    const size_t at = list->bytes.size();
    list->bytes.resize(at + kNameEntry, 0);
    // The resize filled the entry with zeros and at most 63 bytes are copied, so a longer name is
    // cut and still ends in a zero.
    std::memcpy(list->bytes.data() + at, name.data(), std::min<size_t>(name.size(), kNameEntry - 1));
    ++list->count;
}

// Leaves the count to the caller, since one entry may take several values: a paper size is two
// calls but one entry.
template <typename T>
void AddValue(TbPrintOptionList* list, T value)
{
    const size_t at = list->bytes.size();
    list->bytes.resize(at + sizeof value);
    std::memcpy(list->bytes.data() + at, &value, sizeof value);
}

int16_t Get16(const uint8_t* r, int32_t at) { return PrintRecordGet16(r, at); }

// The text of option 9, kept by the layer.
std::string& NineText()
{
    static std::string text;
    return text;
}

} // namespace

int16_t TbPrintPaperOfSize(int32_t widthTenths, int32_t heightTenths, int32_t tolerance)
{
    for (int16_t code : PaperCodes()) {
        int32_t w = 0, h = 0;
        gdi::PaperFormSize(code, &w, &h);
        // The comparison is strict: with tolerance 4, 2099 by 2970 finds an A4 of 2100 by 2970,
        // while a width of 2096 is off by exactly 4 and fails. Where forms share a size, the
        // lowest code wins.
        if (std::abs(w / 10 - widthTenths) < tolerance && std::abs(h / 10 - heightTenths) < tolerance)
            return code;
    }
    return 0;
}

bool TbPrintOptionSet(Handle record, int32_t option, const TbPrintOptionValue& value)
{
    uint8_t* r = Bytes(record);
    if (!r)
        return false;
    switch (option) {
    case 1: {
        int16_t code = int16_t(value.first);
        // A nonzero second value makes the pair a width and height; otherwise the first is the
        // paper code itself. A size that nothing matches gives 0, which is never a listed code, so
        // the check below refuses it.
        if (value.second != 0)
            code = TbPrintPaperOfSize(value.first, value.second, 4);
        const std::vector<int16_t> codes = PaperCodes();
        if (std::find(codes.begin(), codes.end(), code) == codes.end())
            return false;
        return TbPrintRecordSetPaper(record, code, TbPrintRecordLandscape(record));
    }
    case 2:
        if (value.first != 1 && value.first != 2)
            return false;
        // Paper and orientation are set in one call, so the current paper is read back and passed
        // in again.
        return TbPrintRecordSetPaper(record, TbPrintRecordPaperCode(record), value.first == 2);
    case 3:
        if (value.first < 1 || value.first > 1000)
            return false;
        PrintRecordSet16(r, kOptScale, int16_t(value.first));
        return true;
    case 4:
        if (value.first < 1 || value.first > 9999)
            return false;
        PrintRecordSet16(r, kPrintCopies, int16_t(value.first));
        return true;
    case 5:
        if (value.first < 1 || value.first > 32767)
            return false;
        PrintRecordSet16(r, kOptSource, int16_t(value.first));
        return true;
    case 6: PrintRecordSet16(r, kOptSix, int16_t(value.first)); return true;
    case 7: PrintRecordSet16(r, kOptSeven, int16_t(value.first)); return true;
    case 8: PrintRecordSet16(r, kOptEight, int16_t(value.first)); return true;
    case 9: {
        if (value.first != 1 && value.first != 2)
            return false;
        PrintRecordSet16(r, kOptNine, int16_t(value.first));
        NineText() = value.text;
        return true;
    }
    case 11:
        if (value.first < 1 || value.first > 3)
            return false;
        PrintRecordSet16(r, kOptElevenFirst, int16_t(value.first));
        PrintRecordSet16(r, kOptElevenSecond, int16_t(value.second));
        return true;
    case 100:
        if (!TbPrintPrinterChoose(value.text))
            return false;
        // The record may hold a paper the newly chosen printer lacks, so it is put right against
        // that printer at once. A refused name returns earlier and leaves the record alone.
        TbPrintRecordValidate(record);
        return true;
    default:
        return false;
    }
}

bool TbPrintOptionGet(Handle record, int32_t option, TbPrintOptionValue* value)
{
    const uint8_t* r = Bytes(record);
    if (!r || !value)
        return false;
    *value = TbPrintOptionValue {};
    switch (option) {
    case 1: value->first = TbPrintRecordPaperCode(record); return value->first > 0;
    case 2: value->first = TbPrintRecordLandscape(record) ? 2 : 1; return true;
    // A word of 0 or less counts as not set and reads as 100 percent; options 5 and 11 fall back
    // to 7 and 1 in the same way.
    case 3: value->first = Get16(r, kOptScale) > 0 ? Get16(r, kOptScale) : 100; return true;
    case 4: value->first = std::max<int16_t>(Get16(r, kPrintCopies), 1); return true;
    case 5: value->first = Get16(r, kOptSource) > 0 ? Get16(r, kOptSource) : 7; return true;
    case 6: value->first = Get16(r, kOptSix); return true;
    case 7: value->first = Get16(r, kOptSeven); return true;
    case 8: value->first = Get16(r, kOptEight); return true;
    case 9:
        value->first = Get16(r, kOptNine) == 2 ? 2 : 1;
        value->text = NineText();
        return true;
    case 11:
        value->first = Get16(r, kOptElevenFirst) > 0 ? Get16(r, kOptElevenFirst) : 1;
        value->second = Get16(r, kOptElevenSecond);
        return true;
    case 100: value->text = TbPrintPrinterName(); return !value->text.empty();
    default: return false;
    }
}

// The record is never looked at, so the lists are the same for every record. The output is emptied
// before the option is checked, so an unknown option leaves an empty list.
bool TbPrintOptionGetList(Handle, int32_t option, TbPrintOptionList* list)
{
    if (!list)
        return false;
    *list = TbPrintOptionList {};
    switch (option) {
    case 1:
        list->entrySize = kNameEntry;
        for (int16_t code : PaperCodes())
            AddName(list, kPaperNames[code - 1]);
        return true;
    case -2:
        list->entrySize = 2;
        for (int16_t code : PaperCodes()) {
            AddValue<int16_t>(list, code);
            ++list->count;
        }
        return true;
    case -3:
        list->entrySize = 8;
        for (int16_t code : PaperCodes()) {
            int32_t w = 0, h = 0;
            gdi::PaperFormSize(code, &w, &h);
            AddValue<int32_t>(list, h / 10);
            AddValue<int32_t>(list, w / 10);
            ++list->count;
        }
        return true;
    case 5:
        list->entrySize = kNameEntry;
        for (const Source& s : kSources)
            AddName(list, s.name);
        return true;
    case -6:
        list->entrySize = 2;
        for (const Source& s : kSources) {
            AddValue<int16_t>(list, s.id);
            ++list->count;
        }
        return true;
    case 100:
    case 101:
    case 102:
        list->entrySize = kNameEntry;
        // All three lists hold one entry per printer, so driver and port can be looked up by the
        // printer's index, though their texts are the same for each.
        for (const std::string& name : gdi::ListPrinters())
            AddName(list, option == 100 ? name : option == 101 ? gdi::kPrinterDriver : "FILE:");
        return true;
    default:
        return false;
    }
}
