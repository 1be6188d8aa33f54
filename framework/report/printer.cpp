#include "framework/report/printer.h"

#include "framework/report/preview.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPainter>
#include <QPrinterInfo>

namespace vx::rpt {

PrinterChoice& PrinterChoice::instance() {
    static PrinterChoice* choice = new PrinterChoice;  // lives to process end with the printer settings
    return *choice;
}

PrinterChoice::PrinterChoice() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    const QString name = defaultPrinterName();
    if (!name.isEmpty()) printer_->setPrinterName(name);
}

PrinterChoice::~PrinterChoice() = default;

QStringList PrinterChoice::installedPrinters() { return QPrinterInfo::availablePrinterNames(); }

QString PrinterChoice::defaultPrinterName() {
    const QString name = QPrinterInfo::defaultPrinterName();
    if (!name.isEmpty()) return name;
    const QStringList all = installedPrinters();
    return all.isEmpty() ? QString() : all.front();
}

bool PrinterChoice::hasPrinter() const {
    return printer_->outputFormat() == QPrinter::NativeFormat && !printer_->printerName().isEmpty();
}

QString PrinterChoice::printerName() const { return hasPrinter() ? printer_->printerName() : QString(); }

QPrinter& PrinterChoice::printer() { return *printer_; }

bool PrinterChoice::choose(const QString& name) {
    if (!installedPrinters().contains(name)) return false;
    printer_->setOutputFormat(QPrinter::NativeFormat);
    printer_->setPrinterName(name);
    emit changed();
    return true;
}

void PrinterChoice::attach(PrintPreview* preview) {
    if (!preview) return;
    preview->setPrintEnabled(hasPrinter());
    connect(this, &PrinterChoice::changed, preview, [this, preview] { preview->setPrintEnabled(hasPrinter()); });
    connect(preview, &PrintPreview::printRequested, this, [this, preview] {
        if (hasPrinter()) preview->printTo(*printer_);
    });
}

QPrintDialog* PrinterChoice::openSetupDialog(QWidget* parent) {
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return dialog_;
    }
    auto* dlg = new QPrintDialog(printer_.get(), parent);
    dlg->setObjectName(QStringLiteral("printerSetupDialog"));
    dlg->setWindowTitle(QStringLiteral("Выбрать принтер"));
    dlg->setModal(false);
    dlg->setWindowModality(Qt::NonModal);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    // QPrintDialog writes the user's choice into the printer when accepted.
    connect(dlg, &QDialog::accepted, this, [this] { emit changed(); });
    dialog_ = dlg;
    dlg->show();
    return dlg;
}

// A printer may refuse margins below its own minimum even in full-page mode; the paper size and
// orientation are what matter, since full-page mode ignores the margins for the painter's origin.
static void applyLayout(QPrinter& printer, QSizeF mm) {
    const QPageLayout layout = fullPageLayout(mm);
    if (printer.setPageLayout(layout)) return;
    printer.setPageSize(layout.pageSize());
    printer.setPageOrientation(layout.orientation());
}

bool printPages(const std::vector<Page>& pages, QPrinter& printer, QString* error) {
    if (pages.empty()) {
        if (error) *error = QStringLiteral("Нет страниц для печати");
        return false;
    }
    printer.setFullPage(true);
    applyLayout(printer, pages.front().sizeMm);
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error) *error = QStringLiteral("Печать не началась на принтере \"%1\"").arg(printer.printerName());
        return false;
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            applyLayout(printer, pages[i].sizeMm);
            printer.newPage();
        }
        // The device's resolution, not the printer's nominal one: full-page mode puts (0, 0) on the
        // paper's corner, so no margin is subtracted here.
        renderPage(painter, pages[i], painter.device()->logicalDpiX() / 25.4);
    }
    painter.end();
    return true;
}

}  // namespace vx::rpt
