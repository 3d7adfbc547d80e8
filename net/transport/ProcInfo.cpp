/*
 * Keeps a registry of the methods offered as web services, with one cell per method holding its
 * arguments and comment. Creating the registry walks the interpreter's method records and fills
 * the cells from cached argument resources; a changed method is scanned again from its tokenised
 * code and its cache rewritten. Walks over the services and the WSDL follow the record table by
 * position, while cells are found by method number through hash buckets. The change notices do
 * nothing while no registry exists.
 */
#include "net/transport/ProcInfo.h"
#include "support/resources/CommentRecord.h"

#include "language/runtime/LanguageValue.h"
#include "language/runtime/NamedConstants.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/InterpreterServices.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// A record is 44 bytes: the name with its length byte in the first 32, the number at 32 and the
// attributes at 34. Record 2 therefore starts at byte 88.
constexpr int32_t kRecordSize = 44;
constexpr int32_t kRecordNumberAt = 32;
constexpr int32_t kRecordAttributesAt = 34;
constexpr uint16_t kOffered = 0x2;
constexpr uint16_t kInWsdl = 0x4;
constexpr uint32_t kCommentType = 0x43434845; // 'CCHE'

// Holds null until CreateProcInfoManager runs and again after DeleteProcInfoManager, so users of
// the pointer must test it.
std::unique_ptr<ProcInfoManager>& Registry()
{
    static std::unique_ptr<ProcInfoManager> registry;
    return registry;
}

// A copy of the fields needed from one method record, so that callers keep no pointer into the
// records' handle.
struct Entry {
    std::string name;
    int16_t number = 0;
    uint16_t attributes = 0;
};

int32_t EntryCount()
{
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    if (records == nullptr)
        return 0;
    // The smaller of the stated count and what the block can hold: 100 bytes hold 2 whole records,
    // whatever the count says.
    return std::min(count, TbHandleGetSize(records) / kRecordSize);
}

// Positions count from 0. A position outside the table returns false and leaves out unchanged.
bool EntryAt(int32_t position, Entry& out)
{
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    if (records == nullptr || position < 0 || position >= EntryCount())
        return false;
    const auto* r = reinterpret_cast<const uint8_t*>(*records) + position * kRecordSize;
    // The length is held to 31 so that a bad length byte cannot pull the number field at 32 into
    // the name.
    out.name.assign(reinterpret_cast<const char*>(r + 1), std::min<uint8_t>(r[0], 31));
    std::memcpy(&out.number, r + kRecordNumberAt, 2);
    std::memcpy(&out.attributes, r + kRecordAttributesAt, 2);
    return true;
}

std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// The value of a constant token: a literal's own, a named constant's from the table.
bool ConstantValue(const uint8_t* token, uint8_t kind, LanguageValueRecord& out)
{
    if (kind == kTokNamedConstant) {
        // A named constant's name starts at byte 2 of the token; a lookup that leaves the type
        // undefined counts as not found.
        LookUpNamedConstant(token + 2, out);
        return out.type != kLvUndefined;
    }
    out = LanguageValueRecord {};
    // A literal has its type at byte 2 and its value from byte 4. Numeric values come out as a
    // long, a real losing its fraction (2.9 gives 2); other types return false.
    const uint8_t type = token[2];
    if (type == kLvLong || type == kLvTime) {
        int32_t v = 0;
        std::memcpy(&v, token + 4, 4);
        out = MakeLong(v);
        return true;
    }
    if (type == kLvInteger) {
        int16_t v = 0;
        std::memcpy(&v, token + 4, 2);
        out = MakeLong(v);
        return true;
    }
    if (type == kLvReal) {
        double v = 0;
        std::memcpy(&v, token + 4, sizeof v);
        out = MakeLong(int32_t(v));
        return true;
    }
    return false;
}

// Anything but a long gives 0, which a named constant of another type can bring about.
int32_t NumberOf(const LanguageValue& v)
{
    if (v.type == kLvLong)
        return v.Get<int32_t>(kLvPayload);
    return 0;
}

} // namespace

int ProcInfoBucket(int16_t number)
{
    // Widened before the sign changes, because 32768 does not fit in int16_t. Numbers 5 and -5
    // share a bucket, so searches must still compare the number itself.
    const int32_t n = number < 0 ? -int32_t(number) : int32_t(number);
    return int(n % kProcInfoBuckets);
}

