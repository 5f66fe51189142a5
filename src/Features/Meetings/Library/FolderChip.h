#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

// One chip of the folder bar: an optional coloured dot, the title and a count,
// on a capsule; or, as the new-folder chip, a plus and "Папка" on an outline.
// The title is drawn as plain text and cut with "…" past maxTitleWidth.
class FolderChip : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int maxTitleWidth = 220;

    enum class Kind { filter, newFolder };

    FolderChip(Kind kind, bool dark, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    void setCount(int count);
    int count() const { return m_count; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setHue(std::optional<double> hue);
    std::optional<double> hue() const { return m_hue; }
    void setDark(bool dark);

    // The chip colour: the hue at saturation 0.5 and brightness 0.85, else the accent.
    QColor chipColor() const;
    static QColor colorForHue(double hue);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString shownTitle() const;

    Kind m_kind;
    bool m_dark;
    QString m_title;
    int m_count = 0;
    bool m_active = false;
    std::optional<double> m_hue;
};
