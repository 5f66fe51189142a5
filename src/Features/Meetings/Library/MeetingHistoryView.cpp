/*
 * The meetings screen. It has a header with the record button, and a stack of three pages:
 * loading, no calls at all, and calls. The calls page shows the folder bar over either the list or
 * the empty state of a folder. refresh picks the page and feeds the bar and the list model from
 * the stores in m_env, filtered by m_filter, and runs again on every store signal. Dialogs are
 * opened on the window, and each has a member pointer so that one of each kind is open at a time.
 * Deletion and folder changes run as QCoro tasks that check a QPointer to the view after waiting.
 */
#include "Features/Meetings/Library/MeetingHistoryView.h"

#include "Core/Hotkeys/KeyCodeNames.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TSpinner.h"
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Library/CallListModel.h"
#include "Features/Meetings/Library/CallListView.h"
#include "Features/Meetings/Library/FolderBar.h"
#include "Features/Meetings/Library/FolderNameDialog.h"
#include "Features/Meetings/Library/FoldersStore.h"
#include "Features/Meetings/Library/LibraryChrome.h"
#include "Features/Meetings/Library/MeetingCardMenu.h"
#include "Features/Meetings/Sync/MeetingStore.h"

#include <QDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtDebug>

using CallListSelection::FolderFilter;

