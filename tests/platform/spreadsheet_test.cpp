// The spreadsheet automation against a real LibreOffice, headless: workbooks made with soffice in a
// temporary directory, cells written through the plugin, read back from a CSV copy.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "framework/platform/spreadsheet.h"
#include "spreadsheet_files.h"

// LibreOffice's UNO runtime keeps its bootstrap data for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this hook and ignores leaks whose stacks pass through any library listed
    // here, so the UNO runtime's lasting allocations do not fail a sanitizer run.
    return "leak:libuno_sal.so\nleak:libuno_cppu.so\nleak:libuno_cppuhelpergcc3.so\nleak:libgcc3_uno.so\n"
           "leak:libbinaryurplo.so\nleak:libreglo.so\nleak:libstorelo.so\nleak:libunoidllo.so\n";
}

namespace {

using vx::platform::Spreadsheet;
using vexlo::test::SheetFiles;

// Each test gets a fresh SheetFiles, so its temporary directory and workbooks go away with the
// test; only the LibreOffice profile from SheetFiles::profile() is shared by the whole program.
class SpreadsheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // When soffice is missing, this fails or skips inside SetUp, and googletest then does not
        // run the test body.
        VEXLO_NEED_LIBREOFFICE(files)
        ASSERT_TRUE(files.dir.isValid());
    }
    SheetFiles files;
};

TEST_F(SpreadsheetTest, WritesTextAndNumbersByNameAndLeavesTheRestAlone) {
    // Both formats go through the same steps; SCOPED_TRACE tags every failure with the format it
    // happened in.
    for (const char* format : {"ods", "xls"}) {
        SCOPED_TRACE(format);
        const QString book = files.makeWorkbook(QStringLiteral("forma_2"), QString::fromLatin1(format));
        ASSERT_FALSE(book.isEmpty()) << files.lastError.toStdString();
        QString error;
        std::unique_ptr<Spreadsheet> s = files.start(&error);
        ASSERT_TRUE(s) << error.toStdString();
        EXPECT_TRUE(s->open(book)) << s->error().toStdString();
        EXPECT_TRUE(s->setNumber(QStringLiteral("B6"), 1));
        // Texts that start with "=" or "'" must be stored as literal text; the CSV row checked
        // below expects them back unchanged, not evaluated.
        EXPECT_TRUE(s->setText(QStringLiteral("C6"), QString::fromUtf8("=СУММ(A1:A2)")));
        EXPECT_TRUE(s->setText(QStringLiteral("D6"), QStringLiteral("=1+1")));
        EXPECT_TRUE(s->setText(QStringLiteral("E6"), QStringLiteral("'00123")));
        EXPECT_TRUE(s->setText(QStringLiteral("F6"), QString::fromUtf8("Иванову И.И.")));
        // A fifteen-digit number must come back as "123456789012345", with no exponent and no
        // rounding.
        EXPECT_TRUE(s->setNumber(QStringLiteral("G6"), 123456789012345.0));
        EXPECT_TRUE(s->setText(QStringLiteral("H6"), QStringLiteral("01.03.2024")));
        // A cell name that does not parse returns false and leaves a message in error().
        EXPECT_FALSE(s->setText(QStringLiteral("no such cell"), QStringLiteral("x")));
        EXPECT_FALSE(s->error().isEmpty());
        // Without a window system the workbook cannot be shown; asking does not end the application.
        EXPECT_FALSE(s->canShow());
        EXPECT_TRUE(s->error().contains(QString::fromUtf8("без оконной системы"))) << s->error().toStdString();
        EXPECT_FALSE(s->show());
        const QString copy = files.dir.filePath(QStringLiteral("copy_%1.csv").arg(QString::fromLatin1(format)));
        // The CSV copy is stored before terminate(), while the workbook is still open.
        ASSERT_TRUE(s->storeCopy(copy)) << s->error().toStdString();
        s->terminate();
        const auto rows = SheetFiles::readCsv(copy);
        // Row index 5 is sheet row 6; column A stays an empty cell because writing began at B6.
        ASSERT_GE(rows.size(), 6u);
        for (int r = 0; r < 5; ++r) EXPECT_EQ(rows[r], files.headerRows()[r]) << "row " << r + 1;
        EXPECT_EQ(rows[5], (QStringList{QString(), QStringLiteral("1"), QString::fromUtf8("=СУММ(A1:A2)"),
                                        QStringLiteral("=1+1"), QStringLiteral("'00123"),
                                        QString::fromUtf8("Иванову И.И."), QStringLiteral("123456789012345"),
                                        QStringLiteral("01.03.2024")}));
    }
}

