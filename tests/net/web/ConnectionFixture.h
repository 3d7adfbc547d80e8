// A fake web connection process: the test's own process with a web record and its
// context, a request buffer filled from a literal request, and a capture transport
// installed as a plug-in's web transport, which hands out scripted received pieces
// and records every sent byte.
#pragma once

#include "app/services/DatabaseServices.h"
#include "net/services/TransportServices.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "plugins/gateway/PluginWebHooks.h"

#include "tests/net/web/WebFixture.h"

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace webtest {

struct CaptureTransport {
    std::deque<std::string> incoming; // each receive hands out (part of) the next piece
    int32_t receives = 0;
    std::string sent;
    std::vector<int32_t> sends; // the length of each send call
    int32_t failSendCall = 0;   // the call (1-based) that fails, 0 none
    int32_t failStatus = -10002;
};

inline CaptureTransport& Capture()
{
    static CaptureTransport capture;
    return capture;
}

inline void CaptureReceive(uint32_t, void* buffer, int32_t* length, int32_t* status)
{
    CaptureTransport& c = Capture();
    ++c.receives;
    if (c.incoming.empty()) {
        *length = 0;
        *status = 0;
        return;
    }
    std::string& piece = c.incoming.front();
    const int32_t n = std::min<int32_t>(*length, int32_t(piece.size()));
    std::memcpy(buffer, piece.data(), size_t(n));
    piece.erase(0, size_t(n));
    if (piece.empty())
        c.incoming.pop_front();
    *length = n;
    *status = 0;
}

inline void CaptureSend(uint32_t, const void* bytes, int32_t length, int32_t* status)
{
    CaptureTransport& c = Capture();
    c.sends.push_back(length);
    if (int32_t(c.sends.size()) == c.failSendCall) {
        *status = c.failStatus;
        return;
    }
    c.sent.append(static_cast<const char*>(bytes), size_t(length));
    *status = 0;
}

class ConnectionFixture : public WebFixture {
protected:
    void SetUp() override
    {
        WebFixture::SetUp();
        if (HasFatalFailure())
            return;
        Capture() = CaptureTransport {};
        gPluginWebHooks = PluginWebHooks {};
        gPluginWebHooks.receive = CaptureReceive;
        gPluginWebHooks.send = CaptureSend;
        // The realm of a 401 is the open structure's name.
        gTransportServices.CurrentStructureName = [](uint8_t out[256]) {
            const std::string name = std::filesystem::path(LeastOpenStructurePath()).filename().string();
            out[0] = uint8_t(std::min<size_t>(name.size(), 255));
            std::memcpy(out + 1, name.data(), out[0]);
        };
        InstallWebProcessSlot();
        m_web = AttachWebProcess(7, 1, 0x7F000001, 0x7F000001);
        ASSERT_NE(m_web, nullptr);
    }
    void TearDown() override
    {
        DetachWebProcess();
        gPluginWebHooks = PluginWebHooks {};
        gTransportServices = TransportServices {};
        WebServerStopping() = false;
        TheWebContextHooks() = WebContextHooks {};
        WebFixture::TearDown();
    }

    VWebContext& Context() { return *m_web->context; }

    // The received head, as ReadRequest would leave it.
    void SetRequest(const std::string& text)
    {
        m_web->request.length = 0;
        m_web->request.error = 0;
        TextBufferAppend(&m_web->request, text.data(), int32_t(text.size()));
    }

    // A request parsed into a fresh context.
    bool Parse(const std::string& text)
    {
        Context().Reset();
        SetRequest(text);
        return Context().ParseRequest();
    }

    std::string Request() const { return std::string(*m_web->request.handle, size_t(m_web->request.length)); }

    WebProcess* m_web = nullptr;
};

} // namespace webtest
