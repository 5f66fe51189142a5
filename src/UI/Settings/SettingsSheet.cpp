#include "UI/Settings/SettingsSheet.h"

#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "UI/Shell/AppNavigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

SettingsSheet::SettingsSheet(AppNavigator &nav, bool dark, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_nav(nav)
    , m_dark(dark)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    auto *top = new QHBoxLayout;
    m_tab = new QLabel(this);
    m_tab->setFont(TFont::mono(12));
    top->addWidget(m_tab);
    top->addStretch(1);
    m_close = new TButton(QStringLiteral("Закрыть"), dark, this);
    m_close->action = std::move(onClose);
    top->addWidget(m_close);
    column->addLayout(top);
    column->addStretch(1);
    connect(&nav, &AppNavigator::settingsTabChanged, this, [this] { m_tab->setText(shownTab()); });
    m_tab->setText(shownTab());
    restyle();
}

QString SettingsSheet::shownTab() const { return m_nav.settingsTab(); }

void SettingsSheet::setDark(bool dark)
{
    m_dark = dark;
    m_close->setDark(dark);
    restyle();
    update();
}

void SettingsSheet::restyle()
{
    QPalette pal = m_tab->palette();
    pal.setColor(QPalette::WindowText, TTheme(m_dark).textMuted());
    m_tab->setPalette(pal);
}

void SettingsSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Its own opaque background: the window colour over a solid base.
    p.fillRect(rect(), m_dark ? QColor(0x0E, 0x12, 0x14) : QColor(Qt::white));
    p.fillRect(rect(), TTheme(m_dark).surface());
}
