/*
 * Serves a built-in plug-in package whose areas draw a fixed text in place of an object, and
 * checks the layout of stored objects. The host enters through PackEntry, which turns its
 * selectors into calls of OleToolsPluginMain; from there selector 1 goes to AreaEvent and 2 to 6
 * go to Command. Both work on the area list in gGlobals, which exists from the initialise call
 * until release or ReleaseOleTools, and an area is known by the reference number the host keeps
 * for it. ReadOleStoredObject stands apart: it uses none of that state and can be called at any
 * time.
 */
#include "plugins/oletools/OleTools.h"

#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/RuntimeErrors.h"
#include "plugins/gateway/PluginLoader.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Compared after a little-endian read, so in the stored bytes the tag appears reversed: 7E 45 4C
// 4F.
constexpr uint32_t kTag = 0x4F4C457Eu; // 'OLE~'
// Five 32-bit values at offsets 0 to 16, then the tag at 20; the last six bytes are not examined
// here.
constexpr size_t kTrailerSize = 30;
// 'STR ' 1: what an area shows when objects are not available; list 14951 items 2 and
// 3: the label of an area in the form editor.
constexpr int16_t kNotAvailableText = 1;
constexpr int16_t kLabelList = 14951;
// The placeholder picture: the program's 'PICT' 14951, loaded at initialisation.
constexpr int16_t kPlaceholderPicture = 14951;
constexpr int16_t kDesignDraw = 26;
constexpr int32_t kAnswerFocus = 101, kAnswerDesignDrawn = 102, kAnswerUnknownEvent = 112;

struct Area {
    int32_t reference = 0;
    TbRect rect {};
};

struct Globals {
    std::vector<Area> areas;
    // Starts at 1 because 0 stands for "no area" in FindArea and in the host's result slot.
    int32_t nextReference = 1;
    // The object services' start never succeeds here.
    bool oleAvailable = false;
    Handle placeholder = nullptr; // the resource manager's
};

Globals* gGlobals = nullptr;
bool gInstalled = false;

// Assembled byte by byte, since a trailer can begin at any address and its byte order is fixed.
uint32_t Little32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The pointer goes into the vector, so it holds only until an area is added or removed.
Area* FindArea(int32_t reference)
{
    if (gGlobals == nullptr || reference == 0)
        return nullptr;
    for (Area& a : gGlobals->areas)
        if (a.reference == reference)
            return &a;
    return nullptr;
}

std::string ResourceText(int16_t id)
{
    Handle h = TbResourceGet(MakeOSType('S', 'T', 'R', ' '), id);
    if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 1)
        return {};
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    // The length byte is capped by the bytes really present: a 5-byte resource that claims 9
    // characters yields 4.
    return std::string(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], size_t(TbHandleGetSize(h) - 1)));
}

void DrawLine(const std::string& text, int16_t h, int16_t v)
{
    TbPenSetLocation(h, v);
    TbTextDrawBytes(text.data(), 0, int16_t(std::min<size_t>(text.size(), 255)));
}

// White, the text of 'STR ' 1 inside, as the area draws itself without the object
// services.
void DrawArea(const TbRect& r)
{
    TbRectErase(r);
    TbPenReset();
    DrawLine(ResourceText(kNotAvailableText), int16_t(r.left + 4), int16_t(r.top + 14));
}

// A picture's frame: after the size word, in host order as the program's picture
// handles hold it.
TbRect PictureFrame(Handle picture)
{
    TbRect frame {};
    // Ten bytes are the 2-byte size word and the 8-byte rectangle; anything shorter gives an empty
    // frame, which DrawInEditor takes as "no picture".
    if (picture != nullptr && *picture != nullptr && TbHandleGetSize(picture) >= 10)
        std::memcpy(&frame, *picture + 2, sizeof frame);
    return frame;
}

