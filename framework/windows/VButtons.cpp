/*
 * Implements push, check, radio and menu buttons whose state is the long value of the command
 * bound to them. Constructors read a big-endian description from a resource, bind the command and
 * size the button to its title and picture. MouseDown polls the mouse in a loop until release,
 * showing a pushed state while the pointer is inside, and then settles the value and notifies.
 * Drawing turns the value into a theme state through CurrentState. Push buttons can also form a
 * linked chain around a group command, which holds the command id of the chosen button. Clones
 * share the pictures or menu of their source, so the source must outlive them.
 */
#include "framework/windows/VButtons.h"

#include "framework/core/VSystem.h"
#include "framework/files/VResourceFile.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VMenu.h"
#include "framework/windows/VTracking.h"
#include "host/InputState.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Builds the value byte by byte, so the host's byte order doesn't matter: 00 00 01 2C gives 300.
int32_t BigLong(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}
// The result is signed: FF FE gives -2.
int16_t BigWord(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }

// The description's bytes; empty when missing or shorter than `need`.
std::vector<uint8_t> ReadDescription(VResourceFile* file, ResType type, int16_t id, size_t need)
{
    std::vector<uint8_t> bytes;
    if (file == nullptr || id == 0)
        return bytes;
    Handle h = file->GetResource(type, id);
    if (h == nullptr)
        return bytes;
    const int32_t size = TbHandleGetSize(h);
    // The size test is what lets callers index fixed offsets below `need` without checking again.
    if (size >= int32_t(need) && *h != nullptr)
        bytes.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + size);
    // The bytes have been copied by now, so the resource can go while the caller reads on.
    file->ReleaseResource(type, id);
    return bytes;
}

// A long value of the command, 0 without one.
int32_t CommandLong(const VCommand* c) { return c != nullptr && c->GetValue() != nullptr ? c->GetLong() : 0; }

int32_t TitleWidth(VPainter* painter, const VString* title, int16_t fontKind)
{
    if (painter == nullptr || title == nullptr || title->GetLength() == 0)
        return 0;
    // Leaves this font selected in the painter; callers that ask for the line height afterwards
    // get that of the same font.
    painter->UseSystemFont(fontKind);
    // Rounded to the nearest pixel: 41.5 becomes 42.
    return int32_t(painter->GetTextWidth(*title) + 0.5);
}

// The colour icon of that id, null when it cannot be loaded.
VIcon* LoadPicture(VResourceFile* file, int16_t id)
{
    // Id 0 stands for no picture. An icon returned from here belongs to the caller.
    if (id == 0)
        return nullptr;
    auto* icon = new VIcon(file, id);
    if (!icon->HasData()) {
        delete icon;
        return nullptr;
    }
    return icon;
}

} // namespace

void ReadDescriptionText(VResourceFile* file, const std::vector<uint8_t>& d, size_t at, VString& text)
{
    // The field is 32 bytes, a length and up to 31 characters, so `at` + 32 must lie within d. The
    // length is cut to 31 to keep a bad count from reading past the copy.
    uint8_t ref[33] = {};
    std::memcpy(ref, &d[at], 32);
    ref[0] = std::min<uint8_t>(ref[0], 31);
    ReadResourceTextReference(file, ref, text);
}

// Reads a counted string that is either the text itself or a reference to it. ":128,3" means
// string 3 of list 128, ":200" means string resource 200, and anything else is literal text. The
// buffer must hold the length byte and as many characters as it says.
void ReadResourceTextReference(VResourceFile* file, const uint8_t* ref, VString& text)
{
    text.ClearText(false);
    const uint8_t length = ref[0];
    if (length == 0)
        return;
    // A lone ":" is too short for a reference and stays literal text, as does a reference when
    // there is no file.
    if (length >= 2 && ref[1] == ':' && file != nullptr) {
        int32_t list = 0, item = 0;
        bool comma = false;
        for (int i = 2; i <= length; ++i) {
            const uint8_t c = ref[i];
            if (c == ',') {
                comma = true;
            } else if (c >= '0' && c <= '9') {
                int32_t& n = comma ? item : list;
                // Capped so that the later cast to a 16-bit id can't wrap; characters other than
                // digits and the comma are passed over.
                n = std::min(n * 10 + (c - '0'), 32767);
            }
        }
        if (comma)
            text.FromResourceListString(file, int16_t(list), item, nullptr);
        else
            text.FromResourceString(file, int16_t(list), nullptr);
        return;
    }
    text.FromBytes(ref + 1, 0, length, kCharSetMac);
}

