/*
 * Builds and sends the answers of the web server: processed text, page files, error pages and
 * pictures. Most senders fetch the current web process, fill the response header held by its
 * context, write the head into the process's output buffer and hand that to SendResponseBuffer;
 * the body usually follows as a separate send. Picture URLs are first resolved to a handle, which
 * SendAndFree passes to SendPicture and then disposes of. The shared responseSent mark records
 * that an answer was begun, which keeps a page or error page from answering twice.
 */
#include "net/web/WebResponses.h"

#include "app/ProcessLaunch.h"
#include "app/ToolboxStart.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "framework/graphics/VQuickTime.h"
#include "net/services/WebHandlerServices.h"
#include "net/transport/HttpFormats.h"
#include "net/transport/NetCallBlock.h"
#include "net/web/VHTTPHeader.h"
#include "net/web/VWebContext.h"
#include "net/web/WebConnectionIO.h"
#include "net/web/WebFileKinds.h"
#include "net/web/WebPageReader.h"
#include "net/web/WebServer.h"
#include "net/web/WebTextConversions.h"
#include "net/web/WebTextEncoding.h"
#include "plugins/gateway/PluginWebHooks.h"
#include "support/drawing/GifWriter.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <fstream>
#include <iterator>
#include <string>
#include <strings.h>

namespace {

constexpr ResType kPictResourceType = 0x50494354;    // 'PICT'
constexpr ResType kMenuPictureType = 0x4D455049;     // 'MEPI'

// The leading (signed) number of a text; 0 without one.
int32_t LeadingNumber(const std::string& s)
{
    return int32_t(std::strtol(s.c_str(), nullptr, 10));
}

bool ServesWithContexts()
{
    const taskuser* me = CurrentTaskUser();
    return me && me->webOption == 0;
}

// A result that is not null proves that web and its context exist too, which is why callers test
// only this before using them.
VHTTPHeader* Header(WebProcess* web) { return web && web->context ? web->context->responseHeader : nullptr; }

void SetConnectionField(WebProcess& web)
{
    web.context->responseHeader->SetFieldText("Connection",
                                              web.context->KeepConnectionAlive() ? "Keep-Alive" : "close");
}

// The processed page, or an error.
int32_t ProcessedPage(Handle path, Handle text, std::string& out)
{
    TextBuffer buffer;
    TextBufferInit(&buffer, false, false);
    const int32_t result = ProcessPageText(&buffer, path, true, text);
    // An empty result leaves out untouched, so an error page passed in as the default text
    // survives it.
    if (result == 0 && buffer.handle && buffer.length > 0)
        out.assign(*buffer.handle, size_t(buffer.length));
    FreeTextBuffer(&buffer);
    return result;
}

// The processed text in the web character set, sent.
int32_t SendConverted(const std::string& text)
{
    Handle h = ConvertToWebCharset(text.data(), int32_t(text.size()));
    if (h == nullptr)
        return -108;
    const int32_t result = Send(*h, TbHandleGetSize(h));
    TbHandleDispose(h);
    return result;
}

// A resource of the structure, or of the open resource files, as a new handle.
Handle PictureResource(ResType type, int16_t id, bool inStructure)
{
    Handle copy = nullptr;
    if (inStructure) {
        if (GetResourceCopy(type, id, &copy, true) != noErr)
            copy = nullptr;
    } else if (Handle h = TbResourceGet(type, id)) {
        // The handle belongs to the resource, so the caller gets a copy it can dispose of like the
        // structure's.
        TbHandleLock(h);
        copy = HandleOfBytes(HandleBytes(h));
        TbHandleUnlock(h);
    }
    if (copy && type == kPictResourceType)
        PictureHeaderToHost(copy);
    return copy;
}

// Takes ownership of the picture. A null one answers 0 with nothing sent, so responseSent stays as
// it was and the caller sees no error.
int32_t SendAndFree(Handle picture, bool noCache, uint32_t kind)
{
    if (picture == nullptr)
        return 0;
    const int32_t result = SendPicture(picture, noCache, kind);
    TbHandleDispose(picture);
    return result;
}

// "menu.gif" of the program's folder, written by hand with its own head.
int32_t SendMenuPicture()
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr)
        return kNetErrConnectionLost;
    std::string answer = std::string("HTTP/1.0 200 OK\r\n") + kWebServerLine + "\r\nContent-Type: image/gif\r\n\r\n";
    std::ifstream in(ProgramShareFolder() + "/menu.gif", std::ios::binary);
    if (in)
        answer.append(std::istreambuf_iterator<char>(in), {});
    // The body ends where the connection does.
    web->context->keepAliveAsked = 0;
    web->context->closeAnnounced = 1;
    web->output.length = 0;
    TextBufferAppend(&web->output, answer.data(), int32_t(answer.size()));
    if (web->output.handle && web->output.error == noErr)
        SendRaw(*web->output.handle, web->output.length);
    web->responseSent = 1;
    return web->lastNetError;
}

} // namespace