namespace {

// The large pictogram of an empty state. The desktop may have no colour emoji
// font, so the emoji's meaning is drawn with our own icon.
class StateGlyph : public QWidget
{
public:
    // The widget is a square 1.3 times the icon's point size, so the icon has room around it, e.g.
    // 44 points gives 57 × 57.
    StateGlyph(TIcon icon, qreal pointSize, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
        , m_size(pointSize)
    {
        setFixedSize(QSize(int(m_size * 1.3), int(m_size * 1.3)));
    }
    // Set by restyle, which repaints the glyph after changing it.
    bool dark = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Paints the icon at the widget's centre in the dim text colour of the current theme.
        TIconPainter::paint(p, m_icon, m_size, QRectF(rect()).center(), TTheme(dark).textDim());
    }

private:
    TIcon m_icon;
    qreal m_size;
};

// Plain-text labels, so a meeting title is never read as rich text. The object name is how restyle
// finds the label again.
QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// Changes only the WindowText role, which is the colour a QLabel draws its text in.
void setTextColor(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

// The ids of the folders that exist now, or an empty set without a folder store.
QSet<QString> folderIds(const FoldersStore *folders)
{
    QSet<QString> ids;
    if (folders) {
        for (const MeetingFolder &f : folders->folders())
            ids.insert(f.id);
    }
    return ids;
}

} // namespace

MeetingHistoryView::MeetingHistoryView(MeetingLibraryEnv env, bool dark, QWidget *parent)
    : QWidget(parent)
    , m_env(std::move(env))
    , m_dark(dark)
{
    setObjectName(QStringLiteral("meetingHistory"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 18, 0, 18);
    m_title = plainLabel(QStringLiteral("Созвоны"), TFont::display(20, QFont::Bold), this, "screenTitle");
    header->addWidget(m_title);
    header->addStretch(1);
    TButton::Options record;
    record.title = QStringLiteral("Записать");
    record.icon = TIcon::video;
    record.primary = true;
    record.dark = dark;
    record.size = TButton::TButtonSize::md;
    // The button only forwards to the env callback, and does nothing when that callback is unset.
    record.action = [this] {
        if (m_env.startRecording)
            m_env.startRecording();
    };
    m_record = new TButton(record, this);
    m_record->setObjectName(QStringLiteral("recordButton"));
    header->addWidget(m_record);
    column->addLayout(header);

    // The pages are added in the order loading, empty, filled. displayState tells them apart by
    // identity, not by index.
    m_states = new QStackedWidget(this);
    column->addWidget(m_states, 1);

    // Loading: a spinner in the middle.
    m_loading = new QWidget(m_states);
    {
        auto *l = new QVBoxLayout(m_loading);
        l->addStretch(1);
        auto *spinner = new TSpinner(18, TTheme(dark).textMuted(), m_loading);
        spinner->setObjectName(QStringLiteral("loadingSpinner"));
        l->addWidget(spinner, 0, Qt::AlignHCenter);
        l->addStretch(1);
    }
    m_states->addWidget(m_loading);

    // No calls at all.
    m_empty = new QWidget(m_states);
    {
        auto *l = new QVBoxLayout(m_empty);
        l->setSpacing(14);
        l->addStretch(1);
        auto *glyph = new StateGlyph(TIcon::video, 44, m_empty);
        glyph->setObjectName(QStringLiteral("emptyGlyph"));
        l->addWidget(glyph, 0, Qt::AlignHCenter);
        auto *title = plainLabel(
            QStringLiteral("Записей пока нет"), TFont::display(15, QFont::DemiBold), m_empty, "emptyTitle");
        l->addWidget(title, 0, Qt::AlignHCenter);
        auto *hint = plainLabel(
            KeyCodeNames::pcWording(QStringLiteral("Нажмите «Записать» чтобы расшифровать вашу первую встречу. Аудио и "
                                                   "транскрипт останутся у вас на Mac.")),
            TFont::display(12.5, QFont::Normal), m_empty, "emptyHint");
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignHCenter);
        // Lines at most 380 points long; the label takes that width so that
        // its height follows the wrapped text.
        hint->setFixedWidth(380);
        // The minimum height is the wrapped text's height at 380 points, so no line of the hint is
        // cut off.
        hint->setMinimumHeight(hint->heightForWidth(380));
        l->addWidget(hint, 0, Qt::AlignHCenter);
        l->addStretch(1);
    }
    m_states->addWidget(m_empty);

    // Calls: the folder bar over the list or the folder's empty state.
    m_filled = new QWidget(m_states);
    {
        auto *l = new QVBoxLayout(m_filled);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        m_bar = new FolderBar(dark, m_filled);
        l->addWidget(m_bar);
        m_listStates = new QStackedWidget(m_filled);
        l->addWidget(m_listStates, 1);

        m_folderEmpty = new QWidget(m_listStates);
        auto *e = new QVBoxLayout(m_folderEmpty);
        e->setSpacing(10);
        e->addStretch(1);
        auto *glyph = new StateGlyph(TIcon::folder, 36, m_folderEmpty);
        glyph->setObjectName(QStringLiteral("folderEmptyGlyph"));
        e->addWidget(glyph, 0, Qt::AlignHCenter);
        e->addWidget(plainLabel(QStringLiteral("В этой папке пока пусто"), TFont::display(14, QFont::DemiBold),
                         m_folderEmpty, "folderEmptyTitle"),
            0, Qt::AlignHCenter);
        e->addWidget(plainLabel(QStringLiteral("Правый клик по созвону → «Переместить в папку»."),
                         TFont::display(12, QFont::Normal), m_folderEmpty, "folderEmptyHint"),
            0, Qt::AlignHCenter);
        e->addStretch(1);
        m_listStates->addWidget(m_folderEmpty);

        // The model is owned by this view. The list view only shows it.
        m_model = new CallListModel(this);
        m_list = new CallListView(m_model, dark, m_listStates);
        m_listStates->addWidget(m_list);
    }
    m_states->addWidget(m_filled);

    connect(m_bar, &FolderBar::filterChosen, this, &MeetingHistoryView::setFolderFilter);
    connect(m_bar, &FolderBar::newFolderRequested, this, [this] { openNewFolderDialog(); });
    connect(m_bar, &FolderBar::renameRequested, this, &MeetingHistoryView::openRenameDialog);
    connect(m_bar, &FolderBar::deleteRequested, this, &MeetingHistoryView::openFolderDeleteDialog);
    connect(m_list, &CallListView::openRequested, this, &MeetingHistoryView::openMeeting);
    connect(m_list, &CallListView::deleteRequested, this, &MeetingHistoryView::requestDelete);
    // A new menu for each right click, deleted when it closes because of WA_DeleteOnClose. No menu
    // opens for an id the model does not hold.
    connect(m_list, &CallListView::menuRequested, this, [this](const QString &id, const QPoint &globalPos) {
        QMenu *menu = buildCardMenu(id, this);
        if (!menu)
            return;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPos);
    });

