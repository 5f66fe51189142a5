/*
 * Tests NoteMarkdownColumn, which splits a note into stretches and lays out each one's
 * NoteMarkdownView only when it comes near the visible area. The long test puts a 300-section note
 * in a resizable QScrollArea and checks that only a small share is laid out at first. It then
 * scrolls to the end and compares the column's block texts with a single NoteMarkdownView of the
 * same text. Last, it checks that the final height is the sum of the view heights plus 11-pixel
 * gaps. The short test covers a whitespace-only note and a one-stretch note.
 */
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdownColumn.h"
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdownView.h"
#include "TestSupport.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Each section adds an h2 heading, three bullet items with a bold word, a blank line, six
// identical paragraph lines and another blank line. With 300 sections the note is far taller than
// the 800-pixel viewport, so most stretches start off screen.
QString longNote(int sections)
{
    QString text;
    for (int i = 0; i < sections; ++i) {
        text += QStringLiteral("## Раздел %1\n").arg(i);
        for (int item = 0; item < 3; ++item)
            text += QStringLiteral("- пункт %1 про **сроки** и бюджет релиза\n").arg(item);
        text += u'\n';
        for (int line = 0; line < 6; ++line)
            text += QStringLiteral("обсудили план релиза сроки бюджет команда тестирование заказчик письмо итог\n");
        text += u'\n';
    }
    return text;
}

// Concatenates the texts of every QTextBlock of every view in column order, so the pieces can be
// compared block for block with one whole view.
QStringList blockTexts(const QList<NoteMarkdownView *> &views)
{
    QStringList out;
    for (NoteMarkdownView *v : views) {
        for (QTextBlock b = v->document()->begin(); b.isValid(); b = b.next())
            out << b.text();
    }
    return out;
}

} // namespace

class NoteMarkdownColumnTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only what is near the visible part is laid out; scrolling lays out the
    // rest, and the whole reads exactly as one view of the same text.
    void laysOutAsItScrolls()
    {
        const QString text = longNote(300);
        QScrollArea area;
        // A resizable area makes the canvas follow the area's width, so the column's width comes
        // from the area and not from its own size hint.
        area.setWidgetResizable(true);
        auto *canvas = new QWidget;
        auto *col = new QVBoxLayout(canvas);
        auto *column = new NoteMarkdownColumn(text, TTheme(false), 14.5, canvas);
        col->addWidget(column);
        // The trailing stretch takes the spare space below the column.
        col->addStretch(1);
        area.setWidget(canvas);
        area.resize(700, 800);
        area.show();
        // Lets show and the first layout pass run before any count is read.
        QCoreApplication::processEvents();

        QVERIFY(column->stretchCount() > 20);
        // At most a fifth of the stretches may be laid out after the first show. The actual count
        // is printed if this fails.
        QVERIFY2(
            column->laidOutCount() * 5 < column->stretchCount(), qPrintable(QString::number(column->laidOutCount())));
        QVERIFY(column->laidOutCount() >= 1);

        QScrollBar *bar = area.verticalScrollBar();
        // Steps 600 pixels at a time until the bar reaches its maximum. The maximum is read again
        // on each pass because it can change as stretches are laid out; 2000 passes bound the
        // loop.
        for (int guard = 0; guard < 2000 && bar->value() < bar->maximum(); ++guard) {
            bar->setValue(bar->value() + 600);
            QCoreApplication::processEvents();
        }
        // QTRY because the last layouts may come on later events.
        QTRY_COMPARE(column->laidOutCount(), column->stretchCount());

        const NoteMarkdownView whole(text, TTheme(false), 14.5);
        QStringList expected;
        for (QTextBlock b = whole.document()->begin(); b.isValid(); b = b.next())
            expected << b.text();
        QCOMPARE(blockTexts(column->views()), expected);

        // Once everything is laid out, the height is the real one.
        int sum = 0;
        const QList<NoteMarkdownView *> views = column->views();
        for (int i = 0; i < views.size(); ++i)
            sum += (i ? 11 : 0) + views[i]->heightForWidth(column->width());
        QCOMPARE(column->height(), sum);
        QCOMPARE(column->heightForWidth(column->width()), sum);
    }

    void shortAndEmpty()
    {
        // Whitespace and blank lines alone give no stretches and a height of zero at any width.
        NoteMarkdownColumn empty(QStringLiteral("  \n\n"), TTheme(true));
        QCOMPARE(empty.stretchCount(), 0);
        QCOMPARE(empty.heightForWidth(400), 0);
        NoteMarkdownColumn one(QStringLiteral("# A\ntext"), TTheme(true));
        QCOMPARE(one.stretchCount(), 1);
        // With a single stretch, showing it at width 400 lays it out, and the column's height
        // equals that one view's height with no gap added.
        one.resize(400, 10);
        one.show();
        QCoreApplication::processEvents();
        QCOMPARE(one.laidOutCount(), 1);
        QCOMPARE(one.height(), one.views().first()->heightForWidth(400));
    }
};

TALVONA_TEST_MAIN(NoteMarkdownColumnTest)
#include "NoteMarkdownColumnTest.moc"
