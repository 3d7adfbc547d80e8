/*
 * Connects a quick report document with the two builder views that show it, and offers the whole
 * as an area that a dialog, the language or an offscreen caller can drive. Changes go to the
 * document first and then through Refresh to the view. Selection and most commands travel through
 * a small adapter, which picks the list or the cross view by the report's kind at the moment of
 * the call. The views hold the document they show, so a loaded document means new views, and views
 * are destroyed before their document.
 */
#include "data/report/QRArea.h"

#include "data/report/QRDataRef.h"
#include "data/report/QROutput.h"
#include "data/report/QRPackage.h"
#include "engine/database/CurrentSelections.h"
#include "forms/entry/EntryProcess.h"
#include "framework/core/VEngine.h"
#include "framework/files/VHandleStream.h"
#include "framework/graphics/VScreenPainter.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cstring>

namespace {

// The builder's views as the area uses them: the cross view for a cross table, the
// list view otherwise.
class BuilderViews : public CQR_AreaView {
public:
    // Holds a reference to the area that owns it, so it must not outlive that area.
    explicit BuilderViews(CQR_BuilderPlugin& area) : fArea(area) {}
    // Looked up on each call and not kept, because MakeViews replaces both views and the kind can
    // change between calls.
    CQR_BuilderView* Current() const
    {
        if (fArea.GetReportKind() == CQR_Document::kCrossTable)
            return fArea.CrossView();
        return fArea.ListView();
    }
    bool HandleCommand(int32_t command, int32_t value) override
    {
        CQR_BuilderView* view = Current();
        if (!view)
            return false;
        // The view is called with 0 below, so a value other than 0 reaches it through the area's
        // stored number for the command. A value of 0 leaves the stored number as it is.
        if (value != 0)
            fArea.SetCommandLong(command, value);
        return view->HandleCommand(nullptr, command, 0);
    }
    bool ExecuteCommand(int32_t command) override
    {
        CQR_BuilderView* view = Current();
        return view && view->DoCommand(command);
    }
    void Refresh() override
    {
        if (fArea.GetReportKind() == CQR_Document::kCrossTable) {
            if (fArea.CrossView())
                fArea.CrossView()->Relayout();
        } else if (fArea.ListView()) {
            fArea.ListView()->Refresh();
        }
    }
    void GetSelection(int32_t bounds[4]) const override
    {
        const CQR_BuilderView* view = Current();
        QRSelection s = view ? view->Selection() : QRSelection();
        // A selection that does not exist is cleared first, so that leftover bounds do not reach
        // the caller.
        if (!s.Exists())
            s.Clear();
        bounds[0] = s.firstColumn;
        bounds[1] = s.firstRow;
        bounds[2] = s.lastColumn;
        bounds[3] = s.lastRow;
    }
    void SetSelection(int32_t left, int32_t top, int32_t right, int32_t bottom) override
    {
        // A cross table ignores a selection set from outside.
        if (fArea.GetReportKind() != CQR_Document::kCrossTable && fArea.ListView())
            fArea.ListView()->SelectRange(left, top, right, bottom);
    }
    int32_t TakeDropColumn() override
    {
        CQR_BuilderView* view = Current();
        return view ? view->GetDropColumn() : 0;
    }

private:
    CQR_BuilderPlugin& fArea;
};

} // namespace

QRPendingEditor& PendingReportEditor()
{
    // A one-time hand-over: whoever opens an editor fills it in, and the next area constructed
    // takes the dialog, document and table and empties it. An area made in between would take what
    // was meant for another.
    static QRPendingEditor pending;
    return pending;
}

CQR_BuilderPlugin::CQR_BuilderPlugin(bool offscreen, int16_t table, const QRAreaRect& rect)
    : fRect(rect), fOffscreen(offscreen), fCommandStates(kCommandStates, 1)
{
    QRPendingEditor& pending = PendingReportEditor();
    fDialog = pending.dialog;
    pending.dialog = nullptr;
    // A table number below 1 becomes table 1. A pending table above 0 wins over it for the
    // document, while fTable keeps the area's own.
    fTable = table < 1 ? 1 : table;
    const int16_t documentTable = pending.table > 0 ? pending.table : fTable;
    // Made before any loading, because LoadDocument takes the table from the present document and
    // keeps that document when reading fails.
    fDocument = std::make_unique<CQR_Document>(this, documentTable);
    if (pending.document != nullptr) {
        // The handle stays the dialog's (the table's remembered document).
        LoadDocument(pending.document);
        pending.document = nullptr;
    }
    pending.table = -1;
    fPartVisible.fill(1);
    if (offscreen) {
        // All commands start enabled by the initializer; offscreen, the toggles of the tool parts
        // are switched off again.
        for (int32_t c = kFirstToggle; c <= kLastToggle; ++c)
            fCommandStates[size_t(c)] = 0;
    } else {
        for (int32_t c = 1; c <= 6; ++c)
            SetCommandString(c, std::string());
        for (int32_t c = 30; c <= 33; ++c)
            SetCommandState(c, true);
        // The pop-up of the third colour, item 1 of the package's texts.
        uint8_t items[256] = {};
        GetIndexedString(items, kReportPackageTexts, 1);
        // The text is length-prefixed: the first byte is the count, the characters follow it.
        SetCommandString(1005, std::string(reinterpret_cast<const char*>(items + 1), items[0]));
    }
    // The reference is kept because the destructor needs it to take the area off the package's
    // list.
    fReference = CQuickReportPackage::Ensure().AddArea(this);
    MakeViews();
}

