/*
 * Checks the start of the toolbox layer with its failure messages, the block handed to the start
 * routine, and the byte-order conversion of program resources. The start tests install their own
 * routines through SetToolboxStartRoutines and read the alert from DialogScript(); the message
 * texts come from Res7Q.RSR in the share folder, which the fixture has to name first. The
 * conversion tests turn stored big-endian data into host values with direction 1 and back with
 * direction 0, and expect the stored bytes again. Some expected values hold on a little-endian
 * host.
 */
#include "app/ToolboxStart.h"

#include "framework/core/VIntlMgr.h"
#include "host/DialogProvider.h"
#include "tests/support/TestSupport.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Layer.h"
#include "toolbox/Memory.h"
#include "toolbox/ResourceFork.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Lets a test that needs the built file fail with a clear reason instead of a row of empty texts.
bool HaveProgramFile()
{
    return std::filesystem::exists(testsupport::ShareDir() / "Res7Q.RSR");
}

class ToolboxStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramShareFolder(testsupport::ShareDir().string());
        DialogScript().Reset();
        // Holds the default routines, so TearDown ends each test with those, whatever the test
        // installed.
        fSaved = DefaultToolboxStartRoutines();
    }
    void TearDown() override
    {
        SetToolboxStartRoutines(fSaved);
        SetProgramShareFolder("");
        DialogScript().Reset();
    }
    ToolboxStartRoutines fSaved{};
};

// What Refuse answers. It is a global because Refuse is a plain function and has no other way to
// get the value from a test.
int16_t gRefusal = 0;
int16_t Refuse(const ToolboxStartBlock&) { return gRefusal; }
// Answers 99 for a block of the wrong size, so a start that is accepted also proves that the block
// was filled before this call.
int16_t Accept(const ToolboxStartBlock& block) { return block.size == kToolboxStartBlockSize ? 0 : 99; }
// Seven differs from the 0 of a refused start and the 1 of the default routines, so the answer
// shows who gave it.
int16_t NextStepSeven() { return 7; }

