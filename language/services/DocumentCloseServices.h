// What the language's close-document command asks of the layers that attach to an
// open document file. Header only: the XML layer fills TheDocumentCloseServices() at
// the program's start.
#pragma once

#include <cstdint>
#include <functional>

struct DocumentCloseServices {
    // Called first with the file's reference number. A SAX reader attached to it
    // closes the file itself (true: the command is done); a SAX writer finishes its
    // open elements (false). False also when nothing holds the file: the command then
    // closes it itself.
    std::function<bool(int16_t refNum)> TakeClose = [](int16_t) { return false; };
};

inline DocumentCloseServices& TheDocumentCloseServices()
{
    static DocumentCloseServices services;
    return services;
}
