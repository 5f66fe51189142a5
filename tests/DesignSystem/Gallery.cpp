/*
 * Builds one panel that lays out every design-system control in captioned rows inside a single
 * vertical column, in dark or light appearance. Each control that tests need is stored under a
 * string key in the public controls map, so a test can find it, map its rectangle and crop renders
 * to it. The caption and line helpers make the dim labels and the zero-margin horizontal rows.
 * showTransientStates runs after construction to trigger click feedback and a synthetic hover.
 * paintEvent fills the widget with the opaque colour from background(), which tests also use as
 * the "no ink" reference.
 */
#include "Gallery.h"

#include "DesignSystem/Brand/AsanaBrandButton.h"
#include "DesignSystem/Brand/AsanaMark.h"
#include "DesignSystem/Brand/Bitrix24BrandButton.h"
#include "DesignSystem/Brand/Bitrix24Mark.h"
#include "DesignSystem/Brand/GoogleDriveBrandButton.h"
#include "DesignSystem/Brand/GoogleDriveMark.h"
#include "DesignSystem/Brand/SlackBrandButton.h"
#include "DesignSystem/Brand/SlackMark.h"
#include "DesignSystem/Brand/TBrandWordmark.h"
#include "DesignSystem/Brand/TLogo.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TCard.h"
#include "DesignSystem/Controls/TChip.h"
#include "DesignSystem/Controls/TField.h"
#include "DesignSystem/Controls/TH1.h"
#include "DesignSystem/Controls/THairline.h"
#include "DesignSystem/Controls/TIconBtn.h"
#include "DesignSystem/Controls/TKeyCap.h"
#include "DesignSystem/Controls/TPillNav.h"
#include "DesignSystem/Controls/TRow.h"
#include "DesignSystem/Controls/TSegmented.h"
#include "DesignSystem/Controls/TSlider.h"
#include "DesignSystem/Controls/TToggle.h"
#include "DesignSystem/Controls/TTrafficLights.h"
#include "DesignSystem/Controls/UpdateBanner.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "PixelProbe.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// The label is parented to the gallery so Qt owns it. Its colour comes from the theme's dim text
// role set as WindowText, which QLabel draws with, so the caption follows the dark flag passed in
// rather than the application palette.
QLabel *caption(const QString &text, bool dark, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(TFont::display(10.5, QFont::Medium));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, TTheme(dark).textDim());
    label->setPalette(pal);
    return label;
}

// Appends a new row to the column, which takes ownership through addLayout, and returns it for
// filling. Zero margins keep rows flush with the captions above them; spacing defaults to 12.
QHBoxLayout *line(QVBoxLayout *column, int spacing = 12)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(spacing);
    row->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    return row;
}
} // namespace

// Composites the theme's window colour over a fixed desktop-like colour chosen by appearance, so
// the result is opaque even if windowBg has alpha. Tests pass this same colour to probe::render
// and probe::inkBounds, so any pixel that differs from it counts as drawn.
QColor Gallery::background(bool dark)
{
    return probe::over(TTheme(dark).windowBg(), dark ? QColor(0x20, 0x24, 0x28) : QColor(0xD8, 0xDC, 0xDE));
}