// Narrower than XML itself: ASCII only, with a letter first. "get_Total.v2" passes, while "2nd",
// "_x" and "my method" fail. The tests against 127 keep the result independent of the locale.
bool IsValidXmlName(const std::string& name)
{
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])) || static_cast<unsigned char>(name[0]) > 127)
        return false;
    for (unsigned char c : name)
        if (c > 127 || !(std::isalnum(c) || c == '-' || c == '.' || c == '_'))
            return false;
    return true;
}

// --- ProcInfoArgument ---

const std::optional<std::string>& ProcInfoArgument::GetPublishedName()
{
    // The default is made on first request and then stored, so it does not follow a later change
    // of index. Index 1 gives "SevenQ_arg1"; a negative index without a name stays empty.
    if (!publishedName && index >= 0)
        publishedName = "SevenQ_arg" + std::to_string(index);
    return publishedName;
}

void ProcInfoArgument::SetPublishedName(const std::string& name) { publishedName = Cut(name, 255); }

const std::optional<std::string>& ProcInfoArgument::GetVariableName()
{
    if (!variableName && index >= 0)
        variableName = "$" + std::to_string(index);
    return variableName;
}

// A name that starts with $ and a digit also sets the index: "$2" gives 2, while "$total" leaves
// the index alone. Numbers above 32767 are held to that limit.
void ProcInfoArgument::SetVariableName(const std::string& name)
{
    variableName = Cut(name, 255);
    if (name.size() >= 2 && name[0] == '$' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        const long n = std::strtol(name.c_str() + 1, nullptr, 10);
        index = int16_t(std::min<long>(n, 32767));
    }
}

// --- ProcInfoCell ---

void ProcInfoCell::SetMethodName(ConstStringPtr name)
{
    fName.assign(reinterpret_cast<const char*>(name + 1), name[0]);
}

// Counts as read even for null or empty text, so GetDocumentation will not load the stored comment
// over it.
void ProcInfoCell::SetDocumentation(const char* text)
{
    fDocumentationRead = true;
    if (text && *text)
        fDocumentation = text;
    else
        fDocumentation.reset();
}

// The comment is loaded on first request, and a missing one is remembered too, until
// ClearArguments resets the flag.
const std::optional<std::string>& ProcInfoCell::GetDocumentation()
{
    if (!fDocumentationRead) {
        fDocumentationRead = true;
        fDocumentation = ReadMethodComment(fNumber);
    }
    return fDocumentation;
}

// Also forgets the comment, so the next request reads it afresh. Argument pointers handed out
// earlier are invalid after this.
void ProcInfoCell::ClearArguments()
{
    fArguments.clear();
    fDocumentation.reset();
    fDocumentationRead = false;
}

// The cell owns the argument. Each has its own allocation, so the pointer survives further
// additions to the list.
ProcInfoArgument* ProcInfoCell::NewArgument()
{
    fArguments.push_back(std::make_unique<ProcInfoArgument>());
    return fArguments.back().get();
}

ProcInfoArgument* ProcInfoCell::FindArgumentByIndex(int16_t index)
{
    for (auto& a : fArguments)
        if (a->index == index)
            return a.get();
    return nullptr;
}

// Outputs are passed over, so an output with the same name is never returned. The type is written
// only on a match, and its pointer may be null.
ProcInfoArgument* ProcInfoCell::FindInputArgumentByName(const std::string& name, uint8_t* type)
{
    for (auto& a : fArguments) {
        if (a->direction != 0)
            continue;
        const auto& published = a->GetPublishedName();
        if (published && *published == name) {
            if (type)
                *type = a->type;
            return a.get();
        }
    }
    return nullptr;
}

// Looks at inputs and outputs alike, generated default names included, before adding a new
// argument.
ProcInfoArgument* ProcInfoCell::FindOrAddArgumentByName(const std::string& name)
{
    for (auto& a : fArguments) {
        const auto& published = a->GetPublishedName();
        if (published && *published == name)
            return a.get();
    }
    ProcInfoArgument* a = NewArgument();
    a->SetPublishedName(name);
    return a;
}

// Gives 0 when the cell has no positional input.
int16_t ProcInfoCell::MaxInputIndex() const
{
    int16_t most = 0;
    for (const auto& a : fArguments)
        if (a->IsPositionalInput() && a->index > most)
            most = a->index;
    return most;
}

