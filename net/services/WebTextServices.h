// What two XML commands ask of the web server: the SOAP call the current process
// serves, and the page tags expanded in a text. The web server fills both when it
// starts; until then no process serves a SOAP call and no tag is expanded (the tag
// command then answers OK 0).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>

struct WebTextServices {
    // The text of the current process's SOAP call for selector 1 (the method's name)
    // or 3 (the request's "SOAPAction" header); false when it serves none.
    std::function<bool(int32_t selector, std::string& out)> SoapRequestText = [](int32_t, std::string&) {
        return false;
    };
    // A new handle of the text with its tags expanded as in the server's pages; null
    // when nothing could be expanded.
    std::function<Handle(Handle text)> ProcessTags = [](Handle) -> Handle { return nullptr; };
};

inline WebTextServices gWebTextServices;