    // Every store signal redraws with keepRows true. Without a store the screen is never refreshed
    // again and stays on the loading page.
    if (m_env.store) {
        connect(m_env.store, &MeetingStore::meetingsChanged, this, [this] { refresh(true); });
        connect(m_env.store, &MeetingStore::loaded, this, [this] { refresh(true); });
    }
    if (m_env.folders)
        connect(m_env.folders, &FoldersStore::foldersChanged, this, [this] { refresh(true); });

    // Colours come first, then the page for the current state of the stores.
    restyle();
    refresh(false);
}

// Each dialog pointer that is still set is scheduled for deletion, since the window would
// otherwise outlive them.
MeetingHistoryView::~MeetingHistoryView()
{
    // Dialogs sit on the window, not on this view: they go with it.
    for (QWidget *w :
        std::initializer_list<QWidget *> { m_detail, m_deleteAlert, m_newFolder, m_rename, m_folderDelete, m_error }) {
        if (w)
            w->deleteLater();
    }
}

void MeetingHistoryView::setDark(bool dark)
{
    // Setting the same appearance again does nothing.
    if (dark == m_dark)
        return;
    m_dark = dark;
    m_record->setDark(dark);
    m_bar->setDark(dark);
    m_list->setDark(dark);
    restyle();
}

void MeetingHistoryView::restyle()
{
    const TTheme t(m_dark);
    setTextColor(m_title, t.text());
    // The labels are found by object name, so these names must match the ones given in the
    // constructor.
    for (const char *name : { "emptyTitle", "folderEmptyTitle" }) {
        if (auto *l = findChild<QLabel *>(QLatin1String(name)))
            setTextColor(l, t.text());
    }
    for (const char *name : { "emptyHint", "folderEmptyHint" }) {
        if (auto *l = findChild<QLabel *>(QLatin1String(name)))
            setTextColor(l, t.textMuted());
    }
    // Every StateGlyph among all descendants is updated, on both empty pages.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (auto *glyph = dynamic_cast<StateGlyph *>(w)) {
            glyph->dark = m_dark;
            glyph->update();
        }
    }
    // Only the first spinner found gets the new colour. The constructor makes one.
    if (auto *spinner = findChild<TSpinner *>())
        spinner->setColor(t.textMuted());
}

// The state is read from the page being shown, not kept separately, so it always matches the
// screen.
MeetingHistoryView::DisplayState MeetingHistoryView::displayState() const
{
    if (m_states->currentWidget() == m_loading)
        return DisplayState::loading;
    if (m_states->currentWidget() == m_empty)
        return DisplayState::empty;
    return DisplayState::filled;
}

bool MeetingHistoryView::showsFolderEmptyState() const
{
    return displayState() == DisplayState::filled && m_listStates->currentWidget() == m_folderEmpty;
}

void MeetingHistoryView::setFolderFilter(const FolderFilter &filter)
{
    // An equal filter returns early, so the list neither redraws nor jumps to the top.
    if (filter == m_filter)
        return;
    m_filter = filter;
    refresh(false);
    // A new filter shows another set of calls, so the list starts at its top.
    m_list->scrollToTop();
}

void MeetingHistoryView::refresh(bool keepRows)
{
    // Until a store exists and has loaded, only the spinner is shown.
    if (!m_env.store || !m_env.store->didLoad()) {
        m_states->setCurrentWidget(m_loading);
        return;
    }
    const QList<MeetingRecord> calls = CallListSelection::callRecords(m_env.store->meetings());
    // With no calls, the model is emptied and the folder bar is left as it was, since its page is
    // hidden.
    if (calls.isEmpty()) {
        m_model->setRecords({}, false);
        m_states->setCurrentWidget(m_empty);
        return;
    }
    // The same set of existing folder ids feeds the chip counts and the visible rows, so the bar
    // and the list agree.
    const QSet<QString> ids = folderIds(m_env.folders);
    const QList<MeetingFolder> folders = m_env.folders ? m_env.folders->folders() : QList<MeetingFolder> {};
    m_bar->setState(folders, CallListSelection::chipCounts(calls, ids), m_filter);
    QList<MeetingRecord> visible = CallListSelection::visibleRecords(calls, m_filter, ids);
    const bool none = visible.isEmpty();
    // keepRows is passed on as given: true after a store signal, false on the first show and on a
    // filter change.
    m_model->setRecords(std::move(visible), keepRows);
    // The cast gives both branches of the conditional the same type.
    m_listStates->setCurrentWidget(none ? m_folderEmpty : static_cast<QWidget *>(m_list));
    m_states->setCurrentWidget(m_filled);
}

