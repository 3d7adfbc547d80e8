#include "toolbox/TextEdit.h"
#include "framework/core/VToolboxAccessors.h"

#include "framework/services/AppearanceServices.h"
#include "framework/files/VMacResFile.h"
#include "tests/support/TestSupport.h"
#include "tests/toolbox/PortTestSupport.h"
#include "toolbox/Clock.h"
#include "toolbox/Files.h"
#include "toolbox/Intl.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string PString(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

void SetPString(StringPtr out, const std::string& s)
{
    const size_t n = std::min<size_t>(s.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, s.data(), n);
}

TEST(KeyTables, SpecialKeysAndKeypad)
{
    EXPECT_EQ(KeyCodeToChar(76), 152);
    EXPECT_EQ(KeyCodeToChar(52), 152);
    EXPECT_EQ(KeyCodeToChar(22), '6');
    EXPECT_EQ(KeyCodeToChar(23), '5');
    EXPECT_EQ(KeyCodeToChar(82), 128);
    EXPECT_EQ(KeyCodeToChar(92), 137);
    // Bit 7 of the code is not part of the key.
    EXPECT_EQ(KeyCodeToChar(76 | 0x80), 152);
    EXPECT_EQ(KeyCodeToChar(22 | 0x80), '6');
    // Other keys through the current key table, shifted: letters and digits only.
    EXPECT_EQ(KeyCodeToChar(0), 'A');
    EXPECT_EQ(KeyCodeToChar(46 | 0x80), 'M');
    EXPECT_EQ(KeyCodeToChar(10), 0);
    EXPECT_EQ(KeyCodeToChar(24), 0);

    EXPECT_EQ(CharToKeyId(8), kKeyReturn);
    EXPECT_EQ(CharToKeyId(13), kKeyReturn);
    EXPECT_EQ(CharToKeyId('a'), kKeyNone);
    EXPECT_EQ(KeyCodeToKeyId(122), kKeyF1);
    EXPECT_EQ(KeyCodeToKeyId(113), kKeyF15);
    EXPECT_EQ(KeyCodeToKeyId(0), kKeyNone);
    EXPECT_EQ(ExtendedCharToKeyId(169), 16);
    EXPECT_EQ(ExtendedCharToKeyId(151), kKeyNone);
}

TEST(KeyTables, CharacterOfAKeyNamesTheSameKey)
{
    // A key event carries the character of its key code; reading that character
    // back must give the key the code names, for every key the framework knows.
    int checked = 0;
    for (int code = 0; code < 128; ++code) {
        uint8_t id = KeyCodeToKeyId(uint8_t(code));
        if (id == kKeyNone)
            continue;
        EXPECT_EQ(ExtendedCharToKeyId(KeyCodeToChar(uint8_t(code))), id) << "key code " << code;
        ++checked;
    }
    EXPECT_EQ(checked, 32);
}

TEST(StandardColors, TableAndLookHandler)
{
    struct {
        int32_t index, rgb;
    } const table[] = { { 0, 0xFFFFFF }, { 1, 0xE6E6E6 }, { 5, 0x808080 }, { 6, 0x686868 }, { 10, 0x000000 },
                        { 11, 0x0000FF }, { 12, 0x00FF00 }, { 13, 0xFF0000 }, { 14, 0x00FFFF },
                        { 15, 0xFF0FFF }, { 16, 0xFFFF00 }, { 17, -1 }, { -1, -1 }, { 1000, -1 } };
    for (const auto& c : table)
        EXPECT_EQ(GetStandardColor(c.index), c.rgb) << c.index;

    // A current look answers the indexes it knows; the others fall back to the table.
    gLookStandardColorProc = [](int32_t index, int32_t* rgb) {
        if (index != 3)
            return false;
        *rgb = 0x123456;
        return true;
    };
    EXPECT_EQ(GetStandardColor(3), 0x123456);
    EXPECT_EQ(GetStandardColor(15), 0xFF0FFF);
    gLookStandardColorProc = nullptr;
    EXPECT_EQ(GetStandardColor(3), 0xB3B3B3);
}

