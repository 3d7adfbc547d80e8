/*
 * Appends markup to one text as elements are constructed and destroyed. The document points to the
 * innermost open element and each element to its parent, which together form the stack of open
 * tags. A new element ends its parent's start tag, so attributes must be written before the first
 * child, and elements must be destroyed in the reverse order of their creation. Quoted text passes
 * through EscapeXmlText before it is appended.
 */
#include "design/explorer/XmlStreamWriter.h"

#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "net/xml/XmlText.h"

#include <memory>
#include <string>

VXMLStreamedDocument::VXMLStreamedDocument(VText* output) : fOutput(output) { }

void VXMLStreamedDocument::WriteRaw(const char* text) { fOutput->AppendAnsiCString(text); }

void VXMLStreamedDocument::WriteQuotedPString(const uint8_t* text)
{
    VText value;
    if (text)
        value.FromMacPString(text);
    EscapeXmlText(value);
    fOutput->AppendUniChar(u'"');
    fOutput->CopyChars(value);
    fOutput->AppendUniChar(u'"');
}

void VXMLStreamedDocument::WriteQuotedString(VText* text)
{
    // Takes the text over at once, so it is freed however the function ends.
    std::unique_ptr<VText> owned(text);
    fOutput->AppendUniChar(u'"');
    if (owned) {
        EscapeXmlText(*owned);
        fOutput->CopyChars(*owned);
    }
    fOutput->AppendUniChar(u'"');
}

void VXMLStreamedDocument::WriteQuotedNumber(int32_t number)
{
    const std::string digits = "\"" + std::to_string(number) + "\"";
    fOutput->AppendAnsiCString(digits.c_str());
}

void VXMLStreamedDocument::WriteQuotedBoolean(uint8_t flag) { fOutput->AppendAnsiCString(flag ? "\"true\"" : "\"false\""); }

VXMLStreamedElement::VXMLStreamedElement(VXMLStreamedDocument* document, const char* name)
    : fDocument(document), fParent(document->GetCurrentElement()), fName(name)
{
    if (fParent)
        fParent->CloseStartTag();
    fDocument->SetCurrentElement(this);
    fDocument->WriteRaw("<");
    fDocument->WriteRaw(fName);
}

VXMLStreamedElement::~VXMLStreamedElement()
{
    // Still open means that no child came, since a child's constructor clears the flag through
    // CloseStartTag.
    if (fStartTagOpen) {
        fDocument->WriteRaw("/>");
    } else {
        fDocument->WriteRaw("</");
        fDocument->WriteRaw(fName);
        fDocument->WriteRaw(">");
    }
    fDocument->SetCurrentElement(fParent);
}

bool VXMLStreamedElement::CloseStartTag()
{
    if (!fStartTagOpen)
        return false;
    fDocument->WriteRaw(">");
    fStartTagOpen = 0;
    return true;
}

// One pass into a new string, so the ampersand of an entity just written is not escaped again: a&b
// becomes a&amp;b.
void EscapeXmlText(VString& text)
{
    const int32_t length = text.GetLength();
    std::u16string chars(size_t(length), u'\0');
    // Cut to the number of units really delivered.
    if (length > 0)
        chars.resize(size_t(text.ToUniChars(chars.data(), 0, length)));
    std::u16string out;
    bool changed = false;
    for (size_t i = 0; i < chars.size(); ++i) {
        const char16_t c = chars[i];
        const char16_t* entity = nullptr;
        switch (c) {
        case u'&': entity = u"&amp;"; break;
        case u'>': entity = u"&gt;"; break;
        case u'"': entity = u"&quot;"; break;
        case u'<': entity = u"&lt;"; break;
        case u'\'': entity = u"&apos;"; break;
        case u'\t': entity = u"&#9;"; break;
        case u'\n': entity = u"&#10;"; break;
        case u'\r': entity = u"&#13;"; break;
        default: break;
        }
        if (entity) {
            out += entity;
            changed = true;
            continue;
        }
        // A surrogate pair is one character.
        const size_t units = c >= 0xD800 && c <= 0xDBFF && i + 1 < chars.size() && chars[i + 1] >= 0xDC00 &&
                                     chars[i + 1] <= 0xDFFF
                                 ? 2
                                 : 1;
        // Both halves of a pair are tested and copied together; D83D DE00 gives two units, and the
        // end of the loop steps over the second.
        const std::u16string_view one(chars.data() + i, units);
        if (XmlCharsAllowed(one)) {
            out += one;
        } else {
            out += u'\uFFFD';
            changed = true;
        }
        i += units - 1;
    }
    // A text with nothing to escape is not rewritten.
    if (changed) {
        text.ClearText(false);
        text.FromUniChars(out.data(), 0, int32_t(out.size()));
    }
}