void MeetingHistoryView::openMeeting(const QString &meetingId)
{
    // Only one detail sheet at a time, and none without a store or for an id the store does not
    // know.
    if (m_detail || !m_env.store)
        return;
    const std::optional<MeetingRecord> record = m_env.store->record(meetingId);
    if (!record)
        return;
    // Set while the sheet is open, and cleared when it finishes.
    m_selectedId = meetingId;

    auto *sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("meetingDetailSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(
        LibraryChrome::literalMenuText(record->displayTitle()).replace(QStringLiteral("&&"), QStringLiteral("&")));
    LibraryChrome::styleDialog(sheet, m_dark);
    const QSize room = window()->size();
    // The sheet is the window's size less 40, kept within 480–860 by 360–680. A 1000 × 800 window
    // gives 860 × 680, and a 600 × 500 window gives 560 × 460.
    sheet->resize(qBound(480, room.width() - 40, 860), qBound(360, room.height() - 40, 680));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);

    // The close callback holds a QPointer, so calling it after the sheet is gone does nothing.
    QPointer<QDialog> guard(sheet);
    auto onClose = [guard] {
        if (guard)
            guard->close();
    };
    // The factory may be unset or return null. Both fall back to the plain sheet below.
    QWidget *content = m_env.detailFactory ? m_env.detailFactory(meetingId, sheet, onClose) : nullptr;
    if (!content) {
        // Without the detail screen the sheet still names the meeting and closes.
        content = new QWidget(sheet);
        auto *l = new QVBoxLayout(content);
        l->setContentsMargins(24, 24, 24, 20);
        const QFont font = TFont::display(16, QFont::DemiBold);
        // The title is cut to 500 characters and put on one line, then elided to the sheet's width
        // less the two 24-point margins.
        auto *title = plainLabel(QFontMetricsF(font).elidedText(record->displayTitle().left(500).simplified(),
                                     Qt::ElideRight, sheet->width() - 48),
            font, content, "detailTitle");
        setTextColor(title, TTheme(m_dark).text());
        l->addWidget(title);
        auto *note = plainLabel(QStringLiteral("Подробности встречи здесь пока не показываются."),
            TFont::display(12.5, QFont::Normal), content, "detailNote");
        setTextColor(note, TTheme(m_dark).textMuted());
        l->addWidget(note);
        l->addStretch(1);
        auto *close = new TButton(QStringLiteral("Закрыть"), m_dark, content);
        close->setObjectName(QStringLiteral("detailClose"));
        close->action = onClose;
        l->addWidget(close, 0, Qt::AlignRight);
    }
    column->addWidget(content);
    connect(sheet, &QDialog::finished, this, [this] { m_selectedId.reset(); });
    m_detail = sheet;
    // open() does not block. The sheet is modal to its window only.
    sheet->open();
}

