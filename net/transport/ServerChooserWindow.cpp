// The server chooser's window: the form "ServerChooser" over a ServerChooserModel.
// Its timer (a turn of the dialog every half second) collects the answers of the
// discovery round, queries again every five seconds, and collects again three seconds
// after each collection.
#include "net/transport/ServerChooser.h"

#include "framework/text/IndexedStrings.h"
#include "framework/windows/VDial7Q.h"
#include "host/DialogArrays.h"
#include "net/transport/NetCallBlock.h"
#include "net/transport/TcpComponent.h"
#include "net/transport/TcpLinks.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Ticks.h"

#include <cstdlib>

namespace {

// Half a second, at the 60 ticks a second that TicksOf assumes.
constexpr int32_t kTimerTicks = 30;

// Multiplies before dividing so that fractions of a second survive: 500 ms gives 30 ticks, 3000
// gives 180.
uint32_t TicksOf(uint32_t ms) { return ms * 60 / 1000; }

std::string IndexedText(int16_t item)
{
    // Zeroed, so the text is empty if the call writes nothing.
    Str255 text = {};
    GetIndexedString(text, kChooserStrings, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The component's about box: its name with the build number appended.
class ServerChooserAbout final : public VDial7Q {
public:
    ServerChooserAbout() : VDial7Q(nullptr, "ServerChooserAbout") {}
    void OnPreOpen() override
    {
        const uint8_t* name = TcpComponentName();
        SetText("v_1046", std::string(reinterpret_cast<const char*>(name + 1), name[0]) + " 6730");
    }
};

// Moves data between the dialog's variables and the model: Take reads the variables in, Show
// writes the model out. It owns the server list session from OnPreOpen until its destructor, and
// the model and `side` must outlive it.
class ServerChooserDialog final : public VDial7Q {
public:
    ServerChooserDialog(ServerChooserModel& model, TcpLinkSide& side, std::string label, bool other, bool fileOpen)
        : VDial7Q(nullptr, "ServerChooser"), model_(model), side_(side), label_(std::move(label)), other_(other),
          fileOpen_(fileOpen)
    {
    }
    // Closing here covers every way out of the dialog.
    ~ServerChooserDialog() override { CloseSession(); }

    int32_t Choice() const { return choice_; }
    bool SessionFailed() const { return sessionFailed_; }

    void OnPreOpen() override
    {
        SetTitle(IndexedText(84));
        SetText("v_Label", label_.empty() ? IndexedText(87) : label_);
        // Only a warning: the network page works without the file.
        if (!fileOpen_)
            AlertDialogText(IndexedText(5));
        NetCallBlock open;
        TcpOpenServerList(side_, open);
        if (open.result != 0) {
            // session_ is still 0 here, so the destructor has nothing to close.
            sessionFailed_ = true;
            End(0);
            return;
        }
        // Must be set before Query, which sends it along.
        session_ = open.addressValue;
        model_.Open(side_.broadcast);
        if (side_.broadcast) {
            Query();
            // The first collection comes soon after the query so that the list fills quickly;
            // later ones follow at the longer interval.
            collectAt_ = TbTicksGet() + TicksOf(kChooserCollectMs);
            SetTimer(kTimerTicks);
        }
        EnableObject("b_Other", other_);
        Show();
    }

    bool IsAcceptingObject(const std::string& object) const override { return object == "b_OK"; }
    void OnTimer() override { Tick(); }
    // Both callers may tick at any rate, since Tick does nothing until a deadline has passed.
    void OnEvent27(int16_t) override { Tick(); }

    void OnAccept() override
    {
        Take();
        const int32_t r = model_.Ok();
        if (r == 0)
            return; // nothing chosen: the dialog stays
        choice_ = r;
        End(1);
    }

    // A double click in either list is OK on its page.
    void OnEvent13(const std::string& object, int16_t, const TbRect&) override
    {
        if (object != "l_Servers" && object != "l_Saved")
            return;
        Take();
        // The list variables count from 1 and the model from 0. An empty variable gives 0, so -1,
        // which clears the selection and makes OnAccept keep the dialog open.
        if (object == "l_Servers")
            model_.SelectNetwork(std::atoi(Variables()["l_Servers"].c_str()) - 1);
        else
            model_.SelectSaved(std::atoi(Variables()["l_Saved"].c_str()) - 1);
        OnAccept();
    }

    bool OnCancel(const std::string&, int16_t) override
    {
        choice_ = kChooserCancelled;
        return true;
    }

    void OnObjectEvent(const std::string& object, int16_t) override
    {
        // Comes first because Show, at the end, writes the model's fields over the dialog's and
        // would lose what was typed.
        Take();
        if (object == "b_About") {
            ServerChooserAbout about;
            about.DoModal();
        } else if (object == "b_Other") {
            choice_ = kChooserOtherComponent;
            // The same condition as in Show, so the page cannot change while its button is
            // disabled.
            End(1);
        } else if (object == "b_Page" && side_.broadcast && side_.broadcastFlag != 2) {
            model_.SwitchPage(model_.Page() == kChooserNetworkPage ? kChooserSavedPage : kChooserNetworkPage);
        } else if (object == "l_Servers") {
            model_.SelectNetwork(std::atoi(Variables()["l_Servers"].c_str()) - 1);
        } else if (object == "l_Saved") {
            // Needed although Take may have selected this entry already: Take lets the text in the
            // fields win, while a click on the list must put the entry's own name and address
            // there.
            model_.SelectSaved(std::atoi(Variables()["l_Saved"].c_str()) - 1);
        } else if (object == "b_Add") {
            // The question is asked only when the name is already saved.
            model_.Add([] { return ConfirmIndexedDialog(nullptr, kChooserStrings, 81, {}); });
        } else if (object == "b_Delete") {
            model_.Delete([] { return ConfirmIndexedDialog(nullptr, kChooserStrings, 2, {}); });
        }
        Show();
    }

private:
    void Query()
    {
        // Empties the round but not the shown list, which stays on screen until the next Collect.
        model_.BeginRound();
        NetCallBlock query;
        query.addressValue = session_;
        TcpSendServerQuery(side_, query);
        queryAt_ = TbTicksGet() + TicksOf(kChooserRequeryMs);
    }

    void Tick()
    {
        const uint32_t now = TbTicksGet();
        // The signed difference keeps working when the tick counter wraps: with now at 10 and a
        // deadline of 0xFFFFFFF0 it is 26, so due. A plain comparison would say not yet.
        if (int32_t(now - queryAt_) >= 0)
            Query();
        if (int32_t(now - collectAt_) < 0)
            return;
        NetCallBlock read;
        read.addressValue = session_;
        TcpReadServerList(side_, read);
        const auto* p = static_cast<const uint8_t*>(read.data);
        // The data is packed Pascal strings, three to a server, and `length` counts servers. Each
        // call steps past one string: a length byte of 5 moves p by 6.
        auto take = [&p] {
            std::string s(reinterpret_cast<const char*>(p + 1), p[0]);
            p += 1 + p[0];
            return s;
        };
        for (int32_t i = 0; p && i < read.length; ++i) {
            ChooserAnswer a;
            // Separate statements keep the reading order equal to the order in the data.
            a.database = take();
            a.computer = take();
            a.address = take();
            model_.AddAnswer(a);
        }
        model_.Collect();
        collectAt_ = now + TicksOf(kChooserRecollectMs);
        Show();
    }

    // What the user typed and chose.
    void Take()
    {
        model_.nameField = Variables()["v_Name"];
        model_.addressField = Variables()["v_Address"];
        const int32_t server = std::atoi(Variables()["l_Servers"].c_str());
        // Acts only when the selection differs, since selecting refills the edit fields. A
        // variable of 0 means no selection.
        if (model_.Page() == kChooserNetworkPage && server > 0 && server - 1 != model_.NetworkSelection())
            model_.SelectNetwork(server - 1);
        const int32_t saved = std::atoi(Variables()["l_Saved"].c_str());
        if (model_.Page() == kChooserSavedPage && saved > 0 && saved - 1 != model_.SavedSelection())
            model_.SelectSaved(saved - 1);
        // Selecting above put the entry's values into the fields; text present in the dialog takes
        // precedence, and only an empty field keeps the entry's value.
        model_.nameField = Variables()["v_Name"].empty() ? model_.nameField : Variables()["v_Name"];
        model_.addressField = Variables()["v_Address"].empty() ? model_.addressField : Variables()["v_Address"];
    }

    void Show()
    {
        const bool network = model_.Page() == kChooserNetworkPage;
        GotoPage(network ? 1 : 2);
        Variables()["l_ServersLines"] = JoinDialogArray(model_.NetworkList());
        // An index of -1 becomes 0, which stands for no selection in the dialog.
        Variables()["l_Servers"] = std::to_string(model_.NetworkSelection() + 1);
        Variables()["l_SavedLines"] = JoinDialogArray(model_.SavedList());
        Variables()["l_Saved"] = std::to_string(model_.SavedSelection() + 1);
        SetText("v_Name", model_.nameField);
        SetText("v_Address", model_.addressField);
        SetText("b_Page", IndexedText(network ? 85 : 86));
        // Without broadcasting there is no network page; with the flag 2 no saved one.
        EnableObject("b_Page", side_.broadcast && side_.broadcastFlag != 2);
        EnableObject("b_OK", model_.OkEnabled());
        EnableObject("b_Add", !network && model_.AddEnabled());
        EnableObject("b_Delete", !network && model_.SavedSelection() >= 0);
    }

    void CloseSession()
    {
        if (session_ == 0)
            return;
        // Stops the timer before the session goes, so no timer tick uses a closed session.
        SetTimer(0);
        NetCallBlock close;
        close.addressValue = session_;
        TcpCloseServerList(side_, close);
        // Zero means no session, so a second call does nothing.
        session_ = 0;
    }

    ServerChooserModel& model_;
    TcpLinkSide& side_;
    std::string label_;
    bool other_;
    bool fileOpen_;
    uint32_t session_ = 0;
    bool sessionFailed_ = false;
    // Starts as cancelled, so a dialog that ends without a choice reports that.
    int32_t choice_ = kChooserCancelled;
    // Tick counts at which the next query and the next collection are due.
    uint32_t queryAt_ = 0;
    uint32_t collectAt_ = 0;
};

} // namespace

int32_t RunServerChooserWindow(ServerChooserModel& model, TcpLinkSide& side, const std::string& label, bool other,
                               bool fileOpen)
{
    ServerChooserDialog dialog(model, side, label, other, fileOpen);
    dialog.DoModal();
    // Checked first, because choice_ would otherwise report a failed session as a cancel.
    if (dialog.SessionFailed())
        return kNetErrConnectionLost;
    return dialog.Choice();
}
