// Base64 through Xerces' codec (RFC 2045). Xerces wraps its output every 76 characters;
// the lines are laid out here to the caller's length.
#include "host/Base64.h"

#include <xercesc/util/Base64.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLNetAccessor.hpp>
#include <xercesc/util/XMLException.hpp>

#include <dlfcn.h>

namespace xc = xercesc;

namespace {

// While the library starts and its network accessor is removed again, the accessor's
// start and end of the URL library do nothing: that start readies TLS, SSH and
// Kerberos (some 3 MB and a good part of the program's start) for an accessor that
// is thrown away unused. Any other caller reaches the URL library itself.
bool gAccessorUnused = false;

template <typename F> F NextDefinition(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int curl_global_init(long flags)
{
    if (gAccessorUnused)
        return 0;
    static const auto next = NextDefinition<int (*)(long)>("curl_global_init");
    return next != nullptr ? next(flags) : 2; // the URL library's "failed to start"
}

extern "C" void curl_global_cleanup(void)
{
    if (gAccessorUnused)
        return;
    static const auto next = NextDefinition<void (*)()>("curl_global_cleanup");
    if (next != nullptr)
        next();
}

void HostCloseXercesNetAccess()
{
    delete xc::XMLPlatformUtils::fgNetAccessor;
    xc::XMLPlatformUtils::fgNetAccessor = nullptr;
}

void HostInitializeXerces()
{
    struct Unused {
        Unused() { gAccessorUnused = true; }
        ~Unused() { gAccessorUnused = false; }
    } unused;
    xc::XMLPlatformUtils::Initialize();
    HostCloseXercesNetAccess();
}

bool HostStartXerces(std::string& why)
{
    static bool started = false;
    static std::string failure;
    if (!started && failure.empty()) {
        try {
            HostInitializeXerces();
            started = true;
        } catch (...) {
            failure = "the XML library could not start";
        }
    }
    if (!started)
        why = failure;
    return started;
}

bool HostEncodeBase64(std::string_view bytes, int32_t lineLength, std::string& text)
{
    text.clear();
    if (bytes.empty())
        return true;
    std::string why;
    if (!HostStartXerces(why))
        return false;
    XMLSize_t length = 0;
    XMLByte* encoded = nullptr;
    try {
        encoded = xc::Base64::encode(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), &length,
                                     xc::XMLPlatformUtils::fgMemoryManager);
    } catch (...) {
        encoded = nullptr;
    }
    if (encoded == nullptr)
        return false;
    const size_t perLine = lineLength > 0 ? size_t(lineLength) : 0;
    text.reserve(length + (perLine ? length / perLine : 0));
    size_t column = 0;
    for (XMLSize_t i = 0; i < length; ++i) {
        const char c = char(encoded[i]);
        if (c == '\n' || c == '\r')
            continue;
        if (perLine && column == perLine) {
            text += '\n';
            column = 0;
        }
        text += c;
        ++column;
    }
    xc::XMLPlatformUtils::fgMemoryManager->deallocate(encoded);
    return true;
}

std::string HostEncodeBase64(std::string_view bytes, int32_t lineLength)
{
    std::string text;
    HostEncodeBase64(bytes, lineLength, text);
    return text;
}

bool HostDecodeBase64(std::string_view text, std::string& bytes)
{
    bytes.clear();
    // Xerces reads a terminated text; a copy without the layout's whitespace also
    // keeps a zero byte in the input from ending it early.
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c == '\0')
            return false;
        compact += c;
    }
    if (compact.empty())
        return true;
    std::string why;
    if (!HostStartXerces(why))
        return false;
    XMLSize_t length = 0;
    XMLByte* decoded = nullptr;
    try {
        decoded = xc::Base64::decode(reinterpret_cast<const XMLByte*>(compact.c_str()), &length,
                                     xc::XMLPlatformUtils::fgMemoryManager, xc::Base64::Conf_RFC2045);
    } catch (...) {
        decoded = nullptr;
    }
    if (decoded == nullptr)
        return false;
    bytes.assign(reinterpret_cast<const char*>(decoded), length);
    xc::XMLPlatformUtils::fgMemoryManager->deallocate(decoded);
    return true;
}
