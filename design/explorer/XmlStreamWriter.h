// A forward-only XML writer that appends markup to one text in memory: elements open
// with their constructor and close with their destructor (so scopes give the
// nesting), the open start tag is closed by the first child, and an element without
// children is written in its short form. Attributes only: no character data, no
// comments, no declaration (the caller writes it when it stores the text). Nothing
// is written between markup items: no line break, no indentation.
//
// Values are escaped for a double-quoted attribute: & > " < ' by their entities,
// tab, line feed and carriage return by character references (an attribute value
// would otherwise lose them to blanks), and the other characters XML 1.0 forbids by
// U+FFFD, so the document always parses.
#pragma once

#include "framework/core/VObject.h"

#include <cstdint>

class VText;
class VString;
class VXMLStreamedElement;

class VXMLStreamedDocument : public VObject {
public:
    // The document appends to `output`, which the caller owns.
    explicit VXMLStreamedDocument(VText* output);
    ~VXMLStreamedDocument() override = default;

    // The bytes as they are (ANSI): attribute heads such as " name=", fixed fragments.
    void WriteRaw(const char* text);
    // A Pascal string in the Mac character set, escaped, between double quotes.
    void WriteQuotedPString(const uint8_t* text);
    // The text escaped between double quotes; the text is destroyed. A null text
    // writes an empty value ("").
    void WriteQuotedString(VText* text);
    void WriteQuotedNumber(int32_t number);
    void WriteQuotedNumber(int16_t number) { WriteQuotedNumber(int32_t(number)); }
    void WriteQuotedBoolean(uint8_t flag);

    VXMLStreamedElement* GetCurrentElement() const { return fCurrent; }
    void SetCurrentElement(VXMLStreamedElement* element) { fCurrent = element; }
    VText* Output() const { return fOutput; }

private:
    VText* fOutput;
    VXMLStreamedElement* fCurrent = nullptr;
};

class VXMLStreamedElement : public VObject {
public:
    // Opens the element in the document: the parent's start tag is closed when still
    // open. `name` is not copied: it must outlive the element (a literal).
    VXMLStreamedElement(VXMLStreamedDocument* document, const char* name);
    // Closes it: "/>" when no child was opened, else "</name>".
    ~VXMLStreamedElement() override;
    VXMLStreamedElement(const VXMLStreamedElement&) = delete;
    VXMLStreamedElement& operator=(const VXMLStreamedElement&) = delete;

    void WriteRaw(const char* text) { fDocument->WriteRaw(text); }
    void WriteQuotedPString(const uint8_t* text) { fDocument->WriteQuotedPString(text); }
    void WriteQuotedString(VText* text) { fDocument->WriteQuotedString(text); }
    void WriteQuotedNumber(int32_t number) { fDocument->WriteQuotedNumber(number); }
    void WriteQuotedNumber(int16_t number) { fDocument->WriteQuotedNumber(number); }
    void WriteQuotedBoolean(uint8_t flag) { fDocument->WriteQuotedBoolean(flag); }

    // Appends ">" when the start tag is open; true when it wrote.
    bool CloseStartTag();

private:
    VXMLStreamedDocument* fDocument;
    VXMLStreamedElement* fParent;
    uint8_t fStartTagOpen = 1;
    const char* fName;
};

// Escapes the text in place for a double-quoted attribute value (see above); the text
// object stays the same object.
void EscapeXmlText(VString& text);