void CQR_BuilderPlugin::MakeViews()
{
    // The views hold the document they show: a new document gets new views.
    fListView.reset();
    fCrossView.reset();
    // The base class gets the document before the views are built on this area.
    SetDocument(fDocument.get());
    // Both views are made whatever the kind, so SetReportKind can switch between them without
    // building anything.
    fListView = std::make_unique<CQR_BuilderListView>(nullptr, this);
    fCrossView = std::make_unique<CQR_BuilderXView>(nullptr, this);
    // The adapter survives a change of document, since it asks the area for its views on each
    // call.
    if (!fBuilderViews)
        fBuilderViews = std::make_unique<BuilderViews>(*this);
    // A view installed by someone else stays in charge; the adapter fills an empty place.
    if (!fView)
        fView = fBuilderViews.get();
    fListView->Refresh();
    fCrossView->Relayout();
}

std::string CQR_BuilderPlugin::PackageMethodName() const
{
    CQuickReportPackage* package = CQuickReportPackage::Current();
    // Empty when no package is running.
    return package ? package->CommandMethod() : std::string();
}

CQR_BuilderPlugin::~CQR_BuilderPlugin()
{
    if (CQuickReportPackage* package = CQuickReportPackage::Current())
        package->RemoveArea(this, fReference);
    // Cleared first, so that a Refresh or selection call arriving during the teardown finds no
    // view to forward to.
    fView = nullptr;
    fListView.reset();
    fCrossView.reset();
    // The document's output may still tell the owner while it goes.
    fDocument.reset();
}

CQR_BuilderView* CQR_BuilderPlugin::CurrentView() const
{
    // The same choice as the adapter's Current, for the drawing and mouse code that talks to the
    // view directly.
    if (GetReportKind() == CQR_Document::kCrossTable)
        return fCrossView.get();
    return fListView.get();
}

void CQR_BuilderPlugin::DrawAt(const TbRect& area)
{
    TbPort* port = TbPortCurrent();
    // Without a current port or a device context nothing is drawn.
    gdi::HDC dc = port ? TbPortGetDC() : nullptr;
    if (!dc)
        return;
    VScreenPainter painter(dc);
    painter.Begin(dc);
    DrawInto(painter, area);
    painter.End();
}

void CQR_BuilderPlugin::DrawInto(VPainter& painter, const TbRect& area)
{
    CQR_BuilderView* view = CurrentView();
    const int32_t width = area.right - area.left, height = area.bottom - area.top;
    if (!view || width <= 0 || height <= 0)
        return;
    // The view takes the area's size before it draws; an unchanged size is not set again.
    if (view->GetWidth() != width || view->GetHeight() != height)
        view->SetSize(width, height, 0);
    painter.SaveClip(false);
    painter.SetClipRect(VRect(area.left, area.top, width, height), true);
    // The view draws in its content's coordinates.
    painter.PushOrigin(area.left - view->GetScrollX(), area.top - view->GetScrollY());
    view->Draw(painter);
    painter.PopOrigin();
    painter.RestoreClip();
}

