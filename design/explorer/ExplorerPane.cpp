// The Explorer's pane beside its lists: the preview of the selected object, or its
// comment in a text area the designer types into and styles from its context menu
// (stored when the selection moves on, the pane switches back to the preview or the
// window closes).
#include "design/explorer/ExplorerWindow.h"

#include "design/explorer/ExplorerGroupCommands.h"
#include "design/explorer/ExplorerGroups.h"
#include "design/explorer/ExplorerPreview.h"
#include "design/explorer/FormItems.h"
#include "design/explorer/GroupMgr.h"
#include "design/explorer/MethodItems.h"
#include "design/explorer/StructureWindow.h"
#include "design/formeditor/FormPictures.h"
#include "design/methodeditor/CommentEditor.h"
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "forms/windows/ItemViews.h"
#include "framework/graphics/VPicture.h"
#include "framework/windows/KeyState.h"
#include "framework/windows/VFrame.h"
#include "storage/ModuleMgr.h"
#include "support/resources/CommentRecord.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/TextEdit.h"
#include "toolbox/TextEditStyled.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

// Without a module manager nothing restricts access, so the answer is yes. The id is narrowed to
// 16 bits for the lookup, so callers should pass resource-sized numbers.
bool Readable(ResType type, int32_t id)
{
    ModuleMgr* modules = TheModuleMgr();
    return !modules || modules->IsObjectReadable(type, int16_t(id));
}

// Same rule as Readable: no module manager means no restriction. Callers that need both rights
// must ask both questions, since this one does not test reading.
bool Editable(ResType type, int32_t id)
{
    ModuleMgr* modules = TheModuleMgr();
    return !modules || modules->IsObjectEditable(type, int16_t(id));
}

// The frame a picture handle holds (its four words after the size word, host order).
TbRect PictureFrame(Handle picture)
{
    TbRect r { 0, 0, 0, 0 };
    // Ten bytes are the 2-byte size word plus four 2-byte coordinates. A null, emptied or shorter
    // handle leaves the zero rectangle, so the picture is then drawn with no extent.
    if (picture && *picture && TbHandleGetSize(picture) >= 10) {
        int16_t w[4];
        std::memcpy(w, *picture + 2, sizeof w);
        r = TbRect { w[0], w[1], w[2], w[3] };
    }
    return r;
}

} // namespace

// The view owns the picture it holds: the old one is disposed here and the last one by the
// destructor. The caller gives its handle up and must not pass the one already held, because that
// is freed first. Null empties the pane.
void ExplorerPreviewView::SetPicture(Handle picture)
{
    if (fPicture)
        TbHandleDispose(fPicture);
    fPicture = picture;
    Invalidate();
}

ExplorerPreviewView::~ExplorerPreviewView()
{
    if (fPicture)
        TbHandleDispose(fPicture);
}

void ExplorerPreviewView::DrawContent()
{
    TbRect frame {};
    GetFrameRect(&frame);
    // Erasing comes before the null test, so a cleared pane goes blank and a smaller picture
    // leaves no rest of a larger one.
    TbRectErase(frame);
    if (!fPicture)
        return;
    const TbRect p = PictureFrame(fPicture);
    // At full size from the pane's corner; what overflows is clipped by the pane.
    const TbRect at { frame.top, frame.left, int16_t(frame.top + (p.bottom - p.top)), int16_t(frame.left + (p.right - p.left)) };
    // The clip belongs to the port, not to this view, so the old region is put back after drawing
    // and the temporary region is freed.
    TbRgnHandle saved = TbRegionNew();
    TbClipGetRegion(saved);
    TbClipSetRect(frame);
    TbPictureDraw(fPicture, at);
    TbClipSetRegion(saved);
    TbRegionDispose(saved);
}

// Only the size of the rectangle is used, not its position. Table and form numbers count from 1,
// as the caller adds 1 to both indexes.
Handle MakeFormPreview(int16_t table, int16_t formIndex, const TbRect& rect)
{
    VPictData* data = MakeFormPicture(table, formIndex, int16_t(rect.right - rect.left), int16_t(rect.bottom - rect.top), -1, 0);
    if (!data)
        return nullptr;
    // The handle has to be detached before the wrapper is deleted; from then on the caller owns it
    // and must dispose of it.
    Handle picture = data->DetachHandle();
    delete data;
    return picture;
}

