// The rules of the conversion by resource type.
#include "storage/ResourceByteOrder.h"

#include "storage/ByteSwapTemplates.h"
#include "toolbox/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Empty until SetResourceByteOrderHooks is called. Without ConvertSyntax, 'SYNT' is reported as
// not converted; without UnscrambleUsers, that step is skipped.
ResourceByteOrderHooks gHooks;

// None and Unknown both leave the data alone, but None counts as success and Unknown makes the
// conversion answer false.
enum class Rule {
    Unknown,
    None,
    Words,       // every 16-bit unit
    Longs,       // every 32-bit unit
    FirstLong,   // one 32-bit value at the start
    FiveWords,   // five 16-bit values at the start
    Template,
    TemplateMin10,
    Records,     // a template on each fixed-size record
    Routine,
};

// What RuleFor decides for one resource. The record size is set only for Records; the number is a
// template or a Routine case, depending on the rule.
struct TypeRule {
    Rule rule;
    int16_t number; // template, routine, or 0
    int16_t recordSize;
};

// Types whose bytes are the same in both orders. Entries here and in the lists below need four
// full characters, since Of reads four; a shorter type is padded, as in "STR ".
constexpr const char* kNone[] = {
    "****", "ALDN", "atbl", "BKBK", "BKBP", "BKDP", "BKSP", "BLDA", "brkl", "brkp", "BXPP", "CERT", "CMN#",
    "comp", "dbpr", "dbws", "DOCH", "fnam", "FO9U", "form", "HE7Q", "hmpg", "HTad", "IOth", "KOpt", "LBKP",
    "List", "Look", "LPME", "M68K", "MAP4", "MEGA", "MEPL", "mo7Q", "MOD4", "MPPC", "MX86", "path", "PBNM",
    "PH7Q", "PKEY", "PRPG", "PrTo", "PS7Q", "QATZ", "SENM", "SHCW", "SOna", "SOpr", "SOse", "STR ", "tmpf", "UUID",
    "VART", "VLFG", "Webf", "webl", "WEDD", "WFSH", "WN7Q", "xmd@", "XTDE", "XX7Q",
};
constexpr const char* kWords[] = {
    "#GMO", "#GRP", "#MOD", "7QTR", "appw", "CRCM", "DBPR", "DICS", "DTPT", "enu ", "expl", "exru", "fbo_", "FGdf", "FOR#",
    "KEYS", "LAYc", "LIBA", "pass", "POSW", "PRO#", "proc", "PWxx", "rex1", "schd", "SHDT", "stru", "TRI2", "VE7Q", "x001",
    "xfon", "ZRNT",
};
constexpr const char* kLongs[] = {
    "7Q7Q", "DPrt", "grac", "mem!", "offs", "RegI", "RegR", "RegS", "TBa2", "TBar", "tim!", "XCXC",
};
constexpr const char* kFirstLong[] = {
    "7QCo", "afgn", "AUre", "cmps", "cook", "CPEL", "creg", "CrSh", "cset", "dusr", "eSSL", "fnum", "fsiz",
    "HTpo", "HTpr", "keAl", "keMR", "keTI", "PUBL", "pver", "rmax", "RtoL", "RWDB", "SEpo", "shpr", "SOOK",
    "sslP", "tmpm", "TRHE", "umod", "wasw", "wcgi", "wcon", "wcpt", "wePR", "wgen", "wjsc", "wlog", "wpas",
    "wpgc", "wpgo", "wprs", "wsla", "wvar", "xchr",
};
// Pairs a type with a number whose meaning depends on the table: a swap template in kTemplates, a
// case of the switch in Routine in kRoutines.
struct Numbered {
    const char* type;
    int16_t number;
};
constexpr Numbered kTemplates[] = {
    {"TF7Q", 15},  {"LE7Q", 19},  {"EN7Q", 21},  {"WL7Q", 23},  {"MEN4", 35},  {"BA7Q", 37},  {"ST7Q", 43},
    {"StyS", 116}, {"SCD#", 118}, {"TAB#", 120}, {"FGps", 123}, {"FGS#", 125}, {"FGls", 126}, {"FGpp", 127},
    {"FGlp", 128}, {"FGdl", 129}, {"FGb#", 134}, {"FGa#", 137}, {"FI7Q", 13},
};
constexpr Numbered kRoutines[] = {
    {"7QHE", 1}, {"BAHE", 1}, {"CCHE", 1}, {"FIHE", 1}, {"FOHE", 1}, {"GRHE", 1}, {"IHHE", 1}, {"MEHE", 1},
    {"CC7Q", 2}, {"cc7q", 2}, {"FO7Q", 3}, {"FON#", 4}, {"NAM#", 5}, {"PA7Q", 6}, {"PIC#", 7}, {"plpr", 8},
    {"PIWZ", 9}, {"clut", 10}, {"Styl", 11}, {"Stlx", 11}, {"cd7Q", 12}, {"SYNT", 13},
};