// ---- VPushButton

VPushButton::VPushButton(VFrame* parent) : VControl(parent, 0, nullptr)
{
    // Decides whether MouseEntered and MouseLeft change the look, and which frame element a
    // picture button uses.
    fHotTracking = VSystem::GetSystemVersion() == 7;
}

VPushButton::VPushButton(VFrame* parent, VPainter* painter, VIcon* picture, const VString* title, int32_t commandId)
    : VControl(parent, commandId, nullptr), fPicture(picture)
{
    fHotTracking = VSystem::GetSystemVersion() == 7;
    // Picture and title stand side by side, so their widths add up: a 16 pixel icon and a 40 pixel
    // title give 20 + 56 = 76. The heights overlap, so the larger one counts.
    int32_t width = picture != nullptr ? picture->width + 4 : 0;
    int32_t height = picture != nullptr ? picture->height + 4 : 0;
    if (title != nullptr && title->GetLength() > 0) {
        SetText(*title);
        width += TitleWidth(painter, title, 2) + 16;
        if (painter != nullptr)
            height = std::max(height, painter->GetLineHeight() + 4);
    }
    SetPosition(0, 0, kInvalNone);
    SetSize(width != 0 ? width : 16, height != 0 ? height : 16, kInvalNone);
}

VPushButton::VPushButton(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId)
    : VControl(parent, 0, nullptr)
{
    fHotTracking = VSystem::GetSystemVersion() == 7;
    // Offsets read here: 0 command, 4 and 8 position, 12 and 16 size, 20 title (32 bytes), 52
    // picture, 56 flags. The 57 bytes asked for just reach the flags.
    const std::vector<uint8_t> d = ReadDescription(file, "XBUT"_os, resourceId, 57);
    if (d.empty()) {
        PlaceUndescribed(commandId);
        return;
    }
    // A command given by the caller wins over the one in the description.
    BindCommand(commandId != 0 ? commandId : BigLong(&d[0]));
    const uint8_t flags = d[56];
    fAutoRepeat = (flags & 0x80) != 0;
    fToggle = (flags & 0x40) != 0;
    fDefault = (flags & 0x20) != 0;
    fPicturePlaced = (flags & 0x10) != 0;
    const int16_t pictureId = BigWord(&d[52]);
    // With this flag the picture id names a list of four icon ids, in the order main, pushed,
    // mixed, disabled. Without it the id is that of a single icon.
    if ((flags & 0x08) != 0) {
        const std::vector<uint8_t> ids = ReadDescription(file, "XIC#"_os, pictureId, 8);
        if (!ids.empty())
            SetPictures(LoadPicture(file, BigWord(&ids[0])), LoadPicture(file, BigWord(&ids[2])),
                LoadPicture(file, BigWord(&ids[4])), LoadPicture(file, BigWord(&ids[6])));
    } else {
        fPicture = LoadPicture(file, pictureId);
    }
    // The described size is a minimum that grows to fit. A width of 50 with a 16 pixel icon and a
    // 40 pixel title becomes max(50, 20 + 40 + 16) = 76.
    int32_t width = std::max(BigLong(&d[12]), 0), height = std::max(BigLong(&d[16]), 0);
    const int32_t pictureWidth = fPicture != nullptr ? fPicture->width + 4 : 0;
    if (fPicture != nullptr) {
        width = std::max(width, pictureWidth);
        height = std::max(height, fPicture->height + 4);
    }
    VStr<255> title;
    ReadDescriptionText(file, d, 20, title);
    if (title.GetLength() > 0) {
        SetText(title);
        width = std::max(width, pictureWidth + TitleWidth(painter, &title, fDefault ? 3 : 2) + 16);
        if (painter != nullptr)
            height = std::max(height, painter->GetLineHeight() + 4);
    }
    SetPosition(BigLong(&d[4]), BigLong(&d[8]), kInvalNone);
    SetSize(width != 0 ? width : 60, height != 0 ? height : 20, kInvalNone);
}

VPushButton::~VPushButton()
{
    // Leaves the chain first, so that no neighbour keeps a pointer to the deleted button.
    LeaveGroup();
    DeletePictures();
}

