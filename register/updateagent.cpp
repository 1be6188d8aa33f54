// UPDATEAGENT: the form for one counterparty (one KAGENT record), its name in the genitive as
// the certificate prints it in FRM:F2.
//
// Run by the register on its own thread from the counterparty list, with the request in
// GLOBALREQUEST (1 insert, 2 change, 3 delete, 6 view); the answer goes into GLOBALRESPONSE
// (1 completed, 2 cancelled). For an insert the register's counterparty browse has primed
// KAG:RECORD (KAG:ID is the next number of the auto-numbered key); for change, view and delete
// the buffer holds the chosen counterparty and the file is positioned on it.
//
// Certificates belong to a counterparty only by equal text, so writes go through RELATE:KAGENT:
// a change of the name is carried into FRM:F2 of every certificate that bore the old one, and a
// delete of a counterparty that certificates still name is refused (message 33). A delete request
// deletes at once, without a window and without a question.

#include <QString>

#include "framework/engine/threads.h"
#include "register/record_form.h"
#include "shell/dictionary.h"
#include "shell/procedures.h"
#include "shell/runtime.h"

namespace {

// Controls of the window, by declaration order.
enum : int {
    CURRENTTAB = 1,
    TAB_1 = 2,
    KAG_ID_PROMPT = 3,
    KAG_ID = 4,
    KAG_NAME_PROMPT = 5,
    KAG_NAME = 6,
    OK = 7,
    CANCEL = 8,
};

// The thread's history record of KAGENT.
vx::eng::PerThread<KAG_RECORD> KAG_HISTORY;

class ThisWindow final : public vexlo::reg::RecordForm<HIDE_RELATE_KAGENT> {
public:
    ThisWindow() : RecordForm(*RELATE_KAGENT, OK, CANCEL, {"View Record", "Добавить запись", "Изменить запись"}) {
        Name = QStringLiteral("UpdateAgent");
        Layout = QStringLiteral(":/layouts/updateagent.lay");
        FirstFieldNumber = KAG_ID_PROMPT;
        // Every control follows the window proportionally, in place and in size.
        UseResizer(vx::AppStrategy::Surface, true, false);
    }

protected:
    // The action text replaces the declared title in every run that gets this far.
    void ShowActionText() override { Win().setTitle(ActionText); }

    void AfterRequest() override {
        KeepHistory(KAGENT_DESC, static_cast<KAG_RECORD*>(&*KAG), &vexlo::reg::threadHistory(KAG_HISTORY, KAGENT_DESC),
                    {KAG_ID, KAG_NAME});
    }

    // Only KAGENT itself: the cascade and the restriction open FORMA1 for as long as they need it.
    void OpenFiles() override {
        RELATE_KAGENT->Open();
        FilesOpened = true;
    }

    void CloseFiles() override { RELATE_KAGENT->Close(); }

    // The help key shows nothing: the file name is empty.
    void AfterHelp() override { Help->SetTopic(QStringLiteral("UpdateAgent")); }
};

}  // namespace

void UPDATEAGENT() {
    ThisWindow thisWindow;
    vx::eng::GLOBALRESPONSE = static_cast<std::uint8_t>(thisWindow.Run());
}