void CQR_BuilderPlugin::ClickAt(const TbRect& area, TbPoint where, bool doubleClick, bool control, bool shift)
{
    CQR_BuilderView* view = CurrentView();
    if (!view)
        return;
    // The point is relative to the area's corner. The view is given the area's size here too, as a
    // click may come before the first drawing.
    const int32_t width = area.right - area.left, height = area.bottom - area.top;
    if (width > 0 && height > 0 && (view->GetWidth() != width || view->GetHeight() != height))
        view->SetSize(width, height, 0);
    bool leftEdge = false;
    if (control) {
        // The context menu of what is under the mouse, where the mouse is.
        TbPoint origin { area.top, area.left };
        TbPortLocalToGlobal(&origin);
        // PopUpMenu adds the view's point to this screen origin, and it does so only while
        // fOnDialog is set. Both must therefore be in place before the view handles the press, and
        // the flag must be cleared after it.
        fScreenOrigin = origin;
        fOnDialog = true;
        VClic click(where.h, where.v, 0, false, true, control, false, shift, 1, 0);
        view->RightMouseDown(click);
        fOnDialog = false;
        Refresh();
        return;
    }
    // No column at the point: an ordinary press for the view, with a click count of 2 for a double
    // click. Any other answer starts the column drag below.
    if (view->ColumnAtPoint(where.h, where.v, &leftEdge) < 0) {
        VClic click(where.h, where.v, 0, false, false, control, false, shift, int16_t(doubleClick ? 2 : 1), 0);
        view->MouseDown(click);
        return;
    }
    // The edge follows the mouse (in the window's coordinates) until the button is up.
    view->EndCellEdit();
    const VClic down(where.h, where.v, 0, false, false, control, false, shift, 1, 0);
    CQR_ColResizeDragger drag(view, view, down);
    drag.Start();
    // TbMouseGetLocal answers in window coordinates, so the start is moved from the area's to the
    // window's: an area top of 40 and a point at 5 give 45. Without this the first step would jump
    // by the area's offset.
    TbPoint last { int16_t(area.top + where.v), int16_t(area.left + where.h) };
    auto follow = [&] {
        TbPoint now {};
        TbMouseGetLocal(&now);
        // The dragger gets the distance since the last call, not the total, and nothing while the
        // mouse rests.
        if (now.h != last.h || now.v != last.v)
            drag.Move(now.h - last.h, now.v - last.v);
        last = now;
    };
    // Does not return until the button is released.
    while (TbMouseStillDown())
        follow();
    // Once more after the release, so that a movement since the last round still counts.
    follow();
    Refresh();
}

void CQR_BuilderPlugin::ShowSelectionMenu(TbPoint screen)
{
    CQR_BuilderView* view = CurrentView();
    if (!view)
        return;
    // Brings the command states up to date before the menu items are collected.
    view->UpdateCommands();
    std::vector<CQR_MenuItem> items;
    if (CQR_BuilderXView* cross = GetReportKind() == CQR_Document::kCrossTable ? CrossView() : nullptr) {
        // The first selected of the nine cells (none: no menu, as a press beside them).
        for (int32_t n = 1; n < 9 && items.empty(); ++n)
            if (cross->Cell(n) && cross->Cell(n)->selected)
                items = cross->ContextMenuItems(n);
    } else if (CQR_BuilderListView* list = ListView()) {
        // Starts at -1, which stands for no cell. Unless both the column and the row are 0 or
        // more, the list view is asked for its items at -1, -1.
        int32_t b[4] = { -1, -1, -1, -1 };
        GetSelection(b);
        items = b[0] >= 0 && b[1] >= 0 ? list->ContextMenuItems(b[0], b[1]) : list->ContextMenuItems(-1, -1);
    }
    if (items.empty())
        return;
    // As in ClickAt, the origin and the flag send the view's pop-up to the toolbox menu at this
    // screen point.
    fScreenOrigin = screen;
    fOnDialog = true;
    // The menu's place is the screen point itself.
    view->RunContextMenu(items, VPoint(view->GetScrollX(), view->GetScrollY()));
    fOnDialog = false;
    Refresh();
}

int32_t CQR_BuilderPlugin::PopUpMenu(CQR_BuilderView& view, const std::vector<std::string>& items, const VPoint& at)
{
    // Outside a dialog call the base class shows the menu; fScreenOrigin has no current meaning
    // then.
    if (!fOnDialog)
        return CQR_BuilderArea::PopUpMenu(view, items, at);
    if (items.empty())
        return 0;
    // The number the framework's pop-ups of texts use.
    constexpr int16_t kPopUpMenuId = 9002;
    TbMenu* menu = TbMenuNew(kPopUpMenuId, nullptr);
    if (menu == nullptr)
        return 0;
    static const uint8_t kPlaceholder[2] = { 1, 'x' };
    // Item numbers are 16-bit, which bounds the loop; a title is cut at 255 bytes because its
    // length is stored in one byte.
    for (size_t i = 0; i < items.size() && i < 0x7FFF; ++i) {
        TbMenuAppend(menu, kPlaceholder);
        uint8_t text[256];
        const size_t n = std::min<size_t>(items[i].size(), 255);
        text[0] = uint8_t(n);
        std::memcpy(text + 1, items[i].data(), n);
        TbMenuItemSetText(menu, int16_t(i + 1), text); // literally: no metacharacters
    }
    const int32_t chosen = TbMenuPopUpTrack(menu, int16_t(fScreenOrigin.v + at.y), int16_t(fScreenOrigin.h + at.x), 0);
    TbMenuDispose(menu);
    // The item number is in the low word and the menu's number in the high word. The third item
    // gives 3, and 0 means nothing was chosen.
    return chosen & 0xFFFF;
}

