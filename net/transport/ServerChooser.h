// The server chooser of the TCP/IP component (selector 6): a network page listing the
// servers that answer discovery queries, refreshed by timers, and a page of addresses
// the user saved in the server list file; and that file.
//
// The server list file "7QNCTCP.INI" in the settings folder, lines ending with LF,
// each read to at most 79 characters:
//   1  the last server chosen on the network page: database name, then (when that is
//      not empty) a TAB and the computer name
//   2  the last entry chosen on the saved page
//   3… one saved address each: the address text (IPv4 or host name, optionally ":port"
//      or ",port"), one blank, the display name (TABs in it are shown as "@")
// A missing file is made with two empty lines. Every change rewrites the file whole
// through IniFile, whose save replaces the file safely: a failed write leaves the old
// list as it was.
//
// The model holds what the dialog shows and does, so that tests drive it without a
// window; the window (ServerChooserWindow) shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct NetCallBlock;
struct TcpLinkSide;

inline constexpr int16_t kChooserStrings = 306; // 'STR#' of the chooser's texts, by their numbers
inline constexpr int32_t kChooserNetworkPage = 20;
inline constexpr int32_t kChooserSavedPage = 10;
inline constexpr int32_t kChooserCancelled = -10020;
inline constexpr int32_t kChooserOtherComponent = 2;
inline constexpr size_t kChooserMostAnswers = 127;
inline constexpr size_t kServerListLineMost = 79;
inline constexpr uint32_t kChooserCollectMs = 500;
inline constexpr uint32_t kChooserRecollectMs = 3000;
inline constexpr uint32_t kChooserRequeryMs = 5000;

class ServerListFile {
public:
    struct Saved {
        std::string address;
        std::string name; // as stored, TABs and all
    };

    explicit ServerListFile(std::string path = DefaultPath());
    static std::string DefaultPath();
    const std::string& Path() const { return path_; }

    // Reads the file, making it with two empty lines when it is missing: false when it
    // can be neither read nor made.
    bool Open();
    bool IsOpen() const { return open_; }
    void Close() { open_ = false; }

    std::string Line(size_t index) const; // 0-based; "" past the end
    std::vector<Saved> SavedAddresses() const;
    // The address text of a saved display name (TAB or "@" alike); "" when none.
    std::string AddressOf(const std::string& displayName) const;

    bool SetLines12(const std::string& line1, const std::string* line2);
    // Adds a saved address, or replaces the one of the same name when `confirm` says
    // so: 1 added, 2 replaced, 0 kept (or not written).
    int32_t Add(const std::string& address, const std::string& displayName, const std::function<bool()>& confirm);
    bool Delete(const std::string& displayName);

private:
    bool Write();
    std::string path_;
    std::vector<std::string> lines_;
    bool open_ = false;
};

// One answer of a discovery round.
struct ChooserAnswer {
    std::string database;
    std::string computer;
    std::string address; // dotted decimal
};

// Display names show TABs as "@"; stored names keep the TAB.
std::string ShownName(const std::string& stored);
std::string StoredName(const std::string& shown);

class ServerChooserModel {
public:
    // `textWidth` measures a database name in pixels for the TABs of the list text.
    ServerChooserModel(ServerListFile& file, std::function<int32_t(const std::string&)> textWidth);

    // Opening: the network page when broadcasting, else the saved page.
    void Open(bool broadcast);
    int32_t Page() const { return page_; }
    void SwitchPage(int32_t page);

    // A new round of answers (the re-query timer); answers past 127 a round are left out.
    void BeginRound() { answers_.clear(); }
    void AddAnswer(const ChooserAnswer& answer);
    // The collecting timer: the list takes the round's answers.
    void Collect();

    const std::vector<std::string>& NetworkList() const { return networkList_; }
    const std::vector<std::string>& SavedList() const { return savedList_; }
    int32_t NetworkSelection() const { return networkSelection_; }
    int32_t SavedSelection() const { return savedSelection_; }
    void SelectNetwork(int32_t index);
    void SelectSaved(int32_t index);
    bool OkEnabled() const;

    // The edit fields of the saved page.
    std::string nameField;
    std::string addressField;
    bool AddEnabled() const { return !nameField.empty() && !addressField.empty(); }
    int32_t Add(const std::function<bool()>& confirmReplace);
    bool Delete(const std::function<bool()>& confirm);

    // OK: 20 or 10, or 0 when nothing is selected (the dialog stays).
    int32_t Ok();
    // What OK chose.
    const std::string& Database() const { return database_; }
    const std::string& Computer() const { return computer_; }
    std::string ChosenAddress() const; // network page: the answer's address
    const std::string& SavedEntry() const { return savedEntry_; }

    std::string ListText(const std::string& database, const std::string& computer) const;

private:
    void FillSaved();
    void KeepSelectionOnChoice();
    ServerListFile& file_;
    std::function<int32_t(const std::string&)> width_;
    int32_t page_ = kChooserNetworkPage;
    std::vector<ChooserAnswer> answers_;
    std::vector<ChooserAnswer> listed_;
    std::vector<std::string> networkList_;
    std::vector<std::string> savedList_;
    int32_t networkSelection_ = -1;
    int32_t savedSelection_ = -1;
    std::string database_;
    std::string computer_;
    std::string savedEntry_;
};

// Selector 6: runs the chooser over the component's links (for its server list
// session), fills the block's 20, 24 and 28 (24 and 28 Pascal strings kept in
// `side`), and answers as the selector does.
void RunServerChooser(TcpLinkSide& side, NetCallBlock& block);

// The chooser's window over the model: 20, 10, 2 (another component), -10020
// (cancelled) or -10002 (no datagram socket). `fileOpen` false warns first that the
// server list file could not be made.
int32_t RunServerChooserWindow(ServerChooserModel& model, TcpLinkSide& side, const std::string& label,
                               bool otherComponent, bool fileOpen);

// What runs the chooser: the window unless a test puts a runner of its own here.
struct ServerChooserRunner {
    std::function<int32_t(ServerChooserModel& model, TcpLinkSide& side, const std::string& label, bool otherComponent)> run;
};
ServerChooserRunner& TheServerChooserRunner();