// In the form editor: framed, the placeholder picture at the top left, the plug-in's
// label beside it.
void DrawInEditor(const TbRect& r)
{
    TbRectErase(r);
    TbPenReset();
    TbRectFrame(r);
    int16_t textLeft = int16_t(r.left + 4);
    if (Handle picture = gGlobals != nullptr ? gGlobals->placeholder : nullptr) {
        const TbRect own = PictureFrame(picture);
        const int16_t w = int16_t(own.right - own.left), h = int16_t(own.bottom - own.top);
        // An empty, inverted or oversized frame leaves the picture out, and the label then starts
        // at the left margin.
        if (w > 0 && h > 0 && w <= 256 && h <= 256) {
            // With the area at top 10, left 20 and a 32 by 32 picture, this is top 14, left 24,
            // bottom 46, right 56, and the label starts at 60.
            const TbRect at { int16_t(r.top + 4), int16_t(r.left + 4), int16_t(r.top + 4 + h), int16_t(r.left + 4 + w) };
            TbPictureDraw(picture, at);
            textLeft = int16_t(at.right + 4);
        }
    }
    uint8_t first[256] = {}, second[256] = {};
    TbStringListGetItem(first, kLabelList, 2);
    TbStringListGetItem(second, kLabelList, 3);
    DrawLine(std::string(reinterpret_cast<const char*>(first + 1), first[0]), textLeft, int16_t(r.top + 14));
    DrawLine(std::string(reinterpret_cast<const char*>(second + 1), second[0]), textLeft, int16_t(r.top + 28));
}

// Answers travel back in the event record itself, and the area's reference in params[3], which the
// host keeps between calls.
void AreaEvent(const SqRoutineCall& call)
{
    if (call.count < 4 || call.params[0] == nullptr)
        return;
    auto* event = static_cast<SqAreaEvent*>(call.params[0]);
    TbRect rect {};
    if (call.params[1] != nullptr)
        std::memcpy(&rect, call.params[1], sizeof rect);
    auto* reference = static_cast<int32_t*>(call.params[3]);
    Area* area = reference != nullptr ? FindArea(*reference) : nullptr;
    switch (event->what) {
    case kSqAreaInit:
        // A repeated initialisation of a known area changes nothing; a reference no longer in the
        // list is replaced by a new one.
        if (gGlobals != nullptr && reference != nullptr && area == nullptr) {
            Area made;
            made.reference = gGlobals->nextReference++;
            made.rect = rect;
            gGlobals->areas.push_back(made);
            *reference = made.reference;
        }
        break;
    case kSqAreaDeinit:
        if (area != nullptr) {
            // Copied first because remove_if shifts elements over the one `area` points to, which
            // would change the number being compared.
            const int32_t gone = area->reference;
            auto& list = gGlobals->areas;
            list.erase(std::remove_if(list.begin(), list.end(), [&](const Area& a) { return a.reference == gone; }),
                       list.end());
            *reference = 0;
        }
        break;
    case kSqAreaUpdate:
    // 21 is kSqAreaSelect: being selected only redraws the area.
    case 21:
        DrawArea(rect);
        break;
    case kSqAreaMoved:
        if (area != nullptr)
            area->rect = rect;
        DrawArea(rect);
        break;
    case kSqAreaCanFocus: event->message = kAnswerFocus; break;
    case kDesignDraw:
        DrawInEditor(rect);
        event->message = kAnswerDesignDrawn;
        break;
    // Saving (22, 70) has no object to write: the field keeps what it holds. Paste and
    // delete (33, 34) and the pending menu commands of the idle event need the object
    // services; the context menu is never offered.
    default:
        // This also catches kSqAreaDescribe (602): its modifiers stay as they came, so the plug-in
        // itself requests neither a second description nor the omission of kSqAreaInit.
        if (event->what > 70)
            event->message = kAnswerUnknownEvent;
        break;
    }
}

// The first parameter of each command points at an area reference; for an unknown one the answer
// is 0 and the other parameters stay untouched.
int32_t Command(int32_t selector, void** params)
{
    const int32_t reference = params != nullptr && params[0] != nullptr ? *static_cast<int32_t*>(params[0]) : 0;
    if (FindArea(reference) == nullptr)
        return 0;
    switch (selector) {
    case 2:
    case 3: return kOleNotAvailable;
    case 6:
        // No object, no extent.
        for (int i = 1; i <= 2; ++i)
            if (params[i] != nullptr)
                *static_cast<int32_t*>(params[i]) = 0;
        return 0;
    default: return 0;
    }
}

