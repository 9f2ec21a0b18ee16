#pragma once

#include "store/pairing.h"

#include <QWidget>

namespace keywell {

// One paired account in "Approves sign-ins for": the user name, the service's host, the notice
// when the service no longer knows this device, and "Remove" (key "remove"). The row's key is
// "pairing-" + device.
class PairingRow final : public QWidget {
    Q_OBJECT
public:
    PairingRow(const Pairing& pairing, const QString& lostNotice, QWidget* parent = nullptr);

    const Pairing& pairing() const { return _pairing; }

signals:
    void removeRequested();

private:
    Pairing _pairing;
};

} // namespace keywell