// Two routines with different bodies, so that no linker folds them into one.
int sIdleCalls = 0;
void IdleA() { sIdleCalls += 1; }
void IdleB() { sIdleCalls += 2; }

class PrintRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = NewPrintRecord();
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override { DisposePrintRecord(&h); }
    Handle h = nullptr;
};

TEST_F(PrintRecords, FieldsAtTheirOffsets)
{
    ASSERT_EQ(TbHandleGetSize(h), kPrintRecordSize);
    for (int i = 0; i < kPrintRecordSize; ++i)
        ASSERT_EQ((*h)[i], 0) << i;

    void* r = *h;
    PrintRecordSet16(r, kPrintVerticalResolution, 300);
    PrintRecordSet16(r, kPrintHorizontalResolution, 600);
    PrintRecordSetRect(r, kPrintPageRect, TbRect{ -10, -20, 780, 590 });
    PrintRecordSetRect(r, kPrintPaperRect, TbRect{ -30, -40, 812, 612 });
    PrintRecordSet16(r, kPrintPageHeight, 842);
    PrintRecordSet16(r, kPrintPageWidth, 595);
    PrintRecordSet16(r, kPrintFirstPage, 2);
    PrintRecordSet16(r, kPrintLastPage, 9);
    // Big-endian in the record itself.
    EXPECT_EQ(uint8_t((*h)[4]), 0x01);
    EXPECT_EQ(uint8_t((*h)[5]), 0x2C);

    EXPECT_EQ(GetPrintVerticalResolution(h), 300);
    EXPECT_EQ(GetPrintHorizontalResolution(h), 600);
    EXPECT_EQ(GetPrintFirstPage(h), 2);
    EXPECT_EQ(GetPrintLastPage(h), 9);
    TbRect rect{};
    GetPrintPageRect(h, &rect);
    EXPECT_EQ(rect.top, -10);
    EXPECT_EQ(rect.right, 590);
    GetPrintPaperRect(h, &rect);
    EXPECT_EQ(rect.left, -40);
    EXPECT_EQ(rect.bottom, 812);
    GetPrintPageSize(h, &rect);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.bottom, 842);
    EXPECT_EQ(rect.right, 595);
}

TEST_F(PrintRecords, NullOrShortHandlesReadAsEmpty)
{
    Handle shortOne = TbHandleNewZeroed(kPrintRecordSize - 1);
    for (Handle bad : { Handle(nullptr), shortOne }) {
        TbRect rect{ 1, 2, 3, 4 };
        GetPrintPageRect(bad, &rect);
        EXPECT_EQ(rect.bottom, 0);
        rect = TbRect{ 1, 2, 3, 4 };
        GetPrintPageSize(bad, &rect);
        EXPECT_EQ(rect.right, 0);
        EXPECT_EQ(GetPrintVerticalResolution(bad), 0);
        EXPECT_EQ(GetPrintLastPage(bad), 0);
        EXPECT_EQ(DuplicatePrintRecord(bad), nullptr);
        uint8_t dest[kPrintRecordSize] = { 7 };
        EXPECT_FALSE(CopyPrintRecord(bad, dest));
        EXPECT_EQ(dest[0], 7);
        EXPECT_FALSE(SetPrintIdleProc(bad, IdleA));
    }
    TbHandleDispose(shortOne);
}

