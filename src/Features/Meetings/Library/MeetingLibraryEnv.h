#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

class FoldersStore;
class MeetingStore;
class QWidget;

// What the meetings screen works with: its two stores and the actions it asks
// of the rest of the program. The screen made by the main window takes
// fromShared(); tests give their own stores and record the actions.
struct MeetingLibraryEnv
{
    // Makes the detail of one meeting inside `parent` (the sheet over the main
    // window); the detail calls `onClose` when the user closes it. Set once by
    // the application; without it the sheet shows a short stand-in.
    using DetailFactory
        = std::function<QWidget *(const QString &meetingId, QWidget *parent, std::function<void()> onClose)>;

    QPointer<MeetingStore> store;
    QPointer<FoldersStore> folders;
    // "Записать": asks the call-recording flow to begin.
    std::function<void()> startRecording;
    // "Отправить заново": asks the backend to process the meeting again.
    std::function<void(const QString &meetingId)> resubmit;
    // "Повторить загрузку": asks the upload queue to try its pending uploads now.
    std::function<void()> retryUpload;
    // Deletes the server copy; run only after the local record is gone.
    std::function<QCoro::Task<void>(QString meetingId)> deleteServerSide;
    DetailFactory detailFactory;

    // The shared stores, the shared coordinator and upload queue, the
    // backend's deletion and the detail factory set with setDetailFactory().
    static MeetingLibraryEnv fromShared();

    // The detail every meetings screen made from fromShared() opens; the
    // application sets it once at start-up.
    static void setDetailFactory(DetailFactory factory);
    static const DetailFactory &sharedDetailFactory();
};