void CQR_BuilderPlugin::Refresh()
{
    if (fOffscreen)
        return;
    // Counted even when there is no view to refresh; an offscreen area neither counts nor draws.
    ++fRefreshes;
    if (fView)
        fView->Refresh();
}

// ---- kind, sorts, columns

void CQR_BuilderPlugin::SetReportKind(int32_t kind)
{
    if (kind != CQR_Document::kListReport && kind != CQR_Document::kCrossTable)
        return;
    // The column options are set only on a real change of kind, so that naming the present kind
    // again does not overwrite them.
    if (kind != fDocument->Kind()) {
        fDocument->SetKind(kind);
        // The three fixed columns of a cross table keep their widths apart.
        if (kind == CQR_Document::kCrossTable)
            for (int32_t c = 0; c < 3; ++c)
                fDocument->SetColumnOptionA(c, true);
    }
    Refresh();
}

void CQR_BuilderPlugin::SetSorts(const std::vector<int16_t>& sorts)
{
    fDocument->SetSortList(sorts);
    Refresh();
}

bool CQR_BuilderPlugin::InsertColumn(int32_t position, const std::string& text)
{
    // A cross table has its three fixed columns and takes no others.
    if (fDocument->Kind() != CQR_Document::kListReport)
        return false;
    const bool added = fDocument->AddFieldColumn(position, text) != 0;
    Refresh();
    return added;
}

void CQR_BuilderPlugin::DeleteColumn(int32_t column)
{
    fDocument->DeleteColumn(column);
    Refresh();
}

std::string CQR_BuilderPlugin::GetColumnTitle(int32_t column) const
{
    const CQR_Column* c = fDocument->Column(column);
    return c ? c->title : std::string();
}

void CQR_BuilderPlugin::SetColumnString(int32_t column, const std::string& title)
{
    fDocument->SetColumnTitle(column, title);
    // An automatic width depends on the title, so the width in effect goes back to -1; a fixed
    // width stays.
    if (CQR_Column* c = fDocument->Column(column); c && c->automaticWidth)
        c->effectiveWidth = -1;
    Refresh();
}

std::string CQR_BuilderPlugin::GetColumnObject(int32_t column) const
{
    const CQR_Column* c = fDocument->Column(column);
    std::string text;
    // Empty both for a column that does not exist and for one without a reference.
    if (c && c->Reference())
        c->Reference()->GetName(text, fDocument->Table(), false);
    return text;
}

bool CQR_BuilderPlugin::SetColumnObject(int32_t column, const std::string& text)
{
    const bool set = fDocument->SetColumnReference(column, text) != 0;
    Refresh();
    return set;
}

void CQR_BuilderPlugin::AddFieldToColumn(int32_t column, int16_t table, int16_t field)
{
    CQR_Column* c = fDocument->Column(column);
    if (!c)
        return;
    c->SetReference(std::make_unique<CQR_Data_Field_Ref>(table, field));
    fDocument->SetColumnTitle(column, c->title);
    Refresh();
}

bool CQR_BuilderPlugin::SetCrossSource(int32_t which, const std::string& text)
{
    // The three sources of a cross table are its columns 0 to 2, so a source is set like the
    // object of any column.
    if (fDocument->Kind() != CQR_Document::kCrossTable || which < 0 || which > 2)
        return false;
    return SetColumnObject(which, text);
}

bool CQR_BuilderPlugin::GetColumnHidden(int32_t column) const
{
    const CQR_Column* c = fDocument->Column(column);
    return c && c->hidden;
}

void CQR_BuilderPlugin::SetColumnHidden(int32_t column, bool hidden)
{
    fDocument->SetColumnHidden(column, hidden);
    Refresh();
}

int32_t CQR_BuilderPlugin::GetColumnWidth(int32_t column) const
{
    const CQR_Column* c = fDocument->Column(column);
    if (!c)
        return 0;
    // Automatic width answers 0, and option A is shown by the sign: a width of 120 with the option
    // answers -120. For an automatic width the option does not show, as 0 has no sign.
    const int32_t width = c->automaticWidth ? 0 : c->width;
    return c->optionA ? -width : width;
}

