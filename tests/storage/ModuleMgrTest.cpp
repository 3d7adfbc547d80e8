/*
 * Checks how ModuleMgr loads modules from a structure file and answers questions about the objects
 * they list, and how the byte form of a module is encoded and decoded. A test describes a file in
 * a Layout, Write builds it through the resource manager, closes it and opens it again, and a new
 * ModuleMgr then loads from it as the current file. The method services are shared by the whole
 * process, so they must be in place before the load and are reset after each test.
 */
#include "storage/ModuleMgr.h"

#include "storage/PseudoResources.h"

#include "tests/storage/PseudoResTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using pseudotest::HandleOf;

// The list at an index of a module belongs to the type at the same index of kModuleTypes, so
// objects of this type are listed in lists[0].
constexpr ResType kMethod = kModuleTypes[0];

// Gives a module fixed contents apart from its number and its methods. A list entry holds the
// object's ID, its state and its key. The name and the texts are compared again after decoding, so
// changing them here means changing those checks too.
void FillModule(Module& m, int16_t number, std::vector<Objet7Q> methods)
{
    m.number = number;
    m.name = "Sales";
    m.texts = { "two", "three", "four", "five", "six" };
    m.value = 77;
    m.lists[0] = std::move(methods);
    m.lists[7] = { { 128, kObjectEditable, 0 } };
}

// A structure file written through the resource manager and opened again, as the
// database opening finds it.
class ModuleMgrTest : public pseudotest::StorageFixture {
protected:
    struct ModuleDesc {
        int16_t number;
        std::vector<Objet7Q> methods;
    };
    // The defaults describe a file without modules, methods or damage. The method lists here say
    // what is stored on disk and are independent of the lists inside the modules, so a test can
    // make the two disagree.
    struct Layout {
        std::vector<ModuleDesc> modules;
        std::vector<int16_t> protectedMethods;
        std::vector<int16_t> plainMethods;
        bool blocked = false;
        bool markMissing = false;
        bool oppositeOrder = false;
    };
    // Returns void because the ASSERT macros need it. A failure there ends Write but not the test
    // that called it.
    void Write(const Layout& layout)
    {
        if (m_ref)
            PseudoCloseResFile(m_ref, false);
        // Cleared before the rebuild, so that TearDown does not close a stale number if an
        // assertion below ends the function early.
        m_ref = 0;
        int16_t ref = PseudoCreateResFileByPath(PathOf("s.7QR").c_str(), 0x42415335, 0x37513036);
        ASSERT_NE(ref, 0);
        // A module, its map and its mark share one resource ID, counted from 1. The module number
        // is stored inside the data and is separate from it.
        int16_t id = 1;
        for (const ModuleDesc& spec : layout.modules) {
            Module m;
            FillModule(m, spec.number, spec.methods);
            ASSERT_EQ(PseudoAddResource(HandleOf(EncodeModule(m, layout.oppositeOrder)), kModuleResType, id), noErr);
            ASSERT_EQ(PseudoAddResource(HandleOf(EncodeModuleMap({ { kMethod, 5, 905 } }, layout.oppositeOrder)),
                                        kModuleMapResType, id),
                      noErr);
            if (!layout.markMissing) {
                ASSERT_EQ(PseudoAddResource(HandleOf({ 0 }), kModuleMarkResType, id), noErr);
            }
            ++id;
        }
        for (int16_t method : layout.plainMethods)
            ASSERT_EQ(PseudoAddResource(HandleOf({ 1, 2, 3 }), kMethod, method), noErr);
        for (int16_t method : layout.protectedMethods) {
            ASSERT_EQ(PseudoAddResource(HandleOf({ 1, 2, 3 }), kMethod, method), noErr);
            // Protection is set through a handle, so the resource has to be added first and then
            // looked up.
            PseudoProtectResource(PseudoGet1Resource(kMethod, method));
        }
        if (layout.blocked) {
            ASSERT_EQ(PseudoAddResource(HandleOf({ 0 }), kModuleBlockResType, 1), noErr);
        }
        // Passing true writes the resources out. Opening the file again makes the load work from
        // what is on disk.
        ASSERT_EQ(PseudoCloseResFile(ref, true), noErr);
        m_ref = PseudoOpenResFileByPath(PathOf("s.7QR").c_str());
        ASSERT_NE(m_ref, 0);
    }
    void TearDown() override
    {
        if (m_ref)
            PseudoCloseResFile(m_ref, false);
        // The services hold lambdas that refer to local variables of the test, which are gone by
        // now, so they must not outlive it.
        TheModuleMethodServices() = ModuleMethodServices {};
        StorageFixture::TearDown();
    }
    int16_t m_ref = 0;
};

TEST_F(ModuleMgrTest, ModuleNumbersOutsideTheRangeStopTheLoad)
{
    struct Case {
        int16_t number;
        int16_t expected;
    };
    // 512 and 1023 are the two ends of the valid range, and 511 and 1024 lie one step outside it.
    for (Case c : { Case { 512, kModulesLoaded }, Case { 1023, kModulesLoaded }, Case { 511, kModuleNumberTooLow },
                    Case { 1024, kModuleNumberTooHigh } }) {
        Layout layout;
        layout.modules = { ModuleDesc { c.number, { { 5, kObjectReadOnly, 0 } } } };
        layout.plainMethods = { 5 };
        Write(layout);
        ModuleMgr manager;
        EXPECT_EQ(manager.LoadModules(false), c.expected) << c.number;
        // The number can be read even when it has stopped the load. Positions count from 1, and
        // one past the last module gives -1.
        EXPECT_EQ(manager.GetModuleNumber(1), c.number);
        EXPECT_EQ(manager.GetModuleNumber(2), -1);
    }
}