// The result is null for an id of 0 or less, an unreadable method or one that fails to load.
// Otherwise the caller owns the picture, whose text is copied from the loaded document, so nothing
// of the text area outlives the call.
Handle MakeMethodPreview(int16_t methodId, const TbRect& rect)
{
    if (methodId <= 0 || !Readable("CC7Q"_os, methodId))
        return nullptr;
    // The method editor's locked pane loads the method; its lines are drawn here.
    VView holder(nullptr);
    // Declared after the holder view, the area is destroyed before it, so its parent is still
    // there when it goes.
    std::unique_ptr<ME_MethodTextArea> area(InstallMethodTextArea(&holder, VRect(0, 0, rect.right - rect.left, rect.bottom - rect.top)));
    if (!area || !ShowMethodInArea(area.get(), methodId))
        return nullptr;
    const ME_Document& doc = area->Document();
    return RecordPreviewPicture(rect, [&] {
        TbTextSetFont(kPreviewFont);
        TbTextSetSize(kPreviewFontSize);
        TbTextSetStyle(0);
        TbFontInfo info {};
        TbFontGetMetrics(&info);
        const int16_t height = int16_t(info.ascent + info.descent + info.leading);
        int16_t v = int16_t(rect.top + 5 + info.ascent);
        // v is a baseline, so a line just below the bottom edge can still show its upper part.
        // With a bottom of 200 and an ascent of 10, baseline 209 is drawn and 210 ends the loop,
        // however long the method is.
        for (int32_t line = 0; line < doc.LineCount() && v < rect.bottom + info.ascent; ++line, v = int16_t(v + height)) {
            const std::string text = TbUtf16ToMacRoman(doc.LineText(line));
            TbPenSetLocation(int16_t(rect.left + 5), v);
            // The byte count is a 16-bit number, so a longer line is cut at 32767 bytes instead of
            // wrapping to a negative count.
            TbTextDrawBytes(text.data(), 0, int16_t(std::min<size_t>(text.size(), 32767)));
        }
    });
}

// The pane's size moved to the origin. An object named "@Preview@" wins over "explo_preview"; with
// neither the rectangle is empty, which RecordPreviewPicture raises to one pixel each way.
TbRect ExplorerDialog::PreviewRect() const
{
    for (const FormItem& o : fItems)
        if (o.name == "@Preview@")
            return TbRect { 0, 0, int16_t(o.rect.bottom - o.rect.top), int16_t(o.rect.right - o.rect.left) };
    for (const FormItem& o : fItems)
        if (o.name == "explo_preview")
            return TbRect { 0, 0, int16_t(o.rect.bottom - o.rect.top), int16_t(o.rect.right - o.rect.left) };
    return TbRect { 0, 0, 0, 0 };
}

// Finds where the selection's comment is stored. A result with type 0 means there is no comment to
// show, and editable is cleared first so that the early returns leave it false.
CommentResource ExplorerDialog::CommentOf(Object7Q* item, bool* editable) const
{
    *editable = false;
    // The methods page's database methods, form methods and triggers: their code's.
    if (fPage == kExplorerMethodsPage && (!item || item->GetKindCode() != kItemMethod)) {
        // These lines may have no item, or an item that is a form or table, so the code id behind
        // the line decides. Code 0 means the line has no code and therefore no comment.
        const int16_t code = ExplorerCodeOfLine(SelectedMethodsLine());
        if (code == 0)
            return {};
        *editable = Readable("CC7Q"_os, code) && Editable("CC7Q"_os, code);
        return CommentResourceOf(kCommentMethod, 0, code);
    }
    if (!item)
        return {};
    switch (item->GetKindCode()) {
    case kItemTable: {
        // The index counts from 0 and resource ids from 1, hence the added 1. The selected field
        // is passed on negated: field 3 goes in as -3 and comes back as comment id 3, while 0
        // selects the table's own comment.
        const int32_t index = static_cast<Object7QTable*>(item)->Index();
        *editable = Readable("FI7Q"_os, index + 1);
        // A field line's comment is the field's.
        return CommentResourceOf(kCommentTableOrField, Object7QTable::TableCode(index), -SelectedTableField());
    }
    case kItemForm:
        *editable = Readable("FO7Q"_os, item->Number()) && Editable("FO7Q"_os, item->Number());
        return CommentResourceOf(kCommentForm, 0, item->Number());
    case kItemMethod:
        *editable = Readable("CC7Q"_os, item->Number()) && Editable("CC7Q"_os, item->Number());
        return CommentResourceOf(kCommentMethod, 0, item->Number());
    // The trash group has no comment at all. Another group's comment can be read anywhere but
    // changed only when the group is outside a module and its container type matches.
    case kItemGroup:
        *editable = !item->IsInModule() && item->GetContainerType() == "#GRP"_os && item->Number() != kTrashGroupId;
        return item->Number() == kTrashGroupId ? CommentResource {} : CommentResourceOf(kCommentGroup, 0, item->Number());
    default: return {};
    }
}

