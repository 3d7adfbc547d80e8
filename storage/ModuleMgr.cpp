// The module manager: loading the module resources, the state queries and the keys
// of protected resources.
#include "storage/ModuleMgr.h"

#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

#include <cstring>

namespace {

constexpr ResType kPrefsType = 0x50523751; // 'PR7Q'
constexpr int32_t kPrefsTableEntries = 78; // the first table's entry
constexpr int32_t kPrefsEntrySize = 14;

// The system's own scramble table (any fixed choice, the same both ways).
constexpr uint32_t kScramble[16] = {
    0x9E3779B9, 0x7F4A7C15, 0xF39CC060, 0x5CEDC834, 0x2545F491, 0x4F6CDD1D, 0xD1B54A32, 0xA0761D64,
    0xE7037ED1, 0x8EBC6AF0, 0x589965CC, 0x1D8E4E27, 0xB492B66F, 0xBE98A6D5, 0x6A09E667, 0x3C6EF372,
};

uint32_t First4(const std::string& s)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | (i < s.size() ? uint8_t(s[i]) : 0);
    return v;
}

uint32_t ScrambleKey(const Module& m)
{
    return __builtin_bswap32((First4(m.name) << 8) | First4(m.texts[1]));
}

void Scramble(uint8_t* bytes, size_t size, uint32_t key)
{
    for (size_t i = 0; (i + 1) * 4 <= size; ++i) {
        uint32_t w;
        std::memcpy(&w, bytes + i * 4, 4);
        w ^= kScramble[i % 16] ^ key;
        std::memcpy(bytes + i * 4, &w, 4);
    }
}

class Reader {
public:
    Reader(const uint8_t* bytes, size_t size, bool swap) : m_p(bytes), m_size(size), m_swap(swap) {}
    bool Ok() const { return m_ok; }
    size_t Pos() const { return m_pos; }
    template <typename T>
    T Get()
    {
        T v {};
        if (m_pos + sizeof(T) > m_size) {
            m_ok = false;
            return v;
        }
        std::memcpy(&v, m_p + m_pos, sizeof(T));
        m_pos += sizeof(T);
        if (m_swap) {
            if constexpr (sizeof(T) == 2)
                v = T(__builtin_bswap16(uint16_t(v)));
            else if constexpr (sizeof(T) == 4)
                v = T(__builtin_bswap32(uint32_t(v)));
        }
        return v;
    }
    std::string Text()
    {
        uint16_t n = Get<uint16_t>();
        if (!m_ok || n > 255 || m_pos + n > m_size) {
            m_ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(m_p + m_pos), n);
        m_pos += n;
        return s;
    }
    ResType Raw4()
    {
        if (m_pos + 4 > m_size) {
            m_ok = false;
            return 0;
        }
        ResType t = (ResType(m_p[m_pos]) << 24) | (ResType(m_p[m_pos + 1]) << 16) | (ResType(m_p[m_pos + 2]) << 8) |
                    m_p[m_pos + 3];
        m_pos += 4;
        return t;
    }

private:
    const uint8_t* m_p;
    size_t m_size;
    size_t m_pos = 0;
    bool m_swap;
    bool m_ok = true;
};

class Writer {
public:
    explicit Writer(bool swap) : m_swap(swap) {}
    template <typename T>
    void Put(T v)
    {
        if (m_swap) {
            if constexpr (sizeof(T) == 2)
                v = T(__builtin_bswap16(uint16_t(v)));
            else if constexpr (sizeof(T) == 4)
                v = T(__builtin_bswap32(uint32_t(v)));
        }
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        bytes.insert(bytes.end(), b, b + sizeof(T));
    }
    void Text(const std::string& s)
    {
        size_t n = s.size() > 255 ? 255 : s.size();
        Put<uint16_t>(uint16_t(n));
        bytes.insert(bytes.end(), s.begin(), s.begin() + long(n));
    }
    void Raw4(ResType t)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(t >> shift));
    }
    std::vector<uint8_t> bytes;

private:
    bool m_swap;
};

int TypeIndex(ResType type)
{
    if (type == 0x53746C78) // 'Stlx' is found in the styles' list
        type = kModuleTypes[9];
    for (int i = 0; i < kModuleTypeCount; ++i)
        if (kModuleTypes[i] == type)
            return i;
    return -1;
}

