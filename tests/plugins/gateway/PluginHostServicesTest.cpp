// The small host services through the plug-in entry, as a plug-in calls them: symbol
// texts, the default century, handles, the customisation record, the registered
// owner, declared variables, text conversions, the wizard's samples, the picture
// editor.
#include "plugins/gateway/PluginHostServices.h"

#include "framework/formats/FormatSettings.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/graphics/VQuickTime.h"
#include "framework/core/VMemoryMgr.h"
#include "app/ConnectServerDialog.h"
#include "app/ProcessTable.h"
#include "app/services/NetworkServices.h"
#include "host/DialogProvider.h"
#include "app/Scheduler.h"
#include "toolbox/Events.h"
#include "app/services/DatabaseServices.h"
#include "host/Settings.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Arrays.h"
#include "language/services/InterpreterServices.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLanguage.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "plugins/services/EditorLibraryServices.h"
#include "plugins/services/EntryModeServices.h"
#include "support/resources/ElementLists.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSelections.h"
#include "engine/records/SelectionQueries.h"
#include "framework/windows/EventServices.h"
#include "host/NetworkInterfaces.h"
#include "language/runtime/DisplayTitles.h"
#include "plugins/gateway/PluginLoader.h"
#include "plugins/gateway/PluginStructure.h"
#include "tests/host/ScopedEnv.h"
#include "tests/language/commands/StructureFixture.h"
#include "tests/net/xml/XmlFixture.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Turns a length byte and the bytes after it into a string. The length is unsigned, so up to 255
// bytes come through, and zero bytes inside the text are kept.
std::string PText(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Each test gets the gateway installed before it and released after it. The resources member is
// built before SetUp and destroyed after TearDown, so the gateway has the language's lists for the
// whole of its life here.
class PluginHostServicesTest : public ::testing::Test {
protected:
    void SetUp() override { InstallPluginGateway(); }
    void TearDown() override { ReleasePluginGateway(); }
    // Answers the dispatcher's return value, unlike Serve further down, which reads the error out
    // of the block.
    int16_t Call(int16_t selector, PluginParamBlock& b) { return int16_t(GatewayDispatch(selector, b)); }
    // Gives a plug-in's 32-bit name for an address in this process. The id does not own the
    // memory, so the tests retire it before the buffer it names is disposed or goes out of scope.
    uint32_t Id(void* p) { return GatewayIds().Register(GatewayIdKind(kSqAddressData), p); }

    xmltest::ProgramResources resources; // the language's punctuation list
};

TEST_F(PluginHostServicesTest, SymbolTextsAndTheDefaultCentury)
{
    struct Case { int32_t index; const char* text; int16_t error; };
    // 1 and 47 are the ends of the list and 0 and 48 their neighbours outside. The text is filled
    // with "kept" first, so a refused index shows that the block's text was not touched.
    for (const Case& c : { Case { 1, ";", 0 }, Case { 15, ":=", 0 }, Case { 28, "<=", 0 }, Case { 46, "??", 0 },
                           Case { 47, "@", 0 }, Case { 0, "kept", -1 }, Case { 48, "kept", -1 }, Case { -3, "kept", -1 } }) {
        PluginParamBlock b;
        b.SetPString(kPbText, reinterpret_cast<const uint8_t*>("\x04kept"), 247);
        b.SetInt32(kPbArg1, c.index);
        EXPECT_EQ(c.error, Call(kApiSymbolText, b)) << c.index;
        EXPECT_EQ(c.text, PText(b.bytes + kPbText)) << c.index;
    }

    const FormatPreferences saved = CurrentFormatPreferences();
    struct Century { int16_t century, pivot; int32_t pivotOut, centuryOut; };
    // The pivot counts only with a century set: 20 with 45 gives 45 and 20, while century 0 with
    // pivot 70 gives the same 30 and 19 as when both are 0.
    for (const Century& c : { Century { 0, 0, 30, 19 }, Century { 20, 45, 45, 20 }, Century { 0, 70, 30, 19 } }) {
        FormatPreferences p = saved;
        p.centuryPreference = c.century;
        p.centuryPivot = c.pivot;
        SetFormatPreferences(p);
        PluginParamBlock b;
        EXPECT_EQ(0, Call(kApiDefaultCentury, b));
        EXPECT_EQ(c.pivotOut, b.GetInt32(kPbArg1));
        EXPECT_EQ(c.centuryOut, b.GetInt32(kPbArg2));
    }
    // The preferences belong to the whole process, so the values found at the start go back before
    // anything else is asked.
    SetFormatPreferences(saved);

    PluginParamBlock reserved;
    EXPECT_EQ(-1, Call(kApiReserved435, reserved));
    // No compiled code here: no compiled variable, and the name is left as it was.
    PluginParamBlock compiled;
    compiled.SetPString(kPbText, reinterpret_cast<const uint8_t*>("\x04vTop"), 247);
    EXPECT_EQ(-1, Call(kApiCompiledNameLookup, compiled));
    EXPECT_EQ("vTop", PText(compiled.bytes + kPbText));
}

TEST_F(PluginHostServicesTest, HandlesThroughOneService)
{
    // The block is built anew for each operation, so nothing read afterwards can be left from the
    // call before. The operation goes in kPbArg1 and its size argument in kPbArg2; the handle
    // travels as its 32-bit number.
    auto op = [&](int32_t operation, uint32_t handle, int32_t argument, PluginParamBlock& b) {
        b = PluginParamBlock();
        b.SetInt32(kPbArg1, operation);
        b.Set<uint32_t>(kPbHandle, handle);
        b.SetInt32(kPbArg2, argument);
        return Call(kApiHandleService, b);
    };
    PluginParamBlock b;
    // Operation 1 makes a handle of the size given, here 10 bytes, and answers its number in the
    // handle's place.
    ASSERT_EQ(0, op(1, 0, 10, b));
    const uint32_t h = b.Get<uint32_t>(kPbHandle);
    ASSERT_NE(0u, h);
    EXPECT_EQ(0, op(4, h, 0, b));
    EXPECT_EQ(10, b.GetInt32(kPbArg2));
    // Operation 3 resizes and 4 tells the size, so 20 read back after the 10 above shows that the
    // same handle grew.
    EXPECT_EQ(0, op(3, h, 20, b));
    EXPECT_EQ(0, op(4, h, 0, b));
    EXPECT_EQ(20, b.GetInt32(kPbArg2));
    // Operation 5 locks the handle and answers an id for the address of its bytes. The id must
    // lead to the very pointer the handle holds, which can be relied on while the lock keeps the
    // block from moving.
    EXPECT_EQ(0, op(5, h, 0, b));
    const uint32_t address = b.Get<uint32_t>(kPbArg3);
    EXPECT_EQ(*TbHandleFrom32(h), GatewayIds().Lookup(GatewayIdKind(kSqAddressData), address));
    // Operation 7 answers the state flags. The lock bit can come from operation 5 alone, since
    // nothing else here has locked the handle.
    EXPECT_EQ(0, op(7, h, 0, b));
    EXPECT_NE(0, b.GetInt32(kPbArg2) & kTbHandleLocked);
    EXPECT_EQ(0, op(6, h, 0, b));
    EXPECT_EQ(nullptr, GatewayIds().Lookup(GatewayIdKind(kSqAddressData), address)) << "the address goes with the lock";
    EXPECT_EQ(0, op(5, 0, 0, b)) << "no handle: a null address";
    EXPECT_EQ(0u, b.Get<uint32_t>(kPbArg3));
    // Operation 2 disposes of the handle. The loop below keeps using its old number, which must be
    // refused by each operation that needs a live handle.
    EXPECT_EQ(0, op(2, h, 0, b));
    // A handle that is gone, or none, for operations 2 to 8; an unknown operation.
    for (int32_t operation : { 2, 3, 4, 5, 6, 7, 8 }) {
        EXPECT_EQ(kApiErrBadHandle, op(operation, h, 0, b)) << operation;
    }
    // No handle is passed in these two calls: 9 is refused as an operation that does not exist,
    // and -5 as a size for a new handle.
    EXPECT_EQ(kApiErrBadParameter, op(9, 0, 0, b));
    EXPECT_EQ(kApiErrBadParameter, op(1, 0, -5, b));
}

TEST_F(PluginHostServicesTest, TheCustomisationRecordInItsLayout)
{
    ASSERT_NE(nullptr, EnsurePreferencesBlock());
    auto set = [&](int16_t index, int16_t value) {
        PluginParamBlock b;
        b.SetInt16(kPbTable, index);
        b.SetInt16(kPbField, value);
        return Call(kApiSetCustomSetting, b);
    };
    // The block starts with -77 and the call's error is dropped. A setting that exists replaces
    // the -77; an index outside the record leaves it, and that is how a read of nothing is told
    // from a stored value.
    auto get = [&](int16_t index) {
        PluginParamBlock b;
        b.SetInt16(kPbTable, index);
        b.SetInt16(kPbField, -77);
        Call(kApiGetCustomSetting, b);
        return b.GetInt16(kPbField);
    };
    EXPECT_EQ(0, set(3, 1234));
    EXPECT_EQ(1234, get(3));
    EXPECT_EQ(0, set(45, -2));
    EXPECT_EQ(-2, get(45));
    // Words 20 and 21 are the halves of the first long, high half first.
    set(20, 0x1234);
    set(21, 0x5678);
    // Word 20 lies 40 bytes in, 2 bytes for each word. The long is copied out in the machine's own
    // byte order, so on a little-endian machine word 20 has to be stored in the later two bytes to
    // come out as the upper half, 0x1234.
    int32_t first = 0;
    std::memcpy(&first, *PreferencesBlock() + 40, 4);
    EXPECT_EQ(0x12345678, first);
    EXPECT_EQ(0x1234, get(20));
    // Outside the 46 words nothing is read or written.
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(*PreferencesBlock()),
                                reinterpret_cast<uint8_t*>(*PreferencesBlock()) + TbHandleGetSize(PreferencesBlock()));
    // -1 and 46 are the neighbours of the valid range 0 to 45. Setting them answers 0 like a good
    // index, so the proof that nothing was written is the comparison of the whole block with the
    // copy taken before.
    for (int16_t index : { -1, 46, 200 }) {
        EXPECT_EQ(0, set(index, 9));
        EXPECT_EQ(-77, get(index)) << index;
    }
    EXPECT_EQ(before, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*PreferencesBlock()),
                                           reinterpret_cast<uint8_t*>(*PreferencesBlock()) + before.size()));
}

TEST_F(PluginHostServicesTest, TheRegisteredOwnerFromTheSettings)
{
    testsupport::TempDir dir;
    ScopedEnv env;
    // Points the settings at an empty temporary folder, so the first question finds no owner
    // whatever the user of this machine has stored.
    env.Set("XDG_CONFIG_HOME", dir.path().string());
    auto ask = [&](std::string& owner, std::string& organisation) {
        char a[256], o[256];
        // Both buffers are full of x with no terminator. An empty answer therefore means that the
        // service wrote a zero at the start, and strnlen keeps the reading inside the buffer even
        // if it wrote none.
        std::memset(a, 'x', sizeof a);
        std::memset(o, 'x', sizeof o);
        const uint32_t ia = Id(a), io = Id(o);
        PluginParamBlock b;
        b.Set<uint32_t>(kPbArg1, ia);
        b.Set<uint32_t>(kPbArg2, io);
        const int16_t error = Call(kApiRegisteredOwner, b);
        // The ids name arrays on this lambda's stack, so they are retired before it returns;
        // otherwise they would lead to memory no longer in use.
        GatewayIds().Retire(ia);
        GatewayIds().Retire(io);
        owner.assign(a, strnlen(a, sizeof a));
        organisation.assign(o, strnlen(o, sizeof o));
        return error;
    };
    std::string owner, organisation;
    EXPECT_EQ(0, ask(owner, organisation));
    EXPECT_EQ("", owner) << "absent: empty";
    EXPECT_EQ("", organisation);
    {
        SettingsStore store(SettingsStore::UserFilePath());
        // 300 letters against a buffer of 256: the service must cut the name to 255 and still end
        // it with a zero. The store closes with its block, before the question is asked again.
        ASSERT_EQ(SettingsStatus::Ok, store.SetString(kRegisteredOwnerKey, "RegisteredOwner", std::string(300, 'w')));
        ASSERT_EQ(SettingsStatus::Ok, store.SetString(kRegisteredOwnerKey, "RegisteredOrganization", "Acme"));
    }
    EXPECT_EQ(0, ask(owner, organisation));
    EXPECT_EQ(std::string(255, 'w'), owner) << "255 bytes and the terminator";
    EXPECT_EQ("Acme", organisation);
    PluginParamBlock bad;
    // Neither buffer id is set in this block, so there is nowhere to write the two names and the
    // call is refused.
    EXPECT_EQ(kApiErrBadHandle, Call(kApiRegisteredOwner, bad));
}

