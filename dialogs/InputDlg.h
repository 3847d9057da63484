#pragma once
// The one-line input box, the main window's URL input box. It is made once and reused; the input method's
// open or closed state carries over from one use to the next through InputDlgImeMode.

#include <QDialog>

#include <cstddef>

class QLineEdit;
class QPushButton;

// The input-method modes of the box: closed, open, left as it is.
constexpr int imClose = 1;
constexpr int imOpen = 2;
constexpr int imDontCare = 3;
// The mode the box applies when it opens: left as it is until the box has closed once (the main window sets it at
// its making), then as the user left it. Main thread only.
extern int InputDlgImeMode;

// The box's own modal results; every other result is a cancel to its caller.
constexpr int InputDlgAccepted = 3;
constexpr int InputDlgEscaped = -1;

class TInputDlg : public QDialog {
    Q_OBJECT
public:
    // The longest text the box opens with, in code-page bytes.
    static constexpr size_t MaxShownBytes = 256;

    explicit TInputDlg(QWidget* Owner);

    void FormCreate();
    void FormShow();
    void ButtonClick();
    // The state the user left the input method in becomes the mode of the next showing; then it is closed.
    void SaveImeState();

    // Every end of the box, its close box included, runs SaveImeState first.
    void done(int Result) override;
    // The close box: modal result 2.
    void reject() override;

    QWidget* InputPanel = nullptr;
    QLineEdit* Edit = nullptr;
    QPushButton* Button = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // Escape answers only in the line; elsewhere the box has no key of its own for it.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
