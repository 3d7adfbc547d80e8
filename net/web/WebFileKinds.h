// The kinds of the files of the web folder by their extension: the content type a file
// is sent with, and what the server does with it (pages through the tag processor,
// pictures served whatever the '4bkt' rule says, server-side include pages, programs
// of cgi-bin, refused scripts).
#pragma once

#include <cstdint>
#include <string>

enum WebFileFlags : int32_t {
    kWebKindPage = 0x10,      // passed through the page-tag processor
    kWebKindPicture = 0x20,   // a picture
    kWebKindTypeSent = 0x40,  // the table's content type is sent (else text/html with the set)
    kWebKindInclude = 0x80,   // a server-side include page
    kWebKindProgram = 0x100,  // cgi-bin: a program
    kWebKindExtension = 0x200, // cgi-bin: an extension library
    kWebKindScript = 0x400,   // cgi-bin: a script for the interpreter
    kWebKindRefused = 0x800,  // never served (404)
};

// The first entry whose extension (or content type) the path ends with, letters
// compared without regard to case: its flags, and its content type into `type` when
// given; no match gives 0 and an empty type.
int32_t WebFileKind(const uint8_t* path, int32_t length, std::string* type = nullptr);
int32_t WebFileKind(const std::string& path, std::string* type = nullptr);