constexpr int16_t kTemplatePrefs = 11;
constexpr int16_t kTemplateShortF = 33;

ResType Of(const char* s) { return MakeOSType(s[0], s[1], s[2], s[3]); }

// Exact names are tried before the tests on first letters and length. An 8-byte 'mem!' is
// therefore turned as 32-bit values, although other types beginning with m are turned as 16-bit
// values at that length.
TypeRule RuleFor(ResType type, int32_t length)
{
    for (const char* s : kNone)
        if (Of(s) == type)
            return {Rule::None, 0, 0};
    for (const char* s : kWords)
        if (Of(s) == type)
            return {Rule::Words, 0, 0};
    for (const char* s : kLongs)
        if (Of(s) == type)
            return {Rule::Longs, 0, 0};
    for (const char* s : kFirstLong)
        if (Of(s) == type)
            return {Rule::FirstLong, 0, 0};
    if (type == Of("MEPI") || type == Of("PICT") || type == Of("MASK"))
        return {Rule::FiveWords, 0, 0};
    for (const Numbered& n : kTemplates)
        if (Of(n.type) == type)
            return {Rule::Template, n.number, 0};
    if (type == Of("PR7Q"))
        return {Rule::TemplateMin10, kTemplatePrefs, 0};
    // Arrays of equal records: the second number is the template, the third the record size in
    // bytes.
    if (type == Of("LiHe"))
        return {Rule::Records, 17, 18};
    if (type == Of("TP7Q"))
        return {Rule::Records, 16, 44};
    for (const Numbered& n : kRoutines)
        if (Of(n.type) == type)
            return {Rule::Routine, n.number, 0};
    const char c0 = char(type >> 24), c1 = char(type >> 16);
    if (c0 == 'Q' && c1 == 'T')
        return {Rule::Routine, 14, 0};
    if (c0 == 'F' && c1 == 'i')
        return {Rule::None, 0, 0};
    // From here on the length is part of the test: a type beginning with f that is in no list has
    // a rule at 48 bytes and is unknown at 47.
    if (c0 == 'f' && length == 48)
        return {Rule::Template, kTemplateShortF, 0};
    if ((c0 == 'l' && length == 14) || ((c0 == 'm' || c0 == 'x') && length == 8))
        return {Rule::Words, 0, 0};
    return {Rule::Unknown, 0, 0};
}

// A bounded cursor over the data: every access checks the length and an overrun sets
// the byte-order error flag.
struct Cursor {
    uint8_t* data;
    int64_t length;
    // True when the data go from the machine's order to the file's, false for the way back.
    bool toFile;
    // Stays set once an access has overrun; the loops test it to stop early.
    bool failed = false;

    // Offsets are 64-bit, so sums built from 32-bit counts in the data do not wrap before this
    // check. An empty range exactly at the end is accepted.
    bool Has(int64_t at, int64_t n)
    {
        if (at >= 0 && n >= 0 && at + n <= length)
            return true;
        failed = true;
        SetByteSwapErrorFlag(true);
        return false;
    }
    // Converts the 16-bit value at `at` and answers it in the machine's order.
    int32_t Word(int64_t at)
    {
        if (!Has(at, 2))
            return 0;
        // The machine's order is little-endian, so the value is right before the swap when writing
        // and after it when reading. File bytes 00 05 read as 0x0500 before the swap and as 5
        // after it. An overrun gives 0, which ends a loop counted by the result.
        uint16_t before = TbReadLE16(data + at);
        TbSwap16InPlace(data + at);
        uint16_t after = TbReadLE16(data + at);
        return int16_t(toFile ? before : after);
    }
    int64_t Long(int64_t at)
    {
        if (!Has(at, 4))
            return 0;
        uint32_t before = TbReadLE32(data + at);
        TbSwap32InPlace(data + at);
        uint32_t after = TbReadLE32(data + at);
        return int32_t(toFile ? before : after);
    }
    void Template(int16_t number, int64_t at, int64_t n)
    {
        if (!Has(at, n))
            return;
        // The two directions need different calls, because a template walk may depend on values
        // that are readable only on one side of the swap.
        OSErr e = toFile ? SwapBackByTemplate(number, data + at, kSwapOther, nullptr, int32_t(n))
                         : SwapByTemplate(number, data + at, kSwapOther, nullptr, int32_t(n));
        if (e)
            failed = true;
    }
};

