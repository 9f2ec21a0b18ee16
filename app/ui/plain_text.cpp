#include "ui/plain_text.h"

#include <QLabel>
#include <QTextDocument>

namespace keywell::ui {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString plainToolTip(const QString& text) {
    if (text.isEmpty())
        return text;
    // Escaped inside a paragraph: the tip then is markup that draws exactly the text.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString literalButtonText(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

} // namespace keywell::ui
