/*
 * Fills a screen with one centred title in muted text. restyle finds that label by its object
 * name, so it recolours only screens set up by build and does nothing elsewhere.
 */
#include "Features/Meetings/Library/ScreenPlaceholder.h"

#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ScreenPlaceholder {

void build(QWidget *screen, const QString &title, bool dark)
{
    auto *column = new QVBoxLayout(screen);
    auto *label = new QLabel(title, screen);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    label->setFont(TFont::display(15, QFont::DemiBold));
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    // Called here so that the first colour matches the appearance given.
    restyle(screen, dark);
}

void restyle(QWidget *screen, bool dark)
{
    if (auto *label = screen->findChild<QLabel *>(QStringLiteral("placeholderTitle"))) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, TTheme(dark).textMuted());
        label->setPalette(pal);
    }
}

} // namespace ScreenPlaceholder
