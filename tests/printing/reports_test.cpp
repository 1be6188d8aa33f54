// The period report with its dialog, the query report, the two animal inventories and the period
// deletion, driven headless over real data files in a temporary working directory; printed
// pages are saved from the preview as PDF and read back with pdftotext.

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "framework/classlib/errors.h"
#include "framework/engine/harness.h"
#include "framework/engine/message.h"
#include "framework/report/preview.h"
#include "framework/types/codepage.h"
#include "framework/types/date.h"
#include "reports_fixture.h"
#include "printing/period_delete.h"
#include "shell/dictionary.h"
#include "shell/globals.h"
#include "shell/procedures.h"
#include "shell/records.h"
#include "shell/runtime.h"

namespace {

using namespace vexlo::test;

// ---------------------------------------------------------------- the period report

class PeriodReport : public Reports {
protected:
    // Nine certificates around March 2024: one on each bound of the period (1 and 31 March), one
    // just outside on each side, one of each status the reports are asked about, a blank status
    // and a zero date, so each case below selects a known subset.
    void SetUp() override {
        Reports::SetUp();
        // Inserted out of number order, so the order 103, 101, 104 that the tests expect (1 March
        // first, then the two of 2 March by number) has to come from the report's own ordering.
        add({104, day(2024, 3, 2), "Выдано", "150.50"});
        add({101, day(2024, 3, 2), "Выдано", "200.25"});
        add({103, day(2024, 3, 1), "Выдано", "0"});
        add({102, day(2024, 2, 28), "Выдано", "99"});       // before the period
        add({105, day(2024, 3, 31), "Испорчено", "10"});
        add({106, day(2024, 4, 1), "Испорчено", "20"});     // after the period
        add({107, day(2024, 3, 15), "Образец", "0"});
        add({108, day(2024, 3, 15), "", "5"});               // no status
        add({109, 0, "Выдано", "7"});                        // no date of issue
    }
    // The report reads its period and status from the globals D1, D2 and COMMENT, so they are set
    // before REP_INPUT1 runs and the printed result is collected.
    Printed report(std::int32_t from, std::int32_t to, const char* status) {
        D1 = from;
        D2 = to;
        COMMENT = w(status);
        return run(REP_INPUT1);
    }
    // The count and the sum printed right of the footer's captions.
    static QStringList footer(const Printed& p, const char* caption) {
        // Takes the last occurrence of the caption, so a word repeated higher up on the page does
        // not stand in for the totals band at the end; with no occurrence the empty list makes
        // value(2) an empty string and the comparison fails instead of indexing out of range.
        const std::vector<PdfWord> c = p.all(u(caption));
        if (c.empty()) return {};
        QStringList line = p.lineOf(c.back());
        return line.mid(line.indexOf(u(caption)) + 1);
    }
};

TEST_F(PeriodReport, ListsEachStatusWithItsCountAndPriceTotal) {
    struct Case {
        const char* status;
        std::vector<int> listed;  // in print order
        const char* count;
        const char* total;        // blank when the sum is 0
    };
    const Case cases[] = {
        {"Выдано", {103, 101, 104}, "3", "350.75"},
        {"Испорчено", {105}, "1", "10.00"},
        {"Образец", {107}, "1", ""},
        {"", {108}, "1", "5.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The bounds are inclusive: 103 on 1 March and 105 on 31 March are listed, while 102 on 28
        // February and 106 on 1 April are not.
        const Printed p = report(day(2024, 3, 1), day(2024, 3, 31), c.status);
        ASSERT_TRUE(p.preview);
        EXPECT_EQ(p.pages, 1);
        EXPECT_EQ(numbersListed(p), c.listed);
        // value(2) is the third word after the caption; for "Выдано" it must read "3".
        EXPECT_EQ(footer(p, "документов").value(2), u(c.count));
        const QStringList sum = footer(p, "сумму:");
        // The words after the caption are joined with spaces to compare as one string; for
        // "Выдано" the total is 150.50 + 200.25 + 0 = 350.75, and for "Образец" the only price is
        // 0, so nothing is printed.
        EXPECT_EQ(sum.join(u(" ")), u(c.total));
        // The header names the status and the period.
        EXPECT_NE(p.text.find(u("01.03.2024")), nullptr);
        EXPECT_NE(p.text.find(u("31.03.2024")), nullptr);
        EXPECT_NE(p.text.find(u("Райветстанция")), nullptr);
    }
}

// A one-day period on 1 March with "Выдано" selects only 103, whose price is 0, so its line holds
// the unit word and no amount.
TEST_F(PeriodReport, AZeroPriceIsBlankInItsBand) {
    const Printed p = report(day(2024, 3, 1), day(2024, 3, 1), "Выдано");
    ASSERT_TRUE(p.preview);
    ASSERT_EQ(numbersListed(p), std::vector<int>{103});
    const PdfWord* rub = p.text.find(u("руб"));
    ASSERT_NE(rub, nullptr);
    EXPECT_EQ(p.lineOf(*rub), QStringList({u("руб")}));
}

// Three different routes to an empty selection: reversed bounds, a year with no certificates, and
// a status no certificate carries. Each must give exactly one "No Records" notice and no preview.
TEST_F(PeriodReport, NoMatchingCertificateGivesTheNoticeAndNoPreview) {
    struct Case {
        const char* what;
        std::int32_t from, to;
        const char* status;
    };
    const Case cases[] = {
        {"reversed period", day(2024, 3, 31), day(2024, 3, 1), "Выдано"},
        {"empty period", day(2025, 1, 1), day(2025, 12, 31), "Выдано"},
        {"unknown status", day(2024, 3, 1), day(2024, 3, 31), "Нет"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Printed p = report(c.from, c.to, c.status);
        EXPECT_FALSE(p.preview);
        EXPECT_EQ(p.notices, QStringList{u("No Records")});
    }
}

// Zero bounds do not mean "no limit": only 109, whose date of issue is 0, falls between them.
TEST_F(PeriodReport, BlankDatesListOnlyCertificatesWithoutADate) {
    const Printed p = report(0, 0, "Выдано");
    ASSERT_TRUE(p.preview);
    EXPECT_EQ(numbersListed(p), std::vector<int>{109});
}

TEST_F(PeriodReport, EveryPageRepeatsTheHeaderAndTheTotalsFollowOnce) {
    // Forty more certificates on 1 May, a day none of the fixture's nine share, which makes the
    // selection exactly 40 rows and forces a second page.
    for (int no = 110; no < 150; ++no) add({no, day(2024, 5, 1), "Выдано", "1"});
    const Printed p = report(day(2024, 5, 1), day(2024, 5, 1), "Выдано");
    ASSERT_TRUE(p.preview);
    EXPECT_GT(p.pages, 1);
    // One "Отчёт" per page shows that the header repeats, while the single "сумму:" shows that the
    // totals are printed once; the sum is 40 × 1 = 40.00.
    EXPECT_EQ(int(p.all(u("Отчёт")).size()), p.pages);
    EXPECT_EQ(p.all(u("сумму:")).size(), 1u);
    EXPECT_EQ(numbersListed(p).size(), 40u);
    EXPECT_EQ(footer(p, "документов").value(2), u("40"));
    EXPECT_EQ(footer(p, "сумму:").join(u(" ")), u("40.00"));
}

// "Печать" is the dialog's default button: Enter in the status presses it.
TEST_F(PeriodReport, EnterInTheDialogPressesPrint) {
    D1 = day(2024, 3, 1);
    D2 = day(2024, 3, 31);
    // h.start returns the dialog's handle, which is used afterwards to target it again and to wait
    // for it to end.
    const int dialog = h.start(REP_DATA);
    // The button's widget is taken from the harness's control for ?OKBUTTON to check that Qt marks
    // it as the default button.
    auto* ok = qobject_cast<QPushButton*>(h.control(h.feq("?OKBUTTON"))->widget.data());
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    h.type("?COMMENT", u("Испорчено"));
    h.press(Qt::Key_Return);
    Printed p = collect(0);
    ASSERT_TRUE(p.preview);
    EXPECT_EQ(numbersListed(p), std::vector<int>{105});
    // The report's output has taken the harness's attention, so it is pointed back at the dialog
    // before Cancel; waitEnd confirms that the dialog finished.
    h.target(dialog);
    h.click("?CANCELBUTTON");
    EXPECT_TRUE(h.waitEnd(dialog));
}

// A refused date, then "Печать" or a calendar: no report and no calendar on the period the screen
// no longer shows; once told, the dialog shows its period again and prints that.
TEST_F(PeriodReport, ARefusedDatePrintsNothingUntilTheUserIsTold) {
    D1 = day(2024, 3, 1);
    D2 = day(2024, 3, 31);
    COMMENT = w("Испорчено");
    const int dialog = h.start(REP_DATA);
    // The same refusal is checked for both ways of acting on the period: printing and opening the
    // "по" calendar.
    for (const char* press : {"?OKBUTTON", "?CALENDAR:2"}) {
        SCOPED_TRACE(press);
        // 31 February does not exist, so the entry is refused with one message box titled
        // "Неверное значение", and the field goes back to the last accepted value, 31.03.2024.
        h.type("?D2", u("31.02.2024"));
        h.click(press);
        ASSERT_EQ(h.dialogs().size(), 1u);
        EXPECT_EQ(h.dialogs()[0].title, u("Неверное значение"));
        EXPECT_EQ(h.value("?D2"), u("31.03.2024"));
        ASSERT_TRUE(h.answer(vx::eng::btn::Ok));
        EXPECT_TRUE(h.dialogs().empty());
        // Neither a preview nor a calendar may appear on the refused value once the message is
        // answered.
        EXPECT_EQ(preview(), nullptr);
    }
    // After the two refusals, printing uses the period the field shows again: 105 is the only
    // "Испорчено" certificate in March.
    h.click("?OKBUTTON");
    Printed p = collect(0);
    ASSERT_TRUE(p.preview);
    EXPECT_EQ(numbersListed(p), std::vector<int>{105});
    h.target(dialog);
    h.click("?CANCELBUTTON");
    EXPECT_TRUE(h.waitEnd(dialog));
}

// The dialog: the calendars, the status and "Печать", which starts a report and stays open.
TEST_F(PeriodReport, TheDialogStartsTheReportWithItsPeriodAndStatus) {
    const int dialog = h.start(REP_DATA);
    EXPECT_EQ(h.win().title(), u("За период"));
    struct Cal {
        const char* button;
        const char* title;
        QDate date;
        const char* shown;
        const char* entry;
    };
    // Each calendar button opens a QDialog holding a QCalendarWidget; the last QDialog among the
    // open dialogs is taken as the calendar.
    for (const Cal& c : {Cal{"?CALENDAR", "Дата [с]", QDate(2024, 3, 1), "01.03.2024", "?D1"},
                         Cal{"?CALENDAR:2", "Дата [по]", QDate(2024, 3, 31), "31.03.2024", "?D2"}}) {
        h.click(c.button);
        QDialog* dlg = nullptr;
        for (auto& d : h.dialogs())
            if (auto* q = qobject_cast<QDialog*>(d.widget)) dlg = q;
        ASSERT_NE(dlg, nullptr) << c.button;
        EXPECT_EQ(dlg->windowTitle(), u(c.title));
        dlg->findChild<QCalendarWidget*>()->setSelectedDate(c.date);
        dlg->accept();
        // The accepted date reaches the entry only after the event loop runs, so the harness idles
        // before the entry is read.
        h.idle();
        EXPECT_EQ(h.value(c.entry), u(c.shown));
    }
    // The calendars write through to the globals the report reads, not only to the screen.
    EXPECT_EQ(std::int32_t(D1), day(2024, 3, 1));
    EXPECT_EQ(std::int32_t(D2), day(2024, 3, 31));
    h.type("?COMMENT", u("Испорчено"));
    h.click("?OKBUTTON");
    Printed p = collect(0);
    ASSERT_TRUE(p.preview);
    EXPECT_EQ(numbersListed(p), std::vector<int>{105});
    // Still open: a second report with another status.
    h.target(dialog);
    ASSERT_NE(h.window(), nullptr);
    h.type("?COMMENT", u("Выдано"));
    h.click("?OKBUTTON");
    p = collect(0);
    // The second print reuses the dialog's period with another status, giving the same three rows
    // as the period report's first case.
    EXPECT_EQ(numbersListed(p), (std::vector<int>{103, 101, 104}));
    h.target(dialog);
    h.click("?CANCELBUTTON");
    EXPECT_TRUE(h.waitEnd(dialog));
}

// ---------------------------------------------------------------- the query report

class QueryReport : public Reports {
protected:
    // Three certificates go to the same recipient on the same day, inserted as 202, 203, 200, so
    // their order 200, 202, 203 inside the group must come from the report's sort.
    void SetUp() override {
        Reports::SetUp();
        add({201, day(2024, 1, 5), "Выдано", "0", "Петрову"});
        add({202, day(2024, 1, 3), "Выдано", "0", "Иванову"});
        add({203, day(2024, 1, 3), "Испорчено", "0", "Иванову"});
        add({200, day(2024, 1, 3), "Выдано", "0", "Иванову"});
        add({204, day(2024, 1, 1), "Выдано", "0", "Сидорову"});
        add({205, day(2024, 1, 1), "Выдано", "0", ""});  // no recipient: in no order of FRM:K2
    }
    // The filter is handed over through GLO_REPORTQUERYRESULT, which REP_INPUT11 reads.
    Printed report(const std::string& filter) {
        GLO_REPORTQUERYRESULT = filter;
        return run(REP_INPUT11);
    }
    // Per recipient: the group header's name, then the listed numbers, then the footer's count.
    static std::vector<QStringList> groups(const Printed& p) {
        // Collects both the group-header caption and the footer caption, then sorts them top to
        // bottom so that each footer follows the header of its own group.
        std::vector<PdfWord> marks;
        for (const PdfWord& wd : p.text.words)
            if (wd.text == u("Контрагент:") || wd.text == u("[контрагенту]:")) marks.push_back(wd);
        std::sort(marks.begin(), marks.end(), [](const PdfWord& a, const PdfWord& b) { return a.yMin < b.yMin; });
        std::vector<QStringList> out;
        for (const PdfWord& wd : marks) {
            // A header line contributes the name after its caption; a footer line contributes what
            // follows its first three words, which the tests expect to be the group's count. A
            // footer with no header before it is ignored.
            if (wd.text == u("Контрагент:")) out.push_back(p.lineOf(wd).mid(1));
            else if (!out.empty()) out.back() << p.lineOf(wd).mid(3);
        }
        return out;
    }
};

TEST_F(QueryReport, WithoutAFilterEveryRecipientIsAGroupInNameOrder) {
    const Printed p = report("");
    ASSERT_TRUE(p.preview);
    // 205 has no recipient and is left out, so five of the six certificates are printed, grouped
    // by recipient name.
    EXPECT_EQ(numbersListed(p), (std::vector<int>{200, 202, 203, 201, 204}));
    const std::vector<QStringList> g = groups(p);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0], QStringList({u("Иванову"), u("3")}));
    EXPECT_EQ(g[1], QStringList({u("Петрову"), u("1")}));
    EXPECT_EQ(g[2], QStringList({u("Сидорову"), u("1")}));
    // The row numbers run through the whole report.
    const PdfWord* first = p.text.find(u("201"));
    ASSERT_NE(first, nullptr);
    // 201 is the fourth row because the numbering goes on from the three rows of the first group
    // instead of restarting for each group.
    EXPECT_EQ(p.lineOf(*first).value(0), u("4"));
}

TEST_F(QueryReport, TheFilterSelectsAndIsUsedOnce) {
    // Numbers 201 to 204 with status "Выдано" exclude 203 ("Испорчено") and leave 202, 201 and
    // 204, one per recipient, in name order.
    const std::string filter = "FRM:nomsv >= 201 AND FRM:nomsv <= 204 AND UPPER(FRM:comment) = '" + w("ВЫДАНО") + "'";
    Printed p = report(filter);
    ASSERT_TRUE(p.preview);
    EXPECT_EQ(numbersListed(p), (std::vector<int>{202, 201, 204}));
    // The hand-over global is blanked once it is used, and ZAPROS keeps the first 60 characters of
    // the filter for the report's header.
    EXPECT_EQ(GLO_REPORTQUERYRESULT.str(), "");
    EXPECT_EQ(ZAPROS.str(), filter.substr(0, 60));
    EXPECT_NE(p.text.find(u("[произвольный")), nullptr);
    // Started again without a new query: every certificate.
    p = collect(h.start(REP_INPUT11));
    EXPECT_EQ(numbersListed(p).size(), 5u);
    EXPECT_EQ(ZAPROS.str(), "");
}

TEST_F(QueryReport, AQueryThatMatchesNothingGivesTheNoticeAndIsConsumed) {
    const Printed p = report("FRM:nomsv > 900");
    EXPECT_FALSE(p.preview);
    EXPECT_EQ(p.notices, QStringList{u("No Records")});
    EXPECT_EQ(GLO_REPORTQUERYRESULT.str(), "");
}

// ---------------------------------------------------------------- the inventories

class Inventories : public Reports {
protected:
    // Certificate 301 gets three animal rows, inserted as rows 3, 1, 2, and 302 gets one that must
    // not appear. NFORM and DATAV choose the certificate; P3, P4 and Z1 supply the signature block
    // and the header text.
    void SetUp() override {
        Reports::SetUp();
        add({301, day(2024, 6, 7), "Выдано", "0"});
        add({302, day(2024, 6, 8), "Выдано", "0"});
        addAnimal(301, 3, "Зорька", "Голштинская");
        addAnimal(301, 1, "Буренка", "Ярославская");
        addAnimal(302, 1, "Чужая", "Чужая");
        addAnimal(301, 2, "Милка", "Айрширская");
        NFORM = 301;
        DATAV = day(2024, 6, 7);
        P3 = w("Ветврач Кузнецова А.В.");
        P4 = w("Подпись_подпись_подпись_подпись_39зн."); // 37 characters
        Z1 = w("Управление_ветеринарии");
    }
    // Gathers every occurrence of the four names and sorts them by vertical position, giving the
    // order in which the rows were printed on the page.
    static QStringList names(const Printed& p) {
        std::vector<PdfWord> rows;
        for (const char* n : {"Зорька", "Буренка", "Милка", "Чужая"})
            for (const PdfWord& wd : p.all(u(n))) rows.push_back(wd);
        std::sort(rows.begin(), rows.end(), [](const PdfWord& a, const PdfWord& b) { return a.yMin < b.yMin; });
        QStringList out;
        for (const PdfWord& wd : rows) out << wd.text;
        return out;
    }
};

TEST_F(Inventories, BothListTheCertificatesRowsWithHeaderAndFooter) {
    struct Case {
        void (*proc)();
        const char* title;
        bool breeds;
    };
    // OPIS and OPIS1 print the same rows; only OPIS1 prints breeds, which the breeds flag checks
    // through "Ярославская".
    for (const Case& c : {Case{OPIS, "(товарные),", false}, Case{OPIS1, "(племенные),", true}}) {
        SCOPED_TRACE(c.title);
        const Printed p = run(c.proc);
        ASSERT_TRUE(p.preview);
        EXPECT_EQ(p.pages, 1);
        // Буренка, Милка, Зорька follow the row numbers 1, 2, 3 rather than the order of
        // insertion, and "Чужая" of certificate 302 is absent.
        EXPECT_EQ(names(p), QStringList({u("Буренка"), u("Милка"), u("Зорька")}));
        EXPECT_NE(p.text.find(u(c.title)), nullptr);
        EXPECT_NE(p.text.find(u("301")), nullptr);
        EXPECT_NE(p.text.find(u("07.06.2024")), nullptr);
        EXPECT_NE(p.text.find(u("Управление_ветеринарии")), nullptr);
        EXPECT_NE(p.text.find(u("И301-2")), nullptr);
        EXPECT_EQ(p.text.find(u("Ярославская")) != nullptr, c.breeds);
        // The footer under the table, once, with the certificate's whole last lines.
        const PdfWord* doctor = p.text.find(u("Кузнецова"));
        const PdfWord* sign = p.text.find(u("Подпись_подпись_подпись_подпись_39зн."));
        ASSERT_NE(doctor, nullptr);
        ASSERT_NE(sign, nullptr);
        // A greater yMin is lower on the page. This is meaningful only because the inventory is
        // checked to be one page: the doctor comes under the last row, and the signature under the
        // doctor.
        EXPECT_GT(doctor->yMin, p.text.find(u("Зорька"))->yMin);
        EXPECT_GT(sign->yMin, doctor->yMin);
    }
}

// No certificate 999 exists, so neither inventory has rows to print.
TEST_F(Inventories, ACertificateWithoutRowsGivesTheNotice) {
    NFORM = 999;
    for (void (*proc)() : {OPIS, OPIS1}) {
        const Printed p = run(proc);
        EXPECT_FALSE(p.preview);
        EXPECT_EQ(p.notices, QStringList{u("No Records")});
    }
}

// ---------------------------------------------------------------- the period deletion

class PeriodDeletion : public Reports {
protected:
    void SetUp() override {
        Reports::SetUp();
        fill();
    }
    // Empties the animal, certificate and counterparty files record by record. The casts to the
    // common FileManager base let one loop take all three.
    void clear() {
        for (vx::FileManager* f : {static_cast<vx::FileManager*>(&*ACCESS_ANIM), static_cast<vx::FileManager*>(&*ACCESS_FORMA1),
                                   static_cast<vx::FileManager*>(&*ACCESS_KAGENT)}) {
            f->SetStart(0);
            while (f->TryNext() == 0) ASSERT_EQ(f->Delete(), Benign);
        }
    }
    // Six certificates: 29 February and 1 April lie just outside March, 2 and 31 March lie on its
    // bounds, and one has a zero date. Animals belong to 402 (two), 403, 405 and 406, while 401
    // and 404 have none.
    void fill() {
        add({401, day(2024, 2, 29), "Выдано", "0"});
        add({402, day(2024, 3, 1), "Испорчено", "0"});
        add({403, day(2024, 3, 15), "Выдано", "0"});
        add({404, day(2024, 3, 31), "Образец", "0"});
        add({405, day(2024, 4, 1), "Выдано", "0"});
        add({406, 0, "Выдано", "0"});
        addAnimal(402, 1, "А");
        addAnimal(402, 2, "Б");
        addAnimal(403, 1, "В");
        addAnimal(405, 1, "Г");
        addAnimal(406, 1, "Д");
        ASSERT_EQ(ACCESS_KAGENT->PrimeRecord(), Benign);
        KAG->NAME = w("Иванову");  // the recipient of every certificate here
        ASSERT_EQ(ACCESS_KAGENT->Insert(), Benign);
    }
};

TEST_F(PeriodDeletion, DeletesExactlyThePeriodsCertificatesWithTheirAnimals) {
    struct Case {
        const char* what;
        std::int32_t from, to;
        std::set<long long> left;
        std::multiset<long long> animalsLeft;
    };
    // Month: 402, 403 and 404 go, with both animals of 402 and the one of 403. One day: only 403
    // goes. Reversed: nothing goes. Zero bounds: only 406, with its animal.
    const Case cases[] = {
        {"a month", day(2024, 3, 1), day(2024, 3, 31), {401, 405, 406}, {405, 406}},
        {"one day", day(2024, 3, 15), day(2024, 3, 15), {401, 402, 404, 405, 406}, {402, 402, 405, 406}},
        {"reversed", day(2024, 3, 31), day(2024, 3, 1), {401, 402, 403, 404, 405, 406}, {402, 402, 403, 405, 406}},
        {"blank dates", 0, 0, {401, 402, 403, 404, 405}, {402, 402, 403, 405}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the same six certificates, not from what the previous case
        // left.
        clear();
        fill();
        // The return value is not checked here; the files are checked instead, and a repeat run
        // must return 0.
        vexlo::printing::deletePeriod(c.from, c.to);
        EXPECT_EQ(certificates(), c.left);
        EXPECT_EQ(animalOwners(), c.animalsLeft);
        EXPECT_EQ(ACCESS_KAGENT->Records(), 1u);  // the counterparty stays and holds nothing back
        // A second run finds nothing more.
        EXPECT_EQ(vexlo::printing::deletePeriod(c.from, c.to), 0);
        EXPECT_EQ(certificates(), c.left);
    }
}

// Preset to 1–10 March so that the typed end date, not the preset one, decides the deletion.
TEST_F(PeriodDeletion, TheDialogDeletesOnThePressOfItsButtonOnly) {
    D1 = day(2024, 3, 1);
    D2 = day(2024, 3, 10);
    const int t = h.start(PERIOD);
    EXPECT_EQ(h.win().title(), u("За период"));
    EXPECT_EQ(h.value("?D1"), u("01.03.2024"));
    // The end of the period typed; moving the focus onto "Удалить" deletes nothing yet.
    h.fill("?D2", u("31.03.2024"));
    while (h.focus() != h.feq("?OKBUTTON")) h.tab();
    // Focus reaching the button, with the event loop run, must not count as a press: all six
    // certificates remain.
    h.idle();
    EXPECT_EQ(certificates().size(), 6u);
    h.click("?OKBUTTON");
    // The same result as the month case: 402, 403 and 404 are gone with their animals.
    EXPECT_EQ(certificates(), (std::set<long long>{401, 405, 406}));
    EXPECT_EQ(animalOwners(), (std::multiset<long long>{405, 406}));
    EXPECT_TRUE(h.dialogs().empty());  // nothing to answer, nothing reported
    ASSERT_NE(h.window(), nullptr);    // and the dialog stays
    h.click("?CANCELBUTTON");
    EXPECT_TRUE(h.waitEnd(t));
}

// A date the dialog refuses never lets the period it replaced act in its place: the field shows
// that period again once the user is told, and only what the screen shows is deleted.
TEST_F(PeriodDeletion, ARefusedDateShowsThePeriodThatIsDeleted) {
    // Both bounds start at zero so that only the typed dates can select anything.
    D1 = 0;
    D2 = 0;
    const int t = h.start(PERIOD);
    h.fill("?D1", u("01.03.2024"));
    h.fill("?D2", u("31.03.2024"));
    // Overtyped with a day that does not exist, then left: told, and the field shows its period.
    h.fill("?D2", u("31.02.2024"));
    // Leaving the field with a non-existent day gives one message naming the field and the value
    // as typed.
    ASSERT_EQ(h.dialogs().size(), 1u);
    EXPECT_TRUE(h.dialogs()[0].text.contains(u("«31.02.2024» не подходит для поля «по»"))) << h.dialogs()[0].text.toStdString();
    ASSERT_TRUE(h.answer(vx::eng::btn::Ok));
    EXPECT_EQ(h.focus(), h.feq("?D2"));
    EXPECT_EQ(h.value("?D2"), u("31.03.2024"));
    EXPECT_EQ(certificates().size(), 6u);
    // Overtyped again and "Удалить" pressed at once: the press is void, nothing is deleted.
    h.type("?D2", u("31.02.2024"));
    // Typing the bad date and pressing the button at once: the press does not delete on either the
    // refused date or the shown one.
    h.click("?OKBUTTON");
    ASSERT_EQ(h.dialogs().size(), 1u);
    EXPECT_EQ(h.value("?D2"), u("31.03.2024"));
    ASSERT_TRUE(h.answer(vx::eng::btn::Ok));
    EXPECT_EQ(certificates().size(), 6u);
    // Narrowed to what is wanted: only that is deleted.
    h.fill("?D2", u("10.03.2024"));
    // 1–10 March holds only 402 (1 March), so only it is deleted; 403 on 15 March stays.
    h.click("?OKBUTTON");
    EXPECT_TRUE(h.dialogs().empty());
    EXPECT_EQ(certificates(), (std::set<long long>{401, 403, 404, 405, 406}));
    h.click("?CANCELBUTTON");
    EXPECT_TRUE(h.waitEnd(t));
}

// "Удалить" is the dialog's default button: Enter in a date presses it.
TEST_F(PeriodDeletion, EnterInADatePressesTheDefaultButton) {
    D1 = day(2024, 3, 1);
    D2 = day(2024, 3, 10);
    const int t = h.start(PERIOD);
    auto* ok = qobject_cast<QPushButton*>(h.control(h.feq("?OKBUTTON"))->widget.data());
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    h.type("?D2", u("31.03.2024"));
    // Return in the date field presses the default button: the same deletion as the month case,
    // and the dialog stays open.
    h.press(Qt::Key_Return);
    EXPECT_EQ(certificates(), (std::set<long long>{401, 405, 406}));
    ASSERT_NE(h.window(), nullptr);
    h.click("?CANCELBUTTON");
    EXPECT_TRUE(h.waitEnd(t));
}

TEST_F(PeriodDeletion, AnEmptyFileIsLeftAlone) {
    clear();
    // The widest possible range over empty files must delete nothing; a second call with another
    // range returns 0.
    vexlo::printing::deletePeriod(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE(certificates().empty());
    EXPECT_TRUE(animalOwners().empty());
    EXPECT_EQ(vexlo::printing::deletePeriod(0, day(2030, 1, 1)), 0);
}

}  // namespace
