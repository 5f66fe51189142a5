#pragma once

#include <QPointer>
#include <QWidget>

// A rounded card around one content widget, with the given padding on every
// side. It is as large as its padded content and grows only where the
// content does; the content is not clipped to the rounded shape.
class TCard : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    TCard(bool dark, int padding, QWidget *content = nullptr, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // The card takes ownership; a previous content is deleted.
    void setContent(QWidget *content);
    int padding() const { return m_padding; }
    bool dark() const { return m_dark; }
    void setDark(bool dark);

Q_SIGNALS:
    void darkChanged(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_dark;
    int m_padding;
    QPointer<QWidget> m_content;
};
