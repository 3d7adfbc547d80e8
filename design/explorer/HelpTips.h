// Help tips: short texts the designer attaches to form objects and fields. The index
// 'LiHe' 0 holds 18-byte entries (a name as a Pascal string in 16 bytes, the tip's
// number at 16, host order in memory); the text of tip n is 'HE7Q' n, a Pascal string.
// A name ":" list "," item names an item of a string list instead of a text. The
// structure's tips and a module's are kept by two managers built on TipsManager.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VMacResFile;

inline constexpr int32_t kTipEntrySize = 18;
inline constexpr int kTipNameMost = 15;
inline constexpr int kTipTextMost = 255;

class TipsManager : public VObject {
public:
    TipsManager() = default;
    ~TipsManager() override = default;

    // The tip's text (see GetTipTextRaw) as a string value.
    virtual bool GetTipText(int16_t number, int16_t list, int16_t item, std::string& value, bool resolve);
    // The tip's text into a Pascal buffer of `maximum` bytes; false when there is none.
    virtual bool GetTipTextRaw(int16_t number, int16_t list, int16_t item, StringPtr buffer, int16_t maximum,
                               bool resolve) = 0;
    // Loads the index and sets the open flag; false when it was open already.
    virtual bool Open();
    virtual void Close();
    virtual bool BeginEdit(int16_t number);
    virtual bool IsBeingEdited(int16_t number) const;
    virtual void EndEdit(int16_t number);
    virtual void LoadIndex() = 0;
    virtual void ReleaseIndex();

    bool IsOpen() const { return fOpen; }
    int16_t Count() const { return fCount; }
    int32_t LoadCounter() const { return fLoads; }
    int16_t ChangeCounter() const { return fChanges; }

    // Work whether open or not (the index loaded and released around them).
    void GetAllTips(std::vector<std::string>& names, std::vector<int16_t>& numbers);
    bool GetTipStringReference(int16_t number, int16_t* list, int16_t* item);
    // Need the manager open.
    bool CreateTip(int16_t* number, const std::string& name, const std::string& text);
    bool RenameTip(int16_t number, const std::string& name);
    bool SetTipText(int16_t number, const std::string& text);
    bool DeleteTip(int16_t number);
    // Opens when needed; with `update` a tip of that name gets the text; else a new
    // tip. The number, or 0.
    int16_t FindOrCreateTip(const std::string& name, const std::string& text, bool update);

    // The name of the entry of a number ("" and false when absent).
    bool NameOf(int16_t number, std::string& name);

    // A new text number is asked of the file at most this often.
    static constexpr int kNumberTries = 8;

protected:
    // The storage of the tips' file.
    virtual bool ReadStored(ResType type, int16_t id, std::vector<uint8_t>& out) = 0;
    virtual OSErr WriteStored(ResType type, int16_t id, const std::vector<uint8_t>& bytes) = 0;
    virtual OSErr RemoveStored(ResType type, int16_t id) = 0;
    // An unused 'HE7Q' number, -1 when the file has none to give.
    virtual int16_t NewTextNumber() = 0;

    // The entry index (from 0) of a number, -1 when absent.
    int32_t IndexOf(int16_t number) const;
    bool WriteIndex();
    void SetIndex(std::vector<uint8_t> bytes);

    bool fLoaded = false;
    std::vector<uint8_t> fIndex;

private:
    // Loaded around a read when the manager is not open.
    bool EnsureLoaded();
    void DoneReading(bool loadedHere);

    int32_t fLoads = 1;
    bool fOpen = false;
    int16_t fCount = 0;
    int16_t fChanges = 0;
    std::vector<int16_t> fEditing;
};

// Over the structure's design resource file; made when a structure is opened.
class DesignTipsManager : public TipsManager {
public:
    bool GetTipTextRaw(int16_t number, int16_t list, int16_t item, StringPtr buffer, int16_t maximum,
                       bool resolve) override;
    void LoadIndex() override;

protected:
    bool ReadStored(ResType type, int16_t id, std::vector<uint8_t>& out) override;
    OSErr WriteStored(ResType type, int16_t id, const std::vector<uint8_t>& bytes) override;
    OSErr RemoveStored(ResType type, int16_t id) override;
    int16_t NewTextNumber() override;
};

// Over a module's resource file, by its reference number.
class ModuleTipsManager : public TipsManager {
public:
    explicit ModuleTipsManager(int16_t refNum);
    ~ModuleTipsManager() override;
    bool GetTipTextRaw(int16_t number, int16_t list, int16_t item, StringPtr buffer, int16_t maximum,
                       bool resolve) override;
    void LoadIndex() override;
    // Closes the manager and points it at another file (nothing for the current one).
    void SetModuleFile(int16_t refNum);
    int16_t ModuleFile() const { return fModuleFile; }

protected:
    bool ReadStored(ResType type, int16_t id, std::vector<uint8_t>& out) override;
    OSErr WriteStored(ResType type, int16_t id, const std::vector<uint8_t>& bytes) override;
    OSErr RemoveStored(ResType type, int16_t id) override;
    int16_t NewTextNumber() override;

private:
    int16_t fModuleFile;
    std::unique_ptr<VMacResFile> fFile;
};

// The managers of the open structure (made on first use) and of the current module
// (null when none).
DesignTipsManager* TheDesignTipsManager();
ModuleTipsManager* TheModuleTipsManager();
void SetDesignTipsManager(std::unique_ptr<DesignTipsManager> manager);
void SetModuleTipsManager(std::unique_ptr<ModuleTipsManager> manager);

// What the text of a form object's tip asks of the process and the form runtime; the
// least bodies until those fill them.
struct HelpTipHooks {
    // The process's current form comes from a module, and that module's file.
    std::function<bool(int16_t* moduleFile)> formFromModule = [](int16_t*) { return false; };
    // The process's two tip flags: field help messages are shown when the first is off
    // or the second on.
    std::function<bool()> firstTipFlag = [] { return false; };
    std::function<bool()> secondTipFlag = [] { return false; };
    // The table of a form object (0 none).
    std::function<int16_t(void* object)> objectTable = [](void*) { return int16_t(0); };
    // The references of form texts expanded for the object.
    std::function<std::string(void* object, const std::string& text)> expandFormText =
        [](void*, const std::string& text) { return text; };
};
HelpTipHooks& TheHelpTipHooks();

// The text to show for a form object: its stored tip, else item (list, item), else
// the help message of the field (object's table, kind as field number). Expanded and
// cut to maximum - 1 characters; true when not empty.
bool GetHelpTipText(int16_t number, int16_t list, int16_t item, void* object, int16_t objectKind, StringPtr buffer,
                    int16_t maximum);

// The user environment's way to the table chooser: the environment's window brought
// back (when folded) and selected; the chooser, when open, unfolded and brought to the
// front, otherwise opened.
void ShowTableChooser();
// Fills the table chooser's services: the structure's cached table list, the lists
// that follow a form assignment, and ShowTableChooser.
void StartTableChooserServices();
void StopTableChooserServices();