// Writes four zero-terminated strings per argument: direction, published name, variable name and
// type in decimal digits. An input with index 1 and no names set gives "IN", "SevenQ_arg1", "$1"
// and its type.
std::string ProcInfoCell::ArgumentCacheBytes()
{
    std::string data;
    for (auto& a : fArguments) {
        data += a->direction == 0 ? "IN" : "OUT";
        data += '\0';
        data += a->GetPublishedName().value_or("");
        data += '\0';
        data += a->GetVariableName().value_or("");
        data += '\0';
        data += std::to_string(a->type);
        data += '\0';
    }
    // The extra zero reads back as an empty string, which ends the reader's loop.
    data += '\0';
    return data;
}

void ProcInfoCell::ReadArgumentCacheBytes(const std::string& data)
{
    size_t at = 0;
    // The next zero-terminated string; false past the data.
    auto next = [&](std::string& out) {
        if (at >= data.size())
            return false;
        size_t end = data.find('\0', at);
        // A last string without its terminator is taken up to the end of the data.
        if (end == std::string::npos)
            end = data.size();
        out = data.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string s;
    while (next(s) && !s.empty()) {
        // An unknown word is skipped one string at a time until a direction is met again.
        if (s != "IN" && s != "OUT")
            continue;
        std::string published, variable, type;
        // An incomplete argument ends the reading; those already read stay in the cell.
        if (!next(published) || published.empty() || !next(variable) || variable.empty() || !next(type) || type.empty())
            return;
        // Matching by published name means that a repeated name updates one argument instead of
        // adding a second.
        ProcInfoArgument* a = FindOrAddArgumentByName(Cut(published, 255));
        a->direction = s == "OUT" ? 1 : 0;
        // This also restores the index of a positional argument, which the cache holds only within
        // the variable name.
        a->SetVariableName(variable);
        a->type = uint8_t(std::strtol(type.c_str(), nullptr, 10));
    }
}

void ProcInfoCell::ReadArgumentCache()
{
    Handle copy = nullptr;
    if (GetResourceCopy(kArgumentCacheType, fNumber, &copy, true) != noErr || copy == nullptr)
        return;
    const std::string data(*copy, size_t(TbHandleGetSize(copy)));
    // The copy belongs to this method and is freed once its bytes are in the string. Without a
    // resource the arguments stay as they are.
    TbHandleDispose(copy);
    ReadArgumentCacheBytes(data);
}

OSErr ProcInfoCell::WriteArgumentCache()
{
    const std::string data = ArgumentCacheBytes();
    return WriteResourceData(kArgumentCacheType, fNumber, data.data(), int32_t(data.size()), true);
}

// --- ProcInfoManager ---

ProcInfoManager::ProcInfoManager() { fTypes.fill(kLvUndefined); }

// Takes the arguments from the cache resources instead of scanning code, so the registry fills
// without reading each method's lines.
void ProcInfoManager::Fill()
{
    const int32_t count = EntryCount();
    for (int32_t i = 0; i < count; ++i) {
        Entry e;
        if (!EntryAt(i, e) || !(e.attributes & kOffered))
            continue;
        auto cell = std::make_unique<ProcInfoCell>(e.number);
        Str31 name = { uint8_t(e.name.size()) };
        // The name fits because EntryAt holds it to 31 characters, which leaves room for the
        // length byte.
        std::memcpy(name + 1, e.name.data(), e.name.size());
        cell->SetMethodName(name);
        cell->ReadArgumentCache();
        InsertCell(std::move(cell));
    }
}

// Takes a position in the record table, not a method number. A method no longer offered loses its
// cell, a known one is refreshed in place so that pointers to its cell stay valid, and a new one
// is scanned before it is inserted.
void ProcInfoManager::RefreshMethodAt(int32_t position, bool store)
{
    Entry e;
    if (!EntryAt(position, e))
        return;
    ProcInfoCell* cell = FindCell(e.number);
    if (!(e.attributes & kOffered)) {
        if (cell)
            RemoveCell(e.number);
        return;
    }
    Str31 name = { uint8_t(e.name.size()) };
    std::memcpy(name + 1, e.name.data(), e.name.size());
    if (cell) {
        // The scan merges into the arguments it finds, so without this a parameter removed from
        // the code would remain.
        cell->ClearArguments();
        cell->SetMethodName(name);
        ScanMethodDeclarations(*cell, store);
        return;
    }
    auto fresh = std::make_unique<ProcInfoCell>(e.number);
    fresh->SetMethodName(name);
    ScanMethodDeclarations(*fresh, store);
    InsertCell(std::move(fresh));
}

void ProcInfoManager::RefreshMethodByID(int16_t number, bool store)
{
    const int32_t count = EntryCount();
    for (int32_t i = 0; i < count; ++i) {
        Entry e;
        if (EntryAt(i, e) && e.number == number) {
            RefreshMethodAt(i, store);
            return;
        }
    }
}

// The previous cell is null both for the first cell of a bucket and when nothing is found; only
// the return value tells these apart.
ProcInfoCell* ProcInfoManager::FindCell(int16_t number, ProcInfoCell** previous)
{
    ProcInfoCell* before = nullptr;
    for (ProcInfoCell* c = fBuckets[size_t(ProcInfoBucket(number))].get(); c; c = c->next.get()) {
        if (c->Number() == number) {
            if (previous)
                *previous = before;
            return c;
        }
        before = c;
    }
    if (previous)
        *previous = nullptr;
    return nullptr;
}

void ProcInfoManager::InsertCell(std::unique_ptr<ProcInfoCell> cell)
{
    if (!cell)
        return;
    // Keeps one cell per number: an older cell with this number is destroyed first, and pointers
    // to it become invalid.
    RemoveCell(cell->Number());
    auto& head = fBuckets[size_t(ProcInfoBucket(cell->Number()))];
    cell->next = std::move(head);
    head = std::move(cell);
}

void ProcInfoManager::RemoveCell(int16_t number)
{
    ProcInfoCell* previous = nullptr;
    ProcInfoCell* cell = FindCell(number, &previous);
    if (cell == nullptr)
        return;
    auto& link = previous ? previous->next : fBuckets[size_t(ProcInfoBucket(number))];
    // The cell is moved out of its link first, so it stays alive while its successor takes its
    // place; it is destroyed on return.
    std::unique_ptr<ProcInfoCell> gone = std::move(link);
    link = std::move(gone->next);
}

// Ignores ASCII case and sees offered methods only. Names of 32 characters or more cannot match,
// as a record holds at most 31.
ProcInfoCell* ProcInfoManager::FindCellByName(const std::string& name)
{
    if (name.size() >= 32)
        return nullptr;
    const int32_t count = EntryCount();
    for (int32_t i = 0; i < count; ++i) {
        Entry e;
        if (EntryAt(i, e) && (e.attributes & kOffered) && e.name.size() == name.size() &&
            strncasecmp(e.name.data(), name.data(), name.size()) == 0)
            return FindCell(e.number);
    }
    return nullptr;
}

int32_t ProcInfoManager::NextWithBits(int32_t from, uint16_t bits)
{
    const int32_t count = EntryCount();
    for (int32_t i = from; i < count; ++i) {
        Entry e;
        // Every requested bit must be set, not just one of them.
        if (EntryAt(i, e) && (e.attributes & bits) == bits)
            return i;
    }
    return -1;
}

int32_t ProcInfoManager::FirstWebServiceMethod()
{
    fServiceCursor = -1;
    return NextWebServiceMethod();
}

// Returns a position in the record table, which CellAt accepts, or -1 at the end.
int32_t ProcInfoManager::NextWebServiceMethod()
{
    fServiceCursor = NextWithBits(fServiceCursor + 1, kOffered);
    return fServiceCursor;
}

ProcInfoCell* ProcInfoManager::CellAt(int32_t position)
{
    Entry e;
    return EntryAt(position, e) && (e.attributes & kOffered) ? FindCell(e.number) : nullptr;
}

int32_t ProcInfoManager::FirstWsdlMethod()
{
    fWsdlCursor = -1;
    return NextWsdlMethod();
}

// Offered methods whose names cannot serve as XML tags are passed over, and noted in the log only
// while CollectWsdlTypes runs.
int32_t ProcInfoManager::NextWsdlMethod()
{
    for (int32_t at = NextWithBits(fWsdlCursor + 1, kOffered | kInWsdl); at >= 0;
         at = NextWithBits(at + 1, kOffered | kInWsdl)) {
        Entry e;
        EntryAt(at, e);
        if (IsValidXmlName(e.name)) {
            fWsdlCursor = at;
            return at;
        }
        if (fLogging)
            fLog += "\tThe method \"" + e.name +
                    "\" could not be published because its name is not conform to the XML specs for tags.\n";
    }
    // Parked past the last record, so that a further call returns -1 again rather than starting
    // over.
    fWsdlCursor = EntryCount();
    return -1;
}

void ProcInfoManager::AddWsdlType(uint8_t type)
{
    for (uint8_t& slot : fTypes) {
        // Used slots come first and kLvUndefined marks a free one, so adding kLvUndefined itself
        // stops here and changes nothing.
        if (slot == type)
            return;
        if (slot == kLvUndefined) {
            slot = type;
            return;
        }
    }
}

// Returns true when some method was left out because of its name, with the reasons in the log. It
// moves the shared WSDL cursor, so it must not run in the middle of another such walk.
bool ProcInfoManager::CollectWsdlTypes()
{
    fLog.clear();
    fLogging = true;
    for (int32_t at = FirstWsdlMethod(); at >= 0; at = NextWsdlMethod()) {
        Entry e;
        EntryAt(at, e);
        if (ProcInfoCell* cell = FindCell(e.number))
            for (int32_t i = 0; i < cell->ArgumentCount(); ++i)
                AddWsdlType(cell->ArgumentAt(i)->type);
    }
    fLogging = false;
    return !fLog.empty();
}

// Reads each line as tokens and gathers a declaration until its closing parenthesis, where the
// arguments are stored. Both type declarations and the SOAP declaration are understood. Without
// code, the cell's present arguments are cached as they stand.
void ProcInfoManager::ScanMethodDeclarations(ProcInfoCell& cell, bool store)
{
    MethodCode code;
    if (!gInterpreterServices.MethodCodeOf(cell.Number(), &code)) {
        if (store)
            cell.WriteArgumentCache();
        return;
    }
    const int32_t lines = MethodLineCount(code);
    for (int32_t l = 0; l < lines; ++l) {
        Handle line = MethodLine(code, l);
        if (line == nullptr)
            break;
        uint8_t type = kLvUndefined;
        // Progress through a SOAP declaration: 1 after the command, 2 after the variable, 3 after
        // the type, 4 after the direction. A variable vSum followed by a type, 2 and "total"
        // becomes an output published as "total".
        int step = 0;
        bool marks[100] = {};
        bool anyMark = false;
        std::string alias, variable;
        bool output = false;
        int opens = 0, closes = 0;
        // Run at each closing parenthesis, so that several declarations on one line do not mix.
        auto empty = [&] {
            std::memset(marks, 0, sizeof marks);
            anyMark = false;
            alias.clear();
            variable.clear();
            output = false;
            step = 0;
            type = kLvUndefined;
        };
        int16_t position = 0;
        uint8_t token[kTokenBufferSize + 256] = {};
        for (;;) {
            const uint8_t kind = ReadLineToken(line, token, &position);
            if (kind == kTokEnd)
                break;
            int16_t word = 0;
            std::memcpy(&word, token + 2, 2);
            switch (kind) {
            case kTokCommand:
                switch (word) {
                case 282: case 283: type = kLvLong; break;
                case 284: case 293: type = kLvText; break;
                case 285: type = kLvReal; break;
                case 305: type = kLvBoolean; break;
                case 306: type = kLvTime; break;
                case 307: type = kLvDate; break;
                case 604: type = kLvBlob; break;
                case kSoapDeclarationCommand: step = 1; break;
                default: type = kLvUndefined; break;
                }
                break;
            case kTokOpenParen: ++opens; break;
            case kTokCloseParen: {
                ++closes;
                // The counts run on across the whole line. An inner closing parenthesis leaves
                // them unequal, and what was gathered so far is dropped.
                if ((type == kLvUndefined && step == 0) || closes != opens) {
                    empty();
                    break;
                }
                if (anyMark) {
                    // One command can declare several parameters: with $1, $2 and $3 marked, three
                    // arguments get the same type.
                    for (int n = 0; n < 100; ++n) {
                        if (!marks[n])
                            continue;
                        // An argument with this index is reused, so a SOAP declaration can give a
                        // name to a parameter that a type command declared earlier; the later type
                        // wins.
                        ProcInfoArgument* a = cell.FindArgumentByIndex(int16_t(n));
                        if (a == nullptr) {
                            a = cell.NewArgument();
                            a->index = int16_t(n);
                        }
                        // $0 is the method's result and thus the output; the direction given in a
                        // SOAP declaration does not matter for numbered parameters.
                        a->direction = n == 0 ? 1 : 0;
                        a->type = type;
                        if (!alias.empty())
                            a->SetPublishedName(alias);
                    }
                } else if (!variable.empty()) {
                    ProcInfoArgument* a = nullptr;
                    const std::string published = alias.empty() ? variable : alias;
                    for (int32_t i = 0; i < cell.ArgumentCount() && !a; ++i) {
                        // Reads the field rather than calling the getter, which would store a
                        // default name in arguments that have none.
                        const auto& p = cell.ArgumentAt(i)->publishedName;
                        if (p && *p == published)
                            a = cell.ArgumentAt(i);
                    }
                    if (a == nullptr)
                        a = cell.NewArgument();
                    a->direction = output ? 1 : 0;
                    a->type = type;
                    a->SetPublishedName(published);
                    // Set directly, as the setter may derive an index from the name; the -1 below
                    // keeps this argument out of the numbered ones.
                    a->variableName = variable;
                    a->index = -1;
                }
                empty();
                break;
            }
            case kTokSeparator: break;
            case kTokParameter:
                if (type != kLvUndefined || step == 1) {
                    // Parameters from 100 up are ignored because marks covers 0 to 99.
                    if (word >= 0 && word < 100) {
                        marks[word] = true;
                        anyMark = true;
                    }
                    if (step == 1)
                        step = 2;
                }
                break;
            case kTokProcessVariable:
            case kTokLocalVariable:
            case kTokInterprocessVariable:
                if (step == 1) {
                    variable.assign(reinterpret_cast<const char*>(token + 3), token[2]);
                    step = 2;
                }
                break;
            case kTokConstant:
            case kTokNamedConstant: {
                LanguageValueRecord v;
                if (step == 2) {
                    if (ConstantValue(token, kind, v)) {
                        const int32_t n = NumberOf(v);
                        // Integers are kept as longs, so the registry does not hold two types for
                        // whole numbers from this path.
                        type = uint8_t(n == kLvInteger ? kLvLong : n);
                    }
                    step = 3;
                } else if (step == 3) {
                    // Only the value 2 means output; any other value, or an unreadable constant,
                    // leaves an input.
                    output = ConstantValue(token, kind, v) && NumberOf(v) == 2;
                    step = 4;
                } else if (step == 4) {
                    // A text literal has its length at byte 4 and its characters from byte 5. A
                    // named constant is not accepted as the alias.
                    if (kind == kTokConstant && token[2] == kLvAlpha)
                        alias = Cut(std::string(reinterpret_cast<const char*>(token + 5), token[4]), 31);
                }
                break;
            }
            default: type = kLvUndefined; break;
            }
        }
    }
    // Written even when no argument was found, so that an outdated cache is replaced.
    if (store)
        cell.WriteArgumentCache();
}

ProcInfoManager* TheProcInfoManager() { return Registry().get(); }

// Replaces a registry that already exists, which makes cell pointers taken from it invalid.
void CreateProcInfoManager()
{
    Registry() = std::make_unique<ProcInfoManager>();
    Registry()->Fill();
}

void DeleteProcInfoManager() { Registry().reset(); }

std::optional<std::string> ReadMethodComment(int16_t number)
{
    Handle copy = nullptr;
    if (GetResourceCopy(kCommentType, number, &copy, true) != noErr || copy == nullptr)
        return std::nullopt;
    std::string text(*copy, size_t(TbHandleGetSize(copy)));
    TbHandleDispose(copy);
    // A comment record gives its text; older comments are the bare text.
    if (CommentRecord record; DecodeCommentRecord(text.data(), int32_t(text.size()), record))
        text = record.text;
    // The text ends at its first zero byte, and one that is empty after that counts as no comment.
    if (const size_t zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    if (text.empty())
        return std::nullopt;
    return text;
}

// Expects a position in the record table, unlike the next function, which takes a method number.
void PublishedMethodChanged(int32_t position)
{
    if (ProcInfoManager* registry = TheProcInfoManager())
        registry->RefreshMethodAt(position, true);
}

void PublishedMethodCommentSaved(int16_t number)
{
    // The refresh also drops the remembered comment, so the next GetDocumentation reads the saved
    // one.
    if (ProcInfoManager* registry = TheProcInfoManager())
        registry->RefreshMethodByID(number, true);
}