TEST_F(ToolboxStartTest, FailureMessagesAsTheyStand)
{
    if (!HaveProgramFile())
        FAIL() << "Res7Q.RSR was not built";
    // Results 1 to 3 give entry 2048 plus the result, and 100 to 102 give 1952 plus the result:
    // 101 leads to 2053. The values 4 and -1 have no entry of their own and share 2056. Entries
    // 2052 and 2053 exist with an empty text.
    struct Case {
        int16_t result;
        int16_t entry;
        const char* text;
    };
    const Case cases[] = {
        {1, 2049, "Windows verze musi byt 3.0 nebo vyssi."},
        {2, 2050, "CPU musi byt Intel 386 nebo vyssi."},
        {3, 2051, "Windows musi byt v rezimu enhanced a protected."},
        {100, 2052, ""},
        {101, 2053, ""},
        {102, 2054, "Nedostatek volne pameti pro program \"Sevquor\"."},
        {4, 2056, "Problem behem inicializace: program \"Sevquor\" nelze spustit."},
        {-1, 2056, "Problem behem inicializace: program \"Sevquor\" nelze spustit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        const ToolboxStartMessage m = ToolboxStartFailureMessage(c.result);
        EXPECT_EQ(m.entry, c.entry);
        EXPECT_EQ(m.caption, "Chyba inicializace");
        EXPECT_EQ(m.text, c.text);
    }
}

TEST_F(ToolboxStartTest, RefusedStartShowsTheMessageAndAnswersZero)
{
    if (!HaveProgramFile())
        FAIL() << "Res7Q.RSR was not built";
    // The next step is installed too, so a start that went on after the refusal would answer 7 and
    // be noticed.
    SetToolboxStartRoutines({Refuse, NextStepSeven});
    gRefusal = 1;
    EXPECT_EQ(StartToolboxLayer(), 0);
    EXPECT_EQ(DialogScript().LastAlertRequest().text,
              "Chyba inicializace\nWindows verze musi byt 3.0 nebo vyssi.");
    // The alert joins caption and text with a line break. Entry 2053 has no text, so the caption
    // and the break are all that remains.
    gRefusal = 101;
    EXPECT_EQ(StartToolboxLayer(), 0);
    EXPECT_EQ(DialogScript().LastAlertRequest().text, "Chyba inicializace\n");
}

TEST_F(ToolboxStartTest, MissingOrDamagedProgramFileGivesEmptyTexts)
{
    testsupport::TempDir dir;
    // The new folder has no program file in it. The entry number is still found, since it depends
    // on the result alone; caption and text come out empty.
    SetProgramShareFolder(dir.path().string());
    ToolboxStartMessage m = ToolboxStartFailureMessage(1);
    EXPECT_EQ(m.entry, 2049);
    EXPECT_TRUE(m.caption.empty());
    EXPECT_TRUE(m.text.empty());
    if (HaveProgramFile()) {
        // Cut inside its map.
        std::vector<uint8_t> bytes = testsupport::ReadFileBytes(testsupport::ShareDir() / "Res7Q.RSR");
        // Shortens the file by 20 bytes. A damaged map has to end like a missing file, with empty
        // texts and no failure.
        bytes.resize(bytes.size() - 20);
        testsupport::WriteFileBytes(dir / "Res7Q.RSR", bytes);
        m = ToolboxStartFailureMessage(2);
        EXPECT_TRUE(m.caption.empty());
        EXPECT_TRUE(m.text.empty());
    }
}

TEST_F(ToolboxStartTest, AcceptedStartAnswersTheNextStep)
{
    SetToolboxStartRoutines({Accept, NextStepSeven});
    // Refuses nothing, so the start hands on what the next step answers, and no dialog is shown.
    EXPECT_EQ(StartToolboxLayer(), 7);
    EXPECT_EQ(DialogScript().DialogsRun(), 0);
    // Ours starts the layer, also when the program entry already did.
    SetToolboxStartRoutines(DefaultToolboxStartRoutines());
    EXPECT_EQ(StartToolboxLayer(), 1);
    EXPECT_TRUE(TbLayerIsRunning());
    EXPECT_EQ(StartToolboxLayer(), 1);
    EXPECT_EQ(DialogScript().DialogsRun(), 0);
}

TEST(ToolboxStartBlock, SizeVersionAndSharedAddresses)
{
    ToolboxStartBlock block;
    // Fills the block with a pattern first, so the zeros expected in the unused slots must have
    // been written by FillToolboxStartBlock.
    std::memset(&block, 0xAB, sizeof block);
    FillToolboxStartBlock(block);
    EXPECT_EQ(block.size, 244);
    EXPECT_EQ(block.version, 256);
    // The order here is the order of the slots, so an address added to the block needs its place
    // in this list as well.
    const void* expected[] = {&gToolboxShared.currentPort, gToolboxShared.white,      gToolboxShared.black,
                              gToolboxShared.gray,         gToolboxShared.lightGray,  gToolboxShared.darkGray,
                              gToolboxShared.arrowCursor,  gToolboxShared.screenBits, &gToolboxShared.randomSeed};
    const size_t n = sizeof expected / sizeof expected[0];
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // A slot is too narrow for an address above 4 GB and then holds 0, so the shared data must
        // lie below that limit for the block to be usable.
        ASSERT_NE(block.slots[i], 0u) << "an address above 4 GB";
        EXPECT_EQ(uintptr_t(block.slots[i]), reinterpret_cast<uintptr_t>(expected[i]));
    }
    // The slots after the nine addresses must be zero, not left over from the pattern.
    for (size_t i = n; i < size_t(kToolboxStartBlockSlots); ++i)
        EXPECT_EQ(block.slots[i], 0u);
}

// The type table.

