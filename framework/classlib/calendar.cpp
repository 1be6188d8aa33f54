/*
 * Shows a month calendar in a modal dialog and converts between the program's integer day numbers
 * and QDate. Build assembles the dialog: the allowed range, the weekday, weekend and holiday
 * colours, the starting selection and the buttons. DateOf finds the calendar again by its object
 * name and reads the selection, so the name set in Build and the name searched in DateOf must stay
 * the same. Ask chains Build, the engine's dialog runner and DateOf, then stores Response and
 * SelectedDate. AskDateInto wraps Ask for a date field shown in a window.
 */
#include "calendar.h"

#include <QCalendarWidget>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <memory>

#include "framework/classlib/windowmanager.h"
#include "framework/engine/fonts.h"
#include "framework/engine/message.h"
#include "framework/engine/window.h"
#include "framework/types/date.h"

namespace vx {

namespace {

// A day that date::toYmd cannot convert gives an invalid QDate, which Build skips for holidays and
// replaces with today for the start.
QDate qdateOf(std::int32_t day) {
    auto ymd = date::toYmd(day);
    return ymd ? QDate(ymd->year, ymd->month, ymd->day) : QDate();
}

// An invalid date maps to 0, and Ask treats 0 as no choice.
std::int32_t dayOf(const QDate& d) { return d.isValid() ? date::fromYmd(d.year(), d.month(), d.day()) : 0; }

// Only the text colour is set; bgr is in the header's 0x00BBGGRR form and eng::colorOf turns it
// into a colour.
QTextCharFormat colored(int bgr) {
    QTextCharFormat f;
    f.setForeground(eng::colorOf(bgr));
    return f;
}

}  // namespace

QDialog* CalendarClass::Build(const QString& title, std::int32_t start, QWidget* parent) const {
    auto* dlg = new QDialog(parent);
    dlg->setWindowTitle(title);
    auto* lay = new QVBoxLayout(dlg);
    auto* cal = new QCalendarWidget(dlg);
    // DateOf looks the widget up by this exact name; renaming it here alone makes every read
    // return 0.
    cal->setObjectName(QStringLiteral("calendar"));
    cal->setMinimumDate(qdateOf(1));
    cal->setMaximumDate(qdateOf(date::maxDay()));
    // Qt::DayOfWeek runs Monday 1 to Sunday 7, the same numbering as FirstWeekday, so the cast is
    // direct. Any value outside 1..7 falls back to Monday.
    const int first = FirstWeekday >= 1 && FirstWeekday <= 7 ? FirstWeekday : 1;
    cal->setFirstDayOfWeek(static_cast<Qt::DayOfWeek>(first));
    for (int d = Qt::Monday; d <= Qt::Sunday; ++d)
        cal->setWeekdayTextFormat(static_cast<Qt::DayOfWeek>(d),
                                  colored(d == Qt::Saturday || d == Qt::Sunday ? WeekendColor : WeekdayColor));
    // Holidays that do not convert to a valid date are skipped silently.
    for (std::int32_t h : Holidays)
        if (QDate q = qdateOf(h); q.isValid()) cal->setDateTextFormat(q, colored(HolidayColor));
    // A start of 0 or less, or one that does not convert, opens the calendar at today's date.
    const QDate at = start > 0 ? qdateOf(start) : QDate();
    cal->setSelectedDate(at.isValid() ? at : QDate::currentDate());
    lay->addWidget(cal);
    auto* bb = new QDialogButtonBox(dlg);
    bb->addButton(QString::fromUtf8("Выбрать"), QDialogButtonBox::AcceptRole);
    bb->addButton(QString::fromUtf8("Отмена"), QDialogButtonBox::RejectRole);
    lay->addWidget(bb);
    QObject::connect(bb, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    // activated fires on a double click or Enter on a day, so the dialog closes as accepted
    // without pressing the button.
    if (SelectOnClose) QObject::connect(cal, &QCalendarWidget::activated, dlg, &QDialog::accept);
    return dlg;
}

// A null dialog or one without the named calendar child yields 0, the same as no choice.
std::int32_t CalendarClass::DateOf(const QDialog* dialog) {
    if (!dialog) return 0;
    auto* cal = dialog->findChild<QCalendarWidget*>(QStringLiteral("calendar"));
    return cal ? dayOf(cal->selectedDate()) : 0;
}

int CalendarClass::Ask(const QString& title, std::int32_t start) {
    eng::Window* w = eng::Window::current();
    // The unique_ptr deletes the dialog when Ask returns. It is parented to the current window's
    // outer widget when there is one.
    std::unique_ptr<QDialog> dlg(Build(title, start, w ? w->outer() : nullptr));
    const bool chosen = eng::runDialog(dlg.get()) == QDialog::Accepted;
    const std::int32_t day = chosen ? DateOf(dlg.get()) : 0;
    // An accepted dialog whose selection converts to 0 still counts as cancelled. SelectedDate
    // changes only on a real choice.
    if (chosen && day > 0) {
        SelectedDate = day;
        Response = 1;
    } else {
        Response = 2;
    }
    return Response;
}

// Update runs before the dialog and Reset(true) runs after it whatever the outcome. The date and
// the control's display change only when Ask completes.
void AskDateInto(CalendarClass& cal, WindowManager& wm, const QString& title, LONG& date, int entry) {
    wm.Update();
    cal.SelectOnClose = true;
    cal.Ask(title, std::int32_t(date));
    if (cal.Response == Response::Completed) {
        date = cal.SelectedDate;
        wm.Win().display(entry);
    }
    wm.Reset(true);
}

}  // namespace vx
