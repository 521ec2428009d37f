#pragma once
// The frame around the pane the commands act on: two pixels in the palette's highlight colour
// over the pane's own border, following the pane's size, never in the way of a click or a drop.

#include <QPointer>
#include <QWidget>

class ActivePaneMark final : public QWidget {
public:
    ActivePaneMark();
    /// Moves the mark onto pane (none: hides it).
    void Mark(QWidget* pane);
    QWidget* pane() const { return m_pane.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_pane;
};
