// What a text field takes as it is typed: only characters its variable's code page (or its file's)
// can keep, and no more of them than the variable stores. A character it cannot keep is never
// inserted, whether typed, pasted or dropped: the rest of the line stays as typed, and the user is
// told which characters were left out; a paste longer than the field says what did not fit.
#include "window_impl.h"

#include <QValidator>

namespace vx::eng {

namespace {

// "52 знаков", "1 знака" (after "не более").
QString signs(int n) {
    const bool one = n % 10 == 1 && n % 100 != 11;
    return QString::number(n) + (one ? QStringLiteral(" знака") : QStringLiteral(" знаков"));
}

class KeepGuard : public QValidator {
public:
    KeepGuard(WindowImpl* d, int feq, QLineEdit* le) : QValidator(le), d_(d), feq_(feq), last_(le->text()) {}

    State validate(QString& input, int& pos) const override {
        Control* c = d_->ctl(feq_);
        if (d_->suppress || !c) {  // the engine shows a variable: taken as it is
            last_ = input;
            return Acceptable;
        }
        // What this change inserted: the text between what it kept of the line before and after.
        qsizetype head = 0;
        while (head < input.size() && head < last_.size() && input.at(head) == last_.at(head)) ++head;
        qsizetype tail = 0;
        while (tail < input.size() - head && tail < last_.size() - head &&
               input.at(input.size() - 1 - tail) == last_.at(last_.size() - 1 - tail))
            ++tail;
        const QString inserted = input.mid(head, input.size() - head - tail);
        if (inserted.isEmpty()) {
            last_ = input;
            return Acceptable;
        }
        const QString bad = cp::unstorable(inserted, c->oem);
        QString kept;
        kept.reserve(inserted.size());
        for (qsizetype i = 0; i < inserted.size(); ++i) {
            QString one(inserted.at(i));
            if (inserted.at(i).isHighSurrogate() && i + 1 < inserted.size()) one += inserted.at(++i);
            if (bad.isEmpty() || cp::unstorable(one, c->oem).isEmpty()) kept += one;
        }
        // The field keeps as many characters as its variable (a stored text already longer is
        // not cut, nor may it grow).
        QString cut;
        const int most = std::max<int>(c->inputWidth, static_cast<int>(last_.size()));
        const qsizetype over = head + kept.size() + tail - most;
        if (c->inputWidth > 0 && over > 0) {
            cut = kept.right(over);
            kept.chop(over);
            if (inserted.size() == 1) cut.clear();  // one key more than fits: typing stops, as ever
        }
        if (!bad.isEmpty() || !cut.isEmpty()) d_->tellLeftOut(*c, bad, cut);
        // A key whose character was left out changed nothing: no keystroke to report.
        if (!c->keysLeftOut.empty() && !bad.isEmpty() && kept.isEmpty() && input.size() == last_.size() + inserted.size())
            c->keysLeftOut.back() = true;
        input = input.left(head) + kept + input.right(tail);
        pos = static_cast<int>(head + kept.size());
        last_ = input;
        return Acceptable;
    }

private:
    WindowImpl* d_;
    int feq_;
    mutable QString last_;  // the line as it was last taken
};

}  // namespace

void WindowImpl::guardTyping(Control& c, QLineEdit* le) {
    // Numbers and dates: their pictures judge what was typed when the edit ends.
    if (!c.var.valid() || !c.var.isText() || (c.pic && c.pic->kind != pic::Kind::String)) {
        if (c.inputWidth > 0) le->setMaxLength(c.inputWidth);
        return;
    }
    le->setValidator(new KeepGuard(this, c.feq, le));
}

// Told once for each change, without a box that would take the keys still being typed: a tip at
// the field and the status line say what was left out of it.
void WindowImpl::tellLeftOut(Control& c, const QString& bad, const QString& cut) {
    QStringList parts;
    const QString name = fieldName(c);
    // Every character left out of the line since it was last shown or taken, each once.
    for (qsizetype i = 0; i < bad.size(); ++i) {
        QString one(bad.at(i));
        if (bad.at(i).isHighSurrogate() && i + 1 < bad.size()) one += bad.at(++i);
        if (!c.leftOutChars.contains(one)) c.leftOutChars << one;
    }
    if (!bad.isEmpty()) {
        const QStringList& l = c.leftOutChars;
        parts << (l.size() == 1 ? QStringLiteral("Знак %1 не вставлен в поле «%2»: такой знак в нём не сохраняется.")
                                : QStringLiteral("Знаки %1 не вставлены в поле «%2»: такие знаки в нём не сохраняются."))
                     .arg(l.join(QLatin1Char(' ')), name);
    }
    if (!cut.isEmpty())
        parts << QStringLiteral("В поле «%1» помещается не более %2: не вставлено «%3».").arg(name, signs(c.inputWidth), cut);
    c.leftOut = parts.join(QLatin1Char(' '));
    const int feq = c.feq;
    QMetaObject::invokeMethod(
        this,
        [this, feq] {
            Control* k = ctl(feq);
            if (!k || !k->widget || closed) return;
            QWidget* w = k->widget;
            QToolTip::showText(w->mapToGlobal(QPoint(0, w->height())), k->leftOut, w, QRect(), 8000);
            if (QLabel* z = msgZone()) z->setText(k->leftOut);
        },
        Qt::QueuedConnection);
}

}  // namespace vx::eng
