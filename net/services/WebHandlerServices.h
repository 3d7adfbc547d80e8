// What the URL dispatch and the response writers ask of the parts of the web server
// and of the program built later: the web method runner (the web connection method
// and the methods named by URLs), the CGI programs and ISAPI extensions, the WSDL
// document, the statistics page, the pictures a web context holds, the picture
// library and the chart plug-in. Header only; each part fills its entries when it
// starts. Until then every entry gives the least answer: no method runs, no program
// answers (the request ends in the 500 page), no WSDL and no statistics page (404),
// a context holds no picture, the library and the charts give none.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>

// A request for a program of cgi-bin, as the dispatch fills it: texts of the request
// in the system's 8-bit text, at most 255 bytes each, but the head and the body.
struct WebCgiRequest {
    std::string head;          // the request head as received
    std::string body;          // the posted body
    std::string boundary;      // its multipart boundary, or empty
    std::string method;        // "GET" or "POST"
    std::string serverName;    // "7Q_Netlumen_D/2004"
    std::string clientAddress; // dotted decimal
    std::string serverAddress;
    int32_t port = 0;          // the database's web port
    std::string url;           // the full URL
    std::string path;          // "cgi-bin/..." relative to the web folder
    std::string program;       // its native path, inside the web folder
    std::string query;         // after the first "?" of the program name
    std::string pathInfo;      // from the first "/" after the program name
    std::string user;          // the request's decoded user name
    uint8_t kind = 0;          // the file kind: 0x100 program, 0x200 extension, 0x400 script
    uint8_t nph = 0;           // a name starting with "nph-": its output is the whole answer
    uint8_t secure = 0;        // the connection is encrypted
};

// What a program answered: its output (a head and a body, or, for an extension and an
// "nph-" program, the whole answer) and a status (0, 403, 404, 502, 504 or another).
struct WebCgiAnswer {
    int32_t status = 0;
    std::string output;
};

// A picture a web context holds, asked by the picture URLs: its data and kind ('PICT',
// 'GIF ' or 'JPEG'); a chart area gives its reference instead of a picture.
struct WebContextPicture {
    Handle picture = nullptr; // the caller's, freed after the send
    uint32_t kind = 0;
    int32_t chartReference = 0;
};

struct WebHandlerServices {
    // --- the web method runner ---
    // Runs the web connection method for the URL; -1 when the process ended.
    std::function<int32_t(Handle url)> RunConnectionMethod = [](Handle) -> int32_t { return 0; };
    // Runs the method a "/7QACTION/" URL names.
    std::function<int32_t(Handle url)> RunWebMethod = [](Handle) -> int32_t { return -43; };
    // Before a posted body is read: 0 when what the URL names may run (a "/7QACTION/"
    // method that exists, may be called by URL and passes the web authentication, whose
    // user is kept for the run; any other URL when the web connection method exists),
    // -43 when nothing would run, 1 when the authentication refused it (the refusal mark
    // is set). A refused body is never read.
    std::function<int32_t(Handle url)> CheckPostTarget = [](Handle) -> int32_t { return 0; };
    // Assigns the posted variables, then kind 0 the connection method, kind 1 the
    // method of a "/7QACTION/" URL.
    std::function<int32_t(Handle url, Handle data, Handle boundary, int16_t kind)> RunURLMethodWithForm =
        [](Handle, Handle, Handle, int16_t kind) -> int32_t { return kind == 1 ? -43 : 0; };
    // --- CGI programs and ISAPI extensions ---
    std::function<void(const WebCgiRequest& request, WebCgiAnswer& answer)> RunCgiProgram =
        [](const WebCgiRequest&, WebCgiAnswer&) {};
    std::function<void(const WebCgiRequest& request, WebCgiAnswer& answer)> RunISAPIExtension =
        [](const WebCgiRequest&, WebCgiAnswer&) {};
    // --- pages of the server ---
    // Sends the WSDL document of the published methods; a web result code.
    std::function<int32_t()> SendWsdlDocument = []() -> int32_t { return -43; };
    // Sends the statistics page (HTML or text); a web result code.
    std::function<int32_t(bool html)> SendStatisticsPage = [](bool) -> int32_t { return -43; };
    // --- web contexts ---
    // "##" and the marker of the context serving the request, for the links of the
    // pages it serves; empty when no context serves it.
    std::function<std::string()> ServedContextMarker = [] { return std::string(); };
    // The picture of a "7Qimg" URL that only the serving context knows: `word` is the
    // kind found in the segment ("7Qlayout", "7Qfield" or empty for a variable).
    std::function<WebContextPicture(const std::string& word, const std::string& segment, int32_t number)>
        ContextPicture = [](const std::string&, const std::string&, int32_t) { return WebContextPicture {}; };
    // --- the picture library and the chart plug-in ---
    // The library's picture of that number (negative: the system's 'PICT'), a new
    // handle, or null.
    std::function<Handle(int32_t number)> LibraryPicture = [](int32_t) -> Handle { return nullptr; };
    // The picture of a chart (the chart plug-in's selector 9), a new handle, or null.
    std::function<Handle(int32_t chart)> ChartPicture = [](int32_t) -> Handle { return nullptr; };
};

inline WebHandlerServices gWebHandlerServices;
