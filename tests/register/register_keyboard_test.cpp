// The register for a clerk at the keyboard: typing into the certificate list after the list was
// moved another way, and the place the list keeps after a form.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTabWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "register_fixture.h"

namespace {

using namespace register_test;

// Three counterparties, a certificate of each in turn: numbers 1..n, name by n % 3.
std::vector<Cert> manyCertificates(int n) {
    static const char* names[] = {"Альфа", "Бета", "Гамма"};
    std::vector<Cert> out;
    for (int i = 1; i <= n; ++i) out.push_back({i, names[i % 3], 80000 + i, 0, ""});
    return out;
}

class RegisterKeys : public Register {
protected:
    // The certificate highlighted now.
    int highlighted() {
        const int row = h->prop(10, Prop::Selected).toInt();
        return row ? std::stoi(cell(10, row, 1)) : 0;
    }
    void typeKeys(const char* utf8) {
        for (const QChar ch : QString::fromUtf8(utf8)) h->keys(QString(ch));
    }
};

// Every way of moving the list but typing ends the typed text: the next number typed lands on
// that number, not on the text typed before it and the new one together.
TEST_F(RegisterKeys, TheLocatorForgetsWhatWasTypedOnceTheListMovesAnotherWay) {
    data({"Альфа", "Бета", "Гамма"}, manyCertificates(300));
    open();
    struct Move {
        const char* how;
        std::function<void()> move;
    };
    const std::vector<Move> moves = {
        {"Ctrl+Home", [&] { h->press(Qt::Key_Home, Qt::ControlModifier); }},
        {"a click on a row", [&] { h->chooseRow(10, 3); }},
        {"a click on the highlighted row", [&] { h->chooseRow(10, h->prop(10, Prop::Selected).toInt()); }},
        {"PageDown", [&] { h->press(Qt::Key_PageDown); }},
        {"the arrow down", [&] { h->press(Qt::Key_Down); }},
        {"Ctrl+End", [&] { h->press(Qt::Key_End, Qt::ControlModifier); }},
    };
    // Tab 3, by number.
    h->tabTo(11, 3);
    h->select(10);
    for (const Move& m : moves) {
        SCOPED_TRACE(m.how);
        typeKeys("20");
        EXPECT_EQ(highlighted(), 20);
        m.move();
        typeKeys("25");
        EXPECT_EQ(highlighted(), 25);
        m.move();
        typeKeys("7");
        EXPECT_EQ(highlighted(), 7);
        m.move();
    }
    // Tab 2, by counterparty name: the first certificate of the name typed.
    h->tabTo(11, 2);
    h->select(10);
    for (const Move& m : moves) {
        SCOPED_TRACE(std::string("tab 2, ") + m.how);
        typeKeys("бе");
        EXPECT_EQ(highlighted(), 1);  // the first "Бета"
        m.move();
        typeKeys("г");
        EXPECT_EQ(highlighted(), 2);  // the first "Гамма"
        m.move();
        typeKeys("а");
        EXPECT_EQ(highlighted(), 3);  // the first "Альфа"
        m.move();
    }
    // Tab 1, one counterparty's certificates: the range fixes the name, typing moves nothing.
    h->tabTo(11, 1);
    h->chooseRow(10, 2);
    const int here = highlighted();
    typeKeys("бе");
    h->press(Qt::Key_Down);
    typeKeys("г");
    EXPECT_EQ(highlighted(), here + 3);
    h->win().close();
}

// "Удалить документ" and a change cancelled keep the list where it was: the row after the deleted
// one takes its place on the page (the one before it at the end of the order).
TEST_F(RegisterKeys, AfterADeleteOrACancelTheListStaysAtItsPlace) {
    data({"Альфа", "Бета", "Гамма"}, manyCertificates(300));
    open();
    struct Case {
        const char* how;
        int tab;
        int pages;      // PageDown from the top before the form
        bool cancel;    // "Изменить документ", then "Выйти без сохранения"
    };
    for (const Case& k : {Case{"tab 3, delete", 3, 5, false}, Case{"tab 3, cancel", 3, 5, true},
                          Case{"tab 2, delete", 2, 8, false}, Case{"tab 2, cancel", 2, 8, true},
                          Case{"tab 3, delete at the end", 3, 100, false}}) {
        SCOPED_TRACE(k.how);
        h->tabTo(11, k.tab);
        h->select(10);
        h->press(Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < k.pages; ++i) h->press(Qt::Key_PageDown);
        const bool atEnd = k.pages == 100;
        if (!atEnd)
            for (int i = 0; i < 3; ++i) h->press(Qt::Key_Down);
        const std::vector<int> before = numbers();
        const int row = h->prop(10, Prop::Selected).toInt();
        ASSERT_GT(row, 1);
        const int chosen = before[static_cast<std::size_t>(row - 1)];
        ASSERT_NE(before.front(), 1);
        if (k.cancel) {
            h->click(18);
            h->click("?CANCEL");
            EXPECT_EQ(numbers(), before);
            EXPECT_EQ(highlighted(), chosen);
        } else {
            h->click(19);
            std::vector<int> after = before;
            after.erase(after.begin() + (row - 1));
            const std::vector<int> now = numbers();
            if (atEnd) {
                // The last one went: the page shows the one before the first, the one before it stands.
                ASSERT_EQ(now.size(), before.size());
                EXPECT_EQ(std::vector<int>(now.begin() + 1, now.end()), after);
                EXPECT_EQ(highlighted(), before[static_cast<std::size_t>(row - 2)]);
            } else {
                ASSERT_EQ(std::vector<int>(now.begin(), now.end() - 1), after);
                EXPECT_EQ(h->prop(10, Prop::Selected).toInt(), row);
                EXPECT_EQ(highlighted(), before[static_cast<std::size_t>(row)]);
            }
        }
        EXPECT_EQ(NFORM.get().toInt(), highlighted());
        EXPECT_EQ(h->focus(), 10);
    }
    h->win().close();
}

// Another program deletes the highlighted certificate while this register shows it. "Изменить
// документ" and "Удалить документ" then open no form over an empty record: the user is told that
// the certificate is gone, and the list shows what the file holds, at the same place.
TEST_F(RegisterKeys, ACertificateAnotherProgramDeletedIsToldAndOpensNoForm) {
    for (const int button : {18, 19}) {
        SCOPED_TRACE(button == 18 ? "change" : "delete");
        for (const char* f : {"KAGENT", "FORMA1", "ANIM", "LAST"})
            for (const char* ext : {".DAT", ".K01", ".K02", ".JNL"}) fs::remove(fs::path(dir) / (std::string(f) + ext));
        data({"Альфа", "Бета", "Гамма"}, manyCertificates(30), {{7, "Мурка"}});
        const int t = open();
        h->tabTo(11, 3);
        h->chooseRow(10, 5);
        ASSERT_EQ(highlighted(), 5);
        // The other program: certificate 5 goes.
        const int other = h->start([] {
            RELATE_ANIM->SetOpenRelated();
            RELATE_ANIM->Open();
            FRM->NOMSV = 5;
            ASSERT_EQ(ACCESS_FORMA1->Fetch(1), vx::Level::Benign);
            ASSERT_EQ(RELATE_FORMA1->Delete(), vx::Level::Benign);
            RELATE_ANIM->Close();
        });
        ASSERT_TRUE(h->waitEnd(other));
        h->target(t);
        vx::eng::Window* registerWindow = &h->win();
        h->click(button);
        const auto boxes = h->dialogs();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes.front().title, QStringLiteral("Запись удалена"));
        EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("удалила другая программа")));
        ASSERT_TRUE(h->answer(vx::eng::btn::Ok));
        EXPECT_TRUE(h->dialogs().empty());
        EXPECT_EQ(&h->win(), registerWindow);  // no entry window over it
        const std::vector<int> shown = numbers();
        ASSERT_GE(shown.size(), 6u);
        EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 6), (std::vector<int>{1, 2, 3, 4, 6, 7}));
        EXPECT_EQ(h->prop(10, Prop::Selected).toInt(), 5);
        EXPECT_EQ(highlighted(), 6);
        EXPECT_EQ(NFORM.get().toInt(), 6);
        h->win().close();
        ASSERT_TRUE(h->waitEnd(t));
    }
}

