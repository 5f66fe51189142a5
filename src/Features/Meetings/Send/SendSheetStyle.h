#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;
class QPainter;
class QRect;
class TTheme;

// What the Asana and Bitrix24 send sheets share of their look: plain-text
// labels, text colours, the system controls drawn in the sheet's appearance
// (not the desktop palette) and the sheet's background.
namespace SendSheetStyle {

constexpr int kWidth = 460;
constexpr int kPickerWidth = 260;

QLabel *label(const QString &text, const QFont &font, QWidget *parent, bool wrap = false);
void setTextColor(QWidget *w, const QColor &color);
// Style sheet for a combo box, push button or line edit in the theme `t`.
void styleControl(QWidget *control, const TTheme &t);
// Gives the sheet its fixed width and the height of its content at that
// width (wrapped lines included). Call after anything shown changed.
void fitHeight(QWidget *sheet);
// The sheet's opaque background.
void paintBackground(QPainter &p, const QRect &rect, const TTheme &t);
// Why a push that came back with failed or missing tasks is not a success:
// "Не удалось создать задачи в Asana: …" when nothing was created, else
// "Создано задач в Asana: 2 из 3. Остальные не созданы: …".
QString incompleteText(const QString &service, int created, int sent, const QString &firstError);

} // namespace SendSheetStyle
