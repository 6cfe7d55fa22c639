// Turns the user's manual (Markdown) into "torvikprm.pdf". The parameter
// tables are not written in the manual: each "{{parameters PAGE}}" line
// becomes the table of that page's parameters, made from the parameter
// table, so the manual lists exactly what the product has.
//
//   torvik_help MANUAL.md OUTPUT.pdf

#include "effect/ParameterTable.h"
#include "effect/ParameterText.h"

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <cstdio>
#include <string>

namespace {

using torvik::ParameterInfo;

// Gives the word that follows "parameters" in a manual's "{{parameters PAGE}}" line;
// parameterTable compares against it, so renaming a page here means changing its markers in the
// manual too.
QString pageName(torvik::Page page)
{
    switch (page) {
    case torvik::Page::fire:
        return QStringLiteral("fire");
    case torvik::Page::color:
        return QStringLiteral("color");
    case torvik::Page::mask:
        return QStringLiteral("mask");
    case torvik::Page::transitions:
        return QStringLiteral("transitions");
    case torvik::Page::addition:
        return QStringLiteral("addition");
    }
    return {};
}

// Both interpolated keyings share one wording, so the Keys column does not tell linear and
// linearFloat apart.
QString keyingOf(const ParameterInfo& row)
{
    switch (row.keying) {
    case torvik::Keying::linear:
    case torvik::Keying::linearFloat:
        return QStringLiteral("keyed, interpolated");
    case torvik::Keying::stepped:
        return QStringLiteral("keyed, held until the next key");
    case torvik::Keying::clip:
        return QStringLiteral("whole clip");
    }
    return {};
}

// A row's own label wins; without one, only the palette editor and the dial get a fixed word, and
// any other control leaves the cell empty.
QString labelOf(const ParameterInfo& row)
{
    if (!row.label.empty())
        return QString::fromUtf8(row.label.data(), qsizetype(row.label.size()));
    switch (row.control) {
    case torvik::ControlKind::paletteEditor:
        return QStringLiteral("palette editor");
    case torvik::ControlKind::rotationDial:
        return QStringLiteral("dial");
    default:
        return {};
    }
}

// A Markdown table of one page's parameters.
QString parameterTable(const QString& page)
{
    // The defaults are built once per table; formatValue picks each row's default out of them.
    const torvik::FilterParameters defaults = torvik::defaultParameters();
    QString table = QStringLiteral("| Name | On the page | Values | Default | Keys | What it does |\n"
                                   "|---|---|---|---|---|---|\n");
    for (const ParameterInfo& row : torvik::parameterTable()) {
        // Rows keep the parameter table's order; a page name that matches no row yields just the
        // two header lines.
        if (pageName(row.page) != page)
            continue;
        const std::string defaultValue = torvik::formatValue(row, defaults);
        table += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |\n")
                     .arg(QString::fromUtf8(row.name.data(), qsizetype(row.name.size())), labelOf(row),
                          QString::fromStdString(torvik::acceptedValues(row)), QString::fromStdString(defaultValue),
                          keyingOf(row), QString::fromUtf8(row.description.data(), qsizetype(row.description.size())));
    }
    return table;
}

// Each line must, once trimmed, start with "{{parameters " and end with "}}". For "{{parameters
// fire}}" (19 characters) it takes mid(13, 19 - 13 - 2 = 4), which is "fire".
QString expandTables(const QString& manual)
{
    QString out;
    const QString marker = QStringLiteral("{{parameters ");
    for (const QString& line : manual.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(marker) && trimmed.endsWith(QStringLiteral("}}")))
            out += parameterTable(trimmed.mid(marker.size(), trimmed.size() - marker.size() - 2));
        else
            out += line + QLatin1Char('\n');
    }
    return out;
}

// Thin rules around every cell, which Markdown tables do not have, and
// room for the descriptions.
void ruleTables(QTextFrame& parent)
{
    // Nested frames are searched first, so tables inside other frames are ruled too; frames that
    // are not tables are only searched.
    for (QTextFrame* frame : parent.childFrames()) {
        ruleTables(*frame);
        auto* table = qobject_cast<QTextTable*>(frame);
        if (table == nullptr)
            continue;
        QTextTableFormat format = table->format();
        format.setBorder(0.5);
        format.setBorderBrush(Qt::gray);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setCellPadding(3);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // The six widths add up to 100 and match the six columns parameterTable writes; other
        // tables get the rules but keep their own column widths.
        if (table->columns() == 6) {
            const double widths[] = {18, 12, 12, 10, 14, 34};
            QList<QTextLength> columns;
            for (double width : widths)
                columns.append(QTextLength(QTextLength::PercentageLength, width));
            format.setColumnWidthConstraints(columns);
        }
        table->setFormat(format);
        // The tables in a size smaller than the text.
        QTextCursor cells(table->firstCursorPosition());
        // Selecting from the first to the last cursor position spans every cell, and merging
        // changes only the point size, so bold or code text keeps its look.
        cells.setPosition(table->lastCursorPosition().position(), QTextCursor::KeepAnchor);
        QTextCharFormat small;
        small.setFontPointSize(8);
        cells.mergeCharFormat(small);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Status 2 means bad usage and 1 means the manual could not be read or the PDF not written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MANUAL.md OUTPUT.pdf\n", argv[0]);
        return 2;
    }
    // Fonts need a GUI application, but the build has no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown only the program name, so the file paths are never taken as Qt options.
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);

    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "torvik-help: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9.5);
    document.setDefaultFont(font);
    // The tables must be expanded before the Markdown is parsed, so that they become table frames
    // for ruleTables to find.
    document.setMarkdown(expandTables(QString::fromUtf8(source.readAll())));
    ruleTables(*document.rootFrame());

    // Written whole under another name, then put in place.
    const QString output = QString::fromLocal8Bit(argv[2]);
    const QString partial = output + QStringLiteral(".part");
    {
        // The writer lives in its own block so the PDF is finished before its size is checked
        // below.
        QPdfWriter writer(partial);
        writer.setTitle(QStringLiteral("KOR Torvik: user's manual"));
        writer.setCreator(QStringLiteral("KOR Torvik"));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                                         QPageLayout::Millimeter));
        document.print(&writer);
    }
    // The old output is removed first because QFile::rename does not replace an existing file.
    QFile::remove(output);
    // An empty partial file counts as a failure, and the partial file is removed either way, so a
    // failed run leaves no file behind.
    if (QFile(partial).size() == 0 || !QFile::rename(partial, output)) {
        QFile::remove(partial);
        std::fprintf(stderr, "torvik-help: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
