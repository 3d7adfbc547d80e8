// The language's SAX reader on a 50 MB document, event by event through its commands
// (860 for the kind, then 876, 877 or 878 for the element's name, the text or the
// CDATA), beside libxml2's text reader walking the same file node by node and taking
// the same names and values. "ratio sax_read <x>" gives libxml2's time over ours.
//
//   bench_saxreader [megabytes]     (default 50)
#include "app/GlobalInit.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "net/xml/SaxCommands.h"
#include "net/xml/XMLMgr.h"
#include "net/xml/XmlClosedParser.h"
#include "language/services/DocumentCloseServices.h"
#include "toolbox/Files.h"

#include <libxml/xmlreader.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Read by WriteDocument as its target and by main for the report, so it must be set before either
// runs. It counts bytes: 50 << 20 is 52,428,800.
size_t gDocumentBytes = size_t(50) << 20;

// Only the items count toward the target, and the loop stops after the item that reaches it, so
// the file ends slightly larger than asked. Item 1 holds the text "Item number 1 &amp; co", which
// makes a parser decode an entity, and the CDATA "notes <7>", whose angle brackets must not be
// read as markup.
void WriteDocument(const fs::path& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n";
    size_t written = 0;
    for (long n = 1; written < gDocumentBytes; ++n) {
        const std::string item = "  <item id=\"" + std::to_string(n) + "\" kind=\"part\"><name>Item number " +
                                 std::to_string(n) + " &amp; co</name><![CDATA[notes <" + std::to_string(n * 7) +
                                 ">]]><empty/></item>\n";
        out << item;
        written += item.size();
    }
    out << "</catalogue>\n";
}

// One side's totals. The zeros also stand for a run that could not open its input, which main
// relies on when it prints the ratio and picks the exit status.
struct Count {
    long events = 0;
    long characters = 0;
    double seconds = 0;
};

// A command of the reader called as the dispatcher calls it.
struct Call {
    LanguageValueRecord result = MakeUndefined();
    // The parameter array and the call hold pointers to these members, so a copied Call would
    // still point into the one it was copied from.
    LanguageValueRecord document;
    VariableOperand text;
    LanguageValue* params[2];
    CommandCall call;

    explicit Call(int16_t ref)
    {
        document = MakeLong(ref);
        // A length-prefixed name: the octal byte 005 counts the five characters of vText. Name and
        // scope must match the lookup in Ours, which reads back what the command stored.
        text.ref = MakeVariableRef(reinterpret_cast<ConstStringPtr>("\005vText"), -1, kScopeProcess, 0);
        params[0] = &document;
        params[1] = reinterpret_cast<LanguageValue*>(&text);
        call.result = &result;
        call.params = params;
    }
    // The count decides how much of the parameter array a command is given: 1 passes the document
    // alone, 2 adds the variable that receives the text.
    void Run(int16_t number, int16_t count)
    {
        call.number = number;
        call.count = count;
        SelectCommandBody(number)(call);
    }
};

Count Ours(const fs::path& path)
{
    Count c;
    int16_t ref = 0;
    if (TbFileOpenByName(path.c_str(), kTbPermRead, &ref) != 0) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return c;
    }
    Call call(ref);
    const auto start = Clock::now();
    for (;;) {
        call.Run(kCmdSaxNextEvent, 1);
        // The kind may come back as a long or as a real, so the accessor follows the result's
        // type.
        const int kind = int(call.result.type == kLvLong ? call.result.Long() : call.result.Real());
        // Kind 9 or a negative kind ends the walk and is not counted as an event.
        if (kind == 9 || kind < 0)
            break;
        ++c.events;
        const int16_t reader = kind == 4 || kind == 5 ? kCmdSaxGetElement
                               : kind == 6            ? kCmdSaxGetCharacters
                               : kind == 7            ? kCmdSaxGetCData
                                                      : 0;
        // Other kinds count as events but have no value to fetch.
        if (reader == 0)
            continue;
        call.Run(reader, 2);
        // A shallow copy: the text stays the variable's (freeing it here left the
        // variable holding a freed handle).
        LanguageValueRecord v = MakeUndefined();
        GetProcessVariable(reinterpret_cast<ConstStringPtr>("\005vText"), v);
        c.characters += v.type == kLvText ? v.TextCount() : 0;
    }
    // Taken before the close, so closing the file is not part of the figure.
    c.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The file is closed here only if the close services did not take the close over.
    if (!TheDocumentCloseServices().TakeClose(ref))
        TbFileClose(ref);
    return c;
}

Count Peer(const fs::path& path)
{
    Count c;
    const auto start = Clock::now();
    xmlTextReaderPtr reader = xmlReaderForFile(path.c_str(), nullptr, XML_PARSE_NONET);
    // The read gives 1 for a node, 0 at the end and -1 on an error, so a parse error ends the loop
    // just as the end of the file does.
    while (reader != nullptr && xmlTextReaderRead(reader) == 1) {
        const int type = xmlTextReaderNodeType(reader);
        ++c.events;
        // The Const calls return strings the reader owns; they are measured before the next read
        // and never freed here.
        const xmlChar* value = nullptr;
        if (type == XML_READER_TYPE_ELEMENT || type == XML_READER_TYPE_END_ELEMENT)
            value = xmlTextReaderConstLocalName(reader);
        else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                 type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)
            value = xmlTextReaderConstValue(reader);
        if (value != nullptr)
            c.characters += long(xmlStrlen(value));
    }
    if (reader != nullptr)
        xmlFreeTextReader(reader);
    c.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    // A missing, zero, negative or non-numeric argument keeps the default.
    if (argc > 1 && std::atoi(argv[1]) > 0)
        gDocumentBytes = size_t(std::atoi(argv[1])) << 20;
    if (!XmlLibraryReady()) {
        std::fprintf(stderr, "the XML library cannot start\n");
        return 1;
    }
    const_cast<GlobalState&>(Globals()).xmlStarted = true;
    MakeNewXmlManager();
    RegisterSaxCommands();
    // Starts from a fresh process state, before Ours has the commands store vText in it.
    CurrentLanguageProcess() = LanguageProcessState {};

    // The process id keeps two benches running at once from writing the same file.
    const fs::path path = fs::temp_directory_path() / ("sax-bench-" + std::to_string(getpid()) + ".xml");
    WriteDocument(path);
    const Count peer = Peer(path);
    const Count ours = Ours(path);
    fs::remove(path);
    UnregisterSaxCommands();
    DestroyXmlManager();

    std::printf("document %zu MB\n", gDocumentBytes >> 20);
    std::printf("ours: %ld events, %ld characters of names and values, %.3f s\n", ours.events, ours.characters,
                ours.seconds);
    std::printf("libxml2 text reader: %ld nodes, %ld bytes of names and values, %.3f s\n", peer.events,
                peer.characters, peer.seconds);
    // Ours leaves the time at zero when it cannot open the file, and then no ratio is printed.
    // With 2 s for libxml2 and 1 s for ours the ratio is 2.000, so above 1 means ours is faster.
    if (ours.seconds > 0)
        std::printf("ratio sax_read %.3f\n", peer.seconds / ours.seconds);
    return ours.events > 0 && peer.events > 0 ? 0 : 1;
}
