#pragma once

#include <QObject>
#include <QString>

namespace keywell {

// The outcome of one fprintd verification, settled once by whichever comes first: the final
// "VerifyStatus" signal, fprintd leaving the bus, the time limit or a cancel.
class FprintdCheck : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool settled() const { return _settled; }
    bool matched() const { return _matched; }

public slots:
    // fprintd's VerifyStatus(result, done): only a final status settles the check.
    void status(const QString& result, bool done);
    void settle(bool matched);

signals:
    void finished(bool matched);

private:
    bool _settled = false;
    bool _matched = false;
};

} // namespace keywell
