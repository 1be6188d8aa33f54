#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <set>
#include <string>

#include "framework/report/layoutfile.h"
#include "framework/types/codepage.h"
#include "printing/certificate_print.h"
#include "shell/dictionary.h"
#include "shell/procedures.h"
#include "shell/records.h"

namespace vexlo {

namespace {

// The font of the first layout: the typeface and style the prints' text controls are declared
// with, at 10 points rather than their 11: the entry window's general size spin runs from 4 to 10,
// its characters-left counter knows every line's capacity at 10, and a line filled to that
// capacity stays within its place on the blank.
constexpr const char* kTypeface = "Times New Roman CYR";
constexpr int kFontSize = 10;
constexpr int kFontStyle = 700;
constexpr int kCharset = 204;

// The report layouts only lend their declared positions here: every bound name gets a scratch
// variable.
vx::VarRef scratch(std::string_view) {
    static unsigned char bytes[256];
    return {vx::FieldType::String, bytes, sizeof bytes, 0};
}

// `unreadable`: damaged layout records the look passed over.
bool hasNumberedLayout(int& unreadable) {
    vx::FileManager::ReadOperation op(*ACCESS_LAST, vx::FileManager::ReadOperation::Count);
    // Keys leave out a zero number, so any record in LAS:K1 order has a non-zero LAS:NFORM.
    if (ACCESS_LAST->SetStart(LAS_K1) != vx::Level::Benign) return false;
    const bool found = ACCESS_LAST->TryNext() == 0;
    unreadable = op.Passed().Count();
    return found;
}

// Copies of broken layout bytes that a repair of LAST.DAT set aside (LAST.BAD, LAST.2.BAD ...).
QStringList setAsideCopies() {
    const QFileInfo data(QString::fromStdString(LAST->dataPath()));
    return data.dir().entryList({data.completeBaseName() + QStringLiteral(".BAD"), data.completeBaseName() + QStringLiteral(".*.BAD")},
                                QDir::Files, QDir::Name);
}

// A layout the user tuned is never replaced by the defaults without a word.
void tellLayoutReplaced(int unreadable) {
    const QStringList copies = setAsideCopies();
    if (unreadable == 0 && ACCESS_LAST->RecordsLost() == 0 && copies.isEmpty()) return;
    const QString file = QFileInfo(QString::fromStdString(LAST->dataPath())).fileName();
    QString text = QString::fromUtf8("Настройку печати из файла %1 прочитать не удалось: файл был повреждён.").arg(file);
    if (!copies.isEmpty())
        text += QString::fromUtf8(" Уцелевшие байты повреждённой настройки сохранены в файле %1.").arg(copies.join(QStringLiteral(", ")));
    text += QString::fromUtf8("\nСоздана настройка печати по умолчанию (шрифт %1, %2 пт). "
                              "Положения полей и шрифт проверьте и при необходимости настройте заново: «Настройка формы».")
                .arg(QString::fromLatin1(kTypeface), QString::number(kFontSize));
    GLOBALERRORS.SetFile(file);
    GLOBALERRORS.ThrowMessage(vx::FileMsg::LayoutLost, text);
}

// Each printed field's declared position, from the front side, the reverse side, then the
// counterfoil's reverse side (which adds F47 and F48): the first report that declares a field
// gives its position.
void seedPositions(LAS_RECORD& las) {
    std::set<std::string> done;
    for (const printing::PrintSide* side : {&printing::kFrontSide, &printing::kReverseSide, &printing::kCounterfoilSide}) {
        const vx::rpt::Report r = vx::rpt::loadReport(QString::fromLatin1(side->report), scratch);
        for (int no = 1; no <= r.count(); ++no) {
            const vx::rpt::Control* c = r.control(no);
            if (!c || c->kind != vx::rpt::ControlKind::Text) continue;
            QString name = c->name;
            if (name.startsWith(QLatin1String("?FRM:"), Qt::CaseInsensitive)) name.remove(0, 5);
            else continue;  // Z5, Z6: no pair of their own
            const std::string field = name.toUpper().toStdString();
            const LastPair pair = lastPair(field);
            if (!pair || !done.insert(field).second) continue;
            vx::VarRef::of(*pair.x, &las).setNumber(vx::Decimal::parse(std::to_string(c->x)).value_or(0));
            vx::VarRef::of(*pair.y, &las).setNumber(vx::Decimal::parse(std::to_string(c->y)).value_or(0));
        }
    }
}

}  // namespace

void ensureFirstPrintLayout() {
    if (!RELATE_LAST) return;
    RELATE_LAST->Open();
    // The thread's layout buffer is left as it was: its readers position by it.
    const std::string saved = ACCESS_LAST->SaveBuffer();
    int unreadable = 0;
    if (!hasNumberedLayout(unreadable)) {
        LAS_RECORD& las = *LAS;
        LAST_DESC.clear(&las);
        las.NFORM = 1;
        seedPositions(las);
        las.TYPEFACE = vx::cp::toCp1251(QString::fromLatin1(kTypeface));
        las.FONTSIZE = kFontSize;
        las.FONTCOLOR = 0;
        las.FONTSTYLE = kFontStyle;
        las.CHARSET = kCharset;
        las.CENA = 0;
        if (ACCESS_LAST->Insert() == vx::Level::Benign) tellLayoutReplaced(unreadable);
    }
    ACCESS_LAST->RestoreBuffer(saved);
    RELATE_LAST->Close();
}

}  // namespace vexlo
