/*
 * Shows editable text in a small tool window and copies it to the clipboard. ShowSqlDefinition
 * reuses the owner's open window or makes one, fills it through SetText and brings it to the
 * front. The constructor must build the widgets first, because the connections, the event filter
 * and Form_Load all reach into them. The Copy button and Enter both end in Copy_Click, which reads
 * the widget, so the user's edits are included.
 */
#include "sqlgen/memo_form.h"

#include "shell/window_helpers.h"
#include "ui_memo_form.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTextBlock>

namespace sqlgen {
namespace {

// The document keeps each line break as a paragraph separator; every other character is
// kept as it was typed or set. (Its plain-text conversions would also turn no-break spaces
// into blanks and line separators into line breaks.)
QString WithLineBreaks(QString raw) {
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw;
}

QString DocumentText(const QTextDocument& document) {
    QString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            text += QLatin1Char('\n');
        text += block.text();
    }
    return text;
}

} // namespace

MemoForm::MemoForm(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::MemoForm>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Closing or rejecting the window destroys it, so no caller deletes it, and a pointer to it
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    connect(ui_->Copy, &QPushButton::clicked, this, &MemoForm::Copy_Click);
    connect(ui_->Close, &QPushButton::clicked, this, &MemoForm::Close_Click);
    ui_->Memo->installEventFilter(this);
    Form_Load();
}

MemoForm::~MemoForm() = default;

void MemoForm::Form_Load() {
    shell::PlaceWhenFramed(this, [this] { PlaceInCorner(); });
    ui_->Memo->setEnabled(true);
    ui_->Copy->setEnabled(true);
}

void MemoForm::PlaceInCorner() {
    const QRect area = shell::ScreenTwips(this);
    const QRect outer = shell::FormTwips(this);
    // QRect::right() is one less than x() + width(), so the sum is used: an area from 0 with width
    // 15000 and a window 6000 wide give a left edge of 9000.
    shell::MoveFormWithin(this, area.x() + area.width() - outer.width(),
                          area.y() + area.height() - outer.height(), -1, -1);
}

bool MemoForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->Memo && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter presses the default button; Ctrl+Enter types the line break.
            if (key->modifiers() & Qt::ControlModifier)
                ui_->Memo->insertPlainText(QStringLiteral("\n"));
            else
                ui_->Copy->click();
            // Consumes the key; passed on, it would also reach the text box, which would add its
            // own line break.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MemoForm::SetText(const std::string& text) {
    QString plain = QString::fromStdString(text);
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ui_->Memo->setPlainText(plain);
}

void MemoForm::Copy_Click() {
    const QTextCursor cursor = ui_->Memo->textCursor();
    // selectedText() marks line breaks with U+2029, which must become newlines, while block texts
    // carry no break and have to be joined with one.
    QApplication::clipboard()->setText(cursor.hasSelection()
                                           ? WithLineBreaks(cursor.selectedText())
                                           : DocumentText(*ui_->Memo->document()));
}

void MemoForm::Close_Click() {
    reject();
}

MemoForm* ShowSqlDefinition(QWidget* owner, const std::string& text) {
    MemoForm* form = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* candidate = qobject_cast<MemoForm*>(window);
        // A null owner matches a window made without a parent, so such calls share one window too.
        if (candidate != nullptr && candidate->parentWidget() == owner) {
            form = candidate;
            break;
        }
    }
    if (form == nullptr) {
        form = new MemoForm(owner);
    }
    form->SetText(text);
    form->setWindowTitle(QString::fromUtf8(kMemoFormCaption));
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

} // namespace sqlgen
