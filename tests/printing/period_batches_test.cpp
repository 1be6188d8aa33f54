// The period deletion over many certificates: committed in batches with the program live between
// them, a certificate whole with its animal rows or gone with them also after a kill, a lock held
// by another program waited out with one message, and a close of the program that stops it.

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "framework/classlib/relationmanager.h"
#include "framework/engine/threads.h"
#include "printing/period_delete.h"
#include "queued_press.h"
#include "reports_fixture.h"

namespace {

using namespace vexlo::test;

class PeriodBatches : public Reports {
protected:
    void TearDown() override {
        vx::RelationManager::SetCommitHook(nullptr);
        Reports::TearDown();
    }
    // `count` certificates numbered from 1001, issued in March 2024 (every third in April), each
    // with `rows` animal rows; written in one commit each file.
    void fillMany(int count, int rows) {
        vx::store::File& forms = *ACCESS_FORMA1->File;
        vx::store::File& anims = *ACCESS_ANIM->File;
        ASSERT_EQ(ACCESS_FORMA1->UseFile(), Benign);
        ASSERT_EQ(ACCESS_ANIM->UseFile(), Benign);
        ASSERT_EQ(forms.begin(), 0);
        ASSERT_EQ(anims.begin(), 0);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(ACCESS_FORMA1->PrimeRecord(), Benign);
            FRM->NOMSV = 1001 + i;
            FRM->DATAVV = i % 3 == 2 ? day(2024, 4, 2) : day(2024, 3, 1 + i % 28);
            FRM->F2 = w("Иванову");
            ASSERT_EQ(forms.add(&*FRM), 0);
            for (int r = 1; r <= rows; ++r) {
                ANIM_DESC.clear(&*ANI);
                ANI->NFORM = 1001 + i;
                ANI->NPP = r;
                ANI->KICHKA = w("Зорька");
                ASSERT_EQ(anims.add(&*ANI), 0);
            }
        }
        ASSERT_EQ(forms.commit(), 0);
        ASSERT_EQ(anims.commit(), 0);
    }
    static bool inMarch(long long no) { return (no - 1001) % 3 != 2; }
    // Every certificate whole with its `rows` animal rows, or gone with them; no row without its
    // certificate. Returns how many of March are gone.
    int wholeOrGone(int count, int rows) {
        const std::set<long long> certs = certificates();
        std::map<long long, int> owned;
        for (long long o : animalOwners()) ++owned[o];
        for (auto& [no, n] : owned) {
            EXPECT_TRUE(certs.count(no)) << "rows of certificate " << no << " left without it";
            EXPECT_EQ(n, rows) << "certificate " << no;
        }
        int gone = 0;
        for (int i = 0; i < count; ++i) {
            const long long no = 1001 + i;
            if (certs.count(no)) EXPECT_EQ(owned[no], rows) << "certificate " << no;
            else if (inMarch(no)) ++gone;
            else ADD_FAILURE() << "certificate " << no << " of April deleted";
        }
        return gone;
    }
};

// Another program holds the certificates' write lock: the first certificate waits its two seconds
// and is told once; the lock is given up meanwhile, and every other certificate of the period is
// deleted after it. The end says how many were left.
TEST_F(PeriodBatches, ALockedFileIsToldOnceAndTheRestIsDeletedAfterIt) {
    fillMany(30, 2);
    vx::store::File other(vexlo::forma1File(), QDir::currentPath().toStdString());
    ASSERT_EQ(other.open(), 0);
    ASSERT_EQ(other.begin(), 0);  // holds the write lock
    D1 = day(2024, 3, 1);
    D2 = day(2024, 3, 31);
    const int t = h.start(PERIOD);
    h.click("?OKBUTTON");
    ASSERT_TRUE(h.waitFor([&] { return !h.dialogs().empty(); }));
    ASSERT_EQ(h.dialogs().size(), 1u);
    EXPECT_TRUE(h.dialogs().front().text.contains(u("File Is Locked"))) << h.dialogs().front().text.toStdString();
    other.rollback();  // the other program is done
    const int offered = h.dialogs().front().buttons;
    ASSERT_TRUE(h.answer(offered & -offered));
    ASSERT_TRUE(h.waitFor([&] { return !h.dialogs().empty(); }));
    ASSERT_EQ(h.dialogs().size(), 1u);
    EXPECT_TRUE(h.dialogs().front().text.contains(u("удалено 19; не удалось удалить и оставлено в файле: 1.")))
        << h.dialogs().front().text.toStdString();
    ASSERT_TRUE(h.answer(vx::eng::btn::Ok));
    h.idle();
    EXPECT_TRUE(h.dialogs().empty());
    EXPECT_EQ(wholeOrGone(30, 2), 19);
    EXPECT_EQ(certificates().size(), 11u);  // the one left and the ten of April
    ASSERT_NE(h.window(), nullptr);
    h.click("?CANCELBUTTON");
    EXPECT_TRUE(h.waitEnd(t));
}

