#pragma once

#include "ui/icons.h"

#include <QWidget>

class QToolButton;

namespace keywell::ui {

class Badge;

// The bar of tabs at the bottom of the app: icon over label, the selected tab in the accent.
class BottomNavBar final : public QWidget {
    Q_OBJECT
public:
    explicit BottomNavBar(QWidget* parent = nullptr);

    // The tab's stable key is "tab-" + key.
    void addTab(Icon icon, const QString& label, const QString& key);
    void setCurrentIndex(int index);
    int currentIndex() const { return _current; }
    // The count badge of a tab (made on first use).
    Badge* badge(int index);
    QToolButton* tab(int index) const;

signals:
    void tabSelected(int index);

private:
    void restyle();

    struct Tab {
        QToolButton* button;
        Icon icon;
        Badge* badge;
    };
    QList<Tab> _tabs;
    int _current = 0;
};

} // namespace keywell::ui
