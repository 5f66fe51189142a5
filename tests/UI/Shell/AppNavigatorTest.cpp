/*
 * Checks the navigator that holds the main screen, the settings page id and whether the settings
 * sheet is open. NavigatorLog connects to its three change signals and records the full state at
 * each emission, so one string shows both which changes happen and in what order. The operations
 * test replays ";"-separated call scripts through run(), after a setup script that is not logged,
 * and compares the log. Other tests cover the page ids, the shared instance's starting state and
 * setting the properties by name.
 */
#include "UI/Shell/AppNavigator.h"
#include "TestSupport.h"

#include <QMetaEnum>

// Every change is logged with the whole state as an observer sees it at that
// moment, so the tests also show the order of the changes.
class NavigatorLog : public QObject
{
public:
    // Connects only at construction, so changes made before the log exists are not seen.
    explicit NavigatorLog(AppNavigator &nav)
        : m_nav(nav)
    {
        connect(&nav, &AppNavigator::screenChanged, this, [this] { add(QStringLiteral("screen")); });
        connect(&nav, &AppNavigator::settingsTabChanged, this, [this] { add(QStringLiteral("tab")); });
        connect(&nav, &AppNavigator::showSettingsSheetChanged, this, [this] { add(QStringLiteral("sheet")); });
    }
    QString text() const { return m_entries.join(QLatin1Char(' ')); }
    void clear() { m_entries.clear(); }

    // Formats screen, tab and sheet as, for example, "history/general/closed". The screen is
    // printed by its enum key name through the meta-object.
    static QString state(const AppNavigator &nav)
    {
        return QStringLiteral("%1/%2/%3")
            .arg(QString::fromLatin1(QMetaEnum::fromType<MainScreen>().valueToKey(int(nav.screen()))),
                nav.settingsTab(), nav.showSettingsSheet() ? QStringLiteral("open") : QStringLiteral("closed"));
    }

private:
    // The state is read inside the signal, so it shows what an observer sees at that moment,
    // including values that have not changed yet.
    void add(const QString &what) { m_entries << what + QLatin1Char('=') + state(m_nav); }

    AppNavigator &m_nav;
    QStringList m_entries;
};

class AppNavigatorTest : public QObject
{
    Q_OBJECT

private:
    // Parses one script step. "openSettings(permissions)" gives the name "openSettings" and the
    // arg "permissions" once the closing parenthesis is chopped. "openSettings()" gives an empty
    // arg, which is passed on as is, while a plain "openSettings" calls the overload with no
    // argument.
    static void run(AppNavigator &nav, const QString &op)
    {
        const QString name = op.section(QLatin1Char('('), 0, 0);
        const bool hasArg = op.contains(QLatin1Char('('));
        const QString arg = op.section(QLatin1Char('('), 1).chopped(hasArg ? 1 : 0);
        if (name == QLatin1String("openSettings"))
            hasArg ? nav.openSettings(arg) : nav.openSettings();
        else if (name == QLatin1String("closeSettings"))
            nav.closeSettings();
        else if (name == QLatin1String("openHistory"))
            nav.openHistory();
        else if (name == QLatin1String("openMeetings"))
            nav.openMeetings();
        else if (name == QLatin1String("openInPerson"))
            nav.openInPerson();
        else if (name == QLatin1String("openNotes"))
            nav.openNotes();
        else
            QFAIL(qPrintable(QStringLiteral("unknown operation ") + op));
    }

private Q_SLOTS:
    // Each page is stored under the id the settings sheet knows it by.
    void settingsPagesByName_data()
    {
        QTest::addColumn<SettingsTab>("tab");
        QTest::addColumn<QString>("id");
        QTest::newRow("general") << SettingsTab::general << "general";
        QTest::newRow("recording") << SettingsTab::recording << "recording";
        QTest::newRow("ai") << SettingsTab::ai << "ai";
        QTest::newRow("integrations") << SettingsTab::integrations << "integrations";
        QTest::newRow("profiles") << SettingsTab::profiles << "profiles";
        QTest::newRow("storage") << SettingsTab::storage << "storage";
        QTest::newRow("permissions") << SettingsTab::permissions << "permissions";
        QTest::newRow("updates") << SettingsTab::updates << "updates";
        QTest::newRow("about") << SettingsTab::about << "about";
    }

