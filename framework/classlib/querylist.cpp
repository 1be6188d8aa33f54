/*
 * Builds a query over a list of items and lets the user edit it in a dialog. Each item holds a
 * filter expression, a title, a picture, an operator index and a typed value; GetFilter joins the
 * items that have a value into one condition string with AND. Named quick queries are stored in
 * the INI section `family_`: a "QuickQueries" count, then entries "QuickQuery1" to "QuickQueryN".
 * QueryListVisual::Ask shows one row per item, edits the items in place, and keeps the dialog's
 * size and place in the INI file.
 */
#include "querylist.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "framework/engine/message.h"
#include "framework/engine/window.h"
#include "framework/types/codepage.h"
#include "framework/types/date.h"
#include "framework/types/picture.h"
#include "framework/types/values.h"

namespace vx {

// The combo box index is stored directly as an item's op, so this order sets the operator numbers.
// The first six are the comparisons that GetFilter indexes in its own table; the last two are
// "begins with" and "contains".
QStringList QueryListClass::OpNames() {
    return {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"), QStringLiteral(">"),
            QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("Начинается с"), QStringLiteral("Содержит")};
}

void QueryListClass::Init(QueryListVisual& visual, IniClass* ini, const QString& family, ErrorClass* errors) {
    visual_ = &visual;
    ini_ = ini;
    family_ = family;
    errors_ = errors;
    // Init empties the list, so AddItem calls must come after it.
    items_.clear();
}

void QueryListClass::Kill() {
    items_.clear();
    visual_ = nullptr;
}

void QueryListClass::AddItem(const std::string& expression, const QString& title, const std::string& picture, int flag) {
    Item it;
    it.expression = expression;
    it.title = title;
    it.picture = picture;
    it.flag = flag;
    items_.push_back(std::move(it));
}

void QueryListClass::Reset() {
    for (Item& it : items_) {
        it.op = Eq;
        it.value.clear();
    }
}

bool QueryListClass::Ask() {
    if (!visual_) return false;
    // Clear, loading a quick query and saving all change `items_` while the dialog is open, so on
    // cancel the snapshot brings back the items as they were. A quick query already written to the
    // INI file stays written.
    const std::vector<Item> before = items_;
    if (visual_->Ask(*this)) return true;
    items_ = before;
    return false;
}

namespace {
// The typed value as the filter compares it.
std::string filterValue(const QueryListClass::Item& it) {
    std::string v(clip(it.value));
    // The picture's second character picks the kind. For example, "@d6" is read as a date and
    // "@n10.2" as a number; any other picture is treated as text.
    const bool date = it.picture.size() > 1 && (it.picture[1] == 'd' || it.picture[1] == 'D');
    const bool number = it.picture.size() > 1 && (it.picture[1] == 'n' || it.picture[1] == 'N');
    if (date) {
        // A parsed date becomes its number written as digits, with a short year taken from the
        // current year. Text that cannot be parsed is passed on as typed.
        if (auto d = pic::parseDate(v, date::currentYear())) return std::to_string(*d);
        return v;
    }
    if (number) {
        if (auto p = pic::parse(it.picture))
            if (auto n = pic::parseNumber(*p, v)) return n->toString();
        return v;
    }
    // A text value is upper-cased in code page 1251 before it is compared.
    return cp::upper1251(v);
}
}  // namespace

std::string QueryListClass::GetFilter() const {
    static const char* ops[] = {"=", "<>", "<", ">", "<=", ">="};
    std::string out;
    for (const Item& it : items_) {
        // An item whose value is blank adds nothing, so if every value is blank the filter is
        // empty.
        if (clip(it.value).empty()) continue;
        const std::string v = filterValue(it);
        std::string cond;
        // The length is that of the converted value. For example, "ABC" gives SUB(expr,1,3) =
        // 'ABC' (quoted by quoteText).
        if (it.op == Begins)
            cond = "SUB(" + it.expression + ",1," + std::to_string(v.size()) + ") = " + quoteText(v);
        else if (it.op == Contains)
            cond = "INSTRING(" + quoteText(v) + "," + it.expression + ",1,1)";
        else
            cond = it.expression + " " + ops[std::clamp(it.op, 0, 5)] + " " + quoteText(v);
        if (!out.empty()) out += " AND ";
        out += cond;
    }
    return out;
}

QStringList QueryListClass::QuickNames() const {
    QStringList names;
    if (!ini_) return names;
    // Entries whose text has no tab, or starts with a tab, give no name.
    const int n = ini_->Fetch(family_, QStringLiteral("QuickQueries"), QStringLiteral("0")).toInt();
    for (int i = 1; i <= n; ++i) {
        const QString s = ini_->Fetch(family_, QStringLiteral("QuickQuery%1").arg(i));
        const int tab = s.indexOf(QLatin1Char('\t'));
        if (tab > 0) names << s.left(tab);
    }
    return names;
}

// A saved query: its name, then per line "index:op:value", separated by tabs.
bool QueryListClass::SaveQuery(const QString& name) {
    if (!ini_) return false;
    QString n = name.trimmed();
    // A tab separates the fields of an entry, so tabs are removed from the name, and a name that
    // ends up empty is refused.
    n.remove(QLatin1Char('\t'));
    if (n.isEmpty()) return false;
    QString entry = n;
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        // Only items with a value are saved. For example, name "Q" with item 2 set to op 1 and
        // value "X" is stored as "Q\t2:1:X".
        if (clip(items_[i].value).empty()) continue;
        QString v = cp::fromCp1251(clip(items_[i].value));
        v.remove(QLatin1Char('\t'));
        entry += QStringLiteral("\t%1:%2:%3").arg(i).arg(items_[i].op).arg(v);
    }
    QStringList names = QuickNames();
    int at = static_cast<int>(names.indexOf(n));
    // A new name is added at the end: the count is raised first, then the entry is written. An
    // existing name has its entry overwritten at the same number.
    if (at < 0) {
        at = static_cast<int>(names.size());
        if (!ini_->Update(family_, QStringLiteral("QuickQueries"), QString::number(at + 1))) return false;
    }
    return ini_->Update(family_, QStringLiteral("QuickQuery%1").arg(at + 1), entry);
}

