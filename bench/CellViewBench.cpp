// A cell view of 1,000,000 rows by 50 columns scrolled page by page and redrawn into
// the window's image surface, beside a GTK 3 tree view over a small custom tree model
// that computes the same cells on demand, drawn offscreen (an X server of its own,
// Xvfb, unless one is given). Both show 800 x 600 pixels; every cell shows the text
// of row * 50 + column. Pages are taken in runs of page-down steps from the top,
// the middle and the end of the grid; the measure is pages drawn per second.
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VCellView.h"
#include "framework/windows/VWindow.h"
#include "toolbox/Windows.h"

#include <gtk/gtk.h>

#include <cairo.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Times page-down scrolling through the same computed grid in two widgets and prints the two rates
// and their quotient. The first half builds a window with a cell view that paints its text as
// cells are drawn; the second builds a GTK tree view over a model that stores nothing but the row
// number in its iterators. Both halves take their text from one function and go through the same
// run starts and page count, so their loops can be compared line by line. The cell view runs
// first, with no display; a display is then found or started, and GTK is initialised on it. Each
// half adds sampled pixels to a checksum that is printed at the end.
extern char** environ;

namespace {

constexpr int32_t kRows = 1000000;
constexpr int32_t kColumns = 50;
constexpr int kWidth = 800, kHeight = 600;
constexpr int kPagesPerRun = 100;
// Fractions of the furthest scroll position. A run covers about 100 x 25 = 2,500 rows, and the
// start at 0.99 leaves about 10,000 rows below it, so no run reaches the end, where a page step
// would have nothing left to scroll.
constexpr double kRunStarts[] = { 0.0, 0.5, 0.99 };

using Clock = std::chrono::steady_clock;

// Row and column count from 1 here, so the first cell reads 1 * 50 + 1 = 51 and the last
// 50,000,050. The 64-bit arguments keep the product clear of overflow, and 24 bytes hold the
// longest 64-bit number with its sign and end.
void CellText(int64_t row, int64_t column, char* out, size_t size)
{
    std::snprintf(out, size, "%lld", static_cast<long long>(row * kColumns + column));
}

// ---- Ours

class ComputedCellView : public VCellView {
public:
    using VCellView::VCellView;
    // The inherited drawing goes first, since text drawn before it could be painted over. The text
    // box is inset by 2 pixels on the left and right, hence x + 2 and width - 4.
    void DrawCell(VPainter& painter, VRegion* region, VCellScrolledView* pane, int32_t column, int32_t row, int32_t x,
        int32_t y, int32_t width, int32_t height, bool current, int16_t layer, intptr_t arg) override
    {
        VCellView::DrawCell(painter, region, pane, column, row, x, y, width, height, current, layer, arg);
        char text[24];
        CellText(row, column, text, sizeof text);
        const VStr<24> label(text);
        painter.DrawTextInBox(label, 0, 1, x + 2, y, width - 4, height, false);
    }
};

// Set-up and tear-down mirror each other: the memory manager is made first and destroyed last, and
// the window goes before the look handlers. The rate covers the scrolling and drawing alone, as
// the clock starts after the set-up and stops before the optional PNG is written.
double OurPagesPerSecond(uint64_t* checksum)
{
    CreateMemoryMgr();
    InitLookHandlers();
    FrameServicesInstall();
    TbDesktopSetRect(TbRect { 0, 0, 1024, 1280 });
    auto* window = new VWindow(nullptr, 5, true, false, false);
    window->SetPosition(0, 0, 0);
    window->SetSize(kWidth, kHeight, 0);
    window->SetShown(true);
    auto* view = new ComputedCellView(window, false, false, false, false, kColumns, kRows, false, false, false);
    view->SetPositionAndSize(0, 0, kWidth, kHeight, 0);
    // The tree view's rows are 24 pixels high: both pages then hold 25 rows of 10 cells.
    view->SetRowHeight(24, 0, 0);
    view->RowsChanged(1);
    VCellScrolledView* cells = view->GetPaneView(view->PaneAt(1, 1), VCellScrolledView::kCells);
    // Borrowed from the window's port, so it may not be used once the window is deleted; the PNG
    // is therefore written first.
    cairo_surface_t* surface = window->GetToolboxWindow()->port.surface;

    const int32_t page = cells->GetHeight();
    const int32_t last = cells->GetExtentHeight() - page;
    int pages = 0;
    const auto start = Clock::now();
    for (double at : kRunStarts) {
        // The jump to a run's start is followed by a full redraw. That redraw is inside the timing
        // but not counted as a page; the GTK loop does the same, so both sides carry three such
        // extra draws for 300 pages.
        cells->ScrollTo(0, int32_t(last * at), false, 0);
        window->DrawAll(*window->GetPainter());
        window->ReleasePainter();
        for (int i = 0; i < kPagesPerRun; ++i) {
            // The pane splitter's scroll, drawn at once: the path of a Page Down.
            view->ScrollBy(0, page, 1, 1, kInvalImmediate);
            ++pages;
        }
        cairo_surface_flush(surface);
        *checksum += cairo_image_surface_get_data(surface)[kWidth * 4 * 300 + 40 * 4];
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (const char* png = std::getenv("BENCH_CELLVIEW_PNG"))
        cairo_surface_write_to_png(surface, (std::string(png) + "-ours.png").c_str());
    delete window;
    ReleaseLookHandlers();
    DestroyMemoryMgr();
    return pages / seconds;
}

// ---- The peer: a custom tree model computing its values

struct CellModel {
    // Must stay the first member: GObject casts between the instance and its parent by address.
    // The same holds for the class structure below.
    GObject parent;
};
struct CellModelClass {
    GObjectClass parent_class;
};

// Iterators persist because they hold just a row number, which stays valid as the model's rows do
// not change.
GtkTreeModelFlags ModelFlags(GtkTreeModel*) { return GtkTreeModelFlags(GTK_TREE_MODEL_LIST_ONLY | GTK_TREE_MODEL_ITERS_PERSIST); }
gint ModelColumns(GtkTreeModel*) { return kColumns; }
GType ModelColumnType(GtkTreeModel*, gint) { return G_TYPE_STRING; }

// The one range check of the model: the functions that position an iterator go through it.
// Stepping on from row 999,999 or back from row 0 gives FALSE, which GTK takes as the end of the
// list. Rows count from 0 here.
gboolean SetRow(GtkTreeIter* iter, gint row)
{
    if (row < 0 || row >= kRows)
        return FALSE;
    iter->stamp = 57;
    iter->user_data = GINT_TO_POINTER(row);
    return TRUE;
}

gboolean ModelGetIter(GtkTreeModel*, GtkTreeIter* iter, GtkTreePath* path)
{
    // The depth is tested first because an empty path has no index to read; a deeper path names a
    // child, which a flat list does not have.
    return gtk_tree_path_get_depth(path) == 1 && SetRow(iter, gtk_tree_path_get_indices(path)[0]);
}

GtkTreePath* ModelGetPath(GtkTreeModel*, GtkTreeIter* iter)
{
    // The -1 ends the index list. The new path belongs to the caller.
    return gtk_tree_path_new_from_indices(GPOINTER_TO_INT(iter->user_data), -1);
}

void ModelGetValue(GtkTreeModel*, GtkTreeIter* iter, gint column, GValue* value)
{
    char text[24];
    // Adds 1 to both positions to match the cell view's counting: GTK's row 0, column 0 also reads
    // 51. The string is copied into the value, so the local buffer may go.
    CellText(GPOINTER_TO_INT(iter->user_data) + 1, column + 1, text, sizeof text);
    g_value_init(value, G_TYPE_STRING);
    g_value_set_string(value, text);
}

gboolean ModelNext(GtkTreeModel*, GtkTreeIter* iter) { return SetRow(iter, GPOINTER_TO_INT(iter->user_data) + 1); }
gboolean ModelPrevious(GtkTreeModel*, GtkTreeIter* iter) { return SetRow(iter, GPOINTER_TO_INT(iter->user_data) - 1); }
gboolean ModelChildren(GtkTreeModel*, GtkTreeIter* iter, GtkTreeIter* parent)
{
    return parent == nullptr && SetRow(iter, 0);
}
gboolean ModelHasChild(GtkTreeModel*, GtkTreeIter*) { return FALSE; }
// A null iterator asks for the number of top-level rows; a real row has no children.
gint ModelChildCount(GtkTreeModel*, GtkTreeIter* iter) { return iter == nullptr ? kRows : 0; }
gboolean ModelNthChild(GtkTreeModel*, GtkTreeIter* iter, GtkTreeIter* parent, gint n)
{
    return parent == nullptr && SetRow(iter, n);
}
gboolean ModelParent(GtkTreeModel*, GtkTreeIter*, GtkTreeIter*) { return FALSE; }

void cell_model_tree_model_init(GtkTreeModelIface* iface)
{
    iface->get_flags = ModelFlags;
    iface->get_n_columns = ModelColumns;
    iface->get_column_type = ModelColumnType;
    iface->get_iter = ModelGetIter;
    iface->get_path = ModelGetPath;
    iface->get_value = ModelGetValue;
    iface->iter_next = ModelNext;
    iface->iter_previous = ModelPrevious;
    iface->iter_children = ModelChildren;
    iface->iter_has_child = ModelHasChild;
    iface->iter_n_children = ModelChildCount;
    iface->iter_nth_child = ModelNthChild;
    iface->iter_parent = ModelParent;
}

// Generates cell_model_get_type and looks for the init functions by these exact names, so they
// must exist even when empty.
G_DEFINE_TYPE_WITH_CODE(CellModel, cell_model, G_TYPE_OBJECT,
    G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, cell_model_tree_model_init))

void cell_model_init(CellModel*) { }
void cell_model_class_init(CellModelClass*) { }

// Runs what GTK has queued and returns without waiting once nothing is pending.
void Pump()
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

double GtkPagesPerSecond(uint64_t* checksum)
{
    GtkTreeModel* model = GTK_TREE_MODEL(g_object_new(cell_model_get_type(), nullptr));
    GtkWidget* offscreen = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(offscreen), kWidth, kHeight);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    // The external policy shows no scroll bars and does not grow the window to its content, so the
    // tree keeps the full 800 x 600.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_EXTERNAL, GTK_POLICY_EXTERNAL);
    GtkWidget* tree = gtk_tree_view_new_with_model(model);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree), FALSE);
    // Spares GTK from measuring a million rows one by one. It requires columns of fixed sizing,
    // which is why the sizing is set before each column is appended.
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(tree), TRUE);
    gtk_tree_view_set_grid_lines(GTK_TREE_VIEW(tree), GTK_TREE_VIEW_GRID_LINES_BOTH);
    for (int c = 0; c < kColumns; ++c) {
        GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes("", renderer, "text", c, nullptr);
        gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
        // 800 / 80 gives ten columns in view.
        gtk_tree_view_column_set_fixed_width(column, 80);
        gtk_tree_view_append_column(GTK_TREE_VIEW(tree), column);
    }
    gtk_container_add(GTK_CONTAINER(scrolled), tree);
    gtk_container_add(GTK_CONTAINER(offscreen), scrolled);
    gtk_widget_show_all(offscreen);
    Pump();

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    GtkAdjustment* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(tree));
    // Lays out what the scroll queued (the frame clock would, on a screen), then draws.
    auto draw = [&] {
        gtk_container_check_resize(GTK_CONTAINER(offscreen));
        cairo_t* cr = cairo_create(surface);
        gtk_widget_draw(scrolled, cr);
        cairo_destroy(cr);
    };
    // Meaningful only after the window was shown and its events run, since layout sets these
    // values.
    const double page = gtk_adjustment_get_page_size(adjustment);
    const double last = gtk_adjustment_get_upper(adjustment) - page;
    int pages = 0;
    const auto start = Clock::now();
    for (double at : kRunStarts) {
        gtk_adjustment_set_value(adjustment, last * at);
        Pump();
        draw();
        for (int i = 0; i < kPagesPerRun; ++i) {
            gtk_adjustment_set_value(adjustment, gtk_adjustment_get_value(adjustment) + page);
            Pump();
            draw();
            ++pages;
        }
        cairo_surface_flush(surface);
        *checksum += cairo_image_surface_get_data(surface)[kWidth * 4 * 300 + 40 * 4];
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (const char* png = std::getenv("BENCH_CELLVIEW_PNG"))
        cairo_surface_write_to_png(surface, (std::string(png) + "-gtk.png").c_str());
    std::printf("gtk rows %.0f px, page %.0f px\n", gtk_adjustment_get_upper(adjustment), page);
    cairo_surface_destroy(surface);
    gtk_widget_destroy(offscreen);
    g_object_unref(model);
    return pages / seconds;
}

