// The chart's alerts, its pop-up control and the protocol of its dialogs on the
// host's forms, behind a host that keeps the form's variables by name and plays the
// user's steps.
#include "tests/plugins/chart/ChartCommandFixture.h"

#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartCoordinates.h"
#include "toolbox/Events.h"
#include "host/InputState.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDataModel.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/Chart3D.h"
#include "plugins/chart/ColumnChart.h"
#include "plugins/chart/ChartEditing.h"
#include "plugins/chart/ChartFiles.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ChartUtilities.h"
#include "language/runtime/Arrays.h"
#include "tests/toolbox/PortTestSupport.h"
#include "toolbox/Menus.h"
#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace charttest;

// Reads a Pascal string: the first byte is the length and the text follows without a terminator,
// so the bytes 3,'Y','e','s' give "Yes". The pointer must not be null, and the length byte is
// trusted as it stands.
std::string PStr(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Gives a rectangle's edges in the order top, left, bottom, right, so that two rectangles can be
// compared in one expectation and a failure prints all four numbers.
std::string RectText(const TbRect& r)
{
    return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right);
}

// Fetches one string of a string list, with lists and items counted as the program counts them.
// The tests take their expected texts from here, so they follow the shipped strings instead of
// repeating them. The buffer is zeroed first, so an item that writes nothing reads as an empty
// text.
std::string StringItem(int16_t list, int16_t item)
{
    uint8_t t[256] = {};
    TbStringListGetItem(t, list, item);
    return PStr(t);
}

// A host's form: variables by name, and the user's steps in order. As the host's
// loop does, a step ends on the object the user acted on (told to the dialog's filter
// first), saying whether the form was cancelled; `user` changes the variables as the
// user's act does.
struct FakeForm {
    // One act of the user. The members are in the order the tests' brace lists use, so `{ "vOK",
    // false, nullptr }` names the object, does not cancel, changes no variable and leaves `event`
    // at 4. The steps that type into an entry pass another event, and some dialogs react only to
    // that one.
    struct Step {
        std::string object;
        bool cancelled = false;
        std::function<void(FakeForm&)> user;
        int32_t event = 4;
    };
    // The maps below are read through `operator[]`, so a variable nobody has set answers 0, 0.0 or
    // an empty text, and asking for it also creates it. A test that must tell "never told" from
    // "told false" has to use `count`.
    std::map<std::string, int32_t> longs;
    std::map<std::string, double> reals;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::vector<std::string>> arrays;
    std::vector<Step> steps;
    // The index of the step that the next call of selector 203 plays. It only moves forward, so a
    // form that is to play steps again is replaced by a new FakeForm rather than reset.
    size_t next = 0;
    // The two ways opening can fail: `noContext` makes selector 200 answer 0, `noForm` makes
    // selector 201 answer 0 and leaves `opened` false.
    bool noContext = false, noForm = false;
    std::string form, title;
    bool opened = false, closed = false;
    // Counts the reads of longs, reals, texts and array elements made once the form has opened.
    // Closing the form does not stop the count, so a dialog that reads its variables after a
    // cancel is caught by it.
    int readsAfterOpen = 0;
    // Counts the calls of selector 203, including those made when the list of steps has run out.
    // Comparing it with the number of steps shows that a dialog neither stopped early nor went on
    // after its form had ended.
    int stepCalls = 0;
    int redraws = 0;
    // Three separate switches: `enabled` is set per object by selector 251, `variableEnabled` per
    // variable by 204, and `shown` by 232. The same name may stand in more than one of them, and
    // the tests look at the one the dialog is expected to use.
    std::map<std::string, bool> enabled, variableEnabled, shown;
    std::map<std::string, double> minimum;
    // The identifier last given to selector 221 for the routine that draws a preview. It is an id
    // of the gateway's table and not an address, so a test can look it up later and see whether it
    // has been retired.
    uint32_t areaRoutine = 0;
    // Arrays of longs, kept apart from the text arrays because selectors 239 and 240 clear and
    // fill them on their own.
    std::map<std::string, std::vector<int32_t>> numbers;
    std::map<std::string, int32_t> menus; // the 'MENU' each popup's items come from
    std::string dragSource, dragTarget;
    int32_t dragElement = 0;
    std::string formula; // what the formula editor answers (none: cancelled)

    // Reads a zero-terminated name at an offset of the parameter block. The terminator has to lie
    // inside the block, since no length is passed.
    static std::string CName(const ChartParamBlock& b, int32_t at)
    {
        return std::string(reinterpret_cast<const char*>(b.bytes + at));
    }
    // Writes a name into a 32 byte slot. The slot is cleared first and at most 31 bytes are
    // copied, so the last byte stays zero and a longer name is cut: 40 characters arrive as their
    // first 31. Without the clearing, the tail of a longer earlier name would follow the new one.
    static void PutCName(ChartParamBlock& b, int32_t at, const std::string& s)
    {
        std::memset(b.bytes + at, 0, 32);
        std::memcpy(b.bytes + at, s.data(), std::min<size_t>(s.size(), 31));
    }
    // Compares a name with a pattern as the host's language does: case does not count, and a final
    // '@' stands for any ending. Both strings are taken by value because they are lowered in
    // place.
    static bool Match(std::string name, std::string pattern)
    {
        // `std::tolower` is defined only for values an unsigned char can hold, so characters above
        // 127 have to be converted before the call.
        auto lower = [](std::string& s) {
            for (char& c : s)
                c = char(std::tolower(static_cast<unsigned char>(c)));
        };
        lower(name);
        lower(pattern);
        // Only the part before the '@' is compared. "type@" takes "Type3" and also "type" itself,
        // while "typ" fails because it is shorter than the four characters compared. A pattern of
        // '@' alone takes every name. An '@' that is not the last character is compared as an
        // ordinary one.
        if (!pattern.empty() && pattern.back() == '@')
            return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
        return name == pattern;
    }

    // Plays the host for one gateway call: it reads the arguments from the block and writes the
    // answer back into it. The selectors arrive as negative numbers and are listed here by their
    // absolute value. A selector with no case leaves the block as it came, so what was answered
    // before this call stands.
    void Answer(int16_t selector, ChartParamBlock& b)
    {
        // The name slot is read before the switch because most cases are keyed by it. Where a
        // selector keeps something else there, as 201 keeps the title as a Pascal string, the case
        // reads the slot again in its own form and ignores this value.
        const std::string name = CName(b, kCbName);
        switch (-selector) {
        case 200: b.Set32(kCbValue1, noContext ? 0 : 77); break;
        case 201:
            // Opening takes the form's name from the text slot, zero-terminated, and the title
            // from the name slot, as a Pascal string. Both are recorded even when the form is told
            // not to open.
            form = CName(b, kCbText);
            title = PStr(b.bytes + kCbName);
            opened = !noForm;
            b.Set32(kCbValue1, noForm ? 0 : 77);
            break;
        case 202: closed = true; break;
        case 203: {
            using Filter = void (*)(void*, void*, const uint8_t*, int32_t, bool);
            // The dialog passes its filter as an id of the gateway's table, with 0 for none. The
            // id is looked up anew on each call, and the pointer found is called through the
            // `Filter` type above, so the parameters there must match those of the dialogs'
            // filters.
            const uint32_t routine = uint32_t(b.Get32(kCbValue2));
            auto filter = routine != 0 ? reinterpret_cast<Filter>(GatewayIds().Lookup(
                                             GatewayIdKind(kSqAddressRoutine), routine))
                                       : nullptr;
            ++stepCalls;
            // The host's loop ends on every object that names itself, the acts inside
            // it told to the filter first.
            Step s = next < steps.size() ? steps[next++] : Step { "vCancel", true, nullptr };
            // The user's change comes before the filter is told. A filter reads the form's
            // variables when it is called, so in the other order it would see the values from
            // before the click.
            if (s.user)
                s.user(*this);
            if (filter != nullptr) {
                // The filter gets the object's name as a Pascal string, built here from a length
                // byte and the characters. The name has to fit in 255 bytes.
                uint8_t object[256] = { uint8_t(s.object.size()) };
                std::memcpy(object + 1, s.object.data(), s.object.size());
                filter(nullptr, nullptr, object, s.event, false);
            }
            // The step is answered through the name slot and two flags: the object acted on, then
            // whether the form was cancelled. An empty object name is passed on as an empty name,
            // which is how a test plays a step that names nothing.
            PutCName(b, kCbName, s.object);
            b.bytes[kCbFlagA] = s.cancelled ? 1 : 0;
            b.bytes[kCbFlagB] = 1;
            break;
        }
        // Adding the bool counts the read only when the form has already opened. Reads made while
        // the dialog is still preparing its variables are left out.
        case 207: readsAfterOpen += opened; b.Set32(kCbLong, longs[name]); break;
        case 208: longs[name] = b.Get32(kCbLong); break;
        case 209: readsAfterOpen += opened; b.SetReal(kCbReal, reals[name]); break;
        case 210: reals[name] = b.GetReal(kCbReal); break;
        case 211: {
            readsAfterOpen += opened;
            const std::string& t = texts[name];
            // The length has to fit in one byte, so texts given to the form are kept to 255
            // characters or fewer.
            uint8_t p[256] = { uint8_t(t.size()) };
            std::memcpy(p + 1, t.data(), t.size());
            b.SetPString(kCbText, p, 255);
            break;
        }
        case 212: texts[name] = CName(b, kCbText); break;
        // Here the name slot holds the pattern and the text slot the name tested against it, as a
        // Pascal string.
        case 214: b.bytes[kCbFlagA] = Match(PStr(b.bytes + kCbText), name) ? 1 : 0; break;
        case 218: {
            readsAfterOpen += opened;
            const std::vector<std::string>& a = arrays[name];
            const int32_t index = b.Get32(kCbValue2);
            // Array elements are counted from 1. An index of 0, a negative one or one past the end
            // answers an empty text instead of failing, so an empty list can be asked for its
            // first entry.
            const std::string t = index >= 1 && index <= int32_t(a.size()) ? a[size_t(index - 1)] : "";
            uint8_t p[256] = { uint8_t(t.size()) };
            std::memcpy(p + 1, t.data(), t.size());
            b.SetPString(kCbText, p, 255);
            break;
        }
        case 221: areaRoutine = uint32_t(b.Get32(kCbLong)); break;
        case 222: {
            // The second value is an id for the address of a rectangle owned by the caller. The
            // answer is written through that address: an area 100 high and 150 wide at the origin.
            // An id that is unknown or retired gives null, and nothing is written.
            auto* r = static_cast<TbRect*>(GatewayIds().Lookup(GatewayIdKind(kSqAddressData), uint32_t(b.Get32(kCbValue2))));
            if (r != nullptr)
                *r = TbRect { 0, 0, 100, 150 };
            break;
        }
        case 244: ++redraws; break;
        case 251: enabled[name] = b.bytes[kCbFlagA] != 0; break;
        case 204: variableEnabled[name] = b.bytes[kCbFlagA] != 0; break;
        case 232: shown[name] = b.Get32(kCbValue2) != 0; break;
        // A second value of 5 is recorded as -1e300 instead of the real in the block, so a test
        // can tell that call from one that sets a bound such as 0.0001.
        case 253: minimum[name] = b.Get32(kCbValue2) == 5 ? -1e300 : b.GetReal(kCbReal); break;
        case 228: arrays[name].clear(); break;
        case 223: menus[name] = b.Get16(kCbValue3); break;
        case 237: {
            // As the host answers: the object dropped on in the name slot, the one
            // dragged from in the text slot, zero-terminated; the element dragged; the
            // dragging form's context.
            PutCName(b, kCbName, dragTarget);
            PutCName(b, kCbText, dragSource);
            b.Set32(kCbLong, dragElement);
            b.Set32(kCbValue4, b.Get32(kCbValue1));
            break;
        }
        case 239: numbers[name].clear(); break;
        case 240: {
            std::vector<int32_t>& n = numbers[name];
            // An index below 1 is taken as 1, and the array grows to reach the index, new elements
            // being 0. Writing 7 at index 3 of an empty array leaves 0, 0, 7.
            const size_t index = size_t(std::max(1, b.Get32(kCbValue2)));
            n.resize(std::max(n.size(), index));
            n[index - 1] = b.Get32(kCbValue3);
            break;
        }
        case 248: {
            Handle h = TbHandleFrom32(uint32_t(b.Get32(kCbHandle)));
            // The editor's text goes back through the caller's handle, which is given the text's
            // exact length. `*h` is read after the resizing because changing a handle's size may
            // move its block.
            if (!formula.empty() && h != nullptr) {
                TbHandleSetSize(h, int32_t(formula.size()));
                std::memcpy(*h, formula.data(), formula.size());
            }
            // 1 says that the editor was accepted. An empty `formula` plays the user cancelling,
            // and the handle is then left as the caller made it.
            b.Set32(kCbValue1, formula.empty() ? 0 : 1);
            break;
        }
        case 229: {
            std::vector<std::string>& a = arrays[name];
            const int32_t index = b.Get32(kCbValue2);
            // Any index past the end appends one element, however far past it lies: index 9 on a
            // list of two makes the third entry. An index from 1 to the size replaces that entry,
            // and 0 or less changes nothing.
            if (index > int32_t(a.size()))
                a.push_back(CName(b, kCbText));
            else if (index >= 1)
                a[size_t(index - 1)] = CName(b, kCbText);
            break;
        }
        default: break;
        }
    }
};

// The fixture of the dialog tests. Each gateway call made by the chart passes through `Answer`,
// which lets the command fixture reply first and then lays the form's reply over it. A test fills
// `form` with steps, calls a dialog, and looks at the form and at the chart's record afterwards.
class ChartDialogsTest : public ChartCommandTest {
protected:
    // The base comes first since it sets up what the chart's commands run on. The type handlers
    // are then installed because the dialogs reach the chart's types through them, for instance
    // with `ChartTypeMessage`.
    void SetUp() override
    {
        ChartCommandTest::SetUp();
        ChartInstallTypeHandlers();
    }
    void TearDown() override
    {
        // The arrays are released here and not in `Array`, since the arguments made from them are
        // byte copies of the same records and are still in use while the command runs.
        for (LanguageValueRecord& a : arrays)
            ClearValue(a);
        // The other tests of the chart's commands run without the type handlers.
        for (int16_t type : { 1, 2, 3, 4, 6 })
            ChartRegisterTypeHandler(type, nullptr);
        ChartCommandTest::TearDown();
    }
    // The order decides who has the last word, because each part writes into the same block: first
    // the command fixture, then the alert's button, then the made-up structure when it is switched
    // on, and last the form. The form is asked on every call, even in tests that open no dialog.
    void Answer(int16_t selector, ChartParamBlock& b) override
    {
        ChartCommandTest::Answer(selector, b);
        // Selector 250 is the host's question. `confirm` stands for the button the user presses,
        // and it replaces whatever the base answered.
        if (selector == -250)
            b.bytes[kCbFlagA] = confirm ? 1 : 0;
        if (structure)
            AnswerStructure(selector, b);
        form.Answer(selector, b);
    }
    // Makes an array argument for a command. Either `numbers` or `texts` is given: if there are
    // texts they win, and the numbers then serve only for the count. Elements are set from 1 to
    // the count, and element 0 is left alone.
    Arg Array(uint8_t elementType, const std::vector<double>& numbers, const std::vector<std::string>& texts = {})
    {
        LanguageValueRecord a = MakeUndefined();
        const int32_t count = int32_t(std::max(numbers.size(), texts.size()));
        EXPECT_TRUE(DeclareArray(a, elementType, count, true, 0, true));
        for (int32_t i = 1; i <= count; ++i) {
            LanguageValueRecord v = texts.empty() ? MakeReal(numbers[size_t(i - 1)])
                                                  : MakeText(texts[size_t(i - 1)].data(), int32_t(texts[size_t(i - 1)].size()));
            EXPECT_TRUE(SetArrayElementAt(a, i, 0, v));
            ClearValue(v);
        }
        // The record stays in `arrays`, which `TearDown` clears, while the argument carries a copy
        // of its bytes. Only the kept one is cleared, so the array is released once.
        arrays.push_back(a);
        Arg arg { std::vector<uint8_t>(kLanguageRecordSize) };
        std::memcpy(arg.bytes.data(), static_cast<const void*>(&a), kLanguageRecordSize);
        return arg;
    }
    // A document holding one selected chart of the type; its object.
    Handle SelectedChart(int32_t d, int16_t type)
    {
        // Three categories and two series need the six values given. The series are "North" and
        // "South", which the legend tests look for by name.
        std::vector<Arg> args { I32(d), I16(type), I16(3), Array(kLvText, {}, { "Jan", "Feb", "Mar" }),
            Array(kLvText, {}, { "North", "South" }), Array(kLvReal, { 1, 2, 3, 4, 5, 6 }) };
        Run(27, args);
        EXPECT_EQ(0, LastError());
        Handle object = nullptr;
        EXPECT_EQ(0, ChartResolveObjectRef(Doc(d), kChartObjChart, Result32(), &object));
        if (object != nullptr) {
            // Selecting the object changes its own state only as far as this call goes, so the
            // document's selection is rebuilt after it. The dialogs work on that selection and
            // answer an error when it is empty.
            ChartSelectObject(Doc(d), object, true);
            ChartRebuildSelection(Doc(d));
            // Making and selecting the chart may leave marks on the object and the document. Both
            // are cleared, so that a mark seen after a dialog comes from the dialog alone.
            ChartObjectOf(object)->flags &= uint16_t(~kChartFlagChanged);
        }
        Doc(d).changed = 0;
        return object;
    }
    // Goes from the object to its record and reads the type byte on each call, so it can be used
    // before and after a dialog without holding a pointer across it.
    static int16_t TypeOf(Handle object) { return ChartRecordBytes(ChartRecordOfObject(object))[kCrType]; }
    // A click on one of the chart type buttons. The name is captured by value because the step
    // runs long after this call has returned.
    static FakeForm::Step Click(const std::string& radio)
    {
        return { radio, false, [radio](FakeForm& f) {
                    // A radio group has one button on, so the seven variables "type1" to "type7"
                    // are cleared before the chosen one is set. Without this the dialog would find
                    // two buttons on and could not tell which was clicked last.
                    for (int i = 1; i <= 7; ++i)
                        f.longs["type" + std::to_string(i)] = 0;
                    f.longs[radio] = 1;
                } };
    }

