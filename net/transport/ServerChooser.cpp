/*
 * Keeps a text file of saved server addresses, models the dialog that picks a server from it or
 * from discovery answers, and turns the pick into a network address. RunServerChooser opens the
 * file, hands a model over it to a runner or the window, and reads the choice back from the model
 * afterwards. The model holds the file by reference and writes choices and edits through it, so
 * the file must outlive the model. Answers gather in answers_ and reach the shown list through
 * Collect. Selections are indexes into lists that get rebuilt, so SwitchPage and Collect look them
 * up again by name.
 */
#include "net/transport/ServerChooser.h"

#include "host/Folders.h"
#include "host/IniFile.h"
#include "net/transport/NetCallBlock.h"
#include "net/transport/TcpComponent.h"
#include "net/transport/TcpLinks.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Splits at LF and drops one CR before it, so CRLF files read the same. A final LF opens no extra
// line: "a\r\nb\n" gives "a" and "b", and "\n\n" gives two empty lines.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line.substr(0, kServerListLineMost));
        start = end + 1;
    }
    return lines;
}

std::string Replace(std::string s, char from, char to)
{
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

// Writes a length byte and then the text, cut at 255 characters because the length must fit that
// byte. `out` needs room for 256 bytes.
void SetPascal(uint8_t* out, const std::string& text)
{
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

} // namespace

std::string ShownName(const std::string& stored) { return Replace(stored, '\t', '@'); }
// Leaves TABs alone, so a name in either form gives the same stored name. The lookups below rely
// on this.
std::string StoredName(const std::string& shown) { return Replace(shown, '@', '\t'); }

// ---- the file ----

ServerListFile::ServerListFile(std::string path) : path_(std::move(path)) {}

std::string ServerListFile::DefaultPath()
{
    const std::string folder = HostSettingsFolder();
    // Without a settings folder the path is empty, and Open then fails instead of writing to the
    // root directory.
    return folder.empty() ? std::string() : folder + "/7QNCTCP.INI";
}

bool ServerListFile::Open()
{
    // Cleared first, so that any failure below leaves the list closed and its changing methods
    // refuse to work.
    open_ = false;
    if (path_.empty())
        return false;
    IniFile file;
    const int r = file.Load(path_);
    // A missing file is no failure here; other load errors stop before anything is written over
    // the file.
    if (r != 0 && r != ENOENT)
        return false;
    lines_ = SplitLines(file.Text());
    if (lines_.size() < 2 || r == ENOENT) {
        lines_.resize(std::max<size_t>(lines_.size(), 2));
        const size_t slash = path_.rfind('/');
        // The folder may be missing too and must exist before Write. A slash at position 0 means
        // the root, which needs no making.
        if (slash != std::string::npos && slash > 0)
            HostMakeFolders(path_.substr(0, slash), 0700);
        if (!Write())
            return false;
    }
    open_ = true;
    return true;
}

bool ServerListFile::Write()
{
    std::string text;
    for (const std::string& line : lines_)
        text += line + "\n";
    IniFile file;
    file.Parse(text);
    return file.Save(path_) == 0;
}

std::string ServerListFile::Line(size_t index) const { return index < lines_.size() ? lines_[index] : std::string(); }

std::vector<ServerListFile::Saved> ServerListFile::SavedAddresses() const
{
    std::vector<Saved> saved;
    for (size_t i = 2; i < lines_.size(); ++i) {
        const std::string& line = lines_[i];
        const size_t blank = line.find(' ');
        if (line.empty() || blank == std::string::npos)
            continue;
        saved.push_back({ line.substr(0, blank), line.substr(blank + 1) });
    }
    return saved;
}

std::string ServerListFile::AddressOf(const std::string& displayName) const
{
    const std::string wanted = StoredName(displayName);
    for (const Saved& s : SavedAddresses())
        if (s.name == wanted)
            return s.address;
    return std::string();
}

bool ServerListFile::SetLines12(const std::string& line1, const std::string* line2)
{
    if (!open_)
        return false;
    lines_.resize(std::max<size_t>(lines_.size(), 2));
    lines_[0] = line1.substr(0, kServerListLineMost);
    // A null line2 keeps the stored saved-page entry, which a choice on the network page must not
    // erase.
    if (line2)
        lines_[1] = line2->substr(0, kServerListLineMost);
    return Write();
}

int32_t ServerListFile::Add(const std::string& address, const std::string& displayName,
                            const std::function<bool()>& confirm)
{
    // A blank inside the address would be taken for the separator when the line is read back.
    if (!open_ || address.empty() || displayName.empty() || address.find(' ') != std::string::npos)
        return 0;
    const std::string name = StoredName(displayName);
    const std::string line = (address + " " + name).substr(0, kServerListLineMost);
    for (size_t i = 2; i < lines_.size(); ++i) {
        const size_t blank = lines_[i].find(' ');
        if (blank == std::string::npos || lines_[i].substr(blank + 1) != name)
            continue;
        // Without a confirm function an existing name is never replaced.
        if (!confirm || !confirm())
            return 0;
        lines_[i] = line;
        return Write() ? 2 : 0;
    }
    lines_.push_back(line);
    return Write() ? 1 : 0;
}

bool ServerListFile::Delete(const std::string& displayName)
{
    if (!open_)
        return false;
    const std::string name = StoredName(displayName);
    for (size_t i = 2; i < lines_.size(); ++i) {
        const size_t blank = lines_[i].find(' ');
        if (blank != std::string::npos && lines_[i].substr(blank + 1) == name) {
            lines_.erase(lines_.begin() + ptrdiff_t(i));
            return Write();
        }
    }
    return false;
}

// ---- the model ----

ServerChooserModel::ServerChooserModel(ServerListFile& file, std::function<int32_t(const std::string&)> textWidth)
    : file_(file), width_(std::move(textWidth))
{
    // Without a measuring function each character counts as 7 pixels.
    if (!width_)
        width_ = [](const std::string& s) { return int32_t(s.size()) * 7; };
}

void ServerChooserModel::Open(bool broadcast)
{
    if (file_.IsOpen()) {
        const std::string last = file_.Line(0);
        const size_t tab = last.find('\t');
        // With no TAB, `tab` is npos and substr takes the whole line as the database name.
        database_ = last.substr(0, tab);
        computer_ = tab == std::string::npos ? std::string() : last.substr(tab + 1);
        savedEntry_ = file_.Line(1);
    }
    // Comes last, because SwitchPage looks up the names just loaded to preselect an entry.
    SwitchPage(broadcast ? kChooserNetworkPage : kChooserSavedPage);
}

void ServerChooserModel::FillSaved()
{
    savedList_.clear();
    for (const ServerListFile::Saved& s : file_.SavedAddresses())
        savedList_.push_back(ShownName(s.name));
}

void ServerChooserModel::SwitchPage(int32_t page)
{
    page_ = page;
    if (page == kChooserSavedPage) {
        FillSaved();
        // The preselection comes from the entry last confirmed with OK, compared in stored form
        // since the list holds shown names. With duplicates the last one wins.
        savedSelection_ = -1;
        for (size_t i = 0; i < savedList_.size(); ++i)
            if (StoredName(savedList_[i]) == savedEntry_)
                savedSelection_ = int32_t(i);
        // Carries the server selected on the network page into the edit fields, ready to be added.
        // The range check is needed because Collect can shorten listed_ on the saved page without
        // adjusting this index.
        if (networkSelection_ >= 0 && size_t(networkSelection_) < listed_.size()) {
            const ChooserAnswer& a = listed_[size_t(networkSelection_)];
            addressField = a.address;
            nameField = a.database + "@" + a.computer;
        }
    } else {
        KeepSelectionOnChoice();
    }
}

void ServerChooserModel::AddAnswer(const ChooserAnswer& answer)
{
    if (answers_.size() < kChooserMostAnswers)
        answers_.push_back(answer);
}

std::string ServerChooserModel::ListText(const std::string& database, const std::string& computer) const
{
    const int32_t w = width_(database);
    // Wider names get fewer TABs so that the computer names line up. At 7 pixels a character, 8
    // characters (56) get three TABs, 9 (63) get two and 19 (133) get one.
    const int tabs = w < 60 ? 3 : w < 128 ? 2 : 1;
    return database + std::string(size_t(tabs), '\t') + computer;
}

void ServerChooserModel::KeepSelectionOnChoice()
{
    // Finds the choice by its names, as its index may have moved. If the server is gone the
    // selection stays -1, which disables OK.
    networkSelection_ = -1;
    for (size_t i = 0; i < listed_.size(); ++i)
        if (listed_[i].database == database_ && listed_[i].computer == computer_)
            networkSelection_ = int32_t(i);
}

// Entries still answering keep their order and new ones go to the end, so the list does not jump
// about. With A and B listed and answers B, C, C the result is B, C: the second C is dropped
// because the test looks at the growing `kept`.
void ServerChooserModel::Collect()
{
    // Entries that no longer match an answer go; new answers join.
    std::vector<ChooserAnswer> kept;
    for (const ChooserAnswer& l : listed_) {
        const bool answered = std::any_of(answers_.begin(), answers_.end(), [&](const ChooserAnswer& a) {
            return a.database == l.database && a.computer == l.computer;
        });
        if (answered)
            kept.push_back(l);
    }
    for (const ChooserAnswer& a : answers_) {
        const bool listed = std::any_of(kept.begin(), kept.end(), [&](const ChooserAnswer& l) {
            return a.database == l.database && a.computer == l.computer;
        });
        if (!listed)
            kept.push_back(a);
    }
    listed_.swap(kept);
    networkList_.clear();
    for (const ChooserAnswer& l : listed_)
        networkList_.push_back(ListText(l.database, l.computer));
    // On the saved page the network selection is left alone; SwitchPage looks it up again on the
    // way back.
    if (page_ == kChooserNetworkPage)
        KeepSelectionOnChoice();
}

void ServerChooserModel::SelectNetwork(int32_t index)
{
    if (index < 0 || size_t(index) >= listed_.size()) {
        networkSelection_ = -1;
        return;
    }
    networkSelection_ = index;
    savedSelection_ = -1;
    page_ = kChooserNetworkPage;
    // Remembering the names lets KeepSelectionOnChoice find this server after the next Collect.
    database_ = listed_[size_t(index)].database;
    computer_ = listed_[size_t(index)].computer;
    addressField = listed_[size_t(index)].address;
    nameField = database_ + "@" + computer_;
}

void ServerChooserModel::SelectSaved(int32_t index)
{
    if (index < 0 || size_t(index) >= savedList_.size()) {
        savedSelection_ = -1;
        return;
    }
    savedSelection_ = index;
    // Only one list holds a selection at a time; SelectNetwork does the reverse.
    networkSelection_ = -1;
    page_ = kChooserSavedPage;
    nameField = savedList_[size_t(index)];
    addressField = file_.AddressOf(nameField);
}

bool ServerChooserModel::OkEnabled() const
{
    return page_ == kChooserNetworkPage ? networkSelection_ >= 0 : savedSelection_ >= 0;
}

int32_t ServerChooserModel::Add(const std::function<bool()>& confirmReplace)
{
    if (!AddEnabled())
        return 0;
    const int32_t r = file_.Add(addressField, nameField, confirmReplace);
    // A new address goes to the end and a replaced one stays in place, so the saved selection
    // still points at the same entry.
    FillSaved();
    return r;
}

bool ServerChooserModel::Delete(const std::function<bool()>& confirm)
{
    if (savedSelection_ < 0 || size_t(savedSelection_) >= savedList_.size() || !confirm || !confirm())
        return false;
    const bool deleted = file_.Delete(savedList_[size_t(savedSelection_)]);
    FillSaved();
    // The entries after the deleted one have moved up, so the old index would name another server.
    savedSelection_ = -1;
    return deleted;
}

int32_t ServerChooserModel::Ok()
{
    if (!OkEnabled())
        return 0;
    if (page_ == kChooserNetworkPage) {
        const ChooserAnswer& a = listed_[size_t(networkSelection_)];
        database_ = a.database;
        computer_ = a.computer;
        // The result is not checked: the choice stands even when the list file cannot be written.
        file_.SetLines12(database_.empty() ? std::string() : database_ + "\t" + computer_, nullptr);
        return kChooserNetworkPage;
    }
    savedEntry_ = StoredName(savedList_[size_t(savedSelection_)]);
    file_.SetLines12(database_.empty() ? std::string() : database_ + "\t" + computer_, &savedEntry_);
    return kChooserSavedPage;
}

std::string ServerChooserModel::ChosenAddress() const
{
    for (const ChooserAnswer& a : listed_)
        if (a.database == database_ && a.computer == computer_)
            return a.address;
    return std::string();
}

// ---- selector 6 ----

ServerChooserRunner& TheServerChooserRunner()
{
    static ServerChooserRunner runner;
    return runner;
}

void RunServerChooser(TcpLinkSide& side, NetCallBlock& block)
{
    std::string label;
    // With this option code, data is a Pascal string: p[0] is the length and the label's
    // characters start at p + 1.
    if (block.optionCode == NetFourCC("NDLG") && block.data) {
        const auto* p = static_cast<const uint8_t*>(block.data);
        label.assign(reinterpret_cast<const char*>(p + 1), p[0]);
    }
    const bool otherComponent = block.value > 0;
    ServerListFile file;
    const bool fileOpen = file.Open();
    ServerChooserModel model(file, nullptr);
    ServerChooserRunner& runner = TheServerChooserRunner();
    const int32_t result = runner.run ? runner.run(model, side, label, otherComponent)
                                      : RunServerChooserWindow(model, side, label, otherComponent, fileOpen);
    // Null here marks the address as not yet found, which the test before ResolveNetAddress relies
    // on; it also stays null when the dialog ends without a server.
    block.address = nullptr;
    std::string text, display;
    if (result == kChooserNetworkPage) {
        text = model.Database() + "\t" + model.Computer();
        display = model.Database();
        const std::string address = model.ChosenAddress();
        // The answer already carries a dotted address, so no name lookup is needed. inet_addr
        // returns it in network byte order.
        if (!address.empty())
            block.address = NewNetAddress(inet_addr(address.c_str()), side.serverPort);
    } else if (result == kChooserSavedPage) {
        display = ShownName(model.SavedEntry());
        text = file.IsOpen() ? file.AddressOf(model.SavedEntry()) : display;
    } else {
        // Cancelling, another component and errors pass through as the result, with name and text
        // untouched.
        block.result = result;
        return;
    }
    // The texts are copied into `side` because the block keeps pointers to them after the local
    // strings are gone. This must come before ResolveNetAddress, which reads chosenText.
    SetPascal(side.chosenText, text);
    SetPascal(side.chosenName, display);
    if (!block.address)
        block.address = text.empty() ? nullptr : ResolveNetAddress(side.chosenText, side.serverPort);
    block.name = side.chosenText;
    block.text = side.chosenName;
    block.result = block.address ? 0 : kNetErrNotResolved;
}
