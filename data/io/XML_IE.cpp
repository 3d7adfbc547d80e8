/*
 * Exports records as an XML document and imports them from one, with Xerces doing the formatting
 * and parsing. On export, two formatters, one for markup and one that escapes values, send the
 * encoded bytes to the current output stream. On import the parse moves forward step by step,
 * while nested handlers for document, data, record and field report to the engine; their mode
 * decides whether a pass counts records, builds columns or stores values. Parser reports,
 * exceptions and refused entities all end in one error state, which the reading loops test. The
 * parse cannot go back, so reaching an earlier record means starting again from the first byte.
 */
#include "data/io/XML_IE.h"

#include "data/io/IE_Field.h"
#include "engine/EngineLowerServices.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileStream.h"
#include "framework/files/VStream.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/RuntimeErrors.h"
#include "net/xml/XmlClosedParser.h"
#include "net/xml/XmlCommandSupport.h"
#include "net/xml/XmlText.h"
#include "toolbox/Text.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include <algorithm>
#include <cstring>

namespace xc = xercesc;

namespace {

constexpr int32_t kNoCount = kIEWindowEmpty; // the record count before the end is known
// A marker for AddImportColumn, not the address of a column; it must not be dereferenced.
IE_Field* const kAtEnd = reinterpret_cast<IE_Field*>(-1);

std::string ListString(int16_t list, int16_t item)
{
    Str255 s = {};
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

bool SameIgnoringCase(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    // The casts matter: toupper is undefined for a negative char, which a byte above 127 may be.
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string MacOf(const XMLCh* text)
{
    // A null text gives an empty string, so the callers need not test the ids and messages of an
    // exception.
    return text ? XmlToMacRoman(std::u16string(reinterpret_cast<const char16_t*>(text))) : std::string();
}

// The import file read through the run's own stream, from its first byte each time the
// parse starts again.
class StreamBinInput : public xc::BinInputStream {
public:
    explicit StreamBinInput(VStream* stream) : stream(stream) { }
    XMLFilePos curPos() const override { return pos; }
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override
    {
        if (!stream)
            return 0;
        // Size and position are asked for and set at each read, because the stream is shared with
        // the engine and may stand elsewhere. Returning 0 tells Xerces that the input has ended.
        int32_t size = stream->GetSize();
        if (size <= 0 || XMLFilePos(size) <= pos || stream->SetPos(int32_t(pos)) != 0)
            return 0;
        // At most 1 MiB a time and never past the end of the file, which also keeps the count
        // within 32 bits.
        int32_t n = int32_t(std::min<XMLFilePos>(std::min<XMLFilePos>(maxToRead, 1 << 20), XMLFilePos(size) - pos));
        // `n` comes back as the number of bytes read; when some arrived before an error, they are
        // still passed on.
        if (stream->GetBytes(toFill, &n) != 0 && n <= 0)
            return 0;
        n = std::max<int32_t>(n, 0);
        pos += XMLFilePos(n);
        return XMLSize_t(n);
    }
    const XMLCh* getContentType() const override { return nullptr; }

private:
    VStream* stream;
    XMLFilePos pos = 0;
};

const XMLCh kImportName[] = { u'I', u'm', u'p', u'o', u'r', u't', 0 };

class StreamInputSource : public xc::InputSource {
public:
    explicit StreamInputSource(VStream* stream) : xc::InputSource(kImportName), stream(stream) { }
    // Xerces owns the stream returned and deletes it. Each parse asks for a new one, whose
    // position starts at 0; this is what makes a restarted parse read from the first byte.
    xc::BinInputStream* makeStream() const override { return new StreamBinInput(stream); }

private:
    VStream* stream;
};

} // namespace

// ------------------------------------------------------------------ writer helpers

void XML7QFormatTarget::writeChars(const XMLByte* const toWrite, const XMLSize_t count, xc::XMLFormatter* const)
{
    // The bytes go to whatever xmlOutput points at when they are formatted, so switching that
    // pointer redirects the writers. Nothing can be returned from here; Format asks the stream for
    // its error afterwards.
    if (owner->xmlOutput && count > 0)
        owner->xmlOutput->PutBytes(toWrite, int32_t(count));
}

// ------------------------------------------------------------------ parser and handlers

SAX_IE_Parser::SAX_IE_Parser()
{
    // Without namespace processing a prefixed name reaches the handlers as it is written.
    setDoNamespaces(false);
    setValidationScheme(Val_Never);
}

void SAX_IE_Parser::XMLDecl(const XMLCh* const versionStr, const XMLCh* const encodingStr,
                            const XMLCh* const standaloneStr, const XMLCh* const actualEncodingStr)
{
    // Xerces calls this when the document has an XML declaration, and Probe takes no file without
    // one.
    hasDeclaration = true;
    xc::SAXParser::XMLDecl(versionStr, encodingStr, standaloneStr, actualEncodingStr);
}

void SAX_IE_Handlers::startElement(const XMLCh* const name, xc::AttributeList& attributes)
{
    // The reader learns of the content before the base acts on the element, since the entity guard
    // answers differently once the content has begun.
    reader->NoteContent();
    SAX_Handlers::startElement(name, attributes);
}

void SAX_IE_Handlers::warning(const xc::SAXParseException& e)
{
    reader->ReportProblem(kXmlWarning, MacOf(e.getSystemId()), int32_t(e.getLineNumber()),
                          int32_t(e.getColumnNumber()), MacOf(e.getMessage()));
}

void SAX_IE_Handlers::error(const xc::SAXParseException& e)
{
    reader->ReportProblem(kXmlError, MacOf(e.getSystemId()), int32_t(e.getLineNumber()), int32_t(e.getColumnNumber()),
                          MacOf(e.getMessage()));
}

void SAX_IE_Handlers::fatalError(const xc::SAXParseException& e)
{
    reader->ReportProblem(kXmlFatalError, MacOf(e.getSystemId()), int32_t(e.getLineNumber()),
                          int32_t(e.getColumnNumber()), MacOf(e.getMessage()));
}

// Stands in for the ordinary error handler while Probe tries the file. A problem on the first
// line, or before a declaration, sets just the error state, so a file of another format is turned
// down without an error being raised. A problem further on, in a file that declared itself XML, is
// raised.
void SAX_IE_Validator_Handlers::Problem(const xc::SAXParseException& e, int16_t state)
{
    // Nor is a file an XML file before it declared itself one (a text whose first line
    // is empty).
    if (e.getLineNumber() <= 1 || !reader->SawDeclaration()) {
        reader->errorState = state;
        return;
    }
    reader->ReportProblem(kXmlError, MacOf(e.getSystemId()), int32_t(e.getLineNumber()), int32_t(e.getColumnNumber()),
                          MacOf(e.getMessage()));
}

xc::InputSource* XML_IE_EntityGuard::resolveEntity(xc::XMLResourceIdentifier* resource)
{
    // The chosen DTD stands for whatever the prolog asks; nothing else is ever read.
    if (!dtdPath.empty() && !reader->InContent()) {
        const std::u16string file = XmlFromUtf8(dtdPath);
        try {
            return new xc::LocalFileInputSource(reinterpret_cast<const XMLCh*>(file.c_str()));
        } catch (...) {
            return nullptr;
        }
    }
    // The refusal is noted here and raised by NoteRefusedEntity once the parse step has returned.
    // Of several ids the first one is kept for the message.
    refused = true;
    if (resource && refusedId.empty())
        refusedId = MacOf(resource->getSystemId());
    return nullptr;
}

// A handler gets its mode from its parent when it is made. A mode set on the root therefore takes
// effect from the next document element on, not inside one already open.
XML_Handlers* doc_Handlers::ChildHandler(const std::string& name) { return new data_Handlers(reader, name, mode); }

data_Handlers::data_Handlers(XML_IE* reader, const std::string& name, int16_t mode)
    : reader(reader), name(name), mode(mode), resultForm(SameIgnoringCase(name, "FMPDSORESULT"))
{
}

XML_Handlers* data_Handlers::ChildHandler(const std::string& child)
{
    // In the result form the elements beside the rows get no handler and are not counted as
    // records. In any other document each child of the outermost element is a record, whatever its
    // name.
    if (resultForm && !SameIgnoringCase(child, "ROW"))
        return nullptr;
    // Called before the record's handler exists, so the position already includes this record when
    // its first value is stored.
    reader->RecordBegins();
    return new record_Handlers(reader, child, mode);
}

record_Handlers::~record_Handlers()
{
    // The end of a record is the destruction of its handler. Handlers are also destroyed when the
    // chain is torn down in the middle of a document, and that must not pass for a finished
    // record.
    if (!reader->ChainResetting())
        reader->RecordEnds();
}

XML_Handlers* record_Handlers::ChildHandler(const std::string& child)
{
    switch (mode) {
    case kXmlCounting: return new field_Handlers(reader, child);
    case kXmlBuilding: return new build_field_Handlers(reader, child);
    case kXmlViewing: return new view_field_Handlers(reader, child);
    case kXmlImporting: return new import_field_Handlers(reader, child);
    default: return nullptr;
    }
}

build_field_Handlers::~build_field_Handlers()
{
    // The field is complete when its handler goes, so its name and gathered text make a column
    // now; a handler destroyed by a reset adds none.
    if (!reader->ChainResetting())
        reader->AppendBuiltColumn(name, text);
}

import_field_Handlers::~import_field_Handlers()
{
    // As with the columns, a value cut off by a reset is not stored.
    if (!reader->ChainResetting())
        reader->StoreFieldText(text);
}

// ------------------------------------------------------------------ the engine

XML_IE::XML_IE(IE_Settings* s, int32_t size) : IE(s, size)
{
    // Without XML support, or after an exception below, the parser stays null; the methods that
    // read test for this and give up.
    if (!XmlSupportAvailable())
        return;
    try {
        target = std::make_unique<XML7QFormatTarget>(this);
        // An export has no input and needs just the target; its formatters are made later, once
        // the encoding is used.
        if (input) {
            source = std::make_unique<StreamInputSource>(input);
            guard = std::make_unique<XML_IE_EntityGuard>(this);
            parser = std::make_unique<SAX_IE_Parser>();
            // No DTD loaded, no default resolution, expansion bounded; then the guard.
            ConfigureClosedParser(*parser);
            parser->setDoNamespaces(false);
            parser->setXMLEntityResolver(guard.get());
            handlers = std::make_unique<SAX_IE_Handlers>(this);
            root = new doc_Handlers(this);
            // The handlers take the root over; the pointer kept here serves to change the mode and
            // is cleared along with them.
            handlers->SetRootHandler(root);
            parser->setDocumentHandler(handlers.get());
            parser->setErrorHandler(handlers.get());
        }
    } catch (...) {
        parser.reset();
        handlers.reset();
        root = nullptr;
    }
}

XML_IE::~XML_IE()
{
    // Set for good, so that handlers destroyed from here on do not report records or values to an
    // engine that is going away.
    chainResetting = true;
    if (parser && token && tokenActive)
        ParseReset();
    // The scan was closed above while its token still existed. The parser goes before the
    // handlers, because it holds pointers to them.
    token.reset();
    parser.reset();
    handlers.reset();
}

bool XML_IE::ReplaceSpaces() const { return settings->xmlOptions[1] != 0; }
bool XML_IE::GenerateDtd() const { return settings->xmlOptions[2] != 0; }
bool XML_IE::DtdInside() const { return settings->xmlOptions[3] != 0; }
bool XML_IE::ReferDtd() const { return settings->xmlOptions[4] != 0; }

// ------------------------------------------------------------------ writing

bool XML_IE::MakeFormatters()
{
    if (!XmlSupportAvailable() || !target)
        return false;
    // Made once and used for the whole export, as WriteHeader asks for them again.
    if (markup && escaped)
        return true;
    try {
        // Markup is written without escapes, so its angle brackets stay as they are; values go
        // through the second formatter, which turns a "<" into an entity. Both write a character
        // the encoding lacks as a character reference. An encoding Xerces does not know ends in
        // the catch, and the result is false.
        markup = std::make_unique<xc::XMLFormatter>(settings->encoding.c_str(), "1.0", target.get(),
                                                    xc::XMLFormatter::NoEscapes, xc::XMLFormatter::UnRep_CharRef);
        escaped = std::make_unique<xc::XMLFormatter>(settings->encoding.c_str(), "1.0", target.get(),
                                                     xc::XMLFormatter::StdEscapes, xc::XMLFormatter::UnRep_CharRef);
    } catch (...) {
        markup.reset();
        escaped.reset();
        return false;
    }
    return true;
}

bool XML_IE::Export()
{
    // Nothing is created that could not be written whole.
    if (!MakeFormatters()) {
        ReportImportExportError(kIEErrorCreate, 0);
        return false;
    }
    // A generated DTD goes before a referred one, here as in WriteHeader, so the referred name
    // matters only when none is generated.
    const bool referred = !GenerateDtd() && ReferDtd();
    const bool instruction = settings->referStylesheet && settings->insertReference;
    // WriteHeader puts both texts between double quotes, and a quote inside one would end it early
    // and leave a document that cannot be parsed. The test comes before the base creates the file.
    if ((referred && settings->xmlText.find('"') != std::string::npos)
        || (instruction && settings->referencePath.find('"') != std::string::npos)) {
        ReportImportExportError(kIEErrorCreate, 0, referred ? settings->xmlText : settings->referencePath);
        return false;
    }
    return IE::Export();
}

bool XML_IE::Format(xc::XMLFormatter* formatter, const void* bytes, int32_t count)
{
    if (!formatter || !xmlOutput)
        return false;
    // An empty text is a success: an empty field is written as a start and an end tag with nothing
    // between.
    if (count <= 0)
        return true;
    // The program's text is Mac Roman; Xerces takes UTF-16 and encodes it for the file itself.
    std::u16string chars = XmlFromMacRoman(bytes, size_t(count));
    try {
        formatter->formatBuf(reinterpret_cast<const XMLCh*>(chars.data()), chars.size());
    } catch (...) {
        return false;
    }
    // The target cannot report a failed write, so the stream is asked after formatting.
    return xmlOutput->GetError() == 0;
}

bool XML_IE::FormatAscii(xc::XMLFormatter* formatter, const std::string& text)
{
    return Format(formatter, text.data(), int32_t(text.size()));
}

bool XML_IE::WriteText(const void* bytes, int32_t count) { return Format(markup.get(), bytes, count); }

bool XML_IE::WriteEscapedText(const void* bytes, int32_t count) { return Format(escaped.get(), bytes, count); }

// Raw bytes would go past the formatters and their encoding, so they are dropped; the answer is
// true so that a caller does not take this for a failure.
bool XML_IE::WriteBytes(const void*, int32_t) { return true; }

bool XML_IE::WriteRecordEnd()
{
    bool ok = FormatAscii(escaped.get(), "\r");
    // Platform 2 ends its lines with both characters. The call stands before `&& ok`, so the line
    // feed is tried even if the return failed, and the failure is still kept.
    if (settings->platform == 2)
        ok = FormatAscii(escaped.get(), "\n") && ok;
    return ok;
}

bool XML_IE::WriteFieldEnd() { return FormatAscii(escaped.get(), "\t"); }

bool XML_IE::Tabs(int16_t level)
{
    bool ok = true;
    for (int16_t i = 0; i < level; ++i)
        ok = WriteFieldEnd() && ok;
    return ok;
}

bool XML_IE::WriteProcessingInstruction(const std::string& text)
{
    return FormatAscii(markup.get(), "<?") && FormatAscii(markup.get(), text) && FormatAscii(markup.get(), "?>")
        && LineEnd();
}

bool XML_IE::WriteComment(const std::string& text)
{
    // An empty string from the list leaves the comment out altogether.
    if (text.empty())
        return true;
    return FormatAscii(markup.get(), "<!--") && FormatAscii(escaped.get(), text) && FormatAscii(markup.get(), "-->")
        && LineEnd();
}

void XML_IE::MakeXmlName(std::string& name) const
{
    // With the option off, names are written just as they are in the structure.
    if (!ReplaceSpaces())
        return;
    // A name must start with a letter or underscore: "2nd name" becomes "_2nd name" here and
    // "_2nd_name" at the end. An empty name becomes "_".
    const char first = name.empty() ? '\0' : char(std::toupper(static_cast<unsigned char>(name[0])));
    if (first != '_' && !(first >= 'A' && first <= 'Z'))
        name.insert(name.begin(), '_');
    // XML reserves names that begin with "xml" in any case, so "xml id" ends as "_xml_id".
    if (name.size() >= 3 && std::tolower(static_cast<unsigned char>(name[0])) == 'x'
        && std::tolower(static_cast<unsigned char>(name[1])) == 'm'
        && std::tolower(static_cast<unsigned char>(name[2])) == 'l')
        name.insert(name.begin(), '_');
    std::replace(name.begin(), name.end(), ' ', '_');
}

bool XML_IE::WriteStartTag(std::string name, int16_t level, bool lineEnd)
{
    bool ok = Tabs(level);
    // Callers may pass a name that has been through this already; it then starts with a letter or
    // underscore and has no spaces left, so a second pass changes nothing.
    MakeXmlName(name);
    ok = FormatAscii(markup.get(), "<" + name + ">") && ok;
    if (lineEnd)
        ok = LineEnd() && ok;
    return ok;
}

bool XML_IE::WriteEndTag(std::string name, int16_t level)
{
    bool ok = Tabs(level);
    MakeXmlName(name);
    return FormatAscii(markup.get(), "</" + name + ">") && LineEnd() && ok;
}

std::string XML_IE::TableName() const
{
    Str255 name = {};
    EngineTableName(settings->table, name);
    std::string t(reinterpret_cast<const char*>(name + 1), name[0]);
    MakeXmlName(t);
    return t;
}

std::string XML_IE::ColumnName(IE_Field* column) const
{
    std::string f;
    column->GetTitle(f, false, false);
    MakeXmlName(f);
    return f;
}

bool XML_IE::WriteDtdDeclarations()
{
    const std::string t = TableName();
    bool ok = true;
    // The table's name serves for the outermost element and for each record, so its one
    // declaration has to allow both: a table T with fields A and B gets the content (T*, A?, B?).
    std::string model = "<!ELEMENT " + t + " (" + t + "*";
    for (IE_Field* c : settings->ExportColumns()) {
        const std::string f = ColumnName(c);
        ok = FormatAscii(markup.get(), "<!ELEMENT " + f + " (#PCDATA)>") && LineEnd() && ok;
        model += ", " + f + "?";
    }
    return FormatAscii(markup.get(), model + ")>") && LineEnd() && ok;
}

bool XML_IE::WriteGeneratedDoctype()
{
    const std::string t = TableName();
    // The inside form puts the declarations between the brackets of the document itself; the other
    // form writes them to a file of their own and names that file.
    if (DtdInside())
        return FormatAscii(markup.get(), "<!DOCTYPE " + t + " [") && LineEnd() && WriteDtdDeclarations()
            && FormatAscii(markup.get(), "]>") && LineEnd();
    std::string systemName;
    VFile dtd(settings->filePath.c_str(), kXmlDtdType, kIECreator);
    VText dtdPath, exportPath;
    dtd.GetFullPath(dtdPath);
    if (outputFile)
        outputFile->GetFullPath(exportPath);
    // A DTD path equal to the export file's would truncate the document being written.
    const bool distinct = VPath::Utf8Of(dtdPath) != VPath::Utf8Of(exportPath);
    if (distinct && dtd.Create(true) == 0) {
        VFileStream stream(&dtd);
        if (stream.OpenWriting() == 0) {
            VStream* document = xmlOutput;
            // The writers and formatters are shared, so for the DTD they are pointed at its
            // stream. The document's stream has to be put back before this block ends, or the rest
            // of the export would go to a closed local stream.
            xmlOutput = &stream;
            WriteProcessingInstruction("xml version=\"1.0\" encoding=\"" + settings->encoding + "\"");
            WriteComment(ListString(440, 13));
            WriteDtdDeclarations();
            xmlOutput = document;
            stream.CloseWriting(true);
        }
        dtd.Close();
        std::string full = VPath::Utf8Of(dtdPath);
        // Just the last part of the path is named, so the reference is relative and holds as long
        // as both files stay together.
        size_t slash = full.find_last_of('/');
        systemName = slash == std::string::npos ? full : full.substr(slash + 1);
        // The name crosses back to the program's text.
        TbTextFromNative(systemName.data(), int32_t(systemName.size()));
    }
    return FormatAscii(markup.get(), "<!DOCTYPE " + t + " SYSTEM \"" + systemName + "\">") && LineEnd();
}

bool XML_IE::WriteHeader()
{
    // Set before anything is formatted, because without a stream Format fails and the target drops
    // its bytes.
    xmlOutput = output.get();
    if (!MakeFormatters() || !xmlOutput)
        return false;
    bool ok = true;
    if (SameIgnoringCase(settings->encoding, "UTF-16")) {
        // The byte order mark, low byte first. It is written straight to the stream, ahead of the
        // declaration, as it has to be the first two bytes of the file.
        const uint8_t mark[2] = { 0xFF, 0xFE };
        ok = xmlOutput->PutBytes(mark, 2) == 0;
    }
    ok = WriteProcessingInstruction("xml version=\"1.0\" encoding=\"" + settings->encoding + "\"") && ok;
    ok = WriteComment(ListString(440, 12)) && ok;
    if (GenerateDtd())
        ok = WriteGeneratedDoctype() && ok;
    else if (ReferDtd())
        ok = FormatAscii(markup.get(), "<!DOCTYPE " + TableName() + " SYSTEM \"" + settings->xmlText + "\">") && ok;
    if (settings->referStylesheet && settings->insertReference)
        ok = WriteProcessingInstruction("xml-stylesheet type=\"text/xsl\" href=\"" + settings->referencePath + "\"")
            && ok;
    // The outermost element stays open across all records; WriteFooter closes it.
    return WriteStartTag(TableName(), 0, true) && ok;
}

bool XML_IE::WriteRecord(int32_t index)
{
    const std::string t = TableName();
    bool ok = WriteStartTag(t, 1, true);
    for (IE_Field* c : settings->ExportColumns()) {
        const std::string f = ColumnName(c);
        // No line end after the start tag: it would become part of the value. For the same reason
        // the end tag follows at level 0, without tabs.
        ok = WriteStartTag(f, 2, false) && ok;
        std::string text, block;
        c->FormatValue(text, index, &block, false, false);
        // FormatValue may answer in either string; the block is taken whenever it holds anything.
        const std::string& value = block.empty() ? text : block;
        ok = WriteEscapedText(value.data(), int32_t(value.size())) && ok;
        ok = WriteEndTag(f, 0) && ok;
    }
    return WriteEndTag(t, 1) && ok;
}

bool XML_IE::WriteFooter() { return WriteEndTag(TableName(), 0); }

// ------------------------------------------------------------------ reading

bool XML_IE::SawDeclaration() const { return parser && parser->hasDeclaration; }

int16_t XML_IE::ErrorCode() const { return settings->validation ? kXmlErrSaxParse : kXmlErrSaxFatal; }

void XML_IE::ReportProblem(int16_t state, const std::string& systemId, int32_t line, int32_t column,
                           const std::string& message)
{
    // A warning is recorded but does not mark the reading as failed, and ReadRecord's loop goes on
    // after it.
    errorState = state;
    if (state != kXmlWarning)
        readFailed = true;
    (void)systemId;
    std::string text = FormatXmlParseError(message, line, column);
    // The message goes out as a Pascal string, whose length byte cannot exceed 255.
    if (text.size() > 255)
        text.resize(255);
    RaiseXmlError(1, ErrorCode(), PString(text));
}

void XML_IE::NoteRefusedEntity()
{
    if (!guard || !guard->refused)
        return;
    // Cleared before anything is raised, so one refusal is reported once, though this runs after
    // each parse step.
    guard->refused = false;
    const std::string id = guard->refusedId;
    guard->refusedId.clear();
    // When the parser has already reported an error, that one stands and the refusal is not raised
    // on top of it.
    if (errorState == kXmlNoError || errorState == kXmlWarning) {
        errorState = kXmlFatalError;
        readFailed = true;
        std::string text = "External entity refused: " + id;
        if (text.size() > 255)
            text.resize(255);
        RaiseXmlError(1, ErrorCode(), PString(text));
    }
}

void XML_IE::ResetChain()
{
    if (!handlers)
        return;
    // The flag covers just the teardown: handlers destroyed by it stay silent, and those made for
    // the next document report again.
    chainResetting = true;
    handlers->resetDocument();
    chainResetting = false;
    inContent = false;
}

void XML_IE::SetMode(int16_t m)
{
    if (root)
        root->mode = m;
}

// Starts a progressive parse: Xerces reads the prolog and stops, and ParseNext does the rest. A
// scan still open is closed first. Exceptions do not leave this method; they become a reported
// problem, so callers test errorState besides the result.
bool XML_IE::ParseFirst()
{
    if (!parser || !source)
        return false;
    if (tokenActive)
        ParseReset();
    if (!token)
        token = std::make_unique<xc::XMLPScanToken>();
    documentEnded = false;
    inContent = false;
    bool ok = false;
    try {
        ok = parser->parseFirst(*source, *token);
    } catch (const xc::XMLException& e) {
        ReportProblem(kXmlFatalError, {}, int32_t(e.getSrcLine()), 0, MacOf(e.getMessage()));
    } catch (const XmlTooDeep&) {
        ReportProblem(kXmlFatalError, {}, 0, 0, XmlTooDeepMessage());
    } catch (...) {
        ReportProblem(kXmlFatalError, {}, 0, 0, "The XML document could not be read.");
    }
    NoteRefusedEntity();
    tokenActive = ok;
    // A parse that did not start counts as ended, so that loops waiting for documentEnded stop.
    if (!ok)
        documentEnded = true;
    return ok;
}

// Moves the parse on by one step, during which the handlers may begin or end a record or store a
// value. False means the end of the document or a failure; errorState tells which. The scan is
// closed at once in both cases.
bool XML_IE::ParseNext()
{
    if (!tokenActive || documentEnded)
        return false;
    bool more = false;
    try {
        more = parser->parseNext(*token);
    } catch (const xc::XMLException& e) {
        ReportProblem(kXmlFatalError, {}, int32_t(e.getSrcLine()), 0, MacOf(e.getMessage()));
    } catch (const XmlTooDeep&) {
        ReportProblem(kXmlFatalError, {}, 0, 0, XmlTooDeepMessage());
    } catch (...) {
        ReportProblem(kXmlFatalError, {}, 0, 0, "The XML document could not be read.");
    }
    NoteRefusedEntity();
    if (!more) {
        documentEnded = true;
        ParseReset();
    }
    return more;
}

void XML_IE::ParseReset()
{
    if (parser && token && tokenActive) {
        try {
            parser->parseReset(*token);
        } catch (...) {
        }
    }
    // Cleared even when the reset throws, so the same scan is not reset twice.
    tokenActive = false;
}

bool XML_IE::ParseWhole()
{
    if (!parser || !source)
        return false;
    inContent = false;
    try {
        parser->parse(*source);
    } catch (const xc::XMLException& e) {
        ReportProblem(kXmlFatalError, {}, int32_t(e.getSrcLine()), 0, MacOf(e.getMessage()));
    } catch (const XmlTooDeep&) {
        ReportProblem(kXmlFatalError, {}, 0, 0, XmlTooDeepMessage());
    } catch (...) {
        ReportProblem(kXmlFatalError, {}, 0, 0, "The XML document could not be read.");
    }
    NoteRefusedEntity();
    // Stricter than the reading loops: a warning is enough to make the result false.
    return errorState == kXmlNoError;
}

void XML_IE::RecordBegins()
{
    // When counting, the total goes up; in the other modes the position does. It moves as the
    // record opens, so inside the third record it is 3.
    if (root && root->mode == kXmlCounting)
        ++recordCount;
    else
        ++position;
}

void XML_IE::AppendBuiltColumn(const std::string& name, const std::u16string& text)
{
    // From 256 characters on the value makes a text column without a guess, since other values are
    // stored with at most 255 bytes.
    const uint8_t kind = text.size() >= 256 ? kIEText : GuessKind(XmlToMacRoman(text), settings->numericPad[0]);
    settings->AddImportColumn(kind, name, 0, kAtEnd);
}

// Values are matched to columns by their order in the record, not by the name of their element.
// While currentColumn is null, as when a record is skipped, they are dropped.
void XML_IE::StoreFieldText(const std::u16string& text)
{
    if (!currentColumn)
        return;
    // The position already counts the open record, hence the -1: with windowStart 100 and position
    // 101, the value goes to index 0.
    const int32_t index = position - windowStart - 1;
    std::string value = XmlToMacRoman(text);
    // A column bound to a text field takes the value whole; the others get no more than 255 bytes.
    if (currentColumn->item && currentColumn->item->IsField() && currentColumn->item->FieldType() == kIEText) {
        currentColumn->StoreHandle(value, index);
    } else {
        if (value.size() > 255)
            value.resize(255);
        currentColumn->StoreText(value, index, idle != 0);
    }
    // The next value goes to the next column; after the last, values are dropped.
    std::vector<IE_Field*> columns = settings->ImportColumns();
    auto at = std::find(columns.begin(), columns.end(), currentColumn);
    currentColumn = at == columns.end() || at + 1 == columns.end() ? nullptr : *(at + 1);
}

// Tries the file in two stages. The prolog is parsed first, and without a declaration the answer
// is no at once. Otherwise the whole document is parsed in counting mode, so that an error
// anywhere in it turns the file down before an import begins.
int16_t XML_IE::Probe()
{
    if (!XmlSupportAvailable() || !parser)
        return kIENotThisFormat;
    SAX_IE_Validator_Handlers validator(this);
    parser->setErrorHandler(&validator);
    errorState = kXmlNoError;
    parser->hasDeclaration = false;
    ResetChain();
    SetMode(kXmlCounting);
    currentColumn = nullptr;
    const bool started = ParseFirst();
    bool xml = started && errorState == kXmlNoError && parser->hasDeclaration;
    if (xml) {
        // The count is cleared for the full pass but does not outlive it: it is set back to
        // unknown below.
        recordCount = 0;
        ParseReset();
        token.reset();
        ResetChain();
        ParseWhole();
        xml = errorState == kXmlNoError;
    } else {
        ParseReset();
        token.reset();
        ResetChain();
    }
    // The validator is a local object, so the parser must be given its lasting handler again
    // before this method returns.
    parser->setErrorHandler(handlers.get());
    recordCount = kNoCount;
    if (!xml)
        return kIENotThisFormat;
    return ReadHeader();
}

int16_t XML_IE::ReadHeader()
{
    if (!XmlSupportAvailable() || !parser)
        return kIENotThisFormat;
    SetMode(kXmlCounting);
    recordCount = kNoCount;
    // Relies on the state Probe left behind; a warning, too, makes the file unfit.
    return errorState != kXmlNoError ? kIENotThisFormat : int16_t(0);
}

// Runs two parses. The first, in building mode, goes as far as the end of the first record and
// makes a column of each of its fields. The second starts again in importing mode and stops after
// the prolog, ready for ReadRecord to read that first record.
int16_t XML_IE::Analyse()
{
    windowStart = kIEWindowEmpty;
    position = 0;
    errorState = kXmlNoError;
    readFailed = false;
    recordComplete = false;
    currentColumn = nullptr;
    ResetChain();
    // Set before the parse starts, as the handlers take the mode over when they are made.
    SetMode(kXmlBuilding);
    if (!ParseFirst() || errorState != kXmlNoError) {
        SetMode(kXmlCounting);
        return kIENotThisFormat;
    }
    while (!recordComplete && ParseNext()) {
    }
    ParseReset();
    ResetChain();
    if (errorState != kXmlNoError && errorState != kXmlWarning) {
        SetMode(kXmlCounting);
        return kIENotThisFormat;
    }
    SetMode(kXmlImporting);
    // Building moved the position to 1 as it passed the first record; it goes back to 0 along with
    // the document.
    position = 0;
    recordComplete = false;
    ParseFirst();
    return 0;
}

int16_t XML_IE::Reset()
{
    if (!IsImport()) {
        int16_t r = IE::Reset();
        return r;
    }
    windowStart = kIEWindowEmpty;
    position = 0;
    errorState = kXmlNoError;
    recordComplete = false;
    currentColumn = nullptr;
    // The old scan and its handlers go before the new parse, whose first record would otherwise
    // meet a chain left half open.
    ParseReset();
    ResetChain();
    ParseFirst();
    return errorState != kXmlNoError && errorState != kXmlWarning ? kIENotThisFormat : int16_t(0);
}

int16_t XML_IE::SeekRecord(int32_t n)
{
    if (!IsImport()) {
        position = n;
        return 0;
    }
    // The parse runs forward only. From position 10, record 4 takes a restart and four skips,
    // record 12 just two skips. A seek to 0 restarts even when the position is 0 already.
    if (n < position || n == 0) {
        ParseReset();
        ResetChain();
        ParseFirst();
        position = 0;
    }
    while (position < n)
        if (int16_t r = SkipRecord(); r != 0)
            return r;
    return 0;
}

int16_t XML_IE::SkipRecord()
{
    // Without a current column the skipped record's values are read and dropped.
    currentColumn = nullptr;
    recordComplete = false;
    const int32_t before = position;
    while (!recordComplete && errorState != kXmlFatalError && errorState != kXmlError && ParseNext()) {
    }
    if (errorState == kXmlFatalError || errorState == kXmlError)
        return kIENotThisFormat;
    // The position moves when a record begins, so an unchanged one shows that there was none left.
    // The count is then known exactly.
    if (position == before) {
        // The document ended before another record began.
        recordCount = position;
        return kIEEndOfData;
    }
    return 0;
}

int16_t XML_IE::ReadRecord()
{
    recordComplete = false;
    std::vector<IE_Field*> columns = settings->ImportColumns();
    // The record's first value goes to the first column; StoreFieldText moves on from there.
    currentColumn = columns.empty() ? nullptr : columns.front();
    while (!recordComplete && !documentEnded && (errorState == kXmlNoError || errorState == kXmlWarning))
        ParseNext();
    currentColumn = nullptr;
    if (documentEnded)
        recordCount = position;
    if (errorState == kXmlError || errorState == kXmlFatalError) {
        // What was read before the problem is all the data there is.
        recordCount = std::max<int32_t>(position - 1, 0);
        return kIENotThisFormat;
    }
    // With the count known, the last record itself is answered with the end of the data, though it
    // has been read and stored.
    if (documentEnded || position == recordCount)
        return kIEEndOfData;
    return 0;
}

bool XML_IE::Import()
{
    errorState = kXmlNoError;
    readFailed = false;
    if (!XmlSupportAvailable() || !parser)
        return false;
    // Validation holds for this import alone. An external DTD is loaded only when one is referred
    // to and has a path, and the guard then hands out that file for what the prolog asks.
    if (settings->validation) {
        parser->setValidationScheme(xc::SAXParser::Val_Always);
        parser->setLoadExternalDTD(settings->referDTD && !settings->dtdPath.empty());
        guard->dtdPath = settings->referDTD ? settings->dtdPath : std::string();
    } else {
        parser->setValidationScheme(xc::SAXParser::Val_Never);
        parser->setLoadExternalDTD(false);
        guard->dtdPath.clear();
    }
    const bool ok = IE::Import();
    // The scan is closed before the parser's settings go back, so they do not change under an open
    // parse. Probe and Analyse then find the parser without validation again.
    ParseReset();
    ResetChain();
    parser->setValidationScheme(xc::SAXParser::Val_Never);
    parser->setLoadExternalDTD(false);
    guard->dtdPath.clear();
    // The base's result is not enough: an error raised in a handler shows in errorState alone, and
    // also makes the import fail.
    return ok && errorState != kXmlError && errorState != kXmlFatalError;
}
