#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Display names of Mac virtual key codes, the function-key row, and the
// wording that replaces Mac key names on a PC keyboard.
namespace KeyCodeNames {

// The key's name; "key " and the code for a code without one.
QString label(int keyCode);
// F1 to F20.
bool isFunctionKey(int keyCode);

// Mac key names and glyphs a PC user cannot find, with the words that stand
// for them. The one table of these replacements in the program.
const QList<QPair<QString, QString>> &pcWordingTable();
// The PC wording of one Mac name or glyph from the table; other text as given.
QString pcWord(const QString &macName);
// A text with every Mac glyph and the word "Fn" given its PC wording.
QString pcWording(const QString &text);

} // namespace KeyCodeNames