void CQR_BuilderPlugin::SetColumnWidth(int32_t column, int32_t width)
{
    // Below 1: automatic width.
    fDocument->SetColumnWidth(column, int16_t(std::clamp<int32_t>(width < 1 ? -1 : width, -1, 32767)));
    Refresh();
}

bool CQR_BuilderPlugin::GetColumnFlag(int32_t column) const
{
    const CQR_Column* c = fDocument->Column(column);
    return c && c->repeatValues;
}

void CQR_BuilderPlugin::SetColumnFlag(int32_t column, bool repeat)
{
    fDocument->SetColumnRepeatValues(column, repeat);
    Refresh();
}

std::string CQR_BuilderPlugin::GetColumnFormat(int32_t column) const
{
    const CQR_Column* c = fDocument->Column(column);
    if (!c)
        return {};
    // The one-character format "3" answers the character with code 3; "0" and longer formats come
    // back unchanged.
    const std::string& f = c->Format();
    // A stored reference to a list item reads back as the character of its number.
    if (f.size() == 1 && f[0] >= '1' && f[0] <= '9')
        return std::string(1, char(f[0] - '0'));
    return f;
}

void CQR_BuilderPlugin::SetColumnFormat(int32_t column, const std::string& format)
{
    fDocument->SetColumnFormat(column, format);
    Refresh();
}

// ---- lines and cells

int32_t CQR_BuilderPlugin::StyleLine(int32_t code) const
{
    // These two lie outside the numbered lines of a column and hold for both kinds of report; the
    // border methods refuse lines from 1000 up.
    if (code == -4)
        return 1000;
    if (code == -5)
        return 1001;
    const int32_t sorts = GetSortCount();
    if (fDocument->Kind() == CQR_Document::kCrossTable)
        return code >= 1 && code <= 3 ? code + 1 : -1;
    // A list report's lines are the title, the detail, one line for each sort and a last one. With
    // 2 sorts, -1 gives 0, -2 gives 1, codes 1 and 2 give 2 and 3, and -3 gives 4. A code outside
    // these gives -1.
    switch (code) {
    case -1: return 0;
    case -2: return 1;
    case -3: return sorts + 2;
    default: return code >= 1 && code <= sorts ? code + 1 : -1;
    }
}

int32_t CQR_BuilderPlugin::BreakLineNumber(int32_t code) const
{
    // The numbering of hidden lines differs from StyleLine's: the codes stay as they are and 0,
    // not -1, means there is no such line.
    if (fDocument->Kind() == CQR_Document::kCrossTable)
        return code >= 1 && code <= 3 ? code : 0;
    if (code == -1 || code == -2 || code == -3)
        return code;
    return code >= 1 && code <= GetSortCount() ? code : 0;
}

void CQR_BuilderPlugin::SetCellOrTitleText(int32_t column, int32_t line, const std::string& text)
{
    // A negative line stands for the column's title.
    if (line < 0)
        SetColumnString(column, text);
    else
        SetCellText(column, line, text);
}

std::string CQR_BuilderPlugin::GetCellText(int32_t column, int32_t cellLine) const
{
    CQR_Column* c = fDocument->Column(column);
    const CQR_BreakLine* l = c ? c->Line(cellLine + 1) : nullptr;
    return l ? l->text : std::string();
}

void CQR_BuilderPlugin::SetCellText(int32_t column, int32_t cellLine, const std::string& text)
{
    fDocument->SetLineText(column, cellLine + 1, text);
    Refresh();
}

uint8_t CQR_BuilderPlugin::GetCellOperators(int32_t column, int32_t cellLine) const
{
    CQR_Column* c = fDocument->Column(column);
    const CQR_BreakLine* l = c ? c->Line(cellLine + 1) : nullptr;
    return l ? l->subtotals : 0;
}

void CQR_BuilderPlugin::SetColumnCellOption(int32_t column, int32_t cellLine, uint8_t bits)
{
    fDocument->SetLineSubtotals(column, cellLine + 1, bits);
    Refresh();
}

const CQR_FontInfo* CQR_BuilderPlugin::GetLineStyle(int32_t column, int32_t code) const
{
    // Null for a code that names no line in this kind of report.
    const int32_t line = StyleLine(code);
    return line < 0 ? nullptr : fDocument->GetFont(column, line);
}

void CQR_BuilderPlugin::SetLineStyle(int32_t column, int32_t code, const CQR_FontInfo& style)
{
    const int32_t line = StyleLine(code);
    if (line < 0)
        return;
    fDocument->SetFont(column, line, style);
    Refresh();
}

