#include "UI/History/TagStyle.h"

#include "DesignSystem/Theme/TTheme.h"
#include "UI/Shell/MainWindowStyle.h"

#include <array>
#include <initializer_list>

QLinearGradient TagStyle::gradient(const QRectF &rect) const
{
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    QColor accent = TTheme::accentColor();
    g.setColorAt(0, accent);
    accent.setAlphaF(float(MainWindowStyle::Tag::gradientEndAlpha));
    g.setColorAt(1, accent);
    return g;
}

TagStyle tagForBundle(const std::optional<QString> &bundleId)
{
    struct Rule
    {
        // Texts looked for anywhere in a macOS bundle identifier.
        std::initializer_list<const char *> needles;
        // X11 WM_CLASS class names of the same applications on Linux, also
        // seen as the last part of a reverse-DNS application id
        // ("org.kde.kate"). Matched whole: short names such as "xed" or
        // "kate" are inside too many other words.
        std::initializer_list<const char *> classes;
        const char *name;
    };
    // Order matters: the first rule with a match wins.
    static const std::array<Rule, 8> rules { {
        { { "cursor" }, {}, "Cursor" },
        { { "chatgpt", "openai" }, {}, "ChatGPT" },
        { { "mail" }, { "thunderbird", "betterbird", "evolution", "geary" }, "Mail" },
        { { "ical", "calendar" }, {}, "Calendar" },
        { { "notion" }, {}, "Notion" },
        { { "telegram" }, {}, "Telegram" },
        { { "safari", "chrome" },
            { "firefox", "firefox-esr", "navigator", "chromium", "chromium-browser", "brave-browser", "vivaldi-stable",
                "opera", "epiphany", "librewolf", "falkon", "konqueror", "microsoft-edge", "yandex-browser" },
            "Браузер" },
        { { "textedit", "notes" },
            { "kate", "kwrite", "gedit", "texteditor", "gnome-text-editor", "mousepad", "pluma", "xed", "leafpad",
                "featherpad" },
            "Заметки" },
    } };
    const QString id = bundleId.value_or(QString()).toLower();
    const QString lastPart = id.section(QLatin1Char('.'), -1);
    for (const Rule &rule : rules) {
        for (const char *needle : rule.needles) {
            if (id.contains(QLatin1String(needle)))
                return TagStyle { QString::fromUtf8(rule.name) };
        }
        for (const char *cls : rule.classes) {
            if (id == QLatin1String(cls) || lastPart == QLatin1String(cls))
                return TagStyle { QString::fromUtf8(rule.name) };
        }
    }
    return TagStyle { QStringLiteral("Talvona") };
}
