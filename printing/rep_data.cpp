// REP_DATA: the dialog "За период" of the period report. The user sets the period D1..D2 (typed
// or from the calendars "Дата [с]" and "Дата [по]") and the status COMMENT (typed or chosen);
// "Печать" stores what is typed and starts REP_INPUT1 on a thread of its own, and the dialog stays
// open for the next report. The dialog opens no data file and checks nothing: the values go to
// the report as they are, through the process-wide D1, D2 and COMMENT, which the spreadsheet
// export and the period deletion share.

#include <QString>

#include "framework/engine/threads.h"
#include "framework/engine/window.h"
#include "shell/globals.h"
#include "shell/period_dialog.h"
#include "shell/program.h"
#include "shell/procedures.h"
#include "shell/runtime.h"

namespace {

// The dialog's own controls, by declaration order after the period's.
enum : int {
    COMMENT_PROMPT = 7,
    COMMENT_COMBO = 8,
    OKBUTTON = 9,
    CANCELBUTTON = 10,
};

class ThisWindow final : public vexlo::PeriodDialog {
public:
    ThisWindow() : PeriodDialog(QStringLiteral("Rep_data"), QStringLiteral(":/layouts/rep_data.lay")) {}

protected:
    void TakeOwnAccepted(int field) override {
        if (field == OKBUTTON) {
            Update();
            vx::eng::START(REP_INPUT1, vexlo::kStartStack);
            Reset(false);
        }
    }
};

}  // namespace

void REP_DATA() {
    ThisWindow thisWindow;
    vx::eng::GLOBALRESPONSE = static_cast<std::uint8_t>(thisWindow.Run());
}
