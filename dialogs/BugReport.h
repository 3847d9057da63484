#pragma once
// The bug report: a report form with the program's version and the machine's description, which the user
// completes and copies to the clipboard, optionally going to the support board at once. Making it takes
// about a second (the processor clock is timed).

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TBugReport : public QDialog {
    Q_OBJECT
public:
    explicit TBugReport(QWidget* Owner);

    void FormCreate();
    void ButtonCopyClick();
    void LabelURIClick();
    // The close box: modal result 2, nothing copied.
    void reject() override;

    QLabel* Label1 = nullptr;
    QLabel* LabelURI = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* ButtonCopy = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The memo's whole text, lines joined with CR LF, through the system code page onto the clipboard.
    void CopyToClipboard();
};
