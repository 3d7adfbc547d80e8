// The language's SAX commands on document files: a reader that hands a file's parse
// events one at a time (860 asks for the next kind, 873-879 read its data), and a
// writer that writes a document piece by piece at the file's position (851-858, 921).
// Readers and writers live in the XML manager (XMLMgr.h), found by the file's
// reference number, until the language closes the file.
//
// The reader reads the open file's own descriptor from its start, never a path, and
// loads nothing outside the document. The writer escapes what it writes from values:
// attribute values (&, <, " and line breaks as character references), element values
// (&, <, >); "]]>" in a CDATA value is split over two sections and "--" in a comment
// is broken up, so that what it writes stays well-formed.
#pragma once

#include <cstdint>

enum : int16_t {
    kCmdSaxAddDoctype = 851,
    kCmdSaxAddComment = 852,
    kCmdSaxOpenElement = 853,
    kCmdSaxCloseElement = 854,
    kCmdSaxAddValue = 855,
    kCmdSaxAddCData = 856,
    kCmdSaxAddProcessingInstruction = 857,
    kCmdSaxSetDeclaration = 858,
    kCmdSaxNextEvent = 860,
    kCmdSaxGetDeclaration = 873,
    kCmdSaxGetComment = 874,
    kCmdSaxGetProcessingInstruction = 875,
    kCmdSaxGetElement = 876,
    kCmdSaxGetCharacters = 877,
    kCmdSaxGetCData = 878,
    kCmdSaxGetKind8 = 879,
    kCmdSaxOpenElementArrays = 921,
};

// The close of a document file hands the file here first: a reader closes it itself
// (true: the close is done); a writer closes every element still open and goes (false:
// the caller closes the file). False when neither holds it.
bool TakeDocumentClose(int16_t refNum);

// Registers (and removes) the bodies with the command dispatcher, and the close
// hand-over with the language's document-close services.
void RegisterSaxCommands();
void UnregisterSaxCommands();
