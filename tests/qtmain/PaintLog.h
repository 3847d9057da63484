#pragma once
// Collects the areas a widget paints, to tell a merged repaint from one per change.

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <QWidget>

#include <vector>

class TPaintLog : public QObject {
public:
    explicit TPaintLog(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRect> Rects;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            Rects.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
};
