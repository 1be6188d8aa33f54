#pragma once
// Spreadsheet automation: fills cells of the first worksheet of an existing workbook in a
// spreadsheet application and leaves the workbook open on the screen. The application is
// LibreOffice Calc, driven over UNO by a plugin (vexlo_uno) that is loaded at run time, so the
// program starts and runs without LibreOffice and says what is missing when the export is asked for.

#include <QString>

#include <QStringList>

#include <memory>
#include <vector>

namespace vx::platform {

// How the application is started.
struct SpreadsheetOptions {
    bool headless = false;      // no window at all (tests)
    QString profileDir;         // a user profile of its own; empty: the user's own profile
    int startTimeoutMs = 60000; // how long to wait for the application to accept a connection
    int callTimeoutMs = 60000;  // a call to the application that takes longer ends it
};

// A cell's value in a block of rows: a text, stored as it is (never a formula, a number or a
// date), or a number.
struct CellValue {
    bool isNumber = false;
    double number = 0;
    QString text;
    static CellValue of(double n) { return {true, n, {}}; }
    static CellValue of(QString t) { return {false, 0, std::move(t)}; }
};
using CellRows = std::vector<std::vector<CellValue>>;

// A cell's name: column 0 is A, row 1 the first row ("B6").
inline QString cellName(int column, int row) {
    return QChar(QLatin1Char(char('A' + column))) + QString::number(row);
}

// One workbook in a running spreadsheet application. Every call returns false and sets error()
// when it fails; a call after a failure of the application itself fails at once.
class Spreadsheet {
public:
    virtual ~Spreadsheet() = default;  // lets go of the application; it stays open

    // Opens the workbook at `path` hidden. Fails when the file does not open, or opens as
    // something other than a spreadsheet workbook (a text file would open as CSV).
    virtual bool open(const QString& path) = 0;
    // Writes text into a cell of the first worksheet, addressed by name ("B6"). The text is
    // stored as it is: it never becomes a formula, a number or a date.
    virtual bool setText(const QString& cell, const QString& text) = 0;
    // Writes a number into a cell of the first worksheet.
    virtual bool setNumber(const QString& cell, double value) = 0;
    // Writes a block of rows into the first worksheet, its top left cell in `column` (0 is A) of
    // `row` (1-based); every row as long as the first. Gives the cells that did not go in, one
    // line each ("ячейка B6: why"); empty when all did. This one writes cell by cell; the
    // application writes the block in one call, and only a block it refuses goes cell by cell.
    // (Defined here: the plugin, loaded at run time, sees nothing of the program's own symbols.)
    virtual QStringList setRows(int column, int row, const CellRows& rows) {
        QStringList failed;
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                const CellValue& v = rows[r][c];
                const QString cell = cellName(column + int(c), row + int(r));
                if (!(v.isNumber ? setNumber(cell, v.number) : setText(cell, v.text)))
                    failed << QString::fromUtf8("ячейка %1: %2").arg(cell, error());
            }
        return failed;
    }
    // Whether the application can show the open workbook in a window on the screen (a
    // LibreOffice without a window system, or one started headless, cannot).
    virtual bool canShow() = 0;
    // Makes the application window with the workbook visible and brings it to the front.
    virtual bool show() = 0;
    // Stores a copy of the workbook (the format follows the extension: .csv is the first sheet
    // as comma-separated UTF-8 text) without changing the open document's own file.
    virtual bool storeCopy(const QString& path) = 0;
    // Ends the application and the processes it started (tests; the program never does).
    virtual void terminate() = 0;
    virtual QString error() const = 0;
};

// Options for every later createSpreadsheet(); tests set them before driving the export.
SpreadsheetOptions& spreadsheetOptions();

// Starts the spreadsheet application (loading the plugin on first use). Null with `error` set to
// a message for the user when the plugin or LibreOffice is missing or the application does not
// start in time. An application started ahead (prestartSpreadsheet) is taken instead, once it is
// up. It blocks while the application starts: a logical thread calls it aside (eng::runAside).
std::unique_ptr<Spreadsheet> createSpreadsheet(QString* error);
// Starts the application ahead, on a thread of its own, for the next createSpreadsheet: the
// application is up by the time the rows are ready (the benchmark measures the rows alone this
// way). Nothing when one is already started ahead. One still unused when the program ends is ended
// with it. The export does not use it yet: a windowed Calc started while the export dialog was
// being filled in on a busy display now and then never showed its workbook.
void prestartSpreadsheet();
// Where the application started ahead stands (tests, the benchmark); `error` says why it failed.
enum class Prestart { None, Starting, Up, Failed };
Prestart spreadsheetPrestart(QString* error = nullptr);

}  // namespace vx::platform

// The plugin's entry point: a new Spreadsheet with the application started, or null with the
// reason in `error`.
extern "C" {
using VxCreateSpreadsheetFn = vx::platform::Spreadsheet* (*)(const vx::platform::SpreadsheetOptions*, QString* error);
}
#define VX_SPREADSHEET_ENTRY "vx_create_spreadsheet"
