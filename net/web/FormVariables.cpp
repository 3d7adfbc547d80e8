#include "net/web/FormVariables.h"

#include "net/web/WebTextConversions.h"
#include "toolbox/Memory.h"

namespace {

// Through a handle, as the converters take them; false when memory ran out.
bool Convert(Handle (*convert)(Handle), std::string& text)
{
    Handle in = HandleOfBytes(text);
    if (in == nullptr)
        return false;
    Handle out = convert(in);
    TbHandleDispose(in);
    if (out == nullptr)
        return false;
    text = HandleBytes(out);
    TbHandleDispose(out);
    return true;
}

void WalkEncoded(const std::string& data, const FormVariableCallback& callback, bool keepDots = false)
{
    size_t at = 0;
    while (at < data.size()) {
        const size_t equal = data.find('=', at);
        if (equal == std::string::npos || equal == 0)
            return;
        std::string name = data.substr(at, equal - at);
        if (const size_t dot = name.find('.'); dot != std::string::npos && !keepDots)
            name[dot] = '_';
        const size_t amp = data.find('&', equal + 1);
        const size_t end = amp == std::string::npos ? data.size() : amp;
        std::string value = data.substr(equal + 1, end - equal - 1);
        if (Convert(DecodeURLText, name) && Convert(DecodeURLText, value) && Convert(ConvertFromWeb, name) &&
            Convert(ConvertFromWeb, value))
            callback(name, value, false);
        if (amp == std::string::npos)
            return;
        at = amp + 1;
    }
}

void WalkMultipart(const std::string& data, const std::string& boundary, const FormVariableCallback& callback)
{
    static const std::string kDisposition = "Content-Disposition: form-data; name";
    size_t found = data.find(boundary);
    if (found == std::string::npos)
        return;
    size_t start = found + boundary.size() + 2;
    while (start < data.size()) {
        const size_t next = data.find(boundary, start);
        if (next == std::string::npos)
            return;
        // The part ends before the last CR ahead of the boundary: its CR LF and "--"
        // belong to the boundary.
        size_t end = next;
        const size_t cr = next > start ? data.rfind('\r', next - 1) : std::string::npos;
        if (cr != std::string::npos && cr >= start)
            end = cr;
        const std::string part = data.substr(start, end - start);
        const size_t headEnd = part.find("\r\n\r\n");
        if (headEnd == std::string::npos)
            return;
        const std::string head = part.substr(0, headEnd);
        const size_t disposition = head.find(kDisposition);
        if (disposition == std::string::npos)
            return;
        const bool file = head.find("; filename", disposition + kDisposition.size()) != std::string::npos;
        const size_t open = part.find('"', disposition + kDisposition.size());
        const size_t close = open == std::string::npos ? std::string::npos : part.find('"', open + 1);
        if (close == std::string::npos)
            return;
        std::string name = part.substr(open + 1, close - open - 1);
        size_t from = close + 1;
        while (from < part.size() && (part[from] == '\r' || part[from] == '\n'))
            ++from;
        std::string value = part.substr(from);
        if (!Convert(ConvertFromWeb, name) || (!file && !Convert(ConvertFromWeb, value)))
            return;
        callback(name, value, file);
        start = next + boundary.size() + 2;
    }
}

} // namespace

void ForEachFormVariable(std::string data, const std::string& boundary, const FormVariableCallback& callback)
{
    while (!data.empty() && (data.back() == 0 || data.back() == '\r' || data.back() == '\n'))
        data.pop_back();
    if (boundary.empty())
        WalkEncoded(data, callback);
    else
        WalkMultipart(data, boundary, callback);
}

void ForEachPostedName(std::string data, const std::string& boundary, const FormVariableCallback& callback)
{
    while (!data.empty() && (data.back() == 0 || data.back() == '\r' || data.back() == '\n'))
        data.pop_back();
    if (boundary.empty())
        WalkEncoded(data, callback, true);
    else
        WalkMultipart(data, boundary, callback);
}

void ForEachFormVariable(Handle data, Handle boundary, const FormVariableCallback& callback)
{
    if (data == nullptr)
        return;
    int32_t size = TbHandleGetSize(data);
    while (size > 0 && ((*data)[size - 1] == 0 || (*data)[size - 1] == '\r' || (*data)[size - 1] == '\n'))
        --size;
    TbHandleSetSize(data, size);
    ForEachFormVariable(HandleBytes(data), HandleBytes(boundary), callback);
}
