#pragma once

#include "UI/Capsule/HUDStyle.h"
#include "UI/Capsule/RecordingHUDState.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <vector>

class AppSettings;
class AudioRecorder;

// The recording capsule: a soft accent glow behind a dark pill that shows the
// live level and the time while recording, a spinner while the text is being
// made, and a cross (with the message in the full layout) on failure. It
// draws the last state pushed in, shaped by the capsule settings, centred in
// its own area. Main thread only.
class RecordingHUD : public QWidget
{
    Q_OBJECT

public:
    // recorder feeds the level drawings and may be null (silence).
    explicit RecordingHUD(AudioRecorder *recorder, AppSettings *settings = nullptr, QWidget *parent = nullptr);

    void setState(const RecordingHUDState &state);
    RecordingHUDState state() const { return m_state; }

    // "mm:ss" of whole elapsed seconds, minutes not wrapped into hours.
    static QString formatTimer(double elapsed);

    // Where the pill lies in this widget.
    QRectF pillRect() const { return m_pill; }
    // The text the pill shows (timer, status or message as drawn); empty when none.
    QString shownText() const { return m_text; }
    QColor accent() const { return m_accent; }

Q_SIGNALS:
    void pillChanged(const QRectF &pill);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Item
    {
        QWidget *widget = nullptr; // null: text or separator, painted here
        QSizeF frame;
        bool separator = false;
        bool text = false;
        qreal minWidth = 0;
    };

    void refresh();
    void rebuild();
    void relayout();
    void paintGlow(QPainter &p);
    void paintPill(QPainter &p);
    QSizeF itemFrame(const Item &item) const;

    AudioRecorder *m_recorder;
    AppSettings &m_settings;
    RecordingHUDState m_state;

    // What the current children were built for; a change builds them anew.
    RecordingHUDState::Kind m_builtKind = RecordingHUDState::Kind::Idle;
    const HUDStyle::SizeClass *m_builtSize = nullptr;
    HUDStyle::Style m_builtStyle = HUDStyle::Style::Bars;
    bool m_builtMinimal = true;
    bool m_built = false;

    const HUDStyle::SizeClass *m_size = &HUDStyle::small;
    HUDStyle::Style m_style = HUDStyle::Style::Bars;
    bool m_minimal = true;
    QColor m_accent;
    std::vector<Item> m_items;
    QString m_text;
    QFont m_font;
    QRectF m_pill;
    QRectF m_textRect;
    QRectF m_separatorRect;

    QImage m_glow;
    QString m_glowKey;
    QImage m_shadow;
    QSizeF m_shadowKey;
};