// Help records of the design objects.
bool HelpRecords(Cursor& c)
{
    // A true answer here means only that the type is handled; an overrun is reported through the
    // error flag.
    if (!c.Has(0, 4))
        return true;
    // The kind is read in the machine's order, before or after the conversion.
    uint8_t first = c.toFile ? c.data[0] : 0;
    c.Long(0);
    if (!c.toFile)
        first = c.data[0];
    // This form has a count at 12 and 20-byte records from 14, each one 32-bit and eight 16-bit
    // values, then a closing 32-bit value. With two records they start at 14 and 34, and the last
    // value is at 54.
    if (first == 'H' || first == 'O') {
        c.Long(4);
        c.Long(8);
        int32_t n = c.Word(12);
        int64_t at = 14;
        for (int32_t i = 0; i < n && !c.failed; ++i, at += 20) {
            c.Long(at);
            for (int k = 0; k < 8; ++k)
                c.Word(at + 4 + 2 * k);
        }
        c.Long(at);
        return true;
    }
    int64_t textLength = c.Long(4);
    if (textLength < 0 || !c.Has(8, textLength))
        return true;
    // The text starts at 8 and is padded to an even length: 5 bytes of text take 6, so the next
    // value is at 14.
    int64_t at = 8 + ((textLength + 1) & ~int64_t(1));
    c.Long(at);
    at += 4;
    // This fixed part is 20 bytes: the count k, another 16-bit value and four 32-bit ones. The
    // same k governs both lists that follow.
    int32_t k = c.Word(at);
    c.Word(at + 2);
    for (int i = 0; i < 4; ++i)
        c.Long(at + 4 + 4 * i);
    at += 20;
    for (int32_t i = 0; i < k && !c.failed; ++i, at += 4) {
        c.Word(at);
        c.Word(at + 2);
    }
    at = (at + 1) & ~int64_t(1);
    c.Long(at);
    at += 4;
    // Records of 18 bytes, with four 16-bit values at 0 and four at 10; the two bytes at 8 are
    // left as they are.
    for (int32_t i = 0; i < k && !c.failed; ++i, at += 18) {
        for (int j = 0; j < 4; ++j)
            c.Word(at + 2 * j);
        for (int j = 0; j < 4; ++j)
            c.Word(at + 10 + 2 * j);
    }
    return true;
}

constexpr int16_t kTemplateMethodLine = 31;

// One line's tokens, from `at` for `count` bytes. False when the walk did not end
// exactly at the end of the tokens.
bool MethodTokens(Cursor& c, int64_t at, int64_t count)
{
    // The caller must have checked that this end lies within the data, since the token byte is
    // read below without a call to Has.
    const int64_t end = at + count;
    int64_t previous = 0;
    // The length of a token that ends with a Pascal string at the given offset: with offset 2 and
    // five characters, 2 + 1 + 5 = 8. The token's end is checked after the switch.
    auto pstring = [&](int64_t offset) -> int64_t {
        return c.Has(at + offset, 1) ? offset + 1 + c.data[at + offset] : -1;
    };
    while (at < end) {
        const uint8_t op = c.data[at];
        int64_t length = -1;
        switch (op) {
        case 0: length = 4; break;
        case 1:
        case 13:
            length = 4;
            if (at + 4 <= end)
                c.Word(at + 2);
            break;
        // The third byte selects the form of this token; a value not listed leaves the length at
        // -1 and ends the walk.
        case 2:
            if (!c.Has(at + 2, 1))
                break;
            switch (c.data[at + 2]) {
            case 0: length = pstring(4); break;
            case 1: length = 14; break;
            case 4:
                length = 10;
                if (at + 10 <= end)
                    for (int k = 0; k < 3; ++k)
                        c.Word(at + 4 + 2 * k);
                break;
            case 9:
            case 11:
                length = 8;
                if (at + 8 <= end)
                    c.Long(at + 4);
                break;
            case 25: length = 12; break;
            default: break;
            }
            break;
        case 3: {
            if (at + 8 > end)
                break;
            c.Word(at + 2);
            c.Word(at + 4);
            // The third value counts the 16-bit values after the 8-byte head, so d = 2 makes a
            // token of 12 bytes. They are turned only if the whole token fits.
            int32_t d = c.Word(at + 6);
            if (d < 0)
                break;
            length = 8 + 2 * int64_t(d);
            if (at + length <= end)
                for (int32_t k = 0; k < d; ++k)
                    c.Word(at + 8 + 2 * k);
            break;
        }
        case 9:
        case 11:
        case 26:
        case 35: length = pstring(2); break;
        case 22:
        case 36:
            length = pstring(2);
            // Here the string's bytes hold numbers: with length 5 or 7 and a first byte of 2, the
            // 16-bit values at 4 and 6 are turned. At length 5 they end exactly with the string,
            // at byte 8.
            if (length >= 0 && (c.data[at + 2] == 5 || c.data[at + 2] == 7) && at + 8 <= end && c.data[at + 3] == 2) {
                c.Word(at + 4);
                c.Word(at + 6);
            }
            break;
        case 23:
        case 27: length = pstring(4); break;
        case 10:
            // No length of its own: as long as the token before it. First, it cannot
            // advance, and the walk stops.
            length = previous > 0 ? previous : -1;
            break;
        default:
            // These tokens have no data that need turning and take two bytes. Any other value is
            // unknown, and without its length the next token cannot be found.
            if ((op >= 4 && op <= 8) || op == 12 || (op >= 14 && op <= 21) || op == 24 || op == 25 ||
                (op >= 28 && op <= 34))
                length = 2;
            break;
        }
        if (length <= 0)
            return false;
        // Tokens start at even offsets, so one of 11 bytes takes 12.
        length = (length + 1) & ~int64_t(1);
        if (at + length > end)
            return false;
        previous = length;
        at += length;
    }
    return at == end;
}

