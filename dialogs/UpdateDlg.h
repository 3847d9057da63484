#pragma once
// The new-version notice. The update check fills VersionLabel and the check box; both buttons end the notice
// with the same result, and the check box writes the setting the moment it is clicked.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TUpdateDlg : public QDialog {
    Q_OBJECT
public:
    explicit TUpdateDlg(QWidget* Owner);

    // Opens the home page and closes.
    void OKButtonClick();
    void CancelButtonClick();
    void CheckBoxOptUpdateCheckClick();
    // The close box: modal result 2.
    void reject() override;

    QLabel* InfoImage = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QCheckBox* CheckBoxOptUpdateCheck = nullptr;
};
