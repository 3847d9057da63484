#pragma once
// The settings dialog. It works on AppConfig directly: every control is loaded when the dialog shows, and
// every control is stored only by "확인" once the numbers convert. A text field the user left as it was keeps
// its stored bytes. Its caller looks at AppConfig->Modified, not at the modal result.

#include "queue/UConfig.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class TUIConfig : public QDialog {
    Q_OBJECT
public:
    explicit TUIConfig(QWidget* Owner);

    void FormCreate();
    void FormShow();
    void TreeViewChange(QTreeWidgetItem* Node);
    void PageControlChange();
    void ButtonOKClick();
    void ButtonCancelClick();
    void ButtonButtonSelFolderClick();
    // The swatch by the sender's Tag: 1 odd rows, 2 even rows.
    void ButtonColorClick(QObject* Sender);
    // The close box: modal result 2.
    void reject() override;

    [[nodiscard]] static TColor SwatchColor(const QLabel* Swatch);

    QTreeWidget* TreeView = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* TabSheetNet = nullptr;
    QWidget* TabSheetLogin = nullptr;
    QWidget* TabSheetGeneral = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;

    QLineEdit* EditnetUserAgent = nullptr;
    QLineEdit* EditnetReadTimeout = nullptr;
    QLineEdit* EditnetConnectTimeout = nullptr;
    QCheckBox* CheckBoxnetUseProxy = nullptr;
    QCheckBox* CheckBoxnetNoCache = nullptr;
    QLineEdit* EditnetProxyServer = nullptr;
    QLineEdit* EditnetProxyPort = nullptr;

    QLineEdit* EditoptNicoVideoAccount = nullptr;
    QLineEdit* EditoptNicoVideoPassword = nullptr;
    QLineEdit* EditoptYouTubeAccount = nullptr;
    QLineEdit* EditoptYouTubePassword = nullptr;

    QCheckBox* CheckBoxoptCloseToTray = nullptr;
    QCheckBox* CheckBoxoptUpdateCheck = nullptr;
    QCheckBox* CheckBoxoptAutoClose = nullptr;
    QCheckBox* CheckBoxoptAutoDownload = nullptr;
    QLineEdit* EditoptDefaultFolderPath = nullptr;
    QPushButton* ButtonButtonSelFolder = nullptr;
    QCheckBox* CheckBoxoptSoundAfterComplete = nullptr;
    QCheckBox* CheckBoxoptListViewUseExtraBackColor = nullptr;
    QLabel* LabelListOdd = nullptr;
    QPushButton* ButtonOdd = nullptr;
    QLabel* LabelListEven = nullptr;
    QPushButton* ButtonEven = nullptr;
    QComboBox* ComboBoxoptYouTubeDownloadType = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // Neither button answers to Enter or Escape by itself.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateNetPage();
    void CreateLoginPage();
    void CreateGeneralPage();
    // Shows a page through its tree node, so that the tree, the page and the caption agree.
    void ShowPage(QWidget* Sheet);
    // A number that does not convert: its page, the focus, the error box.
    void RejectField(QLineEdit* Edit, const std::string& Message);

    QTreeWidgetItem* m_root = nullptr;
};
