#include "sqlgen/memo_form.h"

#include "ui_memo_form.h"

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QTextDocumentFragment>

namespace sqlgen {

MemoForm::MemoForm(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::MemoForm>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    connect(ui_->Copy, &QPushButton::clicked, this, &MemoForm::Copy_Click);
    connect(ui_->Close, &QPushButton::clicked, this, &MemoForm::Close_Click);
    Form_Load();
}

MemoForm::~MemoForm() = default;

void MemoForm::Form_Load() {
    PlaceInCorner();
    ui_->Memo->setEnabled(true);
    ui_->Copy->setEnabled(true);
}

void MemoForm::PlaceInCorner() {
    const QScreen* display = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (display == nullptr) {
        return;
    }
    const QRect area = display->availableGeometry();
    const QSize outer = frameGeometry().size();
    move(std::max(area.left(), area.right() + 1 - outer.width()),
         std::max(area.top(), area.bottom() + 1 - outer.height()));
}

void MemoForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!placed_) {
        placed_ = true;
        PlaceInCorner();
    }
}

void MemoForm::SetText(const std::string& text) {
    QString plain = QString::fromStdString(text);
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ui_->Memo->setPlainText(plain);
}

void MemoForm::Copy_Click() {
    const QTextCursor cursor = ui_->Memo->textCursor();
    QApplication::clipboard()->setText(cursor.hasSelection() ? cursor.selection().toPlainText()
                                                             : ui_->Memo->toPlainText());
}

void MemoForm::Close_Click() {
    reject();
}

MemoForm* ShowSqlDefinition(QWidget* owner, const std::string& text) {
    MemoForm* form = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* candidate = qobject_cast<MemoForm*>(window);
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