void VPushButton::DeletePictures()
{
    if (fOwnsPictures) {
        // One icon may stand for several states.
        VIcon* all[] = { fPicture, fPushedPicture, fMixedPicture, fDisabledPicture };
        // Each icon is compared with those before it and deleted only at its first place; an icon
        // used for two states would otherwise be deleted twice.
        for (int i = 0; i < 4; ++i) {
            bool seen = false;
            for (int j = 0; j < i; ++j)
                seen = seen || all[j] == all[i];
            if (!seen)
                delete all[i];
        }
    }
    fPicture = fPushedPicture = fMixedPicture = fDisabledPicture = nullptr;
}

// Takes ownership of the icons. The old ones are deleted first, so an icon the button already owns
// must not be passed in again.
void VPushButton::SetPictures(VIcon* main, VIcon* pushed, VIcon* mixed, VIcon* disabled)
{
    DeletePictures();
    fOwnsPictures = true;
    fPicture = main;
    fPushedPicture = pushed;
    fMixedPicture = mixed;
    fDisabledPicture = disabled;
}

void VPushButton::LeaveGroup()
{
    // Joins the two neighbours to each other before dropping the links, so the rest of the chain
    // stays whole.
    if (fPrevious != nullptr)
        fPrevious->fNext = fNext;
    if (fNext != nullptr)
        fNext->fPrevious = fPrevious;
    fPrevious = fNext = nullptr;
    fGroupId = 0;
}

void VPushButton::SetDefault(bool on)
{
    if (on == fDefault)
        return;
    fDefault = on;
    if (IsShown())
        Invalidate(kInvalDeferred);
}

void VPushButton::EnsureValue()
{
    VCommand* c = GetCommand();
    if (c == nullptr)
        return;
    const VValue* v = c->GetValue();
    // Tracking stores numbers in the command, so a value of another kind is replaced by its long
    // form, and a missing one by 0.
    if (v == nullptr || v->GetKind() != 3)
        c->SetLong(this, v != nullptr ? v->GetLong() : 0, true);
}

void VPushButton::SetGroupCommand(int32_t groupId)
{
    fGroupId = groupId;
    VCommand* group = GetGroupCommand();
    if (group == nullptr)
        return;
    const VValue* v = group->GetValue();
    // A group without a long value yet takes this button as its choice; a later button finds the
    // value set and leaves it.
    if (v == nullptr || v->GetKind() != 3)
        group->SetLong(this, GetCommandId(), true);
    if (VCommand* c = GetCommand())
        c->SetLong(this, 1, true);
}

int32_t VPushButton::CurrentState() const
{
    if (GetDisplayMode() == 1)
        return 0;
    // A missing or disabled command gives -96 whatever its value.
    int32_t state = GetCommand() != nullptr && IsCommandEnabled() ? CommandLong(GetCommand()) : -96;
    // Set only while TrackToggle runs on a button that was on. Inside, the value is -100 and
    // becomes -99; outside it is 0 and becomes 4, so the button still looks on.
    if (fHeldOn)
        state = state != 0 ? -99 : 4;
    // Maps the plain values 0, 1 and 2 to their hot forms 3, 4 and 5; the negative states have
    // none.
    if (fHot && state >= 0 && state <= 2)
        state += 3;
    return state;
}

