/*
 * Builds the chip row inside a transparent, barless scroll area and rebuilds it on each setState
 * call. Chips report a click through filterChosen with their own target filter, and folder chips
 * open the rename and delete menu on a right click. m_chips and m_folders are kept in step: "Все"
 * is chip 0, so chip i+1 is folder i, which folderOf relies on. A filter on the viewport turns
 * wheel steps into sideways scrolling, and setState restores the horizontal scroll position after
 * each rebuild.
 */
#include "Features/Meetings/Library/FolderBar.h"

#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Library/FolderChip.h"
#include "Features/Meetings/Library/LibraryChrome.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using CallListSelection::FolderFilter;

FolderBar::FolderBar(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
{
    setObjectName(QStringLiteral("folderBar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // With both bars off, the row moves only through eventFilter or by setting the horizontal
    // bar's value in code.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A resizable widget lets the row stretch to the viewport's width, so the stretch added in
    // setState can take the spare room.
    m_scroll->setWidgetResizable(true);
    // The bar lies on the screen's own background.
    QPalette clear = m_scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    m_scroll->setPalette(clear);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setPalette(clear);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Wheel events reach the viewport, not the scroll area itself, so the filter is installed
    // here.
    m_scroll->viewport()->installEventFilter(this);
    m_row = new QWidget(m_scroll);
    m_row->setPalette(clear);
    m_rowLayout = new QHBoxLayout(m_row);
    // 10 points under the chips.
    m_rowLayout->setContentsMargins(0, 0, 0, 10);
    // Eight points between neighbouring chips, the new-folder chip included.
    m_rowLayout->setSpacing(8);
    m_scroll->setWidget(m_row);
    m_row->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
}

void FolderBar::setDark(bool dark)
{
    // Existing chips only repaint; chips made by the next setState take the stored m_dark.
    m_dark = dark;
    for (FolderChip *chip : std::as_const(m_chips))
        chip->setDark(dark);
}

std::optional<MeetingFolder> FolderBar::folderOf(const FolderChip *chip) const
{
    // indexOf gives -1 for an unknown chip, so the result is -2. "Все" gives -1, the unfiled chip
    // gives folders.size() and the new-folder chip lands past the end. For example, with two
    // folders the chips are Все, A, B, Без папки and new, and B at 2 maps to m_folders[1].
    const int index = int(m_chips.indexOf(const_cast<FolderChip *>(chip))) - 1;
    if (index < 0 || index >= m_folders.size())
        return std::nullopt;
    return m_folders.at(index);
}

QMenu *FolderBar::buildFolderMenu(const MeetingFolder &folder, QWidget *parent)
{
    // The menu is parented, so it also goes away with its parent if the caller never deletes it.
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("folderMenu"));
    LibraryChrome::styleMenu(menu, m_dark);
    QAction *rename = menu->addAction(QStringLiteral("Переименовать"));
    // The folder is captured by value, so the signal carries the folder as it was when the menu
    // was built.
    connect(rename, &QAction::triggered, this, [this, folder] { Q_EMIT renameRequested(folder); });
    QAction *remove
        = menu->addAction(LibraryChrome::menuIcon(TIcon::trash, TTheme(m_dark).red()), QStringLiteral("Удалить папку"));
    connect(remove, &QAction::triggered, this, [this, folder] { Q_EMIT deleteRequested(folder); });
    return menu;
}

void FolderBar::setState(
    const QList<MeetingFolder> &folders, const CallListSelection::ChipCounts &counts, const FolderFilter &filter)
{
    // The value is read before the chips go, because emptying the row shrinks its scroll range.
    const int scrolled = m_scroll->horizontalScrollBar()->value();
    // A chip may be the sender of the click that led here: it goes later.
    for (FolderChip *chip : std::as_const(m_chips)) {
        // Hiding takes the old chip off screen at once, because its deletion is deferred.
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    // This deletes the layout items, stretch included. The widgets are left to the deleteLater
    // calls above.
    while (QLayoutItem *item = m_rowLayout->takeAt(0))
        delete item;
    // The list is replaced in the same order the folder chips are added below, which keeps
    // folderOf's index mapping true.
    m_folders = folders;

    auto addChip
        = [this](const QString &title, int count, bool active, std::optional<double> hue, const FolderFilter &target) {
              auto *chip = new FolderChip(FolderChip::Kind::filter, m_dark, m_row);
              chip->setTitle(title);
              chip->setCount(count);
              chip->setActive(active);
              chip->setHue(hue);
              // A click only emits the target. The active look changes only when the owner calls
              // setState again with the new filter.
              connect(chip, &QAbstractButton::clicked, this, [this, target] { Q_EMIT filterChosen(target); });
              m_rowLayout->addWidget(chip, 0, Qt::AlignVCenter);
              m_chips << chip;
              return chip;
          };

    addChip(
        QStringLiteral("Все"), counts.all, filter.kind == FolderFilter::Kind::all, std::nullopt, FolderFilter::all());
    for (const MeetingFolder &folder : folders) {
        // Only a folder filter with that exact id marks the chip. A filter naming an absent folder
        // leaves no chip active.
        const bool active = filter.kind == FolderFilter::Kind::folder && filter.folderId == folder.id;
        FolderChip *chip = addChip(
            folder.name, counts.inFolder(folder.id), active, folder.colorHint, FolderFilter::folder(folder.id));
        chip->setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu is parented to the chip and deleted when it closes, so each right click builds
        // a fresh one.
        connect(chip, &QWidget::customContextMenuRequested, this, [this, chip, folder](const QPoint &pos) {
            QMenu *menu = buildFolderMenu(folder, chip);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(chip->mapToGlobal(pos));
        });
    }
    // With no folders, the row is just "Все" followed by the new-folder chip.
    if (!folders.isEmpty())
        addChip(QStringLiteral("Без папки"), counts.unfiled, filter.kind == FolderFilter::Kind::unfiled, std::nullopt,
            FolderFilter::unfiled());

    auto *newFolder = new FolderChip(FolderChip::Kind::newFolder, m_dark, m_row);
    newFolder->setObjectName(QStringLiteral("newFolderChip"));
    connect(newFolder, &QAbstractButton::clicked, this, &FolderBar::newFolderRequested);
    m_rowLayout->addWidget(newFolder, 0, Qt::AlignVCenter);
    // Appended last, so chips() ends with it and folderOf finds no folder for it.
    m_chips << newFolder;
    // The stretch keeps the chips packed to the left when the viewport is wider than they are.
    m_rowLayout->addStretch(1);

    // Resizing first makes sizeHint reflect the new chips, including the 10-point bottom margin.
    // The bar and the scroll area are then fixed to exactly that height.
    m_row->adjustSize();
    const int rowHeight = m_row->sizeHint().height();
    m_scroll->setFixedHeight(rowHeight);
    setFixedHeight(rowHeight);
    // setValue clamps to the bar's current range, so a narrower row cannot be left scrolled past
    // its end.
    m_scroll->horizontalScrollBar()->setValue(scrolled);
}

bool FolderBar::eventFilter(QObject *watched, QEvent *event)
{
    // An ordinary wheel moves the row sideways: the bar has no other direction.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        // A horizontal delta, as from a trackpad, takes precedence. Otherwise the vertical one is
        // used. One mouse notch has y = 120, so the value drops by 60 and the row moves left.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar *bar = m_scroll->horizontalScrollBar();
        // When the row fits (maximum 0) or the step is zero, the event goes on to normal handling.
        // Returning true keeps the scroll area from also acting on it.
        if (bar->maximum() > 0 && step != 0) {
            bar->setValue(bar->value() - step / 2);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
