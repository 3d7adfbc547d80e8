// What the closing sequence of a database asks of the layers above the windows: the web
// server (whether it runs, and its stop, which ends its processes) and the XML manager's
// close. Each entry is filled by its subsystem at start; null means that part is not
// there, and the sequence goes on without it.
#pragma once

struct ClosingServices {
    bool (*WebServerRunning)() = nullptr;
    void (*StopWebServer)() = nullptr;
    void (*CloseXmlManager)() = nullptr;
};

ClosingServices& TheClosingServices();
