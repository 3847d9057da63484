#pragma once
// The drop target for addresses: a window that takes dropped links (text/uri-list) and dropped text
// (text/plain) by copy or link. URL holds what the last drop carried.

#include <QObject>

#include <functional>
#include <string>

class QWidget;

class TDropTextTarget : public QObject {
    Q_OBJECT
public:
    explicit TDropTextTarget(QWidget* Target);

    // The first dropped link, else the dropped text; empty when the drop carried neither. Code-page text.
    std::string URL;
    // Runs after each drop, with URL set.
    std::function<void()> OnDrop;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
};