bool MethodCode(Cursor& c)
{
    // Checked before the first swap, so a false answer leaves the data unchanged.
    if (!GetByteSwapTemplate(kTemplateMethodLine))
        return false;
    for (int at = 0; at < 8; at += 2)
        c.Word(at);
    int32_t lines = c.Word(8);
    // The sign is no part of the number of lines: -3 also means three lines.
    lines = lines < 0 ? -lines : lines;
    int64_t at = 10;
    for (int32_t i = 0; i < lines && !c.failed; ++i) {
        // The line's byte count leaves out its own two bytes. It must cover at least the 16-byte
        // header that the template converts.
        int32_t d = c.Word(at);
        if (d < 16 || !c.Has(at, 2 + int64_t(d)))
            break;
        // The token byte count lies inside the header, so it is read before the template when
        // writing and after it when reading, each time while it is in the machine's order.
        int32_t f = c.toFile ? int16_t(TbReadLE16(c.data + at + 4)) : 0;
        c.Template(kTemplateMethodLine, at + 2, 16);
        if (!c.toFile)
            f = int16_t(TbReadLE16(c.data + at + 4));
        // The tokens start 18 bytes into the line and must end within it: with d = 30 the line
        // takes 32 bytes and f may be at most 14.
        if (f < 0 || 18 + int64_t(f) > 2 + int64_t(d) || !MethodTokens(c, at + 18, f)) {
            c.failed = true;
            SetByteSwapErrorFlag(true);
            break;
        }
        // Steps by the line's own size and not by its tokens, so bytes left after the tokens are
        // passed over unchanged.
        at += 2 + int64_t(d);
    }
    return true;
}

} // namespace

// Converts a single method line that has no leading byte count, so the header is at 0 and the
// tokens start at 16. The outcome is only in the result, as the shared error flag is put back.
// After false, part of the line may already be converted.
bool ConvertCodeLine(bool toFile, int32_t length, void* data)
{
    if (!data || length < 16 || !GetByteSwapTemplate(kTemplateMethodLine))
        return false;
    // The caller's own check of the data is not the structure files' flag.
    const bool flagBefore = ByteSwapErrorFlag();
    Cursor c{static_cast<uint8_t*>(data), length, toFile};
    int32_t f = toFile ? int16_t(TbReadLE16(c.data + 2)) : 0;
    c.Template(kTemplateMethodLine, 0, 16);
    if (!toFile)
        f = int16_t(TbReadLE16(c.data + 2));
    const bool ok = !c.failed && f >= 0 && 16 + int64_t(f) <= length && MethodTokens(c, 16, f) && !c.failed;
    SetByteSwapErrorFlag(flagBefore);
    return ok;
}

