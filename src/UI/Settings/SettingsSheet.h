#pragma once

#include <QWidget>

#include <functional>

class AppNavigator;
class TButton;

// The settings sheet shown over the main window. Until its pages are built it
// holds only its frame: the selected page's id and the close button.
class SettingsSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr int sheetWidth = 760, sheetHeight = 600;

    SettingsSheet(AppNavigator &nav, bool dark, std::function<void()> onClose, QWidget *parent = nullptr);

    void setDark(bool dark);
    TButton *closeButton() const { return m_close; }
    QString shownTab() const;

    QSize sizeHint() const override { return QSize(sheetWidth, sheetHeight); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    AppNavigator &m_nav;
    bool m_dark;
    TButton *m_close;
    class QLabel *m_tab;
};