void VPushButton::Draw(VPainter& painter)
{
    if (GetDisplayMode() >= 2)
        return;
    VString* title = GetText();
    const bool titled = title != nullptr && title->GetLength() > 0;
    // The same font kinds as the description constructor measured with, so the title fits the
    // computed width.
    if (titled)
        painter.UseSystemFont(fDefault ? 3 : 2);
    int32_t state;
    if (GetDisplayMode() == 1) {
        // Display mode 1 draws state 0 whatever the command holds. A placed picture gets no frame
        // here or below.
        if (!fPicturePlaced)
            painter.DrawThemeElement(9, 0, 0, 0, GetWidth(), GetHeight(), fPicture == nullptr ? title : nullptr, nullptr);
        if (fPicture == nullptr)
            return;
        state = 0;
        DrawPicture(painter, 0);
    } else {
        state = CurrentState();
        if (fPicture == nullptr) {
            painter.DrawThemeElement(9, state, 0, 0, GetWidth(), GetHeight(), title, nullptr);
            return;
        }
        if (!fPicturePlaced)
            painter.DrawThemeElement(fHotTracking ? 10 : 9, state, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
        DrawPicture(painter, state);
    }
    if (titled) {
        // The title starts right of the picture's share of the button, the same width + 4 that the
        // constructors reserved.
        const int32_t x = fPicture->width + 4;
        painter.DrawThemeElement(11, state, x, 0, std::max(GetWidth() - x, 0), GetHeight(), title, nullptr);
    }
}

void VPushButton::DrawPicture(VPainter& painter, int32_t state)
{
    VIcon* icon = fPicture;
    int16_t mode = 0;
    // A state without its own icon falls back to the main one, with a drawing mode that marks it
    // as mixed or disabled. A pushed state without its icon uses the main one unchanged.
    if (state == 2 || state == 5) {
        if (fMixedPicture != nullptr)
            icon = fMixedPicture;
        else
            mode = 3;
    } else if (state == -96) {
        if (fDisabledPicture != nullptr)
            icon = fDisabledPicture;
        else
            mode = 2;
    } else if ((state == -100 || state == 1) && fPushedPicture != nullptr) {
        icon = fPushedPicture;
    }
    // A placed picture is drawn where the icon's own coordinates put it.
    if (fPicturePlaced) {
        painter.DrawIcon(*icon, mode);
        return;
    }
    // Centred in the button, or in the part left of the title.
    const VString* title = GetText();
    const int32_t boxWidth = title != nullptr && title->GetLength() > 0 ? fPicture->width + 4 : GetWidth();
    // Pushed and on states move the picture down and right. A 16 pixel icon in an untitled button
    // 40 wide goes to x = 12, or 13 in state 1.
    const int32_t shift = state == 1 || state == 4 || state == -100 ? 1 : state == -99 ? 2 : 0;
    // The icon can be shared with clones or stand for several states, so its position is put back
    // after drawing.
    const int32_t savedX = icon->x, savedY = icon->y;
    icon->x = (boxWidth - icon->width) / 2 + shift;
    icon->y = (GetHeight() - icon->height) / 2 + shift;
    painter.DrawIcon(*icon, mode);
    icon->x = savedX;
    icon->y = savedY;
}

void VPushButton::DrawNow()
{
    if (IsShown())
        Invalidate(kInvalImmediate);
}

void VPushButton::SetValueQuietly(int32_t value)
{
    // Passes no sender and false, unlike the settled changes, because values such as -100 only
    // serve the look during tracking.
    if (VCommand* c = GetCommand())
        c->SetLong(nullptr, value, false);
}

bool VPushButton::MouseDown(VClic& click)
{
    if (!IsCommandEnabled())
        return true;
    // The group goes before the toggle flag. Its notification carries the group's id and the
    // chosen command id; the other two kinds send their own id with 0.
    if (VCommand* group = GetGroupCommand()) {
        if (TrackGroup(click))
            Notify(this, group->GetId(), CommandLong(group));
    } else if (fToggle ? TrackToggle(click) : TrackMomentary(click)) {
        Notify(this, GetCommandId(), 0);
    }
    EndTipForVisit();
    return true;
}

bool VPushButton::TrackMomentary(VClic&)
{
    EnsureValue();
    VCommand* c = GetCommand();
    if (c == nullptr)
        return false;
    const int32_t v = CommandLong(c);
    fHot = true;
    // An auto-repeat button fires in the first round if the pointer is inside, then waits until
    // the double-click time since the press has passed, and after that fires in every round spent
    // inside.
    bool inside = false, first = true, armed = fAutoRepeat;
    const uint32_t start = VSystem::GetTicks();
    // Judged at least once where the pointer is: a release that came with the press
    // still counts where it was made.
    do {
        int32_t x, y;
        GetMouseLocal(&x, &y);
        const bool now = ContainsLocalPoint(VPoint(x, y));
        // The value and the drawing change only when the pointer crosses the edge, not in every
        // round.
        if (now != inside) {
            inside = now;
            SetValueQuietly(inside ? -100 : 0);
            DrawNow();
        }
        if (fAutoRepeat) {
            if (armed)
                armed = VSystem::GetTicks() - start <= VSystem::GetDoubleClickTime();
            if (inside && GetCommand() != nullptr && GetParent() != nullptr && (first || !armed))
                Notify(this, GetCommandId(), 0);
        }
        first = false;
        if (GetCommand() == nullptr)
            break; // the command went while its notification ran
    } while (MouseStillDown());
    // Puts back the value from before the press; a momentary button keeps no state of its own.
    SetValueQuietly(v);
    DrawNow();
    fHot = false;
    // Auto-repeat has sent its notifications inside the loop, so false keeps MouseDown from
    // sending one more.
    return fAutoRepeat ? false : inside;
}

bool VPushButton::TrackToggle(VClic&)
{
    EnsureValue();
    VCommand* c = GetCommand();
    if (c == nullptr)
        return false;
    const int32_t v = CommandLong(c);
    fHot = true;
    // Lets CurrentState tell a pressed button that was on from one that was off, since the value
    // is -100 for both.
    fHeldOn = v == 1;
    bool inside = false;
    do {
        int32_t x, y;
        GetMouseLocal(&x, &y);
        const bool now = ContainsLocalPoint(VPoint(x, y));
        if (now != inside) {
            inside = now;
            SetValueQuietly(inside ? -100 : 0);
            DrawNow();
        }
    } while (MouseStillDown());
    // Must be cleared before the last DrawNow, or the settled value would still be drawn as held.
    fHeldOn = false;
    // A release inside turns 1 into 0 and any other value into 1; a release outside restores the
    // old value, mixed included.
    SetValueQuietly(inside ? (v == 1 ? 0 : 1) : v);
    DrawNow();
    fHot = false;
    return inside;
}

bool VPushButton::TrackGroup(VClic&)
{
    VCommand* group = GetGroupCommand();
    if (group == nullptr)
        return false;
    VPushButton* head = this;
    // The press may land anywhere in the chain, so it is walked back to its head first; the guard
    // bounds the walk.
    for (int guard = 0; head->fPrevious != nullptr && guard < 10000; ++guard)
        head = head->fPrevious;
    const VValue* gv = group->GetValue();
    if (gv == nullptr || gv->GetKind() != 3)
        group->SetLong(this, GetCommandId(), true);
    VPushButton* current = nullptr;
    for (VPushButton* b = head; b != nullptr; b = b->fNext) {
        // Gives each button with a command a long value before tracking starts writing to it. The
        // first one whose command id matches the group's value is the current choice.
        b->EnsureValue();
        if (b->GetCommandId() == CommandLong(group) && current == nullptr)
            current = b;
    }
    VPushButton* tracked = nullptr;
    int32_t lastX = INT32_MIN, lastY = INT32_MIN;
    bool firstRound = true;
    do {
        int32_t mx, my;
        HostInputGetPointer(mx, my);
        // In a do loop `continue` goes on to the loop condition, so the mouse button is still
        // polled while the pointer rests.
        if (!firstRound && mx == lastX && my == lastY)
            continue;
        firstRound = false;
        lastX = mx;
        lastY = my;
        VPushButton* over = nullptr;
        for (VPushButton* b = head; b != nullptr; b = b->fNext) {
            if (b->GetParent() == nullptr || b->GetCommand() == nullptr || !b->IsCommandEnabled())
                continue;
            int32_t px, py;
            b->GetParent()->GetScreenOrigin(&px, &py);
            int32_t sx = 0, sy = 0;
            if (b->GetParent()->HasScrollOffset())
                b->GetParent()->GetScrollOffset(&sx, &sy);
            // ContainsPoint gets parent coordinates: screen x 310 with the parent at 100 and
            // scrolled by 40 becomes 250.
            if (b->ContainsPoint(VPoint(mx - px + sx, my - py + sy))) {
                over = b;
                break;
            }
        }
        if (over != tracked) {
            if (tracked != nullptr) {
                // The button being left gets its resting value back: 1 for the current choice, 0
                // for the others. Moving the pointer off all the buttons therefore undoes the
                // press.
                tracked->SetValueQuietly(tracked == current ? 1 : 0);
                tracked->DrawNow();
            }
            tracked = over;
            if (tracked != nullptr) {
                tracked->SetValueQuietly(-100);
                tracked->DrawNow();
            }
        }
    } while (MouseStillDown());
    if (tracked == nullptr)
        return false;
    // The group takes the new choice first, then both buttons get their values, and only then are
    // they redrawn, so neither is drawn from a half-changed group.
    group->SetLong(tracked, tracked->GetCommandId(), true);
    tracked->SetValueQuietly(1);
    if (current != nullptr && current != tracked)
        current->SetValueQuietly(0);
    tracked->DrawNow();
    if (current != nullptr && current != tracked)
        current->DrawNow();
    // Releasing on the button that was already chosen settles the values again but reports no
    // change.
    return tracked != current;
}

void VPushButton::MouseEntered(const VPoint& point)
{
    VControl::MouseEntered(point);
    // fHot is also set by the tracking loops; testing it avoids a needless redraw.
    if (fHotTracking && !fHot) {
        fHot = true;
        Invalidate(kInvalImmediate);
    }
}

void VPushButton::MouseLeft()
{
    VControl::MouseLeft();
    if (fHotTracking && fHot) {
        fHot = false;
        Invalidate(kInvalImmediate);
    }
}

VFrame* VPushButton::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new VPushButton(newParent);
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

void VPushButton::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg)
{
    VControl::CopyFrom(newParent, source, arg);
    if (const auto* s = dynamic_cast<const VPushButton*>(&source)) {
        fDefault = s->fDefault;
        fAutoRepeat = s->fAutoRepeat;
        fToggle = s->fToggle;
        fPicturePlaced = s->fPicturePlaced;
        fHotTracking = s->fHotTracking;
        // Shared with the source, which keeps them.
        DeletePictures();
        fPicture = s->fPicture;
        fPushedPicture = s->fPushedPicture;
        fMixedPicture = s->fMixedPicture;
        fDisabledPicture = s->fDisabledPicture;
        fOwnsPictures = false;
        // The same group command, in a chain of the clones made under the same parent
        // (the originals keep theirs); the values stay as the commands hold them.
        LeaveGroup();
        fGroupId = s->fGroupId;
        fClone = true;
        if (auto* view = dynamic_cast<VView*>(newParent); view != nullptr && fGroupId != 0) {
            VPushButton* last = nullptr;
            for (VFrame* f : view->Children()) {
                auto* b = dynamic_cast<VPushButton*>(f);
                // Looks for the tail of the clones' chain: same group, no successor. This button
                // may already be among the children, so it is left out to keep it from linking to
                // itself.
                if (b != nullptr && b != this && b->fClone && b->fGroupId == fGroupId && b->fNext == nullptr)
                    last = b;
            }
            if (last != nullptr) {
                last->fNext = this;
                fPrevious = last;
            }
        }
    }
}