namespace {

// Forms of the older format: a list of items, each a kind byte, one more byte and a
// body whose fixed parts the item templates describe.
enum : int16_t {
    kTemplateFormButton = 24,
    kTemplateFormField = 25,
    kTemplateFormEntry = 27,
    kTemplateFormText = 28,
    kTemplateFormVariable = 29,
    kTemplateFormGroup = 30,
    kTemplateFormShape = 32,
};
// Bounds the recursion of FormItems, since the depth of nested lists comes from the data.
constexpr int kFormNestingLimit = 64;

int64_t Even(int64_t n) { return (n + 1) & ~int64_t(1); }

// A Pascal string at `at`, rounded up to even; -1 when it does not fit.
int64_t PString(Cursor& c, int64_t at)
{
    if (!c.Has(at, 1))
        return -1;
    // The length byte counts too: four characters make 5 bytes, rounded up to 6.
    const int64_t n = Even(1 + int64_t(c.data[at]));
    return c.Has(at, n) ? n : -1;
}

// The tail of kinds 1 and 9 from the string at `at`: the string, a marker (-2: two
// values follow), a flag, and when set the entry settings and one more string.
int64_t VariableTail(Cursor& c, int64_t at)
{
    int64_t n = PString(c, at);
    if (n < 0)
        return -1;
    at += n;
    // Without the marker value -2 the flag follows at 2 and this part takes 4 bytes; with it, two
    // more values come between, the flag is at 6 and the part takes 8.
    if (c.Word(at) == -2) {
        c.Word(at + 2);
        c.Word(at + 4);
        at += 4;
    }
    const int32_t flag = c.Word(at + 2);
    at += 4;
    if (c.failed)
        return -1;
    // Only a non-zero flag is followed by the 70 bytes of entry settings and the second string;
    // otherwise the item ends here.
    if (flag != 0) {
        c.Template(kTemplateFormEntry, at, 70);
        at += 70;
        if (c.failed || (n = PString(c, at)) < 0)
            return -1;
        at += n;
    }
    return at;
}

// The items from `at`: `count` of them, or in a nested list up to the first kind that
// is not an item (which ends that list, taking its two bytes). Answers the position
// after the list, -1 when the walk stopped.
int64_t FormItems(Cursor& c, int64_t at, int32_t count, bool nested, int depth)
{
    if (depth > kFormNestingLimit) {
        c.Has(c.length, 1); // flags the damage
        return -1;
    }
    // A nested list has no count, so it runs until an unlisted kind or an overrun ends it.
    for (int32_t i = 0; nested || i < count; ++i) {
        if (c.failed || !c.Has(at, 2))
            return -1;
        const uint8_t kind = c.data[at];
        int64_t next = -1;
        switch (kind) {
        case 2:
        case 3:
        case 4:
        case 6:
            // In the items of fixed size, the step is the two leading bytes plus the template's
            // size: 2 + 34 = 36 here.
            c.Template(kTemplateFormShape, at + 2, 34);
            next = at + 36;
            break;
        case 11:
            c.Template(kTemplateFormGroup, at + 2, 48);
            next = at + 50;
            break;
        case 19:
            c.Template(kTemplateFormButton, at + 2, 38);
            next = at + 40;
            break;
        case 5:
        case 20: {
            c.Template(kTemplateFormText, at + 2, 28);
            // The text length follows the 28 templated bytes, and the text starts at 32. With 7
            // characters it takes 8 bytes, so the next item is 40 bytes on.
            const int32_t n = c.Word(at + 30);
            if (n < 0 || !c.Has(at + 32, Even(n)))
                return -1;
            next = at + 32 + Even(n);
            break;
        }
        case 1:
            c.Template(kTemplateFormVariable, at + 2, 28);
            next = c.failed ? -1 : VariableTail(c, at + 30);
            break;
        // A byte of 5 at 10 followed by 1 or 7 marks the four bytes at 12 as one 32-bit value,
        // which is turned here in addition to the field template.
        case 9:
            if (c.Has(at, 16) && c.data[at + 10] == 5 && (c.data[at + 11] == 1 || c.data[at + 11] == 7))
                c.Long(at + 12);
            c.Template(kTemplateFormField, at + 2, 42);
            next = c.failed ? -1 : VariableTail(c, at + 44);
            break;
        case 10: {
            for (int k = 0; k < 4; ++k)
                c.Word(at + 2 + 2 * k);
            const int64_t e = c.Long(at + 10);
            if (e < 0 || !c.Has(at + 14, Even(e)))
                return -1;
            // At most the first five 16-bit values of the block are turned, and only whole ones
            // within its size: 6 bytes give three. The rest of the block stays as it is.
            for (int k = 0; k < 5 && 2 * k + 2 <= e; ++k)
                c.Word(at + 14 + 2 * k);
            next = at + 14 + Even(e);
            break;
        }
        case 18:
            for (int k = 0; k < 4; ++k)
                c.Word(at + 2 + 2 * k);
            // The nested list starts after the four 16-bit values and returns where it ended,
            // which is where this list continues.
            next = FormItems(c, at + 10, 0, true, depth + 1);
            break;
        default:
            return nested ? at + 2 : at;
        }
        if (next < 0 || c.failed)
            return -1;
        at = next;
    }
    return at;
}

// Forms: a form held as an IFF form is left alone; an older item list is converted
// when the templates of its items are loaded, else reported unknown.
bool Form(Cursor& c)
{
    if (c.length >= 4 && (TbReadBE32(c.data) == 0x464F524D || TbReadLE32(c.data) == 0x464F524D))
        return true;
    // All the item templates are required before anything is changed, so a form is not left half
    // converted for want of one of them.
    for (int16_t n : {kTemplateFormButton, kTemplateFormField, kTemplateFormEntry, kTemplateFormText,
                      kTemplateFormVariable, kTemplateFormGroup, kTemplateFormShape}) {
        if (!GetByteSwapTemplate(n))
            return false;
    }
    if (!c.Has(0, 4))
        return true;
    // With both leading bytes equal, they read the same in either order and need no swap.
    c.data[1] = c.data[0];
    const int32_t count = c.Word(2);
    // The end position is not needed; a walk stopped by damage shows in the error flag.
    FormItems(c, 4, count, false, 0);
    return true;
}

bool StyleList(Cursor& c)
{
    int32_t count = c.Word(0);
    c.Word(2);
    // Records follow the 4-byte head and carry no size, so it is derived from the total. A length
    // of 756 leaves 752, two records of 376; a length of 480 leaves 476, two of 238. Both sizes
    // divide evenly at 44744, and then each record is examined.
    const int64_t rest = c.length - 4;
    const bool by376 = rest % 376 == 0, by238 = rest % 238 == 0;
    int64_t at = 4;
    for (int32_t i = 0; i < count && !c.failed; ++i) {
        int64_t size = 0;
        if (by376 && !by238)
            size = 376;
        else if (by238 && !by376)
            size = 238;
        else if (by376 && by238 && c.Has(at + 34, 2))
            // The run count at 34 is 5 in every upgraded record.
            size = (TbReadLE16(c.data + at + 34) == 5 || TbReadBE16(c.data + at + 34) == 5) ? 376 : 238;
        if (size == 0 || !c.Has(at, size))
            break;
        c.Word(at + 32);
        if (size == 376) {
            int32_t runs = c.Word(at + 34);
            // Five runs fill the record exactly: 36 + 5 * 68 = 376.
            if (runs < 0 || 36 + int64_t(runs) * 68 > size) {
                c.Has(at, size + 1); // flags the overrun
                break;
            }
        }
        at += size;
    }
    return true;
}

// False means the type is not converted here; true means its layout was applied. Damage met on the
// way goes to the error flag and does not change the answer.
bool Routine(int16_t number, ResType type, Cursor& c)
{
    switch (number) {
    case 4: { // "FON#": count, then (16-bit value, Pascal string) items, each even
        int32_t n = c.Word(0);
        int64_t at = 2;
        for (int32_t i = 0; i < n && !c.failed; ++i) {
            c.Word(at);
            if (!c.Has(at + 2, 1))
                break;
            // The 16-bit value, the length byte and the characters: a four-letter name makes 7
            // bytes, and the next item starts 8 bytes on.
            int64_t item = 2 + 1 + c.data[at + 2];
            at += (item + 1) & ~int64_t(1);
        }
        return true;
    }
    case 5: { // "NAM#"
        int64_t types = c.Long(0);
        int64_t at = 4;
        for (int64_t t = 0; t < types && !c.failed; ++t) {
            c.Long(at);
            // Each type has an 8-byte head whose second half counts its 34-byte entries. The whole
            // group is checked before the loop, so a huge count stops here and not after a long
            // walk.
            int64_t m = c.Long(at + 4);
            at += 8;
            if (m < 0 || !c.Has(at, m * 34))
                break;
            for (int64_t i = 0; i < m; ++i, at += 34)
                c.Word(at);
        }
        return true;
    }
    case 6: // "PA7Q": stored scrambled; the users layer converts it when it asks
        return false;
    case 7: { // "PIC#": each entry's name (32 bytes) stays, its picture number turns
        int32_t n = c.Word(0);
        // The entries are turned only when the count explains the length exactly: three entries
        // need 2 + 34 * 3 = 104 bytes. Otherwise only the count has been turned.
        if (n >= 0 && c.length == 2 + 34 * int64_t(n)) {
            for (int32_t i = 0; i < n; ++i)
                c.Word(2 + 34 * int64_t(i) + 32);
        }
        return true;
    }
    case 8: // "plpr"
        c.Long(0);
        c.Word(4);
        c.Word(6);
        c.Long(8);
        c.Long(12);
        return true;
    case 9: // "PIWZ"
        c.Long(0);
        c.Long(4);
        for (int at : {8, 10, 12, 14})
            c.Word(at);
        return true;
    case 10: { // "clut"
        c.Long(0);
        c.Word(4);
        int32_t n = c.Word(6);
        // The stored number is one less than the number of entries, hence the <=: 255 means 256
        // entries of 8 bytes, and -1 means none.
        for (int64_t i = 0; i <= n && !c.failed; ++i) {
            for (int k = 0; k < 4; ++k)
                c.Word(8 + i * 8 + k * 2);
        }
        return true;
    }
    case 12: // "cd7Q"
        c.Long(0);
        c.Long(4);
        c.Word(8);
        c.Long(10);
        return true;
    case 13: // "SYNT"
        // Without a hook the answer is false, the same as for an unknown type.
        return gHooks.ConvertSyntax && gHooks.ConvertSyntax(type, int32_t(c.length), c.data, c.toFile);
    case 14: // types beginning with QT
        for (int at : {0, 4, 8, 12, 16})
            c.Long(at);
        c.Word(20);
        for (int at : {22, 26, 30, 34})
            c.Long(at);
        return true;
    case 1: return HelpRecords(c);
    case 2: return MethodCode(c);
    case 3: return Form(c);
    case 11: return StyleList(c);
    default: return false;
    }
}

// Both public directions come through here. With convert off it succeeds without looking at the
// data, even when the pointer is null.
bool Convert(bool convert, ResType type, int32_t length, void* data, bool toFile)
{
    if (!convert)
        return true;
    if (!data || length < 0)
        return false;
    TypeRule r = RuleFor(type, length);
    // A type converted by a template that is not loaded (21 'EN7Q' and 129 'FGdl'
    // have none yet) is unknown: its data stay as they are.
    const bool byTemplate = r.rule == Rule::Template || r.rule == Rule::TemplateMin10 || r.rule == Rule::Records;
    if (byTemplate && GetByteSwapTemplate(r.number) == nullptr)
        return false;
    Cursor c{static_cast<uint8_t*>(data), length, toFile};
    switch (r.rule) {
    case Rule::Unknown: return false;
    case Rule::None: return true;
    case Rule::Words: TbSwap16Array(data, length); return true;
    case Rule::Longs: TbSwap32Array(data, length); return true;
    case Rule::FirstLong: c.Long(0); return true;
    case Rule::FiveWords:
        for (int at = 0; at < 10; at += 2)
            c.Word(at);
        return true;
    case Rule::Template: c.Template(r.number, 0, length); return true;
    case Rule::TemplateMin10:
        // Data shorter than 10 bytes are accepted as they are, without raising the error flag.
        if (length >= 10)
            c.Template(r.number, 0, length);
        return true;
    case Rule::Records:
        // Only whole records are converted: 40 bytes of 'LiHe' hold records at 0 and 18, and the
        // last 4 bytes stay unchanged.
        for (int64_t at = 0; at + r.recordSize <= length; at += r.recordSize)
            c.Template(r.number, at, r.recordSize);
        return true;
    case Rule::Routine: return Routine(r.number, type, c);
    }
    return false;
}

} // namespace