TEST_F(PrintRecords, CopiesAreIndependent)
{
    PrintRecordSet16(*h, kPrintFirstPage, 4);
    Handle copy = DuplicatePrintRecord(h);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, h);
    PrintRecordSet16(*h, kPrintFirstPage, 5);
    EXPECT_EQ(GetPrintFirstPage(copy), 4);

    PrintRecord plain{};
    ASSERT_TRUE(CopyPrintRecord(h, plain.bytes));
    EXPECT_EQ(PrintRecordGet16(plain.bytes, kPrintFirstPage), 5);
    Handle fromPlain = NewPrintRecordFrom(plain.bytes);
    EXPECT_EQ(GetPrintFirstPage(fromPlain), 5);
    ClearPrintRecord(plain.bytes);
    EXPECT_EQ(PrintRecordGet16(plain.bytes, kPrintFirstPage), 0);

    DisposePrintRecord(&copy);
    EXPECT_EQ(copy, nullptr);
    DisposePrintRecord(&copy); // a null variable is skipped
    DisposePrintRecord(&fromPlain);
}

TEST_F(PrintRecords, IdleProcedureIsA32BitCodeAddress)
{
    ASSERT_TRUE(SetPrintIdleProc(h, IdleA));
    uint32_t stored = PrintRecordGet32(*h, kPrintIdleProc);
    EXPECT_NE(stored, 0u);
    EXPECT_EQ(PrintIdleProcFrom32(stored), &IdleA);
    // Only the four bytes at 70 change.
    for (int i = 0; i < kPrintRecordSize; ++i) {
        if (i < kPrintIdleProc || i >= kPrintIdleProc + 4) {
            ASSERT_EQ((*h)[i], 0) << i;
        }
    }

    ASSERT_TRUE(SetPrintIdleProc(h, IdleB));
    EXPECT_EQ(PrintIdleProcFrom32(PrintRecordGet32(*h, kPrintIdleProc)), &IdleB);
    ASSERT_TRUE(RestorePrintIdleProc(h));
    EXPECT_EQ(PrintIdleProcFrom32(PrintRecordGet32(*h, kPrintIdleProc)), &IdleA);

    // An address that a 32-bit field cannot hold is refused, never cut.
    uint32_t value = 1;
    EXPECT_FALSE(PrintIdleProcTo32(reinterpret_cast<PrintIdleProc>(uintptr_t(0x123456789)), &value));
    EXPECT_EQ(value, 0u);
}

// Three handles linked through their first 32 bits.
TEST(ScrapAccessors, AccessorsReadAndWriteTheToolboxScrap)
{
    const ResType text = MakeOSType('T', 'E', 'X', 'T');
    const ResType pict = MakeOSType('P', 'I', 'C', 'T');
    ClearScrap();
    EXPECT_LE(GetScrapSize(text), 0);
    EXPECT_FALSE(HasScrapType(text));

    ASSERT_EQ(PutScrapData(5, text, "hello"), noErr);
    ASSERT_EQ(PutScrapData(0, pict, nullptr), noErr);
    EXPECT_EQ(PutScrapData(-1, pict, "x"), paramErr);
    EXPECT_EQ(GetScrapSize(text), 5);
    EXPECT_TRUE(HasScrapType(text));
    // An empty item is there but holds nothing to paste.
    EXPECT_EQ(GetScrapSize(pict), 0);
    EXPECT_FALSE(HasScrapType(pict));

    Handle h = TbHandleNew(1);
    EXPECT_EQ(GetScrapData(h, text), 5);
    ASSERT_EQ(TbHandleGetSize(h), 5);
    EXPECT_EQ(std::memcmp(*h, "hello", 5), 0);
    EXPECT_LT(GetScrapData(h, MakeOSType('s', 't', 'y', 'l')), 0);
    EXPECT_EQ(TbHandleGetSize(h), 5);
    TbHandleDispose(h);

    ClearScrap();
    EXPECT_FALSE(HasScrapType(text));
}

TEST(ScrapAccessors, ChangedOnlyAfterAClearSinceRemembered)
{
    RememberScrapCount();
    EXPECT_FALSE(HasScrapChanged());
    ASSERT_EQ(PutScrapData(3, MakeOSType('T', 'E', 'X', 'T'), "abc"), noErr);
    EXPECT_FALSE(HasScrapChanged());
    ClearScrap();
    EXPECT_TRUE(HasScrapChanged());
    EXPECT_TRUE(HasScrapChanged());
    RememberScrapCount();
    EXPECT_FALSE(HasScrapChanged());
}

class HandleChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (Handle& h : links) {
            h = TbHandleNewZeroed(8);
            ASSERT_NE(h, nullptr);
        }
        Link(0, links[1]);
        Link(1, links[2]);
    }
    void TearDown() override
    {
        for (Handle h : links)
            TbHandleDispose(h);
    }
    void Link(int from, Handle to)
    {
        uint32_t v = TbHandleTo32(to);
        std::memcpy(*links[from], &v, 4);
    }
    Handle links[3] = {};
};

TEST_F(HandleChain, CountsAndFindsItems)
{
    int32_t count = -1;
    CountHandleChain(links[0], &count);
    EXPECT_EQ(count, 3);
    CountHandleChain(nullptr, &count);
    EXPECT_EQ(count, 0);

    for (int32_t n = 1; n <= 3; ++n) {
        Handle item = nullptr;
        EXPECT_EQ(GetHandleChainItem(links[0], n, &item), noErr);
        EXPECT_EQ(item, links[n - 1]);
    }
    Handle untouched = links[1];
    EXPECT_EQ(GetHandleChainItem(links[0], 0, &untouched), paramErr);
    EXPECT_EQ(untouched, links[1]);
    EXPECT_EQ(GetHandleChainItem(links[0], 4, &untouched), paramErr);
    EXPECT_EQ(GetHandleChainItem(links[0], -1, &untouched), paramErr);
    EXPECT_EQ(GetHandleChainItem(nullptr, 1, &untouched), paramErr);
    EXPECT_EQ(untouched, links[1]);
}

TEST_F(HandleChain, ABadLinkOrALoopEndsTheWalk)
{
    // A link to no live handle ends the chain there.
    uint32_t garbage = 0x7654320;
    std::memcpy(*links[1], &garbage, 4);
    int32_t count = 0;
    CountHandleChain(links[0], &count);
    EXPECT_EQ(count, 2);

    // A loop back to the first item stops instead of running forever.
    Link(1, links[2]);
    Link(2, links[0]);
    CountHandleChain(links[0], &count);
    EXPECT_GE(count, 3);
    EXPECT_LE(count, int32_t(TbHandleCountLive()));
}

TEST(FileNames, StripAndReplaceExtension)
{
    struct {
        const char* name;
        const char* extension;
        const char* stripped;
        const char* replaced;
    } const cases[] = {
        { "report.txt", "TEXT", "report", "report.TEX" },
        { "report", "TXT", "report", "report.TXT" },
        { "archive.tar.gz", "zip", "archive.tar", "archive.tar.zip" },
        { "long.extension", "md", "long.extension", "long.extension.md" },
        { "a.b", "md", "a", "a.md" },
        { ".rc", "x", "", ".x" },
        { "x.", "", "x", "x." },
    };
    for (const auto& c : cases) {
        Str255 name;
        SetPString(name, c.name);
        StripExtension(name);
        EXPECT_EQ(PString(name), c.stripped) << c.name;

        Str255 extension;
        SetPString(extension, c.extension);
        SetPString(name, c.name);
        // Bytes past the new end must not be counted in.
        std::memset(name + 1 + name[0], '#', sizeof name - 1 - name[0]);
        ReplaceExtension(extension, name);
        EXPECT_EQ(PString(name), c.replaced) << c.name;
    }

    // Too long to take an extension: only stripped.
    Str255 name;
    SetPString(name, std::string(252, 'n') + ".d");
    Str255 extension;
    SetPString(extension, "TXT");
    ReplaceExtension(extension, name);
    EXPECT_EQ(PString(name), std::string(252, 'n'));
    SetPString(name, std::string(251, 'n'));
    ReplaceExtension(extension, name);
    EXPECT_EQ(PString(name), std::string(251, 'n') + ".TXT");
}

