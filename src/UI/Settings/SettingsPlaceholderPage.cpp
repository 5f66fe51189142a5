/*
 * Builds a settings page that has no content yet: the given title as a heading over the
 * "Настройки" section name, then one card with a muted note that wraps. A stretch at the bottom
 * keeps the card at the top of the page.
 */
#include "UI/Settings/SettingsPlaceholderPage.h"

#include "DesignSystem/Controls/TCard.h"
#include "DesignSystem/Controls/TH1.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsPlaceholderPage::SettingsPlaceholderPage(
    const QString &pageId, const QString &title, bool dark, QWidget *parent)
    : QWidget(parent)
{
    // The page id becomes the object name, which is how this page is told apart from its siblings.
    setObjectName(pageId);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TH1(title, QStringLiteral("Настройки"), dark, this));
    auto *note = new QLabel(QStringLiteral("Этот раздел скоро появится."));
    note->setFont(TFont::display(13, QFont::Normal));
    note->setWordWrap(true);
    QPalette pal = note->palette();
    pal.setColor(QPalette::WindowText, TTheme(dark).textMuted());
    note->setPalette(pal);
    // Expanding lets the card span the page width and grow to fit the wrapped note.
    note->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(new TCard(dark, 16, note, this));
    column->addStretch(1);
}
