// The certificate entry window driven headless over real data files in a temporary working
// directory: the requests, the required fields, the date parts, the calendars and the form buffer.

#include "entry_form_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QToolTip>

namespace {

using namespace entry_test;

// ------------------------------------------------------------------ requests

TEST_F(EntryForm, InsertOpensPrimedAndSavesThroughTheFile) {
    addLayout({});
    open(vx::Request::Insert);
    Harness& hs = harness();
    // An insert has no record number yet, so the title carries the "(New)" mark in place of the
    // number shown for a change.
    EXPECT_TRUE(hs.win().title().endsWith(q("  (New)")));
    EXPECT_EQ(hs.win().statusText(2), q("Добавить запись"));
    EXPECT_EQ(value("?FRM:COMMENT"), q("Выдано"));
    EXPECT_EQ(value("?FRM:F2"), q("ООО Ромашка"));
    // The window opens with the cursor on the certificate number, the first required field.
    EXPECT_EQ(hs.focus(), feq("?FRM:NOMSV"));
    EXPECT_EQ(hs.win().x(), 20);
    EXPECT_EQ(hs.win().y(), 0);

    // The number and the date of issue are the two fields the save requires; the firm name typed
    // after them is what the record must carry.
    hs.fill("?FRM:NOMSV", "15");
    hs.fill("?FRM:DATAVV", "15.03.2015");
    hs.type("?FRM:F7", q("Колхоз Луч"));
    hs.click("?OK");
    ASSERT_TRUE(ended());
    EXPECT_EQ(response, vx::Response::Completed);
    auto all = certs();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].NOMSV.toInt(), 15);
    EXPECT_EQ(all[0].F2.str(), w("ООО Ромашка"));
    EXPECT_EQ(all[0].F7.str(), w("Колхоз Луч"));
    // The date parts are derived from 15.03.2015 on save: day 15, the genitive month name, and the
    // year kept as its last digits (15), as in DatePartsFollowTheDateOfIssue, where 1999 gives 999
    // and 2000 gives 0.
    EXPECT_EQ(all[0].DAY.toInt(), 15);
    EXPECT_EQ(all[0].MES.str(), w("марта"));
    EXPECT_EQ(all[0].GOD.toInt(), 15);
    // Saving copied the certificate into the form buffer, date parts and DATAV included.
    EXPECT_EQ(F7.str(), w("Колхоз Луч"));
    EXPECT_EQ(MES.str(), w("марта"));
    // DATAV in the buffer holds the date as the day number from fromYmd, not as text.
    EXPECT_EQ(static_cast<std::int32_t>(DATAV), vx::date::fromYmd(2015, 3, 15));
}

TEST_F(EntryForm, ChangeShowsTheNumberAndWritesTheRecord) {
    addLayout({});
    addCert(15);
    open(vx::Request::Change, 15);
    Harness& hs = harness();
    // A change puts the record's number in parentheses after the form's name, with the same two
    // spaces the insert uses before "(New)".
    EXPECT_EQ(hs.win().title(), q("Ветеринарное свидетельство (Форма №1)  (15)"));
    EXPECT_EQ(hs.win().statusText(2), q("Изменить запись"));
    hs.type("?FRM:F3", q("Иванову И. И."));
    hs.click("?OK");
    ASSERT_TRUE(ended());
    EXPECT_EQ(response, vx::Response::Completed);
    auto all = certs();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].F3.str(), w("Иванову И. И."));
}