bool CQR_BuilderPlugin::GetLineHidden(int32_t code) const
{
    // Column 0 answers for the whole line, since SetLineOptionAllColumns hides a line in all
    // columns together.
    CQR_Column* c = fDocument->Column(0);
    const int32_t line = BreakLineNumber(code);
    if (!c || line == 0)
        return false;
    if (line == -1)
        return c->titleHidden;
    if (line == -2)
        return c->detailHidden;
    const CQR_BreakLine* l = c->Line(line);
    return l && l->hidden;
}

void CQR_BuilderPlugin::SetLineOptionAllColumns(int32_t code, bool hidden)
{
    const int32_t line = BreakLineNumber(code);
    if (line == 0)
        return;
    // Column -1 addresses all columns.
    fDocument->SetLineHidden(-1, line, hidden);
    Refresh();
}

int16_t CQR_BuilderPlugin::GetBreakSpacing(int32_t level) const
{
    // Read from column 0, as spacing belongs to the line: the setter takes no column either.
    CQR_Column* c = fDocument->Column(0);
    const CQR_BreakLine* l = c ? c->Line(level) : nullptr;
    return l ? l->spacing : 0;
}

void CQR_BuilderPlugin::SetBreakSpacing(int32_t level, int16_t spacing)
{
    fDocument->SetLineSpacing(level, spacing);
    Refresh();
}

void CQR_BuilderPlugin::GetCellBorder(int32_t column, int32_t code, int32_t side, int32_t* thickness,
    int32_t* colour) const
{
    *thickness = 0;
    *colour = -1;
    const int32_t line = StyleLine(code);
    const CQR_CellBorder* border = line < 0 || line >= 1000 ? nullptr : fDocument->GetBorder(column, line);
    for (int s = 0; border && s < CQR_CellBorder::kSides; ++s) {
        // The side is a single bit, so 4 answers for the third side. A sum such as 5 matches none
        // and leaves the thickness at 0 and the colour at -1.
        if (side == 1 << s) {
            *thickness = (*border)[s].style;
            *colour = (*border)[s].GetColor();
        }
    }
}

void CQR_BuilderPlugin::SetCellBorders(int32_t column, int32_t code, int32_t sides, int32_t thickness,
    int32_t colour)
{
    const int32_t line = StyleLine(code);
    const CQR_CellBorder* current = line < 0 || line >= 1000 ? nullptr : fDocument->GetBorder(column, line);
    if (!current)
        return;
    // Works on a copy, so that the sides not asked for keep their style and colour, and the
    // document gets the finished border in one call.
    CQR_CellBorder border = *current;
    for (int s = 0; s < CQR_CellBorder::kSides; ++s) {
        // Sides add up here: 5 changes the first and the third. A colour of -2 keeps the colour
        // each side has.
        if ((sides & (1 << s)) == 0)
            continue;
        border[s].style = uint8_t(thickness);
        if (colour != -2)
            border[s].SetColor(colour);
    }
    fDocument->SetColumnBorder(column, line, border);
    Refresh();
}

// ---- header and footer

std::string CQR_BuilderPlugin::GetHeaderFooterText(bool footer, int32_t part) const
{
    // There are three parts, 0 to 2; another number reads as empty.
    return part >= 0 && part <= 2 ? fDocument->HeaderText(footer, part) : std::string();
}

void CQR_BuilderPlugin::SetHeaderFooterText(bool footer, int32_t part, const std::string& text)
{
    if (part < 0 || part > 2)
        return;
    fDocument->SetHeaderText(footer, part, text);
    Refresh();
}

void CQR_BuilderPlugin::SetHeaderFooterHeight(bool footer, int16_t height)
{
    fDocument->SetHeaderHeight(footer, height);
    Refresh();
}

Handle CQR_BuilderPlugin::GetHeaderFooterPicture(bool footer, int32_t* alignment) const
{
    const std::vector<uint8_t>& picture = footer ? fDocument->footerPicture : fDocument->headerPicture;
    *alignment = footer ? fDocument->footerPictureMode : fDocument->headerPictureMode;
    if (picture.empty())
        return nullptr;
    // A new handle on each call, so the caller may change it without touching the document. Null
    // means no picture or no memory, but the alignment is filled in either way.
    Handle h = TbHandleNew(int32_t(picture.size()));
    if (h)
        std::memcpy(*h, picture.data(), picture.size());
    return h;
}

