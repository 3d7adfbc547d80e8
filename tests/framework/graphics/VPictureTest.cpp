// Pictures and image data: kinds, sizes, the stream and hexadecimal forms (with
// damaged input), conversions through the engine, loading a picture file.
#include "framework/graphics/VPicture.h"

#include "framework/core/VEngine.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VText.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileError.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VMemResFile.h"
#include "framework/files/VPtrStream.h"
#include "framework/graphics/PictureServices.h"
#include "tests/framework/graphics/PictTestSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A null handle, or one whose master pointer is null, gives an empty vector. Tests can therefore
// compare a picture without data directly with an empty byte list.
Bytes BytesOf(Handle h) { return h && *h ? Bytes(*h, *h + TbHandleGetSize(h)) : Bytes(); }

// The caller owns the new handle and has to dispose of it or hand it to a picture that takes
// ownership.
Handle HandleOf(const Bytes& b)
{
    Handle h = TbHandleNew(int32_t(b.size()));
    // For an empty vector data() may be null, which memcpy must not be given even for a length of
    // 0.
    if (!b.empty())
        std::memcpy(*h, b.data(), b.size());
    return h;
}

VText Path(const std::string& utf8)
{
    VText t;
    VPath::SetUtf8(t, utf8);
    return t;
}

// The bytes come back in the big-endian file form. They go through picttest::HostForm before a
// VPictData is built from them, while VQTimeData and picture files take them as they are.
Bytes SmallPicture(int16_t w = 30, int16_t h = 20)
{
    picttest::Pict p(w, h);
    return p.End();
}

class Pictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Noted before CreateMemoryMgr, because afterwards it could no longer be told whether a
        // manager was there already. TearDown destroys only a manager that this fixture made.
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        // Setting a null maker first serves to obtain the one in force, so that TearDown can put
        // it back after the test has used the installed one.
        previous_ = SetPictureDataMaker(nullptr);
        InstallPictureDataMaker();
    }
    void TearDown() override
    {
        SetPictureDataMaker(previous_);
        DestroyEngine();
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    bool madeMemory_ = false;
    PictureDataMaker previous_ = nullptr;
};