TEST(ProgramResourceTypes, TableOrder)
{
    EXPECT_EQ(ProgramResourceTypeAt(0), "Micn"_os);
    EXPECT_EQ(ProgramResourceTypeAt(41), MakeOSType('\x8B', '\x58', '\x96', '\xBF'));
    EXPECT_EQ(ProgramResourceTypeAt(219), "BKBP"_os);
    // The table ends at 219; a place outside it, on either side, answers 0 instead of reading past
    // the table.
    EXPECT_EQ(ProgramResourceTypeAt(220), 0u);
    EXPECT_EQ(ProgramResourceTypeAt(-1), 0u);
    // '9BNX' is in the table twice; the first place counts.
    EXPECT_EQ(ProgramResourceTypeAt(29), "9BNX"_os);
    EXPECT_EQ(ProgramResourceTypeAt(74), "9BNX"_os);
    // The search stops at the first match, so for this type place 74 is reached by index only.
    EXPECT_EQ(ProgramResourceTypeIndex("9BNX"_os), 29);
    EXPECT_EQ(ProgramResourceTypeIndex("STR#"_os), -1);
}

// Takes ints, so that characters and numbers above 127 can stand in one list; each is cut to a
// byte.
std::vector<uint8_t> Bytes(std::initializer_list<int> v)
{
    std::vector<uint8_t> out;
    for (int b : v)
        out.push_back(uint8_t(b));
    return out;
}

// Takes the data by value and returns the converted copy, so the caller still has the original for
// comparison. Direction 1 gives host order, 0 gives stored order.
std::vector<uint8_t> Swapped(ResType type, std::vector<uint8_t> data, uint8_t toHost = 1)
{
    SwapProgramResource(type, data.data(), int32_t(data.size()), toHost);
    return data;
}

TEST(SwapProgramResource, KeysReversedCharLeftAlone)
{
    const std::vector<uint8_t> keys = Bytes({0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6});
    std::vector<uint8_t> data = keys;
    // The answer 1 says that a rule was applied. The stored pair 0, 1 is then read as the host
    // value 1, and so on up to 6.
    EXPECT_EQ(SwapProgramResource("KEYS"_os, data.data(), 12, 1), 1);
    for (int i = 0; i < 6; ++i) {
        uint16_t v;
        std::memcpy(&v, data.data() + 2 * i, 2);
        EXPECT_EQ(v, i + 1);
    }
    std::vector<uint8_t> table(256);
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = uint8_t(i);
    std::vector<uint8_t> copy = table;
    // The answer 0 means that no rule applies, and the data must come back unchanged.
    EXPECT_EQ(SwapProgramResource("char"_os, copy.data(), 256, 1), 0);
    EXPECT_EQ(copy, table);
    // A type outside the table is left alone too.
    copy = keys;
    EXPECT_EQ(SwapProgramResource("STR#"_os, copy.data(), 12, 1), 0);
    EXPECT_EQ(copy, keys);
}

// Host values of a fixed layout: where each 16- and 32-bit value lies.
TEST(SwapProgramResource, FixedLayouts)
{
    // Lists where values lie; bytes in neither list must stay as they are, such as the last two of
    // the eight in 'PREF'.
    struct Case {
        ResType type;
        int32_t size;
        std::vector<int> words; // offsets of 16-bit values
        std::vector<int> longs; // offsets of 32-bit values
    };
    const Case cases[] = {
        {"TOOL"_os, 26, {0}, {2, 6, 10, 14, 18, 22}},
        {"MSTL"_os, 14, {0, 2, 4, 6, 8, 10}, {}},
        {"vers"_os, 10, {0, 2, 4}, {}},
        {"snd "_os, 44, {0, 2, 4, 10, 12, 14, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40}, {6, 16}},
        {"PREF"_os, 8, {0, 2, 4}, {}},
        {"9STK"_os, 8, {}, {0}},
        {"7QK#"_os, 4, {0}, {}},
        {"Styl"_os, 40, {}, {32}},
        {"mem!"_os, 12, {}, {0, 4, 8}},
        {"CUST"_os, 52, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 48, 50}, {40, 44}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.type), 4));
        std::vector<uint8_t> stored(size_t(c.size));
        // Each byte gets its own value, so a swap at the wrong place or of the wrong width shows.
        // The first word, 0x10 0x11, has to become 0x11 0x10.
        for (int i = 0; i < c.size; ++i)
            stored[size_t(i)] = uint8_t(0x10 + i);
        std::vector<uint8_t> expected = stored;
        for (int at : c.words)
            TbSwap16InPlace(expected.data() + at);
        for (int at : c.longs)
            TbSwap32InPlace(expected.data() + at);
        const std::vector<uint8_t> host = Swapped(c.type, stored);
        EXPECT_EQ(testsupport::ByteDiff(expected, host), "");
        // The way back must restore the stored bytes from the host form.
        EXPECT_EQ(testsupport::ByteDiff(stored, Swapped(c.type, host, 0)), "");
    }
}