    void settingsPagesByName()
    {
        QFETCH(SettingsTab, tab);
        QFETCH(QString, id);
        AppNavigator nav;
        // Moving to notes first shows that opening a page leaves the screen where it was.
        nav.openNotes();
        nav.openSettings(tab);
        QCOMPARE(nav.settingsTab(), id);
        QVERIFY(nav.showSettingsSheet());
        QCOMPARE(nav.screen(), MainScreen::notes); // a page never changes the screen
    }

    void sharedInstanceStartsOnHistoryWithSheetClosed()
    {
        // No other test here touches the shared instance, so it is seen in its starting state:
        // history, general, sheet closed. Repeated calls return the same object.
        QCOMPARE(NavigatorLog::state(AppNavigator::shared()), QStringLiteral("history/general/closed"));
        QCOMPARE(&AppNavigator::shared(), &AppNavigator::shared());
    }

    void operations_data()
    {
        QTest::addColumn<QString>("setup"); // run before logging starts
        QTest::addColumn<QString>("ops");
        QTest::addColumn<QString>("expected"); // the observed changes, in order

        QTest::newRow("settings without a page opens general") << ""
                                                               << "openSettings"
                                                               << "sheet=history/general/open";
        // Opening a page publishes the tab before the sheet flag, so an observer of the sheet
        // already sees the right page.
        QTest::newRow("settings page before the sheet flag")
            << ""
            << "openSettings(permissions)"
            << "tab=history/permissions/closed sheet=history/permissions/open";
        // Closing keeps the stored page. Reopening on another page again emits the tab first and
        // then the sheet.
        QTest::newRow("closing keeps the page, reopening on another page")
            << "openSettings(integrations)"
            << "closeSettings;openSettings(about)"
            << "sheet=history/integrations/closed tab=history/about/closed sheet=history/about/open";
        // A screen opener switches the screen first and closes the sheet after.
        QTest::newRow("screen opener hides the sheet after switching")
            << "openSettings(storage)"
            << "openMeetings"
            << "screen=meetings/storage/open sheet=meetings/storage/closed";
        QTest::newRow("settings never change the screen") << "openNotes"
                                                          << "openSettings(ai)"
                                                          << "tab=notes/ai/closed sheet=notes/ai/open";
        QTest::newRow("each screen opener") << ""
                                            << "openInPerson;openNotes;openMeetings;openHistory"
                                            << "screen=inPerson/general/closed screen=notes/general/closed "
                                               "screen=meetings/general/closed screen=history/general/closed";
        // Page ids are not validated, and the empty id from "openSettings()" is stored as empty
        // text.
        QTest::newRow("any page id is stored unchecked")
            << ""
            << "openSettings(no-such-page);closeSettings;openSettings()"
            << "tab=history/no-such-page/closed sheet=history/no-such-page/open "
               "sheet=history/no-such-page/closed tab=history//closed sheet=history//open";
        // Setup ends on meetings/about/open. Reopening the same page, the second close and
        // reopening the current screen change nothing, so only the first close is logged.
        QTest::newRow("unchanged values publish nothing")
            << "openMeetings;openSettings(about)"
            << "openSettings(about);closeSettings;closeSettings;openMeetings"
            << "sheet=meetings/about/closed";
    }

    void operations()
    {
        QFETCH(QString, setup);
        QFETCH(QString, ops);
        QFETCH(QString, expected);

        AppNavigator nav;
        // Setup runs before the log exists, so its changes do not appear in the expected text.
        for (const QString &op : setup.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            run(nav, op);
        NavigatorLog log(nav);
        for (const QString &op : ops.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            run(nav, op);
        QCOMPARE(log.text(), expected);
    }

    void propertiesWorkThroughTheMetaObject()
    {
        // Views bind to the properties by name.
        AppNavigator nav;
        NavigatorLog log(nav);
        // setProperty returns true only for a declared property that accepts the value. Writes
        // made this way emit the same change signals, in order, as the direct calls do.
        QVERIFY(nav.setProperty("screen", QVariant::fromValue(MainScreen::inPerson)));
        QVERIFY(nav.setProperty("settingsTab", QStringLiteral("profiles")));
        QVERIFY(nav.setProperty("showSettingsSheet", true));
        QCOMPARE(nav.property("screen").value<MainScreen>(), MainScreen::inPerson);
        QCOMPARE(log.text(),
            QStringLiteral("screen=inPerson/general/closed tab=inPerson/profiles/closed "
                           "sheet=inPerson/profiles/open"));
    }
};

TALVONA_TEST_MAIN(AppNavigatorTest)
#include "AppNavigatorTest.moc"