TEST_F(EntryForm, ViewIsReadOnlyAndAnswersCancelled) {
    addLayout({});
    addCert(15, [] { FRM->F7 = w("Колхоз"); });
    open(vx::Request::View, 15);
    Harness& hs = harness();
    EXPECT_EQ(hs.win().statusText(2), q("Просмотреть запись"));
    EXPECT_EQ(hs.win().title(), q("Ветеринарное свидетельство (Форма №1)"));
    // Entry fields in view are made read-only rather than disabled, so their text can still be
    // selected and read.
    for (const char* n : {"?FRM:F7", "?FRM:NOMSV", "?FRM:DATAVV", "?KOL_SIM"})
        EXPECT_TRUE(hs.prop(feq(n), Prop::ReadOnly).toBool()) << n;
    EXPECT_TRUE(hs.prop(feq("?FRM:F242"), Prop::ReadOnly).toBool());
    // Every control that could change the record or open a picker is disabled, the calendar
    // buttons included.
    for (const char* n : {"?FRM:COMMENT", "?CALENDAR", "?CALENDAR:7", "?BUTTON12", "?OK:2", "?OK:3", "?BUTTON13"})
        EXPECT_TRUE(hs.prop(feq(n), Prop::Disable).toBool()) << n;
    // The spinners, RSH and the two closing buttons stay enabled so the user can move about the
    // form and leave it.
    for (const char* n : {"?SPIN", "?FRM:SPIN1", "?FRM:RSH", "?OK", "?CANCEL"})
        EXPECT_FALSE(hs.prop(feq(n), Prop::Disable).toBool()) << n;
    // In view the OK button only closes: the answer is Cancelled and the stored firm name is
    // unchanged.
    hs.click("?OK");
    ASSERT_TRUE(ended());
    EXPECT_EQ(response, vx::Response::Cancelled);
    EXPECT_EQ(certs().at(0).F7.str(), w("Колхоз"));
}

TEST_F(EntryForm, DeleteShowsNoWindowAndTakesTheAnimalRows) {
    addLayout({});
    addCert(15);
    addCert(16);
    // Two animal rows are linked to certificate 15 through NFORM, with NPP 1 and 2; certificate 16
    // gets none, so any row left after the delete would belong to 15.
    onThread([] {
        RELATE_ANIM->Open();
        for (int i = 1; i <= 2; ++i) {
            ACCESS_ANIM->PrimeRecord();
            ANI->NFORM = 15;
            ANI->NPP = i;
            ACCESS_ANIM->Insert();
        }
        RELATE_ANIM->Close();
    });
    ASSERT_EQ(animals(), 2);
    // A delete runs without a window: the logical thread ends with no interaction at all.
    open(vx::Request::Delete, 15);
    ASSERT_TRUE(ended());
    EXPECT_EQ(response, vx::Response::Completed);
    auto all = certs();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].NOMSV.toInt(), 16);
    // Zero rows means every animal row of certificate 15 went with it, while certificate 16
    // stayed.
    EXPECT_EQ(animals(), 0);
}

TEST_F(EntryForm, RequiredNumberThenDateStopTheSave) {
    addLayout({});
    open(vx::Request::Insert);
    Harness& hs = harness();
    // With both required fields empty the save is refused, the thread stays alive, and focus goes
    // to the number, which is checked first.
    hs.click("?OK");
    EXPECT_TRUE(vx::eng::threadAlive(thread));
    EXPECT_EQ(hs.focus(), feq("?FRM:NOMSV"));
    hs.fill("?FRM:NOMSV", "7");
    hs.click("?OK");
    ASSERT_TRUE(vx::eng::threadAlive(thread)) << response << " " << certs().size();
    // With the number given, the date of issue is the next field that stops the save.
    EXPECT_EQ(hs.focus(), feq("?FRM:DATAVV"));
    EXPECT_TRUE(certs().empty());
    // The refusal shows no numbered message; moving the focus to the field is the only signal.
    EXPECT_TRUE(shown.empty());
    hs.click("?CANCEL");
    ASSERT_TRUE(ended());
    EXPECT_EQ(response, vx::Response::Cancelled);
    EXPECT_TRUE(certs().empty());
}

