/*
 * Expands text lists of command numbers into arrays indexed by number, and holds the bodies that
 * other subsystems register. The arrays are built once, at the first call that needs them, and the
 * queries then only index into them. RegisterCommandBody stores a body under every number of its
 * shared group, so SelectCommandBody can read it without knowing about groups. The queries check
 * the range of their argument, but the lists are not checked: each number in them must lie in 1 to
 * 922.
 */
#include "language/dispatch/CommandNumbers.h"

#include "language/runtime/LanguageValue.h"

#include <array>
#include <cstdlib>

namespace {

constexpr int kMainCount = kLastCommand;
// 2065 - 2049 + 1 gives 17 slots. The unused number 2063 has a slot too (index 14), which
// InServices keeps out of reach.
constexpr int kServiceCount = kLastService - kFirstService + 1;

// The lists here and below hold numbers and inclusive ranges parted by commas. Nothing else may
// appear: strtol would not move past a stray character and the loop in ForEach would not end.
const char* const kRunsNothing =
    "69,92,115,123-139,141,142,173,183,196,211,217,272,318,337,374,406-410,414-421,427,429,451,455,518,537,"
    "568-599,636,648-651,799-802,828,838-840,848,885,886";

// The first number of each group is its key, which SharedBodyOf returns. A number belongs in one
// group at most, because a later group would overwrite its key.
const char* const kSharedGroups[] = {
    "1-4", "8,9,94,95,98,99", "13,14", "16,91", "17-22", "23,24,25,114", "26,27,28",
    "29,30,31,32,112,113,191,328,346,347", "36,76,83,147,198,314", "37,199", "152,187,188",
    "218-224,279,280", "545,563", "807-810",
};

const char* const kFolderGuard =
    "39,74,75,77,84-87,159,167,168,184,185,197,205,264-266,290,357-359,473-479,496,497,525,526,528-531,540,541,"
    "678,680,693-695,700";

const char* const kYieldFirst = "40,56,57,59,204";

const char* const kComputed = "34,46,82,100,156,175,181,214,215,250,251,269,275,335,294,311,321,342,364,397,672,826";

struct FamilyRow {
    CommandFamily family;
    const char* numbers;
};

const FamilyRow kFamilies[] = {
    {CommandFamily::Toolbox,
     "1-4,6-33,35,36,39,48,49,60,64,70,71,76,83,89-91,94,95,97-99,101,102,106,112-114,147,155,170,171,178-180,190,"
     "191,197,198,207,216,226,229-234,236,237,243,244,246,252-259,274,277,282-286,292,293,295,296,300-308,310,314,"
     "315,328,341,346,347,352,354,360,362,363,369-371,392-394,396,399,601-604,623,642-644,653,661,662,668,669,676,"
     "684-687,702-706,710,711,714,716,718,733,734,785,787-789,803,804,907,911,919"},
    {CommandFamily::Dialog,
     "37,38,41-45,47,50-53,56-59,61,62,65-68,72,73,88,93,105,107-110,116-122,140,145,146,149,150,152,154,161-166,"
     "174,176,177,184,185,187-189,192,193,195,199,200,202-204,206,208-210,212,225,235,238,242,245,247-249,262,263,"
     "270,271,273,276,278,297,309,312,313,316,331-334,344,345,348,351,361,365,367,389,390,428,561,600,607,608,627,"
     "628,640,641,645-647,655,656,663,664,674,699,707,717,805-810,829-837,841-844,870,891-894,897,898,900,902-904,"
     "906,908,910,912-915,917"},
    {CommandFamily::System,
     "63,74,75,143,144,151,159,160,182,186,205,213,264-266,281,287,288,317,319,323,324,327,329,330,336,339,340,343,"
     "349,350,353,357-359,366,372,373,375-378,380-387,391,400,404,405,411-413,422-426,430-432,435-450,452-454,456,"
     "458-498,519,520,523,524,527-530,538-547,562-564,567,609-617,619,620,622,624-626,629-634,639,652,657-660,667,"
     "673,677,683,693,696-698,701,712,713,735-751,754-766,768,769,772,773,776,791-798,812,813,827,845-847,890,922"},
    {CommandFamily::Glue,
     "289,290,338,355,356,379,401,403,457,499-517,521,522,525,526,532,533,536,548-560,565,566,605,606,638,654,670,"
     "671,678-680,682,692,700,715,752,753,770,771,774,775,814,849,850"},
    {CommandFamily::Xml,
     "5,40,54,55,84-87,153,167,168,194,227,228,261,267,299,534,535,665,666,675,681,708,709,719-732,767,784,790,811,"
     "816,825,851-869,871,873-884,895,896,916,921"},
    {CommandFamily::ArrayDeclaration, "218-224,279,280,635,899,920"},
    {CommandFamily::SoapClient, "777-783,786,901"},
    {CommandFamily::Odbc, "817-824,872"},
    {CommandFamily::Serial, "77-81,103,104,172,268,909"},
    {CommandFamily::LargeParameters, "148,169,298"},
    {CommandFamily::ValueRuntime, "96,111,201"},
    {CommandFamily::Conversions, "388,395,398,621"},
    {CommandFamily::Processes, "320,322,325,326,291"},
    {CommandFamily::Transactions, "239,240,241"},
    {CommandFamily::Crypto, "688-691"},
    {CommandFamily::CriticalSections, "260,368,694,695,815"},
    {CommandFamily::Other, "157,158,433,434,887-889,918,618,402,905"},
};

// The main arrays have one slot more than there are numbers, so that a number is its own index;
// slot 0 stands for no command. Everything starts as false, null or None.
struct Tables {
    std::array<bool, kMainCount + 1> nothing{};
    std::array<bool, kMainCount + 1> guard{};
    std::array<bool, kMainCount + 1> yieldFirst{};
    std::array<bool, kMainCount + 1> computed{};
    std::array<int16_t, kMainCount + 1> shared{};
    std::array<CommandFamily, kMainCount + 1> family{};
    std::array<CommandBody, kMainCount + 1> bodies{};
    std::array<CommandBody, kServiceCount> services{};