// Protection on disk must agree with the modules: an object listed as usable only has to be
// protected, and one that no module lists must not be. A block resource or an absent mark also
// fails the load, whatever the lists say.
TEST_F(ModuleMgrTest, DamagedOrInconsistentStructuresFailWith3)
{
    struct Case {
        const char* what;
        Layout layout;
    };
    Layout blocked;
    blocked.modules = { ModuleDesc { 600, {} } };
    blocked.blocked = true;
    Layout noMark;
    noMark.modules = { ModuleDesc { 600, {} } };
    noMark.markMissing = true;
    Layout unprotectedUsable; // listed as usable only, but readable on disk
    unprotectedUsable.modules = { ModuleDesc { 600, { { 9, kObjectUsableOnly, 0 } } } };
    unprotectedUsable.plainMethods = { 9 };
    Layout protectedEditable; // protected on disk, in no module
    protectedEditable.modules = { ModuleDesc { 600, {} } };
    protectedEditable.protectedMethods = { 9 };
    for (const Case& c : { Case { "xmd@ 1", blocked }, Case { "no mo7Q", noMark },
                           Case { "unprotected at state 2", unprotectedUsable },
                           Case { "protected at state 0", protectedEditable } }) {
        Write(c.layout);
        ModuleMgr manager;
        EXPECT_EQ(manager.LoadModules(false), kModulesDamaged) << c.what;
    }
}

TEST_F(ModuleMgrTest, StatesAnswerTheQueriesAndHiddenMethodsLeaveTheVisibleList)
{
    Layout layout;
    // Scrambled (number 768 and up) and stored in the opposite byte order.
    layout.modules = { ModuleDesc { 900, { { 5, kObjectReadOnly, 0 }, { 6, kObjectUsableOnly, 0x12345678 },
                                         { 7, kObjectHidden, 0x0BADF00D } } } };
    layout.plainMethods = { 5 };
    layout.protectedMethods = { 6, 7 };
    layout.oppositeOrder = true;
    Write(layout);

    std::map<int16_t, bool> hidden;
    ModuleMethodServices& s = TheModuleMethodServices();
    // Set before LoadModules, because the visible list and the hidden calls are checked right
    // after it.
    s.methodCount = [] { return int16_t(4); };
    s.methodResourceId = [](int16_t method) { return int16_t(method + 4); }; // methods 1..4 are ids 5..8
    s.setMethodHidden = [&](int16_t method, bool on) { hidden[method] = on; };

    ModuleMgr manager;
    ASSERT_EQ(manager.LoadModules(false), kModulesLoaded);
    struct Row {
        int16_t id;
        bool available, readable, editable;
    };
    // Object 8 is in no module and so has full access. The other three lose rights step by step:
    // read-only, usable only, hidden.
    for (Row r : { Row { 5, true, true, false }, Row { 6, true, false, false }, Row { 7, false, false, false },
                   Row { 8, true, true, true } }) {
        EXPECT_EQ(manager.IsObjectAvailable(kMethod, r.id), r.available) << r.id;
        EXPECT_EQ(manager.IsObjectReadable(kMethod, r.id), r.readable) << r.id;
        EXPECT_EQ(manager.IsObjectEditable(kMethod, r.id), r.editable) << r.id;
    }
    // Objects 5, 6 and 8 are methods 1, 2 and 4. Method 3 is the hidden object 7 and the only one
    // reported to setMethodHidden.
    EXPECT_EQ(manager.VisibleMethods(), (std::vector<int16_t> { 1, 2, 4 }));
    EXPECT_EQ(hidden, (std::map<int16_t, bool> { { 3, true } }));
    // The key of a protected object comes from its scrambled module.
    EXPECT_EQ(manager.GetObjectKey(kMethod, 6), 0x12345678u);
    EXPECT_EQ(manager.GetObjectKey(kMethod, 8), 0u);
    // The map written with the module turns method 5 into 905. An unknown module name gives the ID
    // back unchanged.
    EXPECT_EQ(manager.MapResourceIDByModuleName("Sales", kMethod, 5), 905);
    EXPECT_EQ(manager.MapResourceIDByModuleName("Other", kMethod, 5), 5);

    // With the override on, hidden objects count as available, and rebuilding the list brings
    // method 3 back.
    manager.SetOverride(true);
    manager.BuildVisibleMethodList();
    EXPECT_EQ(manager.VisibleMethods(), (std::vector<int16_t> { 1, 2, 3, 4 }));
    EXPECT_TRUE(manager.IsObjectAvailable(kMethod, 7));

    // Asking twice in a row about the same object must cost one walk through the modules, so the
    // second answer reuses the first.
    uint32_t walks = manager.WalkCount();
    manager.GetObjectState(kMethod, 6);
    manager.GetObjectState(kMethod, 6);
    EXPECT_EQ(manager.WalkCount(), walks + 1);
}

TEST(ModuleForms, DamagedBytesAreRefused)
{
    Module m;
    FillModule(m, 600, { { 5, kObjectReadOnly, 0 } });
    std::vector<uint8_t> bytes = EncodeModule(m, false);
    Module back;
    // The undamaged bytes have to decode first, which shows that the refusals below come from the
    // damage alone.
    ASSERT_TRUE(DecodeModule(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.name, "Sales");
    EXPECT_EQ(back.texts[4], "six");
    // Covers no bytes at all, a cut near the start and a form that lacks just its last byte.
    for (size_t cut : { size_t(0), size_t(3), bytes.size() - 1 })
        EXPECT_FALSE(DecodeModule(bytes.data(), cut, back)) << cut;
    bytes[bytes.size() - 1] = 0x7F; // the last list's count, far beyond the bytes
    EXPECT_FALSE(DecodeModule(bytes.data(), bytes.size(), back));
}

} // namespace
