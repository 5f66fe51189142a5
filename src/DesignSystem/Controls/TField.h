#pragma once

#include "DesignSystem/Icons/TIcon.h"

#include <QWidget>
#include <optional>

// A read-only value field: an optional icon and one line of text, masked with
// bullets when secure. It shows text only; nothing can be edited or copied.
class TField : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue)
    Q_PROPERTY(QString placeholder READ placeholder WRITE setPlaceholder)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    struct Options
    {
        QString value;
        QString placeholder;
        bool mono = false;
        bool secure = false;
        std::optional<TIcon> icon;
        bool dark = false;
        // The greatest width the field may take.
        std::optional<int> width;
    };

    explicit TField(Options options, QWidget *parent = nullptr);

    QString value() const { return m_opt.value; }
    void setValue(const QString &value);
    QString placeholder() const { return m_opt.placeholder; }
    void setPlaceholder(const QString &placeholder);
    bool dark() const { return m_opt.dark; }
    void setDark(bool dark);

    // What the field shows: the placeholder for an empty value, else the
    // value, or one bullet per character (at most 28) when secure.
    QString shownText() const;
    bool showsPlaceholder() const { return m_opt.value.isEmpty(); }
    // Bullets for value: one per user-perceived character, at most 28.
    static QString mask(const QString &value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void darkChanged(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;
    void changed();

    Options m_opt;
};