int32_t WebErrorPageStatus(int16_t page)
{
    switch (page) {
    case 45: return 404;
    case 46: case 48: case 50: case 51: case 53: return 500;
    case 54: return 403;
    case 55: return 502;
    case 56: return 503;
    default: return 200;
    }
}

// Sends what the output buffer holds, which is a head alone or a head with its body. The bytes
// pass through charset conversion and, where one applies, the plug-in's filter; each step replaces
// the pointer and count that the next one reads. An empty result answers -108.
int32_t SendResponseBuffer()
{
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr)
        return kNetErrConnectionLost;
    // Set before any step can fail, so after an error here SendErrorPage does not send a second
    // answer.
    web->responseSent = 1;
    TrimTextBuffer(&web->output);
    const int32_t length = web->output.handle ? web->output.length : 0;
    const PluginWebHooks& hooks = gPluginWebHooks;
    const bool served = ServesWithContexts() && web->servedContext > 0;
    const bool filtering = hooks.outputFilter != nullptr && served;
    // afterFilter puts the conversion behind the filter, which then sees the unconverted text;
    // otherwise the filter gets converted bytes. The two conversion blocks exclude each other.
    const bool convertAfter = filtering && hooks.afterFilter;
    Handle converted = nullptr;
    const void* bytes = length > 0 ? *web->output.handle : nullptr;
    int32_t count = length;
    if (!convertAfter) {
        converted = ConvertToWebCharset(bytes, count);
        if (converted == nullptr)
            return -108;
        bytes = *converted;
        count = TbHandleGetSize(converted);
    }
    void* filtered = nullptr;
    if (filtering) {
        // The filter runs while the process counts as the context's.
        taskuser* me = CurrentTaskUser();
        const int32_t type = me ? me->processType : 0;
        if (me)
            me->processType = kProcessTypeWeb;
        int32_t filteredLength = 0;
        filtered = hooks.outputFilter(bytes, count, &filteredLength);
        if (me)
            me->processType = type;
        if (filtered) {
            bytes = filtered;
            count = filteredLength;
        }
    }
    if (convertAfter) {
        converted = ConvertToWebCharset(bytes, count);
        if (converted == nullptr) {
            if (filtered && hooks.outputRelease)
                hooks.outputRelease(filtered);
            return -108;
        }
        bytes = *converted;
        count = TbHandleGetSize(converted);
    }
    // bytes may point into filtered or converted, so both are released only after the send.
    const int32_t result = bytes && count > 0 ? Send(bytes, count) : -108;
    if (filtered && hooks.outputRelease)
        hooks.outputRelease(filtered);
    if (converted)
        TbHandleDispose(converted);
    return result;
}

// HTML, XML and XSL text goes through the tag processor and is converted before sending; the body
// of other types is sent byte for byte. An empty type sets no Content-Type field here.
int32_t SendTextWithType(Handle text, const char* type)
{
    WebProcess* web = CurrentWebProcess();
    VHTTPHeader* h = Header(web);
    if (text == nullptr)
        return -109;
    if (h == nullptr)
        return kNetErrConnectionLost;
    const std::string t = type ? type : "";
    const bool processed = t == "text/html" || t == "text/xml" || t == "text/xsl";
    std::string body;
    // Processing comes before the head is written, since the length is known only afterwards and
    // an error can still return without a head.
    if (processed) {
        if (const int32_t e = ProcessedPage(nullptr, text, body); e != 0)
            return e;
    } else {
        body = HandleBytes(text);
    }
    SetConnectionField(*web);
    h->SetLastModified();
    h->SetExpires(kHttpDateTomorrow);
    h->SetContentLength(int32_t(body.size()));
    if (t == "text/html")
        h->SetContentType();
    else if (!t.empty())
        h->SetFieldText("Content-Type", t.c_str());
    web->output.length = 0;
    h->WriteHead(&web->output);
    if (const int32_t e = SendResponseBuffer(); e != 0)
        return e;
    return processed ? SendConverted(body) : Send(body.data(), int32_t(body.size()));
}