// ---- VCheckRadioButton

VCheckRadioButton::VCheckRadioButton(VFrame* parent, int32_t element) : VControl(parent, 0, nullptr), fElement(element)
{
    SetTransparent(true);
}

VCheckRadioButton::VCheckRadioButton(VFrame* parent, int32_t element, VPainter* painter, VResourceFile* file,
    int16_t resourceId, int32_t commandId)
    : VControl(parent, 0, nullptr), fElement(element)
{
    SetTransparent(true);
    // Command, position, size and title lie at the same offsets as in the push button's
    // description; byte 54 holds the flag for a third state.
    const std::vector<uint8_t> d = ReadDescription(file, "XCHK"_os, resourceId, 55);
    if (d.empty()) {
        BindCommand(commandId);
        SetPosition(0, 0, kInvalNone);
        SetSize(120, 20, kInvalNone);
        return;
    }
    BindCommand(commandId != 0 ? commandId : BigLong(&d[0]));
    fThreeState = (d[54] & 0x80) != 0;
    int32_t width = std::max(BigLong(&d[12]), 0), height = std::max(BigLong(&d[16]), 0);
    VStr<255> title;
    ReadDescriptionText(file, d, 20, title);
    if (title.GetLength() > 0) {
        SetText(title);
        width = std::max(width, TitleWidth(painter, &title, 2) + 24);
    }
    SetPosition(BigLong(&d[4]), BigLong(&d[8]), kInvalNone);
    SetSize(width != 0 ? width : 120, height != 0 ? height : 20, kInvalNone);
}

