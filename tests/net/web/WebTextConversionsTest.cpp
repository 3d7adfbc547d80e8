#include "net/web/WebTextConversions.h"

#include "language/runtime/LanguageValue.h"
#include "support/drawing/PortDrawing.h"
#include "toolbox/Ports.h"

#include "tests/net/web/WebFixture.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <sys/wait.h>

namespace {

using namespace webtest;
using WebTextConversionsTest = WebFixture;

std::string Decode(Handle (*f)(Handle), const std::string& text)
{
    Handle source = HandleOf(text);
    std::string out = Take(f(source));
    EXPECT_EQ(Of(source), text) << "the source stays";
    TbHandleDispose(source);
    return out;
}

TEST_F(WebTextConversionsTest, UrlTextDecodes)
{
    struct Case {
        std::string text, decoded;
    } cases[] = {
        { "a+b%41", "a bA" },     { "%e9t%C3%A9", "\xE9t\xC3\xA9" }, { "100%", "100%" },
        { "%4", "%4" },           { "%zz", "%zz" },                   { "%%41", "%A" },
        { "", "" },               { "%00x", std::string("\0x", 2) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(DecodeURLText, c.text), c.decoded) << c.text;
}

TEST_F(WebTextConversionsTest, ReceivedBytesBecomeTheSystemsText)
{
    struct Case {
        int32_t set;
        std::string received, text;
    } cases[] = {
        { 0, "caf\xE9 \xDF", "caf\x8E \xA7" },      // through 'ISO ' 1
        { 0, "\x80", "\xDB" },                        // the euro sign as browsers send it
        { 2, "caf\xE9", "caf\xE9" },                  // double-byte sets unchanged
        { 6, "\x80\xE9", "\xDB\x8E" },                // through the from-web table ('MapC' 128)
    };
    LoadWebSettings(); // the from-web table from the shipped 'MapC' 128
    for (const Case& c : cases) {
        TheWebSettings().characterSet = c.set;
        EXPECT_EQ(Decode(ConvertFromWeb, c.received), c.text) << c.set;
    }
    TheWebSettings().characterSet = 0;
    EXPECT_EQ(Decode(DecodeFromWeb, "caf%E9+au+lait"), "caf\x8E au lait");
}

TEST_F(WebTextConversionsTest, EncodersUseTheSettingsCharacterSet)
{
    SetExtendedCharacters(false);
    EXPECT_EQ(Take(EncodeHTML("<\x8E>", 3)), "&#60;&#233;&#62;");
    Handle h = HandleOf("a b/\x8E");
    EXPECT_EQ(Take(UrlEncodeHandle(h)), "a%20b/%E9");
    EXPECT_EQ(Take(EncodeHTMLHandle(h)), "a b/&#233;");
    TbHandleDispose(h);
}

TEST_F(WebTextConversionsTest, TextsBecomeValuesByTheirKind)
{
    struct Case {
        const char* what;
        LanguageValueRecord value;
        std::string text;
        std::function<void(const LanguageValueRecord&)> check;
    } cases[] = {
        { "long", MakeLong(7), "12.5", [](const LanguageValueRecord& v) { EXPECT_EQ(v.Long(), 12); } },
        { "real", MakeReal(0), "12.5", [](const LanguageValueRecord& v) { EXPECT_DOUBLE_EQ(v.Real(), 12.5); } },
        { "integer", MakeInteger(0), "-7", [](const LanguageValueRecord& v) { EXPECT_EQ(v.Integer(), -7); } },
        { "integer out of range", MakeInteger(0), "99999",
          [](const LanguageValueRecord& v) { EXPECT_EQ(v.Integer(), 32767); } },
        { "boolean", MakeBoolean(false), "1", [](const LanguageValueRecord& v) { EXPECT_TRUE(v.Boolean()); } },
        { "time", MakeTime(0), "01:02:03", [](const LanguageValueRecord& v) { EXPECT_EQ(v.Long(), 3723); } },
        { "fixed string keeps its capacity", MakeFixedString(3, PString("")), "abcdef",
          [](const LanguageValueRecord& v) { EXPECT_EQ(std::string((const char*)v.FixedText() + 1, v.FixedText()[0]), "abc"); } },
        { "text", MakeUndefined(), "free text",
          [](const LanguageValueRecord& v) {
              ASSERT_EQ(v.type, kLvText);
              EXPECT_EQ(std::string(*v.TextHandle(), size_t(v.TextCount())), "free text");
          } },
    };
    for (Case& c : cases) {
        Handle text = HandleOf(c.text);
        AssignValueFromText(text, c.value);
        SCOPED_TRACE(c.what);
        c.check(c.value);
        ClearValue(c.value);
        TbHandleDispose(text);
    }
    // A BLOB takes the whole handle, beyond 80 bytes.
    LanguageValueRecord blob;
    blob.type = kLvBlob;
    Handle big = HandleOf(std::string(300, 'x'));
    AssignValueFromText(big, blob);
    EXPECT_EQ(blob.DataSize(), 300);
    ClearValue(blob);
    TbHandleDispose(big);
}

TEST_F(WebTextConversionsTest, ValuesBecomeText)
{
    Str255 noFormat = {};
    struct Case {
        const char* what;
        LanguageValueRecord value;
        std::string text;
    } cases[] = {
        { "long", MakeLong(-42), "-42" },
        { "integer", MakeInteger(7), "7" },
        { "boolean", MakeBoolean(true), "1" },
        { "alpha", MakeAlpha(PString("abc")), "abc" },
        { "fixed string", MakeFixedString(10, PString("xy")), "xy" },
        { "text", MakeText("hello", 5), "hello" },
        { "undefined", MakeUndefined(), "" },
    };
    for (Case& c : cases) {
        EXPECT_EQ(Take(ValueToTextHandle(c.value, false, noFormat)), c.text) << c.what;
        ClearValue(c.value);
    }
}

TEST_F(WebTextConversionsTest, SearchesAndRanges)
{
    Handle page = HandleOf("<html><!--7qvar x--></html>");
    EXPECT_EQ(FindText("7QVar", page), 10);
    EXPECT_EQ(FindText("7QVAR y", page), -1);
    EXPECT_EQ(FindText("", page), -1);
    EXPECT_EQ(FindCharInHandle('<', page, 1), 6);
    EXPECT_EQ(FindCharInHandle('#', page, 0), -1);
    EXPECT_EQ(Take(CopyHandleRange(page, 1, 4)), "html");
    EXPECT_EQ(Take(CopyHandleRange(page, 4, 1)), "");
    TbHandleDispose(page);

    // Beyond one window of 32,767 bytes, and across the windows' seam.
    for (int32_t at : { 40000, 32765, 32767 }) {
        std::string text(70000, 'a');
        text.replace(size_t(at), 5, "7QVAR");
        Handle big = HandleOf(text);
        EXPECT_EQ(FindText("7qvar", big), at) << at;
        TbHandleDispose(big);
    }

    // A second byte that equals the searched byte is not a match.
    BuildLeadByteTable(1);
    Handle sjis = HandleOf("\x83\x5C\\");
    EXPECT_EQ(FindCharInHandle('\\', sjis, 0), 2);
    TbHandleDispose(sjis);
}

TEST_F(WebTextConversionsTest, PathSegmentsWalkTheUrl)
{
    Handle url = HandleOf("/7QACTION/Method/rest");
    struct Case {
        int32_t from;
        const char* segment;
        int32_t to;
    } cases[] = {
        { -1, "Method", 16 }, // from the first "/" after the leading one
        { 0, "Method", 16 },
        { 9, "Method", 16 },
        { 16, "rest", 21 },
        { 21, "", 21 },
    };
    for (const Case& c : cases) {
        int32_t position = c.from;
        EXPECT_EQ(Take(NextPathSegment(url, position)), c.segment) << c.from;
        EXPECT_EQ(position, c.to) << c.from;
    }
    int32_t position = 9;
    EXPECT_EQ(Take(RestOfText(url, position)), "Method/rest");
    EXPECT_EQ(position, 21);
    TbHandleDispose(url);
}

TEST_F(WebTextConversionsTest, TagErrorsAndFontTags)
{
    TextBuffer out;
    TextBufferInit(&out, false, false);
    Handle tag = HandleOf("<!--7QVAR [T]<F> and more");
    ASSERT_EQ(AppendTagError(tag, 0, &out), noErr);
    ASSERT_EQ(CloseFontTag(&out, 0), noErr);
    ASSERT_EQ(CloseFontTag(&out, 3), noErr);
    Handle h = TrimTextBuffer(&out);
    EXPECT_EQ(Of(h), "&lt;!--7QVAR [T]&lt;F&gt; : the tag does not end with --&gt;</FONT>");
    TbHandleDispose(h);
    TbHandleDispose(tag);
}

// --- WBMP ---

// A picture for PaintBlack: its frame, then black rectangles relative to the frame.
Handle PictureOf(int16_t width, int16_t height, const std::vector<TbRect>& blacks)
{
    Handle h = TbHandleNew(10 + int32_t(blacks.size() * sizeof(TbRect)));
    auto* p = reinterpret_cast<uint8_t*>(*h);
    const int16_t words[5] = { 0, 50, 60, int16_t(50 + height), int16_t(60 + width) };
    for (int i = 0; i < 5; ++i) {
        p[2 * i] = uint8_t(uint16_t(words[i]) >> 8);
        p[2 * i + 1] = uint8_t(words[i]);
    }
    std::memcpy(p + 10, blacks.data(), blacks.size() * sizeof(TbRect));
    return h;
}

void PaintBlack(Handle picture, const TbRect& dest)
{
    const int32_t size = TbHandleGetSize(picture);
    for (int32_t at = 10; at + int32_t(sizeof(TbRect)) <= size; at += int32_t(sizeof(TbRect))) {
        TbRect r;
        std::memcpy(&r, *picture + at, sizeof r);
        TbForeColorSet(RGBColor { 0, 0, 0 });
        TbRectPaint(TbRect { int16_t(dest.top + r.top), int16_t(dest.left + r.left), int16_t(dest.top + r.bottom),
                             int16_t(dest.left + r.right) });
    }
}

// The pixels an independent decoder reads: wbmptopbm's PBM, 1 for black.
std::vector<std::vector<bool>> DecodeWithNetpbm(const std::string& wbmp, const testsupport::TempDir& dir)
{
    const std::string in = (dir.path() / "picture.wbmp").string();
    const std::string out = (dir.path() / "picture.pbm").string();
    testsupport::WriteFileBytes(in, std::vector<uint8_t>(wbmp.begin(), wbmp.end()));
    const std::string command = "wbmptopbm '" + in + "' > '" + out + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wbmptopbm (netpbm) must be installed";
    const std::vector<uint8_t> pbm = testsupport::ReadFileBytes(out);
    std::vector<std::vector<bool>> rows;
    // "P4\n<w> <h>\n" then rows of bits.
    int width = 0, height = 0, consumed = 0;
    if (std::sscanf(reinterpret_cast<const char*>(pbm.data()), "P4 %d %d%n", &width, &height, &consumed) != 2)
        return rows;
    const size_t start = size_t(consumed) + 1;
    const int rowBytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y) {
        std::vector<bool> row;
        for (int x = 0; x < width; ++x) {
            const size_t at = start + size_t(y * rowBytes + x / 8);
            row.push_back(at < pbm.size() && (pbm[at] & (0x80 >> (x % 8))) != 0);
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_F(WebTextConversionsTest, WbmpHeadsCountWidthsInSevenBitGroups)
{
    struct Case {
        uint32_t value;
        std::vector<uint8_t> bytes;
    } cases[] = { { 0, { 0 } }, { 127, { 0x7F } }, { 128, { 0x81, 0x00 } }, { 200, { 0x81, 0x48 } },
                  { 255, { 0x81, 0x7F } }, { 16384, { 0x81, 0x80, 0x00 } } };
    for (const Case& c : cases) {
        uint8_t out[5] = {};
        const int32_t n = WriteWbmpInteger(c.value, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.value;
    }
}

TEST_F(WebTextConversionsTest, AWbmpDecodesToThePixelsDrawn)
{
    const TbPictureDrawer saved = TbPictureDrawerSet(&PaintBlack);
    testsupport::TempDir dir;
    struct Case {
        int16_t width, height;
        std::vector<TbRect> blacks;
        std::vector<uint8_t> head;
    } cases[] = {
        { 200, 10, { { 2, 3, 5, 190 }, { 0, 0, 10, 1 } }, { 0, 0, 0x81, 0x48, 10 } },
        { 13, 7, { { 1, 1, 6, 12 } }, { 0, 0, 13, 7 } },
        { 300, 2, { { 0, 250, 2, 300 } }, { 0, 0, 0x81, 0x7F, 2 } }, // 255 wide at most
    };
    for (const Case& c : cases) {
        Handle picture = PictureOf(c.width, c.height, c.blacks);
        const std::string wbmp = Take(EncodeWBMP(picture));
        TbHandleDispose(picture);
        ASSERT_GE(wbmp.size(), c.head.size());
        EXPECT_EQ(std::vector<uint8_t>(wbmp.begin(), wbmp.begin() + long(c.head.size())), c.head) << c.width;
        const int width = std::min<int>(c.width, 255);
        const auto rows = DecodeWithNetpbm(wbmp, dir);
        ASSERT_EQ(rows.size(), size_t(c.height)) << c.width;
        for (int y = 0; y < c.height; ++y) {
            ASSERT_EQ(rows[size_t(y)].size(), size_t(width));
            for (int x = 0; x < width; ++x) {
                bool black = false;
                for (const TbRect& r : c.blacks)
                    black = black || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                EXPECT_EQ(rows[size_t(y)][size_t(x)], black) << c.width << " at " << x << "," << y;
            }
        }
    }
    // Without a picture: one white pixel.
    EXPECT_EQ(Take(EncodeWBMP(nullptr)), std::string("\0\0\x01\x01\x80", 5));
    TbPictureDrawerSet(saved);
}

} // namespace