// A refused value is never saved in place of the one on the screen: the save is void, the field
// shows again what the certificate holds, and only that is written by the next save.
TEST_F(EntryForm, ARefusedDateNumberOrTextIsNeverSavedInPlaceOfTheShownOne) {
    // Each case names a field, a value it accepts, a value it refuses, and the label the message
    // uses for that field.
    struct Case {
        const char* field;
        const char* accepted;  // typed and left first
        const char* refused;   // then typed over it, and the save pressed
        const char* name;      // how the message names the field
    };
    const Case cases[] = {
        {"?FRM:DATAVV", "01.04.2025", "31.02.2025", "от"},
        {"?FRM:NOMSV", "61", "6l", "№"},
        // (A character FORMA1 cannot keep is left out as it is typed: see the next test.)
        {"?FRM:F171", "01.03.2025", "01.03.202x", "Дата исследования"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        addLayout({});
        open(vx::Request::Insert);
        Harness& hs = harness();
        // The number and the date are filled first so that only the refused value can stop the
        // save.
        hs.fill("?FRM:NOMSV", "60");
        hs.fill("?FRM:DATAVV", "01.04.2025");
        hs.fill(c.field, q(c.accepted));
        hs.type(c.field, q(c.refused));
        // Two saves in a row must each be refused with the same message and each must restore the
        // accepted value.
        for (int save = 0; save < 2; ++save) {
            hs.click("?OK");
            // Exactly one dialog is open, the message about the refused value, which must quote
            // that value and the field's label.
            ASSERT_EQ(hs.dialogs().size(), 1u);
            const QString said = hs.dialogs()[0].text;
            EXPECT_TRUE(said.contains(q("«") + q(c.refused) + q("» не подходит для поля «") + q(c.name) + q("»")))
                << said.toStdString();
            // Answering the message dismisses it; the field then shows again what the certificate
            // holds.
            ASSERT_TRUE(hs.answer(vx::eng::btn::Ok));
            EXPECT_EQ(value(c.field), q(c.accepted));
            EXPECT_EQ(hs.focus(), feq(c.field));
            EXPECT_TRUE(certs().empty());
            if (save == 0) hs.type(c.field, q(c.refused));  // and once more, as a hurried user would
        }
        // The third save carries the accepted value and goes through.
        hs.click("?OK");
        ASSERT_TRUE(ended());
        auto all = certs();
        ASSERT_EQ(all.size(), 1u);
        // Only the NOMSV case replaces the number: its accepted 61 is written over the 60 typed
        // first.
        EXPECT_EQ(all[0].NOMSV.toInt(), std::string(c.field) == "?FRM:NOMSV" ? 61 : 60);
        EXPECT_EQ(std::int32_t(all[0].DATAVV), vx::date::fromYmd(2025, 4, 1));
        EXPECT_EQ(all[0].MES.str(), w("апреля"));
        if (std::string(c.field) == "?FRM:F7") {
            EXPECT_EQ(all[0].F7.str(), w(c.accepted));
        }
        if (std::string(c.field) == "?FRM:F171") {
            // A test date is stored as the decimal digits of its day number, not as the dd.mm.yyyy
            // text the field shows.
            EXPECT_EQ(all[0].F171.str(), std::to_string(vx::date::fromYmd(2025, 3, 1)));
        }
        // Every FORMA1 record from the start of key FRM_K1 onwards is deleted, so the next case
        // again begins with an empty file and certs().empty() can hold.
        onThread([] {
            RELATE_FORMA1->Open();
            ACCESS_FORMA1->SetStart(FRM_K1);
            while (ACCESS_FORMA1->TryNext() == 0) ACCESS_FORMA1->Delete();
            RELATE_FORMA1->Close();
        });
        // The harness is torn down so the next case opens a fresh window.
        h.reset();
    }
}

// FORMA1 keeps its text in code page 866: guillemets and dashes, ordinary in firm names, are left
// out of a line as they are typed or pasted; the rest of the line stays, an addition to an accepted
// line too, and the user is told at the field which characters were left out. The save keeps the
// line as it is shown.
TEST_F(EntryForm, ACharacterFORMA1CannotKeepIsLeftOutAndTheLineStays) {
    addLayout({});
    open(vx::Request::Insert);
    Harness& hs = harness();
    hs.fill("?FRM:NOMSV", "60");
    hs.fill("?FRM:DATAVV", "01.04.2025");
    // Any tooltip already showing is hidden first, so the visibility checked below comes from this
    // typing alone.
    QToolTip::hideText();
    hs.type("?FRM:F7", q("Тверская обл., ООО «Ромашка» – ферма №2"));
    // The guillemets and the en dash are dropped but the spaces around the dash remain, hence the
    // double space before "ферма".
    EXPECT_EQ(value("?FRM:F7"), q("Тверская обл., ООО Ромашка  ферма №2"));
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(q("Знаки « » – не вставлены в поле «"))) << QToolTip::text().toStdString();
    // The tooltip names the field by its label, never by the variable name.
    EXPECT_FALSE(QToolTip::text().contains(q("F7")));
    // Leaving the field raises no dialog, because what remains of the line is acceptable.
    hs.tab();
    EXPECT_TRUE(hs.dialogs().empty());
    EXPECT_EQ(value("?FRM:F7"), q("Тверская обл., ООО Ромашка  ферма №2"));
    // The characters-left counter counts what the line holds: a key left out is no character.
    hs.select(feq("?FRM:F7"));
    hs.press(Qt::Key_End);
    const int left = hs.value("?KOL_SIM").trimmed().toInt();
    // Of the four keys only "а" can be kept, so the characters-left counter drops by exactly one.
    hs.keys(q("«а«–"));
    EXPECT_EQ(hs.value("?KOL_SIM").trimmed().toInt(), left - 1);
    // Backspace removes that "а", and the counter and the line are back where they were.
    hs.press(Qt::Key_Backspace);
    EXPECT_EQ(hs.value("?KOL_SIM").trimmed().toInt(), left);
    EXPECT_EQ(value("?FRM:F7"), q("Тверская обл., ООО Ромашка  ферма №2"));
    // An addition to the accepted line, pasted at its end.
    QGuiApplication::clipboard()->setText(q(", д. «Ёлкино»"));
    hs.select(feq("?FRM:F7"));
    hs.press(Qt::Key_End);
    hs.press(Qt::Key_V, Qt::ControlModifier);
    // A paste is filtered the same way as typing: the guillemets around Ёлкино are dropped and the
    // rest is appended.
    EXPECT_EQ(value("?FRM:F7"), q("Тверская обл., ООО Ромашка  ферма №2, д. Ёлкино"));
    hs.tab();
    EXPECT_TRUE(hs.dialogs().empty());
    hs.click("?OK");
    ASSERT_TRUE(ended());
    auto all = certs();
    ASSERT_EQ(all.size(), 1u);
    // The record stores the line exactly as it was shown, without the dropped characters.
    EXPECT_EQ(all[0].F7.str(), w("Тверская обл., ООО Ромашка  ферма №2, д. Ёлкино"));
}