// An X server of our own for the peer when none is given; -displayfd tells its number.
pid_t StartXvfb()
{
    // Three results: 0 when a display is already given, -1 on failure, otherwise the process the
    // caller must end. An empty DISPLAY counts as none.
    if (const char* d = std::getenv("DISPLAY"); d != nullptr && *d != 0)
        return 0;
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = { "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
        nullptr };
    pid_t pid = 0;
    if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    // Our copy of the write end must go, or the read below would wait for ever if the server died
    // without writing.
    close(fds[1]);
    char number[16] = {};
    ssize_t n = 0, got;
    // Blocks until the server reports its number, and stops at the line end or after 15 digits,
    // leaving room for the final zero. "99" and a newline give n = 2 and DISPLAY ":99".
    while (n < ssize_t(sizeof number) - 1 && (got = read(fds[0], number + n, 1)) == 1 && number[n] != '\n')
        ++n;
    close(fds[0]);
    number[n] = 0;
    if (n == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    setenv("DISPLAY", (std::string(":") + number).c_str(), 1);
    return pid;
}

} // namespace

int main()
{
    // Ours draws into the window's image surface, never on a display.
    setenv("SEVENQ_HEADLESS", "1", 1);
    uint64_t ourSum = 0, gtkSum = 0;
    const double ours = OurPagesPerSecond(&ourSum);

    const pid_t xvfb = StartXvfb();
    if (xvfb < 0) {
        std::fprintf(stderr, "bench_cellview: cannot start Xvfb for the GTK peer\n");
        return 1;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "bench_cellview: GTK cannot open the display %s\n", std::getenv("DISPLAY"));
        // The test matters: with 0, kill would signal this program's whole process group.
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        }
        return 1;
    }
    const double peer = GtkPagesPerSecond(&gtkSum);
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    std::printf("cell view 1000000 x 50, 800 x 600, %d pages: ours %.1f pages/s   gtk tree view %.1f pages/s   (%llu %llu)\n",
        int(std::size(kRunStarts)) * kPagesPerRun, ours, peer, static_cast<unsigned long long>(ourSum),
        static_cast<unsigned long long>(gtkSum));
    // Above 1 the cell view is faster: 600 against 200 pages per second prints 3.00.
    std::printf("ratio cellview-pages %.2f\n", ours / peer);
    // Needed because _Exit does not flush the standard streams; buffered results would be lost.
    std::fflush(stdout);
    // Pango still holds cairo's fonts, which the toolbox's static holders would reset.
    std::_Exit(0);
}