// Walkers read their counts in host order on both sides.
TEST(SwapProgramResource, WalkersMirror)
{
    // 'MITM': two padded Pascal strings, three values, the third counting a list.
    std::vector<uint8_t> mitm = Bytes({2, 'a', 'b', 0, 1, 'c', 0, 7, 0, 8, 0, 2, 0x12, 0x34, 0x56, 0x78, 0xEE});
    // The first string takes 4 bytes with its padding and the second takes 2, so the values 7, 8
    // and the count 2 lie at 6, 8 and 10. The two counted values follow at 12 and 14, and the byte
    // at 16 is outside the list.
    std::vector<uint8_t> host = Swapped("MITM"_os, mitm);
    uint16_t v;
    std::memcpy(&v, host.data() + 10, 2);
    EXPECT_EQ(v, 2);
    std::memcpy(&v, host.data() + 14, 2);
    EXPECT_EQ(v, 0x5678);
    EXPECT_EQ(host[16], 0xEE) << "past the list";
    // On the way back the count has to be read before it is swapped; read afterwards, 2 would
    // become 512 and the walk would run too far.
    EXPECT_EQ(Swapped("MITM"_os, host, 0), mitm);

    // 'MMBR': a value, a count, entries of a value, a padded string, a count and values.
    std::vector<uint8_t> mmbr = Bytes({0, 9, 0, 2, 0, 1, 1, 'x', 0, 1, 0xAB, 0xCD, 0, 3, 0, 'y', 0, 0});
    // Entry one starts at 4: value 1, string "x", count 1 at 8 and its value at 10. Entry two
    // starts at 12: value 3, an empty string whose padding byte is 'y', and a count of 0.
    host = Swapped("MMBR"_os, mmbr);
    std::memcpy(&v, host.data() + 10, 2);
    EXPECT_EQ(v, 0xABCD);
    std::memcpy(&v, host.data() + 12, 2);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(Swapped("MMBR"_os, host, 0), mmbr);

    // 'RegS': the entries counted at offset 40, each with three 32-bit values.
    std::vector<uint8_t> regs(48 + 2 * 268, 0);
    // Two entries of 268 bytes follow a 48-byte head, so the second starts at 316. Its first value
    // must be converted; the one 12 bytes further is the fourth and must keep its stored bytes.
    TbWriteBE32(regs.data() + 40, 2);
    TbWriteBE32(regs.data() + 48 + 268, 0x01020304);
    TbWriteBE32(regs.data() + 48 + 268 + 12, 0x01020304);
    host = Swapped("RegS"_os, regs);
    uint32_t l;
    std::memcpy(&l, host.data() + 48 + 268, 4);
    EXPECT_EQ(l, 0x01020304u);
    std::memcpy(&l, host.data() + 48 + 268 + 12, 4);
    EXPECT_EQ(l, 0x04030201u) << "beyond the three values of an entry";
    EXPECT_EQ(Swapped("RegS"_os, host, 0), regs);
}

