/*
 * Expands hand-written lists of command numbers into a lookup table that answers which group owns
 * a number. The table is built on the first lookup, from the rows in their order, and is only read
 * afterwards. CommandOwnerOf reads one slot of it; CommandsAtDefaultBranch walks it and compares
 * it with what the dispatcher can run at that moment.
 */
#include "language/commands/CommandOwners.h"

#include "language/dispatch/CommandNumbers.h"

#include <array>
#include <cstdlib>

namespace {

// The numbers are decimal and separated by commas; a hyphen joins the two ends of an inclusive
// range, so "1-4,8" stands for 1, 2, 3, 4 and 8. Any other text would leave the parser in Owners()
// standing still and its loop would not end.
struct OwnerRow {
    CommandOwner owner;
    const char* numbers;
};

// In order: a number already taken keeps its first owner.
const OwnerRow kOwners[] = {
    {CommandOwner::Variables,
     "89,218-224,226,229,230,259,274,279,280,282-286,293,295,301,304-308,315,352,354,363,370,371,394,604,635,718,907,"
     "911"},
    {CommandOwner::MethodContext,
     "7,29-32,35,36,76,83,112,113,147,155,171,190,191,198,243,244,246,252-259,310,314,328,346,347,362,363,369,396,"
     "399,601,602,642,643,661,662,668,669,684-687,704,705,716,803,804,899,919,920"},
    {CommandOwner::Functions, "1-4,8-28,33,90,91,94,95,98,99,102,114,178,179"},
    {CommandOwner::Queries, "48,49,64,70,170,207,277,292,296,300,341,644,653"},
    {CommandOwner::CurrentRecord,
     "42-45,47,50-53,56-59,65,66,68,105,110,145,146,176,177,189,200,204,212,225,242,245,262,263,351"},
    {CommandOwner::Alerts, "41,88,161-163"},
    {CommandOwner::Subrecords, "37,61,62,72,73,107-109,199,202,203"},
    {CommandOwner::Sets, "116-122,140,184,185,195,273,331-334,561,600,640,641,646,647,656,902"},
    {CommandOwner::Printing, "6,39,60,71,97,101,106,197,216,302,303,702,703,710,711"},
    {CommandOwner::PrintOptions, "733,734,785,787-789"},
    {CommandOwner::FormObjects,
     "93,164-166,174,192-194,206,235-238,271,603,628,663,664,706,707,717,829-837,841-844,870,894,898,906,912-917"},
    {CommandOwner::Menus, "67,149,150,208,316,348,428"},
    {CommandOwner::WindowsAndEntry,
     "38,152-154,187,188,209,210,247-249,270,276,278,309,365,367,389,390,607,608,627,645,655,674,675,699,805,806,"
     "891-893,897,900,903,904,908,910"},
    {CommandOwner::StringsAndDates, "180,231-234,360,392,393,623,676"},
    {CommandOwner::IndexesAndLogs, "297,312,313,344,345,361,807-810,887-889,918"},
    {CommandOwner::Channels, "77-81,103,104,172,268,909"},
    {CommandOwner::VariablesDocuments, "74,75"},
    {CommandOwner::Documents, "159,205,264-267,366"},
    {CommandOwner::Processes, "63,143,144,317,319,320,322-327,329,330,336,343,353,372,373,652"},
    {CommandOwner::HierarchicalLists, "287,288,375-378,380-387,391,624-626,629-633"},
    {CommandOwner::UsersAndPlugins, "182,186,281,609-616,845-847"},
    {CommandOwner::WebServer, "617,619,620,622,634,639,657-660,673,677,683,697,698,813"},
    {CommandOwner::Operators, "2051-2059,2061,2064,2065"},
    {CommandOwner::MenusAndClipboard, "400,404,405,411-413,422-426,430-432,523,524,542"},
    {CommandOwner::ScreenFontsAndTime, "160,213,435-450,452-454,456,458-464,827,890"},
    {CommandOwner::Relations, "339,340,349,350,701"},
    // 84-87, 167, 168 and 531 are the import and export commands' and the interpreter's.
    {CommandOwner::FilesAndFolders, "471-482,485-487,489-491,527-530,540,541,670,693,700,922"},
    {CommandOwner::Events, "151,465-469,543-547,562,563,712,713"},
    {CommandOwner::Resources, "290,496-517"},
    {CommandOwner::Pictures, "355-359,401,403,457,521,522,564-567,671,678-680,682,692"},
    {CommandOwner::Blobs, "525,526,532,533,536,548-560,605,606"},
    {CommandOwner::BlobCompression, "534,535"},
    {CommandOwner::QuickReport, "735-766,768-776,791-798"},
    {CommandOwner::SystemInformation, "379,470,483,484,488,492,493,519,520,538,539,654,667,696,715,811,812,814"},
    {CommandOwner::Passwords, "289,338,638,849,850"},
    {CommandOwner::SoapClient, "777-783,786,901"},
    {CommandOwner::Graphs, "148,169,298"},
    {CommandOwner::SelectDocument, "260,368,694,695,815,905"},
};

// One slot more than the highest number, so a command number is used as the index without an
// offset; slot 0 is never filled.
constexpr int kSize = kLastService + 1;

const std::array<CommandOwner, kSize>& Owners()
{
    // A function-local static is initialized once, on the first call, even when several threads
    // arrive together.
    static const std::array<CommandOwner, kSize> owners = [] {
        // Value-initialization makes every slot zero, which is CommandOwner::Elsewhere, the mark
        // for "not taken yet" that the fill below tests.
        std::array<CommandOwner, kSize> o{};
        for (const OwnerRow& row : kOwners) {
            const char* p = row.numbers;
            while (*p) {
                char* end;
                // strtol leaves `end` on the first character after the digits. For "218-224" it
                // stops at the hyphen, the second call reads 224, and the loop fills 218 to 224;
                // for a single number b stays equal to a.
                long a = std::strtol(p, &end, 10);
                long b = a;
                if (*end == '-')
                    b = std::strtol(end + 1, &end, 10);
                // Row order decides a conflict: 363 stands in both the Variables and the
                // MethodContext rows, and Variables comes first, so the later row finds the slot
                // taken. Numbers above kLastService are skipped.
                for (long n = a; n <= b; ++n)
                    if (n > 0 && n < kSize && o[size_t(n)] == CommandOwner::Elsewhere)
                        o[size_t(n)] = row.owner;
                p = *end == ',' ? end + 1 : end;
            }
        }
        return o;
    }();
    return owners;
}

}  // namespace

CommandOwner CommandOwnerOf(int16_t number)
{
    // The range is tested before the cast, since a negative number turned into size_t would index
    // far outside the array.
    return number > 0 && number < kSize ? Owners()[size_t(number)] : CommandOwner::Elsewhere;
}

std::vector<int16_t> CommandsAtDefaultBranch()
{
    // The answer depends on the registrations made so far, so it means something only after the
    // groups have installed their bodies. Numbers come out in ascending order.
    std::vector<int16_t> out;
    for (int n = 1; n < kSize; ++n)
        if (Owners()[size_t(n)] != CommandOwner::Elsewhere && !SelectCommandBody(int16_t(n)) &&
            !CommandComputedByDispatcher(int16_t(n)))
            out.push_back(int16_t(n));
    return out;
}