    // Calls f for each number of a list in order. For "123-139" the first strtol stops at the
    // hyphen with 123, the second starts behind it and reads 139, and f gets 123 up to 139.
    template <typename F>
    static void ForEach(const char* list, F f)
    {
        const char* p = list;
        while (*p) {
            char* end;
            long first = std::strtol(p, &end, 10);
            long last = first;
            p = end;
            if (*p == '-') {
                // Starting one character further keeps the hyphen from being read as a minus sign.
                last = std::strtol(p + 1, &end, 10);
                p = end;
            }
            for (long n = first; n <= last; ++n)
                f(int(n));
            if (*p == ',')
                ++p;
        }
    }

    Tables()
    {
        ForEach(kRunsNothing, [&](int n) { nothing[n] = true; });
        ForEach(kFolderGuard, [&](int n) { guard[n] = true; });
        ForEach(kYieldFirst, [&](int n) { yieldFirst[n] = true; });
        ForEach(kComputed, [&](int n) { computed[n] = true; });
        // Each number begins as a group of its own, so numbers outside the shared groups need no
        // special case.
        for (int n = 0; n <= kMainCount; ++n)
            shared[n] = int16_t(n);
        for (const char* group : kSharedGroups) {
            int first = 0;
            ForEach(group, [&](int n) {
                // 0 can mark "none yet" because the numbers start at 1. In "8,9,94,95,98,99" first
                // becomes 8 and stays 8, so shared[94] is 8.
                if (first == 0)
                    first = n;
                shared[n] = int16_t(first);
            });
        }
        for (const FamilyRow& row : kFamilies)
            ForEach(row.numbers, [&](int n) {
                // The first row that names a number keeps it, so the order of the rows would
                // decide a duplicate.
                if (family[n] == CommandFamily::None)
                    family[n] = row.family;
            });
        // Comes last and without a test, so the dispatcher's own numbers override whatever a
        // family row assigned.
        ForEach(kComputed, [&](int n) { family[n] = CommandFamily::Dispatcher; });
    }
};

Tables& T()
{
    // Built on first use rather than at program start, so a body can be registered from another
    // file's static initializer, whatever the order of initialization.
    static Tables tables;
    return tables;
}

bool InMain(int16_t n) { return n >= kFirstCommand && n <= kLastCommand; }
bool InServices(int16_t n) { return n >= kFirstService && n <= kLastService && n != kUnusedService; }

}  // namespace

bool CommandRunsNothing(int16_t n)
{
    if (InMain(n))
        return T().nothing[n];
    // Outside both tables, and for 2063, the answer is true; the dispatcher relies on this to pass
    // over unknown numbers silently.
    return !InServices(n);
}

// Service numbers are outside the main table, so they get no guard, no yield first and no computed
// result.
bool CommandInFolderGuard(int16_t n) { return InMain(n) && T().guard[n]; }
bool CommandYieldsFirst(int16_t n) { return InMain(n) && T().yieldFirst[n]; }
bool CommandComputedByDispatcher(int16_t n) { return InMain(n) && T().computed[n]; }

CommandFamily CommandFamilyOf(int16_t n)
{
    if (InServices(n))
        return CommandFamily::Services;
    if (!InMain(n) || T().nothing[n])
        return CommandFamily::None;
    // A main number that no row lists comes out as None as well.
    return T().family[n];
}

int16_t SharedBodyOf(int16_t n) { return InMain(n) ? T().shared[n] : n; }

uint8_t DeclaredElementType(int16_t n)
{
    // Covers only the numbers with a fixed element type. 635, 899 and 920 belong to the same
    // family but give kLvUndefined.
    switch (n) {
    case 219: return kLvRealArray;
    case 220: return kLvIntegerArray;
    case 221: return kLvLongArray;
    case 224: return kLvDateArray;
    case 222: return kLvTextArray;
    case 279: return kLvPictureArray;
    case 280: return kLvPointerArray;
    case 218: return kLvStringArray;
    case 223: return kLvBooleanArray;
    default: return kLvUndefined;
    }
}

void RegisterCommandBody(int16_t n, CommandBody body)
{
    Tables& t = T();
    // Services have no shared groups, so one slot is set. 2049 goes to index 0.
    if (InServices(n)) {
        t.services[size_t(n - kFirstService)] = body;
        return;
    }
    // Refused without a report, which keeps the slots of numbers that run nothing null.
    if (!InMain(n) || t.nothing[n])
        return;
    int16_t group = t.shared[n];
    // Registering 94 fills 8, 9, 94, 95, 98 and 99, replacing any body they had; the last
    // registration wins for the whole group. For an ungrouped number only its own slot matches.
    for (int m = 1; m <= kMainCount; ++m)
        if (t.shared[m] == group)
            t.bodies[size_t(m)] = body;
}

CommandBody RegisteredCommandBody(int16_t n) { return SelectCommandBody(n); }

void ClearCommandBodies()
{
    // Only the bodies go; the number lists, groups and families stay as built.
    T().bodies.fill(nullptr);
    T().services.fill(nullptr);
}

CommandBody SelectCommandBody(int16_t n)
{
    if (InMain(n))
        return T().bodies[size_t(n)];
    if (InServices(n))
        return T().services[size_t(n - kFirstService)];
    // Null here and in an empty slot look alike; the dispatcher tells them apart with
    // CommandRunsNothing.
    return nullptr;
}
