#include "net/xml/XmlWriteOptions.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessTable.h"

#include <algorithm>
#include <cstring>

namespace {

// The copy kept in a process's entry. All zero is a new process's options.
struct OptionsCopy {
    char encoding[kXmlEncodingNameMax + 1]; // "" reads as "UTF-8"
    uint8_t indentOff;
    uint8_t standalone;
    int16_t owner; // the process whose copy it is (restores run before it is current)
};

// The options in use and the process they belong to. A process whose first slice has
// not ended has no copy yet and finds another's options here: the owner (its number
// and its fiber) tells them apart.
struct LiveOptions {
    int16_t owner = -1;
    const void* fiber = nullptr;
    XmlWriteOptions options;
};
LiveOptions gLive;

const void* FiberOf(int16_t n)
{
    const ProcessEntry* e = n > 0 ? ProcessEntryOf(n) : nullptr;
    return e != nullptr ? static_cast<const void*>(e->fiber) : nullptr;
}

XmlWriteOptions FromCopy(const OptionsCopy& c)
{
    XmlWriteOptions o;
    const size_t n = strnlen(c.encoding, sizeof c.encoding);
    if (n > 0)
        o.encoding.assign(c.encoding, n);
    o.indent = c.indentOff != 0 ? 0 : 1;
    o.standalone = c.standalone;
    return o;
}

OptionsCopy ToCopy(const XmlWriteOptions& o)
{
    OptionsCopy c {};
    if (o.encoding != "UTF-8")
        std::memcpy(c.encoding, o.encoding.data(), std::min(o.encoding.size(), kXmlEncodingNameMax));
    c.indentOff = o.indent != 0 ? 0 : 1;
    c.standalone = o.standalone;
    return c;
}

} // namespace

XmlWriteOptions& CurrentXmlWriteOptions()
{
    const int16_t n = CurrentProcessNumber();
    const void* fiber = FiberOf(n);
    if (gLive.owner != n || gLive.fiber != fiber) {
        gLive.owner = n;
        gLive.fiber = fiber;
        gLive.options = XmlWriteOptions {};
    }
    return gLive.options;
}

bool SetXmlWriteEncoding(const std::string& encoding)
{
    if (encoding.empty() || encoding.size() > kXmlEncodingNameMax || encoding.find('\0') != std::string::npos)
        return false;
    CurrentXmlWriteOptions().encoding = encoding;
    return true;
}

void ResetXmlWriteOptions() { CurrentXmlWriteOptions() = XmlWriteOptions {}; }

void InstallXmlWriteOptions()
{
    ProcessGlobalSlot slot;
    slot.name = "XML write options";
    slot.size = sizeof(OptionsCopy);
    slot.save = [](void* copy) {
        const int16_t n = CurrentProcessNumber();
        if (gLive.owner != n || gLive.fiber != FiberOf(n))
            return; // this process never asked for its options: its copy stays as it was
        OptionsCopy c = ToCopy(gLive.options);
        c.owner = n;
        std::memcpy(copy, &c, sizeof c);
    };
    slot.restore = [](const void* copy) {
        OptionsCopy c;
        std::memcpy(&c, copy, sizeof c);
        if (c.owner <= 0)
            return; // never saved with options of its own: they are made when asked
        gLive.owner = c.owner;
        gLive.fiber = FiberOf(c.owner);
        gLive.options = FromCopy(c);
    };
    slot.free = [](void* copy) { std::memset(copy, 0, sizeof(OptionsCopy)); };
    RegisterProcessGlobalSlot(slot);
}