int32_t VCheckRadioButton::CurrentState() const
{
    if (GetDisplayMode() == 1)
        return 0;
    const int32_t v = CommandLong(GetCommand());
    // Disabled buttons still show their value: 1 gives -95, 2 gives -94 and the rest -96.
    if (GetCommand() == nullptr || !IsCommandEnabled())
        return v == 1 ? -95 : v == 2 ? -94 : -96;
    return v;
}

void VCheckRadioButton::Draw(VPainter& painter)
{
    if (GetDisplayMode() >= 2)
        return;
    painter.DrawThemeElement(fElement, CurrentState(), 0, 0, GetWidth(), GetHeight(), GetText(), nullptr);
}

// Draws a state at once without touching the command, so tracking can show a pushed look while the
// value stays as it was. The clip is saved and restored around it and the painter given back at
// the end.
void VCheckRadioButton::DrawState(int32_t state)
{
    VPainter* painter = GetPainter();
    if (painter == nullptr)
        return;
    VRegion visible;
    GetVisibleRegion(visible);
    painter->SaveClip(false);
    painter->SetDeviceClipRegion(visible, true);
    painter->DrawThemeElement(fElement, state, 0, 0, GetWidth(), GetHeight(), GetText(), nullptr);
    painter->RestoreClip();
    ReleasePainter();
}

