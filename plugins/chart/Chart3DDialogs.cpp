// The options dialogs of the 3D types: host forms run through the dialog calls, their
// variables preset from the type's options and read back into an options record.
#include "plugins/chart/Chart3D.h"

#include "plugins/chart/ChartDialogs.h"

namespace {

struct Dialog {
    const char* form;
    int16_t title;
};

Dialog DialogOf(int16_t code)
{
    switch (code) {
    case 100: return { "ct_3DColumnOptions", 10 };
    case 101: return { "ct_3DLineOptions", 11 };
    case 102: return { "ct_3DAreaOptions", 9 };
    case 103: return { "ct_3DSurfaceOptions", 13 };
    case 104: return { "ct_3DTriangleOptions", 14 };
    case 105: return { "ct_3DSpikeOptions", 12 };
    default: return { nullptr, 0 };
    }
}

// A percentage typed into an entry, read back as an option; beyond 16 bits it is no
// option (left unchanged).
int16_t Option(const ChartFormDialog& d, const char* name)
{
    const int32_t v = d.Number(name);
    return v >= 0 && v <= 32767 ? int16_t(v) : int16_t(-1);
}

// fields: [0] the count, then the options in the type's record order.
void BeforeOpen(int16_t code, const ChartFormDialog& d, const int16_t* f)
{
    switch (code) {
    case 100:
        d.SetLong("vCatVal", f[3]);
        d.SetLong("vSerVal", f[4]);
        break;
    case 101:
    case 102: d.SetLong("vSerVal", f[2]); break;
    case 104: d.SetLong("vSerVal", f[4]); break;
    default: break;
    }
}

void AfterOpen(int16_t code, const ChartFormDialog& d, const int16_t* f)
{
    switch (code) {
    case 100:
        d.SetLong("CatGap", f[1] != 0 ? 1 : 0);
        d.SetLong("CatWidth", f[1] != 0 ? 0 : 1);
        d.SetLong("SerGap", f[2] != 0 ? 1 : 0);
        d.SetLong("SerWidth", f[2] != 0 ? 0 : 1);
        d.SetLong("vTops", f[5] != 0 ? 1 : 0);
        break;
    case 101:
    case 102: d.SetLong(f[1] != 0 ? "vSerGap" : "vSerWidth", 1); break;
    case 103: d.SetLong("vTops", f[1] != 0 ? 1 : 0); break;
    case 104:
        d.SetLong(f[3] != 0 ? "vSerGap" : "vSerWidth", 1);
        d.SetLong("vFlip", f[1] != 0 ? 1 : 0);
        d.SetLong("vPlot", f[2] != 0 ? 1 : 0);
        break;
    case 105: d.SetLong(f[1] == 1 ? "vSquare" : "vOval", 1); break;
    default: break;
    }
}

void Accepted(int16_t code, const ChartFormDialog& d, int16_t* f)
{
    switch (code) {
    case 100:
        f[1] = d.Long("CatGap") != 0 ? 1 : 0;
        f[2] = d.Long("SerGap") != 0 ? 1 : 0;
        f[3] = Option(d, "vCatVal");
        f[4] = Option(d, "vSerVal");
        f[5] = d.Long("vTops") != 0 ? 1 : 0;
        break;
    case 101:
    case 102:
        f[1] = d.Long("vSerGap") != 0 ? 1 : 0;
        f[2] = Option(d, "vSerVal");
        break;
    case 103: f[1] = d.Long("vTops") != 0 ? 1 : 0; break;
    case 104:
        f[1] = d.Long("vFlip") != 0 ? 1 : 0;
        f[2] = d.Long("vPlot") != 0 ? 1 : 0;
        f[3] = d.Long("vSerGap") != 0 ? 1 : 0;
        f[4] = Option(d, "vSerVal");
        break;
    case 105: f[1] = d.Long("vOval") != 0 ? 0 : 1; break;
    default: break;
    }
}

} // namespace

bool Chart3DRunOptionsDialog(const Chart3DType& type, int16_t* fields)
{
    const Dialog dialog = DialogOf(type.code);
    if (dialog.form == nullptr)
        return false;
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    BeforeOpen(type.code, d, fields);
    if (!d.Open(dialog.form, dialog.title))
        return false;
    d.BeginUpdate();
    AfterOpen(type.code, d, fields);
    d.EndUpdate();
    // A click on a button or box steps the form without ending it; only its accept and
    // cancel buttons do.
    d.Run();
    if (!d.Accepted())
        return false;
    Accepted(type.code, d, fields);
    return true;
}