namespace {

// The style table is copied into a string so two states can be compared byte for byte, and the
// handle is freed here. No text record gives an empty string.
std::string StyleTableOf(TbTextEdit* te)
{
    std::string out;
    if (Handle styles = te ? TbTextEditGetStyleTable(te, 0, TbTextEditLength(te)) : nullptr) {
        if (*styles)
            out.assign(*styles, size_t(TbHandleGetSize(styles)));
        TbHandleDispose(styles);
    }
    return out;
}

} // namespace

// Writes the text area back to the place in fCommentAt. Text and styles are compared with what was
// loaded, so looking at a comment, or only moving its selection, writes nothing.
void ExplorerDialog::SaveComment()
{
    if (!fCommentView || fCommentAt.type == 0 || !fCommentEditable)
        return;
    TbTextEdit* te = fCommentView->Record();
    CommentRecord record;
    record.text = fCommentView->Text();
    record.styles = StyleTableOf(te);
    if (record.text == fCommentLoaded && record.styles == fCommentStylesLoaded)
        return;
    record.selectionStart = te ? te->selStart : int32_t(record.text.size());
    record.selectionEnd = te ? te->selEnd : int32_t(record.text.size());
    // The loaded copies change only after a successful write. After a failure they still differ
    // from the area, so the next call tries again.
    if (WriteComment(fCommentAt.type, fCommentAt.id, record)) {
        fCommentLoaded = record.text;
        fCommentStylesLoaded = record.styles;
    }
}

// Switches the pane to the comment of the given item and returns true when it loaded one. With
// force set, the comment is stored and read again even if it is the one on show.
bool ExplorerDialog::ShowObjectComment(Object7Q* item, bool force)
{
    bool editable = false;
    const CommentResource where = CommentOf(item, &editable);
    ShowObject("explo_preview", false);
    ShowObject("explo_me_editor", false);
    ShowObject("explo_html", false);
    ShowObject("explo_comment", true);
    SetText("explo_item_visible", "explo_comment");
    // A refresh for the same object stops here, so the text being typed and its selection are left
    // alone.
    if (!force && where == fCommentAt && fCommentView)
        return false;
    // This has to run before fCommentAt changes; afterwards the old object's text would be stored
    // under the new object.
    SaveComment();
    fCommentAt = where;
    fCommentEditable = editable && where.type != 0;
    CommentRecord record;
    // An object without a stored comment shows an empty one that can still be typed into. The
    // reset also drops anything a failed read left in the record.
    if (where.type == 0 || !ReadComment(where.type, where.id, record))
        record = CommentRecord {};
    fCommentLoaded = record.text;
    if (fCommentView) {
        if (TbTextEdit* te = fCommentView->Record()) {
            // The area's own style is sampled once, while it is still empty. After the first
            // styled comment has been loaded, that style could no longer be read from it.
            if (fCommentPlainStyles.empty() && TbTextEditLength(te) == 0)
                fCommentPlainStyles = StyleTableOf(te);
            TbTextEditReplaceText(te, record.text.data(), int32_t(record.text.size()));
            // The record's own runs, else the area's style (not the last comment's).
            const std::string& styles = record.styles.empty() ? fCommentPlainStyles : record.styles;
            // If the text area refuses the comment's style table, the plain one is applied
            // instead, so the text does not keep the runs of the comment before it.
            if (!styles.empty() &&
                TbTextEditApplyStyleTable(te, 0, TbTextEditLength(te), styles.data(), int32_t(styles.size())) != noErr &&
                !fCommentPlainStyles.empty())
                TbTextEditApplyStyleTable(te, 0, TbTextEditLength(te), fCommentPlainStyles.data(),
                    int32_t(fCommentPlainStyles.size()));
            TbTextEditRecalc(te);
            const int32_t length = TbTextEditLength(te);
            // A stored selection may lie outside the text. With a length of 25, a stored 10 to 40
            // becomes 10 to 25, and an end before the start collapses to the start.
            const int32_t from = std::clamp(record.selectionStart, 0, length);
            TbTextEditSelectRange(te, from, std::clamp(record.selectionEnd, from, length));
        }
        fCommentView->SetEnabled(fCommentEditable, true);
        fCommentView->Invalidate();
    }
    // Loaded unchanged: stored again only when the designer changes something.
    fCommentStylesLoaded = fCommentView ? StyleTableOf(fCommentView->Record()) : record.styles;
    return true;
}