    // Three tables, the first hidden; table 2 has an alpha field, a picture, a real and
    // a BLOB, table 3 a date and a subtable. Field n of table t is named "Ftn".
    static void AnswerStructure(int16_t selector, ChartParamBlock& b)
    {
        const int16_t table = b.Get16(kCbTable), field = b.Get16(kCbField);
        // Indexed by the field number less one, so field 3 of table 2 is a real, type 1, and field
        // 1 of table 3 a date, type 4. Fields outside these lists answer type 0 below.
        static const int16_t types2[] = { 0, 3, 1, 30 }, types3[] = { 4, 7 };
        switch (-selector) {
        case 9: b.Set16(kCbValue1, 3); break;
        // Tables other than 2 and 3 have one field. The count has to agree with the lengths of the
        // two lists above, or a field would be offered with the type 0 of the fallback.
        case 10: b.Set16(kCbValue1, table == 2 ? 4 : table == 3 ? 2 : 1); break;
        case 11: b.Set32(kCbValue1, table == 1 ? 1 : 0); break;
        case 12: {
            const int16_t type = table == 2 && field >= 1 && field <= 4 ? types2[field - 1]
                                 : table == 3 && field >= 1 && field <= 2 ? types3[field - 1]
                                                                          : int16_t(0);
            b.Set16(kCbValue1, type);
            b.Set32(kCbValue4, 0);
            // The name is made from both numbers, so "F23" is field 3 of table 2. The tests read
            // the lists by these names and see at once which fields were left out.
            const std::string name = "F" + std::to_string(table) + std::to_string(field);
            uint8_t p[256] = { uint8_t(name.size()) };
            std::memcpy(p + 1, name.data(), name.size());
            b.SetPString(kCbText, p, 255);
            break;
        }
        default: break;
        }
    }

    // Most tests assign a fresh FakeForm for each case before making the document, so that no
    // variable, counter or step of one case reaches the next.
    FakeForm form;
    bool confirm = false;
    // Off by default: tests that need no tables keep the structure the command fixture answers.
    bool structure = false;
    std::vector<LanguageValueRecord> arrays;
};