TEST_F(Pictures, KindsAndSizes)
{
    Bytes host = picttest::HostForm(SmallPicture(30, 20));
    // Kinds 1, 2 and 105 yield data from the same bytes. The other numbers include the neighbours
    // 3, 106 and 107, so a range check that is off by one would show.
    struct Case {
        int32_t kind;
        bool data;
    } cases[] = { { 1, true }, { 2, true }, { 105, true }, { 106, false }, { 3, false }, { 4, false },
        { 100, false }, { 107, false }, { 0, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        VPicture picture(host.data(), int32_t(host.size()), c.kind);
        // Having no data can show in two ways, a null image data pointer or an object that holds
        // nothing, and the test accepts either.
        EXPECT_EQ(picture.GetImageData() != nullptr && picture.GetImageData()->HasData(), c.data);
        // The bytes are a picture whatever kind is claimed for them, so the exact size is only
        // checked for kind 1.
        if (c.kind == 1) {
            EXPECT_EQ(picture.GetWidth(), 30);
            EXPECT_EQ(picture.GetHeight(), 20);
        }
        if (!c.data) {
            EXPECT_EQ(picture.GetWidth(), 0);
            EXPECT_EQ(picture.GetHeight(), 0);
        }
    }
    // The QuickTime form reads its frame big-endian.
    Bytes big = SmallPicture(7, 9);
    // The bytes are passed without HostForm. If the frame were read in the order of a
    // little-endian host, the width 7 would come out as 0x0700, which is 1792.
    VQTimeData qt;
    ASSERT_TRUE(qt.SetFromBytes(big.data(), int32_t(big.size())));
    EXPECT_EQ(qt.GetWidth(), 7);
    EXPECT_EQ(qt.GetHeight(), 9);

    VPictData errors;
    // Two different errors are set so that the two getters can be told apart: the first one stays
    // at 5 while the last one moves on to 7.
    errors.SetError(5);
    errors.SetError(7);
    EXPECT_EQ(errors.GetFirstError(), 5);
    EXPECT_EQ(errors.GetLastError(), 7);
    EXPECT_EQ(errors.GetKind(), kValuePicture);
}

TEST_F(Pictures, TheStreamFormRoundTrips)
{
    Bytes big = SmallPicture(30, 20);
    Bytes host = picttest::HostForm(big);
    VPictData picture(host.data(), int32_t(host.size()));
    Handle out = gMemoryMgr->NewEmptyHandle();
    {
        VHandleStream stream(out);
        stream.SetByteOrders(kStreamOrderBig, kStreamOrderNative);
        ASSERT_EQ(stream.OpenWriting(), 0);
        EXPECT_EQ(picture.WriteToStream(&stream, kValueStreamTag), 0);
        stream.CloseWriting(true);
    }
    EXPECT_EQ(BytesOf(picture.GetHandle()), host) << "writing leaves the handle's own order";
    Bytes written = BytesOf(out);
    // Three big-endian words of four bytes come before the picture: 10, 1 and the data size. The
    // upper two bytes of the size are written as 0, so this expectation only holds for a picture
    // smaller than 65536 bytes.
    Bytes expected { 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, uint8_t(big.size() >> 8), uint8_t(big.size()) };
    expected.insert(expected.end(), big.begin(), big.end());
    EXPECT_EQ(written, expected);

    // Back through the value reader of the stream layer.
    {
        VHandleStream stream(out);
        stream.SetByteOrders(kStreamOrderBig, kStreamOrderNative);
        ASSERT_EQ(stream.OpenReading(), 0);
        // The reader creates the object from what the stream says and returns it as a VValue,
        // hence the dynamic_cast to check the type. The test owns the result and deletes it, as it
        // does the clone.
        VValue* value = stream.ReadValue();
        ASSERT_NE(value, nullptr);
        auto* read = dynamic_cast<VPictData*>(value);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(BytesOf(read->GetHandle()), host);
        EXPECT_EQ(read->GetWidth(), 30);
        VValue* copy = read->Clone();
        ASSERT_NE(dynamic_cast<VPictData*>(copy), nullptr);
        EXPECT_EQ(BytesOf(static_cast<VPictData*>(copy)->GetHandle()), host);
        // Equal bytes under different handles show a deep copy. With a shared handle, the two
        // deletes below would release the same block twice.
        EXPECT_NE(static_cast<VPictData*>(copy)->GetHandle(), read->GetHandle());
        delete copy;
        delete value;
        stream.CloseReading();
    }
    gMemoryMgr->DisposeHandle(out);
}

TEST_F(Pictures, ADamagedStreamLeavesNoData)
{
    // The picture starts out with these four bytes, so each failed read must also drop data that
    // was there before.
    Bytes body { 1, 2, 3, 4 };
    // Read as big-endian words, the sizes are -16, then 9 with only 4 bytes following, then
    // 0x7FFFFFFF with nothing following. The last case has 2 bytes, too few for the size itself,
    // and so reports the end of data instead of damage.
    struct Case {
        const char* what;
        Bytes stream;
        int32_t error;
    } cases[] = {
        { "negative size", { 0xFF, 0xFF, 0xFF, 0xF0, 1, 2, 3, 4 }, kFileDamaged },
        { "size past the end", { 0, 0, 0, 9, 1, 2, 3, 4 }, kFileDamaged },
        { "huge size", { 0x7F, 0xFF, 0xFF, 0xFF }, kFileDamaged },
        { "no size", { 0, 0 }, kFileEndOfData },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted before the picture exists, so the limit below leaves room for one handle of its
        // own and no more.
        uint32_t live = TbHandleCountLive();
        VPictData picture(body.data(), int32_t(body.size()));
        VPtrStream stream(c.stream.data(), int32_t(c.stream.size()));
        stream.SetByteOrders(kStreamOrderBig, kStreamOrderNative);
        ASSERT_EQ(stream.OpenReading(), 0);
        EXPECT_EQ(picture.ReadFromStream(&stream, 0), c.error);
        EXPECT_FALSE(picture.HasData());
        EXPECT_EQ(picture.GetDataSize(), 0);
        EXPECT_LE(TbHandleCountLive(), live + 1) << "nothing allocated for the bad size";
    }
    // A size of 0 is an empty picture, not an error.
    Bytes zero { 0, 0, 0, 0 };
    VPtrStream stream(zero.data(), 4);
    stream.SetByteOrders(kStreamOrderBig, kStreamOrderNative);
    ASSERT_EQ(stream.OpenReading(), 0);
    VPictData empty;
    EXPECT_EQ(empty.ReadFromStream(&stream, 0), 0);
    EXPECT_FALSE(empty.HasData());
}

TEST_F(Pictures, TheHexadecimalForm)
{
    // Digits may be in either case, and line breaks are skipped even between the two digits of one
    // byte, as in "0\nC" for 0x0C. A space or a letter beyond F is damage. Reading stops at the
    // asterisk, so "tail" is never decoded. Without an asterisk the result is the end of data,
    // even after whole bytes such as "0A0B".
    struct Case {
        const char* text;
        int32_t error;
        Bytes bytes;
    } cases[] = {
        { "0A0b\r\n0\nC*tail", 0, { 0x0A, 0x0B, 0x0C } },
        { "*", 0, {} },
        { "0A0G*", kFileDamaged, {} },
        { "0A 0B*", kFileDamaged, {} },
        { "0A0B", kFileEndOfData, {} },
        { "0A0", kFileEndOfData, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VPictData picture;
        VPtrStream stream(c.text, int32_t(std::strlen(c.text)));
        ASSERT_EQ(stream.OpenReading(), 0);
        EXPECT_EQ(picture.ReadHexFrom(&stream, '*', 0), c.error);
        // After an error the expected list is empty: bytes decoded before the bad character are
        // not kept.
        EXPECT_EQ(BytesOf(picture.GetHandle()), c.bytes);
        if (c.error != 0) {
            EXPECT_FALSE(picture.HasData());
        }
    }
    // Written and read back: the header is big-endian in the text, host order after.
    Bytes host = picttest::HostForm(SmallPicture(12, 6));
    VPictData picture(host.data(), int32_t(host.size()));
    Handle text = gMemoryMgr->NewEmptyHandle();
    {
        VHandleStream stream(text);
        ASSERT_EQ(stream.OpenWriting(), 0);
        EXPECT_EQ(picture.WriteHexTo(&stream), 0);
        // WriteHexTo writes no end mark, so the test adds the one that ReadHexFrom looks for. That
        // makes the length two digits for each byte plus one.
        stream.PutByte('*');
        stream.CloseWriting(true);
    }
    Bytes hex = BytesOf(text);
    char first[5];
    // Swapping the first two host bytes gives the big-endian word on a little-endian host. The
    // format also fixes the digits as upper case.
    std::snprintf(first, sizeof first, "%02X%02X", host[1], host[0]);
    EXPECT_EQ(std::string(hex.begin(), hex.begin() + 4), first) << "the size word big-endian";
    EXPECT_EQ(hex.size(), 2 * host.size() + 1);
    {
        VHandleStream stream(text);
        ASSERT_EQ(stream.OpenReading(), 0);
        VPictData back;
        // The last argument is 1 here but 0 in the table above. There the bytes come out just as
        // the digits spell them, here the result equals the host form.
        EXPECT_EQ(back.ReadHexFrom(&stream, '*', 1), 0);
        EXPECT_EQ(BytesOf(back.GetHandle()), host);
        EXPECT_EQ(back.GetWidth(), 12);
    }
    gMemoryMgr->DisposeHandle(text);
}

TEST_F(Pictures, HandlesAndOwnership)
{
    Bytes host = picttest::HostForm(SmallPicture());
    Handle h = HandleOf(host);
    {
        VPictData borrowed(h, false);
        EXPECT_FALSE(borrowed.IsOwned());
        EXPECT_EQ(borrowed.GetHandle(), h);
        // A copy of the value takes its own handle; the borrowed one stays as it is.
        VPictData copy;
        copy.CopyValueFrom(borrowed);
        EXPECT_TRUE(copy.IsOwned());
        EXPECT_NE(copy.GetHandle(), h);
        EXPECT_EQ(BytesOf(copy.GetHandle()), host);
        // Now the borrower is the target. It has to let go of h without disposing of it and take a
        // handle of its own.
        borrowed.CopyValueFrom(copy);
        EXPECT_NE(borrowed.GetHandle(), h);
        EXPECT_TRUE(TbHandleIsValid(h)) << "replacing borrowed data leaves it to its owner";
    }
    EXPECT_TRUE(TbHandleIsValid(h)) << "a borrowed handle outlives the data";
    Handle detached = nullptr;
    {
        VPictData owner(h, true);
        // Detaching moves the ownership back to the test, so the end of this scope must leave h
        // alive. The test disposes of it at the end.
        detached = owner.DetachHandle();
        EXPECT_FALSE(owner.HasData());
        EXPECT_FALSE(owner.IsOwned());
    }
    EXPECT_EQ(detached, h);
    EXPECT_TRUE(TbHandleIsValid(h)) << "a detached handle stays alive";
    EXPECT_EQ(BytesOf(h), host);
    TbHandleDispose(h);
}

// The engine converts between PICT and metafiles (selector 254); this double answers
// with a metafile header of a fixed frame, or a picture.
int32_t gConversions = 0;
// Both directions arrive here, as the selector and its negative. The kind asked for in kPbArg2
// decides the answer, and the source picture is never looked at, so the sizes 96 by 48 and 5 by 4
// mark a result as made by this double.
int32_t ConvertingEngine(int16_t selector, PluginParamBlock* block)
{
    if (selector != kEngineSelectorPictureToMetafile && selector != -kEngineSelectorPictureToMetafile)
        return 0;
    ++gConversions;
    Bytes made;
    if (block->GetInt32(kPbArg2) == int32_t(" FME"_os)) {
        made.assign(88, 0);
        made[0] = 1;
        std::memcpy(made.data() + 40, " EMF", 4);
        int32_t frame[4] = { 0, 0, 2540, 1270 }; // one inch by half an inch
        std::memcpy(made.data() + 24, frame, 16);
    } else {
        made = picttest::HostForm(SmallPicture(5, 4));
    }
    Handle h = TbHandleNew(int32_t(made.size()));
    std::memcpy(*h, made.data(), made.size());
    // The new handle travels in its 32-bit form and is not disposed of here, since the caller
    // still has to read it.
    block->SetInt32(kPbArg1, int32_t(TbHandleTo32(h)));
    block->SetInt16(kPbError, 0);
    return 0;
}

TEST_F(Pictures, ConversionsGoThroughTheEngine)
{
    CreateEngine(ConvertingEngine);
    gConversions = 0;
    Bytes host = picttest::HostForm(SmallPicture(30, 20));
    VPictData pict(host.data(), int32_t(host.size()));
    VEmfData emf(pict);
    EXPECT_EQ(gConversions, 1);
    ASSERT_TRUE(emf.HasData());
    EXPECT_EQ(emf.GetImageKind(), 2);
    // The frame is in hundredths of a millimetre: 2540 is one inch, or 96 units, and 1270 gives
    // 48.
    EXPECT_EQ(emf.GetWidth(), 96);
    EXPECT_EQ(emf.GetHeight(), 48);
    VPictData back(emf);
    ASSERT_TRUE(back.HasData());
    EXPECT_EQ(back.GetImageKind(), 1);
    // The width is 5, not the 30 of the first picture, so the data really came back from the
    // engine.
    EXPECT_EQ(back.GetWidth(), 5);
    VQTimeData qt;
    qt.ConvertFrom(pict);
    // Here the width stays 30: the picture's own bytes were reordered, and nothing was taken from
    // the double.
    EXPECT_EQ(qt.GetWidth(), 30);
    EXPECT_EQ(BytesOf(qt.GetHandle()), SmallPicture(30, 20)) << "QuickTime holds it big-endian";
    // A pixel image that was given no data serves as the source, and both conversions must end
    // empty.
    VPixelData pixels;
    VPictData none(pixels);
    EXPECT_FALSE(none.HasData());
    VEmfData alsoNone(pixels);
    EXPECT_FALSE(alsoNone.HasData());
}

TEST_F(Pictures, FromTheResourcesOfAFile)
{
    Handle image = gMemoryMgr->NewEmptyHandle();
    {
        VMemResFile file(image, true);
        Bytes host = picttest::HostForm(SmallPicture(21, 8));
        VText name;
        VPath::SetUtf8(name, "Logo");
        ASSERT_EQ(file.AddResource("PICT"_os, 9000, &name, host.data(), int32_t(host.size())), 9000);

        VPicture byNumber(&file, 9000, nullptr);
        ASSERT_NE(byNumber.GetImageData(), nullptr);
        EXPECT_EQ(byNumber.GetImageData()->GetImageKind(), 1);
        EXPECT_EQ(BytesOf(byNumber.GetImageData()->GetHandle()), host);
        EXPECT_EQ(byNumber.GetWidth(), 21);
        EXPECT_EQ(byNumber.GetHeight(), 8);
        // With the number 0 the resource is looked up by its name.
        VPicture byName(&file, 0, &name);
        ASSERT_NE(byName.GetImageData(), nullptr);
        EXPECT_EQ(byName.GetWidth(), 21);
        // No such resource: no data and an empty size.
        VPicture missing(&file, 9001, nullptr);
        EXPECT_EQ(missing.GetImageData(), nullptr);
        EXPECT_EQ(missing.GetWidth(), 0);
    }
    // Disposed of only after the scope has closed the resource file that lies in this handle.
    gMemoryMgr->DisposeHandle(image);
}

TEST_F(Pictures, LoadingAPictureFile)
{
    testsupport::TempDir dir;
    Bytes big = SmallPicture(11, 13);
    std::string path = (dir / "logo").string();
    {
        std::ofstream out(path, std::ios::binary);
        // A picture file begins with 512 bytes ahead of the picture itself, and the loader has to
        // skip them.
        std::string header(512, '\0');
        out.write(header.data(), 512);
        out.write(reinterpret_cast<const char*>(big.data()), std::streamsize(big.size()));
    }
    VFile file(Path(path), "PICT"_os);
    VPictData picture;
    picture.LoadFromFile(file);
    // The import error is recorded, yet the load goes on and takes the picture from the file's own
    // bytes. An error code alone therefore does not mean that there is no data.
    EXPECT_EQ(picture.GetFirstError(), kImageErrorImport) << "there is no importer";
    ASSERT_TRUE(picture.HasData());
    EXPECT_EQ(picture.GetWidth(), 11);
    EXPECT_EQ(picture.GetHeight(), 13);
    EXPECT_EQ(BytesOf(picture.GetHandle()), picttest::HostForm(big));

    // A file too short for a picture, and a type that names no picture: no data.
    std::string shortPath = (dir / "short").string();
    {
        std::ofstream out(shortPath, std::ios::binary);
        out.write("abc", 3);
    }
    VFile shortFile(Path(shortPath), "PICT"_os);
    // The same object is used again, so the 11 by 13 picture loaded before must disappear when a
    // load fails.
    picture.LoadFromFile(shortFile);
    EXPECT_FALSE(picture.HasData());
    // This is the good file under another type. The type given to VFile decides, not the content.
    VFile text(Path(path), "TEXT"_os);
    picture.LoadFromFile(text);
    EXPECT_FALSE(picture.HasData());
}

} // namespace