bool VCheckRadioButton::MouseDown(VClic&)
{
    if (!IsCommandEnabled() || GetCommand() == nullptr)
        return true;
    EnsureValue();
    const int32_t current = CommandLong(GetCommand());
    int32_t pushed, next, shown = current;
    if (current == 1) {
        pushed = -99;
        // Clicks go 0, 1, 2, 0 with three states and 0, 1, 0 without. A button that stays on gets
        // next == current, so clicking it again changes and notifies nothing.
        next = fThreeState ? 2 : StaysOnWhenClicked() ? 1 : 0;
    } else if (current == 2) {
        pushed = -97;
        next = 0;
    } else {
        // Values other than 1 and 2 count as off, both for the look outside and for the next step.
        shown = 0;
        pushed = -100;
        next = 1;
    }
    VPainter* painter = GetPainter();
    const int16_t look = painter != nullptr ? painter->GetLook() : 0;
    // The painter was fetched only to read the look; it is given back here because DrawState
    // fetches its own.
    if (painter != nullptr)
        ReleasePainter();
    bool inside = false;
    do {
        int32_t x, y;
        GetMouseLocal(&x, &y);
        const bool now = ContainsLocalPoint(VPoint(x, y));
        if (now != inside) {
            inside = now;
            DrawState(inside ? pushed : shown);
        }
    } while (MouseStillDown());
    if (inside)
        DrawState(next);
    // The command is changed once, after the release, and looked up again because it may have gone
    // during the loop.
    if (inside && next != current && GetCommand() != nullptr) {
        GetCommand()->SetLong(this, next, true);
        Notify(this, GetCommandId(), 0);
        if ((look == 4 || look == 5) && next == 0)
            Invalidate(kInvalImmediate);
    } else if (!inside) {
        DrawState(CurrentState());
    }
    EndTipForVisit();
    return true;
}

VFrame* VCheckRadioButton::Clone(VFrame* newParent, intptr_t arg) const
{
    // The element goes in through the constructor, since CopyFrom copies only the three-state
    // flag.
    auto* copy = new VCheckRadioButton(newParent, fElement);
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

void VCheckRadioButton::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg)
{
    VControl::CopyFrom(newParent, source, arg);
    if (const auto* s = dynamic_cast<const VCheckRadioButton*>(&source))
        fThreeState = s->fThreeState;
}

