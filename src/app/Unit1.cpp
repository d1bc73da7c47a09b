#include "app/Unit1.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QMimeData>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStandardPaths>

#include "app/Application.h"
#include "app/Messages.h"
#include "app/PasswordDialog.h"
#include "detect/ZipFiles.h"
#include "platform/Paths.h"

namespace kestrune {

namespace {

std::u16string U16(const QString& text) { return text.toStdU16String(); }
QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

constexpr int kFontPixels = 11;

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(594, 203);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(kFontPixels);
    setFont(font);
    edCodepage->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edCodepage));

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setNameFilters({QStringLiteral("zip ファイル (*.zip)"), QStringLiteral("すべてのファイル (*)")});
    OpenDialog1->selectNameFilter(OpenDialog1->nameFilters().first());
    OpenDialog1->setFileMode(QFileDialog::AnyFile);  // one file; a typed name need not exist
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);

    const auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { TApplication::Guard([&] { (this->*handler)(); }); };
    };
    connect(btnSrcFile, &QPushButton::clicked, this, guarded(&TForm1::btnSrcFileClick));
    connect(btnDstDir, &QPushButton::clicked, this, guarded(&TForm1::btnDstDirClick));
    connect(btnDecompress, &QPushButton::clicked, this, guarded(&TForm1::btnDecompressClick));
    connect(btnClose, &QPushButton::clicked, this, guarded(&TForm1::btnCloseClick));
    // The enabling rules follow every change of the controls they read.
    connect(rbAutoDetect, &QRadioButton::toggled, this, &TForm1::UpdateControlStates);
    connect(rbManual, &QRadioButton::toggled, this, &TForm1::UpdateControlStates);
    connect(chbUTF8, &QCheckBox::toggled, this, &TForm1::UpdateControlStates);
    edSrcFile->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::FitLabelBefore(QLabel* label, const QWidget* edit) {
    const int room = edit->x() - label->x() - 2;
    QFont font = label->font();
    int pixels = QFontInfo(font).pixelSize();  // the font may be given in points
    while (label->sizeHint().width() > room && pixels > 8) {
        font.setPixelSize(--pixels);
        label->setFont(font);
    }
    label->resize(std::max(label->width(), std::min(room, label->sizeHint().width())), label->height());
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;  // the first show only
    shown_ = true;
    CentreOnScreen();
    FormShow();
}

void TForm1::CentreOnScreen() {
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

void TForm1::PlaceSquareButtonBeside(QPushButton* button, const QLineEdit* edit) {
    const int side = edit->height();
    button->setGeometry(edit->x() + edit->width(), edit->y(), side, side);
}

void TForm1::FormShow() {
    PlaceSquareButtonBeside(btnSrcFile, edSrcFile);
    PlaceSquareButtonBeside(btnDstDir, edDstDir);
    // The fonts here are not the ones the sizes were measured with: a label whose text does not
    // fit before its edit gets a smaller font, so the fixed layout stays readable. Done once the
    // style has been applied, which decides the fonts.
    for (auto [label, edit] : {std::pair{lblSrcFile, edSrcFile}, {lblDstDir, edDstDir}, {lblCodepage, edCodepage}})
        FitLabelBefore(label, edit);
    edSrcFile->clear();
    if (!arguments_.isEmpty()) {
        const std::u16string candidate = Trim(U16(arguments_.first()));
        if (FileExists(candidate)) edSrcFile->setText(Q(candidate));
    }
    SetDefaultDestination();
    UpdateControlStates();
    setAcceptDrops(true);
}

QString TForm1::DesktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return Q(ExcludeTrailingPathDelimiter(U16(desktop)));
}

void TForm1::SetDefaultDestination() {
    edSrcFile->setText(Q(Trim(U16(edSrcFile->text()))));
    QString folder = Q(ExtractFileDir(U16(edSrcFile->text())));
    if (folder.isEmpty()) folder = DesktopFolder();
    // The root keeps its "/": without it there would be no folder at all.
    if (folder.size() > 1) folder = Q(ExcludeTrailingPathDelimiter(U16(folder)));
    edDstDir->setText(folder);
}

void TForm1::btnSrcFileClick() {
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) return;
    edSrcFile->setText(Q(ExpandFileName(U16(OpenDialog1->selectedFiles().first()))));
    SetDefaultDestination();
}

void TForm1::btnDstDirClick() {
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), QString(),
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks |
                                                                 QFileDialog::ReadOnly);  // no "new folder" button
    if (!folder.isEmpty()) edDstDir->setText(folder);
}

uint16_t TForm1::CodePageFromText(const QString& text) {
    bool isNumber = false;
    const int value = text.toInt(&isNumber);
    return static_cast<uint16_t>(isNumber ? value : 437);
}

void TForm1::btnDecompressClick() {
    const std::u16string archive = U16(edSrcFile->text());
    if (!FileExists(archive)) {
        ShowMessage(TMessageKind::Information, QStringLiteral("ファイルが存在しません"));
        return;
    }
    const std::u16string destination = U16(edDstDir->text());
    try {
        ForceDirectories(destination);
    } catch (...) {
        // A destination that cannot be made is reported by the check that follows.
    }
    if (!DirectoryExists(destination)) {
        ShowMessage(TMessageKind::Information, QStringLiteral("解凍先フォルダが不正です"));
        return;
    }
    const std::u16string target = TargetFolderOf(archive, destination);
    // Asked when the first encrypted entry is met; Cancel refuses it, which ends the extraction.
    const TPasswordEvent askPassword = [this, &archive] { return TPasswordDialog::Ask(this, Q(ExtractFileName(archive))); };
    if (rbAutoDetect->isChecked())
        DecompressZipFile_AutoDetect(archive, target, {}, askPassword);
    else
        DecompressZipFile_CodePage(archive, target, chbUTF8->isChecked(), CodePageFromText(edCodepage->text()), {},
                                   askPassword);
    ShowMessage(TMessageKind::Information, QStringLiteral("解凍が完了しました"));
}

void TForm1::btnCloseClick() { close(); }

void TForm1::UpdateControlStates() {
    chbUTF8->setEnabled(rbManual->isChecked());
    edCodepage->setEnabled(rbManual->isChecked() && chbUTF8->isEnabled() && !chbUTF8->isChecked());
    lblCodepage->setEnabled(edCodepage->isEnabled());
}

void TForm1::FilesDropped(const QStringList& paths) {
    if (paths.isEmpty()) return;
    edSrcFile->setText(paths.first());
    SetDefaultDestination();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && event->mimeData()->urls().first().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    FilesDropped(paths);
    event->acceptProposedAction();
}

}  // namespace kestrune