TEST_F(EntryForm, DuplicateNumberIsReportedAndTheWindowStays) {
    addLayout({});
    addCert(15);
    open(vx::Request::Insert);
    Harness& hs = harness();
    hs.fill("?FRM:NOMSV", "15");
    hs.fill("?FRM:DATAVV", "01.02.2020");
    hs.click("?OK");
    // A number already in the file is reported once with the duplicate-key message; the window
    // stays and no second record is written.
    EXPECT_EQ(shown, std::vector<int>{vx::Msg::DuplicateKey});
    EXPECT_TRUE(vx::eng::threadAlive(thread));
    EXPECT_EQ(certs().size(), 1u);
    hs.click("?CANCEL");
    ASSERT_TRUE(ended());
}

// ------------------------------------------------------------------ date parts and calendars

TEST_F(EntryForm, DatePartsFollowTheDateOfIssue) {
    addLayout({});
    struct Case {
        const char* typed;
        int day;
        const char* month;
        int god;
    } cases[] = {{"15.03.2015", 15, "марта", 15}, {"01.12.1999", 1, "декабря", 999}, {"31.01.2000", 31, "января", 0}};
    open(vx::Request::Insert);
    Harness& hs = harness();
    for (const Case& c : cases) {
        hs.fill("?FRM:DATAVV", q(c.typed));
        EXPECT_EQ(var("?FRM:DAY").number().toInt(), c.day) << c.typed;
        EXPECT_EQ(var("?FRM:MES").text(), w(c.month)) << c.typed;
        EXPECT_EQ(var("?FRM:GOD").number().toInt(), c.god) << c.typed;
    }
    // No date: day and year 0, the month name stays.
    hs.type("?FRM:DATAVV", QString());
    hs.press(Qt::Key_Delete);
    hs.tab();
    EXPECT_EQ(var("?FRM:DAY").number().toInt(), 0);
    EXPECT_EQ(var("?FRM:GOD").number().toInt(), 0);
    // The month name keeps the value from the last date typed (31.01.2000), while day and year
    // fall to zero.
    EXPECT_EQ(var("?FRM:MES").text(), w("января"));
    hs.click("?CANCEL");
    ASSERT_TRUE(ended());
}