// Applies one menu choice to the selection. The meaning of data depends on the code: a Pascal
// string's address for font and size, a number for face and colour, unused for the insertions. The
// change stays in the text area until SaveComment runs.
bool ExplorerDialog::CommentCommand(int32_t code, intptr_t data)
{
    TbTextEdit* te = fCommentView ? fCommentView->Record() : nullptr;
    if (!te || !fCommentEditable || fCommentAt.type == 0)
        return false;
    TbTextStyle style;
    int16_t mode = 0;
    std::string inserted;
    // Only the font and size cases may read through this pointer; for the others data is a plain
    // number.
    const auto* text = reinterpret_cast<const uint8_t*>(data);
    switch (code) {
    case kCommentFontCommand:
        mode = kTbStyleFont;
        if (!CommentFontOfItem(text, &style.font))
            return false;
        break;
    case kCommentSizeCommand:
        mode = kTbStyleSize;
        if (!CommentSizeOfItem(text, &style.size))
            return false;
        break;
    case kCommentFaceCommand:
        mode = kTbStyleFace;
        style.face = uint8_t(data & 0x7F);
        break;
    case kCommentColorCommand:
        mode = kTbStyleColor;
        // Red is in the low byte, then green, then blue. Multiplying by 257 spreads 8 bits over
        // 16, so 0xCC becomes 0xCCCC and 0xFF becomes 0xFFFF.
        style.red = uint16_t((data & 0xFF) * 257);
        style.green = uint16_t((data >> 8 & 0xFF) * 257);
        style.blue = uint16_t((data >> 16 & 0xFF) * 257);
        break;
    case kCommentInsertUserCommand:
    case kCommentInsertDateCommand:
    case kCommentInsertTimeCommand: inserted = CommentInsertion(code, true); break;
    default: return false;
    }
    // The edit runs with the window's port current, and the port that was current before is set
    // again afterwards.
    TbPort* saved = TbPortCurrent();
    if (TbWindow* w = Window())
        TbPortSetCurrent(&w->port);
    if (mode != 0)
        TbTextEditApplyStyle(te, mode, style);
    else if (!inserted.empty())
        TbTextEditInsertAtSelection(te, inserted.data(), int32_t(inserted.size()));
    TbTextEditRecalc(te);
    TbPortSetCurrent(saved);
    fCommentView->Invalidate();
    return true;
}

// Picks the four lowest free menu ids below 256, because a parent item keeps its sub-menu's id in
// its one-byte mark. If 1 and 3 are taken and kExplorerNewMenu is none of these, the result is 2,
// 4, 5 and 6. Places left at 0 mean too few were free.
std::array<int16_t, 4> ExplorerCommentSubmenuIds()
{
    std::array<int16_t, 4> ids {};
    size_t k = 0;
    for (int16_t id = 1; id < 256 && k < ids.size(); ++id)
        if (id != kExplorerNewMenu && !TbMenuFindById(id) && !TbMenuFindSubmenu(id))
            ids[k++] = id;
    return ids;
}

namespace {

// The comment menu's resources and what the items of its sub-menus set, by position.
constexpr int16_t kCommentMenu = 560;
constexpr int16_t kCommentSizeMenu = 561;
constexpr int16_t kCommentStyleMenu = 562;
constexpr int16_t kCommentColourMenu = 563;
// Indexed by item position less one, so the order must match the style menu's items. The first
// entry clears the face and the others set one style bit each.
constexpr int32_t kCommentFaces[] = { 0, 1, 2, 4, 8, 16 };
// Packed as CommentCommand unpacks them, with red in the low byte: 0x0000CC is a red and 0xCC0000
// a blue.
constexpr int32_t kCommentColours[] = { 0x000000, 0x0000CC, 0x008800, 0xCC0000, 0x808080 };

} // namespace

