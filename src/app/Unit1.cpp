#include "app/Unit1.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QMimeData>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStandardPaths>

#include "app/Application.h"
#include "app/FileDialogs.h"
#include "app/Messages.h"
#include "app/PasswordDialog.h"
#include "app/OverrideCursor.h"
#include "detect/ZipFiles.h"
#include "platform/Paths.h"

namespace kestrune {

namespace {

std::u16string U16(const QString& text) { return text.toStdU16String(); }
QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

constexpr int kFontPixels = 11;
// Below this the Japanese labels are no longer legible.
constexpr int kSmallestLabelPixels = 8;

// The local files a drag carries; the first counts.
QStringList LocalFiles(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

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

    // Return and Enter press the focused button, as Space does. Outside a dialog this is all that
    // auto-default changes: no button becomes the window's default, and in an edit they do nothing.
    for (QPushButton* button : {btnSrcFile, btnDstDir, btnDecompress, btnClose}) button->setAutoDefault(true);

    OpenDialog1 = CreateOpenDialog(this);
    edSrcFile->installEventFilter(this);
    edDstDir->installEventFilter(this);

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

// The fonts here are not the ones the sizes were measured with, and a label whose text does not
// fit before its control would be cut. All labels take the largest size at which every one fits,
// so they read alike.
void TForm1::UseOneLabelFont() {
    const std::pair<QLabel*, const QWidget*> labels[] = {
        {lblSrcFile, edSrcFile}, {lblDstDir, edDstDir}, {lblCodepage, edCodepage}};
    QFont font = lblSrcFile->font();
    const auto fitsAll = [&] {
        const QFontMetrics metrics(font);
        for (const auto& [label, next] : labels)
            if (label->x() + metrics.horizontalAdvance(label->text()) > next->x() - 2) return false;
        return true;
    };
    int pixels = QFontInfo(font).pixelSize();  // the font may be given in points
    font.setPixelSize(pixels);
    while (!fitsAll() && pixels > kSmallestLabelPixels) font.setPixelSize(--pixels);
    for (const auto& [label, next] : labels) {
        label->setFont(font);
        label->resize(std::max(label->width(), std::min(next->x() - label->x(), label->sizeHint().width())),
                      label->height());
    }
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
    UseOneLabelFont();  // once the style, which decides the fonts, has been applied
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
    const std::unique_ptr<QFileDialog> browser = CreateFolderBrowser(this, edDstDir->text());
    if (browser->exec() != QDialog::Accepted || browser->selectedFiles().isEmpty()) return;
    edDstDir->setText(browser->selectedFiles().first());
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
    // Asked when the first encrypted entry is met, with the normal cursor over the dialog; Cancel
    // refuses the entry, which ends the extraction.
    const TPasswordEvent askPassword = [this, &archive] {
        const TOverrideCursor asking(Qt::ArrowCursor);
        return TPasswordDialog::Ask(this, Q(ExtractFileName(archive)));
    };
    {
        const TOverrideCursor waiting(Qt::WaitCursor);
        if (rbAutoDetect->isChecked())
            DecompressZipFile_AutoDetect(archive, target, {}, askPassword);
        else
            DecompressZipFile_CodePage(archive, target, chbUTF8->isChecked(), CodePageFromText(edCodepage->text()), {},
                                       askPassword);
    }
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
    if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    FilesDropped(LocalFiles(event->mimeData()));
    event->acceptProposedAction();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edSrcFile && watched != edDstDir) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (LocalFiles(drag->mimeData()).isEmpty()) return false;  // plain text drops as text
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (LocalFiles(drop->mimeData()).isEmpty()) return false;
            dropEvent(drop);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace kestrune
