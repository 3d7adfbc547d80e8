// The options dialogs of the 3D types: host forms run through the dialog calls, their
// variables preset from the type's options and read back into an options record.
#include "plugins/chart/Chart3D.h"

#include "plugins/chart/ChartHostCalls.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <cstring>

namespace {

constexpr int16_t kTitles = 14507;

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

int32_t Long(int32_t context, const char* name) { return ChartHostGetDialogLong(context, name); }
void SetLong(int32_t context, const char* name, int32_t v) { ChartHostSetDialogLong(context, name, v); }
// A variable read back as an option; beyond 16 bits it is no option (left unchanged).
int16_t Option(int32_t context, const char* name)
{
    const int32_t v = Long(context, name);
    return v >= 0 && v <= 32767 ? int16_t(v) : int16_t(-1);
}

// fields: [0] the count, then the options in the type's record order.
void BeforeOpen(int16_t code, int32_t c, const int16_t* f)
{
    switch (code) {
    case 100:
        SetLong(c, "vCatVal", f[3]);
        SetLong(c, "vSerVal", f[4]);
        break;
    case 101:
    case 102: SetLong(c, "vSerVal", f[2]); break;
    case 104: SetLong(c, "vSerVal", f[4]); break;
    default: break;
    }
}

void AfterOpen(int16_t code, int32_t c, const int16_t* f)
{
    switch (code) {
    case 100:
        SetLong(c, "CatGap", f[1] != 0 ? 1 : 0);
        SetLong(c, "CatWidth", f[1] != 0 ? 0 : 1);
        SetLong(c, "SerGap", f[2] != 0 ? 1 : 0);
        SetLong(c, "SerWidth", f[2] != 0 ? 0 : 1);
        SetLong(c, "vTops", f[5] != 0 ? 1 : 0);
        break;
    case 101:
    case 102: SetLong(c, f[1] != 0 ? "vSerGap" : "vSerWidth", 1); break;
    case 103: SetLong(c, "vTops", f[1] != 0 ? 1 : 0); break;
    case 104:
        SetLong(c, f[3] != 0 ? "vSerGap" : "vSerWidth", 1);
        SetLong(c, "vFlip", f[1] != 0 ? 1 : 0);
        SetLong(c, "vPlot", f[2] != 0 ? 1 : 0);
        break;
    case 105: SetLong(c, f[1] == 1 ? "vSquare" : "vOval", 1); break;
    default: break;
    }
}

void Accepted(int16_t code, int32_t c, int16_t* f)
{
    switch (code) {
    case 100:
        f[1] = Long(c, "CatGap") != 0 ? 1 : 0;
        f[2] = Long(c, "SerGap") != 0 ? 1 : 0;
        f[3] = Option(c, "vCatVal");
        f[4] = Option(c, "vSerVal");
        f[5] = Long(c, "vTops") != 0 ? 1 : 0;
        break;
    case 101:
    case 102:
        f[1] = Long(c, "vSerGap") != 0 ? 1 : 0;
        f[2] = Option(c, "vSerVal");
        break;
    case 103: f[1] = Long(c, "vTops") != 0 ? 1 : 0; break;
    case 104:
        f[1] = Long(c, "vFlip") != 0 ? 1 : 0;
        f[2] = Long(c, "vPlot") != 0 ? 1 : 0;
        f[3] = Long(c, "vSerGap") != 0 ? 1 : 0;
        f[4] = Option(c, "vSerVal");
        break;
    case 105: f[1] = Long(c, "vOval") != 0 ? 0 : 1; break;
    default: break;
    }
}

} // namespace

bool Chart3DRunOptionsDialog(const Chart3DType& type, int16_t* fields)
{
    const Dialog d = DialogOf(type.code);
    if (d.form == nullptr)
        return false;
    TbPort* port = nullptr;
    TbPortGetCurrent(&port);
    const int32_t context = ChartHostNewDialogContext();
    if (context == 0)
        return false;
    const int32_t saved = ChartHostBeginDialogVariables(context);
    BeforeOpen(type.code, context, fields);
    ChartHostEndDialogVariables(context, saved);
    uint8_t title[256] = {};
    TbStringListGetItem(title, kTitles, d.title);
    const TbRect placed {};
    const int32_t dialog =
        ChartHostOpenDialog(d.form, title[0] != 0 ? title : nullptr, &placed, 1, 5, false, context);
    if (dialog == 0) {
        TbPortSetCurrent(port);
        return false;
    }
    ChartHostBeginDialogUpdate(dialog);
    AfterOpen(type.code, context, fields);
    ChartHostEndDialogUpdate(dialog);
    bool cancelled = false;
    uint8_t object[256] = {};
    while (!ChartHostDialogStep(dialog, object, &cancelled)) {
    }
    if (!cancelled)
        Accepted(type.code, context, fields);
    ChartHostCloseDialog(dialog);
    TbPortSetCurrent(port);
    return !cancelled;
}