// position is the index of the slash before the name, and a negative one takes the whole text:
// "/a/b.htm" with 2 gives "b.htm". A slash at the very end gives an empty name.
int32_t SendPageFile(Handle url, int32_t position)
{
    WebProcess* web = CurrentWebProcess();
    VHTTPHeader* h = Header(web);
    if (h == nullptr)
        return kNetErrConnectionLost;
    const std::string u = HandleBytes(url);
    const size_t from = position < 0 ? 0 : size_t(position) + 1;
    const std::string name = from < u.size() ? u.substr(from) : std::string();
    std::string type;
    const int32_t kind = WebFileKind(name, &type);
    if (!(kind & kWebKindPage))
        return SendWebFileAt(url, position);
    Handle path = HandleOfBytes(name);
    if (path == nullptr)
        return -108;
    std::string body;
    const int32_t result = ProcessedPage(path, nullptr, body);
    TbHandleDispose(path);
    // A method of the page may have answered itself.
    if (web->responseSent)
        return 0;
    // Looked at only after responseSent: an answer that a method already gave counts as success
    // even if processing then failed.
    if (result != 0)
        return result;
    SetConnectionField(*web);
    h->SetLastModified();
    h->SetExpires(kHttpDateTomorrow);
    if ((kind & kWebKindTypeSent) && !type.empty())
        h->SetFieldText("Content-Type", type.c_str());
    else
        h->SetContentType();
    h->SetContentLength(int32_t(body.size()));
    web->output.length = 0;
    h->WriteHead(&web->output);
    if (const int32_t e = SendResponseBuffer(); e != 0)
        return e;
    return SendConverted(body);
}

int32_t SendProcessPage(WebProcess& record)
{
    if (record.pendingPage == nullptr)
        return -43;
    const std::string page = HandleBytes(record.pendingPage);
    TbHandleDispose(record.pendingPage);
    // The field is emptied before the page is served, so the request is used once and a page set
    // while it runs is not wiped out here.
    record.pendingPage = nullptr;
    Handle copy = HandleOfBytes(page);
    if (copy == nullptr)
        return -108;
    const int32_t result = SendPageFile(copy, -1);
    TbHandleDispose(copy);
    return result;
}

// Answers 0 without sending when there is no header or the request was already answered. A
// resource that is not found still gives a head, with a length of 0.
int32_t SendErrorPage(int16_t id)
{
    WebProcess* web = CurrentWebProcess();
    VHTTPHeader* h = Header(web);
    if (h == nullptr || web->responseSent)
        return 0;
    Handle resource = TbResourceGet(kHtmlResourceType, id);
    std::string page;
    if (resource) {
        TbHandleLock(resource);
        page.assign(*resource, size_t(TbHandleGetSize(resource)));
        TbHandleUnlock(resource);
    }
    const bool withContexts = ServesWithContexts();
    std::string body = page;
    if (withContexts && !page.empty()) {
        Handle text = HandleOfBytes(page);
        if (text == nullptr || ProcessedPage(nullptr, text, body) != 0)
            body = page;
        if (text)
            TbHandleDispose(text);
    }
    // The connection closes after every error page.
    web->context->keepAliveAsked = 0;
    h->SetStatus(WebErrorPageStatus(id));
    h->SetFieldText("Connection", "close");
    // The length of what goes out, after the tag processor.
    h->SetContentLength(int32_t(body.size()));
    h->SetContentType();
    web->output.length = 0;
    h->WriteHead(&web->output);
    // Here head and body share one buffer, so both are converted and filtered together; the other
    // path sends them raw, and the body only if no network error is recorded.
    if (withContexts) {
        TextBufferAppend(&web->output, body.data(), int32_t(body.size()));
        return SendResponseBuffer();
    }
    if (web->output.handle && web->output.error == noErr)
        SendRaw(*web->output.handle, web->output.length);
    if (web->lastNetError == 0 && !body.empty())
        SendRaw(body.data(), int32_t(body.size()));
    web->responseSent = 1;
    return web->lastNetError;
}

