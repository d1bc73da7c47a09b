#include "app/Messages.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace kestrune {

namespace {

TMessageSink& Sink() {
    static TMessageSink sink;
    return sink;
}

void ShowMessageBox(TMessageKind kind, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text,
                    kind == TMessageKind::StyleError ? QMessageBox::Close : QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

}  // namespace

void SetMessageSink(TMessageSink sink) { Sink() = std::move(sink); }

void ShowMessage(TMessageKind kind, const QString& text) {
    if (Sink()) Sink()(kind, text);
    else ShowMessageBox(kind, text);
}

QString ApplicationTitle() {
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    name = name.left(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    if (name.isEmpty()) return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

}  // namespace kestrune
