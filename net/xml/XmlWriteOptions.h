// The XML write options of each language process: the encoding a SAX writer declares
// and a new DOM document takes, whether a SAX writer indents, and the standalone flag
// of its declaration. A new process starts with "UTF-8", indentation on and standalone
// off; its options are its own across switches and go with it when it ends (a slot of
// the per-process globals, app/ProcessGlobals.h).
#pragma once

#include <cstdint>
#include <string>

struct XmlWriteOptions {
    std::string encoding = "UTF-8";
    uint8_t indent = 1;
    uint8_t standalone = 0;
};

// Encoding names longer than this are refused by SetXmlWriteEncoding.
inline constexpr size_t kXmlEncodingNameMax = 63;

// The running process's options (the main fiber has its own while nothing else runs).
XmlWriteOptions& CurrentXmlWriteOptions();
// False (nothing changed) for an empty or too long name.
bool SetXmlWriteEncoding(const std::string& encoding);
// Back to the options of a new process.
void ResetXmlWriteOptions();

// Registers the slot (the program's start).
void InstallXmlWriteOptions();
