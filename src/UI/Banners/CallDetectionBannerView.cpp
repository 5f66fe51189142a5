#include "UI/Banners/CallDetectionBannerView.h"

#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Platform/System/SystemAppearance.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

CallDetectionBannerView::CallDetectionBannerView(const QString &appName, bool highConfidence,
    std::function<void()> onRecord, std::function<void()> onDismiss, std::function<void()> onMute, QWidget *parent)
    : QWidget(parent)
{
    const bool dark = SystemAppearance::shared().isDark();
    const TTheme t(dark);
    auto *box = new QVBoxLayout(this);
    const int pad = int(TStyle::Banner::padding);
    box->setContentsMargins(pad, pad, pad, pad);
    box->setSpacing(int(TStyle::Banner::rowSpacing));
    auto *title = new QLabel(highConfidence ? QStringLiteral("Созвон в %1").arg(appName) : appName, this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(TFont::display(TStyle::Banner::titleSize));
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, t.text());
    title->setPalette(pal);
    box->addWidget(title);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(int(TStyle::Banner::buttonSpacing));
    m_record = new TButton({ QStringLiteral("Записать"), std::nullopt, true, false, dark, TButton::TButtonSize::sm,
                               false, std::nullopt, std::move(onRecord) },
        this);
    m_dismiss = new TButton({ QStringLiteral("Не сейчас"), std::nullopt, false, false, dark, TButton::TButtonSize::sm,
                                false, std::nullopt, std::move(onDismiss) },
        this);
    m_mute = new TButton({ QStringLiteral("Не предлагать"), std::nullopt, false, true, dark, TButton::TButtonSize::sm,
                             false, std::nullopt, std::move(onMute) },
        this);
    buttons->addWidget(m_record);
    buttons->addWidget(m_dismiss);
    buttons->addWidget(m_mute);
    box->addLayout(buttons);
}

void CallDetectionBannerView::paintEvent(QPaintEvent *)
{
    const TTheme t(SystemAppearance::shared().isDark());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), TStyle::Card::radius, TStyle::Card::radius);
    p.fillPath(path, t.windowBg());
}
