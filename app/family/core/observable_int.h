#pragma once

#include <QObject>

namespace keywell {

// A whole number that views follow: replaced whole, and changed() only when it really changes.
class ObservableInt final : public QObject {
    Q_OBJECT
public:
    int value() const { return _value; }
    void set(int value);

signals:
    void changed();

private:
    int _value = 0;
};

} // namespace keywell
