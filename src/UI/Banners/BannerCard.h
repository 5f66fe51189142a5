#pragma once

#include <QRect>
#include <QRectF>

class QPainter;
class QWidget;
class TAnimatedValue;
class TTheme;

// The card both floating banners show: a shadowed rounded card with an accent
// border and the microphone tile at its head, dropping in as it fades in.
namespace BannerCard {

constexpr qreal borderWidth = 1, borderAlpha = 0.5;
constexpr qreal shadowAlpha = 0.3, shadowRadius = 20, shadowOffsetY = 10;
constexpr qreal tile = 34, tileRadius = 10, iconSize = 16;
constexpr qreal tileShadowAlpha = 0.3, tileShadowRadius = 6, tileShadowOffsetY = 2;

// Paints the card and its tile; both rectangles in the painter's coordinates.
void paint(QPainter &p, const TTheme &theme, const QRectF &card, qreal radius, const QRectF &tile);

// Where the card sits inside a banner of `size` while `shown` runs from 0 to 1.
QRect placement(const QSize &size, qreal outerPad, qreal entranceOffset, qreal shown);

// Starts the entrance unless it already ran: the card fades in as `shown` rises.
void enter(QWidget *card, TAnimatedValue *shown, int ms);

} // namespace BannerCard
