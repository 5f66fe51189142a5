#include "Services/Dictation/SseParser.h"

#include <QStringDecoder>

namespace {

bool isWhite(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

void SseParser::feed(QByteArrayView bytes)
{
    // Drop consumed bytes once they dominate, so the buffer stays small on long
    // streams without copying on every block.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_start);
        m_scan -= m_start;
        m_start = 0;
    }
    m_buffer.append(bytes.data(), bytes.size());
}

std::optional<SseParser::Block> SseParser::next()
{
    const qsizetype size = m_buffer.size();
    while (m_scan < size) {
        const qsizetype lf = m_buffer.indexOf('\n', m_scan);
        if (lf < 0) {
            m_scan = size;
            return std::nullopt;
        }
        // Is the line after this LF blank (only CRs, then LF)?
        qsizetype i = lf + 1;
        while (i < size && m_buffer.at(i) == '\r')
            ++i;
        if (i >= size) {
            // Not decidable yet; look at this LF again when more bytes come.
            m_scan = lf;
            return std::nullopt;
        }
        if (m_buffer.at(i) != '\n') {
            m_scan = lf + 1;
            continue;
        }
        const QByteArrayView blockBytes(m_buffer.constData() + m_start, lf - m_start);
        std::optional<Block> block = parseBlock(blockBytes);
        m_start = i + 1;
        m_scan = m_start;
        if (block && !block->isEmpty())
            return block;
        // Undecodable and empty blocks are dropped; go on with the next one.
    }
    return std::nullopt;
}

std::optional<SseParser::Block> SseParser::finish()
{
    std::optional<Block> block;
    if (m_start < m_buffer.size())
        block = parseBlock(QByteArrayView(m_buffer.constData() + m_start, m_buffer.size() - m_start));
    m_buffer.clear();
    m_start = 0;
    m_scan = 0;
    if (block && block->isEmpty())
        return std::nullopt;
    return block;
}

std::optional<SseParser::Block> SseParser::parseBlock(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;

    Block block;
    const auto lines = QStringView(text).split(QLatin1Char('\n'));
    for (QStringView line : lines) {
        while (!line.isEmpty() && line.front() == QLatin1Char('\r'))
            line = line.mid(1);
        while (!line.isEmpty() && line.back() == QLatin1Char('\r'))
            line.chop(1);
        if (line.startsWith(QLatin1String("event:")))
            block.event = trimmedValue(line.mid(6));
        else if (line.startsWith(QLatin1String("data:")))
            block.data.append(trimmedValue(line.mid(5)));
        // Comments (":"), "id", "retry" and any other field are of no use here.
    }
    return block;
}

QString SseParser::trimmedValue(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhite(text.at(begin)))
        ++begin;
    while (end > begin && isWhite(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin).toString();
}
