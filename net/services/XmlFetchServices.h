// What the XML input sources ask of the network transport: the document a URL names,
// fetched into memory by the program's HTTP client. The transport fills it at start;
// until then no URL is read.
#pragma once

#include <functional>
#include <string>

struct XmlFetchServices {
    // The body of a GET of the URL; false when it could not be had (no answer, a status
    // other than 200).
    std::function<bool(const std::string& url, std::string& body)> FetchUrl = [](const std::string&, std::string&) {
        return false;
    };
};

inline XmlFetchServices gXmlFetchServices;