TEST_F(ChartDialogsTest, ErrorCodesShowTheirTexts)
{
    // Negative codes the program knows have a text in list 14520, and positive codes take the item
    // of their own number in list 14521. Any other code gets item 1 of list 14520 with the number
    // behind it. 66 and 67 stand on the two sides of that border, and 0 belongs to the unknown
    // ones.
    const struct {
        int16_t code;
        std::string text;
    } cases[] = {
        { -43, StringItem(14520, 8) },
        { -108, StringItem(14520, 20) },
        { -33, StringItem(14520, 3) },
        { 5, StringItem(14521, 5) },
        { 66, StringItem(14521, 66) },
        { 67, StringItem(14520, 1) + "67" },
        { -1, StringItem(14520, 1) + "-1" },
        { 0, StringItem(14520, 1) + "0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        uint8_t text[256] = {};
        ChartErrorAlertText(c.code, text);
        // The expected text is checked too. If the string lists were not loaded, both sides would
        // be empty and the comparison would pass without proving anything.
        EXPECT_FALSE(c.text.empty());
        EXPECT_EQ(c.text, PStr(text));
    }
    EXPECT_EQ("The file was not found.", StringItem(14520, 8)) << "the shipped texts";

    // Shown as a note: the host's alert, never its question.
    host.calls.clear();
    // The calls recorded so far were dropped just before, so the list compared here holds this
    // alert alone: one call of selector 249, and none of 250, which is the question.
    ChartErrorAlert(nullptr, -43);
    EXPECT_EQ(std::vector<int16_t> { -249 }, host.Selectors());
}

TEST_F(ChartDialogsTest, AQuestionAnswersByItsButtonAndANoteAlwaysTwo)
{
    // A Pascal string, its length in the first byte and no terminator.
    const uint8_t text[] = { 3, 'Y', 'e', 's' };
    confirm = true;
    EXPECT_EQ(1, ChartAlert(nullptr, kChartAlertQuestion, text));
    // `confirm` is still true here, so the 2 shows that a note does not look at the button at all.
    // For the question the same setting gave 1.
    EXPECT_EQ(2, ChartAlert(nullptr, kChartAlertNote, text));
    confirm = false;
    EXPECT_EQ(2, ChartAlert(nullptr, kChartAlertQuestion, text));
}

TEST_F(ChartDialogsTest, ARectangleIsPlacedCentredAThirdDownBelowTheMenuBar)
{
    // With a screen 1024 wide and 768 high, the 200 wide rectangle gets (1024 - 200) / 2 = 412 on
    // its left. Of the height, 12 rows are kept at the top and 756 remain; 656 of them are free, a
    // third is 218, so the top is 230 and the bottom 330.
    Globals().screenBounds = TbRect { 0, 0, 768, 1024 };
    TbRect r { 0, 0, 100, 200 };
    ChartPlaceRect(nullptr, &r);
    EXPECT_EQ(RectText(TbRect { int16_t(12 + (756 - 100) / 3), 412, int16_t(12 + (756 - 100) / 3 + 100), 612 }),
              RectText(r));
    // Another screen has no menu bar; a rectangle as tall as it stays a pixel down.
    const TbRect device { 0, 1024, 300, 1424 };
    // The rectangle's own place at 50, 50 has no influence; only its size of 300 by 100 counts.
    // Across, (400 - 100) / 2 = 150 is added to the device's left edge at 1024, which gives 1174.
    // Down, no height is free, yet the top is expected at 1 and not at 0.
    TbRect tall { 50, 50, 350, 150 };
    ChartPlaceRect(&device, &tall);
    EXPECT_EQ(RectText(TbRect { 1, 1174, 301, 1274 }), RectText(tall));
}

TEST_F(ChartDialogsTest, APopUpShortensItsItemWithTheEllipsisAndADimmedOneDoesNotTrack)
{
    // Measuring text needs a current port with a font, so one is made before the menu and the
    // control and lives until the test ends.
    porttest::ScopedPort port(300, 100);
    TbMenu* menu = TbMenuNew(14600, reinterpret_cast<const uint8_t*>("\005Sizes"));
    // The octal escape at the start is the length byte: 032 is 26, the number of characters in the
    // item. It has to be changed together with the text.
    TbMenuAppend(menu, reinterpret_cast<const uint8_t*>("\032Extraordinarily wide items"));
    TbMenuAppend(menu, reinterpret_cast<const uint8_t*>("\005Small"));
    TbMenuAppend(menu, reinterpret_cast<const uint8_t*>("\006Medium"));
    Handle control = ChartNewPopUp(menu, 1, TbRect { 10, 10, 30, 200 }, 0, true, true);
    ASSERT_NE(nullptr, control);
    // A reference into the control's data. The test sets `item` and `dimmed` through it directly,
    // without going through the user's clicks.
    ChartPopUp& c = *ChartPopUpOf(control);

    const uint8_t ellipsis = uint8_t(ChartListChar(14510, 2));
    EXPECT_EQ(0xC9, ellipsis) << "the ellipsis";
    const uint8_t full[] = "\032Extraordinarily wide items";
    // Half of the item's own width, so the text has to be cut whatever font the port uses.
    const int16_t narrow = int16_t(TbTextMeasurePascal(full) / 2);
    uint8_t text[256];
    ChartPopUpBoxText(c, narrow, text);
    // More than one character, so that something of the item is left in front of the ellipsis. The
    // next checks then take the last character as the ellipsis, the whole text as narrow enough,
    // and all but the last character as the item's beginning.
    ASSERT_GT(text[0], 1);
    EXPECT_EQ(ellipsis, text[text[0]]) << PStr(text);
    EXPECT_LE(TbTextMeasurePascal(text), narrow);
    EXPECT_EQ(0, std::memcmp(text + 1, full + 1, size_t(text[0] - 1))) << "the item's first characters";
    ChartPopUpBoxText(c, 1000, text);
    EXPECT_EQ("Extraordinarily wide items", PStr(text)) << "a text that fits stays whole";
    // Item 0 is a control on which nothing was chosen. It shows a text of its own from list 14512
    // instead of a menu item.
    c.item = 0;
    ChartPopUpBoxText(c, 1000, text);
    EXPECT_EQ(StringItem(14512, 11), PStr(text)) << "no item chosen";

    c.item = 2;
    c.dimmed = 1;
    // The count runs on through the whole program, so the test remembers it and compares
    // differences.
    const uint32_t asked = TbMenuPopUpCount();
    // The scripted choice is queued while the control is dimmed. It is not used up by the first
    // tracking, which answers the present item 2, and it is still there to be taken when the
    // control is enabled.
    TbMenuPopUpScriptItem(3);
    EXPECT_EQ(2, ChartTrackPopUp(control));
    EXPECT_EQ(asked, TbMenuPopUpCount()) << "a dimmed control pops nothing up";
    c.dimmed = 0;
    EXPECT_EQ(3, ChartTrackPopUp(control));
    EXPECT_EQ(asked + 1, TbMenuPopUpCount());
    EXPECT_EQ(nullptr, TbMenuFindById(80)) << "the menu it inserted is removed again";
    // While it is popped up, the menu goes by another id. The first id has to be back afterwards,
    // since the menu belongs to the test and others may look for it by that number.
    EXPECT_EQ(14600, menu->id);
    // 0 plays the user letting go outside the menu. The control then answers the item chosen
    // before, 3, and not 0.
    TbMenuPopUpScriptItem(0);
    EXPECT_EQ(3, ChartTrackPopUp(control)) << "dismissed: the choice stays";
    // The script is shared by the whole program and would otherwise answer a menu in a later test.
    // The control goes before the menu, since it was made on it.
    TbMenuPopUpScriptClear();
    ChartDisposePopUp(control);
    TbMenuDispose(menu);
}

TEST_F(ChartDialogsTest, ButtonNumbersComeFromTheFirstCharacterAfterThePrefix)
{
    // One character after the prefix decides. A digit counts as itself and a letter as its place
    // in the alphabet, in either case, so "typeB" is 2 and "typel" is 12. "type12" gives 1 because
    // the second digit is not read, and an ending that is missing or is neither digit nor letter
    // gives 0.
    const struct {
        const char* event;
        int16_t prefix, number;
    } cases[] = { { "type3", 4, 3 }, { "typeB", 4, 2 }, { "typel", 4, 12 }, { "type12", 4, 1 }, { "type", 4, 0 },
        { "vrb0", 3, 0 }, { "type-", 4, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        uint8_t e[256] = { uint8_t(std::strlen(c.event)) };
        std::memcpy(e + 1, c.event, e[0]);
        EXPECT_EQ(c.number, ChartButtonNumber(e, c.prefix));
    }
}

TEST_F(ChartDialogsTest, TheFormatListOffersThe29FormatsAndItsCodes)
{
    ChartFormDialog d;
    // `Begin` has to succeed before the list can be filled, since the form's variables are reached
    // through the context it obtains.
    ASSERT_TRUE(d.Begin());
    const uint8_t hhmm[] = "\005HH:MM";
    ChartPresetFormatList(d, "vFormat", "vMessage", hhmm);
    // The reference stays good across the later calls: an element of a std::map keeps its place
    // while the vector in it is cleared and filled again.
    const std::vector<std::string>& list = form.arrays["vFormat"];
    // One leading entry and the 29 formats. Because of the leading entry, item n of the string
    // list stands at position n + 1.
    ASSERT_EQ(30u, list.size());
    EXPECT_EQ(StringItem(14512, 16), list[0]);
    for (int16_t i = 1; i <= 29; ++i)
        EXPECT_EQ(StringItem(14511, i), list[size_t(i)]) << i;
    EXPECT_EQ(StringItem(14511, 26), "HH:MM");
    // "HH:MM" is item 26, so the list is set on position 27.
    EXPECT_EQ(27, form.longs["vFormat"]) << "the stored format's place";
    EXPECT_EQ("HH:MM", form.texts["vMessage"]);

    const uint8_t other[] = "\003#.#";
    ChartPresetFormatList(d, "vFormat", "vMessage", other);
    EXPECT_EQ(30u, form.arrays["vFormat"].size()) << "cleared first";
    EXPECT_EQ(1, form.longs["vFormat"]) << "no match";
    // No stored format at all is treated as a format that is not in the list: the first entry is
    // chosen.
    ChartPresetFormatList(d, "vFormat", "vMessage", nullptr);
    EXPECT_EQ(1, form.longs["vFormat"]);

    // The way back takes one off again: position 20 writes item 19 into the message.
    form.longs["vFormat"] = 20;
    ChartFormatPicked(d, "vFormat", "vMessage");
    EXPECT_EQ(StringItem(14511, 19), form.texts["vMessage"]);
    form.longs["vFormat"] = 1;
    ChartFormatPicked(d, "vFormat", "vMessage");
    EXPECT_EQ("", form.texts["vMessage"]) << "entry 1 clears the format";

    // Items 19 to 24 are the date formats and answer 1 to 6, the item less 18. Items 25 to 29 are
    // the time formats and answer 1 to 5, the item less 24. Both codes are 0 for a number format,
    // and at most one of them is set.
    const struct {
        int16_t item, date, time;
    } codes[] = { { 1, 0, 0 }, { 18, 0, 0 }, { 19, 1, 0 }, { 24, 6, 0 }, { 25, 0, 1 }, { 29, 0, 5 } };
    for (const auto& c : codes) {
        uint8_t t[256] = {};
        TbStringListGetItem(t, 14511, c.item);
        // The codes start at -1, which no format answers, so an output that was not written shows
        // up as a failure.
        int16_t date = -1, time = -1;
        ChartFormatCodes(t, &date, &time);
        EXPECT_EQ(c.date, date) << c.item;
        EXPECT_EQ(c.time, time) << c.item;
    }
}

TEST_F(ChartDialogsTest, TheChartTypeDialogChangesTheSelectedChartOnlyWhenAccepted)
{
    // Each row gives the chart's type at the start, the ways the host may refuse, the user's steps
    // and the type expected at the end. The button's number is not the type: for these charts the
    // third button means type 4 and the second type 6.
    const struct {
        const char* what;
        int16_t type;
        bool noContext, noForm;
        std::vector<FakeForm::Step> steps;
        int16_t after;
        bool opened;
    } cases[] = {
        { "accepted on the third button", 2, false, false, { Click("type3"), { "vOK", false, nullptr } }, 4,
          true },
        { "accepted on the pie's button", 4, false, false, { Click("type2"), { "vOK", false, nullptr } }, 6,
          true },
        { "symbols accepted as they are become lines", 5, false, false, { { "vOK", false, nullptr } }, 4,
          true },
        { "cancelled after a click", 2, false, false, { Click("type3"), { "vCancel", true, nullptr } }, 2,
          true },
        { "a step that names nothing ends it", 2, false, false, { Click("type3"), { "", false, nullptr } }, 2,
          true },
        { "no context", 2, true, false, {}, 2, false },
        { "the form does not open", 2, false, true, {}, 2, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.noContext = c.noContext;
        form.noForm = c.noForm;
        form.steps = c.steps;
        const int32_t d = NewDocument();
        Handle chart = SelectedChart(d, c.type);
        ASSERT_NE(nullptr, chart);
        ASSERT_EQ(c.type, TypeOf(chart));
        // The form also answers while the chart is being made, so its variables are emptied before
        // the dialog. What is found in them later was put there by the dialog or by the user's
        // steps.
        form.longs.clear();
        // The dialog answers 0 in each of these cases. A cancel, a missing context and a form that
        // does not open are no errors to the caller, and only the type shows what happened.
        EXPECT_EQ(0, ChartChangeTypeByDialog(Doc(d)));
        EXPECT_EQ(c.after, TypeOf(chart));
        EXPECT_EQ(c.opened, form.opened);
        // The mark follows from the type and not from the button pressed. In the third row the
        // user only accepts, but type 5 becomes 4, so the chart and the document both count as
        // changed.
        const bool changed = c.after != c.type;
        EXPECT_EQ(changed, (ChartObjectOf(chart)->flags & kChartFlagChanged) != 0);
        EXPECT_EQ(changed, Doc(d).changed != 0);
        if (c.opened) {
            EXPECT_EQ("ct_ChartType", form.form);
            EXPECT_EQ(StringItem(14507, 18), form.title);
            EXPECT_EQ(StringItem(14519, 1), form.texts["vName1"]);
            EXPECT_TRUE(form.closed);
        }
        if (!changed && c.opened) {
            EXPECT_EQ(0, form.readsAfterOpen) << "a cancelled form reads nothing";
        }
        // The rows that never open a form have no steps, so the same line checks that the loop was
        // not entered at all.
        EXPECT_EQ(int(c.steps.size()), form.stepCalls) << "stepped once per act, none after the form ended";
        // When the form fails to open, the context from selector 200 already exists and has to be
        // released by selector 202. In the row without a context there is nothing to release.
        if (c.noForm) {
            EXPECT_TRUE(form.closed) << "the context is given back";
        }
    }
}

TEST_F(ChartDialogsTest, TheChartTypeDialogOffersTheThreeDimensionalSetForA3DChart)
{
    const int32_t d = NewDocument();
    Handle chart = SelectedChart(d, 101);
    ASSERT_NE(nullptr, chart);
    form.longs.clear();
    // The preset is checked inside the user's act, because that is the moment after opening when
    // the variables hold what the user would see. Later, the act itself has changed them.
    form.steps = { { "vOK", false, [](FakeForm& f) {
                        EXPECT_EQ(1, f.longs["type3"]) << "101's button is set after opening";
                        f.longs["type3"] = 0;
                        f.longs["type6"] = 1;
                    } } };
    EXPECT_EQ(0, ChartChangeTypeByDialog(Doc(d)));
    EXPECT_EQ(105, TypeOf(chart));
    EXPECT_EQ(StringItem(14519, 8), form.texts["vName1"]);

    // Nothing selected: the dialog is not shown.
    ChartSelectObject(Doc(d), chart, false);
    // Clearing the object's selection is not enough by itself. The document's selection is
    // rebuilt, and the dialog then finds it empty and answers the error before opening a form.
    ChartRebuildSelection(Doc(d));
    form = FakeForm {};
    EXPECT_EQ(kChartErrNothingSelected, ChartChangeTypeByDialog(Doc(d)));
    EXPECT_FALSE(form.opened);
}

// The user's click on a radio button of a group: it alone of the group is on.
FakeForm::Step Radio(const std::string& prefix, int count, int first, const std::string& chosen)
{
    return { chosen, false, [prefix, count, first, chosen](FakeForm& f) {
                // Clears `count` buttons numbered from `first`. For the legend's places the call
                // passes 9 and 0, which clears "vrb0" to "vrb8" before the chosen one is set.
                for (int i = first; i < first + count; ++i)
                    f.longs[prefix + std::to_string(i)] = 0;
                f.longs[chosen] = 1;
            } };
}

std::string LegendName(ChartDocument& doc, Handle chart, int16_t i)
{
    ChartTypedValue v;
    uint8_t t[256] = {};
    // Column `i` of the chart's names, counted from 1, turned into text. If the column cannot be
    // read the buffer is still zeroed, and the answer is an empty text, the same as for a name
    // that is empty.
    if (ChartGetColumnValue(&doc, i, &v, ChartHandleOf(ChartRecordGet32(ChartRecordOfObject(chart), kCrNames))))
        ChartValueAsText(v, t);
    return PStr(t);
}

TEST_F(ChartDialogsTest, TheLegendDialogPlacesShowsAndRenamesTheLegend)
{
    // Each row sets the legend's place, its visibility and an upright layout, plays the steps and
    // gives the record expected. A place is a pair, so button 1 comes back as side 2 and alignment
    // 1. The pair 1, 1 belongs to no button, and a plain accept turns it into 0, 0.
    const struct {
        const char* what;
        int16_t side, alignment;
        uint8_t shown;
        std::vector<FakeForm::Step> steps;
        int16_t sideAfter, alignmentAfter;
        uint8_t shownAfter, verticalAfter;
        std::string second;
    } cases[] = {
        { "a place without a button opens on button 0 and stays free", 1, 1, 1,
          { { "vOK", false, nullptr } }, 0, 0, 1, 1, "South" },
        { "a place button turns the legend on", 3, 3, 0,
          { Radio("vrb", 9, 0, "vrb1"), { "vOK", false, nullptr } }, 2, 1, 1, 0, "South" },
        { "an entry renamed to nothing", 3, 3, 1,
          { { "vList", false, [](FakeForm& f) { f.longs["vList"] = 2; } },
            { "vTitle", false, [](FakeForm& f) { f.texts["vTitle"] = ""; } },
            { "vChange", false, nullptr }, { "vOK", false, nullptr } },
          3, 3, 1, 1, "" },
        { "the display switched off and on keeps the place", 3, 2, 1,
          { { "vDisplay", false, [](FakeForm& f) { f.longs["vDisplay"] = 0; } },
            { "vDisplay", false, [](FakeForm& f) { f.longs["vDisplay"] = 1; } }, { "vOK", false, nullptr } },
          3, 2, 1, 1, "South" },
        { "cancelled after a click and a rename", 3, 3, 0,
          { Radio("vrb", 9, 0, "vrb5"), { "vList", false, [](FakeForm& f) { f.longs["vList"] = 2; } },
            { "vChange", false, nullptr }, { "vCancel", true, nullptr } },
          3, 3, 0, 1, "South" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = c.steps;
        const int32_t d = NewDocument();
        Handle chart = SelectedChart(d, 2);
        ASSERT_NE(nullptr, chart);
        // The fields are written straight into the record, so that a row can begin with a pair no
        // button would produce.
        uint8_t* r = ChartRecordBytes(ChartRecordOfObject(chart));
        r[kCrLegendHPlace] = uint8_t(c.side);
        r[kCrLegendVPlace] = uint8_t(c.alignment);
        r[kCrLegendShown] = c.shown;
        r[kCrLegendVertical] = 1;
        form.longs.clear();
        EXPECT_EQ(0, ChartLegendDialog(Doc(d)));
        EXPECT_EQ("ct_Legend", form.form);
        EXPECT_EQ(StringItem(14507, 26), form.title);
        ASSERT_EQ(2u, form.arrays["vList"].size()) << "the entries' texts";
        EXPECT_EQ("North", form.arrays["vList"][0]);
        // The bytes are fetched again after the dialog. A pointer into a handle's block holds only
        // while the block stays where it is, and the dialog may have resized it.
        r = ChartRecordBytes(ChartRecordOfObject(chart));
        EXPECT_EQ(c.sideAfter, r[kCrLegendHPlace]);
        EXPECT_EQ(c.alignmentAfter, r[kCrLegendVPlace]);
        EXPECT_EQ(c.shownAfter, r[kCrLegendShown]);
        EXPECT_EQ(c.verticalAfter, r[kCrLegendVertical]);
        EXPECT_EQ("North", LegendName(Doc(d), chart, 1));
        EXPECT_EQ(c.second, LegendName(Doc(d), chart, 2));
        // The last step tells how the form ended. An accepted form marks the document even when
        // the steps cancel each other out, as with the display switched off and on.
        const bool cancelled = c.steps.back().cancelled;
        EXPECT_EQ(!cancelled, Doc(d).changed != 0);
        EXPECT_EQ(int(c.steps.size()), form.stepCalls);
    }
    // The place buttons and their (side, alignment) pairs both ways.
    for (int16_t b = 0; b <= 8; ++b) {
        // Starting from -1, a pair the first function fails to write cannot lead back to a button
        // between 0 and 8.
        int16_t side = -1, alignment = -1;
        ChartLegendPlaceOfButton(b, &side, &alignment);
        EXPECT_EQ(b, ChartLegendButtonOfPlace(side, alignment)) << b;
    }
    EXPECT_EQ(-1, ChartLegendButtonOfPlace(2, 3));
}

// After a failed save into the bound field the user picks one of the ways not yet
// failed; the first of them is chosen when the form opens.
TEST_F(ChartDialogsTest, TheAutoSaveChoiceOffersOnlyTheWaysNotYetFailed)
{
    // Turns on the variable of one way and turns the other two off, as a click in the group of
    // three does.
    const auto pick = [](const char* way) {
        return FakeForm::Step { way, false, [way](FakeForm& f) {
                                   for (const char* v : { "vPict", "vData", "vFile" })
                                       f.longs[v] = std::string(v) == way ? 1 : 0;
                               } };
    };
    const struct {
        // The ways are bits, in `failed` as in the answer: 1 the picture, 2 the data, 4 the file.
        // 3 therefore leaves only the file, and 7 leaves nothing and opens no form. In the fourth
        // row the form holds the picture, whose bit is set, and the answer is 2, the first way
        // still open. 0 means no choice was made.
        const char* what;
        int16_t failed;
        std::vector<FakeForm::Step> steps;
        const char* preset;
        int16_t answer;
    } cases[] = {
        { "nothing failed yet, data chosen", 0, { pick("vData"), { "vOK", false, nullptr } }, "vPict", 2 },
        { "the picture failed", 1, { { "vOK", false, nullptr } }, "vData", 2 },
        { "picture and data failed", 3, { { "vOK", false, nullptr } }, "vFile", 4 },
        { "a failed way the form still holds is not taken", 1, { pick("vPict"), { "vOK", false, nullptr } }, "vData", 2 },
        { "cancelled", 2, { pick("vFile"), { "vCancel", true, nullptr } }, "vPict", 0 },
        { "every way failed: nothing to ask", 7, {}, nullptr, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = c.steps;
        std::map<std::string, int32_t> preset;
        // The first step is wrapped so that it copies the variables before the user's act changes
        // them. The wrapper keeps its own copy of the first act, and writes to `preset`, which
        // outlives the dialog. A row without steps has nothing to wrap.
        if (!form.steps.empty()) {
            auto user = form.steps[0].user;
            form.steps[0].user = [&preset, user](FakeForm& f) {
                preset = f.longs;
                if (user)
                    user(f);
            };
        }
        const int32_t d = NewDocument();
        EXPECT_EQ(c.answer, ChartAutoSaveChoice(Doc(d), c.failed));
        if (c.preset == nullptr) {
            EXPECT_FALSE(form.opened);
            continue;
        }
        EXPECT_EQ("ct_AutoSaveError", form.form);
        EXPECT_EQ("", form.title);
        for (const char* v : { "vPict", "vData", "vFile" })
            EXPECT_EQ(std::string(v) == c.preset ? 1 : 0, preset[v]) << v;
        // Each way's variable is enabled exactly when its bit is clear in `failed`. With 1 failed,
        // "vPict" is off and the other two are on.
        EXPECT_EQ((c.failed & 1) == 0, form.variableEnabled["vPict"]);
        EXPECT_EQ((c.failed & 2) == 0, form.variableEnabled["vData"]);
        EXPECT_EQ((c.failed & 4) == 0, form.variableEnabled["vFile"]);
    }
}

TEST_F(ChartDialogsTest, TheGridLineDialogSetsTheMajorAndMinorLinesOfOneAxis)
{
    // The grid byte holds bits of both axes. These rows show 8 as the category's major lines, 2 as
    // the value's major lines and 1 as its minor ones. In the first row the value's 2 is already
    // there and must survive, so adding the category's lines gives 10.
    const struct {
        const char* what;
        int16_t axis;
        uint8_t grid;
        std::vector<FakeForm::Step> steps;
        int32_t presetMajor, presetMinor;
        uint8_t after;
        int16_t error;
    } cases[] = {
        { "category major lines added", 0, 2,
          { { "vMajor", false, [](FakeForm& f) { f.longs["vMajor"] = 1; } }, { "vOK", false, nullptr } }, 0, 0,
          2 | 8, 0 },
        { "value lines taken away", 1, 3,
          { { "vMajor", false, [](FakeForm& f) { f.longs["vMajor"] = 0; } },
            { "vMinor", false, [](FakeForm& f) { f.longs["vMinor"] = 0; } }, { "vOK", false, nullptr } },
          1, 1, 0, 0 },
        { "cancelled", 1, 2,
          { { "vMinor", false, [](FakeForm& f) { f.longs["vMinor"] = 1; } }, { "vCancel", true, nullptr } }, 1, 0, 2,
          0 },
        { "a third axis on a 2D chart", 2, 2, {}, 0, 0, 2, 47 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = c.steps;
        int32_t presetMajor = -1, presetMinor = -1;
        if (!form.steps.empty()) {
            // The boxes are read before the user's act runs, because the act overwrites them. The
            // act is called without a test, so the first step of each row has to have one.
            auto user = form.steps[0].user;
            form.steps[0].user = [&presetMajor, &presetMinor, user](FakeForm& f) {
                presetMajor = f.longs["vMajor"];
                presetMinor = f.longs["vMinor"];
                user(f);
            };
        }
        const int32_t d = NewDocument();
        Handle chart = SelectedChart(d, 2);
        ASSERT_NE(nullptr, chart);
        ChartRecordBytes(ChartRecordOfObject(chart))[kCrGridShown] = c.grid;
        form.longs.clear();
        EXPECT_EQ(c.error, ChartGridLinesDialog(Doc(d), c.axis));
        EXPECT_EQ(c.after, ChartRecordBytes(ChartRecordOfObject(chart))[kCrGridShown]);
        // The refused axis returns 47 before a form is opened, so there is no title or preset to
        // look at. The grid byte has been checked above and is unchanged.
        if (c.error != 0) {
            EXPECT_FALSE(form.opened);
            continue;
        }
        EXPECT_EQ(c.presetMajor, presetMajor);
        EXPECT_EQ(c.presetMinor, presetMinor);
        EXPECT_EQ("ct_GridLines", form.form);
        // The title follows the axis: item 5 of the list for the category axis, item 6 for the
        // value axis. The same text is also put into the variable "vTitle".
        EXPECT_EQ(StringItem(14507, c.axis == 0 ? 5 : 6), form.title);
        EXPECT_EQ(form.title, form.texts["vTitle"]);
    }
}

TEST_F(ChartDialogsTest, TheDepthDialogTakesTheDepthsTheCommandWouldTake)
{
    // Both entries are changed in one step, with event 20 for something typed. The last row sends
    // the default event on the same object, and there the preview is not redrawn.
    auto typed = [](int32_t h, int32_t v) {
        return FakeForm::Step { "vHoriz", false, [h, v](FakeForm& f) {
                                   f.longs["vHoriz"] = h;
                                   f.longs["vVert"] = v;
                               },
            20 };
    };
    // The two depths are judged one by one. With 150 and 100 typed, the first is refused and stays
    // 5 while the second is taken, so the chart ends with 5 and 100. The redraw counts even when
    // the form is cancelled afterwards, since it happens at typing.
    const struct {
        const char* what;
        std::vector<FakeForm::Step> steps;
        int16_t h, v;
        int redraws;
    } cases[] = {
        { "typed and accepted", { typed(12, -7), { "vOK", false, nullptr } }, 12, -7, 1 },
        { "out of range keeps the old one", { typed(150, 100), { "vOK", false, nullptr } }, 5, 100, 1 },
        { "cancelled", { typed(20, 20), { "vCancel", true, nullptr } }, 5, 6, 1 },
        { "a click is no change", { { "vHoriz", false, nullptr }, { "vOK", false, nullptr } }, 5, 6, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = c.steps;
        const int32_t d = NewDocument();
        Handle chart = SelectedChart(d, 2);
        ASSERT_NE(nullptr, chart);
        Handle record = ChartRecordOfObject(chart);
        // The first number is the horizontal depth, the second the vertical one. They are set
        // through the type's own message, the way they are read back below, so the test does not
        // depend on where the record keeps them.
        int16_t depth[2] = { 5, 6 };
        ChartTypeMessage(&Doc(d), kChartMsgDepthSet, depth, nullptr, record);
        form.longs.clear();
        EXPECT_EQ(0, ChartDepthDialog(Doc(d)));
        EXPECT_EQ("ct_Depth", form.form);
        EXPECT_EQ(StringItem(14507, 20), form.title);
        EXPECT_NE(0u, form.areaRoutine) << "the preview's routine";
        // The preview's routine is registered for the time the form is open. Once the dialog
        // returns, its id must lead nowhere, or the table would keep a routine for a form that is
        // gone.
        EXPECT_EQ(nullptr, GatewayIds().Lookup(GatewayIdKind(kSqAddressRoutine), form.areaRoutine))
            << "retired with the form";
        ChartTypeMessage(&Doc(d), kChartMsgDepthGet, depth, nullptr, record);
        EXPECT_EQ(c.h, depth[0]);
        EXPECT_EQ(c.v, depth[1]);
        EXPECT_EQ(c.redraws, form.redraws) << "the preview follows the entries";
    }
    form = FakeForm {};
    const int32_t d = NewDocument();
    ASSERT_NE(nullptr, SelectedChart(d, 100));
    EXPECT_EQ(55, ChartDepthDialog(Doc(d))) << "a 3D chart has its view instead";
    EXPECT_FALSE(form.opened);
}

TEST_F(ChartDialogsTest, TheDepthPreviewDrawsFacesOnlyForADepth)
{
    // The area is 150 wide and 100 high, the same as the port opened for each case.
    const TbRect area { 0, 0, 100, 150 };
    // The front bar (x 30 to 60, from y 25) and the rear one (x 90 to 120, from y 42).
    const struct {
        int16_t h, v;
        // The points lie just outside the bars. With no depth, (50, 20) is above the front bar and
        // blank; with 10, -10 the top face covers it and the side face reaches (64, 40). With -10
        // across, the side face is on the left instead, at (26, 40).
        int x, y;
        bool ink;
    } cases[] = {
        { 0, 0, 45, 50, true }, { 0, 0, 105, 60, true }, { 0, 0, 15, 50, false }, { 0, 0, 50, 20, false },
        { 10, -10, 50, 20, true }, { 10, -10, 64, 40, true }, { -10, -10, 26, 40, true }, { 10, -10, 26, 40, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.h) + "," + std::to_string(c.v) + " at " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        // A new port for each case starts out white, so the ink of one depth cannot be taken for
        // that of another.
        porttest::ScopedPort port(150, 100);
        ChartDrawDepthPreview(area, c.h, c.v);
        EXPECT_EQ(c.ink, port.at(c.x, c.y) != 0xFFFFFF);
    }
}

TEST_F(ChartDialogsTest, TheSmallFormattingDialogsAnswerTheValueInTheirUnits)
{
    auto typed = [](const char* name, int32_t v) {
        return FakeForm::Step { name, false, [name, v](FakeForm& f) { f.longs[name] = v; }, 20 };
    };
    const FakeForm::Step ok { "vOK", false, nullptr }, cancel { "vCancel", true, nullptr };
    // Every row runs one dialog through the same signature. The font size and line width work on
    // 16 bit values, so their rows convert the value on the way in and write it back afterwards,
    // which lets one loop check them all.
    const struct {
        const char* what;
        std::function<bool(ChartDocument&, int32_t*)> run;
        // The value in the chart's own units. Font sizes are plain points, while widths and radii
        // hold 1024 units to the point: 2304 is 2.25 points, opens as 2 and is accepted as 2 *
        // 1024 = 2048. A value out of range is refused even though the user accepted, and the
        // value passed in is left alone.
        int32_t in;
        std::vector<FakeForm::Step> steps;
        bool accepted;
        int32_t out;
        const char* form;
        int16_t title;
        const char* variable;
        int32_t preset;
    } cases[] = {
        { "a font size typed", [](ChartDocument& doc, int32_t* v) { int16_t s = int16_t(*v); bool a = ChartFontSizeDialog(doc, &s); *v = s; return a; },
          12, { typed("vSize", 18), ok }, true, 18, "ct_FontSize", 22, "vSize", 12 },
        { "a font size out of range", [](ChartDocument& doc, int32_t* v) { int16_t s = int16_t(*v); bool a = ChartFontSizeDialog(doc, &s); *v = s; return a; },
          12, { typed("vSize", 300), ok }, false, 12, "ct_FontSize", 22, "vSize", 12 },
        { "2.25 points open as 2 and come back as 2", [](ChartDocument& doc, int32_t* v) { int16_t w = int16_t(*v); bool a = ChartLineWidthDialog(doc, &w); *v = w; return a; },
          2304, { ok }, true, 2048, "ct_LineWidth", 28, "vWidth", 2 },
        { "a line width cancelled", [](ChartDocument& doc, int32_t* v) { int16_t w = int16_t(*v); bool a = ChartLineWidthDialog(doc, &w); *v = w; return a; },
          2304, { typed("vWidth", 5), cancel }, false, 2304, "ct_LineWidth", 28, "vWidth", 2 },
        { "a radius typed", [](ChartDocument& doc, int32_t* v) { return ChartRoundCornersDialog(doc, v); },
          4096, { typed("vRound", 9), ok }, true, 9 * 1024, "ct_RoundCorners", 34, "vRound", 4 },
        { "a negative radius", [](ChartDocument& doc, int32_t* v) { return ChartRoundCornersDialog(doc, v); },
          4096, { typed("vRound", -3), ok }, false, 4096, "ct_RoundCorners", 34, "vRound", 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = c.steps;
        int32_t preset = -1;
        auto first = form.steps[0].user;
        const std::string variable = c.variable;
        // Reads the entry before the user types into it, so the value shown at opening is checked
        // and not the one typed. Rows that only accept have no act, which is why it is tested
        // before the call.
        form.steps[0].user = [&preset, first, variable](FakeForm& f) {
            preset = f.longs[variable];
            if (first)
                first(f);
        };
        const int32_t d = NewDocument();
        int32_t value = c.in;
        EXPECT_EQ(c.accepted, c.run(Doc(d), &value));
        EXPECT_EQ(c.out, value);
        EXPECT_EQ(c.preset, preset) << "the value shown";
        EXPECT_EQ(c.form, form.form);
        EXPECT_EQ(StringItem(14507, c.title), form.title);
        // Guards the comparison above, which would also hold if both titles were missing.
        EXPECT_FALSE(StringItem(14507, c.title).empty());
    }
}

TEST_F(ChartDialogsTest, TheAlignmentDialogStartsFromNoChangeEveryTime)
{
    // The clicks carry no change of variables, so the dialog has to learn the choice from the
    // names of the objects: "h2" gives 2 and "v3" gives 3. An axis without a click answers 0.
    const struct {
        const char* what;
        std::vector<FakeForm::Step> steps;
        bool accepted;
        int16_t h, v;
    } cases[] = {
        { "centres and bottoms", { { "h2", false, nullptr }, { "v3", false, nullptr }, { "vOK", false, nullptr } }, true,
          2, 3 },
        { "accepted without a click", { { "vOK", false, nullptr } }, true, 0, 0 },
        { "cancelled", { { "h1", false, nullptr }, { "vCancel", true, nullptr } }, false, 9, 9 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = c.steps;
        std::string preset;
        auto first = form.steps[0].user;
        form.steps[0].user = [&preset, first](FakeForm& f) {
            // Joins the six buttons into one text, so a single comparison shows that none was on
            // at opening.
            for (const char* n : { "h1", "h2", "h3", "v1", "v2", "v3" })
                preset += std::to_string(f.longs[n]);
        };
        const int32_t d = NewDocument();
        // 9 is a value no button gives. After a cancel both must still be 9, while an accepted
        // form without a click replaces them with 0.
        int16_t h = 9, v = 9;
        EXPECT_EQ(c.accepted, ChartAlignObjectsDialog(Doc(d), &h, &v));
        EXPECT_EQ(c.h, h);
        EXPECT_EQ(c.v, v);
        EXPECT_EQ("000000", preset) << "no button chosen";
        // The redraws come to as many as the steps: 3 for two clicks and the accept.
        EXPECT_EQ(int(c.steps.size()), form.redraws) << "the preview follows each click";
    }
}

TEST_F(ChartDialogsTest, TheCornerAndAlignmentPreviewsDrawWhatTheValuesSay)
{
    const TbRect area { 0, 0, 100, 160 };
    {
        porttest::ScopedPort port(160, 100);
        ChartDrawCornerPreview(area, 0);
        EXPECT_NE(0xFFFFFFu, port.at(3, 3)) << "a plain rectangle's corner";
        // Drawn into the same port over the plain rectangle. The corner is white afterwards only
        // if the preview clears its area before drawing.
        ChartDrawCornerPreview(area, 12);
        EXPECT_EQ(0xFFFFFFu, port.at(3, 3)) << "a rounded corner leaves it";
        EXPECT_NE(0xFFFFFFu, port.at(80, 3)) << "the top edge";
    }
    // Red W/4 by H/2 (40 x 50), yellow W/2 by H/4 (80 x 25).
    const struct {
        // Without an alignment the two rectangles stand in opposite corners, which is why (10, 10)
        // and (150, 90) have ink and (150, 10) has none. With 3, 3 both end at the bottom right
        // and (10, 10) is empty; with 2, 2 the centre at (80, 50) is covered.
        int16_t h, v;
        int x, y;
        bool ink;
    } cases[] = {
        { 0, 0, 10, 10, true }, { 0, 0, 150, 90, true }, { 0, 0, 150, 10, false },
        { 1, 1, 80, 20, true }, { 1, 1, 150, 90, false },
        { 3, 3, 150, 90, true }, { 3, 3, 10, 10, false },
        { 2, 2, 80, 50, true }, { 2, 2, 10, 10, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.h) + "," + std::to_string(c.v) + " at " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        porttest::ScopedPort port(160, 100);
        ChartDrawAlignPreview(area, c.h, c.v);
        EXPECT_EQ(c.ink, port.at(c.x, c.y) != 0xFFFFFF);
    }
}

TEST_F(ChartDialogsTest, ThePreferencesSizeTypeAndGridFollowTheirRules)
{
    const int32_t max = 3500 * 1024;
    // Points go in and units of 1024 to the point come out, held between 72 points and the limit
    // given. 71 and -5 are both raised to 72, 73 passes as it is, and 5000 is cut to the limit of
    // 3500 points.
    const struct {
        int32_t points, units;
    } sizes[] = { { 10, 72 * 1024 }, { 71, 72 * 1024 }, { 72, 72 * 1024 }, { 73, 73 * 1024 }, { 1728, 1728 * 1024 },
        { 5000, max }, { -5, 72 * 1024 } };
    for (const auto& c : sizes)
        EXPECT_EQ(c.units, ChartPreferenceSize(c.points, max)) << c.points;
    for (int16_t item = 0; item <= 15; ++item) {
        // Goes from item to type and back. Items 1 to 14 return to themselves. 0 and 15 lie
        // outside the list and must come back as 0, so no type may be made for them that belongs
        // to another item.
        const int16_t type = ChartPreferenceTypeOfItem(item);
        EXPECT_EQ(item >= 1 && item <= 14 ? item : 0, ChartPreferenceItemOfType(type)) << item;
    }
    EXPECT_EQ(100, ChartPreferenceTypeOfItem(9));
    EXPECT_EQ(0, ChartPreferenceItemOfType(80));
    // The longer side of the page gets 9. A page of 576 by 756 gives 7 across and 9 down, turned
    // it gives 9 and 7, and a square one 9 both ways.
    const struct {
        int32_t w, h;
        int16_t cellW, cellH;
    } cells[] = { { 576, 756, 7, 9 }, { 756, 576, 9, 7 }, { 600, 600, 9, 9 } };
    for (const auto& c : cells) {
        const TbPoint cell = ChartPageGridCell(c.w, c.h);
        EXPECT_EQ(c.cellW, cell.h);
        EXPECT_EQ(c.cellH, cell.v);
    }
}

TEST_F(ChartDialogsTest, ThePreferencesDialogChangesOnlyWhatTheUserChanged)
{
    auto typed = [](const char* name, int32_t v) {
        // The number is stored both as text and as a long, so the step does not depend on which of
        // the two the dialog reads from the entry.
        return FakeForm::Step { name, false, [name, v](FakeForm& f) {
                                   f.texts[name] = std::to_string(v);
                                   f.longs[name] = v;
                               },
            20 };
    };
    const FakeForm::Step ok { "vOK", false, nullptr };
    // The first row shows that accepting without a change must not mark the document. In the third
    // row one step changes four controls; list item 10 stands for type 101, one after item 9,
    // which is type 100.
    const struct {
        const char* what;
        std::vector<FakeForm::Step> steps;
        bool marked;
        int32_t width, height;  // points
        uint8_t alert, across;
        int16_t type;
        std::string shownWidth;
    } cases[] = {
        { "accepted unchanged", { ok }, false, 400, 300, 0, 0, 2, "400" },
        { "a width of 10 becomes 72", { typed("vWidth", 10), ok }, true, 72, 300, 0, 0, 2, "72" },
        { "the options", { { "vAlert", false, [](FakeForm& f) {
                                f.longs["vAlert"] = 1;
                                f.longs["vPrintH"] = 1;
                                f.longs["vPrintV"] = 0;
                                f.longs["vList"] = 10;
                            } },
                           ok },
          true, 400, 300, 1, 1, 101, "400" },
        { "cancelled", { typed("vHeight", 900), { "vCancel", true, nullptr } }, false, 400, 300, 0, 0, 2, "400" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = c.steps;
        const int32_t d = NewDocument();
        ChartDocument& doc = Doc(d);
        // The page is made 400 points wide and 300 high. Upward is positive in the document's
        // coordinates, so the bottom is the top less the height, and the height is later measured
        // as top less bottom.
        ChartDocRect area = ChartDocumentRect(doc);
        area.right = area.left + 400 * 1024;
        area.bottom = area.top - 300 * 1024;
        doc.settings.pageRect = area;
        doc.alertOnTypeChange = 0;
        doc.printAcross = 0;
        doc.defaultChartType = 2;
        doc.changed = 0;
        form.longs.clear();
        EXPECT_EQ(0, ChartPreferencesDialog(doc));
        EXPECT_EQ("ct_Preferences", form.form);
        EXPECT_EQ(StringItem(14507, 33), form.title);
        EXPECT_EQ(c.marked, doc.changed != 0);
        const ChartDocRect after = ChartDocumentRect(doc);
        // A new width or height moves only the right or the bottom edge. The two checks after
        // these hold the left and the top edge to where they were.
        EXPECT_EQ(c.width * 1024, after.right - after.left);
        EXPECT_EQ(c.height * 1024, after.top - after.bottom);
        EXPECT_EQ(area.left, after.left) << "the top-left corner stays";
        EXPECT_EQ(area.top, after.top);
        EXPECT_EQ(c.alert, doc.alertOnTypeChange);
        EXPECT_EQ(c.across, doc.printAcross);
        EXPECT_EQ(c.type, doc.defaultChartType);
        // After the correction the entry itself has to show 72 and not the 10 that was typed, or
        // the user would accept a number other than the one on the screen.
        EXPECT_EQ(std::stoi(c.shownWidth), form.longs["vWidth"]) << "what the entry shows";
    }
}

TEST_F(ChartDialogsTest, TheFieldChooserListsTheFieldsAReferenceMayHave)
{
    structure = true;
    auto pick = [](const char* list, int32_t position) {
        return FakeForm::Step { list, false, [list, position](FakeForm& f) { f.longs[list] = position; } };
    };
    const FakeForm::Step ok { "vOK", false, nullptr };
    // Positions count the entries listed, not the fields. Table 1 is hidden, so position 1 of the
    // tables is table 2. Without pictures the second field listed is F23, field 3; with pictures
    // it is F22, field 2. The BLOB and the subtable are not listed in either case.
    const struct {
        const char* what;
        bool pictures;
        std::vector<FakeForm::Step> steps;
        std::vector<std::string> fields;
        bool accepted;
        int16_t table, field;
        bool okEnabled;
    } cases[] = {
        { "no pictures", false, { pick("vListFields", 2), ok }, { "F21", "F23" }, true, 2, 3, true },
        { "pictures allowed", true, { pick("vListFields", 2), ok }, { "F21", "F22", "F23" }, true, 2, 2, true },
        { "another table clears the field", false, { pick("vListFields", 1), pick("vListTables", 2), ok }, { "F31" },
          false, 0, 0, false },
        { "a field of the other table", false, { pick("vListTables", 2), pick("vListFields", 1), ok }, { "F31" }, true,
          3, 1, true },
        { "cancelled", false, { pick("vListFields", 1), { "vCancel", true, nullptr } }, { "F21", "F23" }, false, 0, 0,
          true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = c.steps;
        bool disabledAtOpening = false;
        auto first = form.steps[0].user;
        form.steps[0].user = [&disabledAtOpening, first](FakeForm& f) {
            // `count` comes first because reading a missing entry would create it as false. The
            // check then passes only if the dialog really told the host to disable the button.
            disabledAtOpening = f.enabled.count("vOK") != 0 && !f.enabled["vOK"];
            first(f);
        };
        const int32_t d = NewDocument();
        int16_t table = 0, field = 0;
        EXPECT_EQ(c.accepted, ChartChooseFieldDialog(Doc(d), c.pictures, &table, &field));
        EXPECT_EQ(c.table, table);
        EXPECT_EQ(c.field, field);
        EXPECT_EQ(c.fields, form.arrays["vListFields"]);
        EXPECT_TRUE(disabledAtOpening) << "no field chosen yet";
        EXPECT_EQ(c.okEnabled, form.enabled["vOK"]);
        EXPECT_EQ("ct_ChooseField", form.form);
        EXPECT_EQ(StringItem(14507, 36), form.title);
    }
}

TEST_F(ChartDialogsTest, TheFieldFormatDialogGivesTheTextAndTheCodesOfTheFormatChosenLast)
{
    // The list of this form has no leading entry: position 20 is item 20 of the string list,
    // whereas the "vFormat" lists of the other dialogs place it at 21.
    auto pick = [](int32_t item) {
        return FakeForm::Step { "vList", false, [item](FakeForm& f) { f.longs["vList"] = item; } };
    };
    auto edit = [](const std::string& text) {
        return FakeForm::Step { "vFormat", false, [text](FakeForm& f) { f.texts["vFormat"] = text; }, 20 };
    };
    const FakeForm::Step ok { "vOK", false, nullptr };
    // Editing the text after a choice keeps the codes of the format chosen, so item 20 with
    // another text still answers date 2. A later choice replaces them: item 19 and then item 3
    // ends with 0 and 0. A text typed without any choice has no codes.
    const struct {
        const char* what;
        std::vector<FakeForm::Step> steps;
        bool accepted;
        int16_t date, time;
        std::string text;
        // Has a default so that most rows can leave it out. It is the format the dialog is opened
        // with; one found in the list gives its codes back on a plain accept, one that is not
        // found gives 0 and 0.
        std::string preset = {};
    } cases[] = {
        { "item 20 edited", { pick(20), edit("Abbr!"), ok }, true, 2, 0, "Abbr!" },
        { "a time format", { pick(26), ok }, true, 0, 2, StringItem(14511, 26) },
        { "a number format after a date", { pick(19), pick(3), ok }, true, 0, 0, StringItem(14511, 3) },
        { "typed only", { edit("#.##"), ok }, true, 0, 0, "#.##" },
        { "cancelled", { pick(20), { "vCancel", true, nullptr } }, false, -1, -1, "" },
        { "a preset date format kept", { ok }, true, 2, 0, StringItem(14511, 20), StringItem(14511, 20) },
        { "a preset of its own kept", { ok }, true, 0, 0, "#.##", "#.##" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = c.steps;
        const int32_t d = NewDocument();
        int16_t date = -1, time = -1;
        // The buffer carries the preset in and the answer out. It has the full 256 bytes because
        // the answer can be longer than the preset.
        uint8_t text[256] = { uint8_t(c.preset.size()) };
        std::memcpy(text + 1, c.preset.data(), c.preset.size());
        EXPECT_EQ(c.accepted, ChartFieldFormatDialog(Doc(d), &date, &time, text));
        EXPECT_EQ(c.date, date);
        EXPECT_EQ(c.time, time);
        EXPECT_EQ(c.text, PStr(text));
        EXPECT_EQ("ct_FieldFormat", form.form);
        EXPECT_EQ(StringItem(14507, 21), form.title);
    }
}

TEST_F(ChartDialogsTest, TheValuesDialogMapsPlacesByTheChartsType)
{
    // `back` is what the item leads to, and it is not the code in every row. Type 6 has no item
    // for code 3, so item 1 is shown, and that means code 0. For type 2 the item is the code plus
    // one up to 6; code 7 has no item, gives 0, and 0 goes back as -1.
    const struct {
        int16_t type, code, item, back;
    } places[] = { { 2, 0, 1, 0 }, { 2, 6, 7, 6 }, { 2, 7, 0, -1 }, { 6, 1, 4, 1 }, { 6, 4, 2, 4 }, { 6, 7, 3, 7 },
        { 6, 3, 1, 0 }, { 8, 10, 4, 10 }, { 8, 8, 6, 8 }, { 8, 2, 1, 0 } };
    for (const auto& c : places) {
        EXPECT_EQ(c.item, ChartValuesPlaceItem(c.type, c.code)) << c.type << "/" << c.code;
        EXPECT_EQ(c.back, ChartValuesPlaceCode(c.type, c.item)) << c.type << "/" << c.item;
    }
    auto choose = [](int32_t place, int32_t shown, int32_t orient) {
        return FakeForm::Step { "vPosition", false, [=](FakeForm& f) {
                                   // The three popups are set in one act, each by its item number
                                   // counted from 1. The record's codes start at 0, so item 2 for
                                   // the content is stored as 1.
                                   f.longs["vPosition"] = place;
                                   f.longs["vDisplay"] = shown;
                                   f.longs["vOrient"] = orient;
                               } };
    };
    const FakeForm::Step ok { "vOK", false, nullptr };
    // The orientation's items do not follow its codes: codes 0, 1, 2 and 3 stand at items 1, 2, 4
    // and 3. The first row shows it both ways, opening code 2 on item 4 and storing item 3 as code
    // 3.
    const struct {
        const char* what;
        int16_t type;
        uint8_t place, content, orientation;
        std::vector<FakeForm::Step> steps;
        int32_t presetPlace, presetOrient;
        uint8_t placeAfter, contentAfter, orientationAfter;
    } cases[] = {
        { "place 7 of columns opens on none and takes the item chosen", 2, 7, 0, 2, { choose(3, 2, 3), ok }, 0, 4, 2,
          1, 3 },
        { "a pie's place", 6, 4, 1, 0, { choose(4, 1, 1), ok }, 2, 1, 1, 0, 0 },
        { "cancelled", 2, 1, 1, 1, { choose(5, 3, 4), { "vCancel", true, nullptr } }, 2, 2, 1, 1, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = c.steps;
        int32_t presetPlace = -1, presetOrient = -1;
        auto first = form.steps[0].user;
        form.steps[0].user = [&, first](FakeForm& f) {
            presetPlace = f.longs["vPosition"];
            presetOrient = f.longs["vOrient"];
            first(f);
        };
        const int32_t d = NewDocument();
        Handle chart = SelectedChart(d, c.type);
        ASSERT_NE(nullptr, chart);
        uint8_t* r = ChartRecordBytes(ChartRecordOfObject(chart));
        r[kCrDataLabelPlace] = c.place;
        r[kCrDataLabelContent] = c.content;
        r[kCrDataLabelOrientation] = c.orientation;
        // Making the chart may already have written variables into the form. They are removed so
        // that the presets read in the first step are the dialog's own.
        form.longs.clear();
        EXPECT_EQ(0, ChartValuesDialog(Doc(d)));
        EXPECT_EQ("ct_Values", form.form);
        EXPECT_EQ(StringItem(14507, 35), form.title);
        EXPECT_EQ(30u, form.arrays["vFormat"].size()) << "the number formats";
        EXPECT_EQ(c.presetPlace, presetPlace);
        EXPECT_EQ(c.presetOrient, presetOrient);
        r = ChartRecordBytes(ChartRecordOfObject(chart));
        EXPECT_EQ(c.placeAfter, r[kCrDataLabelPlace]);
        EXPECT_EQ(c.contentAfter, r[kCrDataLabelContent]);
        EXPECT_EQ(c.orientationAfter, r[kCrDataLabelOrientation]);
    }
}

TEST_F(ChartDialogsTest, TheCategoryAxisDialogEditsTheLabelsTicksDirectionAndCrossing)
{
    const FakeForm::Step ok { "vOK", false, nullptr };
    // In the second row a frequency of 0 is refused and the interval stays 2, yet the automatic
    // choice is off, because touching the entry turns it off whatever is typed. After a cancel the
    // automatic choice keeps its 1.
    const struct {
        const char* what;
        std::vector<FakeForm::Step> steps;
        uint8_t interval, automatic, tick, place, orientation, reversed;
        double cross;
    } cases[] = {
        { "every choice made",
          { { "vFreq", false, [](FakeForm& f) { f.longs["vFreq"] = 3; } },
            { "vMarks", false, [](FakeForm& f) {
                 f.longs["vMarks"] = 4;
                 f.longs["vPosition"] = 2;
                 f.longs["vOrientation"] = 3;
                 f.longs["vReverse"] = 1;
                 f.reals["vCross"] = 2.5;
             } },
            ok },
          3, 0, 3, 1, 3, 1, 2.5 },
        { "a frequency of 0 keeps the old one", { { "vFreq", false, [](FakeForm& f) { f.longs["vFreq"] = 0; } }, ok }, 2,
          0, 1, 0, 2, 0, 0 },
        { "cancelled", { { "vMarks", false, [](FakeForm& f) { f.longs["vMarks"] = 4; } }, { "vCancel", true, nullptr } },
          2, 1, 1, 0, 2, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = c.steps;
        std::string preset;
        auto first = form.steps[0].user;
        form.steps[0].user = [&preset, first](FakeForm& f) {
            // The order of the names fixes the order in the text compared below. Marks and label
            // place open one above their codes, so tick 1 shows as 2 and place 0 as 1.
            for (const char* n : { "vFreq", "vChFreq", "vMarks", "vPosition", "vOrientation", "vReverse" })
                preset += std::to_string(f.longs[n]) + " ";
            first(f);
        };
        const int32_t d = NewDocument();
        Handle chart = SelectedChart(d, 2);
        ASSERT_NE(nullptr, chart);
        uint8_t* r = ChartRecordBytes(ChartRecordOfObject(chart));
        r[kCrLabelInterval] = 2;
        r[kCrAutoInterval] = 1;
        r[kCrCategoryTick] = 1;
        r[kCrCategoryLabelPlace] = 0;
        r[kCrCategoryLabelOrientation] = 2;
        r[kCrCategoryReversed] = 0;
        const double zero = 0;
        // The crossing is a double inside a block of bytes whose offset need not suit a double's
        // alignment, so it is copied in and out instead of being read through a pointer.
        std::memcpy(r + kCrCrossingValue, &zero, 8);
        form.longs.clear();
        EXPECT_EQ(0, ChartCategoryAxisDialog(Doc(d)));
        EXPECT_EQ("ct_2DAxisCategory", form.form);
        EXPECT_EQ(StringItem(14507, 5), form.title);
        EXPECT_EQ(form.title, form.texts["vTitle"]);
        EXPECT_EQ("2 1 2 1 4 0 ", preset) << "orientation 2 shows item 4";
        r = ChartRecordBytes(ChartRecordOfObject(chart));
        EXPECT_EQ(c.interval, r[kCrLabelInterval]);
        EXPECT_EQ(c.automatic, r[kCrAutoInterval]) << "a click in the frequency turns automatic off";
        EXPECT_EQ(c.tick, r[kCrCategoryTick]);
        EXPECT_EQ(c.place, r[kCrCategoryLabelPlace]);
        EXPECT_EQ(c.orientation, r[kCrCategoryLabelOrientation]);
        EXPECT_EQ(c.reversed, r[kCrCategoryReversed]);
        double cross = -1;
        std::memcpy(&cross, r + kCrCrossingValue, 8);
        EXPECT_EQ(c.cross, cross);
    }
}

TEST_F(ChartDialogsTest, TheValueAxisDialogKeepsALogarithmicScaleWithinItsLimits)
{
    // An automatic bound is the chart's own once it is laid out again; a unit only a
    // date axis keeps.
    const double kAutomatic = 1e300;
    const FakeForm::Step ok { "vOK", false, nullptr };
    auto typedReal = [](const char* name, double v) {
        return FakeForm::Step { name, false, [name, v](FakeForm& f) { f.reals[name] = v; }, 20 };
    };
    // The kinds are 0 for a linear axis, 1 for a logarithmic one and 2 for dates. A logarithmic
    // axis keeps the exponents of its bounds: a typed 100 is stored as 2, and a typed 0, which has
    // no logarithm, is raised to 0.0001 and stored as -4. A crossing of 2.7 is cut to category 2.
    const struct {
        const char* what;
        uint8_t kind;
        std::vector<FakeForm::Step> steps;
        uint8_t kindAfter;
        double minAfter;
        uint8_t autoMin;
        int16_t crossAfter, majorUnitAfter;
        bool logEnabled, unitsShown, stepsEnabled;
    } cases[] = {
        { "0 typed as a logarithmic minimum is 0.0001", 1, { typedReal("vEdMin", 0), ok }, 1, -4, 0, 1, 0, true, false,
          false },
        { "a linear axis made logarithmic", 0,
          { { "vLog", false, [](FakeForm& f) { f.longs["vLog"] = 1; } }, typedReal("vEdMin", 100), ok }, 1, 2, 0, 1, 0,
          true, false, false },
        { "a crossing is a whole category", 0, { typedReal("vCross", 2.7), ok }, 0, kAutomatic, 1, 2, 0, true, false,
          true },
        { "a date axis keeps its kind, its logarithm refused", 2,
          { { "vChMajor", false, [](FakeForm& f) {
                 // One act turns the automatic major step off, picks item 3 of the units and asks
                 // for a logarithm. The unit is stored as 2, one less than the item, and the kind
                 // stays 2 because a date axis refuses the logarithm.
                 f.longs["vChMajor"] = 0;
                 f.longs["vLiMajU"] = 3;
                 f.longs["vLog"] = 1;
             } },
            ok },
          2, kAutomatic, 1, 1, 0, false, true, true },
        { "cancelled", 0, { typedReal("vEdMin", 9), { "vCancel", true, nullptr } }, 0, 5, 1, 1, 0, true, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = c.steps;
        bool autoStepsAtOpening = false;
        auto first = form.steps[0].user;
        form.steps[0].user = [&, first](FakeForm& f) {
            autoStepsAtOpening = f.longs["vChMajor"] == 1 && f.longs["vChMinor"] == 1;
            first(f);
        };
        const int32_t d = NewDocument();
        Handle chart = SelectedChart(d, 2);
        ASSERT_NE(nullptr, chart);
        Handle record = ChartRecordOfObject(chart);
        uint8_t* r = ChartRecordBytes(record);
        r[kCrAxisKind] = c.kind;
        r[kCrAutoMin] = 1;
        r[kCrAutoMajor] = 1;
        r[kCrAutoMinor] = 1;
        const double five = 5;
        // The bound is stored while it is marked automatic, which gives the cancelled row a known
        // 5 to find again. In the other rows the bound is either typed or calculated anew.
        std::memcpy(r + kCrAxisMin, &five, 8);
        ChartRecordSet16(record, kCrCrossCategory, 1);
        ChartRecordSet16(record, kCrMajorUnit, 2);
        form.longs.clear();
        EXPECT_EQ(0, ChartValueAxisDialog(Doc(d)));
        EXPECT_EQ("ct_2DAxisValues", form.form);
        EXPECT_EQ(StringItem(14507, 6), form.title);
        r = ChartRecordBytes(record);
        EXPECT_EQ(c.kindAfter, r[kCrAxisKind]);
        double min = 0;
        std::memcpy(&min, r + kCrAxisMin, 8);
        if (c.minAfter != kAutomatic) {
            EXPECT_NEAR(c.minAfter, min, 1e-9);
        }
        EXPECT_EQ(c.autoMin, r[kCrAutoMin]) << "what is typed is not automatic";
        EXPECT_EQ(c.crossAfter, ChartRecordGet16(record, kCrCrossCategory));
        // 0 in the table means that the unit is not checked for this row, not that it is expected
        // to be 0.
        if (c.majorUnitAfter != 0) {
            EXPECT_EQ(c.majorUnitAfter, ChartRecordGet16(record, kCrMajorUnit));
        }
        EXPECT_EQ(c.logEnabled, form.enabled["vLog"]);
        EXPECT_EQ(c.unitsShown, form.shown["vLiMajU"]);
        // An entry the dialog has said nothing about counts as enabled, which is the state a
        // control has on a form until it is switched off.
        EXPECT_EQ(c.stepsEnabled, form.enabled.count("vEdMajor") == 0 || form.enabled["vEdMajor"]);
        if (c.kind == 1) {
            EXPECT_TRUE(autoStepsAtOpening) << "a logarithmic axis opens with automatic steps";
            EXPECT_EQ(0.0001, form.minimum["vEdMin"]);
        }
    }
    EXPECT_NEAR(-4.0, ChartAxisLog10(0.0001), 1e-12);
    EXPECT_NEAR(2.0, ChartAxisLog10(100), 1e-12);
}

} // namespace

namespace {

TEST(ChartCreationRules, TheBoxesTakeTheirFieldTypesAndTheFormIsCompleteByItsPage)
{
    // Field types: 0 alpha, 1 real, 4 date, 8 integer, 9 long; -1 a clipboard column.
    const struct {
        const char* box;
        int16_t page, type;
        bool taken;
    } boxes[] = {
        { "vXAxis", 2, 0, true }, { "vYAxis", 2, 0, false }, { "vYAxis", 2, 4, false }, { "vYAxis", 2, 9, true },
        { "vYAxis", 4, 0, true }, { "vZAxis", 4, 0, false }, { "vZAxis", 4, 4, true }, { "vListYAxis", 3, 0, false },
        { "vListYAxis", 3, 8, true }, { "vXAxisLst", 5, 4, true }, { "vYAxisLst", 5, 0, false },
        { "vYAxis", 2, -1, true },
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(std::string(b.box) + " page " + std::to_string(b.page) + " type " + std::to_string(b.type));
        EXPECT_EQ(b.taken, ChartCreationAccepts(b.box, b.page, b.type));
    }
    // Message 19 stands for a place still empty and 21 for XY lists of different lengths. Empty XY
    // lists are equal in length but give 19, so emptiness is judged before the lengths are
    // compared. A complete form gives message 0.
    const struct {
        const char* what;
        int16_t page;
        bool xy, x, y, z;
        int32_t yList, xLst, yLst;
        bool complete;
        int16_t message;
    } forms[] = {
        { "page 1 always", 1, false, false, false, false, 0, 0, 0, true, 0 },
        { "pie without Y", 2, false, true, false, false, 0, 0, 0, false, 19 },
        { "pie", 2, false, true, true, false, 0, 0, 0, true, 0 },
        { "columns without X", 3, false, false, false, false, 2, 0, 0, false, 19 },
        { "columns", 3, false, true, false, false, 1, 0, 0, true, 0 },
        { "3D without Z", 4, false, true, true, false, 0, 0, 0, false, 19 },
        { "3D", 4, false, true, true, true, 0, 0, 0, true, 0 },
        { "XY two X one Y", 5, true, true, false, false, 0, 2, 1, false, 21 },
        { "XY empty lists", 5, true, true, false, false, 0, 0, 0, false, 19 },
        { "XY two and two", 5, true, true, false, false, 0, 2, 2, true, 0 },
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.what);
        int16_t message = -1;
        EXPECT_EQ(f.complete, ChartCreationComplete(f.page, f.xy, f.x, f.y, f.z, f.yList, f.xLst, f.yLst, &message));
        EXPECT_EQ(f.message, message);
    }
    // The two arrays run side by side, from kind 1 at index 0. Kinds 7 to 12 are the 3D types 100
    // to 105, which share page 4; the pie has page 2 to itself and the XY chart page 5.
    const int16_t types[] = { 2, 4, 6, 1, 8, 3, 100, 101, 102, 103, 104, 105 };
    const int16_t pages[] = { 3, 3, 2, 3, 5, 3, 4, 4, 4, 4, 4, 4 };
    for (int16_t k = 1; k <= 12; ++k) {
        EXPECT_EQ(types[k - 1], ChartCreationKindType(k));
        EXPECT_EQ(pages[k - 1], ChartCreationKindPage(k));
    }
    // The first kind past the end answers 0, which is no chart type.
    EXPECT_EQ(0, ChartCreationKindType(13));
}

// The user's steps on the creation form: a kind, fields placed by double click or
// dropped, formulas, and what the dialog answers.
TEST_F(ChartDialogsTest, TheCreationDialogPlacesFieldsByTheirBoxesAndAnswersTheChoice)
{
    structure = true;
    auto click = [](const std::string& object, std::function<void(FakeForm&)> user = nullptr) {
        return FakeForm::Step { object, false, std::move(user) };
    };
    auto radio = [](const std::string& kind) {
        return FakeForm::Step { kind, false, [kind](FakeForm& f) {
                                   // The creation form names its kinds by letters, "typeA" to
                                   // "typeL", twelve in all. They are switched off together before
                                   // the chosen one is set.
                                   for (char c = 'A'; c <= 'L'; ++c)
                                       f.longs[std::string("type") + c] = 0;
                                   f.longs[kind] = 1;
                               } };
    };
    // Table 2 lists F21 (alpha) and F23 (real): the picture and the BLOB are left out.
    auto twice = [](int32_t position) {
        // A double click places the field in the next box that takes it. The act sets the list's
        // position and the event says that it was a double click; the object is the list in which
        // the user clicked.
        return FakeForm::Step { "vListF", false, [position](FakeForm& f) { f.longs["vListF"] = position; },
            kChartFormDoubleClick };
    };
    auto drop = [](int32_t position, const std::string& target) {
        // For a drop the object of the step is the box dropped on. Position, source and target are
        // left in the form, from which selector 237 answers them when the dialog asks what was
        // dragged.
        return FakeForm::Step { target, false, [position, target](FakeForm& f) {
                                   f.dragElement = position;
                                   f.dragSource = "vListF";
                                   f.dragTarget = target;
                               },
            kChartFormDrop };
    };
    const FakeForm::Step ok { "vOK", false, nullptr };
    // The first row places F21 as X and F23 as a series, giving field 1 and the one series 3. In
    // the formula row the field is -1 and the text travels in its own member, so -1 marks a
    // formula. Changing to a kind with another page drops what was placed, and accepting then
    // yields no fields.
    const struct {
        const char* what;
        std::vector<FakeForm::Step> steps;
        std::string formula;
        int16_t code; // 20 cancelled; else the fetch's answer is not looked at
        int16_t type, x, y;
        std::vector<int16_t> series;
        std::string firstFormula;
        int beeps;
        std::string yBox;
        bool okEnabled;
    } cases[] = {
        { "columns: X then Y by double click", { twice(1), twice(2), ok }, "", -1, 2, 1, 0, { 3 }, "", 0, "", true },
        { "a text field dropped on a pie's Y beeps", { radio("typeC"), drop(1, "vXAxis"), drop(1, "vYAxis"),
            { "vCancel", true, nullptr } }, "", 20, 0, 0, 0, {}, "", 1, "", false },
        { "a pie with a formula", { radio("typeC"), twice(2), click("vFormula"), ok }, "F23*2", -1, 6, 3, -1,
          { -1 }, "F23*2", 0, "F23*2", true },
        { "a new kind with another page empties the boxes", { twice(1), twice(2), radio("typeG"), ok }, "", -1, 100,
          0, 0, {}, "", 0, "", false },
        { "3D: X, Y then Z", { radio("typeG"), twice(1), twice(2), twice(2), ok }, "", -1, 100, 1, 3, {}, "", 0,
          "F23", true },
        { "a removed Y leaves the form incomplete", { twice(1), twice(2), click("vListYAxis", [](FakeForm& f) {
              f.longs["vListYAxis"] = 1; }), click("vDelList"), { "vCancel", true, nullptr } }, "", 20, 0, 0, 0, {},
          "", 0, "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = c.steps;
        form.formula = c.formula;
        // Text left on the clipboard would enable the choice "vClip", which is expected to be off
        // at the end of each row.
        TbScrapClear();
        // The counter is never reset here, so the beeps of one row are the difference between the
        // two readings.
        const uint32_t beeps = TbBeepCount();
        const int32_t d = NewDocument();
        ChartCreation made;
        const int16_t code = ChartCreationDialog(Doc(d), 2, &made);
        if (c.code == 20) {
            EXPECT_EQ(20, code);
        } else {
            EXPECT_NE(20, code);
            EXPECT_EQ(c.type, made.choice.type);
            EXPECT_EQ(2, made.choice.table);
            EXPECT_EQ(c.x, made.choice.xField);
            EXPECT_EQ(c.y, made.choice.yField);
            std::vector<int16_t> series;
            for (const ChartCreationSeries& s : made.choice.series)
                series.push_back(s.field);
            EXPECT_EQ(c.series, series);
            if (!made.choice.series.empty()) {
                EXPECT_EQ(c.firstFormula, made.choice.series[0].formula);
            }
            // A field shows as "[table]field"; only the field's part is looked at.
            const std::string shown = form.texts["vYAxis"];
            // Cuts everything up to the closing bracket, so a reference to field F23 is compared
            // as "F23". A text without a bracket, such as the formula "F23*2", is compared whole.
            EXPECT_EQ(c.yBox, shown.substr(shown.find(']') == std::string::npos ? 0 : shown.find(']') + 1));
        }
        EXPECT_EQ(c.beeps, int(TbBeepCount() - beeps));
        EXPECT_EQ(c.okEnabled, form.enabled["vOK"]);
        EXPECT_EQ("ct_GraphCreation", form.form);
        EXPECT_EQ(StringItem(14507, 24), form.title);
        EXPECT_EQ((std::vector<std::string> { "F21", "F23" }), form.arrays["vListF"]);
        EXPECT_FALSE(form.enabled["vClip"]) << "no text on the clipboard";
    }
}

// The clipboard as the source: its first line names the columns, the columns placed
// become the chart's categories and series; an XY chart with two X fields and one Y
// field stays incomplete with its own message.
TEST_F(ChartDialogsTest, TheCreationDialogBuildsTheChartFromTheClipboardsColumns)
{
    structure = true;
    // Tabs separate the columns and carriage returns end the lines. The first line gives the
    // names, and two lines of data follow, so each column has two values.
    const std::string clip = "Month\tNorth\tSouth\rJan\t1\t2\rFeb\t3\t4\r";
    auto twice = [](int32_t position) {
        return FakeForm::Step { "vListF", false, [position](FakeForm& f) { f.longs["vListF"] = position; },
            kChartFormDoubleClick };
    };
    auto radio = [](const std::string& kind) {
        return FakeForm::Step { kind, false, [kind](FakeForm& f) { f.longs[kind] = 1; } };
    };
    const FakeForm::Step fromClip { "vClip", false, [](FakeForm& f) { f.longs["vClip"] = 1; } };
    {
        SCOPED_TRACE("columns from the clipboard");
        form = FakeForm {};
        // The clipboard is chosen first, which replaces the fields in the list by the three
        // columns. Position 1 is then "Month" and goes to X, position 3 is "South" and becomes the
        // only series.
        form.steps = { fromClip, twice(1), twice(3), { "vOK", false, nullptr } };
        TbScrapClear();
        ASSERT_EQ(noErr, TbScrapPut(int32_t(clip.size()), kChartScrapText, clip.data()));
        const int32_t d = NewDocument();
        ChartCreation made;
        ASSERT_EQ(0, ChartCreationDialog(Doc(d), 2, &made));
        EXPECT_TRUE(form.enabled["vClip"]);
        EXPECT_EQ((std::vector<std::string> { "Month", "North", "South" }), form.arrays["vListF"]);
        EXPECT_EQ("Month", form.texts["vXAxis"]);
        EXPECT_EQ((std::vector<std::string> { "South" }), form.arrays["vListYAxis"]);
        // Beside the names, the form keeps the number of each column placed. "South" is column 3
        // although it is the first entry of the list of series.
        EXPECT_EQ((std::vector<int32_t> { 3 }), form.numbers["vListYRefs"]);
        EXPECT_TRUE(made.choice.fromClipboard);
        EXPECT_EQ(2, ChartColumnCount(made.categories)) << "Jan and Feb";
        ASSERT_EQ(1, ChartSeriesCount(made.series));
        ChartSeriesEntry s {};
        ChartGetSeries(made.series, 1, &s);
        // The second value of the series is the one in the line "Feb": 3 for North and 4 for
        // South. A 4 therefore proves both the column and the line.
        EXPECT_EQ(4, ChartColumnNumber(&Doc(d), false, 2, ChartHandleOf(s.column))) << "South in February";
    }
    {
        SCOPED_TRACE("XY with two X fields and one Y field");
        form = FakeForm {};
        // The text put on the clipboard by the block above is still there, so this block depends
        // on running second. "Month" ends in neither list. North, South and North are then placed
        // in turn on X, Y and X, which leaves two columns against one.
        form.steps = { fromClip, radio("typeE"), twice(1), twice(2), twice(3), twice(2),
            { "vCancel", true, nullptr } };
        const int32_t d = NewDocument();
        ChartCreation made;
        EXPECT_EQ(20, ChartCreationDialog(Doc(d), 2, &made));
        EXPECT_EQ((std::vector<std::string> { "North", "North" }), form.arrays["vXAxisLst"]);
        EXPECT_EQ((std::vector<std::string> { "South" }), form.arrays["vYAxisLst"]);
        EXPECT_FALSE(form.enabled["vOK"]);
        EXPECT_EQ(StringItem(14512, 21), form.texts["vMessage"]);
    }
    TbScrapClear();
}

// A chart tool's click asks the creation dialog and makes the chart chosen at the
// default size where it clicked, selected and undoable as a creation; the select tool
// comes back unless the tool was chosen to stay. A cancelled dialog makes nothing.
TEST_F(ChartDialogsTest, AChartToolsClickMakesTheChartChosenWhereItClicked)
{
    structure = true;
    const std::string clip = "Month\tNorth\rJan\t1\rFeb\t3\r";
    auto twice = [](int32_t position) {
        return FakeForm::Step { "vListF", false, [position](FakeForm& f) { f.longs["vListF"] = position; },
            kChartFormDoubleClick };
    };
    const FakeForm::Step fromClip { "vClip", false, [](FakeForm& f) { f.longs["vClip"] = 1; } };
    // `tool` and `stays` are the document's state before the click, `objects` and `toolAfter` what
    // is expected after it. Tool 2 without staying goes back to 0 once the chart is made; a cancel
    // leaves tool 6 in place even though it was not chosen to stay.
    struct Case {
        const char* what;
        std::vector<FakeForm::Step> steps;
        int16_t tool;
        uint8_t stays;
        int16_t objects, toolAfter;
    };
    const std::vector<Case> cases {
        { "chosen", { fromClip, twice(1), twice(2), { "vOK", false, nullptr } }, 2, 0, 1, 0 },
        { "chosen with a tool that stays", { fromClip, twice(1), twice(2), { "vOK", false, nullptr } }, 6, 1, 1, 6 },
        { "cancelled", { { "vCancel", true, nullptr } }, 6, 0, 0, 6 },
    };
    // The tools as the program's start fills them, and the pending edit's hooks.
    ChartInstallEditing();
    TheChartEntryHooks().LoadTools();
    // The pointer is placed on the screen and read back in local coordinates, so the click and the
    // place expected for the chart come from the same point.
    HostInputSetPointer(120, 90);
    TbPoint at {};
    TbMouseGetLocal(&at);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TbScrapClear();
        ASSERT_EQ(noErr, TbScrapPut(int32_t(clip.size()), kChartScrapText, clip.data()));
        form = FakeForm {};
        form.steps = c.steps;
        const int32_t d = NewDocument();
        Doc(d).tool = c.tool;
        Doc(d).toolStays = c.stays;
        ChartClickView(Doc(d), at, 0, 100);
        EXPECT_EQ("ct_GraphCreation", form.form);
        Handle objects = ChartHandleOf(Doc(d).objects);
        ASSERT_EQ(c.objects, ChartHandleListCount(objects));
        EXPECT_EQ(c.toolAfter, Doc(d).tool);
        // Cancelling ends the creation with a code inside the program, but the document's user
        // must not find it as the last error.
        EXPECT_EQ(0, Globals().lastError) << "a cancel is no error";
        if (c.objects == 0)
            continue;
        Handle chart = ChartHandleListEntry(objects, 1);
        const ChartDocRect b = ChartObjectOf(chart)->bounds;
        EXPECT_EQ(kChartObjChart, ChartObjectOf(chart)->kind);
        // The click becomes the top left corner. The window's point is converted to the document's
        // coordinates, in which the top is the greater number, so the height is again top less
        // bottom.
        EXPECT_EQ(ChartWindowToDocPoint(Doc(d), at).h, b.left) << "where it clicked";
        EXPECT_EQ(ChartWindowToDocPoint(Doc(d), at).v, b.top);
        EXPECT_EQ(kChartClickObjectSize, b.right - b.left);
        EXPECT_EQ(kChartClickObjectSize, b.top - b.bottom);
        EXPECT_EQ(1, ChartSelectionCount(Doc(d)));
        // The creation is kept as the pending edit, and undoing it removes the chart, which leaves
        // the list of objects empty.
        EXPECT_EQ(kChartPendingCreated, Doc(d).pendingKind);
        EXPECT_EQ(kChartEventInserted, Doc(d).eventCode);
        ChartUndoPendingEdit(Doc(d));
        EXPECT_EQ(0, ChartHandleListCount(ChartHandleOf(Doc(d).objects))) << "undone";
    }
    TbScrapClear();
    // The hooks installed at the start are shared by the whole program. They are put back to empty
    // ones so that later tests run without the editing parts.
    TheChartDocumentHooks() = ChartDocumentHooks {};
}

} // namespace

namespace {

std::string TitleText(Handle chart, int16_t axis)
{
    // The slot depends on the axis and on the record's family, so it is asked for each time. A
    // title never set has no handle and reads as empty. The text in the handle has no terminator,
    // and its length is the handle's size.
    Handle record = ChartRecordOfObject(chart);
    Handle h = ChartHandleOf(ChartRecordGet32(record, ChartAxisTitleSlot(record, axis)));
    return h != nullptr && *h != nullptr ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
}

// The axis title dialog: the title's text, its place from the list of the axis (and the
// chart's family), its orientation; cancelled, nothing changes.
TEST_F(ChartDialogsTest, TheTitleDialogKeepsAnAxisTitlesTextPlaceAndOrientation)
{
    auto answer = [](const std::string& text, int32_t place, int32_t orient) {
        // Text, place and orientation are set in the step that also accepts the form, so one step
        // plays the whole dialog.
        return FakeForm::Step { "vOK", false, [=](FakeForm& f) {
                                   f.texts["vName"] = text;
                                   f.longs["vPos"] = place;
                                   f.longs["vOrient"] = orient;
                               } };
    };
    // Place items count from 1 and positions from 0, so item 3 is kept as 2. Orientation item 4 is
    // kept as code 2 and item 3 as code 3. The popup's menu depends on the way the axis lies:
    // across, the category axis takes the menu that the value axis has in an upright chart.
    const struct {
        const char* what;
        int16_t type, axis;
        FakeForm::Step step;
        int16_t error;
        int32_t menu, titleItem;
        std::string text;
        int16_t position, orientation;
    } cases[] = {
        { "the category axis", 2, 0, answer("Months", 3, 3), 0, 14556, 5, "Months", 2, 3 },
        { "the value axis, turned right", 2, 1, answer("Sales", 2, 4), 0, 14557, 6, "Sales", 1, 2 },
        { "horizontal columns' category axis stands upright", -2, 0, answer("Months", 2, 1), 0, 14557, 5, "Months", 1, 0 },
        { "the series axis of a 3D chart", 100, 2, answer("Regions", 2, 2), 0, 14560, 8, "Regions", 1, 1 },
        { "the value axis of a 3D chart", 100, 1, answer("Sales", 3, 1), 0, 14559, 7, "Sales", 2, 0 },
        { "cancelled", 2, 0, { "vCancel", true, [](FakeForm& f) { f.texts["vName"] = "Lost"; } }, 0, 14556, 5, "", 0,
          0 },
        { "a 2D chart has no third axis", 2, 2, answer("x", 1, 1), 47, 0, 0, "", 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = { c.step };
        const int32_t d = NewDocument();
        // A negative type: the type's columns laid across, their axes swapped.
        Handle chart = SelectedChart(d, int16_t(std::abs(c.type)));
        ASSERT_NE(nullptr, chart);
        // Sets the flag for horizontal columns in the type's own part of the record, which is what
        // makes the dialog offer the other axis's places.
        if (c.type < 0)
            ChartRecordBytes(ChartRecordOfObject(chart))[kCrTypeData2D + kColumnHorizontal] = 1;
        EXPECT_EQ(c.error, ChartTitlesDialog(Doc(d), c.axis));
        if (c.error != 0) {
            EXPECT_FALSE(form.opened);
            continue;
        }
        EXPECT_EQ("ct_Titles", form.form);
        EXPECT_EQ(StringItem(14507, int16_t(c.titleItem)), form.title);
        EXPECT_EQ(StringItem(14507, int16_t(c.titleItem)), form.texts["vTitle"]);
        EXPECT_EQ(c.menu, form.menus["vPos"]);
        EXPECT_EQ(14549, form.menus["vOrient"]);
        EXPECT_EQ(c.text, TitleText(chart, c.axis));
        int16_t position = -1, orientation = -1;
        ChartGetTitleLayout(ChartRecordOfObject(chart), c.axis, &position, &orientation);
        EXPECT_EQ(c.position, position);
        EXPECT_EQ(c.orientation, orientation);
        // The right side is a bool, so the document has to be marked after an accept and unmarked
        // after a cancel.
        EXPECT_EQ(c.step.cancelled ? 0 : 1, Doc(d).changed != 0);
    }
    // Opened again, the dialog shows what it kept: place item 3, orientation code 3 as
    // item 3.
    form = FakeForm {};
    form.steps = { { "vCancel", true, nullptr } };
    const int32_t d = NewDocument();
    Handle chart = SelectedChart(d, 2);
    ASSERT_EQ(0, ChartSetTitleLayout(ChartRecordOfObject(chart), 0, 2, 3));
    EXPECT_EQ(0, ChartTitlesDialog(Doc(d), 0));
    EXPECT_EQ(3, form.longs["vPos"]);
    EXPECT_EQ(3, form.longs["vOrient"]);
}

// The number formats the axis and value dialogs take are kept with the chart and shown
// again; the titles' layout and the formats come back from the document's bytes in
// either byte order, and a copy of the chart has its own.
TEST_F(ChartDialogsTest, TheFormatsAndTitleLayoutsAreKeptWithTheChartAndItsFile)
{
    // Items 13 and 20 of the format list. The dialogs' lists have one entry in front of the
    // formats, so the rows below pick them at positions 14 and 21.
    const std::string percent = StringItem(14511, 13), longDate = StringItem(14511, 20);
    auto pick = [](const char* list, int32_t entry, const char* text, const std::string& format) {
        return FakeForm::Step { list, false, [=](FakeForm& f) {
                                   f.longs[list] = entry;
                                   f.texts[text] = format;
                               } };
    };
    const FakeForm::Step ok { "vOK", false, nullptr };
    // The three dialogs store under different kinds: one for the values, and one per axis counted
    // up from the label format, with the category axis first and the value axis next. The date
    // code of item 20 is 20 - 18 = 2, and the percent format has neither code.
    const struct {
        const char* what;
        std::function<int16_t(ChartDocument&)> open;
        const char* list;
        const char* text;
        uint8_t kind;
        int32_t entry;
        std::string format;
        int16_t date;
    } dialogs[] = {
        { "values", ChartValuesDialog, "vFormat", "vName", kChartSettingValuesFormat, 14, percent, 0 },
        { "category labels", ChartCategoryAxisDialog, "vFormat", "vMessage", kChartSettingLabelFormat, 21, longDate,
          2 },
        { "value labels", ChartValueAxisDialog, "vLiFormat", "vMessage", kChartSettingLabelFormat + 1, 14, percent,
          0 },
    };
    for (const auto& c : dialogs) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = { pick(c.list, c.entry, c.text, c.format), ok };
        const int32_t d = NewDocument();
        Handle chart = SelectedChart(d, 2);
        ASSERT_EQ(0, c.open(Doc(d)));
        int16_t date = -1, time = -1;
        uint8_t text[256] = {};
        ChartGetStoredFormat(ChartRecordOfObject(chart), c.kind, &date, &time, text);
        EXPECT_EQ(c.format, PStr(text));
        EXPECT_EQ(c.date, date);
        EXPECT_EQ(0, time);
        // A second form with empty variables. What the list and the text show after the cancel can
        // only come from the format kept in the record.
        form = FakeForm {};
        form.steps = { { "vCancel", true, nullptr } };
        ASSERT_EQ(0, c.open(Doc(d)));
        EXPECT_EQ(c.entry, form.longs[c.list]) << "opened again on the format kept";
        EXPECT_EQ(c.format, form.texts[c.text]);
    }

    // Only the writer is told the byte order. The reader gets the bytes alone and has to find out
    // by itself how to read them.
    for (bool other : { false, true }) {
        SCOPED_TRACE(other ? "the other byte order" : "this byte order");
        const int32_t d = NewDocument();
        Handle chart = SelectedChart(d, 2);
        Handle record = ChartRecordOfObject(chart);
        ASSERT_EQ(0, ChartSetTitleLayout(record, 1, 2, 3));
        uint8_t format[256];
        format[0] = uint8_t(percent.size());
        std::memcpy(format + 1, percent.data(), percent.size());
        ASSERT_EQ(0, ChartStoreFormat(record, kChartSettingLabelFormat + 1, 0, 0, format));
        std::vector<uint8_t> bytes;
        ASSERT_EQ(0, ChartWriteDocumentBytes(Doc(d), bytes, other));
        // The bytes are read into a second document, so nothing that is still in memory from the
        // first one can make the checks pass.
        const int32_t e = NewDocument();
        ASSERT_EQ(0, ChartReadDocumentBytes(Doc(e), bytes.data(), int32_t(bytes.size())));
        Handle list = ChartHandleOf(Doc(e).objects);
        ASSERT_EQ(1, ChartHandleListCount(list));
        Handle read = ChartRecordOfObject(ChartHandleListEntry(list, 1));
        int16_t position = 0, orientation = 0, date = -1, time = -1;
        ChartGetTitleLayout(read, 1, &position, &orientation);
        EXPECT_EQ(2, position);
        EXPECT_EQ(3, orientation);
        ChartGetTitleLayout(read, 0, &position, &orientation);
        // The codes are not negative, so a sum of 0 means that both are 0. Only axis 1 was given a
        // layout before writing.
        EXPECT_EQ(0, position + orientation) << "the other axis has none";
        uint8_t text[256] = {};
        ChartGetStoredFormat(read, kChartSettingLabelFormat + 1, &date, &time, text);
        EXPECT_EQ(percent, PStr(text));
        // A copy's formats are its own: changing them leaves the original's.
        Handle copy = nullptr;
        ASSERT_EQ(0, ChartDuplicateChartRecord(&Doc(e), read, &copy));
        // The copy's format is replaced by a single '#'. If both records shared one block of
        // settings, the percent text looked up in the first record would be gone.
        ASSERT_EQ(0, ChartStoreFormat(copy, kChartSettingLabelFormat + 1, 0, 0, reinterpret_cast<const uint8_t*>("\001#")));
        ChartGetStoredFormat(read, kChartSettingLabelFormat + 1, &date, &time, text);
        EXPECT_EQ(percent, PStr(text));
        // The copy was never added to the document's objects, so the test has to release it.
        ChartDisposeChartRecord(&Doc(e), &copy);
    }
}

} // namespace

namespace {

// The 3D view dialog: a typed angle moves its slider, a slider its entry; the record
// takes the angles only on accept, as 16.16 degrees.
TEST_F(ChartDialogsTest, TheViewDialogTakesItsAnglesFromTheEntriesAndTheSliders)
{
    auto typed = [](const char* entry, const char* text) {
        // Typing changes the entry's text and sends the event for a change, while a slider sets
        // its long with the default event. The two helpers keep the two ways apart.
        return FakeForm::Step { entry, false, [=](FakeForm& f) { f.texts[entry] = text; }, kChartFormChanged };
    };
    auto slid = [](const char* slider, int32_t value) {
        return FakeForm::Step { slider, false, [=](FakeForm& f) { f.longs[slider] = value; } };
    };
    const FakeForm::Step ok { "vOK", false, nullptr };
    const struct {
        const char* what;
        std::vector<FakeForm::Step> steps;
        int32_t rulh, rulv, horiz, vert; // the form's after the steps
        // A typed 500 is held at 180, the slider's end, and that is also what the record takes. In
        // the last row the slider and the entry have moved to 90, but the record keeps its angles
        // because the form was cancelled.
        int16_t horizontal, vertical;    // the record's after the dialog
    } cases[] = {
        { "typed", { typed("vHoriz", "40"), ok }, 40, 20, 40, 20, 40, 20 },
        { "slid", { slid("rulv", -15), ok }, 30, -15, 30, -15, 30, -15 },
        { "beyond the sliders' range", { typed("vVert", "500"), ok }, 30, 180, 30, 20, 30, 180 },
        { "cancelled after sliding", { slid("rulh", 90), { "vCancel", true, nullptr } }, 90, 20, 90, 20, 30, 20 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = c.steps;
        const int32_t d = NewDocument();
        Handle chart = SelectedChart(d, 100);
        ASSERT_NE(nullptr, chart);
        Handle record = ChartRecordOfObject(chart);
        // 65536 units make a degree, so 20000 more is about 0.3. The dialog shows whole degrees
        // and stores 30 * 65536 on an accept even if this angle was not touched; after a cancel
        // the fraction must still be there.
        ChartRecordSet32(record, kCr3DHoriz, 30 * 65536 + 20000); // 30.3 degrees
        ChartRecordSet32(record, kCr3DVert, 20 * 65536);
        EXPECT_EQ(0, ChartViewDialog(Doc(d)));
        EXPECT_EQ("ct_3DView", form.form);
        EXPECT_EQ(StringItem(14507, 15), form.title);
        EXPECT_EQ(c.rulh, form.longs["rulh"]);
        EXPECT_EQ(c.rulv, form.longs["rulv"]);
        // A typed angle stands in the entry as text and not as a long, so this is looked at only
        // when the form holds no text under that name.
        if (form.texts.count("vHoriz") == 0) {
            EXPECT_EQ(c.horiz, form.longs["vHoriz"]) << "the slider's angle in the entry";
        }
        EXPECT_EQ(c.horizontal * 65536 + (c.steps.back().cancelled ? 20000 : 0), ChartRecordGet32(record, kCr3DHoriz));
        EXPECT_EQ(c.vertical * 65536, ChartRecordGet32(record, kCr3DVert));
        EXPECT_NE(0u, form.areaRoutine) << "the preview's routine";
    }
    // A 2D chart has no view angles.
    form = FakeForm {};
    const int32_t d = NewDocument();
    SelectedChart(d, 2);
    EXPECT_EQ(kChartErrWrongFamily, ChartViewDialog(Doc(d)));
    EXPECT_FALSE(form.opened);
}

// The preview draws a copy of the chart seen from the angles given, and leaves the
// chart itself as it was.
TEST_F(ChartDialogsTest, TheViewPreviewDrawsTheChartFromTheAnglesGiven)
{
    const int32_t d = NewDocument();
    Handle chart = SelectedChart(d, 100);
    ASSERT_NE(nullptr, chart);
    // Kept before drawing, to show afterwards that the angles went to the copy and not to the
    // chart's own record.
    const int32_t horizontal = ChartRecordGet32(ChartRecordOfObject(chart), kCr3DHoriz);
    // Draws one view into a white port of its own and returns all its pixels. The count of pixels
    // that are not white makes sure that something was drawn; two blank pictures would be equal,
    // but the reason would not be clear from the comparison below.
    auto drawn = [&](int16_t h, int16_t v) {
        porttest::ScopedPort port(200, 160);
        ChartDrawViewPreview(Doc(d), chart, TbRect { 10, 10, 150, 190 }, h, v);
        std::vector<uint32_t> pixels;
        int ink = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 200; ++x) {
                pixels.push_back(port.at(x, y));
                ink += port.at(x, y) != 0xFFFFFF;
            }
        EXPECT_GT(ink, 100) << "a chart is drawn";
        return pixels;
    };
    EXPECT_NE(drawn(20, 20), drawn(70, 40));
    EXPECT_EQ(horizontal, ChartRecordGet32(ChartRecordOfObject(chart), kCr3DHoriz));
    EXPECT_EQ(1, ChartHandleListCount(ChartHandleOf(Doc(d).objects))) << "the copy is gone";
}

} // namespace

namespace {

// The 3D axis dialogs: the category and series axes' frequency, labels and format, the
// value axis's labels and scale; each in the 3D record's own place.
TEST_F(ChartDialogsTest, TheThreeDimensionalAxisDialogsEditTheirAxes)
{
    // Builds a step that sets any number of longs and texts and accepts the form. The maps are
    // captured by value, since the step is played after the row has been built.
    auto set = [](std::map<std::string, int32_t> longs, std::map<std::string, std::string> texts = {}) {
        return FakeForm::Step { "vOK", false, [=](FakeForm& f) {
                                   for (const auto& [name, value] : longs)
                                       f.longs[name] = value;
                                   for (const auto& [name, value] : texts)
                                       f.texts[name] = value;
                               } };
    };
    const std::string percent = StringItem(14511, 13);
    // Each row names the dialog, what the user sets, the popup whose menu depends on the axis, and
    // a check on the bytes of the record. The format's kind is the label format plus the axis
    // number: 0 category, 1 value, 2 series.
    const struct {
        const char* what;
        std::function<int16_t(ChartDocument&)> open;
        FakeForm::Step step;
        const char* form;
        int32_t titleItem;
        std::string positionList;
        int32_t menu;
        std::function<void(const uint8_t* r)> check;
        uint8_t formatKind;
        std::string format;
    } cases[] = {
        { "series axis: every 3rd label, none shown, turned",
          [](ChartDocument& doc) { return Chart3DCategorySeriesAxisDialog(doc, 2); },
          set({ { "vChFreq", 0 }, { "vPosition", 1 }, { "vOrient", 3 } }, { { "vFreq", "3" }, { "vName", percent } }),
          "ct_3DAxisCatSeries", 8, "vPosition", 14560,
          [](const uint8_t* r) {
              EXPECT_EQ(3, r[kCr3DSeriesFrequency]);
              EXPECT_EQ(0, r[kCr3DSeriesAutoFrequency]);
              // The label settings lie one behind the other, one block per axis, with the place in
              // the first byte and the orientation in the second. Twice the block's size therefore
              // leads to the series axis. Place item 1 is stored as 0.
              EXPECT_EQ(0, r[kCr3DLabels + 2 * kChart3DLabelSize]);
              EXPECT_EQ(3, r[kCr3DLabels + 2 * kChart3DLabelSize + 1]);
              EXPECT_EQ(1, r[kCr3DCategoryFrequency]) << "the other axis keeps its own";
          },
          kChartSettingLabelFormat + 2, percent },
        { "category axis",
          [](ChartDocument& doc) { return Chart3DCategorySeriesAxisDialog(doc, 0); },
          set({ { "vChFreq", 1 }, { "vPosition", 2 } }), "ct_3DAxisCatSeries", 5, "vPosition", 14558,
          [](const uint8_t* r) {
              EXPECT_EQ(1, r[kCr3DCategoryAutoFrequency]);
              EXPECT_EQ(1, r[kCr3DLabels]);
          },
          kChartSettingLabelFormat, "" },
        { "value axis made logarithmic, its minimum typed as 0", Chart3DValueAxisDialog,
          set({ { "vLog", 1 }, { "vChMin", 0 }, { "vLiPos", 3 } }, { { "vEdMin", "0" } }), "ct_3DAxisValues", 7,
          "vLiPos", 14556,
          [](const uint8_t* r) {
              EXPECT_EQ(1, r[kCrAxisKind]);
              double min = 0;
              std::memcpy(&min, r + kCrAxisMin, 8);
              // The typed 0 has no logarithm and is raised to 0.0001, and since the axis is now
              // logarithmic the record holds the exponent, -4.
              EXPECT_DOUBLE_EQ(ChartAxisLog10(0.0001), min);
              EXPECT_EQ(2, r[kCr3DLabels + kChart3DLabelSize]);
          },
          kChartSettingLabelFormat + 1, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = { c.step };
        const int32_t d = NewDocument();
        Handle chart = SelectedChart(d, 100);
        ASSERT_NE(nullptr, chart);
        ASSERT_EQ(0, c.open(Doc(d)));
        EXPECT_EQ(c.form, form.form);
        EXPECT_EQ(StringItem(14507, int16_t(c.titleItem)), form.title);
        EXPECT_EQ(StringItem(14507, int16_t(c.titleItem)), form.texts["vTitle"]);
        EXPECT_EQ(c.menu, form.menus[c.positionList]);
        c.check(ChartRecordBytes(ChartRecordOfObject(chart)));
        int16_t date = 0, time = 0;
        uint8_t text[256] = {};
        ChartGetStoredFormat(ChartRecordOfObject(chart), c.formatKind, &date, &time, text);
        EXPECT_EQ(c.format, PStr(text));
    }
    // Cancelled, nothing changes; a 2D chart has none of these axes, and 1 is no
    // category or series axis.
    form = FakeForm {};
    // The act switches the logarithm on and then cancels. The kind is compared with the one read
    // before the dialog, and the document must stay unmarked.
    form.steps = { { "vCancel", true, [](FakeForm& f) { f.longs["vLog"] = 1; } } };
    const int32_t d = NewDocument();
    Handle chart = SelectedChart(d, 100);
    const uint8_t kind = ChartRecordBytes(ChartRecordOfObject(chart))[kCrAxisKind];
    EXPECT_EQ(0, Chart3DValueAxisDialog(Doc(d)));
    EXPECT_EQ(kind, ChartRecordBytes(ChartRecordOfObject(chart))[kCrAxisKind]);
    EXPECT_EQ(0, Doc(d).changed);
    // Axis 1 is the value axis, which has a dialog of its own. It gets error 47 on a 3D chart,
    // while a 2D chart is refused earlier by its family.
    EXPECT_EQ(47, Chart3DCategorySeriesAxisDialog(Doc(d), 1));
    const int32_t e = NewDocument();
    SelectedChart(e, 2);
    EXPECT_EQ(kChartErrWrongFamily, Chart3DValueAxisDialog(Doc(e)));
    EXPECT_EQ(kChartErrWrongFamily, Chart3DCategorySeriesAxisDialog(Doc(e), 0));
}

} // namespace

namespace {

// The tips dialog: its popups by the chart's kind, the value's format objects enabled
// with "vVal", the flags rebuilt from the boxes; the type answers the settings through
// its tip messages.
TEST_F(ChartDialogsTest, TheTipsDialogSetsWhatTipsShowAndHowTheyAreAskedFor)
{
    const std::string percent = StringItem(14511, 13);
    auto set = [](std::map<std::string, int32_t> longs, std::map<std::string, std::string> texts = {}) {
        // The step sets the boxes and accepts at once. Boxes the row does not name keep what the
        // dialog put there at opening.
        return FakeForm::Step { "vOK", false, [=](FakeForm& f) {
                                   for (const auto& [name, value] : longs)
                                       f.longs[name] = value;
                                   for (const auto& [name, value] : texts)
                                       f.texts[name] = value;
                               } };
    };
    // The flags are bits: 1 the category, 2 the series, 4 the value. Series and value give 6. With
    // all three boxes off the flags become 4, so a tip has something to show. Display and mode
    // items count from 1 and are stored from 0.
    const struct {
        const char* what;
        int16_t type;
        FakeForm::Step step;
        const char* form;
        int32_t displayMenu;
        uint8_t inToolbar, display, mode, flags;
        std::string format;
    } cases[] = {
        { "columns: beside the point, at a click, series and value", 2,
          set({ { "vDisplay", 3 }, { "vMode", 2 }, { "vCat", 0 }, { "vSer", 1 }, { "vVal", 1 }, { "vInTB", 1 } },
              { { "vName", percent } }),
          "ct_Tips", 14566, 1, 2, 1, 2 | 4, percent },
        { "the value off keeps the format, none left is the value alone", 2,
          set({ { "vCat", 0 }, { "vSer", 0 }, { "vVal", 0 } }, { { "vName", "#" } }), "ct_Tips", 14566, 0, 0, 0, 4,
          "" },
        { "XY chart: the display is fixed", 8, set({ { "vDisplay", 1 }, { "vMode", 3 } }), "ct_TipsXY", 14567, 0, 0,
          2, 7, "" },
        { "3D chart: the category alone", 100, set({ { "vCat", 1 }, { "vSer", 0 }, { "vVal", 0 } }), "ct_Tips", 14567,
          0, 0, 0, 1, "" },
        { "cancelled", 2, { "vCancel", true, [](FakeForm& f) { f.longs["vVal"] = 0; } }, "ct_Tips", 14566, 0, 0, 0,
          7, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = FakeForm {};
        form.steps = { c.step };
        bool valueOn = false, formatEnabled = false;
        auto user = form.steps[0].user;
        // Looks at the form before the user's act. A new chart has the value on, so the popup of
        // formats and the format's entry must both be enabled at that moment.
        form.steps[0].user = [&, user](FakeForm& f) {
            valueOn = f.longs["vVal"] != 0;
            // The popup is switched as a variable and the entry as an object, so the two are found
            // in different maps.
            formatEnabled = f.variableEnabled["vFormat"] && f.enabled["vName"];
            if (user)
                user(f);
        };
        const int32_t d = NewDocument();
        Handle chart = SelectedChart(d, c.type);
        ASSERT_NE(nullptr, chart);
        ASSERT_EQ(0, ChartTipsDialog(Doc(d)));
        EXPECT_EQ(c.form, form.form);
        EXPECT_EQ(StringItem(14507, 42), form.title);
        EXPECT_EQ(c.displayMenu, form.menus["vDisplay"]);
        EXPECT_EQ(14565, form.menus["vMode"]);
        EXPECT_TRUE(valueOn) << "a new chart's tips show the value";
        EXPECT_TRUE(formatEnabled);
        ChartTipSettings tips;
        ChartGetTipSettings(&Doc(d), ChartRecordOfObject(chart), &tips);
        EXPECT_EQ(c.inToolbar, tips.inToolbar);
        EXPECT_EQ(c.display, tips.display);
        EXPECT_EQ(c.mode, tips.mode);
        EXPECT_EQ(c.flags, tips.flags);
        EXPECT_EQ(c.format, PStr(tips.format));
        // The 2D types also answer their tip settings through a message, as a block of bytes: the
        // flags first, then the format as a Pascal string. The string is compared up to 13
        // characters, which with its length byte and the flags stays inside the 16 bytes.
        if (c.type < 100) {
            // The 2D type's tip block: the flags and the format.
            uint8_t block[16] = {};
            ASSERT_EQ(0, ChartTypeMessage(&Doc(d), kChartMsgTipsGet, block, nullptr, ChartRecordOfObject(chart)));
            EXPECT_EQ(c.flags, block[0]);
            EXPECT_EQ(c.format.substr(0, 13), PStr(block + 1));
        }
    }
    // Turning the value off disables its format objects.
    form = FakeForm {};
    // The box is switched off in one step and the form cancelled in the next, so the enabling seen
    // afterwards comes from the filter's answer to the click and not from opening the form.
    form.steps = { { "vVal", false, [](FakeForm& f) { f.longs["vVal"] = 0; } }, { "vCancel", true, nullptr } };
    const int32_t d = NewDocument();
    SelectedChart(d, 2);
    ASSERT_EQ(0, ChartTipsDialog(Doc(d)));
    EXPECT_FALSE(form.variableEnabled["vFormat"]);
    EXPECT_FALSE(form.variableEnabled["vDisplay"]);
    EXPECT_FALSE(form.enabled["vName"]);
    // Codes a chart cannot keep.
    ChartTipSettings t;
    t.display = 2;
    t.mode = 7;
    t.flags = 9;
    ChartValidTipSettings(8, true, &t);
    EXPECT_EQ((std::vector<int> { 0, 0, 4 }), (std::vector<int> { t.display, t.mode, t.flags }));
    // The same display code is kept on a column chart, type 2, so the reset above comes from the
    // chart's type and not from the code.
    t.display = 2;
    ChartValidTipSettings(2, true, &t);
    EXPECT_EQ(2, t.display);
}

} // namespace
