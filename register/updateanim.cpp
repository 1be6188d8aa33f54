// UPDATEANIM: the form for one animal row of a certificate's inventory (one ANIM record).
//
// Run by the register on its own thread from the animal list, with the request in GLOBALREQUEST
// (1 insert, 2 change, 3 delete, 6 view); the answer goes into GLOBALRESPONSE (1 completed,
// 2 cancelled). For an insert the register's animal browse has primed ANI:RECORD: cleared, with
// ANI:NFORM set to the number of the certificate its certificate list holds, which the form only
// shows. For change, view and delete the buffer holds the chosen row and the file is positioned
// on it. A delete request deletes the row at once, without a window and without a question.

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
    GROUP1 = 3,
    ANI_NFORM = 4,
    ANI_NPP = 5,
    ANI_KICHKA = 6,
    ANI_INVENT = 7,
    ANI_POL = 14,
    ANI_PORODA = 15,
    ANI_VOSRAST = 16,
    ANI_PRIM = 17,
    OK = 22,
    CANCEL = 23,
};

// The thread's history record of ANIM: what Ctrl+H puts back.
vx::eng::PerThread<ANI_RECORD> ANI_HISTORY;

class ThisWindow final : public vexlo::reg::RecordForm<HIDE_RELATE_ANIM> {
public:
    ThisWindow() : RecordForm(*RELATE_ANIM, OK, CANCEL, {"Просмотреть запись", "Добавить запись", "Изменить запись"}) {
        Name = QStringLiteral("UpdateAnim");
        Layout = QStringLiteral(":/layouts/updateanim.lay");
        FirstFieldNumber = ANI_NFORM;
        UseResizer(vx::AppStrategy::Resize, true, false);
    }

protected:
    void ShowActionText() override { Win().setStatusText(2, ActionText); }

    void AfterRequest() override {
        KeepHistory(ANIM_DESC, static_cast<ANI_RECORD*>(&*ANI), &vexlo::reg::threadHistory(ANI_HISTORY, ANIM_DESC),
                    {ANI_NFORM, ANI_NPP, ANI_KICHKA, ANI_INVENT, ANI_POL, ANI_PORODA, ANI_VOSRAST, ANI_PRIM});
    }

    void OpenFiles() override {
        RELATE_ANIM->SetOpenRelated();
        RELATE_ANIM->Open();
        FilesOpened = true;
    }

    void CloseFiles() override { RELATE_ANIM->Close(); }
};

}  // namespace

void UPDATEANIM() {
    ThisWindow thisWindow;
    vx::eng::GLOBALRESPONSE = static_cast<std::uint8_t>(thisWindow.Run());
}
