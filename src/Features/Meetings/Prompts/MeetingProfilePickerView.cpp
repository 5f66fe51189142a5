/*
 * Builds the profile picker sheet: a header, a scrolling column of clickable profile rows, and
 * Cancel and Start buttons, with Return, Enter and Escape shortcuts. The constructor lays out the
 * fixed parts. rebuildRows then makes one ProfileRow per choice, and syncRows highlights the row
 * whose id equals m_selectedId and enables Start only while an id is held. A row click goes
 * through select, which stores the id and re-syncs; Start hands the held id to onStart, and Cancel
 * or Escape calls onCancel. restyle runs on each appearance change and recolours the buttons,
 * every row and the list's ground, since none of them are labels tracked by the base class.
 */
#include "Features/Meetings/Prompts/MeetingProfilePickerView.h"

#include "DesignSystem/Icons/TIconView.h"
#include "DesignSystem/Theme/TFont.h"
#include "Features/Meetings/Prompts/MeetingSheetStyle.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace S = MeetingSheetStyle::Picker;

namespace {

// One profile: the gear, its name as given, "по умолчанию" on the default one
// and, when highlighted, a check mark at the end. The whole row takes the click.
class ProfileRow : public QAbstractButton
{
public:
    // Only the id and the owning sheet are kept; the owner's dark flag is read again on every
    // restyle and paint.
    ProfileRow(const MeetingProfileChoice &profile, MeetingSheetContent *owner, QWidget *parent)
        : QAbstractButton(parent)
        , m_owner(owner)
        , m_id(profile.id)
    {
        setCursor(Qt::PointingHandCursor);
        // Rows never take focus, so Return reaches the sheet's window shortcuts rather than
        // clicking a row.
        setFocusPolicy(Qt::NoFocus);
        // The button has no text of its own, so screen readers get the profile name here.
        setAccessibleName(profile.name);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(int(S::rowPadX), int(S::rowPadY), int(S::rowPadX), int(S::rowPadY));
        row->setSpacing(int(S::rowSpacing));
        // The empty colour is replaced at once: rebuildRows calls syncRows, whose setSelected runs
        // restyle on each new row.
        m_gear = new TIconView(TIcon::gear, S::gearSize, QColor(), this);
        m_name = new QLabel(profile.name, this);
        // rowName finds the label by this object name.
        m_name->setObjectName(QStringLiteral("name"));
        m_name->setTextFormat(Qt::PlainText);
        // Colouring through WindowText makes restyle's palette apply, not the button text colour.
        m_name->setForegroundRole(QPalette::WindowText);
        m_name->setFont(TFont::display(S::nameSize, QFont::Medium));
        // A long name wraps rather than pushing the tag and the check out.
        m_name->setWordWrap(true);
        m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        row->addWidget(m_gear, 0, Qt::AlignVCenter);
        row->addWidget(m_name, 0, Qt::AlignVCenter);
        if (profile.isDefault) {
            m_tag = new QLabel(QStringLiteral("по умолчанию"), this);
            // rowDefaultTag looks for this object name, so rows without the tag give null.
            m_tag->setObjectName(QStringLiteral("defaultTag"));
            m_tag->setFont(TFont::display(S::defaultTagSize, QFont::Medium));
            m_tag->setForegroundRole(QPalette::WindowText);
            row->addWidget(m_tag, 0, Qt::AlignVCenter);
        }
        // The stretch pushes the check mark to the far end, however short the name is.
        row->addStretch(1);
        m_check = new TIconView(TIcon::check, S::checkSize, QColor(), this);
        row->addWidget(m_check, 0, Qt::AlignVCenter);
        // Icons and labels let mouse events pass, so a press anywhere on the row reaches the
        // button and emits clicked.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QString id() const { return m_id; }
    bool selected() const { return m_selected; }
    // Restyles even when the value is unchanged, so calling it again also refreshes the colours.
    void setSelected(bool selected)
    {
        m_selected = selected;
        restyle();
    }

    void restyle()
    {
        const TTheme t(m_owner->dark());
        m_gear->setColor(m_selected ? t.accent() : t.textMuted());
        // The check keeps its place, so the row does not shift when highlighted.
        m_check->setColor(m_selected ? t.accent() : QColor(Qt::transparent));
        // The tag reuses the name's palette copy, with only WindowText switched to the muted
        // colour.
        QPalette pal = m_name->palette();
        pal.setColor(QPalette::WindowText, t.text());
        m_name->setPalette(pal);
        if (m_tag) {
            pal.setColor(QPalette::WindowText, t.textMuted());
            m_tag->setPalette(pal);
        }
        // The fill and border come from m_selected in paintEvent, so the row must repaint as well.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TTheme t(m_owner->dark());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal line = m_selected ? S::selectedBorder : S::border;
        // A stroke is centred on its path, so the path is inset by half the line and the stroke
        // stays inside the widget. The radius shrinks by the same amount to keep the outer corner
        // at rowRadius. For example, a line of 2 insets every side by 1.
        const qreal in = line / 2;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(in, in, -in, -in), S::rowRadius - in, S::rowRadius - in);
        p.fillPath(path, m_selected ? t.accentSoft() : t.cardBg());
        QColor edge = m_selected ? t.accent() : t.hairline();
        // Only the highlighted accent edge is made translucent; the hairline edge keeps its own
        // alpha.
        if (m_selected)
            edge.setAlphaF(float(S::selectedBorderAlpha));
        p.strokePath(path, QPen(edge, line));
    }

private:
    MeetingSheetContent *m_owner;
    QString m_id;
    bool m_selected = false;
    TIconView *m_gear;
    QLabel *m_name;
    QLabel *m_tag = nullptr;
    TIconView *m_check;
};

// The colour laid over an opaque ground.
QColor opaque(const QColor &colour, const QColor &ground)
{
    // Blends each channel by the colour's alpha, and the result is fully opaque. For example, red
    // 1.0 at alpha 0.25 over a ground with red 0.0 gives red 0.25.
    const qreal a = colour.alphaF();
    return QColor::fromRgbF(float(colour.redF() * a + ground.redF() * (1 - a)),
        float(colour.greenF() * a + ground.greenF() * (1 - a)), float(colour.blueF() * a + ground.blueF() * (1 - a)));
}

// Prominent means an accent face with onAccent ink. Otherwise the face is cardBg flattened onto
// the ground, with text ink. Active and Inactive get the same colours, so the buttons look alike
// when the window loses focus.
void styleButton(QPushButton *button, const TTheme &t, bool prominent, const QColor &ground)
{
    QPalette pal = button->palette();
    // The style draws with opaque colours only.
    const QColor face = prominent ? t.accent() : opaque(t.cardBg(), ground);
    const QColor ink = prominent ? TTheme::onAccent() : t.text();
    for (auto group : { QPalette::Active, QPalette::Inactive }) {
        pal.setColor(group, QPalette::Button, face);
        pal.setColor(group, QPalette::ButtonText, ink);
        pal.setColor(group, QPalette::Window, ground);
    }
    QColor faded = t.textMuted();
    // A disabled Start shows accentSoft flattened onto the ground, and its words use the muted
    // colour.
    pal.setColor(QPalette::Disabled, QPalette::Button, opaque(prominent ? t.accentSoft() : t.cardBg(), ground));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, opaque(faded, ground));
    // The bevel roles the style may draw with all take hairline colours, flattened onto the
    // ground.
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        pal.setColor(group, QPalette::Light, opaque(t.hairline(), ground));
        pal.setColor(group, QPalette::Midlight, opaque(t.hairline(), ground));
        pal.setColor(group, QPalette::Mid, opaque(t.hairlineStrong(), ground));
        pal.setColor(group, QPalette::Dark, opaque(t.hairlineStrong(), ground));
        pal.setColor(group, QPalette::Shadow, opaque(t.hairlineStrong(), ground));
    }
    pal.setColor(QPalette::Disabled, QPalette::Window, ground);
    button->setPalette(pal);
}

} // namespace