void CQR_BuilderPlugin::SetHeaderFooterPicture(bool footer, int32_t alignment, Handle picture)
{
    std::vector<uint8_t>& target = footer ? fDocument->footerPicture : fDocument->headerPicture;
    const int32_t size = picture ? TbHandleGetSize(picture) : 0;
    // The bytes are copied and the handle stays the caller's. A null or empty handle removes the
    // picture.
    target.assign(size > 0 ? *picture : nullptr, size > 0 ? *picture + size : nullptr);
    (footer ? fDocument->footerPictureMode : fDocument->headerPictureMode) = alignment;
    fDocument->SetHeaderHeight(footer, fDocument->HeaderHeight(footer));
    Refresh();
}

// ---- table and output

void CQR_BuilderPlugin::SetReportTable(int16_t table)
{
    // Needs an open database; the table must be one of its tables, counted from 1. Otherwise the
    // old table stays.
    if (!gEngine || table < 1 || table > gEngine->CountTables(false))
        return;
    fDocument->SetTable(table);
    Refresh();
}

void CQR_BuilderPlugin::SetOutput(std::unique_ptr<CQR_Output> output)
{
    // Null keeps the present output; otherwise the document becomes the owner of the new one.
    if (!output)
        return;
    fDocument->SetOutput(std::move(output));
    Refresh();
}

int32_t CQR_BuilderPlugin::GetOutputKind() const
{
    // 0 means that no output is set.
    return fDocument->Output() ? fDocument->Output()->Kind() : 0;
}

std::string CQR_BuilderPlugin::GetOutputPath() const
{
    std::string path;
    if (fDocument->Output())
        fDocument->Output()->GetDestination(path);
    return path;
}

void CQR_BuilderPlugin::SetOutputText(const std::string& text)
{
    if (fDocument->Output())
        fDocument->Output()->SetTemplate(text);
}

std::string CQR_BuilderPlugin::GetOutputText() const
{
    return fDocument->Output() ? fDocument->Output()->GetTemplate() : std::string();
}

bool CQR_BuilderPlugin::RunReport()
{
    // The selection may have changed since the area was made.
    if (const TableSelection* selection = SelectionOf(fDocument->Table()))
        fDocument->recordCount = selection->count;
    if (!fDocument->Output() || !fDocument->CanRun())
        return false;
    fDocument->Run();
    Refresh();
    // False therefore has two meanings for the caller: the report did not start, or it started and
    // was interrupted.
    return !fDocument->RunInterrupted();
}

bool CQR_BuilderPlugin::SaveDocument(Handle into) const
{
    if (!into)
        return false;
    // Emptied before writing, so the handle's former contents are gone even when the writing
    // fails.
    TbHandleSetSize(into, 0);
    VHandleStream stream(into);
    const int32_t r = fDocument->WriteTo(stream);
    // The stream is closed before the result is given, so the caller finds the handle complete.
    stream.CloseWriting(true);
    return r == 0;
}

bool CQR_BuilderPlugin::LoadDocument(Handle from)
{
    if (!from || TbHandleGetSize(from) == 0)
        return false;
    // Read beside the current document: a damaged block leaves it as it was.
    auto read = std::make_unique<CQR_Document>(this, fDocument->Table());
    VHandleStream stream(from);
    if (read->ReadFrom(stream) != 0)
        return false;
    // What has just been read does not count as changed.
    read->ClearDirty();
    // The old views go before the document they show.
    if (fView == fBuilderViews.get())
        fView = nullptr;
    // A view installed by someone else was left in place above; the adapter's was taken out, and
    // MakeViews puts it back.
    fListView.reset();
    fCrossView.reset();
    fDocument = std::move(read);
    // There is no adapter yet when the constructor loads a pending document; the constructor then
    // makes the views itself at its end.
    if (fBuilderViews)
        MakeViews();
    Refresh();
    return true;
}

// ---- selection, drop column, parts and properties

void CQR_BuilderPlugin::GetSelection(int32_t bounds[4]) const
{
    // The view holds the selection while there is one. The area's own four numbers serve only
    // without a view, and the two are not copied to each other.
    if (fView) {
        fView->GetSelection(bounds);
        return;
    }
    std::copy(fSelection, fSelection + 4, bounds);
}

void CQR_BuilderPlugin::SetSelection(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (fView) {
        fView->SetSelection(left, top, right, bottom);
        return;
    }
    fSelection[0] = left;
    fSelection[1] = top;
    fSelection[2] = right;
    fSelection[3] = bottom;
}

int32_t CQR_BuilderPlugin::GetDropColumn()
{
    if (fView)
        return fView->TakeDropColumn();
    // Reading takes the column away: a second call answers 0 until a new one is set.
    const int32_t column = fDropColumn;
    fDropColumn = 0;
    return column;
}

