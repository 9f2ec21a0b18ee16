#pragma once

#include <QToolButton>

namespace keywell {

// The small "🛟" button that opens the help and support page on top of the current page.
class OlvaHelpButton final : public QToolButton {
    Q_OBJECT
public:
    explicit OlvaHelpButton(QWidget* parent = nullptr);
};

} // namespace keywell
