/*
 * Builds the new-version notice: an information icon, three text lines, an opt-out check box and
 * two buttons in a grid, centred on the owner's screen. Yes and No both end the notice with mrOk,
 * Yes first asking the dialog's owner to open its home page in the browser; only the close box
 * ends it with mrCancel. The check box does not wait for a button: each click writes the inverse
 * of its state into AppConfig->UpdateCheck and marks the configuration modified.
 */
#include "dialogs/UpdateDlg.h"

#include "app/qt/Prompts.h"
#include "dialogs/DialogOwner.h"
#include "dialogs/ScreenCentre.h"
#include "queue/UConfig.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

TUpdateDlg::TUpdateDlg(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("UpdateDlg"));
    setWindowTitle(QStringLiteral("업데이트 정보"));
    // The window cannot be resized, and centring comes after this so it uses the final size.
    setFixedSize(439, 190);
    CentreOnOwnersScreen(*this);

    auto* grid = new QGridLayout(this);
    InfoImage = new QLabel(this);
    InfoImage->setObjectName(QStringLiteral("InfoImage"));
    InfoImage->setFixedSize(40, 40);
    InfoImage->setAlignment(Qt::AlignCenter);
    // The platform style's own information icon, drawn at 33 pixels inside a 40-pixel cell.
    InfoImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(33, 33));
    // The icon spans rows 0 to 2 of column 0, beside the three text lines.
    grid->addWidget(InfoImage, 0, 0, 3, 1, Qt::AlignTop);

    Label1 = new QLabel(QStringLiteral("VumbleDownloader의 새 버전이 나왔습니다."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    VersionLabel = new QLabel(this);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    // Plain text, so a version string with markup characters is shown as it is.
    VersionLabel->setTextFormat(Qt::PlainText);
    Label3 = new QLabel(QStringLiteral("업데이트하시겠습니까?"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    grid->addWidget(Label1, 0, 1);
    grid->addWidget(VersionLabel, 1, 1);
    grid->addWidget(Label3, 2, 1);

    CheckBoxOptUpdateCheck = new QCheckBox(QStringLiteral("앞으로 최신 버전이 나와도 알리지 않음"), this);
    CheckBoxOptUpdateCheck->setObjectName(QStringLiteral("CheckBoxOptUpdateCheck"));
    CheckBoxOptUpdateCheck->setToolTip(QStringLiteral("선택하면 자동으로 업데이트를 확인하지 않습니다."));
    grid->addWidget(CheckBoxOptUpdateCheck, 3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKButton = new QPushButton(QStringLiteral("예(&Y)"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setToolTip(QStringLiteral("VumbleDownloader 공식 웹 사이트를 엽니다."));
    CancelButton = new QPushButton(QStringLiteral("아니오 (&N)"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setToolTip(QStringLiteral("업데이트를 실행하지 않습니다."));
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    // The button row spans both columns under the check box, and column 1 takes any extra width.
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(CheckBoxOptUpdateCheck, &QCheckBox::clicked, this, [this] { CheckBoxOptUpdateCheckClick(); });
}

void TUpdateDlg::OKButtonClick()
{
    // With no owner found, the home page is not opened, but the notice still closes.
    if (TDialogOwner* owner = DialogOwnerOf(*this))
        owner->OpenByBrowser(owner->HomePageURL());
    done(mrOk);
}

void TUpdateDlg::CancelButtonClick()
{
    // Same result as Yes, so a caller cannot tell the two buttons apart by the modal result.
    done(mrOk);
}

void TUpdateDlg::CheckBoxOptUpdateCheckClick()
{
    // Checked means "do not notify", so the stored flag is the inverse; a second click undoes the
    // first.
    AppConfig->UpdateCheck = !CheckBoxOptUpdateCheck->isChecked();
    // Marked at once, whichever button or the close box later ends the notice.
    AppConfig->Modified = true;
}

void TUpdateDlg::reject()
{
    done(mrCancel);
}