// The preselected id is stored as given, even if no profile has it; Start is enabled for it all
// the same.
MeetingProfilePickerView::MeetingProfilePickerView(MeetingProfileChoices profiles, std::optional<QString> preselectedId,
    std::function<void(std::optional<QString>)> onStart, std::function<void()> onCancel, QWidget *parent)
    : MeetingSheetContent(S::width, parent)
    , m_profiles(std::move(profiles))
    , m_selectedId(std::move(preselectedId))
    , m_onStart(std::move(onStart))
    , m_onCancel(std::move(onCancel))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(S::padding, S::padding, S::padding, S::padding);
    column->setSpacing(S::spacing);

    auto *header = new QVBoxLayout;
    header->setSpacing(int(S::headerSpacing));
    // Made through the base label helper, so the title and subtitle recolour on appearance changes
    // without restyle.
    m_title = label(QStringLiteral("Куда сохранить запись"), TFont::display(S::titleSize, QFont::Bold), Tone::text);
    m_subtitle = label(QStringLiteral("Выбери профиль — задачи и файлы уйдут по его настройкам (проект Asana, папка "
                                      "на Диске)."),
        TFont::display(S::subtitleSize, QFont::Normal), Tone::textMuted, true);
    header->addWidget(m_title);
    header->addWidget(m_subtitle);
    column->addLayout(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The rows box follows the viewport's width, and with horizontal scrolling off, long names
    // wrap instead.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Neither the viewport nor the rows box fills itself, so the sheet's own painted ground shows
    // behind the rows.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rowsBox = new QWidget;
    m_rowsBox->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, S::listInset, 0, S::listInset);
    m_rowsLayout->setSpacing(S::listSpacing);
    m_scroll->setWidget(m_rowsBox);
    column->addWidget(m_scroll);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(int(S::buttonSpacing));
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_start = new QPushButton(QStringLiteral("Начать запись"), this);
    for (QPushButton *b : { m_cancel, m_start }) {
        b->setFont(TFont::display(S::buttonFontSize, b == m_start ? QFont::DemiBold : QFont::Normal));
        // Without autoDefault the buttons never become the default button; Return goes only
        // through the shortcuts below.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumHeight(S::buttonHeight);
    }
    m_start->setMinimumWidth(S::startMinWidth);
    // Cancel goes through escape, so the button and the Escape key take the same path.
    connect(m_cancel, &QPushButton::clicked, this, &MeetingProfilePickerView::escape);
    connect(m_start, &QPushButton::clicked, this, &MeetingProfilePickerView::start);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    column->addLayout(buttons);

    // Return starts (only while a row is highlighted), Escape cancels.
    for (auto key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        // WindowShortcut fires whenever the sheet's window is active, whatever child holds focus.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &MeetingProfilePickerView::start);
    }
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &MeetingProfilePickerView::escape);

    // Rows come first, so restyle finds and colours them along with the buttons.
    rebuildRows();
    restyle();
}