bool QueryListClass::LoadQuery(const QString& name) {
    if (!ini_) return false;
    const int at = static_cast<int>(QuickNames().indexOf(name.trimmed()));
    if (at < 0) return false;
    const QStringList parts = ini_->Fetch(family_, QStringLiteral("QuickQuery%1").arg(at + 1)).split(QLatin1Char('\t'));
    // Items missing from the saved entry come back as "=" with an empty value.
    Reset();
    for (int k = 1; k < parts.size(); ++k) {
        const QString& p = parts[k];
        const int c1 = p.indexOf(QLatin1Char(':'));
        const int c2 = c1 < 0 ? -1 : p.indexOf(QLatin1Char(':'), c1 + 1);
        // A part needs two colons. Everything after the second colon is the value, so the value
        // itself may contain colons.
        if (c2 < 0) continue;
        const int i = p.left(c1).toInt();
        // Indexes outside the current item list are skipped.
        if (i < 0 || i >= static_cast<int>(items_.size())) continue;
        items_[i].op = std::clamp(p.mid(c1 + 1, c2 - c1 - 1).toInt(), 0, static_cast<int>(Contains));
        items_[i].value = cp::toCp1251(p.mid(c2 + 1));
    }
    return true;
}

// ------------------------------------------------------------------ the dialog

namespace {

QPushButton* namedButton(const QString& text, const QString& name) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    return b;
}

// One row per item: its title, the operator and the value, the value as typed.
struct ItemRows {
    std::vector<QComboBox*> ops;
    std::vector<QLineEdit*> values;

    // The widgets are named op1/value1 and so on, counting from 1 while the items count from 0.
    QGridLayout* build(const std::vector<QueryListClass::Item>& items) {
        auto* grid = new QGridLayout;
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            grid->addWidget(new QLabel(items[i].title), i, 0);
            auto* op = new QComboBox;
            op->setObjectName(QStringLiteral("op%1").arg(i + 1));
            op->addItems(QueryListClass::OpNames());
            op->setCurrentIndex(items[i].op);
            auto* val = new QLineEdit(cp::fromCp1251(clip(items[i].value)));
            val->setObjectName(QStringLiteral("value%1").arg(i + 1));
            grid->addWidget(op, i, 1);
            grid->addWidget(val, i, 2);
            ops.push_back(op);
            values.push_back(val);
        }
        return grid;
    }
    // The rows into the items.
    void collect(std::vector<QueryListClass::Item>& items) const {
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            // If nothing is selected (index -1), the operator is stored as 0.
            items[i].op = ops[i]->currentIndex() < 0 ? 0 : ops[i]->currentIndex();
            items[i].value = cp::toCp1251(values[i]->text());
        }
    }
    // The items into the rows.
    void show(const std::vector<QueryListClass::Item>& items) const {
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            ops[i]->setCurrentIndex(items[i].op);
            values[i]->setText(cp::fromCp1251(clip(items[i].value)));
        }
    }
};