TEST_F(PluginHostServicesTest, DeclaredVariables)
{
    struct Case { const char* name; uint8_t scope; const char* declared; uint8_t type; };
    // Both spellings of the interprocess prefix, the two characters and the single byte 0xD7, are
    // taken off before the name is stored. The literal is split after \xD7 because a b directly
    // behind it would be read as another hex digit.
    for (const Case& c : { Case { "<>a", kScopeInterprocess, "a", kLvLong }, Case { "\xD7" "b", kScopeInterprocess, "b", kLvText },
                           Case { "<>Shared", kScopeInterprocess, "Shared", kLvReal } }) {
        PluginParamBlock b;
        const uint8_t n = uint8_t(std::strlen(c.name));
        b.bytes[kPbText] = n;
        std::memcpy(b.bytes + kPbText + 1, c.name, n);
        b.SetInt32(kPbArg1, c.type);
        EXPECT_EQ(0, Call(kApiDeclareVariable, b)) << c.name;
        // A variable's name is looked up in a 32-byte field, a length byte and up to 31
        // characters, given without its prefix.
        uint8_t name[32] = { uint8_t(std::strlen(c.declared)) };
        std::memcpy(name + 1, c.declared, name[0]);
        LanguageValueRecord value {};
        ASSERT_TRUE(GetVariable(c.scope, name, value, 0)) << c.name;
        EXPECT_EQ(c.type, value.type) << c.name; // a shallow look, the variable's own
        // Declared again with another type, it keeps its own.
        b.SetInt32(kPbArg1, kLvBoolean);
        // The second declaration is no error, although it asks for a boolean: the call answers 0
        // and the variable found afterwards still has the type of the first one.
        EXPECT_EQ(0, Call(kApiDeclareVariable, b));
        LanguageValueRecord again {};
        ASSERT_TRUE(GetVariable(c.scope, name, again, 0));
        EXPECT_EQ(c.type, again.type);
    }
    PluginParamBlock bad;
    bad.SetPString(kPbText, reinterpret_cast<const uint8_t*>("\x02<>"), 247);
    bad.SetInt32(kPbArg1, kLvLong);
    EXPECT_EQ(kApiErrBadParameter, Call(kApiDeclareVariable, bad)) << "no name after the prefix";
}

TEST_F(PluginHostServicesTest, TextConversions)
{
    // A handle from ANSI bytes keeps at most 32,000 of them, in the Mac set.
    for (int32_t length : { 5, 32000, 40000 }) {
        // The sizes lie below, at and above the limit, so 40000 bytes must come back as 32000 and
        // the other two whole. The first byte is the accented one, as plain letters are the same
        // in both sets and would not show a conversion.
        std::vector<uint8_t> ansi(size_t(length), 'a');
        ansi[0] = 0xE9; // e acute
        void* source = TbPtrNew(length);
        std::memcpy(source, ansi.data(), ansi.size());
        const uint32_t id = Id(source);
        PluginParamBlock b;
        // Conversion 3 goes from ANSI to the Mac set and conversion 2, further down, goes back.
        // Form 0 takes a plain address and a length and makes a new handle, which this test has to
        // dispose of.
        b.SetInt32(kPbArg1, 3);
        b.SetInt32(kPbArg2, 0);
        b.Set<uint32_t>(kPbArg3, id);
        b.SetInt32(kPbArg4, length);
        EXPECT_EQ(0, Call(kApiConvertText, b));
        Handle h = b.GetHandle(kPbHandle);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(std::min(length, kConvertTextMaxBytes), TbHandleGetSize(h)) << length;
        EXPECT_EQ(0x8E, uint8_t((*h)[0])) << "the Mac e acute";
        // And back to ANSI into the caller's buffer, with its length.
        PluginParamBlock back;
        back.SetInt32(kPbArg1, 2);
        back.SetHandle(kPbHandle, h);
        // The source buffer serves as the target as well. It is large enough because the handle
        // never holds more bytes than the length the buffer was made with.
        back.Set<uint32_t>(kPbArg3, id);
        EXPECT_EQ(0, Call(kApiConvertText, back));
        EXPECT_EQ(TbHandleGetSize(h), back.GetInt32(kPbArg4));
        EXPECT_EQ(0xE9, static_cast<uint8_t*>(source)[0]);
        TbHandleDispose(h);
        // The id goes before the memory it names, so it never leads to a disposed block.
        GatewayIds().Retire(id);
        TbPtrDispose(static_cast<Ptr>(source));
    }
    // Strings: length-prefixed ANSI in, zero-terminated Mac out.
    uint8_t in[8] = { 3, 0xE9, 'x', 'y' };
    uint8_t out[8];
    // The filling of 0x55 makes the terminator visible: the fourth byte is 0 because the service
    // wrote it there. The input's length byte is not carried over, so 3 characters become 4 bytes.
    std::memset(out, 0x55, sizeof out);
    const uint32_t ii = Id(in), io = Id(out);
    PluginParamBlock s;
    s.SetInt32(kPbArg1, 3);
    s.SetInt32(kPbArg2, 2);
    s.Set<uint32_t>(kPbArg3, ii);
    s.Set<uint32_t>(kPbArg4, io);
    EXPECT_EQ(0, Call(kApiConvertText, s));
    EXPECT_EQ(std::vector<uint8_t>({ 0x8E, 'x', 'y', 0 }), std::vector<uint8_t>(out, out + 4));
    // A form or conversion that is none, a handle that is none: -1.
    for (int32_t form : { 5, -1 }) {
        // The block is the one that has just succeeded, with its buffers still registered, so the
        // form is the single thing changed and must be what is refused.
        s.SetInt32(kPbArg2, form);
        EXPECT_EQ(-1, Call(kApiConvertText, s)) << form;
    }
    s.SetInt32(kPbArg2, 1);
    s.SetInt32(kPbArg1, 9);
    EXPECT_EQ(-1, Call(kApiConvertText, s));
    GatewayIds().Retire(ii);
    GatewayIds().Retire(io);
}

TEST_F(PluginHostServicesTest, WizardSamplesAndThePictureEditor)
{
    const EditorLibraryServices saved = TheEditorLibraryServices();
    struct Case { std::vector<std::string> names; };
    for (const Case& c : { Case { {} }, Case { { "Plain", "A name longer than thirty-one characters" } } }) {
        TheEditorLibraryServices().WizardSampleName = [&](int32_t n, std::string& name) {
            if (n < 1 || n > int32_t(c.names.size()))
                return false;
            name = c.names[size_t(n - 1)];
            return true;
        };
        PluginParamBlock b;
        EXPECT_EQ(0, Call(kApiWizardSamples, b));
        Handle h = b.GetHandle(kPbHandle);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(int32_t(c.names.size()), b.GetInt32(kPbArg1));
        // The list is a 2-byte element size, an empty element 0 of 32 bytes, then 32 bytes for
        // each name: 34 bytes with no names and 34 + 64 = 98 with two. Name 1 therefore starts at
        // 34 and name 2 at 66.
        ASSERT_EQ(int32_t(34 + 32 * c.names.size()), TbHandleGetSize(h));
        const auto* bytes = reinterpret_cast<const uint8_t*>(*h);
        int16_t size = 0;
        std::memcpy(&size, bytes, 2);
        // The size word counts a whole element, the name's length byte included. That leaves 31
        // characters for the name, so the long sample is cut after "thirty-one c".
        EXPECT_EQ(32, size);
        EXPECT_EQ(0, bytes[2]);
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(c.names[i].substr(0, 31), PText(bytes + 34 + 32 * i));
        TbHandleDispose(h);
    }
    TheEditorLibraryServices() = saved;

    // No picture editor yet: told, and no picture comes back.
    Handle picture = TbHandleNewZeroed(16);
    PluginParamBlock edit;
    edit.SetHandle(kPbHandle, picture);
    edit.SetPString(kPbText, reinterpret_cast<const uint8_t*>("\x04Logo"), 247);
    // The services have just been put back, so no editor is installed. The call must say so and
    // leave 0 where an edited picture would be.
    EXPECT_EQ(-1, Call(kApiEditPicture, edit));
    EXPECT_EQ(0u, edit.Get<uint32_t>(kPbArg1));
    TheEditorLibraryServices().PictureEditorDialog = [](Handle p, const std::string& name) {
        Handle copy = TbHandleNewZeroed(TbHandleGetSize(p) + int32_t(name.size()));
        return copy;
    };
    EXPECT_EQ(0, Call(kApiEditPicture, edit));
    Handle edited = edit.GetHandle(kPbArg1);
    ASSERT_NE(nullptr, edited);
    EXPECT_EQ(20, TbHandleGetSize(edited));
    TbHandleDispose(edited);
    // Any kind but a picture handle: the editor opens without one, nothing comes back.
    static Handle given;
    TheEditorLibraryServices().PictureEditorDialog = [](Handle p, const std::string&) {
        given = p;
        return Handle(nullptr);
    };
    for (const OSType kind : { "VIMG"_os, "VIMD"_os }) {
        // Set to the picture before each call, so finding null afterwards proves two things: the
        // editor was opened, and it was given no picture. The call still answers -1, because the
        // editor brought nothing back.
        given = picture;
        edit.Set<uint32_t>(kPbArg4, kind);
        EXPECT_EQ(-1, Call(kApiEditPicture, edit));
        EXPECT_EQ(nullptr, given);
        EXPECT_EQ(0u, edit.Get<uint32_t>(kPbArg1));
    }
    TbHandleDispose(picture);
    TheEditorLibraryServices() = saved;
}