// Builds the menu for one use, tracks it, takes it down and then runs the choice. It returns false
// when the menu is missing, nothing was chosen or the command did nothing.
bool ExplorerDialog::CommentContextMenu(TbPoint where)
{
    TbMenu* menu = TbMenuGetResource(kCommentMenu);
    if (!menu)
        return false;
    const std::array<int16_t, 4> ids = ExplorerCommentSubmenuIds();
    std::vector<TbMenu*> subs;
    Str255 title = {};
    TbMenuItemGetText(menu, 1, title);
    TbMenu* fonts = TbMenuNew(ids[0], title);
    if (fonts)
        for (const TbFontEntry& f : TbFontTable())
            if (!f.fixed && !f.name.empty() && f.name.size() < 256) {
                Str255 name = {};
                name[0] = uint8_t(f.name.size());
                std::memcpy(name + 1, f.name.data(), f.name.size());
                TbMenuAppend(fonts, name);
            }
    TbMenu* parts[4] = { fonts, TbMenuGetResource(kCommentSizeMenu), TbMenuGetResource(kCommentStyleMenu),
        TbMenuGetResource(kCommentColourMenu) };
    const bool editable = fCommentView && fCommentEditable && fCommentAt.type != 0;
    for (int16_t k = 0; k < 4; ++k) {
        TbMenu* sub = parts[k];
        // A missing or empty sub-menu, or one without a free id, only disables its parent item.
        // The other items keep their positions, on which the ids and the tests below depend.
        if (!sub || ids[size_t(k)] == 0 || TbMenuItemCount(sub) == 0) {
            if (sub)
                TbMenuDispose(sub);
            TbMenuItemDisable(menu, int16_t(k + 1));
            continue;
        }
        // The resource's own id, such as 561, would not fit in the mark byte, so the sub-menu
        // takes one of the free ids.
        sub->id = ids[size_t(k)];
        TbMenuInsertSubmenu(sub);
        TbMenuItemSetKey(menu, int16_t(k + 1), kTbMenuKeySubmenu);
        TbMenuItemSetMark(menu, int16_t(k + 1), uint8_t(sub->id));
        subs.push_back(sub);
    }
    if (!editable)
        for (int16_t item = 1; item <= TbMenuItemCount(menu); ++item)
            TbMenuItemDisable(menu, item);
    const int32_t choice = TbMenuPopUpTrack(menu, where.v, where.h, 1);
    // The high word is the menu's id and the low word its item. For example 0x02300007 is item 7
    // of menu 560, which inserts the date.
    const int16_t from = int16_t(choice >> 16), item = int16_t(choice & 0xFFFF);
    Str255 itemText = {};
    int32_t code = 0;
    intptr_t data = 0;
    // The item's text is copied out while the menus still exist. Since itemText lives until the
    // end of this method, the address put in data is still good when CommentCommand reads it.
    for (TbMenu* sub : subs)
        if (sub->id == from && item >= 1 && item <= TbMenuItemCount(sub))
            TbMenuItemGetText(sub, item, itemText);
    if (from == ids[0] && itemText[0]) {
        code = kCommentFontCommand;
        data = reinterpret_cast<intptr_t>(itemText);
    } else if (from == ids[1] && itemText[0]) {
        code = kCommentSizeCommand;
        data = reinterpret_cast<intptr_t>(itemText);
    } else if (from == ids[2] && item >= 1 && size_t(item) <= std::size(kCommentFaces)) {
        code = kCommentFaceCommand;
        data = kCommentFaces[item - 1];
    } else if (from == ids[3] && item >= 1 && size_t(item) <= std::size(kCommentColours)) {
        code = kCommentColorCommand;
        data = kCommentColours[item - 1];
    } else if (from == kCommentMenu) {
        code = item == 6 ? kCommentInsertUserCommand : item == 7 ? kCommentInsertDateCommand
                     : item == 8 ? kCommentInsertTimeCommand : 0;
    }
    for (TbMenu* sub : subs) {
        // Each sub-menu leaves the menu list before it is disposed of, which also frees its id for
        // the next time the menu opens.
        TbMenuRemove(sub->id);
        TbMenuDispose(sub);
    }
    TbMenuDispose(menu);
    return code != 0 && CommentCommand(code, data);
}

// A comment being hidden is stored first. Exactly one of the two buttons is on: cShowb2 with the
// comment, cShowb1 with the preview.
void ExplorerDialog::SetCommentShown(bool on)
{
    if (!on)
        SaveComment();
    fCommentShown = on;
    SetLong("cShowb1", on ? 0 : 1);
    SetLong("cShowb2", on ? 1 : 0);
    UpdateExplorerPreview();
}