// The dialog's size and place as the query's INI section last kept them.
void restorePlace(QDialog& dlg, IniClass& ini, const QString& section) {
    // FetchPlace marks a missing position with a value beyond every screen.
    if (const std::optional<WindowPlace> p = ini.FetchPlace(section, true)) {
        // A size is applied only when both dimensions are positive.
        if (p->width > 0 && p->height > 0) dlg.resize(p->width, p->height);
        // move() places the frame; a place saved off this screen opens where it can be seen whole.
        if (p->x <= 32767) {
            const QMargins m = eng::topLevelFrameMargins();
            dlg.move(eng::frameInSight(QRect(QPoint(p->x, p->y), dlg.size().grownBy(m))).topLeft());
        }
    }
}

// The place is saved as resizable and neither maximised nor minimised, so the position and the
// size are all kept.
void keepPlace(const QDialog& dlg, IniClass& ini, const QString& section) {
    WindowPlace p;
    p.resizable = true;
    p.x = dlg.x();
    p.y = dlg.y();
    p.width = dlg.width();
    p.height = dlg.height();
    ini.UpdatePlace(section, p);
}

}  // namespace

// The items are changed in place. The rows are read back on OK; clear and loading a quick query
// change the items at once.
bool QueryListVisual::Ask(QueryListClass& q) {
    auto& items = q.Items();
    eng::Window* owner = eng::Window::current();
    QDialog dlg(owner ? owner->outer() : nullptr);
    dlg.setObjectName(QStringLiteral("QueryListVisual"));
    dlg.setWindowTitle(QStringLiteral("Запрос"));
    auto* top = new QVBoxLayout(&dlg);
    ItemRows rows;
    top->addLayout(rows.build(items));
    auto* quick = new QHBoxLayout;
    auto* names = new QComboBox;
    names->setObjectName(QStringLiteral("quickName"));
    names->setEditable(true);
    names->addItems(q.QuickNames());
    // No name is selected at first, so the text is empty, and SaveQuery refuses an empty name.
    names->setCurrentIndex(-1);
    auto* save = namedButton(QStringLiteral("Сохранить"), QStringLiteral("quickSave"));
    quick->addWidget(names, 1);
    quick->addWidget(save);
    top->addLayout(quick);
    auto* buttons = new QHBoxLayout;
    auto* ok = namedButton(QStringLiteral("ОК"), QStringLiteral("ok"));
    ok->setDefault(true);
    auto* cancel = namedButton(QStringLiteral("Отмена"), QStringLiteral("cancel"));
    auto* clear = namedButton(QStringLiteral("Очистить"), QStringLiteral("clear"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(clear);
    top->addLayout(buttons);

    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    QObject::connect(clear, &QPushButton::clicked, &dlg, [&] {
        q.Reset();
        rows.show(items);
    });
    QObject::connect(save, &QPushButton::clicked, &dlg, [&] {
        // The rows are read into the items first so that what is typed gets saved. The name is
        // added to the list only when the save succeeds and the name is not there yet.
        rows.collect(items);
        if (q.SaveQuery(names->currentText()) && names->findText(names->currentText().trimmed()) < 0)
            names->addItem(names->currentText().trimmed());
    });
    QObject::connect(names, QOverload<int>::of(&QComboBox::activated), &dlg, [&](int i) {
        // Choosing a saved name loads it and redraws the rows. If the name is not found, the rows
        // stay as they are.
        if (q.LoadQuery(names->itemText(i))) rows.show(items);
    });
    IniClass* ini = q.Ini();
    if (ini) restorePlace(dlg, *ini, q.PlaceSection());
    const int result = eng::runDialog(&dlg);
    // The place is kept whether the dialog was accepted or cancelled.
    if (ini) keepPlace(dlg, *ini, q.PlaceSection());
    if (result != QDialog::Accepted) return false;
    rows.collect(items);
    return true;
}

}  // namespace vx
