#include "forms/entry/MethodListDialog.h"

#include "app/services/DatabaseServices.h"
#include "language/code/InternalDialog.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// The method table's records: the name (Pascal, 32 bytes), the code resource at +32,
// the access group at +40.
constexpr int32_t kRecordBytes = 44;
constexpr int32_t kResourceAt = 32;
constexpr int32_t kGroupAt = 40;

int16_t WordAt(const char* record, int32_t offset)
{
    int16_t value = 0;
    std::memcpy(&value, record + offset, 2);
    return value;
}

bool MayRun(int16_t group) { return group == 0 || gInterpreterServices.UserInGroup(group, nullptr); }

bool Whole(const std::string& text, int32_t& out)
{
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && p == end;
}

// "tMethods" the rows (between carriage returns), "xMethods" the row chosen, "xDouble"
// a row double-clicked (it runs at once).
class ADialMethodList : public ADial7Q {
public:
    explicit ADialMethodList(std::vector<std::string> names) : ADial7Q("Execute Method"), fNames(std::move(names)) {}

    void OnBeforeOpen() override
    {
        DialogVariables& v = Variables();
        std::string rows;
        for (size_t k = 0; k < fNames.size(); ++k)
            rows += (k ? "\r" : "") + fNames[k];
        v["tMethods"] = rows;
        v["xMethods"] = fNames.empty() ? "0" : "1";
        v["xDouble"] = "0";
        EnableVariable("bOK", !fNames.empty());
    }

    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool* ended) override
    {
        if (flag)
            return 0;
        DialogVariables& v = Variables();
        int32_t row = 0;
        if (Whole(v["xDouble"], row) && Valid(row)) {
            fChosen = row;
        } else if (object == "bOK" && Whole(v["xMethods"], row) && Valid(row)) {
            fChosen = row;
        }
        v["xDouble"] = "0";
        *ended = fChosen != 0;
        return fChosen;
    }

    std::string Chosen() const { return Valid(fChosen) ? fNames[size_t(fChosen - 1)] : std::string(); }

private:
    bool Valid(int32_t row) const { return row >= 1 && size_t(row) <= fNames.size(); }

    std::vector<std::string> fNames;
    int32_t fChosen = 0;
};

} // namespace

std::vector<std::string> RunnableProjectMethods()
{
    std::vector<std::string> names;
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    if (!records || !*records || count <= 0)
        return names;
    count = std::min(count, TbHandleGetSize(records) / kRecordBytes);
    for (int32_t i = 0; i < count; ++i) {
        const char* record = *records + i * kRecordBytes;
        const uint8_t length = std::min<uint8_t>(uint8_t(record[0]), 31);
        if (length == 0 || !gInterpreterServices.MethodHasCode(WordAt(record, kResourceAt)) ||
            !MayRun(WordAt(record, kGroupAt)))
            continue;
        names.emplace_back(record + 1, length);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool StructureHasProjectMethods()
{
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    return records && *records && count > 0;
}

std::string ChooseMethodToRun()
{
    ADialMethodList dialog(RunnableProjectMethods());
    if (dialog.Run() == 0)
        return std::string();
    return dialog.Chosen();
}

bool RunChosenMethod(const std::string& name)
{
    const std::vector<std::string> now = RunnableProjectMethods();
    if (name.empty() || std::find(now.begin(), now.end(), name) == now.end())
        return false;
    gDatabaseServices.RunProjectMethod(name);
    return true;
}
