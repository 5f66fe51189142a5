#include "DesignSystem/TClock.h"
#include "DesignSystem/TMotion.h"
#include "Gallery.h"
#include "PixelProbe.h"
#include "Storage/AppSettings.h"
#include "TestSupport.h"

#include <QDir>
#include <QPainter>

class GalleryTest : public QObject
{
    Q_OBJECT

private:
    QImage panel(bool dark, const QString &accent, qreal scale = 1.0)
    {
        AppSettings::shared().setThemeColor(accent);
        Gallery gallery(dark);
        gallery.resize(760, 10);
        gallery.resize(760, gallery.heightForWidth(760) > 0 ? gallery.heightForWidth(760) : gallery.sizeHint().height());
        gallery.show();
        gallery.showTransientStates();
        return probe::render(&gallery, Gallery::background(dark), scale);
    }

private Q_SLOTS:
    void initTestCase()
    {
        TMotion::setInstant(true);
        TClock::setManual(true);
    }

    void writeGallery()
    {
        QList<QImage> panels;
        for (const QString &accent : {QStringLiteral("lime"), QStringLiteral("teal")}) {
            for (bool dark : {true, false})
                panels << panel(dark, accent);
        }
        const int w = panels[0].width();
        const int h = std::max(panels[0].height(), panels[1].height());
        for (int a = 0; a < 2; ++a) {
            QImage sheet(2 * w, h, QImage::Format_ARGB32);
            sheet.fill(Qt::white);
            QPainter p(&sheet);
            p.drawImage(0, 0, panels[2 * a]);
            p.drawImage(w, 0, panels[2 * a + 1]);
            p.end();
            const QString name = a == 0 ? QStringLiteral("gallery-lime.png") : QStringLiteral("gallery-teal.png");
            const QString path = QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(name);
            QVERIFY(sheet.save(path));
            qInfo("gallery: %s", qPrintable(path));
        }
        // Twice the size, for a close look at the details.
        for (bool dark : {true, false}) {
            const QString path = QDir(QStringLiteral(QT_TESTCASE_BUILDDIR))
                                     .filePath(dark ? QStringLiteral("gallery-dark@2x.png") : QStringLiteral("gallery-light@2x.png"));
            QVERIFY(panel(dark, QStringLiteral("lime"), 2.0).save(path));
        }
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(GalleryTest)
#include "GalleryTest.moc"