// Ctrl+PgDn and Ctrl+PgUp turn the register's tabs from anywhere in it, round from the last to
// the first, each tab with its own order, and the focus stays where it was.
TEST_F(RegisterKeys, CtrlPgDnAndCtrlPgUpTurnTheTabsFromAnywhere) {
    data({"Альфа", "Бета", "Гамма"}, manyCertificates(12));
    open();
    auto* sheet = static_cast<QTabWidget*>(c(11)->widget.data());
    struct Step {
        int from;           // the control with the focus
        Qt::Key key;
        int tab;            // 1-based, after the key
        int first;          // the first certificate of the list then
    };
    // Tab 1: Альфа's (3, 6, ...); tab 2 by name (Альфа first); tab 3 by number.
    for (const Step& k : {Step{10, Qt::Key_PageDown, 2, 3}, Step{10, Qt::Key_PageDown, 3, 1}, Step{2, Qt::Key_PageDown, 1, 3},
                          Step{21, Qt::Key_PageUp, 3, 1}, Step{29, Qt::Key_PageUp, 2, 3}, Step{7, Qt::Key_PageUp, 1, 3}}) {
        SCOPED_TRACE(std::to_string(k.from) + " -> tab " + std::to_string(k.tab));
        if (h->focus() != k.from) h->select(k.from);
        ASSERT_EQ(h->focus(), k.from);
        h->press(k.key, Qt::ControlModifier);
        EXPECT_EQ(sheet->currentIndex() + 1, k.tab);
        EXPECT_EQ(h->focus(), k.from);
        ASSERT_FALSE(numbers().empty());
        EXPECT_EQ(numbers().front(), k.first);
        EXPECT_EQ(h->prop(17, Prop::Hide).toBool(), k.tab != 1);  // "Добавить документ" on tab 1 only
        if (k.tab == 3) {
            ASSERT_GE(numbers().size(), 5u);
            EXPECT_EQ(numbers()[4], 5);
        }
    }
    h->win().close();
}