// Brings the pane in line with the selection in one of two ways: show the comment and return, or
// build a picture, store the open comment and hand the picture to the view. A picture that stays
// null blanks the pane.
void ExplorerDialog::UpdateExplorerPreview()
{
    if (!fDesc)
        return;
    Object7Q* item = SelectedItem();
    Handle picture = nullptr;
    // In another mode, or with the Option key down, nothing is computed: an open comment is still
    // stored below and the pane goes blank.
    const bool compute = fPrefs.mode == 2 && !IsOptionKeyDown();
    const TbRect rect = PreviewRect();
    const bool listed = fPage == kExplorerTablesPage || fPage == kExplorerFormsPage || fPage == kExplorerMethodsPage ||
                        fPage == kExplorerGroupsPage || fPage == kExplorerTrashPage;
    // Selecting a subtable line turns the comment off, buttons included, and it stays off when the
    // selection moves on.
    if (fCommentShown && SelectedSubtableLine()) {
        fCommentShown = false;
        SetLong("cShowb1", 1);
        SetLong("cShowb2", 0);
    }
    // The methods page gets through without an item, because a line there may stand for code
    // alone; CommentOf handles that case.
    if (compute && (item || fPage == kExplorerMethodsPage) && listed && fCommentShown) {
        // A group shows its own comment; the other kinds' the pane finds.
        if (item && item->GetKindCode() == kItemGroup)
            item->ShowComment(true);
        else
            ShowObjectComment(item, false);
        SyncItems();
        return;
    }
    if (compute && (fPage == kExplorerConstantsPage || fPage == kExplorerCommandsPage)) {
        auto* list = dynamic_cast<AItemListView*>(PageList(fPage));
        // A line's icon tells what it is. Lines with neither of the two icons below get no
        // picture.
        ListItemHandle h = list ? list->GetSelectedItem() : nullptr;
        if (h && (*h)->iconId == kExplorerConstantIcon)
            picture = MakeConstantPreview((*h)->number, int16_t((*h)->ref), rect);
        else if (h && (*h)->iconId == kExplorerCommandIcon) {
            SetLong("explo_num_command", (*h)->ref);
            picture = MakeCommandPreview((*h)->ref, rect);
        }
    }
    // The methods page's other lines show their code; a form or table without one
    // shows itself.
    bool drawn = false;
    if (compute && fPage == kExplorerMethodsPage && !fCommentShown) {
        const ExplorerLine line = SelectedMethodsLine();
        // A method item answers 0 here and is drawn by the switch below. For other lines drawn is
        // set even if no picture came back, so code that may not be read leaves the pane blank
        // instead of showing its form or table.
        if (const int16_t code = line.item && line.item->GetKindCode() == kItemMethod ? int16_t(0) : ExplorerCodeOfLine(line)) {
            picture = MakeMethodPreview(code, rect);
            drawn = true;
        }
        drawn = drawn || !line.item;
    }
    if (compute && item && listed && !drawn) {
        switch (item->GetKindCode()) {
        case kItemForm: {
            auto* form = static_cast<Object7QForm*>(item);
            if (Readable("FO7Q"_os, form->Number()))
                picture = MakeFormPreview(int16_t(form->TableIndex() + 1), int16_t(form->Position() + 1), rect);
            break;
        }
        case kItemMethod: picture = MakeMethodPreview(int16_t(item->Number()), rect); break;
        case kItemTable: {
            const int16_t table = int16_t(static_cast<Object7QTable*>(item)->Index() + 1);
            Handle fields = nullptr;
            int16_t field = 0;
            // With a field line selected, the field is drawn from the array it belongs to;
            // otherwise the whole table is drawn.
            if (SelectedFieldOf(&fields, &field))
                picture = MakeFieldArrayPreview(fields, field, rect);
            else
                picture = MakeTablePreview(table);
            break;
        }
        default: picture = item->MakePreview(rect); break;
        }
    }
    // Storing comes before clearing, since SaveComment needs fCommentAt. Once that is cleared,
    // returning to the same object's comment loads it again.
    SaveComment();
    fCommentAt = {};
    ShowObject("explo_comment", false);
    ShowObject("explo_me_editor", false);
    ShowObject("explo_html", false);
    ShowObject("explo_preview", true);
    SetText("explo_item_visible", "explo_preview");
    // The view takes the picture over, null included. Without a view the handle has no other owner
    // and is freed here.
    if (fPreviewView)
        fPreviewView->SetPicture(picture);
    else if (picture)
        TbHandleDispose(picture);
    SyncItems();
}

// The handle is only lent: the view still owns it and frees it at the next SetPicture.
Handle ExplorerDialog::PreviewPicture() const { return fPreviewView ? fPreviewView->Picture() : nullptr; }
