/*
 * Loads a form resource by name, copies its active objects into plain values and works out where
 * each belongs in a window of a given size. ReadProgramForm turns two internal-dialog settings on
 * around the load and frees the loaded form once it is copied, so a ProgramForm keeps no handle to
 * it. PlacedRect then applies an object's resizing bits to its drawn rectangle and leaves the form
 * unchanged.
 */
#include "forms/runtime/ProgramForms.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/Splitters.h"
#include "language/runtime/LanguageProcess.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr ResType kFormResourceType = 0x464F3751; // 'FO7Q'
constexpr int32_t kSubKindOffset = 60, kVariableOffset = 96, kTitleOffset = 132;

// Relies on a Pascal string: the length in byte 0, the characters from byte 1. The bytes are
// passed on without the UTF-8 conversion that the pop-up texts get below.
std::string Text(Handle object, int32_t offset)
{
    uint8_t text[256] = {};
    formrec::Name(object, offset, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

} // namespace

// The first match wins when names repeat. The pointer leads into the vector, so it is good only
// until objects changes.
const ProgramFormObject* ProgramForm::Find(const std::string& name) const
{
    for (const ProgramFormObject& o : objects)
        if (o.name == name)
            return &o;
    return nullptr;
}

bool ReadProgramForm(const std::string& name, ProgramForm* out)
{
    *out = ProgramForm {};
    Str255 pascal = {};
    pascal[0] = uint8_t(std::min<size_t>(name.size(), 255));
    std::memcpy(pascal + 1, name.data(), pascal[0]);
    Handle resource = TbResourceGetByName(kFormResourceType, pascal);
    if (!resource)
        return false;
    int16_t id = 0;
    ResType type = 0;
    Str255 resourceName = {};
    TbResourceGetInfo(resource, &id, &type, resourceName);
    // The program's own form, read as the internal dialogs read theirs.
    LanguageProcessState& process = CurrentLanguageProcess();
    // Both settings are put back right after the load and before its result is checked, so a
    // failed load leaves them as they were.
    const bool internal = process.internalDialogs;
    process.internalDialogs = true;
    // The load asks the resource services too: the form comes from the program's files,
    // never from a structure that has a form of the same name.
    const std::function<bool()> mode = TheFormResourceServices().InternalDialogMode;
    TheFormResourceServices().InternalDialogMode = [] { return true; };
    Handle before = LastLoadedForm();
    const OSErr err = LoadFormResource(id, nullptr, false, nullptr);
    TheFormResourceServices().InternalDialogMode = mode;
    process.internalDialogs = internal;
    Handle form = LastLoadedForm();
    // An unchanged last form means that nothing new was loaded; going on would free a form this
    // function did not load.
    if (err != noErr || !form || form == before)
        return false;
    formrec::EditorFields fields {};
    // Without these fields the size stays 0, which PlacedRect takes as unknown and answers with no
    // shift.
    if (formrec::GetEditorFields(form, &fields)) {
        out->width = fields.sizes[4];
        out->height = fields.sizes[5];
    }
    formrec::ForEachObject(form, [&](Handle h, int32_t page) {
        if (formrec::Kind(h) != formrec::kKindActive)
            return true;
        ProgramFormObject o;
        o.name = Text(h, kVariableOffset);
        o.title = Text(h, kTitleOffset);
        o.page = int16_t(page);
        o.kind = formrec::Byte(h, kSubKindOffset);
        o.rect = formrec::Rect(h);
        o.resizing = formrec::Byte(h, formrec::kBorderOffset + 1);
        o.frame = uint32_t(formrec::Long(h, formrec::kActiveControl.frameStyle));
        o.font = formrec::Word(h, formrec::kActiveFontOffset);
        o.size = formrec::Word(h, formrec::kActiveControl.fontSize);
        o.style = formrec::Byte(h, formrec::kActiveControl.style);
        if (o.kind == 5)
            if (Handle strings = formrec::HandleInRecord(h, formrec::kActiveDefaultStringsOffset, 6)) {
                const int32_t size = TbHandleGetSize(strings);
                const auto* bytes = reinterpret_cast<const uint8_t*>(*strings);
                OSType tag = 0;
                int16_t count = 0;
                std::memcpy(&tag, bytes, 4);
                std::memcpy(&count, bytes + 4, 2);
                for (int32_t at = 6; tag == MakeOSType('S', 'T', 'R', '#') && int32_t(o.items.size()) < count && at < size;) {
                    // A length byte may claim more than is left: with size 20, at 15 and a length
                    // of 9, only 4 bytes are taken and the loop ends at 20.
                    const int32_t n = std::min<int32_t>(bytes[at], size - at - 1);
                    o.items.push_back(TbMacRomanToUtf8(bytes + at + 1, n));
                    at += n + 1;
                }
            }
        out->objects.push_back(std::move(o));
        return true;
    });
    formrec::FreeForm(form, nullptr);
    return true;
}

TbRect PlacedRect(const ProgramForm& form, const ProgramFormObject& object, int32_t width, int32_t height)
{
    const int32_t dx = form.width > 0 ? width - form.width : 0;
    const int32_t dy = form.height > 0 ? height - form.height : 0;
    const uint8_t r = object.resizing;
    auto at = [](int32_t v) { return int16_t(std::clamp(v, -32767, 32767)); };
    TbRect placed = object.rect;
    if (r & kResizeMoveH)
        placed.left = at(placed.left + dx);
    // Form 400 wide, window 500: a growing object at 10..390 becomes 10..490, a moving one at
    // 300..390 becomes 400..490. The right edge is held against the left one already moved, so
    // shrinking stops at zero width.
    if (r & (kResizeMoveH | kResizeGrowH))
        placed.right = at(std::max<int32_t>(placed.left, placed.right + dx));
    if (r & kResizeMoveV)
        placed.top = at(placed.top + dy);
    if (r & (kResizeMoveV | kResizeGrowV))
        placed.bottom = at(std::max<int32_t>(placed.top, placed.bottom + dy));
    return placed;
}
