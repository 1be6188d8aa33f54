#pragma once
// PeriodDialog: what the dialogs that ask for the period D1..D2 share. Their windows begin with
// the same six controls, in this order: the prompt and the entry of D1, its calendar button
// "Дата [с]", the prompt and the entry of D2, its calendar button "Дата [по]". A chosen date goes
// into the process-wide D1 or D2 and is shown in its entry (what is typed counts first).
//
// A dialog derives from it, names its window and layout, and takes its own controls in
// TakeOwnAccepted, which an accepted control other than the two calendar buttons reaches.

#include <QString>

#include <array>

#include "framework/classlib/calendar.h"
#include "framework/classlib/procframe.h"
#include "framework/engine/window.h"
#include "shell/globals.h"

namespace vexlo {

class PeriodDialog : public vx::ProcedureFrame {
public:
    // The period's controls, by declaration order; a dialog's own controls follow them.
    enum PeriodControl : int {
        D1_PROMPT = 1,
        D1_ENTRY = 2,
        CALENDAR = 3,
        D2_PROMPT = 4,
        D2_ENTRY = 5,
        CALENDAR_2 = 6,
    };

    int TakeAccepted() override {
        const int level = vx::ProcedureFrame::TakeAccepted();
        switch (Win().field()) {
        case CALENDAR:
            vx::AskDateInto(calendars_[0], *this, QString::fromUtf8("Дата [с]"), D1, D1_ENTRY);
            break;
        case CALENDAR_2:
            vx::AskDateInto(calendars_[1], *this, QString::fromUtf8("Дата [по]"), D2, D2_ENTRY);
            break;
        default:
            TakeOwnAccepted(Win().field());
            break;
        }
        return level;
    }

protected:
    PeriodDialog(const QString& name, const QString& layout) {
        Name = name;
        Layout = layout;
        FirstFieldNumber = D1_PROMPT;
    }

    // A control of the dialog's own was accepted (after the window manager's own handling).
    virtual void TakeOwnAccepted(int field) = 0;

    std::array<vx::CalendarClass, 2> calendars_;  // "Дата [с]", "Дата [по]"
};

}  // namespace vexlo
