#pragma once

#include "Features/Meetings/Model/MeetingRecord.h"

#include <QListView>
#include <QWidget>

#include <functional>
#include <optional>

class MeetingDialogueDelegate;
class MeetingDialogueModel;
class QLineEdit;
class QVBoxLayout;
class THairline;

// The transcript column of the detail screen: the speakers (each can be
// renamed), a warning when the speakers of a call were separated badly, and
// the dialogue as a lazily measured list that stays smooth for thousands of
// utterances. Rows can be selected and copied (Ctrl+C); a double click opens
// an utterance's text for selecting words. Interface thread.
class MeetingTranscriptPane : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingTranscriptPane(bool dark, QWidget *parent = nullptr);

    // Shows `record`; `renamingSpeakerId` is the speaker row in edit mode and
    // `draft` the text of its field.
    void show(
        const MeetingRecord &record, const std::optional<QString> &renamingSpeakerId, const QString &draft, bool dark);

    std::function<void(const QString &speakerId, const QString &shownName)> onStartRename;
    std::function<void(const QString &speakerId)> onSaveRename;
    std::function<void()> onCancelRename;
    std::function<void(const QString &draft)> onDraftChanged;

    QListView *dialogue() const { return m_list; }
    MeetingDialogueModel *model() const { return m_model; }
    QLineEdit *renameField() const { return m_field; }
    QWidget *banner() const { return m_banner; }

private:
    void rebuildSpeakers(const MeetingRecord &record, const std::optional<QString> &renaming, const QString &draft);
    void rebuildBanner(const MeetingRecord &record);
    void copySelection();

    bool m_dark;
    QVBoxLayout *m_speakers = nullptr;
    QWidget *m_speakersBox = nullptr;
    QWidget *m_banner = nullptr;
    QVBoxLayout *m_bannerHost = nullptr;
    THairline *m_divider = nullptr;
    QListView *m_list = nullptr;
    MeetingDialogueModel *m_model = nullptr;
    MeetingDialogueDelegate *m_delegate = nullptr;
    QLineEdit *m_field = nullptr;

    // What the speakers panel and the banner were last built from.
    struct Shown
    {
        QList<MeetingSpeaker> speakers;
        QMap<QString, QString> names;
        std::optional<QString> renaming;
        std::optional<QString> reasons;
        bool dark = false;
        bool operator==(const Shown &) const = default;
    };
    std::optional<Shown> m_shown;
};
