/*
 * Times the spreadsheet export of every certificate in the period, wrapping the real spreadsheet
 * in Shown so the export runs its showing step without a window. Each of the two runs first brings
 * the application up, polling every 50 ms while the harness idles. It then sets the period and
 * file globals and runs reg::exportPeriod through `onThread`, keeping the smallest time. If
 * LibreOffice is missing, does not start, or a run writes the wrong row count or has failed cells,
 * the function returns at once with `why` set.
 */
#include "bench_export.h"

#include <chrono>
#include <memory>
#include <thread>

#include "framework/platform/spreadsheet.h"
#include "framework/types/codepage.h"
#include "register/rep_data1_export.h"
#include "shell/dictionary.h"
#include "shell/globals.h"
#include "tests/platform/spreadsheet_files.h"

namespace vexlo::bench {

namespace {

// A headless LibreOffice standing in for a windowed one: it says it can show the workbook, and
// "shows" it at once. Everything else goes to LibreOffice.
class Shown final : public vx::platform::Spreadsheet {
public:
    explicit Shown(std::unique_ptr<vx::platform::Spreadsheet> real) : real_(std::move(real)) {}
    bool open(const QString& path) override { return real_->open(path); }
    bool setText(const QString& cell, const QString& text) override { return real_->setText(cell, text); }
    bool setNumber(const QString& cell, double value) override { return real_->setNumber(cell, value); }
    QStringList setRows(int column, int row, const vx::platform::CellRows& rows) override {
        return real_->setRows(column, row, rows);
    }
    bool canShow() override { return true; }
    bool show() override { return true; }
    bool storeCopy(const QString& path) override { return real_->storeCopy(path); }
    void terminate() override { real_->terminate(); }
    QString error() const override { return real_->error(); }

private:
    std::unique_ptr<vx::platform::Spreadsheet> real_;
};

}  // namespace

ExportFigure exportRows(vx::eng::test::Harness& h, const std::function<double(std::function<void()>)>& onThread) {
    ExportFigure out;
    vexlo::test::SheetFiles files;
    if (!files.available()) {
        out.why = QStringLiteral("LibreOffice is not installed");
        return out;
    }
    files.useHeadless();
    const QString book = files.makeFlatWorkbook(QStringLiteral("bench"));
    // A failed start passes the null pointer straight back, with `error` as createSpreadsheet left
    // it. Only a spreadsheet that started gets wrapped.
    const reg::SpreadsheetStart start = [](QString* error) -> std::unique_ptr<vx::platform::Spreadsheet> {
        std::unique_ptr<vx::platform::Spreadsheet> real = vx::platform::createSpreadsheet(error);
        if (!real) return real;
        return std::make_unique<Shown>(std::move(real));
    };
    // Starts high so the first successful run's time becomes the minimum.
    out.ms = 1e300;
    for (int run = 0; run < 2; ++run) {
        // The application is up before the figure starts, as when the dialog started it.
        vx::platform::prestartSpreadsheet();
        QString why;
        // h.idle() lets the harness handle events between polls, so the start can make progress
        // while this loop waits.
        while (vx::platform::spreadsheetPrestart(&why) == vx::platform::Prestart::Starting) {
            h.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Reads the state again without an error string: any state other than Up ends the figure
        // and keeps the reason collected while polling.
        if (vx::platform::spreadsheetPrestart() != vx::platform::Prestart::Up) {
            out.why = QStringLiteral("LibreOffice did not start: ") + why;
            return out;
        }
        // The same period bounds the deletion figure uses, with the workbook path in code page
        // 1251 like the other shell text globals.
        D1 = 0;
        D2 = 99999999;
        NAMEFILE = vx::cp::toCp1251(book);
        reg::ExportResult r;
        const double took = onThread([&r, &start] {
            RELATE_FORMA1->Open();
            r = reg::exportPeriod(start);
            RELATE_FORMA1->Close();
        });
        // Exactly 10,000 rows and no failed cells are required. The message prefers the export's
        // own error, else the first failed cell, which is empty when the list is.
        if (!r.sheet || r.rows != 10000 || !r.failures.isEmpty()) {
            out.why = QStringLiteral("the export wrote %1 rows, %2 cells failed: %3")
                          .arg(r.rows)
                          .arg(r.failures.size())
                          .arg(r.error.isEmpty() ? r.failures.value(0) : r.error);
            // The sheet is ended on failure too, when one was made.
            if (r.sheet) r.sheet->terminate();
            return out;
        }
        r.sheet->terminate();
        out.ms = std::min(out.ms, took);
        out.ran = true;
    }
    return out;
}

}  // namespace vexlo::bench