// The export button acts when it gets the focus; reached by Tab, the focus goes on past it once
// the export dialog has closed, so that Tab leads through the whole register; Shift+Tab passes it
// backwards to the certificate list.
TEST_F(RegisterKeys, TabPassesTheExportButton) {
    data({"Альфа"}, {{1, "Альфа", 80001, 0, ""}});
    const int t = open();
    vx::eng::Window* reg = &h->win();
    h->chooseRow(10, 1);
    auto exportAndLeave = [&] {
        ASSERT_NE(&h->win(), reg) << "the export dialog is not open";
        EXPECT_EQ(h->win().title(), QStringLiteral("Экспорт в файл Forma_2.xls"));
        h->click("?CANCELBUTTON");
        ASSERT_TRUE(h->waitFor([&] { return vx::eng::Window::innermost(t) == reg; }));
        h->target(t);
    };
    h->tab();
    exportAndLeave();
    const int after = h->focus();
    EXPECT_NE(after, 13);
    EXPECT_NE(after, 10);
    EXPECT_EQ(after, reg->nextInTabOrder(13, true));
    // On with Tab: no export on the way, round to the certificate list and the button again.
    std::vector<int> passed;
    for (int i = 0; i < 40 && h->focus() != 10; ++i) {
        h->tab();
        ASSERT_EQ(&h->win(), reg) << "an export opened after " << (passed.empty() ? after : passed.back());
        passed.push_back(h->focus());
    }
    EXPECT_EQ(h->focus(), 10);
    EXPECT_GT(passed.size(), 10u);
    // Backwards: the button opens the export once, then the list has the focus again.
    h->tab();
    exportAndLeave();
    ASSERT_EQ(h->focus(), after);
    h->backtab();
    exportAndLeave();
    EXPECT_EQ(h->focus(), 10);
    h->backtab();
    EXPECT_EQ(&h->win(), reg);
    EXPECT_NE(h->focus(), 13);
    h->win().close();
}

// The query dialog speaks Russian like every other dialog of the program; "Отмена" closes it
// without a filter.
TEST_F(RegisterKeys, TheQueryDialogSpeaksRussian) {
    data({"Альфа"}, manyCertificates(3));
    open();
    h->tabTo(11, 3);
    h->click(16);
    const auto dialogs = h->dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    QStringList texts;
    QPushButton* cancel = nullptr;
    for (QPushButton* b : dialogs[0].widget->findChildren<QPushButton*>()) {
        texts << b->text();
        if (b->text() == QStringLiteral("Отмена")) cancel = b;
    }
    QStringList want{QStringLiteral("ОК"), QStringLiteral("Отмена"), QStringLiteral("Очистить"), QStringLiteral("Сохранить")};
    texts.sort();
    want.sort();
    EXPECT_EQ(texts, want);
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    h->idle();
    EXPECT_TRUE(h->dialogs().empty());
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    h->win().close();
}

// A query saved under a name comes back after "Очистить" when the name is chosen again, and OK
// filters the list by it.
TEST_F(RegisterKeys, ASavedQueryComesBackByItsName) {
    data({"Альфа"}, manyCertificates(3));
    open();
    h->tabTo(11, 3);
    h->click(16);
    const auto dialogs = h->dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    QWidget* dlg = dialogs[0].widget;
    auto* value = dlg->findChild<QLineEdit*>(QStringLiteral("value1"));
    auto* names = dlg->findChild<QComboBox*>(QStringLiteral("quickName"));
    ASSERT_TRUE(value && names);
    QTest::keyClicks(value, QStringLiteral("2"));
    QTest::keyClicks(names, QStringLiteral("second"));
    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("quickSave")), Qt::LeftButton);
    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("clear")), Qt::LeftButton);
    EXPECT_EQ(value->text(), QString());
    QTest::keyClick(names, Qt::Key_Down, Qt::AltModifier);  // the list of saved names, then Enter on the name
    QTRY_VERIFY(names->view()->isVisible());
    QTest::keyClick(names->view(), Qt::Key_Return);
    EXPECT_EQ(names->currentText(), QStringLiteral("second"));
    EXPECT_EQ(value->text(), QStringLiteral("2"));
    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
    h->idle();
    EXPECT_TRUE(h->dialogs().empty());
    EXPECT_EQ(numbers(), (std::vector<int>{2}));
    h->win().close();
}

}  // namespace