TEST_F(EntryForm, MonthNamesAreGenitive) {
    const char* names[] = {"января", "февраля", "марта", "апреля", "мая", "июня",
                           "июля", "августа", "сентября", "октября", "ноября", "декабря"};
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(vexlo::entry::monthName(m), w(names[m - 1]));
    // Month 0 has no name and yields an empty string.
    EXPECT_TRUE(vexlo::entry::monthName(0).empty());
}

// The first dialog the harness tracks that is a real QDialog is the calendar; null means no
// calendar opened.
QDialog* openCalendar(Harness& hs) {
    for (auto& d : hs.dialogs())
        if (auto* dlg = qobject_cast<QDialog*>(d.widget)) return dlg;
    return nullptr;
}

TEST_F(EntryForm, CalendarsSetTheDateOfIssueAndTheTestDates) {
    addLayout({});
    open(vx::Request::Insert);
    Harness& hs = harness();

    hs.click("?CALENDAR");
    QDialog* dlg = openCalendar(hs);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), q("Дата выдачи"));
    // The date is chosen on the widget itself and the dialog accepted, as a click on a day would
    // do.
    dlg->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2021, 5, 9));
    dlg->accept();
    // The accepted dialog's result only reaches the form once the event queue has run.
    hs.idle();
    EXPECT_EQ(value("?FRM:DATAVV"), q("09.05.2021"));
    EXPECT_EQ(var("?FRM:MES").text(), w("мая"));
    EXPECT_EQ(var("?FRM:DAY").number().toInt(), 9);

    // A test date: shown as a date, stored as the day number's digits.
    hs.click("?CALENDAR:4");
    dlg = openCalendar(hs);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), q("Дата исследования"));
    dlg->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2021, 4, 1));
    dlg->accept();
    hs.idle();
    const std::int32_t day = vx::date::fromYmd(2021, 4, 1);
    EXPECT_EQ(var("?FRM:F191").text(), std::to_string(day));
    EXPECT_EQ(value("?FRM:F191"), q("01.04.2021"));

    // The calendar starts at the cell's date; closing its window chooses nothing.
    hs.click("?CALENDAR:4");
    dlg = openCalendar(hs);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->findChild<QCalendarWidget*>()->selectedDate(), QDate(2021, 4, 1));
    dlg->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2022, 1, 1));
    dlg->close();
    hs.idle();
    EXPECT_EQ(var("?FRM:F191").text(), std::to_string(day));
    hs.click("?CALENDAR");
    dlg = openCalendar(hs);
    ASSERT_NE(dlg, nullptr);
    // Rejecting the date-of-issue calendar likewise leaves the field unchanged.
    dlg->reject();
    hs.idle();
    EXPECT_EQ(value("?FRM:DATAVV"), q("09.05.2021"));
    hs.click("?CANCEL");
    ASSERT_TRUE(ended());
}

TEST(CalendarClass, StandardColoursAndFirstDay) {
    // The harness alone provides the widget environment; no entry window or data files are needed.
    Harness hs;
    vx::CalendarClass cal;
    // A date listed in Holidays is drawn green, while Saturdays and Sundays are drawn red and
    // other weekdays black.
    cal.Holidays.insert(vx::date::fromYmd(2021, 1, 7));
    std::unique_ptr<QDialog> dlg(cal.Build(q("Дата"), vx::date::fromYmd(2021, 1, 5)));
    auto* c = dlg->findChild<QCalendarWidget*>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->selectedDate(), QDate(2021, 1, 5));
    EXPECT_EQ(c->firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(c->weekdayTextFormat(Qt::Sunday).foreground().color(), QColor(0xFF, 0, 0));
    EXPECT_EQ(c->weekdayTextFormat(Qt::Saturday).foreground().color(), QColor(0xFF, 0, 0));
    EXPECT_EQ(c->weekdayTextFormat(Qt::Monday).foreground().color(), QColor(0, 0, 0));
    EXPECT_EQ(c->dateTextFormat(QDate(2021, 1, 7)).foreground().color(), QColor(0, 0x80, 0));
    // DateOf reads the dialog's selected date back as a day number, here the date the dialog was
    // built with.
    EXPECT_EQ(vx::CalendarClass::DateOf(dlg.get()), vx::date::fromYmd(2021, 1, 5));
    // Outside a logical thread nothing can wait for the user: no choice.
    EXPECT_EQ(cal.Ask(q("Дата"), 0), 2);
}