ModuleMgr* gModuleMgr = nullptr;

} // namespace

const Objet7Q* Module::Find(ResType type, int16_t id) const
{
    int t = TypeIndex(type);
    if (t < 0)
        return nullptr;
    for (const Objet7Q& o : lists[size_t(t)])
        if (o.id == id)
            return &o;
    return nullptr;
}

bool DecodeModule(const uint8_t* bytes, size_t size, Module& out)
{
    if (size < 1)
        return false;
    bool swap = bytes[0] == 1;
    Reader head(bytes + 1, size - 1, swap);
    Module m;
    m.number = head.Get<int16_t>();
    m.name = head.Text();
    m.texts[0] = head.Text();
    m.texts[1] = head.Text();
    m.texts[2] = head.Text();
    m.value = head.Get<int32_t>();
    m.texts[3] = head.Text();
    m.texts[4] = head.Text();
    if (!head.Ok())
        return false;
    std::vector<uint8_t> rest(bytes + 1 + head.Pos(), bytes + size);
    size_t listsAt = 0;
    if (m.number >= kModuleScrambledFrom) {
        if (rest.size() < 40)
            return false;
        listsAt = 40;
        Scramble(rest.data() + 40, rest.size() - 40, ScrambleKey(m));
    }
    Reader r(rest.data() + listsAt, rest.size() - listsAt, swap);
    for (auto& list : m.lists) {
        int32_t count = r.Get<int32_t>();
        if (!r.Ok() || count < 0 || size_t(count) > (rest.size() - listsAt) / 8)
            return false;
        list.resize(size_t(count));
        for (Objet7Q& o : list) {
            o.id = r.Get<int16_t>();
            o.state = r.Get<int16_t>();
            o.value = r.Get<int32_t>();
            if (o.state < 0 || o.state > 3)
                return false;
            if (o.state == kObjectReadOnly)
                o.value = 0;
        }
        if (!r.Ok())
            return false;
    }
    // Field by field: a VObject is not assigned whole.
    out.number = m.number;
    out.name = std::move(m.name);
    out.texts = std::move(m.texts);
    out.value = m.value;
    out.lists = std::move(m.lists);
    return true;
}

std::vector<uint8_t> EncodeModule(const Module& m, bool oppositeOrder)
{
    Writer w(oppositeOrder);
    w.Put<int16_t>(m.number);
    w.Text(m.name);
    w.Text(m.texts[0]);
    w.Text(m.texts[1]);
    w.Text(m.texts[2]);
    w.Put<int32_t>(m.value);
    w.Text(m.texts[3]);
    w.Text(m.texts[4]);
    size_t scrambleAt = 0;
    if (m.number >= kModuleScrambledFrom) {
        for (int i = 0; i < 10; ++i)
            w.Put<int32_t>(0);
        scrambleAt = w.bytes.size();
    }
    for (const auto& list : m.lists) {
        w.Put<int32_t>(int32_t(list.size()));
        for (const Objet7Q& o : list) {
            w.Put<int16_t>(o.id);
            w.Put<int16_t>(o.state);
            w.Put<int32_t>(o.value);
        }
    }
    if (m.number >= kModuleScrambledFrom)
        Scramble(w.bytes.data() + scrambleAt, w.bytes.size() - scrambleAt, ScrambleKey(m));
    std::vector<uint8_t> out;
    out.push_back(oppositeOrder ? 1 : 0);
    out.insert(out.end(), w.bytes.begin(), w.bytes.end());
    return out;
}

bool DecodeModuleMap(const uint8_t* bytes, size_t size, std::vector<ResIDMap>& out)
{
    if (size < 1)
        return false;
    Reader r(bytes + 1, size - 1, bytes[0] == 1);
    r.Get<int16_t>(); // version
    int32_t count = r.Get<int32_t>();
    if (!r.Ok() || count < 0 || size_t(count) > size / 8)
        return false;
    std::vector<ResIDMap> entries(static_cast<size_t>(count));
    for (ResIDMap& e : entries) {
        e.type = r.Raw4();
        e.oldId = r.Get<int16_t>();
        e.newId = r.Get<int16_t>();
    }
    if (!r.Ok())
        return false;
    out = std::move(entries);
    return true;
}

