// What the web server's connection processes ask of the parts of the web server
// built later: the classification of a URL, the entry into a web context, the
// dispatch by method and URL, the SOAP server, the context and method answers, the
// error pages and the log line. Header only; each part fills its entries when it
// starts. Until then every entry gives the least answer: a request is served without
// context, nothing is dispatched (so the request ends in the 404 page), SOAP sends
// nothing, the error page is its status and its 'Html' page alone.
#pragma once

#include <cstdint>
#include <functional>

struct WebURLClass {
    int32_t servedContext = 0;  // >0 a context process; 0 without context; -2 none named
    uint8_t soap = 0;           // a SOAP call
    uint8_t withoutContext = 1; // served without any context
    uint8_t newContext = 0;     // a method URL naming a context that no longer exists
};

struct WebServerServices {
    // Which context serves the request, or none; whether it is SOAP.
    std::function<WebURLClass(const uint8_t* url, int32_t length)> ClassifyWebURL = [](const uint8_t*, int32_t) {
        return WebURLClass {};
    };
    // The context hand-over of a GET or POST not served without context: starts or
    // locks the context, passes the credentials; answers the served context (-2 none).
    std::function<int32_t(const WebURLClass& c)> EnterWebContext = [](const WebURLClass&) -> int32_t { return 0; };
    // The dispatch; each answers a web result code (0 success) and marks what it sent.
    std::function<int32_t()> DispatchGetRequest = []() -> int32_t { return 0; };
    std::function<int32_t()> DispatchPostRequest = []() -> int32_t { return 0; };
    std::function<int32_t()> DispatchContextGet = []() -> int32_t { return 0; };
    std::function<int32_t()> DispatchContextPost = []() -> int32_t { return 0; };
    std::function<int32_t()> HandleSoapRequest = []() -> int32_t { return 0; };
    std::function<int32_t()> ServeContextAnswer = []() -> int32_t { return 0; };
    std::function<int32_t()> ServeMethodAnswer = []() -> int32_t { return 0; };
    // The error page 'Html' n; null: the web server's least page (status and page).
    std::function<void(int16_t page)> SendErrorPage;
    // The request's line of the web log; null: the built-in log line.
    std::function<void()> WriteLogLine;
    // Frees every loaded extension library (the listener's end).
    std::function<void()> UnloadISAPIExtensions = [] {};
};

inline WebServerServices gWebServerServices;