// The caller keeps the picture; only a conversion made here is freed. A null picture or an unknown
// kind still sends a head, with length 0 and no Content-Type set here.
int32_t SendPicture(Handle picture, bool noCache, uint32_t kind)
{
    WebProcess* web = CurrentWebProcess();
    VHTTPHeader* h = Header(web);
    if (h == nullptr)
        return kNetErrConnectionLost;
    h->SetLastModified();
    if (noCache)
        h->SetExpires(kHttpDateTomorrow);
    Handle data = nullptr;
    Handle converted = nullptr;
    if (picture && kind == kWebPictureGif) {
        h->SetFieldText("Content-Type", "image/gif");
        data = picture;
    } else if (picture && kind == kWebPictureJpeg) {
        h->SetFieldText("Content-Type", "image/jpeg");
        data = picture;
    } else if (picture && kind == kWebPicturePict) {
        // JPEG is tried first and GIF only when that fails; when both fail, data stays null and
        // the head goes out alone.
        if ((converted = ConvertPictureFormat(picture, kWebPictureJpeg)) != nullptr) {
            h->SetFieldText("Content-Type", "image/jpeg");
        } else if ((converted = PictureToGif(picture)) != nullptr) {
            h->SetFieldText("Content-Type", "image/gif");
        }
        data = converted;
    }
    const int32_t size = data ? TbHandleGetSize(data) : 0;
    h->SetContentLength(size);
    web->output.length = 0;
    h->WriteHead(&web->output);
    int32_t result = SendResponseBuffer();
    if (result == 0 && size > 0) {
        // The lock keeps *data in place during the send, and the saved state is put back so that a
        // handle the caller had locked stays locked.
        const uint8_t state = TbHandleGetState(data);
        TbHandleLock(data);
        result = Send(*data, size);
        TbHandleSetState(data, state);
    }
    if (converted)
        TbHandleDispose(converted);
    return result;
}

// Gives a copy the caller owns, since the record image it comes from is disposed of here. Null
// stands for an unknown table, a negative record, a field of another type, a failed read or an
// empty picture.
Handle RecordFieldPicture(int16_t table, int16_t field, int32_t record)
{
    TableEntry* entry = TableEntryOf(table);
    if (entry == nullptr || entry->fieldArray == nullptr || record < 0 ||
        FieldArrayType(entry->fieldArray, field) != kFieldPicture)
        return nullptr;
    // Read beside the current record, which stays as it was.
    ProcessTableState& state = TableState(table);
    const uint8_t readOnly = state.readOnly;
    const uint8_t deleted = state.deleted;
    const int32_t storedSize = state.storedSize;
    Handle image = nullptr;
    const bool read = ReadRecord(entry->fieldArray, &image, record, table, false);
    state.readOnly = readOnly;
    state.deleted = deleted;
    state.storedSize = storedSize;
    Handle picture = nullptr;
    if (read && image) {
        const FieldEntry e = ImageEntry(image, field);
        if (e.type == kFieldPicture && e.flag == 1 && e.value && *e.value && TbHandleGetSize(e.value) > 0)
            picture = HandleOfBytes(HandleBytes(e.value));
    }
    if (image)
        DisposeRecordBuffer(image);
    return picture;
}

int32_t SendFieldPicture(int16_t table, int16_t field, int32_t record, bool noCache)
{
    return SendAndFree(RecordFieldPicture(table, field, record), noCache, kWebPicturePict);
}

