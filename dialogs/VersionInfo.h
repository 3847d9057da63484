#pragma once
// The about box: the version line, the home page's address as a link, two notice lines. Its caller fills
// the labels.

#include <QDialog>

class QLabel;
class QPushButton;

class TVersionInfo : public QDialog {
    Q_OBJECT
public:
    explicit TVersionInfo(QWidget* Owner);

    void ButtonOKClick();
    // Opens the label's own text and closes.
    void LabelURIClick();
    // The close box: modal result 2.
    void reject() override;

    QLabel* LabelVersion = nullptr;
    QLabel* LabelURI = nullptr;
    QLabel* LabelNotice1 = nullptr;
    QLabel* LabelNotice2 = nullptr;
    QPushButton* ButtonOK = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
