// The report package: the report builder as a built-in package of the plug-in
// interface. It owns the list of live report areas that gives a report reference its
// meaning (an id of its own table, never an address), answers the host's messages,
// tracks the area that has the focus and keeps its preferences resources in a file of
// the settings folder.
#pragma once

#include "toolbox/IdTable.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CQR_BuilderPlugin;
class V7Q_PlugInDocMgr;
class VPainter;

// The id kind of report areas: below 16, so references stay positive longs.
inline constexpr uint32_t kReportAreaIdKind = 14;
// The package's resources: 'XDOK', '9BNX' and the list of its texts.
inline constexpr int16_t kReportPackageResource = 14900;
inline constexpr int16_t kReportPackageTexts = 14903;

struct QRDesignEvent;

// An event the host hands an area (a click, the focus, a drag over the area).
struct QRAreaEvent {
    int16_t code = 0;
    int32_t data = 0;
    int32_t h = 0, v = 0;    // the point of a click or drag, in the form
    bool hasDrag = false;
    int32_t answer = 0;
    uint32_t area = 0;       // the reference of the area the event is for
    int16_t table = 0;       // 16: the form object's table and rectangle
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    bool noArea = false;     // 16: the form asks for no area
    // 602 (an area asked for again): set when an area answered already; clear when
    // the form wants none.
    bool answered = false;
    bool wanted = false;
    // 26, 600, 601, 603: the form editor's event for the object's placeholder.
    QRDesignEvent* design = nullptr;
    std::string objectName;
};

// A form object's properties record: the size and the data of its advanced
// properties (the data a handle of the program's memory, null for none).
struct QRPropertiesRecord {
    int32_t size = 0;
    Handle data = nullptr;
};

// A design-mode event of the form editor for an area's placeholder.
struct QRDesignEvent {
    int16_t code = 0;
    QRPropertiesRecord* record = nullptr;
    VPainter* painter = nullptr;  // where 26 and 607 draw
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    int32_t answer = 0;
};

// The placeholder of an area on a form in the form editor: it draws a frame, the
// package's icon and a caption that tells whether the table has the field the area
// keeps its data in (the object's name followed by "_").
class V7Q_DesignPlugIn {
public:
    V7Q_DesignPlugIn(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t table, std::string objectName,
        bool storesPictures, bool storesBlobs);
    virtual ~V7Q_DesignPlugIn() = default;

    // Looks for the field of the table named like the object followed by "_", from
    // the last field to the first; the fit flag tells whether its type is one the
    // area stores (3 pictures, 30 blobs).
    void ResolveObject();
    // 0 the area stores nothing; with no field 5 (both), 6 (pictures), 7 (blobs); a
    // field that fits 1; one that does not 2, 3 or 4 in the same order.
    int32_t TypeIndex();
    virtual std::string BuildCaption(int32_t index);
    virtual void Draw(VPainter& painter);
    virtual std::unique_ptr<V7Q_PlugInDocMgr> CreateDocumentManager();
    // 26 and 607 draw (607 moves first) and answer 102; 600 and 609 show the advanced
    // properties and answer 1536 when the record then holds data; 601 and 610 free the
    // record's data when it is the area's; 603 and 608 answer 603; 605, 606 nothing.
    void HandleDesignEvent(QRDesignEvent& event);
    // The area's signature and version, which its properties' data begins with.
    uint32_t signature = 0x4E515220;  // "NQR "
    uint32_t version = 1;

    bool Interprocess() const { return fInterprocess; }
    const std::string& ObjectName() const { return fObjectName; }
    int16_t FoundField() const { return fField; }
    int32_t left, top, width, height;
    std::string displayName;
    int16_t iconId = 14901;

private:
    std::string fObjectName;
    std::string fFieldName;
    int16_t fTable;
    int16_t fField = 0;
    bool fFits = false;
    bool fResolved = false;
    bool fInterprocess = false;
    bool fPictures, fBlobs;
};

// The advanced properties of a placeholder over the form object's record: the
// handle is made on first request from data that begins with the area's signature and
// a version not above its own (either byte order); it goes back into the record when
// the properties go.
class V7Q_PlugInProperties {
public:
    V7Q_PlugInProperties(uint32_t signature, uint32_t version, QRPropertiesRecord* record);
    ~V7Q_PlugInProperties();
    V7Q_PlugInProperties(const V7Q_PlugInProperties&) = delete;
    V7Q_PlugInProperties& operator=(const V7Q_PlugInProperties&) = delete;
    Handle Properties();
    // The area has no properties dialog: the alert "NoProperties" says so.
    void ShowNoProperties();

private:
    uint32_t fSignature, fVersion;
    QRPropertiesRecord* fRecord;
    Handle fHandle = nullptr;
    bool fAsked = false;
};

// What the form editor asks of a placeholder's document: whether it has one, its two
// counts, whether it is kept with the form (the report's is), whether it changed.
class V7Q_PlugInDocMgr {
public:
    virtual ~V7Q_PlugInDocMgr() = default;
    virtual bool HasDocument() const { return true; }
    virtual int32_t FirstCount() const { return 0; }
    virtual int32_t SecondCount() const { return 0; }
    virtual bool KeptWithForm() const { return false; }
    virtual bool Changed() const { return false; }
    virtual void Forget() {}
};

class CQR_BuilderDPDM : public V7Q_PlugInDocMgr {
public:
    bool KeptWithForm() const override { return true; }
};

// The report area's placeholder: its document goes into a blob field.
class CQR_BuilderDP : public V7Q_DesignPlugIn {
public:
    CQR_BuilderDP(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t table, std::string objectName);
    std::unique_ptr<V7Q_PlugInDocMgr> CreateDocumentManager() override { return std::make_unique<CQR_BuilderDPDM>(); }
};