// 254 and 562 over a picture an offscreen painter drew: exported through 'QTIM' as a
// PNG, copied for another kind, refused for the metafiles and an unknown exporter; the
// walk of a whole picture reaches its end, one cut short does not.
TEST_F(PluginHostServicesTest, PicturesConvertedAndChecked)
{
    // Remembers whether a memory manager was there already. Only one made by this test is
    // destroyed at its end, so another user of the manager does not lose it.
    const bool madeMemory = gMemoryMgr == nullptr;
    CreateMemoryMgr();
    const int32_t savedVersion = GetQuickTimeVersion();
    // The version is a setting of the whole process. The value saved above goes back at the end,
    // so the other tests see what they saw before.
    SetQuickTimeVersion(kQuickTimeVersion4);
    VOffscreenPainter painter(12, 8, 32);
    painter.SetFillRGB(200, 40, 40);
    painter.PaintRect(0, 0, 6, 8);
    VPictData* pict = painter.MakePict();
    ASSERT_NE(pict, nullptr);
    // Takes the handle out of the picture object before the object is deleted, so the bytes
    // outlive it. From here on the handle belongs to the test, which disposes of it last.
    Handle picture = pict->DetachHandle();
    delete pict;
    ASSERT_NE(picture, nullptr);
    // A copy of the bytes before any conversion. It is the expected result for the kind that is
    // copied unchanged, and it shows at the end that no conversion altered the caller's picture.
    const std::string original(*picture, size_t(TbHandleGetSize(picture)));
    struct Case {
        const char* what;
        OSType kind, exporter;
        int16_t error;
        const char* begins; // the converted bytes' start; null: the picture's own bytes
    };
    for (const Case& c : {
             Case { "a PNG through 'QTIM'", "QTIM"_os, "PNGf"_os, 0, "\x89PNG" },
             Case { "an exporter there is none of", "QTIM"_os, "XXXX"_os, -1, nullptr },
             Case { "no enhanced metafiles here", "EMF "_os, 0, -1, nullptr },
             Case { "nor metafiles", "WMF "_os, 0, -1, nullptr },
             Case { "another kind: the picture's own form", "PICT"_os, 0, 0, nullptr },
         }) {
        SCOPED_TRACE(c.what);
        PluginParamBlock b;
        b.SetHandle(kPbHandle, picture);
        // The kind wanted goes in kPbArg2 and the exporter in kPbArg3. The result comes back in
        // kPbArg1, not in the place the source handle was passed in.
        b.Set<uint32_t>(kPbArg2, uint32_t(c.kind));
        b.Set<uint32_t>(kPbArg3, uint32_t(c.exporter));
        EXPECT_EQ(c.error, Call(kApiConvertPicture, b));
        Handle converted = b.GetHandle(kPbArg1);
        // A refusal must leave no handle behind, so there is nothing to compare or dispose of and
        // the loop goes on.
        if (c.error != 0) {
            EXPECT_EQ(converted, nullptr);
            continue;
        }
        ASSERT_NE(converted, nullptr);
        EXPECT_NE(converted, picture) << "a new handle";
        const std::string bytes(*converted, size_t(TbHandleGetSize(converted)));
        if (c.begins)
            EXPECT_EQ(bytes.rfind(c.begins, 0), 0u);
        else
            EXPECT_EQ(bytes, original);
        TbHandleDispose(converted);
    }
    EXPECT_EQ(std::string(*picture, size_t(TbHandleGetSize(picture))), original) << "the caller's picture stays";

    PluginParamBlock whole;
    whole.SetHandle(kPbHandle, picture);
    EXPECT_EQ(0, Call(kApiCheckPicture, whole)) << "walked to its end";
    Handle cut = picture;
    // The variable is replaced by a handle to a copy. Cutting that one to half its size leaves the
    // original whole, and both are disposed of separately below.
    ASSERT_EQ(noErr, TbHandleDuplicate(&cut));
    TbHandleSetSize(cut, TbHandleGetSize(picture) / 2);
    PluginParamBlock shortened;
    shortened.SetHandle(kPbHandle, cut);
    EXPECT_EQ(1, Call(kApiCheckPicture, shortened)) << "too short";
    PluginParamBlock none;
    none.Set<uint32_t>(kPbHandle, 0x7FFF0001u);
    // The three answers differ: 0 for a picture walked to its end, 1 for one that stops too early,
    // and -109 when the number names no handle at all.
    EXPECT_EQ(-109, Call(kApiCheckPicture, none)) << "no live handle";
    TbHandleDispose(cut);
    TbHandleDispose(picture);
    SetQuickTimeVersion(savedVersion);
    if (madeMemory)
        DestroyMemoryMgr();
}

// The kinds of the events KeysFilter was given. It is emptied before each case, so any entry means
// that this event got past the host's filter.
std::vector<int16_t> gFiltered;
// Keeps key-down events, kind 3, by answering 1 and lets the rest go on. For the null event it
// writes 77 into the modifiers, which must arrive in the host's own record.
int32_t KeysFilter(SqAreaEvent* event)
{
    gFiltered.push_back(event->what);
    if (event->what == 0)
        event->modifiers = 77; // a change the loop sees
    return event->what == 3 ? 1 : 0;
}
// Does nothing with the event. It is here so that there is a second registered routine to swap in
// and to tell apart from the first by its id.
int32_t OtherFilter(SqAreaEvent*) { return 0; }
int32_t gCallInFilter = 0;
// Calls back into the gateway from inside a filter, asking for method 1, and keeps the answer in a
// global because the filter's own result must stay 0.
int32_t CallingFilter(SqAreaEvent*)
{
    PluginParamBlock b;
    b.SetInt32(kPbArg1, 1);
    gCallInFilter = GatewayDispatch(kApiCallMethod, b);
    return 0;
}

// 436 puts a plug-in's filter after the host's own: the host's consumed events never
// reach it, the routine sees (and may change) the others and keeps the ones it answers
// non-zero; each swap answers the filter it replaced; an unknown routine changes
// nothing; the plug-ins' release takes it out of the loop.
TEST_F(PluginHostServicesTest, APluginsEventFilterComesAfterTheHosts)
{
    SchedulerHooks& hooks = TheSchedulerHooks();
    const auto saved = hooks.filterEvent;
    // The host's filter has to be in place before the swap: the plug-in's routine is put behind
    // whatever the hook holds then, and that same filter is expected back when the plug-in's is
    // forgotten.
    hooks.filterEvent = [](TbEventRecord& e) { return e.what == kEventMouseDown; };
    const uint32_t keys = SevenQRegisterAddress(reinterpret_cast<void*>(&KeysFilter), kSqAddressRoutine);
    const uint32_t other = SevenQRegisterAddress(reinterpret_cast<void*>(&OtherFilter), kSqAddressRoutine);
    gFiltered.clear();
    PluginParamBlock swap;
    // The handle's place carries the new routine's id in and the replaced one's id out. That gives
    // 0 the first time, as no plug-in had set a filter.
    swap.Set<uint32_t>(kPbHandle, keys);
    EXPECT_EQ(0, Call(kApiSwapEventFilter, swap));
    EXPECT_EQ(0u, swap.Get<uint32_t>(kPbHandle)) << "none before";
    struct Case {
        uint16_t what;
        bool consumed;
        bool reached;
    };
    // Mouse down is taken by the host and must not reach the routine. Key down reaches it and is
    // kept by it; the null and update events reach it and go on to the program.
    for (const Case& c : { Case { kEventMouseDown, true, false }, Case { kEventKeyDown, true, true },
                           Case { kEventNull, false, true }, Case { kEventUpdate, false, true } }) {
        SCOPED_TRACE(c.what);
        gFiltered.clear();
        TbEventRecord e {};
        e.what = c.what;
        EXPECT_EQ(c.consumed, hooks.filterEvent(e));
        EXPECT_EQ(c.reached, !gFiltered.empty());
        if (c.what == kEventNull) {
            EXPECT_EQ(77, e.modifiers) << "the routine's change";
        }
    }
    PluginParamBlock unknown;
    // An id that was never handed out. The refusal must leave the first routine in its place, and
    // the next swap checks that by answering the id of KeysFilter.
    unknown.Set<uint32_t>(kPbHandle, other + 1000);
    EXPECT_EQ(-109, Call(kApiSwapEventFilter, unknown));
    PluginParamBlock second;
    second.Set<uint32_t>(kPbHandle, other);
    EXPECT_EQ(0, Call(kApiSwapEventFilter, second));
    EXPECT_EQ(keys, second.Get<uint32_t>(kPbHandle)) << "the one it replaced, not the unknown one";
    // Outside every process no method runs: 118 refuses at once.
    const uint32_t calling = SevenQRegisterAddress(reinterpret_cast<void*>(&CallingFilter), kSqAddressRoutine);
    PluginParamBlock third;
    third.Set<uint32_t>(kPbHandle, calling);
    EXPECT_EQ(0, Call(kApiSwapEventFilter, third));
    TbEventRecord any {};
    // The host's filter lets this zeroed event pass, so the plug-in's routine runs and makes its
    // call. The -1 below is what that inner call answered.
    hooks.filterEvent(any);
    EXPECT_EQ(-1, gCallInFilter);
    SevenQRetireAddress(calling);
    ForgetPluginEventFilter();
    gFiltered.clear();
    TbEventRecord key {};
    // A key-down event that a plug-in's filter could have kept. With the filters forgotten, just
    // the host's is asked, and that one takes nothing but mouse down.
    key.what = kEventKeyDown;
    EXPECT_FALSE(hooks.filterEvent(key)) << "the host's filter alone again";
    hooks.filterEvent = saved;
    SevenQRetireAddress(keys);
    SevenQRetireAddress(other);
}

// 552 over the connect-to-server dialog, its rounds scripted and the network a table:
// a server that does not answer is told and the dialog comes again; the one that
// answers gives its name at 10 and its address in a new handle; with nothing more
// scripted the dialog is cancelled: -1 and no name.
TEST_F(PluginHostServicesTest, APluginChoosesAServerThatAnswers)
{
    testsupport::TempDir config;
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", config.path().string());
    const NetworkServices saved = gNetworkServices;
    std::vector<std::string> connects;
    // One network component exists, the one for TCP, under the number 29; any other id answers 0.
    gNetworkServices.FindNetComponent = [](int16_t id) { return id == kNetTcpId ? int16_t(29) : int16_t(0); };
    gNetworkServices.ConnectToServer = [&](int16_t, const std::string& address) {
        connects.push_back(address);
        return address == "10.0.0.7" ? int32_t(0) : int32_t(-10021);
    };
    DialogScript().Reset();
    for (const char* address : { "10.0.0.6", "10.0.0.7" }) {
        // Each round of the dialog takes two steps: the first moves to another tab through "fTab",
        // the second fills in the address and the name. The steps are used up in order, so they
        // must match the dialog's rounds exactly.
        DialogScript().Push(DialogScriptStep::Form(kConnectServerForm, { { "fTab", "3" } }, "fTab"));
        DialogScript().Push(
            DialogScriptStep::Form(kConnectServerForm, { { "vAddress", address }, { "vBaseName", "Books" } }));
        // The extra step answers the alert about the silent server. It belongs to the first
        // address alone; with the second there is no alert, and a step too many would be left for
        // the next dialog.
        if (std::string(address) == "10.0.0.6")
            DialogScript().Push(DialogScriptStep::Alert(1)); // the server did not answer
    }
    PluginParamBlock chosen;
    EXPECT_EQ(0, Call(kApiChooseServer, chosen));
    EXPECT_EQ((std::vector<std::string> { "10.0.0.6", "10.0.0.7" }), connects);
    // Here the name is read as zero-terminated text starting at kPbText, without the length byte
    // that other services put there.
    EXPECT_STREQ("Books", reinterpret_cast<const char*>(chosen.bytes + kPbText));
    Handle address = chosen.GetHandle(kPbHandle);
    ASSERT_TRUE(address != nullptr && TbHandleIsValid(address));
    // The handle has a fixed size of 256 bytes, whatever the length of the address in it, which
    // ends in a zero. It belongs to the caller from now on.
    EXPECT_EQ(256, TbHandleGetSize(address));
    EXPECT_STREQ("10.0.0.7", *address);
    TbHandleDispose(address);

    PluginParamBlock cancelled;
    // An old name is put in first, to show that cancelling clears it. Cancelling is no error
    // either: the call answers 0, and the -1 stands where the address handle would be.
    cancelled.SetPString(kPbText, reinterpret_cast<const uint8_t*>("\003old"), 247);
    EXPECT_EQ(0, Call(kApiChooseServer, cancelled));
    EXPECT_EQ(-1, cancelled.GetInt32(kPbHandle));
    EXPECT_EQ(0, cancelled.bytes[kPbText]);
    DialogScript().Reset();
    gNetworkServices = saved;
}

