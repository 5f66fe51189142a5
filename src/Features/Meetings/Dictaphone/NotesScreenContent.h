#pragma once

#include <QWidget>

class DictaphoneListView;

// The main window's screen of voice notes: the dictaphone list of voice
// notes with the window's side margins.
class NotesScreenContent : public QWidget
{
    Q_OBJECT

public:
    explicit NotesScreenContent(bool dark, QWidget *parent = nullptr);

    void setDark(bool dark);
    DictaphoneListView *list() const { return m_list; }

private:
    DictaphoneListView *m_list;
};
