// A plug-in installs the web server's hooks through the C entry, as its own code
// would: its routines by their ids (selectors 170 and 171). The web server then
// calls the plug-in's routines; a set naming anything but routines installs nothing;
// the hooks go when the plug-ins are released, before their code.
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLoader.h"
#include "plugins/gateway/PluginWebHooks.h"
#include "plugins/gateway/SevenQPluginApi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each routine below appends its name, so one comparison checks which hooks ran and in what order.
// It is global because plain C functions have no fixture to write to.
std::string gCalls;

extern "C" {
// The 9 is a recognisable connection number that the test expects to get back through the hook.
void Accept(uint32_t* connection, int32_t* status) { gCalls += "accept;"; *connection = 9; *status = 0; }
void Close(uint32_t, int32_t* status) { gCalls += "close;"; *status = 0; }
void Receive(uint32_t, void*, int32_t* length, int32_t* status) { gCalls += "receive;"; *length = 0; *status = 0; }
void Send(uint32_t, const void*, int32_t, int32_t* status) { gCalls += "send;"; *status = 0; }
// Returns null, so the matching free routine receives null and only the calls are recorded, with
// no memory to manage.
char* RequestFilter(const void*, int32_t, intptr_t) { gCalls += "request;"; return nullptr; }
void RequestFree(char*) { gCalls += "free;"; }
void* Filter(const void*, int32_t, int32_t* length) { gCalls += "filter;"; *length = 0; return nullptr; }
void Release(void*) { gCalls += "release;"; }
}

class PluginWebHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallPluginGateway();
        // The hooks are global, so they are emptied before the test and again in TearDown, even
        // when an assertion ends the test before the plug-ins are unloaded.
        gPluginWebHooks = PluginWebHooks {};
        gCalls.clear();
    }
    void TearDown() override
    {
        for (uint32_t id : ids)
            SevenQRetireAddress(id);
        ReleasePluginGateway();
        gPluginWebHooks = PluginWebHooks {};
    }
    // Registers a routine and remembers the id for TearDown. Ids are used because the block's
    // fields are 32 bits wide, too narrow for a 64-bit pointer.
    uint32_t Id(void* routine)
    {
        ids.push_back(SevenQRegisterAddress(routine, kSqAddressRoutine));
        return ids.back();
    }
    std::vector<uint32_t> ids;
};

TEST_F(PluginWebHooksTest, ThePluginsRoutinesBecomeTheWebServersHooksUntilRelease)
{
    uint8_t block[kSqBlockSize] = {};
    SqSet32(block, kSqArg1, int32_t(Id(reinterpret_cast<void*>(&Accept))));
    SqSet32(block, kSqArg2, int32_t(Id(reinterpret_cast<void*>(&Close))));
    SqSet32(block, kSqArg3, int32_t(Id(reinterpret_cast<void*>(&Receive))));
    SqSet32(block, kSqArg4, int32_t(Id(reinterpret_cast<void*>(&Send))));
    SqSet32(block, kSqLong, int32_t(Id(reinterpret_cast<void*>(&RequestFilter))));
    SqSet32(block, kSqRecord, int32_t(Id(reinterpret_cast<void*>(&RequestFree))));
    SevenQHostDispatch(170, block);
    EXPECT_EQ(SqGet16(block, kSqError), kSqNoErr);
    ASSERT_TRUE(gPluginWebHooks.HasTransport());

    uint8_t filters[kSqBlockSize] = {};
    SqSet32(filters, kSqArg1, 0);
    SqSet32(filters, kSqArg2, int32_t(Id(reinterpret_cast<void*>(&Filter))));
    SqSet32(filters, kSqArg3, int32_t(Id(reinterpret_cast<void*>(&Release))));
    // Unlike the three fields before it, this one is a plain value and not an id; it arrives as
    // afterFilter.
    SqSet32(filters, kSqArg4, 1);
    SevenQHostDispatch(171, filters);
    EXPECT_EQ(SqGet16(filters, kSqError), kSqNoErr);

    uint32_t connection = 0;
    int32_t status = 1, length = 4;
    char buffer[4];
    // The test plays the web server here. Accept comes first because the connection it writes is
    // passed to the three calls after it.
    gPluginWebHooks.accept(&connection, &status);
    gPluginWebHooks.receive(connection, buffer, &length, &status);
    gPluginWebHooks.send(connection, "x", 1, &status);
    gPluginWebHooks.close(connection, &status);
    // The inner call runs first, so "request;" is recorded before "free;". The output filter and
    // its release are paired the same way.
    gPluginWebHooks.requestFree(gPluginWebHooks.requestFilter("GET", 3, 0));
    int32_t newLength = 0;
    gPluginWebHooks.outputRelease(gPluginWebHooks.outputFilter("x", 1, &newLength));
    EXPECT_EQ(connection, 9u);
    EXPECT_EQ(gCalls, "accept;receive;send;close;request;free;filter;release;");
    EXPECT_EQ(gPluginWebHooks.inputFilter, nullptr) << "an id of 0 installs none";
    EXPECT_EQ(gPluginWebHooks.afterFilter, 1);

    // Anything but a routine's id (a data id, a stray number) changes nothing.
    int data = 0;
    // This id is registered and valid but of the data kind, while 0x1234 is a number the test
    // never registered. Both must be refused alike.
    const uint32_t dataId = SevenQRegisterAddress(&data, kSqAddressData);
    ids.push_back(dataId);
    for (uint32_t bad : { dataId, 0x1234u }) {
        uint8_t again[kSqBlockSize] = {};
        // A good routine goes in beside the bad value, so the set has to be refused as a whole.
        // The send hook, whose field held the bad value, must still be installed.
        SqSet32(again, kSqArg1, int32_t(Id(reinterpret_cast<void*>(&Accept))));
        SqSet32(again, kSqArg4, int32_t(bad));
        SevenQHostDispatch(170, again);
        EXPECT_EQ(SqGet16(again, kSqError), kSqErrBadHandle) << bad;
        EXPECT_NE(gPluginWebHooks.send, nullptr) << "the installed set stays whole";
    }

    // The ids are still registered at this point, so the hooks are emptied by the unloading and
    // not by retiring ids. Transport and filters both go, and afterFilter falls from 1 to 0.
    UnloadAllPlugins();
    EXPECT_FALSE(gPluginWebHooks.HasTransport());
    EXPECT_EQ(gPluginWebHooks.accept, nullptr);
    EXPECT_EQ(gPluginWebHooks.requestFilter, nullptr);
    EXPECT_EQ(gPluginWebHooks.outputFilter, nullptr);
    EXPECT_EQ(gPluginWebHooks.afterFilter, 0);
}

} // namespace
