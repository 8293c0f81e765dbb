/*
 * Shows modal message boxes, a text prompt and a file chooser over the parent window, each
 * blocking until the user answers. A cancelled prompt or chooser returns an empty optional, so a
 * caller can tell it from an empty text. The folder of the last chosen file is kept in the object
 * and opens the next request that names no folder.
 */
#include "app/QtDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

void QtDialogs::error(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title(Kind::Error), text, QMessageBox::NoButton, m_parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool QtDialogs::question(const QString& text)
{
    QMessageBox box(QMessageBox::Question, title(Kind::Question), text, QMessageBox::NoButton, m_parent);
    QPushButton* oui = box.addButton(QStringLiteral("&Oui"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("&Non"), QMessageBox::NoRole);
    box.setDefaultButton(oui);
    box.exec();
    // Anything but a click on Oui, Escape included, counts as No.
    return box.clickedButton() == oui;
}

void QtDialogs::information(const QString& text)
{
    QMessageBox box(QMessageBox::Information, title(Kind::Information), text, QMessageBox::NoButton, m_parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

std::optional<QString> QtDialogs::input(const QString& caption, const QString& prompt, const QString& value)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, caption, prompt, QLineEdit::Normal, value, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> QtDialogs::chooseFile(const FileRequest& request)
{
    // "Label|*.ext" becomes Qt's "Label (*.ext)".
    QStringList filters;
    const QStringList parts = request.filter.split(QLatin1Char('|'));
    // Labels and patterns are read in pairs: "Tableurs|*.xlsx;*.ods" gives "Tableurs (*.xlsx
    // *.ods)". A last label without a pattern is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts.at(i), QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' ')));
    QFileDialog dialog(m_parent, request.title);
    if (request.enregistrer) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    dialog.setNameFilters(filters);
    // The index counts from 1, so 2 selects filters.at(1); 0 or a number past the end leaves the
    // dialog's own default.
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(request.filterIndex - 1));
    const QString folder = request.initialFolder.isEmpty() ? m_lastFolder : request.initialFolder;
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    // Reached only after an accepted choice, so a cancel keeps the former folder.
    m_lastFolder = QFileInfo(chosen).absolutePath();
    return chosen;
}
