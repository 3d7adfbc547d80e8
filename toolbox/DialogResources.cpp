// Dialog templates and placeholder texts.
#include "toolbox/DialogResources.h"

#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

namespace {

constexpr ResType kDialogType = "DLOG"_os;
constexpr ResType kItemListType = "DITL"_os;
constexpr int32_t kItemListOffset = 18;
constexpr int32_t kTitleOffset = 20;
constexpr uint8_t kItemDisabled = 0x80;
constexpr int32_t kItemHeader = 14;

// Shared by all dialogs; entry n replaces "^n".
std::string gPlaceholders[4];

// Builds the value from single bytes, so neither host byte order nor alignment matters; FF FE
// gives -2.
int16_t Big16(const uint8_t* p)
{
    return int16_t(uint16_t((p[0] << 8) | p[1]));
}

TbRect RectAt(const uint8_t* p)
{
    return TbRect { Big16(p), Big16(p + 2), Big16(p + 4), Big16(p + 6) };
}

// Items are appended as they are read, so a false answer can leave some behind; both callers parse
// into a local and drop it on failure.
bool ParseItems(Handle list, std::vector<TbDialogTemplateItem>& items)
{
    if (list == nullptr || *list == nullptr)
        return false;
    const int32_t size = TbHandleGetSize(list);
    const auto* p = reinterpret_cast<const uint8_t*>(*list);
    if (size < 2)
        return false;
    // The field holds the count less one: 2 means three items, and -1 means none, which still
    // succeeds.
    const int32_t count = int32_t(Big16(p)) + 1;
    int32_t at = 2;
    for (int32_t i = 0; i < count; ++i) {
        // The fixed 14 bytes must fit before the type and length bytes are read; the text is
        // checked separately once its length is known.
        if (at + kItemHeader > size)
            return false;
        TbDialogTemplateItem item;
        item.rect = RectAt(p + at + 4);
        item.type = uint8_t(p[at + 12] & ~kItemDisabled);
        item.disabled = (p[at + 12] & kItemDisabled) != 0;
        const int32_t length = p[at + 13];
        if (at + kItemHeader + length > size)
            return false;
        item.text.assign(reinterpret_cast<const char*>(p + at + kItemHeader), size_t(length));
        items.push_back(std::move(item));
        // Odd texts carry a pad byte: length 5 advances 14 + 5 + 1 = 20. The pad is not part of
        // the bounds check, so the last item may lack it.
        at += kItemHeader + length + (length & 1);
    }
    return true;
}

} // namespace

bool TbDialogExists(int32_t id)
{
    // The range test comes before the cast, which would otherwise turn 65664 into 128 and find
    // another dialog.
    return id >= INT16_MIN && id <= INT16_MAX && TbResourceGet(kDialogType, int16_t(id)) != nullptr;
}

bool TbDialogLoad(int16_t id, TbDialogTemplate* dialog)
{
    // Taken before any check, so a failed load uses up the option too and it cannot carry over to
    // the next dialog.
    const bool layerStyle = TbLayerOption(kTbOptionDialogStyle, true, 0) != 0;
    if (dialog == nullptr)
        return false;
    Handle resource = TbResourceGet(kDialogType, id);
    // Twenty bytes reach just past the item list number at 18; the title after it is optional.
    if (resource == nullptr || *resource == nullptr || TbHandleGetSize(resource) < kTitleOffset)
        return false;
    const int32_t size = TbHandleGetSize(resource);
    const auto* p = reinterpret_cast<const uint8_t*>(*resource);
    TbDialogTemplate loaded;
    loaded.id = id;
    loaded.bounds = RectAt(p);
    if (size > kTitleOffset) {
        // A title length beyond the resource is cut to the bytes present: with size 26 and a
        // length byte of 10, 26 - 20 - 1 = 5 characters are kept.
        const size_t n = std::min<size_t>(p[kTitleOffset], size_t(size - kTitleOffset - 1));
        loaded.title.assign(reinterpret_cast<const char*>(p + kTitleOffset + 1), n);
    }
    if (!ParseItems(TbResourceGet(kItemListType, Big16(p + kItemListOffset)), loaded.items))
        return false;
    loaded.layerStyle = layerStyle;
    *dialog = std::move(loaded);
    return true;
}

int16_t TbDialogItemListLoad(int16_t id, std::vector<TbDialogTemplateItem>* items)
{
    constexpr int16_t kMissing = -192;
    std::vector<TbDialogTemplateItem> read;
    Handle list = TbResourceGet(kItemListType, id);
    if (list == nullptr || *list == nullptr || TbHandleGetSize(list) < 2)
        return kMissing;
    // A negative count field succeeds at once with no items.
    const bool ok = Big16(reinterpret_cast<const uint8_t*>(*list)) < 0 || ParseItems(list, read);
    // Items read before a failure are discarded here; the early return above leaves the caller's
    // vector as it was.
    if (items)
        *items = ok ? std::move(read) : std::vector<TbDialogTemplateItem> {};
    return ok ? 0 : kMissing;
}

int16_t TbDialogItemNumber(const TbDialogTemplateItem& item)
{
    if (item.text.size() < 2)
        return 0;
    return Big16(reinterpret_cast<const uint8_t*>(item.text.data()));
}

void TbDialogPlaceholderTextsSet(ConstStringPtr t0, ConstStringPtr t1, ConstStringPtr t2, ConstStringPtr t3)
{
    const ConstStringPtr texts[4] = { t0, t1, t2, t3 };
    for (int i = 0; i < 4; ++i)
        if (texts[i] != nullptr)
            gPlaceholders[i].assign(reinterpret_cast<const char*>(texts[i] + 1), texts[i][0]);
}

std::string TbDialogPlaceholdersFilled(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '^' at the end or before any other character is copied as it is. Inserted text is not
        // scanned again, so a placeholder containing "^1" shows it literally.
        if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
            out += gPlaceholders[text[i + 1] - '0'];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
