/*
 * Builds the photo box and the photo window. The box holds a person key and a photos store.
 * SetPersonKey and Attach both end in showPhoto, which reads the key's photo from the store, keeps
 * it unscaled in m_shown and puts a scaled copy on the label. ChoosePhoto only gathers a file name
 * and hands it to Attach, which emits PhotoChanged after a successful attach. The window embeds
 * one box set to its person's key.
 */
#include "client/member/ui/PhotoBox.h"

#include "client/shell/ui/MessageBoxes.h"
#include "common/errors/VarnelError.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QSize kPhotoSize(132, 176); // a passport picture's proportions

} // namespace

TPhotoBox::TPhotoBox(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PhotoBox"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    lblPhoto = new QLabel(this);
    lblPhoto->setObjectName(QStringLiteral("lblPhoto"));
    lblPhoto->setFixedSize(kPhotoSize);
    lblPhoto->setAlignment(Qt::AlignCenter);
    lblPhoto->setFrameShape(QFrame::Box);
    btnChange = new QPushButton(QStringLiteral("更换照片"), this);
    btnChange->setObjectName(QStringLiteral("btnChangePhoto"));
    btnChange->setAutoDefault(false);
    layout->addWidget(lblPhoto, 0, Qt::AlignHCenter);
    layout->addWidget(btnChange, 0, Qt::AlignHCenter);
    connect(btnChange, &QPushButton::clicked, this, &TPhotoBox::ChoosePhoto);
    // Starts in the empty-key state, so the label and button are already set before any person is
    // given.
    SetPersonKey(QString());
}

void TPhotoBox::SetPersonKey(const QString& key)
{
    m_key = key.trimmed();
    // The button is enabled only for keys IsPhotoKey accepts, and the key is trimmed before this
    // test.
    btnChange->setEnabled(IsPhotoKey(m_key));
    showPhoto();
}

void TPhotoBox::showPhoto()
{
    // m_shown keeps the full-size image for Shown(), while only the label gets the scaled copy.
    m_shown = m_photos.Photo(m_key);
    if (m_shown.isNull()) {
        lblPhoto->setPixmap(QPixmap());
        lblPhoto->setText(QStringLiteral("无照片"));
        return;
    }
    lblPhoto->setText(QString());
    // Scaled to fit inside 132 by 176 while keeping its ratio: a 264 by 264 picture takes the
    // smaller factor, 0.5, and becomes 132 by 132.
    lblPhoto->setPixmap(QPixmap::fromImage(m_shown.scaled(kPhotoSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TPhotoBox::ChoosePhoto()
{
    QFileDialog dialog(this, QStringLiteral("选择照片"));
    dialog.setObjectName(QStringLiteral("dlgChoosePhoto"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("图片 (*.jpg *.jpeg *.png *.bmp *.gif)"));
    // Cancelling, or accepting with nothing chosen, leaves the photo and the signal untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    Attach(dialog.selectedFiles().first());
}

bool TPhotoBox::Attach(const QString& pictureFile)
{
    try {
        m_photos.Attach(m_key, pictureFile);
    } catch (const EVarnelError& e) {
        ShowInfo(this, e.message());
        return false;
    }
    showPhoto();
    // Emitted only after the label already shows the new picture.
    emit PhotoChanged(m_key);
    return true;
}

TFrmPersonPhoto::TFrmPersonPhoto(const QString& personKey, const QString& personName, QWidget* parent)
    : TFmBasicForm(parent)
{
    setObjectName(QStringLiteral("TFrmPersonPhoto"));
    setWindowTitle(personName.isEmpty() ? QStringLiteral("照片") : QStringLiteral("照片--") + personName);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    m_box = new TPhotoBox(this);
    m_box->SetPersonKey(personKey);
    layout->addWidget(m_box);
    auto* row = new QHBoxLayout;
    auto* close = new QPushButton(QStringLiteral("关  闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setAutoDefault(false);
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}
