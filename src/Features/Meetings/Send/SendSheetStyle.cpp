/*
 * Builds the look the send sheets share: plain-text labels, palette text colours, theme-based
 * style sheets for system controls, the opaque background and the message for an incomplete push.
 * The functions do not depend on each other. fitHeight measures the sheet's current layout, so
 * call it after anything shown has changed.
 */
#include "Features/Meetings/Send/SendSheetStyle.h"

#include "DesignSystem/Theme/TTheme.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace SendSheetStyle {

QLabel *label(const QString &text, const QFont &font, QWidget *parent, bool wrap)
{
    auto *l = new QLabel(text, parent);
    // Plain text, so any markup in the text is shown as written.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setWordWrap(wrap);
    return l;
}

void setTextColor(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    w->setPalette(pal);
}

void styleControl(QWidget *control, const TTheme &t)
{
    const auto rgba = [](const QColor &c) {
        // The alpha goes in as a 0–255 integer, so a half-transparent colour reads like
        // rgba(10,20,30,128) and keeps its transparency in the style sheet.
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    const QString frame = QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 6px;")
                              .arg(rgba(t.text()), t.dark() ? QStringLiteral("#262B2E") : QStringLiteral("#FFFFFF"),
                                  rgba(t.hairlineStrong()));
    // Only these three widget types get a style sheet; any other widget is left as it is.
    if (qobject_cast<QComboBox *>(control)) {
        control->setStyleSheet(QStringLiteral("QComboBox { %1 padding: 3px 8px; } "
                                              "QComboBox QAbstractItemView { %1 selection-background-color: %2; }")
                                   .arg(frame, rgba(t.accentSoft())));
    } else if (qobject_cast<QPushButton *>(control)) {
        control->setStyleSheet(QStringLiteral("QPushButton { %1 padding: 5px 14px; }").arg(frame));
    } else if (qobject_cast<QLineEdit *>(control)) {
        control->setStyleSheet(QStringLiteral("QLineEdit { %1 padding: 3px 8px; }").arg(frame));
        // The style sheet sets only text colour, background and border, so the placeholder colour
        // is set through the palette.
        QPalette pal = control->palette();
        pal.setColor(QPalette::PlaceholderText, t.textMuted());
        control->setPalette(pal);
    }
}

void fitHeight(QWidget *sheet)
{
    QLayout *layout = sheet->layout();
    // Invalidating first makes the layout recompute its hints after labels were shown, hidden or
    // re-texted.
    layout->invalidate();
    const int height
        = layout->hasHeightForWidth() ? layout->totalHeightForWidth(kWidth) : layout->totalSizeHint().height();
    sheet->setFixedSize(kWidth, height);
}

void paintBackground(QPainter &p, const QRect &rect, const TTheme &t)
{
    // An opaque base first: the sheet colour is translucent.
    p.fillRect(rect, t.dark() ? QColor(0x0E, 0x12, 0x14) : QColor(Qt::white));
    // The translucent theme colour is laid over the base filled just above.
    p.fillRect(rect, t.windowBg());
}

QString incompleteText(const QString &service, int created, int sent, const QString &firstError)
{
    // An error made only of spaces counts as no error and ends the sentence with a full stop.
    const QString why = firstError.trimmed();
    // Zero or a negative count takes the "nothing created" wording, which does not mention `sent`.
    if (created <= 0) {
        QString text = QStringLiteral("Не удалось создать задачи в %1").arg(service);
        return why.isEmpty() ? text + QLatin1Char('.') : text + QStringLiteral(": ") + why;
    }
    // For example, service "Asana", created 1, sent 4 and an empty error give "Создано задач в
    // Asana: 1 из 4. Остальные не созданы."
    QString text
        = QStringLiteral("Создано задач в %1: %2 из %3. Остальные не созданы").arg(service).arg(created).arg(sent);
    return why.isEmpty() ? text + QLatin1Char('.') : text + QStringLiteral(": ") + why;
}

} // namespace SendSheetStyle
