#pragma once

#include "UI/Tray/MenuBarIconFrame.h"

#include <QIconEngine>
#include <QList>
#include <QPixmap>

// Draws one tray icon frame at exactly the size asked for, so the tray never
// scales a picture when it paints. The few sizes drawn are kept in the engine
// itself, never in the process-wide pixmap cache, so they go with the last
// QIcon that shares the engine.
class MenuBarIconEngine : public QIconEngine
{
public:
    explicit MenuBarIconEngine(MenuBarIconFrame frame);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    // The canvas at scales 1 and 2, for trays that pick a size themselves.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine *clone() const override;

    // How many pictures this engine has drawn (each size once).
    int renders() const { return m_renders; }

private:
    // A square of side device pixels, drawn on first use.
    QPixmap square(int side);

    MenuBarIconFrame m_frame;
    QList<QPixmap> m_drawn;
    int m_renders = 0;
};
