/*
 * Builds the about box: four labels stacked above an OK button, with the address label styled as a
 * link (underlined, blue, pointing hand). The dialog filters that label's mouse events, so a
 * left-button release on it opens the label's text through the dialog owner's browser call and
 * closes with mrOk. OK also gives mrOk, and the close box gives mrCancel.
 */
#include "dialogs/VersionInfo.h"

#include "app/qt/Prompts.h"
#include "app/qt/QtConvert.h"
#include "dialogs/DialogOwner.h"
#include "dialogs/ScreenCentre.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

TVersionInfo::TVersionInfo(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("VersionInfo"));
    setWindowTitle(QStringLiteral("버전 정보"));
    setFixedSize(300, 168);
    CentreOnOwnersScreen(*this);

    auto* layout = new QVBoxLayout(this);
    LabelVersion = new QLabel(this);
    LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
    LabelURI = new QLabel(this);
    LabelURI->setObjectName(QStringLiteral("LabelURI"));
    LabelURI->setCursor(Qt::PointingHandCursor);
    // Plain text, so the text shown is exactly the text LabelURIClick passes on.
    LabelURI->setTextFormat(Qt::PlainText);
    QFont link = LabelURI->font();
    link.setUnderline(true);
    LabelURI->setFont(link);
    LabelURI->setStyleSheet(QStringLiteral("color: blue;"));
    // A QLabel has no click signal, so the dialog watches this label's events in eventFilter.
    LabelURI->installEventFilter(this);
    LabelNotice1 = new QLabel(this);
    LabelNotice1->setObjectName(QStringLiteral("LabelNotice1"));
    LabelNotice1->setWordWrap(true);
    LabelNotice2 = new QLabel(this);
    LabelNotice2->setObjectName(QStringLiteral("LabelNotice2"));
    LabelNotice2->setWordWrap(true);
    // This order is the top-to-bottom order on screen; the stretch below keeps the labels at the
    // top.
    for (QLabel* label : { LabelVersion, LabelURI, LabelNotice1, LabelNotice2 })
        layout->addWidget(label);
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonOK = new QPushButton(QStringLiteral("확인"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    buttons->addWidget(ButtonOK);
    layout->addLayout(buttons);
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
}

void TVersionInfo::ButtonOKClick()
{
    done(mrOk);
}

void TVersionInfo::LabelURIClick()
{
    // Without an owner nothing opens, but the box still closes.
    if (TDialogOwner* owner = DialogOwnerOf(*this))
        owner->OpenByBrowser(FromQString(LabelURI->text()));
    done(mrOk);
}

void TVersionInfo::reject()
{
    done(mrCancel);
}

bool TVersionInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LabelURI && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        LabelURIClick();
        // Consumed, so the label never sees the release; every other event passes on to QDialog.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