std::vector<uint8_t> EncodeModuleMap(const std::vector<ResIDMap>& map, bool oppositeOrder)
{
    Writer w(oppositeOrder);
    w.Put<int16_t>(769);
    w.Put<int32_t>(int32_t(map.size()));
    for (const ResIDMap& e : map) {
        w.Raw4(e.type);
        w.Put<int16_t>(e.oldId);
        w.Put<int16_t>(e.newId);
    }
    std::vector<uint8_t> out { uint8_t(oppositeOrder ? 1 : 0) };
    out.insert(out.end(), w.bytes.begin(), w.bytes.end());
    return out;
}

ModuleMethodServices& TheModuleMethodServices()
{
    static ModuleMethodServices services;
    return services;
}

ModuleMgr::ModuleMgr()
{
    if (Handle h = PseudoGetResource(kPrefsType, 0, true)) {
        int32_t n = TbHandleGetSize(h);
        if (n > 0)
            m_prefs.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + n);
    }
}

ModuleMgr::~ModuleMgr()
{
    // The file may have been closed before the manager goes.
    CPseudoResManager* manager = PseudoResManager();
    if (CPseudoResFile* file = manager && m_attachedRef ? manager->FindFileByRefNum(m_attachedRef) : nullptr)
        if (file == m_attached)
            file->SetKeyProvider(nullptr);
    for (Module* m : m_modules)
        delete m;
}

namespace {

std::vector<uint8_t> TakeBytes(CPseudoResFile& file, Handle h)
{
    std::vector<uint8_t> bytes;
    if (!h)
        return bytes;
    int32_t n = TbHandleGetSize(h);
    if (n > 0)
        bytes.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + n);
    file.Detach(h);
    TbHandleDispose(h);
    return bytes;
}

} // namespace

int16_t ModuleMgr::LoadModules(bool checkAllTypes)
{
    CPseudoResManager* manager = PseudoResManager();
    CPseudoResFile* file = manager ? manager->CurrentFile() : nullptr;
    if (!file)
        return kModulesDamaged;
    int16_t ti = 0, ei = 0;
    if (file->FindEntry(kModuleBlockResType, 1, true, &ti, &ei))
        return kModulesDamaged;
    int16_t count = file->CountResources(kModuleResType, true);
    std::vector<int16_t> ids;
    for (int16_t i = 1; i <= count; ++i) {
        int16_t id = 0;
        file->GetIndAttributes(kModuleResType, i, &id);
        ids.push_back(id);
    }
    for (int16_t n : ids) {
        bool marked = TbResourceGet(kModuleMarkResType, n) != nullptr ||
                      manager->FindHolder(kModuleMarkResType, n, true) != nullptr;
        if (!marked)
            return kModulesDamaged;
        std::vector<uint8_t> bytes = TakeBytes(*file, file->GetResource(kModuleResType, n, true));
        std::vector<uint8_t> mapBytes;
        if (file->FindEntry(kModuleMapResType, n, true, &ti, &ei))
            mapBytes = TakeBytes(*file, file->GetResource(kModuleMapResType, n, true));
        auto* m = new Module;
        if (!DecodeModule(bytes.data(), bytes.size(), *m) ||
            (!mapBytes.empty() && !DecodeModuleMap(mapBytes.data(), mapBytes.size(), m->idMap))) {
            delete m;
            return kModulesDamaged;
        }
        m->hasIdMap = !mapBytes.empty();
        m->resourceId = n;
        m_modules.push_back(m);
        m_lastValid = false;
        if (m->number < 512)
            return kModuleNumberTooLow;
        if (m->number > 1023)
            return kModuleNumberTooHigh;
    }
    if (!CheckFile(*file, checkAllTypes))
        return kModulesDamaged;
    BuildVisibleMethodList();
    file->SetKeyProvider(this);
    m_attached = file;
    m_attachedRef = file->RefNum();
    return kModulesLoaded;
}