std::vector<uint8_t> ShortcutData(int16_t count, const std::vector<std::array<uint8_t, 6>>& entries)
{
    std::vector<uint8_t> data = { uint8_t(uint16_t(count) >> 8), uint8_t(count) };
    for (const auto& e : entries)
        data.insert(data.end(), e.begin(), e.end());
    return data;
}

TEST(Shortcuts, EntriesAndTheirFlags)
{
    // Target 0x00010203 'S' with command and shift, own flag, option bits from flag bits 1 and 3.
    const auto data = ShortcutData(2, { { 0, 1, 2, 3, 'S', 0x80 | 0x20 | 0x10 | 0x08 | 0x02 },
                                        { 0xFF, 0xFF, 0xFF, 0xFE, 'k', 0x40 | 0x04 } });
    std::vector<ShortcutEntry> list(3);
    ASSERT_EQ(ReadShortcuts(data.data(), int32_t(data.size()), list), noErr);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].target, 0x00010203);
    EXPECT_EQ(list[0].key, 'S');
    EXPECT_TRUE(list[0].command);
    EXPECT_FALSE(list[0].option);
    EXPECT_TRUE(list[0].shift);
    EXPECT_TRUE(list[0].flag);
    EXPECT_EQ(list[0].options, 0x02 | 0x20); // flag bit 3 -> option bit 1, bit 1 -> bit 5
    EXPECT_EQ(list[1].target, -2);
    EXPECT_TRUE(list[1].option);
    EXPECT_FALSE(list[1].flag);
    EXPECT_EQ(list[1].options, 0x08); // flag bit 2 -> option bit 3

    uint8_t options = 0xFF;
    SetShortcutOptions(&options, 0, 2, 1);
    EXPECT_EQ(options, 0xFF & ~0x02 & ~0x08);
}

TEST(Shortcuts, CountsAreCheckedAgainstTheData)
{
    std::vector<ShortcutEntry> list(1);
    auto data = ShortcutData(2, { { 0, 0, 0, 1, 'a', 0 } });
    EXPECT_EQ(ReadShortcuts(data.data(), int32_t(data.size()), list), paramErr);
    EXPECT_TRUE(list.empty());

    data = ShortcutData(1, { { 0, 0, 0, 1, 'a', 0 } });
    EXPECT_EQ(ReadShortcuts(data.data(), int32_t(data.size()) - 1, list), paramErr);
    EXPECT_EQ(ReadShortcuts(data.data(), 1, list), paramErr);

    data = ShortcutData(-5, { { 0, 0, 0, 1, 'a', 0 } });
    EXPECT_EQ(ReadShortcuts(data.data(), int32_t(data.size()), list), noErr);
    EXPECT_TRUE(list.empty());
}

TEST(Shortcuts, LoadedFromAResourceFile)
{
    testsupport::TempDir dir;
    const std::string path = (dir / "keys.rsr").string();
    TbResFileCreateByName(path);
    int16_t file = TbResFileOpenByName(path);
    ASSERT_GE(file, 0);

    const auto good = ShortcutData(1, { { 0, 0, 0, 42, 'Q', 0x80 } });
    Handle h = TbHandleNew(int32_t(good.size()));
    std::memcpy(*h, good.data(), good.size());
    TbResourceAdd(h, kShortcutResourceType, 128, nullptr);
    const auto truncated = ShortcutData(3, { { 0, 0, 0, 42, 'Q', 0x80 } });
    Handle bad = TbHandleNew(int32_t(truncated.size()));
    std::memcpy(*bad, truncated.data(), truncated.size());
    TbResourceAdd(bad, kShortcutResourceType, 129, nullptr);
    TbResFileClose(file);

    file = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_GE(file, 0);
    VMacResFile resources(file);
    std::vector<ShortcutEntry> list(2);
    ASSERT_TRUE(LoadShortcuts(&resources, list, 128));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].target, 42);
    EXPECT_EQ(list[0].key, 'Q');
    EXPECT_TRUE(list[0].command);

    EXPECT_FALSE(LoadShortcuts(&resources, list, 129));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(LoadShortcuts(&resources, list, 130));
    EXPECT_FALSE(LoadShortcuts(nullptr, list, 128));
    TbResFileClose(file);
}

