#pragma once

#include "DesignSystem/Icons/TIcon.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <optional>

class QLabel;

// A larger line of the tray pop-up: a coloured icon tile, a title over a
// subtitle, an optional widget at the end, all on a tinted rounded card. Used
// for the recording header, the permission warning and the test recording.
class PopoverTileRow : public QAbstractButton
{
    Q_OBJECT

public:
    struct Options
    {
        qreal padding = 12, spacing = 10, radius = 10;
        QColor background;
        qreal tileSize = 32, tileRadius = 10, tileIconSize = 15;
        QColor tileFill;
        TIcon tileIcon = TIcon::micFill;
        QColor tileIconColor;
        std::optional<QColor> tileGlow; // radius and offset from the pop-up style
        QString title;
        QFont titleFont;
        QColor titleColor;
        QString subtitle;
        QFont subtitleFont;
        QColor subtitleColor;
        qreal textSpacing = 1;
        int titleLines = 0; // 0: wraps freely; n: at most n lines
        int subtitleLines = 0;
        qreal trailingMinGap = 0;
        bool clickable = true;
    };

    // trailing (may be null) is placed at the end of the row and re-parented.
    PopoverTileRow(Options options, QWidget *trailing, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    Options m_opt;
    QWidget *m_tile;
    QLabel *m_title;
    QLabel *m_subtitle;
};
