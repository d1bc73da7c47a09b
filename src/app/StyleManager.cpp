#include "app/StyleManager.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStyleFactory>

#include "app/Messages.h"

namespace kestrune {

namespace {

// The name a style sheet gives itself in its first line, or empty.
QString StyleSheetName(const QString& sheet) {
    static const QRegularExpression kName(QStringLiteral(R"(^/\*\s*style-name:\s*(.+?)\s*\*/)"));
    const QRegularExpressionMatch match = kName.match(sheet);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool ApplyLoadedStyle(const QString& name) {
    for (const QString& key : QStyleFactory::keys()) {
        if (key.compare(name, Qt::CaseInsensitive) != 0) continue;
        QApplication::setStyle(QStyleFactory::create(key));
        return true;
    }
    return false;
}

bool ApplyStyleResource(const QString& name) {
    QDirIterator resources(QStringLiteral(":/styles"), {QStringLiteral("*.qss")});
    while (resources.hasNext()) {
        QFile file(resources.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString sheet = QString::fromUtf8(file.readAll());
        if (StyleSheetName(sheet).compare(name, Qt::CaseInsensitive) != 0) continue;
        // The sheet draws on top of a style that follows style sheets fully.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        qApp->setStyleSheet(sheet);
        return true;
    }
    return false;
}

}  // namespace

bool TStyleManager::TrySetStyle(const QString& name, bool showError) {
    if (ApplyLoadedStyle(name) || ApplyStyleResource(name)) return true;
    if (showError) ShowMessage(TMessageKind::StyleError, QCoreApplication::translate("kestrune", "スタイル '%1' が見つかりません").arg(name));
    return false;
}

}  // namespace kestrune
