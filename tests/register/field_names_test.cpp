// Every field a user types into, in every window of the program, is named in the message that
// refuses a value by words the user sees: its caption, prompt or tip, never a variable's name,
// a bracket or a broken-off line.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QRegularExpression>
#include <QToolTip>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/engine/harness.h"
#include "framework/engine/window.h"
#include "shell/runtime.h"

namespace fs = std::filesystem;
using namespace vx::eng;

namespace {

class FieldNames : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vx_names_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        old = fs::current_path();
        fs::current_path(dir);
        vexlo::processStart(0);
    }
    void TearDown() override {
        h.idle();
        fs::current_path(old);
        fs::remove_all(dir);
    }
    std::string dir;
    fs::path old;
    test::Harness h;
};

bool typed(CType t) {
    return t == CType::Entry || t == CType::Spin || t == CType::Combo || t == CType::DropCombo || t == CType::Text;
}

}  // namespace

TEST_F(FieldNames, EveryTypedFieldIsNamedAsTheUserSeesIt) {
    const char* layouts[] = {"browseforma_1", "browsenastr", "period", "rep_data", "rep_data1",
                             "updateagent", "updateanim", "updateforma_1", "updatenastr"};
    const QRegularExpression variable(QStringLiteral("^[A-Z0-9_:?]+$"));
    int named = 0;
    for (const char* l : layouts) {
        SCOPED_TRACE(l);
        const QString path = QStringLiteral(":/layouts/%1.lay").arg(QLatin1String(l));
        const int t = h.start([path] {
            Window w(path);
            while (w.accept()) {}
        }, 512 * 1024);
        Window& w = h.win();
        for (int feq : w.controls()) {
            Control* c = w.control(feq);
            if (feq <= 0 || !c || !typed(c->type) || !c->var.valid() || c->readOnly || c->disable) continue;
            // The group size spins are shown with the per-line sizes.
            if (c->hide) w.setProp(feq, Prop::Hide, false);
            for (int p = c->parentIndex; p >= 0; p = w.desc().controls[p].parent) {
                const Control* tab = w.control(w.desc().controls[p].feq);
                if (tab && tab->type == CType::Tab) h.tabTo(w.desc().controls[tab->parentIndex].feq, tab->tabIndex);
            }
            const std::string label = c->desc->name;
            SCOPED_TRACE(label);
            // A number, a date or a spin refuses the value with a message; a text line leaves the
            // character out as it is typed and says so at the field.
            QToolTip::hideText();
            h.type(feq, QStringLiteral("✓"));
            const QString notice = QToolTip::isVisible() ? QToolTip::text() : QString();
            h.tab();
            const auto boxes = h.dialogs();
            ASSERT_LE(boxes.size(), 1u);
            const QString text = boxes.empty() ? notice : boxes[0].text;
            if (boxes.empty()) {
                EXPECT_TRUE(text.contains(QStringLiteral("✓"))) << text.toStdString();
                EXPECT_FALSE(h.value(feq).contains(QStringLiteral("✓")));
            }
            qsizetype at = text.indexOf(QStringLiteral("поля «"));
            if (at < 0) at = text.indexOf(QStringLiteral("поле «"));
            ASSERT_GE(at, 0) << text.toStdString();
            const qsizetype end = text.indexOf(QStringLiteral("»"), at + 6);
            const QString name = text.mid(at + 6, end - at - 6);
            EXPECT_FALSE(name.isEmpty());
            EXPECT_FALSE(name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']'))) << name.toStdString();
            EXPECT_FALSE(variable.match(name).hasMatch()) << name.toStdString();
            EXPECT_LE(name.size(), 80) << name.toStdString();
            if (label == "?FUZZYQUERY") {
                EXPECT_EQ(name, QStringLiteral("Найти"));
            }
            ++named;
            if (!boxes.empty()) {
                ASSERT_TRUE(h.answer(btn::Ok));
            }
        }
        h.win().close();
        ASSERT_TRUE(h.waitEnd(t));
    }
    EXPECT_GT(named, 300);
}

// A screen reader hears every field of the register and the entry window, and every list, by
// the same words (never a nameless "text"); a button that shows only a picture by its tip or its
// caption; the register, whose title is blank, by the captions it shows. The table is the layouts
// themselves, so that a field added to them is covered.
TEST_F(FieldNames, AScreenReaderHearsEveryFieldByItsName) {
    const QRegularExpression variable(QStringLiteral("^[A-Z0-9_:?]+$"));
    for (const char* l : {"browseforma_1", "updateforma_1"}) {
        SCOPED_TRACE(l);
        const QString path = QStringLiteral(":/layouts/%1.lay").arg(QLatin1String(l));
        const int t = h.start([path] {
            Window w(path);
            while (w.accept()) {}
        }, 512 * 1024);
        Window& w = h.win();
        int named = 0;
        for (int feq : w.controls()) {
            Control* c = w.control(feq);
            if (feq <= 0 || !c || !c->widget) continue;
            auto* b = qobject_cast<QAbstractButton*>(c->widget.data());
            const bool field = typed(c->type) || c->type == CType::List || c->type == CType::DropList;
            if (!field && !(b && b->text().isEmpty())) continue;
            SCOPED_TRACE(c->desc->name);
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c->widget.data());
            ASSERT_NE(a, nullptr);
            const QString name = a->text(QAccessible::Name);
            EXPECT_FALSE(name.trimmed().isEmpty());
            EXPECT_FALSE(variable.match(name).hasMatch()) << name.toStdString();
            if (field) {
                EXPECT_FALSE(name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']'))) << name.toStdString();
                EXPECT_EQ(name, c->widget->accessibleName());  // a drop list too, not its value
            }
            ++named;
        }
        EXPECT_GT(named, std::string(l) == "updateforma_1" ? 130 : 10);
        if (w.title().trimmed().isEmpty()) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w.outer());
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Контрагенты, Формы документов, Животные для описи"));
        }
        h.win().close();
        ASSERT_TRUE(h.waitEnd(t));
    }
}
