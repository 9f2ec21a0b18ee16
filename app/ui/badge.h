#pragma once

#include <QLabel>

namespace keywell::ui {

// A small count pill; hidden while the count is 0 or below.
class Badge final : public QLabel {
    Q_OBJECT
public:
    explicit Badge(QWidget* parent = nullptr);
    void setCount(int count);
    int count() const { return _count; }

private:
    int _count = 0;
};

} // namespace keywell::ui