void PackEntry(int32_t selector, void* params, int32_t* data, int32_t* result)
{
    if (selector == kSqInitialise || selector == kSqInitialiseLater) {
        // At least 0x600, the version from which the host sends areas the describe event.
        if (params != nullptr)
            static_cast<SqInitBlock*>(params)->apiVersion = 0x660;
        // The 0 returned here replaces the -1 the host preset in its answer.
        const int32_t answer = OleToolsPluginMain(-1, nullptr, data, nullptr);
        if (result != nullptr)
            *result = answer;
        return;
    }
    if (selector == kSqRelease) {
        OleToolsPluginMain(-2, nullptr, data, nullptr);
        return;
    }
    // The remaining host notices need no action, and the preset answer is left standing.
    if (selector < 1)
        return;
    auto* call = static_cast<SqRoutineCall*>(params);
    // A routine's result goes to the buffer in its call record; the host's 32-bit answer serves
    // only when there is no record.
    OleToolsPluginMain(selector, call, data, call != nullptr ? call->result : static_cast<void*>(result));
}

} // namespace

bool ReadOleStoredObject(const uint8_t* value, size_t size, OleStoredObject& out)
{
    // Cleared before any check, so a refused value leaves all parts at 0.
    out = {};
    // Also keeps the subtractions below from going under zero; a bare trailer is no object.
    if (value == nullptr || size <= kTrailerSize)
        return false;
    const uint8_t* t = value + size - kTrailerSize;
    if (Little32(t + 20) != kTag)
        return false;
    OleStoredObject o;
    o.pictureLength = Little32(t);
    o.storageLength = Little32(t + 4);
    o.metafileRecordLength = Little32(t + 8);
    o.metafileBitsLength = Little32(t + 12);
    o.kind = Little32(t + 16);
    // The parts must fill the bytes before the trailer exactly; summed in 64 bits so
    // that lengths near the top cannot wrap round to a plausible total.
    const uint64_t total = uint64_t(o.pictureLength) + o.storageLength + o.metafileRecordLength + o.metafileBitsLength;
    // A 130-byte value passes with parts of 40, 60, 0 and 0; one byte more or less is refused.
    if (total != size - kTrailerSize)
        return false;
    out = o;
    return true;
}

int32_t OleToolsPluginMain(int32_t selector, void* params, int32_t*, void* result)
{
    switch (selector) {
    case -1:
        // Initialising again keeps the existing areas and their numbers; only the placeholder is
        // looked up anew.
        if (gGlobals == nullptr)
            gGlobals = new Globals;
        gGlobals->placeholder = TbResourceGet(MakeOSType('P', 'I', 'C', 'T'), kPlaceholderPicture);
        return 0;
    case -2:
        // All areas go with the globals, while the placeholder handle is not disposed of, being
        // the resource manager's.
        delete gGlobals;
        gGlobals = nullptr;
        return 0;
    case 1:
        if (params != nullptr)
            AreaEvent(*static_cast<SqRoutineCall*>(params));
        return 0;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: {
        auto* call = static_cast<SqRoutineCall*>(params);
        const int32_t answer = Command(selector, call != nullptr ? call->params : nullptr);
        // For 3, 4 and 5 the answer is only the return value, which PackEntry does not pass on.
        if (result != nullptr && (selector == 2 || selector == 6))
            *static_cast<int32_t*>(result) = answer;
        return answer;
    }
    default:
        RaiseLanguageError(kMessageCommandNotAvailable, kCodeCommandNotAvailable);
        return 0;
    }
}

size_t OleToolsAreaCount() { return gGlobals != nullptr ? gGlobals->areas.size() : 0; }

void InstallOleTools()
{
    // Only registers the entry; the globals come with the host's initialise call.
    RegisterBuiltInPackage("Ole Tools", kOleToolsNumber, PackEntry, -1);
    gInstalled = true;
}

void ReleaseOleTools()
{
    // Unregistered before the state goes; if the release call already came, gGlobals is null and
    // the delete does nothing.
    UnregisterBuiltInPackage(kOleToolsNumber);
    delete gGlobals;
    gGlobals = nullptr;
    gInstalled = false;
}

bool OleToolsInstalled() { return gInstalled; }
