#pragma once

#include "Features/Meetings/Dictaphone/DictaphoneNoteContent.h"
#include "Features/Meetings/Model/MeetingRecord.h"

#include <QWidget>
#include <functional>

class MeetingStore;
class QLabel;
class QVBoxLayout;
class TButton;

// One voice note, read only: its title and length, the copy-note,
// copy-transcript and close buttons, and under them the processing state,
// "Речь не распознана", or the note itself (summary, key thoughts, the note
// text as Markdown, the transcript behind a reveal button). It shows the
// store's live record of the note and follows every change of it; when the
// store no longer holds the note, the snapshot it was opened with.
// Interface thread.
class DictaphoneDetailView : public QWidget
{
    Q_OBJECT

public:
    DictaphoneDetailView(MeetingRecord record, MeetingStore &store, bool dark, QWidget *parent = nullptr);

    // The close button and Escape.
    std::function<void()> onClose;

    void setDark(bool dark);
    const DictaphoneNoteContent &content() const { return m_content; }
    bool transcriptShown() const { return m_showTranscript; }

    QSize sizeHint() const override { return { 720, 560 }; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MeetingRecord liveRecord() const;
    void refresh();
    void rebuildPane();
    void restyleHeader();
    void fitTitle();
    QWidget *statusPane();
    QWidget *emptyPane();
    QWidget *notePane();
    void copyNote();
    void copyTranscript();
    void toggleTranscript();

    MeetingRecord m_snapshot;
    MeetingStore &m_store;
    bool m_dark;
    bool m_showTranscript = false;
    DictaphoneNoteContent m_content;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    TButton *m_copyNote = nullptr;
    TButton *m_copyTranscript = nullptr;
    TButton *m_close = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_divider = nullptr;
    QVBoxLayout *m_paneHost = nullptr;
    QWidget *m_pane = nullptr;
    TButton *m_reveal = nullptr;
    QWidget *m_transcriptBox = nullptr;
};
