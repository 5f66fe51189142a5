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
        std::initializer_list<const char *> needles;
        const char *name;
    };
    // Order matters: the first rule with a match wins.
    static const std::array<Rule, 8> rules { {
        { { "cursor" }, "Cursor" },
        { { "chatgpt", "openai" }, "ChatGPT" },
        { { "mail" }, "Mail" },
        { { "ical", "calendar" }, "Calendar" },
        { { "notion" }, "Notion" },
        { { "telegram" }, "Telegram" },
        { { "safari", "chrome" }, "Браузер" },
        { { "textedit", "notes" }, "Заметки" },
    } };
    const QString id = bundleId.value_or(QString()).toLower();
    for (const Rule &rule : rules) {
        for (const char *needle : rule.needles) {
            if (id.contains(QLatin1String(needle)))
                return TagStyle { QString::fromUtf8(rule.name) };
        }
    }
    return TagStyle { QStringLiteral("Talvona") };
}
