#include "register/rep_data1_export.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <string>

#include "framework/engine/longwork.h"
#include "framework/engine/message.h"
#include "framework/engine/threads.h"
#include "framework/platform/spreadsheet.h"
#include "framework/types/codepage.h"
#include "framework/types/decimal.h"
#include "framework/types/picture.h"
#include "shell/dictionary.h"
#include "shell/globals.h"
#include "shell/procedures.h"
#include "shell/records.h"
#include "register/rep_data1_dialog.h"

namespace vexlo::reg {

namespace {

QString text(std::string_view cp1251) { return vx::cp::fromCp1251(vx::clip(cp1251)); }
QString joined(std::string_view a, std::string_view b) {
    return vx::cp::fromCp1251(std::string(vx::clip(a)) + " " + std::string(vx::clip(b)));
}

// The first line of a message box says what happened and what to do; the application's own
// words follow.
QString lines(const QString& first, const QString& detail) {
    return detail.isEmpty() ? first : first + QLatin1Char('|') + detail;
}

// At most this many failed cells are named one by one.
constexpr int kFailuresNamed = 10;
// Columns B to H of a row; rows written in one call to the application.
constexpr int kColumns = 7;
constexpr std::size_t kBlockRows = 1000;

}  // namespace

QString exportCopyPath(const QString& file) {
    const QFileInfo f(file);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH-mm-ss"));
    QString name = QString::fromUtf8("%1 (копия экспорта от %2)").arg(f.completeBaseName(), stamp);
    if (!f.suffix().isEmpty()) name += QLatin1Char('.') + f.suffix();
    return f.absoluteDir().filePath(name);
}

ExportResult exportPeriod(const SpreadsheetStart& start) {
    ExportResult r;
    const std::string file(vx::clip(NAMEFILE.view()));
    if (file.empty()) return r;  // nothing chosen: nothing opened, nothing written

    // Long work: the program stays live while the application starts and the rows go in, and a
    // close of the program (or the stop button) ends the export.
    vx::eng::LongWork work(QString::fromUtf8("Экспорт в Excel"));
    auto stop = [&r] {
        r.stopped = true;
        r.error.clear();
        if (r.sheet) vx::eng::runAside([&r] { r.sheet->terminate(); });
        r.sheet.reset();
        return std::move(r);
    };
    vx::eng::runAside([&r, &start] { r.sheet = start(&r.error); });
    if (!r.sheet) return r;
    if (work.Stopped()) return stop();
    vx::platform::Spreadsheet* sheet = r.sheet.get();
    // Nothing is written into a workbook that nobody could see afterwards.
    bool usable = false;
    const QString path = vx::cp::fromCp1251(file);
    vx::eng::runAside([&] { usable = sheet->open(path) && sheet->canShow(); });
    if (work.Stopped()) return stop();
    if (!usable) {
        r.error = sheet->error();
        vx::eng::runAside([sheet] { sheet->terminate(); });
        r.sheet.reset();
        return r;
    }

    const std::int32_t from = std::int32_t(D1), to = std::int32_t(D2);
    const FRM_RECORD kept = *FRM;  // the certificate the register had highlighted
    const auto date = vx::pic::parse("@d6.");
    // The rows go in blocks, each one call to the application (made aside, so the program stays
    // live meanwhile); a cell the application refuses is noted and the others go in.
    vx::platform::CellRows block;
    int blockRow = 6;
    auto flush = [&] {
        if (block.empty()) return;
        QStringList failed;
        vx::eng::runAside([&] { failed = sheet->setRows(1, blockRow, block); });
        r.failures << failed;
        blockRow += int(block.size());
        block.clear();
    };
    using vx::platform::CellValue;
    ACCESS_FORMA1->Open();  // a use of our own: the caller's stays as it is
    work.SetTotal(int(ACCESS_FORMA1->Records()));
    int read = 0;
    vx::FileManager::ReadOperation reading(*ACCESS_FORMA1, vx::FileManager::ReadOperation::Count);
    if (ACCESS_FORMA1->SetStart(0) == vx::Level::Benign) {
        while (ACCESS_FORMA1->TryNext() == 0) {
            ++read;
            const std::int32_t issued = std::int32_t(FRM->DATAVV);
            if (issued >= from && issued <= to) {
                ++r.rows;
                r.calls += kColumns;
                const double number = std::stod(vx::Decimal(FRM->NOMSV).toString());
                block.push_back({CellValue::of(double(r.rows)), CellValue::of(text(FRM->F2.raw())),
                                 CellValue::of(joined(FRM->F4.raw(), FRM->F5.raw())), CellValue::of(text(FRM->F6.raw())),
                                 CellValue::of(joined(FRM->F32.raw(), FRM->F33.raw())), CellValue::of(number),
                                 CellValue::of(vx::cp::fromCp1251(vx::pic::formatDate(*date, issued)))});
            }
            if (block.size() >= kBlockRows || work.SliceUsed()) {
                flush();
                if (!work.Pause(read)) break;
            }
        }
    }
    if (!work.Stopped()) flush();
    r.leftOut = reading.Passed();
    ACCESS_FORMA1->Close();
    static_cast<FRM_RECORD&>(*FRM) = kept;
    if (work.Stopped()) return stop();
    return r;
}

void ExcelExport(const SpreadsheetStart& start) {
    // The application is started once the dialog is answered, aside: the program stays live while
    // it starts. (Starting it while the dialog is open made a windowed Calc on a busy display now
    // and then never show its workbook; see prestartSpreadsheet.)
    REP_DATA1_DIALOG();
    if (vx::clip(NAMEFILE.view()).empty()) return;  // cancelled: nothing to do
    const QString file = vx::cp::fromCp1251(vx::clip(NAMEFILE.view()));
    const QString title = QString::fromUtf8("Экспорт в Excel");
    ExportResult r = exportPeriod(start);
    if (r.stopped) {
        if (!vx::eng::closingDown())
            vx::eng::MESSAGE(QString::fromUtf8("Экспорт в Excel остановлен: книга закрыта без изменений, файл \"%1\" "
                                               "не изменён.")
                                 .arg(QDir::toNativeSeparators(file)),
                             title, vx::eng::Icon::Exclamation, vx::eng::btn::Ok);
        return;
    }
    if (!r.sheet) {
        vx::eng::MESSAGE(lines(QString::fromUtf8("Экспорт в Excel не выполнен, в книгу ничего не записано. "
                                                 "Устраните причину и повторите экспорт."),
                               r.error),
                         title, vx::eng::Icon::Exclamation, vx::eng::btn::Ok);
        return;
    }
    // The filled workbook lives only in the application until the user saves it: a copy is kept
    // beside the chosen file until the workbook is on the screen.
    const QString copy = exportCopyPath(file);
    bool copied = false;
    vx::eng::runAside([&] { copied = r.sheet->storeCopy(copy); });

    if (r.leftOut.Count() > 0)
        ACCESS_FORMA1->TellLeftOut(r.leftOut, QString::fromUtf8("Экспорт в Excel неполон: пропущено записей, которые "
                                                                "не удалось прочитать: %1.")
                                                  .arg(r.leftOut.Count()));
    if (r.failures.isEmpty()) {
        if (r.leftOut.Count() == 0)
            vx::eng::MESSAGE(QString::fromUtf8("Экспорт в Excel завершен!"), title, vx::eng::Icon::None, vx::eng::btn::Ok);
    } else {
        QStringList named = r.failures.mid(0, kFailuresNamed);
        if (r.failures.size() > kFailuresNamed)
            named << QString::fromUtf8("… и ещё %1").arg(r.failures.size() - kFailuresNamed);
        vx::eng::MESSAGE(lines(QString::fromUtf8("Экспорт в Excel завершен с ошибками: не записано ячеек: %1 из %2. "
                                                 "Проверьте эти ячейки в книге и заполните их вручную.")
                                   .arg(r.failures.size())
                                   .arg(r.calls),
                               named.join(QLatin1Char('|'))),
                         title, vx::eng::Icon::Exclamation, vx::eng::btn::Ok);
    }

    bool shown = false;
    vx::eng::runAside([&] { shown = r.sheet->show(); });
    if (shown) {
        if (copied) QFile::remove(copy);  // the workbook is in front of the user now
    } else if (copied) {
        vx::eng::MESSAGE(lines(QString::fromUtf8("Книгу не удалось показать на экране. Заполненная книга "
                                                 "сохранена в файле \"%1\": откройте её в LibreOffice Calc.")
                                   .arg(QDir::toNativeSeparators(copy)),
                               r.sheet->error()),
                         title, vx::eng::Icon::Exclamation, vx::eng::btn::Ok);
    } else {
        vx::eng::MESSAGE(lines(QString::fromUtf8("Книгу не удалось ни показать на экране, ни сохранить рядом с "
                                                 "файлом \"%1\": записанные строки не сохранены. Проверьте, что "
                                                 "LibreOffice Calc установлен с оконным модулем и папка доступна "
                                                 "для записи, и повторите экспорт.")
                                   .arg(QDir::toNativeSeparators(file)),
                               r.sheet->error()),
                         title, vx::eng::Icon::Exclamation, vx::eng::btn::Ok);
    }
}  // the spreadsheet is let go of here; it stays open with the workbook

}  // namespace vexlo::reg
