#pragma once

#include <QWidget>

class DictaphoneListView;

// The main window's screen of in-person meetings: the dictaphone list of
// in-person meetings with the window's side margins.
class InPersonScreenContent : public QWidget
{
    Q_OBJECT

public:
    explicit InPersonScreenContent(bool dark, QWidget *parent = nullptr);

    void setDark(bool dark);
    DictaphoneListView *list() const { return m_list; }

private:
    DictaphoneListView *m_list;
};