bool ModuleMgr::CheckFile(CPseudoResFile& file, bool checkAllTypes)
{
    std::vector<ResType> types;
    if (checkAllTypes) {
        for (int16_t t = 1; t <= file.CountTypes(); ++t)
            types.push_back(file.GetIndType(t));
    } else if (!m_skipMethodCheck) {
        types.push_back(kModuleTypes[0]);
    }
    for (ResType type : types) {
        int16_t count = file.CountResources(type, true);
        for (int16_t i = 1; i <= count; ++i) {
            int16_t id = 0;
            uint16_t attributes = file.GetIndAttributes(type, i, &id);
            bool isProtected = (attributes & kPseudoAttrProtected) != 0;
            int16_t state = GetObjectState(type, id);
            if (isProtected != (state >= kObjectUsableOnly))
                return false;
        }
    }
    return true;
}

void ModuleMgr::Query(ResType type, int16_t id)
{
    if (!m_lastValid || type != m_lastType || id != m_lastId)
        LookUpObject(type, id);
}

bool ModuleMgr::LookUpObject(ResType type, int16_t id)
{
    m_lastType = type;
    m_lastId = id;
    m_lastValid = true;
    ++m_walks;
    if (type == kModuleTypes[0] && !m_methodIndex.empty() && id >= 1 && size_t(id) <= m_methodIndex.size())
        id = m_methodIndex[size_t(id - 1)];
    for (Module* m : m_modules)
        if (const Objet7Q* o = m->Find(type, id)) {
            m_lastState = o->state;
            m_lastValue = o->value;
            m_lastModule = m;
            return true;
        }
    m_lastState = 0;
    m_lastValue = 0;
    m_lastModule = nullptr;
    return false;
}

int16_t ModuleMgr::GetObjectState(ResType type, int16_t id)
{
    Query(type, id);
    return m_lastState;
}

Module* ModuleMgr::GetObjectModule(ResType type, int16_t id)
{
    Query(type, id);
    return m_lastModule;
}

bool ModuleMgr::IsObjectAvailable(ResType type, int16_t id)
{
    return m_override || GetObjectState(type, id) != kObjectHidden;
}

bool ModuleMgr::IsObjectReadable(ResType type, int16_t id)
{
    return GetObjectState(type, id) <= kObjectReadOnly;
}

bool ModuleMgr::IsObjectEditable(ResType type, int16_t id)
{
    return GetObjectState(type, id) == kObjectEditable;
}

uint32_t ModuleMgr::GetObjectKey(ResType type, int16_t id)
{
    if (type == kModuleTypes[2] && m_prefs.size() >= 2) {
        // A table's field array is known by the table whose entry names it.
        int16_t tables; // host order: the resource layer converts 'PR7Q'
        std::memcpy(&tables, m_prefs.data(), 2);
        for (int16_t t = 1; t <= tables; ++t) {
            size_t at = size_t(kPrefsTableEntries + (t - 1) * kPrefsEntrySize);
            if (at + 2 > m_prefs.size())
                break;
            int16_t fi;
            std::memcpy(&fi, m_prefs.data() + at, 2);
            if (fi == id) {
                id = t;
                break;
            }
        }
    }
    Query(type, id);
    return m_lastModule && m_lastModule->number > 768 ? uint32_t(m_lastValue) : 0;
}

int16_t ModuleMgr::MapResourceIDByModuleName(const std::string& name, ResType type, int16_t id)
{
    for (const Module* m : m_modules) {
        if (m->name != name)
            continue;
        for (const ResIDMap& e : m->idMap)
            if (e.type == type && e.oldId == id)
                return e.newId;
    }
    return id;
}

int16_t ModuleMgr::GetModuleNumber(int32_t index) const
{
    return index >= 1 && size_t(index) <= m_modules.size() ? m_modules[size_t(index - 1)]->number : -1;
}

void ModuleMgr::BuildVisibleMethodList()
{
    m_visible.clear();
    ModuleMethodServices& s = TheModuleMethodServices();
    if (!s.methodCount || !s.methodResourceId)
        return;
    for (int16_t method = 1, n = s.methodCount(); method <= n; ++method) {
        int16_t id = s.methodResourceId(method);
        bool visible = m_override || GetObjectState(kModuleTypes[0], id) != kObjectHidden;
        if (visible)
            m_visible.push_back(method);
        else if (s.setMethodHidden)
            s.setMethodHidden(method, true);
    }
}

ModuleMgr* TheModuleMgr() { return gModuleMgr; }
void SetModuleMgr(ModuleMgr* manager) { gModuleMgr = manager; }