void MeetingHistoryView::requestDelete(const QString &meetingId)
{
    // A second request while an alert is open is ignored.
    if (m_deleteAlert)
        return;
    m_pendingDeleteId = meetingId;
    auto *box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("deleteMeetingAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QStringLiteral("Удалить встречу?"));
    box->setText(QStringLiteral("Удалить встречу?"));
    box->setInformativeText(QStringLiteral("Будут удалены аудио, транскрипт и протокол. Действие необратимо."));
    LibraryChrome::styleDialog(box, m_dark);
    QPushButton *remove = box->addButton(QStringLiteral("Удалить"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmButton"));
    QPushButton *cancel = box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel is both the default and the escape button, so neither Enter nor Esc deletes.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QDialog::finished, this, [this, box, remove, meetingId] {
        // The clicked button is read in `finished`, while the box still exists. m_pendingDeleteId
        // is cleared before the deletion starts.
        const bool confirmed = box->clickedButton() == remove;
        m_pendingDeleteId.reset();
        if (confirmed)
            deleteMeeting(meetingId);
    });
    m_deleteAlert = box;
    box->open();
}

QCoro::Task<void> MeetingHistoryView::deleteMeeting(QString meetingId)
{
    // Everything needed is copied before the first co_await, since the view may be destroyed while
    // the task waits. self is checked each time after waiting.
    QPointer<MeetingHistoryView> self(this);
    QPointer<MeetingStore> store = m_env.store;
    auto deleteServerSide = m_env.deleteServerSide;
    if (!store)
        co_return;
    // The local record goes first: the server copy is deleted only once it is
    // gone here, so a failure never leaves a record whose server copy is lost.
    bool removed = false;
    try {
        auto removing = store->remove(meetingId);
        co_await removing;
        removed = true;
    } catch (const std::exception &e) {
        qWarning() << "[Talvona] meeting" << meetingId << "could not be deleted:" << e.what();
    } catch (...) {
        qWarning() << "[Talvona] meeting" << meetingId << "could not be deleted";
    }
    // If the local removal failed, an error is shown and deletionFinished reports false. The
    // server copy is never asked to be deleted in that case.
    if (!removed) {
        if (self) {
            self->showError(QStringLiteral("Не удалось удалить встречу"),
                QStringLiteral("Файлы записи не удалось удалить с диска, поэтому копия на сервере не тронута. "
                               "Попробуйте ещё раз."));
            Q_EMIT self->deletionFinished(meetingId, false);
        }
        co_return;
    }
    // The server deletion runs only when a callback is given. Its failure is swallowed, and
    // success is reported in either case.
    if (deleteServerSide) {
        try {
            auto deleting = deleteServerSide(meetingId);
            co_await deleting;
        } catch (...) {
            // The server deletion reports nothing; the local record is gone either way.
        }
    }
    if (self)
        Q_EMIT self->deletionFinished(meetingId, true);
}

void MeetingHistoryView::showError(const QString &title, const QString &message)
{
    // An error box already open is closed first, so at most one is shown.
    if (m_error)
        m_error->close();
    auto *box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("libraryErrorAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    LibraryChrome::styleDialog(box, m_dark);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    m_error = box;
    box->open();
}

QMenu *MeetingHistoryView::buildCardMenu(const QString &meetingId, QWidget *parent)
{
    // rowOf gives a negative row for an id the model does not hold, and then there is no menu.
    const int row = m_model->rowOf(meetingId);
    if (row < 0)
        return nullptr;
    const MeetingRecord &record = m_model->record(row);
    MeetingCardMenu::Actions actions;
    // The menu's callbacks hold a QPointer, so entries chosen after the view is gone do nothing.
    QPointer<MeetingHistoryView> self(this);
    // resubmit and retryUpload are passed from the env unchanged, and may be empty.
    actions.resubmit = m_env.resubmit;
    actions.retryUpload = m_env.retryUpload;
    actions.assign = [self](const QString &id, std::optional<QString> folderId) {
        if (self)
            self->assign(id, std::move(folderId));
    };
    actions.newFolderFor = [self](const QString &id) {
        if (self)
            self->openNewFolderDialog(id);
    };
    actions.requestDelete = [self](const QString &id) {
        if (self)
            self->requestDelete(id);
    };
    const QList<MeetingFolder> folders = m_env.folders ? m_env.folders->folders() : QList<MeetingFolder> {};
    // hasLocalAudio is asked once, now, as MeetingCardMenu expects of its caller.
    return MeetingCardMenu::build(record, record.hasLocalAudio(), folders, actions, m_dark, parent);
}

void MeetingHistoryView::assign(const QString &meetingId, std::optional<QString> folderId)
{
    QPointer<MeetingStore> store = m_env.store;
    if (!store)
        return;
    // A failed write leaves the call where it was; the list shows what the store holds.
    [](QPointer<MeetingStore> store, QString id, std::optional<QString> folderId) -> QCoro::Task<void> {
        try {
            auto updating = store->update(id, [folderId](MeetingRecord &r) { r.folderId = folderId; });
            co_await updating;
        } catch (...) {
            qWarning() << "[Talvona] could not file meeting" << id;
        }
    }(store, meetingId, std::move(folderId));
}

void MeetingHistoryView::openNewFolderDialog(std::optional<QString> forMeetingId)
{
    if (m_newFolder)
        return;
    // The meeting to file into the new folder is kept until the dialog is confirmed or rejected.
    // Both paths clear it.
    m_pendingMoveRecordId = std::move(forMeetingId);
    auto *dialog = new FolderNameDialog(QStringLiteral("Новая папка"),
        KeyCodeNames::pcWording(
            QStringLiteral("Папка для группировки созвонов по проекту. Хранится локально на этом Mac.")),
        QStringLiteral("Создать"), QString(), m_dark, window());
    connect(dialog, &FolderNameDialog::confirmed, this, [this](const QString &name) {
        // std::exchange takes the id and clears the member in one step, before createFolder runs.
        const std::optional<QString> forMeeting = std::exchange(m_pendingMoveRecordId, std::nullopt);
        createFolder(name, forMeeting);
    });
    connect(dialog, &QDialog::rejected, this, [this] { m_pendingMoveRecordId.reset(); });
    m_newFolder = dialog;
    dialog->open();
}

QCoro::Task<void> MeetingHistoryView::createFolder(QString name, std::optional<QString> forMeetingId)
{
    QPointer<MeetingHistoryView> self(this);
    QPointer<FoldersStore> folders = m_env.folders;
    QPointer<MeetingStore> store = m_env.store;
    if (!folders)
        co_return;
    // create yields std::nullopt when no folder was made, and then nothing else happens.
    auto creating = folders->create(name);
    const std::optional<MeetingFolder> folder = co_await creating;
    if (!folder)
        co_return;
    // A folder made for a call gets that call and leaves the filter alone. A folder made from the
    // bar becomes the filter instead.
    if (forMeetingId) {
        // The call goes into the folder only now that the folder exists.
        if (!store)
            co_return;
        try {
            auto updating = store->update(*forMeetingId, [id = folder->id](MeetingRecord &r) { r.folderId = id; });
            co_await updating;
        } catch (...) {
            qWarning() << "[Talvona] could not file meeting" << *forMeetingId << "into its new folder";
        }
        co_return;
    }
    if (self)
        self->setFolderFilter(FolderFilter::folder(folder->id));
}

void MeetingHistoryView::openRenameDialog(const MeetingFolder &folder)
{
    if (m_rename)
        return;
    auto *dialog = new FolderNameDialog(
        QStringLiteral("Переименовать папку"), QString(), QStringLiteral("Сохранить"), folder.name, m_dark, window());
    QPointer<FoldersStore> folders = m_env.folders;
    const QString id = folder.id;
    // The slot captures the store and the folder id, not the view or the folder object.
    connect(dialog, &FolderNameDialog::confirmed, this, [folders, id](const QString &name) {
        if (folders)
            folders->rename(id, name);
    });
    m_rename = dialog;
    dialog->open();
}

void MeetingHistoryView::openFolderDeleteDialog(const MeetingFolder &folder)
{
    if (m_folderDelete)
        return;
    auto *box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("deleteFolderAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QStringLiteral("Удалить папку?"));
    box->setText(QStringLiteral("Удалить папку?"));
    box->setInformativeText(QStringLiteral("Созвоны из папки не удаляются — они переедут в «Без папки»."));
    LibraryChrome::styleDialog(box, m_dark);
    QPushButton *remove = box->addButton(QStringLiteral("Удалить"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmButton"));
    QPushButton *cancel = box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    const QString id = folder.id;
    connect(box, &QDialog::finished, this, [this, box, remove, id] {
        // Only the delete button acts. Cancel, Esc and closing the box keep the folder.
        if (box->clickedButton() != remove)
            return;
        if (m_env.folders)
            m_env.folders->remove(id);
        // If the deleted folder was being shown, the filter falls back to all calls.
        if (m_filter == FolderFilter::folder(id))
            setFolderFilter(FolderFilter::all());
    });
    m_folderDelete = box;
    box->open();
}