TEST_F(EntryForm, FirstSpeciesFillsAnEmptyDescriptionAndBlankHidesThePictures) {
    addLayout({});
    // With BLANK set to 0, neither picture of the blank is drawn: each has no text and paints a
    // single plain colour.
    BLANK = 0;
    open(vx::Request::Insert);
    Harness& hs = harness();
    // Neither picture of the blank is drawn any more.
    for (const char* n : {"?IMAGE1", "?IMAGE2"}) {
        EXPECT_TRUE(hs.prop(feq(n), Prop::Text).toString().isEmpty()) << n;
        EXPECT_TRUE(onePlainColour(hs.control(feq(n))->widget)) << n;
    }
    // The first species entered fills an empty description with its leading spaces trimmed; a
    // later species leaves that description alone.
    hs.fill("?FRM:F4", q("  коровы"));
    EXPECT_EQ(var("?FRM:OPIS").text(), w("коровы"));
    hs.fill("?FRM:F4", q("овцы"));
    EXPECT_EQ(var("?FRM:OPIS").text(), w("коровы"));
    hs.click("?CANCEL");
    ASSERT_TRUE(ended());
}

// ------------------------------------------------------------------ form buffer

TEST_F(EntryForm, FormBufferRoundTripCutsToTheBufferWidths) {
    addLayout({});
    // The values are longer than the buffer fields, so the copy into the buffer must cut them to
    // 20 characters.
    const std::string long120(120, 'x');
    const std::string f1(27, 'a');
    addCert(15, [&] {
        FRM->Z1 = w("Новгородская область");
        FRM->Z2 = w("Боровичский район");
        FRM->F1 = f1;
        FRM->F3 = w("Петрову");
        FRM->F42 = long120;
        FRM->F232 = w("августа");
        FRM->F351 = w("мая");
        FRM->F50 = w("Сидоров С. С.");
        FRM->DAY = 15;
        FRM->MES = w("марта");
        FRM->GOD = 15;
    });
    open(vx::Request::Change, 15);
    Harness& hs = harness();
    // Pressing this button copies the record into the form buffer; cancelling afterwards keeps
    // that copy.
    hs.click("?OK:2");
    hs.click("?CANCEL");
    ASSERT_TRUE(ended());
    EXPECT_EQ(F42.str(), std::string(20, 'x'));
    EXPECT_EQ(F1.str(), std::string(20, 'a'));
    EXPECT_EQ(F2.str(), w("ООО Ромашка"));
    // DATAV ends as the day number of 15.03.2015, the same date the date parts describe.
    EXPECT_EQ(static_cast<std::int32_t>(DATAV), vx::date::fromYmd(2015, 3, 15));

    // A new certificate for another counterparty takes everything back but F2 and the date.
    open(vx::Request::Insert, 0, [] { FRM->F2 = w("ИП Кузнецов"); });
    // Taking the buffer back restores the lines and date parts but leaves F2 and the date of issue
    // (day number 0) as the new record had them.
    hs.click("?OK:3");
    EXPECT_EQ(var("?FRM:F42").text(), std::string(20, 'x'));
    EXPECT_EQ(var("?FRM:F1").text(), std::string(20, 'a'));
    EXPECT_EQ(var("?FRM:F3").text(), w("Петрову"));
    EXPECT_EQ(var("?FRM:F232").text(), w("августа"));
    EXPECT_EQ(var("?FRM:F351").text(), w("мая"));
    EXPECT_EQ(var("?FRM:F50").text(), w("Сидоров С. С."));
    EXPECT_EQ(var("?FRM:Z1").text(), w("Новгородская область"));
    EXPECT_EQ(var("?FRM:MES").text(), w("марта"));
    EXPECT_EQ(var("?FRM:DAY").number().toInt(), 15);
    EXPECT_EQ(var("?FRM:F2").text(), w("ИП Кузнецов"));
    EXPECT_EQ(var("?FRM:DATAVV").number().toInt(), 0);
    EXPECT_EQ(value("?FRM:F42"), QString(20, QLatin1Char('x')));
    hs.click("?CANCEL");
    ASSERT_TRUE(ended());
}