// The common part of packages of the plug-in interface.
class V7Q_Package {
public:
    V7Q_Package() = default;
    virtual ~V7Q_Package();
    V7Q_Package(const V7Q_Package&) = delete;
    V7Q_Package& operator=(const V7Q_Package&) = delete;

    virtual bool Initialise() { return true; }
    virtual void OnRelease() {}
    virtual bool AcceptsAreaKind(int32_t kind) const { return kind == 1; }
    // -1/-200 load the preferences and initialise, -2/-220 release, -201/-202 the counter.
    void OnMessage(int32_t selector);
    // A message of the host with the package's resource file current (the previous
    // one current again afterwards): a negative selector is a message, any other the
    // area kind of the event `block` points to.
    void HandleMessage(int32_t selector, void* block);
    // The program's resource file that holds the package's resources.
    int16_t ResourceFile() const { return fResources; }
    // The preferences file "<folder>/<package name> Prefs": the program's resources
    // listed by the 'XPRF' named after the package are copied into it when its own
    // 'XPRF' is older (or missing). Without a folder or a readable file, nothing.
    void LoadPreferences(const std::string& folder);
    // Forwards the event to the area with the focus rules: the area that is clicked or
    // gains the focus takes it (the one that had it first hears 22), and so on.
    virtual void TrackFocus(CQR_BuilderPlugin* area, QRAreaEvent& event);
    virtual void DeliverEvent(CQR_BuilderPlugin& area, QRAreaEvent& event) = 0;
    virtual bool IsLiveArea(const CQR_BuilderPlugin* area) const = 0;
    // The area events of a form (kind 1 only): 16 makes an area on the form object's
    // table and rectangle (its reference the answer), 602 likewise unless an area
    // answered already or none is wanted, 17 and 606 release it (the event
    // names it by reference), 605 does nothing; any other goes to the area it names
    // through the focus rules. An event for an area that does not live goes nowhere.
    void HandleAreaEvent(int32_t kind, QRAreaEvent& event);
    // The area an initialising event makes (none here).
    virtual CQR_BuilderPlugin* CreateArea(const QRAreaEvent&) { return nullptr; }
    // The placeholder that answers a design event of the kind (none here).
    virtual V7Q_DesignPlugIn* CreatePlaceholder(int32_t /*kind*/, const QRAreaEvent&) { return nullptr; }

    const std::string& PackageName() const { return fName; }
    int16_t PreferencesFile() const { return fPreferences; }
    int16_t Counter() const { return fCounter; }
    CQR_BuilderPlugin* FocusedArea() const { return fFocused; }
    void ForgetFocus(const CQR_BuilderPlugin* area)
    {
        if (fFocused == area)
            fFocused = nullptr;
    }

protected:
    std::string fName;
    int16_t fPreferences = -1;
    int16_t fCounter = 0;
    int16_t fResourceId = 0;
    int16_t fResources = -1;
    CQR_BuilderPlugin* fFocused = nullptr;
};

class CQuickReportPackage : public V7Q_Package {
public:
    CQuickReportPackage();
    ~CQuickReportPackage() override;

    // The one package while it lives (null otherwise).
    static CQuickReportPackage* Current();
    // Made on first need (a method's offscreen area, the editor dialog).
    static CQuickReportPackage& Ensure();
    // The host's entry: the messages -1/-200 create the package, -2/-220 delete it; a
    // selector of 0 or more is an area kind whose event (a `QRAreaEvent`) is `params`.
    static void Entry(int32_t selector, void* params, int32_t* slot, int32_t* result);

    // The live area of a reference, else null.
    static CQR_BuilderPlugin* FindArea(uint32_t reference);
    // Areas join and leave; the reference of a joining area.
    uint32_t AddArea(CQR_BuilderPlugin* area);
    void RemoveArea(CQR_BuilderPlugin* area, uint32_t reference);
    const std::vector<uint32_t>& LiveAreas() const { return fAreas; }

    // The command method that serves areas without one of their own.
    void SetName(const std::string& method) { fText = method.substr(0, 255); }
    const std::string& CommandMethod() const { return fText; }

    // Releasing with areas still open tells the user once (item 4 of the texts).
    void OnRelease() override { WarnOpenAreas(); }
    void WarnOpenAreas();
    int32_t Warnings() const { return fWarnings; }
    // Tab and enter in a cell editor close the editor and go no further.
    void TrackFocus(CQR_BuilderPlugin* area, QRAreaEvent& event) override;
    void DeliverEvent(CQR_BuilderPlugin& area, QRAreaEvent& event) override;
    bool IsLiveArea(const CQR_BuilderPlugin* area) const override;
    // A form's area, the package's until its release event.
    CQR_BuilderPlugin* CreateArea(const QRAreaEvent& event) override;
    V7Q_DesignPlugIn* CreatePlaceholder(int32_t kind, const QRAreaEvent& event) override;
    // The events each area received (code, data), in order: what a form area hears.
    struct Heard {
        uint32_t area;
        int16_t code;
        int32_t data;
    };
    const std::vector<Heard>& HeardEvents() const { return fHeard; }
    void ClearHeard() { fHeard.clear(); }

private:
    TbTypedIdTable<CQR_BuilderPlugin> fIds { kReportAreaIdKind };
    std::vector<uint32_t> fAreas;
    std::vector<uint32_t> fOwned;  // the areas of forms' events
    std::vector<Heard> fHeard;
    std::string fText;
    int32_t fWarnings = 0;
};