bool ConvertResourceFromFileOrder(bool convert, ResType type, int32_t length, void* data)
{
    return Convert(convert, type, length, data, false);
}

// The mirror of the reading rules, 'offs' and 'xmd@' included, so that a file of the
// other order reads back what was written.
bool ConvertResourceToFileOrder(bool convert, ResType type, int32_t length, void* data)
{
    return Convert(convert, type, length, data, true);
}

namespace {

// The decoding ('macu', 'winu') and encoding ('umac', 'uwin') tables: 16-bit codes and
// counts around byte sequences, which stay as they are.
bool CodeTable(Cursor& c, bool decoding)
{
    const int32_t n = c.Word(0);
    // This form is a flat table of 256 values after the first one, ending at byte 514.
    if (decoding && n == 1) {
        for (int64_t i = 1; i <= 256 && !c.failed; ++i)
            c.Word(2 * i);
        return true;
    }
    if (n < 1 || n > 4)
        return true; // not a table this layout knows: nothing more is converted
    // A sequence of n bytes is stored in whole 16-bit units, so n = 3 takes two units, or 4 bytes.
    const int64_t sequenceWords = (n + 1) / 2;
    const int32_t count = c.Word(2);
    int64_t at = 4;
    for (int32_t i = 0; i < count && !c.failed; ++i) {
        if (decoding) {
            c.Word(at);
            at += 2 + 2 * sequenceWords;
            continue;
        }
        // Word answers a signed number, so the codes are made unsigned again; otherwise those from
        // 0x8000 up would compare as negative.
        const int32_t first = uint16_t(c.Word(at)), last = uint16_t(c.Word(at + 2));
        if (last < first)
            break;
        // A range holds one sequence for each code from first to last. With n = 3 and codes 0x80
        // to 0x82 that is 4 + 4 * 3 = 16 bytes.
        at += 4 + 2 * sequenceWords * (int64_t(last) - first + 1);
    }
    // The sequences are stepped over without a check, so a last one that runs past the end is
    // noticed only here.
    if (at > c.length)
        c.Has(at, 0); // flags the overrun
    return true;
}

// A 16-bit count at 0, then `count` items of `size` bytes with a 32-bit value at `at`.
bool CountedLongs(Cursor& c, int64_t size, int64_t at)
{
    const int32_t count = c.Word(0);
    // With 6-byte items and the value at 2, as for 'BLFI', the values are at 4, 10, 16 and so on.
    for (int32_t i = 0; i < count && !c.failed; ++i)
        c.Long(2 + i * size + at);
    return true;
}

constexpr const char* kFrameworkWordTables[] = {
    "char", "lowr", "uppr", "sort", "diac", "lwrn", "lwra", "uprn", "upra", "uset",
};

} // namespace