// The close box copies the lines into the form buffer as a save does, the line still being typed
// included, whether it follows every key (F7, F48) or is taken when left (F47).
TEST_F(EntryForm, TheCloseBoxCopiesTheLineBeingTyped) {
    addLayout({});
    struct Case {
        const char* field;
        vx::VarRef global;
    };
    // Each case pairs a field with the global the close box must copy it into.
    const Case cases[] = {{"?FRM:F7", vexlo::findGlobal("F7")}, {"?FRM:F47", vexlo::findGlobal("F47")},
                          {"?FRM:F48", vexlo::findGlobal("F48")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        vx::VarRef global = c.global;
        ASSERT_TRUE(global.valid());
        // The global is cleared first, so a value found in it afterwards can only have come from
        // the close box.
        global.setText("");
        open(vx::Request::Insert);
        Harness& hs = harness();
        vx::eng::Window& win = hs.win();
        const int f = feq(c.field);
        // Walking up from the field through its parents, every tab page on the way is selected, so
        // the field is visible and can take keys.
        for (int p = win.control(f)->parentIndex; p >= 0; p = win.desc().controls[p].parent)
            if (const vx::eng::Control* t = win.control(win.desc().controls[p].feq); t && t->type == vx::eng::CType::Tab)
                hs.tabTo(win.desc().controls[t->parentIndex].feq, t->tabIndex);
        hs.type(f, q("Иванов И. И."));
        // A close event is sent to the outer window, as the window's close box would send it.
        QCloseEvent e;
        QApplication::sendEvent(win.outer(), &e);
        ASSERT_TRUE(ended());
        EXPECT_EQ(response, vx::Response::Cancelled);
        EXPECT_EQ(global.text(), w("Иванов И. И."));
        h.reset();
    }
}

TEST_F(EntryForm, ClosingCopiesTheLinesButNotTheDateParts) {
    addLayout({});
    // The buffer's date parts are set to values that differ from the typed date, so the test can
    // see they are not overwritten.
    MES = w("июня");
    DAY = 3;
    open(vx::Request::Insert);
    Harness& hs = harness();
    hs.fill("?FRM:DATAVV", "15.03.2015");
    hs.type("?FRM:F16", q("Областная лаборатория"));
    hs.click("?CANCEL");
    ASSERT_TRUE(ended());
    EXPECT_EQ(response, vx::Response::Cancelled);
    // Cancel still copies the typed line into the buffer, and the primed firm name with it.
    EXPECT_EQ(F16.str(), w("Областная лаборатория"));
    EXPECT_EQ(F2.str(), w("ООО Ромашка"));
    // The date parts keep the buffer's June 3 even though 15.03.2015 was typed; only a save copies
    // them.
    EXPECT_EQ(MES.str(), w("июня"));
    EXPECT_EQ(DAY.toInt(), 3);
    EXPECT_TRUE(certs().empty());
}

TEST_F(EntryForm, BlankHeaderLinesAndPriceTakeTheDefaults) {
    addLayout({});
    addCert(15, [] {
        // A header line made only of spaces counts as blank and takes the buffer's value, as Z4
        // does, which the certificate never sets.
        FRM->Z1 = "   ";
        FRM->Z3 = w("Своя станция");
    });
    Z1 = w("Буферная область");
    Z3 = w("Буферная станция");
    Z4 = w("Буферная строка");
    CENA = dec("350.50");
    open(vx::Request::Change, 15);
    EXPECT_EQ(var("?FRM:Z1").text(), w("Буферная область"));
    // A header line the certificate fills itself keeps its own value over the buffer's.
    EXPECT_EQ(var("?FRM:Z3").text(), w("Своя станция"));
    EXPECT_EQ(var("?FRM:Z4").text(), w("Буферная строка"));
    // The price is taken from the buffer value CENA set before opening.
    EXPECT_EQ(var("?FRM:CENA").number(), dec("350.50"));
    harness().click("?CANCEL");
    ASSERT_TRUE(ended());
}

}  // namespace
