/*
 * Gives integration errors a std::exception text and turns any captured failure into one sentence,
 * matching the backend's, the client's, transport and decoding errors before any other
 * std::exception.
 */
#include "Core/Integrations/IntegrationError.h"

#include "Core/Net/BackendError.h"
#include "Core/Net/DecodingError.h"
#include "Core/Net/TransportError.h"

const char *IntegrationError::what() const noexcept
{
    // The UTF-8 bytes are kept in the member so the returned pointer stays valid after this
    // returns; the next call rewrites them.
    m_what = description().toUtf8();
    return m_what.constData();
}

namespace IntegrationErrorText {

namespace {

    const QString kUnreadable = QStringLiteral("Не удалось прочитать ответ сервера");
    const QString kUnknown = QStringLiteral("Неизвестная ошибка");

    QString describe(const std::exception_ptr &error, bool withDetail)
    {
        // A null pointer, and any thrown type not caught below, gives the fixed unknown sentence.
        if (!error)
            return kUnknown;
        try {
            std::rethrow_exception(error);
        } catch (const BackendError &e) {
            return e.message;
        } catch (const IntegrationError &e) {
            return e.description();
        } catch (const TransportError &e) {
            return e.userMessage();
        } catch (const DecodingError &e) {
            // Only the log form carries the decoding detail, e.g. the fixed sentence, then ": ",
            // then "Missing key: id".
            return withDetail ? kUnreadable + QStringLiteral(": ") + e.description : kUnreadable;
        } catch (const std::exception &e) {
            return withDetail ? QString::fromUtf8(e.what()) : kUnknown;
        } catch (...) {
        }
        return kUnknown;
    }

} // namespace

QString forUser(const std::exception_ptr &error) { return describe(error, false); }

QString forLog(const std::exception_ptr &error) { return describe(error, true); }

} // namespace IntegrationErrorText
