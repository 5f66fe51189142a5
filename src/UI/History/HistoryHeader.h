#pragma once

#include <QWidget>

class HistorySearchField;
class TSegmented;

// The history screen's header: the eyebrow and title, the search field and the
// time filter. On one line when all fit, else the title above a line with the
// search field (taking the width left) and the filter.
class HistoryHeader : public QWidget
{
    Q_OBJECT

public:
    HistoryHeader(bool dark, const QStringList &filterOptions, const QString &filter, QWidget *parent = nullptr);

    void setDark(bool dark);
    bool isWide() const { return m_wide; }

    HistorySearchField *searchField() const { return m_search; }
    TSegmented *filterControl() const { return m_filter; }
    QRect titleBlockRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    QSize titleBlockSize() const;
    bool wideFits(int width) const;

    bool m_dark;
    bool m_wide = true;
    HistorySearchField *m_search;
    TSegmented *m_filter;
};
