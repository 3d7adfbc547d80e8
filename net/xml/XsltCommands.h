// XSLT transformations of the language (882 applies a stylesheet, 883 sets a
// stylesheet parameter, 884 reads the first problem of the last command) and of the
// import and export, over the XSLT library.
//
// Each language process has one XSLTCommands, made by its first XSLT command and
// freed with the process (a slot of app/ProcessGlobals.h). It owns its transformer
// only: the libraries are started once, by the first transformer of the run
// (EnsureXsltStarted), and stopped once at the program's end, never by one process's
// end under another's feet.
//
// The source and the stylesheet are parsed by the program's closed parser
// (XmlClosedParser.h) and handed to the processor as parsed documents: an external
// entity or an external subset of their DTD is never read, nested entities end at the
// expansion limit and deep nesting at the depth bound, each a problem of the run. What
// the stylesheet reads beside itself (an include, an import or a document()) reads
// local files only: anything else fails as a problem of the run, and nothing is
// fetched.
#pragma once

#include "toolbox/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <xalanc/Include/PlatformDefinitions.hpp>
#include <xercesc/util/XercesDefs.hpp>

namespace XALAN_CPP_NAMESPACE {
class XalanTransformer;
}

class SAXXSLTHandlers;
class XSLTProblemListener;
class ClosedDocument;

XERCES_CPP_NAMESPACE_BEGIN
class InputSource;
XERCES_CPP_NAMESPACE_END

enum : int16_t {
    kCmdXsltApply = 882,
    kCmdXsltSetParameter = 883,
    kCmdXsltGetError = 884,
};

// Problem sources: 1 the parser's errors; the library's own (XML parser 0, XSLT
// processor 1, XPath 2) from its problem listener.
inline constexpr int32_t kXsltParserSource = 1;

class XSLTCommands {
public:
    XSLTCommands();
    ~XSLTCommands();
    XSLTCommands(const XSLTCommands&) = delete;
    XSLTCommands& operator=(const XSLTCommands&) = delete;

    // OK 1, and no problem recorded.
    void ResetXsltProblem();
    // Records the problem (OK 0) and raises the language's XSLT error, unless one is
    // recorded already: only the first of a command stays.
    void ReportXsltProblem(int32_t source, const std::string& message, int32_t line, int32_t column);

    // 0 on success; 1 when an argument is missing or the library fails.
    int32_t SetStylesheetParam(const char* name, const char* value);
    // The transformer's code (0 = success); 1 when an argument is missing or the
    // library throws.
    int32_t TransformFiles(const char* xmlPath, const char* stylesheetPath, const char* resultPath);
    // From memory blocks into one: 0 with the output in `result`, else non-zero with
    // `result` as it was.
    int32_t TransformMemory(Handle xml, Handle stylesheet, Handle result);
    int32_t TransformWithStylesheetPath(Handle xml, const char* stylesheetPath, Handle result);

    int32_t ErrorSource() const { return fSource; }
    // The recorded message (8-bit, no terminator); empty while none.
    Handle ErrorMessage() const { return fMessage; }
    int32_t ErrorLine() const { return fLine; }
    int32_t ErrorColumn() const { return fColumn; }
    xalanc::XalanTransformer* Transformer() const { return fTransformer.get(); }

private:
    // Parses one input into `into` with the closed parser; false with the problem
    // recorded when it cannot.
    bool ParseInput(ClosedDocument& into, xercesc::InputSource& source);
    // The stylesheet's bytes through the closed parser; false with the problem recorded.
    bool CheckStylesheet(const std::string& bytes);
    int32_t TransformParsed(ClosedDocument& xml, const std::u16string& xmlUri, const std::string& xslBytes,
                            const std::u16string& xslUri, std::string& out);
    int32_t TransformStreams(Handle xml, Handle stylesheet, const char* stylesheetPath, Handle result);

    std::unique_ptr<xalanc::XalanTransformer> fTransformer;
    std::unique_ptr<SAXXSLTHandlers> fParserHandler;
    std::unique_ptr<XSLTProblemListener> fProblemListener;
    bool fRecorded = false; // a problem is recorded (the library's sources start at 0)
    int32_t fSource = 0;
    Handle fMessage = nullptr;
    int32_t fColumn = 0;
    int32_t fLine = 0;
};

// The running process's XSLTCommands; null when it has none (yet).
XSLTCommands* CurrentXsltCommands();
// The same, made when it has none; null when the library cannot serve.
XSLTCommands* MakeCurrentXsltCommands();

// The import and export's use: the stylesheet file applied to the XML text in `xml`
// by a short-lived XSLTCommands of its own, the output into `result`; 0 on success,
// else non-zero with `result` as it was (the problem raised as the language's XSLT
// error).
int32_t ApplyStylesheetToText(Handle xml, const std::string& stylesheetPath, Handle result);

// How many XSLTCommands exist (each process's, the main fiber's, the import's).
size_t LiveXsltCommandsCount();

// Registers (and removes) the bodies with the command dispatcher and the per-process
// slot (the program's start).
void RegisterXsltCommands();
void UnregisterXsltCommands();
