#include "form_look.h"

#include <QFont>
#include <QWidget>

#include "castorel_icon.xpm"

namespace shell {

void InstallFontSubstitutes() {
    static const bool installed = [] {
        QFont::insertSubstitutions("MS Sans Serif",
                                   {"Microsoft Sans Serif", "Liberation Sans", "Arimo",
                                    "Nimbus Sans", "Helvetica", "Arial", "DejaVu Sans"});
        return true;
    }();
    (void)installed;
}

void ApplyFormFont(QWidget* form) {
    InstallFontSubstitutes();
    QFont font = form->font();
    if (font.pointSize() == 8) {
        font.setPointSizeF(8.25);
        form->setFont(font);
    }
}

QPixmap ApplicationPixmap() {
    return QPixmap(castorel_icon_xpm);
}

QIcon ApplicationIcon() {
    return QIcon(ApplicationPixmap());
}

} // namespace shell
