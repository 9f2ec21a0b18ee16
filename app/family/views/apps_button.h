#pragma once

#include <QWidget>

class QToolButton;

namespace keywell {

namespace ui {
class Badge;
}

// The help button and, beside it, the apps icon with the number of waiting updates as a badge,
// in the home shell's title bar. Its first drawn frame starts the once-per-run update check.
class OlvaAppsButton final : public QWidget {
    Q_OBJECT
public:
    explicit OlvaAppsButton(QWidget* parent = nullptr);

    // "TAVERO apps", with " · Update available" while the count is above 0.
    static QString tooltipFor(int count);

signals:
    // Pressed: the apps page should open over the current page.
    void openRequested();

protected:
    bool event(QEvent* event) override;

private:
    void _showCount();

    QToolButton* _button;
    ui::Badge* _badge;
    bool _drawn = false;
};

} // namespace keywell