// Works on the path segment after the slash at position, or after "7Qimg" when position is
// negative, and on the segment following it. "/7Qimg/7qres/128" gives the segment "7qres" and next
// "128", and so PICT resource 128 of the structure. An empty segment or a missing slash answers
// -109.
int32_t ServePictureURL(Handle url, int32_t position)
{
    const std::string u = HandleBytes(url);
    size_t at = std::string::npos;
    if (position >= 0) {
        at = size_t(position);
    } else if (const size_t img = FindTextIn(u, "7Qimg"); img != std::string::npos) {
        at = u.find('/', img);
    }
    if (at == std::string::npos || at >= u.size() || u[at] != '/')
        return -109;
    const size_t end = u.find('/', at + 1);
    const std::string segment = u.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    if (segment.empty())
        return -109;
    std::string next;
    if (end != std::string::npos) {
        const size_t after = u.find('/', end + 1);
        next = u.substr(end + 1, after == std::string::npos ? std::string::npos : after - end - 1);
    }
    const int16_t n = int16_t(LeadingNumber(next));
    if (FindTextIn(segment, "7qres") != std::string::npos)
        return SendAndFree(PictureResource(kPictResourceType, n, true), false, kWebPicturePict);
    if (FindTextIn(segment, "7Qtrueres") != std::string::npos)
        return SendAndFree(PictureResource(kPictResourceType, n, false), false, kWebPicturePict);
    if (FindTextIn(segment, "7Qmbarpict") != std::string::npos)
        return SendAndFree(PictureResource(kMenuPictureType, n, true), false, kWebPicturePict);
    if (FindTextIn(segment, "7Qmenupict") != std::string::npos)
        return SendMenuPicture();
    if (FindTextIn(segment, "7Qlayout") != std::string::npos) {
        WebContextPicture p = gWebHandlerServices.ContextPicture("7Qlayout", segment, n);
        return SendAndFree(p.picture, false, p.kind ? p.kind : kWebPicturePict);
    }
    if (FindTextIn(segment, "7Qstatic") != std::string::npos)
        return SendAndFree(gWebHandlerServices.LibraryPicture(LeadingNumber(next)), false, kWebPicturePict);
    if (const size_t f = FindTextIn(segment, "7QField-"); f != std::string::npos) {
        // "7QField-" table "-" field, and "*" and a record number for a record of its own.
        const std::string rest = segment.substr(f + 8);
        // "7QField-3-5*12" leaves "3-5*12": table 3, field 5, record 12. Number reading stops at
        // the first character that is not a digit, so the separators need no cutting off. Without
        // "*" the context supplies the picture.
        const size_t dash = rest.find('-');
        const int16_t table = int16_t(LeadingNumber(rest));
        const int16_t field = dash == std::string::npos ? 0 : int16_t(LeadingNumber(rest.substr(dash + 1)));
        const size_t star = rest.find('*');
        if (star != std::string::npos)
            return SendFieldPicture(table, field, LeadingNumber(rest.substr(star + 1)), true);
        WebContextPicture p = gWebHandlerServices.ContextPicture("7Qfield", segment, 0);
        return SendAndFree(p.picture, true, p.kind ? p.kind : kWebPicturePict);
    }
    // Any other segment is looked up with an empty name; a chart reference is used only if no
    // picture came with it.
    WebContextPicture p = gWebHandlerServices.ContextPicture("", segment, 0);
    if (p.picture == nullptr && p.chartReference != 0)
        return SendAndFree(gWebHandlerServices.ChartPicture(p.chartReference), true, kWebPicturePict);
    return SendAndFree(p.picture, true, p.kind ? p.kind : kWebPicturePict);
}

// Brings the first ten bytes of a picture to host order in place and measures its frame: the size
// word, then top, left, bottom and right at offsets 2, 4, 6 and 8. Both outputs stay 0 for fewer
// than ten bytes or a frame that is empty after the swap decision.
void PictureHeaderToHost(Handle picture, int32_t* width, int32_t* height)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    const int32_t size = picture ? TbHandleGetSize(picture) : 0;
    if (size < 10)
        return;
    uint8_t* p = reinterpret_cast<uint8_t*>(*picture);
    auto read = [p](bool big, int at) {
        return big ? int16_t(uint16_t(p[at] << 8 | p[at + 1])) : int16_t(uint16_t(p[at] | p[at + 1] << 8));
    };
    // A picture's frame is not empty and its size word is the low half of its length.
    auto fits = [&](bool big) {
        return read(big, 2) < read(big, 6) && read(big, 4) < read(big, 8);
    };
    // Only the low 16 bits can be compared: a picture of 70000 bytes carries 4464.
    auto sized = [&](bool big) { return uint16_t(read(big, 0)) == uint16_t(size & 0xFFFF); };
    const bool host = std::endian::native == std::endian::big;
    const bool asHost = fits(host), asFile = fits(true);
    // The frame decides where it can. A bottom edge of 200 stored as 00 C8 reads as -14336 in
    // little-endian order, so with a top of 0 only the file order fits and the bytes are swapped.
    // An edge of 100, stored as 00 64, reads as 25600 and can fit both ways; then the size word
    // must match in file order and not in host order. On a big-endian host nothing is swapped.
    if (!host && asFile && (!asHost || (sized(true) && !sized(false))))
        for (int at = 0; at < 10; at += 2)
            std::swap(p[at], p[at + 1]);
    if (fits(host)) {
        if (width)
            *width = int32_t(read(host, 8)) - read(host, 4);
        if (height)
            *height = int32_t(read(host, 6)) - read(host, 2);
    }
}