VFrame* VRadioButton::Clone(VFrame* newParent, intptr_t arg) const
{
    // Creates the derived class itself, so the copy keeps the behaviour of its own type.
    auto* copy = new VRadioButton(newParent);
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

VFrame* VCheckBox::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new VCheckBox(newParent);
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

// ---- VMenuButton

VMenuButton::VMenuButton(VFrame* parent) : VControl(parent, 0, nullptr) { }

VMenuButton::VMenuButton(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId)
    : VControl(parent, 0, nullptr)
{
    // Bytes 20 to 51 hold the title, 56 the kind of menu and 60 the id of its string list.
    const std::vector<uint8_t> d = ReadDescription(file, "XMBU"_os, resourceId, 62);
    const int32_t id = commandId != 0 ? commandId : d.empty() ? 0 : BigLong(&d[0]);
    BindCommand(id);
    VStr<255> title;
    OSType kind = 0;
    int16_t list = 0;
    if (!d.empty()) {
        ReadDescriptionText(file, d, 20, title);
        kind = OSType(BigLong(&d[56]));
        list = BigWord(&d[60]);
    }
    if (title.GetLength() > 0)
        SetText(title);
    int32_t lineHeight = 16;
    if (painter != nullptr) {
        // The look is set before measuring, so the widths are those of the look the button will
        // inherit.
        painter->SetLook(GetInheritedLook());
        VStr<255> space;
        space.FromAnsiCString(" ");
        // Four spaces of margin and the title: with a 4 pixel space and a 50 pixel title, 66.
        // Capped because the field has 16 bits.
        fNaturalWidth = int16_t(std::min(32767, 4 * TitleWidth(painter, &space, 1) + TitleWidth(painter, &title, 1)));
        painter->UseSystemFont(1);
        lineHeight = painter->GetLineHeight();
    }
    SetSize(fNaturalWidth, lineHeight + 2, kInvalNone);
    if (kind == "HCOL"_os) {
        fMenu = new VColorMenu(this, id, true);
    } else if (kind == "HPAT"_os) {
        fMenu = new VPatternMenu(this, id);
    } else if (kind == "FNTT"_os || kind == "FONT"_os) {
        // Both kinds build a font menu and differ only in the last argument.
        fMenu = new VFontMenu(this, id, kind == "FONT"_os ? 1 : 0);
    } else if (kind == "TEXT"_os && file != nullptr) {
        // The items of the string list, each the button's command with its position.
        fMenu = new VMenu(this, id);
        // Stops at the first empty string or after 256 items. All the items share the button's
        // command, so the position stored with SetData tells them apart.
        for (int32_t item = 1; item <= 256; ++item) {
            VStr<255> text;
            text.FromResourceListString(file, list, item, nullptr);
            if (text.GetLength() == 0)
                break;
            auto* entry = new VMenuItemText(fMenu, id, text);
            entry->SetData(item);
        }
    }
    // An unknown kind creates no menu, and the later uses of fMenu test for that.
    if (fMenu != nullptr)
        fMenu->SetSmallFont(true);
}

VMenuButton::~VMenuButton()
{
    // A clone only borrows the menu and leaves it to its source.
    if (fOwnsMenu)
        delete fMenu;
    fMenu = nullptr;
}

int32_t VMenuButton::CurrentState() const
{
    if (GetDisplayMode() == 1)
        return 0;
    return GetCommand() != nullptr && IsCommandEnabled() ? CommandLong(GetCommand()) : -96;
}

void VMenuButton::Draw(VPainter& painter)
{
    if (GetDisplayMode() >= 2)
        return;
    painter.DrawThemeElement(8, CurrentState(), 0, 0, GetWidth(), GetHeight(), GetText(), nullptr);
}

void VMenuButton::SetPopUpSide(uint8_t side)
{
    fSide = side;
    int32_t width = fNaturalWidth;
    // For sides 0, 1 and 3 the button fills its parent less 8 pixels, but never gets narrower than
    // its natural width: a parent of 120 gives 112.
    if ((side == 0 || side == 1 || side == 3) && GetParent() != nullptr)
        width = std::max<int32_t>(GetParent()->GetWidth() - 8, fNaturalWidth);
    if (width != GetWidth())
        SetSize(width, GetHeight(), kInvalDeferred);
}

void VMenuButton::GetPopUpPoint(int32_t* x, int32_t* y) const
{
    int32_t sx, sy;
    GetScreenOrigin(&sx, &sy);
    // Sides 0, 1 and 3 open the menu from the button's top right corner, the others from its
    // bottom left.
    if (fSide < 2 || fSide == 3) {
        *x = sx + GetWidth();
        *y = sy;
    } else {
        *x = sx;
        *y = sy + GetHeight();
    }
}

bool VMenuButton::MouseDown(VClic&)
{
    VCommand* c = GetCommand();
    if (c == nullptr)
        return true;
    // Shows the button pushed while the menu is open: CurrentState passes the -100 on to the
    // drawing.
    c->SetLong(nullptr, -100, true);
    Invalidate(kInvalImmediate);
    int32_t x, y;
    GetPopUpPoint(&x, &y);
    if (fMenu != nullptr)
        fMenu->PopUp(x, y, false);
    // Looked up again, because the command may have gone while the menu was open.
    if (VCommand* still = GetCommand())
        still->SetLong(nullptr, 0, true);
    Invalidate(kInvalImmediate);
    EndTipForVisit();
    return true;
}

void VMenuButton::SetLook(int16_t look)
{
    VControl::SetLook(look);
    // The menu may be shared with clones, in which case their pop-up changes its look too.
    if (fMenu != nullptr)
        fMenu->SetLook(look);
}

VFrame* VMenuButton::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new VMenuButton(newParent);
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

void VMenuButton::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg)
{
    VControl::CopyFrom(newParent, source, arg);
    if (const auto* s = dynamic_cast<const VMenuButton*>(&source)) {
        // An owned menu is deleted before the pointer is replaced; after that the flag must be
        // false, or both buttons would delete the same menu.
        if (fOwnsMenu)
            delete fMenu;
        fMenu = s->fMenu; // shared: the source keeps it
        fOwnsMenu = false;
        fNaturalWidth = s->fNaturalWidth;
        fSide = s->fSide;
    }
}