// A block of rows goes in with one call: texts stay texts (never formulas, numbers or dates),
// numbers stay numbers, and a matrix formula in the way is written over like any cell.
TEST_F(SpreadsheetTest, WritesABlockOfRowsInOneCallTextsStayTexts) {
    using vx::platform::CellValue;
    // The second row holds texts that look like a number with leading zeros, an exponent, a
    // boolean, a dash and an empty string; expected shows each read back as written, and the empty
    // string as an empty cell.
    const vx::platform::CellRows rows = {
        {CellValue::of(1), CellValue::of(QString::fromUtf8("=СУММ(A1:A2)")), CellValue::of(QStringLiteral("=1+1")),
         CellValue::of(QStringLiteral("'00123")), CellValue::of(QString::fromUtf8("Иванову И.И.")),
         CellValue::of(123456789012345.0), CellValue::of(QStringLiteral("01.03.2024"))},
        {CellValue::of(2), CellValue::of(QStringLiteral("0012")), CellValue::of(QStringLiteral("1e5")),
         CellValue::of(QString()), CellValue::of(QStringLiteral("-")), CellValue::of(7), CellValue::of(QStringLiteral("TRUE"))},
    };
    const QStringList expected[] = {
        {QString(), QStringLiteral("1"), QString::fromUtf8("=СУММ(A1:A2)"), QStringLiteral("=1+1"), QStringLiteral("'00123"),
         QString::fromUtf8("Иванову И.И."), QStringLiteral("123456789012345"), QStringLiteral("01.03.2024")},
        {QString(), QStringLiteral("2"), QStringLiteral("0012"), QStringLiteral("1e5"), QString(), QStringLiteral("-"),
         QStringLiteral("7"), QStringLiteral("TRUE")},
    };
    // With locked left empty, the sheet is written unprotected.
    const QString book = files.makeFlatWorkbook(QStringLiteral("block"));  // C7:C8 a matrix formula
    ASSERT_FALSE(book.isEmpty());
    QString error;
    std::unique_ptr<Spreadsheet> s = files.start(&error);
    ASSERT_TRUE(s) << error.toStdString();
    ASSERT_TRUE(s->open(book)) << s->error().toStdString();
    // Going by expected, the first value lands in column B (index 1) of sheet row 6; the call
    // returns the cells it could not write, so an empty list means every cell went in, including
    // C7.
    const QStringList failed = s->setRows(1, 6, rows);
    EXPECT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char('|')).toStdString();
    const QString copy = files.dir.filePath(QStringLiteral("block.csv"));
    ASSERT_TRUE(s->storeCopy(copy)) << s->error().toStdString();
    s->terminate();
    const auto read = SheetFiles::readCsv(copy);
    ASSERT_GE(read.size(), 7u);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(read[r], files.headerRows()[r]) << "row " << r + 1;
    // Only columns A to H are compared.
    for (int r = 0; r < 2; ++r) EXPECT_EQ(read[5 + r].mid(0, 8), expected[r]) << "row " << 6 + r;
}

// notes.xls is plain text under a workbook extension; missing.xls is never created.
TEST_F(SpreadsheetTest, ANonWorkbookOrAMissingFileDoesNotOpen) {
    const QString text = files.dir.filePath(QStringLiteral("notes.xls"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just some text, with commas\nand a second line\n");
    }
    const QString cases[] = {text, files.dir.filePath(QStringLiteral("missing.xls"))};
    QString error;
    std::unique_ptr<Spreadsheet> s = files.start(&error);
    ASSERT_TRUE(s) << error.toStdString();
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(s->open(path));
        EXPECT_FALSE(s->error().isEmpty());
        // After a failed open no workbook is loaded, so writing a cell must fail too.
        EXPECT_FALSE(s->setText(QStringLiteral("B6"), QStringLiteral("x")));  // nothing is open
    }
    s->terminate();
}

// No fixture and no LibreOffice are needed: the plugin path points at a file that cannot exist,
// and createSpreadsheet must return null with an error that names it.
TEST(SpreadsheetLoader, AMissingPluginIsReportedNotFatal) {
    qputenv("VEXLO_SPREADSHEET_PLUGIN", "/nonexistent/libvexlo_uno.so");
    QString error;
    EXPECT_EQ(vx::platform::createSpreadsheet(&error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("libvexlo_uno.so"))) << error.toStdString();
    // The variable is cleared so that later tests in the same process load the plugin in the usual
    // way.
    qunsetenv("VEXLO_SPREADSHEET_PLUGIN");
}

}  // namespace