// A separate rule set from the one in RuleFor, with the same answers: false for a type it does not
// know, true otherwise, and overruns only in the error flag.
bool FlipFrameworkResource(bool convert, bool toFile, ResType type, int32_t length, void* data)
{
    if (!convert)
        return true;
    if (!data || length < 0)
        return false;
    Cursor c{static_cast<uint8_t*>(data), length, toFile};
    for (const char* t : kFrameworkWordTables) {
        if (Of(t) == type) {
            TbSwap16Array(data, length);
            return true;
        }
    }
    switch (type) {
    case "DOCK"_os: return true;
    case "xVER"_os: c.Long(0); return true;
    case "XDVE"_os:
        // A short 'XDVE' is accepted quietly, whereas a short 'xVER' goes through the cursor and
        // raises the error flag.
        if (length >= 4)
            c.Long(0);
        return true;
    case "TIPS"_os: {
        const int32_t pairs = c.Word(0);
        for (int32_t i = 0; i < pairs && !c.failed; ++i) {
            c.Word(2 + 4 * int64_t(i));
            c.Word(4 + 4 * int64_t(i));
        }
        return true;
    }
    case "XKEY"_os: return CountedLongs(c, 6, 0);
    case "XCOM"_os: return CountedLongs(c, 36, 0);
    case "BLFI"_os: return CountedLongs(c, 6, 2);
    case "XICO"_os:
        for (int at = 0; at < 20; at += 4)
            c.Long(at);
        // After five 32-bit values the rest is taken as 16-bit values up to the end; an odd last
        // byte is left alone.
        for (int64_t at = 20; at + 2 <= length; at += 2)
            c.Word(at);
        return true;
    case "macu"_os:
    case "winu"_os: return CodeTable(c, true);
    case "umac"_os:
    case "uwin"_os: return CodeTable(c, false);
    default: return false;
    }
}

