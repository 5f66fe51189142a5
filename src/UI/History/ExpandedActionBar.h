#pragma once

#include <QWidget>

class TButton;

// The expanded dictation's buttons: copy the cleaned text, copy the raw text,
// delete. The first arrangement that fits the width is used: long titles on
// one row, short titles on one row, or short titles on two rows with delete
// alone at the right of the second.
class ExpandedActionBar : public QWidget
{
    Q_OBJECT

public:
    enum class Arrangement { longTitles, shortTitles, twoRows };
    Q_ENUM(Arrangement)

    ExpandedActionBar(bool dark, QWidget *parent = nullptr);

    Arrangement arrangement() const { return m_arrangement; }
    TButton *cleanButton() const { return m_clean; }
    TButton *rawButton() const { return m_raw; }
    TButton *deleteButton() const { return m_delete; }

    // The least width that holds an arrangement on one row (two rows: any).
    int widthNeeded(Arrangement arrangement) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    static int measure(TButton *button, const QString &title);

    Arrangement m_arrangement = Arrangement::longTitles;
    TButton *m_clean;
    TButton *m_raw;
    TButton *m_delete;
};