Gallery::Gallery(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(10);
    // Registers the widget under its name and returns it unchanged, so the call can wrap a
    // constructor inside addWidget. Only widgets passed through add are reachable from tests; a
    // repeated name would replace the earlier entry in the map.
    auto add = [this](const QString &name, QWidget *w) {
        controls.insert(name, w);
        return w;
    };

    column->addWidget(caption(QStringLiteral("TLogo · TBrandWordmark"), dark, this));
    auto *brand = line(column, 16);
    brand->addWidget(add("logo72", new TLogo(72)), 0, Qt::AlignVCenter);
    brand->addWidget(add("logo36", new TLogo(36)), 0, Qt::AlignVCenter);
    brand->addWidget(add("wordmark", new TBrandWordmark(20, dark, false)), 0, Qt::AlignVCenter);
    brand->addWidget(add("wordmarkBoxed", new TBrandWordmark(20, dark, true)), 0, Qt::AlignVCenter);
    brand->addWidget(add("wordmarkBoxed32", new TBrandWordmark(32, dark, true)), 0, Qt::AlignVCenter);
    // The trailing stretch in each row keeps the controls at their natural size and packed to the
    // left instead of spread across the panel width.
    brand->addStretch();

    column->addWidget(caption(QStringLiteral("TToggle · TSlider · TSegmented"), dark, this));
    auto *values = line(column);
    values->addWidget(add("toggleOff", new TToggle(false, dark)));
    values->addWidget(add("toggleOn", new TToggle(true, dark)));
    // setFixedWidth pins both minimum and maximum width to 140, so the row layout cannot resize
    // the slider.
    auto *slider = new TSlider(0.35, dark, false);
    slider->setFixedWidth(140);
    values->addWidget(add("slider", slider));
    values->addWidget(add("segmented", new TSegmented({ "Все", "Диктовки", "Встречи" }, "Диктовки", dark)));
    values->addWidget(add("segmentedAccent", new TSegmented({ "Тихо", "Громко" }, "Громко", dark, true)));
    values->addStretch();

    column->addWidget(
        caption(QStringLiteral("TButton: plain sm · primary md · ghost lg · primary ghost · confirming"), dark, this));
    auto *buttons = line(column, 10);
    buttons->addWidget(add("buttonPlain", new TButton({ .title = "Сохранить", .dark = dark })));
    buttons->addWidget(add("buttonPrimary",
        new TButton({ .title = "Начать запись",
            .icon = TIcon::mic,
            .primary = true,
            .dark = dark,
            .size = TButton::TButtonSize::md })));
    buttons->addWidget(add("buttonGhost",
        new TButton({ .title = "Отмена", .ghost = true, .dark = dark, .size = TButton::TButtonSize::lg })));
    buttons->addWidget(
        add("buttonPrimaryGhost", new TButton({ .title = "Ещё", .primary = true, .ghost = true, .dark = dark })));
    // The two confirming buttons enable showSuccessFeedback; showTransientStates clicks them so
    // renders show that state.
    buttons->addWidget(
        add("buttonConfirm",
            new TButton({ .title = "Копировать", .icon = TIcon::copy, .dark = dark, .showSuccessFeedback = true })),
        0, Qt::AlignVCenter);
    buttons->addWidget(
        add("buttonConfirmPrimary",
            new TButton({ .title = "Вставить", .primary = true, .dark = dark, .showSuccessFeedback = true })),
        0, Qt::AlignVCenter);
    buttons->addStretch();

    column->addWidget(caption(QStringLiteral("TCard · TField · TChip"), dark, this));
    auto *fields = line(column, 10);
    // The card's content is built first as its own widget with a zero-margin column of four
    // 240-wide fields. Only the card itself is registered, so tests see the fields only as part of
    // the card's rectangle.
    auto *cardContent = new QWidget;
    auto *cardColumn = new QVBoxLayout(cardContent);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(8);
    cardColumn->addWidget(
        new TField({ .value = "user@talvona.ru", .icon = TIcon::person, .dark = dark, .width = 240 }));
    cardColumn->addWidget(
        new TField({ .value = "секретный-ключ", .secure = true, .icon = TIcon::lock, .dark = dark, .width = 240 }));
    cardColumn->addWidget(new TField({ .placeholder = "Не задано", .mono = true, .dark = dark, .width = 240 }));
    // This value is longer than a 240-wide field can show, so the render covers text that does not
    // fit.
    cardColumn->addWidget(
        new TField({ .value = "Очень длинное значение, которое не помещается в поле", .dark = dark, .width = 240 }));
    fields->addWidget(add("card", new TCard(dark, 14, cardContent)), 0, Qt::AlignTop);
    auto *chips = new QVBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(add("chipOk", new TChip("Подключено", dark, true)));
    chips->addWidget(add("chipBad", new TChip("Нет доступа", dark, false)));
    chips->addWidget(add("chipAccent", new TChip("Бета", dark)));
    // std::nullopt fills the slot where chipOk and chipBad pass true and false, and the theme's
    // amber is given explicitly as the tint.
    chips->addWidget(add("chipTint", new TChip("Ожидание", dark, std::nullopt, TTheme(dark).amber())));
    chips->addStretch();
    fields->addLayout(chips);
    auto *caps = new QVBoxLayout;
    caps->setSpacing(8);
    auto *capRow = new QHBoxLayout;
    capRow->setSpacing(6);
    capRow->addWidget(add("keycap", new TKeyCap("Ctrl", dark)));
    // This key cap starts empty, then gets an icon at size 11 followed by text, in that order.
    auto *iconCap = new TKeyCap(dark);
    iconCap->addIcon(TIcon::command, 11);
    iconCap->addText("Super");
    capRow->addWidget(add("keycapIcon", iconCap));
    capRow->addWidget(add("keycapAccent", new TKeyCap("Alt", dark, true)));
    capRow->addStretch();
    caps->addLayout(capRow);
    // TTrafficLights takes no dark flag, which is why the appearance test does not require it to
    // differ between dark and light.
    caps->addWidget(add("trafficLights", new TTrafficLights));
    caps->addStretch();
    fields->addLayout(caps);
    fields->addStretch();

    column->addWidget(caption(QStringLiteral("TPillNav · TH1 · TRow · THairline"), dark, this));
    auto *settings = line(column, 16);
    // The nav starts with "record" selected, and only the "access" item shows a badge.
    settings->addWidget(
        add("pillNav",
            new TPillNav({ { .id = "general", .label = "Основные", .icon = TIcon::gear },
                             { .id = "record", .label = "Запись", .icon = TIcon::mic },
                             { .id = "access", .label = "Доступы", .icon = TIcon::lock, .showBadge = true },
                             { .id = "about", .label = "О программе", .icon = TIcon::info } },
                "record", dark)),
        0, Qt::AlignTop);
    auto *page = new QVBoxLayout;
    page->setSpacing(0);
    page->addWidget(add("h1", new TH1("Запись", QStringLiteral("Настройки"), dark)));
    // The toggle and segmented control inside these rows are not registered; tests reach them only
    // through the row's rectangle.
    page->addWidget(add("row", new TRow("Звук готовности", std::nullopt, dark, new TToggle(true, dark))));
    page->addWidget(add("hairline", new THairline(dark)));
    page->addWidget(add("rowHint",
        new TRow("Режим", QStringLiteral("Удерживайте клавишу, чтобы говорить, или нажмите дважды для длинной записи."),
            dark, new TSegmented({ "Удержание", "Переключение" }, "Удержание", dark))));
    page->addStretch();
    // Stretch factor 1 gives the settings page the row's spare width, while the nav keeps its
    // natural size, aligned to the top.
    settings->addLayout(page, 1);

    column->addWidget(caption(QStringLiteral("TIconBtn: rest · hover · danger · confirmed with bubble"), dark, this));
    auto *iconButtons = line(column, 8);
    iconButtons->addSpacing(4);
    iconButtons->addWidget(
        add("iconBtn", new TIconBtn({ .icon = TIcon::copy, .dark = dark, .tooltip = "Скопировать" })));
    // iconBtnHover is built like the plain icon button. It differs only through the enter event
    // that showTransientStates sends it.
    iconButtons->addWidget(add("iconBtnHover", new TIconBtn({ .icon = TIcon::paste, .dark = dark })));
    iconButtons->addWidget(add("iconBtnDanger", new TIconBtn({ .icon = TIcon::trash, .dark = dark, .danger = true })));
    iconButtons->addWidget(add("iconBtnConfirm",
        new TIconBtn({ .icon = TIcon::copy, .dark = dark, .tooltip = "Копировать", .showSuccessFeedback = true })));
    iconButtons->addWidget(add("iconBtnClose", new TIconBtn({ .icon = TIcon::xMark, .dark = dark })));
    iconButtons->addStretch();

    column->addWidget(caption(QStringLiteral("UpdateBanner"), dark, this));
    column->addWidget(add("banner", new UpdateBanner(dark, "2.4.0")));

    column->addWidget(caption(QStringLiteral("Brand marks 16 · 32 and brand buttons"), dark, this));
    auto *marks = line(column, 10);
    marks->addWidget(add("asana16", new AsanaMark(16)), 0, Qt::AlignVCenter);
    marks->addWidget(add("bitrix16", new Bitrix24Mark(16)), 0, Qt::AlignVCenter);
    marks->addWidget(add("slack16", new SlackMark(16)), 0, Qt::AlignVCenter);
    marks->addWidget(add("drive16", new GoogleDriveMark(16)), 0, Qt::AlignVCenter);
    marks->addWidget(add("asana32", new AsanaMark(32)), 0, Qt::AlignVCenter);
    marks->addWidget(add("bitrix32", new Bitrix24Mark(32)), 0, Qt::AlignVCenter);
    marks->addWidget(add("slack32", new SlackMark(32)), 0, Qt::AlignVCenter);
    marks->addWidget(add("drive32", new GoogleDriveMark(32)), 0, Qt::AlignVCenter);
    marks->addStretch();
    auto *brandButtons = line(column, 10);
    brandButtons->addWidget(add("asanaButton", new AsanaBrandButton({ .title = "Подключить Asana", .dark = dark })));
    brandButtons->addWidget(
        add("bitrixButton", new Bitrix24BrandButton({ .title = "Битрикс24", .dark = dark, .prominent = true })));
    brandButtons->addStretch();
    auto *brandButtons2 = line(column, 10);
    // The loading flag shows this brand button in its busy state.
    brandButtons2->addWidget(
        add("slackButton", new SlackBrandButton({ .title = "Отправить в Slack", .dark = dark, .loading = true })));
    brandButtons2->addWidget(add("driveButton", new GoogleDriveBrandButton({ .title = "Google Drive", .dark = dark })));
    brandButtons2->addStretch();
    // The final stretch keeps all sections packed at the top when the panel is taller than its
    // content.
    column->addStretch();
}

void Gallery::showTransientStates()
{
    // Each name must be registered and refer to a QAbstractButton subclass: controls.value returns
    // nullptr for a missing key, and static_cast does no check. click() emits the same signals a
    // user press would, which starts the success feedback.
    for (const char *name : { "buttonConfirm", "buttonConfirmPrimary", "iconBtnConfirm" })
        static_cast<QAbstractButton *>(controls.value(name))->click();
    QWidget *hover = controls.value("iconBtnHover");
    // Builds an enter event at (5, 5) inside the button, with the matching window and global
    // positions. sendEvent delivers it synchronously, so the hover state exists before the caller
    // renders, without a real mouse.
    QEnterEvent enter(QPointF(5, 5), hover->mapTo(window(), QPointF(5, 5)), hover->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(hover, &enter);
}

void Gallery::paintEvent(QPaintEvent *)
{
    // Only the gallery's own area is filled here; child controls paint on top of it afterwards.
    QPainter p(this);
    p.fillRect(rect(), background(m_dark));
}
