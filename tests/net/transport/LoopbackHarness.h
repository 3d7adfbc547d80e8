// The loopback harness: the built-in TCP/IP component registered the way the program
// does it, listening for web connections on 127.0.0.1 at a port the system chose,
// and a scheduler (manual clock, no events) whose rounds drive the component's polls
// and resume the language processes that wait on network calls.
//
// Calls made on the main fiber wait by polling; calls made inside a process started
// with Spawn wait by yielding, and RunUntil runs the rounds that complete them.
#pragma once

#include "app/services/NetworkServices.h"
#include "net/transport/NetComponentHost.h"
#include "net/transport/NetTransportStart.h"
#include "net/transport/TcpComponent.h"

#include "tests/app/SchedulerFixture.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>

namespace nettest {

// A Pascal string for the calls that take one.
struct PName {
    explicit PName(const std::string& s)
    {
        bytes[0] = uint8_t(s.size() > 255 ? 255 : s.size());
        for (size_t i = 0; i < bytes[0]; ++i)
            bytes[i + 1] = uint8_t(s[i]);
    }
    std::string str() const { return std::string(reinterpret_cast<const char*>(bytes + 1), bytes[0]); }
    const uint8_t* p() const { return bytes; }
    uint8_t bytes[256] = {};
};

inline std::function<void()>& PendingBody()
{
    static std::function<void()> body;
    return body;
}

inline void ProcessTrampoline()
{
    {
        std::function<void()> body = std::move(PendingBody());
        PendingBody() = nullptr;
        if (body)
            body();
    }
    EndCurrentProcess();
}

// Options straight through the component's selectors 12 and 13.
inline int32_t SetComponentOption(int16_t index, uint32_t code, int32_t value)
{
    NetCallBlock b;
    b.selector = kNetSetOption;
    b.optionCode = code;
    b.value = value;
    CallNetComponent(&b, index);
    return b.result;
}

inline int32_t GetComponentOption(int16_t index, uint32_t code, int32_t* value = nullptr, void* buffer = nullptr)
{
    NetCallBlock b;
    b.selector = kNetGetOption;
    b.optionCode = code;
    b.valuePointer = buffer;
    CallNetComponent(&b, index);
    if (value)
        *value = b.value;
    return b.result;
}

class ComponentFixture : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        InstallNetTransport();
        ASSERT_TRUE(gNetworkServices.LoadComponents());
        m_index = FindNetComponent(kNetTcpComponentId);
        ASSERT_EQ(m_index, 1);
    }

    void TearDown() override
    {
        // Processes that were resumed finish before their fibers go.
        RunUntil(
            [] {
                for (int16_t n = 1; n <= ProcessCount(); ++n)
                    if (ProcessEntryOf(n)->alive && !ProcessEntryOf(n)->finished)
                        return false;
                return true;
            },
            200);
        gNetworkServices.UnloadComponents();
        gNetworkServices = NetworkServices {};
        PendingBody() = nullptr;
        SchedulerFixture::TearDown();
    }

    // Starts `body` as a language process; it has run its first slice on return.
    int16_t Spawn(std::function<void()> body)
    {
        PendingBody() = std::move(body);
        return NewProcess(ProcessTrampoline, 1, 0, true);
    }

    // Scheduler rounds, `ticks` on the clock before each, until `done` holds or
    // `rounds` have run; a little real time passes in each so that peers keep up.
    bool RunUntil(const std::function<bool()>& done, int rounds = 3000, int64_t ticks = 1)
    {
        for (int i = 0; i < rounds; ++i) {
            if (done())
                return true;
            m_clock.AdvanceTicks(ticks);
            SchedulerLoop(true);
            usleep(50);
        }
        return done();
    }

    // Scheduler rounds, the clock standing still, until `done` holds: for what a peer
    // process or the kernel does, which takes the real time it takes. Only a minute
    // without it gives up, far past what a loaded machine needs.
    bool AwaitOutside(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            SchedulerLoop(true);
            usleep(50);
        }
        return true;
    }

    int16_t m_index = 0;
};

class LoopbackHarness : public ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(NetSetWebAddress(INADDR_LOOPBACK), 0);
        ASSERT_EQ(SetComponentOption(m_index, kNetOptWebPort, 0), 0);
        ASSERT_EQ(NetListen(PName("").p(), m_index), 0);
        int32_t port = 0;
        ASSERT_EQ(GetComponentOption(m_index, kNetOptWebPort, &port), 0);
        ASSERT_GT(port, 0);
        m_port = uint16_t(port);
        ASSERT_EQ(NetResolveAddress(PName("127.0.0.1:" + std::to_string(m_port)).p(), &m_address, m_index), 0);
    }

    void TearDown() override
    {
        if (m_address)
            NetReleaseAddress(m_address, m_index);
        ComponentFixture::TearDown();
    }

    // The next connection on the listener (0 when none came), with its addresses.
    uint32_t Accept(uint32_t* peer = nullptr, uint32_t* local = nullptr)
    {
        uint32_t connection = 0;
        AwaitOutside([&] {
            uint32_t node = 0;
            NetAcceptConnection(&connection, &node, m_index, peer, local);
            return connection != 0;
        });
        return connection;
    }

    // A client connection made on the main fiber, and its server side.
    std::pair<uint32_t, uint32_t> ConnectedPair()
    {
        uint32_t client = 0, node = 0;
        EXPECT_EQ(NetConnect(m_address, &client, &node, m_index, false), 0);
        const uint32_t server = Accept();
        EXPECT_NE(server, 0u);
        return { client, server };
    }

    int32_t Send(uint32_t connection, const std::string& text)
    {
        return NetSend(connection, text.data(), int32_t(text.size()), m_index);
    }

    uint16_t m_port = 0;
    NetAddress* m_address = nullptr;
};

} // namespace nettest
