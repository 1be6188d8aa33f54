// PERIOD: the dialog "За период" that deletes every certificate issued in D1..D2 (both included),
// with its animal rows (the relation of FORMA1 to ANIM deletes them with it). The certificates go
// through RELATE:FORMA1 without a question, in batches with the program live between them (a
// deletion that runs long shows its progress and can be stopped; closing the program stops it).
// The first deletion the relation manager cannot carry out is reported by it, and the deletion
// goes on with the next certificate; how many were left is said at the end. Certificates that
// could not be read are left in the file and counted in one message at the end; nothing else is
// shown; the dialog stays open.
//
// The deletion runs when "Удалить" is pressed (click, Space, or Enter on the button), never on the
// mere arrival of the focus: tabbing across the button must not empty the register.

#include <QString>

#include <vector>

#include "framework/engine/longwork.h"
#include "framework/engine/message.h"
#include "framework/engine/window.h"
#include "printing/period_delete.h"
#include "shell/dictionary.h"
#include "shell/globals.h"
#include "shell/period_dialog.h"
#include "shell/procedures.h"
#include "shell/records.h"
#include "shell/runtime.h"

namespace {

// The dialog's own controls, by declaration order after the period's.
enum : int {
    OKBUTTON = 7,
    CANCELBUTTON = 8,
};

class ThisWindow final : public vexlo::PeriodDialog {
public:
    ThisWindow() : PeriodDialog(QStringLiteral("Period"), QStringLiteral(":/layouts/period.lay")) {}

protected:
    void TakeOwnAccepted(int field) override {
        if (field == OKBUTTON) {
            Update();
            vexlo::printing::deletePeriod(std::int32_t(D1), std::int32_t(D2));
        }
    }

    void OpenFiles() override {
        RELATE_FORMA1->SetOpenRelated();
        RELATE_FORMA1->Open();
        FilesOpened = true;
    }
    void CloseFiles() override { RELATE_FORMA1->Close(); }
};

}  // namespace

namespace vexlo::printing {

int deletePeriod(std::int32_t from, std::int32_t to) {
    // The positions first, then the deletions: a scan that deletes as it reads would depend on
    // how the driver reuses the freed slots.
    // A damaged certificate cannot be read, so neither its date nor whether it belongs to the
    // period is known: it is left in the file and the user is told how many were left.
    // Long work: the program stays live while it reads and deletes, and a close stops it.
    vx::eng::LongWork work(QString::fromUtf8("Удаление за период"));
    std::vector<std::uint32_t> positions;
    vx::FileManager::ReadOperation reading(*ACCESS_FORMA1, vx::FileManager::ReadOperation::Count);
    if (ACCESS_FORMA1->SetStart(0) == vx::Level::Benign) {
        while (ACCESS_FORMA1->TryNext() == 0) {
            const std::int32_t issued = std::int32_t(FRM->DATAVV);
            if (from <= issued && issued <= to) positions.push_back(ACCESS_FORMA1->Position());
            if (work.SliceUsed() && !work.Pause(0)) return 0;
        }
    }
    // In batches, each committed as one, with the program live between them; a certificate that
    // cannot be deleted is told (the first only) and left, and the deletion goes on.
    const vx::RelationManager::Outcome done = RELATE_FORMA1->DeleteEach(
        positions,
        [from, to] {
            const std::int32_t issued = std::int32_t(FRM->DATAVV);  // changed meanwhile: left
            return from <= issued && issued <= to;
        },
        work);
    const int deleted = done.deleted;
    if (work.ClosingDown()) return deleted;  // the program ends: nothing more to say
    const vx::FileManager::LeftOut left = reading.Passed();
    if (left.Count() > 0)
        ACCESS_FORMA1->TellLeftOut(left, QString::fromUtf8("Удалены не все свидетельства за период: удалено %1; "
                                                           "не удалось прочитать и оставлено в файле записей: %2.")
                                             .arg(deleted)
                                             .arg(left.Count()));
    if (done.failed > 0)
        vx::eng::MESSAGE(QString::fromUtf8("Удалены не все свидетельства за период: удалено %1; не удалось удалить "
                                           "и оставлено в файле: %2.")
                             .arg(deleted)
                             .arg(done.failed),
                         QString::fromUtf8("За период"), vx::eng::Icon::Exclamation, vx::eng::btn::Ok);
    return deleted;
}

}  // namespace vexlo::printing

void PERIOD() {
    ThisWindow thisWindow;
    vx::eng::GLOBALRESPONSE = static_cast<std::uint8_t>(thisWindow.Run());
}