TEST(ResourceFiles, NewOneOpensEmpty)
{
    testsupport::TempDir dir;
    const std::string path = (dir / "new.rsr").string();
    TbFileSpec spec{};
    ASSERT_EQ(TbFileSpecFromPath(path.c_str(), &spec), fnfErr);
    NewResourceFile(&spec, "7QAP"_os, "rsrc"_os, 0);
    EXPECT_EQ(TbResErrorGet(), noErr);
    int16_t file = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_GE(file, 0);
    EXPECT_EQ(TbResourceCountTypesInCurrentFile(), 0);
    TbResFileClose(file);

    // A file with contents is not made over.
    testsupport::WriteFileBytes(dir / "full", { 1, 2, 3 });
    ASSERT_EQ(TbFileSpecFromPath((dir / "full").string().c_str(), &spec), noErr);
    NewResourceFile(&spec, "7QAP"_os, "rsrc"_os, 0);
    EXPECT_EQ(TbResErrorGet(), dupFNErr);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "full"), (std::vector<uint8_t>{ 1, 2, 3 }));
}

TEST(ShellLinks, AreSymbolicLinksThatReplaceTheOldOne)
{
    testsupport::TempDir dir;
    const auto link = dir / "link";
    ASSERT_TRUE(CreateShellLink(link.string(), (dir / "first").string()));
    EXPECT_EQ(std::filesystem::read_symlink(link), dir / "first");
    ASSERT_TRUE(CreateShellLink(link.string(), (dir / "second").string()));
    EXPECT_EQ(std::filesystem::read_symlink(link), dir / "second");

    EXPECT_FALSE(CreateShellLink((dir / "missing" / "link").string(), (dir / "first").string()));
    EXPECT_FALSE(CreateShellLink("", "x"));
    // Nothing but the link is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(DateTexts, TakeTheArgumentsInTheirOwnOrder)
{
    TbDateTimeRecord date{};
    date.year = 2004;
    date.month = 9;
    date.day = 5;
    uint32_t seconds = 0;
    TbDateRecordToClock(&date, &seconds);
    Str255 text;
    DateToText(seconds, text, kTbDateShort);
    EXPECT_EQ(PString(text), "9/5/2004");
    DateToText(seconds, text, kTbDateAbbreviated);
    EXPECT_EQ(PString(text), "Sun, Sep 5, 2004");
}

TEST(HandleDisposal, AnswersTheMemoryError)
{
    EXPECT_EQ(DisposeHandleGetError(TbHandleNew(4)), noErr);
    int local = 0;
    EXPECT_EQ(DisposeHandleGetError(reinterpret_cast<Handle>(&local)), nilHandleErr);
}

TEST(Patterns, StandardPatternsAreTheLayersOwn)
{
    struct {
        const char* name;
        const TbPattern* (*get)();
        const TbPattern* layer;
        uint8_t row0, row1;
    } const table[] = {
        { "dark gray", GetDarkGrayPattern, &kTbPatDarkGray, 0x77, 0xDD },
        { "light gray", GetLightGrayPattern, &kTbPatLightGray, 0x88, 0x22 },
        { "gray", GetGrayPattern, &kTbPatGray, 0xAA, 0x55 },
        { "black", GetBlackPattern, &kTbPatBlack, 0xFF, 0xFF },
        { "white", GetWhitePattern, &kTbPatWhite, 0x00, 0x00 },
    };
    for (const auto& c : table) {
        const TbPattern* p = c.get();
        EXPECT_EQ(p, c.layer) << c.name;
        EXPECT_EQ(p->rows[0], c.row0) << c.name;
        EXPECT_EQ(p->rows[1], c.row1) << c.name;
        EXPECT_EQ(p->rows[6], c.row0) << c.name;
    }
}

TEST(TextComparison, OrderAndEqualityOfTextsWithLengths)
{
    struct {
        const char* a;
        int32_t lengthA;
        const char* b;
        int32_t lengthB;
        int16_t order, equal;
    } const table[] = {
        { "abc", 3, "abc", 3, 0, 0 },
        { "abc", 3, "abd", 3, -1, 1 },
        { "abd", 3, "abc", 3, 1, 1 },
        // Only the given lengths count.
        { "abcX", 3, "abcY", 3, 0, 0 },
        { "ab", 2, "abc", 3, -1, 1 },
        { "abc", 3, "ab", 2, 1, 1 },
        { "", 0, "", 0, 0, 0 },
        { "", 0, "a", 1, -1, 1 },
        // A negative length or a null text is the empty text.
        { "abc", -5, "", 0, 0, 0 },
        { nullptr, 4, "", 0, 0, 0 },
        { "b", 1, nullptr, 3, 1, 1 },
    };
    for (const auto& c : table) {
        EXPECT_EQ(CompareTextWithLengths(c.a, c.b, c.lengthA, c.lengthB), c.order)
            << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
        EXPECT_EQ(CompareText(c.a, c.b, c.lengthA, c.lengthB), c.equal)
            << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
    }
}

uint32_t ClockAt(int16_t hour, int16_t minute, int16_t second)
{
    TbDateTimeRecord date {};
    date.year = 2004;
    date.month = 9;
    date.day = 5;
    date.hour = hour;
    date.minute = minute;
    date.second = second;
    uint32_t seconds = 0;
    TbDateRecordToClock(&date, &seconds);
    return seconds;
}

TEST(TimeTexts, TwelveHourClockWithAndWithoutSeconds)
{
    struct {
        int16_t hour, minute, second;
        const char* plain;
        const char* withSeconds;
    } const table[] = {
        { 0, 5, 9, "12:05 AM", "12:05:09 AM" },
        { 9, 30, 0, "9:30 AM", "9:30:00 AM" },
        { 12, 0, 0, "12:00 PM", "12:00:00 PM" },
        { 13, 7, 59, "1:07 PM", "1:07:59 PM" },
        { 23, 59, 59, "11:59 PM", "11:59:59 PM" },
    };
    Str255 text;
    for (const auto& c : table) {
        uint32_t seconds = ClockAt(c.hour, c.minute, c.second);
        TimeToText(seconds, text, false);
        EXPECT_EQ(PString(text), c.plain);
        TimeToText(seconds, text, true);
        EXPECT_EQ(PString(text), c.withSeconds);
    }
}

TEST(TimeTexts, UseTheSettingsTimeSeparator)
{
    TbIntlResourceReset();
    Handle intl = TbIntlResourceGet(0);
    ASSERT_NE(intl, nullptr);
    (*intl)[kTbIntlTimeSeparator] = '.';
    Str255 text;
    TimeToText(ClockAt(14, 3, 4), text, true);
    EXPECT_EQ(PString(text), "2.03.04 PM");
    TbIntlResourceReset();
    TimeToText(ClockAt(14, 3, 4), text, true);
    EXPECT_EQ(PString(text), "2:03:04 PM");
}

TEST(PortRecords, OpenMakesCurrentAndCloseClearsTheOwner)
{
    TbPort* saved = nullptr;
    TbPortGetCurrent(&saved);
    TbPort* owner = nullptr;
    OpenPortRecord(&owner);
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(owner->isOpen);
    EXPECT_EQ(TbPortCurrent(), owner);

    TbRect rect { 1, 1, 1, 1 };
    GetVisibleRegionBounds(owner, &rect);
    EXPECT_TRUE(TbRectIsEmpty(rect));
    TbClipSetRect(TbRect { 5, 6, 50, 60 });
    GetClipRegionBounds(owner, &rect);
    EXPECT_TRUE(TbRectEqual(rect, TbRect { 5, 6, 50, 60 }));
    TbRegionSetRect(owner->visRegion, TbRect { 0, 0, 20, 30 });
    GetVisibleRegionBounds(owner, &rect);
    EXPECT_TRUE(TbRectEqual(rect, TbRect { 0, 0, 20, 30 }));

    TbPort* opened = owner;
    ClosePortRecord(&owner);
    EXPECT_EQ(owner, nullptr);
    EXPECT_NE(TbPortCurrent(), opened);
    ClosePortRecord(&owner); // a cleared owner is skipped
    TbPortSetCurrent(saved);

    rect = TbRect { 1, 2, 3, 4 };
    GetVisibleRegionBounds(nullptr, &rect);
    EXPECT_TRUE(TbRectEqual(rect, TbRect {}));
    rect = TbRect { 1, 2, 3, 4 };
    GetClipRegionBounds(nullptr, &rect);
    EXPECT_TRUE(TbRectEqual(rect, TbRect {}));
}

TEST(PortDrawing, InvertRectAndTextAtAPoint)
{
    porttest::ScopedPort scoped(40, 30);
    InvertRect(TbRect { 2, 2, 6, 6 });
    EXPECT_EQ(porttest::PortPixel(scoped.port(), 3, 3), 0x000000u);
    EXPECT_EQ(porttest::PortPixel(scoped.port(), 7, 7), 0xFFFFFFu);
    InvertRect(TbRect { 2, 2, 6, 6 });
    EXPECT_EQ(porttest::PortPixel(scoped.port(), 3, 3), 0xFFFFFFu);

    const char text[] = "Hi";
    int16_t width = TbTextMeasureBytes(text, 0, 2);
    DrawTextAt(text, 2, 10, 20);
    EXPECT_EQ(scoped.port().penLocation.h, 10 + width);
    EXPECT_EQ(scoped.port().penLocation.v, 20);
    // No text still moves the pen.
    DrawTextAt(nullptr, 0, 3, 4);
    EXPECT_EQ(scoped.port().penLocation.h, 3);
    EXPECT_EQ(scoped.port().penLocation.v, 4);
}

TEST(Menus, SubmenuItemsTakeTheSubmenuKeyAndId)
{
    static const unsigned char items[] = { 5, 'a', ';', 'b', ';', 'c' };
    TbMenu* menu = TbMenuNew(7, nullptr);
    ASSERT_NE(menu, nullptr);
    TbMenuAppend(menu, items);
    ASSERT_EQ(TbMenuItemCount(menu), 3);
    struct {
        int16_t item, id;
        bool set;
    } const table[] = { { 2, 130, true }, { 3, 255, true }, { 1, 256, false }, { 1, -1, false } };
    for (const auto& c : table) {
        EXPECT_EQ(SetItemSubmenu(menu, c.item, c.id), c.set) << c.id;
        EXPECT_EQ(TbMenuItemGetKey(menu, c.item), c.set ? kTbMenuKeySubmenu : 0) << c.id;
        EXPECT_EQ(TbMenuItemGetMark(menu, c.item), c.set ? uint8_t(c.id) : 0) << c.id;
    }
    EXPECT_FALSE(SetItemSubmenu(nullptr, 1, 5));
    TbMenuDispose(menu);
}

} // namespace

TEST(TextEditAccessors, CutOrCopyChoosesByTheFlag)
{
    TbTextEdit* edit = TbTextEditNew("abc", 3);
    ASSERT_NE(edit, nullptr);
    TbTextEditSetSelection(edit, 0, 1);
    EXPECT_EQ(TextEditCutOrCopy(edit, false), noErr);
    EXPECT_EQ(TbHandleGetSize(edit->text), 3);
    EXPECT_EQ(TextEditCutOrCopy(edit, true), noErr);
    EXPECT_EQ(TbHandleGetSize(edit->text), 2);
    EXPECT_EQ(GetScrapSize("TEXT"_os), 1);
    TbTextEditDispose(edit);
}
