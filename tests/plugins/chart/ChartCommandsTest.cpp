// The chart's command families as a method calls them: colours, the clipboard and
// fonts; drawn objects with their pens, fills, user values, rectangles and places;
// the document's offscreen life, size and options; and its display switches.
#include "tests/plugins/chart/ChartCommandFixture.h"

#include "host/DialogProvider.h"
#include "host/Files.h"
#include "language/runtime/Arrays.h"
#include "plugins/chart/ChartAttributes.h"
#include "plugins/chart/ChartBinding.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartEditions.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartFiles.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMenus.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTextObjects.h"
#include "plugins/chart/ChartTypes.h"
#include "toolbox/Fonts.h"
#include "toolbox/Scrap.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <tuple>

namespace {

using namespace charttest;

using ChartColourCommandsTest = ChartCommandTest;
using ChartObjectCommandsTest = ChartCommandTest;
using ChartDocumentCommandsTest = ChartCommandTest;

// Command 78 builds a colour from the high byte of each component, red lowest and blue highest.
// For 0x1234, 0xAB00 and 0x00FF the bytes are 0x12, 0xAB and 0, which gives 0x00AB12. A component
// outside 0 to 65535 gives kChartNoValue and error 41.
TEST_F(ChartColourCommandsTest, ColoursAreComposedAndSplitByTheirHighBytes)
{
    const struct {
        int32_t r, g, b;
        int32_t colour;
        int32_t code;
    } cases[] = {
        { 65535, 0, 0, 255, 0 },
        { 0, 0, 65535, 16711680, 0 },
        { 0x1234, 0xAB00, 0x00FF, 0x00AB12, 0 },
        { 0, 65536, 0, kChartNoValue, 41 },
        { -1, 0, 0, kChartNoValue, 41 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        // Reading the error does not disturb the answer: LastError runs command 13 but puts the
        // earlier result bytes back, so the result and the code can be checked in either order.
        Run(78, { I32(c.r), I32(c.g), I32(c.b) });
        EXPECT_EQ(c.colour, Result32());
        EXPECT_EQ(c.code, LastError());
    }
    // Command 79 writes through its last three parameters, so the arguments need a named vector
    // here; a temporary list would be moved into `last`. The byte 0xFF comes back as the full
    // 65535, not as 0xFF00.
    std::vector<Arg> split { I32(255), I32(0), I32(0), I32(0) };
    Run(79, split);
    EXPECT_EQ(65535, Out32(split[1]));
    EXPECT_EQ(0, Out32(split[2]));
    EXPECT_EQ(0, Out32(split[3]));
    // The outputs start at 1, a value the command would not give for a bad colour, so
    // kChartNoValue in the red cell shows that the command wrote it on failure.
    split = { I32(-5), I32(1), I32(1), I32(1) };
    Run(79, split);
    EXPECT_EQ(42, LastError());
    EXPECT_EQ(kChartNoValue, Out32(split[1]));
}

// Command 80 answers a palette entry by its number from 1, and command 81 finds the entry nearest
// to a colour. The test lays out a palette by hand: a 16-byte header starting with the count, then
// 16 bytes for each entry with the three 16-bit components in front.
TEST_F(ChartColourCommandsTest, ThePaletteAnswersEntriesAndTheFirstNearestOne)
{
    Run(80, { I16(1) });
    EXPECT_EQ(61, LastError()) << "no palette of its own and none in the resources";
    // Ten entries; 5 and 9 are the same colour.
    Handle palette = ChartNewHandle(16 + 10 * 16);
    const int16_t count = 10;
    std::memcpy(*palette, &count, 2);
    for (int i = 1; i <= 10; ++i) {
        // Red rises by 0x1000 with each entry and blue is the same throughout, so apart from 5 and
        // 9 the entries differ by red alone. Entry 5 becomes 0x5000, 0x8080, 0x4040.
        const uint16_t rgb[3] = { uint16_t(i * 0x1000), uint16_t(i == 5 || i == 9 ? 0x8080 : 0), uint16_t(0x4040) };
        std::memcpy(*palette + 16 + (i - 1) * 16, rgb, 6);
    }
    // The loop gave entry 9 a red of 0x9000; this overwrites it with the components of entry 5.
    // Its offset is 16 + 8 * 16 = 144, since entry n starts at 16 + (n - 1) * 16.
    const uint16_t same[3] = { 0x5000, 0x8080, 0x4040 };
    std::memcpy(*palette + 16 + 8 * 16, same, 6);
    Globals().palette = ChartHandleValue(palette);

    Run(80, { I16(5) });
    const int32_t fifth = Result32();
    // The shifts bind tighter than the ors, so this is 0x408050: the high bytes of 0x5000, 0x8080
    // and 0x4040 in the order red, green, blue from the low end.
    EXPECT_EQ(0x50 | 0x80 << 8 | 0x40 << 16, fifth);
    // The numbers just outside the range 1 to 10 on either side; both must be refused rather than
    // read from the header or past the last entry.
    for (int16_t bad : { 0, 11 }) {
        Run(80, { I16(bad) });
        EXPECT_EQ(kChartNoValue, Result32());
        EXPECT_EQ(43, LastError());
    }
    Run(81, { I32(fifth) });
    EXPECT_EQ(5, Result32()) << "the first of equal entries";
    // Each component is one step away from entry 5, a sum of 3. Entry 6 has nearly the same red
    // distance but no green, so it is about 127 further off. Entry 9 ties with 5, and the lower
    // number must win.
    Run(81, { I32(0x51 | 0x7F << 8 | 0x41 << 16) });
    EXPECT_EQ(5, Result32()) << "the nearest by the sum of differences";
}

// Command 82 puts a picture value on the clipboard and command 83 gets one back. The language's
// picture carries 6 bytes after its data which the clipboard form does not have, so they are taken
// off on the way out and added on the way in.
TEST_F(ChartColourCommandsTest, PicturesGoThroughTheClipboard)
{
    TbScrapClear();
    // Text is put first so that the effect of an empty picture can be seen: the command succeeds,
    // the text is gone, and asking for a picture afterwards gives 44.
    TbScrapPut(4, MakeOSType('T', 'E', 'X', 'T'), "text");
    Run(82, { Pict({}) });
    EXPECT_EQ(0, LastError());
    EXPECT_LT(TbScrapGet(nullptr, MakeOSType('T', 'E', 'X', 'T'), nullptr), 0) << "an empty picture only clears";
    Run(83, {});
    EXPECT_EQ(44, LastError());

    // Twelve bytes without the trailer; the length is also in the first word. The picture value
    // made from them must have 18 bytes, and the clipboard must again show 12.
    const std::vector<uint8_t> picture { 0, 12, 0, 0, 0, 0, 0, 10, 0, 20, 0x11, 1 };
    Arg given = Pict(picture);
    // The argument list copies the record's bytes but not the data behind its handle, so `given`
    // still owns that handle and releases it. The clipboard is asked only afterwards, and so must
    // hold a copy of its own.
    Run(82, { given });
    Release(given);
    EXPECT_EQ(12, TbScrapGet(nullptr, MakeOSType('P', 'I', 'C', 'T'), nullptr)) << "without the host's 6 bytes";
    // The plug-in must note the clipboard's state after its own put, so that its remembered value
    // and the toolbox's agree at this point.
    EXPECT_EQ(TbScrapInfo(), Globals().scrapCount);
    // Every picture value made reaches the result: none is made and then dropped.
    const int32_t live = TbHandleCountLive();
    Run(83, {});
    LanguageValueRecord v;
    std::memcpy(static_cast<void*>(&v), result, sizeof v);
    EXPECT_EQ(0, LastError());
    ASSERT_EQ(kLvPicture, v.type);
    // The handle in the result now belongs to the test, which has to dispose of it. Only then can
    // the live count equal the one taken before the command; a second picture made and forgotten
    // would leave it one higher.
    Handle back = v.GetHandle(kLvDataHandle);
    ASSERT_NE(nullptr, back);
    ASSERT_EQ(18, TbHandleGetSize(back)) << "with the 6 bytes again";
    EXPECT_EQ(0, std::memcmp(*back, picture.data(), 12));
    TbHandleDispose(back);
    EXPECT_EQ(live, TbHandleCountLive());
    const int32_t d = NewDocument();
    Run(60, { I32(d), Real(10), Real(10), Real(50), Real(40), Real(0) });
    for (int32_t set : { -3, -2, -1 }) {
        SCOPED_TRACE(set);
        const int32_t before = TbHandleCountLive();
        // Command 9 answers the picture of a set of objects, named here by the negative
        // references. Each pass takes its own handle count, because the document itself may hold
        // handles that were not there at the start of the test.
        Run(9, { I32(d), I32(set) });
        EXPECT_EQ(0, LastError());
        std::memcpy(static_cast<void*>(&v), result, sizeof v);
        Handle made = v.GetHandle(kLvDataHandle);
        ASSERT_NE(nullptr, made);
        const uint8_t trailer[6] = { 0, 0, 0, 0, 0, 1 };
        EXPECT_EQ(0, std::memcmp(*made + TbHandleGetSize(made) - 6, trailer, 6)) << "a plain picture has the trailer too";
        TbHandleDispose(made);
        EXPECT_EQ(before, TbHandleCountLive());
    }
    // Too short to be a picture: not put.
    Arg tiny = Pict({ 1, 2, 3 });
    // Three bytes cannot hold a picture's header. The 12-byte picture put earlier must be gone as
    // well, so the clipboard is cleared even though nothing new goes onto it.
    Run(82, { tiny });
    Release(tiny);
    EXPECT_LT(TbScrapGet(nullptr, MakeOSType('P', 'I', 'C', 'T'), nullptr), 0);
}

// Command 85 turns a font name into its number and command 84 does the reverse; both answer 64 for
// a font that is not there.
TEST_F(ChartColourCommandsTest, FontsAreFoundByExactName)
{
    // The name is asked from the toolbox instead of being written into the test, so the check
    // follows whatever name the font has. Byte 0 is the length and the text follows without a
    // terminator.
    uint8_t name[256] = {};
    TbFontGetName(kTbFontGeneva, name);
    ASSERT_GT(name[0], 0);
    const std::string font(reinterpret_cast<char*>(name + 1), name[0]);
    Run(85, { Str(font) });
    EXPECT_EQ(kTbFontGeneva, Result32());
    EXPECT_EQ(0, LastError());
    Run(84, { I16(kTbFontGeneva) });
    EXPECT_EQ(font, std::string(reinterpret_cast<char*>(result + 1), result[0]));
    // The layer finds names whatever their case; the command takes only the exact one.
    std::string lower = font;
    // The cast matters: tolower is undefined for a negative char, which a name with bytes above
    // 127 would give where char is signed.
    for (char& ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // Near misses, each for its own reason: an unknown name, the right name in the wrong case, one
    // with a trailing space, and the empty name. None may fall back to some default font.
    for (const std::string& bad : { std::string("No Such Font 207"), lower, font + " ", std::string("") }) {
        Run(85, { Str(bad) });
        EXPECT_EQ(kChartNoValue, Result32()) << bad;
        EXPECT_EQ(64, LastError()) << bad;
    }
    // A text result fails as an empty string, length byte 0, and not as kChartNoValue.
    Run(84, { I16(-1) });
    EXPECT_EQ(0, result[0]);
    EXPECT_EQ(64, LastError());
}

// The test makes shapes from valid and invalid places, then reads, moves and lists them. The later
// steps rely on the table above them: the first row becomes object 1 and four rows in all succeed.
TEST_F(ChartObjectCommandsTest, ShapesAreMadeWhereTheyFitAndGiveTheirIds)
{
    const int32_t d = NewDocument();
    const struct {
        int32_t command;
        std::vector<double> reals;
        int32_t code;
        int32_t kind;
    } cases[] = {
        { 60, { 10, 20, 110, 70, 5 }, 0, 6 },
        { 60, { 110, 70, 10, 20, 0 }, 0, 6 },        // given the other way round
        { 60, { 10, 20, 110, 70, 101 }, 40, 0 },
        { 60, { 10, 20, 10.5, 70, 0 }, 39, 0 },      // under a point wide
        { 60, { 10, 20, 700, 70, 0 }, 39, 0 },       // beyond the page
        { 60, { -1, 20, 50, 70, 0 }, 39, 0 },
        { 61, { 200, 200, 300, 260 }, 0, 8 },
        { 59, { 1, 2, 300, 400, 2 }, 0, 10 },
        { 59, { 1, 2, 300, 4000, 2 }, 39, 0 },
    };
    // Ids must keep growing, also across the failed rows between two successes. The test demands
    // only a larger id, not the next number.
    int32_t lastId = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.reals[0] << " " << c.reals.back());
        std::vector<Arg> args { I32(d) };
        // The fifth value of command 59 is a 16-bit integer where command 60 takes a real. An
        // argument's buffer has the size of its type, 2 against 10 bytes, so the wrong form would
        // make the command read the wrong bytes.
        for (size_t i = 0; i < c.reals.size(); ++i)
            args.push_back(c.command == 59 && i == 4 ? I16(int16_t(c.reals[i])) : Real(c.reals[i]));
        Run(c.command, args);
        EXPECT_EQ(c.code, LastError());
        if (c.code != 0) {
            EXPECT_EQ(kChartNoValue, Result32());
            continue;
        }
        EXPECT_GT(Result32(), lastId);
        lastId = Result32();
        // Command 65 answers the kind of an object, which shows that the id just returned really
        // names the new shape.
        Run(65, { I32(d), I32(lastId) });
        EXPECT_EQ(c.kind, Result32());
    }
    // Reference -1 stands for all objects. Four rows of the table have code 0, so a count of 4
    // also shows that the refused shapes left nothing in the document.
    Run(88, { I32(d), I32(-1) });
    EXPECT_EQ(4, Result32());
    EXPECT_EQ(1, Doc(d).changed);

    // Command 68 fills in left, top, right and bottom. The same vector is used for each reading,
    // so a value that was not rewritten would show the old place.
    std::vector<Arg> rect { I32(d), I32(1), Real(0), Real(0), Real(0), Real(0) };
    Run(68, rect);
    EXPECT_EQ(10.0, OutReal(rect[2]));
    EXPECT_EQ(20.0, OutReal(rect[3]));
    EXPECT_EQ(110.0, OutReal(rect[4]));
    EXPECT_EQ(70.0, OutReal(rect[5]));

    // Command 76 takes the new left and top, not a distance. The rectangle is 100 wide, so its
    // right edge goes from 110 to 150.
    Run(76, { I32(d), I32(1), Real(50), Real(40) });
    EXPECT_EQ(0, LastError());
    Run(68, rect);
    EXPECT_EQ(50.0, OutReal(rect[2]));
    EXPECT_EQ(40.0, OutReal(rect[3]));
    EXPECT_EQ(150.0, OutReal(rect[4]));
    // A left edge of 600 would put the right edge at 700, beyond the page just as in the refused
    // row of the table. The move is refused as a whole instead of being cut to what fits.
    Run(76, { I32(d), I32(1), Real(600), Real(40) });
    EXPECT_EQ(23, LastError()) << "it would leave the document";
    Run(68, rect);
    EXPECT_EQ(50.0, OutReal(rect[2])) << "and nothing moved";

    // Command 64 answers the id at a position in a set, counted from 1, so position 0 is an error.
    // With an object's own id as the set, the object must be a group.
    Run(64, { I32(d), I32(-1), I32(0) });
    EXPECT_EQ(14, LastError());
    EXPECT_EQ(kChartNoValue, Result32());
    Run(64, { I32(d), I32(-1), I32(2) });
    EXPECT_EQ(2, Result32());
    Run(64, { I32(d), I32(1), I32(1) });
    EXPECT_EQ(13, LastError()) << "not a group";
}

// Reference -2 addresses the document's defaults, which new objects copy when they are made, and
// -1 all its objects. Reading a set answers a value only where the objects agree; setting one
// leaves out the values given as keep markers.
TEST_F(ChartObjectCommandsTest, PensFillsAndUserValuesOfObjectsAndDefaults)
{
    const int32_t d = NewDocument();
    // The defaults must be set before the rectangles are made, as the check on `a` expects them
    // there. Both rectangles start with pattern 3, colour 0x0000FF and width 2.
    Run(72, { I32(d), I32(-2), I16(3), I32(0x0000FF), Real(2) });
    ASSERT_EQ(0, LastError());
    Run(60, { I32(d), Real(10), Real(10), Real(50), Real(50), Real(0) });
    const int32_t a = Result32();
    Run(60, { I32(d), Real(60), Real(60), Real(90), Real(90), Real(0) });
    const int32_t b = Result32();

    std::vector<Arg> pen { I32(d), I32(a), I16(0), I32(0), Real(0) };
    Run(71, pen);
    EXPECT_EQ(0, LastError());
    EXPECT_EQ(3, Out16(pen[2])) << "new objects take the defaults";
    EXPECT_EQ(0x0000FF, Out32(pen[3]));
    EXPECT_EQ(2.0, OutReal(pen[4]));

    // A pattern of -1 and a width of -1 mean keep, so only the colour of `b` changes. The reading
    // of both objects therefore agrees on pattern and width and differs in colour alone.
    Run(72, { I32(d), I32(b), I16(-1), I32(0x00FF00), Real(-1) });
    EXPECT_EQ(0, LastError());
    pen = { I32(d), I32(-1), I16(0), I32(0), Real(0) };
    Run(71, pen);
    EXPECT_EQ(0, LastError());
    EXPECT_EQ(3, Out16(pen[2])) << "the same in both";
    EXPECT_EQ(kChartNoValue, Out32(pen[3])) << "the colours differ";
    EXPECT_EQ(2.0, OutReal(pen[4]));
    // All three values are keep markers, for the width also -32000. A call that would change
    // nothing is reported as an error instead of passing silently.
    Run(72, { I32(d), I32(b), I16(-1), I32(-1), Real(-32000) });
    EXPECT_EQ(45, LastError()) << "nothing to change";
    // A pattern of 37 is refused although the other two values say keep. Any error satisfies the
    // test; it does not fix the code.
    Run(72, { I32(d), I32(b), I16(37), I32(-1), Real(-32000) });
    EXPECT_NE(0, LastError());

    std::vector<Arg> fill { I32(d), I32(a), I16(0), I32(0) };
    Run(74, { I32(d), I32(a), I16(2), I32(0x123456) });
    Run(73, fill);
    EXPECT_EQ(2, Out16(fill[2]));
    EXPECT_EQ(0x123456, Out32(fill[3]));
    // The kind of object decides whether an attribute exists: a line can be asked for its pen, but
    // asking for its fill gives 52 and not an empty fill.
    Run(59, { I32(d), Real(1), Real(1), Real(20), Real(20), I16(0) });
    const int32_t line = Result32();
    Run(73, { I32(d), I32(line), I16(0), I32(0) });
    EXPECT_EQ(52, LastError()) << "a line has no fill";

    // Command 67 sets the user value and 66 reads it. The default is changed only after `a`, `b`
    // and the line were made, so only `c` gets 99.
    Run(67, { I32(d), I32(-2), I32(99) });
    Run(60, { I32(d), Real(100), Real(100), Real(120), Real(120), Real(0) });
    const int32_t c = Result32();
    Run(66, { I32(d), I32(c) });
    EXPECT_EQ(99, Result32()) << "from the default at creation";
    Run(67, { I32(d), I32(a), I32(-5) });
    Run(66, { I32(d), I32(a) });
    EXPECT_EQ(-5, Result32());
    // A user value may be any number, so no answer can stand for differing values; the error 36
    // has to tell it.
    Run(66, { I32(d), I32(-1) });
    EXPECT_EQ(36, LastError()) << "they differ";
    // kChartNoValue cannot be stored as a user value, because a caller could not tell it from the
    // answer of a failed reading.
    Run(67, { I32(d), I32(a), I32(kChartNoValue) });
    EXPECT_EQ(45, LastError());
}

// Command 10 makes an offscreen document and command 11 deletes it, taking the caller's variable
// so that it can be set to 0.
TEST_F(ChartDocumentCommandsTest, OffscreenDocumentsLiveUntilDeleted)
{
    const int32_t d = NewDocument();
    ASSERT_TRUE(ChartDocumentIsListed(d));
    EXPECT_EQ(kChartDocCommand, Doc(d).kind);
    std::vector<Arg> variable { I32(d) };
    Run(11, variable);
    EXPECT_EQ(0, LastError());
    EXPECT_EQ(0, Out32(variable[0])) << "the variable is cleared";
    EXPECT_FALSE(ChartDocumentIsListed(d));
    // The old reference is put back on purpose: a document already deleted must be refused with 1,
    // not deleted again.
    variable = { I32(d) };
    Run(11, variable);
    EXPECT_EQ(1, LastError());

    // A document that is not offscreen is left alone.
    const int32_t area = NewDocument();
    // The kind alone decides. With the kind of an area on a form, the command reports no error but
    // changes neither the document nor the variable. The fixture's release closes this document at
    // the end.
    Doc(area).kind = kChartDocFull;
    variable = { I32(area) };
    Run(11, variable);
    EXPECT_EQ(0, LastError());
    EXPECT_TRUE(ChartDocumentIsListed(area));
    EXPECT_EQ(area, Out32(variable[0]));
}

// Command 107 sets width and height and command 106 reads them. A size out of range is passed over
// without an error, so only the reading shows whether it was taken.
TEST_F(ChartDocumentCommandsTest, TheSizeChangesOnlyWithinItsRange)
{
    const int32_t d = NewDocument();
    // The rows build on each other: each refused one expects the last accepted size. In { 71.999,
    // 300 } the height alone would be valid, yet it stays 100, so the pair is taken or left as a
    // whole. The lower limit of 72 is itself allowed.
    const struct {
        double width, height;
        double expectWidth, expectHeight;
    } cases[] = {
        { 72, 100, 72, 100 },
        { 71.999, 300, 72, 100 },
        { 400, 71.999, 72, 100 },
        { 5000, 6000, 5000, 6000 },
        { 1e12, 300, 5000, 6000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Run(107, { I32(d), Real(c.width), Real(c.height) });
        EXPECT_EQ(0, LastError());
        std::vector<Arg> size { I32(d), Real(0), Real(0) };
        Run(106, size);
        EXPECT_EQ(c.expectWidth, OutReal(size[1]));
        EXPECT_EQ(c.expectHeight, OutReal(size[2]));
    }
}

TEST_F(ChartDocumentCommandsTest, TheTwoOptionsOfADocumentAndTheirDefaults)
{
    const int32_t d = NewDocument();
    Run(120, { I32(d), I16(0), I32(0) });
    // The 7 is neither of the two answers an option can have, so it would show up if command 121
    // did not write its output.
    std::vector<Arg> get { I32(d), I16(0), I32(7) };
    Run(121, get);
    EXPECT_EQ(0, Out32(get[2]));
    // Document -1 stands for the defaults. They are copied when a document is made, so changing
    // one reaches later documents and not `d`.
    Run(120, { I32(-1), I16(1), I32(0) });
    EXPECT_EQ(0, Globals().docDefaultB);
    EXPECT_EQ(1, Doc(d).optionB) << "an older document keeps its own";
    const int32_t e = NewDocument();
    get = { I32(e), I16(1), I32(7) };
    Run(121, get);
    EXPECT_EQ(0, Out32(get[2])) << "a newer one takes the default";
    // Anything but 0 is stored as 1: the 25 given here reads back as 1.
    Run(120, { I32(e), I16(1), I32(25) });
    Run(121, get);
    EXPECT_EQ(1, Out32(get[2]));
}

// Command 23 reads a display switch, 24 sets one and 25 sets an interaction switch. Switch 6
// covers both scroll bars, and its state is taken from the horizontal one.
TEST_F(ChartDocumentCommandsTest, DisplaySwitchesOfPairsToggleTogether)
{
    const int32_t d = NewDocument();
    ChartSettings& s = Doc(d).settings;
    auto display = [&](int16_t option) {
        Run(23, { I32(d), I16(option) });
        return Result32();
    };
    // The two bars start out unequal, which is what tells the cases apart: only a real change
    // brings them together.
    s.showScrollH = 1;
    s.showScrollV = 0;
    EXPECT_EQ(1, display(6));
    Run(24, { I32(d), I16(6), I16(1) });
    EXPECT_EQ(1, s.showScrollH);
    EXPECT_EQ(0, s.showScrollV) << "already on: nothing changes";
    // Value 2 toggles. The state is read once, from the horizontal bar: it is 1, so both become 0,
    // and the next toggle makes both 1. Toggling each bar by itself would have left them 0 and 1.
    Run(24, { I32(d), I16(6), I16(2) });
    EXPECT_EQ(0, s.showScrollH);
    EXPECT_EQ(0, s.showScrollV);
    Run(24, { I32(d), I16(6), I16(2) });
    EXPECT_EQ(1, s.showScrollH);
    EXPECT_EQ(1, s.showScrollV);
    // Numbers without a switch, some of them in the gaps beside the valid 6. Each gives 62, and
    // the reading command refuses 10 with the same code.
    for (int16_t bad : { 4, 5, 7, 10 }) {
        Run(24, { I32(d), I16(bad), I16(1) });
        EXPECT_EQ(62, LastError()) << bad;
    }
    Run(23, { I32(d), I16(10) });
    EXPECT_EQ(62, LastError());
    Run(25, { I32(d), I16(0), I16(1) });
    EXPECT_EQ(0, Doc(d).interaction);
}

} // namespace

namespace {

using namespace charttest;

// Adds language arrays as arguments and a host that can report a lack of stack. An array argument
// holds only the bytes of its value record; the records in `arrays` own the contents, so they must
// live until the test is over.
class ChartCreationCommandsTest : public ChartCommandTest {
protected:
    void TearDown() override
    {
        // The arrays are cleared before the base releases the chart and closes the resources. No
        // command runs after this, so none can still read an argument whose contents are gone.
        for (LanguageValueRecord& a : arrays)
            ClearValue(a);
        ChartCommandTest::TearDown();
    }
    void Answer(int16_t selector, ChartParamBlock& b) override
    {
        // The base answers first and this only adds the error, so the version and process answers
        // stay in place whatever `stackShort` says.
        ChartCommandTest::Answer(selector, b);
        if (selector == -255 && stackShort)
            b.Set16(kCbError, -9996);
    }
    // A language array of `type` with the values (texts for a text array).
    Arg Array(uint8_t elementType, const std::vector<double>& numbers, const std::vector<std::string>& texts = {})
    {
        // Give either numbers or texts, not both: the longer list sets the count, while any text
        // at all makes every element a text. Elements count from 1 and the vectors from 0. Two
        // empty lists make an array with no elements.
        LanguageValueRecord a = MakeUndefined();
        const int32_t count = int32_t(std::max(numbers.size(), texts.size()));
        EXPECT_TRUE(DeclareArray(a, elementType, count, true, 0, true));
        for (int32_t i = 1; i <= count; ++i) {
            LanguageValueRecord v = texts.empty() ? MakeReal(numbers[size_t(i - 1)])
                                                  : MakeText(texts[size_t(i - 1)].data(), int32_t(texts[size_t(i - 1)].size()));
            // A long array needs long values; without this the elements would be offered as reals.
            if (elementType == kLvLong && texts.empty())
                v = MakeLong(int32_t(numbers[size_t(i - 1)]));
            EXPECT_TRUE(SetArrayElementAt(a, i, 0, v));
            // The element value is cleared on each pass, so the array must have its own copy of a
            // text by then.
            ClearValue(v);
        }
        arrays.push_back(a);
        Arg arg { std::vector<uint8_t>(kLanguageRecordSize) };
        std::memcpy(arg.bytes.data(), static_cast<const void*>(&a), kLanguageRecordSize);
        return arg;
    }
    // A value record holding a number, where an array is asked for.
    Arg RealRecord(double v)
    {
        // A plain number has no contents to release, so this record is not added to `arrays`.
        const LanguageValueRecord r = MakeReal(v);
        Arg arg { std::vector<uint8_t>(kLanguageRecordSize) };
        std::memcpy(arg.bytes.data(), static_cast<const void*>(&r), kLanguageRecordSize);
        return arg;
    }
    std::vector<LanguageValueRecord> arrays;
    // Makes the host answer -9996 to selector -255. The tests switch it on for single commands.
    bool stackShort = false;
};

// Each row spoils one thing in an otherwise valid call of command 27, three categories by two
// series with six values, so the code can only come from that fault. The document must stay empty
// throughout.
TEST_F(ChartCreationCommandsTest, ArraysAreCheckedBeforeAnythingIsMade)
{
    const int32_t d = NewDocument();
    const std::vector<std::string> three { "Jan", "Feb", "Mar" }, two { "North", "South" };
    auto cats = [&] { return Array(kLvText, {}, three); };
    auto names = [&] { return Array(kLvText, {}, two); };
    auto values = [&](int n) {
        std::vector<double> v;
        for (int i = 1; i <= n; ++i)
            v.push_back(i);
        return Array(kLvReal, v);
    };
    const struct {
        const char* what;
        int16_t type, placement;
        // The arrays are built by a function, so that each row makes its own when its turn comes,
        // and their records are kept for the release.
        std::function<std::vector<Arg>()> arrays;
        int32_t code;
    } cases[] = {
        { "2D type 9", 9, 1, [&] { return std::vector<Arg> { cats(), names(), values(6) }; }, 31 },
        { "3D type 106", 106, 1, [&] { return std::vector<Arg> { cats(), names(), values(6) }; }, 31 },
        { "the XY variant 80", 80, 1, [&] { return std::vector<Arg> { cats(), names(), values(6) }; }, 31 },
        { "placement 4", 2, 4, [&] { return std::vector<Arg> { cats(), names(), values(6) }; }, 32 },
        { "placement 0", 2, 0, [&] { return std::vector<Arg> { cats(), names(), values(6) }; }, 32 },
        { "five values", 2, 3, [&] { return std::vector<Arg> { cats(), names(), values(5) }; }, 29 },
        { "no categories", 2, 3, [&] { return std::vector<Arg> { Array(kLvText, {}, {}), names(), values(6) }; }, 27 },
        { "no series", 2, 3, [&] { return std::vector<Arg> { cats(), Array(kLvText, {}, {}), values(0) }; }, 29 },
        { "text values", 2, 3, [&] { return std::vector<Arg> { cats(), names(), Array(kLvText, {}, { "a", "b", "c", "d", "e", "f" }) }; }, 35 },
        { "not an array", 2, 3, [&] { return std::vector<Arg> { RealRecord(1), names(), values(6) }; }, 35 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Arg> args { I32(d), I16(c.type), I16(c.placement) };
        for (Arg& a : c.arrays())
            args.push_back(a);
        Run(27, args);
        EXPECT_EQ(kChartNoValue, Result32());
        EXPECT_EQ(c.code, LastError());
        // Checked after each row and not once at the end, so that a chart left behind is reported
        // with the row that made it.
        EXPECT_EQ(0, ChartHandleListCount(ChartHandleOf(Doc(d).objects))) << "nothing left behind";
    }
    stackShort = true;
    // Type, placement and all three arrays are wrong here, and each would give a code of its own.
    // That -9996 comes back shows that none of them was looked at first.
    std::vector<Arg> args { I32(d), I16(9), I16(9), Real(0), Real(0), Real(0) };
    Run(27, args);
    EXPECT_EQ(-9996, LastError()) << "the stack is asked before any parameter";
}

// Value number (series - 1) * categories + category belongs to a point. With three categories,
// North gets 1, 2, 3 and South, the second series, gets 4, 5, 6; the other order would give South
// 2, 4, 6.
TEST_F(ChartCreationCommandsTest, TheValuesRunCategoryFastestSeriesBySeries)
{
    const int32_t d = NewDocument();
    std::vector<Arg> args { I32(d), I16(2), I16(3), Array(kLvText, {}, { "Jan", "Feb", "Mar" }),
        Array(kLvText, {}, { "North", "South" }), Array(kLvLong, { 1, 2, 3, 4, 5, 6 }) };
    Run(27, args);
    ASSERT_EQ(0, LastError());
    const int32_t id = Result32();
    EXPECT_GT(id, 0);
    Handle chart = nullptr;
    ASSERT_EQ(0, ChartResolveObjectRef(Doc(d), kChartObjChart, id, &chart));
    EXPECT_EQ(5, Doc(d).eventCode) << "chart created";
    // A new chart is selected at once, which the test reads from the object's flags because no
    // selection command was run.
    EXPECT_NE(0, ChartObjectOf(chart)->flags & kChartFlagSelected);
    Handle record = ChartRecordOfObject(chart);
    Handle series = ChartHandleOf(ChartRecordGet32(record, kCrSeries));
    ASSERT_EQ(2, ChartSeriesCount(series));
    ChartSeriesEntry south {};
    ChartGetSeries(series, 2, &south);
    std::vector<double> got;
    for (int32_t i = 1; i <= 3; ++i)
        got.push_back(ChartColumnNumber(nullptr, false, i, ChartHandleOf(south.column)));
    EXPECT_EQ((std::vector<double> { 4, 5, 6 }), got);
    // The numbers keep the type of the language array: longs stay longs and are not turned into
    // reals. The categories likewise stay texts.
    EXPECT_EQ(kChartValueLong, ChartColumnKindOf(ChartHandleOf(south.column)));
    Handle cats = ChartHandleOf(ChartRecordGet32(record, kCrCategories));
    EXPECT_EQ(kChartValueText, ChartColumnKindOf(cats));
    EXPECT_EQ(3, ChartColumnCount(cats));
    // Placement 3 gives the whole document.
    const ChartDocRect page = ChartDocumentRect(Doc(d));
    EXPECT_EQ(page.left, ChartObjectOf(chart)->bounds.left);
    EXPECT_EQ(page.top, ChartObjectOf(chart)->bounds.top);
}

} // namespace

namespace {

class ChartAttributeCommandsTest : public ChartCreationCommandsTest {
protected:
    // The smallest useful chart, two categories by one series with the values 3 and 4, filling the
    // whole document. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    int32_t MakeChart(int32_t d, int16_t type)
    {
        std::vector<Arg> args { I32(d), I16(type), I16(3), Array(kLvText, {}, { "Jan", "Feb" }),
            Array(kLvText, {}, { "North" }), Array(kLvReal, { 3, 4 }) };
        Run(27, args);
        EXPECT_EQ(0, LastError());
        return Result32();
    }
};

// Types up to 100 and those above form two families, 2D and 3D, and command 93 changes a chart
// only within its own. Command 92 reads the type back.
TEST_F(ChartAttributeCommandsTest, TheTypeChangesOnlyWithinItsFamily)
{
    const int32_t d = NewDocument();
    const int32_t flat = MakeChart(d, 2);
    const int32_t deep = MakeChart(d, 101);
    // The rows follow one another: after a refusal the chart keeps the type of its last accepted
    // row, as `flat` stays 5 after 101 and 9. Type 80 is accepted here although the creation
    // command refuses it, since it is reached by changing an existing chart.
    const struct {
        int32_t chart;
        int16_t type;
        int32_t code;
        int32_t after;
    } cases[] = {
        { flat, 80, 0, 80 }, { flat, 5, 0, 5 }, { flat, 101, 31, 5 }, { flat, 9, 31, 5 },
        { deep, 3, 31, 101 }, { deep, 104, 0, 104 }, { deep, 106, 31, 104 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chart << " to " << c.type);
        Run(93, { I32(d), I32(c.chart), I16(c.type) });
        EXPECT_EQ(c.code, LastError());
        Run(92, { I32(d), I32(c.chart) });
        EXPECT_EQ(c.after, Result32());
    }
    // Not a chart: a rectangle gives 13, an unknown id 12, and the type is -32000.
    Run(60, { I32(d), Real(1), Real(1), Real(9), Real(9), Real(0) });
    const int32_t rect = Result32();
    Run(92, { I32(d), I32(rect) });
    EXPECT_EQ(kChartNoValue, Result32());
    EXPECT_EQ(13, LastError());
    Run(92, { I32(d), I32(999) });
    EXPECT_EQ(12, LastError());
    // Slices are pulled out of pies only.
    Run(98, { I32(d), I32(flat), I32(1), I16(20) });
    EXPECT_EQ(55, LastError());
}

// Command 111 sets the frame as left, top, right and bottom, and 110 reads it. Each pair of edges
// is sorted by itself: 30 and 10 become left 10 and right 30, and 20 and 5 become top 5 and bottom
// 20.
TEST_F(ChartAttributeCommandsTest, TheFrameIsPutInOrderAndMustHoldSomething)
{
    const int32_t d = NewDocument();
    const int32_t chart = MakeChart(d, 2);
    Run(111, { I32(d), I32(chart), I16(30), I16(20), I16(10), I16(5) });
    EXPECT_EQ(0, LastError());
    std::vector<Arg> frame { I32(d), I32(chart), I16(-1), I16(-1), I16(-1), I16(-1) };
    Run(110, frame);
    EXPECT_EQ(10, Out16(frame[2]));
    EXPECT_EQ(5, Out16(frame[3]));
    EXPECT_EQ(30, Out16(frame[4]));
    EXPECT_EQ(20, Out16(frame[5]));
    // Left and right are both 5, so the frame has no width, however tall it is. The refusal comes
    // before anything is stored.
    Run(111, { I32(d), I32(chart), I16(5), I16(5), I16(5), I16(90) });
    EXPECT_EQ(39, LastError()) << "an empty frame";
    Run(110, frame);
    EXPECT_EQ(10, Out16(frame[2])) << "and the old one stays";
    // The id lies well beyond the chart just made, so it names no object. The cells start at -1 to
    // make the written 0 visible.
    frame = { I32(d), I32(chart + 100), I16(-1), I16(-1), I16(-1), I16(-1) };
    Run(110, frame);
    EXPECT_EQ(12, LastError());
    EXPECT_EQ(0, Out16(frame[2])) << "this getter answers 0 when it fails";
}

// An element of a chart is named by its kind and a number within the kind. Commands 35, 36 and 37
// set its pen, fill and text, and 89, 90 and 91 read them back under the same name.
TEST_F(ChartAttributeCommandsTest, ElementPensFillsAndTextsGoWhereTheyAreNamed)
{
    const int32_t d = NewDocument();
    const int32_t chart = MakeChart(d, 2);
    // Series 1 is kind 8, number 100.
    Run(35, { I32(d), I32(chart), I16(8), I32(100), I16(-1), I32(0x0000FF), Real(2) });
    EXPECT_EQ(0, LastError());
    // The pattern was given as -1 and so kept; only the colour and width are compared, as these
    // are the ones that were set.
    std::vector<Arg> pen { I32(d), I32(chart), I16(8), I32(100), I16(0), I32(0), Real(0) };
    Run(89, pen);
    EXPECT_EQ(0, LastError());
    EXPECT_EQ(0x0000FF, Out32(pen[5]));
    EXPECT_EQ(2.0, OutReal(pen[6]));
    Run(35, { I32(d), I32(chart), I16(8), I32(100), I16(-1), I32(-1), Real(-32000) });
    EXPECT_EQ(45, LastError()) << "nothing given";
    // The values to set are valid, so the error is about the name of the element alone: kind 3
    // exists, but number 1 does not.
    Run(35, { I32(d), I32(chart), I16(3), I32(1), I16(-1), I32(5), Real(1) });
    EXPECT_EQ(36, LastError()) << "an axis is 0 or 2";

    Run(36, { I32(d), I32(chart), I16(1), I32(0), I16(-1), I32(0x00FF00) });
    EXPECT_EQ(0, LastError());
    std::vector<Arg> fill { I32(d), I32(chart), I16(1), I32(0), I16(0), I32(0) };
    Run(90, fill);
    EXPECT_EQ(0x00FF00, Out32(fill[5]));

    Run(37, { I32(d), I32(chart), I16(2), I32(0), I16(3), I16(14), I16(2), I32(0x102030) });
    EXPECT_EQ(0, LastError());
    std::vector<Arg> text { I32(d), I32(chart), I16(2), I32(0), I16(0), I16(0), I16(0), I32(0) };
    Run(91, text);
    EXPECT_EQ(3, Out16(text[4]));
    EXPECT_EQ(14, Out16(text[5]));
    EXPECT_EQ(2, Out16(text[6]));
    EXPECT_EQ(0x102030, Out32(text[7]));
    // Each value misses its range in its own way: font 0, size 3, style 32 and colour -1. Values
    // out of range count as not given, and with all four left out the call has nothing to do,
    // hence 45.
    Run(37, { I32(d), I32(chart), I16(2), I32(0), I16(0), I16(3), I16(32), I32(-1) });
    EXPECT_EQ(45, LastError()) << "every value out of range is a keep value";
}

} // namespace

namespace {

// The menu commands run, as pairs of menu and item. The list stands outside the class because the
// function put into the hook captures nothing and could not reach a member.
std::vector<std::pair<int16_t, int16_t>> gMenuRuns;

// Gives each test a document that counts as an area on a form, with every menu item enabled both
// in the plug-in and in the document. The tests then switch off single items, and the hook records
// instead of running anything.
class ChartMenuCommandsTest : public ChartCommandTest {
protected:
    void SetUp() override
    {
        ChartCommandTest::SetUp();
        gMenuRuns.clear();
        // All bits set enables every item of every menu; a test clears the bit of the item it
        // wants off.
        for (int32_t& flags : Globals().menuEnableFlags)
            flags = -1;
        d = NewDocument();
        Doc(d).kind = kChartDocFull;
        // The document's menus are numbered from 1, so entry 0 is left alone. The plug-in's own
        // flags for the same menus start at 0.
        for (int i = 1; i <= 25; ++i)
            Doc(d).menuState[i] = ChartMenuState { -1, -1, 0 };
        TheChartDocumentHooks().RunMenuCommand = [](ChartDocument&, int16_t menu, int16_t item) {
            gMenuRuns.emplace_back(menu, item);
        };
    }
    void TearDown() override
    {
        // The hooks outlive the test, so they are reset before the base closes the documents;
        // otherwise the next test would start with this recorder in place.
        TheChartDocumentHooks() = ChartDocumentHooks {};
        ChartCommandTest::TearDown();
    }
    int32_t d = 0;
};

// Command 19 runs the menu item that a code names. The code is first turned into a menu and an
// item, then checked against the plug-in's flags and the document's, and only then handed to the
// hook.
TEST_F(ChartMenuCommandsTest, ItemCodesNameTheDocumentsMenus)
{
    // As a rule the thousands plus one give the menu and the rest the item: 1007 is menu 2 item 7,
    // and 24001 menu 25 item 1. Others are mapped one by one, such as 1003 to item 4, 4016 to menu
    // 3 item 12 and 12005 to item 4. A code without an item gives 3.
    const struct {
        int32_t code;
        int32_t error;
        int16_t menu, item;
    } cases[] = {
        { 1003, 0, 2, 4 },  { 1013, 0, 2, 3 },  { 1007, 0, 2, 7 },  { 50001, 0, 1, 1 }, { 8, 0, 1, 8 },
        { 4016, 0, 3, 12 }, { 4002, 0, 5, 1 },  { 4017, 0, 5, 8 },  { 12005, 0, 13, 4 }, { 12002, 0, 13, 2 },
        { 24001, 0, 25, 1 }, { 25001, 3, 0, 0 }, { 51000, 3, 0, 0 }, { 0, 3, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Emptied for each row, so that exactly one entry proves one run, and none proves that a
        // refused code never reached the hook.
        gMenuRuns.clear();
        Run(19, { I32(d), I32(c.code) });
        EXPECT_EQ(c.error, LastError());
        if (c.error == 0) {
            ASSERT_EQ(1u, gMenuRuns.size());
            EXPECT_EQ(c.menu, gMenuRuns[0].first);
            EXPECT_EQ(c.item, gMenuRuns[0].second);
        } else {
            EXPECT_TRUE(gMenuRuns.empty());
        }
    }
    // Only bit 0 remains set. Item n is governed by bit n, so item 4, which code 1003 names, is
    // now off in this document.
    Doc(d).menuState[2].enableFlags = 1;
    Run(19, { I32(d), I32(1003) });
    EXPECT_EQ(4, LastError()) << "item 4 of menu 2 is disabled";
    // Index 1 is menu 2 here, as these flags count from 0. The document still has the item off
    // too, so getting 3 instead of 4 shows that the plug-in's flags are asked first.
    Globals().menuEnableFlags[1] &= ~(1 << 4);
    Run(19, { I32(d), I32(1003) });
    EXPECT_EQ(3, LastError()) << "the plug-in's own menu has it off";
    TheChartDocumentHooks().RunMenuCommand = nullptr;
    // This compares what the entry itself returns, not the chart's last error: without a hook the
    // command counts as one that has no body.
    EXPECT_EQ(kChartNoCommandBody, Run(19, { I32(d), I32(50001) })) << "no item runs without the menus";
}

// Codes in the first menu choose a tool whose number is one less than the item: 3 gives tool 2,
// which stays chosen after use, and 2 gives tool 1, which does not.
TEST_F(ChartMenuCommandsTest, ToolsAreChosenAndTheMiddleOnesStay)
{
    Run(19, { I32(d), I32(3) });
    EXPECT_EQ(2, Doc(d).tool);
    EXPECT_EQ(1, Doc(d).toolStays);
    Run(19, { I32(d), I32(2) });
    EXPECT_EQ(1, Doc(d).tool);
    EXPECT_EQ(0, Doc(d).toolStays);
    // Command 20 writes whether the item is checked and whether it is enabled. The -1 in both
    // cells would remain if they were not written.
    std::vector<Arg> state { I32(d), I32(2), I16(-1), I16(-1), Str("x") };
    Run(20, state);
    EXPECT_EQ(1, Out16(state[2])) << "the current tool";
    EXPECT_EQ(1, Out16(state[3]));
    // Withholding a tool shows at once, although this test never turns the restricted mode on. An
    // ordinary item such as 1003 behaves differently, as the next test shows.
    Run(22, { I32(d), I32(2), I16(1) });
    Run(20, state);
    EXPECT_EQ(0, Out16(state[3])) << "withheld";
}

// Command 22 reads a permission when given -1 and sets it otherwise. The two directions use
// opposite senses: giving 1 withholds the item, after which reading answers 0, not permitted.
TEST_F(ChartMenuCommandsTest, PermissionsCountOnlyInRestrictedMode)
{
    std::vector<Arg> permission { I32(d), I32(1003), I16(-1) };
    Run(22, permission);
    EXPECT_EQ(1, Out16(permission[2]));
    Run(22, { I32(d), I32(1003), I16(1) });
    permission = { I32(d), I32(1003), I16(-1) };
    Run(22, permission);
    EXPECT_EQ(0, Out16(permission[2]));
    std::vector<Arg> state { I32(d), I32(1003), I16(0), I16(0), Str("") };
    Run(20, state);
    EXPECT_EQ(1, Out16(state[3])) << "not restricted: the enabled mask alone";
    // Command 21 switches the restricted mode on with 1 and reads it with -1. Nothing else changes
    // between the two readings of the item, so the mode alone turns its state from 1 to 0.
    Run(21, { I32(d), I16(1) });
    Run(20, state);
    EXPECT_EQ(0, Out16(state[3]));
    std::vector<Arg> mode { I32(d), I16(-1) };
    Run(21, mode);
    EXPECT_EQ(1, Out16(mode[1]));
    // Both codes name the same menu, item 5 and item 0. Permission for this menu is held for the
    // menu as a whole, so a single item in it is refused.
    Run(22, { I32(d), I32(19005), I16(0) });
    EXPECT_EQ(3, LastError()) << "the pattern and colour menus take item 0 only";
    Run(22, { I32(d), I32(19000), I16(1) });
    EXPECT_EQ(0, LastError());
}

} // namespace

namespace {

// One table of three fields: 1 a picture, 2 a BLOB, 3 a real; the record's field
// values kept here as the host keeps them.
class ChartFieldCommandsTest : public ChartCommandTest {
protected:
    // Plays the database: the base answers come first, then the number of tables and fields, a
    // field's type and name, and the writing and reading of its value. The parameter block is used
    // for both question and answer, so the field number is read before anything is written.
    void Answer(int16_t selector, ChartParamBlock& b) override
    {
        ChartCommandTest::Answer(selector, b);
        const int16_t field = b.Get16(kCbField);
        if (selector == -9)
            b.Set16(kCbValue1, 1);
        if (selector == -10)
            b.Set16(kCbValue1, 3);
        if (selector == -12) {
            b.Set16(kCbValue1, field == 1 ? 3 : field == 2 ? 30 : 1);
            // The clamp keeps an odd field number inside the four names; entry 0 is empty and
            // matches no field.
            const std::string& name = names[size_t(std::clamp<int16_t>(field, 0, 3))];
            uint8_t text[256] = { uint8_t(name.size()) };
            std::memcpy(text + 1, name.data(), name.size());
            b.SetPString(kCbText, text, 255);
        }
        // The refusal returns before the store below, so `stored` keeps the old value just as a
        // locked record would.
        if (selector == -18 && refuseStore) {
            b.Set16(kSqError, -34);
            return;
        }
        if (selector == -18) {
            Handle h = ChartHandleOf(b.Get32(kCbValueHandle));
            std::vector<uint8_t> bytes(*h, *h + TbHandleGetSize(h));
            // Only a picture value ends with the 6 extra bytes. They are cut off and kept apart,
            // so that a test can compare them, while `stored` holds the bare data for either type.
            if (b.Get32(kCbValue1) == 3) {
                storedTrailer.assign(bytes.end() - 6, bytes.end());
                bytes.resize(bytes.size() - 6);
            }
            stored[field] = bytes;
        }
        if (selector == -17) {
            // Looking a field up in the map creates an empty entry for it. A test that expects
            // `stored` to be empty must therefore ask before any field has been read.
            const std::vector<uint8_t>& bytes = stored[field];
            // The value goes out in a new handle that the plug-in receives. A picture gets its 6
            // bytes back, so even an empty picture field gives a handle of 6 bytes, while an empty
            // BLOB gives one of 0.
            Handle h = TbHandleNew(int32_t(bytes.size()) + (field == 1 ? 6 : 0));
            if (!bytes.empty())
                std::memcpy(*h, bytes.data(), bytes.size());
            if (field == 1)
                std::memcpy(*h + bytes.size(), fieldTrailer, 6);
            b.Set32(kCbValue1, field == 1 ? 3 : 30);
            b.Set32(kCbValueHandle, ChartHandleValue(h));
        }
    }
    std::map<int16_t, std::vector<uint8_t>> stored;
    // The 6 bytes the picture field's value ends with, and those a store gave.
    uint8_t fieldTrailer[6] = {};
    std::vector<uint8_t> storedTrailer;
    std::string names[4] = { "", "Sales_", "Other_", "Notes_" };
    // While set, each store is answered with an error and changes nothing.
    bool refuseStore = false;
};

// Sets the name the area is searched by, as a length byte and at most 255 characters, and puts the
// area in table 1. It binds nothing itself: a test either sets the field number or lets the
// loading find it.
void NameArea(ChartDocument& doc, const std::string& name)
{
    doc.areaName[0] = uint8_t(std::min<size_t>(name.size(), 255));
    std::memcpy(doc.areaName + 1, name.data(), doc.areaName[0]);
    doc.tableNumber = 1;
}

// An area named "Sales" is bound to the field "Sales_" (any case) of its table when
// that is a picture or a BLOB; a field of another type binds nothing.
TEST_F(ChartFieldCommandsTest, AnAreaFindsTheFieldNamedAfterItWithAnUnderscore)
{
    const int32_t d = NewDocument();
    // A field name of the full 255 characters: 254 and the underscore. An area name of 255 has to
    // be cut to 254 to leave room for the underscore, and then matches this field, which as a real
    // must still give 0.
    names[3] = std::string(254, 'x') + "_";
    const struct {
        std::string area;
        int16_t table, field;
    } cases[] = {
        { "Sales", 1, 1 },
        { "SALES", 1, 1 },
        { "Other", 1, 2 },            // a BLOB
        { "Sale", 1, 0 },
        { "Sales_", 1, 0 },           // "Sales__" is no field
        { "", 1, 0 },
        { "Sales", 0, 0 },            // no table
        { std::string(255, 'x'), 1, 0 }, // cut to 254: field 3, a real
    };
    for (const auto& c : cases) {
        // Naming the area sets its table as well, but the search goes by the table passed in, as
        // the row with table 0 shows.
        NameArea(Doc(d), c.area);
        EXPECT_EQ(ChartFindBoundField(Doc(d), c.table), c.field) << c.area.size() << " " << c.area.substr(0, 8);
    }
    names[3] = "Notes_";
    NameArea(Doc(d), "notes");
    EXPECT_EQ(ChartFindBoundField(Doc(d), 1), 0) << "a field of type real does not bind";
    // The file name keeps the area's own spelling and gets the same underscore as the field. The
    // extension is added only when it is asked for.
    EXPECT_EQ(ChartAreaFileName(Doc(d), true), "notes_.9CT");
    EXPECT_EQ(ChartAreaFileName(Doc(d), false), "notes_");
}

// A changed chart goes into its field when stored, and a new area of that name loads
// it back; a store the host refuses keeps the store pending.
TEST_F(ChartFieldCommandsTest, TheBoundFieldKeepsTheAreasChart)
{
    const int32_t d = NewDocument();
    Run(60, { I32(d), Real(10), Real(10), Real(100), Real(60), Real(0) });
    Run(61, { I32(d), Real(110), Real(110), Real(200), Real(160) });
    NameArea(Doc(d), "Sales");
    // The picture carrying the document (the shipped default).
    Doc(d).settings.saveMode = 0;
    // The area was only named and never loaded, so nothing has bound it yet; the test does by hand
    // what loading would do.
    Doc(d).fieldNumber = ChartFindBoundField(Doc(d), 1);
    ASSERT_EQ(Doc(d).fieldNumber, 1);
    // Making the objects may already have marked the chart for storing. With the mark cleared, a
    // store must succeed without a call to the host.
    Doc(d).saveToFieldPending = 0;
    EXPECT_EQ(ChartStoreToField(Doc(d)), 0);
    EXPECT_TRUE(stored.empty()) << "nothing is pending";
    // The store keeps the trailer the field's value had.
    const uint8_t trailer[6] = { 1, 2, 3, 4, 5, 6 };
    std::memcpy(fieldTrailer, trailer, 6);
    // Marking the chart changed is what makes the next store write. Before it does, the field's
    // present value has to be read, since only there can the bytes 1 to 6 be found again.
    ChartMarkModified(Doc(d));
    EXPECT_EQ(ChartStoreToField(Doc(d)), 0);
    EXPECT_EQ(storedTrailer, std::vector<uint8_t>(trailer, trailer + 6));
    ChartMarkModified(Doc(d));
    refuseStore = true;
    // Any error will do here. What counts is that the pending mark survives it, because the
    // repeated store below has no other reason to write.
    EXPECT_NE(ChartStoreToField(Doc(d)), 0);
    EXPECT_EQ(Doc(d).saveToFieldPending, 1) << "kept for the next try";
    refuseStore = false;
    EXPECT_EQ(ChartStoreToField(Doc(d)), 0);
    EXPECT_EQ(Doc(d).saveToFieldPending, 0);
    ASSERT_FALSE(stored[1].empty());

    const int32_t e = NewDocument();
    NameArea(Doc(e), "Sales");
    // The new document has only a name; loading must find the field by itself, read both objects
    // from it, and leave the area unchanged, as what it shows is what is stored.
    ChartLoadAreaChart(Doc(e), true);
    EXPECT_EQ(Doc(e).fieldNumber, 1);
    Run(88, { I32(e), I32(-1) });
    EXPECT_EQ(2, Result32()) << "both objects came back";
    EXPECT_EQ(Doc(e).changed, 0);
    // The chart stored as its picture alone comes back as a picture object.
    Doc(d).settings.saveMode = 1;
    // Changing the save mode does not by itself make a store due, so the chart is marked again.
    // This time the field receives a picture from which no objects can be read.
    ChartMarkModified(Doc(d));
    ASSERT_EQ(ChartStoreToField(Doc(d)), 0);
    const int32_t f = NewDocument();
    NameArea(Doc(f), "Sales");
    ChartLoadAreaChart(Doc(f), true);
    Handle objects = ChartHandleOf(Doc(f).objects);
    // One object, although the chart has two: the picture stands for both. Its place is taken from
    // the picture's own size, so the right edge must lie beyond the left.
    ASSERT_EQ(ChartHandleListCount(objects), 1);
    const ChartObject* shown = ChartObjectOf(ChartHandleListEntry(objects, 1));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->kind, kChartObjPicture);
    EXPECT_GT(shown->bounds.right, shown->bounds.left) << "at the picture's own size";
    // A field holding no chart leaves the area as it is.
    stored[1].clear();
    ChartLoadAreaChart(Doc(e), false);
    Run(88, { I32(e), I32(-1) });
    EXPECT_EQ(2, Result32());
}

// What an area bound to a field shows when it is loaded again for another record: the
// record's chart, or its picture alone (not on top of the last record's objects); with
// an empty field the default document when that waits to be stored, else what it had.
TEST_F(ChartFieldCommandsTest, AnAreaLoadedAgainShowsWhatTheRecordsFieldHolds)
{
    const int32_t source = NewDocument();
    // Three rectangles side by side, at 10 to 30, 40 to 60 and 70 to 90. The number 3 differs from
    // the two an area starts with and the one in the default document, so a count tells whose
    // objects are shown.
    for (int i = 0; i < 3; ++i)
        Run(60, { I32(source), Real(10 + 30 * i), Real(10), Real(30 + 30 * i), Real(40), Real(0) });
    NameArea(Doc(source), "Sales");
    Doc(source).fieldNumber = ChartFindBoundField(Doc(source), 1);
    ASSERT_EQ(Doc(source).fieldNumber, 1);
    std::vector<uint8_t> values[2];
    // The same chart is stored in both modes and the field's bytes are kept, index 0 with the
    // chart data and index 1 as a picture alone. The rows then put one or the other into the
    // field.
    for (const uint8_t mode : { uint8_t(0), uint8_t(1) }) {
        Doc(source).settings.saveMode = mode;
        ChartMarkModified(Doc(source));
        ASSERT_EQ(ChartStoreToField(Doc(source)), 0);
        values[mode] = stored[1];
    }
    const int32_t model = ChartDefaultDocument();
    ASSERT_NE(model, 0);
    // The default document gets exactly one object, which is how the row that falls back to it is
    // recognised.
    Run(60, { I32(model), Real(200), Real(200), Real(260), Real(240), Real(0) });

    enum Holds { TheChart, ItsPicture, Nothing };
    // Each area starts with two rectangles. A chart replaces them and gives 3, a picture replaces
    // them and gives 1, but on a first load the picture joins them: 2 + 1 = 3. An empty field
    // gives the default's 1 while that waits to be stored, else the area's own 2.
    const struct {
        const char* what;
        Holds holds;
        bool first;
        uint8_t defaultPending;
        int objects;
        uint8_t pending;
    } cases[] = {
        { "the record's chart in place of the last one", TheChart, false, 0, 3, 0 },
        { "the record's picture alone", ItsPicture, false, 0, 1, 0 },
        { "a first load puts the picture beside what the area has", ItsPicture, true, 0, 3, 0 },
        { "an empty field: the default document waiting to be stored", Nothing, false, 1, 1, 1 },
        { "an empty field: the area keeps its chart", Nothing, false, 0, 2, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stored[1] = c.holds == TheChart ? values[0] : c.holds == ItsPicture ? values[1] : std::vector<uint8_t> {};
        Doc(model).saveToFieldPending = c.defaultPending;
        const int32_t area = NewDocument();
        Run(60, { I32(area), Real(300), Real(10), Real(330), Real(40), Real(0) });
        Run(60, { I32(area), Real(340), Real(10), Real(370), Real(40), Real(0) });
        NameArea(Doc(area), "Sales");
        // Naming and drawing come before this, so that the pending mark seen after loading comes
        // from the loading alone.
        Doc(area).saveToFieldPending = 0;
        ChartLoadAreaChart(Doc(area), c.first);
        Run(88, { I32(area), I32(-1) });
        EXPECT_EQ(c.objects, Result32());
        EXPECT_EQ(c.pending, Doc(area).saveToFieldPending);
    }
    Doc(model).saveToFieldPending = 0;
}

// The current folder (411) and the host's file search (127) each in a folder of their
// own; the area "Chart" has no field of its name, so its chart is kept in a file.
class ChartFileSearchTest : public ChartFieldCommandsTest {
protected:
    // Adds the two places where a chart file can lie, each a temporary folder of its own, so that
    // a test knows from the number of objects which file was read.
    void Answer(int16_t selector, ChartParamBlock& b) override
    {
        ChartFieldCommandsTest::Answer(selector, b);
        if (selector == -411) {
            const std::string folder = current.path().string();
            uint8_t text[256] = { uint8_t(folder.size()) };
            std::memcpy(text + 1, folder.data(), folder.size());
            b.SetPString(kCbText, text, 255);
        }
        if (selector == -127) {
            // Counted on each question, found or not, so a test can also tell that the host was
            // not asked at all.
            ++searches;
            uint8_t name[256] = {};
            b.GetPString(kCbText, name, 255);
            const std::string path = (searched / std::string(reinterpret_cast<char*>(name + 1), name[0])).string();
            // The answer is 1 with the full path in place of the name, or 0 with the name left as
            // it was. A path has to fit the 255 characters of the length-byte form.
            b.Set32(kCbValue1, std::filesystem::exists(path) ? 1 : 0);
            if (std::filesystem::exists(path)) {
                uint8_t text[256] = { uint8_t(path.size()) };
                std::memcpy(text + 1, path.data(), path.size());
                b.SetPString(kCbText, text, 255);
            }
        }
    }
    // A chart file of `objects` rectangles written into the folder.
    void WriteChart(const testsupport::TempDir& folder, const std::string& name, int objects)
    {
        // The number of rectangles serves as the file's mark: 1 or 2 can be read back as a count
        // once an area has loaded it. An ASSERT in here ends only this helper, not the test that
        // called it.
        const int32_t d = NewDocument();
        for (int i = 0; i < objects; ++i)
            Run(60, { I32(d), Real(10 + 20 * i), Real(10), Real(30 + 20 * i), Real(40), Real(0) });
        ASSERT_EQ(0, ChartWriteDocumentFile(Doc(d), (folder / name).string()));
    }
    int Objects(int32_t d)
    {
        Run(88, { I32(d), I32(-1) });
        return int(Result32());
    }
    testsupport::TempDir current, searched;
    int searches = 0;
};

TEST_F(ChartFileSearchTest, AnAreaLooksForItsChartFileInTheCurrentFolderAndThroughTheHostsSearch)
{
    // One rectangle in the current folder, two where the host's search finds them.
    const struct {
        // With the host flag set, option B decides the order: 1 tries the current folder first and
        // 0 the host's search, and the other place follows if the first has nothing. With the flag
        // at 0 the search is never asked, so a file that lies only there is not found.
        const char* what;
        uint8_t hostFlag, optionB;
        const char* inCurrent;
        const char* inSearched;
        int objects;
        bool searchesAsked;
    } cases[] = {
        { "the current folder first", 1, 1, "Chart_.9CT", "Chart_.9CT", 1, false },
        { "the host's search first", 1, 0, "Chart_.9CT", "Chart_.9CT", 2, true },
        { "the search when the folder has none", 1, 1, nullptr, "Chart_.9CT", 2, true },
        { "the folder when the search finds none", 1, 0, "Chart_.9CT", nullptr, 1, true },
        { "the name without the extension is found by the search too", 1, 1, nullptr, "Chart_", 2, true },
        { "without the host's search only the folder", 0, 0, nullptr, "Chart_.9CT", 0, false },
        { "neither place: the area stays empty", 1, 0, nullptr, nullptr, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are emptied first, so that a file from the row before cannot answer for
        // this one.
        for (const auto* folder : { &current, &searched })
            for (const auto& entry : std::filesystem::directory_iterator(folder->path()))
                std::filesystem::remove(entry.path());
        if (c.inCurrent != nullptr)
            WriteChart(current, c.inCurrent, 1);
        if (c.inSearched != nullptr)
            WriteChart(searched, c.inSearched, 2);
        TheChartGlobals()->hostFlag = c.hostFlag;
        const int32_t d = NewDocument();
        NameArea(Doc(d), "Chart");
        // A new document takes this option from the defaults, so it is set after the document is
        // made and before the loading that uses it.
        Doc(d).optionB = c.optionB;
        // Reset as the last step before the load, so that only questions asked by the loading
        // itself are counted.
        searches = 0;
        ChartLoadAreaChart(Doc(d), true);
        EXPECT_EQ(Doc(d).fieldNumber, 0) << "kept in a file";
        EXPECT_EQ(c.objects, Objects(d));
        EXPECT_EQ(c.searchesAsked, searches > 0);
    }
}

// The host keeps the saved chart: a write it refuses is the save's failure, and the
// name it is given is the document's with the extension.
TEST_F(ChartFileSearchTest, SavingThroughTheHostReportsTheHostsAnswer)
{
    struct Saved {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    // The saves are collected with copies of their bytes, as they are looked at after the command
    // has returned.
    std::vector<Saved> saved;
    int16_t answer = 0;
    // This takes the place of the fixture's script, so it has to pass each selector on to Answer;
    // without that the version, process and folder questions would go unanswered.
    host.script = [&](int16_t selector, ChartParamBlock& b) {
        Answer(selector, b);
        if (selector != -101)
            return;
        uint8_t name[256] = {};
        b.GetPString(kCbText, name, 255);
        Handle h = ChartHandleOf(b.Get32(kCbHandle));
        // The handle is checked before it is opened, and its size against the length the plug-in
        // states. A failed ASSERT here leaves the script early, so nothing is recorded and the
        // count of saves shows it.
        ASSERT_TRUE(ChartIsValidHandle(h)) << "the bytes come in a host handle";
        ASSERT_EQ(b.Get32(kCbValue2), TbHandleGetSize(h));
        saved.push_back({ std::string(reinterpret_cast<char*>(name + 1), name[0]),
                          std::vector<uint8_t>(*h, *h + TbHandleGetSize(h)) });
        b.Set16(kSqError, answer);
    };
    // Both are set before the document is made, since defaults are taken over at creation.
    TheChartGlobals()->hostFlag = 1;
    TheChartGlobals()->docDefaultA = 1;
    const int32_t d = NewDocument();
    Run(60, { I32(d), Real(10), Real(10), Real(30), Real(40), Real(0) });
    NameArea(Doc(d), "Sales");
    // The host's answer must come back unchanged from the save, 0 as well as -36. The save is
    // asked for in both cases, so each pass records exactly one call.
    for (const int16_t refused : { int16_t(0), int16_t(-36) }) {
        SCOPED_TRACE(refused);
        answer = refused;
        saved.clear();
        EXPECT_EQ(refused, ChartSaveDocumentFile(Doc(d)));
        ASSERT_EQ(saved.size(), 1u);
        // The name handed to the host is the area's with the extension, without the underscore
        // that ChartAreaFileName puts in.
        EXPECT_EQ(saved[0].name, "Sales.9CT");
        ASSERT_GT(saved[0].bytes.size(), 4u);
    }
    // What was handed over is the document file itself.
    const std::string copy = (searched / "Sales.9CT").string();
    {
        // The inner block ends the stream's life, which writes out and closes the file before it
        // is read below.
        std::ofstream out(copy, std::ios::binary);
        out.write(reinterpret_cast<const char*>(saved[0].bytes.data()), std::streamsize(saved[0].bytes.size()));
    }
    const int32_t e = NewDocument();
    ASSERT_EQ(0, ChartReadDocumentFile(Doc(e), copy));
    EXPECT_EQ(1, Objects(e));
}

// Command 8 puts a document into a field and command 5 loads it from there. It runs for the
// picture field and the BLOB field, whose values differ in form but must give back the same
// document.
TEST_F(ChartFieldCommandsTest, ADocumentGoesIntoAFieldAndComesBack)
{
    const int32_t d = NewDocument();
    Run(60, { I32(d), Real(10), Real(10), Real(100), Real(60), Real(0) });
    Run(61, { I32(d), Real(110), Real(110), Real(200), Real(160) });
    // A height of 400 differs from the default of 792, so finding it in the loaded document shows
    // that the settings came along with the objects.
    Run(107, { I32(d), Real(300), Real(400) });
    for (int16_t field : { 1, 2 }) {
        SCOPED_TRACE(field);
        Run(8, { I32(d), I32(-2), I16(1), I16(field), I16(3) });
        ASSERT_EQ(0, LastError());
        EXPECT_EQ(1, Doc(d).tableNumber) << "the whole document: the field is its own";
        const int32_t e = NewDocument();
        Run(5, { I32(e), I16(1), I16(field) });
        EXPECT_EQ(0, LastError());
        Run(88, { I32(e), I32(-1) });
        EXPECT_EQ(2, Result32());
        std::vector<Arg> size { I32(e), Real(0), Real(0) };
        Run(106, size);
        EXPECT_EQ(400.0, OutReal(size[2])) << "with the settings";
    }
    // Both commands must refuse the same places with the same codes: 6 for a table that does not
    // exist, 7 for a field that does not, and 54 for the real field, which can hold no chart.
    const struct {
        int16_t table, field;
        int32_t code;
    } bad[] = { { 0, 1, 6 }, { 2, 1, 6 }, { 1, 0, 7 }, { 1, 4, 7 }, { 1, 3, 54 } };
    for (const auto& c : bad) {
        Run(8, { I32(d), I32(-2), I16(c.table), I16(c.field), I16(3) });
        EXPECT_EQ(c.code, LastError());
        Run(5, { I32(d), I16(c.table), I16(c.field) });
        EXPECT_EQ(c.code, LastError());
    }
    // Only the objects' picture, without the chart data: nothing to load back.
    Run(8, { I32(d), I32(-1), I16(1), I16(2), I16(1) });
    // Writing the picture succeeds; only loading it fails, with 17. The failure must come before
    // the document is emptied, as its two objects are still counted afterwards.
    EXPECT_EQ(0, LastError());
    Run(5, { I32(d), I16(1), I16(2) });
    EXPECT_EQ(17, LastError());
    Run(88, { I32(d), I32(-1) });
    EXPECT_EQ(2, Result32()) << "the document keeps its objects";
}

// Command 6 copies from one document to another, with 1 for the settings and 2 for the objects.
// Command 4 resets a document to the default one. The different heights and object counts show
// which part was copied.
TEST_F(ChartFieldCommandsTest, DocumentsAreCopiedAndResetFromTheDefault)
{
    const int32_t a = NewDocument();
    const int32_t b = NewDocument();
    Run(60, { I32(a), Real(10), Real(10), Real(100), Real(60), Real(0) });
    Run(107, { I32(a), Real(300), Real(400) });
    Run(60, { I32(b), Real(1), Real(1), Real(5), Real(5), Real(0) });
    auto count = [&](int32_t d) {
        Run(88, { I32(d), I32(-1) });
        return Result32();
    };
    auto height = [&](int32_t d) {
        std::vector<Arg> size { I32(d), Real(0), Real(0) };
        Run(106, size);
        return OutReal(size[2]);
    };
    Run(6, { I32(a), I32(b), I16(1) });
    // The height of 400 arrives while `b` still has its own single object. With the objects copied
    // as well, its count becomes 1 + 1 = 2: they join those already there.
    EXPECT_EQ(0, LastError());
    EXPECT_EQ(1, count(b)) << "settings only";
    EXPECT_EQ(400.0, height(b));
    Run(6, { I32(a), I32(b), I16(2) });
    EXPECT_EQ(2, count(b)) << "the objects are added";
    Run(6, { I32(a), I32(b), I16(4) });
    EXPECT_EQ(1, LastError());
    // An unknown document gives the same code 1 as an unknown choice of parts, so the copy choice
    // here is a different one from the 4 just refused.
    Run(6, { I32(a), I32(12345), I16(3) });
    EXPECT_EQ(1, LastError());

    // The default document is the template: a reset document is a copy of it.
    Run(60, { I32(-1), Real(20), Real(20), Real(40), Real(40), Real(0) });
    // Unlike the copy, the reset replaces: two objects become the template's one and the height
    // goes from 400 back to 792. The document now differs from what was stored, so a store is due.
    Run(4, { I32(b) });
    EXPECT_EQ(0, LastError());
    EXPECT_EQ(1, count(b));
    EXPECT_EQ(792.0, height(b));
    EXPECT_EQ(1, Doc(b).saveToFieldPending);
    EXPECT_EQ(1, count(-1)) << "the template keeps its own";
}

} // namespace

namespace {

class ChartShapeArraysTest : public ChartCreationCommandsTest {};

// Command 62 takes the x values and the y values as two number arrays of equal length. Each
// refused call leaves the document as it was, so the count at the end is that of the first polygon
// alone.
TEST_F(ChartShapeArraysTest, PolygonsTakeTheirPointsFromTwoArrays)
{
    const int32_t d = NewDocument();
    // The points are (10, 10), (50, 10) and (10, 10). The third closes the shape onto the first,
    // so two remain.
    Run(62, { I32(d), Array(kLvReal, { 10, 50, 10 }), Array(kLvReal, { 10, 10, 10 }) });
    EXPECT_EQ(0, LastError());
    Handle polygon = nullptr;
    ASSERT_EQ(0, ChartResolveObjectRef(Doc(d), kChartObjPolygon, Result32(), &polygon));
    EXPECT_EQ(2, ChartPointCount(ChartHandleOf(ChartObjectAs<ChartPolygonObject>(polygon)->points)))
        << "the last point equal to the first is dropped";
    // The length is one above a round limit of 32760 points; such a polygon is refused with 49 and
    // not cut short.
    std::vector<double> many(32761, 5.0);
    Run(62, { I32(d), Array(kLvReal, many), Array(kLvReal, many) });
    EXPECT_EQ(49, LastError());
    EXPECT_EQ(kChartNoValue, Result32());
    Run(62, { I32(d), Array(kLvReal, { 1, 2, 3 }), Array(kLvReal, { 1, 2 }) });
    EXPECT_EQ(35, LastError());
    Run(62, { I32(d), Array(kLvText, {}, { "1", "2", "3" }), Array(kLvReal, { 1, 2, 3 }) });
    EXPECT_EQ(35, LastError());
    // One coordinate far to the right is enough to refuse the whole polygon.
    Run(62, { I32(d), Array(kLvReal, { 1, 2, 3000 }), Array(kLvReal, { 1, 2, 3 }) });
    EXPECT_EQ(39, LastError()) << "outside the document";
    Run(88, { I32(d), I32(-1) });
    EXPECT_EQ(1, Result32());
}

// Commands 118 and 119 set pens and fills for many objects at once. Element n of each array
// belongs to object n of the first, so the arrays must be equally long, and ids may come as reals.
TEST_F(ChartShapeArraysTest, PensAndFillsOfManyObjectsFromArrays)
{
    const int32_t d = NewDocument();
    Run(60, { I32(d), Real(10), Real(10), Real(50), Real(50), Real(0) });
    const int32_t a = Result32();
    Run(61, { I32(d), Real(60), Real(60), Real(90), Real(90) });
    const int32_t b = Result32();
    Run(118, { I32(d), Array(kLvReal, { double(a), double(b) }), Array(kLvReal, { 3, 2 }),
                Array(kLvReal, { 255, 65280 }), Array(kLvReal, { 1, 3 }) });
    EXPECT_EQ(0, LastError());
    for (const auto& [id, colour, width] : { std::tuple { a, 255, 1.0 }, std::tuple { b, 65280, 3.0 } }) {
        std::vector<Arg> pen { I32(d), I32(id), I16(0), I32(0), Real(0) };
        Run(71, pen);
        EXPECT_EQ(colour, Out32(pen[3]));
        EXPECT_EQ(width, OutReal(pen[4]));
    }
    // One object and one pattern but two colours: the lengths are compared before anything is set.
    Run(119, { I32(d), Array(kLvReal, { double(a) }), Array(kLvReal, { 2 }), Array(kLvReal, { 1, 2 }) });
    EXPECT_EQ(35, LastError()) << "counts differ";
    Run(119, { I32(d), Array(kLvText, {}, { "1" }), Array(kLvReal, { 2 }), Array(kLvReal, { 1 }) });
    EXPECT_EQ(35, LastError());
    // The elements are worked through one by one, and the error left at the end is that of the
    // last one. Here `a` is valid and 999 is no object, so the call reports 12.
    Run(119, { I32(d), Array(kLvReal, { double(a), 999 }), Array(kLvReal, { 2, 2 }), Array(kLvReal, { 7, 7 }) });
    EXPECT_EQ(12, LastError()) << "the last element's code";
}

// The steps share one document, and each expected rectangle follows from the one before: `a`
// starts at 10, 10 with 40 by 40 and `b` at 100, 30 with 20 by 10.
TEST_F(ChartShapeArraysTest, ObjectsAreSelectedSizedAndAligned)
{
    const int32_t d = NewDocument();
    Run(60, { I32(d), Real(10), Real(10), Real(50), Real(50), Real(0) });
    const int32_t a = Result32();
    Run(60, { I32(d), Real(100), Real(30), Real(120), Real(40), Real(0) });
    const int32_t b = Result32();
    auto rect = [&](int32_t id) {
        std::vector<Arg> r { I32(d), I32(id), Real(0), Real(0), Real(0), Real(0) };
        Run(68, r);
        return std::vector<double> { OutReal(r[2]), OutReal(r[3]), OutReal(r[4]), OutReal(r[5]) };
    };
    Run(75, { I32(d), I32(a), I16(1) });
    EXPECT_EQ(1, ChartSelectionCount(Doc(d)));
    // Mode 2 toggles each object by itself: `a` was selected and goes out, `b` comes in. Kind 0
    // with id 0 then asks for the selected object, which must be `b`.
    Run(75, { I32(d), I32(-1), I16(2) });
    Handle selected = nullptr;
    ASSERT_EQ(0, ChartResolveObjectRef(Doc(d), 0, 0, &selected));
    EXPECT_EQ(b, ChartObjectOf(selected)->id) << "toggled: only the other one";
    Run(75, { I32(d), I32(-1), I16(0) });
    EXPECT_EQ(0, ChartSelectionCount(Doc(d)));

    // Command 77 sets width and height and leaves the top left corner in place: 10 + 30 gives the
    // right edge 40, and the height of -5 becomes 0.
    Run(77, { I32(d), I32(a), Real(30), Real(-5) });
    EXPECT_EQ((std::vector<double> { 10, 10, 40, 10 }), rect(a)) << "a negative size becomes 0";
    Run(77, { I32(d), I32(a), Real(30), Real(20) });
    // The objects line up on the rectangle that encloses them. Its right edge is 120 and its top
    // 10, so `a`, 30 wide, goes to 90 and `b` stays at 100 but moves up from 30 to 10.
    Run(99, { I32(d), I32(-1), I16(3), I16(1) });
    EXPECT_EQ(0, LastError());
    EXPECT_EQ((std::vector<double> { 90, 10, 120, 30 }), rect(a)) << "right edges and tops lined up";
    EXPECT_EQ((std::vector<double> { 100, 10, 120, 20 }), rect(b));
    // Choice 2 centres across and 0 leaves the other direction alone. The enclosing rectangle now
    // runs from 90 to 120 with its middle at 105; `a` is exactly as wide and does not move.
    Run(99, { I32(d), I32(-1), I16(2), I16(0) });
    EXPECT_EQ((std::vector<double> { 90, 10, 120, 30 }), rect(a)) << "centred on the common rectangle";
    Run(100, { I32(d), I16(0), I16(0) });
    EXPECT_EQ(46, LastError()) << "no text is being edited";
    Run(101, { I32(d), I32(-3), I16(5), I16(3) });
    EXPECT_EQ(46, LastError());
}

} // namespace

namespace {

// One table of five fields: 1 long, 2 text, 3 picture, 4 real (invisible), 5 real.
class ChartTableChecksTest : public ChartCreationCommandsTest {
protected:
    // Describes the table without any records: its field count, and for each field a type and the
    // mark for invisible ones. Any other table has no fields.
    void Answer(int16_t selector, ChartParamBlock& b) override
    {
        ChartCreationCommandsTest::Answer(selector, b);
        if (selector == -9)
            b.Set16(kCbValue1, 1);
        if (selector == -10)
            b.Set16(kCbValue1, b.Get16(kCbTable) == 1 ? 5 : 0);
        if (selector == -12) {
            const int16_t field = b.Get16(kCbField);
            // Indexed by the field number, with an unused entry 0. The range is tested before the
            // table is read, so a wrong number answers -1.
            const int16_t types[6] = { -1, 9, 2, 3, 1, 1 };
            b.Set16(kCbValue1, field >= 1 && field <= 5 ? types[field] : int16_t(-1));
            b.Set16(kCbValue4, field == 4 ? 0x100 : 0);
        }
    }
};

// Commands 26 and 28 make a chart from a table. Each row has one wrong field, and the code tells
// how: 6 no such table, 7 a field that is missing or invisible, 33 a picture for the categories or
// series, 34 values that are not numbers.
TEST_F(ChartTableChecksTest, TheTableAndItsFieldsAreCheckedBeforeAnyRecordIsRead)
{
    const int32_t d = NewDocument();
    const struct {
        const char* what;
        int16_t table, category;
        std::vector<double> series;
        int32_t code;
    } fields[] = {
        { "no table 0", 0, 1, { 5 }, 6 },
        { "no table 2", 2, 1, { 5 }, 6 },
        { "category 0", 1, 0, { 5 }, 7 },
        { "category 6", 1, 6, { 5 }, 7 },
        { "invisible category", 1, 4, { 5 }, 7 },
        { "picture category", 1, 3, { 5 }, 33 },
        { "no series", 1, 1, {}, 29 },
        { "series field 0", 1, 1, { 0 }, 7 },
        { "text series", 1, 1, { 2 }, 34 },
        { "invisible series", 1, 1, { 5, 4 }, 7 },
    };
    for (const auto& c : fields) {
        SCOPED_TRACE(c.what);
        // The series are given as an array of field numbers. Field 5, the visible real, is the
        // valid choice, so { 5, 4 } shows that the fields after the first are checked too.
        Run(26, { I32(d), I16(2), I16(1), I16(0), I16(c.table), I16(c.category), Array(kLvReal, c.series) });
        EXPECT_EQ(c.code, LastError());
        EXPECT_EQ(kChartNoValue, Result32());
    }
    const struct {
        const char* what;
        int16_t category, series, value;
        int32_t code;
    } table[] = {
        { "category 9", 9, 2, 5, 7 },
        { "picture series", 1, 3, 5, 33 },
        { "text values", 1, 2, 2, 34 },
        { "invisible values", 1, 2, 4, 7 },
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        Run(28, { I32(d), I16(2), I16(1), I16(0), I16(0), I16(1), I16(c.category), I16(c.series), I16(c.value) });
        EXPECT_EQ(c.code, LastError());
    }
    // All the fields are valid in this call, so only the type 106 can give the error. The document
    // is still empty after all the refused calls.
    Run(28, { I32(d), I16(106), I16(1), I16(0), I16(0), I16(1), I16(1), I16(2), I16(5) });
    EXPECT_EQ(31, LastError());
    EXPECT_EQ(0, ChartHandleListCount(ChartHandleOf(Doc(d).objects)));
}

} // namespace

namespace {

using ChartEditionCommandsTest = ChartCommandTest;

// Covers the commands that work by name: 54 deletes objects, 51 publishes, 52 and 53 act on an
// edition, and 55 links objects to one. The later part adds an edition to the document directly,
// as publishing is refused here.
TEST_F(ChartEditionCommandsTest, NamedObjectsAreDeletedAndNoEditionIsFound)
{
    const int32_t d = NewDocument();
    Run(60, { I32(d), Real(10), Real(10), Real(50), Real(50), Real(0) });
    Run(60, { I32(d), Real(60), Real(60), Real(90), Real(90), Real(0) });
    // The first carries the name "Total" in its link block.
    Handle first = ChartHandleListEntry(ChartHandleOf(Doc(d).objects), 1);
    const int32_t size = TbHandleGetSize(first);
    // The name goes into a block at the end of the object: 8 bytes, then the length byte and 5
    // letters, 14 in all. Growing the handle may move its data, so it is opened anew in each line
    // that follows.
    ChartSetHandleSize(first, size + 8 + 6);
    std::memset(*first + size, 0, 14);
    std::memcpy(*first + size + 8, "\x05Total", 6);
    // The length tells where the block begins, counted from the end, so it has to match the 14
    // bytes added.
    ChartObjectOf(first)->linkLength = 14;
    // The name is matched without regard to case. Only the first rectangle carries it, so the one
    // left over has id 2.
    Run(54, { I32(d), Str("total") });
    EXPECT_EQ(0, LastError());
    Run(88, { I32(d), I32(-1) });
    EXPECT_EQ(1, Result32());
    Run(64, { I32(d), I32(-1), I32(1) });
    EXPECT_EQ(2, Result32()) << "the other one stays";
    for (int32_t command : { 52, 53 }) {
        Run(command, { I32(d), Str("Sales") });
        EXPECT_EQ(5, LastError()) << command;
    }
    Run(55, { I32(d), I32(-1), Str("Sales") });
    EXPECT_EQ(5, LastError());
    Run(51, { I32(d), I32(-1), Str("Sales") });
    EXPECT_EQ(kChartEditionsUnavailable, LastError()) << "the edition services are not served";
    EXPECT_EQ(0, Doc(d).editions) << "the edition refused is let go";
    // Without a name the dialogs ask; with no form to show they count as cancelled.
    for (int32_t command : { 51, 52, 53, 54, 55 }) {
        // Commands 51 and 55 also take the objects concerned, so their argument list is one
        // longer. The empty name sends all five to their dialogs.
        if (command == 51 || command == 55)
            Run(command, { I32(d), I32(-1), Str("") });
        else
            Run(command, { I32(d), Str("") });
        EXPECT_EQ(kChartErrCancelled, LastError()) << command;
    }
    // An edition the document holds takes members once, and stops being published.
    Handle edition = nullptr;
    ASSERT_EQ(0, ChartNewEdition(5, &edition));
    ChartSetEditionName(edition, reinterpret_cast<const uint8_t*>("\x05Sales"));
    reinterpret_cast<ChartEdition*>(*edition)->format = kChartEditionPicture;
    // From here on the document holds the edition. The test keeps using its handle only to look at
    // the members, and no longer once the edition has been withdrawn.
    ChartAddEdition(Doc(d), edition);
    Run(55, { I32(d), I32(-1), Str("sales") });
    EXPECT_EQ(0, LastError());
    // The document has a single object left, so linking all of them gives one member.
    EXPECT_EQ(1, ChartHandleListCount(ChartHandleOf(reinterpret_cast<ChartEdition*>(*edition)->members)));
    Run(55, { I32(d), I32(-1), Str("Sales") });
    EXPECT_EQ(22, LastError()) << "already linked to objects";
    // Withdrawing the edition takes it out of the document, after which the same name is as
    // unknown as it was at the start, with code 5.
    Run(52, { I32(d), Str("Sales") });
    EXPECT_EQ(0, LastError());
    EXPECT_EQ(0, ChartEditionCount(Doc(d)));
    Run(52, { I32(d), Str("Sales") });
    EXPECT_EQ(5, LastError());
}

} // namespace

namespace {

// Adds text arguments: the language passes a text as a handle in a 32-bit cell. The handles stay
// with the test and are disposed of at its end, so a command has to copy what it wants to keep.
class ChartTextCommandsTest : public ChartCommandTest {
protected:
    void TearDown() override
    {
        for (Handle h : texts)
            TbHandleDispose(h);
        ChartCommandTest::TearDown();
    }
    Arg Text(const std::string& s)
    {
        // An empty text still gets a handle, of size 0, so the command sees an empty text and not
        // a missing one.
        Handle h = TbHandleNew(int32_t(s.size()));
        if (!s.empty())
            std::memcpy(*h, s.data(), s.size());
        texts.push_back(h);
        return I32(ChartHandleValue(h));
    }
    std::vector<Handle> texts;
};

// Command 58 makes a text object, 70 sets its font, size, style, colour and justification, and 69
// reads them. As with pens, -2 addresses the defaults and -1 all objects.
TEST_F(ChartTextCommandsTest, TextObjectsTakeTheDefaultStyleAndChangeIt)
{
    const int32_t d = NewDocument();
    Run(70, { I32(d), I32(-2), I16(3), I16(14), I16(1), I32(0x0000FF), I16(1) });
    ASSERT_EQ(0, LastError());
    // Left and right are both 10. The text gets a width of 216, so its right edge lies at 226,
    // whereas a rectangle without width is refused.
    Run(58, { I32(d), Real(10), Real(10), Real(10), Real(30), Text("Sales") });
    ASSERT_EQ(0, LastError());
    const int32_t id = Result32();
    std::vector<Arg> rect { I32(d), I32(id), Real(0), Real(0), Real(0), Real(0) };
    Run(68, rect);
    EXPECT_EQ(226.0, OutReal(rect[4])) << "a text without width is widened to 216 points";
    std::vector<Arg> attributes { I32(d), I32(id), I16(0), I16(0), I16(0), I32(0), I16(0) };
    Run(69, attributes);
    EXPECT_EQ(0, LastError());
    EXPECT_EQ(3, Out16(attributes[2]));
    EXPECT_EQ(14, Out16(attributes[3]));
    EXPECT_EQ(1, Out16(attributes[4]));
    EXPECT_EQ(0x0000FF, Out32(attributes[5]));
    EXPECT_EQ(1, Out16(attributes[6]));

    Run(58, { I32(d), Real(100), Real(100), Real(200), Real(130), Text("North") });
    const int32_t other = Result32();
    // Only size and justification are given, the rest is -1 and kept. Both texts therefore share
    // font and colour but not size, which the reading of all objects then answers with -1.
    Run(70, { I32(d), I32(other), I16(-1), I16(20), I16(-1), I32(-1), I16(2) });
    EXPECT_EQ(0, LastError());
    attributes = { I32(d), I32(-1), I16(0), I16(0), I16(0), I32(0), I16(0) };
    Run(69, attributes);
    EXPECT_EQ(3, Out16(attributes[2])) << "the same font in both";
    EXPECT_EQ(-1, Out16(attributes[3])) << "the sizes differ";
    EXPECT_EQ(0x0000FF, Out32(attributes[5]));

    Run(58, { I32(d), Real(10), Real(10), Real(50), Real(30), Text("") });
    EXPECT_EQ(38, LastError());
    Run(58, { I32(d), Real(10), Real(10), Real(50), Real(30), Text(std::string(32001, 'x')) });
    EXPECT_EQ(2, LastError());
    // Each of the five values lies outside its range, which counts as not given, so nothing is
    // left to change.
    Run(70, { I32(d), I32(id), I16(0), I16(3), I16(32), I32(-1), I16(3) });
    EXPECT_EQ(45, LastError());
    Run(60, { I32(d), Real(300), Real(300), Real(320), Real(320), Real(0) });
    // The id is taken from the result while the list is being built, before Run clears the result
    // cell for the new command.
    Run(69, { I32(d), I32(Result32()), I16(0), I16(0), I16(0), I32(0), I16(0) });
    EXPECT_EQ(52, LastError()) << "a rectangle has no text";

    // The text and its style go into the document stream and come back.
    std::vector<uint8_t> bytes;
    ASSERT_EQ(0, ChartWriteDocumentBytes(Doc(d), bytes));
    const int32_t e = NewDocument();
    ASSERT_EQ(0, ChartReadDocumentBytes(Doc(e), bytes.data(), int32_t(bytes.size())));
    // The old id is used in the new document, so the stream must keep the ids. The size 20 and
    // justification 2 belong to this text alone and were not the defaults.
    attributes = { I32(e), I32(other), I16(0), I16(0), I16(0), I32(0), I16(0) };
    Run(69, attributes);
    EXPECT_EQ(20, Out16(attributes[3]));
    EXPECT_EQ(2, Out16(attributes[6]));
}

// The style two texts share: the bits both have, 0x8000 when they have none in common
// or differ with nothing in common.
TEST_F(ChartTextCommandsTest, TwoTextsShareTheStyleBitsBothHave)
{
    struct Case {
        int16_t first, second, want;
    };
    // Different styles are combined bit by bit: 1 and 3 give 1, and 5 and 6 give 4. Styles 0 and 1
    // give nothing in common, hence the marker, while two plain texts are equal and answer 0,
    // which must not be taken for the marker.
    const std::vector<Case> cases {
        { 1, 1 | 2, 1 },       // bold and bold italic: bold
        { 0, 1, int16_t(0x8000) }, // plain and bold
        { 1 | 4, 2 | 4, 4 },   // underline in both
        { 0, 0, 0 },           // both plain
    };
    for (const Case& c : cases) {
        const int32_t d = NewDocument();
        std::vector<int32_t> ids;
        for (int16_t face : { c.first, c.second }) {
            Run(58, { I32(d), Real(10), Real(10), Real(100), Real(30), Text("Sales") });
            ASSERT_EQ(0, LastError());
            ids.push_back(Result32());
            // Only the style is given. The other values stay as the defaults made them, so the two
            // texts can differ in nothing else.
            Run(70, { I32(d), I32(ids.back()), I16(-1), I16(-1), I16(face), I32(-1), I16(-1) });
            ASSERT_EQ(0, LastError());
        }
        std::vector<Arg> attributes { I32(d), I32(-1), I16(0), I16(0), I16(0), I32(0), I16(0) };
        Run(69, attributes);
        EXPECT_EQ(0, LastError());
        EXPECT_EQ(c.want, Out16(attributes[4])) << c.first << " and " << c.second;
    }
}

// Two selected texts: the alignment they share or the mixed marker, the justification
// menu's check from it, and the format their field references share.
TEST_F(ChartTextCommandsTest, SelectedTextsShareTheirAlignmentAndReferenceFormat)
{
    // What two selected texts give together. The language counts justification 0, 1, 2, while the
    // chart keeps -1 for right, so 2 is expected back as -1. The menu item checked is 1 left, 2
    // centre, 3 right, or 0 when they differ.
    struct Case {
        const char* what;
        int16_t first, second;  // the language's justification, 0 left, 1 centre, 2 right
        std::vector<std::string> formats[2];
        int32_t alignment;
        int16_t checked;
        std::string format;
    };
    // A text without references has no say in the common format, so the third row answers "0%". An
    // empty format does count: in the last row it differs from "0", and the answer is empty.
    const std::vector<Case> cases {
        { "both right, same format", 2, 2, { { "#.##" }, { "#.##", "#.##" } }, -1, 3, "#.##" },
        { "left and centre, formats differ", 0, 1, { { "#.##" }, { "0" } }, kChartMixedAlignment, 0, "" },
        { "both centre, one without references", 1, 1, { { "0%" }, {} }, 1, 2, "0%" },
        { "one reference without a format", 0, 0, { { "" }, { "0" } }, 0, 1, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t d = NewDocument();
        for (int i = 0; i < 2; ++i) {
            Run(58, { I32(d), Real(10), Real(10 + 40 * i), Real(100), Real(30), Text("Sales") });
            ASSERT_EQ(0, LastError());
            Run(70, { I32(d), I32(Result32()), I16(-1), I16(-1), I16(-1), I32(-1), I16(i == 0 ? c.first : c.second) });
            ASSERT_EQ(0, LastError());
        }
        ChartDocument& doc = Doc(d);
        Handle list = ChartHandleOf(doc.objects);
        ASSERT_EQ(2, ChartHandleListCount(list));
        for (int16_t i = 1; i <= 2; ++i) {
            std::vector<ChartTextRun> runs;
            for (const std::string& f : c.formats[i - 1])
                runs.push_back(ChartTextRun { 1, 1, 0, 0, 0, "[Sales]F1", f });
            // The references are put into the texts directly, each run a single character standing
            // for the same field, so the rows differ only in the formats.
            ASSERT_EQ(0, ChartSetTextRuns(ChartHandleListEntry(list, i), runs));
        }
        // Asked before anything is selected: the answer must come from the defaults even though
        // the texts themselves are justified otherwise.
        EXPECT_EQ(0, ChartSelectionValue(doc, ChartAttribute::TextAlignment)) << "nothing selected: the default";
        EXPECT_EQ("", ChartSelectionReferenceFormat(doc));
        for (int16_t i = 1; i <= 2; ++i)
            ChartSelectObject(doc, ChartHandleListEntry(list, i), true);
        EXPECT_EQ(c.alignment, ChartSelectionValue(doc, ChartAttribute::TextAlignment));
        EXPECT_EQ(c.format, ChartSelectionReferenceFormat(doc));
        // The menu's check is worked out from the selection only when the menus are updated, so
        // this has to come after the selecting.
        ChartUpdateMenus(doc);
        EXPECT_EQ(c.checked, doc.menuState[12].spare) << "the justification menu's check";
    }
}

} // namespace

namespace {

std::vector<int16_t> gOptions;

// A 3D type (none is built yet, so no handler is displaced) that keeps three options
// and checks none.
int16_t OptionsType(ChartDocument*, int16_t message, void* data, int32_t*, Handle)
{
    // The options go out in a new handle, a 16-bit count and then the values: three options make 2
    // + 3 * 2 = 8 bytes. The caller receives the handle through `data`.
    if (message == kChartMsgOptionsGet) {
        Handle h = ChartNewHandle(int32_t(2 + 2 * gOptions.size()));
        const int16_t n = int16_t(gOptions.size());
        std::memcpy(*h, &n, 2);
        std::memcpy(*h + 2, gOptions.data(), 2 * gOptions.size());
        *static_cast<Handle*>(data) = h;
    }
    // Here `data` is the handle itself, not a pointer to one. As many options are read as the type
    // has, so the caller must send a block at least that long.
    if (message == kChartMsgOptionsSet) {
        Handle h = static_cast<Handle>(data);
        std::memcpy(gOptions.data(), *h + 2, 2 * gOptions.size());
    }
    // The two depths are the first two options, 4 bytes in all, passed straight through `data`
    // without a handle.
    if (message == kChartMsgDepthGet)
        std::memcpy(data, gOptions.data(), 4);
    if (message == kChartMsgDepthSet)
        std::memcpy(gOptions.data(), data, 4);
    return 0;
}

class ChartTypeOptionsTest : public ChartAttributeCommandsTest {
protected:
    void SetUp() override
    {
        ChartAttributeCommandsTest::SetUp();
        gOptions = { 10, 20, 30 };
        // The table of types outlives the test, so the handler put in here has to be taken out
        // again in TearDown. The options are filled first, since the handler reads them.
        ASSERT_TRUE(ChartRegisterTypeHandler(105, OptionsType));
    }
    void TearDown() override
    {
        ChartRegisterTypeHandler(105, nullptr);
        ChartAttributeCommandsTest::TearDown();
    }
};

TEST_F(ChartTypeOptionsTest, OptionsPassThroughTheTypeAndDepthsAreFor2DCharts)
{
    const int32_t d = NewDocument();
    const int32_t chart = MakeChart(d, 105);
    // The array has room for two of the type's three options. Its contents are shared by all
    // copies of the record, so what command 86 writes can be read through `into` although the
    // command was given a copy.
    Arg into = Array(kLvLong, { 0, 0 });
    Run(86, { I32(d), I32(chart), into });
    EXPECT_EQ(0, LastError());
    LanguageValueRecord a;
    std::memcpy(static_cast<void*>(&a), into.bytes.data(), sizeof a);
    LanguageValueRecord e;
    GetArrayElement(a, 2, 0, false, e);
    EXPECT_EQ(20, e.Long()) << "as far as the array goes";

    // Four values for three options: 11 and 33 are taken, 70000 does not fit 16 bits and leaves
    // the 20, and the 44 has no option to go to.
    Run(87, { I32(d), I32(chart), Array(kLvReal, { 11, 70000, 33, 44 }) });
    EXPECT_EQ(0, LastError());
    EXPECT_EQ((std::vector<int16_t> { 11, 20, 33 }), gOptions) << "an option out of 16 bits stays";
    Run(87, { I32(d), I32(chart), Array(kLvText, {}, { "1" }) });
    EXPECT_EQ(35, LastError());

    Run(46, { I32(d), I32(chart), I16(0), I16(0) });
    EXPECT_EQ(55, LastError()) << "2D only";
    Run(47, { I32(d), I32(chart), I16(1), I16(1) });
    EXPECT_EQ(55, LastError());
    const int32_t flat = MakeChart(d, 2);
    Run(47, { I32(d), I32(flat), I16(-100), I16(101) });
    EXPECT_EQ(0, LastError());
}

TEST_F(ChartTypeOptionsTest, PreferencesPrintingAndTheCreationDialog)
{
    const int32_t d = NewDocument();
    // Command 105 sets the four preferences and 104 reads them. The first call gives each a known
    // value, against which the next one shows what is kept.
    Run(105, { I32(d), I16(1), I16(0), I16(5), I16(0) });
    std::vector<Arg> prefs { I32(d), I16(-1), I16(-1), I16(-1), I16(-1) };
    Run(104, prefs);
    EXPECT_EQ((std::vector<int16_t> { 1, 0, 5, 0 }),
        (std::vector<int16_t> { Out16(prefs[1]), Out16(prefs[2]), Out16(prefs[3]), Out16(prefs[4]) }));
    // The -1 in first and last place keeps 1 and 0, the 3 becomes 1 as any flag above 0 does, and
    // the type 9 is not valid, so the 5 stays.
    Run(105, { I32(d), I16(-1), I16(3), I16(9), I16(-1) });
    Run(104, prefs);
    EXPECT_EQ((std::vector<int16_t> { 1, 1, 5, 0 }),
        (std::vector<int16_t> { Out16(prefs[1]), Out16(prefs[2]), Out16(prefs[3]), Out16(prefs[4]) }))
        << "negative flags and a bad type keep";
    Run(56, { I32(d), I16(0), I16(0) });
    EXPECT_EQ(59, LastError()) << "no print settings";
    Run(57, { I32(d), I16(-1), I16(0), I16(0) });
    EXPECT_EQ(6, LastError());
    stackShort = true;
    // Command 500 gives its code as the result as well as the last error, so both are read. The
    // lack of stack must be found before the dialog is tried.
    Run(500, { I32(d), I16(0) });
    EXPECT_EQ(-9996, LastError());
    EXPECT_EQ(-9996, Result32());
    stackShort = false;
    // A host without forms gives no dialog: the creation ends as cancelled, no error.
    EXPECT_EQ(0, Run(500, { I32(d), I16(0) }));
    // A cancelled dialog appears only in the result: the entry answers 0, and the number 20 is
    // what the caller has to look at.
    EXPECT_EQ(20, Result32());
    EXPECT_EQ(0, ChartHandleListCount(ChartHandleOf(Doc(d).objects))) << "nothing made";
}

} // namespace

namespace {

using ChartFileCommandsTest = ChartCommandTest;

// Command 3 saves a document and command 2 opens one, each with a path or, if that is empty,
// through the file dialog. Every saved file is opened into a fresh document and its objects
// counted.
TEST_F(ChartFileCommandsTest, DocumentsAreSavedAndOpenedByPathAndType)
{
    testsupport::TempDir dir;
    const int32_t d = NewDocument();
    Run(60, { I32(d), Real(10), Real(10), Real(100), Real(60), Real(0) });
    // An empty type and the three letters CTD both save as CTDC, and TEXT is written as given.
    // Whatever the type, the file can be opened again.
    const struct {
        const char* type;
        uint32_t saved;
    } cases[] = { { "", MakeOSType('C', 'T', 'D', 'C') }, { "CTD", MakeOSType('C', 'T', 'D', 'C') },
        { "TEXT", MakeOSType('T', 'E', 'X', 'T') } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string path = (dir / (std::string("Chart") + c.type)).string();
        Run(3, { I32(d), Str(path), Str(c.type), I16(0) });
        ASSERT_EQ(0, LastError());
        uint32_t type = 0, creator = 0;
        ASSERT_EQ(0, HostReadAfpInfo(path, type, creator));
        EXPECT_EQ(c.saved, type);
        EXPECT_EQ(MakeOSType('7', 'Q', '0', '6'), creator);
        const int32_t e = NewDocument();
        Run(2, { I32(e), Str(path), I16(0) });
        EXPECT_EQ(0, LastError());
        Run(88, { I32(e), I32(-1) });
        EXPECT_EQ(1, Result32());
    }
    // The open fails before the present contents are dropped, so the single rectangle is still
    // there.
    Run(2, { I32(d), Str((dir / "Missing").string()), I16(0) });
    EXPECT_NE(0, LastError());
    Run(88, { I32(d), I32(-1) });
    EXPECT_EQ(1, Result32()) << "a failed open keeps the document";
    // Without a path the file dialogs ask; a cancel is 20 and changes nothing.
    DialogProvider* keep = DialogProviderInstall(&DialogScript());
    // The scripted provider is shared, so steps left over from earlier use are dropped first. Each
    // dialog that opens then takes the next step pushed.
    DialogScript().Reset();
    const std::string asked = (dir / "Asked").string();
    DialogScript().Push(DialogScriptStep::Save(asked));
    Run(3, { I32(d), Str(""), Str(""), I16(0) });
    EXPECT_EQ(0, LastError());
    uint32_t type = 0, creator = 0;
    EXPECT_EQ(0, HostReadAfpInfo(asked, type, creator));
    EXPECT_EQ(MakeOSType('C', 'T', 'D', 'C'), type);
    const int32_t e = NewDocument();
    // The dialog returns the file just saved under the chosen name, so this open also shows that
    // the save really wrote there.
    DialogScript().Push(DialogScriptStep::Open({ asked }));
    Run(2, { I32(e), Str(""), I16(0) });
    EXPECT_EQ(0, LastError());
    Run(88, { I32(e), I32(-1) });
    EXPECT_EQ(1, Result32()) << "the file chosen was read";
    // A cancelled dialog is told by the last error. The document `e` already holds one object by
    // now, which must survive both cancels.
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::OpenFile));
    Run(2, { I32(e), Str(""), I16(0) });
    EXPECT_EQ(kChartErrCancelled, LastError());
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::SaveFile));
    Run(3, { I32(e), Str(""), Str(""), I16(0) });
    EXPECT_EQ(kChartErrCancelled, LastError());
    Run(88, { I32(e), I32(-1) });
    EXPECT_EQ(1, Result32());
    DialogScript().Reset();
    // The provider found at the start is put back. The checks since it was replaced are all
    // EXPECTs, so a failure among them still lets the test reach this line.
    DialogProviderInstall(keep);
}

} // namespace