bool CQR_BuilderPlugin::GetPartVisible(int32_t part) const
{
    // Parts count from 1, their flags from 0.
    return part >= 1 && part <= kParts && fPartVisible[size_t(part - 1)] != 0;
}

void CQR_BuilderPlugin::SetPartVisible(int32_t part, bool visible)
{
    if (fOffscreen || part < 1 || part > kParts)
        return;
    fPartVisible[size_t(part - 1)] = visible ? 1 : 0;
    Refresh();
}

int32_t CQR_BuilderPlugin::GetAreaProperty(int32_t property) const
{
    // Property 1 is the print settings question, property 2 the header's units; any other number
    // answers 0.
    if (property == 1)
        return fDocument->askPrintSettings ? 1 : 0;
    if (property == 2)
        return fDocument->headerUnits;
    return 0;
}

void CQR_BuilderPlugin::SetAreaProperty(int32_t property, int32_t value)
{
    if (property == 1) {
        fDocument->askPrintSettings = value != 0 ? 1 : 0;
    } else if (property == 2 && value >= 0 && value <= 2 && value != fDocument->headerUnits) {
        fDocument->headerUnits = int16_t(value);
        Refresh();
    }
}

uint8_t CQR_BuilderPlugin::GetCommandState(int32_t command) const
{
    // A command outside the table reads as disabled.
    return command >= 0 && command < kCommandStates ? fCommandStates[size_t(command)] : 0;
}

void CQR_BuilderPlugin::SetCommandState(int32_t command, bool enabled)
{
    // The base class is told the state as given; the offscreen rule below changes this area's
    // table alone.
    CQR_BuilderArea::SetCommandState(command, enabled);
    // An offscreen area has no tool parts to toggle.
    if (fOffscreen && command >= kFirstToggle && command <= kLastToggle)
        enabled = false;
    if (command >= 0 && command < kCommandStates)
        fCommandStates[size_t(command)] = enabled ? 1 : 0;
}

bool CQR_BuilderPlugin::IsCommandEnabled(int32_t command) const
{
    // For commands in the table the area's own state decides, and the base class answers for the
    // rest.
    if (command >= 0 && command < kCommandStates)
        return fCommandStates[size_t(command)] != 0;
    return CQR_BuilderArea::IsCommandEnabled(command);
}

std::string CQR_BuilderPlugin::GetCommandText(int32_t) const
{
    // The builder's menus name their commands; without them there is no text.
    return {};
}

// ---- commands

namespace {

// The tool part a toggle command flips.
int32_t ToggledPart(int32_t command)
{
    // Indexed by the distance from the first toggle, so the first one flips part 3 and the fourth
    // part 2. The index is not checked here: callers test the toggle range first.
    static const int32_t kParts[] = { 3, 4, 5, 2, 6 };
    return kParts[command - CQR_BuilderPlugin::kFirstToggle];
}

} // namespace

bool CQR_BuilderPlugin::ExecuteCommand(int32_t command)
{
    // Command states are not consulted here, unlike in HandleCommand, so a disabled command can
    // still be run by this call.
    if (command < 1 || command > 9999)
        return false;
    if (command >= kFirstToggle && command <= kLastToggle) {
        if (fOffscreen)
            return false;
        // Toggles belong to the area and are not passed to the view.
        const int32_t part = ToggledPart(command);
        fPartVisible[size_t(part - 1)] = fPartVisible[size_t(part - 1)] ? 0 : 1;
        Refresh();
        return true;
    }
    return fView && fView->ExecuteCommand(command);
}

bool CQR_BuilderPlugin::HandleCommand(int32_t command, int32_t value)
{
    // Items of the display-format menu set the format of the selected columns.
    if (command >= 3008 && command <= 4008)
        return fView && GetCommandState(2606) && fView->HandleCommand(2606, value);
    // Accepted without doing anything.
    if (command == -994)
        return true;
    if (command < 1 || command > 3006 || GetCommandState(command) == 0)
        return false;
    // InterceptCommand gets the toggle first; the part flips only when it answers false.
    if (command >= kFirstToggle && command <= kLastToggle)
        return InterceptCommand(command) || ExecuteCommand(command);
    return fView && fView->HandleCommand(command, value);
}

saisierec* CQR_BuilderPlugin::EditorDialog() const
{
    // Null for an area that was not made for a dialog. Otherwise it is the dialog in front in the
    // current process at the time of the call, so the answer can change and should not be kept.
    return fDialog ? CurrentEntryProcess().frontDialogContext : nullptr;
}
