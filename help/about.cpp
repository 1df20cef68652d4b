#include "about.h"

#include "ui_about.h"

#include "shell/form_look.h"
#include "shell/window_helpers.h"

#include <QKeyEvent>

namespace help {

About::~About() = default;

About::About(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::About>()) {
    ui_->setupUi(this);
    shell::ApplyFormFont(this);
    // A dialog frame without title bar, system menu or buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    shell::ShowBorderWithoutTitle(this);
    ui_->Image1->setPixmap(shell::ApplicationPixmap());
    connect(ui_->OK, &QPushButton::clicked, this, &About::OK_Click);
    shell::RegisterForm(this);
    Form_Load();
}

void About::Form_Load() {
    shell::PositionForm(this);
    ui_->VersionName->setText(kVersionText);
}

void About::OK_Click() {
    accept();
}

void About::keyPressEvent(QKeyEvent* event) {
    // The box has no cancel button: Esc does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace help
