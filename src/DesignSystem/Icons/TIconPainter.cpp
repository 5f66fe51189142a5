/*
 * Paints a TIcon in a single colour. It uses the icon theme's image when usesThemeIcon reports
 * that the theme has one, and falls back to TIconArt otherwise. Theme images are rendered at the
 * device pixel size, recoloured by SourceIn compositing, and kept in QPixmapCache under the theme
 * name, pixel size and colour. ensureIconTheme fills in the search paths and theme names once,
 * lazily, before the first theme lookup. g_themeIcons switches the theme path off for the whole
 * process.
 */
#include "DesignSystem/Icons/TIconPainter.h"

#include "DesignSystem/Icons/TIconArt.h"
#include "DesignSystem/Theme/TStyle.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QStandardPaths>

#include <cmath>

namespace {
// usesThemeIcon reads this on every call, so turning it off takes effect at the next paint.
bool g_themeIcons = true;

QIcon themeIcon(TIcon icon)
{
    const QString name = TIcons::themeName(icon);
    return name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
}
} // namespace

// Platforms without a desktop theme (offscreen, bare X servers) leave the
// search path and theme empty, and Qt then finds no theme icon at all.
void TIconPainter::ensureIconTheme()
{
    // The flag is set before the work, so the search paths are patched only once per process even
    // if no theme turns up.
    static bool done = false;
    if (done)
        return;
    done = true;
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList dataDirs = QStandardPaths::locateAll(
        QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
    for (const QString &dir : dataDirs) {
        if (!paths.contains(dir))
            paths.append(dir);
    }
    if (paths != QIcon::themeSearchPaths())
        QIcon::setThemeSearchPaths(paths);
    // Only empty names are filled in; a theme already set by the platform or the application is
    // kept.
    if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
}

qreal TIconPainter::frameSide(qreal pointSize) { return pointSize * TStyle::Icon::frameScale; }

void TIconPainter::paint(QPainter &painter, TIcon icon, qreal pointSize, QPointF centre, const QColor &color)
{
    const qreal side = frameSide(pointSize);
    paintInFrame(painter, icon, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), color);
}

void TIconPainter::paintInFrame(QPainter &painter, TIcon icon, const QRectF &frame, const QColor &color)
{
    if (frame.isEmpty() || color.alpha() == 0)
        return;
    if (!usesThemeIcon(icon)) {
        TIconArt::paint(painter, icon, frame, color);
        return;
    }
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The frame side in device pixels: for example, a 20-unit frame at ratio 1.5 gives 30.
    const int px = int(std::lround(frame.width() * dpr));
    const QString key = QStringLiteral("ticon:%1:%2:%3")
                            .arg(TIcons::themeName(icon))
                            .arg(px)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap tinted;
    if (!QPixmapCache::find(key, &tinted)) {
        QImage image = themeIcon(icon).pixmap(QSize(px, px), 1.0).toImage();
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A theme may return a smaller or non-square image. Scaling keeps its aspect ratio, and
        // the centring below absorbs any leftover difference.
        if (image.size() != QSize(px, px))
            image = image.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&image);
        // SourceIn keeps the icon's alpha and replaces its colours with color.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
        p.end();
        tinted = QPixmap::fromImage(image);
        QPixmapCache::insert(key, tinted);
    }
    tinted.setDevicePixelRatio(dpr);
    const QSizeF logical(tinted.width() / dpr, tinted.height() / dpr);
    painter.drawPixmap(QRectF(frame.center() - QPointF(logical.width() / 2, logical.height() / 2), logical), tinted,
        QRectF(tinted.rect()));
}

bool TIconPainter::usesThemeIcon(TIcon icon)
{
    if (!g_themeIcons || TIcons::themeName(icon).isEmpty())
        return false;
    ensureIconTheme();
    return !themeIcon(icon).isNull();
}

void TIconPainter::setThemeIconsEnabled(bool enabled) { g_themeIcons = enabled; }