// The deletion is killed while its second batch is being committed: the first batch is gone
// whole, every other certificate is whole with its animal rows.
TEST_F(PeriodBatches, AKillDuringABatchLeavesEveryCertificateWholeOrGone) {
    constexpr int kCount = 2400;
    fillMany(kCount, 3);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int commits = 0;
        vx::RelationManager::SetCommitHook(nullptr);
        vx::store::setGroupHook([&commits](int stage) {
            if (stage == 2 && ++commits == 2) ::_exit(9);  // the new bytes in place, not yet committed
        });
        vexlo::printing::deletePeriod(day(2024, 3, 1), day(2024, 3, 31));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9) << "the deletion ended before its second batch";
    const int gone = wholeOrGone(kCount, 3);
    EXPECT_GT(gone, 0);
    EXPECT_LT(gone, kCount * 2 / 3);
    // What is left of the period is deleted by the next run, whole.
    EXPECT_EQ(vexlo::printing::deletePeriod(day(2024, 3, 1), day(2024, 3, 31)), kCount * 2 / 3 - gone);
    EXPECT_EQ(wholeOrGone(kCount, 3), kCount * 2 / 3);
}

// A click on another window while a long deletion runs is taken before the deletion ends.
TEST_F(PeriodBatches, AnotherWindowTakesAClickWhileTheDeletionRuns) {
    constexpr int kCount = 4500;  // three thousand of March: at least three batches
    fillMany(kCount, 1);
    D1 = day(2024, 3, 1);
    D2 = day(2024, 3, 31);
    const int other = h.start(PERIOD);
    QWidget* otherExit = h.control(h.feq("?CANCELBUTTON"))->widget.data();
    ASSERT_NE(otherExit, nullptr);
    const int t = h.start(PERIOD);
    int commits = 0, commitsAfterTheOtherEnded = 0;
    vx::RelationManager::SetCommitHook([&](int stage) {
        if (stage != -1) return;
        if (++commits == 1) queuePress(otherExit);  // the user clicks "Выйти" of the other dialog
        else if (!vx::eng::threadAlive(other)) ++commitsAfterTheOtherEnded;
    });
    h.click("?OKBUTTON");
    ASSERT_TRUE(h.waitFor([&] { return certificates().size() == std::size_t(kCount / 3); }));
    EXPECT_GE(commits, 3);
    EXPECT_GT(commitsAfterTheOtherEnded, 0) << "the other window took its click only after the deletion";
    EXPECT_FALSE(vx::eng::threadAlive(other));
    EXPECT_EQ(wholeOrGone(kCount, 1), kCount * 2 / 3);
    h.click("?CANCELBUTTON");
    EXPECT_TRUE(h.waitEnd(t));
}

// Closing the program while a long deletion runs stops it after the batch that runs: the
// dialog's thread ends at once, nothing is told, and every certificate is whole or gone.
TEST_F(PeriodBatches, AClosingProgramStopsTheDeletion) {
    constexpr int kCount = 3000;
    fillMany(kCount, 1);
    D1 = day(2024, 3, 1);
    D2 = day(2024, 3, 31);
    const int t = h.start(PERIOD);
    bool closed = false;
    int closer = 0;
    vx::RelationManager::SetCommitHook([&](int stage) {
        if (stage == -1 && !closer)  // the frame's close, from a thread of its own
            closer = vx::eng::START([&closed] { closed = vx::eng::closeDownThreads(); });
    });
    h.click("?OKBUTTON");
    ASSERT_TRUE(h.waitEnd(t));
    ASSERT_TRUE(h.waitEnd(closer));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(h.dialogs().empty());
    const int gone = wholeOrGone(kCount, 1);
    EXPECT_GT(gone, 0);
    EXPECT_LT(gone, kCount * 2 / 3);
}

// A deletion that runs longer than a second shows how far it has come, with a button that stops
// it: the batch that runs is finished, the rest is left whole.
TEST_F(PeriodBatches, ALongDeletionShowsItsProgressAndStopsOnThePress) {
    constexpr int kCount = 6000;  // four thousand of March: four batches at least
    fillMany(kCount, 1);
    D1 = day(2024, 3, 1);
    D2 = day(2024, 3, 31);
    const int t = h.start(PERIOD);
    int commits = 0;
    QPointer<QWidget> progress;
    QString shown;  // the progress window's text when the stop was pressed
    vx::RelationManager::SetCommitHook([&](int stage) {
        if (stage != -1) return;
        ++commits;
        if (commits < 3) {
            QThread::msleep(600);  // a slow disk: the second batch ends past a second
            return;
        }
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("longWork") && top->isVisible()) progress = top;
        if (!progress || commits != 3) return;
        if (auto* text = progress->findChild<QLabel*>(QStringLiteral("longWorkText"))) shown = text->text();
        if (auto* stop = progress->findChild<QPushButton*>(QStringLiteral("longWorkStop"))) queuePress(stop);
    });
    h.click("?OKBUTTON");
    ASSERT_TRUE(h.waitFor([&] { return commits >= 3 && certificates().size() < std::size_t(kCount); }));
    h.idle();
    EXPECT_TRUE(shown.startsWith(u("Выполнено: ")) && shown.endsWith(u(" из 4000"))) << "no progress window";
    EXPECT_EQ(commits, 3) << "the deletion went on after the stop";
    const int gone = wholeOrGone(kCount, 1);
    EXPECT_GT(gone, shown.section(QLatin1Char(' '), 1, 1).toInt());  // the third batch went in
    EXPECT_LT(gone, 4000);
    EXPECT_TRUE(h.dialogs().empty());
    ASSERT_NE(h.window(), nullptr);  // the dialog stays
    h.click("?CANCELBUTTON");
    EXPECT_TRUE(h.waitEnd(t));
    EXPECT_TRUE(progress.isNull()) << "the progress window outlived its work";
}

}  // namespace
