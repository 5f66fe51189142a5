#pragma once

#include "Services/Updates/ReleaseFeedClient.h"
#include "Services/Updates/UpdateService.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

// The settings page "Обновления": the installed version, what the update
// check is doing with the one action that fits, and the published releases.
// It downloads and installs nothing itself.
class SettingsUpdatesView : public QWidget
{
    Q_OBJECT

public:
    using LoadFeed = std::function<void(ReleaseFeedClient::Done)>;

    // `loadFeed` empty: the backend's release list.
    SettingsUpdatesView(UpdateService &updater, bool dark, LoadFeed loadFeed = {}, QWidget *parent = nullptr);

    // "build 1 · проверено в 09:05" and the like.
    static QString statusLine(const std::optional<QDateTime> &lastCheckedAt);
    // The text of the offer banner for `update`.
    static QString offerText(const UpdateService::AvailableUpdate &update);

    // What the page shows now, for tests: the action's title ("" while busy),
    // the banner's text ("" without one), and the release list's state.
    QString actionTitle() const;
    QString bannerText() const;
    QString listText() const;
    int releaseCount() const { return int(m_releases.size()); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildCheck();
    void rebuildList();
    void loadFeed();

    UpdateService &m_updater;
    bool m_dark;
    LoadFeed m_load;
    QWidget *m_checkHost;
    QWidget *m_listHost;
    QString m_actionTitle;
    QString m_bannerText;
    QString m_listText;

    std::vector<ReleaseFeedItem> m_releases;
    std::optional<QString> m_releasesError;
    bool m_loadingFeed = true;
    int m_loadGeneration = 0;
};
