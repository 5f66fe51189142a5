// Feeds arbitrary bytes to the note Markdown parser, as UTF-8 and as raw
// UTF-16 (so lone surrogates come in too), and checks what must always hold:
// no empty block or run, and rich text with exactly the tags the runs ask
// for, so that no character of the note turned into markup.
#include "Features/Meetings/Dictaphone/Notes/NoteMarkdown.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

int expectedTags(const QList<NoteMarkdown::InlineRun> &runs)
{
    int tags = 2; // <p> and </p>
    for (const NoteMarkdown::InlineRun &r : runs) {
        tags += 2 * (int(r.strong) + int(r.emphasis) + int(r.strike) + int(r.code) + int(!r.link.isEmpty()));
        if (r.text.isEmpty())
            abort();
    }
    return tags;
}

void check(const QString &text)
{
    NoteMarkdown::HtmlStyle style;
    style.codeFamily = QStringLiteral("Mono");
    for (const NoteMarkdown::Block &b : NoteMarkdown::parse(text)) {
        QStringList parts = b.items;
        if (b.kind != NoteMarkdown::Block::Kind::bullets)
            parts << b.text;
        if (parts.isEmpty())
            abort();
        for (const QString &part : parts) {
            if (part.isEmpty())
                abort();
            const QList<NoteMarkdown::InlineRun> runs = NoteMarkdown::parseInline(part);
            const QString html = NoteMarkdown::toHtml(runs, style);
            if (html.count(u'<') != expectedTags(runs) || html.count(u'>') != expectedTags(runs))
                abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    check(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (size >= 2)
        check(QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2)));
    return 0;
}