// The highlighted id is kept. For example, with b selected and a new list of a and c, no row is
// highlighted, yet Start stays enabled and would hand on b.
void MeetingProfilePickerView::setProfiles(const MeetingProfileChoices &profiles)
{
    m_profiles = profiles;
    rebuildRows();
}

QList<QAbstractButton *> MeetingProfilePickerView::rows() const
{
    QList<QAbstractButton *> out;
    // The rows layout holds only rows, so the order here is the order of m_profiles.
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        if (auto *row = qobject_cast<QAbstractButton *>(m_rowsLayout->itemAt(i)->widget()))
            out.append(row);
    }
    return out;
}

bool MeetingProfilePickerView::rowSelected(QAbstractButton *row)
{
    // dynamic_cast makes any button that is not a profile row answer false.
    auto *r = dynamic_cast<ProfileRow *>(row);
    return r && r->selected();
}

QLabel *MeetingProfilePickerView::rowDefaultTag(QAbstractButton *row)
{
    // findChild searches all descendants by object name.
    return row->findChild<QLabel *>(QStringLiteral("defaultTag"));
}

QLabel *MeetingProfilePickerView::rowName(QAbstractButton *row)
{
    return row->findChild<QLabel *>(QStringLiteral("name"));
}

void MeetingProfilePickerView::rebuildRows()
{
    // takeAt(0) returns null once the layout is empty. deleteLater defers each row's destruction
    // to the event loop, so a row still delivering an event is not destroyed during the call.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const MeetingProfileChoice &profile : std::as_const(m_profiles)) {
        auto *row = new ProfileRow(profile, this, m_rowsBox);
        const QString id = profile.id;
        // The id is copied into the lambda, because the loop's reference does not outlive the
        // list. The connection ends when either the row or the sheet is destroyed.
        connect(row, &QAbstractButton::clicked, this, [this, id] { select(id); });
        m_rowsLayout->addWidget(row);
    }
    syncRows();
    // The list is as tall as its rows, up to its limit; beyond that it scrolls.
    const int rowsHeight = m_rowsLayout->totalSizeHint().height();
    // The hint includes the listInset margins. For example, rows needing 300 under a limit of 240
    // give 240 and a scrollbar, while rows needing 150 give exactly 150. An empty list is hidden,
    // so the header sits directly above the buttons.
    m_scroll->setFixedHeight(m_profiles.isEmpty() ? 0 : std::min(rowsHeight, S::listMaxHeight));
    m_scroll->setVisible(!m_profiles.isEmpty());
}

void MeetingProfilePickerView::select(const QString &id)
{
    // Any id is accepted; the row that emitted the click supplies it.
    m_selectedId = id;
    syncRows();
}

void MeetingProfilePickerView::syncRows()
{
    for (QAbstractButton *row : rows()) {
        // static_cast is sound because rebuildRows puts only ProfileRow widgets in this layout.
        auto *r = static_cast<ProfileRow *>(row);
        r->setSelected(m_selectedId && *m_selectedId == r->id());
    }
    // Start depends only on holding an id, not on a row matching it.
    m_start->setEnabled(m_selectedId.has_value());
}

void MeetingProfilePickerView::start()
{
    // Return with nothing highlighted ends here and does nothing.
    if (!m_selectedId)
        return;
    // The optional handed on is always engaged at this point.
    if (m_onStart)
        m_onStart(m_selectedId);
}

void MeetingProfilePickerView::escape()
{
    // The sheet changes nothing itself; it stays until its owner acts on the callback.
    if (m_onCancel)
        m_onCancel();
}

void MeetingProfilePickerView::restyle()
{
    // background(t) is the opaque window colour, and the buttons' translucent theme colours are
    // flattened onto it.
    const TTheme t = theme();
    styleButton(m_cancel, t, false, background(t));
    styleButton(m_start, t, true, background(t));
    for (QAbstractButton *row : rows())
        static_cast<ProfileRow *>(row)->restyle();
    // The list's palette is copied to the rows box, so both carry the same Window and Base
    // colours.
    QPalette pal = m_scroll->palette();
    pal.setColor(QPalette::Window, background(t));
    pal.setColor(QPalette::Base, background(t));
    m_scroll->setPalette(pal);
    m_rowsBox->setPalette(pal);
}