// The array is static and must not be freed; count must not be null. A template number newly used
// in this code belongs in the list too.
const int16_t* ResourceByteOrderTemplates(int32_t* count)
{
    // By type, by record, the form items, the method line header and the users.
    static const int16_t numbers[] = {11,  13,  15,  16,  17,  19,  21,  23,  33,  35,  37,  43,
                                      116, 118, 120, 123, 125, 126, 127, 128, 129, 134, 137, 24,
                                      25,  27,  28,  29,  30,  32,  31,  38,  40,  107};
    *count = int32_t(sizeof numbers / sizeof numbers[0]);
    return numbers;
}

void SetResourceByteOrderHooks(ResourceByteOrderHooks hooks) { gHooks = std::move(hooks); }

OSErr ConvertUsersResource(bool toFile, int32_t length, void* data, bool unscramble)
{
    constexpr int16_t kUserRecord = 38, kGroupRecord = 40, kOldUserRecord = 107;
    if (!data || length < 0)
        return paramErr;
    // This has to come before any swap, because the marker, the counts and the records can be read
    // only in unscrambled data.
    if (unscramble && gHooks.UnscrambleUsers)
        gHooks.UnscrambleUsers(data, length);
    Cursor c{static_cast<uint8_t*>(data), length, toFile};
    const bool current = c.Has(0, 2) && TbReadLE16(c.data) == 0xA0A0; // the same in both orders
    const int16_t userTemplate = current ? kUserRecord : kOldUserRecord;
    if (!GetByteSwapTemplate(userTemplate) || !GetByteSwapTemplate(kGroupRecord))
        return -50;
    int32_t users, groups;
    int64_t at;
    // The current form has a marker before its two counts, so its records start at 6 and take 112
    // bytes; in the old form they start at 4 and take 96.
    if (current) {
        c.Word(0);
        users = c.Word(2);
        groups = c.Word(4);
        at = 6;
    } else {
        users = c.Word(0);
        groups = c.Word(2);
        at = 4;
    }
    const int64_t userBytes = current ? 112 : 96;
    for (int32_t i = 0; i < users && !c.failed; ++i, at += userBytes)
        c.Template(userTemplate, at, userBytes);
    for (int32_t i = 0; i < groups && !c.failed; ++i) {
        // A group is its member count, 36 fixed bytes and two bytes per member. Three members give
        // the template 42 bytes, and the next group starts 44 bytes on.
        int32_t members = c.Word(at);
        if (members < 0 || !c.Has(at + 2, 36 + 2 * int64_t(members)))
            break;
        c.Template(kGroupRecord, at + 2, 36 + 2 * int64_t(members));
        at += 38 + 2 * int64_t(members);
    }
    // Unlike the conversions by type, this call returns an overrun as an error code as well as
    // raising the flag.
    return c.failed ? kByteSwapOverrunErr : OSErr(noErr);
}
