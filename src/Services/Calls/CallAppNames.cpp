/*
 * Maps the names Linux gives applications onto the names shown to the user, and holds two fixed
 * sets of shown names: call applications and browsers. displayName folds the case of its argument
 * and looks it up in a table built once from kLinuxNames. As a result, every spelling variant
 * listed there resolves to a single shown name. The two sets are compared exactly, so they must be
 * queried with names as displayName returns them.
 */
#include "Services/Calls/CallAppNames.h"

#include <QHash>

namespace CallAppNames {

namespace {

    // One table entry; both strings are read as UTF-8.
    struct Row
    {
        const char *linuxName;
        const char *shown;
    };

    // Window classes and instances, recording streams' application names and
    // executables, each with the name the user knows the application by.
    constexpr Row kLinuxNames[] = {
        // Call applications.
        { "zoom", "Zoom" },
        { "zoom.us", "Zoom" },
        { "ZOOM VoiceEngine", "Zoom" },
        { "Slack", "Slack" },
        { "discord", "Discord" },
        { "WEBRTC VoiceEngine", "Discord" },
        { "TelegramDesktop", "Telegram" },
        { "telegram-desktop", "Telegram" },
        { "Telegram", "Telegram" },
        { "teams-for-linux", "Microsoft Teams" },
        { "teams", "Microsoft Teams" },
        { "Microsoft Teams - Preview", "Microsoft Teams" },
        { "Microsoft Teams", "Microsoft Teams" },
        { "skypeforlinux", "Skype" },
        { "Skype", "Skype" },
        { "whatsapp-for-linux", "WhatsApp" },
        { "whatsdesk", "WhatsApp" },
        { "WhatsApp", "WhatsApp" },
        { "signal-desktop", "Signal" },
        { "Signal", "Signal" },
        { "element-desktop", "Element" },
        { "Element", "Element" },
        { "ViberPC", "Viber" },
        { "Viber", "Viber" },
        { "webex", "Webex" },
        { "CiscoCollabHost", "Webex" },
        { "Webex", "Webex" },
        // Browsers.
        { "firefox", "Firefox" },
        { "firefox-esr", "Firefox" },
        { "Navigator", "Firefox" },
        { "google-chrome", "Google Chrome" },
        { "Google Chrome", "Google Chrome" },
        { "chrome", "Google Chrome" },
        { "chromium", "Chromium" },
        { "chromium-browser", "Chromium" },
        { "brave-browser", "Brave Browser" },
        { "brave", "Brave Browser" },
        { "Brave Browser", "Brave Browser" },
        { "microsoft-edge", "Microsoft Edge" },
        { "msedge", "Microsoft Edge" },
        { "Microsoft Edge", "Microsoft Edge" },
        { "opera", "Opera" },
        { "vivaldi-stable", "Vivaldi" },
        { "vivaldi", "Vivaldi" },
        { "vivaldi-bin", "Vivaldi" },
        { "yandex-browser", "Yandex Browser" },
        { "yandex-browser-stable", "Yandex Browser" },
        { "Yandex Browser", "Yandex Browser" },
        { "zen", "Zen Browser" },
        { "zen-browser", "Zen Browser" },
        { "zen-alpha", "Zen Browser" },
        { "Tor Browser", "Tor Browser" },
    };

    // Built on the first call by a static initialiser; entries whose keys differ only in case
    // collapse into one, and QHash::insert lets the later row's shown name win.
    const QHash<QString, QString> &byLinuxName()
    {
        static const QHash<QString, QString> table = [] {
            QHash<QString, QString> t;
            for (const Row &row : kLinuxNames)
                t.insert(QString::fromUtf8(row.linuxName).toCaseFolded(), QString::fromUtf8(row.shown));
            return t;
        }();
        return table;
    }

} // namespace

// Holds shown names, so a raw WM_CLASS or stream name must go through displayName before it can
// match.
const QSet<QString> &nativeCallApps()
{
    static const QSet<QString> names { "Microsoft Teams", "zoom.us", "Zoom", "Discord", "Slack", "Telegram", "Skype",
        "WhatsApp", "Signal", "Element", "Viber", "Webex", "Cisco Webex Meetings", "FaceTime", "Google Meet" };
    return names;
}

// Used in evaluate only for the frontmost window's shown name, never for background windows.
const QSet<QString> &browsers()
{
    static const QSet<QString> names { "Safari", "Google Chrome", "Firefox", "Arc", "Brave Browser", "Microsoft Edge",
        "Opera", "Vivaldi", "Yandex", "Yandex Browser", "Zen Browser", "Zen", "Tor Browser", "Chromium", "Orion" };
    return names;
}

// An unknown name yields an empty QString, because QHash::value returns a default-constructed
// value for a missing key.
QString displayName(const QString &linuxName) { return byLinuxName().value(linuxName.toCaseFolded()); }

} // namespace CallAppNames
