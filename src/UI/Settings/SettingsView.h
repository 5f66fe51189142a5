#pragma once

#include "UI/Settings/SettingsPages.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class AppNavigator;
class PermissionManager;
class QScrollArea;
class TPillNav;

// The page area of the settings sheet: the page bar on the left, a hairline,
// and the selected page in a scroll area on the right. The selected page is
// the navigator's settings tab; a tap on the bar writes it there. A page is
// built anew each time it is selected.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int barWidth = 196;

    struct Page
    {
        QString id;
        QString label;
        SettingsPageFactory make;
    };
    // The nine pages in page-bar order.
    static const QList<Page> &pages();
    // The page an id selects: an exact match of one of the first eight ids,
    // else About.
    static const Page &pageFor(const QString &tab);

    SettingsView(AppNavigator &nav, PermissionManager *perms, bool dark, QWidget *parent = nullptr);

    TPillNav *pageBar() const { return m_bar; }
    QWidget *currentPage() const { return m_page; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The id of the page now shown ("about" for any id that names no page).
    QString shownPageId() const { return m_shownId; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showTab();
    void syncBadge();

    AppNavigator &m_nav;
    PermissionManager *m_perms;
    bool m_dark;
    TPillNav *m_bar;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_page;
    QString m_shownId;
};