// Arrays named in 50-byte entries are sorted in step by their key arrays.
TEST_F(PluginHostServicesTest, ArraysSortedInStep)
{
    // The name as the entries and the variables want it: a length byte and up to 31 characters in
    // 32 bytes, the rest zeros.
    auto name = [](const char* n) {
        std::vector<uint8_t> p(32, 0);
        p[0] = uint8_t(std::strlen(n));
        std::memcpy(p.data() + 1, n, p[0]);
        return p;
    };
    auto longValue = [](int32_t n) {
        LanguageValueRecord v {};
        v.type = kLvLong;
        v.Set<int32_t>(2, n);
        return v;
    };
    // Makes an interprocess array variable with elements numbered from 1. The checks inside end
    // just this lambda when they fail, so the test itself would still run on.
    auto makeArray = [&](const char* n, const std::vector<int32_t>& values) {
        LanguageValueRecord a {};
        ASSERT_TRUE(DeclareArray(a, kLvLong, int32_t(values.size()), false, 0, false));
        for (size_t i = 0; i < values.size(); ++i) {
            LanguageValueRecord v = longValue(values[i]);
            ASSERT_TRUE(SetArrayElementAt(a, int32_t(i + 1), -1, v));
        }
        ASSERT_TRUE(SetVariable(kScopeInterprocess, a, name(n).data(), 0));
    };
    auto values = [&](const char* n) {
        std::vector<int32_t> out;
        LanguageValueRecord a {};
        GetVariable(kScopeInterprocess, name(n).data(), a, 0);
        // The type is tested in each round, so a variable that is missing or is no array gives an
        // empty list.
        for (int32_t i = 1; IsArrayType(a.type) && i <= a.ArrayCount(); ++i) {
            LanguageValueRecord v;
            GetArrayElement(a, i, -1, false, v);
            out.push_back(v.Long());
        }
        return out; // a shallow look: the array stays the variable's
    };
    // Order 1 sorts upwards, 5 downwards, and 0 marks an array that is moved along. When a handle
    // is given, it takes the place of the name.
    struct Entry { int16_t kind; uint8_t order; const char* name; Handle longs = nullptr; };
    auto sort = [&](const std::vector<Entry>& entries) {
        PluginParamBlock b;
        b.SetInt16(kPbCriteriaCount, int16_t(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            // The entries start at byte 404, so the second one is at 454. In each, the kind is at
            // 0, the order at 4, and at 6 either the 32-byte name or the handle's 32-bit number.
            uint8_t* e = b.bytes + 404 + 50 * i;
            std::memcpy(e, &entries[i].kind, 2);
            e[4] = entries[i].order;
            if (entries[i].longs != nullptr) {
                const uint32_t raw = TbHandleTo32(entries[i].longs);
                std::memcpy(e + 6, &raw, 4);
            } else {
                std::memcpy(e + 6, name(entries[i].name).data(), 32);
            }
        }
        return Call(kApiSortArrays, b);
    };
    makeArray("sKeys", { 3, 1, 2 });
    makeArray("sMoved", { 30, 10, 20 });
    LanguageValueRecord plain = longValue(7);
    ASSERT_TRUE(SetVariable(kScopeInterprocess, plain, name("sPlain").data(), 0));

    // 3, 1, 2 become 1, 2, 3 and 30, 10, 20 follow their keys to 10, 20, 30. Each moved value
    // still stands beside the key it started with.
    EXPECT_EQ(0, sort({ { kScopeInterprocess, 1, "sKeys" }, { kScopeInterprocess, 0, "sMoved" } }));
    EXPECT_EQ(std::vector<int32_t>({ 1, 2, 3 }), values("sKeys"));
    EXPECT_EQ(std::vector<int32_t>({ 10, 20, 30 }), values("sMoved"));
    // Now the key is the second entry and the first one is moved along, so the position in the
    // list does not make an array the key.
    EXPECT_EQ(0, sort({ { kScopeInterprocess, 0, "sKeys" }, { kScopeInterprocess, 5, "sMoved" } }));
    EXPECT_EQ(std::vector<int32_t>({ 3, 2, 1 }), values("sKeys")) << "moved along the descending key";
    EXPECT_EQ(std::vector<int32_t>({ 30, 20, 10 }), values("sMoved"));

    // A handle of long values in place of a variable, moved along.
    Handle longs = TbHandleNewZeroed(16);
    // Four long values of 4 bytes. Slot 0 is not an element, so 5, 6 and 4 stand for elements 1 to
    // 3. Sorting sKeys from 3, 2, 1 upwards turns the order round, and the three become 4, 6, 5.
    const int32_t held[4] = { 0, 5, 6, 4 };
    std::memcpy(*longs, held, sizeof held);
    EXPECT_EQ(0, sort({ { kScopeInterprocess, 1, "sKeys" }, { -1, 0, "", longs } }));
    int32_t after[4];
    std::memcpy(after, *longs, sizeof after);
    EXPECT_EQ(std::vector<int32_t>({ 4, 6, 5 }), std::vector<int32_t>(after + 1, after + 4));
    TbHandleDispose(longs);

    // A name that is no array, or no variable at all: 52, nothing sorted.
    for (const char* bad : { "sPlain", "sNone" }) {
        // The bad name comes after a good key that asks for the downward order. As sKeys is still
        // 1, 2, 3 afterwards, the names must all have been checked before anything moved.
        EXPECT_EQ(52, sort({ { kScopeInterprocess, 5, "sKeys" }, { kScopeInterprocess, 0, bad } })) << bad;
        EXPECT_EQ(std::vector<int32_t>({ 1, 2, 3 }), values("sKeys"));
    }
    // No key, or arrays of other sizes.
    makeArray("sShort", { 1, 2 });
    // Three requests refused alike: one whose single array is not a key, one with arrays of 3 and
    // 2 elements that cannot move in step, and one with no entry at all.
    EXPECT_EQ(kApiErrBadParameter, sort({ { kScopeInterprocess, 0, "sKeys" } }));
    EXPECT_EQ(kApiErrBadParameter, sort({ { kScopeInterprocess, 1, "sKeys" }, { kScopeInterprocess, 0, "sShort" } }));
    EXPECT_EQ(kApiErrBadParameter, sort({}));
}

// 510's kinds run the aggregate commands of those numbers through the dispatcher, on
// the field the block names; their result comes back as a real.
struct Ran {
    int16_t number = 0;
    int16_t table = 0, field = 0;
    bool fieldOperand = false;
};
// Global because the command bodies are registered as a plain function, which has no other way to
// hand its findings to the test.
Ran gRan;

// Stands in for the bodies of four commands at once and notes which number ran and on what
// operand. Table and field are taken out only when there is exactly one operand and it is a field.
void RecordingAggregate(CommandCall& call)
{
    gRan.number = call.number;
    gRan.fieldOperand = call.count == 1 && IsFieldOperand(call.Param(1));
    gRan.table = gRan.fieldOperand ? OperandTable(call.Param(1)) : 0;
    gRan.field = gRan.fieldOperand ? OperandField(call.Param(1)) : 0;
    // Command 3 answers a long, 41, and the others a real of 2.5 times their number, such as 5.0
    // for 2. So the 41.0 expected later shows that the service turns a long result into a real.
    if (call.number == 3) {
        call.result->type = kLvLong;
        call.result->Set<int32_t>(2, 41);
    } else {
        call.result->type = kLvReal;
        call.result->Set<double>(2, 2.5 * call.number);
    }
}

TEST_F(PluginHostServicesTest, FieldStatisticsGoThroughTheCommands)
{
    const GatewayServices savedGateway = TheGatewayServices();
    // With three tables, table 2 below is accepted and table 9 refused, whatever structure is
    // open.
    TheGatewayServices().TableCount = []() -> int16_t { return 3; };
    // Indexed by the command's number, 1 to 4, with slot 0 unused. The real bodies go back after
    // the last call, since the registrations last beyond this test.
    CommandBody saved[5] = {};
    for (int16_t n = 1; n <= 4; ++n) {
        saved[n] = RegisteredCommandBody(n);
        RegisterCommandBody(n, RecordingAggregate);
    }
    struct Case { int32_t kind; int16_t command; double result; };
    // Kinds 0 and 5 lie on either side of the four that exist. They are no error, but no command
    // runs and the result is 0.0 in place of the 99 put in beforehand.
    for (const Case& c : { Case { 1, 1, 2.5 }, Case { 2, 2, 5.0 }, Case { 3, 3, 41.0 }, Case { 4, 4, 10.0 },
                           Case { 0, 0, 0.0 }, Case { 5, 0, 0.0 } }) {
        gRan = Ran();
        PluginParamBlock b;
        b.SetInt16(kPbTable, 2);
        b.SetInt16(kPbField, 7);
        b.SetInt32(kPbArg1, c.kind);
        b.Set<double>(kPbReal, 99.0);
        EXPECT_EQ(0, Call(kApiFieldStatistic, b)) << c.kind;
        EXPECT_EQ(c.command, gRan.number) << c.kind;
        EXPECT_EQ(c.result, b.Get<double>(kPbReal)) << c.kind;
        if (c.command != 0) {
            EXPECT_TRUE(gRan.fieldOperand);
            EXPECT_EQ(2, gRan.table);
            EXPECT_EQ(7, gRan.field);
        }
    }
    PluginParamBlock badTable;
    badTable.SetInt16(kPbTable, 9);
    badTable.SetInt32(kPbArg1, 1);
    EXPECT_EQ(kApiErrBadTable, Call(kApiFieldStatistic, badTable));
    for (int16_t n = 1; n <= 4; ++n)
        RegisterCommandBody(n, saved[n]);
    TheGatewayServices() = savedGateway;
}

TEST_F(PluginHostServicesTest, CommandNamesPathsTipsAndTheUser)
{
    // A command's name and its number back, as the language's list holds them.
    for (int16_t number : { 1, 2, 10, 41 }) {
        // The round trip needs no fixed names: the text answered for a number is handed straight
        // back and must give that number. The name comes out in kPbText2 and goes in through
        // kPbText.
        PluginParamBlock name;
        name.SetInt16(kPbWord, number);
        EXPECT_EQ(0, Call(kApiCommandName, name));
        const std::string text = PText(name.bytes + kPbText2);
        EXPECT_NE("", text) << number;
        PluginParamBlock back;
        back.SetPString(kPbText, name.bytes + kPbText2, 247);
        EXPECT_EQ(0, Call(kApiCommandNumber, back));
        EXPECT_EQ(number, back.GetInt32(kPbArg1)) << text;
    }
    PluginParamBlock none;
    none.SetPString(kPbText2, reinterpret_cast<const uint8_t*>("\x03old"), 80);
    EXPECT_EQ(0, Call(kApiCommandName, none));
    EXPECT_EQ("", PText(none.bytes + kPbText2)) << "empty for 0";
    PluginParamBlock unknown;
    unknown.SetPString(kPbText, reinterpret_cast<const uint8_t*>("\x0fNo such command"), 247);
    // The 5 shows that the answer is written: an unknown name gives 0 with no error, so a caller
    // has to look at the number and not at the error.
    unknown.SetInt32(kPbArg1, 5);
    EXPECT_EQ(0, Call(kApiCommandNumber, unknown));
    EXPECT_EQ(0, unknown.GetInt32(kPbArg1));

    // Off, on and off again, so the setting is seen to change in both directions. It is switched
    // on once more after the loop.
    for (uint8_t on : { 0, 1, 0 }) {
        PluginParamBlock set, get;
        set.SetInt32(kPbArg1, on);
        Call(kApiSetTipsEnabled, set);
        Call(kApiGetTipsEnabled, get);
        EXPECT_EQ(on, get.GetInt32(kPbArg1));
    }
    PluginParamBlock restore;
    restore.SetInt32(kPbArg1, 1);
    Call(kApiSetTipsEnabled, restore);

    char self[4096] = {};
    // readlink writes no terminator. The buffer starts as zeros and its last byte is not offered,
    // so the path ends in a zero however long it is.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    PluginParamBlock program;
    EXPECT_EQ(0, Call(kApiProgramPath, program));
    EXPECT_EQ(std::string(self), PText(program.bytes + kPbText));

    // The structure's path, whole or not at all.
    const auto saved = gDatabaseServices.OpenStructurePath;
    // The second path has 301 bytes, more than the 247 a block's text takes. It must give -1 and
    // an empty text, because a shortened path would name some other file.
    for (const std::string& path : { std::string("/data/Base.7QB"), "/" + std::string(300, 'a') }) {
        gDatabaseServices.OpenStructurePath = [path] { return path; };
        PluginParamBlock b;
        const int16_t error = Call(kApiStructurePath, b);
        EXPECT_EQ(path.size() <= 247 ? 0 : -1, error);
        EXPECT_EQ(path.size() <= 247 ? path : "", PText(b.bytes + kPbText));
    }
    gDatabaseServices.OpenStructurePath = saved;

    // The settings folder ends in its separator; a missing one stays missing.
    testsupport::TempDir config;
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", config.path().string());
    const std::string settings = config.path().string() + "/7Q";
    // In the first round the folder does not exist: the old text is cleared, and asking does not
    // create the folder. In the second it is there and its path is answered with the closing
    // slash.
    for (bool exists : { false, true }) {
        if (exists)
            std::filesystem::create_directories(settings);
        PluginParamBlock folder;
        folder.SetPString(kPbText, reinterpret_cast<const uint8_t*>("\x03old"), 247);
        EXPECT_EQ(0, Call(kApiSpecialFolderPath, folder));
        EXPECT_EQ(exists ? settings + "/" : "", PText(folder.bytes + kPbText));
        EXPECT_EQ(exists, std::filesystem::exists(settings)) << "not made";
    }
    // 551 by kind: the same folder without its separator, made when asked; a kind
    // without a folder is -1.
    std::filesystem::remove_all(settings);
    struct Kind {
        int32_t kind;
        uint8_t create;
        int16_t error;
        std::string path;
    };
    // The order of these cases matters. Kind 5 is refused while the folder is missing, made by the
    // second call, and then found by the third without being asked to make it. Kind 9999 is
    // refused even with the request to create.
    for (const Kind& k : { Kind { 5, 0, -1, "" }, Kind { 5, 1, 0, settings }, Kind { 5, 0, 0, settings },
                           Kind { 9999, 1, -1, "" } }) {
        SCOPED_TRACE(k.kind);
        PluginParamBlock folder;
        folder.SetInt32(kPbArg1, k.kind);
        folder.SetByte(kPbArg2, k.create);
        // The 5 is no handle; it is there to show that the service clears this place whether the
        // call succeeds or not.
        folder.Set<uint32_t>(kPbHandle, 5);
        EXPECT_EQ(k.error, Call(kApiSpecialFolder, folder));
        EXPECT_EQ(k.path, PText(folder.bytes + kPbText));
        EXPECT_EQ(0u, folder.Get<uint32_t>(kPbHandle)) << "no folder object";
    }

    // -2 must arrive as -2 in the 32-bit field, not as 65534. The last value set is 0, so no
    // interrupt is left noted for process 5 or -2.
    for (int16_t process : { 5, -2, 0 }) {
        SetKeyInterruptProcess(process);
        PluginParamBlock interrupted;
        EXPECT_EQ(0, Call(kApiKeyInterruptProcess, interrupted));
        EXPECT_EQ(process, interrupted.GetInt32(kPbArg1)) << "sign-extended";
    }

    PluginParamBlock user;
    // Which user is current is not fixed here. The test asks just that the 77 has been replaced.
    user.SetInt32(kPbArg1, 77);
    EXPECT_EQ(0, Call(kApiCurrentUser, user));
    EXPECT_NE(77, user.GetInt32(kPbArg1));
}

// Global so that the hook below can hand it out without capturing anything.
Handle gMethodRecords = nullptr;

TEST_F(PluginHostServicesTest, MethodNamesByNumber)
{
    // Two records of 44 bytes, each beginning with the method's name behind a length byte. The
    // literals are split after the length because the A and the B that follow would be read as hex
    // digits.
    gMethodRecords = TbHandleNewZeroed(2 * 44);
    std::memcpy(*gMethodRecords, "\x05" "Alpha", 6);
    std::memcpy(*gMethodRecords + 44, "\x04" "Beta", 5);
    const InterpreterServices saved = gInterpreterServices;
    gInterpreterServices.MethodRecords = [](int32_t* count) {
        *count = 2;
        return gMethodRecords;
    };
    struct Case { int16_t number; const char* name; };
    // Methods are numbered from 1, so number 2 is the record 44 bytes in. Number 3 is past the
    // end, and 0 and -1 are before the start; these give an empty name and no error.
    for (const Case& c : { Case { 1, "Alpha" }, Case { 2, "Beta" }, Case { 3, "" }, Case { 0, "" }, Case { -1, "" } }) {
        PluginParamBlock b;
        b.SetInt16(kPbWord, c.number);
        EXPECT_EQ(0, Call(kApiMethodName, b));
        EXPECT_EQ(c.name, PText(b.bytes + kPbText2)) << c.number;
    }
    // The hook goes back before the handle is disposed of, so nothing can be given a dead handle
    // through it.
    gInterpreterServices = saved;
    TbHandleDispose(gMethodRecords);
}

// A plug-in's value record made an array (438), then emptied (410).
TEST_F(PluginHostServicesTest, ValueRecordsDeclaredAsArraysAndCleared)
{
    // Allocated as a block of its own rather than on the stack, since the service refuses a
    // registered block that is too small for a record, as the 12-byte one at the end shows.
    auto* record = reinterpret_cast<LanguageValueRecord*>(TbPtrNewZeroed(int32_t(sizeof(LanguageValueRecord))));
    ASSERT_NE(nullptr, record);
    const uint32_t id = Id(record);
    // The count of live handles before the array exists. It must be the same after the value is
    // cleared, which shows that the elements' memory was released and not just the type reset.
    const uint32_t liveBefore = TbHandleCountLive();
    PluginParamBlock declare;
    declare.Set<uint32_t>(kPbArg1, id);
    declare.SetInt32(kPbArg2, kLvLong);
    declare.SetInt32(kPbArg3, 12);
    EXPECT_EQ(0, Call(kApiDeclareArray, declare));
    EXPECT_TRUE(IsArrayType(record->type));
    EXPECT_EQ(12, record->ArrayCount());
    // The same record is declared again with 3 elements instead of 12. The array is resized in
    // place under the same id.
    declare.SetInt32(kPbArg3, 3);
    EXPECT_EQ(0, Call(kApiDeclareArray, declare)) << "resized";
    EXPECT_EQ(3, record->ArrayCount());
    declare.SetInt32(kPbArg3, -1);
    // A negative size is refused. The record remains an array, which the clearing below then
    // empties.
    EXPECT_EQ(kApiErrBadParameter, Call(kApiDeclareArray, declare));
    PluginParamBlock clear;
    clear.Set<uint32_t>(kPbArg1, id);
    EXPECT_EQ(0, Call(kApiClearValue, clear));
    EXPECT_EQ(kLvUndefined, record->type);
    EXPECT_EQ(liveBefore, TbHandleCountLive()) << "the elements went with the value";
    GatewayIds().Retire(id);
    TbPtrDispose(reinterpret_cast<Ptr>(record));
    // A block too small for a record, an unknown id.
    Ptr small = TbPtrNewZeroed(12);
    // The id itself is good, but the 12 bytes behind it are fewer than a value record has, so the
    // service must stop before it touches them.
    const uint32_t smallId = Id(small);
    PluginParamBlock bad;
    bad.Set<uint32_t>(kPbArg1, smallId);
    EXPECT_EQ(kApiErrBadParameter, Call(kApiClearValue, bad));
    GatewayIds().Retire(smallId);
    TbPtrDispose(small);
    bad.Set<uint32_t>(kPbArg1, 424242);
    EXPECT_EQ(kApiErrBadHandle, Call(kApiDeclareArray, bad));
}

TEST_F(PluginHostServicesTest, PluginsEnabledMethodsWithCodeAndTheMachinesAddresses)
{
    LoadedPlugin open;
    open.name = "Open";
    open.id = 7101;
    RegisterPlugin(open);
    // The access group of this one keeps the user out.
    const InterpreterServices saved = gInterpreterServices;
    // Bars the user from group 12 and no other. The hook stands only while the second plug-in is
    // registered and is put back before the first question is asked.
    gInterpreterServices.UserInGroup = [](int16_t group, ConstStringPtr) { return group != 12; };
    LoadedPlugin barred;
    barred.name = "Barred";
    barred.id = 7102;
    barred.accessGroup = 12;
    RegisterPlugin(barred);
    gInterpreterServices = saved;
    struct Case { int16_t number; uint8_t enabled; };
    // One plug-in open to the user, one barred by its group, one number never registered, and 0.
    // The last three all give 0 with no error; the 9 put in first shows that the flag is written.
    for (const Case& c : { Case { 7101, 1 }, Case { 7102, 0 }, Case { 7199, 0 }, Case { 0, 0 } }) {
        PluginParamBlock b;
        b.bytes[kPbFlag1] = 9;
        b.SetInt16(kPbTable, c.number);
        EXPECT_EQ(0, Call(kApiIsPluginEnabled, b)) << c.number;
        EXPECT_EQ(c.enabled, b.bytes[kPbFlag1]) << c.number;
    }
    UnloadAllPlugins();

    // The entry mode: the process number alone until the user environment tells more.
    PluginParamBlock mode;
    mode.SetInt32(kPbArg1, 9);
    EXPECT_EQ(0, Call(kApiEntryMode, mode));
    // Without a hook the answer depends on the process number: 2 for a process above 1, otherwise
    // 0. Once the hook is set its answer is taken instead, here 1.
    EXPECT_EQ(CurrentProcessNumber() > 1 ? 2 : 0, mode.GetInt32(kPbArg1));
    TheEntryModeServices().EntryMode = [] { return int32_t(1); };
    EXPECT_EQ(0, Call(kApiEntryMode, mode));
    EXPECT_EQ(1, mode.GetInt32(kPbArg1));
    TheEntryModeServices().EntryMode = nullptr;

    // No compiled code runs here: two empty lists in their layout, a count of 0.
    PluginParamBlock methods;
    methods.SetInt32(kPbArg2, 5);
    EXPECT_EQ(0, Call(kApiListAvailableMethods, methods));
    Handle names = TbHandleFrom32(methods.Get<uint32_t>(kPbHandle));
    Handle numbers = TbHandleFrom32(methods.Get<uint32_t>(kPbArg1));
    ASSERT_TRUE(TbHandleIsValid(names));
    ASSERT_TRUE(TbHandleIsValid(numbers));
    // The names have the layout of the wizard's samples: 2 bytes of element size and an empty
    // element 0 of 32. The numbers' list is its 2-byte element 0 alone. Both handles are the
    // caller's to dispose of, even when empty.
    EXPECT_EQ(34, TbHandleGetSize(names));
    EXPECT_EQ(32, *reinterpret_cast<int16_t*>(*names)) << "the element size";
    EXPECT_EQ(2, TbHandleGetSize(numbers));
    EXPECT_EQ(0, methods.GetInt32(kPbArg2));
    TbHandleDispose(names);
    TbHandleDispose(numbers);

    // No method of that number or name: -1 whether or not it is to run.
    for (int32_t number : { 0, 3, -2 }) {
        PluginParamBlock call;
        call.SetInt32(kPbArg1, number);
        call.SetPString(kPbText, reinterpret_cast<const uint8_t*>("\x04None"), 247);
        // With number 0 the method is looked for by its name, and here it is also asked to run.
        // The other two numbers are looked up as they are, without running.
        call.bytes[kPbFlag1] = uint8_t(number == 0 ? 1 : 0);
        EXPECT_EQ(-1, Call(kApiFindAndCallMethod, call)) << number;
    }

    // The addresses as many as the buffer holds; the count at 280.
    const std::vector<uint32_t> expected = HostLocalIPv4Addresses();
    ASSERT_NE(expected.end(), std::find(expected.begin(), expected.end(), 0x7F000001u)) << "loopback is up";
    Ptr buffer = TbPtrNewZeroed(64);
    const uint32_t id = Id(buffer);
    struct Room { int32_t size; size_t count; int16_t error; };
    // An address takes 4 bytes, so 4 bytes hold one, 3 hold none, and 64 hold 16. The row with
    // 4096 claims more than the block has, and the copy must still stop at the 16 that fit.
    for (const Room& r : { Room { 64, std::min<size_t>(expected.size(), 16), 0 }, Room { 4, 1, 0 },
                           Room { 3, 0, 0 }, Room { 0, 0, 0 }, Room { -4, 0, kApiErrBadParameter },
                           Room { 4096, std::min<size_t>(expected.size(), 16), 0 } }) {
        std::memset(buffer, 0, 64);
        PluginParamBlock b;
        b.Set<uint32_t>(kPbArg1, id);
        b.SetInt32(kPbArg2, r.size);
        b.SetInt32(kPbArg3, 99);
        EXPECT_EQ(r.error, Call(kApiLocalAddresses, b)) << r.size;
        // An assertion and not an expectation, because the loop below reads as many addresses from
        // the buffer as this count says.
        ASSERT_EQ(int32_t(r.count), b.GetInt32(kPbArg3)) << r.size << ": the block's own size bounds the copy";
        for (size_t i = 0; i < r.count; ++i)
            EXPECT_EQ(expected[i], reinterpret_cast<uint32_t*>(buffer)[i]) << r.size << " " << i;
    }
    GatewayIds().Retire(id);
    TbPtrDispose(buffer);
    PluginParamBlock unknown;
    // An id that was not handed out. There must be an error, and the count must be 0, so a caller
    // that reads the count alone finds no addresses.
    unknown.Set<uint32_t>(kPbArg1, 424242);
    unknown.SetInt32(kPbArg2, 8);
    EXPECT_NE(0, Call(kApiLocalAddresses, unknown));
    EXPECT_EQ(0, unknown.GetInt32(kPbArg3));
}

// Over a structure the program made itself, with records and project methods.
class PluginHostStructureTest : public structtest::StructureFixture {};

// Answers the error stored in the block rather than the dispatcher's return value.
int16_t Serve(int16_t selector, PluginParamBlock& b)
{
    GatewayDispatch(selector, b);
    return b.GetError();
}

// T: F long, A alpha, X text, H long; U: N long, M long.
const std::vector<structtest::TableDesc> kTitledTables = {
    { "T", true, { { "F", kFieldLongValue }, { "A", kFieldAlpha, 20 }, { "X", kFieldTextValue }, { "H", kFieldLongValue } } },
    { "U", true, { { "N", kFieldLongValue }, { "M", kFieldLongValue } } },
};

TEST_F(PluginHostStructureTest, NumbersBetweenTheStructureAndTheTitleLists)
{
    MakeTables(kTitledTables);
    Run(
        [&] {
            struct Case {
                const char* what;
                int16_t selector, table, field;
                int16_t error, tableOut, fieldOut;
            };
            // Runs each row through a fresh block. The numbers coming back are compared just for
            // the rows that succeed, so the zeros in the refused rows are fillers.
            auto run = [](const std::vector<Case>& cases) {
                for (const Case& c : cases) {
                    SCOPED_TRACE(c.what);
                    PluginParamBlock b;
                    b.SetInt16(kPbTable, c.table);
                    b.SetInt16(kPbField, c.field);
                    EXPECT_EQ(c.error, Serve(c.selector, b));
                    if (c.error == 0) {
                        EXPECT_EQ(c.tableOut, b.GetInt16(kPbTable));
                        EXPECT_EQ(c.fieldOut, b.GetInt16(kPbField));
                    }
                }
            };
            PluginParamBlock has;
            EXPECT_EQ(0, Serve(kApiHasCustomTitles, has));
            EXPECT_EQ(0, has.GetInt32(kPbArg1));
            run({
                { "no titles: a table stays", kApiRealToTitleTable, 2, 0, 0, 2, 0 },
                { "no titles: a field stays", kApiTitleToRealField, 1, 4, 0, 1, 4 },
                { "no titles: an unknown table", kApiTitleToRealTable, 3, 0, kApiErrBadTable, 0, 0 },
                { "no titles: an unknown field", kApiRealToTitleField, 1, 5, kApiErrBadField, 0, 0 },
            });
            // U comes first, then T, whose fields X and F alone are listed, in that order.
            SetDisplayTitles(0, { { 2, "Ursa" }, { 1, "Tau" } });
            // The first argument names the list: 0 is the list of tables, any other number the
            // fields of that table. With U first and T second, T's field X (1, 3) is shown as (2,
            // 1), and place (2, 2) leads back to T's field F (1, 1).
            SetDisplayTitles(1, { { 3, "Notes" }, { 1, "First" } });
            EXPECT_EQ(0, Serve(kApiHasCustomTitles, has));
            EXPECT_EQ(1, has.GetInt32(kPbArg1));
            run({
                { "the real table 1 is the second title", kApiRealToTitleTable, 1, 0, 0, 2, 0 },
                { "the first title is table 2", kApiTitleToRealTable, 1, 0, 0, 2, 0 },
                { "no third title", kApiTitleToRealTable, 3, 0, kApiErrBadTable, 0, 0 },
                { "table 0", kApiRealToTitleTable, 0, 0, kApiErrBadTable, 0, 0 },
                { "field X is first of its table's titles", kApiRealToTitleField, 1, 3, 0, 2, 1 },
                { "field F second", kApiRealToTitleField, 1, 1, 0, 2, 2 },
                { "field A has no place", kApiRealToTitleField, 1, 2, kApiErrBadField, 0, 0 },
                { "back: place 2 of the second title", kApiTitleToRealField, 2, 2, 0, 1, 1 },
                { "back: no place 3", kApiTitleToRealField, 2, 3, kApiErrBadField, 0, 0 },
                { "a table without field titles keeps its fields", kApiTitleToRealField, 1, 2, 0, 2, 2 },
                { "a field above 512", kApiRealToTitleField, 2, 513, kApiErrBadField, 0, 0 },
                { "a field that does not exist", kApiRealToTitleField, 2, 3, kApiErrBadField, 0, 0 },
            });
            // An empty list takes the titles away. The titles live outside the test's own
            // variables, so they are removed before the program ends.
            SetDisplayTitles(1, {});
            SetDisplayTitles(0, {});
        },
        structtest::kGatewayLayers);
}

TEST_F(PluginHostStructureTest, NamedSelectionsStoredUsedAndCleared)
{
    MakeTables(kTitledTables);
    Run(
        [&] {
            // Two saved records, then all of them selected, so the selection that is stored, taken
            // and brought back has a count of 2.
            ASSERT_EQ(0, structtest::RunTyped({ "CREATE RECORD([T])", "[T]F:=1", "SAVE RECORD([T])", "CREATE RECORD([T])",
                                                "[T]F:=2", "SAVE RECORD([T])", "ALL RECORDS([T])" }));
            // Fills the block for the storing, using and clearing services alike. The flag matters
            // when storing; when using or clearing, table 0 is passed, as the name alone is enough
            // to find the selection.
            auto named = [](int16_t selector, const char* name, int16_t table, uint8_t flag) {
                PluginParamBlock b;
                b.SetInt16(kPbTable, table);
                b.bytes[kPbFlag1] = flag;
                const uint8_t n = uint8_t(std::strlen(name));
                b.bytes[kPbText] = n;
                std::memcpy(b.bytes + kPbText + 1, name, n);
                return Serve(selector, b);
            };
            // A copy leaves the selection; the storing with 8 set takes it.
            EXPECT_EQ(0, named(kApiStoreNamedSelection, "kept", 1, 0));
            EXPECT_EQ(2, SelectionOf(1)->count);
            EXPECT_EQ(0, named(kApiStoreNamedSelection, "taken", 1, 1));
            EXPECT_EQ(0, SelectionOf(1)->count);
            EXPECT_EQ(kApiErrBadTable, named(kApiStoreNamedSelection, "lost", 9, 0));
            // The refused call must not have registered the name, or a later use would find a
            // selection for a table that does not exist.
            EXPECT_EQ(nullptr, FindNamedSelection("lost"));
            EXPECT_EQ(0, named(kApiUseNamedSelectionByName, "kept", 0, 0));
            // The count was 0 since the selection was taken, so the 2 shows that the stored copy
            // has been brought back.
            EXPECT_EQ(2, SelectionOf(1)->count);
            EXPECT_EQ(0, named(kApiClearNamedSelectionByName, "kept", 0, 0));
            EXPECT_EQ(kNoSuchNamedSelection, named(kApiUseNamedSelectionByName, "kept", 0, 0));
            // Clearing "kept" must not have touched the other stored selection, which still gives
            // its two records.
            EXPECT_EQ(0, named(kApiUseNamedSelectionByName, "taken", 0, 0));
            EXPECT_EQ(2, SelectionOf(1)->count);
        },
        structtest::kGatewayLayers);
}

TEST_F(PluginHostStructureTest, AMethodFoundByNumberOrNameAndRun)
{
    MakeTables(kTitledTables);
    Run(
        [&] {
            auto textHandle = [](const std::string& text) {
                Handle h = TbHandleNew(int32_t(text.size()));
                std::memcpy(*h, text.data(), text.size());
                return h;
            };
            for (const char* name : { "Other", "Keeper" }) {
                // Both methods have the same text, which stores three times the argument. vKept
                // therefore tells whether a method ran and with which argument; the number
                // answered tells which method it was.
                Handle text = textHandle("vKept:=$1*3");
                PluginParamBlock make;
                make.bytes[kPbText] = uint8_t(std::strlen(name));
                std::memcpy(make.bytes + kPbText + 1, name, std::strlen(name));
                make.SetHandle(kPbHandle, text);
                ASSERT_EQ(0, Serve(kApiSetMethodText, make)) << name;
                TbHandleDispose(text);
            }
            // -1 stands for a variable that does not exist yet, so a method that was found but not
            // run can be told from one that ran.
            auto kept = [] {
                LanguageValueRecord v {};
                uint8_t name[32] = "\x05vKept";
                return GetVariable(kScopeProcess, name, v, 0) ? v.Real() : -1.0;
            };
            struct Case { const char* what; int32_t number; const char* name; uint8_t run; int32_t argument;
                          int16_t error; int32_t found; double kept; };
            // The rows build on one another. Nothing has run after the first, so vKept is missing;
            // then 14 * 3 gives 42 and 2 * 3 gives 6. The two that fail leave the 6, and the
            // number in the block stays as it was passed in, 0 or 3.
            for (const Case& c : { Case { "by name, not run", 0, "Keeper", 0, 5, 0, 2, -1 },
                                   Case { "by name, run", 0, "Keeper", 1, 14, 0, 2, 42 },
                                   Case { "by number, run", 1, "", 1, 2, 0, 1, 6 },
                                   Case { "no such name", 0, "Nobody", 1, 3, -1, 0, 6 },
                                   Case { "no such number", 3, "", 1, 3, -1, 3, 6 } }) {
                SCOPED_TRACE(c.what);
                PluginParamBlock b;
                b.SetInt32(kPbArg1, c.number);
                b.bytes[kPbText] = uint8_t(std::strlen(c.name));
                std::memcpy(b.bytes + kPbText + 1, c.name, std::strlen(c.name));
                b.bytes[kPbFlag1] = c.run;
                b.SetInt32(kPbArg2, c.argument);
                EXPECT_EQ(c.error, Serve(kApiFindAndCallMethod, b));
                EXPECT_EQ(c.found, b.GetInt32(kPbArg1));
                EXPECT_EQ(c.kept, kept());
            }
        },
        structtest::kGatewayLayers);
}

// T: F long, H long relating to U's N; U: N long; V: Z long, joined to nothing.
const std::vector<structtest::TableDesc> kRelatedTables = {
    { "T", true, { { "F", kFieldLongValue }, { "H", kFieldLongValue } } },
    { "U", true, { { "N", kFieldLongValue } } },
    { "V", true, { { "Z", kFieldLongValue } } },
};

TEST_F(PluginHostStructureTest, RelationsTableAccessAndEventsOfAProcess)
{
    // Table 1, field 2 relates to table 2, field 1: T's H points at U's N. V has no part in it.
    MakeTables(kRelatedTables, { { 1, 2, 2, 1 } });
    Run(
        [&] {
            // U holds 1, 2 and 3. T holds F 10 pointing at 1, and F 20 and 30 both pointing at 2,
            // so two records of T lead to a single one of U and U's 3 has none.
            ASSERT_EQ(0, structtest::RunTyped({ "CREATE RECORD([U])", "[U]N:=1", "SAVE RECORD([U])", "CREATE RECORD([U])",
                                                "[U]N:=2", "SAVE RECORD([U])", "CREATE RECORD([U])", "[U]N:=3",
                                                "SAVE RECORD([U])", "CREATE RECORD([T])", "[T]F:=10", "[T]H:=1",
                                                "SAVE RECORD([T])", "CREATE RECORD([T])", "[T]F:=20", "[T]H:=2",
                                                "SAVE RECORD([T])", "CREATE RECORD([T])", "[T]F:=30", "[T]H:=2",
                                                "SAVE RECORD([T])" }));
            struct Case {
                const char* what;
                const char* before; // the line that makes the source selection
                int16_t selector, table, other;
                int16_t error;
                uint8_t walked;
                int16_t resultTable;
                int32_t resultCount;
            };
            for (const Case& c : {
                     // Selecting F >= 20 gives two records of T that share one record of U, so the
                     // count is 1. The other way, N >= 2 selects U's 2 and 3, and the records of T
                     // pointing at them are the two with H = 2.
                     Case { "T's one record carried to U", "QUERY([T];[T]F=10)", kApiRelateTables, 1, 2, 0, 1, 2, 1 },
                     Case { "two of T carried to U's one", "QUERY([T];[T]F>=20)", kApiRelateTables, 1, 2, 0, 1, 2, 1 },
                     Case { "V joins nothing", "ALL RECORDS([V])", kApiRelateTables, 1, 3, 0, 0, 0, 0 },
                     Case { "no destination", "ALL RECORDS([T])", kApiRelateTables, 1, 9, 0, 0, 0, 0 },
                     Case { "no source", "ALL RECORDS([T])", kApiRelateTables, 7, 2, kApiErrBadTable, 0, 0, 0 },
                     Case { "U's two records bring T's that point at them", "QUERY([U];[U]N>=2)", kApiRelateField, 1,
                            2, 0, 0, 1, 2 },
                     Case { "through a field without relation", "ALL RECORDS([U])", kApiRelateField, 1, 1,
                            kNoRelation, 0, 0, 0 },
                 }) {
                SCOPED_TRACE(c.what);
                // Every table's selection whole first: what the service leaves is its own.
                ASSERT_EQ(0, structtest::RunTyped({ "ALL RECORDS([T])", "ALL RECORDS([U])", c.before }));
                PluginParamBlock b;
                b.SetInt16(kPbTable, c.table);
                b.SetInt16(kPbField, c.other);
                // The 7 is neither answer of the flag. A way between the tables gives 1; no way,
                // or no destination table, gives 0 without an error.
                b.bytes[kPbFlag1] = 7;
                EXPECT_EQ(c.error, Serve(c.selector, b));
                if (c.selector == kApiRelateTables && c.error == 0) {
                    EXPECT_EQ(c.walked, b.bytes[kPbFlag1]);
                }
                // A result table of 0 marks the rows where no selection is to be looked at.
                if (c.resultTable != 0) {
                    EXPECT_EQ(c.resultCount, SelectionOf(c.resultTable)->count);
                }
            }

            // Nobody's group guards these tables: every user may load and save; another
            // kind of access is no access.
            for (const auto& [kind, answer] : { std::pair { 1, 1 }, std::pair { 2, 1 }, std::pair { 3, 0 } }) {
                PluginParamBlock b;
                b.SetInt16(kPbTable, 2);
                // The same field takes the kind of access in and gives the answer out, so a kind
                // of 3 must come back as 0 and not as it was.
                b.SetInt32(kPbArg1, kind);
                EXPECT_EQ(0, Serve(kApiUserCanAccessTable, b));
                EXPECT_EQ(answer, b.GetInt32(kPbArg1)) << kind;
            }
            PluginParamBlock badTable;
            badTable.SetInt16(kPbTable, 12);
            badTable.SetInt32(kPbArg1, 1);
            EXPECT_EQ(kApiErrBadTable, Serve(kApiUserCanAccessTable, badTable));

            // An event for this process, its number in the low 16 bits; none for a
            // process that is not there.
            const int16_t self = CurrentProcessNumber();
            ProcessEntry* entry = ProcessEntryOf(self);
            ASSERT_TRUE(entry != nullptr && entry->eventQueue != nullptr);
            // Counts are compared with this one, because the process may have events waiting that
            // the test did not post.
            const int32_t queued = entry->eventQueue->Count();
            auto* event = reinterpret_cast<TbEventRecord*>(TbPtrNewZeroed(int32_t(sizeof(TbEventRecord))));
            const uint32_t id = GatewayIds().Register(GatewayIdKind(kSqAddressData), event);
            // The first number has 7 in its upper half and this process in its lower 16 bits, and
            // must still reach this queue. Process 999 does not exist: the call answers 0 and
            // nothing is added.
            for (const auto& [process, added] : { std::pair { int32_t(0x70000) | self, 1 }, std::pair { 999, 0 } }) {
                PluginParamBlock b;
                b.Set<uint32_t>(kPbHandle, id);
                b.SetInt32(kPbArg1, process);
                const int32_t before = entry->eventQueue->Count();
                EXPECT_EQ(0, Serve(kApiPostProcessEvent, b));
                EXPECT_EQ(before + added, entry->eventQueue->Count()) << process;
            }
            EXPECT_EQ(queued + 1, entry->eventQueue->Count());
            // 561 names this process's queue; 560 posts to what it names.
            PluginParamBlock queue;
            EXPECT_EQ(0, Serve(kApiProcessEventQueue, queue));
            EXPECT_EQ(self, queue.GetInt32(kPbHandle));
            PluginParamBlock again;
            again.Set<uint32_t>(kPbHandle, id);
            // The queue's name is passed on just as it was answered, as a plug-in would do it. It
            // arrives as the second event posted here, hence queued + 2 below.
            again.SetInt32(kPbArg1, queue.GetInt32(kPbHandle));
            EXPECT_EQ(0, Serve(kApiPostProcessEvent, again));
            EXPECT_EQ(queued + 2, entry->eventQueue->Count());
            GatewayIds().Retire(id);
            TbPtrDispose(reinterpret_cast<Ptr>(event));
        },
        structtest::kGatewayLayers);
}

// 353: what a field relates to, through the structure the program made (T's H to U's
// N).
TEST_F(PluginHostStructureTest, AFieldsRelation)
{
    // The same single relation as in the test before: field 2 of table 1 to field 1 of table 2.
    MakeTables(kRelatedTables, { { 1, 2, 2, 1 } });
    Run(
        [&] {
            struct Case {
                const char* what;
                int16_t table, field;
                int16_t error;
                int32_t related, relatedField;
                const char* name;
            };
            for (const Case& c : {
                     Case { "T's H relates to U's N", 1, 2, 0, 2, 1, "N" },
                     Case { "T's F relates to nothing", 1, 1, 0, 0, 0, "" },
                     Case { "no such field", 1, 3, kApiErrBadField, 0, 0, "" },
                     Case { "field 0", 2, 0, kApiErrBadField, 0, 0, "" },
                     Case { "no such table", 9, 1, kApiErrBadTable, 0, 0, "" },
                     Case { "table 0 without a sub-record", 0, 1, kApiErrBadTable, 0, 0, "" },
                 }) {
                SCOPED_TRACE(c.what);
                PluginParamBlock b;
                b.SetInt16(kPbTable, c.table);
                b.SetInt16(kPbField, c.field);
                // Both numbers and the text's length start with values that fit no row. They must
                // be cleared when a field relates to nothing and also when the call is refused, so
                // nothing old is taken for an answer.
                b.SetInt32(kPbArg1, 77);
                b.SetInt32(kPbArg2, 77);
                b.bytes[kPbText] = 3;
                EXPECT_EQ(c.error, Serve(kApiFieldRelation, b));
                EXPECT_EQ(c.related, b.GetInt32(kPbArg1));
                EXPECT_EQ(c.relatedField, b.GetInt32(kPbArg2));
                EXPECT_EQ(c.name, std::string(reinterpret_cast<const char*>(b.bytes + kPbText + 1), b.bytes[kPbText]));
            }
        },
        structtest::kGatewayLayers);
}

TEST_F(PluginHostStructureTest, ReferencesToVariablesElementsAndFields)
{
    MakeTables(kTitledTables);
    Run(
        [&] {
            // The record is created but not saved, so the field references below read the record
            // in memory. The interprocess variable is typed with the single-byte prefix and later
            // asked for with the two-character one.
            ASSERT_EQ(0, structtest::RunTyped({ "CREATE RECORD([T])", "[T]F:=31", "[T]A:=\"alpha\"", "ARRAY LONG(aL;3)",
                                                "aL{2}:=8", "vNum:=4", "\xD7" "vShared:=\"all\"" }));
            // Makes a reference either from table and field numbers with an empty text, or from a
            // text with both numbers 0. The result is the number of a handle that the caller
            // disposes of; it is 0 when none was made.
            auto reference = [](int16_t table, int16_t field, const std::string& text, int16_t* error) {
                PluginParamBlock b;
                b.SetInt16(kPbTable, table);
                b.SetInt16(kPbField, field);
                b.bytes[kPbText] = uint8_t(text.size());
                std::memcpy(b.bytes + kPbText + 1, text.data(), text.size());
                *error = Serve(kApiNewReference, b);
                return b.Get<uint32_t>(kPbHandle);
            };
            // What each reference's handle holds and reads.
            struct Case {
                const char* what;
                int16_t table, field;
                const char* text;
                uint8_t kind, scope;
                int32_t element;
                uint8_t type;
                double number; // a numeric value read
                const char* alpha;
            };
            // One buffer in the gateway's record layout, shared by all the reads and stores below,
            // so its id is registered once and retired at the end.
            uint8_t record[kLanguageRecordSize];
            const uint32_t recordId = GatewayIds().Register(GatewayIdKind(kSqAddressData), record);
            for (const Case& c : {
                     // Fields read as the language reads them: numbers as reals, alphas as texts.
                     Case { "a field by numbers", 1, 1, "", 0, 0, 0, kLvReal, 31, "" },
                     Case { "a field by its text", 0, 0, "[T]A", 0, 0, 0, kLvText, 0, "alpha" },
                     Case { "a process variable", 0, 0, "vNum", 1, kScopeProcess, -1, kLvReal, 4, "" },
                     Case { "an interprocess variable", 0, 0, "<>vShared", 1, kScopeInterprocess, -1, kLvText, 0, "all" },
                     Case { "an element", 0, 0, "aL{2}", 1, kScopeProcess, 2, kLvLong, 8, "" },
                 }) {
                SCOPED_TRACE(c.what);
                int16_t error = 0;
                const uint32_t id = reference(c.table, c.field, c.text, &error);
                ASSERT_EQ(0, error);
                Handle h = TbHandleFrom32(id);
                ASSERT_TRUE(TbHandleIsValid(h));
                // The reference is 42 bytes: the kind at 0 (0 for a field, 1 for a variable), the
                // scope at 1 and the element at 34, where -1 means the whole variable.
                ASSERT_EQ(42, TbHandleGetSize(h));
                const uint8_t* r = reinterpret_cast<const uint8_t*>(*h);
                EXPECT_EQ(c.kind, r[0]);
                if (c.kind == 1) {
                    EXPECT_EQ(c.scope, r[1]);
                    int32_t element = 0;
                    std::memcpy(&element, r + 34, 4);
                    EXPECT_EQ(c.element, element);
                }
                // Filled with a pattern before each read, so the type and value found afterwards
                // cannot be left from the case before.
                std::memset(record, 0xEE, sizeof record);
                PluginParamBlock get;
                get.Set<uint32_t>(kPbArg1, id);
                get.Set<uint32_t>(kPbHandle, recordId);
                ASSERT_EQ(0, Serve(kApiGetReferenceValue, get));
                LanguageValueRecord value {};
                GatewayRecordToLanguage(record, value);
                EXPECT_EQ(c.type, value.type);
                if (c.type == kLvLong) {
                    EXPECT_EQ(c.number, value.Long());
                } else if (c.type == kLvReal) {
                    EXPECT_EQ(c.number, value.Real());
                } else if (c.type == kLvAlpha) {
                    EXPECT_EQ(c.alpha, PText(record + 4));
                }
                if (c.type == kLvText) {
                    Handle text = value.TextHandle();
                    ASSERT_TRUE(text != nullptr && TbHandleIsValid(text)) << "the caller's own copy";
                    EXPECT_EQ(c.alpha, std::string(*text, size_t(TbHandleGetSize(text))));
                }
                // The text read is a copy that belongs to the caller, so clearing the value
                // releases it. The reference's own handle is separate and goes next.
                ClearValue(value);
                TbHandleDispose(h);
            }

            // Stores through references: the variable takes the record over, the field
            // gets the value.
            int16_t error = 0;
            const uint32_t element = reference(0, 0, "aL{3}", &error);
            const uint32_t field = reference(1, 1, "", &error);
            // The same long value goes through two kinds of reference, to an array element and to
            // a field of the current record. The record is filled afresh in each round because
            // storing into a variable clears it.
            for (const uint32_t target : { element, field }) {
                LanguageValueRecord v {};
                v.type = kLvLong;
                v.Set<int32_t>(2, 77);
                LanguageRecordToGateway(v, record);
                PluginParamBlock set;
                set.Set<uint32_t>(kPbArg1, target);
                set.Set<uint32_t>(kPbHandle, recordId);
                EXPECT_EQ(0, Serve(kApiSetReferenceValue, set));
                if (target == element) {
                    EXPECT_EQ(kLvUndefined, record[0]) << "cleared for a variable";
                }
            }
            // The language itself reads both places back. F was 31 before, so "77,77" shows that
            // both stores reached the real element and field, not copies held by the references.
            ASSERT_EQ(0, structtest::RunTyped({ "vCheck:=String(aL{3})+\",\"+String([T]F)" }));
            LanguageValueRecord check {};
            uint8_t name[32] = "\x06vCheck";
            ASSERT_TRUE(GetVariable(kScopeProcess, name, check, 0));
            Handle text = check.TextHandle();
            ASSERT_NE(nullptr, text);
            EXPECT_EQ("77,77", std::string(*text, size_t(TbHandleGetSize(text))));
            TbHandleDispose(TbHandleFrom32(element));
            TbHandleDispose(TbHandleFrom32(field));
            GatewayIds().Retire(recordId);

            // References that cannot be made.
            struct Bad { int16_t table, field; const char* text; int16_t error; };
            // Table and field numbers that do not exist, a text with an unknown table, nothing
            // named at all, an element index that is no number, and a name of 33 characters where
            // 31 is the most. Each gives its error and no handle.
            for (const Bad& c : { Bad { 9, 1, "", kApiErrBadTable }, Bad { 1, 9, "", kApiErrBadField },
                                  Bad { 0, 0, "[Nope]F", kApiErrBadTable }, Bad { 0, 0, "", kApiErrBadParameter },
                                  Bad { 0, 0, "a{x}", kApiErrBadParameter },
                                  Bad { 0, 0, "nameOfMoreThanThirtyOneCharacters", kApiErrBadParameter } }) {
                int16_t e = 0;
                EXPECT_EQ(0u, reference(c.table, c.field, c.text, &e)) << c.text;
                EXPECT_EQ(c.error, e) << c.table << " " << c.field << " " << c.text;
            }
            PluginParamBlock unknown;
            unknown.Set<uint32_t>(kPbArg1, 424242);
            EXPECT_EQ(kApiErrBadHandle, Serve(kApiGetReferenceValue, unknown));

            // A local outside any method: made, but nothing to read or write.
            int16_t e = 0;
            const uint32_t local = reference(0, 0, "$loc", &e);
            // Making a reference does not look the variable up, so this succeeds with no method
            // running. The lack of one comes out when the reference is used.
            ASSERT_EQ(0, e);
            EXPECT_EQ(kScopeLocal, reinterpret_cast<const uint8_t*>(*TbHandleFrom32(local))[1]);
            uint8_t localRecord[kLanguageRecordSize] = {};
            const uint32_t localId = GatewayIds().Register(GatewayIdKind(kSqAddressData), localRecord);
            PluginParamBlock read;
            read.Set<uint32_t>(kPbArg1, local);
            read.Set<uint32_t>(kPbHandle, localId);
            EXPECT_EQ(kApiErrBadParameter, Serve(kApiGetReferenceValue, read));
            EXPECT_EQ(kLvUndefined, localRecord[0]);
            PluginParamBlock write = read;
            // A proper type is put in the record first, so the refusal is about the missing local
            // and not about an empty value.
            localRecord[0] = kLvLong;
            EXPECT_EQ(kApiErrBadParameter, Serve(kApiSetReferenceValue, write));
            GatewayIds().Retire(localId);
            TbHandleDispose(TbHandleFrom32(local));
        },
        structtest::kGatewayLayers);
}

TEST_F(PluginHostStructureTest, ARangeOfASelectionSortedByFields)
{
    MakeTables(kTitledTables);
    Run(
        [&] {
            ASSERT_EQ(0, structtest::RunTyped({ "CREATE RECORD([T])", "[T]F:=5", "SAVE RECORD([T])", "CREATE RECORD([T])",
                                                "[T]F:=3", "SAVE RECORD([T])", "CREATE RECORD([T])", "[T]F:=9",
                                                "SAVE RECORD([T])", "CREATE RECORD([T])", "[T]F:=1", "SAVE RECORD([T])",
                                                "CREATE RECORD([T])", "[T]F:=7", "SAVE RECORD([T])" }));
            // Walks the selection in the language and joins F's values in their order, giving
            // "5,3,9,1,7," for the records as they were made. The question mark is answered when
            // the variable has no text to read.
            auto order = [] {
                EXPECT_EQ(0, structtest::RunTyped({ "vS:=\"\"", "FIRST RECORD([T])", "While (Not(End selection([T])))",
                                                    "vS:=vS+String([T]F)+\",\"", "NEXT RECORD([T])", "End while" }));
                LanguageValueRecord v {};
                uint8_t name[32] = "\x02vS";
                if (!GetVariable(kScopeProcess, name, v, 0) || v.TextHandle() == nullptr)
                    return std::string("?");
                return std::string(*v.TextHandle(), size_t(TbHandleGetSize(v.TextHandle())));
            };
            struct Case {
                const char* what;
                int32_t first, count;
                int16_t table, criterionTable, criterionField;
                int16_t error;
                const char* after;
            };
            for (const Case& c : {
                     // Positions count from 1. Positions 2 to 4 of 5, 3, 9, 1, 7 are 3, 9, 1 and
                     // become 1, 3, 9, with the 5 and the 7 staying at the ends. First and count
                     // both 0 mean the whole selection.
                     Case { "positions 2 to 4", 2, 3, 1, 1, 1, 0, "5,1,3,9,7," },
                     Case { "the whole selection", 0, 0, 1, 1, 1, 0, "1,3,5,7,9," },
                     Case { "a range past the end", 4, 5, 1, 1, 1, kApiErrBadParameter, "5,3,9,1,7," },
                     Case { "no such field", 0, 0, 1, 1, 9, kApiErrBadField, "5,3,9,1,7," },
                     Case { "no such table", 0, 0, 8, 1, 1, kApiErrBadTable, "5,3,9,1,7," },
                 }) {
                SCOPED_TRACE(c.what);
                // A sort changes the selection's order, so each case starts by selecting all
                // records again and checks that the unsorted order is back.
                ASSERT_EQ(0, structtest::RunTyped({ "ALL RECORDS([T])" }));
                ASSERT_EQ("5,3,9,1,7,", order());
                // The request's layout: the first position at 0 and the count at 4, each 4 bytes,
                // then 2-byte words: the table at 8, a 1 at 10, and the criterion's table and
                // field at 12 and 14.
                uint8_t request[16] = {};
                std::memcpy(request, &c.first, 4);
                std::memcpy(request + 4, &c.count, 4);
                std::memcpy(request + 8, &c.table, 2);
                const int16_t one = 1;
                std::memcpy(request + 10, &one, 2);
                std::memcpy(request + 12, &c.criterionTable, 2);
                std::memcpy(request + 14, &c.criterionField, 2);
                PluginParamBlock b;
                b.Set<uint32_t>(kPbHandle, GatewayIds().Register(GatewayIdKind(kSqAddressData), request));
                // Kept aside because the service puts its result in the same place of the block.
                // After the call the request's id could no longer be read from there to be
                // retired.
                const uint32_t requestId = b.Get<uint32_t>(kPbHandle);
                EXPECT_EQ(c.error, Serve(kApiSortSelectionRange, b));
                GatewayIds().Retire(requestId);
                EXPECT_EQ(c.after, order());
                // A refused sort leaves the order unchanged, which has just been checked, and
                // there is no result handle to look at.
                if (c.error != 0)
                    continue;
                // On success the place that held the request's id holds a new handle of six 2-byte
                // words. It belongs to the caller, which disposes of it after the comparison.
                Handle applied = TbHandleFrom32(b.Get<uint32_t>(kPbHandle));
                ASSERT_TRUE(TbHandleIsValid(applied));
                ASSERT_EQ(12, TbHandleGetSize(applied));
                int16_t words[6];
                std::memcpy(words, *applied, 12);
                EXPECT_EQ((std::vector<int16_t> { 1, 1, 1, 1, 1, 0 }), std::vector<int16_t>(words, words + 6));
                TbHandleDispose(applied);
            }
        },
        structtest::kGatewayLayers);
}

} // namespace