// Every type of the table on data of every small size: no byte outside the data is
// touched (the sanitizers watch), and writing gives back what reading was given.
TEST(SwapProgramResource, EveryTypeStaysInsideItsData)
{
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(29);
    // Goes by index and not by type, so that the second '9BNX' at place 74 is tried as well.
    for (int32_t index = 0; index < kProgramResourceTypeCount; ++index) {
        for (int32_t size = 1; size <= 80; ++size) {
            std::vector<uint8_t> data(static_cast<size_t>(size));
            for (auto& b : data)
                b = uint8_t(random());
            std::vector<uint8_t> copy = data;
            // Random bytes often make counts that are larger than the data. The walker must stop
            // at the end, and stop at the same place on the way back, or the copy would differ.
            SwapProgramResourceAt(1, index, size, copy.data());
            SwapProgramResourceAt(0, index, size, copy.data());
            EXPECT_EQ(copy, data) << "type index " << index << ", " << size << " bytes";
        }
        std::vector<uint8_t> zeros(400, 0);
        SwapProgramResourceAt(1, index, int32_t(zeros.size()), zeros.data());
    }
    // Place 220 is outside the table, so the answer has to be 0 without touching the null data.
    EXPECT_EQ(SwapProgramResourceAt(1, 220, 4, nullptr), 0);
}

// The built program files read back, through the routine, to what their sources say:
// resources without a rule as stored, the international tables as their reader
// converts them, and writing gives the stored bytes again.
TEST(SwapProgramResource, BuiltProgramFilesReadBack)
{
    // A file that was not built is skipped, so this count is what keeps the test from passing with
    // nothing compared.
    int checked = 0;
    for (const char* name : {"Framework.RSR", "Intl.RSR", "Res7Q.RSR"}) {
        const std::filesystem::path path = testsupport::ShareDir() / name;
        if (!std::filesystem::exists(path))
            continue;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> image = testsupport::ReadFileBytes(path);
        ResForkMap map;
        ASSERT_EQ(ResForkParse(image.data(), image.size(), map), kResForkOk);
        const int16_t ref = TbResFileOpenByName(path.string(), kTbResPermRead);
        ASSERT_NE(ref, kTbResNoFile);
        // Has to come before the first resource is fetched, because the conversion takes place as
        // a resource is loaded.
        UseProgramByteOrder(ref);
        for (const ResForkEntry& e : map.entries) {
            SCOPED_TRACE(std::string(1, char(e.type >> 24)) + char(e.type >> 16) + char(e.type >> 8) + char(e.type) +
                         " " + std::to_string(e.id));
            // The bytes as they lie in the file, taken through the parsed map and not through the
            // resource calls, serve as the independent side of the comparison.
            const std::vector<uint8_t> stored(image.begin() + e.dataOffset,
                                              image.begin() + e.dataOffset + e.dataSize);
            Handle h = TbResourceGetFromCurrentFile(e.type, e.id);
            ASSERT_NE(h, nullptr);
            std::vector<uint8_t> loaded(reinterpret_cast<uint8_t*>(*h),
                                        reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
            std::vector<uint8_t> expected = stored;
            // Converts in place and tells whether the type is an international table. Only then is
            // expected used; the other branch starts again from stored.
            const bool intlTable = IntlTableFromStored(e.type, expected.data(), int32_t(expected.size()));
            if (intlTable) {
                // The reader of the tables gets its values from what the routine gave.
                std::vector<uint8_t> read = loaded;
                ASSERT_TRUE(IntlTableFromStored(e.type, read.data(), int32_t(read.size())));
                EXPECT_EQ(testsupport::ByteDiff(expected, read), "");
            } else {
                std::vector<uint8_t> raw = stored;
                // An answer of 0 means the type has no rule, so the loaded bytes must equal the
                // stored ones. Otherwise they must equal what a direct call makes of them.
                if (SwapProgramResource(e.type, raw.data(), int32_t(raw.size()), 1) == 0) {
                    EXPECT_EQ(testsupport::ByteDiff(stored, loaded), "");
                } else {
                    EXPECT_EQ(testsupport::ByteDiff(raw, loaded), "");
                }
            }
            std::vector<uint8_t> back = loaded;
            // Works for types without a rule too: they are left alone here, and were loaded as
            // stored.
            SwapProgramResource(e.type, back.data(), int32_t(back.size()), 0);
            EXPECT_EQ(testsupport::ByteDiff(stored, back), "");
            ++checked;
        }
        TbResFileClose(ref);
    }
    if (checked == 0)
        FAIL() << "no program resource file was built";
}

} // namespace
